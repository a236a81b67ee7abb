// Large 24-bit layer tables for the engine benchmarks: one slot with its buffers, work image and an
// all-selected mask. The work image holds a copy of the layer, as on a document that has loaded the layer
// into it, so no benchmark's first run pays for touching its pages. The shared random layer is 6000 x 4000,
// or 600 x 400 when QUILL_BENCH_SMALL is set.
#pragma once
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/plaxon.h"
#include "platform/core/rand15.h"

namespace bench {

// A table whose slot 0 is a w x h layer; random pixels when `seed` is not 0, else black.
class BenchTable {
  public:
    BenchTable(int width, int height, std::uint32_t seed)
        : w(width), h(height), t(std::make_unique<LayerTable>()) {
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
        r.pBits = AllocLayerBufferFilled(static_cast<std::size_t>(r.nBitsSize), 0);
        if (seed) {
            Rand15 g(seed);
            for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(g.Next());
        }
        r.pTrans = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 255);
        r.pShadow = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 0);
        t->pWorkBits = AllocLayerBuffer(static_cast<std::size_t>(r.nBitsSize));
        std::memcpy(t->pWorkBits, r.pBits, static_cast<std::size_t>(r.nBitsSize));
        t->pWorkTrans = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 255);
        t->nWorkSize = r.nBitsSize;
        t->pSelMask = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 1);
        t->nSelW = w;
        t->nSelH = h;
    }
    ~BenchTable() {
        LayerRecord& r = t->rec[0];
        FreeLayerBuffer(r.pBits);
        FreeLayerBuffer(r.pTrans);
        FreeLayerBuffer(r.pShadow);
        FreeLayerBuffer(t->pWorkBits);
        FreeLayerBuffer(t->pWorkTrans);
        FreeLayerBuffer(t->pSelMask);
    }
    BenchTable(const BenchTable&) = delete;
    BenchTable& operator=(const BenchTable&) = delete;

    int w, h;
    std::unique_ptr<LayerTable> t;
};

struct BigLayer : BenchTable {
    BigLayer() : BenchTable(Small() ? 600 : 6000, Small() ? 400 : 4000, 5) {}
    static bool Small() { return std::getenv("QUILL_BENCH_SMALL") != nullptr; }
    Plaxon engine{8, 8, 24, 0};
};

inline BigLayer& Layer() {
    static BigLayer layer;
    return layer;
}

// The shared random layer's size as an 8-bit indexed canvas (random palette of 256 entries) or a text layer:
// random indices or coverage bytes, or with `blocks` few values in runs (so that uniform windows match).
struct FormatLayer : BenchTable {
    FormatLayer(bool text, bool blocks)
        : BenchTable(BigLayer::Small() ? 600 : 6000, BigLayer::Small() ? 400 : 4000, 0) {
        LayerRecord& r = t->rec[0];
        Rand15 g(text ? 17 : 13);
        FreeLayerBuffer(r.pBits);
        FreeLayerBuffer(t->pWorkBits);
        if (text) {
            r.nKind = kLayerText;
            r.nRowSize = w;
        } else {
            t->nBpp = 8;
            t->nPalColors = 256;
            t->pPalette = AllocPalette(256);
            for (int i = 0; i < 256; ++i) {
                t->pPalette[i].rgbBlue = static_cast<std::uint8_t>(g.Next());
                t->pPalette[i].rgbGreen = static_cast<std::uint8_t>(g.Next());
                t->pPalette[i].rgbRed = static_cast<std::uint8_t>(g.Next());
            }
            r.nRowSize = static_cast<int>(DibRowBytes(8, w));
        }
        r.nBitsSize = r.nRowSize * h;
        r.pBits = AllocLayerBuffer(static_cast<std::size_t>(r.nBitsSize));
        static constexpr std::uint8_t kFew[4] = {0, 20, 200, 0x33};
        for (int i = 0; i < r.nBitsSize; ++i)
            r.pBits[i] = blocks ? (g.Next() % 7 ? kFew[(i / 5) % 3] : kFew[g.Next() % 4])
                                : static_cast<std::uint8_t>(g.Next());
        t->pWorkBits = AllocLayerBuffer(static_cast<std::size_t>(r.nBitsSize));
        std::memcpy(t->pWorkBits, r.pBits, static_cast<std::size_t>(r.nBitsSize));
        t->nWorkSize = r.nBitsSize;
    }
    ~FormatLayer() { FreePalette(t->pPalette); }
    Plaxon engine{8, 8, 24, 0};
};

inline FormatLayer& Indexed() {
    static FormatLayer layer(false, false);
    return layer;
}
inline FormatLayer& IndexedBlocks() {
    static FormatLayer layer(false, true);
    return layer;
}
inline FormatLayer& Text() {
    static FormatLayer layer(true, false);
    return layer;
}

}  // namespace bench
