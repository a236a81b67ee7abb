// The view's compositor (see engine/compose_view.h): row kernels in integer arithmetic, the driver that
// walks the destination rows through every layer, and the kept rows of a stroke.
#include "engine/compose_view.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/blend_modes.h"
#include "engine/compose_maps.h"
#include "engine/plaxon.h"
#ifdef _OPENMP
#include <omp.h>
#endif

bool ViewComposer::Key::operator==(const Key& o) const {
    const ViewComposeRequest& a = request;
    const ViewComposeRequest& b = o.request;
    return a.startLayer == b.startLayer && a.currentLayer == b.currentLayer && a.maxLayers == b.maxLayers &&
           a.baseLayer == b.baseLayer && a.offX == b.offX && a.offY == b.offY && a.dest == b.dest &&
           a.zoomX == b.zoomX && a.zoomY == b.zoomY && canvasWidth == o.canvasWidth &&
           canvasHeight == o.canvasHeight && bpp == o.bpp && paletteCount == o.paletteCount &&
           palette == o.palette && layers == o.layers;
}

bool ViewComposer::Key::SameComposition(const Key& o) const {
    const ViewComposeRequest& a = request;
    const ViewComposeRequest& b = o.request;
    return a.startLayer == b.startLayer && a.maxLayers == b.maxLayers && a.baseLayer == b.baseLayer &&
           canvasWidth == o.canvasWidth && canvasHeight == o.canvasHeight && bpp == o.bpp &&
           paletteCount == o.paletteCount && palette == o.palette && layers == o.layers;
}

// GCC builds AVX-512 and AVX2 copies of the row kernels beside the plain one and picks at run time;
// clang (the fuzzers' compiler) does not clone templates, and gets the plain copy.
#if defined(__GNUC__) && !defined(__clang__)
#define QUILL_AVX2_CLONES [[gnu::target_clones("arch=x86-64-v4", "avx2", "default")]]
#else
#define QUILL_AVX2_CLONES
#endif

namespace {

// Opacity in 24-bit fixed point: one is 1 << 24, so b x k + a x (one - k) stays within 32 bits.
constexpr std::uint32_t kOne = 1u << 24;

enum class Kind : std::uint8_t { kBase, kNormal, kReplace };

using BlendRowFn = void (*)(std::uint32_t* dst, const std::uint32_t* colour, const std::uint8_t* trans, int n,
                            const std::uint32_t* weight);
// Blends n true-colour samples read straight from a layer row, `step` columns apart: `colour` and
// `trans` point at the first sample's bytes.
using DirectRowFn = void (*)(std::uint32_t* dst, const std::uint8_t* colour, const std::uint8_t* trans, int n,
                             int step, const std::uint32_t* weight);

// One layer as the row loop needs it.
struct ViewLayer {
    SpanSource source = SpanSource::kTrueColour;
    int bpp = 24;
    std::uint32_t solid = 0;
    const std::uint8_t* colourRows = nullptr;
    std::size_t colourStride = 0;
    const std::uint8_t* transRows = nullptr;
    std::size_t transStride = 0;
    int y = 0;       // layer row = canvas row + y
    int height = 0;  // layer rows
    int first = 0;   // destination columns [first, last) the layer reaches
    int last = 0;
    std::vector<int> columns;  // layer column under destination column first + i
    bool consecutive = false;  // columns[i] = columns[0] + i
    int step = 0;              // columns[i] = columns[0] + i x step when above 0
    BlendRowFn blend = nullptr;
    DirectRowFn direct = nullptr;  // true colour at a constant step: no gather pass
    std::uint32_t weight[256] = {};
    std::uint32_t palette[256] = {};
    bool makesConstant[256] = {};  // a pixel of this transparency hides everything below it
    bool mayHide = false;          // some transparency makes a pixel hide what lies below
};

// ---- row kernels ----------------------------------------------------------------------------------------

inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t k, std::uint32_t inv) {
    return (b * k + a * inv) >> 24;
}

// The display alpha rule of NextDisplayAlpha without branches; t = 0 leaves the alpha as it was.
inline std::uint32_t NextAlpha(std::uint32_t alpha, std::uint32_t t) {
    const std::uint32_t v = std::min<std::uint32_t>(alpha * (t + 1), 255u);
    return alpha == 0 ? t : v;
}

// The kernels are written without branches on the pixel so the compiler can vectorise them. In normal
// mode a weight of one gives the layer's colour and a weight of zero (also t = 0) the colour below
// exactly, as the exact formula's shortcuts do.
template <Kind kKind, int kMode>
inline std::uint32_t BlendPixel(std::uint32_t d, std::uint32_t c, std::uint32_t t,
                                const std::uint32_t* __restrict weight) {
    std::uint32_t out = 0;
    if constexpr (kKind == Kind::kNormal) {
        const std::uint32_t k = weight[t];
        const std::uint32_t inv = kOne - k;
        out = Lerp(d & 0xFF, c & 0xFF, k, inv) | (Lerp((d >> 8) & 0xFF, (c >> 8) & 0xFF, k, inv) << 8) |
              (Lerp((d >> 16) & 0xFF, (c >> 16) & 0xFF, k, inv) << 16);
    } else if constexpr (kKind == Kind::kBase) {
        const std::uint32_t k = weight[t];
        out = (((c & 0xFF) * k) >> 24) | ((((c >> 8) & 0xFF) * k) >> 24 << 8) |
              ((((c >> 16) & 0xFF) * k) >> 24 << 16);
        out = t == 0 ? (d & 0x00FFFFFFu) : out;
    } else {
        for (int ch = 0; ch < 24; ch += 8) {
            const int a = static_cast<int>((d >> ch) & 0xFF);
            const int b = static_cast<int>((c >> ch) & 0xFF);
            out |= static_cast<std::uint32_t>(BlendModeChannel(kMode, a, b)) << ch;
        }
        out = t == 0 ? (d & 0x00FFFFFFu) : out;
    }
    return out | (NextAlpha(d >> 24, t) << 24);
}

template <Kind kKind, int kMode>
QUILL_AVX2_CLONES void BlendRow(std::uint32_t* __restrict dst, const std::uint32_t* __restrict colour,
                                const std::uint8_t* __restrict trans, int n,
                                const std::uint32_t* __restrict weight) {
    for (int i = 0; i < n; ++i) dst[i] = BlendPixel<kKind, kMode>(dst[i], colour[i], trans[i], weight);
}

// The same reading the layer's bytes where they lie, the step known at compile time when kStep > 0.
// Apart from zoom 1 each colour is read as one 32-bit word (a gather the compiler vectorises), its
// fourth byte dropped; the last sample reads its three bytes alone, so nothing past the row is read.
template <Kind kKind, int kMode, int kStep>
QUILL_AVX2_CLONES void BlendRowDirect(std::uint32_t* __restrict dst, const std::uint8_t* __restrict colour,
                                      const std::uint8_t* __restrict trans, int n, int step,
                                      const std::uint32_t* __restrict weight) {
    const std::size_t s = kStep > 0 ? static_cast<std::size_t>(kStep) : static_cast<std::size_t>(step);
    auto three = [&](std::size_t x) {
        const std::uint8_t* p = colour + 3 * x;
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16);
    };
    if constexpr (kStep == 1) {
        for (int i = 0; i < n; ++i)
            dst[i] = BlendPixel<kKind, kMode>(dst[i], three(static_cast<std::size_t>(i)), trans[i], weight);
    } else {
        if (n <= 0) return;
        for (int i = 0; i < n - 1; ++i) {
            const std::size_t x = static_cast<std::size_t>(i) * s;
            std::uint32_t c;
            if constexpr (kStep == 2) {
                // Two 16-bit words six bytes apart: loads the compiler takes apart with permutes, where
                // one 32-bit word per sample would be read element by element.
                std::uint16_t lo, hi;
                std::memcpy(&lo, colour + 6 * static_cast<std::size_t>(i), 2);
                std::memcpy(&hi, colour + 6 * static_cast<std::size_t>(i) + 2, 2);
                c = static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16);
            } else if constexpr (kStep == 4) {
                // Every third 32-bit word: permutes as well.
                std::memcpy(&c, colour + 12 * static_cast<std::size_t>(i), 4);
            } else {
                // The address from the step passed at run time: a gather, which the compiler
                // vectorises for any step.
                std::memcpy(&c, colour + 3 * static_cast<std::size_t>(i) * static_cast<std::size_t>(step), 4);
            }
            std::uint32_t t = trans[x];
            if constexpr (kStep == 2 || kStep == 4) {
                // The transparencies as whole words of kStep bytes, the first kept: a plain vector load
                // rather than one byte at a time.
                using Word = std::conditional_t<kStep == 2, std::uint16_t, std::uint32_t>;
                Word word;
                std::memcpy(&word, trans + x, sizeof(Word));
                t = static_cast<std::uint32_t>(word) & 0xFFu;
            }
            dst[i] = BlendPixel<kKind, kMode>(dst[i], c & 0x00FFFFFFu, t, weight);
        }
        const std::size_t x = static_cast<std::size_t>(n - 1) * s;
        dst[n - 1] = BlendPixel<kKind, kMode>(dst[n - 1], three(x), trans[x], weight);
    }
}

template <Kind kKind, int kMode>
DirectRowFn ChooseDirectStep(int step) {
    switch (step) {
        case 1:
            return &BlendRowDirect<kKind, kMode, 1>;
        case 2:
            return &BlendRowDirect<kKind, kMode, 2>;
        case 4:
            return &BlendRowDirect<kKind, kMode, 4>;
        default:
            return &BlendRowDirect<kKind, kMode, 0>;
    }
}

DirectRowFn ChooseDirect(bool base, int mode, int step) {
    if (base) return ChooseDirectStep<Kind::kBase, 0>(step);
    switch (mode) {
        case kBlendMultiply:
            return ChooseDirectStep<Kind::kReplace, kBlendMultiply>(step);
        case kBlendScreen:
            return ChooseDirectStep<Kind::kReplace, kBlendScreen>(step);
        case kBlendDarken:
            return ChooseDirectStep<Kind::kReplace, kBlendDarken>(step);
        case kBlendLighten:
            return ChooseDirectStep<Kind::kReplace, kBlendLighten>(step);
        case kBlendDifference:
            return ChooseDirectStep<Kind::kReplace, kBlendDifference>(step);
        case kBlendNegation:
            return ChooseDirectStep<Kind::kReplace, kBlendNegation>(step);
        case kBlendExclusion:
            return ChooseDirectStep<Kind::kReplace, kBlendExclusion>(step);
        case kBlendOverlay:
            return ChooseDirectStep<Kind::kReplace, kBlendOverlay>(step);
        default:
            return ChooseDirectStep<Kind::kNormal, 0>(step);
    }
}

BlendRowFn ChooseBlend(bool base, int mode) {
    if (base) return &BlendRow<Kind::kBase, 0>;
    switch (mode) {
        case kBlendMultiply:
            return &BlendRow<Kind::kReplace, kBlendMultiply>;
        case kBlendScreen:
            return &BlendRow<Kind::kReplace, kBlendScreen>;
        case kBlendDarken:
            return &BlendRow<Kind::kReplace, kBlendDarken>;
        case kBlendLighten:
            return &BlendRow<Kind::kReplace, kBlendLighten>;
        case kBlendDifference:
            return &BlendRow<Kind::kReplace, kBlendDifference>;
        case kBlendNegation:
            return &BlendRow<Kind::kReplace, kBlendNegation>;
        case kBlendExclusion:
            return &BlendRow<Kind::kReplace, kBlendExclusion>;
        case kBlendOverlay:
            return &BlendRow<Kind::kReplace, kBlendOverlay>;
        default:
            return &BlendRow<Kind::kNormal, 0>;
    }
}

// The layer's transparencies under its columns from..to (counted from `first`) of one row.
QUILL_AVX2_CLONES void GatherTrans(const ViewLayer& l, int layerRow, int from, int to, std::uint8_t* trans) {
    const int n = to - from;
    const int* cols = l.columns.data() + from;
    const std::uint8_t* t = l.transRows + static_cast<std::size_t>(layerRow) * l.transStride;
    if (l.consecutive) {
        std::memcpy(trans, t + cols[0], static_cast<std::size_t>(n));
    } else {
        for (int i = 0; i < n; ++i) trans[i] = t[cols[i]];
    }
}

// The layer's colours under the same columns.
QUILL_AVX2_CLONES void GatherColour(const ViewLayer& l, int layerRow, int from, int to,
                                    std::uint32_t* colour) {
    const int n = to - from;
    const int* cols = l.columns.data() + from;
    const std::uint8_t* row = l.colourRows + static_cast<std::size_t>(layerRow) * l.colourStride;
    switch (l.source) {
        case SpanSource::kTrueColour:
            if (l.consecutive) {
                // Zoom 1: the columns follow each other.
                const std::uint8_t* p = row + 3 * static_cast<std::size_t>(cols[0]);
                for (int i = 0; i < n; ++i)
                    colour[i] = static_cast<std::uint32_t>(p[3 * i]) |
                                (static_cast<std::uint32_t>(p[3 * i + 1]) << 8) |
                                (static_cast<std::uint32_t>(p[3 * i + 2]) << 16);
            } else {
                for (int i = 0; i < n; ++i) {
                    const std::uint8_t* p = row + 3 * static_cast<std::size_t>(cols[i]);
                    colour[i] = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                (static_cast<std::uint32_t>(p[2]) << 16);
                }
            }
            break;
        case SpanSource::kIndexed:
            if (l.bpp == 8) {
                for (int i = 0; i < n; ++i) colour[i] = l.palette[row[cols[i]]];
            } else if (l.bpp == 4) {
                for (int i = 0; i < n; ++i) {
                    const int x = cols[i];
                    colour[i] = l.palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
                }
            } else {
                for (int i = 0; i < n; ++i) {
                    const int x = cols[i];
                    colour[i] = l.palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
                }
            }
            break;
        case SpanSource::kSolid:
            std::fill(colour, colour + n, l.solid);
            break;
    }
}

void GatherRow(const ViewLayer& l, int layerRow, int from, int to, std::uint32_t* colour,
               std::uint8_t* trans) {
    GatherTrans(l, layerRow, from, to, trans);
    GatherColour(l, layerRow, from, to, colour);
}

// Whether every one of n transparencies is 0: such pixels leave what lies below them exactly as it
// is in every mode, so neither their colours nor the blend are needed.
QUILL_AVX2_CLONES bool AllClear(const std::uint8_t* trans, int n) {
    std::uint8_t any = 0;
    int i = 0;
    // Blocks of 64 so a row with an early visible pixel stops soon, and each block vectorises.
    for (; i + 64 <= n; i += 64) {
        for (int k = 0; k < 64; ++k) any |= trans[i + k];
        if (any) return false;
    }
    for (; i < n; ++i) any |= trans[i];
    return any == 0;
}

// Whether the layer row is clear all the way between its columns from and to - 1 (counted from
// `first`): when the view samples it sparsely (zoom below 1) the whole stretch is tested at once, which
// costs less than gathering the samples. False when the columns follow each other (the gather is a copy).
bool SpanClear(const ViewLayer& l, int layerRow, int from, int to) {
    if (l.consecutive || to <= from) return false;
    const int lo = l.columns[static_cast<std::size_t>(from)];
    const int hi = l.columns[static_cast<std::size_t>(to - 1)];
    return AllClear(l.transRows + static_cast<std::size_t>(layerRow) * l.transStride + lo, hi - lo + 1);
}

// Blends the layer's columns from..to (counted from `first`) of layer row ly into out + first + from
// straight from the layer's bytes; false when the layer has no such kernel. A stretch whose pixels are
// all clear is left out.
bool BlendDirect(const ViewLayer& l, int ly, int from, int to, std::uint32_t* out) {
    if (!l.direct) return false;
    const int n = to - from;
    const int c0 = l.columns[static_cast<std::size_t>(from)];
    const std::uint8_t* t = l.transRows + static_cast<std::size_t>(ly) * l.transStride + c0;
    if (ViewComposer::s_bSkipHiddenRows && l.consecutive && AllClear(t, n)) return true;
    l.direct(out + l.first + from, l.colourRows + static_cast<std::size_t>(ly) * l.colourStride + 3 * c0, t,
             n, l.step, l.weight);
    return true;
}

// Asks for the transparencies of the layer's row under canvas row `canvasRow` ahead of its blend: the
// next layer's row is fetched while this one is blended, instead of each row starting with misses. Its
// colours are left to the blend, which reads them only when the row is not all clear. Only for steps of
// up to 4 columns, where every cache line of the stretch is read anyway; `from` and `to` limit it to the
// distinct columns [from, to) of the destination row.
void PrefetchLayerRow(const ViewLayer& l, int canvasRow, int from = 0, int to = INT_MAX) {
    const int ly = canvasRow + l.y;
    const int a = std::max(from, l.first) - l.first;
    const int b = std::min(to, l.last) - l.first;
    if (ly < 0 || ly >= l.height || b <= a || l.step <= 0 || l.step > 4) return;
    const std::size_t lo = static_cast<std::size_t>(l.columns[static_cast<std::size_t>(a)]);
    const std::size_t hi = static_cast<std::size_t>(l.columns[static_cast<std::size_t>(b - 1)]) + 1;
    const std::uint8_t* t = l.transRows + static_cast<std::size_t>(ly) * l.transStride;
    for (std::size_t x = lo; x < hi; x += 64) __builtin_prefetch(t + x);
}

// Composes the layer's part of one destination row; false when the layer has no row there.
// A row whose pixels are all clear is skipped (false) unless `gatherAll` asks for its samples;
// `keepSamples` asks for the colours and transparencies in `colour` and `trans` when true is returned.
bool ComposeLayerRow(const ViewLayer& l, int canvasRow, std::uint32_t* out, std::uint32_t* colour,
                     std::uint8_t* trans, bool gatherAll = false, bool keepSamples = false) {
    const int ly = canvasRow + l.y;
    if (ly < 0 || ly >= l.height || l.last <= l.first) return false;
    const int n = l.last - l.first;
    if (!gatherAll && ViewComposer::s_bSkipHiddenRows && SpanClear(l, ly, 0, n)) return false;
    if (!gatherAll && !keepSamples && BlendDirect(l, ly, 0, n, out)) return true;
    GatherTrans(l, ly, 0, n, trans);
    if (!gatherAll && ViewComposer::s_bSkipHiddenRows && AllClear(trans, n)) return false;
    GatherColour(l, ly, 0, n, colour);
    l.blend(out + l.first, colour, trans, n, l.weight);
    return true;
}

// The lowest layer of the row worth composing: the topmost one whose pixels all hide whatever lies
// below them (a normal layer at full opacity, opaque across the whole row), else 0. Layer `changing`
// (the current one, whose pixels change while what lies below it is kept) never counts.
int LowestShownLayer(const std::vector<ViewLayer>& layers, int canvasRow, int u, int changing = -1) {
    if (!ViewComposer::s_bSkipHiddenRows) return 0;
    for (int k = static_cast<int>(layers.size()) - 1; k > 0; --k) {
        if (k == changing) continue;
        const ViewLayer& l = layers[static_cast<std::size_t>(k)];
        const int ly = canvasRow + l.y;
        if (!l.mayHide || l.first != 0 || l.last != u || ly < 0 || ly >= l.height) continue;
        const std::uint8_t* t = l.transRows + static_cast<std::size_t>(ly) * l.transStride;
        const int* cols = l.columns.data();
        bool hides = true;
        if (l.consecutive) {
            const std::uint8_t* tp = t + cols[0];
            for (int i = 0; i < u && hides; ++i) hides = l.makesConstant[tp[i]];
        } else {
            for (int i = 0; i < u && hides; ++i) hides = l.makesConstant[t[cols[i]]];
        }
        if (hides) return k;
    }
    return 0;
}

// The same for the distinct columns lo..hi only; `out` is the whole row.
void ComposeLayerRowIn(const ViewLayer& l, int canvasRow, int lo, int hi, std::uint32_t* out,
                       std::uint32_t* colour, std::uint8_t* trans) {
    const int ly = canvasRow + l.y;
    const int from = std::max(lo, l.first);
    const int to = std::min(hi, l.last);
    if (ly < 0 || ly >= l.height || to <= from) return;
    if (ViewComposer::s_bSkipHiddenRows && SpanClear(l, ly, from - l.first, to - l.first)) return;
    if (BlendDirect(l, ly, from - l.first, to - l.first, out)) return;
    GatherTrans(l, ly, from - l.first, to - l.first, trans);
    if (ViewComposer::s_bSkipHiddenRows && AllClear(trans, to - from)) return;
    GatherColour(l, ly, from - l.first, to - l.first, colour);
    l.blend(out + from, colour, trans, to - from, l.weight);
}

// ---- preparing the layers -------------------------------------------------------------------------------

// `canvasColumns` are the distinct canvas columns the destination shows, left to right.
bool PrepareLayer(const LayerTable& table, int slot, int baseLayer, const std::vector<int>& canvasColumns,
                  ViewLayer& l) {
    const LayerRecord& r = table.rec[slot];
    if (!LayerBuffersUsable(table, r)) return false;
    const SpanStyle style = MakeSpanStyle(table, r, false, slot == baseLayer);
    l.source = style.source;
    l.bpp = style.bpp;
    l.solid = style.solid & 0x00FFFFFFu;
    if (style.source == SpanSource::kIndexed) {
        for (int i = 0; i < style.paletteCount; ++i) {
            const RGBQUAD& e = style.palette[i];
            l.palette[i] = MakeQuad(e.rgbBlue, e.rgbGreen, e.rgbRed);
        }
    }
    const bool solid = style.source == SpanSource::kSolid;
    l.colourRows = solid ? r.pTrans : r.pBits;
    l.colourStride = static_cast<std::size_t>(solid ? r.nWidth : r.nRowSize);
    l.transRows = r.pTrans;
    l.transStride = static_cast<std::size_t>(r.nWidth);
    l.y = r.y;
    l.height = r.nHeight;
    const bool replacing = !style.base && IsReplacingBlend(style.mode);
    l.blend = ChooseBlend(style.base, style.mode);
    for (int t = 1; t < 256; ++t) {
        const float k = style.opacity[t];
        if (k >= 1.0f) {
            l.weight[t] = kOne;
        } else if (k <= 0.0f) {
            l.weight[t] = 0;
        } else {
            const double w = std::nearbyint(static_cast<double>(k) * kOne);
            l.weight[t] = static_cast<std::uint32_t>(std::clamp(w, 1.0, static_cast<double>(kOne - 1)));
        }
        // A normal pixel of full opacity gives its colour and alpha 255 whatever lies below.
        l.makesConstant[t] = !style.base && !replacing && l.weight[t] == kOne;
        l.mayHide = l.mayHide || l.makesConstant[t];
    }
    const int w = static_cast<int>(canvasColumns.size());
    l.first = w;
    l.last = 0;
    for (int i = 0; i < w; ++i) {
        const int lx = canvasColumns[static_cast<std::size_t>(i)] - r.x;
        if (lx < 0 || lx >= r.nWidth) continue;
        if (l.first == w) l.first = i;
        l.last = i + 1;
    }
    if (l.last <= l.first) return false;
    l.columns.resize(static_cast<std::size_t>(l.last - l.first));
    for (int i = l.first; i < l.last; ++i)
        l.columns[static_cast<std::size_t>(i - l.first)] = canvasColumns[static_cast<std::size_t>(i)] - r.x;
    l.step = l.columns.size() > 1 ? l.columns[1] - l.columns[0] : 1;
    for (std::size_t i = 1; i < l.columns.size() && l.step > 0; ++i)
        if (l.columns[i] - l.columns[i - 1] != l.step) l.step = 0;
    l.consecutive = l.step == 1;
    if (style.source == SpanSource::kTrueColour && l.step > 0 && ViewComposer::s_bDirectRows)
        l.direct = ChooseDirect(style.base, style.mode, l.step);
    return true;
}

// The composed layers of the request in chain order, bottom first, and the key naming them; `split` is
// the current layer's index in `layers` (-1 when it does not show). Chains come from files: a loop or a
// slot outside 0..39 ends the walk.
void CollectLayers(const LayerTable& table, const ViewComposeRequest& req,
                   const std::vector<int>& canvasColumns, std::vector<ViewLayer>& layers,
                   ViewComposer::Key& key, int& split, bool& effects) {
    key.request = req;
    key.canvasWidth = table.nWidth;
    key.canvasHeight = table.nHeight;
    key.bpp = table.nBpp;
    key.paletteCount = table.pPalette ? std::min(table.nPalColors, 256) : 0;
    for (int i = 0; i < key.paletteCount; ++i) {
        const RGBQUAD& e = table.pPalette[i];
        key.palette.push_back(MakeQuad(e.rgbBlue, e.rgbGreen, e.rgbRed, e.rgbReserved));
    }
    split = -1;
    effects = false;
    bool seen[kMaxLayers] = {};
    int chained = 0;
    layers.reserve(kMaxLayers);
    for (int i = req.startLayer; i >= 0 && i < kMaxLayers && !seen[i]; i = table.rec[i].nNext) {
        if (req.maxLayers > 0 && chained >= req.maxLayers) break;
        seen[i] = true;
        ++chained;
        const LayerRecord& r = table.rec[i];
        if (r.bVisible != 1) continue;
        // Every visible layer is named, also one outside what the view shows, so kept canvas pixels are
        // checked against the whole stack.
        if (r.bEffect == 1) effects = true;  // re-rendered into the layer at every paint
        key.layers.push_back(ViewComposer::LayerKey{i, r.pBits, r.pTrans, r.x, r.y, r.nWidth, r.nHeight,
                                                    r.nRowSize, r.nKind, r.nBlend, r.nTransparency,
                                                    r.clrText});
        layers.emplace_back();
        if (!PrepareLayer(table, i, req.baseLayer, canvasColumns, layers.back())) {
            layers.pop_back();
            continue;
        }
        if (i == req.currentLayer) split = static_cast<int>(layers.size()) - 1;
    }
}

// Canvas pixels are kept for stacks where composing costs more than showing kept pixels, and for
// canvases whose kept copy stays within bounds (128 MB).
constexpr int kCanvasMinLayers = 3;
constexpr std::size_t kCanvasMaxPixels = std::size_t{1} << 25;

// The key of every layer but `slot`, whose place in the stack is marked: the kept planes below and above
// it stay right while only that layer changes, and not when it moves, hides or shows.
ViewComposer::Key KeyWithout(const ViewComposer::Key& key, int slot) {
    ViewComposer::Key k = key;
    for (ViewComposer::LayerKey& l : k.layers)
        if (l.slot == slot) l = ViewComposer::LayerKey{-2};
    return k;
}

// What the layers above the current one (index `split`) do to a pixel they reach: class 0 leaves it, 1
// makes it a known value whatever lies below (kept in `above`, composed on from there), 2 depends on what
// lies below. True when a pixel of class 2 was found.
bool ClassifyAbove(const ViewLayer& l, const std::uint32_t* colour, const std::uint8_t* trans,
                   std::uint32_t* above, std::uint8_t* cls) {
    const int m = l.last - l.first;
    l.blend(above + l.first, colour, trans, m, l.weight);
    std::uint8_t* c = cls + l.first;
    bool needsAbove = false;
    for (int i = 0; i < m; ++i) {
        const int t = trans[i];
        if (t == 0 || c[i] != 0) continue;
        if (l.makesConstant[t]) {
            c[i] = 1;
        } else {
            c[i] = 2;
            needsAbove = true;
        }
    }
    return needsAbove;
}

// One canvas row of every layer into `out` (`u` columns), keeping the composition below layer `split`
// in `below` and what the layers above it do in `above` and `cls`. True when the row needs the layers
// above again, in the column runs [lo, hi) listed in `needRuns` (pairs, left to right).
bool ComposeRowKeepingPlanes(const std::vector<ViewLayer>& layers, int split, int canvasRow, int u,
                             std::uint32_t* out, std::uint32_t* below, std::uint32_t* above,
                             std::uint8_t* cls, std::uint32_t* colour, std::uint8_t* trans,
                             std::vector<int>& needRuns) {
    std::fill(out, out + u, 0u);
    std::fill(above, above + u, 0u);
    std::fill(cls, cls + u, std::uint8_t{0});
    bool needsAbove = false;
    const int n = static_cast<int>(layers.size());
    // Below a layer that hides the whole row nothing shows (nor does the current layer, when it lies there).
    const int lowest = LowestShownLayer(layers, canvasRow, u, split);
    for (int k = 0; k < n; ++k) {
        const ViewLayer& l = layers[static_cast<std::size_t>(k)];
        if (k == split) std::memcpy(below, out, static_cast<std::size_t>(u) * sizeof(std::uint32_t));
        if (k < lowest) continue;
        if (!ComposeLayerRow(l, canvasRow, out, colour, trans, false, k > split) || k <= split) continue;
        if (ClassifyAbove(l, colour, trans, above, cls)) needsAbove = true;
    }
    needRuns.clear();
    if (needsAbove) {
        // Runs closer than this are one: composing a few columns more costs less than another start.
        constexpr int kJoin = 32;
        for (int i = 0; i < u; ++i) {
            if (cls[i] != 2) continue;
            if (!needRuns.empty() && i - needRuns.back() <= kJoin) {
                needRuns.back() = i + 1;
            } else {
                needRuns.push_back(i);
                needRuns.push_back(i + 1);
            }
        }
    }
    return needsAbove;
}

// One row of `u` distinct columns from kept canvas-scale planes: the composition below sampled at the
// columns `cc` (or from colLo on when contiguous), the current layer, then the layers above, composed
// again only where the row needs them (the canvas column runs `needRuns`, pairs [lo, hi)); elsewhere
// each pixel is left or takes the kept value of the layers above, which is what composing them gives.
void ComposeRowFromPlanes(const std::vector<ViewLayer>& layers, int split, int canvasRow,
                          const std::uint32_t* below, const std::uint32_t* above, const std::uint8_t* cls,
                          const std::vector<int>& needRuns, const int* cc, bool contiguous, int colLo, int u,
                          std::uint32_t* out, std::uint32_t* colour, std::uint8_t* trans) {
    if (contiguous) {
        std::memcpy(out, below + colLo, static_cast<std::size_t>(u) * sizeof(std::uint32_t));
    } else {
        for (int i = 0; i < u; ++i) out[i] = below[cc[i]];
    }
    const int n = static_cast<int>(layers.size());
    ComposeLayerRow(layers[static_cast<std::size_t>(split)], canvasRow, out, colour, trans);
    auto kept = [&](int a, int b) {
        if (contiguous) {
            const std::uint8_t* c = cls + colLo;
            const std::uint32_t* v = above + colLo;
            for (int i = a; i < b; ++i) out[i] = c[i] == 1 ? v[i] : out[i];
        } else {
            for (int i = a; i < b; ++i) out[i] = cls[cc[i]] == 1 ? above[cc[i]] : out[i];
        }
    };
    // The distinct columns [from, to) that show canvas columns [lo, hi).
    auto distinct = [&](int lo) {
        if (contiguous) return std::clamp(lo - colLo, 0, u);
        return static_cast<int>(std::lower_bound(cc, cc + u, lo) - cc);
    };
    auto composeAbove = [&](int from, int to) {
        for (int k = split + 1; k < n; ++k) {
            if (k + 1 < n) PrefetchLayerRow(layers[static_cast<std::size_t>(k) + 1], canvasRow, from, to);
            ComposeLayerRowIn(layers[static_cast<std::size_t>(k)], canvasRow, from, to, out, colour, trans);
        }
    };
    if (!needRuns.empty() && !ViewComposer::s_bSkipHiddenRows) {
        composeAbove(0, u);
        return;
    }
    int done = 0;
    for (std::size_t r = 0; r + 1 < needRuns.size(); r += 2) {
        const int from = std::max(done, distinct(needRuns[r]));
        const int to = std::max(from, distinct(needRuns[r + 1]));
        if (from == to) continue;
        kept(done, from);
        composeAbove(from, to);
        done = to;
    }
    kept(done, u);
}

}  // namespace

// ---- the driver -----------------------------------------------------------------------------------------

void ViewComposer::Clear() {
    m_kept = false;
    m_key = Key{};
    m_below = {};
    m_above = {};
    m_class = {};
    m_rowNeedsAbove = {};
    m_final = {};
    m_currentColour = {};
    m_currentTrans = {};
}

void ViewComposer::ForgetCanvasPixels() {
    m_canvasKept = false;
    m_layersUnchanged = false;
    m_canvasKey = Key{};
}

void ViewComposer::ForgetPlanes() {
    m_planesKept = false;
    m_planesKey = Key{};
    m_planesSlot = -1;
    m_planeRowState = {};
    m_planeNeedRuns = {};
}

void ViewComposer::ForgetCanvas() {
    ForgetCanvasPixels();
    ForgetPlanes();
    m_layerChanged = -1;
}

void ViewComposer::NoteLayerChanged(int layer) {
    ForgetCanvasPixels();
    if (!m_planesKept || layer != m_planesSlot) {
        ForgetPlanes();
        m_layerChanged = -1;
        return;
    }
    m_layerChanged = layer;
}

bool ViewComposer::ComposeMissingCanvasRows(const LayerTable& table, int rows, bool parallel) {
    if (!m_canvasKept || rows <= 0) return false;
    const int cw = table.nWidth;
    const int ch = table.nHeight;
    if (cw != m_canvasKey.canvasWidth || ch != m_canvasKey.canvasHeight ||
        m_canvasLo.size() != static_cast<std::size_t>(ch) || !m_canvas) {
        ForgetCanvas();
        return false;
    }
    std::vector<int> todo;
    for (int k = 0; k < ch && static_cast<int>(todo.size()) < rows; ++k) {
        const int r = (m_fillRow + k) % ch;
        if (m_canvasLo[static_cast<std::size_t>(r)] > 0 || m_canvasHi[static_cast<std::size_t>(r)] < cw)
            todo.push_back(r);
    }
    if (todo.empty()) return false;
    std::vector<int> columns(static_cast<std::size_t>(cw));
    for (int i = 0; i < cw; ++i) columns[static_cast<std::size_t>(i)] = i;
    std::vector<ViewLayer> layers;
    Key key;
    int split = -1;
    bool effects = false;
    CollectLayers(table, m_canvasKey.request, columns, layers, key, split, effects);
    if (effects || layers.empty() || !key.SameComposition(m_canvasKey)) {
        ForgetCanvas();
        return false;
    }
    const int n = static_cast<int>(layers.size());
    // The planes below and above the current layer are kept with the rows, for a later change of that
    // layer alone; rows already in them are composed from them.
    const int current = m_canvasKey.request.currentLayer;
    bool planes = split >= 0 && split < n;
    if (planes) {
        Key planesKey = KeyWithout(key, current);
        if (!(m_planesKept && m_planesSlot == current && planesKey.SameComposition(m_planesKey) &&
              m_planeRowState.size() == static_cast<std::size_t>(ch))) {
            const std::size_t pixels = static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch);
            try {
                if (!m_planeBelow || m_planesSize != pixels) {
                    m_planeBelow.reset();
                    m_planeAbove.reset();
                    m_planeClass.reset();
                    m_planesSize = 0;
                    m_planeBelow.reset(new std::uint32_t[pixels]);
                    m_planeAbove.reset(new std::uint32_t[pixels]);
                    m_planeClass.reset(new std::uint8_t[pixels]);
                    m_planesSize = pixels;
                }
                m_planeRowState.assign(static_cast<std::size_t>(ch), 0);
                m_planeNeedRuns.assign(static_cast<std::size_t>(ch), {});
                m_planesKey = std::move(planesKey);
                m_planesSlot = current;
                m_planesKept = true;
            } catch (const std::bad_alloc&) {
                m_planeBelow.reset();
                m_planeAbove.reset();
                m_planeClass.reset();
                m_planesSize = 0;
                ForgetPlanes();
                planes = false;
            }
        }
    } else {
        ForgetPlanes();
    }
    int threads = 1;
#ifdef _OPENMP
    if (parallel) threads = std::max(1, omp_get_max_threads());
#else
    (void)parallel;
#endif
    std::vector<std::uint32_t> colourScratch;
    std::vector<std::uint8_t> transScratch;
    try {
        colourScratch.resize(static_cast<std::size_t>(threads) * static_cast<std::size_t>(cw));
        transScratch.resize(static_cast<std::size_t>(threads) * static_cast<std::size_t>(cw));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int count = static_cast<int>(todo.size());
    // Each canvas row is composed on its own, so splitting them over cores gives the same bytes.
#ifdef _OPENMP
#pragma omp parallel num_threads(threads) if (threads > 1)
#endif
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        const std::size_t at = static_cast<std::size_t>(thread) * static_cast<std::size_t>(cw);
        std::uint32_t* colour = colourScratch.data() + at;
        std::uint8_t* trans = transScratch.data() + at;
#ifdef _OPENMP
#pragma omp for schedule(dynamic, 1)
#endif
        for (int k = 0; k < count; ++k) {
            const int r = todo[static_cast<std::size_t>(k)];
            const std::size_t rowAt = static_cast<std::size_t>(r) * static_cast<std::size_t>(cw);
            std::uint32_t* out = m_canvas.get() + rowAt;
            if (planes) {
                std::uint8_t& state = m_planeRowState[static_cast<std::size_t>(r)];
                std::vector<int>& needRuns = m_planeNeedRuns[static_cast<std::size_t>(r)];
                if (state != 0) {
                    ComposeRowFromPlanes(layers, split, r, m_planeBelow.get() + rowAt,
                                         m_planeAbove.get() + rowAt, m_planeClass.get() + rowAt, needRuns,
                                         nullptr, true, 0, cw, out, colour, trans);
                } else {
                    state = ComposeRowKeepingPlanes(layers, split, r, cw, out, m_planeBelow.get() + rowAt,
                                                    m_planeAbove.get() + rowAt, m_planeClass.get() + rowAt,
                                                    colour, trans, needRuns)
                                ? 2
                                : 1;
                }
            } else {
                std::fill(out, out + cw, 0u);
                for (int j = LowestShownLayer(layers, r, cw); j < n; ++j) {
                    if (j + 1 < n) PrefetchLayerRow(layers[static_cast<std::size_t>(j) + 1], r);
                    ComposeLayerRow(layers[static_cast<std::size_t>(j)], r, out, colour, trans);
                }
            }
            m_canvasLo[static_cast<std::size_t>(r)] = 0;
            m_canvasHi[static_cast<std::size_t>(r)] = cw;
        }
    }
    m_fillRow = (todo.back() + 1) % ch;
    for (int r = 0; r < ch; ++r)
        if (m_canvasLo[static_cast<std::size_t>(r)] > 0 || m_canvasHi[static_cast<std::size_t>(r)] < cw)
            return true;
    return false;
}

void ViewComposer::Compose(const LayerTable& table, const ViewComposeRequest& req, std::uint32_t* bits,
                           bool parallel) {
    const int onlyChanged = m_onlyChanged;
    m_onlyChanged = -1;
    const bool layersUnchanged = m_layersUnchanged;
    m_layersUnchanged = false;
    const int layerChanged = m_layerChanged;
    m_layerChanged = -1;
    m_lastReused = false;
    m_lastRowsFromCanvas = 0;
    m_lastRowsFromPlanes = 0;
    const int w = req.dest.Width();
    const int h = req.dest.Height();
    if (!bits || w <= 0 || h <= 0) return;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (table.nWidth <= 0 || table.nHeight <= 0 || !(req.zoomX > 0.0f) || !(req.zoomY > 0.0f)) {
        std::fill(bits, bits + count, 0u);
        Clear();
        ForgetCanvas();
        return;
    }

    // A destination pixel shows one canvas pixel, so destination columns (rows) showing the same
    // canvas column (row) get the same bytes: each distinct one is composed once and copied out.
    const DisplayMaps maps(table.nWidth, table.nHeight, req.offX, req.offY, req.zoomX, req.zoomY);
    std::vector<int> canvasColumns;
    std::vector<int> columnOf(static_cast<std::size_t>(w));
    for (int i = 0; i < w; ++i) {
        const int c = maps.CanvasColumn(req.dest.left + i);
        if (canvasColumns.empty() || canvasColumns.back() != c) canvasColumns.push_back(c);
        columnOf[static_cast<std::size_t>(i)] = static_cast<int>(canvasColumns.size()) - 1;
    }
    struct RowRun {
        int canvasRow;
        int first;  // buffer row
        int count;
    };
    std::vector<RowRun> runs;
    for (int row = 0; row < h; ++row) {
        const int c = maps.CanvasRowOfBufferRow(req.dest.bottom, row);
        if (!runs.empty() && runs.back().canvasRow == c) {
            ++runs.back().count;
        } else {
            runs.push_back(RowRun{c, row, 1});
        }
    }
    const int u = static_cast<int>(canvasColumns.size());
    const bool expand = u != w;

    std::vector<ViewLayer> layers;
    Key key;
    int split = -1;  // index in `layers` of the current layer
    bool effects = false;
    CollectLayers(table, req, canvasColumns, layers, key, split, effects);
    const int n = static_cast<int>(layers.size());
    if (split < 0) split = n;  // the current layer does not show: everything lies below it

    const bool reuse =
        m_kept && !effects && onlyChanged >= 0 && onlyChanged == req.currentLayer && key == m_key;
    // Rows are kept only during a stroke (a note was given), so other paints do not pay for them.
    bool keep = !effects && onlyChanged >= 0 && n > 0;
    const std::size_t keptCount = static_cast<std::size_t>(u) * runs.size();
    const int currentFirst = split < n ? layers[static_cast<std::size_t>(split)].first : 0;
    const int currentSpan = split < n ? layers[static_cast<std::size_t>(split)].last - currentFirst : 0;
    const std::size_t currentCount = static_cast<std::size_t>(currentSpan) * runs.size();
    if (!reuse && keep) {
        try {
            m_below.resize(keptCount);
            m_above.resize(keptCount);
            m_class.resize(keptCount);
            m_rowNeedsAbove.resize(runs.size());
            m_final.resize(keptCount);
            m_currentColour.resize(currentCount);
            m_currentTrans.resize(currentCount);
        } catch (const std::bad_alloc&) {
            keep = false;
        }
    }
    if (!reuse && !keep) Clear();
    if (n == 0) {
        std::fill(bits, bits + count, 0u);
        ForgetCanvas();
        return;
    }

    // The canvas rows composed while idle serve while no layer changed; a stroke's paints keep rows of
    // their own. A paint itself keeps nothing at canvas scale: its rows rarely span the canvas, and
    // writing them out would cost every paint after a change.
    const std::size_t canvasPixels =
        static_cast<std::size_t>(table.nWidth) * static_cast<std::size_t>(table.nHeight);
    bool canvas = onlyChanged < 0 && !effects && n >= kCanvasMinLayers && canvasPixels <= kCanvasMaxPixels;
    if (canvas && !(layersUnchanged && m_canvasKept && key.SameComposition(m_canvasKey))) {
        try {
            if (!m_canvas || m_canvasSize != canvasPixels) {
                m_canvas.reset();
                m_canvas.reset(new std::uint32_t[canvasPixels]);
                m_canvasSize = canvasPixels;
            }
            m_canvasLo.assign(static_cast<std::size_t>(table.nHeight), 0);
            m_canvasHi.assign(static_cast<std::size_t>(table.nHeight), 0);
            m_canvasKey = key;
            m_fillRow = 0;
        } catch (const std::bad_alloc&) {
            m_canvas.reset();
            m_canvasSize = 0;
            canvas = false;
        }
    }
    if (canvas) {
        m_canvasKept = true;
    } else {
        // A stroke on the current layer leaves the planes below and above it as they are.
        ForgetCanvasPixels();
        if (onlyChanged < 0) {
            m_canvas.reset();
            m_canvasSize = 0;
            m_canvasLo = {};
            m_canvasHi = {};
        }
    }
    // The kept planes serve while nothing but the current layer changed since they were composed.
    bool planes = false;
    if (m_planesKept) {
        const bool noted = layersUnchanged || layerChanged == m_planesSlot || onlyChanged == m_planesSlot;
        if (noted && !effects && req.currentLayer == m_planesSlot && split < n &&
            KeyWithout(key, req.currentLayer).SameComposition(m_planesKey) &&
            m_planeRowState.size() == static_cast<std::size_t>(table.nHeight)) {
            planes = !keep;
        } else {
            ForgetPlanes();
        }
    }
    const int colLo = canvasColumns.front();
    const int colHi = canvasColumns.back() + 1;
    const bool contiguous = colHi - colLo == u;
    std::atomic<int> rowsFromCanvas{0};
    std::atomic<int> rowsFromPlanes{0};

    int threads = 1;
#ifdef _OPENMP
    if (parallel) threads = std::max(1, omp_get_max_threads());
#else
    (void)parallel;
#endif
    // Per thread: the layer's colours and transparencies of a row, and the composed distinct columns.
    std::vector<std::uint32_t> colourScratch;
    std::vector<std::uint8_t> transScratch;
    std::vector<std::uint32_t> rowScratch;
    try {
        const std::size_t per = static_cast<std::size_t>(threads) * static_cast<std::size_t>(u);
        colourScratch.resize(per);
        transScratch.resize(per);
        if (expand) rowScratch.resize(per);
    } catch (const std::bad_alloc&) {
        std::fill(bits, bits + count, 0u);
        Clear();
        return;
    }
    const int runCount = static_cast<int>(runs.size());
    const std::size_t rowBytes = static_cast<std::size_t>(w) * sizeof(std::uint32_t);
    const std::size_t keptRowBytes = static_cast<std::size_t>(u) * sizeof(std::uint32_t);

    // Runs of rows are independent of each other, so splitting them over cores gives the same bytes.
#ifdef _OPENMP
#pragma omp parallel num_threads(threads) if (threads > 1)
#endif
    {
        int thread = 0;
#ifdef _OPENMP
        thread = omp_get_thread_num();
#endif
        const std::size_t scratchAt = static_cast<std::size_t>(thread) * static_cast<std::size_t>(u);
        std::uint32_t* colour = colourScratch.data() + scratchAt;
        std::uint8_t* trans = transScratch.data() + scratchAt;
#ifdef _OPENMP
#pragma omp for schedule(dynamic, 2)
#endif
        for (int g = 0; g < runCount; ++g) {
            const RowRun run = runs[static_cast<std::size_t>(g)];
            std::uint32_t* first = bits + static_cast<std::size_t>(run.first) * static_cast<std::size_t>(w);
            std::uint32_t* out = expand ? rowScratch.data() + scratchAt : first;
            const std::size_t at = static_cast<std::size_t>(g) * static_cast<std::size_t>(u);
            if (reuse) {
                // The row as last shown; only the columns where the current layer's samples changed are
                // composed again, from the kept row below it.
                std::memcpy(out, m_final.data() + at, keptRowBytes);
                const ViewLayer* c = split < n ? &layers[static_cast<std::size_t>(split)] : nullptr;
                const int ly = c ? run.canvasRow + c->y : -1;
                if (c && ly >= 0 && ly < c->height) {
                    GatherRow(*c, ly, 0, currentSpan, colour, trans);
                    const std::size_t cat =
                        static_cast<std::size_t>(g) * static_cast<std::size_t>(currentSpan);
                    std::uint32_t* keptColour = m_currentColour.data() + cat;
                    std::uint8_t* keptTrans = m_currentTrans.data() + cat;
                    int lo = 0;
                    while (lo < currentSpan && colour[lo] == keptColour[lo] && trans[lo] == keptTrans[lo])
                        ++lo;
                    int hi = currentSpan;
                    while (hi > lo && colour[hi - 1] == keptColour[hi - 1] &&
                           trans[hi - 1] == keptTrans[hi - 1])
                        --hi;
                    if (lo < hi) {
                        std::memcpy(keptColour + lo, colour + lo, static_cast<std::size_t>(hi - lo) * 4);
                        std::memcpy(keptTrans + lo, trans + lo, static_cast<std::size_t>(hi - lo));
                        const int from = currentFirst + lo;
                        const int to = currentFirst + hi;
                        std::memcpy(out + from, m_below.data() + at + from,
                                    static_cast<std::size_t>(to - from) * 4);
                        c->blend(out + from, colour + lo, trans + lo, hi - lo, c->weight);
                        if (m_rowNeedsAbove[static_cast<std::size_t>(g)]) {
                            for (int k = split + 1; k < n; ++k)
                                ComposeLayerRowIn(layers[static_cast<std::size_t>(k)], run.canvasRow, from,
                                                  to, out, colour, trans);
                        } else {
                            const std::uint8_t* cls = m_class.data() + at;
                            const std::uint32_t* above = m_above.data() + at;
                            for (int i = from; i < to; ++i) out[i] = cls[i] == 1 ? above[i] : out[i];
                        }
                        std::memcpy(m_final.data() + at + from, out + from,
                                    static_cast<std::size_t>(to - from) * 4);
                    }
                }
            } else if (canvas && m_canvasLo[static_cast<std::size_t>(run.canvasRow)] <= colLo &&
                       colHi <= m_canvasHi[static_cast<std::size_t>(run.canvasRow)]) {
                const std::uint32_t* kept = m_canvas.get() + static_cast<std::size_t>(run.canvasRow) *
                                                                 static_cast<std::size_t>(table.nWidth);
                if (contiguous) {
                    std::memcpy(out, kept + colLo, keptRowBytes);
                } else {
                    const int* cc = canvasColumns.data();
                    for (int i = 0; i < u; ++i) out[i] = kept[cc[i]];
                }
                rowsFromCanvas.fetch_add(run.count, std::memory_order_relaxed);
            } else if (planes && m_planeRowState[static_cast<std::size_t>(run.canvasRow)] != 0) {
                const std::size_t rowAt =
                    static_cast<std::size_t>(run.canvasRow) * static_cast<std::size_t>(table.nWidth);
                ComposeRowFromPlanes(layers, split, run.canvasRow, m_planeBelow.get() + rowAt,
                                     m_planeAbove.get() + rowAt, m_planeClass.get() + rowAt,
                                     m_planeNeedRuns[static_cast<std::size_t>(run.canvasRow)],
                                     canvasColumns.data(), contiguous, colLo, u, out, colour, trans);
                rowsFromPlanes.fetch_add(run.count, std::memory_order_relaxed);
            } else {
                std::fill(out, out + u, 0u);
                std::uint32_t* above = keep ? m_above.data() + at : nullptr;
                std::uint8_t* cls = keep ? m_class.data() + at : nullptr;
                if (keep) {
                    std::fill(above, above + u, 0u);
                    std::fill(cls, cls + u, std::uint8_t{0});
                }
                bool needsAbove = false;
                // Below a layer that hides the whole row nothing shows: every pixel is then of class 1
                // for the kept rows, so what they keep below the current layer does not count.
                const int lowest = LowestShownLayer(layers, run.canvasRow, u, keep ? split : -1);
                for (int k = 0; k < n; ++k) {
                    const ViewLayer& l = layers[static_cast<std::size_t>(k)];
                    if (keep && k == split) std::memcpy(m_below.data() + at, out, keptRowBytes);
                    if (k < lowest) continue;
                    if (k + 1 < n) PrefetchLayerRow(layers[static_cast<std::size_t>(k) + 1], run.canvasRow);
                    // The current layer's samples are kept to find where the next paint differs.
                    const bool composed = ComposeLayerRow(l, run.canvasRow, out, colour, trans,
                                                          keep && k == split, keep && k > split);
                    if (keep && k == split && composed) {
                        const std::size_t cat =
                            static_cast<std::size_t>(g) * static_cast<std::size_t>(currentSpan);
                        std::memcpy(m_currentColour.data() + cat, colour,
                                    static_cast<std::size_t>(currentSpan) * 4);
                        std::memcpy(m_currentTrans.data() + cat, trans,
                                    static_cast<std::size_t>(currentSpan));
                    }
                    if (!composed || !keep || k <= split) continue;
                    if (ClassifyAbove(l, colour, trans, above, cls)) needsAbove = true;
                }
                if (keep) {
                    if (split >= n) std::memcpy(m_below.data() + at, out, keptRowBytes);
                    std::memcpy(m_final.data() + at, out, keptRowBytes);
                    m_rowNeedsAbove[static_cast<std::size_t>(g)] = needsAbove ? 1 : 0;
                }
            }
            if (expand) {
                const int* of = columnOf.data();
                for (int i = 0; i < w; ++i) first[i] = out[of[i]];
            }
            for (int r = 1; r < run.count; ++r)
                std::memcpy(first + static_cast<std::size_t>(r) * static_cast<std::size_t>(w), first,
                            rowBytes);
        }
    }
    m_lastReused = reuse;
    m_lastRowsFromCanvas = rowsFromCanvas.load();
    m_lastRowsFromPlanes = rowsFromPlanes.load();
    if (!reuse) {
        m_kept = keep;
        if (keep) m_key = std::move(key);
    }
}

// ---- the engine's entry points --------------------------------------------------------------------------

void Plaxon::ComposeForView(const LayerTable& table, int startLayer, int currentLayer, int maxLayers,
                            int baseLayer, int offX, int offY, const RectI& destRect, float zoomX,
                            float zoomY, std::uint32_t* bits) {
    if (!pViewComposer) {
        try {
            pViewComposer = std::make_shared<ViewComposer>();
        } catch (const std::bad_alloc&) {
            std::fill(bits,
                      bits + static_cast<std::size_t>(std::max(0, destRect.Width())) *
                                 static_cast<std::size_t>(std::max(0, destRect.Height())),
                      0u);
            ComposeLayerChain(startLayer, table, bits, maxLayers, baseLayer, offX, offY, destRect, zoomX,
                              zoomY);
            return;
        }
    }
    ViewComposeRequest req;
    req.startLayer = startLayer;
    req.currentLayer = currentLayer;
    req.maxLayers = maxLayers;
    req.baseLayer = baseLayer;
    req.offX = offX;
    req.offY = offY;
    req.dest = destRect;
    req.zoomX = zoomX;
    req.zoomY = zoomY;
    // Small views of zoomed-out pictures still read a sample of every layer from memory: any view
    // with more than a few rows goes over the cores.
    const bool parallel = s_bParallelCompose && destRect.Height() >= 16;
    pViewComposer->Compose(table, req, bits, parallel);
}

void Plaxon::NoteOnlyLayerChanged(int layer) {
    if (pViewComposer) pViewComposer->NoteOnlyLayerChanged(layer);
}

void Plaxon::NoteLayersUnchanged() {
    if (pViewComposer) pViewComposer->NoteLayersUnchanged();
}

void Plaxon::ForgetComposedCanvas() {
    if (pViewComposer) pViewComposer->ForgetCanvas();
}

void Plaxon::NoteLayerChanged(int layer) {
    if (pViewComposer) pViewComposer->NoteLayerChanged(layer);
}

bool Plaxon::KeepsComposedCanvas() const {
    return pViewComposer && pViewComposer->KeepsCanvas();
}

bool Plaxon::ComposeMissingCanvasRows(const LayerTable& table, int rows) {
    return pViewComposer && pViewComposer->ComposeMissingCanvasRows(table, rows, s_bParallelCompose);
}
