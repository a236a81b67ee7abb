// Colour operations: exact values, indexed canvases through their palette, alpha kept.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/plaxon.h"
#include "platform/core/rand15.h"
#include "tests/engine/layer_scene.h"

namespace {

using Scene = LayerScene;

}  // namespace

// Runs the engine's pixel operations on small hand-filled layers and compares the resulting bytes
// with values worked out beforehand. A scene supplies an engine, a layer record with stored
// pixels, alpha and shadow, and a canvas with work buffers and a palette. Tests of in-place edits
// on 24-bit canvases fill the stored pixels, copy them into the work buffers and read the result
// there; several 8-bit cases read the palette instead. Depth conversions read one scene's stored
// layer and write another scene's work buffers. Quads take blue, green, red in that order.
TEST(Colour, YuvPackingExactValues) {
    EXPECT_EQ(Plaxon::RgbToYuv(MakeQuad(0, 0, 255)), 0x4C55FFu);
    // The round trip loses one level: luma 76 (0x4C) plus 1.402 x (255 - 128) is about 254.05,
    // which ends as 254.
    EXPECT_EQ(Plaxon::YuvToRgb(0x4C55FF), MakeQuad(0, 0, 254));
    // Unequal channels expose a swapped order: 0.114 x 31 + 0.587 x 20 + 0.299 x 10 = 18.26 gives
    // luma 18. Chroma is centred on 128, so blue above luma lands at 135 and red below it at 122.
    const std::uint32_t yuv = Plaxon::RgbToYuv(MakeQuad(31, 20, 10));
    EXPECT_EQ((yuv >> 16) & 0xFF, 18u);
    EXPECT_EQ((yuv >> 8) & 0xFF, 135u);
    EXPECT_EQ(yuv & 0xFF, 122u);
}

TEST(Colour, BrightnessAndContrastExactValues) {
    Scene s(3, 1);
    s.Set(0, 0, MakeQuad(200, 200, 200));
    s.Set(1, 0, MakeQuad(50, 50, 50));
    s.Set(2, 0, MakeQuad(0, 0, 0));
    s.LoadWork();
    // The expected values fit a contrast gain of 1 + 51/255 = 1.2 about 128, with brightness 10
    // added afterwards: 72 x 1.2 + 128 + 10 = 224.4 gives 224, and 50 gives 44. Black would reach
    // -15.6 and is clamped to 0.
    s.engine.AdjustContrastBrightness(s.t(), 0, 10, 51, 255);
    EXPECT_EQ(s.Work(0, 0), MakeQuad(224, 224, 224));
    EXPECT_EQ(s.Work(1, 0), MakeQuad(44, 44, 44));
    EXPECT_EQ(s.Work(2, 0), MakeQuad(0, 0, 0));
    Scene n(4, 3);
    Rand15 g(3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) n.Set(x, y, MakeQuad(g.Next() & 255, g.Next() & 255, g.Next() & 255));
    n.r().pTrans[5] = 100;
    n.LoadWork();
    // The snapshot spans the whole buffer, row padding included, so neutral settings must leave
    // every byte as it was.
    std::vector<std::uint8_t> before(n.t().pWorkBits, n.t().pWorkBits + n.r().nBitsSize);
    n.engine.AdjustContrastBrightness(n.t(), 0, 0, 0, 255);
    EXPECT_EQ(std::vector<std::uint8_t>(n.t().pWorkBits, n.t().pWorkBits + n.r().nBitsSize), before);
    EXPECT_EQ(n.t().pWorkTrans[5], 100);
}

TEST(Colour, StretchRangesAndAlpha) {
    // A constant chosen channel has no range: false, nothing changes.
    Scene c(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) c.Set(x, y, MakeQuad(x * 60, 30, y * 50));
    c.LoadWork();
    std::vector<std::uint8_t> before(c.t().pWorkBits, c.t().pWorkBits + c.r().nBitsSize);
    // Channel 2 is green, fixed at 30 here, while blue and red vary. A low of -1 asks for
    // automatic limits.
    EXPECT_FALSE(c.engine.StretchHistogram(c.t(), 0, 2, -1, 0));
    EXPECT_EQ(std::vector<std::uint8_t>(c.t().pWorkBits, c.t().pWorkBits + c.r().nBitsSize), before);

    // Manual low > high: below low to 0, the rest to 255.
    Scene m(3, 1);
    m.Set(0, 0, MakeQuad(10, 10, 10));
    m.Set(1, 0, MakeQuad(150, 150, 150));
    m.Set(2, 0, MakeQuad(99, 100, 101));
    m.r().pTrans[1] = 128;
    m.LoadWork();
    // With the limits crossed, low alone is the threshold and it is inclusive: 99 becomes 0, while
    // 100 and 101 become 255.
    ASSERT_TRUE(m.engine.StretchHistogram(m.t(), 0, 0, 100, 50));
    EXPECT_EQ(m.Work(0, 0), MakeQuad(0, 0, 0));
    EXPECT_EQ(m.Work(1, 0), MakeQuad(255, 255, 255));
    EXPECT_EQ(m.Work(2, 0), MakeQuad(0, 255, 255));
    EXPECT_EQ(m.t().pWorkTrans[1], 128);  // colour only: the half-transparent pixel keeps its alpha

    // Automatic: 10 x 10 with t = 1: low is the first value whose running count exceeds 1.
    Scene a(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const int v = 20 + 10 * x;  // ten pixels of each value 20..110
            a.Set(x, y, MakeQuad(v, v, v));
        }
    a.LoadWork();
    ASSERT_TRUE(a.engine.StretchHistogram(a.t(), 0, 1, -1, 0));
    // Red table from low 20, high 110: 255 x (v - 20) / 90. Green and blue untouched (channel 1).
    for (int x = 0; x < 10; ++x) {
        const int v = 20 + 10 * x;
        // Each column holds one value, so a single row is enough. For x = 3, v is 50 and red
        // becomes 255 x 30 / 90 = 85.
        EXPECT_EQ(a.Work(x, 3), MakeQuad(v, v, 255 * (v - 20) / 90)) << x;
    }
}

TEST(Colour, IndexedCanvasOperationsChangeTheCanvasPalette) {
    Scene s(2, 2, 8);  // grey ramp palette from the fixture
    // The arguments run red, green, blue. On entry 100 they give 110, 95 and 400, the last clamped
    // to 255.
    s.engine.AdjustColorBalance(10, -5, 300, s.t(), 0);
    EXPECT_EQ(s.t().pPalette[100].rgbRed, 110);
    EXPECT_EQ(s.t().pPalette[100].rgbGreen, 95);
    EXPECT_EQ(s.t().pPalette[100].rgbBlue, 255);
    Scene b(2, 2, 8);
    b.engine.AdjustContrastBrightness(b.t(), 0, 10, 51, 255);
    EXPECT_EQ(b.t().pPalette[200].rgbRed, 224);
    // A grey ramp inverts the indices of every pixel of the layer.
    Scene n(3, 2, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* row = n.r().pBits + y * n.r().nRowSize;
            const int idx = x + 3 * y;
            // Two pixels share a byte, the even x in the high nibble. The mask keeps the
            // neighbour's nibble while this one is replaced.
            row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & ((x & 1) ? 0xF0 : 0x0F)) |
                                                   (idx << ((x & 1) ? 0 : 4)));
        }
    // The indices were written straight into the stored layer, but the negative is checked in the
    // work buffer, so they are copied there first.
    std::memcpy(n.t().pWorkBits, n.r().pBits, static_cast<std::size_t>(n.r().nBitsSize));
    ASSERT_TRUE(n.engine.NegateCanvas(n.t(), 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const std::uint8_t* row = n.t().pWorkBits + y * n.r().nRowSize;
            const int got = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
            EXPECT_EQ(got, 15 - (x + 3 * y));
        }
    // A palette that is not a ramp has its entries inverted.
    Scene p(2, 2, 8);
    // One odd entry is enough to stop the palette being a grey ramp. RGBQUAD starts with blue, so
    // blue 1 becomes 254 and red 3 becomes 252.
    p.t().pPalette[3] = RGBQUAD{1, 2, 3, 0};
    ASSERT_TRUE(p.engine.NegateCanvas(p.t(), 0));
    EXPECT_EQ(p.t().pPalette[3].rgbBlue, 254);
    EXPECT_EQ(p.t().pPalette[3].rgbRed, 252);
    // The stretch sends each entry's red, green and blue through their own tables.
    Scene st(4, 1, 8);
    for (int x = 0; x < 4; ++x) st.r().pBits[x] = static_cast<std::uint8_t>(50 + 50 * x);
    ASSERT_TRUE(st.engine.StretchHistogram(st.t(), 0, 0, 50, 200));
    // Entry 125 lies halfway between the limits 50 and 200 and becomes 127 by integer division;
    // entries outside the limits saturate at 0 or 255.
    EXPECT_EQ(st.t().pPalette[125].rgbRed, 255 * 75 / 150);
    EXPECT_EQ(st.t().pPalette[40].rgbGreen, 0);
    EXPECT_EQ(st.t().pPalette[220].rgbBlue, 255);
}

TEST(Colour, NegativeFollowsTheCanvasNotTheEngineImage) {
    Scene s(2, 1);
    Plaxon eightBit(4, 4, 8, 0);  // a picture opened from an 8-bit file over a 24-bit canvas
    s.Set(0, 0, MakeQuad(0, 100, 255));
    s.LoadWork();
    ASSERT_TRUE(eightBit.NegateCanvas(s.t(), 0));
    EXPECT_EQ(s.Work(0, 0), MakeQuad(255, 155, 0));
    // An engine constructed this way refuses the call even though the canvas passed in is the one
    // that just worked.
    Plaxon none(0);
    EXPECT_FALSE(none.NegateCanvas(s.t(), 0));
}

TEST(Colour, DepthPassesCarryAlphaAndPickNearestIndices) {
    Scene src(3, 1);
    src.Set(0, 0, MakeQuad(10, 10, 10));
    src.Set(1, 0, MakeQuad(0, 0, 255));
    src.Set(2, 0, MakeQuad(128, 128, 128));
    src.r().pTrans[1] = 77;
    Scene dst(3, 1, 8);  // grey ramp
    // No work copy of the source is loaded: the pass reads its stored layer, and both indices and
    // alpha arrive in the destination's work buffers.
    ASSERT_TRUE(dst.engine.ConvertTo8Bit(src.t(), dst.t(), 0));
    EXPECT_EQ(dst.t().pWorkBits[0], 10);
    EXPECT_EQ(dst.t().pWorkBits[1], 0);  // grey v lies 255 + v away from pure red: black is nearest
    EXPECT_EQ(dst.t().pWorkBits[2], 128);
    EXPECT_EQ(dst.t().pWorkTrans[1], 77);
    Scene four(2, 1, 4);
    EXPECT_FALSE(dst.engine.ConvertTo8Bit(four.t(), dst.t(), 0));

    Scene idx(2, 1, 8);
    idx.r().pBits[0] = 200;
    idx.r().pBits[1] = 7;
    idx.r().pTrans[0] = 9;
    Scene out(2, 1);
    ASSERT_TRUE(out.engine.ConvertTo24Bit(idx.t(), out.t(), 0));
    EXPECT_EQ(out.Work(0, 0), MakeQuad(200, 200, 200));
    EXPECT_EQ(out.Work(1, 0), MakeQuad(7, 7, 7));
    EXPECT_EQ(out.t().pWorkTrans[0], 9);
}

TEST(Colour, ChannelSplitAndViewPlacement) {
    Scene s(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) s.Set(x, y, MakeQuad(x + 10 * y, 100 + x, 200 + y));
    // The planes are tightly packed, one byte per pixel with no row padding, so a 3 x 2 layer
    // needs exactly 6 bytes each.
    std::vector<std::uint8_t> red(6), green(6), blue(6);
    EXPECT_FALSE(s.engine.SplitLayerRgb(s.t(), 0, nullptr, nullptr, nullptr));
    ASSERT_TRUE(s.engine.SplitLayerRgb(s.t(), 0, red.data(), green.data(), blue.data()));
    EXPECT_EQ(blue, (std::vector<std::uint8_t>{0, 1, 2, 10, 11, 12}));
    EXPECT_EQ(green, (std::vector<std::uint8_t>{100, 101, 102, 100, 101, 102}));
    EXPECT_EQ(red, (std::vector<std::uint8_t>{200, 200, 200, 201, 201, 201}));
    Plaxon view(0);
    // Here 1 selects green, unlike the histogram stretch, where 1 is red and 2 is green.
    ASSERT_TRUE(view.MakeChannelView(s.t(), 0, green.data(), 1));
    ASSERT_EQ(view.Width(), 3);
    ASSERT_EQ(view.Bpp(), 24);
    // Rows must be stepped by the image's own row size, not by width x 3. The pixel at x = 2 then
    // has its green at byte 3 x 2 + 1, and the other two channels stay 0.
    const std::uint8_t* row1 = view.pImageBits + view.Info.nRowBytes;
    EXPECT_EQ(row1[3 * 2 + 0], 0);
    EXPECT_EQ(row1[3 * 2 + 1], 102);
    EXPECT_EQ(row1[3 * 2 + 2], 0);
}

TEST(Colour, ShadowCoverageAndEffect) {
    Scene s(6, 6);
    std::memset(s.r().pTrans, 0, 36);
    s.r().pTrans[2 * 6 + 2] = 255;
    s.r().pTrans[2 * 6 + 3] = 255;
    s.r().pTrans[3 * 6 + 2] = 255;
    // Three opaque pixels lie near (3, 3), and 3 x 255 / 6 = 127.5 is cut to 127. The area 6 is
    // 1.5 x 2 x 2 for radius 2.
    EXPECT_EQ(Plaxon::ShadowCoverage(s.t(), 0, 3, 3, 2, 2, 6.0f), 127);
    EXPECT_EQ(Plaxon::ShadowCoverage(s.t(), 0, 3, 3, 1, 2, 6.0f), 128);
    // The filler 9 shows which shadow bytes the effect leaves alone.
    std::memset(s.r().pShadow, 9, 36);
    s.engine.MakeShadowEffect(s.t(), 0, 2);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const int i = y * 6 + x;
            if (s.r().pTrans[i] != 0) {
                EXPECT_EQ(s.r().pShadow[i], 9) << x << "," << y;  // written only where alpha is 0
            } else {
                EXPECT_EQ(s.r().pShadow[i], Plaxon::ShadowCoverage(s.t(), 0, x, y, 2, 2, 6.0f))
                    << x << "," << y;
            }
        }
    // Radius 0 also makes the area 1.5 x 0 x 0 = 0; a transparent pixel must then get a shadow of
    // plain 0.
    s.engine.MakeShadowEffect(s.t(), 0, 0);
    EXPECT_EQ(s.r().pShadow[0], 0);
    // A record from a file may hold 255: the radius runs as 17.
    Scene big(40, 40);
    Rand15 g(2);
    // The fixed seed makes about a quarter of the pixels opaque in a repeatable pattern.
    for (int i = 0; i < 1600; ++i) big.r().pTrans[i] = (g.Next() & 3) ? 0 : 255;
    big.engine.MakeShadowEffect(big.t(), 0, 255);
    // The reference uses the limited radius in both places, the reach and the area, 1.5 x 17 x 17
    // = 433.5.
    const float area = 1.5f * 17 * 17;
    for (int y = 0; y < 40; y += 7)
        for (int x = 0; x < 40; x += 5)
            if (big.r().pTrans[y * 40 + x] == 0) {
                EXPECT_EQ(big.r().pShadow[y * 40 + x], Plaxon::ShadowCoverage(big.t(), 0, x, y, 2, 17, area));
            }
}

TEST(Colour, HistogramsMeanAndGrid) {
    Scene s(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) s.Set(x, y, MakeQuad(255, 255, 255));
    s.Set(0, 0, MakeQuad(255, 49, 255));  // any channel below 50: not counted in the grid
    std::vector<float> grid(64);
    s.engine.GridBrightnessSums(s.t(), 0, grid.data());
    // 64 cells over 16 x 16 pixels make each cell 2 x 2. A white pixel adds 1.0, so a full cell
    // sums to 4 and the one with the excluded pixel to 3.
    EXPECT_FLOAT_EQ(grid[0], 3.0f);
    EXPECT_FLOAT_EQ(grid[1], 4.0f);
    std::vector<int> h(1024);
    s.engine.ComputeHistograms(s.t(), 0, h.data());
    EXPECT_EQ(h[255], 255);
    // The histograms lie in blocks of 256, and the green one starts at 512, matching channel
    // number 2 of the stretch.
    EXPECT_EQ(h[512 + 49], 1);
    Scene white(4000, 3000);
    // Twelve million pixels of 255 sum to 3,060,000,000, beyond a signed 32-bit integer, so the
    // total needs a wider type to give the right mean.
    EXPECT_EQ(white.engine.MeanBrightness(white.t(), 0), 255);
}
