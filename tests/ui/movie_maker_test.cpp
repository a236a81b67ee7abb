// The movie maker dialog: its bitmap background, start-up, lists, symbols, zoom pad, buttons and the
// conversion into a movie checked with ffprobe.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "movie/model/slide_show.h"
#include "movie/ui/bitmap_background_dialog.h"
#include "movie/ui/dlg_movie_maker.h"
#include "movie/ui/movie_preview.h"
#include "movie/ui/preview_player.h"
#include "res/command_ids.h"
#include "tests/document/movie_test_util.h"
#include "tests/ui/fake_preview_player.h"
#include "tests/ui/scripted_ui.h"

namespace {

using movie_test::ScratchDir;

// ---- the bitmap background ---------------------------------------------------------------------------

// A 3 x 2 bitmap of six distinct colours.
QImage SmallBitmap() {
    QImage b(3, 2, QImage::Format_RGB32);
    // Stored row by row, so pixel (x, y) is entry y * 3 + x; (1, 1) is entry 4. Six different
    // colours make any shift or swap of axes visible.
    const QRgb colours[6] = {qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(0, 0, 255),
                             qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255)};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) b.setPixel(x, y, colours[y * 3 + x]);
    return b;
}

QImage Grab(BitmapBackgroundDialog& d, int w, int h) {
    // The size is fixed so that the grabbed picture is exactly w by h, without a layout or window
    // limit changing it.
    d.setFixedSize(w, h);
    // One common format lets pixels and whole images be compared directly.
    return d.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(BitmapBackgroundDialogTest, TiledCentredAndStretchedAtExactPixels) {
    const QImage bmp = SmallBitmap();
    BitmapBackgroundDialog d(IDD_MOVIE_MAKER);
    // Tiling is the mode before any is set and before there is a bitmap.
    EXPECT_EQ(d.BackgroundMode(), BitmapBackgroundDialog::kTiled);
    d.SetBackgroundBitmap(bmp);

    // 10 by 7 is no multiple of 3 by 2, so the tiles cut off at the right and bottom are tested as
    // well. The last pixel (9, 6) shows bitmap pixel (0, 0).
    const QImage tiled = Grab(d, 10, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(tiled.pixel(x, y), bmp.pixel(x % 3, y % 2)) << x << "," << y;

    d.SetBackgroundMode(BitmapBackgroundDialog::kCentred);
    const QImage centred = Grab(d, 10, 7);
    // Outside a centred bitmap the ordinary window colour has to show.
    const QRgb window = d.palette().color(QPalette::Window).rgb();
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x) {
            // Halves are rounded down: the bitmap covers columns 3 to 5 and rows 2 to 3.
            const bool inside = x >= 3 && x < 6 && y >= 2 && y < 4;  // ((10-3)/2, (7-2)/2)
            ASSERT_EQ(centred.pixel(x, y), inside ? bmp.pixel(x - 3, y - 2) : window) << x << "," << y;
        }

    // Mode 3 is not a mode: the centred picture stays.
    d.SetBackgroundMode(3);
    EXPECT_EQ(d.BackgroundMode(), BitmapBackgroundDialog::kCentred);
    // The mode alone could be right while the painting changed, so the whole picture is compared
    // with the earlier one.
    EXPECT_EQ(Grab(d, 10, 7), centred);

    // Not smaller than the client on an axis: placed at 0 there.
    const QImage wide = Grab(d, 2, 7);
    // A client 2 wide cannot hold the 3 columns, so x starts at 0 and the right column is cut off.
    // Down the other axis it is still centred, at (7 - 2) / 2 = 2.
    EXPECT_EQ(wide.pixel(0, 2), bmp.pixel(0, 0));
    EXPECT_EQ(wide.pixel(1, 3), bmp.pixel(1, 1));
    EXPECT_EQ(wide.pixel(0, 0), window);

    d.SetBackgroundMode(BitmapBackgroundDialog::kStretched);
    // Exactly ten times the bitmap on both axes, so each source pixel becomes a clean block of 10
    // by 10 and can be checked without allowing for blending.
    const QImage stretched = Grab(d, 30, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(stretched.pixel(x, y), bmp.pixel(x / 10, y / 10)) << x << "," << y;
}

TEST(BitmapBackgroundDialogTest, NoBitmapLeavesTheDefaultBackground) {
    BitmapBackgroundDialog d(IDD_MOVIE_MAKER);
    const QImage plain = Grab(d, 8, 8);
    EXPECT_EQ(plain.pixel(4, 4), d.palette().color(QPalette::Window).rgb());
}

// ---- the dialog --------------------------------------------------------------------------------------

// A picture written by Qt as a 24-bit BMP; its top third `top`, the rest `bottom`.
void WritePicture(const QString& path, int w, int h, QColor top, QColor bottom) {
    QImage image(w, h, QImage::Format_RGB32);
    // Everything gets the lower colour first, then the top third is painted over it.
    image.fill(bottom);
    // For a height of 240 this paints rows 0 to 79. Tests rely on it when they pick a row such as
    // 10 or 40 for the upper colour.
    for (int y = 0; y < h / 3; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, top.rgb());
    ASSERT_TRUE(image.save(path, "BMP"));
}

// Runs the dialog without the rest of the program. Its questions and file choosers are answered
// from ui, and its commands, debug lines, beeps and player calls are written into members for the
// test to read.
class MovieMakerTest : public ::testing::Test {
  protected:
    // Builds a dialog and initialises it without showing it. A second call replaces the earlier
    // dialog, which lets one test go through several start folders.
    void Make(const QString& startFolder, bool realPlayer = false) {
        CDlg_Movie_Maker::Options o;
        o.startFolder = startFolder;
        // The callbacks write into the fixture through this, so the members they use must outlive
        // the dialog.
        o.sendCommand = [this](int id) { commands.push_back(id); };
        o.debugLog = [this](const QString& line) { debug.push_back(line); };
        o.beep = [this] { ++beeps; };
        // The fake player just logs its calls; the real one is used where a movie has to be played
        // back.
        if (realPlayer)
            o.makePlayer = [] { return CreateMediaPlayer(); };
        else
            o.makePlayer = [this] { return std::make_unique<FakePlayer>(log); };
        dlg = std::make_unique<CDlg_Movie_Maker>(ui, std::move(o));
        // Called by hand, because the dialog is not run modally here.
        dlg->OnInitDialog();
    }
    // For tests that click list lines or look at the focus: Qt gives keyboard focus only inside an
    // active window, so the helper waits for that.
    void MakeShown() {
        Make(Start());
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    QString Start() const { return QString::fromStdString(dir.path); }
    // The default size equals the first entry of the frame size box, and the two default colours
    // tell top from bottom.
    QString Picture(const char* name, int w = 320, int h = 240, QColor top = QColor(200, 120, 40),
                    QColor bottom = QColor(40, 160, 200)) {
        const QString path = QDir(Start()).filePath(QString::fromLatin1(name));
        WritePicture(path, w, h, top, bottom);
        return path;
    }
    // List 0 holds the paths, list 1 the frame symbols and list 2 the transition symbols; line n
    // of each belongs to the same picture.
    QStringList Lines(int listBox) const {
        QStringList out;
        QListWidget* list = dlg->ListBox(listBox);
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    // Sends a real mouse click, so the button's connection to the dialog is tested along with the
    // action behind it.
    void Click(int id) {
        QPushButton* b = dlg->Button(id);
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void ClickLine(int listBox, int row) {
        QListWidget* list = dlg->ListBox(listBox);
        // The rectangle is in viewport coordinates, so the click has to go to the viewport and not
        // to the list. The row must exist and be in view.
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Queues one answer for each click. With the queue empty the chooser behaves as cancelled,
    // which several tests use afterwards.
    void AddPictures(const QStringList& paths) {
        for (const QString& p : paths) {
            ui.fileAnswers.push_back(p);
            Click(IDC_MOVIE_ADD_PICTURE);
        }
    }

    ScratchDir dir;
    ScriptedUi ui;
    FakePlayer::Log log;
    std::vector<int> commands;
    std::vector<QString> debug;
    int beeps = 0;
    // Declared last and so destroyed first, while the members its callbacks refer to still exist.
    std::unique_ptr<CDlg_Movie_Maker> dlg;
};

// The work folder is "samples" when the start folder holds one, otherwise the start folder itself.
// The names with dots make sure that a dot in a folder is not taken for a file extension when the
// default output is built.
TEST_F(MovieMakerTest, StartUpFoldersAndDefaultOutput) {
    struct Case {
        const char* what;
        const char* sub;      // start folder inside the scratch folder
        bool samples;         // whether it holds "samples"
        const char* workSub;  // the expected work folder inside the start folder
    };
    const Case cases[] = {
        {"no samples folder", "plain", false, ""},
        {"with samples", "withsamples", true, "/samples"},
        {"a dot in the path", "my.pictures", false, ""},
        {"a dot and samples", "v1.2", true, "/samples"},
    };
    // Remembered to show that choosing a work folder does not change the current folder of the
    // process.
    const QString cwd = QDir::currentPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString start = QDir(Start()).filePath(QString::fromLatin1(c.sub));
        ASSERT_TRUE(QDir().mkpath(start));
        if (c.samples) {
            ASSERT_TRUE(QDir().mkpath(start + QStringLiteral("/samples")));
        }
        Make(start);
        const QString work = start + QString::fromLatin1(c.workSub);
        EXPECT_EQ(dlg->WorkFolder(), work);
        EXPECT_EQ(dlg->Edit(IDC_MOVIE_OUTPUT)->text(), work + QStringLiteral("/abs.avi"));
        EXPECT_TRUE(dlg->Edit(IDC_MOVIE_OUTPUT)->isEnabled());
        auto* label = qobject_cast<QLabel*>(dlg->Control(IDC_MOVIE_WORK_FOLDER));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("파일작업폴더 : ") + work);
        // The process's own current folder never moves.
        EXPECT_EQ(QDir::currentPath(), cwd);
    }
}

TEST_F(MovieMakerTest, StartUpTrackbarsCombosAndLayout) {
    Make(Start());
    struct Bar {
        int id, min, max, pos;
    };
    // Each entry is id, minimum, maximum and starting position.
    for (const Bar& b :
         {Bar{IDC_MOVIE_FRAME_SPEED, 15, 100, 30}, Bar{IDC_MOVIE_TRANSITION_SPEED, 5, 40, 20}}) {
        QSlider* s = dlg->Slider(b.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->minimum(), b.min) << b.id;
        EXPECT_EQ(s->maximum(), b.max) << b.id;
        EXPECT_EQ(s->value(), b.pos) << b.id;
    }
    struct ComboCase {
        int id;
        QStringList items;
        int x, y;
    };
    // The position is checked with the contents, and the first entry of each box must be selected
    // at the start.
    const ComboCase combos[] = {
        {IDC_MOVIE_CODEC, {QStringLiteral("Xvid Mpeg-4")}, 440, 110},
        {IDC_MOVIE_FRAME_SIZE,
         {QStringLiteral("320ⅹ240"), QStringLiteral("640ⅹ480"), QStringLiteral("800ⅹ600"),
          QStringLiteral("240ⅹ180")},
         630,
         110},
    };
    for (const ComboCase& c : combos) {
        QComboBox* box = dlg->Combo(c.id);
        ASSERT_NE(box, nullptr);
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_EQ(box->pos(), QPoint(c.x, c.y));
        EXPECT_EQ(box->width(), 100);
    }
    EXPECT_EQ(dlg->size(), QSize(kMovieMakerWidth, kMovieMakerHeight));
    EXPECT_EQ(dlg->Preview()->geometry(), QRect(40, 211, 279, 234));
    EXPECT_EQ(dlg->ZoomPad()->geometry(), QRect(621, 351, 126, 79));
    EXPECT_EQ(dlg->Button(IDC_MOVIE_CONVERT)->text(), QStringLiteral("이미지쇼 변환"));
    EXPECT_EQ(dlg->Button(IDC_MOVIE_PLAY)->toolTip(), QStringLiteral("재생"));
    EXPECT_EQ(dlg->BackgroundMode(), BitmapBackgroundDialog::kTiled);
    const QImage bitmap = dlg->BackgroundBitmap();
    ASSERT_FALSE(bitmap.isNull());
    // The background is tiled everywhere but under the preview, which paints itself.
    dlg->grab().save(
        QStringLiteral(QT_TESTCASE_BUILDDIR "/movie_maker_dialog.png"));  // for a person to look at
    // Hidden so that the grab shows what the dialog itself paints there: the plain window colour,
    // no tile.
    dlg->Preview()->hide();
    const QImage g = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint inPreview = dlg->Preview()->geometry().center();
    EXPECT_EQ(g.pixel(inPreview), dlg->palette().color(QPalette::Window).rgb());
    // Tiling starts at the top-left corner of the dialog, so the matching bitmap pixel is the
    // remainder on each axis.
    EXPECT_EQ(g.pixel(5, 500), bitmap.pixel(5 % bitmap.width(), 500 % bitmap.height()));
}

// ".avi" is added unless the name already ends in it, in either case. Relative names are placed in
// the work folder, while absolute ones keep their own. A name of blanks gives an empty path.
TEST(MovieOutputPathTest, NamesAlwaysEndInAviInsideTheWorkFolder) {
    struct Case {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"photo.jpg", "/w/photo.jpg.avi"},
        {"movie", "/w/movie.avi"},
        {"movie.avi", "/w/movie.avi"},
        {"clip.AVI", "/w/clip.AVI"},
        {"/o/x.bmp", "/o/x.bmp.avi"},
        {"/o/d.ir/x.avi", "/o/d.ir/x.avi"},
        {"  ", ""},
        {"sub/m", "/w/sub/m.avi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MovieOutputPath(QString::fromUtf8(c.name), QStringLiteral("/w")), QString::fromUtf8(c.path))
            << c.name;
    // The dot in the folder "a.b" must not cut the path short.
    EXPECT_EQ(DefaultMovieOutput(QStringLiteral("/a.b/c")), QStringLiteral("/a.b/c/abs.avi"));
}

TEST_F(MovieMakerTest, OutputChooserAppendsAviAndUsesTheSaveFilters) {
    Make(Start());
    // A single answer for two clicks: the second chooser finds none and counts as cancelled.
    ui.fileAnswers = {QStringLiteral("/tmp/x/photo.jpg")};
    Click(IDC_MOVIE_OUTPUT_BROWSE);
    ASSERT_EQ(ui.fileRequests.size(), 1u);
    const FileChooserRequest& r = ui.fileRequests[0];
    EXPECT_TRUE(r.save);
    EXPECT_EQ(r.title, QStringLiteral("다른 이름으로 저장"));
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].patterns, QStringLiteral("*.avi"));
    EXPECT_EQ(r.filters[1].patterns, QStringLiteral("*.*"));
    // The chosen extension is kept and ".avi" follows it; it is not replaced.
    EXPECT_EQ(dlg->Edit(IDC_MOVIE_OUTPUT)->text(), QStringLiteral("/tmp/x/photo.jpg.avi"));
    // Cancelled: nothing changes.
    Click(IDC_MOVIE_OUTPUT_BROWSE);
    EXPECT_EQ(dlg->Edit(IDC_MOVIE_OUTPUT)->text(), QStringLiteral("/tmp/x/photo.jpg.avi"));
}

TEST_F(MovieMakerTest, AddPictureAppendsALineAndShowsIt) {
    MakeShown();
    const QString pic = Picture("one.bmp");
    AddPictures({pic});
    ASSERT_EQ(ui.fileRequests.size(), 1u);
    const FileChooserRequest& r = ui.fileRequests[0];
    EXPECT_FALSE(r.save);
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[0].text, QStringLiteral("이미지파일(*.jpg,*.bmp)"));
    EXPECT_EQ(r.filters[0].patterns, QStringLiteral("*.jpg;*.bmp"));
    EXPECT_EQ(Lines(0), QStringList{pic});
    // A new line starts with "↑" for the frame and "→" for the transition.
    EXPECT_EQ(Lines(1), QStringList{QStringLiteral("↑")});
    EXPECT_EQ(Lines(2), QStringList{QStringLiteral("→")});
    EXPECT_EQ(dlg->Edit(IDC_MOVIE_PLAY_FILE)->text(), pic);
    // A still picture is read by the engine and shown, not handed to the player.
    const QImage& shown = dlg->Preview()->Frame();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(320, 240));
    // Row 10 lies in the top third and row 230 below it, so a picture shown upside down would
    // fail.
    EXPECT_EQ(shown.pixel(10, 10), QColor(200, 120, 40).rgb());
    EXPECT_EQ(shown.pixel(10, 230), QColor(40, 160, 200).rgb());
    const QImage grab = dlg->Preview()->grab().toImage();
    // The widget is smaller than the picture, yet row 5 still falls in its upper colour after
    // scaling.
    EXPECT_EQ(grab.pixel(grab.width() / 2, 5), QColor(200, 120, 40).rgb());
    // rfind() with position 0 asks whether the call begins with "Render"; npos means it does not.
    for (const std::string& call : log.calls) EXPECT_EQ(call.rfind("Render", 0), std::string::npos) << call;
    // Cancelling the chooser adds nothing.
    Click(IDC_MOVIE_ADD_PICTURE);
    EXPECT_EQ(Lines(0).size(), 1);
}

TEST_F(MovieMakerTest, PathListSelectionPlaysThatPicture) {
    MakeShown();
    // Each picture has one plain colour, so a single pixel tells which of them is shown.
    const QString a = Picture("a.bmp", 320, 240, QColor(250, 0, 0), QColor(250, 0, 0));
    const QString b = Picture("b.bmp", 320, 240, QColor(0, 0, 250), QColor(0, 0, 250));
    AddPictures({a, b});
    EXPECT_EQ(dlg->Preview()->Frame().pixel(5, 5), qRgb(0, 0, 250));
    ClickLine(0, 0);
    EXPECT_EQ(dlg->Edit(IDC_MOVIE_PLAY_FILE)->text(), a);
    EXPECT_EQ(dlg->Preview()->Frame().pixel(5, 5), qRgb(250, 0, 0));
    EXPECT_EQ(dlg->ListBox(1)->currentRow(), 0);
    EXPECT_EQ(dlg->ListBox(2)->currentRow(), 0);
    // A click in the path list chooses no target for the direction buttons; only the two symbol
    // lists do that.
    EXPECT_EQ(dlg->List().CurListBox(), SlideShowList::kNoList);
    // Selecting in a symbol list moves the others but plays nothing new.
    ClickLine(2, 1);
    EXPECT_EQ(dlg->ListBox(0)->currentRow(), 1);
    EXPECT_EQ(dlg->Edit(IDC_MOVIE_PLAY_FILE)->text(), a);
}

// The direction buttons write into the symbol list clicked last, on its selected line. Each write
// uses up the target, so the list has to be clicked again before the next one.
TEST_F(MovieMakerTest, FrameListClickThenLeftWritesLeft) {
    MakeShown();
    AddPictures({Picture("a.bmp"), Picture("b.bmp")});
    ClickLine(1, 1);
    EXPECT_EQ(dlg->List().CurListBox(), SlideShowList::kFrameList);
    EXPECT_EQ(dlg->ListBox(0)->currentRow(), 1);
    EXPECT_EQ(dlg->ListBox(2)->currentRow(), 1);
    Click(IDC_DIR_LEFT);
    // Only the second frame symbol changes; the first one and both transitions stay.
    EXPECT_EQ(Lines(1), (QStringList{QStringLiteral("↑"), QStringLiteral("←")}));
    EXPECT_EQ(Lines(2), (QStringList{QStringLiteral("→"), QStringLiteral("→")}));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Set_DirSymbol m_CurListBox 1"));
    EXPECT_EQ(dlg->List().CurListBox(), SlideShowList::kNoList);
    // The transition list as target, then the down button.
    ClickLine(2, 0);
    Click(IDC_DIR_DOWN);
    EXPECT_EQ(Lines(2), (QStringList{QStringLiteral("↓"), QStringLiteral("→")}));
    // No target: only the hint.
    Click(IDC_DIR_HOLD);
    // Without a target the button writes nothing and shows a hint to click a line of one of the
    // two lists first.
    EXPECT_EQ(dlg->StatusText(), QStringLiteral("먼저 [프레임] 혹은 [연결] 리스트의 라인을 클릭"));
    EXPECT_EQ(Lines(1), (QStringList{QStringLiteral("↑"), QStringLiteral("←")}));
}

TEST_F(MovieMakerTest, ZoomSymbolThenPadClickStoresTheCentreAndDrawsTheMark) {
    MakeShown();
    AddPictures({Picture("a.bmp")});
    ClickLine(1, 0);
    Click(IDC_DIR_ZOOM);
    EXPECT_EQ(Lines(1), QStringList{QStringLiteral("z")});
    // Focus returns to the frame list with its line still selected, so the click on the pad
    // applies to that line.
    EXPECT_EQ(QApplication::focusWidget(), dlg->ListBox(1));
    EXPECT_EQ(dlg->ListBox(1)->currentRow(), 0);

    ZoomPadWidget* pad = dlg->ZoomPad();
    // Never clicked: the mark sits at the bottom-left corner.
    QImage before = pad->grab().toImage();
    // The left side of the mark runs along column 0, starting 10 pixels above the bottom edge.
    EXPECT_EQ(before.pixel(0, pad->height() - 10), QColor(Qt::black).rgb());

    const QPoint at(30, 20);
    QTest::mouseClick(pad, Qt::LeftButton, {}, at);
    const ZoomCentre c = dlg->List().ZoomEntry(0);
    ASSERT_TRUE(c.stored);
    // The centre is stored as a fraction of the pad. On a pad of 126 by 79, the click at (30, 20)
    // gives about 0.238 and 0.253.
    EXPECT_FLOAT_EQ(c.fx, 30.0f / pad->width());
    EXPECT_FLOAT_EQ(c.fy, 20.0f / pad->height());
    const QImage g = pad->grab().toImage();
    const QRgb black = QColor(Qt::black).rgb();
    // The mark is the outline of a square with its top-left corner at the click. Offsets 0 to 10
    // make each side 11 pixels long.
    for (int i = 0; i <= 10; ++i) {
        EXPECT_EQ(g.pixel(at.x() + i, at.y()), black) << i;
        EXPECT_EQ(g.pixel(at.x() + i, at.y() + 10), black) << i;
        EXPECT_EQ(g.pixel(at.x(), at.y() + i), black) << i;
        EXPECT_EQ(g.pixel(at.x() + 10, at.y() + i), black) << i;
    }
    // The inside stays open, and the pixels just beyond the left and right sides are not black,
    // which fixes the size exactly.
    EXPECT_NE(g.pixel(at.x() + 5, at.y() + 5), black);
    EXPECT_NE(g.pixel(at.x() - 1, at.y()), black);
    EXPECT_NE(g.pixel(at.x() + 11, at.y() + 10), black);
    EXPECT_NE(g.pixel(0, pad->height() - 10), black);  // the old mark is gone

    // A pan line: the pad refuses with its message.
    ui.boxes.clear();
    Click(IDC_DIR_UP);  // no target any more: nothing written
    // The line has to be clicked again to become the target before "↑" can replace "z".
    ClickLine(1, 0);
    Click(IDC_DIR_UP);
    QTest::mouseClick(pad, Qt::LeftButton, {}, QPoint(5, 5));
    // The boxes were cleared before the first click on the up button, so a single box also shows
    // that this click raised none.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("프레임이 'z' 모드가 아님"));
}

TEST_F(MovieMakerTest, ClearAllAsksAndDeleteLineRemovesTheLast) {
    MakeShown();
    const QString a = Picture("a.bmp"), b = Picture("b.bmp");
    AddPictures({a, b});
    // First the question is refused, and both lines must survive.
    ui.answers = {kIdCancel};
    Click(IDC_MOVIE_CLEAR_ALL);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("이미지 리스트 전체를 제거하시겠습니까?"));
    EXPECT_EQ(ui.boxes[0].buttons, kMbOkCancel);
    EXPECT_EQ(Lines(0).size(), 2);

    ClickLine(0, 0);  // the selection does not choose the line deleted
    Click(IDC_MOVIE_DELETE_LINE);
    EXPECT_EQ(Lines(0), QStringList{a});
    EXPECT_EQ(Lines(1).size(), 1);
    EXPECT_EQ(Lines(2).size(), 1);

    ui.answers = {kIdOk};
    Click(IDC_MOVIE_CLEAR_ALL);
    EXPECT_TRUE(Lines(0).isEmpty());
    EXPECT_TRUE(Lines(1).isEmpty());
    EXPECT_TRUE(Lines(2).isEmpty());
    Click(IDC_MOVIE_DELETE_LINE);  // nothing left: harmless
    EXPECT_EQ(dlg->List().Count(), 0);
}

TEST_F(MovieMakerTest, HelpAndCodecButtonsSendTheirCommandsOnly) {
    MakeShown();
    AddPictures({Picture("a.bmp")});
    ClickLine(1, 0);
    const auto lines = dlg->List().Lines();
    Click(IDC_MOVIE_HELP);
    Click(IDC_MOVIE_CODEC_DOWNLOAD);
    // Checked by name and, on the next line, by number, so a change to either constant is noticed.
    EXPECT_EQ(commands, (std::vector<int>{ID_HELP_WEBSITE, ID_CODEC_PAGE}));
    EXPECT_EQ(commands, (std::vector<int>{2074, 4204}));
    EXPECT_EQ(dlg->List().Count(), 1);
    EXPECT_EQ(dlg->List().Lines()[0].frameSymbol, lines[0].frameSymbol);
    // Neither button may disturb the slide list or its selection.
    EXPECT_EQ(dlg->List().Selected(), 0);
    EXPECT_FALSE(dlg->Button(IDC_MOVIE_HELP)->icon().isNull());
}

TEST_F(MovieMakerTest, PlayFileChooserAddsTheLineAndShowsAStill) {
    MakeShown();
    const QString pic = Picture("still.bmp");
    ui.fileAnswers = {pic};
    Click(IDC_MOVIE_PLAY_BROWSE);
    ASSERT_EQ(ui.fileRequests.size(), 1u);
    EXPECT_EQ(ui.fileRequests[0].filters[0].text, QStringLiteral("미디파일(*.avi, *.mpg,*.wmv,*.bmp)"));
    EXPECT_EQ(ui.fileRequests[0].filters[0].patterns, QStringLiteral("*.avi;*.mpg;*.wmv;*.bmp"));
    // The play-file chooser adds its choice to the slide list as well as showing it.
    EXPECT_EQ(Lines(0), QStringList{pic});
    EXPECT_FALSE(dlg->Preview()->Frame().isNull());
    // Playing a still shows it and ends at once.
    Click(IDC_MOVIE_PLAY);
    // A still has no running time, so the state is back to stopped by the time the click returns.
    EXPECT_EQ(dlg->PlayState(), CDlg_Movie_Maker::kStopped);
    EXPECT_TRUE(dlg->Edit(IDC_MOVIE_PLAY_FILE)->isEnabled());
    EXPECT_FALSE(dlg->Preview()->Frame().isNull());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MovieMakerTest, UnreadableAndTooSmallPicturesAreReportedAndSkipped) {
    Make(Start());
    const QString junk = QDir(Start()).filePath(QStringLiteral("junk.bmp"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The name ends in .bmp but the content is plain text, so the refusal has to come from
        // reading the file.
        f.write("not a picture at all");
    }
    // 100 is narrower than the 320 of the frame, although the height would be enough.
    const QString small = Picture("small.bmp", 100, 300);
    const QString good = Picture("good.bmp", 320, 260);  // taller than the frame: it pans
    // The pictures are put straight into the list, past the chooser and the preview, so the
    // conversion is the first to meet the bad ones.
    for (const QString& p : {junk, small, good}) dlg->List().AddPicture(p.toStdString());
    dlg->OnConvert();
    int refused = 0;
    // Other messages may appear during a conversion, so only the refusals are counted.
    for (const ScriptedUi::Box& b : ui.boxes)
        if (b.text == QString::fromUtf8(slide_text::kPictureRefused)) ++refused;
    EXPECT_EQ(refused, 2);
    // Two refusals do not stop the run: the remaining picture still makes a movie.
    EXPECT_TRUE(QFileInfo::exists(QDir(Start()).filePath(QStringLiteral("abs.avi"))));
}

// A sink that only counts, for the composer's own frame count.
struct CountingSink : MovieFrameSink {
    std::int64_t frames = 0;
    // A copy of the first frame, kept for comparing colours after the composer has returned.
    std::vector<std::uint8_t> first;
    std::int32_t AppendFrame(int w, int h, const std::uint8_t* rows, int) override {
        // The counter is tested before it goes up, so only the first call copies. Four bytes a
        // pixel make 307200 bytes for 320 by 240; the cast comes first so that the product is
        // worked out in the wider type.
        if (frames++ == 0) first.assign(rows, rows + static_cast<std::size_t>(w) * h * 4);
        // 0 reports success to the composer.
        return 0;
    }
};

TEST_F(MovieMakerTest, ConvertingTwoPicturesMakesAnXvidMovieAndShowsItsFirstFrame) {
    // The file is inspected with outside tools; without them the test is skipped, not failed.
    if (!movie_test::HaveFfmpeg()) GTEST_SKIP() << "ffprobe and ffmpeg are needed";
    Make(Start(), true);
    ASSERT_NE(dlg->Player(), nullptr);
    dlg->show();
    const QString a = Picture("a.bmp", 320, 240, QColor(220, 60, 40), QColor(200, 200, 40));
    const QString b = Picture("b.bmp", 320, 240, QColor(40, 80, 220), QColor(40, 200, 90));
    for (const QString& p : {a, b}) dlg->List().AddPicture(p.toStdString());

    CountingSink counter;
    // The same pictures are composed with default settings into the counting sink. This gives the
    // expected number of frames and the colours before encoding.
    ComposeSlideShow(dlg->List().Lines(), SlideShowSettings{}, counter, nullptr);
    ASSERT_GT(counter.frames, 0);

    MoviePreviewWidget* preview = dlg->Preview();
    // Set up before the conversion, so that a frame shown while it is still running is not missed.
    QSignalSpy shown(preview, &MoviePreviewWidget::frameShown);
    dlg->OnConvert();
    const QString output = QDir(Start()).filePath(QStringLiteral("abs.avi"));
    EXPECT_EQ(dlg->Edit(IDC_MOVIE_PLAY_FILE)->text(), output);
    EXPECT_EQ(dlg->StatusText(), QStringLiteral("사진변환완료"));
    const std::string probe = movie_test::ProbeStream(output.toStdString());
    EXPECT_NE(probe.find("codec_tag_string=XVID"), std::string::npos) << probe;
    EXPECT_NE(probe.find("r_frame_rate=25/1"), std::string::npos) << probe;
    // The line break after the number matters: without it an expected 75 would also be found in
    // 750.
    EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(counter.frames) + "\n"), std::string::npos)
        << probe;
    EXPECT_NE(probe.find("width=320"), std::string::npos) << probe;

    // The movie's first frame comes through the player into the preview.
    while (preview->Frame().isNull()) ASSERT_TRUE(shown.wait(10000));
    // Brought to the format used for pixel checks, since the player may deliver another one.
    const QImage frame = preview->Frame().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(frame.size(), QSize(320, 240));
    // The composer's first frame at the centre (its rows run bottom-up), and a point in the top third.
    const auto composed = [&](int x, int yFromTop) {
        // Row 0 of the buffer is the bottom of the picture. For y = 120 from the top the row is
        // 240 - 1 - 120 = 119, so (160, 120) starts at byte (119 * 320 + 160) * 4 = 152960.
        const std::uint8_t* p =
            counter.first.data() +
            (static_cast<std::size_t>(240 - 1 - yFromTop) * 320 + static_cast<std::size_t>(x)) * 4;
        // The bytes of a pixel run blue, green, red, so they are taken in reverse.
        return qRgb(p[2], p[1], p[0]);
    };
    // Row 120 is in the lower colour and row 40 in the upper one, so a flipped movie would be
    // noticed.
    for (const QPoint at : {QPoint(160, 120), QPoint(160, 40)}) {
        const QRgb got = frame.pixel(at), want = composed(at.x(), at.y());
        // Xvid is lossy and its colours are converted on the way, so each channel may differ by up
        // to 24.
        EXPECT_NEAR(qRed(got), qRed(want), 24) << at.x() << "," << at.y();
        EXPECT_NEAR(qGreen(got), qGreen(want), 24) << at.x() << "," << at.y();
        EXPECT_NEAR(qBlue(got), qBlue(want), 24) << at.x() << "," << at.y();
    }
    // These values have not been through the codec and must match exactly. They also anchor the
    // comparison above, which would otherwise only show that two results agree.
    EXPECT_EQ(composed(160, 120), qRgb(200, 200, 40));  // the first picture
    EXPECT_EQ(composed(160, 40), qRgb(220, 60, 40));
}

}  // namespace
