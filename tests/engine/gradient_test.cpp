// Gradient strokes and the water-drop brush.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

constexpr COLORREF kC1 = RGB(240, 120, 30);
constexpr COLORREF kC2 = RGB(10, 60, 200);

void ClearWork(LayerTableFixture& f) {
    std::memset(f.table().pWorkTrans, 0, static_cast<std::size_t>(f.rec(0).nPlaneSize));
}
COLORREF WorkColour(LayerTableFixture& f, int x, int y) {
    const std::uint8_t* p = f.table().pWorkBits + f.PixelOffset(0, x, y);
    return RGB(p[2], p[1], p[0]);
}
int WorkTrans(LayerTableFixture& f, int x, int y) {
    return f.table().pWorkTrans[y * f.rec(0).nWidth + x];
}

// A stroke along y = x + A in view coordinates (zoom 1, canvas 20 rows: layer
// row = 19 - view y), with the base line y = 10 from bx1 to bx2; the anchor is
// the crossing itself.
void Stroke(Plaxon& engine, LayerTableFixture& f, int left, int right, int bx1, int bx2, int crossX, int kind,
            int mode) {
    const int A = 10 - crossX;
    engine.PaintGradient(left, 0, right, 0, bx1, 10, bx2, 10, crossX, 10, crossX - 5, 5, crossX + 5, 15, kC1,
                         kC2, f.table(), 0, 1, 1.0, A, 1.0, kind, mode);
}

}  // namespace

TEST(Gradient, LinearCrossingAtTheLeftEdge) {
    LayerTableFixture f(101, 20);
    Plaxon engine;
    Stroke(engine, f, 0, 100, 0, 100, 0, 1, 2);
    EXPECT_EQ(kC1, WorkColour(f, 0, 9));  // left to right: t = 1
    EXPECT_EQ(kC1, WorkColour(f, 5, 4));  // the stroke towards its end point
    Stroke(engine, f, 0, 100, 100, 0, 0, 1, 2);
    EXPECT_EQ(kC2, WorkColour(f, 0, 9));  // drawn right to left: t = 0
}

TEST(Gradient, MirroredMiddleGivesColourTwoOrBlack) {
    LayerTableFixture f(101, 20);
    Plaxon engine;
    Stroke(engine, f, 0, 100, 0, 100, 50, 2, 2);
    EXPECT_EQ(kC2, WorkColour(f, 50, 9));
    Stroke(engine, f, 0, 100, 0, 100, 50, 2, 1);
    EXPECT_EQ(RGB(0, 0, 0), WorkColour(f, 50, 9));
}

TEST(Gradient, PositionIsARealNumber) {
    struct Case {
        int left, right, px, x1, x2, kind;
        double t;
    };
    const Case cases[] = {
        {0, 3, 1, 0, 10, 1, 2.0 / 3.0}, {0, 3, 1, 10, 0, 1, 1.0 / 3.0}, {0, 10, 20, 0, 1, 1, 0.0},
        {0, 10, -5, 0, 1, 1, 1.0},      {0, 10, 2, 0, 1, 2, 0.6},       {0, 11, 9, 0, 1, 2, 0.8},
        {0, 0, 0, 0, 1, 1, 1.0},  // width 0: the left edge
        {0, 0, 7, 5, 1, 1, 0.0},  // and reversed
        {0, 1, 0, 0, 1, 2, 0.0},  // mirrored below two pixels: the middle
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.t, Plaxon::GradientPosition(c.left, c.right, c.px, c.x1, c.x2, c.kind))
            << c.left << " " << c.right << " " << c.px;
    // Two-colour mix truncates each channel: t = 2/3 of 255 over 0.
    LayerTableFixture f(4, 20);
    Plaxon engine;
    engine.PaintGradient(0, 0, 3, 0, 0, 10, 10, 10, 1, 10, -4, 5, 6, 15, RGB(255, 0, 0), RGB(0, 0, 0),
                         f.table(), 0, 1, 1.0, 9, 1.0, 1, 2);
    EXPECT_EQ(RGB(170, 0, 0), WorkColour(f, 1, 9));
}

TEST(Gradient, NarrowRectanglesAndParallelStrokes) {
    LayerTableFixture f(10, 20);
    Plaxon engine;
    Stroke(engine, f, 3, 3, 0, 9, 3, 1, 2);  // width 0
    EXPECT_EQ(kC1, WorkColour(f, 3, 9));
    Stroke(engine, f, 3, 4, 0, 9, 3, 2, 2);  // mirrored, width 1
    EXPECT_EQ(kC2, WorkColour(f, 3, 9));
    ClearWork(f);
    // A stroke parallel to the base line has no crossing: nothing is drawn.
    engine.PaintGradient(0, 0, 9, 0, 0, 10, 9, 10, 2, 10, 0, 12, 9, 12, kC1, kC2, f.table(), 0, 1, 1.0, 12,
                         0.0, 1, 2);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(0, f.table().pWorkTrans[i]);
}

TEST(WaterDrop, SizeThirtyCoversTwoHundredSquarePixelsOpaque) {
    LayerTableFixture f(300, 300);
    std::uint8_t* centre = f.rec(0).pBits + f.PixelOffset(0, 150, 150);
    centre[0] = 10;
    centre[1] = 20;
    centre[2] = 30;
    ClearWork(f);
    Plaxon engine;
    engine.PaintWaterDropStroke(0, 0, 150, 150, 30, f.table(), 0);
    int painted = 0, minX = 300, maxX = -1, minY = 300, maxY = -1;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if (WorkTrans(f, x, y)) {
                ASSERT_EQ(255, WorkTrans(f, x, y));
                ++painted;
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
                maxY = std::max(maxY, y);
            }
    EXPECT_EQ(200 * 200, painted);
    EXPECT_EQ(50, minX);
    EXPECT_EQ(249, maxX);
    EXPECT_EQ(50, minY);
    EXPECT_EQ(249, maxY);
    EXPECT_EQ(RGB(30, 20, 10), WorkColour(f, 150, 150));
    EXPECT_EQ(RGB(255, 255, 255), WorkColour(f, 50, 50));  // past R / 1.5 the picture itself
    // Half-way along the axis: B = 1.5 x 50 / (100 sqrt 2) = 0.53, mixing white
    // with the centre.
    const double B = 1.5 * 50 / (100 * std::sqrt(2.0));
    EXPECT_EQ(RGB(static_cast<int>(B * 255 + (1 - B) * 30), static_cast<int>(B * 255 + (1 - B) * 20),
                  static_cast<int>(B * 255 + (1 - B) * 10)),
              WorkColour(f, 200, 150));
}

TEST(WaterDrop, NothingOnATransparentPixel) {
    LayerTableFixture f(50, 50);
    f.rec(0).pTrans[25 * 50 + 25] = 0;
    ClearWork(f);
    Plaxon engine;
    engine.PaintWaterDropStroke(0, 0, 25, 25, 8, f.table(), 0);
    for (int i = 0; i < 2500; ++i) ASSERT_EQ(0, f.table().pWorkTrans[i]);
    engine.PaintWaterDropStroke(0, 0, 24, 25, 8, f.table(), 0);
    EXPECT_EQ(255, WorkTrans(f, 24, 25));
}
