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
constexpr int kBlock = 64;  // columns a core copies at a time, walking rows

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
    // The copies, and which neighbours lie within the tolerance of each point: a seed's own test.
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 1) if (parallel)
#endif
    for (int b = 0; b < blocks; ++b) {
        const int x0 = b * kBlock, x1 = std::min(w, x0 + kBlock);
        for (int y = 0; y < h; ++y)
            for (int x = x0; x < x1; ++x) {
                const QuadColor c = wk.Colour(x, y);
                unsigned bits = 0;
                for (int k = 0; k < 8; ++k) {
                    const int nx = x + kDx[k], ny = y + kDy[k];
                    if (wk.Inside(nx, ny) && ChannelDistance(wk.Colour(nx, ny), c) <= tolerance)
                        bits |= 1u << k;
                }
                const std::size_t i = index(x, y);
                near[i] = static_cast<std::uint8_t>(bits);
                cells[i] = (c & kColourBits) | (wk.Trans(x, y) == 0 ? kClear : 0u);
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
