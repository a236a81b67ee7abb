// The movie maker's player: opens a media file, plays, pauses, stops and seeks, and hands every frame
// it shows to the preview. The dialog drives it through this interface; the program's player runs Qt
// Multimedia, tests drive a fake.
#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>

class PreviewPlayer : public QObject {
    Q_OBJECT
  public:
    // Builds the file's playback; false (with the reason in `error`) when it cannot be played.
    virtual bool Render(const QString& path, QString* error) = 0;
    // Stops and lets the file go; the player stays usable for the next file.
    virtual void Release() = 0;
    virtual bool HasVideo() const = 0;
    virtual bool Run() = 0;
    virtual bool Pause() = 0;
    virtual bool Stop() = 0;
    virtual bool SeekToStart() = 0;
    // Pauses where it stands, so the frame there is shown without playing.
    virtual bool StopWhenReady() = 0;

  signals:
    // A frame to show (never a null image).
    void frameReady(const QImage& frame);
    // Playback reached the end of the media.
    void endOfMedia();
};

// QMediaPlayer on the back end the environment names (the program asks for FFmpeg), frames through a
// video sink. Null when no media back end can be set up.
std::unique_ptr<PreviewPlayer> CreateMediaPlayer();

// Asks for the FFmpeg media back end unless the environment names one; call before the application
// object exists.
void ChooseMediaBackend();
