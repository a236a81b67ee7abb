// Region spread: every region of colours near its seed takes the seed's colour.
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
// the seeds go down a column), each point's colour replaced by its region's once it is taken (a taken
// point is never compared again), and the work image is written row by row at the end.
constexpr std::uint8_t kMarked = 1;   // the mask's mark
constexpr std::uint8_t kClear = 2;    // a transparent point
constexpr std::uint8_t kPainted = 4;  // took its region's colour
constexpr int kBlock = 64;            // columns a core copies at a time, walking rows

// -1 when the copies cannot be had (nothing done), else the filter's result.
template <class Work>
int RegionExpandRows(Plaxon& engine, LayerTable& table, int layer, const Work& wk, int tolerance) {
    const int w = wk.w, h = wk.h;
    RawPlane<std::uint8_t> marks, near;
    RawPlane<QuadColor> colours;
    std::vector<PointI> stack;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (!marks.Make(n) || !near.Make(n) || !colours.Make(n)) return -1;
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
                colours[i] = c;
                marks[i] = wk.Trans(x, y) == 0 ? kClear : 0;
            }
    }
    bool done = true;
    try {
        for (int x = 0; x < w; ++x) {
            if (ProgressOrStop(engine, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w))) return 1;
            for (int y = 0; y < h; ++y) {
                const std::size_t si = index(x, y);
                if (marks[si] != 0) continue;
                const QuadColor seed = colours[si];
                // The seed spreads first, to the neighbours its own test already found.
                marks[si] |= kMarked | kPainted;
                const unsigned bits = near[si];
                if (bits == 0) continue;
                for (int k = 0; k < 8; ++k) {
                    if (!(bits & (1u << k))) continue;
                    std::uint8_t& m = marks[index(x + kDx[k], y + kDy[k])];
                    if (m & kMarked) continue;
                    m |= kMarked;
                    stack.push_back({x + kDx[k], y + kDy[k]});
                }
                while (!stack.empty()) {
                    const PointI p = stack.back();
                    stack.pop_back();
                    const std::size_t pi = index(p.x, p.y);
                    if (marks[pi] & kClear) continue;  // only available points spread
                    marks[pi] |= kPainted;
                    colours[pi] = seed;
                    for (int k = 0; k < 8; ++k) {
                        const int nx = p.x + kDx[k], ny = p.y + kDy[k];
                        if (!wk.Inside(nx, ny)) continue;
                        const std::size_t ni = index(nx, ny);
                        if ((marks[ni] & kMarked) || ChannelDistance(colours[ni], seed) > tolerance) continue;
                        marks[ni] |= kMarked;
                        stack.push_back({nx, ny});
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
                const std::size_t i = index(x, y);
                mask[wk.Plane(x, y)] = marks[i] & kMarked;
                if ((marks[i] & kPainted) && wk.SelectedDab(x, y, colours[i]))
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
