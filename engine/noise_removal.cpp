// Noise removal: uniform-window fill, then repair of isolated pixels.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "engine/colour_plane.h"
#include "engine/filter_common.h"
#include "engine/layer_rows.h"

using namespace filters;

// GCC builds an AVX2 copy of the row kernels beside the plain one and picks at run time; clang (the
// fuzzers' compiler) gets the plain copy.
#if defined(__GNUC__) && !defined(__clang__)
#define QUILL_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define QUILL_AVX2_CLONES
#endif

namespace {

// Window sizes up to this are found over all cores first, the largest per pixel.
constexpr int kMostPrecomputed = 15;

// Pixels on the border of the k x k window at (x, y), counted with repeats, within 50 of c0.
int BorderMatches(const LayerColourPlane& plane, int x, int y, int k, QuadColor c0) {
    int matches = 0;
    for (int t = 0; t < k; ++t) {
        if (ChannelDistance(plane.Get(x, y + t), c0) <= 50) ++matches;
        if (ChannelDistance(plane.Get(x + k - 1, y + t), c0) <= 50) ++matches;
        if (ChannelDistance(plane.Get(x + t, y), c0) <= 50) ++matches;
        if (ChannelDistance(plane.Get(x + t, y + k - 1), c0) <= 50) ++matches;
    }
    return matches;
}

// m[x] = 1 where the colour at offset x lies within 50 of the block's corner colour.
QUILL_AVX2_CLONES void NearRow(const std::uint8_t* __restrict red, const std::uint8_t* __restrict green,
                               const std::uint8_t* __restrict blue, const std::uint8_t* __restrict red0,
                               const std::uint8_t* __restrict green0, const std::uint8_t* __restrict blue0,
                               int count, std::uint8_t* __restrict m) {
    for (int x = 0; x < count; ++x) {
        const int dist =
            std::abs(red[x] - red0[x]) + std::abs(green[x] - green0[x]) + std::abs(blue[x] - blue0[x]);
        m[x] = dist <= 50;
    }
}
QUILL_AVX2_CLONES void AddBorder(const std::uint8_t* __restrict left, const std::uint8_t* __restrict right,
                                 const std::uint8_t* __restrict bottom, const std::uint8_t* __restrict top,
                                 int w, std::int16_t* __restrict sum) {
    for (int x = 0; x < w; ++x)
        sum[x] = static_cast<std::int16_t>(sum[x] + left[x] + right[x] + bottom[x] + top[x]);
}
// Adds the border counts and keeps, for each pixel, the first size whose target the total meets.
QUILL_AVX2_CLONES void AddMatches(const std::int16_t* __restrict sum, int fit, std::int16_t target,
                                  std::uint8_t k, std::int16_t* __restrict matches,
                                  std::uint8_t* __restrict largest) {
    for (int x = 0; x < fit; ++x) {
        const std::int16_t m = static_cast<std::int16_t>(matches[x] + sum[x]);
        matches[x] = m;
        largest[x] = largest[x] == 0 && m == target ? k : largest[x];
    }
}

// The largest uniform window size k (n down to 2, n at most kMostPrecomputed) at each pixel of a row, 0
// where none: the matches summed over the sizes tried so far equal the size's target. Only the largest size
// matters: every smaller window from the same pixel lies inside it and paints the same colour. Every border
// lies in the n x n block at the pixel, so each pixel of the block is compared with the pixel's colour once;
// the comparisons are made for one block offset across the row at a time, on separate channel rows, so the
// loops run over x. Reads only the committed colours: rows do not depend on each other.
class WindowRows {
  public:
    WindowRows(int width, int n)
        : w_(width),
          n_(n),
          channels_(static_cast<std::size_t>(3) * n * width),
          near_(static_cast<std::size_t>(n) * n * width),
          matches_(width),
          sum_(width) {}

    void Find(const LayerColourPlane& plane, int y, int d, std::uint8_t* largest) {
        const int w = w_, n = n_;
        const int most = std::min(n, plane.height - y);  // rows of the block inside the layer
        for (int dy = 0; dy < most; ++dy) {
            const QuadColor* row = plane.colours.data() + static_cast<std::size_t>(y + dy) * w;
            std::uint8_t* red = Channel(dy, 0);
            std::uint8_t* green = Channel(dy, 1);
            std::uint8_t* blue = Channel(dy, 2);
            for (int x = 0; x < w; ++x) {
                red[x] = static_cast<std::uint8_t>(QuadRed(row[x]));
                green[x] = static_cast<std::uint8_t>(QuadGreen(row[x]));
                blue[x] = static_cast<std::uint8_t>(QuadBlue(row[x]));
            }
        }
        const std::uint8_t* red0 = Channel(0, 0);
        const std::uint8_t* green0 = Channel(0, 1);
        const std::uint8_t* blue0 = Channel(0, 2);
        for (int dy = 0; dy < most; ++dy)
            for (int dx = 0; dx < n; ++dx) {
                const int inside = std::max(0, w - dx);  // pixels whose offset lies inside the row
                NearRow(Channel(dy, 0) + dx, Channel(dy, 1) + dx, Channel(dy, 2) + dx, red0, green0, blue0,
                        inside, Near(dy, dx));
                std::uint8_t* m = Near(dy, dx);
                for (int x = inside; x < w; ++x) m[x] = 0;
            }
        std::fill(matches_.begin(), matches_.end(), 0);
        for (int x = 0; x < w; ++x) largest[x] = 0;
        std::int64_t target = static_cast<std::int64_t>(n) * d;
        for (int k = n; k >= 2; --k, target -= d) {
            if (k > most) continue;
            // The border of the k x k window, corners counted twice.
            std::fill(sum_.begin(), sum_.end(), std::int16_t{0});
            for (int t = 0; t < k; ++t)
                AddBorder(Near(t, 0), Near(t, k - 1), Near(0, t), Near(k - 1, t), w, sum_.data());
            // Only windows that fit in the row count; the counts stay below 4 x 15 x 16, so a target
            // outside that range is never met.
            const int fit = std::max(0, w - k + 1);
            const bool reachable = target >= 0 && target <= 4 * 15 * 16;
            AddMatches(sum_.data(), fit, reachable ? static_cast<std::int16_t>(target) : std::int16_t{-1},
                       static_cast<std::uint8_t>(k), matches_.data(), largest);
        }
    }

  private:
    std::uint8_t* Channel(int dy, int c) {
        return channels_.data() + (static_cast<std::size_t>(dy) * 3 + c) * w_;
    }
    std::uint8_t* Near(int dy, int dx) {
        return near_.data() + (static_cast<std::size_t>(dy) * n_ + dx) * w_;
    }
    int w_, n_;
    std::vector<std::uint8_t> channels_;
    std::vector<std::uint8_t> near_;
    std::vector<std::int16_t> matches_;
    std::vector<std::int16_t> sum_;
};

// Sizes above kMostPrecomputed up to this are found on whole rows too, the comparisons made as the sizes go
// down instead of kept; larger ones go window by window.
constexpr int kMostWide = 255;

// One step of the window's border count: sum[x] += 1 where the colour at the offset rows lies within 50 of
// the pixel's own (each channel's distance capped at 51 keeps the sum small; it is over 50 exactly when the
// uncapped sum is).
QUILL_AVX2_CLONES void AddNear(const std::uint8_t* __restrict red, const std::uint8_t* __restrict green,
                               const std::uint8_t* __restrict blue, const std::uint8_t* __restrict red0,
                               const std::uint8_t* __restrict green0, const std::uint8_t* __restrict blue0,
                               int count, std::int16_t* __restrict sum) {
    auto dist = [](int a, int b) {
        const int v = a > b ? a - b : b - a;
        return v < 51 ? v : 51;
    };
    for (int x = 0; x < count; ++x) {
        const int d = dist(red[x], red0[x]) + dist(green[x], green0[x]) + dist(blue[x], blue0[x]);
        sum[x] = static_cast<std::int16_t>(sum[x] + (d <= 50));
    }
}
// Two steps of a border's count in bytes: acc[x] += 1 for each of the two offsets whose colour lies within 50
// of the pixel's own (kPairsPerByte calls at most before the count is moved out).
constexpr int kPairsPerByte = 127;
QUILL_AVX2_CLONES void AddNearPair(const std::uint8_t* __restrict redA, const std::uint8_t* __restrict greenA,
                                   const std::uint8_t* __restrict blueA, const std::uint8_t* __restrict redB,
                                   const std::uint8_t* __restrict greenB,
                                   const std::uint8_t* __restrict blueB, const std::uint8_t* __restrict red0,
                                   const std::uint8_t* __restrict green0,
                                   const std::uint8_t* __restrict blue0, int count,
                                   std::uint8_t* __restrict acc) {
    auto dist = [](std::uint8_t a, std::uint8_t b) {
        const std::uint8_t v = static_cast<std::uint8_t>(a > b ? a - b : b - a);
        return static_cast<std::uint8_t>(v < 51 ? v : 51);
    };
    for (int x = 0; x < count; ++x) {
        const std::uint8_t a = static_cast<std::uint8_t>(dist(redA[x], red0[x]) + dist(greenA[x], green0[x]) +
                                                         dist(blueA[x], blue0[x]));
        const std::uint8_t b = static_cast<std::uint8_t>(dist(redB[x], red0[x]) + dist(greenB[x], green0[x]) +
                                                         dist(blueB[x], blue0[x]));
        acc[x] = static_cast<std::uint8_t>(acc[x] + (a <= 50) + (b <= 50));
    }
}
QUILL_AVX2_CLONES void AddBytes(const std::uint8_t* __restrict acc, int count, std::int16_t* __restrict sum) {
    for (int x = 0; x < count; ++x) sum[x] = static_cast<std::int16_t>(sum[x] + acc[x]);
}
// Adds one size's border counts (border plus acc) and keeps, for each pixel, the first size whose target the
// total meets.
QUILL_AVX2_CLONES void AddWideMatches(const std::int16_t* __restrict border,
                                      const std::uint8_t* __restrict acc, int count, std::int32_t target,
                                      std::uint8_t k, std::int32_t* __restrict matches,
                                      std::uint8_t* __restrict largest) {
    for (int x = 0; x < count; ++x) {
        const std::int32_t m = matches[x] + border[x] + acc[x];
        matches[x] = m;
        largest[x] = largest[x] == 0 && m == target ? k : largest[x];
    }
}

// The largest uniform window size at each pixel of a row, as WindowRows finds it, for sizes above
// kMostPrecomputed: the border of each size is counted from the channel planes as the sizes go down (the
// left column and bottom row of every border as running sums), so only n rows of sums are kept. A pixel
// whose total already exceeds every target still to come (targets fall by d a size, totals only grow) is
// done; the row ends once every pixel is.
class WideWindowRows {
  public:
    WideWindowRows(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue, int width,
                   int height, int n)
        : red_(red),
          green_(green),
          blue_(blue),
          w_(width),
          h_(height),
          n_(n),
          corner_(static_cast<std::size_t>(n) * width),
          matches_(width),
          sum_(width),
          acc_(width) {}

    void Find(int y, int d, std::uint8_t* largest) {
        const int w = w_, n = n_;
        for (int x = 0; x < w; ++x) largest[x] = 0;
        const int most = std::min(n, h_ - y);  // rows of the block inside the layer
        // No total is below 0, so a target below 0 is never met (and later targets stay below 0).
        if (d < 0 || most < 2) return;
        const std::size_t at = static_cast<std::size_t>(y) * w;
        const std::uint8_t* red0 = red_ + at;
        const std::uint8_t* green0 = green_ + at;
        const std::uint8_t* blue0 = blue_ + at;
        // Within 50 of the pixel at offset (dx, dy), for the first `count` pixels of the row.
        auto addNear = [&](int dx, int dy, int count, std::int16_t* sum) {
            const std::size_t off = at + static_cast<std::size_t>(dy) * w + static_cast<std::size_t>(dx);
            AddNear(red_ + off, green_ + off, blue_ + off, red0, green0, blue0, count, sum);
        };
        // corner_[t]: the left column and bottom row up to t, corner counted twice.
        for (int t = 0; t < most; ++t) {
            std::int16_t* c = Corner(t);
            if (t == 0)
                std::fill(c, c + w, std::int16_t{0});
            else
                std::copy(Corner(t - 1), Corner(t - 1) + w, c);
            addNear(0, t, w, c);
            addNear(t, 0, std::max(0, w - t), c);
        }
        std::fill(matches_.begin(), matches_.end(), 0);
        int lo = 0, hi = w;                                                     // the pixels not yet done
        const std::int64_t reach = 2 * static_cast<std::int64_t>(n) * (n + 1);  // above any total
        std::int64_t target = static_cast<std::int64_t>(n) * d;
        for (int k = n; k >= 2; --k, target -= d) {
            if (k > most) continue;
            const int fit = std::min(hi, w - k + 1);  // windows that fit in the row count
            if (fit > lo) {
                // The left column and bottom row from the running sums, then the right column and top row
                // (the far corner lies in both, and is counted twice as the rule counts it).
                const int count = fit - lo;
                const std::int16_t* border = Corner(k - 1) + lo;
                std::uint8_t* acc = acc_.data() + lo;
                std::fill(acc, acc + count, std::uint8_t{0});
                if (k > kPairsPerByte) {
                    std::copy(border, border + count, sum_.data() + lo);
                    border = sum_.data() + lo;
                }
                for (int t = 0; t < k; ++t) {
                    if (t > 0 && t % kPairsPerByte == 0) {
                        AddBytes(acc, count, sum_.data() + lo);
                        std::fill(acc, acc + count, std::uint8_t{0});
                    }
                    const std::size_t right = at + static_cast<std::size_t>(t) * w + (k - 1) + lo;
                    const std::size_t top = at + static_cast<std::size_t>(k - 1) * w + t + lo;
                    AddNearPair(red_ + right, green_ + right, blue_ + right, red_ + top, green_ + top,
                                blue_ + top, red0 + lo, green0 + lo, blue0 + lo, count, acc);
                }
                AddWideMatches(border, acc, count, target <= reach ? static_cast<std::int32_t>(target) : -1,
                               static_cast<std::uint8_t>(k), matches_.data() + lo, largest + lo);
            }
            // Pixels still able to meet a later target.
            const std::int64_t next = target - d;
            int newLo = hi, newHi = lo;
            for (int x = lo; x < hi; ++x)
                if (largest[x] == 0 && matches_[static_cast<std::size_t>(x)] <= next) {
                    newLo = std::min(newLo, x);
                    newHi = x + 1;
                }
            if (newLo >= newHi) break;
            lo = newLo;
            hi = newHi;
        }
    }

  private:
    std::int16_t* Corner(int t) { return corner_.data() + static_cast<std::size_t>(t) * w_; }
    const std::uint8_t* red_;
    const std::uint8_t* green_;
    const std::uint8_t* blue_;
    int w_, h_, n_;
    std::vector<std::int16_t> corner_;
    std::vector<std::int32_t> matches_;
    std::vector<std::int16_t> sum_;
    std::vector<std::uint8_t> acc_;
};

// For sizes above kMostPrecomputed: reach[c] is the largest size of the windows from column c whose rows
// reach row y (from rows y - dy with size above dy), 0 where none.
QUILL_AVX2_CLONES void WideReachRow(const std::uint8_t* largest, int w, int y, int n,
                                    std::uint8_t* __restrict reach) {
    for (int x = 0; x < w; ++x) reach[x] = 0;
    for (int dy = 0; dy < n && dy <= y; ++dy) {
        const std::uint8_t* __restrict from = largest + static_cast<std::size_t>(y - dy) * w;
        const std::uint8_t over = static_cast<std::uint8_t>(dy);
        for (int x = 0; x < w; ++x) {
            const std::uint8_t k = from[x] > over ? from[x] : 0;
            reach[x] = k > reach[x] ? k : reach[x];
        }
    }
}

// Which window paints each pixel of row y last: windows go out in columns from the left, rows from the
// bottom, sizes from the largest, so the last window over a pixel is the one from the nearest column to its
// left (offset dx), then the nearest row below it (dy); the window from (x - dx, y - dy) reaches the pixel
// when its largest size exceeds max(dx, dy). source[x] is 1 + dx * n + dy of that window, 0 where none.
// Offsets are tried from the least to the most recent painter, each later one taking over.
QUILL_AVX2_CLONES void LastWindowRow(const std::uint8_t* largest, int w, int h, int y, int n,
                                     std::uint8_t* __restrict source) {
    for (int x = 0; x < w; ++x) source[x] = 0;
    for (int dx = n - 1; dx >= 0; --dx)
        for (int dy = n - 1; dy >= 0; --dy) {
            if (y - dy < 0 || y - dy >= h) continue;
            const std::uint8_t reach = static_cast<std::uint8_t>(std::max(dx, dy));
            const std::uint8_t code = static_cast<std::uint8_t>(1 + dx * n + dy);
            const std::uint8_t* __restrict from = largest + static_cast<std::size_t>(y - dy) * w;
            for (int x = dx; x < w; ++x) source[x] = from[x - dx] > reach ? code : source[x];
        }
}

// The neighbour (0 .. 7) whose colour an isolated pixel takes, or -1; f[k] is 1 where neighbour k shows
// the pixel's colour, 0 where it shows another, -1 where it does not show.
int PatternSource(const int f[8]) {
    auto z = [&](int k) { return f[k] == 0; };
    auto nz = [&](int k) { return f[k] != 0; };
    if (z(0)) {
        if (z(1) && z(2) && z(3) && z(4) && nz(5) && nz(6) && nz(7)) return 0;
    } else {
        if (z(1) && z(2) && nz(3) && z(4) && nz(5) && z(6) && z(7)) return 7;
    }
    if (z(0)) {
        if (z(1) && nz(2) && z(3) && nz(4) && z(5) && z(6) && nz(7)) return 0;
    } else {
        if (nz(1) && nz(2) && z(3) && z(4) && z(5) && z(6) && z(7)) return 0;
    }
    return -1;
}

constexpr int kNeighbourDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// The source neighbour PatternSource gives for each set of neighbours that show another colour (bit k for
// neighbour k): the patterns look only at which flags are 0.
const std::array<std::int8_t, 256> kSourceOfPattern = [] {
    std::array<std::int8_t, 256> source{};
    for (int bits = 0; bits < 256; ++bits) {
        int flags[8];
        for (int k = 0; k < 8; ++k) flags[k] = (bits >> k) & 1 ? 0 : 1;
        source[static_cast<std::size_t>(bits)] = static_cast<std::int8_t>(PatternSource(flags));
    }
    return source;
}();

// For pixels 1 .. w - 2 of an inner row: bit k of code[x] is set where neighbour k shows (its transparency
// is not 0) and its colour differs from the pixel's.
QUILL_AVX2_CLONES void DifferingNeighbours(const QuadColor* __restrict below, const QuadColor* __restrict at,
                                           const QuadColor* __restrict above,
                                           const std::uint8_t* __restrict transBelow,
                                           const std::uint8_t* __restrict transAbove, int w,
                                           std::uint8_t* __restrict code) {
    const std::uint8_t* __restrict transAt = transBelow + w;
    for (int x = 1; x + 1 < w; ++x) {
        const QuadColor c = at[x] & 0xFFFFFFu;
        auto differs = [&](QuadColor n, std::uint8_t t) {
            return static_cast<std::uint8_t>((t != 0) & ((n & 0xFFFFFFu) != c));
        };
        code[x] = static_cast<std::uint8_t>(
            differs(below[x - 1], transBelow[x - 1]) | differs(below[x], transBelow[x]) << 1 |
            differs(below[x + 1], transBelow[x + 1]) << 2 | differs(at[x - 1], transAt[x - 1]) << 3 |
            differs(at[x + 1], transAt[x + 1]) << 4 | differs(above[x - 1], transAbove[x - 1]) << 5 |
            differs(above[x], transAbove[x]) << 6 | differs(above[x + 1], transAbove[x + 1]) << 7);
    }
}

// Bands of columns for the dabs that go out in column order: each core owns its columns and meets the
// windows over them in the order of the rule, so every pixel ends as in the sequential run.
int ColumnBands(std::int64_t pixels, int w) {
#ifdef _OPENMP
    if (pixels >= 65536) return std::max(1, std::min(omp_get_max_threads(), w));
#else
    (void)pixels;
    (void)w;
#endif
    return 1;
}

// On an indexed canvas, the palette look-up the writers of a pass share (made over all cores for a large
// layer before the pass); null elsewhere.
std::unique_ptr<layer_rows::NearestPalette> SharedNearest(const LayerTable& table, const LayerRecord& r) {
    if (table.nPalColors == 0 || r.nKind == kLayerText) return nullptr;
    return std::make_unique<layer_rows::NearestPalette>(table,
                                                        static_cast<std::int64_t>(r.nWidth) * r.nHeight);
}

bool MasterThread() {
#ifdef _OPENMP
    return omp_get_thread_num() == 0;
#else
    return true;
#endif
}

bool FillUniformWindowsFrom(Plaxon& e, const LayerColourPlane& plane, LayerTable& table, int layer, int n,
                            int d) {
    if (n < 2) n = 2;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    // The windows read the committed layer and the dabs write the work image: the windows are found over
    // all cores (the largest size per pixel), then each pixel is written once with the colour of the last
    // window over it in the column order of the rule.
    const bool direct = WorkRowsUsable(table, r);
    // A window's dabs within columns xa .. xb - 1 and rows ya .. yb - 1.
    auto window = [&](SelectedDabWriter& dabs, int x, int y, int k, QuadColor c0, int xa, int xb, int ya,
                      int yb) {
        const int from = std::max(x, xa), to = std::min({x + k, xb, w});
        const int top = std::max(y, ya), bottom = std::min({y + k, yb, h});
        for (int py = top; py < bottom; ++py)
            for (int i = from; i < to; ++i) {
                if (direct)
                    dabs.Dab(i, py, c0);
                else
                    e.PaintDab(i, py, c0, 1, table, layer, 1, 0);
            }
    };
    const bool wide = n > kMostPrecomputed;
    if (wide && (n > kMostWide || !direct)) {
        // The largest sizes, and damaged records: each window is tested as the dabs go out.
        SelectedDabWriter dabs(table, layer);
        for (int x = 0; x < w; ++x) {
            if (ProgressOrStop(e, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w))) return true;
            for (int y = 0; y < h; ++y) {
                if (r.pTrans[static_cast<std::size_t>(y) * w + x] == 0) continue;
                const QuadColor c0 = plane.Get(x, y);
                int matches = 0;
                std::int64_t target = static_cast<std::int64_t>(n) * d;
                for (int k = n; k >= 2; --k, target -= d) {
                    if (x + k - 1 >= w || y + k - 1 >= h) continue;
                    matches += BorderMatches(plane, x, y, k, c0);
                    if (matches == target) window(dabs, x, y, k, c0, 0, w, 0, h);
                }
            }
        }
        dabs.Finish();
        return true;
    }
    // Left unfilled: the rows write every entry, so the pages are first touched over all cores.
    std::unique_ptr<std::uint8_t[]> largestBuffer(
        new (std::nothrow) std::uint8_t[static_cast<std::size_t>(w) * static_cast<std::size_t>(h)]);
    if (!largestBuffer) return false;
    std::uint8_t* const largest = largestBuffer.get();
    const bool parallel = static_cast<std::int64_t>(w) * h >= 65536;
    // Set by the calling thread once the user asks to stop; the rows not yet begun are skipped.
    std::atomic<bool> stop{false};
    std::atomic<int> rowsDone{0};  // over both passes, for the progress the calling thread posts
    auto progressOrStop = [&](int y) {
        const int done = rowsDone.fetch_add(1, std::memory_order_relaxed);
        if (!MasterThread() || y % 32 != 0) return false;
        if (!ProgressOrStop(e, static_cast<int>(static_cast<std::int64_t>(done) * 50 / h))) return false;
        stop.store(true, std::memory_order_relaxed);
        return true;
    };
    // Sizes above kMostPrecomputed compare channel planes of the whole layer.
    std::unique_ptr<std::uint8_t[]> channels;
    if (wide) {
        const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        channels.reset(new (std::nothrow) std::uint8_t[3 * pixels]);
        if (!channels) return false;
        std::uint8_t* const red = channels.get();
        std::uint8_t* const green = red + pixels;
        std::uint8_t* const blue = green + pixels;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (parallel)
#endif
        for (int y = 0; y < h; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * w;
            const QuadColor* row = plane.colours.data() + at;
            for (int x = 0; x < w; ++x) {
                red[at + x] = static_cast<std::uint8_t>(QuadRed(row[x]));
                green[at + x] = static_cast<std::uint8_t>(QuadGreen(row[x]));
                blue[at + x] = static_cast<std::uint8_t>(QuadBlue(row[x]));
            }
        }
    }
    auto findRows = [&](auto find) {
#ifdef _OPENMP
#pragma omp for schedule(dynamic, 8)
#endif
        for (int y = 0; y < h; ++y) {
            if (stop.load(std::memory_order_relaxed)) continue;
            if (progressOrStop(y)) continue;
            std::uint8_t* const out = largest + static_cast<std::size_t>(y) * w;
            find(y, out);
            const std::uint8_t* trans = r.pTrans + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x)
                if (trans[x] == 0) out[x] = 0;
        }
    };
#ifdef _OPENMP
#pragma omp parallel if (parallel)
#endif
    {
        if (wide) {
            const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
            WideWindowRows rows(channels.get(), channels.get() + pixels, channels.get() + 2 * pixels, w, h,
                                n);
            findRows([&](int y, std::uint8_t* out) { rows.Find(y, d, out); });
        } else {
            WindowRows rows(w, n);
            findRows([&](int y, std::uint8_t* out) { rows.Find(plane, y, d, out); });
        }
    }
    channels.reset();
    if (stop.load()) return true;
    // Each pixel takes the colour of the last window over it, so it is written once, whatever the order.
    auto colourOf = [&](int x, int y, std::uint8_t code) {
        const int dx = (code - 1) / n, dy = (code - 1) % n;
        return plane.Get(x - dx, y - dy);
    };
    if (!direct) {
        // A damaged record: the per-pixel writer checks every position.
        std::vector<std::uint8_t> source(static_cast<std::size_t>(w));
        for (int y = 0; y < h; ++y) {
            LastWindowRow(largest, w, h, y, n, source.data());
            for (int x = 0; x < w; ++x)
                if (source[x] != 0) e.PaintDab(x, y, colourOf(x, y, source[x]), 1, table, layer, 1, 0);
        }
        return true;
    }
    const int threads = ColumnBands(static_cast<std::int64_t>(w) * h, h);
    const std::unique_ptr<layer_rows::NearestPalette> nearest = SharedNearest(table, r);
    std::vector<SelectedDabWriter> writers;
    writers.reserve(static_cast<std::size_t>(threads));
    for (int b = 0; b < threads; ++b) writers.emplace_back(table, layer, nearest.get());
#ifdef _OPENMP
#pragma omp parallel num_threads(threads) if (threads > 1)
#endif
    {
#ifdef _OPENMP
        SelectedDabWriter& dabs = writers[static_cast<std::size_t>(omp_get_thread_num())];
#else
        SelectedDabWriter& dabs = writers[0];
#endif
        std::vector<std::uint8_t> source(static_cast<std::size_t>(w));
#ifdef _OPENMP
#pragma omp for schedule(static)
#endif
        for (int y = 0; y < h; ++y) {
            if (stop.load(std::memory_order_relaxed)) continue;
            if (progressOrStop(y)) continue;
            if (wide) {
                // The nearest column to the left whose windows reach the pixel, then the nearest row below.
                WideReachRow(largest, w, y, n, source.data());
                for (int x = 0; x < w; ++x)
                    for (int dx = 0; dx < n && dx <= x; ++dx) {
                        const int c = x - dx;
                        if (source[static_cast<std::size_t>(c)] <= dx) continue;
                        for (int dy = 0;; ++dy) {
                            const int k = largest[static_cast<std::size_t>(y - dy) * w + c];
                            if (k > std::max(dx, dy)) {
                                dabs.Dab(x, y, plane.Get(c, y - dy));
                                break;
                            }
                        }
                        break;
                    }
                continue;
            }
            LastWindowRow(largest, w, h, y, n, source.data());
            for (int x = 0; x < w; ++x)
                if (source[x] != 0) dabs.Dab(x, y, colourOf(x, y, source[x]));
        }
    }
    for (SelectedDabWriter& dabs : writers) dabs.Finish();
    return true;
}

bool RepairIsolatedPixelsFrom(Plaxon& e, const LayerColourPlane& plane, LayerTable& table, int layer) {
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    auto flagsAt = [&](int x, int y, int flags[8]) {
        const QuadColor c = plane.Get(x, y);
        for (int k = 0; k < 8; ++k) {
            const int px = x + kNeighbourDx[k], py = y + kNeighbourDy[k];
            if (!plane.Inside(px, py) || r.pTrans[static_cast<std::size_t>(py) * w + px] == 0)
                flags[k] = -1;
            else
                flags[k] = (plane.Get(px, py) & 0xFFFFFF) == (c & 0xFFFFFF) ? 1 : 0;
        }
    };
    if (!WorkRowsUsable(table, r)) {
        for (int x = 0; x < w; ++x) {
            if (ProgressOrStop(e, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w))) return true;
            for (int y = 0; y < h; ++y) {
                if (r.pTrans[static_cast<std::size_t>(y) * w + x] == 0) continue;
                int flags[8];
                flagsAt(x, y, flags);
                e.ApplyNeighbourPattern(table, layer, x, y, flags);
            }
        }
        return true;
    }
    // Each pixel reads the committed layer and writes only itself: rows may go to several cores.
    const int bands = ColumnBands(static_cast<std::int64_t>(w) * h, h);
    const std::unique_ptr<layer_rows::NearestPalette> nearest = SharedNearest(table, r);
    std::vector<SelectedDabWriter> writers;
    writers.reserve(static_cast<std::size_t>(bands));
    for (int b = 0; b < bands; ++b) writers.emplace_back(table, layer, nearest.get());
    // Set by the calling thread once the user asks to stop; every band then ends at its next row.
    std::atomic<bool> stop{false};
#ifdef _OPENMP
#pragma omp parallel for schedule(static, 1) if (bands > 1)
#endif
    for (int band = 0; band < bands; ++band) {
        const int ya = static_cast<int>(static_cast<std::int64_t>(h) * band / bands);
        const int yb = static_cast<int>(static_cast<std::int64_t>(h) * (band + 1) / bands);
        SelectedDabWriter& dabs = writers[static_cast<std::size_t>(band)];
        const bool master = MasterThread();
        std::vector<std::uint8_t> code(static_cast<std::size_t>(w));
        for (int y = ya; y < yb; ++y) {
            if (stop.load(std::memory_order_relaxed)) break;
            if (master &&
                ProgressOrStop(e, static_cast<int>(static_cast<std::int64_t>(y - ya) * 100 / (yb - ya)))) {
                stop.store(true, std::memory_order_relaxed);
                break;
            }
            const std::uint8_t* trans = r.pTrans + static_cast<std::size_t>(y) * w;
            const bool inner = y > 0 && y + 1 < h && w >= 3;
            if (inner) {
                const QuadColor* at = plane.colours.data() + static_cast<std::size_t>(y) * w;
                DifferingNeighbours(at - w, at, at + w, trans - w, trans + w, w, code.data());
            }
            for (int x = 0; x < w; ++x) {
                if (trans[x] == 0) continue;
                int k;
                if (inner && x > 0 && x + 1 < w) {
                    k = kSourceOfPattern[code[static_cast<std::size_t>(x)]];
                } else {
                    int flags[8];
                    flagsAt(x, y, flags);
                    k = PatternSource(flags);
                }
                if (k < 0) continue;
                const int px = x + kNeighbourDx[k], py = y + kNeighbourDy[k];
                if (!plane.Inside(px, py)) continue;
                dabs.Dab(x, y, plane.Get(px, py));
            }
        }
    }
    for (SelectedDabWriter& dabs : writers) dabs.Finish();
    return true;
}

}  // namespace

bool Plaxon::FilterRemoveNoise(LayerTable& table, int layer, int n, int d) {
    if (!ValidLayer(table, layer)) return true;
    // Both steps read the committed layer: its colours are read once.
    LayerColourPlane plane;
    if (!plane.Load(*this, table, layer)) return false;
    FillUniformWindowsFrom(*this, plane, table, layer, n, d);
    if (bStopped) return true;
    RepairIsolatedPixelsFrom(*this, plane, table, layer);
    return true;
}

bool Plaxon::FillUniformWindows(LayerTable& table, int layer, int n, int d) {
    if (!ValidLayer(table, layer)) return true;
    LayerColourPlane plane;
    if (!plane.Load(*this, table, layer)) return false;
    return FillUniformWindowsFrom(*this, plane, table, layer, n, d);
}

bool Plaxon::RepairIsolatedPixels(LayerTable& table, int layer) {
    if (!ValidLayer(table, layer)) return true;
    LayerColourPlane plane;
    if (!plane.Load(*this, table, layer)) return false;
    return RepairIsolatedPixelsFrom(*this, plane, table, layer);
}

void Plaxon::ApplyNeighbourPattern(LayerTable& table, int layer, int x, int y, const int f[8]) {
    const int k = PatternSource(f);
    if (k < 0) return;
    const int px = x + kNeighbourDx[k], py = y + kNeighbourDy[k];
    if (!IsInsideLayer(table, layer, px, py)) return;
    PaintDab(x, y, GetLayerPixelColor(table, layer, px, py), 1, table, layer, 1, 0);
}
