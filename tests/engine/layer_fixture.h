// A layer table for engine tests: a canvas with one live layer in slot 0 (the chain head), its buffers,
// the work buffers and an all-selected mask; more canvas-sized layers can be stacked on top. Everything
// is freed when the fixture goes out of scope.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/image_info.h"
#include "engine/layer_table.h"

class LayerTableFixture {
  public:
    // Pixels start white (0xFF), alpha 255, shadow 0. A depth of 1, 4 or 8 gets a grey palette.
    explicit LayerTableFixture(int width, int height, int bpp = 24) : table_(std::make_unique<LayerTable>()) {
        LayerTable& t = *table_;
        t.nWidth = width;
        t.nHeight = height;
        t.nBpp = bpp;
        t.nDataSize = static_cast<std::int32_t>(DibRowBytes(bpp, width) * height);
        t.nPlaneSize = width * height;
        t.nDocNo = 100;
        if (bpp <= 8) {
            t.nPalColors = 1 << bpp;
            t.pPalette = AllocPalette(static_cast<std::size_t>(t.nPalColors));
            for (int i = 0; i < t.nPalColors; ++i) {
                auto v = static_cast<std::uint8_t>(i * 255 / (t.nPalColors - 1));
                t.pPalette[i].rgbBlue = t.pPalette[i].rgbGreen = t.pPalette[i].rgbRed = v;
            }
        }
        InitSlot(0, -1);
        head_ = 0;
        const LayerRecord& r = t.rec[0];
        t.nWorkSize = r.nBitsSize;
        t.pWorkBits = AllocLayerBufferFilled(static_cast<std::size_t>(r.nBitsSize), 0xFF);
        t.pWorkTrans = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 255);
        t.pSelMask = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 1);
        t.nSelW = r.nWidth;
        t.nSelH = r.nHeight;
        t.nSelX = 0;
        t.nSelY = 0;
    }

    ~LayerTableFixture() {
        LayerTable& t = *table_;
        for (LayerRecord& r : t.rec) {
            FreeLayerBuffer(r.pBits);
            FreeLayerBuffer(r.pTrans);
            FreeLayerBuffer(r.pShadow);
            FreeLayerBuffer(r.pText);
        }
        FreeLayerBuffer(t.pWorkBits);
        FreeLayerBuffer(t.pWorkTrans);
        FreeLayerBuffer(t.pSelMask);
        FreeLayerBuffer(t.pVecTouched);
        FreeLayerBuffer(t.pVecCount);
        FreePalette(t.pPalette);
    }

    LayerTableFixture(const LayerTableFixture&) = delete;
    LayerTableFixture& operator=(const LayerTableFixture&) = delete;

    // Adds a canvas-sized layer at the top of the chain in the lowest free slot; its slot, or -1 when full.
    int AddLayer() {
        LayerTable& t = *table_;
        int slot = -1;
        for (int i = 0; i < kMaxLayers; ++i) {
            if (!t.rec[i].bUsed) {
                slot = i;
                break;
            }
        }
        if (slot < 0) return -1;
        int top = head_;
        while (t.rec[top].nNext >= 0) top = t.rec[top].nNext;
        InitSlot(slot, top);
        t.rec[top].nNext = static_cast<std::int16_t>(slot);
        return slot;
    }

    LayerTable& table() { return *table_; }
    LayerRecord& rec(int slot) { return table_->rec[slot]; }
    int head() const { return head_; }

    // Byte offset of pixel (x, y) in a layer's pixel buffer; y counts rows from the bottom (storage order).
    std::size_t PixelOffset(int slot, int x, int y) const {
        const LayerRecord& r = table_->rec[slot];
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nRowSize) +
               static_cast<std::size_t>(x) * static_cast<std::size_t>(table_->nBpp / 8);
    }

  private:
    void InitSlot(int slot, int prev) {
        LayerTable& t = *table_;
        LayerRecord& r = t.rec[slot];
        FreeLayerBuffer(r.pBits);  // a slot freed by a test may still hold its old buffers
        FreeLayerBuffer(r.pTrans);
        FreeLayerBuffer(r.pShadow);
        FreeLayerBuffer(r.pText);
        r = LayerRecord{};
        r.bUsed = 1;
        r.bVisible = 1;
        r.nPrev = static_cast<std::int16_t>(prev);
        r.nNext = -1;
        r.nWidth = t.nWidth;
        r.nHeight = t.nHeight;
        r.nRowSize = static_cast<std::int32_t>(DibRowBytes(t.nBpp, t.nWidth));
        r.nBitsSize = r.nRowSize * t.nHeight;
        r.nPlaneSize = t.nWidth * t.nHeight;
        r.pBits = AllocLayerBufferFilled(static_cast<std::size_t>(r.nBitsSize), 0xFF);
        r.pTrans = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 255);
        r.pShadow = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 0);
    }

    std::unique_ptr<LayerTable> table_;
    int head_ = -1;
};

// A measurement layer whose coverage planes were made for a smaller layer: no write may pass their end.
inline constexpr int kMeasureShortPlanes = -1;

// Makes slot 0 of `fx` a layer of `kindOrShort` (a layer kind, or kMeasureShortPlanes): a measurement
// layer gets its coverage plane (filled with 7; the recorded size short for kMeasureShortPlanes), a text
// layer one coverage byte per pixel in its rows and the work image, whatever the canvas depth. Returns
// the layer kind.
inline int MakeSlotZeroKind(LayerTableFixture& fx, int kindOrShort) {
    LayerTable& t = fx.table();
    LayerRecord& r = fx.rec(0);
    const bool shortPlanes = kindOrShort == kMeasureShortPlanes;
    const int kind = shortPlanes ? static_cast<int>(kLayerMeasure) : kindOrShort;
    r.nKind = static_cast<std::uint8_t>(kind);
    if (kind == kLayerMeasure) {
        t.pVecTouched = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 7);
        t.nVecPlaneBytes = shortPlanes ? r.nPlaneSize / 2 + 3 : r.nPlaneSize;
    }
    if (kind == kLayerText) {
        FreeLayerBuffer(r.pBits);
        FreeLayerBuffer(t.pWorkBits);
        r.nRowSize = r.nWidth;
        r.nBitsSize = r.nRowSize * r.nHeight;
        r.pBits = AllocLayerBufferFilled(static_cast<std::size_t>(r.nBitsSize), 0);
        t.pWorkBits = AllocLayerBufferFilled(static_cast<std::size_t>(r.nBitsSize), 0);
        t.nWorkSize = r.nBitsSize;
    }
    return kind;
}
