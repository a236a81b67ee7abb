// Checks and packed-index writes shared by the row kernels: whether a layer's rows can be addressed
// directly with the results of the per-pixel writers.
#pragma once
#include <cstdint>
#include <new>
#include <vector>

#include "engine/plaxon.h"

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

// Stores palette index `index` at pixel `x` of a packed row of depth `bpp` (8, 4 or 1).
inline void WriteIndex(std::uint8_t* row, int bpp, int x, int index) {
    if (bpp == 8) {
        row[x] = static_cast<std::uint8_t>(index);
    } else if (bpp == 4) {
        const int shift = (x & 1) ? 0 : 4;
        std::uint8_t& b = row[x >> 1];
        b = static_cast<std::uint8_t>((b & ~(0x0F << shift)) | ((index & 0x0F) << shift));
    } else {
        const int shift = 7 - (x & 7);
        std::uint8_t& b = row[x >> 3];
        b = static_cast<std::uint8_t>((b & ~(1 << shift)) | ((index & 1) << shift));
    }
}
