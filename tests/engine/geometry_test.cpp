// Flips, turns, rotation, warp and layer resampling on small layers with exact expected pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/cx_rect2.h"
#include "engine/plaxon.h"
#include "platform/core/rand15.h"
#include "tests/engine/layer_scene.h"

namespace {

// Adds a fill pattern to LayerScene that names the source of each pixel, so a moved pixel shows
// where it came from and a wrong mapping fails with a readable number.
struct Layer : LayerScene {
    Layer(int w, int h) : LayerScene(w, h) {}
    // Pixel (x, y) gets the distinct colour 10 x + y + 1 in every channel.
    void Distinct() {
        for (int y = 0; y < H(); ++y)
            for (int x = 0; x < W(); ++x) Set(x, y, Id(x, y));
    }
    // Colours stay distinct only while y is below 10: (0, 10) and (1, 0) would both give 11. The
    // value must also fit a channel, so larger layers need another pattern.
    static QuadColor Id(int x, int y) { return MakeQuad(10 * x + y + 1, 10 * x + y + 1, 10 * x + y + 1); }
};

}  // namespace

TEST(Geometry, RotatedBoxes) {
    struct Row {
        float angle;
        int w, h, minX, minY, maxX, maxY;
    };
    // The bounds are inclusive, so width is maxX - minX + 1. At 45 degrees the last column 99
    // lands at 70, -70 and the last row 49 at about 34.6, 34.6; the far corner reaches x = 104.65,
    // cut to 104, giving 105 columns.
    const Row rows[] = {
        {90.0f, 50, 100, 0, -99, 49, 0},    {-90.0f, 50, 100, -49, 0, 0, 99},
        {45.0f, 105, 105, 0, -70, 104, 34}, {0.0f, 100, 50, 0, 0, 99, 49},
        {180.0f, 100, 50, -99, -49, 0, 0},
    };
    for (const Row& row : rows) {
        const auto box = Plaxon::RotatedCorners(1, 100, 50, row.angle);
        EXPECT_EQ(box.width, row.w) << row.angle;
        EXPECT_EQ(box.height, row.h) << row.angle;
        EXPECT_EQ(box.minX, row.minX) << row.angle;
        EXPECT_EQ(box.minY, row.minY) << row.angle;
        EXPECT_EQ(box.maxX, row.maxX) << row.angle;
        EXPECT_EQ(box.maxY, row.maxY) << row.angle;
        int w = 0, h = 0;
        // The size-only call has to agree with the box, since callers may size a target layer with
        // either.
        Plaxon::RotatedSize(100, 50, row.angle, w, h);
        EXPECT_EQ(w, row.w);
        EXPECT_EQ(h, row.h);
    }
}

TEST(Geometry, QuarterTurnsOfALayerMoveEveryPixelExactly) {
    Plaxon engine(4, 4, 24, 0);
    Layer src(4, 3);
    src.Distinct();
    {
        Layer dst(3, 4);  // +90: target (X, Y) is source (w - 1 - Y, X)
        // For example target (0, 0) takes source (3, 0), whose value is 31.
        engine.RotateLayer(src.t(), dst.t(), 0, 90.0f);
        for (int Y = 0; Y < 4; ++Y)
            for (int X = 0; X < 3; ++X) EXPECT_EQ(dst.Work(X, Y), Layer::Id(3 - Y, X)) << X << "," << Y;
    }
    {
        Layer dst(3, 4);  // -90: target (X, Y) is source (Y, h - 1 - X)
        engine.RotateLayer(src.t(), dst.t(), 0, -90.0f);
        for (int Y = 0; Y < 4; ++Y)
            for (int X = 0; X < 3; ++X) EXPECT_EQ(dst.Work(X, Y), Layer::Id(Y, 2 - X)) << X << "," << Y;
    }
    {
        Layer dst(4, 3);
        engine.RotateLayer(src.t(), dst.t(), 0, 180.0f);
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < 4; ++X) EXPECT_EQ(dst.Work(X, Y), Layer::Id(3 - X, 2 - Y));
    }
    {
        Layer dst(4, 3);
        // Entry 1 is the alpha of pixel (1, 0). A turn by zero has to carry it over along with the
        // colours.
        src.r().pTrans[1] = 99;
        engine.RotateLayer(src.t(), dst.t(), 0, 0.0f);
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < 4; ++X) EXPECT_EQ(dst.Work(X, Y), Layer::Id(X, Y));
        EXPECT_EQ(dst.WorkAlpha(1, 0), 99);
    }
    // Four turns give back identical bytes.
    Layer a(4, 3), b(3, 4);
    a.Distinct();
    const std::vector<std::uint8_t> start(a.r().pBits, a.r().pBits + a.r().nBitsSize);
    // Each pass makes two quarter turns, 4 x 3 to 3 x 4 and back, so two passes complete the
    // circle. Each result is committed before its layer serves as the next source.
    for (int k = 0; k < 2; ++k) {
        engine.RotateLayer(a.t(), b.t(), 0, 90.0f);
        b.CommitWork();
        engine.RotateLayer(b.t(), a.t(), 0, 90.0f);
        a.CommitWork();
    }
    EXPECT_EQ(std::vector<std::uint8_t>(a.r().pBits, a.r().pBits + a.r().nBitsSize), start);
}

TEST(Geometry, ThirtyDegreesMatchesTheTranscription) {
    Plaxon engine(4, 4, 24, 0);
    // Id gives three equal channels, so this background can't be mistaken for a source pixel.
    engine.Info.clrBkgnd = MakeQuad(1, 2, 3);
    Layer src(7, 5);
    src.Distinct();
    const auto box = Plaxon::RotatedCorners(1, 7, 5, 30.0f);
    Layer dst(box.width, box.height);
    engine.RotateLayer(src.t(), dst.t(), 0, 30.0f);
    // acos(0) is a quarter turn, so theta is -30 degrees in radians. The expected picture is built
    // backwards, by asking for each target pixel which source pixel it shows.
    const double theta = -std::acos(0.0) * 30.0 / 90.0, c = std::cos(theta), s = std::sin(theta);
    for (int y = box.minY; y <= box.maxY; ++y)
        for (int x = box.minX; x <= box.maxX; ++x) {
            // The cast cuts towards zero, so results between -1 and 0 become 0 and still count as
            // inside. Target (0, 0) gives -0.5 and so takes source (0, 0). Using floor here would
            // turn that pixel into background.
            const int sx = static_cast<int>(x * c + y * s - 0.5), sy = static_cast<int>(y * c - x * s - 0.5);
            const bool inside = sx >= 0 && sy >= 0 && sx < 7 && sy < 5;
            EXPECT_EQ(dst.Work(x - box.minX, y - box.minY), inside ? Layer::Id(sx, sy) : MakeQuad(1, 2, 3));
        }
}

TEST(Geometry, MirrorTwiceRestoresAndFlipCarriesAlpha) {
    Plaxon engine(4, 4, 24, 0);
    Layer l(5, 3);
    l.Distinct();
    l.r().pTrans[0] = 17;
    const std::vector<std::uint8_t> start(l.r().pBits, l.r().pBits + l.r().nBitsSize);
    engine.MirrorLayer(l.t(), 0);
    EXPECT_EQ(l.Work(4, 0), Layer::Id(0, 0));
    EXPECT_EQ(l.WorkAlpha(4, 0), 17);
    l.CommitWork();
    engine.MirrorLayer(l.t(), 0);
    l.CommitWork();
    EXPECT_EQ(std::vector<std::uint8_t>(l.r().pBits, l.r().pBits + l.r().nBitsSize), start);
    // The flip starts from the layer after two committed mirrors, so finding 17 at (0, 2) also
    // shows that the alpha came back to (0, 0); the byte comparison above covers colours only.
    engine.FlipLayer(l.t(), 0);
    EXPECT_EQ(l.Work(0, 2), Layer::Id(0, 0));
    EXPECT_EQ(l.WorkAlpha(0, 2), 17);
}

TEST(Geometry, OwnImageOperationsAtEveryDepth) {
    for (int bpp : {1, 4, 8, 24, 32}) {
        Plaxon img(5, 3, bpp, 0);
        Rand15 g(static_cast<std::uint32_t>(bpp));
        // Zero means there is no palette, and the loops below then fill raw bytes instead of
        // indices.
        const int colours = bpp <= 8 ? (1 << bpp) : 0;
        // The first channel equals the index, so no two palette entries share a colour and a wrong
        // index shows up in the comparison.
        for (int i = 0; i < colours; ++i) img.SetPaletteColor(i, i, 255 - i, i / 2);
        std::vector<QuadColor> px(15);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                if (colours) {
                    img.SetPixelIndex(x, y, g.Next() % colours);
                } else {
                    // The pixel is read back right after this write, so row y of the buffer must
                    // be the row GetPixelColor calls y. At 32 bits the fourth byte is random too,
                    // and is checked after the mirror.
                    std::uint8_t* p = img.pImageBits + y * img.Info.nRowBytes + x * (bpp / 8);
                    for (int k = 0; k < bpp / 8; ++k) p[k] = static_cast<std::uint8_t>(g.Next());
                }
                px[y * 5 + x] = img.GetPixelColor(x, y);
            }
        auto at = [&](int x, int y) { return px[y * 5 + x]; };
        // Each operation changes its own copy in place, while px keeps the original colours to
        // compare with.
        Plaxon m(img, true);
        ASSERT_TRUE(m.MirrorHorizontal());
        Plaxon f(img, true);
        ASSERT_TRUE(f.FlipVertical());
        Plaxon left(img, true), right(img, true);
        ASSERT_TRUE(left.RotateLeft90());
        ASSERT_TRUE(right.RotateRight90());
        ASSERT_EQ(left.Width(), 3);
        ASSERT_EQ(left.Height(), 5);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(m.GetPixelColor(x, y), at(4 - x, y)) << bpp;
                EXPECT_EQ(f.GetPixelColor(x, y), at(x, 2 - y)) << bpp;
            }
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 3; ++i) {
                // Same mapping as RotateLayer at -90, and RotateRight90 matches +90: left (0, 0)
                // takes source (0, 2), right (0, 0) takes source (4, 0).
                EXPECT_EQ(left.GetPixelColor(i, j), at(j, 2 - i)) << bpp;
                EXPECT_EQ(right.GetPixelColor(i, j), at(4 - j, i)) << bpp;
            }
        if (bpp == 32) {
            EXPECT_EQ(QuadFourth(m.GetPixelColor(0, 0)), QuadFourth(at(4, 0)));
        }
    }
    Plaxon empty(0);
    EXPECT_FALSE(empty.MirrorHorizontal());
    EXPECT_FALSE(empty.FlipVertical());
    EXPECT_FALSE(empty.RotateLeft90());
}

TEST(Geometry, WarpRefusesDegenerateQuadsAndMapsTheIdentity) {
    Plaxon engine(4, 4, 24, 0);
    Layer src(6, 4);
    src.Distinct();
    {
        Layer dst(6, 4);
        const std::vector<std::uint8_t> before(dst.t().pWorkBits, dst.t().pWorkBits + dst.r().nBitsSize);
        // The first two corners coincide, so one side has no length. The call must refuse before
        // it writes anything to the work pixels.
        const PointI bad[4] = {{0, 0}, {0, 0}, {6, 4}, {0, 4}};
        EXPECT_FALSE(engine.WarpLayerToQuad(0, 0, 6, 4, bad, src.t(), dst.t(), 0, false));
        EXPECT_EQ(std::vector<std::uint8_t>(dst.t().pWorkBits, dst.t().pWorkBits + dst.r().nBitsSize),
                  before);
    }
    {
        // With coverage a target pixel fully inside one cell takes that cell's colour unchanged.
        Layer dst(6, 4);
        const PointI quad[4] = {{0, 0}, {6, 0}, {6, 4}, {0, 4}};
        ASSERT_TRUE(engine.WarpLayerToQuad(0, 0, 6, 4, quad, src.t(), dst.t(), 0, true));
        // Only the inner pixels are compared; the outer ring is left out.
        for (int y = 1; y < 3; ++y)
            for (int x = 1; x < 5; ++x) EXPECT_EQ(dst.Work(x, y), Layer::Id(x, y)) << x << "," << y;
    }
    {
        // Without it every source pixel reaches its cell's box extended towards the minimum: softened.
        Layer dst(6, 4);
        const PointI quad[4] = {{0, 0}, {6, 0}, {6, 4}, {0, 4}};
        ASSERT_TRUE(engine.WarpLayerToQuad(0, 0, 6, 4, quad, src.t(), dst.t(), 0, false));
        // The exact softened values aren't fixed here, only that at least one pixel changes.
        int differ = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) differ += dst.Work(x, y) != Layer::Id(x, y);
        EXPECT_GT(differ, 0);
    }
}

TEST(Geometry, CellCoverageOfAxisParallelCells) {
    // Coverage of the unit pixel at the origin is counted in quarters: 4 is the whole pixel, and
    // shared edges count as covered. The last cell repeats a corner, making a triangle over half
    // the pixel, hence 2.
    const PointI full[4] = {{-1, -1}, {2, -1}, {2, 2}, {-1, 2}};
    EXPECT_EQ(Plaxon::CellCoverage(full), 4);
    const PointI exact[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(Plaxon::CellCoverage(exact), 4);
    const PointI away[4] = {{3, 3}, {4, 3}, {4, 4}, {3, 4}};
    EXPECT_EQ(Plaxon::CellCoverage(away), 0);
    const PointI half[4] = {{0, 0}, {1, 0}, {0, 1}, {0, 1}};
    EXPECT_EQ(Plaxon::CellCoverage(half), 2);
}

TEST(Geometry, LargeLayerIntoATinyQuad) {
    Plaxon engine(4, 4, 24, 0);
    // About 2000 x 1333 source pixels fall on each target pixel, so a plain channel sum would
    // reach some 680 million. Neither layer is filled, so the expected opaque white rests on how a
    // new scene starts.
    Layer src(6000, 4000);
    Layer dst(3, 3);
    const PointI quad[4] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    ASSERT_TRUE(engine.WarpLayerToQuad(0, 0, 3, 3, quad, src.t(), dst.t(), 0, false));
    EXPECT_EQ(dst.Work(1, 1), MakeQuad(255, 255, 255));
    EXPECT_EQ(dst.WorkAlpha(1, 1), 255);
}

TEST(Geometry, CrossSectionTouchingAndDisjoint) {
    // Touching rectangles share the edge x = 2 and so have no common area. Disjoint ones must give
    // zeros, not an inside-out rectangle from (5, 5) to (2, 2).
    const CxRect2 a(0, 0, 2, 2), touching(2, 0, 4, 2), disjoint(5, 5, 6, 6);
    EXPECT_FLOAT_EQ(a.CrossSection(touching).Surface(), 0.0f);
    const CxRect2 none = a.CrossSection(disjoint);
    EXPECT_FLOAT_EQ(none.botLeft.x, 0.0f);
    EXPECT_FLOAT_EQ(none.topRight.y, 0.0f);
}

TEST(Geometry, UniformLayersResampleToTheirValue) {
    Plaxon engine(4, 4, 24, 0);
    // Values at and next to both ends of the range reveal weights that don't add up to one, or
    // rounding that turns 254 into 253 or 255.
    for (int v : {0, 1, 254, 255})
        for (float scale : {0.9f, 0.5f, 0.1f, 1.5f, 2.0f}) {
            Layer src(20, 10);
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 20; ++x) src.Set(x, y, MakeQuad(v, v, v));
            const int w = static_cast<int>(20 * scale + 0.5f), h = static_cast<int>(10 * scale + 0.5f);
            Layer dst(std::max(w, 1), std::max(h, 1));
            // The last two arguments are source pixels per target pixel, the inverse of the scale:
            // 0.5 gives a 10 x 5 target and a step of 2.
            ASSERT_TRUE(engine.ResampleLayer(src.t(), dst.t(), 0, w, h, 1.0f / scale, 1.0f / scale));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(dst.Work(x, y), MakeQuad(v, v, v))
                        << "v=" << v << " scale=" << scale << " " << x << "," << y;
        }
}
