// The three black-and-white conversions of the threshold filter.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/colour_plane.h"
#include "engine/filter_common.h"

using namespace filters;

namespace {

constexpr QuadColor kBlack = MakeQuad(0, 0, 0);
constexpr QuadColor kWhite = MakeQuad(255, 255, 255);

// ---- row kernel -----------------------------------------------------------------------------------------
// Level and ordered dither paint every selected pixel black or white into the work image, as a one-pixel
// dab does, and give it the layer's own transparency. They read only the committed layer, so rows do not
// depend on each other.

struct ThresholdRows {
    const std::uint8_t* src = nullptr;    // layer pixels
    const std::uint8_t* trans = nullptr;  // layer transparency
    std::uint8_t* work = nullptr;         // work pixels, laid out as the layer's
    std::uint8_t* workTrans = nullptr;
    const std::uint8_t* mask = nullptr;  // selection row; null: nothing selected
    std::uint8_t* touched = nullptr;     // measurement layers: where the transparency is not 0
    int touchedWidth = 0;                // bytes of `touched` the coverage plane holds for this row
    int width = 0;                       // pixels of the row
    int maskWidth = 0;                   // selection bytes of the row
};

enum class RowFormat { kTrueColour, kIndexed, kText };

struct ThresholdStyle {
    RowFormat format = RowFormat::kTrueColour;
    int bpp = 24;
    int blackIndex = 0;  // nearest palette entries of black and white
    int whiteIndex = 0;
    int greyOfIndex[256] = {};
};

inline void WriteIndex(std::uint8_t* row, int bpp, int x, int index) {
    if (bpp == 8) {
        row[x] = static_cast<std::uint8_t>(index);
    } else if (bpp == 4) {
        const int shift = (x & 1) ? 0 : 4;
        std::uint8_t& b = row[x >> 1];
        b = static_cast<std::uint8_t>((b & ~(0x0F << shift)) | ((index & 0x0F) << shift));
    } else {
        const int shift = 7 - (x & 7);
        std::uint8_t& b = row[x >> 3];
        b = static_cast<std::uint8_t>((b & ~(1 << shift)) | ((index & 1) << shift));
    }
}

// One row; `black(grey, x)` decides a pixel. True when a pixel was selected.
template <class Decide>
bool ThresholdRow(const ThresholdRows& row, const ThresholdStyle& style, Decide black) {
    const int n = row.width < row.maskWidth ? row.width : row.maskWidth;
    if (!row.mask) return false;
    bool any = false;
    for (int x = 0; x < n; ++x) {
        if (row.mask[x] == 0) continue;
        any = true;
        const int t = row.trans[x];
        switch (style.format) {
            case RowFormat::kText:
                row.work[x] = 255;
                break;
            case RowFormat::kIndexed: {
                const int g = style.greyOfIndex[Plaxon::ReadPackedIndex(row.src, style.bpp, x)];
                WriteIndex(row.work, style.bpp, x, black(g, x) ? style.blackIndex : style.whiteIndex);
                break;
            }
            case RowFormat::kTrueColour: {
                const std::uint8_t* p = row.src + 3 * static_cast<std::size_t>(x);
                const std::uint8_t v = black((p[0] + p[1] + p[2]) / 3, x) ? 0 : 255;
                std::uint8_t* q = row.work + 3 * static_cast<std::size_t>(x);
                q[0] = q[1] = q[2] = v;
                break;
            }
        }
        row.workTrans[x] = static_cast<std::uint8_t>(t);
        if (x < row.touchedWidth) row.touched[x] = t != 0 ? 1 : 0;
    }
    return any;
}

// ---- driver ---------------------------------------------------------------------------------------------

// Runs the kernel over every row; false (nothing done) when the rows cannot be addressed directly.
template <class Decide>
bool ThresholdLayer(LayerTable& table, int layer, Decide black) {
    LayerRecord& r = table.rec[layer];
    if (!WorkRowsUsable(table, r)) return false;
    ThresholdStyle style;
    if (r.nKind == kLayerText) {
        style.format = RowFormat::kText;
    } else if (table.nPalColors != 0) {
        style.format = RowFormat::kIndexed;
        style.bpp = table.nBpp;
        style.blackIndex = Plaxon::NearestCanvasPaletteIndex(table, kBlack);
        style.whiteIndex = Plaxon::NearestCanvasPaletteIndex(table, kWhite);
        for (int i = 0; i < 256; ++i) style.greyOfIndex[i] = Grey(Plaxon::GetCanvasPaletteColor(table, i));
    }
    const int rows = table.pSelMask ? std::min(r.nHeight, table.nSelH) : 0;
    const bool measure = r.nKind == kLayerMeasure && table.pVecTouched;
    int any = 0;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) \
    reduction(|                           \
              : any) if (static_cast <std::int64_t>(r.nWidth) * rows >= 65536)
#endif
    for (int y = 0; y < rows; ++y) {
        const std::size_t bits = static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nRowSize);
        const std::size_t plane = static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nWidth);
        ThresholdRows row;
        row.src = r.pBits + bits;
        row.trans = r.pTrans + plane;
        row.work = table.pWorkBits + bits;
        row.workTrans = table.pWorkTrans + plane;
        row.mask = table.nSelW > 0 ? table.pSelMask + static_cast<std::size_t>(y) * table.nSelW : nullptr;
        // The coverage plane may be shorter than the layer: nothing past its recorded size.
        row.touchedWidth = measure
                               ? static_cast<int>(std::clamp<std::int64_t>(
                                     table.nVecPlaneBytes - static_cast<std::int64_t>(plane), 0, r.nWidth))
                               : 0;
        row.touched = row.touchedWidth > 0 ? table.pVecTouched + plane : nullptr;
        row.width = r.nWidth;
        row.maskWidth = table.nSelW;
        if (ThresholdRow(row, style, [&](int g, int x) { return black(g, x, y); })) any = 1;
    }
    if (any) {
        r.bPainted = 1;
        if (r.nKind == kLayerImage) table.bPlaneChanged = 1;
    }
    return true;
}

}  // namespace

bool Plaxon::ThresholdByLevel(LayerTable& table, int layer, std::uint8_t level) {
    if (!ValidLayer(table, layer)) return true;
    if (ThresholdLayer(table, layer, [level](int g, int, int) { return g > level; })) return true;
    // A damaged record: the per-pixel writers check every position.
    const LayerRecord& r = table.rec[layer];
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const int g = Grey(GetLayerPixelColor(table, layer, x, y));
            PaintDab(x, y, g > level ? kBlack : kWhite, 1, table, layer, 1, 0);
            SetWorkTrans(table, layer, x, y, GetLayerTrans(table, layer, x, y), 1);
        }
    return true;
}

bool Plaxon::ThresholdOrderedDither(LayerTable& table, int layer, std::uint8_t level) {
    if (!ValidLayer(table, layer)) return true;
    static constexpr int kMatrix[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    const int divisor = 2 * level + 100;
    const auto black = [divisor](int g, int x, int y) {
        const int v = g * 16 / divisor;
        return v / 16 >= 1 || kMatrix[(x % 4) + 4 * (y % 4)] < v % 16;
    };
    if (ThresholdLayer(table, layer, black)) return true;
    // A damaged record: the per-pixel writers check every position.
    const LayerRecord& r = table.rec[layer];
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const int v = Grey(GetLayerPixelColor(table, layer, x, y)) * 16 / divisor;
            const int q = v / 16, rem = v % 16;
            const bool black = q >= 1 || kMatrix[(x % 4) + 4 * (y % 4)] < rem;
            PaintDab(x, y, black ? kBlack : kWhite, 1, table, layer, 1, 0);
            SetWorkTrans(table, layer, x, y, GetLayerTrans(table, layer, x, y), 1);
        }
    return true;
}

// Sequential by nature: each pixel reads the error its predecessors spread into the layer.
bool Plaxon::ThresholdErrorDiffusion(LayerTable& table, int layer, std::uint8_t level) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    static constexpr int kDx[4] = {1, -1, 0, 1};
    static constexpr int kDy[4] = {0, 1, 1, 1};
    static constexpr int kWeight[4] = {7, 3, 5, 1};
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const int e = Grey(GetLayerPixelColor(table, layer, x, y));
            int err;
            if (e > level) {
                PaintDab(x, y, kWhite, 1, table, layer, 1, 0);
                err = e - 255;
            } else {
                PaintDab(x, y, kBlack, 1, table, layer, 1, 0);
                err = e;
            }
            for (int k = 0; k < 4; ++k) {
                const int px = x + kDx[k], py = y + kDy[k];
                if (!IsInsideLayer(table, layer, px, py)) continue;
                const int v =
                    Clamp255(Grey(GetLayerPixelColor(table, layer, px, py)) + (err * kWeight[k]) / 16);
                const int keep = GetLayerTrans(table, layer, px, py);
                PaintLayerPixel(px, py, GreyQuad(v), table, layer);
                SetLayerTrans(table, layer, px, py, keep);
            }
            SetWorkTrans(table, layer, x, y, GetLayerTrans(table, layer, x, y), 1);
        }
    return true;
}
