// The grid and the selection outline (marching ants) drawn over the composed display picture.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/compose_maps.h"
#include "engine/plaxon.h"

namespace {

std::uint32_t OpaqueFromColorRef(COLORREF c) {
    return static_cast<std::uint32_t>(GetBValue(c)) | (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
           (static_cast<std::uint32_t>(GetRValue(c)) << 16) | 0xFF000000u;
}

// The second dash colour: the complement of each channel, except that a channel whose complement is
// within 30 of itself (mid greys) becomes 0 so the two colours still differ.
std::uint32_t ComplementFromColorRef(COLORREF c) {
    auto comp = [](int v) {
        const int k = 255 - v;
        return std::abs(k - v) <= 30 ? 0 : k;
    };
    return static_cast<std::uint32_t>(comp(GetBValue(c))) |
           (static_cast<std::uint32_t>(comp(GetGValue(c))) << 8) |
           (static_cast<std::uint32_t>(comp(GetRValue(c))) << 16) | 0xFF000000u;
}

// The current layer's selection mask as the display maps show it: the mask value under each screen pixel
// of the scaled canvas (0 where the layer does not reach). This is what composing the layer with the mask
// in place of its transparency leaves in the fourth byte.
class ComposeMaskLayer {
  public:
    ComposeMaskLayer(const LayerTable& table, const LayerRecord* r, const DisplayMaps& maps)
        : m_table(table), m_rec(r), m_maps(maps) {}

    // Layer column under a screen column, -1 outside the layer.
    int LayerColumn(int xs) const {
        if (!m_rec) return -1;
        const int lx = m_maps.CanvasColumn(xs) - m_rec->x;
        return (lx >= 0 && lx < m_rec->nWidth) ? lx : -1;
    }
    int LayerRow(int ys) const {
        if (!m_rec) return -1;
        const int ly = m_maps.CanvasRowOfScreenRow(ys) + m_rec->y;
        return (ly >= 0 && ly < m_rec->nHeight) ? ly : -1;
    }
    int Value(int lx, int ly) const {
        if (lx < 0 || ly < 0) return 0;
        return Plaxon::IsSelected(m_table, lx, ly);
    }

  private:
    const LayerTable& m_table;
    const LayerRecord* m_rec;
    const DisplayMaps& m_maps;
};

// The overlay value of a screen pixel: 2 outline, 5 second-colour line, 1 shaded, 0 nothing.
struct OverlayRule {
    int mode;
    bool shade;
    RectI full;

    // h: the mask value here, right: the one to the right, above: the one of the next buffer row; a
    // neighbour outside the scaled canvas is passed as h.
    int Classify(int h, int right, int above, bool border) const {
        if (mode == 2 || mode == 5) return (h == 2 || h == 5) ? h : 0;
        const int hv = h == 2 ? 0 : h;
        const int rv = right == 2 ? 0 : right;
        const int av = above == 2 ? 0 : above;
        if ((h == 1 && border) || hv != rv || hv != av) return 2;
        // Selected cells inside the selection stay clear; only unselected ones are shaded.
        if (shade) return h == 1 ? 0 : 1;
        return 0;
    }
};

// Marching-ants parameters: dash length L, its half and the band of rows d that swaps the colours.
struct AntRule {
    int mode;
    int length;
    int half;
    int band;
    explicit AntRule(int m) : mode(m), length(m == 5 ? 1 : 5), half(length / 2), band(m == 5 ? 0 : 3) {}
    // The counter comes back to 0 after this many advancing pixels.
    int Period() const { return 3 * half + 2; }
    bool Advances(int v) const { return v == 2 || (mode == 5 && v == 5); }
    bool Resets(int v) const { return v != 1 && !Advances(v); }
    // One step of the run counter for an advancing value; true when the pixel is painted.
    bool Step(int& counter) const {
        if (counter > half) {
            counter = -2 * half;
            return false;
        }
        ++counter;
        return counter >= 0;
    }
};

// Marks of the finished picture.
enum : std::uint8_t {
    kMarkNone = 0,
    kMarkShade = 1,
    kMarkSecond = 5,
    kMarkComplement = 11,
    kMarkOutline = 12
};

// Runs the dashes over one overlay row from the given counter and colours the picture row.
void MarchAnts(const AntRule& ants, const std::uint8_t* overlay, int width, int counter, int fullRow,
               bool blink, std::uint32_t* pixels, std::uint32_t outline, std::uint32_t complement,
               std::uint32_t second) {
    const bool firstColour = ((fullRow % ants.length) < ants.band) != blink;
    for (int i = 0; i < width; ++i) {
        const int v = overlay[i];
        std::uint8_t mark = kMarkNone;
        if (v == 1) {
            mark = kMarkShade;
        } else if (ants.Advances(v)) {
            if (ants.Step(counter)) {
                mark = (ants.mode == 5 || firstColour) ? kMarkOutline : kMarkComplement;
            } else if (ants.mode == 5 && v == 5) {
                mark = kMarkSecond;
            }
        } else {
            counter = 0;
        }
        switch (mark) {
            case kMarkOutline:
                pixels[i] = outline;
                break;
            case kMarkComplement:
                pixels[i] = complement;
                break;
            case kMarkSecond:
                pixels[i] = second;
                break;
            case kMarkShade: {
                const std::uint32_t b = pixels[i] & 0xFFu;
                pixels[i] = (pixels[i] & 0xFF000000u) | b | (b << 8) | (b << 16);
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

void Plaxon::DrawGrid(int offX, int offY, int scaledW, int scaledH, const RectI& destRect,
                      std::uint32_t* bits, COLORREF colour, int gap) {
    if (gap < 1 || !bits || destRect.IsEmpty()) return;
    const RectI full{offX, offY, offX + scaledW, offY + scaledH};
    const int w = destRect.Width();
    const int h = destRect.Height();
    const std::uint32_t px = OpaqueFromColorRef(colour);
    // Rows counted from the bottom of the scaled canvas, columns from its left edge, both starting at the
    // canvas offset modulo the gap; only the part inside destRect is drawn.
    const int rowPhase = ((full.top % gap) + gap) % gap;
    const int colPhase = ((full.left % gap) + gap) % gap;
    const int firstCol = destRect.left - full.left;  // column of the scaled canvas at buffer column 0
    int startCol = colPhase;
    if (firstCol > startCol) startCol += ((firstCol - startCol + gap - 1) / gap) * gap;
    for (int row = 0; row < h; ++row) {
        const int ys = destRect.bottom - 1 - row;
        const int fromBottom = full.bottom - 1 - ys;
        std::uint32_t* line = bits + static_cast<std::size_t>(row) * static_cast<std::size_t>(w);
        if (fromBottom >= rowPhase && (fromBottom - rowPhase) % gap == 0) {
            for (int i = 0; i < w; ++i) line[i] = px;
            continue;
        }
        for (int c = startCol; c - firstCol < w; c += gap) line[c - firstCol] = px;
    }
}

void Plaxon::DrawSelectionOutline(const LayerTable& table, int outlineMode, std::uint32_t* bits,
                                  int blinkPhase, int rebuild, int currentLayer, float zoomX, float zoomY,
                                  int offX, int offY, int scaledW, int scaledH, const RectI& destRect,
                                  COLORREF outlineColour, COLORREF secondOutlineColour, int shadeUnselected) {
    if (!bits || destRect.IsEmpty() || table.nWidth <= 0 || table.nHeight <= 0) return;
    if (!(zoomX > 0.0f) || !(zoomY > 0.0f)) return;
    const RectI full{offX, offY, offX + scaledW, offY + scaledH};
    const int w = destRect.Width();
    const int h = destRect.Height();
    const AntRule ants(outlineMode);
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);

    const bool stale = !OutlineOverlay || rebuild || nOverlayWidth != w || nOverlayHeight != h ||
                       rcOverlayDest != destRect || rcOverlayCanvas != full;
    if (stale) {
        delete[] OutlineOverlay;
        OutlineOverlay = new (std::nothrow) std::uint8_t[count];
        try {
            OverlayRowStart.assign(static_cast<std::size_t>(h), 0);
        } catch (const std::bad_alloc&) {
            delete[] OutlineOverlay;
            OutlineOverlay = nullptr;
        }
        if (!OutlineOverlay) {
            nOverlayWidth = nOverlayHeight = -1;
            return;
        }
        nOverlayWidth = w;
        nOverlayHeight = h;
        rcOverlayDest = destRect;
        rcOverlayCanvas = full;

        const DisplayMaps maps(table.nWidth, table.nHeight, offX, offY, zoomX, zoomY);
        const ComposeMaskLayer mask(table, LayerAt(table, currentLayer), maps);
        const OverlayRule rule{outlineMode, shadeUnselected != 0, full};
        // Layer columns from the scaled canvas's left edge to one past destRect (the right neighbours);
        // the part left of destRect is needed only to carry the dash counter into it.
        const int spanLeft = full.left;
        const int spanRight = std::min(full.right, destRect.right + 1);
        std::vector<int> cols(static_cast<std::size_t>(spanRight - spanLeft));
        for (int xs = spanLeft; xs < spanRight; ++xs)
            cols[static_cast<std::size_t>(xs - spanLeft)] = mask.LayerColumn(xs);
        auto overlayAt = [&](int xs, int ys, int lyHere, int lyAbove) {
            const int lx = cols[static_cast<std::size_t>(xs - spanLeft)];
            const int hv = mask.Value(lx, lyHere);
            const int right = xs + 1 < full.right
                                  ? mask.Value(cols[static_cast<std::size_t>(xs + 1 - spanLeft)], lyHere)
                                  : hv;
            const int above = ys - 1 >= full.top ? mask.Value(lx, lyAbove) : hv;
            const bool border =
                xs == full.left || xs == full.right - 1 || ys == full.top || ys == full.bottom - 1;
            return rule.Classify(hv, right, above, border);
        };
        for (int row = 0; row < h; ++row) {
            const int ys = destRect.bottom - 1 - row;
            const int lyHere = mask.LayerRow(ys);
            const int lyAbove = ys - 1 >= full.top ? mask.LayerRow(ys - 1) : -1;
            std::uint8_t* line = OutlineOverlay + static_cast<std::size_t>(row) * static_cast<std::size_t>(w);
            for (int i = 0; i < w; ++i)
                line[i] = static_cast<std::uint8_t>(overlayAt(destRect.left + i, ys, lyHere, lyAbove));
            // The dash counter at destRect's left edge: the advancing pixels since the last reset to its
            // left.
            int advances = 0;
            int xs = destRect.left - 1;
            for (; xs >= full.left; --xs) {
                const int v = overlayAt(xs, ys, lyHere, lyAbove);
                if (ants.Resets(v)) break;
                if (ants.Advances(v)) ++advances;
            }
            int counter = 0;
            for (int k = advances % ants.Period(); k > 0; --k) ants.Step(counter);
            OverlayRowStart[static_cast<std::size_t>(row)] = counter;
        }
    }

    const std::uint32_t outline = OpaqueFromColorRef(outlineColour);
    const std::uint32_t complement = ComplementFromColorRef(outlineColour);
    const std::uint32_t second = OpaqueFromColorRef(secondOutlineColour);
    for (int row = 0; row < h; ++row) {
        const int fullRow = full.bottom - 1 - (destRect.bottom - 1 - row);
        MarchAnts(ants, OutlineOverlay + static_cast<std::size_t>(row) * static_cast<std::size_t>(w), w,
                  OverlayRowStart[static_cast<std::size_t>(row)], fullRow, blinkPhase != 0,
                  bits + static_cast<std::size_t>(row) * static_cast<std::size_t>(w), outline, complement,
                  second);
    }
}
