// Lines in their three modes, the outlines, the arc and the two line-geometry helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "engine/line_geometry.h"
#include "engine/plaxon.h"
#include "platform/core/rand15.h"
#include "tests/engine/layer_fixture.h"

namespace {

using PointSet = std::set<std::pair<int, int>>;

void ClearMask(LayerTableFixture& f) {
    std::memset(f.table().pSelMask, 0, static_cast<std::size_t>(f.table().nSelW) * f.table().nSelH);
}
// The row length is the mask's own width, which may differ from the layer's.
int Mask(LayerTableFixture& f, int x, int y) {
    return f.table().pSelMask[y * f.table().nSelW + x];
}

// Pixels whose work colour became black (the layer starts white).
PointSet BlackPixels(LayerTableFixture& f) {
    PointSet s;
    for (int y = 0; y < f.rec(0).nHeight; ++y)
        for (int x = 0; x < f.rec(0).nWidth; ++x) {
            // Three colour bytes are compared, so whatever else a pixel stores does not affect the
            // result.
            const std::uint8_t* p = f.table().pWorkBits + f.PixelOffset(0, x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) s.insert({x, y});
        }
    return s;
}

}  // namespace

TEST(DrawLine, SelectionModeMarksTheBresenhamWalk) {
    LayerTableFixture f(8, 4);
    ClearMask(f);
    Plaxon engine;
    // The second argument is the mode and the last one the scale. Mode 1 writes 2 into the
    // selection mask.
    EXPECT_TRUE(engine.DrawLine(0, 1, 0, 0, 5, 2, 0, 1, f.table(), 0, 1, 1, 1.0));
    PointSet marked;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            if (Mask(f, x, y)) {
                EXPECT_EQ(2, Mask(f, x, y));
                marked.insert({x, y});
            }
    // The line rises 2 over 5 columns, so the exact heights are 0, 0.4, 0.8, 1.2, 1.6 and 2, each
    // rounded to the nearest row.
    EXPECT_EQ((PointSet{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}), marked);

    // Steep and reversed: the same cells walked from the other end of a transposed line.
    ClearMask(f);
    EXPECT_TRUE(engine.MarkSelectionLine(3, 3, 1, 0, f.table(), 0));
    marked.clear();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            if (Mask(f, x, y)) marked.insert({x, y});
    // The line is steeper than it is wide, so it gets one cell per row. The exact columns are 3,
    // 2.33, 1.67 and 1, rounded to 3, 2, 2 and 1.
    EXPECT_EQ((PointSet{{3, 3}, {2, 2}, {2, 1}, {1, 0}}), marked);
}

TEST(DrawLine, ModeTwoMarksTheEndsNeighboursWithFive) {
    LayerTableFixture f(10, 6);
    ClearMask(f);
    Plaxon engine;
    // Both ends get four neighbours marked 5, but the line itself keeps 2, even at x = 3 and x =
    // 6, which are neighbours of the ends.
    EXPECT_TRUE(engine.DrawLine(0, 2, 2, 2, 7, 2, 0, 1, f.table(), 0, 1, 1, 1.0));
    for (int x = 2; x <= 7; ++x) EXPECT_EQ(2, Mask(f, x, 2));
    EXPECT_EQ(5, Mask(f, 1, 2));
    EXPECT_EQ(5, Mask(f, 8, 2));
    EXPECT_EQ(5, Mask(f, 2, 1));
    EXPECT_EQ(5, Mask(f, 2, 3));
    EXPECT_EQ(5, Mask(f, 7, 1));
    EXPECT_EQ(5, Mask(f, 7, 3));
    EXPECT_EQ(0, Mask(f, 4, 3));
}

TEST(DrawLine, SizeZeroWithCheckReturnsFalseAndKeepsTheMaskedFlag) {
    LayerTableFixture f(10, 6);
    ClearMask(f);
    Plaxon engine;
    engine.bMaskedPaint = 1;
    // The 0 before the table is the size, and the first 1 after the layer index turns its check
    // on. The second call below passes 0 there, so it goes through and clears the flag.
    EXPECT_FALSE(engine.DrawLine(0, 2, 2, 2, 7, 2, 0, 0, f.table(), 0, 1, 1, 1.0));
    EXPECT_EQ(1, engine.bMaskedPaint);
    EXPECT_EQ(5, Mask(f, 1, 2));  // the end marks were already written
    EXPECT_EQ(0, Mask(f, 2, 2));
    EXPECT_TRUE(engine.DrawLine(0, 1, 2, 2, 7, 2, 0, 0, f.table(), 0, 0, 1, 1.0));
    EXPECT_EQ(0, engine.bMaskedPaint);
}

TEST(DrawLine, MaskNarrowerThanTheLayerIsIndexedWithItsOwnWidth) {
    LayerTableFixture f(20, 20);
    LayerTable& t = f.table();
    FreeLayerBuffer(t.pSelMask);
    // The mask holds 5 * 4 = 20 cells. Indexed with the layer width of 20, cell (1, 1) would be
    // number 21 and lie outside the buffer.
    t.pSelMask = AllocLayerBufferFilled(5 * 4, 0);
    t.nSelW = 5;
    t.nSelH = 4;
    Plaxon engine;
    EXPECT_TRUE(engine.DrawLine(0, 2, 0, 0, 19, 19, 0, 1, t, 0, 1, 1, 1.0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // The line runs down the diagonal to (19, 19), but only its first four cells fit the
            // mask. Of the end marks just (1, 0) and (0, 1) remain; those around the far end are
            // beyond it.
            const int expect = x == y ? 2 : ((x == 1 && y == 0) || (x == 0 && y == 1) ? 5 : 0);
            EXPECT_EQ(expect, t.pSelMask[y * 5 + x]) << x << "," << y;
        }
}

TEST(DrawLine, HostileCoordinatesAreRefusedWithoutOverflow) {
    LayerTableFixture f(10, 4);
    ClearMask(f);
    Plaxon engine;
    // The distance between the ends is 4000000000, more than an int can hold, so taking the
    // difference in int would overflow.
    EXPECT_FALSE(engine.DrawLine(0, 1, -2000000000, 1, 2000000000, 1, 0, 1, f.table(), 0, 1, 1, 1.0));
    EXPECT_FALSE(engine.DrawLine(0, 0, 0, 0, 5, 5, 0, 3, f.table(), 0, 1, 1, std::nan("")));
    engine.PaintCircleOutline(2147483647, 0, 5, 0, 2, f.table(), 0);
    // The smallest int is written as a difference because 2147483648 on its own does not fit an
    // int.
    engine.PaintEllipseOutline(-2147483647 - 1, 2147483647, 2147483647, -2147483647 - 1, 0, f.table(), 0);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(0, f.table().pSelMask[i]);
}

TEST(DrawLine, ScaleDrawsTheFirstPartOnly) {
    LayerTableFixture f(20, 4);
    ClearMask(f);
    Plaxon engine;
    engine.DrawLine(0, 1, 0, 1, 10, 1, 0, 1, f.table(), 0, 1, 1, 0.5);
    // Half of the length 10 is 5, and both ends count, so cells 0 to 5 are marked.
    for (int x = 0; x < 20; ++x) EXPECT_EQ(x <= 5 ? 2 : 0, Mask(f, x, 1)) << x;
}

TEST(Ellipse, FirstQuadrantOfRadiusTen) {
    LayerTableFixture f(31, 31);
    Plaxon engine;
    engine.PaintEllipseOutline(15, 15, 10, 10, RGB(0, 0, 0), f.table(), 0);
    // The points are shifted so that the centre (15, 15) becomes the origin, and the expected set
    // can be read as plain offsets.
    PointSet q;
    for (auto [x, y] : BlackPixels(f))
        if (x >= 15 && y >= 15) q.insert({x - 15, y - 15});
    EXPECT_EQ((PointSet{{0, 10},
                        {1, 10},
                        {2, 10},
                        {3, 10},
                        {4, 9},
                        {5, 9},
                        {6, 8},
                        {7, 7},
                        {8, 6},
                        {9, 5},
                        {9, 4},
                        {10, 3},
                        {10, 2},
                        {10, 1},
                        {10, 0}}),
              q);
    // The four quadrants mirror each other.
    for (auto [x, y] : BlackPixels(f))
        EXPECT_TRUE(q.count({std::abs(x - 15), std::abs(y - 15)})) << x << "," << y;
}

TEST(Ellipse, ZeroHorizontalRadiusPaintsTheCentreOnly) {
    LayerTableFixture f(21, 21);
    Plaxon engine;
    engine.PaintEllipseOutline(10, 10, 0, 10, RGB(0, 0, 0), f.table(), 0);
    // With no horizontal radius the vertical radius of 10 is ignored, and no vertical line
    // appears.
    EXPECT_EQ((PointSet{{10, 10}}), BlackPixels(f));
}

TEST(Ellipse, LargeRadiiMatchA64BitWalk) {
    // Terms of about 4 B^2 A overflow 32 bits from radii near 800.
    const int rx = 1500, ry = 1400, c = 1502;
    LayerTableFixture f(3005, 3005);
    Plaxon engine;
    engine.PaintEllipseOutline(c, c, rx, ry, RGB(0, 0, 0), f.table(), 0);
    PointSet expect;
    {
        long long A = rx, B = ry, x = A, y = 0;
        // P and Q are twice the value of B^2 x^2 + A^2 y^2 - A^2 B^2 at the two possible next
        // midpoints, (x - 1/2, y + 1) and (x - 1, y + 1/2). The doubling halves the fractions that
        // have to be dropped. A negative value means the midpoint lies inside the ellipse.
        long long P = 2 * A * A + ((B * B) >> 1) - 2 * B * B * A,
                  Q = ((A * A) >> 1) - 4 * B * B * A + 2 * B * B;
        // S and T follow 4 B^2 x and 4 A^2 y, so the loops update the midpoint values by adding,
        // without multiplying x and y again.
        long long S = 4 * B * B * A, T = 0;
        // One computed point gives its four mirror images. On the axes some of them coincide, and
        // the set drops the repeats.
        auto put = [&](long long px, long long py) {
            for (int sx : {-1, 1})
                for (int sy : {-1, 1})
                    expect.insert({static_cast<int>(c + sx * px), static_cast<int>(c + sy * py)});
        };
        // The steep part starts at (A, 0) and goes up one row per pass; x moves in only when the
        // midpoint is no longer inside. The part ends when Q reaches 0.
        while (Q < 0) {
            put(x, y);
            ++y;
            T += 4 * A * A;
            if (P < 0) {
                P += T + 2 * A * A;
                Q += T;
            } else {
                --x;
                S -= 4 * B * B;
                P += T - S + 2 * A * A;
                Q += T - S + 2 * B * B;
            }
        }
        // The flat part moves one column per pass instead. The count is fixed at x + 1 on entry,
        // so column 0 is still drawn.
        for (long long n = x + 1; x >= 0 && n > 0; --n) {
            put(x, y);
            --x;
            S -= 4 * B * B;
            if (Q < 0) {
                ++y;
                T += 4 * A * A;
                Q += T - S + 2 * B * B;
            } else {
                Q += 2 * B * B - S;
            }
        }
    }
    const PointSet got = BlackPixels(f);
    EXPECT_EQ(expect, got);
    EXPECT_TRUE(got.count({c + rx, c}));
    EXPECT_TRUE(got.count({c, c + ry}));
}

TEST(Circle, ZeroRadiusStampsTheCentreFourTimes) {
    LayerTableFixture f(10, 10);
    std::memset(f.rec(0).pTrans, 0, 100);  // over transparent pixels a blend gives the brush colour
    Plaxon engine;
    EngineRand().Seed(1);
    // Each stamp of radius 2 draws four cells (ring 1), so four stamps take sixteen values.
    engine.PaintCircleOutline(5, 5, 0, RGB(0, 0, 0), 2, f.table(), 0);
    Rand15 expect(1);
    for (int i = 0; i < 16; ++i) expect.Next();
    // Equal generator states show that exactly sixteen values were drawn, without any counter in
    // the engine.
    EXPECT_EQ(expect.State(), EngineRand().State());
    EXPECT_EQ((PointSet{{5, 5}, {4, 5}, {6, 5}, {5, 4}, {5, 6}}), BlackPixels(f));
}

TEST(Circle, StampsEveryRingPoint) {
    LayerTableFixture f(20, 20);
    Plaxon engine;
    engine.PaintCircleOutline(10, 10, 3, RGB(0, 0, 0), 1, f.table(), 0);
    // Ring 3: the axis points, (±1, ±3) and (±3, ±1), then the diagonals (±2, ±2).
    PointSet expect;
    // Each pair is used with all signs and with its axes swapped. The set keeps 4 points for (0,
    // 3), 8 for (1, 3) and 4 for (2, 2), sixteen in all.
    for (auto [a, b] : {std::pair{0, 3}, std::pair{1, 3}, std::pair{2, 2}})
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                expect.insert({10 + sx * a, 10 + sy * b});
                expect.insert({10 + sx * b, 10 + sy * a});
            }
    EXPECT_EQ(expect, BlackPixels(f));
}

TEST(Rectangle, FourLinesOfStamps) {
    LayerTableFixture f(12, 10);
    Plaxon engine;
    engine.PaintRectOutline(2, 2, 9, 7, RGB(0, 0, 0), 1, f.table(), 0);
    const PointSet got = BlackPixels(f);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool edge =
                (x >= 2 && x <= 9 && (y == 2 || y == 7)) || (y >= 2 && y <= 7 && (x == 2 || x == 9));
            // All 120 cells are compared, so a filled interior or a line that overshoots a corner
            // fails as well as a gap.
            EXPECT_EQ(edge, got.count({x, y}) == 1) << x << "," << y;
        }
}

TEST(Arc, SweepsThetaFromLoToHiInSixtieths) {
    LayerTableFixture f(300, 300);
    Plaxon engine;
    // The angles come in falling order and the arc is still drawn. The upper one becomes 90 / 60 =
    // 1.5, which as radians is short of the quarter turn at 1.5708, so no point gets left of x =
    // 157.
    engine.PaintArc(150, 150, 100, 100, 90.0f, 0.0f, f.table(), 0, RGB(0, 0, 0));
    const PointSet got = BlackPixels(f);
    EXPECT_TRUE(got.count({250, 150}));  // theta = 0
    // theta = 1.5: (150 + 7.07, 150 - 99.75) rounded.
    EXPECT_TRUE(got.count({157, 50}));
    for (auto [x, y] : got) {
        EXPECT_GE(x, 157);
        EXPECT_LE(y, 150);
    }
    // A sweep too long for single precision still ends.
    LayerTableFixture g(8, 8);
    engine.PaintArc(4, 4, 2, 2, 0.0f, 3.0e7f, g.table(), 0, RGB(0, 0, 0));
    // Nothing is compared after these two calls; returning at all is the result being tested.
    engine.PaintArc(4, 4, 2, 2, 0.0f, std::nanf(""), g.table(), 0, RGB(0, 0, 0));
}

TEST(LineGeometry, AngleOfAHorizontalLineUsesASmallSlope) {
    // The value is the negative arctangent of 0.01 in degrees, so a line with equal heights is
    // treated as having a slope of 0.01.
    EXPECT_DOUBLE_EQ(-0.5729391816245096, LineAngleDegrees(10, 5, 0, 5));
    EXPECT_NEAR(-179.427, LineAngleDegrees(0, 5, 10, 5), 1e-3);
    EXPECT_NEAR(-90.0, LineAngleDegrees(0, 10, 0, 0), 1e-4);
}

TEST(LineGeometry, IntersectLines) {
    struct Case {
        int p[8];
        PointI expect;
        bool ok;
    };
    // The point is compared in failing cases too. In the last one the lines meet at x = 1000000000
    // * 1000000001, which is held at the largest int, while y = 1000000001 still fits.
    const Case cases[] = {
        {{0, 0, 10, 0, 5, -5, 5, 5}, {5, 0}, true},
        {{3, 4, 9, 9, 3, 4, -2, 7}, {3, 4}, true},                    // shared first point
        {{0, 0, 3, 4, 8, 1, 3, 4}, {3, 4}, true},                     // shared second point
        {{0, 0, 10, 10, 0, 10, 10, 0}, {5, 5}, true},                 // diagonals
        {{0, 0, 10, 3, 0, 0, 0, 0}, {0, 0}, true},                    // degenerate but sharing p1
        {{0, 0, 10, 0, 0, 5, 10, 5}, {0, 0}, false},                  // parallel
        {{0, 0, 10, 0, 20, 0, 30, 0}, {0, 0}, false},                 // coinciding
        {{1, 1, 1, 1, 2, 2, 3, 3}, {1, 1}, false},                    // a line that is a point
        {{0, 0, 2147483647, 1, 0, 1, 2147483647, 2}, {0, 0}, false},  // parallel, far apart
        {{0, 0, 1000000000, 1, 0, 1, 1000000001, 2}, {2147483647, 1000000001}, false},  // beyond int range
    };
    for (const Case& c : cases) {
        // The flag starts as the opposite of the expected value, so a call that never writes it
        // fails the check.
        bool ok = !c.ok;
        const PointI p =
            Plaxon::IntersectLines(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7], &ok);
        EXPECT_EQ(c.ok, ok) << c.p[2] << " " << c.p[4];
        EXPECT_EQ(c.expect, p) << c.p[2] << " " << c.p[4];
    }
}
