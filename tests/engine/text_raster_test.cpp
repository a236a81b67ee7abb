// Text into a layer with injected coverage images: thresholds, placement, the
// width ratio, the layer kinds, the colours, failures and the returned box.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/plaxon.h"
#include "platform/core/text_rasterizer.h"
#include "tests/engine/layer_fixture.h"

namespace {

// Hands out a prepared coverage image, or fails.
class FakeRasterizer : public TextRasterizer {
  public:
    CoverageImage image;
    bool fail = false;
    int calls = 0;
    bool DrawText(const FontSpec*, std::u16string_view, int width, int height, unsigned,
                  CoverageImage& out) override {
        ++calls;
        if (fail) return false;
        out = image;
        out.width = width;
        out.height = height;
        out.pixels.resize(static_cast<std::size_t>(width) * height, 0);
        return true;
    }
    RectI MeasureText(const FontSpec*, std::u16string_view, unsigned) override { return RectI{}; }
};

constexpr QuadColor kBlack = MakeQuad(0, 0, 0);

void ClearWork(LayerTableFixture& f) {
    std::memset(f.table().pWorkTrans, 0, static_cast<std::size_t>(f.rec(0).nPlaneSize));
    std::memset(f.table().pWorkBits, 0xFF, static_cast<std::size_t>(f.rec(0).nBitsSize));
}
int WorkTrans(LayerTableFixture& f, int x, int y) {
    return f.table().pWorkTrans[y * f.rec(0).nWidth + x];
}
int CountWritten(LayerTableFixture& f) {
    int n = 0;
    for (int i = 0; i < f.rec(0).nPlaneSize; ++i) n += f.table().pWorkTrans[i] != 0;
    return n;
}

// Coverage image (row 0 at the top) with one value at (x, row).
CoverageImage Dot(int w, int h, int x, int row, int v) {
    CoverageImage c{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, 0)};
    c.pixels[static_cast<std::size_t>(row) * w + x] = static_cast<std::uint8_t>(v);
    return c;
}

}  // namespace

TEST(TextStamp, ThresholdsBySize) {
    LayerTableFixture f(8, 2);
    Plaxon engine;
    const std::uint8_t buffer[8] = {7, 8, 19, 20, 200, 0, 0, 0};
    ClearWork(f);
    engine.StampTextCoverage(kBlack, 12, f.table(), 0, buffer, 8, 1, 0, 0, 1);
    EXPECT_EQ(0, WorkTrans(f, 2, 0));
    EXPECT_EQ(20, WorkTrans(f, 3, 0));
    EXPECT_EQ(200, WorkTrans(f, 4, 0));
    ClearWork(f);
    const RectI box = engine.StampTextCoverage(kBlack, 40, f.table(), 0, buffer, 8, 1, 0, 1, 0);
    EXPECT_EQ(0, WorkTrans(f, 0, 1));
    EXPECT_EQ(255, WorkTrans(f, 1, 1));  // useCoverage 0: full opacity
    EXPECT_EQ(255, WorkTrans(f, 2, 1));
    EXPECT_EQ((RectI{1, 0, 4, 0}), box);
}

TEST(Text, LargeSizeTakesTheCoverageDirectly) {
    LayerTableFixture f(30, 20);
    ClearWork(f);
    FakeRasterizer r;
    r.image = Dot(10, 6, 3, 0, 255);   // top row of the bitmap
    r.image.pixels[5 * 10 + 7] = 128;  // bottom row
    Plaxon engine;
    const RectI box =
        engine.RasterizeText(&r, f.table(), 0, 4, 2, u"A", kBlack, nullptr, 10, 6, 40, 1, 0, 100);
    // Bitmap row 0 is its bottom row and lands on layer row y.
    EXPECT_EQ(255, WorkTrans(f, 4 + 3, 2 + 5));
    // 128 of 255 towards black: (50, 55, 55) - that share, d / 160 of the scale.
    const int r8 = 50 - 50 * 128 / 255, g8 = 55 - 55 * 128 / 255;
    const int d = r8 + 2 * g8;
    EXPECT_EQ(static_cast<int>(255.0 - d / 160.0 * 255.0), WorkTrans(f, 4 + 7, 2));
    EXPECT_EQ(2, CountWritten(f));
    EXPECT_EQ((RectI{3, 0, 7, 5}), box);
    // The background colour of the raster layer stays: only transparency is
    // written.
    const std::uint8_t* px = f.table().pWorkBits + f.PixelOffset(0, 7, 7);
    EXPECT_EQ(0xFF, px[0]);
}

TEST(Text, SmallSizeIsAreaSampledWithThresholdTwenty) {
    LayerTableFixture f(40, 40);
    ClearWork(f);
    FakeRasterizer r;
    // A solid 17 x 17 block in a 34 x 34 bitmap; at size 17 it halves to about 8
    // x 8.
    r.image = CoverageImage{34, 34, std::vector<std::uint8_t>(34 * 34, 0)};
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) r.image.pixels[static_cast<std::size_t>(y) * 34 + x] = 255;
    Plaxon engine;
    const RectI box =
        engine.RasterizeText(&r, f.table(), 0, 0, 0, u"A", kBlack, nullptr, 34, 34, 17, 1, 0, 100);
    // Buffer rows 0..16 of the output (the bottom half of the reduced picture,
    // from row 17 / 2 = 8) hold the block, reduced: rows 9 .. 16 covered, columns
    // 0 .. 8 or so.
    EXPECT_EQ(255, WorkTrans(f, 2, 14));
    EXPECT_EQ(0, WorkTrans(f, 2, 2));
    EXPECT_EQ(0, WorkTrans(f, 12, 14));
    EXPECT_GE(box.left, 0);
    EXPECT_LE(box.right, 9);
    EXPECT_GE(box.top, 7);
    EXPECT_LE(box.bottom, 16);
    for (int i = 0; i < 40 * 40; ++i) {
        if (f.table().pWorkTrans[i]) {
            ASSERT_GE(f.table().pWorkTrans[i], 20);
        }
    }
}

TEST(Text, NegativeYPlacesTheBottomRowAtHeight) {
    LayerTableFixture f(20, 20);
    ClearWork(f);
    FakeRasterizer r;
    r.image = Dot(5, 6, 1, 5, 255);  // bottom row of the bitmap
    Plaxon engine;
    engine.RasterizeText(&r, f.table(), 0, 2, -1, u"x", kBlack, nullptr, 5, 6, 40, 1, 0, 100);
    EXPECT_EQ(255, WorkTrans(f, 3, 6));
    EXPECT_EQ(1, CountWritten(f));
}

TEST(Text, MeasurementLayersTakeTheColourToo) {
    for (int kind : {0, 4}) {
        LayerTableFixture f(10, 10);
        f.rec(0).nKind = static_cast<std::uint8_t>(kind);
        ClearWork(f);
        FakeRasterizer r;
        r.image = Dot(4, 4, 1, 3, 255);
        Plaxon engine;
        const QuadColor red = MakeQuad(10, 20, 200);
        engine.RasterizeText(&r, f.table(), 0, 0, 0, u"x", red, nullptr, 4, 4, 40, 1, 0, 100);
        EXPECT_EQ(255, WorkTrans(f, 1, 0));
        const std::uint8_t* px = f.table().pWorkBits + f.PixelOffset(0, 1, 0);
        if (kind == 4) {
            EXPECT_EQ(10, px[0]);
            EXPECT_EQ(200, px[2]);
        } else {
            EXPECT_EQ(0xFF, px[0]);
        }
    }
}

TEST(Text, WidthRatioSqueezesColumnsAndIsHeldToItsRange) {
    struct Case {
        int ratio;
        int column;
    };
    for (Case c : {Case{50, 4}, Case{100, 9}, Case{250, 9}, Case{-40, -1}, Case{0, -1}}) {
        LayerTableFixture f(20, 4);
        ClearWork(f);
        FakeRasterizer r;
        r.image = Dot(12, 2, 9, 1, 255);
        Plaxon engine;
        engine.RasterizeText(&r, f.table(), 0, 0, 0, u"x", kBlack, nullptr, 12, 2, 40, 1, 0, c.ratio);
        if (c.column < 0) {
            // Every column lands on column 0 and the last one (empty) wins; nothing
            // is written before the buffer (AddressSanitizer watches).
            EXPECT_EQ(0, CountWritten(f)) << "ratio " << c.ratio;
            continue;
        }
        EXPECT_EQ(255, WorkTrans(f, c.column, 0)) << "ratio " << c.ratio;
        EXPECT_EQ(1, CountWritten(f)) << "ratio " << c.ratio;
    }
}

TEST(Text, ColourOfTheBackgroundGivesTheGlyphNotABlock) {
    LayerTableFixture f(10, 10);
    ClearWork(f);
    FakeRasterizer r;
    r.image = Dot(6, 6, 2, 2, 255);
    r.image.pixels[3 * 6 + 4] = 128;
    Plaxon engine;
    for (QuadColor c : {MakeQuad(55, 55, 50), MakeQuad(55, 55, 50, 255)}) {
        ClearWork(f);
        engine.RasterizeText(&r, f.table(), 0, 0, 0, u"x", c, nullptr, 6, 6, 40, 1, 0, 100);
        EXPECT_EQ(2, CountWritten(f));
        EXPECT_EQ(255, WorkTrans(f, 2, 3));
        EXPECT_NEAR(128, WorkTrans(f, 4, 2), 3);
    }
}

TEST(Text, FailuresGiveMinusOnes) {
    LayerTableFixture f(10, 10);
    FakeRasterizer r;
    r.fail = true;
    Plaxon engine;
    const RectI failed{-1, -1, -1, -1};
    EXPECT_EQ(failed,
              engine.RasterizeText(&r, f.table(), 0, 0, 0, u"x", kBlack, nullptr, 6, 6, 40, 1, 0, 100));
    r.fail = false;
    EXPECT_EQ(failed,
              engine.RasterizeText(&r, f.table(), 0, 0, 0, u"x", kBlack, nullptr, 0, 6, 40, 1, 0, 100));
    EXPECT_EQ(failed, engine.RasterizeText(&r, f.table(), 0, 0, 0, u"x", kBlack, nullptr, 70000, 70000, 40, 1,
                                           0, 100));
    TextRasterizer* old = SetTextRasterizer(nullptr);
    EXPECT_EQ(failed,
              engine.RasterizeText(nullptr, f.table(), 0, 0, 0, u"x", kBlack, nullptr, 6, 6, 40, 1, 0, 100));
    SetTextRasterizer(&r);
    const RectI empty =
        engine.DrawTextIntoLayer(nullptr, f.table(), 0, 0, 0, u"x", kBlack, nullptr, 6, 6, 40, 1, 0, 100);
    EXPECT_EQ((RectI{0, 0, 0, 0}),
              empty);  // drawn, nothing covered: not a failure
    SetTextRasterizer(old);
}
