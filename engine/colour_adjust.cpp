// YUV packing, histograms, levels, brightness and contrast, colour balance and the negative.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/filter_common.h"
#include "engine/layer_rows.h"

using namespace filters;

namespace {

// The cast drops the fraction toward zero before the clamp, so 254.9 gives 254 and -0.9 gives 0.
// Nothing is rounded to nearest, which the YUV conversions below inherit.
int ClampTrunc(double v) {
    return Clamp255(static_cast<int>(v));
}

// Writes a colour into the work image without touching its alpha.
void WriteWorkColour(Plaxon& e, LayerTable& t, int layer, int x, int y, QuadColor c) {
    LayerRecord& r = t.rec[layer];
    // A text layer holds coverage bytes, never colours.
    if (r.nKind == kLayerText || !Plaxon::IsInsideRecord(r, x, y) || !t.pWorkBits) return;
    // On an indexed canvas the colour is replaced by its nearest palette entry and stored as an
    // index. The three-byte write below would spill over neighbouring packed pixels there, hence
    // the early return.
    if (t.nPalColors != 0) {
        Plaxon::SetWorkPixelIndex(t, layer, x, y, Plaxon::NearestCanvasPaletteIndex(t, c));
        return;
    }
    // The whole image, row size times height, has to fit the work buffer before a pointer into it
    // is formed. The product is taken in 64 bits so that a large layer cannot wrap around and pass
    // the test.
    if (static_cast<std::int64_t>(t.nWorkSize) < static_cast<std::int64_t>(r.nRowSize) * r.nHeight) return;
    std::uint8_t* p =
        t.pWorkBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
    // Bytes lie in the order blue, green, red. Alpha lives in a separate plane, so callers that
    // need it carried over set it themselves.
    p[0] = static_cast<std::uint8_t>(QuadBlue(c));
    p[1] = static_cast<std::uint8_t>(QuadGreen(c));
    p[2] = static_cast<std::uint8_t>(QuadRed(c));
    r.bPainted = 1;
    (void)e;
}

// GCC builds an AVX2 copy of the row kernels beside the plain one and picks at run time; clang (the
// fuzzers' compiler) gets the plain copy.
#if defined(__GNUC__) && !defined(__clang__)
#define QUILL_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define QUILL_AVX2_CLONES
#endif

// The grey of each pixel of a true-colour row, (B + G + R) / 3 in all three channels; `out` may be `in`
// itself (grey in place). Each piece of the row is read whole into a local block before any of it is
// written, so the loops take whole vectors either way (a byte store may alias whatever is read through a
// pointer, a width held in a struct included).
QUILL_AVX2_CLONES void GreyRow(const std::uint8_t* in, std::uint8_t* out, int width) {
    constexpr int kPiece = 64;
    int x = 0;
    for (; x + kPiece <= width; x += kPiece) {
        std::uint8_t grey[kPiece];
        const std::uint8_t* p = in + 3 * static_cast<std::size_t>(x);
        // The sum is computed as int, at most 765, so it cannot wrap before the division: 200 +
        // 100 + 30 = 330 gives 110. The division truncates.
        for (int k = 0; k < kPiece; ++k)
            grey[k] = static_cast<std::uint8_t>((p[3 * k] + p[3 * k + 1] + p[3 * k + 2]) / 3);
        std::uint8_t* q = out + 3 * static_cast<std::size_t>(x);
        for (int k = 0; k < kPiece; ++k) q[3 * k] = q[3 * k + 1] = q[3 * k + 2] = grey[k];
    }
    // Handles the last width % 64 pixels. A row of 150 pixels takes two pieces, 0 to 127, and
    // leaves 22 for this loop. The grey is worked out before the first store, so grey in place
    // holds here too.
    for (; x < width; ++x) {
        const std::uint8_t* p = in + 3 * static_cast<std::size_t>(x);
        std::uint8_t* q = out + 3 * static_cast<std::size_t>(x);
        q[0] = q[1] = q[2] = static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 3);
    }
}

// ~ of each of n bytes, on a pointer of its own (a byte store through a pointer read from a reference
// made the compiler read the pointer again after every byte).
QUILL_AVX2_CLONES void InvertBytes(std::uint8_t* __restrict p, std::size_t n) {
    // The operand is promoted to int, so ~ sets the high bits as well; the cast keeps the low
    // eight. 0x0F becomes 0xF0, the same as 255 minus the value, and a second pass restores the
    // byte.
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(~p[i]);
}

// Callers choose the indexed branch on nPalColors != 0 and then ask this before touching entries,
// so an indexed canvas without a palette pointer is left as it is.
bool HasCanvasPalette(const LayerTable& t) {
    return t.nPalColors > 0 && t.pPalette;
}

// Caps the loops over the palette at 256 entries, the most an 8-bit index can reach, whatever
// count the table claims.
int CanvasPaletteCount(const LayerTable& t) {
    return std::min(t.nPalColors, 256);
}

// ---- row kernels ----------------------------------------------------------------------------------------
// The per-channel passes map each committed colour through three tables; only the committed layer is read,
// so rows do not depend on each other.

struct ChannelTables {
    // Each table is indexed by the old channel value and yields the new one. A byte index cannot
    // leave 256 entries, so the row loops need no range checks.
    std::uint8_t blue[256], green[256], red[256];
};

// Contrast and colour balance: every pixel the layer does not hold clear goes through a one-pixel dab
// gated by the selection. False when the rows cannot be addressed directly.
template <class Progress>
bool SelectedChannelPass(const Plaxon& e, LayerTable& t, int layer, const ChannelTables& map,
                         Progress progress) {
    using namespace layer_rows;
    SourceRows src;
    WorkRows dst;
    // Both views must be ready before a pixel is processed. On false the callers run their own
    // per-pixel loop instead.
    if (!dst.Init(t, layer) || !src.Init(e, t, layer)) return false;
    const NearestPalette palette(t, static_cast<std::int64_t>(src.width) * src.height);
    // One cache per thread, so bands running side by side share no changing state. The flags below
    // are char and not bool because vector<bool> packs bits, and two threads setting neighbouring
    // bits would race.
    std::vector<NearestCache> caches(static_cast<std::size_t>(ThreadCount()), NearestCache(palette));
    std::vector<char> painted(caches.size(), 0);
    const bool trueColour = src.format == Format::kTrueColour && dst.format == Format::kTrueColour;
    ForRowBands(
        src.height, src.width,
        [&](int y, int thread) {
            const std::uint8_t* in = src.Row(y);
            const std::uint8_t* trans = src.TransRow(y);
            const std::uint8_t* mask = dst.MaskRow(y);
            // A row without a selection mask has nothing to paint. Where there is a mask, the
            // width is cut to the smaller of layer and mask, so columns beyond the mask keep their
            // work pixels.
            if (!mask) return;
            std::uint8_t* out = dst.Row(y);
            const int n = std::min(src.width, dst.maskWidth);
            bool any = false;
            // Shortcut for three-byte pixels on both sides with dst.touched unset: colour and
            // alpha are stored straight into the work rows. Other cases go through PutColour and
            // PutTrans below, so a change to the pixel rule has to be made in both loops.
            if (trueColour && !dst.touched) {
                std::uint8_t* workTrans =
                    dst.trans + static_cast<std::size_t>(y) * static_cast<std::size_t>(dst.width);
                for (int x = 0; x < n; ++x) {
                    // The mask is a yes or no gate, not a weight: a mask value of 1 applies the
                    // full change just as 255 does. Skipped pixels keep whatever colour and alpha
                    // the work image already holds.
                    if (trans[x] == 0 || mask[x] == 0) continue;
                    any = true;
                    const std::uint8_t* p = in + 3 * static_cast<std::size_t>(x);
                    std::uint8_t* q = out + 3 * static_cast<std::size_t>(x);
                    q[0] = map.blue[p[0]];
                    q[1] = map.green[p[1]];
                    q[2] = map.red[p[2]];
                    workTrans[x] = trans[x];
                }
                // The flag is gathered in a local and stored once per row, and it is only ever
                // raised: a later row of the same thread with nothing to paint must not clear it.
                if (any) painted[static_cast<std::size_t>(thread)] = 1;
                return;
            }
            for (int x = 0; x < n; ++x) {
                if (trans[x] == 0 || mask[x] == 0) continue;
                any = true;
                const QuadColor c = src.At(in, x);
                const QuadColor m =
                    MakeQuad(map.blue[QuadBlue(c)], map.green[QuadGreen(c)], map.red[QuadRed(c)]);
                dst.PutColour(out, x, m, &caches[static_cast<std::size_t>(thread)]);
                // Text layers get full alpha where they are painted; other formats take over the
                // source alpha.
                dst.PutTrans(x, y, dst.format == Format::kText ? 255 : trans[x]);
            }
            if (any) painted[static_cast<std::size_t>(thread)] = 1;
        },
        progress);
    // Read after the bands have ended, when no thread writes the flags any more. If no pixel
    // passed both gates, FinishLayer is told that nothing was painted.
    const bool any = std::find(painted.begin(), painted.end(), 1) != painted.end();
    FinishLayer(t, layer, any, any);
    // True means that the layer was handled here, even if no pixel qualified, so the caller must
    // not run its fallback loop on top.
    return true;
}

}  // namespace

// Packs V in the low byte, U in the next and Y in the third. U and V are derived from the already
// truncated Y. Pure red gives Y = 76 (from 76.2), U = 85 and V = 255 (from 255.6), packed as
// 0x4C55FF.
std::uint32_t Plaxon::RgbToYuv(QuadColor rgb) {
    const int r = QuadRed(rgb), g = QuadGreen(rgb), b = QuadBlue(rgb);
    const int y = ClampTrunc(0.114 * b + 0.587 * g + 0.299 * r);
    const int u = ClampTrunc((b - y) * 0.565 + 128);
    const int v = ClampTrunc((r - y) * 0.713 + 128);
    return static_cast<std::uint32_t>(v | (u << 8) | (y << 16));
}

// Takes the byte layout of RgbToYuv apart again, with U and V centred on 128. The round trip is
// not exact because both ways truncate: 0x4C55FF comes back as red 254, green 0, blue 0, one less
// than the red that went in.
QuadColor Plaxon::YuvToRgb(std::uint32_t yuv) {
    const int v = static_cast<int>(yuv & 0xFF), u = static_cast<int>((yuv >> 8) & 0xFF),
              y = static_cast<int>((yuv >> 16) & 0xFF);
    const int r = ClampTrunc(y + 1.403 * (v - 128));
    const int g = ClampTrunc(y - 0.344 * (u - 128) - 0.714 * (v - 128));
    const int b = ClampTrunc(y + 1.77 * (u - 128));
    return MakeQuad(b, g, r);
}

// `h` must have room for 1024 ints, four blocks of 256: weighted grey, red, green, blue. It is
// cleared before the layer is checked, so an invalid layer yields zeros and not stale counts.
// Alpha is not consulted: fully clear pixels are counted as well.
void Plaxon::ComputeHistograms(const LayerTable& table, int layer, int* h) const {
    if (!h) return;
    std::memset(h, 0, 1024 * sizeof(int));
    if (!ValidLayer(table, layer)) return;
    const LayerRecord& r = table.rec[layer];
    layer_rows::SourceRows src;
    if (src.Init(*this, table, layer)) {
        // Counts add up the same in any order: one set of bins per thread, summed afterwards.
        const int threads = layer_rows::ThreadCount();
        // Thread k owns the 1024 bins starting at k * 1024, so the increments need no locking. The
        // memory grows with the thread count, not with the picture.
        std::vector<int> bins(static_cast<std::size_t>(threads) * 1024, 0);
        layer_rows::ForRowBands(
            src.height, src.width,
            [&](int y, int thread) {
                int* b = bins.data() + static_cast<std::size_t>(thread) * 1024;
                const std::uint8_t* row = src.Row(y);
                for (int x = 0; x < src.width; ++x) {
                    const QuadColor c = src.At(row, x);
                    // The weights add up to 100, so white gives exactly 255 and the index stays
                    // inside the first block. Pure red lands in bin 30 * 255 / 100 = 76.
                    ++b[(11 * QuadBlue(c) + 59 * QuadGreen(c) + 30 * QuadRed(c)) / 100];
                    ++b[256 + QuadRed(c)];
                    ++b[512 + QuadGreen(c)];
                    ++b[768 + QuadBlue(c)];
                }
            },
            [](int) {});
        for (int k = 0; k < threads; ++k)
            for (int i = 0; i < 1024; ++i) h[i] += bins[static_cast<std::size_t>(k) * 1024 + i];
        return;
    }
    // Slower route when the rows cannot be addressed directly. It must use the same weights and
    // block offsets as the loop above, or the result would depend on the route taken.
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const QuadColor c = GetLayerPixelColor(table, layer, x, y);
            ++h[(11 * QuadBlue(c) + 59 * QuadGreen(c) + 30 * QuadRed(c)) / 100];
            ++h[256 + QuadRed(c)];
            ++h[512 + QuadGreen(c)];
            ++h[768 + QuadBlue(c)];
        }
}

// Averages Grey over the whole layer, clear pixels included, and truncates the quotient. An
// invalid layer answers 0, which a caller cannot tell from a black one.
int Plaxon::MeanBrightness(const LayerTable& table, int layer) const {
    if (!ValidLayer(table, layer)) return 0;
    const LayerRecord& r = table.rec[layer];
    std::int64_t sum = 0;
    layer_rows::SourceRows src;
    if (src.Init(*this, table, layer)) {
        // Integer sums add up the same in any order: one per thread, added afterwards.
        std::vector<std::int64_t> sums(static_cast<std::size_t>(layer_rows::ThreadCount()), 0);
        layer_rows::ForRowBands(
            src.height, src.width,
            [&](int y, int thread) {
                const std::uint8_t* row = src.Row(y);
                std::int64_t s = 0;
                for (int x = 0; x < src.width; ++x) s += Grey(src.At(row, x));
                // Added with += because one thread may work through many rows. Summing the row in
                // a local first keeps the shared vector down to one write per row.
                sums[static_cast<std::size_t>(thread)] += s;
            },
            [](int) {});
        for (const std::int64_t s : sums) sum += s;
    } else {
        for (int y = 0; y < r.nHeight; ++y)
            for (int x = 0; x < r.nWidth; ++x) sum += Grey(GetLayerPixelColor(table, layer, x, y));
    }
    return static_cast<int>(sum / (static_cast<std::int64_t>(r.nWidth) * r.nHeight));
}

// Fills 64 floats, row by row over an 8 by 8 grid, so cell 5 of band 1 is sums[13]. An invalid
// layer leaves them at zero.
void Plaxon::GridBrightnessSums(const LayerTable& table, int layer, float* sums) const {
    if (!sums) return;
    std::fill(sums, sums + 64, 0.0f);
    if (!ValidLayer(table, layer)) return;
    const LayerRecord& r = table.rec[layer];
    // Cell sizes are rounded down and the remainder is ignored: a width of 100 gives cells of 12
    // columns, and columns 96 to 99 belong to no cell. A layer under 8 pixels in either direction
    // has empty cells, so its sums stay 0.
    const int cw = r.nWidth / 8, ch = r.nHeight / 8;
    layer_rows::SourceRows src;
    if (src.Init(*this, table, layer)) {
        // Each cell adds its pixels in the order of the plain walk (float sums depend on it); the cells,
        // which share nothing, go to the cores.
#ifdef _OPENMP
#pragma omp parallel for schedule( \
    dynamic, 1) if (static_cast <std::int64_t>(r.nWidth) * r.nHeight >= layer_rows::kParallelPixels)
#endif
        for (int k = 0; k < 64; ++k) {
            const int band = k / 8, cell = k % 8;
            float sum = 0.0f;
            for (int y = band * ch; y < (band + 1) * ch; ++y) {
                const std::uint8_t* row = src.Row(y);
                const std::uint8_t* trans = src.TransRow(y);
                for (int x = cell * cw; x < (cell + 1) * cw; ++x) {
                    if (trans[x] == 0) continue;
                    const QuadColor c = src.At(row, x);
                    // A pixel counts only if all three channels reach 50, and then adds its blue
                    // value scaled to 0..1. One at red 200, green 200, blue 49 adds nothing; one
                    // at 50, 50, 255 adds 1.0.
                    if (QuadRed(c) < 50 || QuadGreen(c) < 50 || QuadBlue(c) < 50) continue;
                    sum += static_cast<float>(QuadBlue(c)) / 255.0f;
                }
            }
            sums[k] = sum;
        }
        return;
    }
    // Visits the pixels of each cell in the same order as the loop above, so the float rounding,
    // and with it the sums, matches.
    for (int band = 0; band < 8; ++band)
        for (int cell = 0; cell < 8; ++cell)
            for (int y = band * ch; y < (band + 1) * ch; ++y)
                for (int x = cell * cw; x < (cell + 1) * cw; ++x) {
                    if (GetLayerTrans(table, layer, x, y) == 0) continue;
                    const QuadColor c = GetLayerPixelColor(table, layer, x, y);
                    if (QuadRed(c) < 50 || QuadGreen(c) < 50 || QuadBlue(c) < 50) continue;
                    sums[band * 8 + cell] += static_cast<float>(QuadBlue(c)) / 255.0f;
                }
}

// Channel 0 means all three colours, 1 red, 2 green and 3 blue, matching the histogram blocks. A
// `low` of -1 asks for ends taken from the histogram, and `high` is then ignored. False is
// returned before anything has been changed.
bool Plaxon::StretchHistogram(LayerTable& table, int layer, int channel, int low, int high) {
    if (!ValidLayer(table, layer) || channel < 0 || channel > 3) return false;
    const LayerRecord& r = table.rec[layer];
    int hist[1024];
    ComputeHistograms(table, layer, hist);
    // One percent of the pixels may be cut off at each end: 640 x 480 gives 3072. Below 100 pixels
    // this is 0, and the ends become the outermost values in use.
    const std::int64_t t = static_cast<std::int64_t>(r.nWidth) * r.nHeight / 100;
    int lows[4], highs[4];
    for (int k = 0; k < 4; ++k) {
        const int* h = hist + 256 * k;
        std::int64_t run = 0;
        lows[k] = 0;
        for (int v = 0; v < 256; ++v) {
            run += h[v];
            // The end is the first value at which the running count exceeds the allowance, so a
            // few stray dark pixels do not hold the range open. The loop below does the same from
            // 255 downwards.
            if (run > t) {
                lows[k] = v;
                break;
            }
        }
        run = 0;
        highs[k] = 255;
        for (int v = 255; v >= 0; --v) {
            run += h[v];
            if (run > t) {
                highs[k] = v;
                break;
            }
        }
        // One value that dominates the picture can draw both ends onto itself. The range is then
        // widened to the first and last values that occur at all, so a mostly flat picture with a
        // few other pixels can still be stretched.
        if (lows[k] == highs[k]) {
            int first = -1, last = -1;
            for (int v = 0; v < 256; ++v)
                if (h[v]) {
                    if (first < 0) first = v;
                    last = v;
                }
            if (first >= 0) {
                lows[k] = first;
                highs[k] = last;
            }
        }
    }
    // The ends are still equal only if the channel holds a single value. This is tested even when
    // the caller gave explicit limits. For channel 0 it is the weighted grey that decides.
    if (lows[channel] == highs[channel]) return false;
    std::uint8_t tables[4][256];
    for (int k = 0; k < 4; ++k) {
        // Automatic ends differ from channel to channel; explicit ones are shared by all. With lo
        // = 50 and hi = 200, a value of 125 becomes 255 * 75 / 150 = 127, 49 becomes 0 and 201
        // becomes 255.
        const int lo = low == -1 ? lows[k] : low, hi = low == -1 ? highs[k] : high;
        for (int v = 0; v < 256; ++v) {
            int out;
            if (v < lo)
                out = 0;
            else if (v > hi)
                out = 255;
            else if (hi == lo)
                out = 255;  // a range of width 0: the point itself counts as above it
            else
                out = 255 * (v - lo) / (hi - lo);
            tables[k][v] = static_cast<std::uint8_t>(out);
        }
    }
    if (table.nPalColors != 0) {
        if (!HasCanvasPalette(table)) return true;
        // The palette entries themselves are rewritten, so pixels change colour while their
        // indices stay, and the work image is not needed.
        for (int i = 0; i < CanvasPaletteCount(table); ++i) {
            RGBQUAD& e = table.pPalette[i];
            e.rgbRed = tables[1][e.rgbRed];
            e.rgbGreen = tables[2][e.rgbGreen];
            e.rgbBlue = tables[3][e.rgbBlue];
        }
        return true;
    }
    // Channel 0 switches on all three colours, each mapped through its own table. The grey table,
    // number 0, is never applied to a pixel.
    const bool doR = channel == 0 || channel == 1, doG = channel == 0 || channel == 2,
               doB = channel == 0 || channel == 3;
    layer_rows::SourceRows src;
    layer_rows::WorkRows dst;
    if (dst.Init(table, layer) && src.Init(*this, table, layer)) {
        // A text layer holds coverage bytes, never colours: nothing is written to it.
        if (dst.format != layer_rows::Format::kTrueColour) return true;
        ChannelTables map;
        // Channels that were not asked for get an identity table, which lets the row loop map all
        // three bytes without a branch per pixel.
        for (int v = 0; v < 256; ++v) {
            map.red[v] = doR ? tables[1][v] : static_cast<std::uint8_t>(v);
            map.green[v] = doG ? tables[2][v] : static_cast<std::uint8_t>(v);
            map.blue[v] = doB ? tables[3][v] : static_cast<std::uint8_t>(v);
        }
        std::vector<char> painted(static_cast<std::size_t>(layer_rows::ThreadCount()), 0);
        layer_rows::ForRowBands(
            src.height, src.width,
            [&](int y, int thread) {
                const std::uint8_t* in = src.Row(y);
                const std::uint8_t* trans = src.TransRow(y);
                std::uint8_t* out = dst.Row(y);
                bool any = false;
                for (int x = 0; x < src.width; ++x) {
                    // Clear pixels keep their work colour. Neither alpha nor the selection mask is
                    // involved in this pass, unlike in SelectedChannelPass.
                    if (trans[x] == 0) continue;
                    any = true;
                    const std::uint8_t* p = in + 3 * static_cast<std::size_t>(x);
                    std::uint8_t* q = out + 3 * static_cast<std::size_t>(x);
                    q[0] = map.blue[p[0]];
                    q[1] = map.green[p[1]];
                    q[2] = map.red[p[2]];
                }
                if (any) painted[static_cast<std::size_t>(thread)] = 1;
            },
            [&](int y) {
                return !ProgressOrStop(*this,
                                       static_cast<int>(static_cast<std::int64_t>(y) * 100 / src.height));
            });
        if (std::find(painted.begin(), painted.end(), 1) != painted.end()) table.rec[layer].bPainted = 1;
        return true;
    }
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, x, y);
            const int red = doR ? tables[1][QuadRed(c)] : QuadRed(c);
            const int green = doG ? tables[2][QuadGreen(c)] : QuadGreen(c);
            const int blue = doB ? tables[3][QuadBlue(c)] : QuadBlue(c);
            WriteWorkColour(*this, table, layer, x, y, MakeQuad(blue, green, red));
        }
    return true;
}

// Contrast scales the distance from mid-grey 128, then brightness is added. With contrast 255 and
// base 255 the factor is 2; at brightness 10 a value of 100 becomes 10 - 56 + 128 = 82, and 200
// becomes 282, clamped to 255. A contrast of -base flattens every value to 128 plus brightness.
bool Plaxon::AdjustContrastBrightness(LayerTable& table, int layer, int brightness, int contrast, int base) {
    // A base of 0 would divide by zero in the next line, so it stands for 255.
    if (base == 0) base = 255;
    const float k = static_cast<float>(contrast + base) / static_cast<float>(base);
    auto adjust = [&](int v) {
        return Clamp255(
            static_cast<int>(static_cast<float>(brightness) + static_cast<float>(v - 128) * k + 128.0f));
    };
    // An indexed canvas is handled before the layer is checked: the change concerns the palette,
    // and `layer` plays no part in it.
    if (table.nPalColors != 0) {
        if (!HasCanvasPalette(table)) return true;
        for (int i = 0; i < CanvasPaletteCount(table); ++i) {
            RGBQUAD& e = table.pPalette[i];
            e.rgbRed = static_cast<std::uint8_t>(adjust(e.rgbRed));
            e.rgbGreen = static_cast<std::uint8_t>(adjust(e.rgbGreen));
            e.rgbBlue = static_cast<std::uint8_t>(adjust(e.rgbBlue));
        }
        return true;
    }
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    ChannelTables map;
    // The result depends on the channel value alone, so 256 float evaluations replace three per
    // pixel, and one curve serves all three channels.
    for (int v = 0; v < 256; ++v)
        map.blue[v] = map.green[v] = map.red[v] = static_cast<std::uint8_t>(adjust(v));
    const int rows = r.nHeight;
    if (SelectedChannelPass(*this, table, layer, map, [&](int y) {
            return !ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(y) * 100 / rows));
        })) {
        // Leaves the progress where the loop below would have left it after its last row, for
        // example 199 * 100 / 200 = 99 for 200 rows.
        Info.nProgress = static_cast<int>(static_cast<std::int64_t>(rows - 1) * 100 / rows);
        return true;
    }
    for (int y = 0; y < r.nHeight; ++y) {
        Info.nProgress = static_cast<int>(static_cast<std::int64_t>(y) * 100 / r.nHeight);
        for (int x = 0; x < r.nWidth; ++x) {
            const QuadColor c = GetLayerPixelColor(table, layer, x, y);
            const QuadColor out = MakeQuad(adjust(QuadBlue(c)), adjust(QuadGreen(c)), adjust(QuadRed(c)));
            if (GetLayerTrans(table, layer, x, y) != 0) PaintDab(x, y, out, 1, table, layer, true, 0);
        }
    }
    return true;
}

// Adds a signed offset to each channel and clamps: 240 + 30 gives 255, 10 - 30 gives 0. Clamped
// values lose their distance, so the opposite offsets do not bring the old colours back.
bool Plaxon::AdjustColorBalance(int red, int green, int blue, LayerTable& table, int layer) {
    auto shift = [](int v, int d) { return Clamp255(v + d); };
    if (table.nPalColors != 0) {
        if (!HasCanvasPalette(table)) return true;
        for (int i = 0; i < CanvasPaletteCount(table); ++i) {
            RGBQUAD& e = table.pPalette[i];
            e.rgbRed = static_cast<std::uint8_t>(shift(e.rgbRed, red));
            e.rgbGreen = static_cast<std::uint8_t>(shift(e.rgbGreen, green));
            e.rgbBlue = static_cast<std::uint8_t>(shift(e.rgbBlue, blue));
        }
        return true;
    }
    if (!ValidLayer(table, layer)) return true;
    ChannelTables map;
    for (int v = 0; v < 256; ++v) {
        map.red[v] = static_cast<std::uint8_t>(shift(v, red));
        map.green[v] = static_cast<std::uint8_t>(shift(v, green));
        map.blue[v] = static_cast<std::uint8_t>(shift(v, blue));
    }
    if (SelectedChannelPass(*this, table, layer, map, [&](int y) {
            return !ProgressOrStop(
                *this, static_cast<int>(static_cast<std::int64_t>(y) * 100 / table.rec[layer].nHeight));
        }))
        return true;
    const LayerRecord& r = table.rec[layer];
    // Fallback with the rule of the fast pass: clear pixels are skipped, and colours are read from
    // the layer, not from the work image, so an already painted pixel is not shifted twice.
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, x, y);
            PaintDab(x, y,
                     MakeQuad(shift(QuadBlue(c), blue), shift(QuadGreen(c), green), shift(QuadRed(c), red)),
                     1, table, layer, true, 0);
        }
    return true;
}

// Turns each pixel into the Grey of its colour, clear ones included, and carries the layer's alpha
// over unchanged. The direct route reads no selection mask.
void Plaxon::DesaturateLayerPixels(LayerTable& table, int layer) {
    using namespace layer_rows;
    SourceRows src;
    WorkRows dst;
    if (dst.Init(table, layer) && src.Init(*this, table, layer)) {
        const NearestPalette palette(table, static_cast<std::int64_t>(src.width) * src.height);
        std::vector<NearestCache> caches(static_cast<std::size_t>(ThreadCount()), NearestCache(palette));
        ForRowBands(
            src.height, src.width,
            [&](int y, int thread) {
                const std::uint8_t* in = src.Row(y);
                const std::uint8_t* trans = src.TransRow(y);
                std::uint8_t* out = dst.Row(y);
                NearestCache* cache = &caches[static_cast<std::size_t>(thread)];
                if (dst.format == Format::kTrueColour) {
                    GreyRow(in, out, src.width);
                } else {
                    // On formats other than true colour each grey goes through PutColour with the
                    // thread's own cache, since the stored value is not simply three equal bytes.
                    for (int x = 0; x < src.width; ++x)
                        dst.PutColour(out, x, GreyQuad(Grey(src.At(in, x))), cache);
                }
                dst.PutTransRow(y, trans);
            },
            [&](int y) {
                return !ProgressOrStop(*this,
                                       static_cast<int>(static_cast<std::int64_t>(y) * 100 / src.height));
            });
        FinishLayer(table, layer, true, true);
        return;
    }
    const LayerRecord* r = LayerAt(table, layer);
    if (!r) return;
    for (int i = 0; i < r->nWidth; ++i)
        for (int j = 0; j < r->nHeight; ++j) {
            const QuadColor c = GetLayerPixelColor(table, layer, i, j);
            const int e = (QuadRed(c) + QuadGreen(c) + QuadBlue(c)) / 3;
            PaintDab(i, j, MakeQuad(e, e, e), 1, table, layer, false, 0);
            // Set after the dab, so that the pixel ends up with the alpha of the source layer
            // whatever the dab left there.
            SetWorkTrans(table, layer, i, j, GetLayerTrans(table, layer, i, j), false);
        }
}

// Works in one of three ways: true colour inverts the bytes of the work image, an even grey
// palette has its indices mirrored, and any other palette has its entries inverted. False means
// only that there is no image; a bad layer number or a stopped run still answers true.
bool Plaxon::NegateCanvas(LayerTable& table, int layer) {
    if (!HasImage()) return false;
    if (layer < 0 || layer >= kMaxLayers) return true;
    LayerRecord& r = table.rec[layer];
    // The branch follows the canvas the layers are drawn with, not the engine's own image.
    if (table.nPalColors == 0) {
        if (!table.pWorkBits) return true;
        // Cut to the smaller of the layer's and the work buffer's size, so neither is overrun. The
        // bytes are inverted in place, so the work image must already hold the layer's pixels, and
        // running over it twice would undo the effect.
        const std::int64_t n = std::min<std::int64_t>(r.nBitsSize, table.nWorkSize);
        std::uint8_t* bits = table.pWorkBits;
        // Bytes in blocks of a band of rows, progress between them; stopped, the caller reloads the work
        // image.
        const std::int64_t block =
            std::max<std::int64_t>(1, static_cast<std::int64_t>(r.nRowSize) * layer_rows::kProgressBand);
        // Rounded up so that a shorter last block is included: 1000 bytes in blocks of 300 make 4
        // blocks, the last of 100. With nothing to invert there are no blocks at all.
        const int blocks = n > 0 ? static_cast<int>((n + block - 1) / block) : 0;
        const bool finished = layer_rows::ForBands(
            blocks, 1,
            [&](int b, int) {
                const std::int64_t from = b * block, to = std::min(n, from + block);
                // A block is cut again into pieces of 65536 bytes that do not overlap, so they can
                // go to separate threads. 200000 bytes make 4 pieces, the last of 3392.
                constexpr std::int64_t kPiece = 1 << 16;
                const std::int64_t pieces = (to - from + kPiece - 1) / kPiece;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (to - from >= 4 * layer_rows::kParallelPixels)
#endif
                for (std::int64_t k = 0; k < pieces; ++k) {
                    const std::int64_t at = from + k * kPiece;
                    InvertBytes(bits + at, static_cast<std::size_t>(std::min(kPiece, to - at)));
                }
            },
            [&](int b) {
                return !ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(b) * 100 / blocks));
            });
        // Leaves before the background colour is flipped and the layer marked, so a stopped run
        // does not change them although part of the work image is already inverted.
        if (!finished) return true;
        // Flips the three colour bytes and keeps the top one: 0x00102030 becomes 0x00EFDFCF.
        Info.clrBkgnd = (Info.clrBkgnd & 0xFF000000u) | (~Info.clrBkgnd & 0x00FFFFFFu);
        r.bPainted = 1;
        return true;
    }
    if (!HasCanvasPalette(table)) return true;
    const int count = CanvasPaletteCount(table);
    // Looks for a grey palette rising evenly from 0 to 255; 16 entries must be 0, 17, 34 and so
    // on. At least two entries are required, which also keeps count - 1 from being a zero divisor.
    bool ramp = count >= 2;
    for (int i = 0; ramp && i < count; ++i) {
        const RGBQUAD& e = table.pPalette[i];
        const int v = i * 255 / (count - 1);
        ramp = e.rgbRed == v && e.rgbGreen == v && e.rgbBlue == v;
    }
    if (ramp) {
        // On such a ramp, mirroring the index gives the negative: of 16 entries, index 3 (grey 51)
        // becomes 12 (grey 204). The palette stays as it is, so other layers sharing it keep their
        // look. Indices are read from the layer and written to the work image.
        const bool finished = layer_rows::ForBands(
            r.nHeight, layer_rows::kProgressBand,
            [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y)
                    for (int x = 0; x < r.nWidth; ++x)
                        SetWorkPixelIndex(table, layer, x, y,
                                          count - 1 - GetLayerPixelIndex(table, layer, x, y));
            },
            [&](int y) {
                return !ProgressOrStop(*this,
                                       static_cast<int>(static_cast<std::int64_t>(y) * 100 / r.nHeight));
            });
        if (!finished) return true;
        r.bPainted = 1;
        return true;
    }
    // Without a ramp no mirrored index would give the right colour, so the entries are inverted
    // instead. This changes whatever is drawn with this palette, not just the given layer.
    for (int i = 0; i < count; ++i) {
        RGBQUAD& e = table.pPalette[i];
        e.rgbRed = static_cast<std::uint8_t>(255 - e.rgbRed);
        e.rgbGreen = static_cast<std::uint8_t>(255 - e.rgbGreen);
        e.rgbBlue = static_cast<std::uint8_t>(255 - e.rgbBlue);
    }
    return true;
}

namespace {

// The rows of CopyLayerAcrossDepth for records of one size whose rows can be addressed directly; false
// (nothing done) otherwise. Every target pixel depends on its source pixel alone.
bool CopyRowsAcrossDepth(Plaxon& e, const LayerTable& source, LayerTable& target, int layer) {
    using namespace layer_rows;
    SourceRows src;
    WorkRows dst;
    // Text is refused because its bytes are coverage and not colours. Equal sizes are required
    // since the loops run over the source's width and height while writing into the target's rows.
    if (!src.Init(e, source, layer) || !dst.Init(target, layer) || dst.format == Format::kText ||
        src.width != dst.width || src.height != dst.height)
        return false;
    // Built from the target, whose palette the colours have to be matched against; the source's
    // colours are already resolved by At.
    const NearestPalette palette(target, static_cast<std::int64_t>(src.width) * src.height);
    std::vector<NearestCache> caches(static_cast<std::size_t>(ThreadCount()), NearestCache(palette));
    ForRowBands(
        src.height, src.width,
        [&](int y, int thread) {
            const std::uint8_t* in = src.Row(y);
            const std::uint8_t* trans = src.TransRow(y);
            std::uint8_t* out = dst.Row(y);
            NearestCache* cache = &caches[static_cast<std::size_t>(thread)];
            for (int x = 0; x < src.width; ++x) dst.PutColour(out, x, src.At(in, x), cache);
            dst.PutTransRow(y, trans);
        },
        [&](int y) {
            return !ProgressOrStop(e, static_cast<int>(static_cast<std::int64_t>(y) * 100 / src.height));
        });
    FinishLayer(target, layer, true, true);
    return true;
}

// Paints every pixel of the source layer into the target's work image at the target's depth (the nearest
// canvas palette entry on an indexed target) and carries the source alpha over.
void CopyLayerAcrossDepth(Plaxon& e, const LayerTable& source, LayerTable& target, int layer) {
    const LayerRecord& r = source.rec[layer];
    if (r.nKind == kLayerText || target.rec[layer].nKind == kLayerText) {
        // A text layer's one-byte pixels are coverage, the same at every canvas depth.
        const LayerRecord& t = target.rec[layer];
        // Coverage cannot be turned into colours or back, so both records must be text and of one
        // size; otherwise nothing is copied.
        if (r.nKind != t.nKind || r.nWidth != t.nWidth || r.nHeight != t.nHeight || !r.pBits ||
            !target.pWorkBits)
            return;
        const std::int64_t bytes = static_cast<std::int64_t>(r.nWidth) * r.nHeight;
        // Both buffers are checked against the same byte count before the copy, one byte per
        // pixel, so memcpy stays inside each of them.
        if (bytes > r.nBitsSize || bytes > static_cast<std::int64_t>(target.nWorkSize)) return;
        std::memcpy(target.pWorkBits, r.pBits, static_cast<std::size_t>(bytes));
        for (int y = 0; y < r.nHeight; ++y)
            for (int x = 0; x < r.nWidth; ++x)
                Plaxon::SetWorkTrans(target, layer, x, y, Plaxon::GetLayerTrans(source, layer, x, y), false);
        return;
    }
    if (CopyRowsAcrossDepth(e, source, target, layer)) return;
    // Also reached when the two records differ in size. The loops follow the source, and
    // WriteWorkColour drops colours that fall outside the target's record.
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            WriteWorkColour(e, target, layer, x, y, e.GetLayerPixelColor(source, layer, x, y));
            Plaxon::SetWorkTrans(target, layer, x, y, Plaxon::GetLayerTrans(source, layer, x, y), false);
        }
}

}  // namespace

// False means that the source has fewer than 8 bits per pixel. At exactly 8 there is nothing to
// convert and the target is not written, so true does not imply that pixels were copied. The depth
// written is that of `target`, which the caller has to set up beforehand.
bool Plaxon::ConvertTo8Bit(const LayerTable& source, LayerTable& target, int layer) {
    if (source.nBpp < 8) return false;
    if (source.nBpp == 8) return true;
    if (!ValidLayer(source, layer) || !ValidLayer(target, layer)) return true;
    CopyLayerAcrossDepth(*this, source, target, layer);
    return true;
}

// Mirror image of ConvertTo8Bit: sources deeper than 24 bits are refused, 24 itself is accepted
// without a copy, and shallower ones are painted at the target's depth. An invalid layer in either
// table is passed over with true.
bool Plaxon::ConvertTo24Bit(const LayerTable& source, LayerTable& target, int layer) {
    if (source.nBpp > 24) return false;
    if (source.nBpp == 24) return true;
    if (!ValidLayer(source, layer) || !ValidLayer(target, layer)) return true;
    CopyLayerAcrossDepth(*this, source, target, layer);
    return true;
}
