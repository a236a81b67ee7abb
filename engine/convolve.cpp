// Grey convolution, the gradient direction field and the two work masks.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/colour_plane.h"
#include "engine/filter_common.h"
#include "engine/layer_rows.h"
#include "engine/work_rows.h"

using namespace filters;

bool Plaxon::AllocWorkMask(int width, int height) {
    delete[] WorkMask;
    WorkMask = nullptr;
    nWorkMaskSize = 0;
    if (width <= 0 || height <= 0) return false;
    const std::int64_t size = static_cast<std::int64_t>(width) * height;
    if (size > kMaxBufferBytes) return false;
    WorkMask = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]();
    if (!WorkMask) return false;
    nWorkMaskSize = static_cast<std::size_t>(size);
    return true;
}

namespace {

// ---- row kernels ----------------------------------------------------------------------------------------
// Both read a plane of the layer's committed colours (one quad per pixel, as GetLayerPixelColor gives
// them) and write nothing but their own output row, so rows may go to several cores: the sums are exact
// integers and the bytes are the same in any order.

// The grey of the weighted sums, as the rule gives it: the channel sums' mean divided by the weights' sum,
// clamped.
inline int GreyOfSums(long sumR, long sumG, long sumB, long sumW) {
    long s = sumR + sumG + sumB;
    if (s != 0) s /= 3;
    if (sumW != 0) s /= sumW;
    return static_cast<int>(s < 0 ? 0 : (s > 255 ? 255 : s));
}

// One pixel of the grey convolution, the window clipped to the layer.
inline int ConvolvePixel(const LayerColourPlane& plane, int x, int y, const int* kernel, int size,
                         bool border) {
    const int w = plane.width, h = plane.height;
    const int half = size / 2;
    long sumR = 0, sumG = 0, sumB = 0, sumW = 0;
    const int y0 = std::max(-half, -y), y1 = std::min(size - half, h - y);
    const int x0 = std::max(-half, -x), x1 = std::min(size - half, w - x);
    for (int dy = y0; dy < y1; ++dy) {
        const QuadColor* row =
            plane.colours.data() + static_cast<std::size_t>(y + dy) * static_cast<std::size_t>(w);
        const int* k = kernel + (dy + half) * size + half;
        for (int dx = x0; dx < x1; ++dx) {
            const int wgt = k[dx];
            const QuadColor c = row[x + dx];
            sumR += static_cast<long>(wgt) * QuadRed(c);
            sumG += static_cast<long>(wgt) * QuadGreen(c);
            sumB += static_cast<long>(wgt) * QuadBlue(c);
            sumW += wgt;
        }
    }
    int g = GreyOfSums(sumR, sumG, sumB, sumW);
    if (border && (x == 0 || x == w - 1 || y == 0 || y == h - 1)) g = 0;
    return g;
}

// One output row of the grey convolution: out[x] is the grey, or -1 where the layer is transparent. A 3 x 3
// kernel on an inner row takes a fixed window away from the row's ends.
void ConvolveRow(const LayerColourPlane& plane, const std::uint8_t* trans, int y, const int* kernel, int size,
                 bool border, int* out) {
    const int w = plane.width, h = plane.height;
    const bool fixed = size == 3 && y >= 1 && y + 1 < h && w >= 3;
    if (!fixed) {
        for (int x = 0; x < w; ++x)
            out[x] = trans[x] == 0 ? -1 : ConvolvePixel(plane, x, y, kernel, size, border);
        return;
    }
    const QuadColor* rows[3];
    for (int j = 0; j < 3; ++j)
        rows[j] = plane.colours.data() + static_cast<std::size_t>(y - 1 + j) * static_cast<std::size_t>(w);
    long sumW = 0;
    for (int i = 0; i < 9; ++i) sumW += kernel[i];
    out[0] = trans[0] == 0 ? -1 : ConvolvePixel(plane, 0, y, kernel, size, border);
    for (int x = 1; x + 1 < w; ++x) {
        if (trans[x] == 0) {
            out[x] = -1;
            continue;
        }
        long sumR = 0, sumG = 0, sumB = 0;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const long wgt = kernel[j * 3 + i];
                const QuadColor c = rows[j][x - 1 + i];
                sumR += wgt * QuadRed(c);
                sumG += wgt * QuadGreen(c);
                sumB += wgt * QuadBlue(c);
            }
        out[x] = GreyOfSums(sumR, sumG, sumB, sumW);
    }
    out[w - 1] = trans[w - 1] == 0 ? -1 : ConvolvePixel(plane, w - 1, y, kernel, size, border);
}

// One row of a 3 x 3 gradient of the green channel, clamped to 0..255 (0 where transparent).
void GradientRow(const LayerColourPlane& plane, const std::uint8_t* trans, int y, const int (*k)[3],
                 int* out) {
    for (int x = 0; x < plane.width; ++x) {
        if (trans[x] == 0) continue;
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) sum += k[dy + 1][dx + 1] * QuadGreen(plane.At(x + dx, y + dy));
        out[x] = Clamp255(sum);
    }
}

// ---- drivers ----------------------------------------------------------------------------------------------

// What a one-pixel dab of each grey (no selection feather) does to the work image, written directly: the
// grey in the pixel (the nearest palette entry on an indexed canvas, full coverage on a text layer) and,
// where the pixel is selected, full opacity in the work transparency.
void DabGreys(LayerTable& table, int layer, const std::vector<int>& greys) {
    LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const bool text = r.nKind == kLayerText;
    const bool indexed = !text && table.nPalColors != 0;
    int nearest[256] = {};
    if (indexed)
        for (int g = 0; g < 256; ++g) nearest[g] = Plaxon::NearestCanvasPaletteIndex(table, GreyQuad(g));
    const bool measure = r.nKind == kLayerMeasure && table.pVecTouched;
    int painted = 0;
    int selectedPainted = 0;
    // Each dab writes only its own pixel (indexed pixels of a row share only that row's bytes).
#ifdef _OPENMP
#pragma omp parallel for schedule(static) \
    reduction(|                           \
              : painted, selectedPainted) if (static_cast <std::int64_t>(w) * h >= 65536)
#endif
    for (int y = 0; y < h; ++y) {
        std::uint8_t* work = table.pWorkBits + static_cast<std::size_t>(y) * r.nRowSize;
        std::uint8_t* workTrans = table.pWorkTrans + static_cast<std::size_t>(y) * w;
        const std::uint8_t* mask = table.pSelMask && y < table.nSelH && table.nSelW > 0
                                       ? table.pSelMask + static_cast<std::size_t>(y) * table.nSelW
                                       : nullptr;
        const int* row = greys.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const int g = row[x];
            if (g < 0) continue;
            painted = 1;
            if (text) {
                work[x] = 255;
            } else if (indexed) {
                SetBufferPixelIndex(work, table.nBpp, r.nRowSize, x, 0, nearest[g]);
            } else {
                work[3 * x] = work[3 * x + 1] = work[3 * x + 2] = static_cast<std::uint8_t>(g);
            }
            if (!mask || x >= table.nSelW || mask[x] == 0) continue;
            selectedPainted = 1;
            workTrans[x] = 255;
            const std::size_t plane = static_cast<std::size_t>(y) * w + x;
            if (measure && static_cast<std::int64_t>(plane) < table.nVecPlaneBytes)
                table.pVecTouched[plane] = 1;
        }
    }
    if (painted) r.bPainted = 1;
    if (selectedPainted && r.nKind == kLayerImage) table.bPlaneChanged = 1;
}

// GCC builds an AVX2 copy of the row kernels beside the plain one and picks at run time; clang (the
// fuzzers' compiler) gets the plain copy.
#if defined(__GNUC__) && !defined(__clang__)
#define QUILL_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define QUILL_AVX2_CLONES
#endif

// R + G + B of each pixel of a true-colour row: the weighted channel sums of the rule add up to the weighted
// sum of these.
QUILL_AVX2_CLONES void ChannelSumRow(const std::uint8_t* __restrict bgr, int w,
                                     std::int32_t* __restrict sum) {
    for (int x = 0; x < w; ++x) sum[x] = bgr[3 * x] + bgr[3 * x + 1] + bgr[3 * x + 2];
}

// The grey of pixels 1 .. w - 2 of an inner row under a 3 x 3 kernel, from the channel sums of the rows
// below, at and above. The sums fit 32 bits (the caller checks the weights); the division by the weights' sum
// is made in double, which truncates to the same integer as the exact quotient of numbers below 2^31.
QUILL_AVX2_CLONES void Convolve3Row(const std::int32_t* __restrict below, const std::int32_t* __restrict at,
                                    const std::int32_t* __restrict above, const int* kernel, int w, int sumW,
                                    std::uint8_t* __restrict out) {
    const std::int32_t k0 = kernel[0], k1 = kernel[1], k2 = kernel[2], k3 = kernel[3], k4 = kernel[4],
                       k5 = kernel[5], k6 = kernel[6], k7 = kernel[7], k8 = kernel[8];
    const double divisor = sumW != 0 ? static_cast<double>(sumW) : 1.0;
    for (int x = 1; x + 1 < w; ++x) {
        const std::int32_t s = k0 * below[x - 1] + k1 * below[x] + k2 * below[x + 1] + k3 * at[x - 1] +
                               k4 * at[x] + k5 * at[x + 1] + k6 * above[x - 1] + k7 * above[x] +
                               k8 * above[x + 1];
        const std::int32_t third = s / 3;
        const std::int32_t q = static_cast<std::int32_t>(static_cast<double>(third) / divisor);
        out[x] = static_cast<std::uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
    }
}

// The grey of every pixel of a row under a 3 x 3 kernel, from the channel sums of the rows below, at and
// above (null outside the layer): the window clipped to the layer at its edges, or 0 there with `border`.
void GreyRow3(const std::int32_t* const (&rows)[3], const int* kernel, int w, int sumW, bool border,
              std::uint8_t* grey) {
    // The window clipped to the layer, for the pixels of the layer's edge.
    auto clipped = [&](int x) {
        long sum = 0, wsum = 0;
        for (int j = 0; j < 3; ++j) {
            if (!rows[j]) continue;
            for (int i = 0; i < 3; ++i) {
                const int px = x - 1 + i;
                if (px < 0 || px >= w) continue;
                sum += static_cast<long>(kernel[j * 3 + i]) * rows[j][px];
                wsum += kernel[j * 3 + i];
            }
        }
        if (sum != 0) sum /= 3;
        if (wsum != 0) sum /= wsum;
        return static_cast<std::uint8_t>(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
    };
    const bool inner = rows[0] && rows[2];
    if (inner && w >= 3) Convolve3Row(rows[0], rows[1], rows[2], kernel, w, sumW, grey);
    for (int x = 0; x < w; ++x) {
        const bool edge = !inner || x == 0 || x == w - 1;
        if (!edge) continue;
        grey[x] = border ? 0 : clipped(x);
    }
}

// R + G + B of each pixel of a committed row of any layer, as GetLayerPixelColor reads it: three times the
// coverage on a text layer, the channel sum of the canvas palette entry on an indexed canvas.
void LayerChannelSumRow(const layer_rows::SourceRows& src, const int* sumOfIndex, int y, std::int32_t* sum) {
    const std::uint8_t* row = src.Row(y);
    const int w = src.width;
    switch (src.format) {
        case layer_rows::Format::kTrueColour:
            ChannelSumRow(row, w, sum);
            return;
        case layer_rows::Format::kText:
            for (int x = 0; x < w; ++x) sum[x] = 3 * row[x];
            return;
        case layer_rows::Format::kIndexed:
            break;
    }
    if (src.bpp == 8) {
        for (int x = 0; x < w; ++x) sum[x] = sumOfIndex[row[x]];
        return;
    }
    for (int x = 0; x < w; ++x) sum[x] = sumOfIndex[Plaxon::ReadPackedIndex(row, src.bpp, x)];
}

// The kernel's weight sum, or false when its weights could overflow the 32-bit sums of GreyRow3.
bool Kernel3Fits(const int* kernel, long* sumW) {
    long sum = 0, largest = 0;
    for (int i = 0; i < 9; ++i) {
        sum += kernel[i];
        largest = std::max(largest, std::labs(static_cast<long>(kernel[i])));
    }
    *sumW = sum;
    return largest <= (std::int64_t{1} << 31) / (9 * 765) - 1;
}

// One thread's channel sums of the rows below, at and above y, each row made once as the thread walks down.
struct SumRows3 {
    std::vector<std::int32_t> sums;  // three rows, by row number modulo 3
    int held[3] = {-1, -1, -1};
    void Window(const layer_rows::SourceRows& src, const int* sumOfIndex, int y, int h,
                const std::int32_t* rows[3]) {
        const int w = src.width;
        for (int j = 0; j < 3; ++j) {
            rows[j] = nullptr;  // outside the layer
            const int from = y - 1 + j;
            if (from < 0 || from >= h) continue;
            const int slot = from % 3;
            std::int32_t* base = sums.data() + static_cast<std::size_t>(slot) * w;
            if (held[slot] != from) {
                LayerChannelSumRow(src, sumOfIndex, from, base);
                held[slot] = from;
            }
            rows[j] = base;
        }
    }
};

// The grey convolution with a 3 x 3 kernel on a layer whose rows can be read and written directly, painted
// as the plain dabs of DabGreys; false when the weights could overflow 32-bit sums (the caller then takes
// the general path). *stopped is set when the user stopped it.
bool ConvolveRows3(Plaxon& e, LayerTable& table, int layer, bool border, const int* kernel, bool* stopped) {
    LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    long sumW = 0;
    if (!Kernel3Fits(kernel, &sumW)) return false;
    const auto src = std::make_unique<layer_rows::SourceRows>();
    if (!src->Init(e, table, layer)) return false;
    const layer_rows::Format format = src->format;
    int sumOfIndex[256] = {};
    int nearest[256] = {};
    if (format == layer_rows::Format::kIndexed)
        for (int i = 0; i < 256; ++i) {
            sumOfIndex[i] = QuadRed(src->palette[i]) + QuadGreen(src->palette[i]) + QuadBlue(src->palette[i]);
            nearest[i] = Plaxon::NearestCanvasPaletteIndex(table, GreyQuad(i));
        }
    const std::size_t rowSize = static_cast<std::size_t>(r.nRowSize);
    const int threads = layer_rows::ThreadCount();
    struct Scratch {
        SumRows3 window;
        std::vector<std::uint8_t> grey;
        bool painted = false, selected = false;
    };
    std::vector<Scratch> scratch(static_cast<std::size_t>(threads));
    try {
        for (Scratch& sc : scratch) {
            sc.window.sums.resize(static_cast<std::size_t>(3) * w);
            sc.grey.resize(static_cast<std::size_t>(w));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::uint8_t* const touched = r.nKind == kLayerMeasure ? table.pVecTouched : nullptr;
    const std::int64_t touchedBytes = touched ? table.nVecPlaneBytes : 0;
    const bool finished = layer_rows::ForRowBands(
        h, w,
        [&](int y, int thread) {
            Scratch& sc = scratch[static_cast<std::size_t>(thread)];
            const std::int32_t* rows[3];  // below, at, above; null outside
            sc.window.Window(*src, sumOfIndex, y, h, rows);
            std::uint8_t* grey = sc.grey.data();
            GreyRow3(rows, kernel, w, static_cast<int>(sumW), border, grey);
            const std::uint8_t* trans = r.pTrans + static_cast<std::size_t>(y) * w;
            std::uint8_t* work = table.pWorkBits + static_cast<std::size_t>(y) * rowSize;
            std::uint8_t* workTrans = table.pWorkTrans + static_cast<std::size_t>(y) * w;
            const std::uint8_t* mask = table.pSelMask && y < table.nSelH && table.nSelW > 0
                                           ? table.pSelMask + static_cast<std::size_t>(y) * table.nSelW
                                           : nullptr;
            const int selEnd = mask ? std::min(w, table.nSelW) : 0;
            // Flags kept in registers, stored once a row: the threads' scratch share cache lines.
            bool painted = false, selected = false;
            for (int x = 0; x < w; ++x) {
                if (trans[x] == 0) continue;
                painted = true;
                switch (format) {
                    case layer_rows::Format::kTrueColour:
                        work[3 * x] = work[3 * x + 1] = work[3 * x + 2] = grey[x];
                        break;
                    case layer_rows::Format::kText:
                        work[x] = 255;
                        break;
                    case layer_rows::Format::kIndexed:
                        WriteIndex(work, table.nBpp, x, nearest[grey[x]]);
                        break;
                }
                if (x >= selEnd || mask[x] == 0) continue;
                selected = true;
                workTrans[x] = 255;
                const std::size_t plane = static_cast<std::size_t>(y) * w + x;
                if (touched && static_cast<std::int64_t>(plane) < touchedBytes) touched[plane] = 1;
            }
            if (painted) sc.painted = true;
            if (selected) sc.selected = true;
        },
        [&](int y0) {
            return !ProgressOrStop(e, static_cast<int>(static_cast<std::int64_t>(y0) * 100 / h));
        });
    bool painted = false, selected = false;
    for (const Scratch& sc : scratch) {
        painted = painted || sc.painted;
        selected = selected || sc.selected;
    }
    if (painted) r.bPainted = 1;
    if (selected && r.nKind == kLayerImage) table.bPlaneChanged = 1;
    *stopped = !finished;
    return true;
}

bool Parallel(const LayerRecord& r) {
    return static_cast<std::int64_t>(r.nWidth) * r.nHeight >= 65536;
}

// The grey convolution with a 3 x 3 kernel into `grey` (GreyQuad of each grey where the layer shows, the
// rest left alone), worked out from the committed rows' channel sums; false when the rows cannot be read
// directly or the weights could overflow 32-bit sums (the caller then takes the general path). Nothing is
// written when the user stops it (*stopped is then set).
bool ConvolveGreys3(Plaxon& e, const LayerTable& table, int layer, bool border, const int* kernel, int* out,
                    bool* stopped) {
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    long sumW = 0;
    if (!Kernel3Fits(kernel, &sumW)) return false;
    const auto src = std::make_unique<layer_rows::SourceRows>();
    if (!src->Init(e, table, layer) || static_cast<std::int64_t>(w) * h > r.nPlaneSize) return false;
    int sumOfIndex[256] = {};
    if (src->format == layer_rows::Format::kIndexed)
        for (int i = 0; i < 256; ++i)
            sumOfIndex[i] = QuadRed(src->palette[i]) + QuadGreen(src->palette[i]) + QuadBlue(src->palette[i]);
    const std::size_t plane = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    RawPlane<std::uint8_t> greys;
    struct Scratch {
        SumRows3 window;
    };
    std::vector<Scratch> scratch;
    try {
        scratch.resize(static_cast<std::size_t>(layer_rows::ThreadCount()));
        for (Scratch& sc : scratch) sc.window.sums.resize(static_cast<std::size_t>(3) * w);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!greys.Make(plane)) return false;
    const bool finished = layer_rows::ForRowBands(
        h, w,
        [&](int y, int thread) {
            Scratch& sc = scratch[static_cast<std::size_t>(thread)];
            const std::int32_t* rows[3];  // below, at, above; null outside
            sc.window.Window(*src, sumOfIndex, y, h, rows);
            GreyRow3(rows, kernel, w, static_cast<int>(sumW), border,
                     greys.data() + static_cast<std::size_t>(y) * w);
        },
        [&](int y0) {
            return !ProgressOrStop(e, static_cast<int>(static_cast<std::int64_t>(y0) * 100 / h));
        });
    *stopped = !finished;
    if (!finished) return true;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (Parallel(r))
#endif
    for (int y = 0; y < h; ++y) {
        const std::size_t o = static_cast<std::size_t>(y) * w;
        const std::uint8_t* trans = r.pTrans + o;
        for (int x = 0; x < w; ++x)
            if (trans[x] != 0) out[o + x] = static_cast<int>(GreyQuad(greys[o + x]));
    }
    return true;
}

}  // namespace

bool Plaxon::ConvolveLayer(LayerTable& table, int layer, std::uint8_t border, const int* kernel, int size,
                           int* grey) {
    if (!ValidLayer(table, layer) || !kernel || size < 1) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    // A 3 x 3 kernel painted on a layer whose rows pass the checks is worked out on its own rows.
    if (!grey && size == 3 && WorkRowsUsable(table, r)) {
        bool stopped = false;
        if (ConvolveRows3(*this, table, layer, border != 0, kernel, &stopped)) {
            if (stopped) return true;
            Info.nProgress = 0;
            for (int y = 0; y < h; ++y) Info.nProgress += 100 / h;
            return true;
        }
    }
    // The same into a grey array.
    if (grey && size == 3) {
        bool stopped = false;
        if (ConvolveGreys3(*this, table, layer, border != 0, kernel, grey, &stopped)) {
            if (stopped) return true;
            Info.nProgress = 0;
            for (int y = 0; y < h; ++y) Info.nProgress += 100 / h;
            return true;
        }
    }
    LayerColourPlane plane;
    std::vector<int> greys;
    try {
        greys.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!plane.Load(*this, table, layer)) return false;
    const bool parallel = Parallel(r);
    const bool finished = layer_rows::ForBands(
        h, layer_rows::kProgressBand,
        [&](int y0, int y1) {
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (parallel)
#else
            (void)parallel;
#endif
            for (int y = y0; y < y1; ++y)
                ConvolveRow(plane, r.pTrans + static_cast<std::size_t>(y) * w, y, kernel, size, border != 0,
                            greys.data() + static_cast<std::size_t>(y) * w);
        },
        [&](int y0) {
            return !ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(y0) * 100 / h));
        });
    if (!finished) return true;
    Info.nProgress = 0;
    if (!grey && WorkRowsUsable(table, r)) {
        DabGreys(table, layer, greys);
        for (int y = 0; y < h; ++y) Info.nProgress += 100 / h;
        return true;
    }
    // The results go out in the order of the rows through the per-pixel writers.
    for (int y = 0; y < h; ++y) {
        Info.nProgress += 100 / h;
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const int g = greys[i];
            if (g < 0) continue;
            if (grey) {
                grey[i] = static_cast<int>(GreyQuad(g));
            } else {
                PaintDab(x, y, GreyQuad(g), 1, table, layer, 0, 0);
            }
        }
    }
    return true;
}

namespace {

// The green of pixels -1 .. w of committed row y of any layer (the outside colour's past the layer's
// edges), into g[0] .. g[w + 1], as GetLayerPixelColor reads them.
void GreenRow(const layer_rows::SourceRows& src, int y, int* g) {
    const int w = src.width;
    const int outside = QuadGreen(src.outside);
    if (y < 0 || y >= src.height) {
        std::fill(g, g + w + 2, outside);
        return;
    }
    g[0] = g[w + 1] = outside;
    const std::uint8_t* row = src.Row(y);
    int* in = g + 1;
    switch (src.format) {
        case layer_rows::Format::kTrueColour:
            for (int x = 0; x < w; ++x) in[x] = row[3 * x + 1];
            return;
        case layer_rows::Format::kText:
            for (int x = 0; x < w; ++x) in[x] = row[x];
            return;
        case layer_rows::Format::kIndexed:
            break;
    }
    for (int x = 0; x < w; ++x) in[x] = QuadGreen(src.At(row, x));
}

// One row of the direction field from the greens of the rows above, at and below (pixels -1 .. w): the
// ratio of the clamped vertical and horizontal 3 x 3 gradients, 0 where clear or without a horizontal one.
void FieldRow(const int* above, const int* at, const int* below, const std::uint8_t* trans, int w,
              float* out) {
    for (int x = 0; x < w; ++x) {
        const int* a = above + x + 1;
        const int* b = at + x + 1;
        const int* c = below + x + 1;
        const int gx = Clamp255((a[1] - a[-1]) + 2 * (b[1] - b[-1]) + (c[1] - c[-1]));
        const int gy = Clamp255((c[-1] + 2 * c[0] + c[1]) - (a[-1] + 2 * a[0] + a[1]));
        out[x] = trans[x] == 0 || gx == 0 ? 0.0f : static_cast<float>(gy) / static_cast<float>(gx);
    }
}

}  // namespace

bool Plaxon::ComputeDirectionField(LayerTable& table, int layer, float* field) {
    if (!ValidLayer(table, layer) || !field) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    // The gradients read the transparency plane row by row: a record whose plane is short is refused.
    if (static_cast<std::int64_t>(w) * h > r.nPlaneSize) return false;
    // Rows that can be read directly: the greens of three rows a thread, each row read where it is needed.
    const auto src = std::make_unique<layer_rows::SourceRows>();
    if (src->Init(*this, table, layer)) {
        struct Greens {
            std::vector<int> rows;  // three rows of w + 2, by row number modulo 3
            int held[3] = {-2, -2, -2};
        };
        std::vector<Greens> greens;
        try {
            greens.resize(static_cast<std::size_t>(layer_rows::ThreadCount()));
            for (Greens& g : greens) g.rows.resize(static_cast<std::size_t>(3) * (w + 2));
        } catch (const std::bad_alloc&) {
            return false;
        }
        layer_rows::ForRowBands(
            h, w,
            [&](int y, int thread) {
                Greens& g = greens[static_cast<std::size_t>(thread)];
                const int* rows[3];
                for (int j = 0; j < 3; ++j) {
                    const int from = y - 1 + j;
                    const int slot = (from + 3) % 3;
                    int* base = g.rows.data() + static_cast<std::size_t>(slot) * (w + 2);
                    if (g.held[slot] != from) {
                        GreenRow(*src, from, base);
                        g.held[slot] = from;
                    }
                    rows[j] = base;
                }
                FieldRow(rows[0], rows[1], rows[2], r.pTrans + static_cast<std::size_t>(y) * w, w,
                         field + static_cast<std::size_t>(y) * w);
            },
            [&](int y) {
                return !ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(y) * 100 / h));
            });
        return true;
    }
    LayerColourPlane plane;
    std::vector<std::vector<int>> rowsX, rowsY;
    try {
        const std::size_t threads = static_cast<std::size_t>(layer_rows::ThreadCount());
        rowsX.assign(threads, std::vector<int>(static_cast<std::size_t>(w)));
        rowsY.assign(threads, std::vector<int>(static_cast<std::size_t>(w)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!plane.Load(*this, table, layer)) return false;
    static constexpr int kX[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
    static constexpr int kY[3][3] = {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}};
    // Both gradients of a row, then its field; rows are independent. A stop leaves the field unfinished
    // (the caller's filter then stops too).
    layer_rows::ForRowBands(
        h, w,
        [&](int y, int thread) {
            std::vector<int>& gx = rowsX[static_cast<std::size_t>(thread)];
            std::vector<int>& gy = rowsY[static_cast<std::size_t>(thread)];
            // A clear pixel keeps a zero gradient.
            std::fill(gx.begin(), gx.end(), 0);
            std::fill(gy.begin(), gy.end(), 0);
            const std::uint8_t* trans = r.pTrans + static_cast<std::size_t>(y) * w;
            GradientRow(plane, trans, y, kX, gx.data());
            GradientRow(plane, trans, y, kY, gy.data());
            float* out = field + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x)
                out[x] = trans[x] == 0 || gx[static_cast<std::size_t>(x)] == 0
                             ? 0.0f
                             : static_cast<float>(gy[static_cast<std::size_t>(x)]) /
                                   static_cast<float>(gx[static_cast<std::size_t>(x)]);
        },
        [&](int y) {
            return !ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(y) * 100 / h));
        });
    return true;
}

namespace {

// Mask rows: 1 where the row's sum passes `level`, 0 where it does not, nothing where the layer does not
// show (the mask starts zeroed). Rows are independent; progress goes to `engine` between bands, and a stop
// asked there leaves the mask unfinished (the filter building it stops too).
template <class Sum>
void MaskRows(Plaxon& engine, const LayerRecord& r, std::uint8_t* mask, int level, Sum sum) {
    const int w = r.nWidth, h = r.nHeight;
    layer_rows::ForRowBands(
        h, w,
        [&](int y, int) {
            const std::size_t plane = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            const std::uint8_t* trans = r.pTrans + plane;
            std::uint8_t* out = mask + plane;
            for (int x = 0; x < w; ++x)
                if (trans[x] != 0) out[x] = sum(y, x) > level ? 1 : 0;
        },
        [&](int y) {
            return !ProgressOrStop(engine, static_cast<int>(static_cast<std::int64_t>(y) * 100 / h));
        });
}

}  // namespace

bool Plaxon::BuildBrightnessMask(LayerTable& table, int layer, int level) {
    if (!ValidLayer(table, layer)) return false;
    const LayerRecord& r = table.rec[layer];
    if (!AllocWorkMask(r.nWidth, r.nHeight)) return false;
    if (WorkRowsUsable(table, r)) {
        const std::size_t rowSize = static_cast<std::size_t>(r.nRowSize);
        if (r.nKind == kLayerText) {
            // A text layer reads as the grey of its coverage.
            MaskRows(*this, r, WorkMask, level, [&](int y, int x) { return 3 * r.pBits[y * rowSize + x]; });
        } else if (table.nPalColors != 0) {
            int sumOfIndex[256];
            for (int i = 0; i < 256; ++i) {
                const QuadColor c = GetCanvasPaletteColor(table, i);
                sumOfIndex[i] = QuadRed(c) + QuadGreen(c) + QuadBlue(c);
            }
            const int bpp = table.nBpp;
            MaskRows(*this, r, WorkMask, level, [&](int y, int x) {
                return sumOfIndex[ReadPackedIndex(r.pBits + y * rowSize, bpp, x)];
            });
        } else {
            MaskRows(*this, r, WorkMask, level, [&](int y, int x) {
                const std::uint8_t* p = r.pBits + y * rowSize + 3 * static_cast<std::size_t>(x);
                return p[0] + p[1] + p[2];
            });
        }
        return true;
    }
    // A damaged record: the per-pixel readers check every position.
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, x, y);
            WorkMask[static_cast<std::size_t>(y) * r.nWidth + x] =
                (QuadRed(c) + QuadGreen(c) + QuadBlue(c)) > level ? 1 : 0;
        }
    return true;
}

bool Plaxon::BuildThresholdMask(LayerTable& table, int layer, const int* values, int level) {
    if (!ValidLayer(table, layer) || !values) return false;
    const LayerRecord& r = table.rec[layer];
    if (!AllocWorkMask(r.nWidth, r.nHeight)) return false;
    if (static_cast<std::int64_t>(r.nWidth) * r.nHeight > r.nPlaneSize) {
        // A damaged record: the per-pixel readers check every position.
        for (int y = 0; y < r.nHeight; ++y)
            for (int x = 0; x < r.nWidth; ++x) {
                if (GetLayerTrans(table, layer, x, y) == 0) continue;
                const std::size_t i = static_cast<std::size_t>(y) * r.nWidth + x;
                const auto v = static_cast<std::uint32_t>(values[i]);
                const int sum = static_cast<int>((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF));
                WorkMask[i] = sum > level ? 1 : 0;
            }
        return true;
    }
    const std::size_t w = static_cast<std::size_t>(r.nWidth);
    MaskRows(*this, r, WorkMask, level, [&](int y, int x) {
        const auto v = static_cast<std::uint32_t>(values[y * w + x]);
        return static_cast<int>((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF));
    });
    return true;
}
