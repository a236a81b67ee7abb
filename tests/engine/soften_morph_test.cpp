// Softening, erosion and dilation against plain transcriptions of their window rules, painted through the
// per-pixel writer (a one-pixel dab without the selection feather), on small random layers: every canvas
// depth, image, text and measurement layers, with and without a selection; and on a layer split over cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "engine/filter_common.h"
#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

using namespace filters;

// Gives the integer mean of the visible pixels in an a x a window, with the pixel itself counted b
// times in all. Sums are taken from the layer through GetLayerPixelColor, and each result is
// painted as a dab of size 1.
void PlainSoften(Plaxon& e, LayerTable& table, int layer, int a, int b) {
    const LayerRecord& r = table.rec[layer];
    // An even window leans towards lower coordinates: a = 4 gives -2..1, while a = 3 gives -1..1
    // and a = 1 only the pixel itself.
    const int lo = -(a / 2), hi = a - a / 2 - 1;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            // Skipping see-through centres also keeps the division below sound: a visible centre
            // is counted in its own window, so sn is at least 1 and wn at least b.
            if (Plaxon::GetLayerTrans(table, layer, x, y) == 0) continue;
            std::int64_t sr = 0, sg = 0, sb = 0, sn = 0;
            for (int dy = lo; dy <= hi; ++dy)
                for (int dx = lo; dx <= hi; ++dx) {
                    const int px = x + dx, py = y + dy;
                    // The inside test must come first, so that transparency is read only at points
                    // within the layer. Points skipped here do not raise sn, so edges and holes
                    // shrink the divisor instead of darkening the mean.
                    if (!Plaxon::IsInsideLayer(table, layer, px, py) ||
                        Plaxon::GetLayerTrans(table, layer, px, py) == 0)
                        continue;
                    const QuadColor c = e.GetLayerPixelColor(table, layer, px, py);
                    sr += QuadRed(c);
                    sg += QuadGreen(c);
                    sb += QuadBlue(c);
                    ++sn;
                }
            const QuadColor c = e.GetLayerPixelColor(table, layer, x, y);
            // The centre is already in the sums once, hence b - 1 more. With a = 4, b = 3 and a
            // full window, a centre of 200 among fifteen 100s gives (1700 + 400) / 18 = 116,
            // truncated.
            const std::int64_t wr = sr + (b - 1) * QuadRed(c), wg = sg + (b - 1) * QuadGreen(c),
                               wb = sb + (b - 1) * QuadBlue(c), wn = sn + b - 1;
            e.PaintDab(x, y,
                       MakeQuad(Clamp255(static_cast<int>(wb / wn)), Clamp255(static_cast<int>(wg / wn)),
                                Clamp255(static_cast<int>(wr / wn))),
                       1, table, layer, false, 0);
        }
}

// Erosion takes the channel minima over the points of the window inside the layer; dilation the maxima
// over the whole window, points outside reading as the outside colour.
void PlainMorph(Plaxon& e, LayerTable& table, int layer, int a, bool erode) {
    const LayerRecord& r = table.rec[layer];
    const int lo = -(a / 2), hi = a - a / 2 - 1;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            // Only the centre's transparency matters here; unlike in softening, see-through
            // neighbours still take part.
            if (Plaxon::GetLayerTrans(table, layer, x, y) == 0) continue;
            // Starts at the value any channel can replace: 255 for a minimum, 0 for a maximum.
            int cr = erode ? 255 : 0, cg = cr, cb = cr;
            for (int dy = lo; dy <= hi; ++dy)
                for (int dx = lo; dx <= hi; ++dx) {
                    if (erode && !Plaxon::IsInsideLayer(table, layer, x + dx, y + dy)) continue;
                    const QuadColor c = e.GetLayerPixelColor(table, layer, x + dx, y + dy);
                    // Channels are picked separately, so the result may be a colour no pixel has:
                    // dilating (200, 10, 0) with (0, 90, 50) gives (200, 90, 50).
                    auto pick = [erode](int p, int q) { return erode ? std::min(p, q) : std::max(p, q); };
                    cr = pick(cr, QuadRed(c));
                    cg = pick(cg, QuadGreen(c));
                    cb = pick(cb, QuadBlue(c));
                }
            e.PaintDab(x, y, MakeQuad(cb, cg, cr), 1, table, layer, false, 0);
        }
}

// Two scenes built with the same arguments hold the same data, because each seeds its own
// generator and draws from it in the same order. That lets one take the filter and the other the
// plain rule.
struct Scene {
    LayerTableFixture fx;
    Plaxon engine{8, 8, 24, 0};
    Scene(int width, int height, int bpp, int kindOrShort, int selection, unsigned seed)
        : fx(width, height, bpp) {
        std::mt19937 g(seed);
        LayerTable& t = fx.table();
        MakeSlotZeroKind(fx, kindOrShort);
        FillSlotZeroRandom(fx, g, 5, true);
        if (t.pPalette)
            for (int i = 0; i < t.nPalColors; ++i) {
                t.pPalette[i].rgbRed = static_cast<std::uint8_t>(g());
                t.pPalette[i].rgbGreen = static_cast<std::uint8_t>(g());
            }
        engine.Info.clrBkgnd = MakeQuad(40, 90, 160);
        const Selection sel = selection == 1   ? Selection::kRandom
                              : selection == 2 ? Selection::kSmallerMask
                                               : Selection::kAll;
        ApplySelection(fx, sel, g, width / 2, height / 2 + 1);
    }
    std::string State() { return SlotZeroBytes(fx, false, false) + SlotZeroFlags(fx); }
};

// Runs the three filters for several window sizes, each against its plain rule on a twin scene.
// The b of each pair affects softening only.
void CompareAll(int width, int height, int bpp, int kind, int selection, unsigned seed,
                const std::string& where) {
    for (const auto& [a, b] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{4, 3}, std::pair{7, 2}}) {
        Scene fast(width, height, bpp, kind, selection, seed);
        Scene plain(width, height, bpp, kind, selection, seed);
        ASSERT_TRUE(fast.engine.FilterSoften(fast.fx.table(), 0, a, b));
        PlainSoften(plain.engine, plain.fx.table(), 0, a, b);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both byte strings.
        EXPECT_TRUE(fast.State() == plain.State()) << "soften " << a << "/" << b << " " << where;
        for (const bool erode : {true, false}) {
            // Fresh scenes, since softening has already painted into the pair above.
            Scene f(width, height, bpp, kind, selection, seed);
            Scene p(width, height, bpp, kind, selection, seed);
            // A failed ASSERT leaves only this helper; the calling test goes on with its next
            // combination.
            ASSERT_TRUE(erode ? f.engine.FilterErode(f.fx.table(), 0, a)
                              : f.engine.FilterDilate(f.fx.table(), 0, a));
            PlainMorph(p.engine, p.fx.table(), 0, a, erode);
            EXPECT_TRUE(f.State() == p.State()) << (erode ? "erode " : "dilate ") << a << " " << where;
        }
    }
}

TEST(SoftenMorph, MatchThePlainRulesAtEveryDepthKindAndSelection) {
    for (const int bpp : kSceneDepths)
        for (const int kind : kSlotZeroKinds)
            for (const int selection : {0, 1, 2})
                CompareAll(17, 11, bpp, kind, selection, static_cast<unsigned>(bpp * 3 + kind + selection),
                           "bpp " + std::to_string(bpp) + " kind " + std::to_string(kind) + " selection " +
                               std::to_string(selection));
}

// Large enough for the reads and the dabs to be split over cores, indexed canvases (each dab the nearest
// palette entry) and a text layer included.
TEST(SoftenMorph, RowsOverCoresGiveThePlainBytes) {
    // The cast makes every pair the same type, which the braced list needs for its element type to
    // be deduced.
    for (const auto& [bpp, kind] :
         {std::pair{24, 0}, std::pair{8, 0}, std::pair{4, 0}, std::pair{24, static_cast<int>(kLayerText)}})
        CompareAll(301, 230, bpp, kind, 1, 3, "bpp " + std::to_string(bpp) + " kind " + std::to_string(kind));
}

}  // namespace
