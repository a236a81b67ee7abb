// Layer thumbnails (the layers panel and the channel dialog) and the drop-shadow effect render.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "engine/compose_maps.h"
#include "engine/layer_rows.h"
#include "engine/plaxon.h"
#include "platform/core/composite_surface.h"

// Scales a layer's pixels into a premultiplied 32-bit thumbnail and blends it onto a surface, and
// separately renders a layer's shadow plane as paint. DrawLayerToDC prepares the view buffers and
// hands them to CompositeLayerToDC, which takes plain pixel pointers and so also serves callers
// with buffers of their own. Pixel rows are stored bottom-up, while scaling counts rows from the
// top. ApplyPendingPaint stands apart: it changes the layer's colour and transparency and returns
// silently when there is no effect to render.
bool Plaxon::CompositeLayerToDC(CompositeSurface* target, const std::uint8_t* pixels,
                                const std::uint8_t* transparency, int srcWidth, int srcHeight, int destWidth,
                                int destHeight, int destX, int destY, const LayerTable& table,
                                int layer) const {
    if (!target || !target->Valid() || !pixels || srcWidth <= 0 || srcHeight <= 0 || destWidth <= 0 ||
        destHeight <= 0)
        return false;
    // Widened to 64 bits before multiplying, so large destination sizes cannot overflow ahead of
    // the limit test.
    const std::int64_t count = static_cast<std::int64_t>(destWidth) * destHeight;
    if (count * 4 > kMaxBufferBytes) return false;
    std::vector<std::uint32_t> bits;
    try {
        // The zero fill matters: fully transparent source pixels are skipped below and must stay
        // transparent black.
        bits.assign(static_cast<std::size_t>(count), 0u);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const LayerRecord* r = LayerAt(table, layer);
    const bool text = r && r->nKind == kLayerText;
    // Text wins over the palette: a text layer on an indexed canvas takes its one colour from the
    // record, and its pixel bytes are not read.
    const bool indexed = !text && table.nPalColors != 0;
    const int depth = text ? 8 : (indexed ? table.nBpp : 24);
    const std::int64_t rowBytes = DibRowBytes(depth, srcWidth);
    const QuadColor textColour = r ? r->clrText : 0;

    // Nearest-pixel maps in exact integer arithmetic: destination column l shows source column
    // floor(l x srcWidth / destWidth), destination row f from the top shows source row
    // floor(f x srcHeight / destHeight) from the top, so every source row can appear (row 0 included).
    std::vector<int> cols(static_cast<std::size_t>(destWidth));
    // With srcWidth 3 and destWidth 6 the columns become 0, 0, 1, 1, 2, 2. Computed once here,
    // since every row uses the same map.
    for (int l = 0; l < destWidth; ++l)
        cols[static_cast<std::size_t>(l)] =
            static_cast<int>(static_cast<std::int64_t>(l) * srcWidth / destWidth);
    for (int f = 0; f < destHeight; ++f) {
        // Turns the row counted from the top into a bottom-up one: for srcHeight 4 and destHeight
        // 2, f = 0 reads row 3 and f = 1 reads row 1.
        const int sy =
            srcHeight - 1 - static_cast<int>(static_cast<std::int64_t>(f) * srcHeight / destHeight);
        const std::uint8_t* src = pixels + static_cast<std::size_t>(sy) * static_cast<std::size_t>(rowBytes);
        // Transparency rows are srcWidth bytes apart, without the separate row stride the pixel
        // rows use.
        const std::uint8_t* trans =
            transparency ? transparency + static_cast<std::size_t>(sy) * static_cast<std::size_t>(srcWidth)
                         : nullptr;
        std::uint32_t* dst =
            bits.data() + static_cast<std::size_t>(destHeight - 1 - f) * static_cast<std::size_t>(destWidth);
        for (int l = 0; l < destWidth; ++l) {
            const int sx = cols[static_cast<std::size_t>(l)];
            // Without a transparency plane every pixel counts as opaque.
            const int t = trans ? trans[sx] : 255;
            if (t == 0) continue;
            QuadColor c = 0;
            if (text) {
                c = textColour;
            } else if (indexed) {
                c = GetCanvasPaletteColor(table, ReadPackedIndex(src, depth, sx));
            } else {
                c = MakeQuad(src[3 * sx], src[3 * sx + 1], src[3 * sx + 2]);
            }
            // Colours are premultiplied by the transparency and truncated: a channel of 200 at t =
            // 128 gives 25600 / 255 = 100, and t = 255 keeps it exact.
            const std::uint32_t b = static_cast<std::uint32_t>(QuadBlue(c) * t / 255);
            const std::uint32_t g = static_cast<std::uint32_t>(QuadGreen(c) * t / 255);
            const std::uint32_t rr = static_cast<std::uint32_t>(QuadRed(c) * t / 255);
            // Starting from alpha 0, the display rule yields t itself, which matches the
            // premultiplied channels.
            dst[l] = b | (g << 8) | (rr << 16) | (static_cast<std::uint32_t>(NextDisplayAlpha(0, t)) << 24);
        }
    }
    return target->BlendBottomUp32(bits.data(), destWidth, destHeight, destX, destY);
}

bool Plaxon::DrawLayerToDC(CompositeSurface* target, const LayerTable& table, int layer, int destWidth,
                           int destHeight, int destX, int destY) {
    if (!target || !target->Valid() || table.nWidth <= 0 || table.nHeight <= 0) return false;
    // Must come before the composite, which reads pViewBits and pViewTrans at canvas size, not at
    // the layer's own size.
    if (!CopyLayer2vwImage(table, layer)) return false;
    return CompositeLayerToDC(target, pViewBits, pViewTrans, table.nWidth, table.nHeight, destWidth,
                              destHeight, destX, destY, table, layer);
}

// Uses row kernels when WorkRows accepts the layer and a pixel-by-pixel loop otherwise. Both paths
// apply the same shadow, knockout and selection rules, so a change to one belongs in the other
// too.
void Plaxon::ApplyPendingPaint(LayerTable& table, int layer) {
    LayerRecord* r = LayerAt(table, layer);
    if (!r || r->bEffect != 1 || !r->pShadow || !r->pTrans || r->nWidth <= 0 || r->nHeight <= 0) return;
    // Both planes are indexed up to nWidth x nHeight, so a recorded plane size below that ends the
    // render.
    if (static_cast<std::int64_t>(r->nWidth) * r->nHeight > r->nPlaneSize) return;
    // The view renders the effect only while nothing is selected; without a mask there is nothing to
    // honour, so the transparency is then written everywhere.
    const bool onlySelected = table.pSelMask != nullptr;
    const QuadColor shadow = r->clrShadow;
    const bool knockout = r->bShadowKnockout == 1;
    layer_rows::WorkRows dst;
    if (dst.Init(table, layer)) {
        // One colour for every dab: an indexed canvas looks its palette entry up once.
        const int index =
            dst.format == layer_rows::Format::kIndexed ? NearestCanvasPaletteIndex(table, shadow) : 0;
        const int w = r->nWidth;
        // One char per thread rather than vector<bool>, whose packed bits would make neighbouring
        // threads write the same byte.
        std::vector<char> painted(static_cast<std::size_t>(layer_rows::ThreadCount()), 0),
            transWritten(painted.size(), 0);
        layer_rows::ForRowBands(
            r->nHeight, w,
            [&](int y, int thread) {
                const std::uint8_t* shadowRow = r->pShadow + static_cast<std::size_t>(y) * w;
                const std::uint8_t* trans = r->pTrans + static_cast<std::size_t>(y) * w;
                const std::uint8_t* mask = dst.MaskRow(y);
                std::uint8_t* out = dst.Row(y);
                // Kept in registers, stored once a row: the threads' flags share a cache line.
                bool dabbed = false, written = false;
                for (int x = 0; x < w; ++x) {
                    const int s = shadowRow[x];
                    // Zero shadow matters only for a knockout over a visible pixel: s = 0 with
                    // trans 255 goes on and ends at transparency 0, while s = 0 with trans 0 is
                    // skipped.
                    if (s == 0 && (trans[x] == 0 || !knockout)) continue;
                    // The dab: the colour always (its full opacity where selected is overwritten below).
                    if (dst.format == layer_rows::Format::kIndexed)
                        dst.PutIndex(out, x, index);
                    else
                        dst.PutColour(out, x, shadow, nullptr);
                    dabbed = true;
                    // Outside the selection the colour has already changed, but the transparency
                    // keeps its value.
                    if (onlySelected && !dst.Selected(mask, x)) continue;
                    dst.PutTrans(x, y, s);
                    written = true;
                }
                if (dabbed) painted[static_cast<std::size_t>(thread)] = 1;
                if (written) transWritten[static_cast<std::size_t>(thread)] = 1;
            },
            [](int) {});
        const auto any = [](const std::vector<char>& v) {
            return std::find(v.begin(), v.end(), 1) != v.end();
        };
        // The two flags can differ: if every dab fell outside the selection, colour was painted
        // but no transparency written.
        layer_rows::FinishLayer(table, layer, any(painted), any(transWritten));
        return;
    }
    // Fallback when the row access could not be set up; each pixel goes through the general paint
    // calls.
    for (int y = 0; y < r->nHeight; ++y) {
        for (int x = 0; x < r->nWidth; ++x) {
            const std::size_t i = PlaneIndex(*r, x, y);
            const int s = r->pShadow[i];
            const int a = r->pTrans[i];
            if (s != 0) {
                PaintDab(x, y, shadow, 1, table, layer, false, 0);
                // Follows the dab so that the shadow's strength is the final transparency, not
                // what the dab left.
                SetWorkTrans(table, layer, x, y, s, onlySelected);
            } else if (a != 0 && knockout) {
                PaintDab(x, y, shadow, 1, table, layer, false, 0);
                // Knockout clears the layer's own pixel where no shadow falls, leaving the shadow
                // alone visible.
                SetWorkTrans(table, layer, x, y, 0, onlySelected);
            }
        }
    }
}
