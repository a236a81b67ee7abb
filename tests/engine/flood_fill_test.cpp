// The bucket fill: what it takes, how it follows gradual changes, the selection and the feathered edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

// RGB takes red first, while the pixel bytes lie blue, green, red, so a filled pixel reads 30, 20,
// 10 in memory.
constexpr COLORREF kFill = RGB(10, 20, 30);

// Writes the layer's own colour and opacity, never the work image, so a test sets up the fill's
// input without making a pixel look filled. The opacity plane is indexed by width alone, the
// colour through PixelOffset.
void SetPixel(LayerTableFixture& f, int x, int y, int b, int g, int r, int a) {
    std::uint8_t* p = f.rec(0).pBits + f.PixelOffset(0, x, y);
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
    f.rec(0).pTrans[y * f.rec(0).nWidth + x] = static_cast<std::uint8_t>(a);
}

// Looks at the work image's colour only. Opacity is not compared, so tests that care about it read
// the planes themselves.
bool Filled(LayerTableFixture& f, int x, int y) {
    const std::uint8_t* p = f.table().pWorkBits + f.PixelOffset(0, x, y);
    return p[0] == 30 && p[1] == 20 && p[2] == 10;
}

// One character per pixel, top line = highest row: '#' filled, '.' not.
std::string FilledMap(LayerTableFixture& f) {
    std::string s;
    // Row 0 is the lowest row, so the rows are walked downwards to make the string read like the
    // picture.
    for (int y = f.rec(0).nHeight - 1; y >= 0; --y) {
        for (int x = 0; x < f.rec(0).nWidth; ++x) s += Filled(f, x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

}  // namespace

// With tolerance 0 no difference is small enough, so an opaque neighbour never joins; a fully
// transparent one joins whatever its colour. The chain touches only at corners in places, such as
// (1,1) to (2,2), so it also needs the diagonal steps.
TEST(FloodFill, ToleranceZeroTakesTheSeedAndConnectedTransparentPixels) {
    LayerTableFixture f(6, 4);
    // Transparent pixels (whatever their colour): a diagonal chain from the seed, and an island.
    const int clear[][2] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 0}};
    for (auto [x, y] : clear) SetPixel(f, x, y, 1, 2, 3, 0);
    Plaxon engine;
    engine.FloodFillLayer(0, 0, kFill, f.table(), 0, 0, 0);
    EXPECT_EQ(
        "....#.\n"
        "..##..\n"
        ".#....\n"
        "#.....\n",
        FilledMap(f));
    // The layer's own plane takes full opacity where the fill went.
    EXPECT_EQ(255, f.rec(0).pTrans[2 * 6 + 3]);
    // Index 5 is the island at (5, 0): no filled pixel touches it, so it stays transparent.
    EXPECT_EQ(0, f.rec(0).pTrans[5]);
}

// Each pixel is compared with the one it was reached from, not with the seed. Measured from the
// seed, the far end of this ramp would lie well outside the tolerance.
TEST(FloodFill, FollowsARampWhoseStepsStayBelowTheTolerance) {
    LayerTableFixture f(40, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x) SetPixel(f, x, y, 5 * x, 0, 0, 255);
    Plaxon engine;
    engine.FloodFillLayer(0, 1, kFill, f.table(), 0, 6, 0);  // steps of 5 < 6; ends differ by 195
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_TRUE(Filled(f, x, y)) << x << "," << y;

    // A step of 6 stops it.
    LayerTableFixture g(10, 1);
    // The comparison is strict: a difference of 6 is not below a tolerance of 6, so the fill ends
    // after column 4.
    for (int x = 0; x < 10; ++x) SetPixel(g, x, 0, x < 5 ? 0 : 6, 0, 0, 255);
    engine.FloodFillLayer(0, 0, kFill, g.table(), 0, 6, 0);
    EXPECT_EQ("#####.....\n", FilledMap(g));
}

TEST(FloodFill, CrossesTheSelectionBorderButPaintsOnlySelectedPixels) {
    LayerTableFixture f(9, 3);
    // The unselected band spans the full height, so columns 6 to 8 can only be reached by passing
    // through it.
    for (int y = 0; y < 3; ++y)
        for (int x = 3; x < 6; ++x) f.table().pSelMask[y * 9 + x] = 0;
    Plaxon engine;
    engine.FloodFillLayer(0, 0, kFill, f.table(), 0, 10, 0);
    EXPECT_EQ(
        "###...###\n"
        "###...###\n"
        "###...###\n",
        FilledMap(f));
}

TEST(FloodFill, FeatheredEdgeTakesTheMaskValues) {
    LayerTableFixture f(10, 8);
    std::memset(f.rec(0).pTrans, 0, 80);  // transparent: every pixel is reached
    for (int y = 0; y < 8; ++y)
        for (int x = 6; x < 10; ++x) f.table().pSelMask[y * 10 + x] = 0;
    Plaxon engine;
    // The seed lies in the unselected part, and the fill still has to reach the selected columns 0
    // to 5. The window covers x - 2 to x + 1 and the same in y, with points outside the layer
    // counting as unselected. At (1, 7) that leaves 3 x 3 = 9 selected points and 32 x 1 = 32; at
    // (0, 7) only 6, hence 0.
    engine.FloodFillLayer(9, 0, kFill, f.table(), 0, 0, 2);
    // Radius 2: a 4 x 4 window, m = 32 x (selected - 8), capped at 255. Rows from the top (row 7).
    const int expect[8][6] = {
        {0, 32, 128, 128, 128, 32},   {0, 128, 255, 255, 255, 128}, {0, 128, 255, 255, 255, 128},
        {0, 128, 255, 255, 255, 128}, {0, 128, 255, 255, 255, 128}, {0, 128, 255, 255, 255, 128},
        {0, 32, 128, 128, 128, 32},   {0, 0, 0, 0, 0, 0},
    };
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(expect[row][x], f.table().pWorkTrans[(7 - row) * 10 + x]) << x << "," << 7 - row;
    // With a feather the layer's own plane is left alone.
    for (int i = 0; i < 80; ++i) ASSERT_EQ(0, f.rec(0).pTrans[i]);
}

// The two seeds miss on different sides: x = -1 is left of the layer, and y = 4 is one past the
// last row, 3.
TEST(FloodFill, SeedOutsideTheLayerDoesNothing) {
    LayerTableFixture f(4, 4);
    Plaxon engine;
    engine.FloodFillLayer(-1, 2, kFill, f.table(), 0, 100, 0);
    engine.FloodFillLayer(2, 4, kFill, f.table(), 0, 100, 0);
    EXPECT_EQ("....\n....\n....\n....\n", FilledMap(f));
}

TEST(FloodFill, UniformLargeLayer) {
    LayerTableFixture f(4000, 3000);
    Plaxon engine;
    engine.FloodFillLayer(1999, 1500, kFill, f.table(), 0, 10, 0);
    const LayerRecord& r = f.rec(0);
    for (int y = 0; y < r.nHeight; y += 7)
        for (int x = 0; x < r.nWidth; x += 3) ASSERT_TRUE(Filled(f, x, y)) << x << "," << y;
    // The loop's last sampled row is 2996, so this corner is the only check of the top row.
    EXPECT_TRUE(Filled(f, 3999, 2999));
    EXPECT_TRUE(Filled(f, 0, 0));
}

TEST(FloodFill, FeatheredFillAgreesWithThePerPixelFeatherValue) {
    LayerTableFixture f(37, 23);
    std::memset(f.rec(0).pTrans, 0, 37 * 23);
    for (int i = 0; i < 37 * 23; i += 5) f.rec(0).pTrans[i] = 90;  // a wide tolerance takes them
    std::uint32_t s = 12345;
    // A fixed recurrence leaves about three in four pixels selected, the same ones on each run.
    // The bits above 16 are used because the low bits of such a generator repeat quickly.
    for (int i = 0; i < 37 * 23; ++i) {
        s = s * 1103515245u + 12345u;
        f.table().pSelMask[i] = (s >> 16) % 4 != 0 ? 1 : 0;
    }
    Plaxon engine;
    for (int radius : {1, 3, 7}) {
        // The work opacity is cleared for each radius; otherwise values from the previous radius
        // could hide a pixel that this fill missed.
        std::memset(f.table().pWorkTrans, 0, 37 * 23);
        engine.FloodFillLayer(0, 0, kFill, f.table(), 0, 1000, radius);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                const int i = y * 37 + x;
                // A selected pixel gets the larger of its own opacity and the feather value, so
                // one that holds 90 never drops below 90. An unselected pixel keeps the 0 from the
                // clearing above.
                const int expect =
                    f.table().pSelMask[i] == 1
                        ? std::max<int>(f.rec(0).pTrans[i],
                                        Plaxon::FeatherMaskValue(f.table(), 0, x, y, false, radius, false))
                        : 0;
                ASSERT_EQ(expect, f.table().pWorkTrans[i]) << x << "," << y << " r " << radius;
            }
    }
}
