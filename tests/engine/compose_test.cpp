// The compositor: layer chains, display maps, the clipped display with grid and marching ants, the
// composite cache, merging and flattening, the view copy, thumbnails and the drop-shadow render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "engine/blend_modes.h"
#include "engine/plaxon.h"
#include "platform/core/composite_surface.h"
#include "tests/engine/layer_fixture.h"

namespace {

// Writes an opaque pixel unless t says otherwise. The two planes are addressed differently:
// PixelOffset gives the byte position in the colour rows, while pTrans is packed with exactly
// nWidth bytes per row. Three colour bytes are written, so the slot must hold 24-bit pixels, and x
// and y are not range checked.
void SetPixel(LayerTableFixture& fx, int slot, int x, int y, int b, int g, int r, int t = 255) {
    LayerRecord& rec = fx.rec(slot);
    std::uint8_t* p = rec.pBits + fx.PixelOffset(slot, x, y);
    p[0] = static_cast<std::uint8_t>(b);
    p[1] = static_cast<std::uint8_t>(g);
    p[2] = static_cast<std::uint8_t>(r);
    rec.pTrans[y * rec.nWidth + x] = static_cast<std::uint8_t>(t);
}

// Distinct colours per pixel: blue = x, green = y, red = slot.
void PaintPattern(LayerTableFixture& fx, int slot) {
    // Besides the colours this sets each pixel's pTrans back to 255, so a test that wants clear or
    // half-clear pixels must change pTrans after this call. Storage row 0 is the bottom of the
    // picture, so green grows upwards on the screen.
    const LayerRecord& rec = fx.rec(slot);
    for (int y = 0; y < rec.nHeight; ++y)
        for (int x = 0; x < rec.nWidth; ++x)
            SetPixel(fx, slot, x, y, x * 7 % 256, y * 5 % 256, slot * 11 % 256);
}

// The defaults describe a plain picture at zoom 1: no outline, no grid (a gap of -1) and a fresh
// composition. The three line colours are pure blue, red and green, so a wrong pixel shows which
// line was painted there. Tests change only the fields they are about.
struct Display {
    int startLayer = 0;
    int currentLayer = 0;
    int outlineMode = 0;
    int blink = 0;
    COLORREF grid = RGB(0, 0, 255);
    COLORREF outline = RGB(255, 0, 0);
    COLORREF second = RGB(0, 255, 0);
    int gap = -1;
    int shade = 0;
    float zoom = 1.0f;
    // With 1 the layers are composed again for the draw. With 0 the picture kept from the previous
    // draw is used, so only a second draw on the same engine should ask for it.
    int recompose = 1;
};

// Feeds the long positional argument list of DrawLayers from named settings. One zoom serves both
// axes, and the null last argument means no flat pixel buffer is wanted. The merge tests call
// DrawLayers directly because they vary the arguments held fixed here.
bool Draw(Plaxon& engine, LayerTableFixture& fx, CompositeSurface& s, const RectI& view, const Display& d) {
    return engine.DrawLayers(fx.table(), d.startLayer, d.currentLayer, d.outlineMode, d.blink, 0, &s, d.grid,
                             d.outline, d.second, d.gap, d.shade, view, d.zoom, d.zoom, 0, 1, 0, fx.head(),
                             d.recompose, nullptr);
}

// ---- chains ------------------------------------------------------------------------------------------

TEST(Compose, FortyLayerChainIsComposedInChainOrder) {
    LayerTableFixture fx(3, 1);
    std::vector<int> slots{fx.head()};
    for (int i = 1; i < kMaxLayers; ++i) slots.push_back(fx.AddLayer());
    // Filling the table proves that the slots run up to kMaxLayers - 1. The relinking below relies
    // on this, since it addresses slots by number.
    ASSERT_EQ(slots.back(), kMaxLayers - 1);
    // Relink the slots in a shuffled order so slot order and chain order differ.
    std::vector<int> order;
    // This yields each slot once only while 17 and kMaxLayers have no common factor. With 40
    // layers the chain runs 0, 17, 34, 11 and so on, so neighbours in the chain are far apart in
    // the table.
    for (int i = 0; i < kMaxLayers; ++i) order.push_back((i * 17) % kMaxLayers);
    for (int i = 0; i < kMaxLayers; ++i) {
        LayerRecord& r = fx.rec(order[static_cast<std::size_t>(i)]);
        // Both link directions are rewritten for each slot, with -1 ending the chain at either
        // end. Leaving one of the old links in place would mix the slot order back into the chain.
        r.nPrev = static_cast<std::int16_t>(i == 0 ? -1 : order[static_cast<std::size_t>(i - 1)]);
        r.nNext = static_cast<std::int16_t>(i + 1 < kMaxLayers ? order[static_cast<std::size_t>(i + 1)] : -1);
        // Cycling through 0 to 9 takes in both the plain mixing of values 0 and 1 and the blend
        // modes 2 to 9. The transparency below stays under 200, so no layer drops out completely,
        // and the middle pixel gets a partial cover of 90.
        r.nBlend = static_cast<std::uint8_t>(i % 10);
        r.nTransparency = static_cast<std::uint8_t>((i * 37) % 200);
        for (int x = 0; x < 3; ++x)
            SetPixel(fx, order[static_cast<std::size_t>(i)], x, 0, (i * 13 + x * 50) % 256, (i * 29) % 256,
                     (255 - i * 5) % 256, x == 1 ? 90 : 255);
    }
    // The fold in chain order, the first layer written as base.
    std::vector<std::uint32_t> expected(3, 0);
    for (int x = 0; x < 3; ++x) {
        // The running colour is an int and is cut back to whole numbers after each layer. Those
        // cuts add up over the chain, so the expected value has to truncate at the same points as
        // the engine; folding in floats and rounding once at the end would differ.
        int c[3] = {};
        int alpha = 0;
        for (int i = 0; i < kMaxLayers; ++i) {
            const LayerRecord& r = fx.rec(order[static_cast<std::size_t>(i)]);
            const int t = r.pTrans[x];
            // The offset 3 * x is enough here because the canvas is a single row of 24-bit pixels,
            // so row padding never comes into it.
            const std::uint8_t* p = r.pBits + 3 * x;
            const float k = PixelOpacity(t, LayerOpacityFactor(r.nTransparency));
            for (int ch = 0; ch < 3; ++ch) {
                // The first layer is scaled by its own opacity, as if laid over black. For blend
                // values 2 to 9 the channel comes from the two colours alone and k plays no part.
                // The other values take the usual weighted mix of the new colour and the one
                // below.
                if (i == 0)
                    c[ch] = static_cast<int>(static_cast<float>(p[ch]) * k);
                else if (r.nBlend >= 2 && r.nBlend <= 9)
                    c[ch] = BlendModeChannel(r.nBlend, c[ch], p[ch]);
                else
                    c[ch] = static_cast<int>(static_cast<float>(p[ch]) * k +
                                             static_cast<float>(c[ch]) * (1.0f - k));
            }
            // Alpha is folded from the pixel's own pTrans value. The layer's nTransparency goes
            // into k and so into the colour, but not into the alpha.
            alpha = NextDisplayAlpha(alpha, t);
        }
        // A composed pixel holds blue in the lowest byte, then green, red and alpha.
        expected[static_cast<std::size_t>(x)] =
            static_cast<std::uint32_t>(c[0] | (c[1] << 8) | (c[2] << 16)) |
            (static_cast<std::uint32_t>(alpha) << 24);
    }
    Plaxon engine;
    EXPECT_EQ(engine.ComposeCanvas(fx.table(), order[0], 0, order[0]), expected);

    // A chain that loops back ends at the first repeated slot: the result is the same.
    fx.rec(order.back()).nNext = static_cast<std::int16_t>(order[5]);
    EXPECT_EQ(engine.ComposeCanvas(fx.table(), order[0], 0, order[0]), expected);
}

TEST(Compose, HiddenLayersAndMaxLayersAreHonoured) {
    // The three layers are the greys 10, 20 and 30, all opaque, so the topmost layer that takes
    // part decides the pixel: 0x1E is 30 and 0x14 is 20.
    LayerTableFixture fx(2, 2);
    const int a = fx.AddLayer();
    const int b = fx.AddLayer();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            SetPixel(fx, fx.head(), x, y, 10, 10, 10);
            SetPixel(fx, a, x, y, 20, 20, 20);
            SetPixel(fx, b, x, y, 30, 30, 30);
        }
    Plaxon engine;
    EXPECT_EQ(engine.ComposeCanvas(fx.table(), fx.head(), 0, fx.head())[0], 0xFF1E1E1Eu);
    fx.rec(b).bVisible = 0;
    EXPECT_EQ(engine.ComposeCanvas(fx.table(), fx.head(), 0, fx.head())[0], 0xFF141414u);
    fx.rec(b).bVisible = 1;
    // The third argument limits how many layers of the chain are composed, with 0 meaning no
    // limit. With 2 the walk stops after the head and a, so b is left out although it is visible
    // again.
    EXPECT_EQ(engine.ComposeCanvas(fx.table(), fx.head(), 2, fx.head())[3], 0xFF141414u);
    // With both lower layers hidden, b becomes the base. Where b is clear the result must be a
    // full zero, colour included, and not b's grey with alpha 0.
    fx.rec(fx.head()).bVisible = 0;
    fx.rec(a).bVisible = 0;
    fx.rec(b).pTrans[0] = 0;
    const std::vector<std::uint32_t> only = engine.ComposeCanvas(fx.table(), fx.head(), 0, fx.head());
    EXPECT_EQ(only[0], 0u);
    EXPECT_EQ(only[1], 0xFF1E1E1Eu);
}

TEST(Compose, IndexedCanvasAndTextLayersTakeTheirColours) {
    // On an 8-bit canvas a layer pixel is one palette index, which is why the bytes are set
    // directly here; SetPixel would write three bytes per pixel.
    LayerTableFixture fx(2, 1, 8);
    const int text = fx.AddLayer();
    LayerRecord& base = fx.rec(fx.head());
    base.pBits[0] = 17;  // grey palette: index 17 is 17, 17, 17
    base.pBits[1] = 200;
    LayerRecord& t = fx.rec(text);
    // A text layer takes its colour from clrText and its shape from pTrans. The clear first pixel
    // lets the base grey 17 (0x11) through, and the second shows blue 1, green 2, red 3, which
    // reads as 0xFF030201.
    t.nKind = kLayerText;
    t.clrText = MakeQuad(1, 2, 3);
    t.pTrans[0] = 0;
    t.pTrans[1] = 255;
    Plaxon engine;
    const std::vector<std::uint32_t> out = engine.ComposeCanvas(fx.table(), fx.head(), 0, fx.head());
    EXPECT_EQ(out[0], 0xFF111111u);
    EXPECT_EQ(out[1], 0xFF030201u);
}

// ---- the display -------------------------------------------------------------------------------------

TEST(Compose, DisplayMapsCentreAndScaleTheCanvas) {
    LayerTableFixture fx(4, 3);
    PaintPattern(fx, fx.head());
    Plaxon engine;
    // Zoom 2 in a view 20 pixels wider and 6 higher: the canvas starts at (10, 3).
    CompositeSurface s(28, 12);
    Display d;
    d.zoom = 2.0f;
    ASSERT_TRUE(Draw(engine, fx, s, RectI{0, 0, 28, 12}, d));
    // Blue is 7 times the canvas column, so the low byte tells which column a screen pixel came
    // from. Screen column 13 is (13 - 10) / 2 = 1.5, cut to column 1, hence 7.
    auto blueAt = [&](int x, int y) { return static_cast<int>(s.Pixel(x, y) & 0xFF); };
    EXPECT_EQ(s.Pixel(9, 5), 0u);
    EXPECT_EQ(blueAt(10, 5), 0);   // canvas column 0
    EXPECT_EQ(blueAt(13, 5), 7);   // canvas column 1
    EXPECT_EQ(blueAt(17, 5), 21);  // canvas column 3
    EXPECT_EQ(s.Pixel(18, 5), 0u);
    // Screen rows 3, 4 show the top canvas row (storage row 2), rows 7, 8 the bottom one.
    EXPECT_EQ(static_cast<int>((s.Pixel(10, 3) >> 8) & 0xFF), 10);
    EXPECT_EQ(static_cast<int>((s.Pixel(10, 8) >> 8) & 0xFF), 0);
    EXPECT_EQ(s.Pixel(10, 2), 0u);
    EXPECT_EQ(s.Pixel(10, 9), 0u);
}

// A plain transcription of the outline over the whole scaled canvas (bottom-up buffer of w x h): the
// mask under each pixel, the edge rule, then the dashes of every row from its left end.
void ReferenceOutline(const LayerTable& t, int offX, int offY, float zoom, int w, int h, int mode, bool blink,
                      bool shade, std::vector<std::uint32_t>& px, COLORREF outline, COLORREF second) {
    // Finds the mask value under pixel i of buffer row r, with row 0 at the bottom. The horizontal
    // offset cancels out, leaving i / zoom.
    auto maskAt = [&](int i, int r) {
        const float inv = 1.0f / zoom;
        int sx = static_cast<int>(std::floor(static_cast<float>(i + offX - offX) * inv));
        sx = std::clamp(sx, 0, t.nWidth - 1);
        // The row is measured down from the top edge, so v is h - r and the scaled distance is
        // taken from the canvas height. At zoom 4 with 10 canvas rows, buffer row 3 gives 10 - 37
        // / 4 = 0.75, cut to row 0, and row 4 gives exactly 1.
        const int v = (offY + h) - offY - r;
        int sy = static_cast<int>(static_cast<float>(t.nHeight) - static_cast<float>(v) * inv);
        sy = std::clamp(sy, 0, t.nHeight - 1);
        return static_cast<int>(t.pSelMask[sy * t.nSelW + sx]);
    };
    // The classification is finished for the whole canvas before any pixel is painted. In it 0
    // leaves the picture alone, 1 turns it grey, and 2 and 5 are line pixels.
    std::vector<int> ov(static_cast<std::size_t>(w * h));
    for (int r = 0; r < h; ++r)
        for (int i = 0; i < w; ++i) {
            const int H = maskAt(i, r);
            int v = 0;
            // In these two modes the mask itself holds the drawn lines, so its 2s and 5s are taken
            // over as they are. No edges are looked for, and shade has no effect.
            if (mode == 2 || mode == 5) {
                v = (H == 2 || H == 5) ? H : 0;
            } else {
                // Each pixel is compared only with its right neighbour and the next buffer row,
                // which lies above it on the screen. A line therefore falls just outside a
                // selection on its left and bottom sides and on its last selected pixels at the
                // right and top. At the end of a row or column the pixel is compared with itself.
                const int R = i + 1 < w ? maskAt(i + 1, r) : H;
                const int B = r + 1 < h ? maskAt(i, r + 1) : H;
                // A mask value of 2 counts as unselected when looking for edges, so a 2 beside a 0
                // makes no outline.
                auto z = [](int q) { return q == 2 ? 0 : q; };
                // A selection reaching the canvas border has no differing neighbour beyond it, so
                // selected border pixels are marked directly to close the outline there.
                const bool border = i == 0 || r == 0 || i == w - 1 || r == h - 1;
                if ((H == 1 && border) || z(H) != z(R) || z(H) != z(B))
                    v = 2;
                else if (shade && H != 1)
                    v = 1;
            }
            ov[static_cast<std::size_t>(r * w + i)] = v;
        }
    // For mode 5 the dash length is 1, which makes half and band 0: painted and skipped pixels
    // then simply alternate. The other modes use a row pattern of 5, with the first 3 rows in one
    // colour and the next 2 in the other.
    const int L = mode == 5 ? 1 : 5;
    const int half = L / 2;
    const int band = mode == 5 ? 0 : 3;
    // A COLORREF keeps red in its lowest byte while the picture keeps blue there, so the channels
    // are swapped around.
    const std::uint32_t o = static_cast<std::uint32_t>(GetBValue(outline) | (GetGValue(outline) << 8) |
                                                       (GetRValue(outline) << 16)) |
                            0xFF000000u;
    // Complements a channel, except that 113 to 142 become 0. In that range the complement would
    // lie within 30 of the original and the two dash colours could hardly be told apart.
    auto comp = [](int c) { return std::abs((255 - c) - c) <= 30 ? 0 : 255 - c; };
    const std::uint32_t o2 =
        static_cast<std::uint32_t>(comp(GetBValue(outline)) | (comp(GetGValue(outline)) << 8) |
                                   (comp(GetRValue(outline)) << 16)) |
        0xFF000000u;
    const std::uint32_t s2 =
        static_cast<std::uint32_t>(GetBValue(second) | (GetGValue(second) << 8) | (GetRValue(second) << 16)) |
        0xFF000000u;
    for (int r = 0; r < h; ++r) {
        // The dash counter starts afresh on each row, so the dashes of a row depend on everything
        // to the left of a pixel. A clipped draw must still arrive at the same phase when it
        // starts in the middle of a row.
        int n = 0;
        for (int i = 0; i < w; ++i) {
            const int v = ov[static_cast<std::size_t>(r * w + i)];
            std::uint32_t& p = px[static_cast<std::size_t>(r * w + i)];
            // Grey is made by copying blue into the other two channels. The dash counter is not
            // touched here, so a dash interrupted by shaded pixels carries on in the same phase,
            // while a pixel of the untouched picture resets it.
            if (v == 1) {
                const std::uint32_t b = p & 0xFF;
                p = (p & 0xFF000000u) | b | (b << 8) | (b << 16);
            } else if (v == 2 || (mode == 5 && v == 5)) {
                bool painted = false;
                // With half = 2 a fresh run counts 1, 2, 3 and paints three pixels. The counter
                // then jumps to -4, four pixels are skipped, and 0 to 3 paint four more; from
                // there it goes on four and four. With half = 0 it switches between 1 and 0.
                if (n > half) {
                    n = -2 * half;
                } else {
                    ++n;
                    painted = n >= 0;
                }
                if (painted)
                    p = (mode == 5 || ((r % L < band) != blink)) ? o : o2;
                else if (mode == 5 && v == 5)
                    p = s2;
            } else {
                // Besides clear pixels this also takes the value 5 in mode 2, where such a line is
                // left unpainted.
                n = 0;
            }
        }
    }
}

// Lines start at the offset modulo the gap, counted inside the canvas buffer and from its bottom
// row. With offX = 3 and a gap of 7 the columns are 3, 10, 17 and so on. The gap must be positive,
// since both loops step by it.
void ReferenceGrid(int offX, int offY, int w, int h, int gap, COLORREF colour,
                   std::vector<std::uint32_t>& px) {
    const std::uint32_t c =
        static_cast<std::uint32_t>(GetBValue(colour) | (GetGValue(colour) << 8) | (GetRValue(colour) << 16)) |
        0xFF000000u;
    for (int r = offY % gap; r < h; r += gap)
        for (int i = 0; i < w; ++i) px[static_cast<std::size_t>(r * w + i)] = c;
    for (int r = 0; r < h; ++r)
        for (int i = offX % gap; i < w; i += gap) px[static_cast<std::size_t>(r * w + i)] = c;
}

// Provides a 12 x 10 patterned canvas with a selected block away from the border, a selected
// corner and a single 2 in the opposite corner. Together they reach the ordinary edge, the border
// closing and the rule that 2 counts as unselected.
class OutlineFixture {
  public:
    OutlineFixture() : fx(12, 10) {
        PaintPattern(fx, fx.head());
        LayerTable& t = fx.table();
        // The mask is cleared first so that only the pixels set below are selected, whatever the
        // layer fixture put there.
        std::memset(t.pSelMask, 0, static_cast<std::size_t>(t.nSelW * t.nSelH));
        for (int y = 2; y <= 6; ++y)
            for (int x = 3; x <= 8; ++x) t.pSelMask[y * t.nSelW + x] = 1;
        t.pSelMask[0] = 1;  // a selected corner pixel on the canvas border
        t.pSelMask[9 * 12 + 11] = 2;
    }
    LayerTableFixture fx;
};

TEST(Compose, OutlineAndGridMatchTheRuleAtZoom1_4_16AndAcrossClippedTiles) {
    for (float zoom : {1.0f, 4.0f, 16.0f}) {
        for (int mode : {1, 2, 5}) {
            // The four variants are the combinations of two bits: bit 0 is the blink phase and bit
            // 1 the shading.
            for (int variant = 0; variant < 4; ++variant) {
                OutlineFixture of;
                LayerTable& t = of.fx.table();
                if (mode != 1) {
                    // Lines drawn into the mask: a row of 2s and a row of 5s.
                    for (int x = 1; x < 11; ++x) t.pSelMask[8 * 12 + x] = 2;
                    for (int x = 2; x < 9; ++x) t.pSelMask[1 * 12 + x] = 5;
                }
                const bool blink = variant & 1;
                const bool shade = (variant & 2) != 0;
                const int cw = static_cast<int>(12 * zoom), chh = static_cast<int>(10 * zoom);
                const int offX = 3, offY = 2;
                // Adding each offset twice to the scaled canvas makes the centred picture start at
                // exactly (3, 2), the offsets given to the reference functions. At zoom 4 the
                // canvas is 48 x 40 and the view 54 x 44.
                const RectI view{0, 0, cw + 2 * offX, chh + 2 * offY};
                Display d;
                d.outlineMode = mode;
                d.blink = blink;
                d.shade = shade;
                d.zoom = zoom;
                d.gap = 7;

                // Reference picture of the scaled canvas.
                Plaxon plain;
                // The buffer covers just the scaled canvas, without the margins. It is composed by
                // a separate engine, so nothing that engine keeps can reach the one under test.
                std::vector<std::uint32_t> ref(static_cast<std::size_t>(cw * chh), 0);
                plain.ComposeLayerChain(of.fx.head(), t, ref.data(), 0, of.fx.head(), offX, offY,
                                        RectI{offX, offY, offX + cw, offY + chh}, zoom, zoom);
                // The grid must come after the outline, because a grid line covers the dashes it
                // crosses.
                ReferenceOutline(t, offX, offY, zoom, cw, chh, mode, blink, shade, ref, d.outline, d.second);
                ReferenceGrid(offX, offY, cw, chh, d.gap, d.grid, ref);

                Plaxon engine;
                CompositeSurface whole(view.right, view.bottom);
                ASSERT_TRUE(Draw(engine, of.fx, whole, view, d));
                // Buffer row r is counted from the bottom and screen rows from the top, hence chh
                // - 1 - r.
                for (int r = 0; r < chh; ++r)
                    for (int i = 0; i < cw; ++i)
                        ASSERT_EQ(whole.Pixel(offX + i, offY + chh - 1 - r),
                                  ref[static_cast<std::size_t>(r * cw + i)])
                            << "zoom " << zoom << " mode " << mode << " variant " << variant << " at " << i
                            << "," << r;

                // The same picture painted tile by tile through small surfaces at an origin.
                const int tw = 37, th = 23;
                for (int y0 = 0; y0 < view.bottom; y0 += th)
                    for (int x0 = 0; x0 < view.right; x0 += tw) {
                        CompositeSurface tile(tw, th);
                        // Pixel (0, 0) of the tile now stands for point (x0, y0) of the view,
                        // while the view rectangle passed to Draw stays the full one. Tiles at the
                        // right and bottom reach past the view, so the comparison stops at its
                        // edge.
                        tile.SetOrigin(x0, y0);
                        ASSERT_TRUE(Draw(engine, of.fx, tile, view, d));
                        for (int y = 0; y < th && y0 + y < view.bottom; ++y)
                            for (int x = 0; x < tw && x0 + x < view.right; ++x)
                                ASSERT_EQ(tile.Pixel(x, y), whole.Pixel(x0 + x, y0 + y))
                                    << "zoom " << zoom << " mode " << mode << " at " << x0 + x << ","
                                    << y0 + y;
                    }
            }
        }
    }
}

TEST(Compose, SinglePixelSelectionDashSwapsColourOnBlink) {
    LayerTableFixture fx(9, 9);
    LayerTable& t = fx.table();
    std::memset(t.pSelMask, 0, 81);
    t.pSelMask[4 * 9 + 4] = 1;
    Plaxon engine;
    CompositeSurface s(9, 9);
    Display d;
    d.outlineMode = 1;
    ASSERT_TRUE(Draw(engine, fx, s, RectI{0, 0, 9, 9}, d));
    // Screen row 4 is buffer row 4: (4 mod 5 < 3) is false, so without blink it is the complement.
    const std::uint32_t first = s.Pixel(4, 4);
    d.blink = 1;
    // The layers are not composed again, yet the dash colour has to change. This pins down that
    // the outline follows the blink phase even when the kept composite is used.
    d.recompose = 0;
    ASSERT_TRUE(Draw(engine, fx, s, RectI{0, 0, 9, 9}, d));
    // The outline is red, so its complement is cyan, 0xFF00FFFF. Blinking turns the row test
    // around and gives the red itself.
    EXPECT_EQ(first, 0xFF00FFFFu);
    EXPECT_EQ(s.Pixel(4, 4), 0xFFFF0000u);
}

TEST(Compose, HighZoomBuildsOnlyTheVisiblePart) {
    // 2000 x 1500 at zoom 16 would be a 32000 x 24000 picture; the target shows 64 x 48 of it.
    LayerTableFixture fx(2000, 1500);
    LayerTable& t = fx.table();
    std::memset(t.pSelMask, 0, static_cast<std::size_t>(t.nSelW) * static_cast<std::size_t>(t.nSelH));
    for (int y = 700; y < 800; ++y)
        for (int x = 990; x < 1100; ++x) t.pSelMask[static_cast<std::size_t>(y) * 2000 + x] = 1;
    Plaxon engine;
    CompositeSurface tile(64, 48);
    // The tile starts at x = 15992 and y = 11180, so it shows columns 999 to 1003 and rows 698 to
    // 701 from the top. The selection's top edge, storage row 799, begins at y = 11200 and crosses
    // the tile.
    tile.SetOrigin(1000 * 16 - 8, 700 * 16 - 20);
    Display d;
    d.outlineMode = 1;
    d.gap = 16;
    d.zoom = 16.0f;
    ASSERT_TRUE(Draw(engine, fx, tile, RectI{0, 0, 800, 600}, d));
    // The overlay must be the size of the target. A full picture would take 768 million pixels,
    // about 3 GB at four bytes each.
    EXPECT_EQ(engine.nOverlayWidth, 64);
    EXPECT_EQ(engine.nOverlayHeight, 48);
    // Grid columns every 16 pixels from the canvas's left edge.
    EXPECT_EQ(tile.Pixel(8, 5), 0xFF0000FFu);  // blue
    // Column 9 is one to the right of the grid line at 16000 and row 5 lies above the selection,
    // so the white of the layer shows through.
    EXPECT_EQ(tile.Pixel(9, 5) & 0xFFFFFFu, 0xFFFFFFu);
}

TEST(Compose, CompositeCacheIsReusedUntilRecomposed) {
    OutlineFixture of;
    Plaxon engine;
    CompositeSurface s(12, 10);
    Display d;
    d.outlineMode = 1;
    ASSERT_TRUE(Draw(engine, of.fx, s, RectI{0, 0, 12, 10}, d));
    ASSERT_NE(engine.CompositeCache, nullptr);
    // Point (5, 5) lies inside the selected block and away from its edge, so no dash covers it and
    // the value comes from the layers alone.
    const std::uint32_t before = s.Pixel(5, 5);
    SetPixel(of.fx, of.fx.head(), 5, 4, 1, 2, 3);  // screen (5, 5) is storage row 4
    d.recompose = 0;
    CompositeSurface s2(12, 10);
    ASSERT_TRUE(Draw(engine, of.fx, s2, RectI{0, 0, 12, 10}, d));
    EXPECT_EQ(s2.Pixel(5, 5), before);
    d.recompose = 1;
    CompositeSurface s3(12, 10);
    ASSERT_TRUE(Draw(engine, of.fx, s3, RectI{0, 0, 12, 10}, d));
    EXPECT_EQ(s3.Pixel(5, 5), 0xFF030201u);
}

TEST(Compose, SplittingRowsOverCoresGivesTheSameBytes) {
    LayerTableFixture fx(400, 300);
    const int a = fx.AddLayer();
    const int b = fx.AddLayer();
    PaintPattern(fx, fx.head());
    PaintPattern(fx, a);
    PaintPattern(fx, b);
    fx.rec(a).nBlend = kBlendOverlay;
    fx.rec(b).nTransparency = 90;
    // Every seventh pixel of the top layer gets a varying transparency, so the rows hold a mix of
    // opaque, partial and clear pixels on top of an overlay layer.
    for (int i = 0; i < 400 * 300; i += 7) fx.rec(b).pTrans[i] = static_cast<std::uint8_t>(i % 256);
    Plaxon engine;
    // The switch is static, so it acts on the class as a whole and keeps its value after this
    // engine is gone. The single-threaded results are taken first as the reference.
    Plaxon::s_bParallelCompose = false;
    const std::vector<std::uint32_t> single = engine.ComposeCanvas(fx.table(), fx.head(), 0, fx.head());
    CompositeSurface s1(700, 500);
    Display d;
    d.zoom = 1.7f;
    ASSERT_TRUE(Draw(engine, fx, s1, RectI{0, 0, 700, 500}, d));
    Plaxon::s_bParallelCompose = true;
    EXPECT_EQ(engine.ComposeCanvas(fx.table(), fx.head(), 0, fx.head()), single);
    CompositeSurface s2(700, 500);
    // d.recompose is still 1. With 0 this draw could show the picture kept from the first one and
    // the comparison would prove nothing.
    ASSERT_TRUE(Draw(engine, fx, s2, RectI{0, 0, 700, 500}, d));
    for (int y = 0; y < 500; ++y) ASSERT_EQ(std::memcmp(s1.Row(y), s2.Row(y), 700 * 4), 0) << y;
}

// ---- merge and flatten -------------------------------------------------------------------------------

TEST(Compose, MergeLoadsTheComposedChainIntoTheStartLayer) {
    LayerTableFixture fx(4, 3);
    const int top = fx.AddLayer();
    PaintPattern(fx, fx.head());
    PaintPattern(fx, top);
    fx.rec(top).nTransparency = 100;
    // Pixel 5 is column 1 of row 1 on this 4-wide canvas. The top layer is clear there and the
    // base is half covered, so the merged pixel has partial alpha.
    fx.rec(top).pTrans[5] = 0;
    fx.rec(fx.head()).pTrans[5] = 128;
    Plaxon engine;
    const std::vector<std::uint32_t> composed = engine.ComposeCanvas(fx.table(), fx.head(), 0, fx.head());
    // The buffer is filled with a marker value, so a pixel that the flat output failed to write
    // would not match. This has to run before the merge below, which replaces the start layer's
    // contents.
    std::vector<std::uint32_t> flat(12, 0xDEADBEEFu);
    ASSERT_TRUE(engine.DrawLayers(fx.table(), fx.head(), 0, 0, 0, 0, nullptr, 0, 0, 0, -1, 0,
                                  RectI{0, 0, 4, 3}, 1.0f, 1.0f, 0, 1, 3, fx.head(), 1, flat.data()));
    EXPECT_EQ(flat, composed);
    ASSERT_TRUE(engine.DrawLayers(fx.table(), fx.head(), 0, 0, 0, 0, nullptr, 0, 0, 0, -1, 0,
                                  RectI{0, 0, 4, 3}, 1.0f, 1.0f, 0, 1, 2, fx.head(), 1, nullptr));
    const LayerRecord& r = fx.rec(fx.head());
    EXPECT_EQ(r.nWidth, 4);
    EXPECT_EQ(r.nHeight, 3);
    EXPECT_EQ(r.x, 0);
    // The layer stores unscaled colours: composed again on its own it shows the composed picture, and
    // the half-clear pixel keeps its colour rather than a darker one.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(r.pTrans[i], composed[static_cast<std::size_t>(i)] >> 24) << i;
    // Cuts the upper layer off the chain, since its content is now part of the start layer and
    // would otherwise be mixed in a second time.
    fx.rec(fx.head()).nNext = -1;
    EXPECT_EQ(engine.ComposeCanvas(fx.table(), fx.head(), 1, fx.head()), composed);
    const std::uint8_t* half = r.pBits + fx.PixelOffset(fx.head(), 1, 1);
    const std::uint32_t q = composed[5];
    // The composed colour is already scaled by its opacity while the stored one is not, so the sum
    // of the stored channels must be larger.
    EXPECT_GT(half[0] + half[1] + half[2], (q & 0xFF) + ((q >> 8) & 0xFF) + ((q >> 16) & 0xFF));
}

TEST(Compose, MergeIntoATextLayerGrowsItsBuffers) {
    LayerTableFixture fx(5, 2);
    const int text = fx.AddLayer();
    LayerRecord& t = fx.rec(text);
    // A text layer holds one coverage byte per pixel: smaller buffers than a 24-bit layer.
    FreeLayerBuffer(t.pBits);
    t.nKind = kLayerText;
    t.nRowSize = 5;
    t.nBitsSize = 10;
    t.pBits = AllocLayerBufferFilled(10, 255);
    t.clrText = MakeQuad(9, 8, 7);
    Plaxon engine;
    ASSERT_TRUE(engine.DrawLayers(fx.table(), text, 0, 0, 0, 1, nullptr, 0, 0, 0, -1, 0, RectI{0, 0, 5, 2},
                                  1.0f, 1.0f, 0, 1, 1, text, 1, nullptr));
    // Five 24-bit pixels take 15 bytes, padded to 16, so two rows need 32 bytes where the text
    // buffer had 10. Index 31 is the last padding byte and 16 + 12 is the blue of the last pixel,
    // taken from clrText.
    EXPECT_EQ(fx.rec(text).nRowSize, 16);
    EXPECT_EQ(fx.rec(text).pBits[15 + 16], 0);  // padding of the last row, inside the new buffer
    EXPECT_EQ(fx.rec(text).pBits[16 * 1 + 12], 9);
}

TEST(Compose, MergeOnAnIndexedCanvasTakesTheNearestPaletteEntries) {
    LayerTableFixture fx(3, 1, 8);
    const int top = fx.AddLayer();
    LayerRecord& base = fx.rec(fx.head());
    base.pBits[0] = 100;
    base.pBits[1] = 100;
    base.pBits[2] = 100;
    LayerRecord& t = fx.rec(top);
    t.pBits[0] = 200;
    t.pBits[1] = 50;
    t.pTrans[1] = 0;
    t.pTrans[2] = 0;
    t.nTransparency = 128;  // 200 over 100 at k = 127/255: 149.8 -> 149
    Plaxon engine;
    // The distance is the sum of the channel differences: grey 149 is 1 away and grey 150 is 2
    // away.
    EXPECT_EQ(Plaxon::NearestCanvasPaletteIndexRgb(fx.table(), 149, 149, 150), 149);
    EXPECT_EQ(Plaxon::NearestCanvasPaletteIndexRgb(fx.table(), 0, 0, 255), 0);  // distance i + 255 for grey i
    ASSERT_TRUE(engine.DrawLayers(fx.table(), fx.head(), 0, 0, 0, 0, nullptr, 0, 0, 0, -1, 0,
                                  RectI{0, 0, 3, 1}, 1.0f, 1.0f, 0, 1, 2, fx.head(), 1, nullptr));
    EXPECT_EQ(base.pBits[0], 149);
    EXPECT_EQ(base.pBits[1], 100);
    EXPECT_EQ(base.pTrans[0], 255);
    // GetViewPixelIndex reads the view copy, so the merged layer has to be copied there first.
    // Column 3 is just past the 3-wide canvas and gives index 0.
    ASSERT_TRUE(engine.CopyLayer2vwImage(fx.table(), fx.head()));
    EXPECT_EQ(engine.GetViewPixelIndex(fx.table(), 0, 0), 149);
    EXPECT_EQ(engine.GetViewPixelIndex(fx.table(), 3, 0), 0);
}

TEST(Compose, FitToViewScalesToTheWholeView) {
    LayerTableFixture fx(4, 3);
    PaintPattern(fx, fx.head());
    Plaxon engine;
    CompositeSurface s(8, 6);
    // The 1 after the two zooms asks for fitting to the view. The zooms passed are 1, yet the 4 x
    // 3 canvas fills the 8 x 6 view, so the scale of 2 comes from the view's size.
    ASSERT_TRUE(engine.DrawLayers(fx.table(), fx.head(), 0, 0, 0, 0, &s, 0, 0, 0, -1, 0, RectI{0, 0, 8, 6},
                                  1.0f, 1.0f, 1, 1, 0, fx.head(), 1, nullptr));
    EXPECT_EQ(s.Pixel(0, 0), MakeQuad(0, 10, 0, 255));
    EXPECT_EQ(s.Pixel(7, 5), MakeQuad(21, 0, 0, 255));
    // Screen column 3 falls on canvas column 1 and screen row 2 on the second row from the top,
    // storage row 1, giving blue 7 and green 5.
    EXPECT_EQ(s.Pixel(3, 2), MakeQuad(7, 5, 0, 255));
}

// ---- the view copy, thumbnails, the drop shadow --------------------------------------------------------

TEST(Compose, ViewCopyPlacesAMovedLayerOnTheCanvasGrid) {
    LayerTableFixture fx(5, 4);
    PaintPattern(fx, fx.head());
    LayerRecord& r = fx.rec(fx.head());
    r.x = 2;
    // Layer offsets count downwards on the screen but rows are stored from the bottom, so a y of
    // -1 raises the layer by one storage row.
    r.y = -1;
    Plaxon engine;
    ASSERT_TRUE(engine.CopyLayer2vwImage(fx.table(), fx.head()));
    // Canvas column c shows layer column c - 2, canvas row k shows layer row k - 1.
    EXPECT_EQ(engine.pViewTrans[1 * 5 + 1], 0);
    EXPECT_EQ(engine.pViewTrans[0 * 5 + 3], 0);
    EXPECT_EQ(engine.pViewTrans[1 * 5 + 2], 255);
    // A row of five 24-bit pixels is padded to 16 bytes. Canvas column 3 of row 2 therefore sits
    // at 2 * 16 + 9.
    EXPECT_EQ(engine.pViewBits[2 * 16 + 3 * 3], 7);      // layer column 1
    EXPECT_EQ(engine.pViewBits[2 * 16 + 3 * 3 + 1], 5);  // layer row 1
    // Moved further than its own size: nothing shows, nothing is read outside the layer.
    r.x = -9;
    ASSERT_TRUE(engine.CopyLayer2vwImage(fx.table(), fx.head()));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(engine.pViewTrans[i], 0);
    // The display maps the moved layer the same way.
    r.x = 2;
    const std::vector<std::uint32_t> c = engine.ComposeCanvas(fx.table(), fx.head(), 0, fx.head());
    EXPECT_EQ(c[1 * 5 + 1], 0u);
    EXPECT_EQ(c[2 * 5 + 3], MakeQuad(7, 5, 0, 255));
}

TEST(Compose, ThumbnailsSampleEverySourceRowAndPremultiply) {
    LayerTableFixture fx(4, 4);
    PaintPattern(fx, fx.head());
    LayerRecord& r = fx.rec(fx.head());
    r.pTrans[0] = 128;  // storage row 0 (the bottom row), column 0
    Plaxon engine;
    CompositeSurface s(10, 10);
    // Same size: the bottom screen row shows storage row 0.
    ASSERT_TRUE(engine.DrawLayerToDC(&s, fx.table(), fx.head(), 4, 4, 1, 1));
    EXPECT_EQ(s.Pixel(1, 4), MakeQuad(0, 0, 0, 128));
    EXPECT_EQ(s.Pixel(2, 4), MakeQuad(7, 0, 0, 255));
    EXPECT_EQ(s.Pixel(2, 1), MakeQuad(7, 15, 0, 255));  // the top screen row shows storage row 3
    // Half size: columns 0 and 2, rows from the top 0 and 2 (storage rows 3 and 1).
    CompositeSurface h(4, 4);
    ASSERT_TRUE(engine.DrawLayerToDC(&h, fx.table(), fx.head(), 2, 2, 0, 0));
    EXPECT_EQ(h.Pixel(1, 0), MakeQuad(14, 15, 0, 255));
    EXPECT_EQ(h.Pixel(1, 1), MakeQuad(14, 5, 0, 255));
    // Double size: every source row twice.
    CompositeSurface d(8, 8);
    ASSERT_TRUE(engine.DrawLayerToDC(&d, fx.table(), fx.head(), 8, 8, 0, 0));
    EXPECT_EQ(d.Pixel(0, 7), MakeQuad(0, 0, 0, 128));
    EXPECT_EQ(d.Pixel(0, 6), MakeQuad(0, 0, 0, 128));
    EXPECT_EQ(d.Pixel(2, 5), MakeQuad(7, 5, 0, 255));
    // An empty size and a missing surface are both refused with false.
    EXPECT_FALSE(engine.DrawLayerToDC(&d, fx.table(), fx.head(), 0, 8, 0, 0));
    EXPECT_FALSE(engine.DrawLayerToDC(nullptr, fx.table(), fx.head(), 8, 8, 0, 0));
}

TEST(Compose, DropShadowPaintsTheEffectPlaneIntoTheWorkImage) {
    LayerTableFixture fx(3, 1);
    LayerTable& t = fx.table();
    LayerRecord& r = fx.rec(fx.head());
    // The byte switches the whole effect on; the end of the test clears it to show that the work
    // image then stays as it is.
    r.bEffect = 1;
    r.clrShadow = MakeQuad(10, 20, 30);
    r.pShadow[0] = 77;  // shadow
    r.pShadow[1] = 0;   // opaque pixel: knocked out
    r.pShadow[2] = 0;
    r.pTrans[2] = 0;  // transparent pixel without shadow: untouched
    r.bShadowKnockout = 1;
    Plaxon engine;
    engine.ApplyPendingPaint(t, fx.head());
    EXPECT_EQ(t.pWorkBits[0], 10);
    EXPECT_EQ(t.pWorkBits[2], 30);
    EXPECT_EQ(t.pWorkTrans[0], 77);
    // The knocked-out pixel still gets the shadow colour, but its work transparency becomes 0. The
    // third pixel keeps the colour 0xFF and transparency 255 that the work image started with.
    EXPECT_EQ(t.pWorkBits[3], 10);
    EXPECT_EQ(t.pWorkTrans[1], 0);
    EXPECT_EQ(t.pWorkBits[6], 0xFF);
    EXPECT_EQ(t.pWorkTrans[2], 255);
    // No effect byte: nothing happens.
    r.bEffect = 0;
    t.pWorkTrans[0] = 1;
    engine.ApplyPendingPaint(t, fx.head());
    EXPECT_EQ(t.pWorkTrans[0], 1);
}

}  // namespace

namespace {

// The effect plane painted into the work image, as it was written pixel by pixel.
void PlainPendingPaint(Plaxon& e, LayerTable& table, int layer) {
    LayerRecord& r = table.rec[layer];
    // The selection limits the painting only when there is a mask; without one no pixel is held
    // back.
    const bool onlySelected = table.pSelMask != nullptr;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * r.nWidth + x;
            const int s = r.pShadow[i];
            // A pixel without shadow is passed over unless it has cover and the knockout is on. In
            // that remaining case it is painted and its transparency set to s, which is 0.
            if (s == 0 && (r.pTrans[i] == 0 || r.bShadowKnockout != 1)) continue;
            e.PaintDab(x, y, r.clrShadow, 1, table, layer, false, 0);
            Plaxon::SetWorkTrans(table, layer, x, y, s, onlySelected);
        }
}

// Every depth and kind, with a random selection, a mask smaller than the layer and none at all, with and
// without the knockout, odd sizes and a layer split over cores: the bytes and flags of the per-pixel run.
TEST(Compose, DropShadowOnRowsMatchesThePerPixelPaint) {
    for (const int bpp : kSceneDepths)
        for (const int kind : kSlotZeroKinds)
            for (const int selection : {0, 1, 2, 3})
                for (const bool knockout : {false, true})
                    for (const auto& [w, h] : {std::pair{7, 5}, std::pair{1, 3}, std::pair{263, 251}}) {
                        LayerTableFixture fa(w, h, bpp), fb(w, h, bpp);
                        std::mt19937 g(static_cast<unsigned>(bpp * 11 + kind * 3 + selection + w));
                        for (LayerTableFixture* f : {&fa, &fb}) {
                            MakeSlotZeroKind(*f, kind);
                            // Each fixture works from its own copy of the generator, so both
                            // receive the same numbers. Drawing from g directly would give the
                            // second fixture different contents and the comparison would be
                            // meaningless.
                            std::mt19937 gg = g;
                            LayerTable& t = f->table();
                            LayerRecord& r = f->rec(0);
                            RandomisePalette(t, gg);
                            for (int i = 0; i < r.nPlaneSize; ++i) {
                                // About two thirds of the shadow values are 0 and about a third of
                                // the pixels are clear, so shadowed, knocked-out and skipped
                                // pixels all turn up side by side.
                                r.pShadow[i] = static_cast<std::uint8_t>(gg() % 3 ? 0 : gg());
                                r.pTrans[i] = static_cast<std::uint8_t>(gg() % 3 ? gg() : 0);
                            }
                            FillRandomWork(*f, gg);
                            r.bEffect = 1;
                            r.bShadowKnockout = knockout ? 1 : 0;
                            r.clrShadow = MakeQuad(40, 90, 200, 7);
                            if (selection == 1)
                                for (int i = 0; i < r.nPlaneSize; ++i)
                                    t.pSelMask[i] = static_cast<std::uint8_t>(gg() % 3);
                            if (selection == 2) {
                                // Only the stated mask size shrinks; the buffer stays as large as
                                // before. For the 7 x 5 layer the mask becomes 4 x 2, so most
                                // pixels lie outside it.
                                t.nSelW = w / 2 + 1;
                                t.nSelH = h / 2;
                            }
                            if (selection == 3) {
                                FreeLayerBuffer(t.pSelMask);
                                // The pointer must be cleared after the release: a null mask is
                                // what tells the painting that there is no selection.
                                t.pSelMask = nullptr;
                            }
                        }
                        Plaxon ea, eb;
                        ea.ApplyPendingPaint(fa.table(), 0);
                        PlainPendingPaint(eb, fb.table(), 0);
                        // Bytes and flags are joined and compared in one go, and the message names
                        // the combination that failed.
                        EXPECT_TRUE(SlotZeroBytes(fa, false, false) + SlotZeroFlags(fa) ==
                                    SlotZeroBytes(fb, false, false) + SlotZeroFlags(fb))
                            << "bpp " << bpp << " kind " << kind << " selection " << selection << " knockout "
                            << knockout << " " << w << " x " << h;
                    }
}

}  // namespace
