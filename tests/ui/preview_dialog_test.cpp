// The file preview window: native files our writer made and a PSD fixture placed and drawn as grabbed
// pixels, captions, empty previews for old or cut files, the timer and the click that close it.
#include <gtest/gtest.h>

#include <QFile>
#include <QFrame>
#include <QTest>

#include "document/dorndoc.h"
#include "document/native_preview.h"
#include "engine/image_info.h"
#include "panels/dlg_preview.h"
#include "res/command_ids.h"
#include "shell/doc_template.h"
#include "tests/ui/app_fixture.h"

namespace {

// Checks that the preview dialog loads, places, paints and closes as expected. WriteNative creates
// a patterned document, saves it with the program's own writer and keeps the document in the
// fixture, so that CompositeAt can later supply the expected colours. A test then sets the
// dialog's path and format flag, calls OnInitDialog, and reads the picture rectangle, the caption
// and the grabbed pixels. Path and flag must be in place before OnInitDialog, because the caption
// and picture are checked right after it. The last test goes through RunFilePreview instead.
class Preview : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
    }
    // A width x height picture whose pixels all differ, saved by the program's writer.
    QString WriteNative(int w, int h, const char* name) {
        // Takes the place of the new-picture dialog: it fills in the frame's values and returns
        // true as if the user had accepted. It must be installed before ID_FILE_NEW is sent.
        app->m_newImageDialog = [w, h](CMainFrame& f) {
            FrameValues& v = f.Values();
            v.m_nNewWidth = w;
            v.m_nNewHeight = h;
            v.m_nNewBackground = 0;
            v.m_nNewBpp = 24;
            return true;
        };
        EXPECT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        doc = app->DocTemplate()->Documents().back();
        LayerRecord& r = doc->m_Layers.rec[doc->m_nHeadLayer];
        const std::int64_t row = DibRowBytes(24, r.nWidth);
        for (int y = 0; y < r.nHeight; ++y)
            for (int x = 0; x < r.nWidth; ++x) {
                std::uint8_t* p = r.pBits + y * row + 3 * x;
                // Casts keep the low byte. Pixel (10, 2) gets blue 52, green 18 and red 10 ^ 6 =
                // 12. Blue changes by 5 per column and by 1 per row, so a picture drawn one pixel
                // off does not match.
                p[0] = static_cast<std::uint8_t>(x * 5 + y);
                p[1] = static_cast<std::uint8_t>(y * 9);
                p[2] = static_cast<std::uint8_t>(x ^ (y * 3));
            }
        // The pattern was written directly into the layer, so the composite has to be rendered
        // again before saving. The tests compare the preview with this composite.
        doc->RenderCompositeInView(4016);
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
        EXPECT_TRUE(doc->WriteNativeFile(QFile::encodeName(path).toStdString()));
        return path;
    }
    // The composite has four bytes per pixel, blue first, and no row padding, so the offset needs
    // only the width.
    QRgb CompositeAt(int x, int y) const {
        const std::uint8_t* p =
            doc->m_pComposite + 4 * (static_cast<std::int64_t>(y) * doc->m_Layers.nWidth + x);
        return qRgb(p[2], p[1], p[0]);
    }
    CDornDoc* doc = nullptr;
};

}  // namespace

TEST_F(Preview, NativePicturesArePlacedAndDrawnFromTheComposite) {
    struct Case {
        int w, h;
        QRect rect;
    } cases[] = {
        {450, 360, QRect(3, 3, 225, 180)},
        {100, 50, QRect(65, 68, 100, 50)},
        {1000, 100, QRect(3, 43, 225, 100)},
    };
    // The box is 225 x 180 with its corner at (3, 3). A 100 x 50 picture is centred: 3 + (225 -
    // 100) / 2 = 65 and 3 + (180 - 50) / 2 = 68. A 1000 x 100 picture is cut to 225 columns and
    // centred only in height: 3 + (180 - 100) / 2 = 43.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const QString path = WriteNative(c.w, c.h, "pic.qlm");
        CDlg_PreView d(&Frame());
        d.m_strPath = path;
        d.m_bNative = true;
        d.OnInitDialog();
        EXPECT_EQ(d.size(), QSize(235, 215));
        EXPECT_EQ(d.PictureRect(), c.rect);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("(QLM형식) :폭 %1   너비 %2").arg(c.w).arg(c.h));
        // Scaling applies only when both sides reach the box. 450 x 360 steps two source pixels
        // per screen pixel, whereas 1000 x 100 keeps a step of 1 and shows its left 225 columns.
        const bool stretched = c.w >= 225 && c.h >= 180;
        const double sx = stretched ? c.w / 225.0 : 1, sy = stretched ? c.h / 180.0 : 1;
        // Every paint draws the picture, not only the first.
        for (int paint = 0; paint < 2; ++paint) {
            const QImage shot = d.grab().toImage();
            int wrong = 0;
            for (int i = 0; i < c.rect.height(); ++i)
                for (int j = 0; j < c.rect.width(); ++j) {
                    const QRgb want = CompositeAt(static_cast<int>(j * sx), static_cast<int>(i * sy));
                    // Row 0 of the composite is the bottom row of the picture, so the screen is
                    // read upwards from the rectangle's lower edge.
                    const QRgb got = shot.pixel(c.rect.left() + j, c.rect.bottom() - i);
                    wrong += (got & 0xFFFFFF) != (want & 0xFFFFFF);
                }
            EXPECT_EQ(wrong, 0) << "paint " << paint;
        }
    }
}

TEST_F(Preview, PsdPictureFitsInsideThePlaceholder) {
    CDlg_PreView d(&Frame());
    d.m_strPath = QStringLiteral(QUILL_FIXTURES "/psd/tall_300x600.psd");
    d.m_bPsd = true;
    d.OnInitDialog();
    ASSERT_EQ(d.Placeholder()->height(), 180);
    // The height limits the size: 300 * 180 / 600 = 90 wide. Unlike a native picture, this one
    // sits in the corner of the box and is not centred.
    EXPECT_EQ(d.PictureRect(), QRect(d.Placeholder()->geometry().topLeft(), QSize(90, 180)));
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("(포토샾) :폭 300   너비 600"));
    const QImage shot = d.grab().toImage();
    const QPoint o = d.PictureRect().topLeft();
    // Four samples with four different colours, red, green, blue and white, so a flipped or
    // mirrored picture cannot pass.
    EXPECT_EQ(shot.pixel(o + QPoint(10, 10)) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shot.pixel(o + QPoint(80, 10)) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(shot.pixel(o + QPoint(10, 170)) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(shot.pixel(o + QPoint(80, 170)) & 0xFFFFFF, 0xFFFFFFu);

    // A square picture in a wide box stays inside it.
    EXPECT_EQ(FitPsdPreview(300, 300, 225, 180), QSize(180, 180));
    // The width limits here: 300 * 225 / 600 = 112.5, cut down to 112. A zero side gives an
    // invalid size.
    EXPECT_EQ(FitPsdPreview(600, 300, 225, 180), QSize(225, 112));
    EXPECT_EQ(FitPsdPreview(0, 300, 225, 180), QSize());
}

TEST_F(Preview, OldCutAndForeignFilesShowAnEmptyPreview) {
    const QString good = WriteNative(64, 48, "good.qlm");
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    const QByteArray variants[] = {
        QByteArray("\n30") + bytes.mid(4),  // version 30
        bytes.left(2000),                   // cut in the composite
        bytes.left(100),                    // cut in the header
        QByteArray("not a picture"),
    };
    for (const QByteArray& v : variants) {
        const QString path = dir.path() + QStringLiteral("/bad.qlm");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(v);
        // Closed before the dialog reads it, so the bytes are on disk and not in the buffer of
        // this QFile.
        out.close();
        CDlg_PreView d(&Frame());
        // A marker caption: if it is still there afterwards, the failed load did not touch the
        // title.
        d.setWindowTitle(QStringLiteral("template"));
        d.m_strPath = path;
        d.m_bNative = true;
        d.OnInitDialog();
        EXPECT_TRUE(d.Picture().isNull());
        EXPECT_EQ(d.windowTitle(), QStringLiteral("template"));
        // Painting with no picture loaded must work as well.
        d.grab();
    }
    CDlg_PreView psd(&Frame());
    psd.m_strPath = good;  // not a PSD
    // The flag, not the content, chooses the reader, so an intact native file has to fail here.
    psd.m_bPsd = true;
    psd.OnInitDialog();
    EXPECT_TRUE(psd.Picture().isNull());
}

TEST_F(Preview, TheTimerClosesItWhenTheOptionIsOnAndAClickAlways) {
    Frame().m_bPreviewAutoClose = 1;
    {
        CDlg_PreView d(&Frame());
        d.OnInitDialog();
        ASSERT_TRUE(d.Timer().isActive());
        EXPECT_EQ(d.Timer().interval(), 1200);
        // Fires the signal directly instead of waiting 1200 ms. A fresh dialog's result is
        // Rejected, so Accepted shows that the timeout closed it.
        QMetaObject::invokeMethod(&d.Timer(), "timeout");
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    Frame().m_bPreviewAutoClose = 0;
    CDlg_PreView d(&Frame());
    d.OnInitDialog();
    EXPECT_FALSE(d.Timer().isActive());
    // No path was set, so the click must close the window even without a picture.
    d.show();
    QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(Preview, TheOpenDialogsHookRunsThePreview) {
    const QString path = WriteNative(20, 10, "hook.qlm");
    // Drops whatever was recorded while the file was being made, so the count of one below belongs
    // to the preview.
    ui.dialogs.clear();
    QString caption;
    // The caption is copied while the dialog is open, because RunFilePreview gives the test no
    // dialog to ask afterwards.
    ui.onModal = [&caption](QDialog& dlg) { caption = dlg.windowTitle(); };
    RunFilePreview(path, true);
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0], QStringLiteral("CDlg_PreView"));
    EXPECT_EQ(caption, QString::fromUtf8("(QLM형식) :폭 20   너비 10"));
}
