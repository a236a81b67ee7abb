// Noise removal: uniform-window fill, then repair of isolated pixels.
#include <algorithm>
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

using namespace filters;

namespace {

// Window sizes up to this are found over all cores first, one bit per size.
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

// Which window sizes k (bit k, n down to 2, n at most kMostPrecomputed) are uniform at each pixel of a
// row: the matches summed over the sizes tried so far equal the size's target. Every border lies in the
// n x n block at the pixel, so each pixel of the block is compared with the pixel's colour once; the
// comparisons are made for one block offset across the row at a time, on separate channel rows, so the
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

    void Find(const LayerColourPlane& plane, int y, int d, std::uint16_t* found) {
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
                std::uint8_t* m = Near(dy, dx);
                const std::uint8_t* red = Channel(dy, 0) + dx;
                const std::uint8_t* green = Channel(dy, 1) + dx;
                const std::uint8_t* blue = Channel(dy, 2) + dx;
                const int inside = std::max(0, w - dx);  // pixels whose offset lies inside the row
                for (int x = 0; x < inside; ++x) {
                    const int dist = std::abs(red[x] - red0[x]) + std::abs(green[x] - green0[x]) +
                                     std::abs(blue[x] - blue0[x]);
                    m[x] = dist <= 50;
                }
                for (int x = inside; x < w; ++x) m[x] = 0;
            }
        std::fill(matches_.begin(), matches_.end(), 0);
        std::fill(found, found + w, 0);
        std::int64_t target = static_cast<std::int64_t>(n) * d;
        for (int k = n; k >= 2; --k, target -= d) {
            if (k > most) continue;
            // The border of the k x k window, corners counted twice.
            std::fill(sum_.begin(), sum_.end(), 0);
            for (int t = 0; t < k; ++t) {
                const std::uint8_t* left = Near(t, 0);
                const std::uint8_t* right = Near(t, k - 1);
                const std::uint8_t* bottom = Near(0, t);
                const std::uint8_t* top = Near(k - 1, t);
                for (int x = 0; x < w; ++x)
                    sum_[x] = static_cast<std::int32_t>(sum_[x] + left[x] + right[x] + bottom[x] + top[x]);
            }
            // Only windows that fit in the row count.
            const int fit = std::max(0, w - k + 1);
            const std::uint16_t bit = static_cast<std::uint16_t>(1u << k);
            for (int x = 0; x < fit; ++x) {
                matches_[x] += sum_[x];
                if (matches_[x] == target) found[x] = static_cast<std::uint16_t>(found[x] | bit);
            }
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
    std::vector<std::int64_t> matches_;
    std::vector<std::int32_t> sum_;
};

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
    // all cores (sizes up to 15 fit the per-pixel bits); the dabs then go out in the column order of the
    // rule (later windows paint over earlier ones).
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
    if (n > kMostPrecomputed) {
        // Sizes beyond the per-pixel bits: each window is tested as the dabs go out.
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
    std::unique_ptr<std::uint16_t[]> foundBuffer(
        new (std::nothrow) std::uint16_t[static_cast<std::size_t>(w) * static_cast<std::size_t>(h)]);
    if (!foundBuffer) return false;
    std::uint16_t* const found = foundBuffer.get();
#ifdef _OPENMP
#pragma omp parallel if (static_cast <std::int64_t>(w) * h >= 65536)
#endif
    {
        WindowRows rows(w, n);
#ifdef _OPENMP
#pragma omp for schedule(dynamic, 8)
#endif
        for (int y = 0; y < h; ++y) {
            std::uint16_t* const out = found + static_cast<std::size_t>(y) * w;
            rows.Find(plane, y, d, out);
            const std::uint8_t* trans = r.pTrans + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x)
                if (trans[x] == 0) out[x] = 0;
        }
    }
    // The dabs go out by tiles, each tile meeting the windows over it in the column order of the rule, so
    // every pixel ends as in the sequential run; tiles go to several cores, each core with its own writer.
    // Tile edges fall on multiples of 64 columns: packed indexed pixels of one byte stay in one tile.
    constexpr int kDabTile = 64;
    const int dabTilesX = (w + kDabTile - 1) / kDabTile, dabTilesY = (h + kDabTile - 1) / kDabTile;
    const int dabTiles = dabTilesX * dabTilesY;
    const int threads = direct ? ColumnBands(static_cast<std::int64_t>(w) * h, w) : 1;
    std::vector<SelectedDabWriter> writers;
    writers.reserve(static_cast<std::size_t>(threads));
    for (int b = 0; b < threads; ++b) writers.emplace_back(table, layer);
    // Set by the calling thread once the user asks to stop; the tiles not yet begun are skipped.
    std::atomic<bool> stop{false};
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 4) num_threads(threads) if (threads > 1)
#endif
    for (int tile = 0; tile < dabTiles; ++tile) {
#ifdef _OPENMP
        SelectedDabWriter& dabs = writers[static_cast<std::size_t>(omp_get_thread_num())];
#else
        SelectedDabWriter& dabs = writers[0];
#endif
        if (stop.load(std::memory_order_relaxed)) continue;
        if (MasterThread() &&
            ProgressOrStop(e, static_cast<int>(static_cast<std::int64_t>(tile) * 100 / dabTiles))) {
            stop.store(true, std::memory_order_relaxed);
            continue;
        }
        const int xa = (tile % dabTilesX) * kDabTile, ya = (tile / dabTilesX) * kDabTile;
        const int xb = std::min(w, xa + kDabTile), yb = std::min(h, ya + kDabTile);
        // Windows that start up to n - 1 columns to the left or rows below still reach the tile.
        const int yFirst = std::max(0, ya - n + 1);
        for (int x = std::max(0, xa - n + 1); x < xb; ++x) {
            for (int y = yFirst; y < yb; ++y) {
                const std::uint16_t sizes = found[static_cast<std::size_t>(y) * w + x];
                if (sizes == 0) continue;
                const QuadColor c0 = plane.Get(x, y);
                for (int k = n; k >= 2; --k)
                    if (sizes & (1u << k)) window(dabs, x, y, k, c0, xa, xb, ya, yb);
            }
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
    std::vector<SelectedDabWriter> writers;
    writers.reserve(static_cast<std::size_t>(bands));
    for (int b = 0; b < bands; ++b) writers.emplace_back(table, layer);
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
        for (int y = ya; y < yb; ++y) {
            if (stop.load(std::memory_order_relaxed)) break;
            if (master &&
                ProgressOrStop(e, static_cast<int>(static_cast<std::int64_t>(y - ya) * 100 / (yb - ya)))) {
                stop.store(true, std::memory_order_relaxed);
                break;
            }
            const std::uint8_t* trans = r.pTrans + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                if (trans[x] == 0) continue;
                int flags[8];
                flagsAt(x, y, flags);
                const int k = PatternSource(flags);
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
