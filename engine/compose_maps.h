// Helpers shared by the compositor's files: the screen-to-canvas maps of the display and the checks that
// let row kernels address a layer's buffers without per-pixel bounds checks.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/blend_modes.h"
#include "engine/image_info.h"
#include "engine/layer_table.h"

// Which canvas pixel lies under a screen pixel at a zoom, the canvas's top-left corner being at screen
// (offX, offY). Columns: floor((x - offX) / zoom); rows (storage order, row 0 at the bottom):
// trunc(canvas height - v / zoom) with v = screen row + 1 - offY. Both multiply by 1 / zoom in single
// precision and clamp to the canvas.
class DisplayMaps {
  public:
    DisplayMaps(int canvasWidth, int canvasHeight, int offX, int offY, float zoomX, float zoomY)
        : m_width(canvasWidth),
          m_height(canvasHeight),
          m_offX(offX),
          m_offY(offY),
          m_invX(1.0f / zoomX),
          m_invY(1.0f / zoomY) {}

    int CanvasColumn(int screenX) const {
        const float f = std::floor(static_cast<float>(screenX - m_offX) * m_invX);
        if (!(f > 0.0f)) return 0;
        if (f >= static_cast<float>(m_width)) return m_width - 1;
        return static_cast<int>(f);
    }
    // Row `row` of a bottom-up buffer whose bottom edge is the screen row destBottom (exclusive).
    int CanvasRowOfBufferRow(int destBottom, int row) const { return RowOfV(destBottom - m_offY - row); }
    int CanvasRowOfScreenRow(int screenY) const { return RowOfV(screenY + 1 - m_offY); }

  private:
    int RowOfV(int v) const {
        const float f = std::trunc(static_cast<float>(m_height) - static_cast<float>(v) * m_invY);
        if (!(f > 0.0f)) return 0;
        if (f >= static_cast<float>(m_height)) return m_height - 1;
        return static_cast<int>(f);
    }
    int m_width;
    int m_height;
    int m_offX;
    int m_offY;
    float m_invX;
    float m_invY;
};

// True when the record's buffers are present and as large as its geometry says (records come from files).
inline bool LayerBuffersUsable(const LayerTable& table, const LayerRecord& r) {
    if (!r.pBits || !r.pTrans || r.nWidth <= 0 || r.nHeight <= 0 || r.nRowSize <= 0) return false;
    std::int64_t minRow = 0;
    if (r.nKind == kLayerText) {
        minRow = r.nWidth;
    } else if (table.nPalColors != 0) {
        if (table.nBpp != 1 && table.nBpp != 4 && table.nBpp != 8) return false;
        minRow = (static_cast<std::int64_t>(table.nBpp) * r.nWidth + 7) / 8;
    } else {
        minRow = 3 * static_cast<std::int64_t>(r.nWidth);
    }
    if (r.nRowSize < minRow) return false;
    if (static_cast<std::int64_t>(r.nRowSize) * r.nHeight > r.nBitsSize) return false;
    if (static_cast<std::int64_t>(r.nWidth) * r.nHeight > r.nPlaneSize) return false;
    return true;
}

// The row kernel's description of a layer: where its colour comes from, its blend mode and opacity.
inline SpanStyle MakeSpanStyle(const LayerTable& table, const LayerRecord& r, bool black, bool base) {
    SpanStyle s;
    if (r.nKind == kLayerText) {
        // Text layers show their own colour on every canvas.
        s.source = SpanSource::kSolid;
        s.solid = r.clrText;
    } else if (table.nPalColors != 0) {
        s.source = SpanSource::kIndexed;
        s.bpp = table.nBpp;
        s.palette = table.pPalette;
        s.paletteCount = table.pPalette ? (table.nPalColors < 256 ? table.nPalColors : 256) : 0;
    }
    s.black = black;
    s.base = base;
    s.mode = r.nBlend;
    FillSpanOpacity(s, r.nTransparency);
    return s;
}
