// Region spread: every region of colours near its seed takes the seed's colour.
#include <new>
#include <vector>

#include "engine/filter_common.h"

using namespace filters;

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
    std::fill(WorkMask, WorkMask + n, 0);
    std::vector<PointI> stack;
    static constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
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
