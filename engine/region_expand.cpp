// Region spread: every region of colours near its seed takes the seed's colour.
#include <algorithm>
#include <new>
#include <vector>

#include "engine/filter_common.h"
#include "engine/work_rows.h"

using namespace filters;

namespace {

constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

// A region is every point reachable from its seed through available points within the tolerance of the
// seed's colour that no earlier region took, so the order inside a region's walk does not matter; only
// the seeds go column by column. So the walk runs on column-by-column copies (reading memory in order as
// the seeds go down a column, and a region's runs down its columns), each point's colour replaced by its
// region's once it is taken (a taken point is never compared again), and the work image is written row by
// row at the end.
// A point's marks ride in the top byte of its colour copy (the colour's own top byte is never written or
// compared), so the walk reads one word a point.
constexpr std::uint32_t kMarked = 1u << 24;   // the mask's mark
constexpr std::uint32_t kClear = 2u << 24;    // a transparent point
constexpr std::uint32_t kPainted = 4u << 24;  // took its region's colour
constexpr std::uint32_t kColourBits = 0xFFFFFFu;
constexpr int kBlock = 64;  // columns a core copies at a time
constexpr int kTile = 64;   // rows of a block copied at a time (the tile's source rows stay in cache)

// GCC builds an AVX2 copy of the column kernel beside the plain one and picks at run time; clang (the
// fuzzers' compiler) gets the plain copy.
#if defined(__GNUC__) && !defined(__clang__)
#define QUILL_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define QUILL_AVX2_CLONES
#endif

// 1 where two copied colours lie within the tolerance of each other (their top bytes are not compared).
inline std::uint8_t Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    auto d = [](std::uint32_t x, std::uint32_t y) { return static_cast<int>(x > y ? x - y : y - x); };
    const int sum =
        d(a & 0xFF, b & 0xFF) + d((a >> 8) & 0xFF, (b >> 8) & 0xFF) + d((a >> 16) & 0xFF, (b >> 16) & 0xFF);
    return sum <= tolerance ? 1 : 0;
}

// Which neighbours of rows y0 .. y1 - 1 of a column (`at`, the columns beside it `left` and `right`, all
// present; rows y - 1 and y + 1 inside) lie within the tolerance, one bit each in the order of kDx / kDy.
QUILL_AVX2_CLONES void NearInnerRows(const std::uint32_t* __restrict left, const std::uint32_t* __restrict at,
                                     const std::uint32_t* __restrict right, int y0, int y1, int tolerance,
                                     std::uint8_t* __restrict out) {
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t c = at[y];
        out[y] = static_cast<std::uint8_t>(
            Near(left[y - 1], c, tolerance) | Near(at[y - 1], c, tolerance) << 1 |
            Near(right[y - 1], c, tolerance) << 2 | Near(left[y], c, tolerance) << 3 |
            Near(right[y], c, tolerance) << 4 | Near(left[y + 1], c, tolerance) << 5 |
            Near(at[y + 1], c, tolerance) << 6 | Near(right[y + 1], c, tolerance) << 7);
    }
}

// The same for one row of a column whose neighbours may lie outside (null columns, rows past the ends).
std::uint8_t NearBits(const std::uint32_t* left, const std::uint32_t* at, const std::uint32_t* right, int y,
                      int h, int tolerance) {
    const std::uint32_t* columns[3] = {left, at, right};
    const std::uint32_t c = at[y];
    unsigned bits = 0;
    for (int k = 0; k < 8; ++k) {
        const std::uint32_t* column = columns[kDx[k] + 1];
        const int ny = y + kDy[k];
        if (column && ny >= 0 && ny < h && Near(column[ny], c, tolerance)) bits |= 1u << k;
    }
    return static_cast<std::uint8_t>(bits);
}

// -1 when the copies cannot be had (nothing done), else the filter's result.
template <class Work>
int RegionExpandRows(Plaxon& engine, LayerTable& table, int layer, const Work& wk, int tolerance) {
    const int w = wk.w, h = wk.h;
    RawPlane<std::uint8_t> near;
    RawPlane<std::uint32_t> cells;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (!near.Make(n) || !cells.Make(n)) return -1;
    auto index = [h](int x, int y) {
        return static_cast<std::size_t>(x) * static_cast<std::size_t>(h) + static_cast<std::size_t>(y);
    };
    const int blocks = (w + kBlock - 1) / kBlock;
    const bool parallel = static_cast<std::int64_t>(w) * h >= 65536;
    (void)parallel;
    // The copies, a tile at a time; then which neighbours lie within the tolerance of each point (a
    // seed's own test), down the copied columns.
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
#endif
    for (int b = 0; b < blocks; ++b) {
        const int x0 = b * kBlock, x1 = std::min(w, x0 + kBlock);
        for (int t0 = 0; t0 < h; t0 += kTile) {
            const int t1 = std::min(h, t0 + kTile);
            for (int x = x0; x < x1; ++x) {
                std::uint32_t* column = cells.data() + index(x, 0);
                for (int y = t0; y < t1; ++y)
                    column[y] = (wk.Colour(x, y) & kColourBits) | (wk.Trans(x, y) == 0 ? kClear : 0u);
            }
        }
    }
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
#endif
    for (int b = 0; b < blocks; ++b) {
        const int x0 = b * kBlock, x1 = std::min(w, x0 + kBlock);
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t* at = cells.data() + index(x, 0);
            const std::uint32_t* left = x > 0 ? cells.data() + index(x - 1, 0) : nullptr;
            const std::uint32_t* right = x + 1 < w ? cells.data() + index(x + 1, 0) : nullptr;
            std::uint8_t* out = near.data() + index(x, 0);
            if (left && right && h >= 3) {
                NearInnerRows(left, at, right, 1, h - 1, tolerance, out);
                out[0] = NearBits(left, at, right, 0, h, tolerance);
                out[h - 1] = NearBits(left, at, right, h - 1, h, tolerance);
                continue;
            }
            for (int y = 0; y < h; ++y) out[y] = NearBits(left, at, right, y, h, tolerance);
        }
    }
    bool done = true;
    // A region is a set, so it is filled a run of a column at a time: a run is grown up and down its
    // column, and the columns beside it are scanned over its rows and one more at each end for the
    // points that start new runs. A transparent point the region reaches within the tolerance is marked
    // but neither painted nor spread from.
    struct Run {
        int x, y0, y1;
    };
    std::vector<Run> runs;
    // Whether the unmarked point `cell` of the region of `seed` is one to paint; a transparent one within
    // the tolerance is marked here.
    const auto takes = [tolerance](std::uint32_t& cell, QuadColor seed) {
        const std::uint32_t c = cell;
        if ((c & kMarked) || ChannelDistance(c, seed) > tolerance) return false;
        if (c & kClear) {
            cell = c | kMarked;
            return false;
        }
        return true;
    };
    // The run through the point (x, y), which takes the seed's colour.
    const auto grow = [&](int x, int y, QuadColor seed) {
        std::uint32_t* column = cells.data() + index(x, 0);
        int y0 = y, y1 = y;
        while (y0 > 0 && takes(column[y0 - 1], seed)) --y0;
        while (y1 + 1 < h && takes(column[y1 + 1], seed)) ++y1;
        const std::uint32_t painted = (seed & kColourBits) | kMarked | kPainted;
        for (int yy = y0; yy <= y1; ++yy) column[yy] = painted;
        runs.push_back({x, y0, y1});
    };
    try {
        for (int x = 0; x < w; ++x) {
            if (ProgressOrStop(engine, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w))) return 1;
            for (int y = 0; y < h; ++y) {
                const std::size_t si = index(x, y);
                if ((cells[si] & ~kColourBits) != 0) continue;
                const QuadColor seed = cells[si] & kColourBits;
                if (near[si] == 0) {
                    // Nothing around takes the seed's colour: the region is the seed alone.
                    cells[si] |= kMarked | kPainted;
                    continue;
                }
                grow(x, y, seed);
                while (!runs.empty()) {
                    const Run r = runs.back();
                    runs.pop_back();
                    for (const int nx : {r.x - 1, r.x + 1}) {
                        if (nx < 0 || nx >= w) continue;
                        std::uint32_t* column = cells.data() + index(nx, 0);
                        const int to = std::min(h - 1, r.y1 + 1);
                        for (int ny = std::max(0, r.y0 - 1); ny <= to; ++ny) {
                            if (!takes(column[ny], seed)) continue;
                            grow(nx, ny, seed);
                            ny = runs.back().y1;  // the new run covers the rows up to its end
                        }
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        done = false;  // what was spread so far stays, as in the plain walk
    }
    std::uint8_t* mask = engine.WorkMask;
    unsigned flags = 0;
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 1) reduction(| : flags) if (parallel)
#endif
    for (int b = 0; b < blocks; ++b) {
        const int x0 = b * kBlock, x1 = std::min(w, x0 + kBlock);
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t c = cells[index(x, y)];
                mask[wk.Plane(x, y)] = (c & kMarked) ? 1 : 0;
                if ((c & kPainted) && wk.SelectedDab(x, y, c & kColourBits))
                    flags |= kRowPainted | kRowTransWritten;
            }
    }
    TrueColourWork::Finish(table, layer, flags & kRowPainted, flags & kRowTransWritten);
    return done ? 1 : 0;
}

}  // namespace

void Plaxon::PushRegionNeighbour(const LayerTable& table, int layer, int x, int y, QuadColor seed,
                                 int tolerance, std::vector<PointI>& stack) {
    if (!IsInsideLayer(table, layer, x, y)) return;
    std::uint8_t& mark = WorkMask[static_cast<std::size_t>(y) * table.rec[layer].nWidth + x];
    if (mark) return;
    if (filters::ChannelDistance(GetLayerPixelColor(table, layer, x, y), seed) > tolerance) return;
    mark = 1;
    stack.push_back({x, y});
}

bool Plaxon::FilterRegionExpand(LayerTable& table, int layer, int tolerance) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    if (!WorkMask || nWorkMaskSize != n) return true;  // the command builds the mask first
    TrueColourWork wk;
    if (wk.Make(*this, table, layer)) {
        const int result = RegionExpandRows(*this, table, layer, wk, tolerance);
        if (result >= 0) return result == 1;
    }
    AnyFormatWork any;
    if (!wk.work && any.Make(*this, table, layer)) {
        const int result = RegionExpandRows(*this, table, layer, any, tolerance);
        if (result >= 0) return result == 1;
    }
    std::fill(WorkMask, WorkMask + n, 0);
    std::vector<PointI> stack;
    for (int x = 0; x < w; ++x) {
        if (ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w))) return true;
        for (int y = 0; y < h; ++y) {
            if (WorkMask[static_cast<std::size_t>(y) * w + x] || GetLayerTrans(table, layer, x, y) == 0)
                continue;
            const QuadColor seed = GetLayerPixelColor(table, layer, x, y);
            try {
                stack.push_back({x, y});
                while (!stack.empty()) {
                    const PointI p = stack.back();
                    stack.pop_back();
                    // Only available points spread, so a region never crosses transparent pixels.
                    if (GetLayerTrans(table, layer, p.x, p.y) == 0) continue;
                    PaintDab(p.x, p.y, seed, 1, table, layer, true, 0);
                    WorkMask[static_cast<std::size_t>(p.y) * w + p.x] = 1;
                    for (int k = 0; k < 8; ++k)
                        PushRegionNeighbour(table, layer, p.x + kDx[k], p.y + kDy[k], seed, tolerance, stack);
                }
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
    }
    return true;
}
