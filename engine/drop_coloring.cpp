// Drop colouring: round drops that mix the drop colour with what lies under it.
#include "engine/filter_common.h"
#include "engine/ring_points.h"

using namespace filters;

bool Plaxon::PaintDropPoint(LayerTable& table, int layer, int px, int py, QuadColor colour) {
    const int p = px - nCellOrgX, q = py - nCellOrgY;
    if (p >= 0 && q >= 0 && p < 50 && q < 50) PaintCellMap[q][p] = 1;
    if (!IsInsideLayer(table, layer, px, py)) return false;
    if (table.nPalColors != 0) {
        SetWorkPixelIndex(table, layer, px, py, NearestCanvasPaletteIndex(table, colour));
        SetWorkTrans(table, layer, px, py, 255, true);
        return true;
    }
    const int t = GetLayerTrans(table, layer, px, py);
    const QuadColor base = t == 255 ? GetLayerPixelColor(table, layer, px, py) : colour;
    const QuadColor mixed =
        MakeQuad((QuadBlue(colour) + QuadBlue(base)) >> 1, (QuadGreen(colour) + QuadGreen(base)) >> 1,
                 (QuadRed(colour) + QuadRed(base)) >> 1);
    if (t != 0) {
        PaintDab(px, py, mixed, 1, table, layer, true, 0);
        SetWorkTrans(table, layer, px, py, 255, true);
    }
    return true;
}

bool Plaxon::PaintDropRing(LayerTable& table, int layer, int x, int y, int i, QuadColor colour) {
    bool inside = true;
    ForEachRingPoint(x, y, i, [&](int px, int py) {
        inside = PaintDropPoint(table, layer, px, py, colour);
        return inside;
    });
    return inside;
}

void Plaxon::PaintDrop(LayerTable& table, int layer, int x, int y, QuadColor colour, int r) {
    if (r == 1) {
        if (GetLayerTrans(table, layer, x, y) != 0) PaintDab(x, y, colour, 1, table, layer, true, 0);
        return;
    }
    if (r > 25) r = 25;
    if (r < 1) return;
    for (int q = 0; q < 2 * r; ++q)
        for (int p = 0; p < 2 * r; ++p) PaintCellMap[q][p] = 0;
    nCellOrgX = x - r;
    nCellOrgY = y - r;
    for (int i = 1; i <= r - 1; ++i) PaintDropRing(table, layer, x, y, i, colour);
    for (int q = 2; q <= 2 * r - 2; ++q)
        for (int p = 0; p < 2 * r; ++p) {
            const int px = nCellOrgX + p, py = nCellOrgY + q;
            if (!IsInsideLayer(table, layer, px, py) || GetLayerTrans(table, layer, px, py) == 0) continue;
            if (PaintCellMap[q][p] == 0 && PaintCellMap[q - 1][p] == 1 && PaintCellMap[q + 1][p] == 1)
                PaintDab(px, py, GetWorkPixelColor(table, layer, px, py + 1), 1, table, layer, false, 0);
        }
}

bool Plaxon::FilterDropColoring(LayerTable& table, int layer, int r) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& rec = table.rec[layer];
    const int w = rec.nWidth, h = rec.nHeight;
    const std::int64_t drops = static_cast<std::int64_t>(h) * 20;
    for (std::int64_t k = 0; k < drops; ++k) {
        PostProgress(*this, static_cast<int>(k * 100 / drops));
        const int y = RandomBelow(h);
        const int x = RandomBelow(w);
        if (!IsInsideLayer(table, layer, x, y) || GetLayerTrans(table, layer, x, y) == 0) continue;
        bMaskedPaint = 1;
        PaintDrop(table, layer, x, y, GetLayerPixelColor(table, layer, x, y), r);
    }
    bMaskedPaint = 0;
    return true;
}
