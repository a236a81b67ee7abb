// Printing a view to a PDF file, rasterised again by poppler's pdftoppm: one page, the picture at its
// printed size 100 printer pixels in from the corner, on white paper.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "document/dorndoc.h"
#include "document/temp_folder.h"
#include "shell/dornview.h"
#include "tests/support/fake_host.h"

namespace {

struct Rgb {
    int r, g, b;
};

// Four quadrants: red top-left, green top-right, blue bottom-left, yellow bottom-right.
Rgb QuadrantColour(int x, int y, int w, int h) {
    // For the 60 x 40 picture the split falls at x 30 and y 20, and the pixels exactly on the
    // split count as right and bottom.
    const bool right = x >= w / 2;
    const bool bottom = y >= h / 2;
    if (!bottom) return right ? Rgb{0, 255, 0} : Rgb{255, 0, 0};
    return right ? Rgb{255, 255, 0} : Rgb{0, 0, 255};
}

bool Near(QRgb p, Rgb c) {
    // A tolerance of 40 per channel absorbs blending from scaling. The quadrant colours and white
    // differ from one another by 255 in at least one channel, so none can pass for another.
    return std::abs(qRed(p) - c.r) < 40 && std::abs(qGreen(p) - c.g) < 40 && std::abs(qBlue(p) - c.b) < 40;
}

class ViewPrint : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        SetInstanceTempFolder(tmp.path().toStdString());
        doc = std::make_unique<CDornDoc>(&host);
        ASSERT_TRUE(doc->CreateBlankImage(kW, kH, 24, 0));
        LayerRecord& r = doc->m_Layers.rec[doc->m_nHeadLayer];
        for (int row = 0; row < kH; ++row)
            for (int x = 0; x < kW; ++x) {
                // Row 0 in memory maps to y 39, so it receives the blue and yellow of the bottom
                // half.
                const Rgb c = QuadrantColour(x, kH - 1 - row, kW, kH);  // rows are stored bottom first
                // Rows are stepped by nRowSize rather than 3 * kW, so padding at a row's end would
                // do no harm. Each pixel is stored blue, green, red.
                std::uint8_t* p = r.pBits + static_cast<std::size_t>(row) * r.nRowSize + 3 * x;
                p[0] = static_cast<std::uint8_t>(c.b);
                p[1] = static_cast<std::uint8_t>(c.g);
                p[2] = static_cast<std::uint8_t>(c.r);
            }
        // A hidden black layer on top is not printed.
        ASSERT_TRUE(doc->AddLayer(doc->m_nHeadLayer));
        LayerRecord& top = doc->m_Layers.rec[doc->m_Layers.rec[doc->m_nHeadLayer].nNext];
        std::fill(top.pBits, top.pBits + top.nBitsSize, 0);
        std::fill(top.pTrans, top.pTrans + top.nPlaneSize, 255);
        top.bVisible = 0;
        view = std::make_unique<CDornView>(doc.get(), nullptr);
    }
    void TearDown() override {
        // The view was built on a raw pointer to the document, so it has to go first.
        view.reset();
        doc.reset();
        // QTemporaryDir deletes its folder when the fixture is destroyed, so the path must not
        // stay set for later tests.
        SetInstanceTempFolder("");
    }

    static constexpr int kW = 60;
    static constexpr int kH = 40;
    QTemporaryDir tmp;
    FakeHost host;
    std::unique_ptr<CDornDoc> doc;
    std::unique_ptr<CDornView> view;
};

TEST_F(ViewPrint, OnePagePdfShowsThePicture) {
    const QString pdf = tmp.filePath(QStringLiteral("page.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // At 300 dots per inch the expected 250 x 166 corresponds to 72 picture pixels per inch: 60 *
    // 300 / 72 = 250, and 40 * 300 / 72 = 166.67, cut to 166.
    printer.setResolution(300);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    ASSERT_TRUE(view->PrintTo(printer));
    EXPECT_EQ(printer.fromPage(), 1);
    EXPECT_EQ(printer.toPage(), 1);

    // 60 dots per inch: a fifth of the printer's 300, so the 250 x 166 picture at (100, 100) becomes
    // 50 x 33 at (20, 20).
    QProcess ppm;
    ppm.start(QStringLiteral("pdftoppm"),
              {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"), pdf, tmp.filePath("out")});
    // The wait also fails when pdftoppm cannot be started, so the test needs that program on the
    // path.
    ASSERT_TRUE(ppm.waitForFinished(60000));
    ASSERT_EQ(ppm.exitCode(), 0) << ppm.readAllStandardError().toStdString();
    // pdftoppm writes one image per page and appends the page number to the prefix, so the name is
    // matched by pattern and the file count is the page count.
    const QStringList pages = QDir(tmp.path()).entryList({QStringLiteral("out*.png")});
    ASSERT_EQ(pages.size(), 1) << pages.join(' ').toStdString();
    const QImage page(tmp.filePath(pages.front()));
    ASSERT_FALSE(page.isNull());
    // The picture covers about x 20 to 70 and y 20 to 53, so its quadrants meet near (45, 36). The
    // four samples lie close to the quadrant centres, away from blended edges, and an upside-down
    // print would swap red with blue.
    EXPECT_TRUE(Near(page.pixel(32, 28), Rgb{255, 0, 0}));
    EXPECT_TRUE(Near(page.pixel(57, 28), Rgb{0, 255, 0}));
    EXPECT_TRUE(Near(page.pixel(32, 46), Rgb{0, 0, 255}));
    EXPECT_TRUE(Near(page.pixel(57, 46), Rgb{255, 255, 0}));
    // Paper around it.
    for (QPoint p : {QPoint(10, 10), QPoint(18, 30), QPoint(75, 30), QPoint(40, 60), QPoint(200, 300)})
        EXPECT_TRUE(Near(page.pixel(p), Rgb{255, 255, 255})) << p.x() << "," << p.y();
    // The picture ends where its printed size says (70 across, 53 down).
    EXPECT_TRUE(Near(page.pixel(68, 30), Rgb{0, 255, 0}));
    // Two pixels beyond the right edge at 70, while the sample at 68 is two inside; a wrong scale
    // fails one of the pair.
    EXPECT_TRUE(Near(page.pixel(72, 30), Rgb{255, 255, 255}));
    EXPECT_TRUE(Near(page.pixel(40, 51), Rgb{0, 0, 255}));
    EXPECT_TRUE(Near(page.pixel(40, 55), Rgb{255, 255, 255}));
}

TEST_F(ViewPrint, NothingToPrintWithoutAPicture) {
    // No image is ever created in this document, so PrintTo has to report false and the composed
    // picture has to be null.
    CDornDoc empty(&host);
    CDornView v(&empty, nullptr);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(tmp.filePath(QStringLiteral("none.pdf")));
    EXPECT_FALSE(v.PrintTo(printer));
    EXPECT_TRUE(v.ComposedPicture().isNull());
}

}  // namespace
