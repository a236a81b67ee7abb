// Row access for filters. A layer's committed colours read once into a plane of quad colours, so row kernels
// index them directly instead of going through GetLayerPixelColor for every neighbour. Reads of the plane
// give exactly what GetLayerPixelColor gives, outside the layer included.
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

// Whether every pixel of the layer passes the checks the per-pixel writers (PaintDab, SetWorkTrans) make,
// so row kernels can address the layer's and the work image's rows directly.
inline bool WorkRowsUsable(const LayerTable& t, const LayerRecord& r) {
    if (!r.pBits || !r.pTrans || r.nWidth <= 0 || r.nHeight <= 0 || r.nRowSize <= 0) return false;
    if (!t.pWorkBits || !t.pWorkTrans || r.nBitsSize > t.nWorkSize) return false;
    std::int64_t need = 3 * static_cast<std::int64_t>(r.nWidth);
    if (r.nKind == kLayerText) {
        need = r.nWidth;
    } else if (t.nPalColors != 0) {
        if (t.nBpp != 1 && t.nBpp != 4 && t.nBpp != 8) return false;
        need = (static_cast<std::int64_t>(t.nBpp) * r.nWidth + 7) / 8;
    }
    if (r.nRowSize < need || static_cast<std::int64_t>(r.nRowSize) * r.nHeight > r.nBitsSize) return false;
    return static_cast<std::int64_t>(r.nWidth) * r.nHeight <= r.nPlaneSize;
}
