// The soft round brush and the spray's disc stamp: each stamp is built ring by ring on the 50 x 50 cell
// map, then a pass closes the one-cell holes the rings leave between them.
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

}  // namespace

void Plaxon::ClearCellMap(int x, int y, int r) {
    for (int i = 0; i < 2 * r; ++i) std::memset(PaintCellMap[i], 0, static_cast<std::size_t>(2 * r));
    nCellOrgX = x - r;
    nCellOrgY = y - r;
}

bool Plaxon::PaintBrushCell(int erase, int x, int y, COLORREF colour, float fraction, LayerTable& table,
                            int layer, int blend) {
    // One draw per cell, whatever happens to the cell, so a stroke replays from a reset generator.
    const float u = static_cast<float>(EngineRand().Next()) / static_cast<float>(Rand15::kMax);
    float h = fraction + 0.1f * u - 0.2f;
    if (h < 0.0f) h = 0.0f;

    const int ci = x - nCellOrgX;
    const int cj = y - nCellOrgY;
    if (ci >= 0 && ci < 50 && cj >= 0 && cj < 50) PaintCellMap[ci][cj] = 1;

    if (!IsInsideLayer(table, layer, x, y)) return true;

    if (erase == 1) {
        // Erasing never gives back opacity an earlier stamp of the same stroke removed: the lower of what
        // the work image holds and the stamp's limit is kept.
        int value = 0;
        if (blend == 1) value = std::min(GetWorkTrans(table, layer, x, y), static_cast<int>(h * 255.0f));
        SetWorkTrans(table, layer, x, y, value, 1);
        return false;
    }

    const LayerRecord& rec = table.rec[layer];
    if (bMaskedPaint == 1 && WorkMask != nullptr && rec.nWidth > 0 && rec.nHeight > 0 &&
        nWorkMaskSize == static_cast<std::size_t>(rec.nWidth) * static_cast<std::size_t>(rec.nHeight) &&
        WorkMask[static_cast<std::size_t>(y) * static_cast<std::size_t>(rec.nWidth) +
                 static_cast<std::size_t>(x)] == 1)
        return false;

    const QuadColor t = ColorRefToQuad(colour);
    QuadColor out = t;
    if (blend == 1) {
        QuadColor p = GetWorkPixelColor(table, layer, x, y);
        if (GetLayerTrans(table, layer, x, y) == 0) p = t;
        out = MakeQuad(MixChannel(QuadBlue(t), QuadBlue(p), h), MixChannel(QuadGreen(t), QuadGreen(p), h),
                       MixChannel(QuadRed(t), QuadRed(p), h));
    }
    PaintDab(x, y, out, 1, table, layer, 1, 0);
    SetWorkTrans(table, layer, x, y, 255, 1);
    return false;
}

bool Plaxon::PaintBrushRing(int erase, int cx, int cy, int d, float stampRadius, COLORREF colour,
                            LayerTable& table, int layer, int blend) {
    const float fraction = static_cast<float>(d) / stampRadius;
    bool inside = true;
    ForEachRingPoint(cx, cy, d, [&](int x, int y) {
        if (PaintBrushCell(erase, x, y, colour, fraction, table, layer, blend)) {
            inside = false;
            return false;
        }
        return true;
    });
    return inside;
}

void Plaxon::FillStampGaps(int erase, int r, LayerTable& table, int layer) {
    for (int j = 0; j < 2 * r; ++j) {
        for (int k = 2; k <= 2 * r - 2; ++k) {
            if (PaintCellMap[j][k] != 0 || PaintCellMap[j][k - 1] != 1 || PaintCellMap[j][k + 1] != 1)
                continue;
            const int px = nCellOrgX + j;
            const int py = nCellOrgY + k;
            if (erase == 1) {
                // The eraser closes a hole with the lower opacity and leaves the colour alone.
                const int below = GetWorkTrans(table, layer, px, py - 1);
                SetWorkTrans(table, layer, px, py, std::min(GetWorkTrans(table, layer, px, py), below), 1);
                continue;
            }
            const QuadColor c = GetWorkPixelColor(table, layer, px, py - 1);
            const int a = GetWorkTrans(table, layer, px, py - 1);
            PaintDab(px, py, c, 1, table, layer, 1, 0);
            SetWorkTrans(table, layer, px, py, a, 1);
        }
    }
}

void Plaxon::PaintSoftStamp(int erase, int x, int y, COLORREF colour, int radius, LayerTable& table,
                            int layer, int blend) {
    if (radius <= 0) return;
    if (radius == 1) {
        if (erase) {
            FillSelectedSquare(x, y, 0, 1, table, layer);
        } else {
            PaintDab(x, y, ColorRefToQuad(colour), 1, table, layer, 1, 0);
            SetWorkTrans(table, layer, x, y, 255, 1);
        }
        return;
    }
    const int r = std::min(radius, kMaxStampRadius);
    ClearCellMap(x, y, r);
    for (int d = 1; d < r; ++d) {
        if (!PaintBrushRing(erase, x, y, d, static_cast<float>(r), colour, table, layer, blend)) break;
    }
    FillStampGaps(erase, r, table, layer);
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
    const LayerRecord& rec = table.rec[layer];
    const std::size_t plane = rec.nWidth > 0 && rec.nHeight > 0 ? static_cast<std::size_t>(rec.nWidth) *
                                                                      static_cast<std::size_t>(rec.nHeight)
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

    for (int d = 1; d < r; ++d) {
        if (!PaintBrushRing(0, x, y, d, static_cast<float>(r), colour, table, layer, 1)) break;
    }
    FillStampGaps(0, r, table, layer);
}
