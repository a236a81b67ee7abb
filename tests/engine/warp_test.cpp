// The free-transform warp against the plain per-pixel form it replaced (kept here as the reference):
// every source cell adds to the accumulators under its box, then every target pixel gets a one-pixel dab
// and its selected-only transparency. Small random layers at every canvas depth, image, text and
// measurement layers, with every kind of selection, with and without area coverage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/filter_common.h"
#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

using namespace filters;

// Twice the signed area of the triangle o, a, b: for (0,0), (1,0), (0,1) it is 1, and swapping a
// and b gives -1. The products are formed in 64 bits because two large coordinate differences
// could overflow an int.
std::int64_t Cross(PointI o, PointI a, PointI b) {
    return static_cast<std::int64_t>(a.x - o.x) * (b.y - o.y) -
           static_cast<std::int64_t>(a.y - o.y) * (b.x - o.x);
}

// Measures how much of the unit square a cell covers, with the cell given relative to the pixel.
// It gathers the corners of the overlap, sorts them around the first and adds up triangles. All
// points are whole numbers from 0 to 1, so at most four differ and the result is 0, 2 for half the
// square or 4 for all of it.
int PlainCoverage(const PointI cell[4]) {
    std::vector<PointI> pts;
    // Duplicates are dropped because the test for fewer than three points below relies on counting
    // distinct ones.
    auto add = [&](PointI p) {
        if (std::find(pts.begin(), pts.end(), p) == pts.end()) pts.push_back(p);
    };
    auto inUnit = [](PointI p) { return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1; };
    for (int k = 0; k < 4; ++k)
        if (inUnit(cell[k])) add(cell[k]);
    static constexpr PointI kSquare[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const PointI& q : kSquare)
        if (Plaxon::PointInQuad(cell, q)) add(q);
    for (int k = 0; k < 4; ++k) {
        const PointI a = cell[k], b = cell[(k + 1) % 4];
        for (int line = 0; line <= 1; ++line) {
            // An edge with equal x runs parallel to this line and would divide by zero. The same
            // guard stands below for y.
            if (a.x != b.x && std::min(a.x, b.x) <= line && line <= std::max(a.x, b.x)) {
                const std::int64_t y =
                    a.y + static_cast<std::int64_t>(line - a.x) * (b.y - a.y) / (b.x - a.x);
                if (y >= 0 && y <= 1) add(PointI{line, static_cast<int>(y)});
            }
            if (a.y != b.y && std::min(a.y, b.y) <= line && line <= std::max(a.y, b.y)) {
                const std::int64_t x =
                    a.x + static_cast<std::int64_t>(line - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x >= 0 && x <= 1) add(PointI{static_cast<int>(x), line});
            }
        }
    }
    if (pts.size() < 3) return 0;
    const PointI o = pts[0];
    // An insertion sort by direction as seen from pts[0], which stays in place because j stops at
    // 1. Without the order, the triangles summed below could overlap or cancel out.
    for (std::size_t i = 2; i < pts.size(); ++i) {
        const PointI p = pts[i];
        std::size_t j = i;
        while (j > 1 && Cross(o, pts[j - 1], p) < 0) {
            pts[j] = pts[j - 1];
            --j;
        }
        pts[j] = p;
    }
    std::int64_t twice = 0;
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) twice += Cross(pts[0], pts[i], pts[i + 1]);
    // The absolute value removes the effect of the turning direction. The full square has a
    // doubled area of 2 and gives 4; half of it gives 2.
    return static_cast<int>(std::min<std::int64_t>(std::llabs(twice) * 2, 4));
}

bool PlainWarp(Plaxon& e, int offsetX, int offsetY, int tw, int th, const PointI quad[4],
               const LayerTable& source, LayerTable& target, int layer, bool coverage) {
    const LayerRecord& src = source.rec[layer];
    const int w = src.nWidth, h = src.nHeight;
    std::vector<PointI> mesh;
    // Leaves before anything is written, so a quad without a mesh keeps the target as it was.
    if (!Plaxon::BuildWarpMesh(quad, w, h, mesh)) return false;
    struct Acc {
        std::int64_t r = 0, g = 0, b = 0, weight = 0, alpha = 0;
    };
    std::vector<Acc> acc(static_cast<std::size_t>(tw) * th);
    // The mesh holds cell corners, not cells, so each of its rows has w + 1 points and there are h
    // + 1 rows.
    auto meshAt = [&](int col, int row) { return mesh[static_cast<std::size_t>(row) * (w + 1) + col]; };
    for (int i = 0; i < h; ++i) {
        // Mesh rows run from the top, layer rows from the bottom, so i = 0 reads the stored row h
        // - 1.
        const int sy = h - 1 - i;
        for (int j = 0; j < w; ++j) {
            const int t = Plaxon::GetLayerTrans(source, layer, j, sy);
            // A fully transparent source pixel adds neither colour nor weight, so its hidden
            // colour can't tint its neighbours.
            if (t == 0) continue;
            const QuadColor c = e.GetLayerPixelColor(source, layer, j, sy);
            const PointI cell[4] = {meshAt(j, i), meshAt(j + 1, i), meshAt(j + 1, i + 1), meshAt(j, i + 1)};
            // The box reaches one pixel further to the left and up than the cell's corners:
            // corners at x 4 and 5 touch pixels 3 to 5. Clipping to the region keeps the index
            // into `acc` valid.
            const int x0 = std::max(0, std::min({cell[0].x, cell[1].x, cell[2].x, cell[3].x}) - 1);
            const int y0 = std::max(0, std::min({cell[0].y, cell[1].y, cell[2].y, cell[3].y}) - 1);
            const int x1 = std::min(tw - 1, std::max({cell[0].x, cell[1].x, cell[2].x, cell[3].x}));
            const int y1 = std::min(th - 1, std::max({cell[0].y, cell[1].y, cell[2].y, cell[3].y}));
            for (int k = y0; k <= y1; ++k)
                for (int l = x0; l <= x1; ++l) {
                    int m = 1;
                    if (coverage) {
                        // Moves the cell so that target pixel (l, k) becomes the unit square at
                        // the origin, as PlainCoverage expects.
                        const PointI rel[4] = {{cell[0].x - l, cell[0].y - k},
                                               {cell[1].x - l, cell[1].y - k},
                                               {cell[2].x - l, cell[2].y - k},
                                               {cell[3].x - l, cell[3].y - k}};
                        m = PlainCoverage(rel);
                    }
                    if (m <= 0) continue;
                    static constexpr float kShare[5] = {0.0f, 1.0f, 0.5f, 0.33f, 0.25f};
                    Acc& a = acc[static_cast<std::size_t>(k) * tw + l];
                    a.r += static_cast<std::int64_t>(QuadRed(c)) * m;
                    a.g += static_cast<std::int64_t>(QuadGreen(c)) * m;
                    a.b += static_cast<std::int64_t>(QuadBlue(c)) * m;
                    a.weight += m;
                    // The cut to a whole number happens for each cell before summing: t = 255 with
                    // m = 4 adds 63, so four such cells give 252 and not 255. Summing first would
                    // change the bytes.
                    a.alpha += static_cast<int>(static_cast<float>(t) * kShare[std::min(m, 4)]);
                }
        }
    }
    const int layerHeight = target.rec[layer].nHeight;
    for (int col = 0; col < tw; ++col)
        for (int row = 0; row < th; ++row) {
            const Acc& a = acc[static_cast<std::size_t>(row) * tw + col];
            // Sums up to 20 are kept as they are; above that they are multiplied by ten and
            // capped, so 20 stays 20, 21 becomes 210 and 26 becomes 255. The product is formed in
            // 64 bits, before the cap.
            const int alpha = a.alpha > 20 ? static_cast<int>(std::min<std::int64_t>(255, 10 * a.alpha))
                                           : static_cast<int>(a.alpha);
            QuadColor c = 0;
            if (a.weight > 0)
                c = MakeQuad(Clamp255(static_cast<int>(a.b / a.weight)),
                             Clamp255(static_cast<int>(a.g / a.weight)),
                             Clamp255(static_cast<int>(a.r / a.weight)));
            // Turns the region's top-down row into the layer's bottom-up one. The offsets may be
            // negative and the region larger than the layer, so px and py can fall outside it.
            const int px = offsetX + col, py = layerHeight - 1 - (offsetY + row);
            e.PaintDab(px, py, c, 1, target, layer, false, 0);
            Plaxon::SetWorkTrans(target, layer, px, py, alpha, true);
        }
    return true;
}

// A layer of random pixels (a third of them transparent), a work image of other random bytes (so every
// written byte shows) and the selection.
struct Scene {
    LayerTableFixture fx;
    Scene(int w, int h, int bpp, int kindOrShort, Selection sel, unsigned seed) : fx(w, h, bpp) {
        // One generator feeds every step, so the order of the calls fixes the bytes. Two scenes
        // built with the same arguments start out identical, which the comparisons below depend
        // on.
        std::mt19937 g(seed);
        LayerTable& t = fx.table();
        LayerRecord& r = fx.rec(0);
        MakeSlotZeroKind(fx, kindOrShort);
        FillSlotZeroRandom(fx, g, 3, false);
        RandomisePalette(t, g);
        ApplySelection(fx, sel, g, std::max(1, r.nWidth / 2 + 1), std::max(1, r.nHeight / 2 + 1));
    }
    // Everything the warp may write.
    std::string State() { return SlotZeroBytes(fx, false, false) + SlotZeroFlags(fx); }
};

// A quad of the region's size whose corners are moved at random, some past the region.
void RandomQuad(std::mt19937& g, int w, int h, PointI quad[4]) {
    auto jitter = [&](int span) {
        // Gives whole numbers from -span to span; the remainder is taken on unsigned values and
        // only then shifted down.
        return static_cast<int>(g() % static_cast<unsigned>(2 * span + 1)) - span;
    };
    // For a region 15 wide, corners move by up to 5 either way. The lower bound of 1 keeps some
    // movement in very small regions.
    const int sx = std::max(1, w / 3), sy = std::max(1, h / 3);
    // Corners go round from top left to top right, bottom right and bottom left. Values inside
    // braces are evaluated from left to right, so a seed gives the same quad with every compiler.
    quad[0] = {jitter(sx), jitter(sy)};
    quad[1] = {w - 1 + jitter(sx), jitter(sy)};
    quad[2] = {w - 1 + jitter(sx), h - 1 + jitter(sy)};
    quad[3] = {jitter(sx), h - 1 + jitter(sy)};
}

TEST(Warp, MatchesThePlainFormAtEveryDepthKindSelectionAndCoverage) {
    for (const int bpp : kSceneDepths) {
        for (const int kind : kSlotZeroKinds) {
            for (const Selection sel : kSceneSelections) {
                for (const bool coverage : {false, true}) {
                    // Derived from the combination itself, so a case that fails can be repeated
                    // without running the others.
                    const unsigned seed = static_cast<unsigned>(
                        bpp * 31 + kind * 7 + static_cast<int>(sel) * 3 + (coverage ? 1 : 0));
                    std::mt19937 g(seed);
                    const int tw = 15 + static_cast<int>(g() % 6), th = 9 + static_cast<int>(g() % 6);
                    const int offsetX = static_cast<int>(g() % 5) - 2,
                              offsetY = static_cast<int>(g() % 5) - 2;
                    PointI quad[4];
                    RandomQuad(g, tw, th, quad);
                    Scene source(13, 7, bpp, kind, Selection::kAll, seed + 1);
                    // Both targets share one seed and so hold the same bytes before the warp; any
                    // difference afterwards comes from the two methods. The source has a seed of
                    // its own.
                    Scene fast(17, 11, bpp, kind, sel, seed + 2);
                    Scene plain(17, 11, bpp, kind, sel, seed + 2);
                    // Separate engines, so nothing that one warp leaves in its engine can affect
                    // the other.
                    Plaxon a;
                    Plaxon b;
                    const bool ok = a.WarpLayerToQuad(offsetX, offsetY, tw, th, quad, source.fx.table(),
                                                      fast.fx.table(), 0, coverage);
                    const bool plainOk = PlainWarp(b, offsetX, offsetY, tw, th, quad, source.fx.table(),
                                                   plain.fx.table(), 0, coverage);
                    // A random quad may have no valid mesh. Both forms must then refuse it, and
                    // the states compared next must still agree.
                    EXPECT_EQ(ok, plainOk);
                    // Comparing inside EXPECT_TRUE keeps gtest from printing both complete byte
                    // strings when they differ.
                    EXPECT_TRUE(fast.State() == plain.State())
                        << "bpp " << bpp << " kind " << kind << " selection " << static_cast<int>(sel)
                        << (coverage ? " coverage" : "");
                }
            }
        }
    }
}

// Large enough to be split over cores, with a quad turned so that source rows cross many target rows:
// the same bytes as the plain form.
TEST(Warp, SplittingBandsOverCoresGivesThePlainBytes) {
    // Indexed and text sources are read from their rows into colours a row at a time.
    for (const auto& [bpp, kind] :
         {std::pair{24, static_cast<int>(kLayerImage)}, std::pair{8, 0},
          std::pair{4, static_cast<int>(kLayerImage)}, std::pair{24, static_cast<int>(kLayerText)}})
        for (const bool coverage : {false, true}) {
            std::mt19937 g(5);
            Scene source(301, 203, bpp, kind, Selection::kAll, 9);
            Scene fast(331, 287, bpp, kind, Selection::kRandom, 10);
            Scene plain(331, 287, bpp, kind, Selection::kRandom, 10);
            // The top edge falls from y = 0 to y = 90 across its length, so a single source row
            // spreads over many target rows and is bound to cross the borders between bands.
            const PointI quad[4] = {{40, 0}, {320, 90}, {250, 280}, {0, 170}};
            Plaxon a;
            Plaxon b;
            ASSERT_TRUE(
                a.WarpLayerToQuad(3, 2, 325, 283, quad, source.fx.table(), fast.fx.table(), 0, coverage));
            ASSERT_TRUE(PlainWarp(b, 3, 2, 325, 283, quad, source.fx.table(), plain.fx.table(), 0, coverage));
            EXPECT_TRUE(fast.State() == plain.State())
                << (coverage ? "coverage" : "") << " bpp " << bpp << " kind " << kind;
        }
}

// So many cells on so few pixels that a pixel's sums need more than 32 bits: the same bytes as the plain
// form.
TEST(Warp, ManyCellsOnFewPixelsGiveThePlainBytes) {
    // There are 1500 * 1460 = 2,190,000 cells for 35 pixels. At 255 each, one pixel's sum could
    // reach 558,450,000, and ten times that, as formed for the final alpha, no longer fits in 32
    // bits.
    Scene source(1500, 1460, 24, kLayerImage, Selection::kAll, 21);
    Scene fast(7, 5, 24, kLayerImage, Selection::kRandom, 22);
    Scene plain(7, 5, 24, kLayerImage, Selection::kRandom, 22);
    const PointI quad[4] = {{0, 0}, {6, 1}, {5, 4}, {1, 4}};
    Plaxon a;
    Plaxon b;
    ASSERT_TRUE(a.WarpLayerToQuad(0, 0, 7, 5, quad, source.fx.table(), fast.fx.table(), 0, false));
    ASSERT_TRUE(PlainWarp(b, 0, 0, 7, 5, quad, source.fx.table(), plain.fx.table(), 0, false));
    EXPECT_TRUE(fast.State() == plain.State());
}

TEST(Warp, MeshMatchesTheEdgeCrossings) {
    // Each mesh point is where the line between the top and bottom edge points crosses the line between
    // the side points, truncated; the larger mesh is built over cores.
    const PointI quad[4] = {{3, 1}, {40, 7}, {35, 29}, {0, 25}};
    // Walks t of the way along an edge by its unit direction and length. The results are truncated
    // later, so a rearranged formula that is equal on paper could round to the other side of a
    // whole number. An edge without length would divide by zero.
    auto along = [](PointI a, PointI b, double t, double& x, double& y) {
        const double ex = b.x - a.x, ey = b.y - a.y, len = std::sqrt(ex * ex + ey * ey);
        x = a.x + ex / len * (t * len), y = a.y + ey / len * (t * len);
    };
    for (const auto& [w, h] : {std::pair{9, 5}, std::pair{301, 251}}) {
        std::vector<PointI> mesh;
        ASSERT_TRUE(Plaxon::BuildWarpMesh(quad, w, h, mesh));
        ASSERT_EQ(mesh.size(), static_cast<std::size_t>(w + 1) * (h + 1));
        // Mismatches are counted and checked once, as the larger mesh has 302 * 252 = 76,104
        // points and could otherwise flood the output.
        int differ = 0;
        for (int j = 0; j <= h; ++j)
            for (int i = 0; i <= w; ++i) {
                double tx, ty, bx, by, lx, ly, rx, ry;
                // The fraction runs from 0 to 1 with both ends included, which is why there is one
                // more point than there are cells.
                along(quad[0], quad[1], static_cast<double>(i) / w, tx, ty);
                along(quad[3], quad[2], static_cast<double>(i) / w, bx, by);
                along(quad[0], quad[3], static_cast<double>(j) / h, lx, ly);
                along(quad[1], quad[2], static_cast<double>(j) / h, rx, ry);
                // The determinant form of crossing two lines, each given by two points; d would be
                // zero if the lines were parallel.
                const double d = (tx - bx) * (ly - ry) - (ty - by) * (lx - rx);
                const double a = tx * by - ty * bx, b = lx * ry - ly * rx;
                const PointI p{static_cast<int>((a * (lx - rx) - (tx - bx) * b) / d),
                               static_cast<int>((a * (ly - ry) - (ty - by) * b) / d)};
                differ += mesh[static_cast<std::size_t>(j) * (w + 1) + i] != p;
            }
        EXPECT_EQ(differ, 0) << w << " x " << h;
    }
    std::vector<PointI> mesh;
    // The first two corners coincide, so the top edge has no direction and the mesh must be
    // refused.
    const PointI flat[4] = {{0, 0}, {0, 0}, {5, 5}, {0, 5}};
    EXPECT_FALSE(Plaxon::BuildWarpMesh(flat, 4, 4, mesh));
}

}  // namespace

namespace {

// A sink whose user asks to stop after a number of reports.
struct StoppingSink : ProgressSink {
    int reports = 0, stopAfter = 0;
    // Counts the calls and ignores the percentage, so the test depends on how often the warp
    // reports and not on the values.
    void SetProgress(int) override { ++reports; }
    // Once the count is reached the answer stays true, so the engine may ask any number of times
    // after that.
    bool StopRequested() const override { return reports >= stopAfter; }
};

}  // namespace

TEST(Warp, AStopAskedThroughTheSinkEndsTheWarpEarlyAndMarksTheEngine) {
    Scene source(40, 1100, 24, kLayerImage, Selection::kAll, 3);
    const PointI quad[4] = {{0, 0}, {39, 10}, {35, 1099}, {2, 1090}};
    // 1 and 2 are reached while work remains; 100 isn't reached, so that warp must run to its end.
    for (const int stopAfter : {1, 2, 100}) {
        Scene target(40, 1100, 24, kLayerImage, Selection::kAll, 4);
        StoppingSink sink;
        sink.stopAfter = stopAfter;
        Plaxon e;
        // The engine holds only a pointer, so the sink is declared before the engine and thus
        // destroyed after it.
        e.pProgressWnd = &sink;
        const bool ok =
            e.WarpLayerToQuad(0, 0, 40, 1100, quad, source.fx.table(), target.fx.table(), 0, false);
        // 1100 rows report three times: a stop after the last report comes too late to matter.
        EXPECT_EQ(ok, stopAfter > 3) << stopAfter;
        EXPECT_EQ(e.bStopped, stopAfter <= 3) << stopAfter;
        // After the stop no further report may arrive, so the count equals stopAfter for the
        // stopped runs and 3 for the complete one.
        EXPECT_EQ(sink.reports, std::min(stopAfter, 3)) << stopAfter;
    }
}
