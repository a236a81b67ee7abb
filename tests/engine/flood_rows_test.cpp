// The magic wand and the bucket fill on row pointers against their per-pixel form (kept here as the
// reference) on small random layers: every canvas depth, every layer kind, with and without a selection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

// Few distinct colours, so that regions are wide: layer bytes from three levels, palettes from three.
void FillSlotZeroBlotchy(LayerTableFixture& fx, std::mt19937& g) {
    LayerRecord& r = fx.rec(0);
    for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(g() % 3 * 9);
    for (int i = 0; i < r.nPlaneSize; ++i)
        r.pTrans[i] = static_cast<std::uint8_t>(g() % 9 == 0 ? 0 : g() % 4 == 0 ? g() : 255);
    RandomisePalette(fx.table(), g, 3);
}

// The wand with the per-pixel accessors: the 4-connected cells that are unmarked, not clear and closer
// to the seed's colour than the tolerance; the seed is marked whatever it holds.
void WandPerPixel(LayerTable& t, int sx, int sy, int tol) {
    Plaxon eng;
    const int w = t.rec[0].nWidth, h = t.rec[0].nHeight;
    std::uint8_t* mask = t.pSelMask;
    const QuadColor seed = eng.GetLayerPixelColor(t, 0, sx, sy);
    auto can = [&](int x, int y) {
        if (mask[y * w + x] != 0 || Plaxon::GetLayerTrans(t, 0, x, y) == 0) return false;
        const QuadColor c = eng.GetLayerPixelColor(t, 0, x, y);
        return std::abs(QuadRed(c) - QuadRed(seed)) + std::abs(QuadGreen(c) - QuadGreen(seed)) +
                   std::abs(QuadBlue(c) - QuadBlue(seed)) <
               tol;
    };
    std::vector<std::pair<int, int>> stack{{sx, sy}};
    mask[sy * w + sx] = 1;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        const std::pair<int, int> nb[] = {{x, y - 1}, {x - 1, y}, {x + 1, y}, {x, y + 1}};
        for (const auto& [nx, ny] : nb) {
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || !can(nx, ny)) continue;
            mask[ny * w + nx] = 1;
            stack.emplace_back(nx, ny);
        }
    }
}

TEST(FloodRows, MagicWandMatchesThePerPixelFormEverywhere) {
    std::mt19937 g(4242);
    for (const int depth : kSceneDepths)
        for (const int kind : kSlotZeroKinds)
            for (const bool premarked : {false, true})
                for (int round = 0; round < 6; ++round) {
                    const int w = 3 + static_cast<int>(g() % 29), h = 2 + static_cast<int>(g() % 17);
                    LayerTableFixture a(w, h, depth), b(w, h, depth);
                    MakeSlotZeroKind(a, kind);
                    MakeSlotZeroKind(b, kind);
                    std::mt19937 ga(g());
                    std::mt19937 gb = ga;
                    FillSlotZeroBlotchy(a, ga);
                    FillSlotZeroBlotchy(b, gb);
                    // The mask the wand adds to: empty, or cells already marked 1 or 2.
                    for (LayerTableFixture* f : {&a, &b}) std::memset(f->table().pSelMask, 0, w * h);
                    if (premarked)
                        for (int i = 0; i < w * h; ++i) {
                            const auto v = static_cast<std::uint8_t>(g() % 10 == 0 ? 1 + g() % 2 : 0);
                            a.table().pSelMask[i] = b.table().pSelMask[i] = v;
                        }
                    const int sx = static_cast<int>(g() % w), sy = static_cast<int>(g() % h);
                    // Every other round the tolerance is exactly the distance to some pixel's colour.
                    Plaxon eng;
                    int tol = static_cast<int>(g() % 70);
                    if (round % 2 == 1) {
                        const QuadColor s = eng.GetLayerPixelColor(a.table(), 0, sx, sy);
                        const QuadColor c = eng.GetLayerPixelColor(a.table(), 0, static_cast<int>(g() % w),
                                                                   static_cast<int>(g() % h));
                        tol = std::abs(QuadRed(c) - QuadRed(s)) + std::abs(QuadGreen(c) - QuadGreen(s)) +
                              std::abs(QuadBlue(c) - QuadBlue(s));
                    }
                    eng.FloodSelect(sx, sy, a.table(), 0, a.table().pSelMask, tol);
                    WandPerPixel(b.table(), sx, sy, tol);
                    ASSERT_EQ(std::string(reinterpret_cast<const char*>(a.table().pSelMask), w * h),
                              std::string(reinterpret_cast<const char*>(b.table().pSelMask), w * h))
                        << "depth " << depth << " kind " << kind << " round " << round << " tol " << tol;
                }
}

// The bucket fill with the per-pixel accessors, as it was written before the row forms.
void FillPerPixel(LayerTable& t, int sx, int sy, COLORREF colour, int tol, int feather) {
    Plaxon eng;
    const int w = t.rec[0].nWidth, h = t.rec[0].nHeight;
    std::vector<std::uint8_t> visited(static_cast<std::size_t>(w) * h);
    const QuadColor quad = Plaxon::ColorRefToQuad(colour);
    std::vector<PointI> stack{PointI{sx, sy}};
    while (!stack.empty()) {
        const PointI p = stack.back();
        stack.pop_back();
        if (!Plaxon::IsInsideLayer(t, 0, p.x, p.y)) continue;
        const QuadColor c = eng.GetLayerPixelColor(t, 0, p.x, p.y);
        const int a = Plaxon::GetLayerTrans(t, 0, p.x, p.y);
        if (feather <= 0) Plaxon::SetLayerTrans(t, 0, p.x, p.y, 255);
        eng.PaintDab(p.x, p.y, quad, 1, t, 0, true, feather);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = p.x + dx, ny = p.y + dy;
                if ((dx == 0 && dy == 0) || !Plaxon::IsInsideLayer(t, 0, nx, ny)) continue;
                if (visited[static_cast<std::size_t>(ny) * w + nx]) continue;
                const QuadColor c2 = eng.GetLayerPixelColor(t, 0, nx, ny);
                const int a2 = Plaxon::GetLayerTrans(t, 0, nx, ny);
                if (a2 != 0 && std::abs(a2 - a) + std::abs(QuadRed(c2) - QuadRed(c)) +
                                       std::abs(QuadGreen(c2) - QuadGreen(c)) +
                                       std::abs(QuadBlue(c2) - QuadBlue(c)) >=
                                   tol)
                    continue;
                stack.push_back(PointI{nx, ny});
                visited[static_cast<std::size_t>(ny) * w + nx] = 1;
            }
    }
}

TEST(FloodRows, BucketFillMatchesThePerPixelFormEverywhere) {
    std::mt19937 g(777);
    for (const int depth : kSceneDepths)
        for (const int kind : kSlotZeroKinds)
            for (const Selection sel : kSceneSelections)
                for (int round = 0; round < 4; ++round) {
                    const int w = 3 + static_cast<int>(g() % 29), h = 2 + static_cast<int>(g() % 17);
                    LayerTableFixture a(w, h, depth), b(w, h, depth);
                    MakeSlotZeroKind(a, kind);
                    MakeSlotZeroKind(b, kind);
                    std::mt19937 ga(g());
                    std::mt19937 gb = ga;
                    FillSlotZeroBlotchy(a, ga);
                    FillSlotZeroBlotchy(b, gb);
                    FillRandomWork(a, ga);
                    FillRandomWork(b, gb);
                    ApplySelection(a, sel, ga, w / 2 + 1, h / 2 + 1);
                    ApplySelection(b, sel, gb, w / 2 + 1, h / 2 + 1);
                    // Outside the layer too: the fill then does nothing.
                    const int sx = static_cast<int>(g() % (w + 1)), sy = static_cast<int>(g() % h);
                    const int tol = static_cast<int>(g() % 120);
                    const int feather = round % 2 == 0 ? 0 : static_cast<int>(1 + g() % 4);
                    const COLORREF colour = RGB(g() % 256, g() % 256, g() % 256);
                    Plaxon eng;
                    eng.FloodFillLayer(sx, sy, colour, a.table(), 0, tol, feather);
                    FillPerPixel(b.table(), sx, sy, colour, tol, feather);
                    ASSERT_EQ(SlotZeroBytes(a, true, true), SlotZeroBytes(b, true, true))
                        << "depth " << depth << " kind " << kind << " selection " << static_cast<int>(sel)
                        << " round " << round << " tol " << tol << " feather " << feather;
                    ASSERT_EQ(SlotZeroFlags(a), SlotZeroFlags(b));
                }
}

}  // namespace
