// A layer's committed colours read once into a plane of quad colours, so row kernels index them directly
// instead of going through GetLayerPixelColor for every neighbour. Reads of the plane give exactly what
// GetLayerPixelColor gives, outside the layer included.
#pragma once
#include <cstdint>
#include <new>
#include <vector>

#include "engine/plaxon.h"

struct LayerColourPlane {
    std::vector<QuadColor> colours;
    int width = 0;
    int height = 0;
    QuadColor outside = 0;

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Inside positions only.
    QuadColor Get(int x, int y) const {
        return colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)];
    }
    QuadColor At(int x, int y) const { return Inside(x, y) ? Get(x, y) : outside; }

    // False when the plane cannot be had.
    bool Load(const Plaxon& engine, const LayerTable& table, int layer) {
        const LayerRecord& r = table.rec[layer];
        width = r.nWidth > 0 ? r.nWidth : 0;
        height = r.nHeight > 0 ? r.nHeight : 0;
        outside = engine.GetLayerPixelColor(table, layer, -1, -1);
        try {
            colours.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        } catch (const std::bad_alloc&) {
            return false;
        }
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (static_cast <std::int64_t>(width) * height >= 65536)
#endif
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)] = engine.GetLayerPixelColor(table, layer, x, y);
        return true;
    }
};
