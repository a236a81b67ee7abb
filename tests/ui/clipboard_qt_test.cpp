// The system clipboard over Qt: our bitmaps keep their markers and masks, other programs get a standard
// image, and their images come back as packed bitmaps a document can paste.
#include "platform/qt/clipboard_qt.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>

#include "tests/document/doc_fixture.h"

namespace {

class QtClipboardTest : public ::testing::Test {
  protected:
    QtClipboard clipboard;
    Clipboard* previous = nullptr;
    void SetUp() override { previous = SetClipboard(&clipboard); }
    void TearDown() override {
        SetClipboard(previous);
        QGuiApplication::clipboard()->clear();
    }
};

TEST_F(QtClipboardTest, LayerCopyPastesIntoAnotherDocumentExactly) {
    DocFixture a(5, 3);
    LayerRecord& src = a.rec(0);
    for (int i = 0; i < 15; ++i) {
        src.pTrans[i] = static_cast<std::uint8_t>(i * 17);
        src.pBits[(i / 5) * src.nRowSize + 3 * (i % 5)] = static_cast<std::uint8_t>(i);
    }
    ASSERT_TRUE(a.d().CopyToClipboard());
    ASSERT_TRUE(clipboard.HasBitmap());
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime->hasFormat(QtClipboard::kDibType));
    // Other programs see the picture with its transparency; our bitmap's row 0 is its bottom row.
    ASSERT_TRUE(mime->hasImage());
    const QImage shown = qvariant_cast<QImage>(mime->imageData());
    EXPECT_EQ(shown.size(), QSize(5, 3));
    EXPECT_EQ(qAlpha(shown.pixel(1, 2)), 17);
    EXPECT_EQ(qBlue(shown.pixel(1, 2)), 1);

    DocFixture b(5, 3);
    ASSERT_TRUE(b.d().PasteFromClipboard());
    const LayerRecord& r = b.rec(b.d().LastLayer());
    EXPECT_EQ(Bytes(r.pTrans, 15), Bytes(src.pTrans, 15));
    EXPECT_EQ(Bytes(r.pBits, src.nBitsSize), Bytes(src.pBits, src.nBitsSize));
}

TEST_F(QtClipboardTest, SelectionMaskTravelsWithTheBitmap) {
    ClipboardBitmap put;
    DocFixture a(4, 4);
    a.d().m_bSelection = 1;
    std::memset(a.d().m_Layers.pSelMask, 0, 16);
    a.d().m_Layers.pSelMask[5] = 1;
    a.d().m_Layers.pSelMask[6] = 1;
    ASSERT_TRUE(a.d().CopyToClipboard());
    ClipboardBitmap got;
    ASSERT_TRUE(clipboard.GetBitmap(got));
    EXPECT_EQ(got.maskWidth, 2);
    EXPECT_EQ(got.maskHeight, 1);
    EXPECT_EQ(got.mask, (std::vector<std::uint8_t>{255, 255}));
    EXPECT_EQ(got.dib[24], 0xFD);  // marker -3
}

TEST_F(QtClipboardTest, AnotherProgramsImageComesBackAsA32BitBitmap) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    image.setPixel(0, 0, qRgb(200, 100, 50));  // top-left
    QGuiApplication::clipboard()->setImage(image);
    ASSERT_TRUE(clipboard.HasBitmap());
    ClipboardBitmap got;
    ASSERT_TRUE(clipboard.GetBitmap(got));
    ASSERT_EQ(got.dib.size(), 40u + 24u);
    EXPECT_EQ(got.dib[14], 32);
    EXPECT_TRUE(got.mask.empty());
    // The top-left pixel is in the last (top) row.
    const std::uint8_t* top = got.dib.data() + 40 + 12;
    EXPECT_EQ(top[0], 50);
    EXPECT_EQ(top[2], 200);

    DocFixture d(6, 4);
    ASSERT_TRUE(d.d().PasteFromClipboard());
    const LayerRecord& r = d.rec(d.d().LastLayer());
    // Centred at (1, 1); the top-left pixel lands on layer row 2, column 1, opaque.
    EXPECT_EQ(r.pBits[2 * r.nRowSize + 3], 50);
    EXPECT_EQ(r.pTrans[2 * 6 + 1], 255);
    EXPECT_EQ(r.pTrans[0], 0);
}

TEST(PackedDibToImage, RefusesShortAndStrangeBlocks) {
    std::vector<std::uint8_t> dib(40, 0);
    dib[0] = 40;
    dib[4] = 2;
    dib[8] = 2;
    dib[14] = 24;
    EXPECT_TRUE(PackedDibToImage(dib, {}, 0, 0).isNull());  // no rows
    dib.resize(40 + 16, 0);
    EXPECT_FALSE(PackedDibToImage(dib, {}, 0, 0).isNull());
    dib[16] = 1;  // compressed
    EXPECT_TRUE(PackedDibToImage(dib, {}, 0, 0).isNull());
    dib[16] = 0;
    dib[14] = 7;
    EXPECT_TRUE(PackedDibToImage(dib, {}, 0, 0).isNull());
    EXPECT_TRUE(PackedDibToImage({1, 2, 3}, {}, 0, 0).isNull());
}

}  // namespace
