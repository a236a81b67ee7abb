// Noise removal (uniform windows, isolated pixels) and edge emphasis against plain transcriptions of their
// per-pixel rules on small layers of few colours (so windows match and pixels stand alone), at every canvas
// depth, on text layers, with and without a selection.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/filter_common.h"
#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

using namespace filters;

void PlainFill(Plaxon& e, LayerTable& table, int layer, int n, int d) {
    if (n < 2) n = 2;
    const LayerRecord& r = table.rec[layer];
    for (int x = 0; x < r.nWidth; ++x)
        for (int y = 0; y < r.nHeight; ++y) {
            if (Plaxon::GetLayerTrans(table, layer, x, y) == 0) continue;
            const QuadColor c0 = e.GetLayerPixelColor(table, layer, x, y);
            int matches = 0;
            std::int64_t target = static_cast<std::int64_t>(n) * d;
            for (int k = n; k >= 2; --k, target -= d) {
                if (!Plaxon::IsInsideLayer(table, layer, x + k - 1, y + k - 1)) continue;
                for (int t = 0; t < k; ++t) {
                    matches += ChannelDistance(e.GetLayerPixelColor(table, layer, x, y + t), c0) <= 50;
                    matches +=
                        ChannelDistance(e.GetLayerPixelColor(table, layer, x + k - 1, y + t), c0) <= 50;
                    matches += ChannelDistance(e.GetLayerPixelColor(table, layer, x + t, y), c0) <= 50;
                    matches +=
                        ChannelDistance(e.GetLayerPixelColor(table, layer, x + t, y + k - 1), c0) <= 50;
                }
                if (matches == target)
                    for (int j = 0; j < k; ++j)
                        for (int i = 0; i < k; ++i)
                            if (Plaxon::IsInsideLayer(table, layer, x + i, y + j))
                                e.PaintDab(x + i, y + j, c0, 1, table, layer, true, 0);
            }
        }
}

void PlainRepair(Plaxon& e, LayerTable& table, int layer) {
    const LayerRecord& r = table.rec[layer];
    static constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    for (int x = 0; x < r.nWidth; ++x)
        for (int y = 0; y < r.nHeight; ++y) {
            if (Plaxon::GetLayerTrans(table, layer, x, y) == 0) continue;
            const QuadColor c = e.GetLayerPixelColor(table, layer, x, y);
            int flags[8];
            for (int k = 0; k < 8; ++k) {
                const int px = x + kDx[k], py = y + kDy[k];
                if (!Plaxon::IsInsideLayer(table, layer, px, py) ||
                    Plaxon::GetLayerTrans(table, layer, px, py) == 0)
                    flags[k] = -1;
                else
                    flags[k] =
                        (e.GetLayerPixelColor(table, layer, px, py) & 0xFFFFFF) == (c & 0xFFFFFF) ? 1 : 0;
            }
            e.ApplyNeighbourPattern(table, layer, x, y, flags);
        }
}

void PlainEdge(Plaxon& e, LayerTable& table, int layer, int a, int b) {
    const LayerRecord& r = table.rec[layer];
    static constexpr int kDx[4] = {0, -1, 1, 0};
    static constexpr int kDy[4] = {-1, 0, 0, 1};
    const int cut = static_cast<int>(static_cast<float>(b) * 0.1f * static_cast<float>(a));
    for (int x = 0; x < r.nWidth; ++x)
        for (int y = 0; y < r.nHeight; ++y) {
            if (Plaxon::GetLayerTrans(table, layer, x, y) == 0) continue;
            const QuadColor c = e.GetLayerPixelColor(table, layer, x, y);
            int g = 0, counted = 0;
            for (int k = 0; k < 4; ++k) {
                const int px = x + kDx[k], py = y + kDy[k];
                if (Plaxon::GetLayerTrans(table, layer, px, py) == 0) continue;
                g += ChannelDistance(e.GetLayerPixelColor(table, layer, px, py), c);
                ++counted;
            }
            if (counted != 4) continue;
            g /= 4;
            if (g < a) continue;
            g -= cut;
            e.PaintDab(
                x, y,
                MakeQuad(Clamp255(QuadBlue(c) - g), Clamp255(QuadGreen(c) - g), Clamp255(QuadRed(c) - g)), 1,
                table, layer, true, 0);
        }
}

struct Scene {
    LayerTableFixture fx;
    Plaxon engine;
    Scene(int bpp, int kindOrShort, int selection, unsigned seed) : fx(21, 15, bpp) {
        std::mt19937 g(seed);
        LayerTable& t = fx.table();
        LayerRecord& r = fx.rec(0);
        MakeSlotZeroKind(fx, kindOrShort);
        // Few colours in blocks, with a scatter of other values: uniform windows and lone pixels.
        static constexpr std::uint8_t kValues[4] = {0, 20, 200, 0x33};
        for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = g() % 7 ? kValues[(i / 5) % 3] : kValues[g() % 4];
        for (int i = 0; i < r.nPlaneSize; ++i) r.pTrans[i] = static_cast<std::uint8_t>(g() % 9 ? 255 : 0);
        FillRandom(t.pWorkBits, t.nWorkSize, g);
        if (selection == 1)
            for (int i = 0; i < r.nPlaneSize; ++i) t.pSelMask[i] = static_cast<std::uint8_t>(g() % 4 != 0);
        if (selection == 2) {
            t.nSelW = 9;
            t.nSelH = 8;
        }
    }
    std::string Work() { return SlotZeroBytes(fx, false, false) + SlotZeroFlags(fx); }
};

TEST(NoiseAndEdge, MatchThePlainRulesAtEveryDepthAndSelection) {
    for (const int bpp : kSceneDepths)
        for (const int kind : kSlotZeroKinds)
            for (const int selection : {0, 1, 2})
                for (unsigned seed = 1; seed <= 3; ++seed) {
                    const std::string where = "bpp " + std::to_string(bpp) + " kind " + std::to_string(kind) +
                                              " selection " + std::to_string(selection) + " seed " +
                                              std::to_string(seed);
                    // Window sizes and match counts: the dialog's range, sizes beyond it, counts that
                    // no window meets.
                    for (const auto& [n, d] :
                         {std::pair{1, 1}, std::pair{3, 1}, std::pair{5, 1}, std::pair{15, 1},
                          std::pair{16, 1}, std::pair{2, 4}, std::pair{3, 2}, std::pair{5, 4},
                          std::pair{4, 3}, std::pair{5, 0}, std::pair{3, -2}, std::pair{5, 1000}}) {
                        Scene fast(bpp, kind, selection, seed);
                        Scene plain(bpp, kind, selection, seed);
                        fast.engine.FillUniformWindows(fast.fx.table(), 0, n, d);
                        PlainFill(plain.engine, plain.fx.table(), 0, n, d);
                        EXPECT_TRUE(fast.Work() == plain.Work())
                            << "fill n " << n << " d " << d << " " << where;
                    }
                    {
                        Scene fast(bpp, kind, selection, seed);
                        Scene plain(bpp, kind, selection, seed);
                        fast.engine.RepairIsolatedPixels(fast.fx.table(), 0);
                        PlainRepair(plain.engine, plain.fx.table(), 0);
                        EXPECT_TRUE(fast.Work() == plain.Work()) << "repair " << where;
                    }
                    // Thresholds and strengths: the dialog's range, a cut that brightens (strength above
                    // 10) or darkens past black, thresholds no pixel reaches.
                    for (const auto& [a, b] : {std::pair{0, 7}, std::pair{10, 7}, std::pair{60, 7},
                                               std::pair{99, 10}, std::pair{1, 1}, std::pair{30, 100},
                                               std::pair{5, -300}, std::pair{255, 1}, std::pair{300, 2}}) {
                        Scene fast(bpp, kind, selection, seed);
                        Scene plain(bpp, kind, selection, seed);
                        fast.engine.FilterEdgeEnhance(fast.fx.table(), 0, a, b);
                        PlainEdge(plain.engine, plain.fx.table(), 0, a, b);
                        EXPECT_TRUE(fast.Work() == plain.Work())
                            << "edge a " << a << " b " << b << " " << where;
                    }
                }
}

// Edge emphasis on layers large enough to be split over cores: random pixels with holes, a selection,
// odd sizes, a measurement layer, indexed canvases with random palettes (packed depths share bytes between
// neighbouring columns) and text layers.
TEST(NoiseAndEdge, EdgeRowsOverCoresGiveThePlainBytes) {
    constexpr int kText = static_cast<int>(kLayerText);
    for (const auto& [w, h, bpp, kind, a, b] :
         {std::tuple{320, 240, 24, 0, 20, 5}, std::tuple{333, 211, 24, 0, 0, 1},
          std::tuple{257, 263, 24, 0, 60, 10},
          std::tuple{301, 229, 24, static_cast<int>(kLayerMeasure), 15, 3}, std::tuple{301, 227, 8, 0, 20, 5},
          std::tuple{263, 257, 8, static_cast<int>(kLayerImage), 0, 1}, std::tuple{259, 253, 4, 0, 10, 3},
          std::tuple{261, 255, 1, 0, 0, 1}, std::tuple{311, 223, 24, kText, 20, 5},
          std::tuple{257, 259, 8, kText, 0, 1}}) {
        LayerTableFixture fa(w, h, bpp);
        LayerTableFixture fb(w, h, bpp);
        MakeSlotZeroKind(fa, kind);
        MakeSlotZeroKind(fb, kind);
        std::mt19937 g(static_cast<unsigned>(w + a));
        RandomisePalette(fa.table(), g);
        for (int i = 0; i < fa.table().nPalColors; ++i) fb.table().pPalette[i] = fa.table().pPalette[i];
        for (int i = 0; i < fa.rec(0).nBitsSize; ++i)
            fa.rec(0).pBits[i] = fb.rec(0).pBits[i] = static_cast<std::uint8_t>(g());
        for (int i = 0; i < fa.rec(0).nPlaneSize; ++i) {
            fa.rec(0).pTrans[i] = fb.rec(0).pTrans[i] = static_cast<std::uint8_t>(g() % 13 ? g() | 1 : 0);
            fa.table().pSelMask[i] = fb.table().pSelMask[i] = static_cast<std::uint8_t>(g() % 6 != 0);
        }
        Plaxon ea;
        Plaxon eb;
        ea.FilterEdgeEnhance(fa.table(), 0, a, b);
        PlainEdge(eb, fb.table(), 0, a, b);
        const std::string where = std::to_string(w) + " x " + std::to_string(h) + " bpp " +
                                  std::to_string(bpp) + " kind " + std::to_string(kind);
        EXPECT_TRUE(SlotZeroBytes(fa, false, false) + SlotZeroFlags(fa) ==
                    SlotZeroBytes(fb, false, false) + SlotZeroFlags(fb))
            << where;
    }
}

}  // namespace

namespace {

// Noise removal on layers large enough for the windows and the repair to be split over cores by bands,
// packed indexed depths included (a byte holds several pixels of neighbouring columns).
TEST(NoiseAndEdge, NoiseBandsOverCoresGiveThePlainBytes) {
    // Scattered few colours, and a smooth picture in which nearly every pixel starts windows of every size
    // that overlap many others.
    for (const bool smooth : {false, true})
        for (const int bpp : kSceneDepths)
            for (const auto& [n, d, text] : {std::tuple{5, 1, false}, std::tuple{5, 4, false},
                                             std::tuple{3, 2, false}, std::tuple{5, 4, true}}) {
                LayerTableFixture a(333, 211, bpp);
                LayerTableFixture b(333, 211, bpp);
                if (text) {
                    MakeSlotZeroKind(a, kLayerText);
                    MakeSlotZeroKind(b, kLayerText);
                }
                std::mt19937 g(static_cast<unsigned>(bpp));
                static constexpr std::uint8_t kValues[4] = {0, 20, 200, 0x33};
                const LayerRecord& r = a.rec(0);
                for (int i = 0; i < r.nBitsSize; ++i) {
                    const int x = (i % r.nRowSize) / 3, y = i / r.nRowSize;
                    a.rec(0).pBits[i] = b.rec(0).pBits[i] =
                        smooth ? static_cast<std::uint8_t>((x * 3 + y * 2 + i % 3 * 40 + g() % 9) & 0xFF)
                               : (g() % 7 ? kValues[(i / 5) % 3] : kValues[g() % 4]);
                }
                for (int i = 0; i < r.nPlaneSize; ++i)
                    a.table().pSelMask[i] = b.table().pSelMask[i] = static_cast<std::uint8_t>(g() % 5 != 0);
                Plaxon ea;
                Plaxon eb;
                ea.FilterRemoveNoise(a.table(), 0, n, d);
                PlainFill(eb, b.table(), 0, n, d);
                PlainRepair(eb, b.table(), 0);
                const std::string where = "smooth " + std::to_string(smooth) + " bpp " + std::to_string(bpp) +
                                          " n " + std::to_string(n) + " d " + std::to_string(d) +
                                          (text ? " text" : "");
                EXPECT_EQ(std::memcmp(a.table().pWorkBits, b.table().pWorkBits,
                                      static_cast<std::size_t>(r.nBitsSize)),
                          0)
                    << where;
                EXPECT_EQ(std::memcmp(a.table().pWorkTrans, b.table().pWorkTrans,
                                      static_cast<std::size_t>(r.nPlaneSize)),
                          0)
                    << where;
                EXPECT_EQ(a.rec(0).bPainted, b.rec(0).bPainted) << where;
                EXPECT_EQ(a.table().bPlaneChanged, b.table().bPlaneChanged) << where;
            }
}

}  // namespace

namespace {

// PlainFill with the committed colours read once through the accessor, for layers too large to read a
// window's border through it pixel by pixel: the same rule, the same dabs.
void PlainFillReadOnce(Plaxon& e, LayerTable& table, int layer, int n, int d) {
    if (n < 2) n = 2;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    std::vector<QuadColor> colour(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            colour[static_cast<std::size_t>(y) * w + x] = e.GetLayerPixelColor(table, layer, x, y);
    auto at = [&](int x, int y) { return colour[static_cast<std::size_t>(y) * w + x]; };
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            if (Plaxon::GetLayerTrans(table, layer, x, y) == 0) continue;
            const QuadColor c0 = at(x, y);
            int matches = 0;
            std::int64_t target = static_cast<std::int64_t>(n) * d;
            for (int k = n; k >= 2; --k, target -= d) {
                if (x + k - 1 >= w || y + k - 1 >= h) continue;
                for (int t = 0; t < k; ++t) {
                    matches += ChannelDistance(at(x, y + t), c0) <= 50;
                    matches += ChannelDistance(at(x + k - 1, y + t), c0) <= 50;
                    matches += ChannelDistance(at(x + t, y), c0) <= 50;
                    matches += ChannelDistance(at(x + t, y + k - 1), c0) <= 50;
                }
                if (matches == target)
                    for (int j = 0; j < k; ++j)
                        for (int i = 0; i < k; ++i) e.PaintDab(x + i, y + j, c0, 1, table, layer, true, 0);
            }
        }
}

// Slot 0 of `fx`: few colours in blocks with a scatter of others, or a smooth ramp with a fine grain (nearly
// every pixel starts windows of many sizes), a few holes, a random work image and a selection (0 all, 1 a
// random scatter, 2 a mask smaller than the layer).
void FillWindowScene(LayerTableFixture& fx, int kind, bool smooth, int selection, unsigned seed) {
    MakeSlotZeroKind(fx, kind);
    std::mt19937 g(seed);
    LayerTable& t = fx.table();
    LayerRecord& r = fx.rec(0);
    RandomisePalette(t, g, 4);
    static constexpr std::uint8_t kValues[4] = {0, 20, 200, 0x33};
    for (int i = 0; i < r.nBitsSize; ++i) {
        const int x = (i % r.nRowSize) / 3, y = i / r.nRowSize;
        r.pBits[i] = smooth ? static_cast<std::uint8_t>((x * 3 + y * 2 + i % 3 * 40 + g() % 9) & 0xFF)
                            : (g() % 7 ? kValues[(i / 5) % 3] : kValues[g() % 4]);
    }
    for (int i = 0; i < r.nPlaneSize; ++i) r.pTrans[i] = static_cast<std::uint8_t>(g() % 11 ? 255 : 0);
    FillRandom(t.pWorkBits, t.nWorkSize, g);
    if (selection == 1)
        for (int i = 0; i < r.nPlaneSize; ++i) t.pSelMask[i] = static_cast<std::uint8_t>(g() % 4 != 0);
    if (selection == 2) {
        t.nSelW = r.nWidth / 2 + 1;
        t.nSelH = r.nHeight / 2;
    }
}

// Windows around and above the largest size found for whole rows at once, and far above: sizes that fit the
// layer or not, match counts met at once, later, never (d = 0 matches empty borders; d < 0 and counts beyond
// any border never), on every depth and kind.
TEST(NoiseAndEdge, WideWindowsMatchThePlainRule) {
    for (const auto& [w, h] : {std::pair{23, 19}, std::pair{37, 29}})
        for (const int bpp : kSceneDepths)
            for (const int kind : kSlotZeroKinds)
                for (const int selection : {0, 1, 2})
                    for (const bool smooth : {false, true})
                        for (const auto& [n, d] :
                             {std::pair{14, 1}, std::pair{15, 4}, std::pair{16, 0}, std::pair{16, 1},
                              std::pair{17, 4}, std::pair{19, 2}, std::pair{24, 1}, std::pair{31, 4},
                              std::pair{17, -1}, std::pair{20, 1000}, std::pair{255, 1}, std::pair{256, 1}}) {
                            // The larger size on fewer formats, the smooth scene on half the selections.
                            if (w == 37 &&
                                (bpp == 4 || bpp == 1 || selection == 2 || kind == kMeasureShortPlanes ||
                                 kind == static_cast<int>(kLayerImage)))
                                continue;
                            if (w == 23 && smooth != (selection == 1)) continue;
                            const unsigned seed = static_cast<unsigned>(w + bpp * 3 + kind * 7 + selection);
                            LayerTableFixture a(w, h, bpp), b(w, h, bpp);
                            FillWindowScene(a, kind, smooth, selection, seed);
                            FillWindowScene(b, kind, smooth, selection, seed);
                            Plaxon ea, eb;
                            ea.FillUniformWindows(a.table(), 0, n, d);
                            PlainFillReadOnce(eb, b.table(), 0, n, d);
                            EXPECT_TRUE(SlotZeroBytes(a, false, false) + SlotZeroFlags(a) ==
                                        SlotZeroBytes(b, false, false) + SlotZeroFlags(b))
                                << w << "x" << h << " bpp " << bpp << " kind " << kind << " selection "
                                << selection << " smooth " << smooth << " n " << n << " d " << d;
                        }
}

// Windows above 127 pixels, whose borders hold more matches than a byte counts.
TEST(NoiseAndEdge, WindowsAboveAByteOfMatchesMatchThePlainRule) {
    for (const auto& [n, d] : {std::pair{128, 4}, std::pair{135, 1}, std::pair{200, 4}}) {
        LayerTableFixture a(141, 133, 24), b(141, 133, 24);
        for (LayerTableFixture* fx : {&a, &b}) {
            FillWindowScene(*fx, 0, false, 1, static_cast<unsigned>(n));
            // A plain colour with a fine grain around a patch of the scene in the middle, so that the largest
            // windows match (every border pixel within 50) and smaller ones over the patch do not; windows
            // start only from the corner and a scatter of pixels (the plain rule paints each).
            LayerRecord& r = fx->rec(0);
            for (int y = 0; y < r.nHeight; ++y)
                for (int x = 0; x < r.nWidth; ++x) {
                    if (!((x < 9 && y < 5) || (x * 7 + y * 3) % 61 == 0)) r.pTrans[y * r.nWidth + x] = 0;
                    if (x >= 40 && x < 80 && y >= 40 && y < 80) continue;
                    std::uint8_t* p = r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * x;
                    p[0] = static_cast<std::uint8_t>(90 + (x + y) % 5);
                    p[1] = 40;
                    p[2] = static_cast<std::uint8_t>(200 - y % 3);
                }
        }
        Plaxon ea, eb;
        ea.FillUniformWindows(a.table(), 0, n, d);
        PlainFillReadOnce(eb, b.table(), 0, n, d);
        EXPECT_TRUE(SlotZeroBytes(a, false, false) + SlotZeroFlags(a) ==
                    SlotZeroBytes(b, false, false) + SlotZeroFlags(b))
            << "n " << n << " d " << d;
    }
}

// Wide windows on layers large enough for the rows to be split over cores, then the whole removal.
TEST(NoiseAndEdge, WideWindowsOverCoresGiveThePlainBytes) {
    constexpr int kText = static_cast<int>(kLayerText);
    constexpr int kImage = static_cast<int>(kLayerImage);
    constexpr int kMeasure = static_cast<int>(kLayerMeasure);
    struct Case {
        bool smooth;
        int bpp, kind, selection, n, d;
    };
    for (const Case& c :
         {Case{false, 24, 0, 1, 16, 4}, Case{true, 24, 0, 1, 21, 1}, Case{true, 24, 0, 0, 16, 4},
          Case{false, 8, kImage, 0, 21, 1}, Case{true, 8, kImage, 2, 17, 0}, Case{false, 1, 0, 2, 16, 4},
          Case{true, 24, kText, 1, 16, 4}, Case{false, 4, kMeasure, 1, 21, 1}}) {
        LayerTableFixture a(263, 251, c.bpp), b(263, 251, c.bpp);
        const unsigned seed = static_cast<unsigned>(c.bpp * 5 + c.kind + c.n);
        FillWindowScene(a, c.kind, c.smooth, c.selection, seed);
        FillWindowScene(b, c.kind, c.smooth, c.selection, seed);
        Plaxon ea, eb;
        ea.FilterRemoveNoise(a.table(), 0, c.n, c.d);
        PlainFillReadOnce(eb, b.table(), 0, c.n, c.d);
        PlainRepair(eb, b.table(), 0);
        EXPECT_TRUE(SlotZeroBytes(a, false, false) + SlotZeroFlags(a) ==
                    SlotZeroBytes(b, false, false) + SlotZeroFlags(b))
            << "smooth " << c.smooth << " bpp " << c.bpp << " kind " << c.kind << " n " << c.n << " d "
            << c.d;
    }
}

}  // namespace
