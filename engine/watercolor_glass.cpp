// Watercolour and frosted glass: window histograms of brightness.
#include <cmath>
#include <new>
#include <vector>

#include "engine/filter_common.h"
#include "engine/work_rows.h"

using namespace filters;

namespace {

int HistogramBrightness(QuadColor c) {
    return static_cast<int>(0.11 * QuadBlue(c) + 0.59 * QuadGreen(c) + 0.30 * QuadRed(c));
}
int PixelBrightness(const std::uint8_t* p) {
    return static_cast<int>(0.11 * p[0] + 0.59 * p[1] + 0.30 * p[2]);
}

// Every layer pixel as bin << 24 | red << 16 | green << 8 | blue, with binOf(brightness) its bin, so that
// a window reads one word a pixel.
template <class BinOf>
bool LoadBinnedPixels(const AnyFormatWork& wk, BinOf binOf, RawPlane<std::uint32_t>& out) {
    if (!out.Make(static_cast<std::size_t>(wk.w) * static_cast<std::size_t>(wk.h))) return false;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (static_cast <std::int64_t>(wk.w) * wk.h >= 65536)
#endif
    for (int y = 0; y < wk.h; ++y) {
        std::uint32_t* o = out.data() + wk.Plane(0, y);
        for (int x = 0; x < wk.w; ++x) {
            const QuadColor c = wk.Colour(x, y);
            o[x] = static_cast<std::uint32_t>(binOf(HistogramBrightness(c))) << 24 | (c & 0xFFFFFFu);
        }
    }
    return true;
}
template <class BinOf>
bool LoadBinnedPixels(const TrueColourWork& wk, BinOf binOf, RawPlane<std::uint32_t>& out) {
    if (!out.Make(static_cast<std::size_t>(wk.w) * static_cast<std::size_t>(wk.h))) return false;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (static_cast <std::int64_t>(wk.w) * wk.h >= 65536)
#endif
    for (int y = 0; y < wk.h; ++y) {
        std::uint32_t* o = out.data() + wk.Plane(0, y);
        for (int x = 0; x < wk.w; ++x) {
            const std::uint8_t* p = wk.Pixel(x, y);
            o[x] = static_cast<std::uint32_t>(binOf(PixelBrightness(p))) << 24 |
                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
        }
    }
    return true;
}

// ---- sliding window histogram ------------------------------------------------------------------------
// Counts and channel sums per bin over the window rows y0..y1 and the columns added so far; `coarse`
// counts groups of 16 bins so that a cumulative search takes few steps. The sums wrap as unsigned
// words: a window holds fewer than 2^31 / 255 pixels for every radius the filters take.
template <int kBins>
struct WindowHistogram {
    struct Bin {
        std::uint32_t count, b, g, r;
    };
    Bin bins[kBins] = {};
    int coarse[(kBins + 15) / 16] = {};

    void Add(std::uint32_t v) {
        Bin& e = bins[v >> 24];
        ++e.count;
        e.b += v & 0xFF;
        e.g += (v >> 8) & 0xFF;
        e.r += (v >> 16) & 0xFF;
        ++coarse[v >> 28];
    }
    void Remove(std::uint32_t v) {
        Bin& e = bins[v >> 24];
        --e.count;
        e.b -= v & 0xFF;
        e.g -= (v >> 8) & 0xFF;
        e.r -= (v >> 16) & 0xFF;
        --coarse[v >> 28];
    }
    int Count(int bin) const { return static_cast<int>(bins[bin].count); }
    QuadColor Mean(int bin) const {
        const Bin& e = bins[bin];
        return MakeQuad(static_cast<int>(e.b / e.count), static_cast<int>(e.g / e.count),
                        static_cast<int>(e.r / e.count));
    }
};

// The same with the three sums of a bin in one word, 21 bits each, so that a pixel is added with two
// additions: for windows of at most kPackedPixels pixels.
constexpr int kPackedPixels = (1 << 21) / 255;
template <int kBins>
struct PackedHistogram {
    static constexpr std::uint64_t kField = (1u << 21) - 1;
    std::uint32_t count[kBins] = {};
    std::uint64_t sums[kBins] = {};
    int coarse[(kBins + 15) / 16] = {};

    static std::uint64_t Spread(std::uint32_t v) {
        return (v & 0xFF) | static_cast<std::uint64_t>((v >> 8) & 0xFF) << 21 |
               static_cast<std::uint64_t>((v >> 16) & 0xFF) << 42;
    }
    void Add(std::uint32_t v) {
        const std::uint32_t bin = v >> 24;
        ++count[bin];
        sums[bin] += Spread(v);
        ++coarse[v >> 28];
    }
    void Remove(std::uint32_t v) {
        const std::uint32_t bin = v >> 24;
        --count[bin];
        sums[bin] -= Spread(v);
        --coarse[v >> 28];
    }
    int Count(int bin) const { return static_cast<int>(count[bin]); }
    QuadColor Mean(int bin) const {
        const std::uint64_t s = sums[bin], n = count[bin];
        return MakeQuad(static_cast<int>((s & kField) / n), static_cast<int>(((s >> 21) & kField) / n),
                        static_cast<int>((s >> 42) / n));
    }
};

// Walks row y with the (2 d + 1)-square window, calling at(x, histogram) at every pixel.
template <class Histogram, class Work, class At>
void SlideRow(const Work& wk, const std::uint32_t* pixels, int y, int d, At at) {
    Histogram hist;
    const int y0 = std::max(0, y - d), y1 = std::min(wk.h - 1, y + d);
    const std::size_t stride = static_cast<std::size_t>(wk.w);
    const std::uint32_t* top = pixels + wk.Plane(0, y0);
    const int rows = y1 - y0 + 1;
    const int first = static_cast<int>(std::min<std::int64_t>(d, wk.w - 1));
    for (int x = 0; x <= first; ++x)
        for (int k = 0; k < rows; ++k) hist.Add(top[k * stride + x]);
    for (int x = 0; x < wk.w; ++x) {
        at(x, hist);
        const std::int64_t out = static_cast<std::int64_t>(x) - d, in = static_cast<std::int64_t>(x) + d + 1;
        if (out >= 0)
            for (int k = 0; k < rows; ++k) hist.Remove(top[k * stride + static_cast<std::size_t>(out)]);
        if (in < wk.w)
            for (int k = 0; k < rows; ++k) hist.Add(top[k * stride + static_cast<std::size_t>(in)]);
    }
}

// ---- watercolour -------------------------------------------------------------------------------------

template <class Work>
bool WatercolorRows(Plaxon& engine, LayerTable& table, int layer, const Work& wk) {
    RawPlane<std::uint32_t> pixels;
    if (!LoadBinnedPixels(
            wk, [](int b) { return b * 30 / 255; }, pixels))
        return false;
    for (int y = 0; y < wk.h; ++y) EngineRand().Next();  // one number a row, drawn and discarded
    const unsigned flags = ForEachRowInChunks(engine, wk.h, wk.w, [&](int y) {
        unsigned f = 0;
        SlideRow<PackedHistogram<31>>(wk, pixels.data(), y, 3, [&](int x, const PackedHistogram<31>& hist) {
            if (wk.Trans(x, y) == 0) return;
            // The first fullest bin, without a branch per bin.
            int best = 0, most = hist.Count(0);
            for (int b = 1; b <= 30; ++b) {
                const int c = hist.Count(b);
                const bool more = c > most;
                best = more ? b : best;
                most = more ? c : most;
            }
            // The window always holds the pixel itself, so the best bin is never empty.
            f |= kRowPainted | (wk.PlainDab(x, y, hist.Mean(best)) ? kRowTransWritten : 0u);
        });
        return f;
    });
    TrueColourWork::Finish(table, layer, flags & kRowPainted, flags & kRowTransWritten);
    return true;
}

// ---- frosted glass -----------------------------------------------------------------------------------
// Every opaque pixel draws until its number falls on a filled bin: only a number that lands before the
// first bin (f = 0) while the window holds no pixel of brightness 0 misses. So the draws are made first,
// in the filter's order, from the window's size and whether it holds a brightness 0; the windows' colours
// are then read row by row on every core.

constexpr std::int16_t kKeepOwn = -1;

template <class Work>
bool FrostedGlassRows(Plaxon& engine, LayerTable& table, int layer, const Work& wk, int d) {
    const int w = wk.w, h = wk.h;
    RawPlane<std::uint32_t> pixels;
    RawPlane<std::uint8_t> zeroInRow;
    RawPlane<std::int16_t> pick;
    std::vector<int> zeroRows;
    if (!LoadBinnedPixels(
            wk, [](int b) { return b; }, pixels) ||
        !zeroInRow.Make(pixels.size()) || !pick.Make(pixels.size()))
        return false;
    try {
        zeroRows.assign(static_cast<std::size_t>(w), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // zeroInRow: a brightness 0 within the row's columns x - d .. x + d.
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (static_cast <std::int64_t>(w) * h >= 65536)
#endif
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* b = pixels.data() + wk.Plane(0, y);
        std::uint8_t* z = zeroInRow.data() + wk.Plane(0, y);
        int zeros = 0;
        const int first = static_cast<int>(std::min<std::int64_t>(d, w - 1));
        for (int x = 0; x <= first; ++x) zeros += (b[x] >> 24) == 0;
        for (int x = 0; x < w; ++x) {
            z[x] = zeros > 0;
            const std::int64_t out = static_cast<std::int64_t>(x) - d,
                               in = static_cast<std::int64_t>(x) + d + 1;
            if (out >= 0) zeros -= (b[out] >> 24) == 0;
            if (in < w) zeros += (b[in] >> 24) == 0;
        }
    }
    // The draws, in order; zeroRows[x] counts window rows whose zeroInRow is set at column x.
    auto addRow = [&](std::int64_t row, int sign) {
        if (row < 0 || row >= h) return;
        const std::uint8_t* z = zeroInRow.data() + wk.Plane(0, static_cast<int>(row));
        for (int x = 0; x < w; ++x) zeroRows[static_cast<std::size_t>(x)] += sign * z[x];
    };
    for (int row = 0; row < std::min<std::int64_t>(d, h); ++row) addRow(row, 1);
    Rand15& rng = EngineRand();
    for (int y = 0; y < h; ++y) {
        if (y % 64 == 0) PostProgress(engine, static_cast<int>(static_cast<std::int64_t>(y) * 50 / h));
        addRow(static_cast<std::int64_t>(y) + d, 1);
        if (y > 0) addRow(static_cast<std::int64_t>(y) - 1 - d, -1);
        rng.Next();  // the row's discarded number
        const std::int64_t rows =
            std::min<std::int64_t>(h - 1, static_cast<std::int64_t>(y) + d) - std::max(0, y - d) + 1;
        std::int16_t* out = pick.data() + wk.Plane(0, y);
        for (int x = 0; x < w; ++x) {
            if (wk.Trans(x, y) == 0) continue;
            const std::int64_t total =
                rows *
                (std::min<std::int64_t>(w - 1, static_cast<std::int64_t>(x) + d) - std::max(0, x - d) + 1);
            const bool zero = zeroRows[static_cast<std::size_t>(x)] > 0;
            std::int16_t f = kKeepOwn;
            for (int draw = 0; draw < 10001; ++draw) {
                const std::int64_t v = std::min<std::int64_t>(
                    10000, (static_cast<std::int64_t>(rng.Next()) + 1) * total / 32768);
                if (v == 0 && !zero) continue;
                f = static_cast<std::int16_t>(v);
                break;
            }
            out[x] = f;
        }
    }
    auto pickAt = [&](int y, unsigned& flag) {
        const std::int16_t* row = pick.data() + wk.Plane(0, y);
        return [&wk, row, y, &flag](int x, const auto& hist) {
            if (wk.Trans(x, y) == 0) return;
            const int f = row[x];
            QuadColor c = wk.Colour(x, y);
            if (f != kKeepOwn) {
                // The first bin whose running count reaches f.
                int running = 0, group = 0;
                while (running + hist.coarse[group] < f) running += hist.coarse[group++];
                int bin = group * 16;
                running += hist.Count(bin);
                while (running < f) running += hist.Count(++bin);
                c = hist.Mean(bin);
            }
            flag |= kRowPainted | (wk.PlainDab(x, y, c) ? kRowTransWritten : 0u);
        };
    };
    const std::int64_t side = 2 * static_cast<std::int64_t>(d) + 1;
    const bool packed = side * side <= kPackedPixels;
    const unsigned flags = ForEachRowInChunks(
        engine, h, static_cast<std::int64_t>(w) * std::min<std::int64_t>(side, 129),
        [&](int y) {
            unsigned flag = 0;
            if (packed)
                SlideRow<PackedHistogram<256>>(wk, pixels.data(), y, d, pickAt(y, flag));
            else
                SlideRow<WindowHistogram<256>>(wk, pixels.data(), y, d, pickAt(y, flag));
            return flag;
        },
        50, 100);
    TrueColourWork::Finish(table, layer, flags & kRowPainted, flags & kRowTransWritten);
    return true;
}

}  // namespace

QuadColor Plaxon::DominantBrightnessColor(const LayerTable& table, int layer, int x, int y, int radius,
                                          int bins) const {
    // bins + 1 slots: brightness 255 falls into bin `bins` itself.
    constexpr int kSlots = 31;
    if (bins < 1 || bins >= kSlots) bins = kSlots - 1;
    int count[kSlots] = {};
    std::int64_t sumR[kSlots] = {}, sumG[kSlots] = {}, sumB[kSlots] = {};
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            if (!IsInsideLayer(table, layer, x + dx, y + dy)) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, x + dx, y + dy);
            const int bin = HistogramBrightness(c) * bins / 255;
            ++count[bin];
            sumR[bin] += QuadRed(c);
            sumG[bin] += QuadGreen(c);
            sumB[bin] += QuadBlue(c);
        }
    int best = 0;
    for (int b = 1; b <= bins; ++b)
        if (count[b] > count[best]) best = b;
    if (count[best] == 0) return GetLayerPixelColor(table, layer, x, y);
    return MakeQuad(static_cast<int>(sumB[best] / count[best]), static_cast<int>(sumG[best] / count[best]),
                    static_cast<int>(sumR[best] / count[best]));
}

bool Plaxon::FilterWatercolor(LayerTable& table, int layer) {
    if (!ValidLayer(table, layer)) return true;
    TrueColourWork wk;
    if (wk.Make(*this, table, layer) && WatercolorRows(*this, table, layer, wk)) return true;
    AnyFormatWork any;
    if (!wk.work && any.Make(*this, table, layer) && WatercolorRows(*this, table, layer, any)) return true;
    // A damaged record, or too little memory for the planes: pixel by pixel.
    const LayerRecord& r = table.rec[layer];
    for (int y = 0; y < r.nHeight; ++y) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(y) * 100 / r.nHeight));
        EngineRand().Next();  // drawn and discarded, as the filter always has
        for (int x = 0; x < r.nWidth; ++x) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            PaintDab(x, y, DominantBrightnessColor(table, layer, x, y, 3, 30), 1, table, layer, false, 0);
        }
    }
    return true;
}

QuadColor Plaxon::PickWeightedBinColor(const LayerTable& table, int layer, int x, int y, int d) {
    const QuadColor own = GetLayerPixelColor(table, layer, x, y);
    std::int32_t count[256] = {}, sumR[256] = {}, sumG[256] = {}, sumB[256] = {};
    int total = 0;
    for (int dy = -d; dy <= d; ++dy)
        for (int dx = -d; dx <= d; ++dx) {
            if (!IsInsideLayer(table, layer, x + dx, y + dy)) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, x + dx, y + dy);
            const int bin = HistogramBrightness(c);
            ++count[bin];
            sumR[bin] += QuadRed(c);
            sumG[bin] += QuadGreen(c);
            sumB[bin] += QuadBlue(c);
            ++total;
        }
    for (int draw = 0; draw < 10001; ++draw) {
        std::int64_t f = (static_cast<std::int64_t>(EngineRand().Next()) + 1) * total / 32768;
        if (f > 10000) f = 10000;
        std::int64_t running = 0;
        int bin = 0;
        for (; bin < 256; ++bin) {
            running += count[bin];
            if (running >= f) break;
        }
        if (bin > 255) bin = 255;
        if (count[bin] == 0) continue;
        return MakeQuad(sumB[bin] / count[bin], sumG[bin] / count[bin], sumR[bin] / count[bin]);
    }
    return own;
}

bool Plaxon::FilterFrostedGlass(LayerTable& table, int layer, int d) {
    if (!ValidLayer(table, layer)) return true;
    if (d < 0) d = 0;
    TrueColourWork wk;
    if (d > 0 && wk.Make(*this, table, layer) && FrostedGlassRows(*this, table, layer, wk, d)) return true;
    AnyFormatWork any;
    if (d > 0 && !wk.work && any.Make(*this, table, layer) && FrostedGlassRows(*this, table, layer, any, d))
        return true;
    const LayerRecord& r = table.rec[layer];
    for (int y = 0; y < r.nHeight; ++y) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(y) * 100 / r.nHeight));
        EngineRand().Next();   // drawn and discarded, as for the watercolour
        if (d == 0) continue;  // a one-point window keeps every pixel: nothing to draw
        for (int x = 0; x < r.nWidth; ++x) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            PaintDab(x, y, PickWeightedBinColor(table, layer, x, y, d), 1, table, layer, false, 0);
        }
    }
    return true;
}
