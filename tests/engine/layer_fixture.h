// A layer table for engine tests: a canvas with one live layer in slot 0 (the chain head), its buffers,
// the work buffers and an all-selected mask; more canvas-sized layers can be stacked on top. Everything
// is freed when the fixture goes out of scope.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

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

// ---- random scenes, for comparing a fast path with its plain formulation ------------------------------

// What a scene selects: everything, a random scatter, a mask smaller than the canvas, or nothing.
enum class Selection { kAll, kRandom, kSmallerMask, kNone };

// What every comparison walks: each canvas depth, each kind slot 0 can be made by MakeSlotZeroKind, and
// each selection.
inline constexpr int kSceneDepths[] = {24, 8, 4, 1};
inline constexpr int kSlotZeroKinds[] = {0, static_cast<int>(kLayerImage), static_cast<int>(kLayerText),
                                         static_cast<int>(kLayerMeasure), kMeasureShortPlanes};
inline constexpr Selection kSceneSelections[] = {Selection::kAll, Selection::kRandom, Selection::kSmallerMask,
                                                 Selection::kNone};

// Fills `n` bytes with draws of `g`.
template <class Gen>
void FillRandom(std::uint8_t* p, int n, Gen& g) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(g());
}

// Fills the work image and its alpha of `fx` with draws, so that every byte an operation writes shows.
template <class Gen>
void FillRandomWork(LayerTableFixture& fx, Gen& g) {
    LayerTable& t = fx.table();
    FillRandom(t.pWorkBits, t.nWorkSize, g);
    FillRandom(t.pWorkTrans, fx.rec(0).nPlaneSize, g);
}

// Random pixels in slot 0, alpha clear for one draw in `holeOdds` (odd elsewhere when `oddAlpha`, so that
// no other pixel is clear), then a random work image.
template <class Gen>
void FillSlotZeroRandom(LayerTableFixture& fx, Gen& g, unsigned holeOdds, bool oddAlpha) {
    LayerRecord& r = fx.rec(0);
    FillRandom(r.pBits, r.nBitsSize, g);
    for (int i = 0; i < r.nPlaneSize; ++i)
        r.pTrans[i] = static_cast<std::uint8_t>(g() % holeOdds ? (oddAlpha ? g() | 1 : g()) : 0);
    FillRandomWork(fx, g);
}

// Random palette entries (blue, green, red drawn in that order), each channel from `levels` even steps.
template <class Gen>
void RandomisePalette(LayerTable& t, Gen& g, unsigned levels = 256) {
    if (!t.pPalette) return;
    const unsigned step = 255 / (levels - 1);
    for (int i = 0; i < t.nPalColors; ++i) {
        t.pPalette[i].rgbBlue = static_cast<std::uint8_t>(g() % levels * step);
        t.pPalette[i].rgbGreen = static_cast<std::uint8_t>(g() % levels * step);
        t.pPalette[i].rgbRed = static_cast<std::uint8_t>(g() % levels * step);
    }
}

// Sets the selection of `fx`: kRandom draws 0, 1 or 2 a pixel; kSmallerMask keeps a `smallW` x `smallH`
// mask at the corner.
template <class Gen>
void ApplySelection(LayerTableFixture& fx, Selection sel, Gen& g, int smallW, int smallH) {
    LayerTable& t = fx.table();
    const int n = fx.rec(0).nPlaneSize;
    switch (sel) {
        case Selection::kAll:
            break;
        case Selection::kRandom:
            for (int i = 0; i < n; ++i) t.pSelMask[i] = static_cast<std::uint8_t>(g() % 3);
            break;
        case Selection::kSmallerMask:
            t.nSelW = smallW;
            t.nSelH = smallH;
            break;
        case Selection::kNone:
            std::memset(t.pSelMask, 0, static_cast<std::size_t>(n));
            break;
    }
}

// The bytes an operation on slot 0 may write: the work image and its alpha, the layer's pixels and alpha
// when asked, and a measurement layer's touched plane.
inline std::string SlotZeroBytes(LayerTableFixture& fx, bool layerBits, bool layerAlpha) {
    const LayerTable& t = fx.table();
    const LayerRecord& r = fx.rec(0);
    auto bytes = [](const std::uint8_t* p, std::int64_t n) {
        return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    };
    std::string s = bytes(t.pWorkBits, t.nWorkSize) + bytes(t.pWorkTrans, r.nPlaneSize);
    if (layerBits) s += bytes(r.pBits, r.nBitsSize);
    if (layerAlpha) s += bytes(r.pTrans, r.nPlaneSize);
    if (t.pVecTouched) s += bytes(t.pVecTouched, r.nPlaneSize);
    return s;
}

// The painted and plane-changed flags of slot 0, as "painted/changed".
inline std::string SlotZeroFlags(LayerTableFixture& fx) {
    return std::to_string(fx.rec(0).bPainted) + "/" + std::to_string(fx.table().bPlaneChanged);
}
