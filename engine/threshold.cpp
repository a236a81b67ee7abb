// The three black-and-white conversions of the threshold filter.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/colour_plane.h"
#include "engine/filter_common.h"
#include "engine/layer_rows.h"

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
// Progress goes to `engine` between bands of rows; a stop asked there leaves the rows not reached as they
// were.
template <class Decide>
bool ThresholdLayer(Plaxon& engine, LayerTable& table, int layer, Decide black) {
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
    std::vector<char> painted(static_cast<std::size_t>(layer_rows::ThreadCount()), 0);
    const bool finished = layer_rows::ForRowBands(
        rows, r.nWidth,
        [&](int y, int thread) {
            const std::size_t bits = static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nRowSize);
            const std::size_t plane = static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nWidth);
            ThresholdRows row;
            row.src = r.pBits + bits;
            row.trans = r.pTrans + plane;
            row.work = table.pWorkBits + bits;
            row.workTrans = table.pWorkTrans + plane;
            row.mask = table.nSelW > 0 ? table.pSelMask + static_cast<std::size_t>(y) * table.nSelW : nullptr;
            // The coverage plane may be shorter than the layer: nothing past its recorded size.
            row.touchedWidth =
                measure ? static_cast<int>(std::clamp<std::int64_t>(
                              table.nVecPlaneBytes - static_cast<std::int64_t>(plane), 0, r.nWidth))
                        : 0;
            row.touched = row.touchedWidth > 0 ? table.pVecTouched + plane : nullptr;
            row.width = r.nWidth;
            row.maskWidth = table.nSelW;
            if (ThresholdRow(row, style, [&](int g, int x) { return black(g, x, y); }))
                painted[static_cast<std::size_t>(thread)] = 1;
        },
        [&](int y) {
            return !ProgressOrStop(engine, static_cast<int>(static_cast<std::int64_t>(y) * 100 / rows));
        });
    // Stopped: the caller puts the layer and its work image back.
    if (!finished) return true;
    const bool any = std::find(painted.begin(), painted.end(), 1) != painted.end();
    if (any) {
        r.bPainted = 1;
        if (r.nKind == kLayerImage) table.bPlaneChanged = 1;
    }
    return true;
}

}  // namespace

bool Plaxon::ThresholdByLevel(LayerTable& table, int layer, std::uint8_t level) {
    if (!ValidLayer(table, layer)) return true;
    if (ThresholdLayer(*this, table, layer, [level](int g, int, int) { return g > level; })) return true;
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
    if (ThresholdLayer(*this, table, layer, black)) return true;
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

// ---- error diffusion ------------------------------------------------------------------------------------
// Sequential by nature: each pixel reads the error its predecessors spread into the layer, so rows go in
// order; within a row the kernel works on row pointers. Every pixel's own writes come after those its
// neighbours make to it, so only the spreading itself needs care:
//  - true colour: the diffused grey goes into the layer's own pixels, which later pixels read;
//  - indexed: the layer stays, the diffused grey's nearest entry goes into the work pixels (selected or
//    not; a selected pixel's own dab then covers it);
//  - text: the neighbours' coverage becomes full in the layer.

namespace {

struct DiffusionRows {
    std::uint8_t* bits = nullptr;      // layer row y
    std::uint8_t* next = nullptr;      // layer row y + 1, or null on the last row
    std::uint8_t* work = nullptr;      // work row y
    std::uint8_t* workNext = nullptr;  // work row y + 1, or null
    const std::uint8_t* trans = nullptr;
    std::uint8_t* workTrans = nullptr;
    const std::uint8_t* mask = nullptr;  // selection row, or null
    int maskWidth = 0;
    std::uint8_t* touched = nullptr;
    int touchedWidth = 0;
    int width = 0;
};

struct DiffusionStyle {
    RowFormat format = RowFormat::kTrueColour;
    int bpp = 24;
    int level = 0;
    int blackIndex = 0, whiteIndex = 0;
    int greyOfIndex[256] = {};
    int indexOfGrey[256] = {};
};

template <RowFormat F>
inline int GreyAt(const std::uint8_t* row, const DiffusionStyle& st, int x) {
    if constexpr (F == RowFormat::kText) {
        return row[x];
    } else if constexpr (F == RowFormat::kIndexed) {
        return st.greyOfIndex[Plaxon::ReadPackedIndex(row, st.bpp, x)];
    } else {
        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        return (p[0] + p[1] + p[2]) / 3;
    }
}

// Spreads err x weight / 16 onto pixel x of a row (layer row `bits`, work row `work`).
template <RowFormat F>
inline void Spread(std::uint8_t* bits, std::uint8_t* work, const DiffusionStyle& st, int x, int err,
                   int weight) {
    if constexpr (F == RowFormat::kText) {
        (void)work;
        (void)err;
        (void)weight;
        bits[x] = 255;
    } else {
        const int v = Clamp255(GreyAt<F>(bits, st, x) + (err * weight) / 16);
        if constexpr (F == RowFormat::kIndexed) {
            WriteIndex(work, st.bpp, x, st.indexOfGrey[v]);
        } else {
            (void)work;
            std::uint8_t* p = bits + 3 * static_cast<std::size_t>(x);
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(v);
        }
    }
}

// One row; true when a pixel was selected.
template <RowFormat F>
bool DiffusionRow(const DiffusionRows& row, const DiffusionStyle& st) {
    const int w = row.width;
    bool any = false;
    for (int x = 0; x < w; ++x) {
        const int e = GreyAt<F>(row.bits, st, x);
        const bool white = e > st.level;
        const int err = white ? e - 255 : e;
        if (row.mask && x < row.maskWidth && row.mask[x] != 0) {
            any = true;
            if constexpr (F == RowFormat::kText) {
                row.work[x] = 255;
            } else if constexpr (F == RowFormat::kIndexed) {
                WriteIndex(row.work, st.bpp, x, white ? st.whiteIndex : st.blackIndex);
            } else {
                std::uint8_t* q = row.work + 3 * static_cast<std::size_t>(x);
                q[0] = q[1] = q[2] = white ? 255 : 0;
            }
        }
        if (x + 1 < w) Spread<F>(row.bits, row.work, st, x + 1, err, 7);
        if (row.next) {
            if (x >= 1) Spread<F>(row.next, row.workNext, st, x - 1, err, 3);
            Spread<F>(row.next, row.workNext, st, x, err, 5);
            if (x + 1 < w) Spread<F>(row.next, row.workNext, st, x + 1, err, 1);
        }
        if (row.mask && x < row.maskWidth && row.mask[x] != 0) {
            const int t = row.trans[x];
            row.workTrans[x] = static_cast<std::uint8_t>(t);
            if (x < row.touchedWidth) row.touched[x] = t != 0 ? 1 : 0;
        }
    }
    return any;
}

// The rows in order, progress between bands of rows; `finished` false when a stop was asked there (the
// rows after it untouched, the layer's own pixels spread into up to the row before).
template <RowFormat F>
bool DiffuseLayer(Plaxon& engine, LayerTable& table, LayerRecord& r, const DiffusionStyle& st,
                  bool& finished) {
    const int w = r.nWidth, h = r.nHeight;
    const bool measure = r.nKind == kLayerMeasure && table.pVecTouched;
    bool any = false;
    finished = true;
    MarkLayerWritten(r);
    for (int y = 0; y < h; ++y) {
        if (y % layer_rows::kProgressBand == 0 &&
            ProgressOrStop(engine, static_cast<int>(static_cast<std::int64_t>(y) * 100 / h))) {
            finished = false;
            break;
        }
        const std::size_t bits = static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nRowSize);
        const std::size_t plane = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        DiffusionRows row;
        row.bits = r.pBits + bits;
        row.work = table.pWorkBits + bits;
        if (y + 1 < h) {
            row.next = row.bits + r.nRowSize;
            row.workNext = row.work + r.nRowSize;
        }
        row.trans = r.pTrans + plane;
        row.workTrans = table.pWorkTrans + plane;
        if (table.pSelMask && y < table.nSelH && table.nSelW > 0) {
            row.mask = table.pSelMask + static_cast<std::size_t>(y) * table.nSelW;
            row.maskWidth = table.nSelW;
        }
        row.touchedWidth = measure ? static_cast<int>(std::clamp<std::int64_t>(
                                         table.nVecPlaneBytes - static_cast<std::int64_t>(plane), 0, w))
                                   : 0;
        row.touched = row.touchedWidth > 0 ? table.pVecTouched + plane : nullptr;
        row.width = w;
        if (DiffusionRow<F>(row, st)) any = true;
    }
    return any;
}

}  // namespace

bool Plaxon::ThresholdErrorDiffusion(LayerTable& table, int layer, std::uint8_t level) {
    if (!ValidLayer(table, layer)) return true;
    LayerRecord& r = table.rec[layer];
    if (WorkRowsUsable(table, r)) {
        DiffusionStyle st;
        st.level = level;
        bool any = false;
        bool finished = true;
        if (r.nKind == kLayerText) {
            any = DiffuseLayer<RowFormat::kText>(*this, table, r, st, finished);
        } else if (table.nPalColors != 0) {
            st.bpp = table.nBpp;
            st.blackIndex = NearestCanvasPaletteIndex(table, kBlack);
            st.whiteIndex = NearestCanvasPaletteIndex(table, kWhite);
            for (int i = 0; i < 256; ++i) {
                st.greyOfIndex[i] = Grey(GetCanvasPaletteColor(table, i));
                st.indexOfGrey[i] = NearestCanvasPaletteIndex(table, GreyQuad(i));
            }
            any = DiffuseLayer<RowFormat::kIndexed>(*this, table, r, st, finished);
        } else {
            any = DiffuseLayer<RowFormat::kTrueColour>(*this, table, r, st, finished);
        }
        // Stopped: the caller puts the layer and its work image back.
        if (!finished) return true;
        // Every pixel with a neighbour spreads into the layer; a selected one paints the work image.
        if (any || static_cast<std::int64_t>(r.nWidth) * r.nHeight > 1) r.bPainted = 1;
        if (any && r.nKind == kLayerImage) table.bPlaneChanged = 1;
        return true;
    }
    // A damaged record: the per-pixel writers check every position.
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
