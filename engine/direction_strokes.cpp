// Line colouring and oil paint: short random strokes that follow the direction field.
#include <cstdlib>

#include "engine/filter_common.h"
#include "engine/work_rows.h"

using namespace filters;

namespace {

// The generator's numbers as the filter's own helpers turn them into integers.
inline int Below(Rand15& rng, int n) {
    return static_cast<int>(static_cast<float>(rng.Next()) * 3.0518509447574615e-05f * static_cast<float>(n));
}

// Line colouring on the layer's rows: the strokes copy committed colours, so only the draws are in
// order; each stroke step writes as a one-pixel dab does.
void LineColoringRows(Plaxon& engine, LayerTable& table, int layer, const TrueColourWork& wk,
                      const float* field, int maxLength, int passes) {
    const int w = wk.w, h = wk.h;
    Rand15 rng = EngineRand();
    unsigned flags = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (int k = 0; k < h; ++k) {
            PostProgress(engine, static_cast<int>(static_cast<std::int64_t>(k) * 100 / h));
            const int y = Below(rng, h);
            const bool rowInside = y >= 0 && y < h;
            for (int i = 0; i < w; ++i) {
                const int x = Below(rng, w);
                if (!rowInside || x < 0 || x >= w || wk.Trans(x, y) == 0) continue;
                const int len = Below(rng, maxLength) + 3;
                const QuadColor c = wk.Colour(x, y);
                const float f = field[wk.Plane(x, y)];
                for (int j = 1; j <= len; ++j) {
                    const int g = static_cast<int>(static_cast<float>(j) * f);
                    if (std::abs(g) > 1) break;
                    if (!wk.Available(x + j, y + g)) continue;
                    flags |= kRowPainted | (wk.PlainDab(x + j, y + g, c) ? kRowTransWritten : 0u);
                }
            }
        }
    }
    EngineRand() = rng;
    TrueColourWork::Finish(table, layer, flags & kRowPainted, flags & kRowTransWritten);
}

}  // namespace

bool Plaxon::FilterLineColoring(LayerTable& table, int layer, const float* field, int maxLength, int passes) {
    if (!ValidLayer(table, layer) || !field) return true;
    TrueColourWork wk;
    if (wk.Make(*this, table, layer)) {
        LineColoringRows(*this, table, layer, wk, field, maxLength, passes);
        return true;
    }
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    for (int pass = 0; pass < passes; ++pass) {
        for (int k = 0; k < h; ++k) {
            PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(k) * 100 / h));
            const int y = RandomBelow(h);
            for (int i = 0; i < w; ++i) {
                const int x = RandomBelow(w);
                if (!IsInsideLayer(table, layer, x, y) || GetLayerTrans(table, layer, x, y) == 0) continue;
                const int len = RandomBelow(maxLength) + 3;
                const QuadColor c = GetLayerPixelColor(table, layer, x, y);
                const float f = field[static_cast<std::size_t>(y) * w + x];
                for (int j = 1; j <= len; ++j) {
                    const int g = static_cast<int>(static_cast<float>(j) * f);
                    if (std::abs(g) > 1) break;
                    if (GetLayerTrans(table, layer, x + j, y + g) != 0)
                        PaintDab(x + j, y + g, c, 1, table, layer, false, 0);
                }
            }
        }
    }
    return true;
}

bool Plaxon::FilterOilPaint(LayerTable& table, int layer, const float* field, int maxLength) {
    if (!ValidLayer(table, layer) || !field) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const bool haveMask = WorkMask && nWorkMaskSize == static_cast<std::size_t>(w) * h;
    for (int k = 0; k < h; ++k) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(k) * 100 / h));
        const int y = RandomBelow(h);
        for (int i = 0; i < w; ++i) {
            const int x = RandomBelow(w);
            if (!IsInsideLayer(table, layer, x, y) || GetLayerTrans(table, layer, x, y) == 0) continue;
            const int len = RandomBelow(maxLength) + 3;
            // The brush takes a COLORREF: the start pixel's quad colour is converted so red stays red.
            const COLORREF c = QuadToColorRef(GetLayerPixelColor(table, layer, x, y));
            const float f = field[static_cast<std::size_t>(y) * w + x];
            for (int j = 1; j <= len; ++j) {
                const int g = static_cast<int>(static_cast<float>(j) * f);
                if (std::abs(g) > 1) break;
                const int px = x + j, py = y + g;
                if (!IsInsideLayer(table, layer, px, py) || GetLayerTrans(table, layer, px, py) == 0)
                    continue;
                if (haveMask && WorkMask[static_cast<std::size_t>(py) * w + px] == 1) break;
                bMaskedPaint = 1;
                PaintSoftBrush(0, px, py, c, 6, table, layer, 1);
            }
        }
    }
    // The mask belongs to this layer's run; a later brush must not obey it.
    bMaskedPaint = 0;
    return true;
}
