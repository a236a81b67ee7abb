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
// the seeds go column by column. The marks are kept column by column so that finding the next seed
// reads memory in order: bit 0 the mask's mark, bit 1 a transparent point.
constexpr std::uint8_t kMarked = 1;
constexpr std::uint8_t kClear = 2;

// -1 when the marks cannot be had (nothing done), else the filter's result.
int RegionExpandRows(Plaxon& engine, LayerTable& table, int layer, const TrueColourWork& wk, int tolerance) {
    const int w = wk.w, h = wk.h;
    std::vector<std::uint8_t> marks;
    std::vector<PointI> stack;
    try {
        marks.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    auto at = [&](int x, int y) -> std::uint8_t& {
        return marks[static_cast<std::size_t>(x) * static_cast<std::size_t>(h) + static_cast<std::size_t>(y)];
    };
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (static_cast <std::int64_t>(w) * h >= 65536)
#endif
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) at(x, y) = wk.Trans(x, y) == 0 ? kClear : 0;
    unsigned flags = 0;
    bool done = true;
    try {
        for (int x = 0; x < w; ++x) {
            PostProgress(engine, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w));
            const std::uint8_t* column = &at(x, 0);
            for (int y = 0; y < h; ++y) {
                if (column[y] != 0) continue;
                const QuadColor seed = wk.Colour(x, y);
                stack.push_back({x, y});
                while (!stack.empty()) {
                    const PointI p = stack.back();
                    stack.pop_back();
                    std::uint8_t& mark = at(p.x, p.y);
                    if (mark & kClear) continue;  // only available points spread
                    if (wk.SelectedDab(p.x, p.y, seed)) flags |= kRowPainted | kRowTransWritten;
                    mark |= kMarked;
                    for (int k = 0; k < 8; ++k) {
                        const int nx = p.x + kDx[k], ny = p.y + kDy[k];
                        if (!wk.Inside(nx, ny)) continue;
                        std::uint8_t& m = at(nx, ny);
                        if ((m & kMarked) || ChannelDistance(wk.Colour(nx, ny), seed) > tolerance) continue;
                        m |= kMarked;
                        stack.push_back({nx, ny});
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        done = false;  // what was spread so far stays, as in the plain walk
    }
    std::uint8_t* mask = engine.WorkMask;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (static_cast <std::int64_t>(w) * h >= 65536)
#endif
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) mask[wk.Plane(x, y)] = at(x, y) & kMarked;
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
    std::fill(WorkMask, WorkMask + n, 0);
    std::vector<PointI> stack;
    for (int x = 0; x < w; ++x) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w));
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
