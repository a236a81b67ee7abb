// A large 24-bit layer with random pixels for the filter benchmarks: 6000 x 4000, or 600 x 400 when
// QUILL_BENCH_SMALL is set.
#pragma once
#include <cstdlib>
#include <memory>

#include "engine/plaxon.h"
#include "platform/core/rand15.h"

namespace bench {

struct BigLayer {
    BigLayer() {
        const bool small = std::getenv("QUILL_BENCH_SMALL") != nullptr;
        w = small ? 600 : 6000;
        h = small ? 400 : 4000;
        t = std::make_unique<LayerTable>();
        t->nWidth = w;
        t->nHeight = h;
        t->nBpp = 24;
        LayerRecord& r = t->rec[0];
        r.bUsed = 1;
        r.bVisible = 1;
        r.nWidth = w;
        r.nHeight = h;
        r.nRowSize = static_cast<int>(DibRowBytes(24, w));
        r.nBitsSize = r.nRowSize * h;
        r.nPlaneSize = w * h;
        r.pBits = AllocLayerBuffer(static_cast<std::size_t>(r.nBitsSize));
        Rand15 g(5);
        for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(g.Next());
        r.pTrans = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 255);
        r.pShadow = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 0);
        t->pWorkBits = AllocLayerBuffer(static_cast<std::size_t>(r.nBitsSize));
        t->pWorkTrans = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 255);
        t->nWorkSize = r.nBitsSize;
        t->pSelMask = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 1);
        t->nSelW = w;
        t->nSelH = h;
    }
    ~BigLayer() {
        LayerRecord& r = t->rec[0];
        FreeLayerBuffer(r.pBits);
        FreeLayerBuffer(r.pTrans);
        FreeLayerBuffer(r.pShadow);
        FreeLayerBuffer(t->pWorkBits);
        FreeLayerBuffer(t->pWorkTrans);
        FreeLayerBuffer(t->pSelMask);
    }
    int w, h;
    std::unique_ptr<LayerTable> t;
    Plaxon engine{8, 8, 24, 0};
};

inline BigLayer& Layer() {
    static BigLayer layer;
    return layer;
}

}  // namespace bench
