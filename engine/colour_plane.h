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

// PaintDab(x, y, colour, 1, table, layer, true, 0) for layers whose rows WorkRowsUsable allows, written
// directly: nothing at an unselected pixel; else the colour (the nearest palette entry on an indexed canvas,
// full coverage on a text layer) and the layer's own transparency (full on a text layer) in the work
// image. The caller sets bPainted and bPlaneChanged when Painted() says so.
class SelectedDabWriter {
  public:
    SelectedDabWriter(LayerTable& table, int layer) : m_table(table), m_r(table.rec[layer]) {
        m_text = m_r.nKind == kLayerText;
        m_indexed = !m_text && table.nPalColors != 0;
        m_measure = m_r.nKind == kLayerMeasure && table.pVecTouched;
    }
    void Dab(int x, int y, QuadColor colour) {
        const LayerTable& t = m_table;
        if (!t.pSelMask || x < 0 || y < 0 || x >= t.nSelW || y >= t.nSelH ||
            t.pSelMask[static_cast<std::size_t>(y) * t.nSelW + x] == 0)
            return;
        m_painted = true;
        const std::size_t plane = static_cast<std::size_t>(y) * m_r.nWidth + x;
        std::uint8_t* row = m_table.pWorkBits + static_cast<std::size_t>(y) * m_r.nRowSize;
        int trans = m_r.pTrans[plane];
        if (m_text) {
            row[x] = 255;
            trans = 255;
        } else if (m_indexed) {
            if (!m_haveLast || colour != m_lastColour) {
                m_lastColour = colour;
                m_lastIndex = Plaxon::NearestCanvasPaletteIndex(m_table, colour);
                m_haveLast = true;
            }
            SetBufferPixelIndex(m_table.pWorkBits, m_table.nBpp, m_r.nRowSize, x, y, m_lastIndex);
        } else {
            std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
            p[0] = static_cast<std::uint8_t>(QuadBlue(colour));
            p[1] = static_cast<std::uint8_t>(QuadGreen(colour));
            p[2] = static_cast<std::uint8_t>(QuadRed(colour));
        }
        m_table.pWorkTrans[plane] = static_cast<std::uint8_t>(trans);
        if (m_measure && static_cast<std::int64_t>(plane) < m_table.nVecPlaneBytes)
            m_table.pVecTouched[plane] = trans != 0 ? 1 : 0;
    }
    // Marks the layer painted (and a base-image layer's plane changed) when any dab landed.
    void Finish() {
        if (!m_painted) return;
        m_r.bPainted = 1;
        if (m_r.nKind == kLayerImage) m_table.bPlaneChanged = 1;
    }

  private:
    LayerTable& m_table;
    LayerRecord& m_r;
    bool m_text = false;
    bool m_indexed = false;
    bool m_measure = false;
    bool m_painted = false;
    bool m_haveLast = false;
    QuadColor m_lastColour = 0;
    int m_lastIndex = 0;
};
