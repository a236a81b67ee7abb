// Paper texture: short walks away from each sampled pixel along its most different neighbour.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "engine/filter_common.h"
#include "engine/palette_index_memo.h"
#include "engine/work_rows.h"

using namespace filters;

namespace {

constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr std::uint8_t kNoWalk = 0xFF;
constexpr int kLongestWalk = 6;  // (fraction + 1) x 3 with the fraction at most 1

// The generator's numbers as the filter's own helpers turn them into integers and fractions.
float Fraction(Rand15& rng) {
    return static_cast<float>(rng.Next()) * 3.0518509447574615e-05f;
}
int Below(Rand15& rng, int n) {
    return static_cast<int>(Fraction(rng) * static_cast<float>(n));
}

// The direction a sample at (x, y) walks in (0..6), or kNoWalk when it is not available or all its
// available neighbours have its colour.
template <class Work>
std::uint8_t WalkDirection(const Work& wk, int x, int y) {
    if (!wk.Available(x, y)) return kNoWalk;
    const QuadColor c = wk.Colour(x, y);
    int dir = 0, best = -1, total = 0;
    // The eighth neighbour is read but never chosen.
    for (int i = 0; i < 7; ++i) {
        const int px = x + kDx[i], py = y + kDy[i];
        if (!wk.Available(px, py)) continue;
        const int diff = ChannelDistance(wk.Colour(px, py), c);
        total += diff;
        if (diff > best) {
            best = diff;
            dir = i;
        }
    }
    return total == 0 ? kNoWalk : static_cast<std::uint8_t>(dir);
}

// WalkDirection away from the layer's rim, where every neighbour is inside: straight off the rows.
inline std::uint8_t InnerWalkDirection(const TrueColourWork& wk, int x, int y) {
    const std::size_t i = wk.Plane(x, y);
    if (wk.trans[i] == 0) return kNoWalk;
    const std::uint8_t* p = wk.Pixel(x, y);
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(wk.rowSize), plane = wk.w;
    int dir = 0, best = -1, total = 0;
    for (int k = 0; k < 7; ++k) {
        const std::ptrdiff_t off = kDy[k] * row + 3 * kDx[k];
        if (wk.trans[static_cast<std::ptrdiff_t>(i) + kDy[k] * plane + kDx[k]] == 0) continue;
        const std::uint8_t* q = p + off;
        const int diff = std::abs(q[0] - p[0]) + std::abs(q[1] - p[1]) + std::abs(q[2] - p[2]);
        total += diff;
        const bool more = diff > best;
        best = more ? diff : best;
        dir = more ? k : dir;
    }
    return total == 0 ? kNoWalk : static_cast<std::uint8_t>(dir);
}

// The step of a walk from (x, y) in direction `dir` (0 up, 1 left, 2 right, else down): none up or left
// from the first two rows or columns, nor right or down from the last.
inline void WalkStep(int dir, int x, int y, int w, int h, int& sx, int& sy) {
    switch (dir) {
        case 0:
            sy = y > 1 ? -1 : 0;
            break;
        case 1:
            sx = x > 1 ? -1 : 0;
            break;
        case 2:
            sx = x + 1 < w ? 1 : 0;
            break;
        default:
            sy = y + 1 < h ? 1 : 0;
            break;
    }
}

// Replays the samples of column x from the generator state `rng`, calling dab(wx, wy, c, strength) for
// every step of every walk; colourAt(x, y) gives the sample's colour.
template <class Work, class ColourAt, class Dab>
void WalkColumn(const Work& wk, const std::uint8_t* directions, int x, Rand15& rng, ColourAt colourAt,
                Dab dab) {
    const int w = wk.w, h = wk.h;
    for (int k = 0; k < h; ++k) {
        const int y = Below(rng, h - 1);
        const int dir = directions[y];
        if (dir == kNoWalk) continue;
        const int n = static_cast<int>((Fraction(rng) + 1.0f) * 3.0f);
        int sx = 0, sy = 0;
        WalkStep(dir, x, y, w, h, sx, sy);
        const QuadColor c = colourAt(x, y);
        int wx = x, wy = y;
        for (int j = 1; j <= n; ++j) {
            wx += sx;
            wy += sy;
            dab(wx, wy, c, static_cast<float>(j) / static_cast<float>(n));
        }
    }
}

// With a palette in the engine picture a step takes the nearest canvas palette entry of its sample's colour
// (SetWorkPixelIndex) and full transparency whether selected or not (SetWorkTrans without the selection):
// on a true-colour canvas or a text layer only the transparency changes.
class PaletteEngineDabs {
  public:
    bool Make(LayerTable& table, int layer) {
        if (!m_dst.Init(table, layer)) return false;
        if (m_dst.format != layer_rows::Format::kIndexed) return true;
        m_nearest = std::make_unique<layer_rows::NearestPalette>(
            table, static_cast<std::int64_t>(m_dst.width) * m_dst.height);
        m_caches.resize(static_cast<std::size_t>(layer_rows::ThreadCount()));
        for (auto& cache : m_caches) cache = std::make_unique<layer_rows::NearestCache>(*m_nearest);
        return true;
    }
    // Always writes the transparency.
    bool Dab(int x, int y, QuadColor c) const {
        if (m_nearest) m_dst.PutIndex(m_dst.Row(y), x, Cache().Index(c));
        m_dst.PutTrans(x, y, 255);
        return true;
    }

  private:
    layer_rows::NearestCache& Cache() const {
#ifdef _OPENMP
        return *m_caches[static_cast<std::size_t>(omp_get_thread_num()) % m_caches.size()];
#else
        return *m_caches[0];
#endif
    }
    layer_rows::WorkRows m_dst;
    std::unique_ptr<layer_rows::NearestPalette> m_nearest;
    std::vector<std::unique_ptr<layer_rows::NearestCache>> m_caches;
};

// The paper on the layer's rows. `wk` reads the committed layer; without `paletteDabs` each step paints the
// sample's colour darkened by the committed colour under it through wk's plain dab, with them the step's
// palette dab.
template <class Work>
bool HanjiRows(Plaxon& engine, LayerTable& table, int layer, const Work& wk,
               const PaletteEngineDabs* paletteDabs) {
    const int w = wk.w, h = wk.h;
    RawPlane<std::uint8_t> directions;  // column by column, so that a column's samples stay close
    RawPlane<std::uint32_t> columnStart;
    if (!directions.Make(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) ||
        !columnStart.Make(static_cast<std::size_t>(w)))
        return false;
    auto column = [&](int x) { return directions.data() + static_cast<std::size_t>(x) * h; };
    // Blocks of columns, each walked row by row, so that the columns being filled stay in cache; the blocks
    // of a band of rows go over the cores between progress reports.
    constexpr int kBlock = 64, kBlockRows = 512;
    const int blocks = (w + kBlock - 1) / kBlock, rowBands = (h + kBlockRows - 1) / kBlockRows;
    std::atomic<int> done{0};
    ForEachRowInChunks(
        engine, blocks * rowBands, static_cast<std::int64_t>(kBlock) * kBlockRows,
        [&](int unit) {
            const int x0 = unit % blocks * kBlock, x1 = std::min(w, x0 + kBlock);
            const int y0 = unit / blocks * kBlockRows, y1 = std::min(h, y0 + kBlockRows);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    if constexpr (std::is_same_v<Work, TrueColourWork>) {
                        column(x)[y] = y > 0 && y + 1 < h && x > 0 && x + 1 < w ? InnerWalkDirection(wk, x, y)
                                                                                : WalkDirection(wk, x, y);
                    } else {
                        column(x)[y] = WalkDirection(wk, x, y);
                    }
                }
            done.fetch_add(1, std::memory_order_relaxed);
            return 0u;
        },
        0, 20);
    // Stopped: the directions are not all there, and the work image is left as it is.
    if (done.load() != blocks * rowBands) return true;

    // The draws in order, only to know where each column's numbers start.
    Rand15 rng = EngineRand();
    for (int x = 0; x < w; ++x) {
        if (x % 64 == 0) PostProgress(engine, 20 + static_cast<int>(static_cast<std::int64_t>(x) * 30 / w));
        columnStart[static_cast<std::size_t>(x)] = rng.State();
        const std::uint8_t* dirs = column(x);
        for (int k = 0; k < h; ++k)
            if (dirs[Below(rng, h - 1)] != kNoWalk) rng.Next();
    }

    // Walks land at most kLongestWalk columns from their sample: each band of columns replays the
    // columns around it and keeps the steps that fall inside it, so every pixel sees its writes in the
    // filter's order. A step's colour depends only on committed pixels, so the band keeps the last one
    // of each pixel in a small buffer and writes the work image once. Bands are 32 columns wide, so
    // packed indices of two bands never share a byte.
    constexpr int kBand = 32;
    constexpr std::uint32_t kWritten = 1u << 24;
    const int bands = (w + kBand - 1) / kBand;
    const unsigned flags = ForEachRowInChunks(
        engine, bands, static_cast<std::int64_t>(kBand) * h,
        [&](int b) {
            const int x0 = b * kBand, x1 = std::min(w, x0 + kBand), bw = x1 - x0;
            // The colours and transparency of the band and of the columns whose walks reach it.
            const int s0 = std::max(0, x0 - kLongestWalk), s1 = std::min(w, x1 + kLongestWalk), sw = s1 - s0;
            std::vector<std::uint32_t> source, last;
            try {
                source.resize(static_cast<std::size_t>(sw) * h);
                last.assign(static_cast<std::size_t>(bw) * h, 0);
            } catch (const std::bad_alloc&) {
                return kRowFailed;
            }
            // Column by column: most walks go up or down a column.
            auto srcIndex = [&](int x, int y) {
                return static_cast<std::size_t>(x - s0) * static_cast<std::size_t>(h) +
                       static_cast<std::size_t>(y);
            };
            auto src = [&](int x, int y) { return source[srcIndex(x, y)]; };
            auto cell = [&](int x, int y) {
                return static_cast<std::size_t>(x - x0) * static_cast<std::size_t>(h) +
                       static_cast<std::size_t>(y);
            };
            for (int y = 0; y < h; ++y)
                for (int x = s0; x < s1; ++x)
                    source[srcIndex(x, y)] =
                        (wk.Colour(x, y) & 0xFFFFFFu) | static_cast<std::uint32_t>(wk.Trans(x, y)) << 24;
            auto colourAt = [&](int x, int y) { return static_cast<QuadColor>(src(x, y) & 0xFFFFFFu); };
            for (int x = s0; x < s1; ++x) {
                Rand15 local(columnStart[static_cast<std::size_t>(x)]);
                WalkColumn(wk, column(x), x, local, colourAt,
                           [&](int wx, int wy, QuadColor c, float strength) {
                               if (wx < x0 || wx >= x1 || wy < 0 || wy >= h) return;
                               const std::uint32_t here = src(wx, wy);
                               const int t = static_cast<int>(here >> 24);
                               if (t == 0) return;
                               if (paletteDabs) {
                                   last[cell(wx, wy)] = c | kWritten;
                                   return;
                               }
                               const QuadColor base = t == 255 ? static_cast<QuadColor>(here & 0xFFFFFFu) : c;
                               auto channel = [&](int cv, int bv) {
                                   const int v =
                                       cv - static_cast<int>(strength * static_cast<float>(255 - bv) / 7.0f);
                                   return v < 0 ? 0 : v;
                               };
                               last[cell(wx, wy)] = (MakeQuad(channel(QuadBlue(c), QuadBlue(base)),
                                                              channel(QuadGreen(c), QuadGreen(base)),
                                                              channel(QuadRed(c), QuadRed(base))) &
                                                     0xFFFFFFu) |
                                                    kWritten;
                           });
            }
            unsigned f = 0;
            for (int y = 0; y < h; ++y)
                for (int x = x0; x < x1; ++x) {
                    const std::uint32_t v = last[cell(x, y)];
                    if (!(v & kWritten)) continue;
                    const QuadColor c = v & 0xFFFFFFu;
                    f |= kRowPainted |
                         ((paletteDabs ? paletteDabs->Dab(x, y, c) : wk.PlainDab(x, y, c)) ? kRowTransWritten
                                                                                           : 0u);
                }
            return f;
        },
        50, 100);
    if (flags & kRowFailed) return false;
    EngineRand() = rng;
    TrueColourWork::Finish(table, layer, flags & kRowPainted, flags & kRowTransWritten);
    return true;
}

}  // namespace

void Plaxon::PaperDab(LayerTable& table, int layer, int x, int y, QuadColor c, float strength) {
    if (ColorCount() != 0) {
        SetWorkPixelIndex(table, layer, x, y, NearestCanvasPaletteIndex(table, c));
        SetWorkTrans(table, layer, x, y, 255, false);
        return;
    }
    const QuadColor base =
        GetLayerTrans(table, layer, x, y) == 255 ? GetLayerPixelColor(table, layer, x, y) : c;
    auto channel = [&](int cv, int bv) {
        const int v = cv - static_cast<int>(strength * static_cast<float>(255 - bv) / 7.0f);
        return v < 0 ? 0 : v;
    };
    const QuadColor out =
        MakeQuad(channel(QuadBlue(c), QuadBlue(base)), channel(QuadGreen(c), QuadGreen(base)),
                 channel(QuadRed(c), QuadRed(base)));
    PaintDab(x, y, out, 1, table, layer, false, 0);
    SetWorkTrans(table, layer, x, y, 255, true);
}

bool Plaxon::FilterHanjiPaper(LayerTable& table, int layer) {
    if (!ValidLayer(table, layer)) return true;
    if (ColorCount() == 0) {
        TrueColourWork wk;
        if (wk.Make(*this, table, layer) && HanjiRows(*this, table, layer, wk, nullptr)) return true;
    }
    {
        // Indexed canvases, text layers and a palette in the engine picture: rows of any format.
        AnyFormatWork wk;
        PaletteEngineDabs paletteDabs;
        const bool palette = ColorCount() != 0;
        if (wk.Make(*this, table, layer) && (!palette || paletteDabs.Make(table, layer)) &&
            HanjiRows(*this, table, layer, wk, palette ? &paletteDabs : nullptr))
            return true;
    }
    // Damaged records, or too little memory for the directions: pixel by pixel.
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    auto available = [&](int px, int py) {
        return IsInsideLayer(table, layer, px, py) && GetLayerTrans(table, layer, px, py) != 0;
    };
    // With a palette the dab's colour is one of few: its index is searched once per colour.
    std::unique_ptr<PaletteIndexMemo> memo;
    if (ColorCount() != 0) memo = std::make_unique<PaletteIndexMemo>(table);
    for (int x = 0; x < w; ++x) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w));
        for (int k = 0; k < h; ++k) {
            const int y = RandomBelow(h - 1);
            if (!available(x, y)) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, x, y);
            int dir = 0, best = -1, total = 0;
            // The eighth neighbour is read but never chosen.
            for (int i = 0; i < 7; ++i) {
                const int px = x + kDx[i], py = y + kDy[i];
                if (!available(px, py)) continue;
                const int diff = ChannelDistance(GetLayerPixelColor(table, layer, px, py), c);
                total += diff;
                if (diff > best) {
                    best = diff;
                    dir = i;
                }
            }
            if (total == 0) continue;
            const int n = static_cast<int>((RandomFraction() + 1.0f) * 3.0f);
            int sx = 0, sy = 0;
            WalkStep(dir, x, y, w, h, sx, sy);
            int wx = x, wy = y;
            for (int j = 1; j <= n; ++j) {
                wx += sx;
                wy += sy;
                if (!available(wx, wy)) continue;
                if (memo) {
                    SetWorkPixelIndex(table, layer, wx, wy, memo->Index(c));
                    SetWorkTrans(table, layer, wx, wy, 255, false);
                } else {
                    PaperDab(table, layer, wx, wy, c, static_cast<float>(j) / static_cast<float>(n));
                }
            }
        }
    }
    return true;
}
