/*
 * Plays media files through Qt Multimedia behind the PreviewPlayer interface. Render opens a file
 * and waits until it has loaded or failed; after that the transport calls act on it, while frames
 * and the end of the media come back as signals. A non-empty source is the mark of an open file:
 * without one the transport calls return false and do nothing.
 */
#include "movie/ui/preview_player.h"

#include <QEventLoop>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// Opening a file is bounded so that a stuck back end cannot hang the dialog.
constexpr int kLoadTimeoutMs = 10000;

class QtMediaPreviewPlayer final : public PreviewPlayer {
  public:
    QtMediaPreviewPlayer() {
        m_player.setVideoSink(&m_sink);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            // Invalid frames and frames that fail to convert are dropped here, so receivers need
            // no null check.
            if (!frame.isValid()) return;
            QImage image = frame.toImage();
            if (!image.isNull()) emit frameReady(image);
        });
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia) emit endOfMedia();
        });
    }
    ~QtMediaPreviewPlayer() override { Release(); }

    bool Render(const QString& path, QString* error) override {
        Release();
        m_player.setSource(QUrl::fromLocalFile(path));
        // Loading runs asynchronously, so a local event loop turns it into a blocking call. The
        // state is tested first because a load that has already ended would send no further signal
        // to end the loop. Other events are still handled meanwhile, so slots can run before
        // Render returns.
        if (Loading()) {
            QEventLoop loop;
            QTimer guard;
            guard.setSingleShot(true);
            connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
            connect(&m_player, &QMediaPlayer::mediaStatusChanged, &loop, [this, &loop] {
                if (!Loading()) loop.quit();
            });
            connect(&m_player, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
            guard.start(kLoadTimeoutMs);
            loop.exec();
        }
        const QMediaPlayer::MediaStatus s = m_player.mediaStatus();
        // After a timeout the status is still LoadingMedia, which is not among the accepted ones,
        // so a slow file counts as a failure.
        const bool ok = m_player.error() == QMediaPlayer::NoError &&
                        (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia ||
                         s == QMediaPlayer::BufferingMedia);
        if (!ok) {
            // The text is copied before Release, since changing the source can reset the player's
            // error.
            if (error) *error = m_player.errorString();
            Release();
        }
        return ok;
    }
    void Release() override {
        // Makes repeated calls harmless; Render and the destructor call this without knowing
        // whether a file is open.
        if (m_player.source().isEmpty()) return;
        m_player.stop();
        m_player.setSource(QUrl());
    }
    bool HasVideo() const override { return m_player.hasVideo(); }
    bool Run() override {
        if (m_player.source().isEmpty()) return false;
        m_player.play();
        // Covers only errors known as soon as play() returns; a later one does not show in this
        // result.
        return m_player.error() == QMediaPlayer::NoError;
    }
    bool Pause() override {
        if (m_player.source().isEmpty()) return false;
        m_player.pause();
        return true;
    }
    bool Stop() override {
        if (m_player.source().isEmpty()) return false;
        m_player.stop();
        return true;
    }
    bool SeekToStart() override {
        if (m_player.source().isEmpty()) return false;
        m_player.setPosition(0);
        return true;
    }
    bool StopWhenReady() override { return Pause(); }
    bool Available() const { return m_player.isAvailable(); }

  private:
    // An error ends the wait too, even if the status still says loading.
    bool Loading() const {
        return m_player.mediaStatus() == QMediaPlayer::LoadingMedia &&
               m_player.error() == QMediaPlayer::NoError;
    }

    // Declared before the player so that it is destroyed after it; the player refers to this sink
    // until its own end.
    QVideoSink m_sink;
    QMediaPlayer m_player;
};

}  // namespace

std::unique_ptr<PreviewPlayer> CreateMediaPlayer() {
    auto player = std::make_unique<QtMediaPreviewPlayer>();
    // Returning null here also destroys the player just made.
    if (!player->Available()) return nullptr;
    return player;
}

// An unset variable and an empty one are treated alike; any other value is left as it is.
void ChooseMediaBackend() {
    // Qt's default back end here needs plugins the program does not install to read its own movies.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}
