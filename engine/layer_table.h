// The layer table of a document: a canvas header followed by 40 layer slots linked in drawing order.
// The engine receives it with a slot index; the document owns it and every buffer in it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/core/colour.h"

constexpr int kMaxLayers = 40;
constexpr std::size_t kStoredCanvasHeaderSize = 256;
constexpr std::size_t kStoredLayerRecordSize = 396;

enum LayerKind : std::uint8_t {
    kLayerRaster = 0,
    kLayerImage = 1,
    kLayerText = 2,
    kLayerFloating = 3,
    kLayerMeasure = 4,
};

struct LayerRecord {
    // Stored part (396 bytes on disk).
    std::int32_t bUsed = 0;
    std::int32_t bPainted = 0;
    char16_t szName[100] = {};
    std::uint8_t nKind = 0;
    std::uint8_t nBlend = 0;
    std::int16_t nPrev = -1;
    std::int16_t nNext = -1;
    std::int16_t nLink = -1;
    std::uint8_t bEffect = 0;
    std::uint8_t nShadowSize = 0;
    std::uint32_t clrShadow = 0;  // quad colour
    std::int32_t bShadowKnockout = 0;
    std::uint32_t clrText = 0;  // quad colour
    std::uint8_t nTransparency = 0;
    std::int32_t bVisible = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t nHeight = 0;
    std::int32_t nWidth = 0;
    std::int32_t nPlaneSize = 0;
    std::int32_t nBitsSize = 0;
    std::int32_t nRowSize = 0;
    std::int32_t nTextBytes = 0;
    std::int32_t nTextX = 0;
    std::int32_t nTextY = 0;
    std::int32_t nFontSize = 0;
    char16_t szFace[50] = {};
    std::int32_t nLineSpacing10 = 10;
    std::int32_t nWidthRatio = 100;
    std::int32_t nAlign = 0;
    // In memory only: the buffer set, owned by the document.
    std::uint8_t* pBits = nullptr;
    std::uint8_t* pTrans = nullptr;
    std::uint8_t* pShadow = nullptr;
    std::uint8_t* pText = nullptr;
};

struct LayerTable {
    // Stored part (the 256-byte canvas header, also the work image header).
    char16_t szName[100] = {};
    std::int32_t nHeight = 0;
    std::int32_t nWidth = 0;
    std::int32_t nOrgX = 0;
    std::int32_t nOrgY = 0;
    std::int32_t nImageType = 0;
    std::int32_t nPalColors = 0;
    std::int32_t nBpp = 24;
    std::int32_t nDataSize = 0;
    std::int32_t nPlaneSize = 0;
    std::int32_t nWorkSize = 0;
    std::uint8_t* pWorkBits = nullptr;
    std::uint8_t* pWorkTrans = nullptr;
    std::uint8_t bPlaneChanged = 0;
    std::int32_t nFileMark = 0;
    // In memory only.
    RGBQUAD* pPalette = nullptr;
    std::uint8_t* pSelMask = nullptr;
    std::uint8_t* pVecTouched = nullptr;
    std::uint8_t* pVecCount = nullptr;
    // Bytes in each of pVecTouched and pVecCount: whoever allocates them sets it, and nothing writes
    // past it, whatever size the measurement layer has since been given.
    std::int64_t nVecPlaneBytes = 0;
    std::int32_t nSelW = -1;
    std::int32_t nSelH = -1;
    std::int32_t nSelX = -1;
    std::int32_t nSelY = -1;
    std::int32_t nDocNo = 0;
    LayerRecord rec[kMaxLayers];
};

// Buffers of layers, masks and work images: plain byte blocks, allocated and released only through these.
std::uint8_t* AllocLayerBuffer(std::size_t size);  // null on failure or size 0
std::uint8_t* AllocLayerBufferFilled(std::size_t size, std::uint8_t value);
// The bytes AllocLayerBufferFilled gives, for a block that is mostly only read (a selection mask of ones):
// a large block's pages all show one shared page of `value` and each is made only when first written
// (a small block, or where the system refuses, is filled as AllocLayerBufferFilled fills it).
std::uint8_t* AllocLayerBufferOfValue(std::size_t size, std::uint8_t value);
// AllocLayerBuffer for a block that is about to be written whole and then copied once (a re-made layer
// and its snapshot): a large block's bytes live where ShareLayerBuffer can give them to a second owner
// without copying them (a small block, or where the system refuses, is an AllocLayerBuffer block).
std::uint8_t* AllocLayerBufferShareable(std::size_t size);
// A second block holding the bytes of `p` (a block from AllocLayerBufferShareable not shared before),
// without a copy: the two share their pages until either writes one, which then becomes that block's
// own, so neither sees the other's writes. Either is freed with FreeLayerBuffer, in any order. Null
// (with `p` unchanged) for any other block or when the system refuses; the caller then copies.
std::uint8_t* ShareLayerBuffer(std::uint8_t* p);
void FreeLayerBuffer(std::uint8_t* p);
// Makes `count` blocks of `size` bytes with their pages already in memory (made on several cores), which
// the next AllocLayerBuffer calls of exactly that size hand out instead of fresh ones: for a caller that
// knows ahead which blocks it will need and has cores to spare meanwhile (an open, while the decoder
// works). Blocks left from an earlier call are released first.
void PrepareLayerBuffers(std::size_t size, int count);
// Releases the prepared blocks nobody took.
void ReleasePreparedLayerBuffers();
// Each buffer carries a write mark, set when it is allocated and by every writer of a layer's buffers
// (MarkLayerWritten); the history clears it when it commits the layer, and skips comparing a layer whose
// buffers are the ones it committed and carry no mark. A writer marks before (or while) it writes.
constexpr std::size_t kLayerBufferHeader = 64;
constexpr std::size_t kLayerBufferWrittenAt = 8;
inline void MarkLayerBufferWritten(const std::uint8_t* p) {
    if (!p) return;
    // Read first: a mark already set costs no store, so writers on many cores do not fight over the line.
    auto* mark = const_cast<std::uint8_t*>(p) - kLayerBufferHeader + kLayerBufferWrittenAt;
    if (!__atomic_load_n(mark, __ATOMIC_RELAXED)) __atomic_store_n(mark, std::uint8_t{1}, __ATOMIC_RELAXED);
}
inline bool LayerBufferWritten(const std::uint8_t* p) {
    return p && __atomic_load_n(p - kLayerBufferHeader + kLayerBufferWrittenAt, __ATOMIC_RELAXED) != 0;
}
inline void ClearLayerBufferWritten(const std::uint8_t* p) {
    if (p)
        __atomic_store_n(const_cast<std::uint8_t*>(p) - kLayerBufferHeader + kLayerBufferWrittenAt,
                         std::uint8_t{0}, __ATOMIC_RELAXED);
}
// Marks every buffer of a layer (pixels, alpha, shadow, text) as written.
inline void MarkLayerWritten(const LayerRecord& r) {
    MarkLayerBufferWritten(r.pBits);
    MarkLayerBufferWritten(r.pTrans);
    MarkLayerBufferWritten(r.pShadow);
    MarkLayerBufferWritten(r.pText);
}
// Marks every layer of a table, for writers that may touch any of them.
inline void MarkAllLayersWritten(const LayerTable& t) {
    for (const LayerRecord& r : t.rec) MarkLayerWritten(r);
}
// For a std::unique_ptr that owns such a buffer.
struct LayerBufferRelease {
    void operator()(std::uint8_t* p) const { FreeLayerBuffer(p); }
};
// memcpy of n bytes; a picture-sized copy is split over up to four cores, which already take the memory's
// whole bandwidth (the bytes are the same either way).
void CopyLayerBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
// CopyLayerBytes that writes only the page-sized pieces that differ: a reused destination often already
// holds the bytes (a restore right after a store), and a write of equal bytes would still make each of
// its pages (a block of one value, a shared view) on the spot.
void CopyChangedLayerBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
// memset of n bytes, split as CopyLayerBytes is: a fresh block's pages are then first touched (and
// cleared by the system) on several cores at once.
void FillLayerBytes(std::uint8_t* dst, std::uint8_t value, std::size_t n);
// Asks for large pages behind a picture-sized block that is about to be written whole, and has its pages
// made (cleared by the system) on several cores at once instead of one by one under the first writer.
// The bytes are left unset. Small blocks are left as they are.
void PrepareFreshBlock(std::uint8_t* p, std::size_t n);
RGBQUAD* AllocPalette(std::size_t entries);
void FreePalette(RGBQUAD* p);

// Stored layouts (little-endian, 32-bit offsets). The two work-buffer pointers are written as 0.
std::array<std::uint8_t, kStoredCanvasHeaderSize> StoreCanvasHeader(const LayerTable& table);
// Reads a stored header into the table's stored fields; the work buffer fields become none / 0
// whatever the file holds (the caller has released them first). False when fewer than 256 bytes.
bool LoadCanvasHeader(std::span<const std::uint8_t> bytes, LayerTable& table);
std::array<std::uint8_t, kStoredLayerRecordSize> StoreLayerRecord(const LayerRecord& rec);
// Reads a stored record's fields; the buffer set of `rec` is left as it is. False when short.
bool LoadLayerRecord(std::span<const std::uint8_t> bytes, LayerRecord& rec);

// Largest pixel buffer the program accepts for one layer or image (2^31 - 1 bytes).
constexpr std::int64_t kMaxBufferBytes = 0x7FFFFFFF;
