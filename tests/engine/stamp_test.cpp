// Random stamping against a plain transcription of its per-pixel rule (a 4 x 4 dab per stroke step, each
// through the per-pixel writer) on small random layers: every canvas depth, image, text and measurement
// layers, every kind of selection, with and without a stopping mask; the generator ends in the same state.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <tuple>

#include "engine/filter_common.h"
#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

using namespace filters;

bool PlainAvailable(LayerTable& t, int layer, int x, int y) {
    return Plaxon::IsInsideLayer(t, layer, x, y) && Plaxon::GetLayerTrans(t, layer, x, y) != 0;
}

void PlainStamp(Plaxon& e, LayerTable& table, int layer, int a, int b) {
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const std::uint8_t factor = static_cast<std::uint8_t>(b);
    for (int run = 0; run < 2; ++run)
        for (int k = 0; k < h; ++k) {
            const int y0 = RandomBelow(h);
            for (int i = 0; i < w; ++i) {
                const int x0 = RandomBelow(w);
                if (!PlainAvailable(table, layer, x0, y0)) continue;
                const int len = RandomBelow(a) + 3;
                const int half = static_cast<int>(static_cast<float>(len) * -0.5f);
                QuadColor c = Plaxon::IsInsideLayer(table, layer, x0 - half, y0 - half)
                                  ? e.GetLayerPixelColor(table, layer, x0 - half, y0 - half)
                                  : e.GetLayerPixelColor(table, layer, x0, y0);
                int red = QuadRed(c), green = QuadGreen(c), blue = QuadBlue(c);
                switch (EngineRand().Next() % 3) {
                    case 0:
                        red = (red * factor) & 0xFF;
                        green = (green * factor) & 0xFF;
                        blue = (blue * factor) & 0xFF;
                        break;
                    case 1:
                        blue = (blue * factor) & 0xFF;
                        break;
                    default:
                        green = (green * factor) & 0xFF;
                        break;
                }
                c = MakeQuad(blue, green, red);
                const bool stopAtMask = e.WorkMask && e.nWorkMaskSize == static_cast<std::size_t>(w) * h &&
                                        e.WorkMask[static_cast<std::size_t>(y0) * w + x0] == 1;
                for (int j = 1; j <= len; ++j) {
                    if (!PlainAvailable(table, layer, x0 + j, y0 + j)) continue;
                    if (stopAtMask) break;
                    e.PaintDab(x0 + j, y0 + j, c, 4, table, layer, false, 0);
                }
            }
        }
}

// A layer of random pixels with holes, a work image of other random bytes (so every written byte shows),
// the selection and, when asked, a stopping mask of scattered ones.
struct Scene {
    LayerTableFixture fx;
    Plaxon engine;
    Scene(int width, int height, int bpp, int kindOrShort, Selection sel, bool mask, unsigned seed)
        : fx(width, height, bpp) {
        std::mt19937 g(seed);
        LayerTable& t = fx.table();
        LayerRecord& r = fx.rec(0);
        MakeSlotZeroKind(fx, kindOrShort);
        FillSlotZeroRandom(fx, g, 5, true);
        RandomisePalette(t, g);
        ApplySelection(fx, sel, g, width / 2 + 1, height / 2 + 1);
        if (mask) {
            EXPECT_TRUE(engine.AllocWorkMask(width, height));
            for (int i = 0; i < r.nPlaneSize; ++i)
                engine.WorkMask[i] = static_cast<std::uint8_t>(g() % 4 == 0);
        }
    }
    std::string State() {
        return SlotZeroBytes(fx, true, false) + SlotZeroFlags(fx) + "/" +
               std::to_string(EngineRand().State());
    }
};

TEST(Stamp, MatchesThePlainRuleAtEveryDepthKindSelectionAndMask) {
    for (const int bpp : kSceneDepths)
        for (const int kind : kSlotZeroKinds)
            for (const Selection sel : kSceneSelections)
                for (const bool mask : {false, true})
                    for (const auto& [a, b, opaque] : {std::tuple{3, 1, false}, std::tuple{0, 7, false},
                                                       std::tuple{11, 2, false}, std::tuple{3, 2, true}}) {
                        const unsigned seed = static_cast<unsigned>(bpp * 31 + kind * 7 + a);
                        Scene fast(23, 17, bpp, kind, sel, mask, seed);
                        Scene plain(23, 17, bpp, kind, sel, mask, seed);
                        if (opaque)  // a layer that shows everywhere
                            for (Scene* scene : {&fast, &plain})
                                std::memset(scene->fx.rec(0).pTrans, 255,
                                            static_cast<std::size_t>(scene->fx.rec(0).nPlaneSize));
                        EngineRand().Seed(seed);
                        fast.engine.FilterStamp(fast.fx.table(), 0, a, b);
                        const std::string got = fast.State();
                        EngineRand().Seed(seed);
                        PlainStamp(plain.engine, plain.fx.table(), 0, a, b);
                        EXPECT_TRUE(got == plain.State())
                            << "bpp " << bpp << " kind " << kind << " selection " << static_cast<int>(sel)
                            << " mask " << mask << " a " << a << " b " << b << " opaque " << opaque;
                    }
}

// Large enough for the strokes to be painted by bands of rows on several cores, in several batches, and
// by several strips of columns (packed indexed pixels included).
TEST(Stamp, BandsOverCoresGiveThePlainBytes) {
    for (const int bpp : {24, 8, 4}) {
        Scene fast(4099, 131, bpp, 0, Selection::kRandom, false, 5);
        Scene plain(4099, 131, bpp, 0, Selection::kRandom, false, 5);
        EngineRand().Seed(9);
        fast.engine.FilterStamp(fast.fx.table(), 0, 2, 3);
        const std::string got = fast.State();
        EngineRand().Seed(9);
        PlainStamp(plain.engine, plain.fx.table(), 0, 2, 3);
        EXPECT_TRUE(got == plain.State()) << "bpp " << bpp;
    }
}

// Over cores, with long strokes (whose squares reach many rows of neighbouring bands), a stopping mask, a
// layer that shows everywhere and one with holes, on a picture just large enough to be split.
TEST(Stamp, LongStrokesOverCoresGiveThePlainBytes) {
    for (const auto& [bpp, a, b, mask, opaque] :
         {std::tuple{24, 30, 3, false, true}, std::tuple{8, 30, 1, true, false},
          std::tuple{1, 12, 2, false, true}, std::tuple{24, 66, 2, false, false},
          std::tuple{4, 5, 9, true, true}}) {
        Scene fast(331, 199, bpp, 0, Selection::kRandom, mask, 11);
        Scene plain(331, 199, bpp, 0, Selection::kRandom, mask, 11);
        if (opaque)
            for (Scene* scene : {&fast, &plain})
                std::memset(scene->fx.rec(0).pTrans, 255,
                            static_cast<std::size_t>(scene->fx.rec(0).nPlaneSize));
        EngineRand().Seed(3);
        fast.engine.FilterStamp(fast.fx.table(), 0, a, b);
        const std::string got = fast.State();
        EngineRand().Seed(3);
        PlainStamp(plain.engine, plain.fx.table(), 0, a, b);
        EXPECT_TRUE(got == plain.State())
            << "bpp " << bpp << " a " << a << " b " << b << " mask " << mask << " opaque " << opaque;
    }
}

}  // namespace
