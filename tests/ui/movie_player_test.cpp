// The movie maker's player: the transport against a fake player, and the real player on a movie the
// writer made.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <deque>

#include "movie/model/avi_movie_writer.h"
#include "movie/ui/dlg_movie_maker.h"
#include "movie/ui/movie_preview.h"
#include "movie/ui/preview_player.h"
#include "tests/document/movie_test_util.h"
#include "tests/ui/fake_preview_player.h"
#include "tests/ui/scripted_ui.h"

namespace {

using movie_test::ScratchDir;

// Each test calls Make first, because dlg is null until then and the helpers use it unchecked. The
// dialog's log, beep and player callbacks all write into fixture members, so a test reads its
// results from debug, beeps and log without asking the dialog.
class MoviePlayerTest : public ::testing::Test {
  protected:
    void Make(bool realPlayer) {
        CDlg_Movie_Maker::Options o;
        o.startFolder = QString::fromStdString(dir.path);
        o.debugLog = [this](const QString& line) { debug.push_back(line); };
        o.beep = [this] { ++beeps; };
        if (realPlayer)
            o.makePlayer = [] { return CreateMediaPlayer(); };
        else
            o.makePlayer = [this] { return std::make_unique<FakePlayer>(log); };
        dlg = std::make_unique<CDlg_Movie_Maker>(ui, std::move(o));
        dlg->OnInitDialog();
    }
    void SetPlayFile(const std::string& path) {
        dlg->Edit(IDC_MOVIE_PLAY_FILE)->setText(QString::fromStdString(path));
    }
    bool ControlsEnabled() const {
        return dlg->Edit(IDC_MOVIE_PLAY_FILE)->isEnabled() && dlg->Button(IDC_MOVIE_PLAY_BROWSE)->isEnabled();
    }
    // The swap leaves log.calls empty, so each call returns just what the player was asked to do
    // since the previous one.
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> c;
        c.swap(log.calls);
        return c;
    }

    ScratchDir dir;
    ScriptedUi ui;
    FakePlayer::Log log;
    std::vector<QString> debug;
    int beeps = 0;
    // Declared last so that it is destroyed first: the dialog's callbacks capture this fixture and
    // its player records into log, so those members must outlive it.
    std::unique_ptr<CDlg_Movie_Maker> dlg;
};

TEST_F(MoviePlayerTest, TransportAgainstAFakePlayer) {
    Make(false);
    const std::string movie = dir.File("a.avi");
    using Calls = std::vector<std::string>;
    // One transport action with everything expected after it: the exact player calls in order, the
    // play state, the status text and whether the file controls are enabled.
    struct Step {
        const char* what;
        std::function<void()> act;
        Calls calls;
        int state;
        const char* status;
        bool controls;
    };
    // The steps share one dialog, so their order matters: each starts in the state the step before
    // left. The second play expects a lone "Run" because it follows a pause, whereas the first
    // play, from stopped, has to release, render and run.
    const std::vector<Step> steps = {
        {"pause while stopped only changes the text",
         [&] { dlg->OnPause(); },
         {},
         CDlg_Movie_Maker::kStopped,
         movie_text::kPaused,
         true},
        {"play loads and runs",
         [&] {
             SetPlayFile(movie);
             dlg->OnPlay();
         },
         {"Release", "Render " + movie, "StopWhenReady", "Run"},
         CDlg_Movie_Maker::kRunning,
         movie_text::kRunning,
         false},
        {"pause", [&] { dlg->OnPause(); }, {"Pause"}, CDlg_Movie_Maker::kPaused, movie_text::kPaused, false},
        {"play again resumes without loading",
         [&] { dlg->OnPlay(); },
         {"Run"},
         CDlg_Movie_Maker::kRunning,
         movie_text::kRunning,
         false},
        {"stop",
         [&] { dlg->OnStop(); },
         {"Stop", "Seek0", "StopWhenReady"},
         CDlg_Movie_Maker::kStopped,
         movie_text::kStopped,
         true},
        {"pause while stopped again",
         [&] { dlg->OnPause(); },
         {},
         CDlg_Movie_Maker::kStopped,
         movie_text::kPaused,
         true},
    };
    // Drops anything recorded while the dialog was set up, so that the first step can expect an
    // empty list.
    TakeCalls();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(TakeCalls(), s.calls);
        EXPECT_EQ(dlg->PlayState(), s.state);
        EXPECT_EQ(dlg->StatusText(), QString::fromUtf8(s.status));
        EXPECT_EQ(ControlsEnabled(), s.controls);
    }
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(beeps, 0);
}

TEST_F(MoviePlayerTest, EmptyPlayEditGivesTheMessageAndBeeps) {
    Make(false);
    SetPlayFile("");
    dlg->OnPlay();
    // An assertion that ends the test, since boxes[0] below needs an element.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8("비디오파일명이 올바르지 않습니다."));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(dlg->PlayState(), CDlg_Movie_Maker::kStopped);
    EXPECT_TRUE(ControlsEnabled());
}

TEST_F(MoviePlayerTest, FailedLoadBeepsAndLogsTheRender) {
    Make(false);
    log.failRender = true;
    SetPlayFile(dir.File("broken.avi"));
    // LoadMedia is called directly so that its return value can be checked. A failed render gives
    // false, one beep and a log line carrying the code 80004005, and the status text stays at the
    // loading message.
    EXPECT_FALSE(dlg->LoadMedia());
    EXPECT_EQ(beeps, 1);
    ASSERT_FALSE(debug.empty());
    EXPECT_TRUE(debug.back().startsWith(QStringLiteral("*** Failed(80004005) in RenderFile(")))
        << debug.back().toStdString();
    EXPECT_EQ(dlg->StatusText(), QString::fromUtf8(movie_text::kLoading));
}

TEST_F(MoviePlayerTest, AudioOnlyFromTheMediaAndRunFailureLogged) {
    Make(false);
    // The file is named .avi, yet AudioOnly must come out true: the answer follows what the player
    // reports about the loaded media, not the extension.
    log.hasVideo = false;
    log.failRun = true;
    SetPlayFile(dir.File("sound.avi"));
    dlg->OnPlay();
    EXPECT_TRUE(dlg->AudioOnly());
    // Loading succeeds here and just Run fails, so the dialog must not count itself as running.
    EXPECT_EQ(dlg->PlayState(), CDlg_Movie_Maker::kStopped);
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.back(), QStringLiteral("\r\n (80004005)  Run() 오류\r\n"));
}

TEST_F(MoviePlayerTest, EndOfMediaStopsAndReenablesButKeepsTheFrame) {
    Make(false);
    SetPlayFile(dir.File("a.avi"));
    dlg->OnPlay();
    QImage frame(4, 4, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    // The test emits the player's signals itself, standing in for decoded frames and for the end
    // of the movie.
    emit dlg->Player()->frameReady(frame);
    // Clears the load and run calls so that the next check sees only what endOfMedia causes.
    TakeCalls();
    emit dlg->Player()->endOfMedia();
    // End of media issues "Stop" alone. OnStop also seeks to the start, which is why the last
    // frame can stay in the preview here.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"Stop"});
    EXPECT_EQ(dlg->PlayState(), CDlg_Movie_Maker::kStopped);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_EQ(dlg->Preview()->Frame().pixel(1, 1), QColor(Qt::blue).rgb());
}

TEST_F(MoviePlayerTest, DialogWithoutAPlayerStillWorks) {
    CDlg_Movie_Maker::Options o;
    o.startFolder = QString::fromStdString(dir.path);
    o.debugLog = [this](const QString& line) { debug.push_back(line); };
    o.beep = [this] { ++beeps; };
    // The factory returns null, so every transport handler below has to cope without a player.
    o.makePlayer = [] { return std::unique_ptr<PreviewPlayer>(); };
    dlg = std::make_unique<CDlg_Movie_Maker>(ui, std::move(o));
    dlg->OnInitDialog();
    ASSERT_FALSE(debug.empty());
    dlg->resize(kMovieMakerWidth, kMovieMakerHeight);
    const QImage grab = dlg->grab().toImage();  // painting the pad needs no player
    EXPECT_FALSE(grab.isNull());
    SetPlayFile(dir.File("a.avi"));
    dlg->OnPlay();
    // Play reports the missing player in one box; stop and pause then run without adding a check
    // on it, and pause still sets its text.
    EXPECT_EQ(ui.boxes.size(), 1u);
    dlg->OnStop();
    dlg->OnPause();
    EXPECT_EQ(dlg->StatusText(), QString::fromUtf8(movie_text::kPaused));
}

// A bottom-up 32-bit frame of one colour.
std::vector<std::uint8_t> SolidFrame(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Four bytes per pixel keep rows aligned without padding. The cast comes first so that the
    // product is computed in size_t rather than int.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * 4);
    // Bytes go in blue, green, red order; the fourth stays 0.
    for (std::size_t i = 0; i < rows.size(); i += 4) rows[i] = b, rows[i + 1] = g, rows[i + 2] = r;
    return rows;
}

// Xvid is lossy, so colours are compared with a margin of 24 per channel: for pure red, a red of
// 231 or more passes with green and blue up to 24.
bool Near(QRgb c, int r, int g, int b) {
    return std::abs(qRed(c) - r) <= 24 && std::abs(qGreen(c) - g) <= 24 && std::abs(qBlue(c) - b) <= 24;
}

QRgb Centre(const QImage& image) {
    return image.pixel(image.width() / 2, image.height() / 2);
}

TEST_F(MoviePlayerTest, RealPlayerShowsRedPlaysToBlueAndStopsBackToRed) {
    const std::string movie = dir.File("redblue.avi");
    {
        // The inner scope ends the writer's life, after Close has finished the movie, before the
        // player opens the same file.
        AviMovieWriter writer(movie, kFourCCXvid);
        const auto red = SolidFrame(320, 240, 255, 0, 0), blue = SolidFrame(320, 240, 0, 0, 255);
        // Frames 0 to 4 are red and 5 to 9 blue, so the colour at the centre tells the start of
        // the movie from its end.
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(writer.AppendFrame(320, 240, (i < 5 ? red : blue).data(), 32), kMovieOk);
        ASSERT_EQ(writer.Close(), kMovieOk);
    }
    Make(true);
    ASSERT_NE(dlg->Player(), nullptr) << "no media back end";
    dlg->show();
    MoviePreviewWidget* preview = dlg->Preview();
    // Created before the load so that no shown frame goes unnoticed.
    QSignalSpy shown(preview, &MoviePreviewWidget::frameShown);
    // Tests the condition before waiting, so a frame that has already arrived is enough. The 10
    // seconds apply to each wait for another frame, not to the whole loop.
    const auto waitFor = [&](auto done) {
        while (!done())
            if (!shown.wait(10000)) return false;
        return true;
    };
    SetPlayFile(movie);
    ASSERT_TRUE(dlg->LoadMedia()) << (debug.empty() ? std::string() : debug.back().toStdString());
    ASSERT_TRUE(waitFor([&] { return !preview->Frame().isNull(); }));
    EXPECT_TRUE(Near(Centre(preview->Frame()), 255, 0, 0)) << std::hex << Centre(preview->Frame());

    // Created before OnPlay so that an early end is still counted. The check below looks at
    // count() first because wait() returns true only for a new emission.
    QSignalSpy ended(dlg->Player(), &PreviewPlayer::endOfMedia);
    dlg->OnPlay();
    EXPECT_FALSE(ControlsEnabled());
    ASSERT_TRUE(ended.count() > 0 || ended.wait(20000));
    EXPECT_EQ(dlg->PlayState(), CDlg_Movie_Maker::kStopped);
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_TRUE(Near(Centre(preview->Frame()), 0, 0, 255)) << std::hex << Centre(preview->Frame());

    // The preview still shows the blue last frame; stopping rewinds, and the red frame may come
    // later through the event loop, hence the wait.
    dlg->OnStop();
    EXPECT_TRUE(waitFor([&] { return Near(Centre(preview->Frame()), 255, 0, 0); }));
    EXPECT_EQ(dlg->StatusText(), QString::fromUtf8(movie_text::kStopped));
}

}  // namespace
