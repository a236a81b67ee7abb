// Drop colouring: round drops that mix the drop colour with what lies under it.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/filter_common.h"
#include "engine/palette_index_memo.h"
#include "engine/ring_points.h"
#include "engine/work_rows.h"

using namespace filters;

namespace {

// Paints twenty randomly placed drops per layer row, each in the layer colour found at its centre.
// FilterDropColoring tries the row-based DropColoringRows first and otherwise loops over
// PaintDropPalette or PaintDrop. A drop of radius 2 or more clears its part of the engine's cell
// map, marks its ring points there while painting, then fills one-pixel vertical gaps between
// marked cells. The map and its origin are shared engine state, so both are set up before the
// first ring. Each route draws y before x, which keeps the placing of drops the same.
inline int Below(Rand15& rng, int n) {
    return static_cast<int>(static_cast<float>(rng.Next()) * 3.0518509447574615e-05f * static_cast<float>(n));
}

// The points of the rings 1 .. r - 1 around the origin, each ring in its own order.
struct DropRings {
    std::vector<PointI> points;
    std::vector<std::size_t> start;  // ring i runs from start[i - 1] to start[i]
    // Appends to both vectors, so it expects an empty object. For r = 4 it stores three rings;
    // start then has three entries, the last equal to points.size().
    void Make(int r) {
        for (int i = 1; i <= r - 1; ++i) {
            ForEachRingPoint(0, 0, i, [&](int px, int py) {
                points.push_back({px, py});
                // Always going on collects the whole ring; where a ring is cut at the layer's edge
                // depends on the drop's centre and is decided in PaintDropRows.
                return true;
            });
            start.push_back(points.size());
        }
    }
};

// The drop of radius r (2 .. 25) at (x, y) on the layer's rows, as PaintDrop paints it.
template <class Work>
unsigned PaintDropRows(Plaxon& engine, LayerTable& table, int layer, const Work& wk, const DropRings& rings,
                       int x, int y, QuadColor colour, int r) {
    auto& cells = engine.PaintCellMap;
    for (int q = 0; q < 2 * r; ++q)
        for (int p = 0; p < 2 * r; ++p) cells[q][p] = 0;
    // The centre falls on cell (r, r). With r = 25 the cleared square is 50 x 50, the full span
    // the bounds test below accepts.
    const int orgX = x - r, orgY = y - r;
    engine.nCellOrgX = orgX;
    engine.nCellOrgY = orgY;
    unsigned flags = 0;
    std::size_t from = 0;
    for (const std::size_t to : rings.start) {
        for (std::size_t k = from; k < to; ++k) {
            const int px = x + rings.points[k].x, py = y + rings.points[k].y;
            const int p = px - orgX, q = py - orgY;
            // The cell is marked before the layer test, so the first point beyond the edge still
            // counts as painted in the gap pass.
            if (p >= 0 && q >= 0 && p < 50 && q < 50) cells[q][p] = 1;
            if (!wk.Inside(px, py)) break;  // the rest of the ring is not painted
            const int t = wk.Trans(px, py);
            if (t == 0) continue;
            // Only a fully opaque pixel is really mixed: drop 200 over 101 gives 301 >> 1 = 150.
            // At partial transparency the drop colour is averaged with itself and stays as it is.
            const QuadColor base = t == 255 ? wk.Colour(px, py) : colour;
            const QuadColor mixed =
                MakeQuad((QuadBlue(colour) + QuadBlue(base)) >> 1, (QuadGreen(colour) + QuadGreen(base)) >> 1,
                         (QuadRed(colour) + QuadRed(base)) >> 1);
            if (wk.SelectedDab(px, py, mixed)) {
                wk.FullWhereSelected(px, py);
                flags |= kRowPainted | kRowTransWritten;
            }
        }
        // Reached after a cut ring too, so the next ring starts at its own first point and is
        // tried in full.
        from = to;
    }
    // Starting at 2 and ending at 2r - 2 keeps q - 1 and q + 1 inside the cleared square; for r =
    // 25 the highest row read is 49.
    for (int q = 2; q <= 2 * r - 2; ++q)
        for (int p = 0; p < 2 * r; ++p) {
            const int px = orgX + p, py = orgY + q;
            if (!wk.Available(px, py)) continue;
            // Filled gaps are not marked, so one fill cannot lead to another, and the pixel below,
            // being marked, is not itself changed by this pass.
            if (cells[q][p] == 0 && cells[q - 1][p] == 1 && cells[q + 1][p] == 1) {
                // The marked cell below may be the point that ended a ring outside the layer; the
                // row access does not cover it, so the engine's own lookup answers.
                const QuadColor below = wk.Inside(px, py + 1)
                                            ? wk.WorkColour(px, py + 1)
                                            : engine.GetWorkPixelColor(table, layer, px, py + 1);
                flags |= kRowPainted | (wk.PlainDab(px, py, below) ? kRowTransWritten : 0u);
            }
        }
    return flags;
}

// The drops in the generator's order on the layer's rows: `wk` is a TrueColourWork, or an AnyFormatWork for
// a text layer on a true-colour canvas (an indexed canvas paints drops otherwise).
template <class Work>
bool DropColoringRows(Plaxon& engine, LayerTable& table, int layer, const Work& wk, int r) {
    const int w = wk.w, h = wk.h;
    DropRings rings;
    if (r > 25) r = 25;
    try {
        // Rings are built once, relative to the origin, and reused by every drop. Radius 1 or less
        // needs none.
        if (r > 1) rings.Make(r);
    } catch (const std::bad_alloc&) {
        // Nothing has been painted and no random number drawn yet, so the caller can start over
        // with the slower route.
        return false;
    }
    // The generator runs as a local copy during the loop and must be stored back afterwards, or
    // later random draws would repeat this sequence.
    Rand15 rng = EngineRand();
    unsigned flags = 0;
    // 64 bits keep k * 100 from overflowing on tall layers. With h = 600 there are 12000 drops,
    // and k = 1024 reports 8 percent.
    const std::int64_t drops = static_cast<std::int64_t>(h) * 20;
    for (std::int64_t k = 0; k < drops; ++k) {
        // A stop keeps what the drops so far painted; the mask is let go as at the end.
        if (k % 1024 == 0 && ProgressOrStop(engine, static_cast<int>(k * 100 / drops))) break;
        // Below can return n itself, so y may equal h and x may equal w; the availability test
        // drops such points. Both numbers are drawn before any test, so a rejected drop still uses
        // up its two draws.
        const int y = Below(rng, h);
        const int x = Below(rng, w);
        if (!wk.Available(x, y)) continue;
        engine.bMaskedPaint = 1;
        if (r == 1) {
            if (wk.SelectedDab(x, y, wk.Colour(x, y))) flags |= kRowPainted | kRowTransWritten;
            continue;
        }
        // A radius below 1 paints nothing, yet the loop still advances the generator by two
        // numbers per drop.
        if (r < 1) continue;
        flags |= PaintDropRows(engine, table, layer, wk, rings, x, y, wk.Colour(x, y), r);
    }
    engine.bMaskedPaint = 0;
    EngineRand() = rng;
    // The flags gathered over all drops are reported once here, also after a stop, so the layer
    // record reflects what was painted.
    TrueColourWork::Finish(table, layer, flags & kRowPainted, flags & kRowTransWritten);
    return true;
}

// PaintDab of one pixel on an indexed canvas (without feathering), the palette index taken from the memo.
// The caller has checked that the work image fits the layer.
void PaletteDab(LayerTable& table, int layer, int x, int y, QuadColor colour, bool useSelection,
                PaletteIndexMemo& memo) {
    LayerRecord& r = table.rec[layer];
    if (!Plaxon::IsInsideRecord(r, x, y)) return;
    // Without the selection the pixel becomes opaque; with it, the layer's own transparency at
    // that point is carried over.
    int e = 255;
    if (useSelection) {
        if (Plaxon::IsSelected(table, x, y) == 0) return;
        e = Plaxon::GetLayerTrans(table, layer, x, y);
    }
    // A text layer stores coverage here, one byte per pixel, so the colour is not used and the
    // memo is not asked.
    if (r.nKind == kLayerText) {
        table.pWorkBits[static_cast<std::size_t>(y) * r.nRowSize + static_cast<std::size_t>(x)] = 255;
        Plaxon::SetWorkTrans(table, layer, x, y, 255, true);
        r.bPainted = 1;
        return;
    }
    Plaxon::SetWorkPixelIndex(table, layer, x, y, memo.Index(colour));
    Plaxon::SetWorkTrans(table, layer, x, y, e, true);
    r.bPainted = 1;
}

// PaintDrop on an indexed canvas: the same points, order and writes, with the palette searched once per
// colour instead of once per pixel.
void PaintDropPalette(Plaxon& engine, LayerTable& table, int layer, int x, int y, QuadColor colour, int r,
                      PaletteIndexMemo& memo) {
    if (r == 1) {
        if (Plaxon::GetLayerTrans(table, layer, x, y) != 0)
            PaletteDab(table, layer, x, y, colour, true, memo);
        return;
    }
    if (r > 25) r = 25;
    if (r < 1) return;
    auto& cells = engine.PaintCellMap;
    for (int q = 0; q < 2 * r; ++q)
        for (int p = 0; p < 2 * r; ++p) cells[q][p] = 0;
    const int orgX = x - r, orgY = y - r;
    engine.nCellOrgX = orgX;
    engine.nCellOrgY = orgY;
    // Ring pixels are not mixed with what lies under them here, so one index serves the whole
    // drop.
    const int index = memo.Index(colour);
    for (int i = 1; i <= r - 1; ++i)
        ForEachRingPoint(x, y, i, [&](int px, int py) {
            const int p = px - orgX, q = py - orgY;
            if (p >= 0 && q >= 0 && p < 50 && q < 50) cells[q][p] = 1;
            // Returning false ends this ring only; the loop over i goes on with the next larger
            // one.
            if (!Plaxon::IsInsideLayer(table, layer, px, py)) return false;
            Plaxon::SetWorkPixelIndex(table, layer, px, py, index);
            Plaxon::SetWorkTrans(table, layer, px, py, 255, true);
            return true;
        });
    for (int q = 2; q <= 2 * r - 2; ++q)
        for (int p = 0; p < 2 * r; ++p) {
            const int px = orgX + p, py = orgY + q;
            if (!Plaxon::IsInsideLayer(table, layer, px, py) ||
                Plaxon::GetLayerTrans(table, layer, px, py) == 0)
                continue;
            if (cells[q][p] == 0 && cells[q - 1][p] == 1 && cells[q + 1][p] == 1)
                PaletteDab(table, layer, px, py, engine.GetWorkPixelColor(table, layer, px, py + 1), false,
                           memo);
        }
}

}  // namespace

// Marks and paints one ring point, and returns false when it lies outside the layer so that the
// ring stops. The cell origin must already belong to the current drop, as PaintDrop sets it. A
// fully transparent point on a true-colour canvas is marked but left unpainted, and the ring
// continues.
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

// The result is that of the last point visited: false when the ring was cut at the layer's edge.
// PaintDrop ignores it and still tries the larger rings.
bool Plaxon::PaintDropRing(LayerTable& table, int layer, int x, int y, int i, QuadColor colour) {
    bool inside = true;
    ForEachRingPoint(x, y, i, [&](int px, int py) {
        inside = PaintDropPoint(table, layer, px, py, colour);
        return inside;
    });
    return inside;
}

// Paints one drop through the general pixel calls, for layers the row and palette routes do not
// take. Radius 1 is a single dab of the centre pixel, above 25 is cut to 25, and below 1 does
// nothing.
void Plaxon::PaintDrop(LayerTable& table, int layer, int x, int y, QuadColor colour, int r) {
    if (r == 1) {
        if (GetLayerTrans(table, layer, x, y) != 0) PaintDab(x, y, colour, 1, table, layer, true, 0);
        return;
    }
    if (r > 25) r = 25;
    if (r < 1) return;
    for (int q = 0; q < 2 * r; ++q)
        for (int p = 0; p < 2 * r; ++p) PaintCellMap[q][p] = 0;
    // PaintDropPoint turns layer positions into cells with this origin, so it has to be set before
    // the first ring.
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

// Returns true in every case: for an invalid layer, after a stop and after a full run. A stop
// leaves the drops painted so far in the work image.
bool Plaxon::FilterDropColoring(LayerTable& table, int layer, int r) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& rec = table.rec[layer];
    const int w = rec.nWidth, h = rec.nHeight;
    TrueColourWork wk;
    // If Make fails or the rings cannot be allocated, control falls through to the next route with
    // the random sequence untouched by this one.
    if (wk.Make(*this, table, layer) && DropColoringRows(*this, table, layer, wk, r)) return true;
    if (table.nPalColors == 0 && rec.nKind == kLayerText) {
        AnyFormatWork text;
        if (text.Make(*this, table, layer) && DropColoringRows(*this, table, layer, text, r)) return true;
    }
    // On an indexed canvas whose rows fit, the drops skip the per-pixel palette search.
    const bool palette = table.nPalColors != 0 && layer_rows::SourceRowsUsable(table, rec) &&
                         table.pWorkBits && table.pWorkTrans && rec.nBitsSize <= table.nWorkSize;
    std::unique_ptr<PaletteIndexMemo> memo;
    if (palette) memo = std::make_unique<PaletteIndexMemo>(table);
    const std::int64_t drops = static_cast<std::int64_t>(h) * 20;
    for (std::int64_t k = 0; k < drops; ++k) {
        // Progress and stop are checked at every drop here, not every 1024 as in DropColoringRows.
        if (ProgressOrStop(*this, static_cast<int>(k * 100 / drops))) break;
        const int y = RandomBelow(h);
        const int x = RandomBelow(w);
        if (!IsInsideLayer(table, layer, x, y) || GetLayerTrans(table, layer, x, y) == 0) continue;
        bMaskedPaint = 1;
        if (memo)
            PaintDropPalette(*this, table, layer, x, y, GetLayerPixelColor(table, layer, x, y), r, *memo);
        else
            PaintDrop(table, layer, x, y, GetLayerPixelColor(table, layer, x, y), r);
    }
    bMaskedPaint = 0;
    return true;
}
