// Start-up and shutdown of the program under the offscreen platform with scripted UI services.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <array>
#include <filesystem>
#include <fstream>

#include "document/dorndoc.h"
#include "document/temp_folder.h"
#include "platform/core/instance_temp.h"
#include "res/command_ids.h"
#include "shell/doc_features.h"
#include "shell/doc_template.h"
#include "shell/frame_settings.h"
#include "shell/menu_builder.h"
#include "shell/splash_dlg.h"
#include "shell/version.h"
#include "tests/ui/app_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the whole program against scripted dialogs and private folders, then checks what start-up,
// menu commands and exit leave in the windows, the documents and the config files. Tests write
// their config files first, then either call Start() or build a CDornApp by hand when a hook has
// to be in place before InitInstance(). Commands go in through Frame().SendCommand(), the answers
// come from the shared ui object, and results are read back from the frame, the document template
// or the files. Where a test runs several programs in turn, each one ends with ExitInstance(),
// app.reset() and FlushDeletes() before the next is built.
class ShellStartup : public AppFixture {
  protected:
    // The name is put in the frame's values first because the command takes no arguments. The
    // result is the last entry of the template's list, or null when the list is empty. The checks
    // in here do not stop the caller, so it has to test the pointer itself.
    CDornDoc* NewPicture(const char16_t* name) {
        Frame().Values().m_strNewName = name;
        EXPECT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        const auto docs = app->DocTemplate()->Documents();
        return docs.empty() ? nullptr : docs.back();
    }
    // The close test reads an empty result as "settings were not written", which works only
    // because it deletes the file beforehand.
    QByteArray Settings() { return ReadConfigFile(QLatin1String(kSettingsFileName)); }
};

// A 2 x 2 24-bit bitmap.
QByteArray SmallBmp() {
    const unsigned char bytes[] = {'B', 'M', 0x46, 0, 0,    0, 0, 0, 0,    0,    0x36, 0,    0,    0,    0x28,
                                   0,   0,   0,    2, 0,    0, 0, 2, 0,    0,    0,    1,    0,    0x18, 0,
                                   0,   0,   0,    0, 0x10, 0, 0, 0, 0x13, 0x0b, 0,    0,    0x13, 0x0b, 0,
                                   0,   0,   0,    0, 0,    0, 0, 0, 0,    0,    0,    0xff, 0xff, 0xff, 0xff,
                                   0,   0,   0,    0, 0xff, 0, 0, 0, 0xff, 0xff, 0,    0};
    // The length is passed explicitly: without it the constructor would stop at the first zero
    // byte and cut the picture short.
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

TEST_F(ShellStartup, StartsWithTitleMenusVersionAndPrivateTempFolder) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Quillmere 3.7"));
    EXPECT_EQ(Frame().m_nVersion, 37000);
    EXPECT_EQ(Frame().menuBar()->actions().size(), 12);
    EXPECT_TRUE(Frame().isMaximized());
    EXPECT_TRUE(Frame().acceptDrops());
    // The splash ran once, modally, with its display time.
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0], QStringLiteral("CDlg_Splash"));
    // Its own temporary folder, known to the history below the user interface.
    const std::string tmp = app->TempFolder().Path();
    EXPECT_TRUE(fs::is_directory(tmp));
    // The code below the user interface finds the folder through this free function, so it has to
    // agree with the application's own object, as text and not just as an equivalent path.
    EXPECT_EQ(InstanceTempFolder(), tmp);
    EXPECT_EQ(fs::path(tmp).parent_path(), fs::path(paths.tmpBase.toStdString()));
    // The three numbers go into the name in the order they are passed, joined by underscores,
    // inside this instance's own folder.
    EXPECT_EQ(Frame().MakeUndoTempName(101, 2, 3), tmp + "/UD_101_2_3.qlmtmp");
    // Nothing was written into the folder the program was started from.
    EXPECT_TRUE(QDir(paths.startDir).isEmpty());
}

TEST_F(ShellStartup, StartUpRemovesLeftoversOfInstancesNoLongerRunningOnly) {
    const fs::path base(paths.tmpBase.toStdString());
    // Stays in scope to the end of the test, so its folder still belongs to a live object while
    // Start() cleans up. It is made under the same base folder, where the clean-up could reach it.
    InstanceFolder other;  // another running instance
    ASSERT_TRUE(other.Create(base.string()));
    fs::create_directories(base / "inst-99999-zzzzzz");
    // Creates an empty lock file. The stream is a temporary that closes at the end of the
    // statement, so nothing holds the file when Start() looks at it; that is what sets this folder
    // apart from the one above.
    std::ofstream(base / "inst-99999-zzzzzz" / ".lock");
    // A file inside shows that the clean-up also removes a folder that is not empty.
    std::ofstream(base / "inst-99999-zzzzzz" / "UD_101_1_0.qlmtmp") << "old";
    ASSERT_TRUE(Start());
    EXPECT_FALSE(fs::exists(base / "inst-99999-zzzzzz"));
    EXPECT_TRUE(fs::exists(other.Path()));
    EXPECT_TRUE(fs::exists(app->TempFolder().Path()));
}

// Each case writes its own settings file and runs a complete program, from construction to
// teardown. The third case has the option set and a file on the command line: the file wins and no
// dialog is asked for.
TEST_F(ShellStartup, OpenDialogAtStartFollowsTheOptionAndTheCommandLine) {
    struct Case {
        const char* name;
        int showOpen;
        QStringList args;
        int expectedCalls;
    };
    QFile bmp(paths.startDir + QStringLiteral("/small.bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
    bmp.write(SmallBmp());
    // Closed before any program starts, so that the bytes are on disk when the third case opens
    // the picture.
    bmp.close();
    const Case cases[] = {
        {"empty line, option set", 1, {}, 1},
        {"empty line, option clear", 0, {}, 0},
        {"a file named", 1, {QStringLiteral("\"%1\"").arg(bmp.fileName())}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameSettings s;
        s.m_bShowOpenAtStart = static_cast<std::uint8_t>(c.showOpen);
        const std::string bytes = SerializeFrameSettings(s);
        // Has to come before InitInstance() below, which is where the option takes effect.
        WriteConfigFile(QLatin1String(kSettingsFileName),
                        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        int calls = 0;
        // Built by hand and not through Start(), because the open dialog must be replaced between
        // construction and InitInstance().
        app = std::make_unique<CDornApp>(ui, paths);
        app->m_openDialog = [&calls](CMainFrame&) { ++calls; };
        ASSERT_TRUE(app->InitInstance(c.args));
        EXPECT_EQ(calls, c.expectedCalls);
        // The named file opens as one document.
        const std::size_t docs = app->DocTemplate()->Documents().size();
        EXPECT_EQ(docs, c.args.isEmpty() ? 0u : 1u);
        if (docs == 1) {
            CDornDoc* doc = app->DocTemplate()->Documents().front();
            EXPECT_EQ(Frame().GetActiveDoc(), doc);
            EXPECT_EQ(doc->m_Layers.nWidth, 2);
            EXPECT_EQ(app->DocTemplate()->Title(doc), QStringLiteral("small.bmp"));
            // value(0) gives an empty string when the list is empty, so a missing entry fails the
            // comparison instead of reading past the end.
            EXPECT_EQ(app->RecentFiles().Entries().value(0), bmp.fileName());
        }
        // The next pass assigns a new program to app, so this one is shut down and its deferred
        // deletions are carried out first.
        app->ExitInstance();
        app.reset();
        FlushDeletes();
    }
}

TEST_F(ShellStartup, RecentFilesMenuAndDroppedFilesOpenPictures) {
    ASSERT_TRUE(Start());
    const QString a = paths.startDir + QStringLiteral("/a.bmp"),
                  b = paths.startDir + QStringLiteral("/b.bmp");
    // Each QFile closes when its pass ends, so both pictures are complete before they are dropped.
    for (const QString& path : {a, b}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SmallBmp());
    }
    // Two files dropped on the main window open as two documents.
    Frame().OpenDroppedFiles(
        {QUrl::fromLocalFile(a), QUrl(QStringLiteral("https://example.org/x.bmp")), QUrl::fromLocalFile(b)});
    // Three addresses were dropped but only two documents exist: the web address is passed over
    // without stopping the local file after it.
    ASSERT_EQ(app->DocTemplate()->Documents().size(), 2u);
    // Newest first: b was opened last and leads. The extra parentheses keep the macro from
    // splitting the braced list at its comma.
    EXPECT_EQ(app->RecentFiles().Entries(), (QStringList{b, a}));
    // The list takes the place of "Recent File" in the File menu; its second entry opens a again
    // (already open: its window comes to the front).
    QMenu* file = Frame().Menus()->FindPopup(QString::fromUtf8("파일(F)"));
    ASSERT_NE(file, nullptr);
    // The signal is raised by hand, so the list is filled in as it would be before display without
    // opening a popup.
    emit file->aboutToShow();
    QStringList texts;
    // Recent entries are recognised by a caption starting with an ampersand, as in "&1 path".
    // Another visible caption starting that way would be collected too and break the comparison.
    for (QAction* act : file->actions())
        if (act->isVisible() && act->text().startsWith(QLatin1Char('&'))) texts << act->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("&1 ") + b, QStringLiteral("&2 ") + a}));
    // Command numbers run on from ID_FILE_MRU_FILE1, so + 1 is the second entry, which is a.
    EXPECT_TRUE(Frame().SendCommand(ID_FILE_MRU_FILE1 + 1));
    EXPECT_EQ(app->DocTemplate()->Documents().size(), 2u);
    EXPECT_EQ(app->DocTemplate()->PathName(Frame().GetActiveDoc()), a);
    // A file that is gone leaves the list when chosen.
    app->DocTemplate()->CloseAllDocuments();
    // Lets the closed documents really go before the file is deleted and the command is sent
    // again.
    FlushDeletes();
    QFile::remove(b);
    // The first command still means b: choosing a while it was open did not move it to the front.
    // The command counts as handled although the file cannot be opened.
    EXPECT_TRUE(Frame().SendCommand(ID_FILE_MRU_FILE1));
    EXPECT_EQ(app->RecentFiles().Entries(), QStringList{a});
    // One entry is left, so the command for a second one has to be disabled.
    EXPECT_FALSE(Frame().Router().Query(ID_FILE_MRU_FILE1 + 1).enabled());
}

// Each case starts a new program with one modified and one unmodified picture, sends the exit
// command and compares what is left with the closes column. Settings are written exactly when the
// program closes, so an abandoned exit leaves no file behind.
TEST_F(ShellStartup, CloseFlowAsksFirstAndWritesSettingsOnlyWhenClosing) {
    struct Case {
        const char* name;
        int answer;
        const char* saveAs;  // what the scripted save dialog answers ("" cancels it)
        bool closes;
    };
    const Case cases[] = {
        {"No closes without saving", kIdNo, "", true},
        {"Cancel keeps everything", kIdCancel, "", false},
        {"Yes saves and closes", kIdYes, "saved.bmp", true},
        // Saving is the save-as flow, whose name dialog the script cancels: a document it did not save
        // stays open, and the program with it.
        {"Yes without a save keeps it", kIdYes, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by the previous case would make the settings look written even when this
        // exit is cancelled.
        QFile::remove(paths.configDir + QLatin1Char('/') + QLatin1String(kSettingsFileName));
        ui.boxes.clear();
        app = std::make_unique<CDornApp>(ui, paths);
        // Installed before InitInstance() and needed by NewPicture() below, whose command would
        // otherwise ask for the new image's size.
        AnswerNewImagePlainly(*app);
        ASSERT_TRUE(app->InitInstance({}));
        CDornDoc* doc = NewPicture(u"시험");
        ASSERT_NE(doc, nullptr);
        CDornDoc* clean = NewPicture(u"깨끗");
        ASSERT_NE(clean, nullptr);
        // The flags are set directly, so that exactly one document needs a question whatever
        // creating a picture does to them.
        doc->m_bDocModified = 1;
        clean->m_bDocModified = 0;
        clean->SetModifiedFlag(false);
        // An empty saveAs becomes a null string, the script's way of cancelling the name dialog.
        const QString target =
            *c.saveAs ? paths.startDir + QLatin1Char('/') + QLatin1String(c.saveAs) : QString();
        ui.saveAnswer = target;
        ui.answers = {c.answer};
        // The command reports true even when the user cancels: it was handled, whether or not the
        // program closed.
        EXPECT_TRUE(Frame().SendCommand(ID_APP_EXIT));
        if (!target.isEmpty()) {
            EXPECT_TRUE(QFile::exists(target));
            EXPECT_EQ(app->RecentFiles().Entries().value(0), target);
        }
        // Closed windows and documents are deleted later, so the lists are inspected only after
        // this. From here doc and clean may point to deleted objects; they are handed to
        // Contains() for comparison and not dereferenced.
        FlushDeletes();
        ASSERT_EQ(ui.boxes.size(), 1u);  // only the modified document is asked about
        EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8("[시험] 파일을 저장하시겠습니까?"));
        EXPECT_EQ(ui.boxes[0].buttons, kMbYesNoCancel);
        // The unmodified document is gone in each case, even after Cancel. What Cancel keeps is
        // the document that was asked about and the main window.
        EXPECT_FALSE(app->DocTemplate()->Contains(clean));
        EXPECT_EQ(app->DocTemplate()->Contains(doc), !c.closes);
        EXPECT_EQ(Settings().isEmpty(), !c.closes);
        EXPECT_EQ(Frame().isVisible(), !c.closes);
        if (!c.closes) {
            // Still working: the next exit asks again and No closes.
            ui.answers = {kIdNo};
            EXPECT_TRUE(Frame().SendCommand(ID_APP_EXIT));
            FlushDeletes();
            EXPECT_TRUE(app->DocTemplate()->Documents().empty());
            EXPECT_FALSE(Settings().isEmpty());
        }
        app->ExitInstance();
        app.reset();
        FlushDeletes();
    }
}

TEST_F(ShellStartup, SettingsComeBackFromTheFileAndTheGridStartsHidden) {
    FrameSettings s;
    // Each value differs from what a start without settings would give or is checked in changed
    // form, so a match shows that the file was read.
    s.m_clrFore = RGB(10, 20, 30);
    s.m_nGridGap = 12;
    s.m_nBrushWidth = 6;
    s.m_strFontFace = u"돋움체";
    s.m_bUpdateCheck = 1;
    const std::string bytes = SerializeFrameSettings(s);
    WriteConfigFile(QLatin1String(kSettingsFileName),
                    QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Holds 0 for the update check while the settings hold 1, so the test can tell which of the
    // two was used.
    WriteConfigFile(QLatin1String(kFirstShowFileName), "1 update 0");
    ASSERT_TRUE(Start());
    const FrameValues& v = Frame().Values();
    EXPECT_EQ(v.m_clrFore, RGB(10, 20, 30));
    // 12 in the file becomes -12 in memory: a negative gap keeps the distance but marks the grid
    // as hidden.
    EXPECT_EQ(v.m_nGridGap, -12);
    EXPECT_EQ(v.m_nBrushWidth, 6);
    EXPECT_EQ(v.m_strFontFace, u"돋움체");
    // FirstShow.ini wins over the settings line, and a first start opens in the samples folder.
    EXPECT_EQ(Frame().m_bUpdateCheck, 0);
    EXPECT_EQ(Frame().m_bFirstShow, 1);
    EXPECT_EQ(Frame().m_strSamplesDir, paths.startDir + QStringLiteral("/Samples"));
    // Shows the grid again with a positive gap, so that the exit below has 12 to write.
    Frame().Values().m_bGridShown = 1;
    Frame().Values().m_nGridGap = 12;
    EXPECT_TRUE(Frame().SendCommand(ID_APP_EXIT));
    // Read from the file, not through v, since the exit may already have taken the frame's state
    // with it.
    const FrameSettings back = ParseFrameSettings(Settings().toStdString());
    EXPECT_EQ(back.m_nGridGap, 12);
    EXPECT_EQ(back.m_strFontFace, u"돋움체");
    // The leading 1 has become 0, so the next start is no longer a first one; the update number is
    // kept.
    EXPECT_EQ(ReadConfigFile(QLatin1String(kFirstShowFileName)), QByteArray("0 update 0"));
}

TEST_F(ShellStartup, MissingSettingsStillLoadTheTranslationTable) {
    // copy() does not overwrite and its result is not looked at here; the assertion below stops
    // the test if the table is not in place.
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../KrStr2JpStr.txt"),
                paths.dataDir + QStringLiteral("/KrStr2JpStr.txt"));
    ASSERT_TRUE(QFile::exists(paths.dataDir + QStringLiteral("/KrStr2JpStr.txt")));
    WriteConfigFile(QLatin1String(kFirstShowFileName), "0 update 1");
    ASSERT_TRUE(Start());
    EXPECT_EQ(Frame().LookupJapaneseName(u"흐리게"), u"ぼかし");
    EXPECT_EQ(Frame().LookupJapaneseName(u"달마시안"), u"ダルメシアン");
    // This name yields eight dots and not an empty string, so callers cannot detect it by testing
    // for emptiness.
    EXPECT_EQ(Frame().LookupJapaneseName(u"없음"), u"........");
    EXPECT_EQ(Frame().m_bUpdateCheck, 1);
    // With no settings file the values are the built-in defaults: brush width 1 and the font size
    // of a fresh FrameSettings.
    EXPECT_EQ(Frame().Values().m_nBrushWidth, 1);
    EXPECT_EQ(Frame().Values().m_nFontSize, FrameSettings{}.m_nFontSize);
}

TEST_F(ShellStartup, ColourCommandsOpenOnTheCurrentColourAndSwapKeepsCompanions) {
    ASSERT_TRUE(Start());
    FrameValues& v = Frame().Values();
    v.m_clrFore = RGB(1, 2, 3);
    v.m_clrBack = RGB(200, 100, 50);
    // Six different numbers, so that a companion value left behind or put in the wrong place shows
    // up.
    v.m_nFgValue = 1, v.m_nFgX = 2, v.m_nFgY = 3;
    v.m_nBgValue = 4, v.m_nBgX = 5, v.m_nBgY = 6;
    ui.colourAnswer = RGB(9, 9, 9);
    EXPECT_TRUE(Frame().SendCommand(ID_COLOR_BACKGROUND));
    // An empty answer stands for Cancel, so the foreground request is recorded but must not change
    // the colour.
    ui.colourAnswer.reset();
    EXPECT_TRUE(Frame().SendCommand(ID_COLOR_FOREGROUND));
    ASSERT_EQ(ui.colourRequests.size(), 2u);
    EXPECT_EQ(ui.colourRequests[0].initial, RGB(200, 100, 50));
    EXPECT_EQ(ui.colourRequests[0].title, QString::fromUtf8("  배경색의 지정"));
    EXPECT_EQ(ui.colourRequests[0].pos, Frame().PopupToScreen(51, v.m_nPopupY));
    EXPECT_EQ(ui.colourRequests[1].initial, RGB(1, 2, 3));
    EXPECT_EQ(ui.colourRequests[1].title, QString::fromUtf8("  전경색의 지정"));
    EXPECT_EQ(ui.colourRequests[1].pos, Frame().PopupToScreen(9, v.m_nPopupY));
    EXPECT_EQ(v.m_clrBack, RGB(9, 9, 9));  // OK stores
    EXPECT_EQ(v.m_clrFore, RGB(1, 2, 3));  // Cancel keeps
    EXPECT_TRUE(Frame().SendCommand(ID_COLOR_SWAP));
    EXPECT_EQ(v.m_clrFore, RGB(9, 9, 9));
    EXPECT_EQ(v.m_clrBack, RGB(1, 2, 3));
    // Each colour's three companions move with it as a group: 1, 2, 3 and 4, 5, 6 change places
    // and keep their order.
    EXPECT_EQ((std::array{v.m_nFgValue, v.m_nFgX, v.m_nFgY, v.m_nBgValue, v.m_nBgX, v.m_nBgY}),
              (std::array{4, 5, 6, 1, 2, 3}));
}

TEST_F(ShellStartup, AboutBoxAndSplash) {
    // The label takes the first four decimal digits and puts three dots between them. 100 has
    // three digits, so the last place stays empty; 123456 loses its 5 and 6; -1 is shown as 0.
    const std::pair<int, const char*> labels[] = {
        {37000, "Version 3.7.0.0"}, {37100, "Version 3.7.1.0"}, {100, "Version 1.0.0."},
        {5, "Version 5..."},        {-1, "Version 0..."},       {123456, "Version 1.2.3.4"},
    };
    for (const auto& [code, text] : labels) EXPECT_EQ(VersionLabelText(code), text) << code;
    ASSERT_TRUE(Start());
    QString shown;
    // Set after Start(), so it sees only dialogs opened from here on, and the cast passes over any
    // that is not the About box.
    ui.onModal = [&](QDialog& d) {
        if (auto* about = qobject_cast<CAboutDlg*>(&d)) shown = about->VersionLabel()->text();
    };
    EXPECT_TRUE(Frame().SendCommand(ID_APP_ABOUT));
    EXPECT_EQ(shown, QStringLiteral("Version 3.7.0.0"));
    // The splash ends on its timer and on a click, never waiting for the clock in a test.
    CDlg_Splash timed;
    timed.m_nDisplayMs = 700;
    timed.show();
    EXPECT_TRUE(timed.Timer()->isActive());
    EXPECT_EQ(timed.Timer()->interval(), 700);
    // Calls the handler directly, so the 700 ms are never waited for.
    timed.OnTimer();
    EXPECT_EQ(timed.result(), QDialog::Accepted);
    EXPECT_FALSE(timed.isVisible());
    CDlg_Splash clicked;
    clicked.show();
    QTest::mouseClick(&clicked, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(clicked.result(), QDialog::Accepted);
}

// Produces a picture for people to look at and then checks the same pixels, so that an empty menu
// bar or backdrop fails without anyone opening the file.
TEST_F(ShellStartup, MainWindowScreenshot) {
    ASSERT_TRUE(Start());
    Frame().resize(900, 600);
    const QImage window = Frame().grab().toImage();
    // The offscreen platform draws no title bar: the title goes above the window in the artefact.
    QImage shot(window.width(), window.height() + 28, QImage::Format_RGB32);
    // A new QImage has undefined contents, and the strip above the window is covered only by this
    // fill and the title text.
    shot.fill(QColor(60, 80, 100));
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&shot);
        p.setPen(Qt::white);
        p.drawText(QRect(8, 0, shot.width() - 16, 28), Qt::AlignVCenter, Frame().windowTitle());
        p.drawImage(0, 28, window);
    }
    // save() does not create missing folders.
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts"));
    shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts/main_window.png"));
    EXPECT_EQ(Frame().windowTitle(), QStringLiteral("Quillmere 3.7"));
    // The menu bar's captions: dark strokes on its background, across the width of twelve popups.
    const int barHeight = Frame().menuBar()->height();
    ASSERT_GT(barHeight, 10);
    // Counting dark pixels avoids depending on exact glyph shapes. The rightmost one has to lie
    // beyond x = 500, so captions bunched up at the left would fail even if there were enough dark
    // pixels.
    int dark = 0, rightmost = 0;
    for (int y = 0; y < barHeight; ++y)
        for (int x = 0; x < window.width(); ++x)
            if (qGray(window.pixel(x, y)) < 96) {
                ++dark;
                rightmost = std::max(rightmost, x);
            }
    EXPECT_GT(dark, 400);
    EXPECT_GT(rightmost, 500);
    // The backdrop tile (its ground or its stripes) fills the document area.
    const QRgb centre = window.pixel(window.width() / 2, window.height() / 2) & 0xFFFFFF;
    EXPECT_TRUE(centre == (QColor(176, 190, 196).rgb() & 0xFFFFFF) ||
                centre == (QColor(166, 180, 186).rgb() & 0xFFFFFF))
        << std::hex << centre;
}
