// The magic wand and the bucket fill on row pointers against their per-pixel form (kept here as the
// reference) on small random layers: every canvas depth, every layer kind, with and without a selection.
#include <gtest/gtest.h>

#include <algorithm>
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
    // The levels are 0, 9 and 18, so on colour bytes a single channel step costs 9 or 18 and small
    // tolerances can fall on either side of it.
    for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(g() % 3 * 9);
    // About one pixel in nine is fully clear; of the rest a quarter get a random opacity and the
    // others 255. The number of draws depends on the values drawn, so two layers come out alike
    // only if their generators start in the same state.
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
    // Measures from the seed's colour, not from the neighbour the cell was reached from, so a
    // gradual ramp does stop the wand. Any nonzero mask value, 1 or 2, acts as a wall. With
    // tolerance 20 a cell differing by 9 in two channels (18) joins, and one differing by 9 in all
    // three (27) does not.
    auto can = [&](int x, int y) {
        if (mask[y * w + x] != 0 || Plaxon::GetLayerTrans(t, 0, x, y) == 0) return false;
        const QuadColor c = eng.GetLayerPixelColor(t, 0, x, y);
        return std::abs(QuadRed(c) - QuadRed(seed)) + std::abs(QuadGreen(c) - QuadGreen(seed)) +
                   std::abs(QuadBlue(c) - QuadBlue(seed)) <
               tol;
    };
    std::vector<std::pair<int, int>> stack{{sx, sy}};
    // The seed skips the test above, so tolerance 0 still marks exactly one cell, even when that
    // cell is clear or already marked.
    mask[sy * w + sx] = 1;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        const std::pair<int, int> nb[] = {{x, y - 1}, {x - 1, y}, {x + 1, y}, {x, y + 1}};
        for (const auto& [nx, ny] : nb) {
            // The bounds come first because the test indexes the mask. Marking a cell as it is
            // pushed keeps it from being pushed twice.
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
                    // Widths run from 3 to 31 and heights from 2 to 18.
                    const int w = 3 + static_cast<int>(g() % 29), h = 2 + static_cast<int>(g() % 17);
                    LayerTableFixture a(w, h, depth), b(w, h, depth);
                    MakeSlotZeroKind(a, kind);
                    MakeSlotZeroKind(b, kind);
                    std::mt19937 ga(g());
                    // The copy gives both fixtures the same random stream, so the two layers are
                    // equal before the wand and the reference run on them.
                    std::mt19937 gb = ga;
                    FillSlotZeroBlotchy(a, ga);
                    FillSlotZeroBlotchy(b, gb);
                    // The mask the wand adds to: empty, or cells already marked 1 or 2.
                    for (LayerTableFixture* f : {&a, &b}) std::memset(f->table().pSelMask, 0, w * h);
                    if (premarked)
                        for (int i = 0; i < w * h; ++i) {
                            // About one cell in ten starts marked, half of those with 1 and half
                            // with 2. Both masks take the same value, and the wand must neither
                            // cross such cells nor change them.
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
                        // Cells at exactly this distance must stay out, which would tell a strict
                        // comparison from one that admits equality. If the chosen pixel has the
                        // seed's colour, the tolerance is 0.
                        tol = std::abs(QuadRed(c) - QuadRed(s)) + std::abs(QuadGreen(c) - QuadGreen(s)) +
                              std::abs(QuadBlue(c) - QuadBlue(s));
                    }
                    eng.FloodSelect(sx, sy, a.table(), 0, a.table().pSelMask, tol);
                    WandPerPixel(b.table(), sx, sy, tol);
                    // The strings are built with an explicit length, so the zero bytes of the mask
                    // are compared too instead of ending the text.
                    ASSERT_EQ(std::string(reinterpret_cast<const char*>(a.table().pSelMask), w * h),
                              std::string(reinterpret_cast<const char*>(b.table().pSelMask), w * h))
                        << "depth " << depth << " kind " << kind << " round " << round << " tol " << tol;
                }
}

// The bucket fill with the per-pixel accessors, as it was written before the row forms.
void FillPerPixel(LayerTable& t, int sx, int sy, COLORREF colour, int tol, int feather) {
    Plaxon eng;
    const int w = t.rec[0].nWidth, h = t.rec[0].nHeight;
    // The seed is not marked here, so a neighbour may accept it once more. Every other pixel
    // enters the stack at most once, which bounds the loop.
    std::vector<std::uint8_t> visited(static_cast<std::size_t>(w) * h);
    const QuadColor quad = Plaxon::ColorRefToQuad(colour);
    std::vector<PointI> stack{PointI{sx, sy}};
    while (!stack.empty()) {
        const PointI p = stack.back();
        stack.pop_back();
        // Only the seed can fail this, since neighbours are checked before they are pushed. A seed
        // outside the layer therefore ends the fill with nothing written.
        if (!Plaxon::IsInsideLayer(t, 0, p.x, p.y)) continue;
        // Colour and opacity are taken before the two writes below, because neighbours are
        // compared with what the pixel held when it was popped. Read afterwards, the new opacity,
        // and the new colour when the work image is the layer itself, would change which
        // neighbours join.
        const QuadColor c = eng.GetLayerPixelColor(t, 0, p.x, p.y);
        const int a = Plaxon::GetLayerTrans(t, 0, p.x, p.y);
        // Later visits see 255 here instead of the old opacity. A seed of opacity 250 beside a
        // pixel of 252 with the same colour is then met again at distance 3, not 2.
        if (feather <= 0) Plaxon::SetLayerTrans(t, 0, p.x, p.y, 255);
        eng.PaintDab(p.x, p.y, quad, 1, t, 0, true, feather);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = p.x + dx, ny = p.y + dy;
                if ((dx == 0 && dy == 0) || !Plaxon::IsInsideLayer(t, 0, nx, ny)) continue;
                if (visited[static_cast<std::size_t>(ny) * w + nx]) continue;
                const QuadColor c2 = eng.GetLayerPixelColor(t, 0, nx, ny);
                const int a2 = Plaxon::GetLayerTrans(t, 0, nx, ny);
                // A fully clear neighbour joins at any tolerance. Otherwise opacity counts like a
                // fourth channel: 5 in opacity and 2 in blue make 7, which tolerance 8 admits and
                // 7 does not.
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
                    // From here on each setup step is run for both fixtures with generators in
                    // equal states. A step added for one and not the other would shift its stream
                    // and make the layers differ before any fill.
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
                    // Even rounds fill without a feather, so the layer's own opacity is written
                    // too; odd rounds use a radius of 1 to 4.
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

// The pictures a true-colour fill walks differently: noise of few colours, many small regions, one huge
// region with a few stray pixels, a maze of one-pixel corridors, ramps whose steps sit around the
// tolerance, and partly clear pixels beside opaque ones of the same colour (the seed then reaches back
// to itself through the opacity it was given).
enum class FillScene { kBlotchy, kSmallRegions, kHugeRegion, kMaze, kRamps, kHalfClear };
constexpr FillScene kFillScenes[] = {FillScene::kBlotchy, FillScene::kSmallRegions, FillScene::kHugeRegion,
                                     FillScene::kMaze,    FillScene::kRamps,        FillScene::kHalfClear};

// Writes three bytes a pixel, or one for a text layer, so it suits the true-colour depth only.
// Equal generators give equal pictures.
void PaintFillScene(LayerTableFixture& fx, FillScene scene, std::mt19937& g) {
    LayerRecord& r = fx.rec(0);
    const int w = r.nWidth, h = r.nHeight;
    // A text layer holds one coverage byte a pixel: the blue value stands for it.
    const bool text = r.nKind == kLayerText;
    // Colour arguments come in memory order, blue first. On a text layer green and red are
    // dropped, but the opacity is still stored.
    auto put = [&](int x, int y, int b, int gr, int rd, int a) {
        r.pTrans[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(a);
        if (text) {
            r.pBits[static_cast<std::size_t>(y) * r.nRowSize + x] = static_cast<std::uint8_t>(b);
            return;
        }
        std::uint8_t* c =
            r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
        c[0] = static_cast<std::uint8_t>(b);
        c[1] = static_cast<std::uint8_t>(gr);
        c[2] = static_cast<std::uint8_t>(rd);
    };
    switch (scene) {
        case FillScene::kBlotchy:
            FillSlotZeroBlotchy(fx, g);
            break;
        case FillScene::kSmallRegions: {
            const int cell = 1 + static_cast<int>(g() % 3);
            // The extra column and row hold the partial cells at the edge: a width of 17 with
            // cells of 3 gives 17 / 3 + 1 = 6 columns, and x = 16 falls in column 5.
            std::vector<int> colours(static_cast<std::size_t>((w / cell + 1) * (h / cell + 1)));
            for (int& c : colours) c = static_cast<int>(g() % 4);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int c = colours[static_cast<std::size_t>(y / cell * (w / cell + 1) + x / cell)];
                    // Neighbouring colour numbers differ by 40 in blue and 30 in red, 70 together,
                    // so on a colour layer the random tolerances below 40 never join two different
                    // cells. Cells that drew the same number do merge.
                    put(x, y, c * 40, 10, 200 - c * 30, 255);
                }
            break;
        }
        case FillScene::kHugeRegion:
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // About one pixel in 40 is a stray. Half of them are clear and join at any
                    // tolerance; the opaque ones differ by 90 in blue and stay as holes unless the
                    // tolerance is larger.
                    const bool stray = g() % 40 == 0;
                    put(x, y, stray ? 0 : 90, 91, 92, stray ? static_cast<int>(g() % 2 * 255) : 255);
                }
            break;
        case FillScene::kMaze: {
            // Walls everywhere, then corridors carved by a random walk of the cells at even positions.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) put(x, y, 0, 0, 0, 255);
            std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * h);
            std::vector<std::pair<int, int>> path{{0, 0}};
            seen[0] = 1;
            put(0, 0, 250, 250, 250, 255);
            while (!path.empty()) {
                const auto [cx, cy] = path.back();
                // Collects the unvisited cells two steps away, at most one for each direction, so
                // four places are enough.
                std::pair<int, int> next[4];
                int n = 0;
                const int d[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
                for (const auto& s : d) {
                    const int nx = cx + s[0], ny = cy + s[1];
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h &&
                        !seen[static_cast<std::size_t>(ny) * w + nx])
                        next[n++] = {nx, ny};
                }
                // At a dead end the walk steps back along its path. It finishes once it has backed
                // out of the start, when every cell at an even position has been reached.
                if (n == 0) {
                    path.pop_back();
                    continue;
                }
                const auto [nx, ny] = next[g() % n];
                seen[static_cast<std::size_t>(ny) * w + nx] = 1;
                // Opens the wall between the two cells: from x = 2 to x = 4 that is x = 3.
                // Openings that touch at a corner always belong to the same cell, so the fill's
                // diagonal steps find no short cut through the walls.
                put((cx + nx) / 2, (cy + ny) / 2, 250, 250, 250, 255);
                put(nx, ny, 250, 250, 250, 255);
                path.emplace_back(nx, ny);
            }
            break;
        }
        // A step in x changes blue by 7 and green by 2, a step in y blue by 3 and red by 5, and
        // opacity adds 1 or 2. From (0,0) to (1,0) that is 7 + 2 + 1 = 10, so tolerance 10 stops
        // and 11 passes. Where a channel wraps at 256 the step becomes a cliff.
        case FillScene::kRamps:
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    put(x, y, (x * 7 + y * 3) % 256, (x * 2) % 256, (y * 5) % 256, 255 - (x + y) % 3);
            break;
        case FillScene::kHalfClear:
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int v = static_cast<int>(g() % 3);
                    // Neighbours differ by at most 2 in blue and 5 in opacity, so the small
                    // tolerances decide on opacity as much as on colour.
                    put(x, y, 60 + v, 60, 60, g() % 2 == 0 ? 255 : static_cast<int>(250 + g() % 6));
                }
            break;
    }
}

// Makes the work image the layer's own buffers (as a command writing the layer in place does), and gives
// the fixture its own back before it frees them.
class WorkIsLayer {
  public:
    // The fixture's pointers are saved before the early return, so the destructor can put them
    // back whether or not they were replaced.
    WorkIsLayer(LayerTableFixture& fx, bool on)
        : fx_(fx), bits_(fx.table().pWorkBits), trans_(fx.table().pWorkTrans) {
        if (!on) return;
        fx.table().pWorkBits = fx.rec(0).pBits;
        fx.table().pWorkTrans = fx.rec(0).pTrans;
    }
    ~WorkIsLayer() {
        fx_.table().pWorkBits = bits_;
        fx_.table().pWorkTrans = trans_;
    }

  private:
    // Held by reference, so the fixture must outlive this object.
    LayerTableFixture& fx_;
    std::uint8_t* bits_;
    std::uint8_t* trans_;
};

TEST(FloodRows, TrueColourFillMatchesThePerPixelFormOnEveryScene) {
    std::mt19937 g(9091);
    // Single pixels, single columns and single rows leave some or all neighbours outside the
    // layer; the long shapes give long runs in one direction.
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 13}, {17, 1}, {37, 23}, {64, 9}, {9, 64}};
    for (const FillScene scene : kFillScenes)
        for (const auto& [w, h] : sizes)
            for (const int kind : kSlotZeroKinds)
                for (const Selection sel : kSceneSelections)
                    for (const bool inPlace : {false, true})
                        for (int round = 0; round < 5; ++round) {
                            LayerTableFixture a(w, h), b(w, h);
                            MakeSlotZeroKind(a, kind);
                            MakeSlotZeroKind(b, kind);
                            std::mt19937 ga(g());
                            std::mt19937 gb = ga;
                            PaintFillScene(a, scene, ga);
                            PaintFillScene(b, scene, gb);
                            FillRandomWork(a, ga);
                            FillRandomWork(b, gb);
                            ApplySelection(a, sel, ga, w / 2 + 1, h / 2 + 1);
                            ApplySelection(b, sel, gb, w / 2 + 1, h / 2 + 1);
                            // This comes after the random work and the selection: made earlier,
                            // the random work would overwrite the scene just painted. Being
                            // declared after the fixtures, the two objects are destroyed before
                            // them, also when an assertion leaves the test early.
                            const WorkIsLayer aliasA(a, inPlace), aliasB(b, inPlace);
                            Plaxon eng;
                            const int sx = static_cast<int>(g() % w), sy = static_cast<int>(g() % h);
                            // Tolerances: none, one, the exact distance from the seed to a neighbour,
                            // a random one and one that takes everything.
                            int tol = 0;
                            switch (round) {
                                case 0:
                                    tol = 0;
                                    break;
                                case 1:
                                    tol = 1;
                                    break;
                                case 2: {
                                    // The neighbour is one column right and one row down, held
                                    // inside the layer. In the last column of row 0 it is the seed
                                    // itself, and the tolerance becomes 0.
                                    const int nx = std::min(w - 1, sx + 1), ny = std::max(0, sy - 1);
                                    const QuadColor s = eng.GetLayerPixelColor(a.table(), 0, sx, sy);
                                    const QuadColor c = eng.GetLayerPixelColor(a.table(), 0, nx, ny);
                                    // Opacity is part of the sum because the fill counts it, so an
                                    // opaque neighbour lies exactly on the limit and is refused
                                    // when compared directly with the seed.
                                    tol = std::abs(QuadRed(c) - QuadRed(s)) +
                                          std::abs(QuadGreen(c) - QuadGreen(s)) +
                                          std::abs(QuadBlue(c) - QuadBlue(s)) +
                                          std::abs(Plaxon::GetLayerTrans(a.table(), 0, nx, ny) -
                                                   Plaxon::GetLayerTrans(a.table(), 0, sx, sy));
                                    break;
                                }
                                case 3:
                                    tol = static_cast<int>(g() % 40);
                                    break;
                                default:
                                    // Four channels can differ by at most 4 x 255 = 1020, so
                                    // nothing stops this fill.
                                    tol = 2000;
                                    break;
                            }
                            // About one case in three has a feather, with a radius of 1 to 3.
                            const int feather = g() % 3 == 0 ? static_cast<int>(1 + g() % 3) : 0;
                            // The layer's own colour at the seed now and then, so that the written seed
                            // can be reached again.
                            const QuadColor seedColour = eng.GetLayerPixelColor(a.table(), 0, sx, sy);
                            const COLORREF colour =
                                g() % 2 == 0
                                    ? RGB(QuadRed(seedColour), QuadGreen(seedColour), QuadBlue(seedColour))
                                    : RGB(g() % 256, g() % 256, g() % 256);
                            eng.FloodFillLayer(sx, sy, colour, a.table(), 0, tol, feather);
                            FillPerPixel(b.table(), sx, sy, colour, tol, feather);
                            ASSERT_EQ(SlotZeroBytes(a, true, true), SlotZeroBytes(b, true, true))
                                << "scene " << static_cast<int>(scene) << " size " << w << "x" << h
                                << " kind " << kind << " selection " << static_cast<int>(sel) << " in place "
                                << inPlace << " round " << round << " tol " << tol << " feather " << feather
                                << " seed " << sx << "," << sy;
                            ASSERT_EQ(SlotZeroFlags(a), SlotZeroFlags(b));
                        }
}

}  // namespace
