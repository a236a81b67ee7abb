// One step of a document's history (memory only; the pixels live in temporary files).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "engine/image_info.h"
#include "engine/layer_table.h"
#include "platform/core/colour.h"
#include "platform/core/geometry.h"

constexpr int kUndoRecords = 20;
constexpr int kToolStateSize = 26;

enum UndoKind : std::uint8_t {
    kUndoPixels = 0,  // pixels or attributes of one layer
    kUndoLayerDeleted = 1,
    kUndoLayerAdded = 2,
    kUndoLayerPasted = 3,
    kUndoTextEdited = 4,
    kUndoTextAdded = 5,
    kUndoLayerOrder = 6,
    kUndoCanvas = 7,  // canvas resized or transformed
    kUndoFlattened = 8,
    kUndoMerged = 9,
    kUndoWholePicture = 10,  // whole picture flipped or rotated
};

struct UndoLayerOrder {
    std::int16_t nPrev = -1;
    std::int16_t nNext = -1;
    std::int16_t bUsed = 0;
};

struct UndoRecord {
    std::int32_t nToolId = -1;
    char16_t szName[100] = {};
    std::uint8_t nTransparency = 0;
    std::int32_t nPalColors = 0;
    std::int32_t nCanvasHeight = 0;
    std::int32_t nCanvasWidth = 0;
    std::int32_t nLayerWidth = 0;
    std::int32_t nLayerHeight = 0;
    std::int32_t nBpp = 24;
    std::int32_t nBitsSize = 0;
    std::int32_t nRowSize = 0;
    std::int32_t nTextBytes = 0;
    COLORREF clrText = 0;  // the layer's 4 bytes, unchanged
    std::int32_t nTextX = 0;
    std::int32_t nTextY = 0;
    std::int32_t nDataSize = 0;
    std::int32_t nPlaneSize = 0;
    ImageInfo EngineInfo;
    std::uint8_t nLayer = 0;
    std::uint8_t nAction = kUndoPixels;
    std::uint8_t nLayerKind = 0;
    std::int32_t nLayerX = 0;
    std::int32_t nLayerY = 0;
    std::int32_t nOrgX = 0;
    std::int32_t nOrgY = 0;
    std::int16_t nPrev = -1;
    std::int16_t nNext = -1;
    std::int32_t ToolState[kToolStateSize] = {};
    RectI rcView;
    RectI rcFrame{-1, -1, -1, -1};
    float fZoom = 1.0f;
    std::uint8_t bEffect = 0;
    std::uint8_t nShadowSize = 0;
    COLORREF clrShadow = 0;  // the layer's 4 bytes, unchanged
    std::int32_t bShadowKnockout = 0;
    std::vector<RGBQUAD> Palette;  // copy of the canvas palette (nPalColors entries), or empty
    std::int32_t nSelW = -1;
    std::int32_t nSelH = -1;
    std::int32_t nSelX = -1;
    std::int32_t nSelY = -1;
    std::uint8_t bSelection = 0;
    UndoLayerOrder Order[kMaxLayers];
    std::int16_t nHead = -1;
    double dRotateAngle = 0.0;
    std::int32_t nNewW = 0;
    std::int32_t nNewH = 0;
    PointI ptLayer[kMaxLayers] = {};
    std::int32_t nHeights[kMaxLayers] = {};
    std::int32_t nWidths[kMaxLayers] = {};
    std::int32_t nPlaneSizes[kMaxLayers] = {};
    std::int32_t nBitsSizes[kMaxLayers] = {};
    std::int32_t nRowSizes[kMaxLayers] = {};
    std::uint8_t nKinds[kMaxLayers] = {};
    std::int32_t nTextSizes[kMaxLayers] = {};
    COLORREF clrTexts[kMaxLayers] = {};
    PointI ptTexts[kMaxLayers] = {};
    std::uint8_t nTransparencies[kMaxLayers] = {};

    // The whole state the record stands for, so that undo and redo can give it back exactly: the canvas
    // header as stored, the current layer, every slot's stored fields (buffer pointers unused) and, for
    // every slot, the level of the layer file that holds its pixels at this state (-1: none, or its
    // file could not be written) and the selection-mask bytes that file holds.
    std::array<std::uint8_t, kStoredCanvasHeaderSize> CanvasHeader = {};
    std::int32_t nCurLayer = -1;
    LayerRecord Slots[kMaxLayers];
    std::int8_t FileLevel[kMaxLayers] = {};
    std::int32_t FileMaskBytes[kMaxLayers] = {};
};
