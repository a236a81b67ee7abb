// The soft round brush and the spray's disc stamp: each stamp is built ring by ring on the 50 x 50 cell
// map, then a pass closes the one-cell holes the rings leave between them. On a complete true-colour
// layer the cells are painted on raw rows; every other layer goes through the layer accessors, with the
// same results.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/plaxon.h"
#include "engine/ring_points.h"
#include "platform/core/rand15.h"

namespace {

// The brush colour mixed with what is there: h is the share of the existing colour that survives.
inline int MixChannel(int t, int p, float h) {
    return t - static_cast<int>(h * static_cast<float>(t - p));
}

inline std::uint8_t Byte(int v) {
    return static_cast<std::uint8_t>(v);
}

}  // namespace

bool Plaxon::PaintSurface::Make(LayerTable& table, int layer, QuadColor outsideColour, PaintSurface& out) {
    if (layer < 0 || layer >= kMaxLayers) return false;
    LayerRecord& r = table.rec[layer];
    if (table.nPalColors != 0 || table.nBpp < 24 || r.nKind == kLayerText || !r.pBits || !r.pTrans ||
        !table.pWorkBits || !table.pWorkTrans || r.nWidth <= 0 || r.nHeight <= 0 ||
        r.nRowSize < 3 * static_cast<std::int64_t>(r.nWidth) ||
        static_cast<std::int64_t>(r.nRowSize) * r.nHeight > r.nBitsSize || r.nBitsSize > table.nWorkSize ||
        static_cast<std::int64_t>(r.nWidth) * r.nHeight > r.nPlaneSize)
        return false;
    out.table = &table;
    out.rec = &r;
    out.w = r.nWidth;
    out.h = r.nHeight;
    out.rowSize = static_cast<std::size_t>(r.nRowSize);
    MarkLayerWritten(r);
    out.bits = r.pBits;
    out.trans = r.pTrans;
    out.workBits = table.pWorkBits;
    out.workTrans = table.pWorkTrans;
    out.sel = table.pSelMask;
    out.selW = std::max(0, table.nSelW);
    out.selH = std::max(0, table.nSelH);
    out.outside = outsideColour;
    return true;
}

void Plaxon::ClearCellMap(int x, int y, int r) {
    for (int i = 0; i < 2 * r; ++i) std::memset(PaintCellMap[i], 0, static_cast<std::size_t>(2 * r));
    nCellOrgX = x - r;
    nCellOrgY = y - r;
}

bool Plaxon::BrushCell(const PaintSurface* s, int erase, int x, int y, QuadColor colour, float fraction,
                       LayerTable& table, int layer, int blend) {
    // One draw per cell, whatever happens to the cell, so a stroke replays from a reset generator.
    const float u = static_cast<float>(EngineRand().Next()) / static_cast<float>(Rand15::kMax);
    float h = fraction + 0.1f * u - 0.2f;
    if (h < 0.0f) h = 0.0f;

    const std::int64_t ci = static_cast<std::int64_t>(x) - nCellOrgX;
    const std::int64_t cj = static_cast<std::int64_t>(y) - nCellOrgY;
    if (ci >= 0 && ci < 50 && cj >= 0 && cj < 50) PaintCellMap[ci][cj] = 1;

    const LayerRecord* rec = LayerAt(table, layer);
    if (!rec || !IsInsideRecord(*rec, x, y)) return true;

    // Erasing never gives back opacity an earlier stamp of the same stroke removed: the lower of what
    // the work image holds and the stamp's limit is kept.
    if (erase == 1) {
        if (s) {
            if (!s->Selected(x, y)) return false;
            const std::size_t i = s->Index(x, y);
            s->PutWorkTrans(i, blend == 1 ? std::min<int>(s->workTrans[i], static_cast<int>(h * 255.0f)) : 0);
            return false;
        }
        const int value =
            blend == 1 ? std::min(GetWorkTrans(table, layer, x, y), static_cast<int>(h * 255.0f)) : 0;
        SetWorkTrans(table, layer, x, y, value, true);
        return false;
    }

    // A filter's mask is honoured only on the layer it was built for.
    const std::size_t index = PlaneIndex(*rec, x, y);
    if (bMaskedPaint == 1 && WorkMask != nullptr &&
        nWorkMaskSize == static_cast<std::size_t>(rec->nWidth) * static_cast<std::size_t>(rec->nHeight) &&
        WorkMask[index] == 1)
        return false;

    if (s) {
        if (!s->Selected(x, y)) return false;
        std::uint8_t* p = s->WorkPixel(x, y);
        if (blend == 1 && s->trans[index] != 0) {
            p[0] = Byte(MixChannel(QuadBlue(colour), p[0], h));
            p[1] = Byte(MixChannel(QuadGreen(colour), p[1], h));
            p[2] = Byte(MixChannel(QuadRed(colour), p[2], h));
        } else {
            p[0] = Byte(QuadBlue(colour));
            p[1] = Byte(QuadGreen(colour));
            p[2] = Byte(QuadRed(colour));
        }
        s->PutWorkTrans(index, 255);
        return false;
    }
    QuadColor out = colour;
    if (blend == 1) {
        QuadColor p = GetWorkPixelColor(table, layer, x, y);
        if (GetLayerTrans(table, layer, x, y) == 0) p = colour;
        out = MakeQuad(MixChannel(QuadBlue(colour), QuadBlue(p), h),
                       MixChannel(QuadGreen(colour), QuadGreen(p), h),
                       MixChannel(QuadRed(colour), QuadRed(p), h));
    }
    PaintDab(x, y, out, 1, table, layer, true, 0);
    SetWorkTrans(table, layer, x, y, 255, true);
    return false;
}

bool Plaxon::PaintBrushCell(int erase, int x, int y, COLORREF colour, float fraction, LayerTable& table,
                            int layer, int blend) {
    PaintSurface s;
    const bool raw = PaintSurface::Make(table, layer, Info.clrBkgnd, s);
    return BrushCell(raw ? &s : nullptr, erase, x, y, ColorRefToQuad(colour), fraction, table, layer, blend);
}

bool Plaxon::BrushRing(const PaintSurface* s, int erase, int cx, int cy, int d, float stampRadius,
                       QuadColor colour, LayerTable& table, int layer, int blend) {
    const float fraction = static_cast<float>(d) / stampRadius;
    bool inside = true;
    ForEachRingPoint(cx, cy, d, [&](int x, int y) {
        if (BrushCell(s, erase, x, y, colour, fraction, table, layer, blend)) {
            inside = false;
            return false;
        }
        return true;
    });
    return inside;
}

bool Plaxon::PaintBrushRing(int erase, int cx, int cy, int d, float stampRadius, COLORREF colour,
                            LayerTable& table, int layer, int blend) {
    PaintSurface s;
    const bool raw = PaintSurface::Make(table, layer, Info.clrBkgnd, s);
    return BrushRing(raw ? &s : nullptr, erase, cx, cy, d, stampRadius, ColorRefToQuad(colour), table, layer,
                     blend);
}

void Plaxon::FillStampGaps(const PaintSurface* s, int erase, int r, LayerTable& table, int layer) {
    for (int j = 0; j < 2 * r; ++j) {
        for (int k = 2; k <= 2 * r - 2; ++k) {
            if (PaintCellMap[j][k] != 0 || PaintCellMap[j][k - 1] != 1 || PaintCellMap[j][k + 1] != 1)
                continue;
            const int px = nCellOrgX + j;
            const int py = nCellOrgY + k;
            // A painted gap on the layer's bottom row has no pixel below it to copy: the colour read
            // outside the layer (the background) would draw a line of it along the rim.
            const bool below = IsInsideLayer(table, layer, px, py - 1);
            if (erase != 1 && !below) continue;
            if (s) {
                if (!s->Inside(px, py) || !s->Selected(px, py)) continue;
                const std::size_t i = s->Index(px, py);
                const int a = below ? s->workTrans[s->Index(px, py - 1)] : 0;
                if (erase == 1) {
                    s->PutWorkTrans(i, std::min<int>(s->workTrans[i], a));
                    continue;
                }
                std::memcpy(s->WorkPixel(px, py), s->WorkPixel(px, py - 1), 3);
                s->PutWorkTrans(i, a);
                continue;
            }
            if (erase == 1) {
                // The eraser closes a hole with the lower opacity and leaves the colour alone.
                const int lower = GetWorkTrans(table, layer, px, py - 1);
                SetWorkTrans(table, layer, px, py, std::min(GetWorkTrans(table, layer, px, py), lower), true);
                continue;
            }
            const QuadColor c = GetWorkPixelColor(table, layer, px, py - 1);
            const int a = GetWorkTrans(table, layer, px, py - 1);
            PaintDab(px, py, c, 1, table, layer, true, 0);
            SetWorkTrans(table, layer, px, py, a, true);
        }
    }
}

void Plaxon::PaintSoftStamp(int erase, int x, int y, COLORREF colour, int radius, LayerTable& table,
                            int layer, int blend) {
    if (radius <= 0) return;
    const QuadColor quad = ColorRefToQuad(colour);
    if (radius == 1) {
        if (erase) {
            FillSelectedSquare(x, y, 0, 1, table, layer);
        } else {
            PaintDab(x, y, quad, 1, table, layer, true, 0);
            SetWorkTrans(table, layer, x, y, 255, true);
        }
        return;
    }
    const int r = std::min(radius, kMaxStampRadius);
    PaintSurface surface;
    const PaintSurface* s = PaintSurface::Make(table, layer, Info.clrBkgnd, surface) ? &surface : nullptr;
    ClearCellMap(x, y, r);
    for (int d = 1; d < r; ++d) {
        if (!BrushRing(s, erase, x, y, d, static_cast<float>(r), quad, table, layer, blend)) break;
    }
    FillStampGaps(s, erase, r, table, layer);
}

void Plaxon::PaintSoftBrush(int erase, int x, int y, COLORREF colour, int radius, LayerTable& table,
                            int layer, int blend) {
    PaintSoftStamp(erase, x, y, colour, radius, table, layer, blend);
}

void Plaxon::PaintDiscStamp(int x, int y, COLORREF colour, int radius, LayerTable& table, int layer) {
    if (radius <= 0) return;
    const int r = std::min(radius, kMaxStampRadius);
    ClearCellMap(x, y, r);

    // A fresh, all-clear mask of the layer's size; the one of the previous step is reused when it fits.
    const LayerRecord* rec = LayerAt(table, layer);
    const std::size_t plane =
        rec && rec->nWidth > 0 && rec->nHeight > 0
            ? static_cast<std::size_t>(rec->nWidth) * static_cast<std::size_t>(rec->nHeight)
            : 0;
    if (WorkMask != nullptr && nWorkMaskSize == plane && plane > 0) {
        std::memset(WorkMask, 0, plane);
    } else {
        delete[] WorkMask;
        WorkMask = nullptr;
        nWorkMaskSize = 0;
        if (plane > 0) {
            WorkMask = new (std::nothrow) std::uint8_t[plane]();
            if (WorkMask != nullptr) nWorkMaskSize = plane;
        }
    }

    PaintSurface surface;
    const PaintSurface* s = PaintSurface::Make(table, layer, Info.clrBkgnd, surface) ? &surface : nullptr;
    const QuadColor quad = ColorRefToQuad(colour);
    for (int d = 1; d < r; ++d) {
        if (!BrushRing(s, 0, x, y, d, static_cast<float>(r), quad, table, layer, 1)) break;
    }
    FillStampGaps(s, 0, r, table, layer);
}
