// The bucket fill: an 8-neighbour fill that compares each pixel with the one it was reached from, so it
// follows gradual colour changes. Pending positions live on an explicit last-in-first-out array; every
// position is pushed at most once (the visited array), which bounds the array by the layer's size.
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/plaxon.h"

void Plaxon::PushFillNeighbour(LayerTable& table, int layer, int x, int y, FillStack& stack, QuadColor refColour,
                               int refTrans, std::uint8_t* visited, int tolerance) {
    if (!IsInsideLayer(table, layer, x, y)) return;
    const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(table.rec[layer].nWidth) +
                              static_cast<std::size_t>(x);
    if (visited[index]) return;
    const QuadColor c2 = GetLayerPixelColor(table, layer, x, y);
    const int a2 = GetLayerTrans(table, layer, x, y);
    if (a2 != 0) {
        const int diff = std::abs(a2 - refTrans) + std::abs(QuadRed(c2) - QuadRed(refColour)) +
                         std::abs(QuadGreen(c2) - QuadGreen(refColour)) +
                         std::abs(QuadBlue(c2) - QuadBlue(refColour));
        if (diff >= tolerance) return;
    }
    stack.push_back(PointI{x, y});  // may throw std::bad_alloc: the caller ends the fill
    visited[index] = 1;
}

void Plaxon::FloodFillLayer(int x, int y, COLORREF colour, LayerTable& table, int layer, int tolerance,
                            int feather) {
    if (layer < 0 || layer >= kMaxLayers) return;
    const LayerRecord& rec = table.rec[layer];
    if (rec.nWidth <= 0 || rec.nHeight <= 0) return;
    const std::size_t plane = static_cast<std::size_t>(rec.nWidth) * static_cast<std::size_t>(rec.nHeight);
    std::uint8_t* visited = new (std::nothrow) std::uint8_t[plane]();
    if (visited == nullptr) return;
    const QuadColor quad = ColorRefToQuad(colour);

    try {
        FillStack stack;
        stack.reserve(1024);
        stack.push_back(PointI{x, y});  // the seed is not marked: it may come round once more
        while (!stack.empty()) {
            const PointI p = stack.back();
            stack.pop_back();
            if (!IsInsideLayer(table, layer, p.x, p.y)) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, p.x, p.y);
            const int a = GetLayerTrans(table, layer, p.x, p.y);
            if (feather <= 0) SetLayerTrans(table, layer, p.x, p.y, 255);
            PaintDab(p.x, p.y, quad, 1, table, layer, 1, feather);
            static constexpr int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                                      {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
            for (const auto& n : kNeighbours)
                PushFillNeighbour(table, layer, p.x + n[0], p.y + n[1], stack, c, a, visited, tolerance);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory for pending positions: the fill ends where it got to.
    }
    delete[] visited;
}
