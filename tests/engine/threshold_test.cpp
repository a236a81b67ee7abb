// The threshold filter's row kernels against a plain transcription of the per-pixel rule (a one-pixel dab
// of black or white into the work image, then the layer's own transparency; the diffusion also spreads
// its error into the layer) on small random layers: every canvas depth, image, text and measurement
// layers, with every kind of selection.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/filter_common.h"
#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

using namespace filters;

constexpr QuadColor kBlack = MakeQuad(0, 0, 0);
constexpr QuadColor kWhite = MakeQuad(255, 255, 255);

template <class Decide>
void PlainThreshold(Plaxon& engine, LayerTable& table, int layer, Decide black) {
    const LayerRecord& r = table.rec[layer];
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const int g = Grey(engine.GetLayerPixelColor(table, layer, x, y));
            engine.PaintDab(x, y, black(g, x, y) ? kBlack : kWhite, 1, table, layer, true, 0);
            Plaxon::SetWorkTrans(table, layer, x, y, Plaxon::GetLayerTrans(table, layer, x, y), true);
        }
}

void PlainLevel(Plaxon& engine, LayerTable& table, int layer, int level) {
    PlainThreshold(engine, table, layer, [level](int g, int, int) { return g > level; });
}

void PlainOrdered(Plaxon& engine, LayerTable& table, int layer, int level) {
    static constexpr int kMatrix[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    const int divisor = 2 * level + 100;
    PlainThreshold(engine, table, layer, [divisor](int g, int x, int y) {
        const int v = g * 16 / divisor;
        return v / 16 >= 1 || kMatrix[(x % 4) + 4 * (y % 4)] < v % 16;
    });
}

// The diffusion's per-pixel rule: a one-pixel dab, the error spread into the layer's own pixels through
// the per-pixel layer writer (keeping the layer's transparency), then the pixel's own transparency.
void PlainDiffusion(Plaxon& engine, LayerTable& table, int layer, int level) {
    const LayerRecord& r = table.rec[layer];
    static constexpr int kDx[4] = {1, -1, 0, 1};
    static constexpr int kDy[4] = {0, 1, 1, 1};
    static constexpr int kWeight[4] = {7, 3, 5, 1};
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const int e = Grey(engine.GetLayerPixelColor(table, layer, x, y));
            const int err = e > level ? e - 255 : e;
            engine.PaintDab(x, y, e > level ? kWhite : kBlack, 1, table, layer, true, 0);
            for (int k = 0; k < 4; ++k) {
                const int px = x + kDx[k], py = y + kDy[k];
                if (!Plaxon::IsInsideLayer(table, layer, px, py)) continue;
                const int v =
                    Clamp255(Grey(engine.GetLayerPixelColor(table, layer, px, py)) + (err * kWeight[k]) / 16);
                const int keep = Plaxon::GetLayerTrans(table, layer, px, py);
                Plaxon::PaintLayerPixel(px, py, GreyQuad(v), table, layer);
                Plaxon::SetLayerTrans(table, layer, px, py, keep);
            }
            Plaxon::SetWorkTrans(table, layer, x, y, Plaxon::GetLayerTrans(table, layer, x, y), true);
        }
}

// A layer of random pixels, a work image of other random bytes (so every written byte shows) and the
// selection; a measurement layer gets its touched plane.
struct Scene {
    LayerTableFixture fx;
    Scene(int bpp, int kindOrShort, Selection sel, unsigned seed) : fx(23, 17, bpp) {
        std::mt19937 g(seed);
        LayerTable& t = fx.table();
        MakeSlotZeroKind(fx, kindOrShort);
        FillSlotZeroRandom(fx, g, 3, false);
        RandomisePalette(t, g);
        if (t.pPalette)
            t.nPalColors = t.nPalColors > 2 ? t.nPalColors - 1 : t.nPalColors;  // an index past the end
        ApplySelection(fx, sel, g, 11, 9);
    }
    // Everything the filter may write.
    std::string State() { return SlotZeroBytes(fx, true, true) + SlotZeroFlags(fx); }
};

TEST(Threshold, LevelDitherAndDiffusionMatchThePlainRuleAtEveryDepthKindAndSelection) {
    for (const int bpp : kSceneDepths) {
        for (const int kind : kSlotZeroKinds) {
            for (const Selection sel : kSceneSelections) {
                for (const int level : {0, 77, 128, 255}) {
                    for (const int mode : {0, 1, 2}) {
                        const unsigned seed = static_cast<unsigned>(bpp * 7 + kind * 13 + level);
                        Scene fast(bpp, kind, sel, seed);
                        Scene plain(bpp, kind, sel, seed);
                        Plaxon a;
                        Plaxon b;
                        if (mode == 2) {
                            a.ThresholdErrorDiffusion(fast.fx.table(), 0, static_cast<std::uint8_t>(level));
                            PlainDiffusion(b, plain.fx.table(), 0, level);
                        } else if (mode == 1) {
                            a.ThresholdOrderedDither(fast.fx.table(), 0, static_cast<std::uint8_t>(level));
                            PlainOrdered(b, plain.fx.table(), 0, level);
                        } else {
                            a.ThresholdByLevel(fast.fx.table(), 0, static_cast<std::uint8_t>(level));
                            PlainLevel(b, plain.fx.table(), 0, level);
                        }
                        EXPECT_TRUE(fast.State() == plain.State())
                            << "bpp " << bpp << " kind " << kind << " selection " << static_cast<int>(sel)
                            << " level " << level << " mode " << mode;
                    }
                }
            }
        }
    }
}

// Runs method 0 (level), 1 (ordered dither) or 2 (diffusion) through the engine, or its plain rule.
void RunMethod(Plaxon& e, LayerTable& t, int mode, int level, bool plain) {
    const auto v = static_cast<std::uint8_t>(level);
    if (mode == 2) {
        plain ? PlainDiffusion(e, t, 0, level) : (void)e.ThresholdErrorDiffusion(t, 0, v);
    } else if (mode == 1) {
        plain ? PlainOrdered(e, t, 0, level) : (void)e.ThresholdOrderedDither(t, 0, v);
    } else {
        plain ? PlainLevel(e, t, 0, level) : (void)e.ThresholdByLevel(t, 0, v);
    }
}

// Pictures of several bands of rows, large enough to be split over cores: the same bytes as the plain
// rule, by every method.
TEST(Threshold, SplittingRowsOverCoresGivesThePlainBytes) {
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{400, 300}, Size{61, 777}})
        for (const int mode : {0, 1, 2}) {
            LayerTableFixture fast(size.w, size.h);
            LayerTableFixture plain(size.w, size.h);
            for (LayerTableFixture* f : {&fast, &plain}) {
                std::mt19937 h(2);
                LayerRecord& r = f->rec(0);
                for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(h());
            }
            Plaxon a;
            Plaxon b;
            RunMethod(a, fast.table(), mode, 90, false);
            RunMethod(b, plain.table(), mode, 90, true);
            const LayerRecord& r = fast.rec(0);
            const std::string where =
                std::to_string(size.w) + " x " + std::to_string(size.h) + " mode " + std::to_string(mode);
            EXPECT_EQ(std::memcmp(fast.table().pWorkBits, plain.table().pWorkBits,
                                  static_cast<std::size_t>(r.nBitsSize)),
                      0)
                << where;
            EXPECT_EQ(std::memcmp(fast.table().pWorkTrans, plain.table().pWorkTrans,
                                  static_cast<std::size_t>(r.nPlaneSize)),
                      0)
                << where;
            EXPECT_EQ(std::memcmp(r.pBits, plain.rec(0).pBits, static_cast<std::size_t>(r.nBitsSize)), 0)
                << where;
            EXPECT_EQ(r.bPainted, plain.rec(0).bPainted) << where;
        }
}

// Esc "pressed" at the report after `stopAfter` reports.
struct StopSink : ProgressSink {
    int reports = 0, stopAfter = 0;
    void SetProgress(int) override { ++reports; }
    bool StopRequested() const override { return reports > stopAfter; }
};

// A conversion asked to stop while its caller declared it stoppable returns at the next band with the
// engine marked stopped, leaving the work image of the bands not reached as it was; asked while not
// stoppable it gives the whole result.
TEST(Threshold, AStopIsHonouredBetweenBandsOnlyWhenStoppable) {
    for (const int mode : {0, 1, 2})
        for (const bool stoppable : {true, false}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " stoppable " << stoppable);
            LayerTableFixture fast(45, 700);
            LayerTableFixture plain(45, 700);
            for (LayerTableFixture* f : {&fast, &plain}) {
                std::mt19937 h(5);
                LayerRecord& r = f->rec(0);
                for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(h());
                for (int i = 0; i < r.nBitsSize; ++i)
                    f->table().pWorkBits[i] = static_cast<std::uint8_t>(h());
            }
            const LayerRecord& r = fast.rec(0);
            const std::vector<std::uint8_t> work(fast.table().pWorkBits,
                                                 fast.table().pWorkBits + r.nBitsSize);
            StopSink sink;
            sink.stopAfter = 1;
            Plaxon a;
            a.pProgressWnd = &sink;
            a.bStoppable = stoppable;
            RunMethod(a, fast.table(), mode, 120, false);
            Plaxon b;
            RunMethod(b, plain.table(), mode, 120, true);
            EXPECT_EQ(a.bStopped, stoppable);
            const std::size_t band = static_cast<std::size_t>(r.nRowSize) * 256;
            if (stoppable) {
                // The first band was done, the rest untouched.
                EXPECT_EQ(std::memcmp(fast.table().pWorkBits, plain.table().pWorkBits, band), 0);
                EXPECT_EQ(std::memcmp(fast.table().pWorkBits + 2 * band, work.data() + 2 * band,
                                      static_cast<std::size_t>(r.nBitsSize) - 2 * band),
                          0);
            } else {
                EXPECT_EQ(std::memcmp(fast.table().pWorkBits, plain.table().pWorkBits,
                                      static_cast<std::size_t>(r.nBitsSize)),
                          0);
            }
        }
}

}  // namespace
