// Line colouring and oil paint: short random strokes that follow the direction field.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/filter_common.h"
#include "engine/ring_points.h"
#include "engine/work_rows.h"

using namespace filters;

namespace {

// The generator's numbers as the filter's own helpers turn them into integers.
inline int Below(Rand15& rng, int n) {
    return static_cast<int>(static_cast<float>(rng.Next()) * 3.0518509447574615e-05f * static_cast<float>(n));
}

// Line colouring on the layer's rows: the strokes copy committed colours, so only the draws are in
// order; each stroke step writes as a one-pixel dab does.
void LineColoringRows(Plaxon& engine, LayerTable& table, int layer, const TrueColourWork& wk,
                      const float* field, int maxLength, int passes) {
    const int w = wk.w, h = wk.h;
    Rand15 rng = EngineRand();
    unsigned flags = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (int k = 0; k < h; ++k) {
            if (ProgressOrStop(engine, static_cast<int>(static_cast<std::int64_t>(k) * 100 / h))) return;
            const int y = Below(rng, h);
            const bool rowInside = y >= 0 && y < h;
            for (int i = 0; i < w; ++i) {
                const int x = Below(rng, w);
                if (!rowInside || x < 0 || x >= w || wk.Trans(x, y) == 0) continue;
                const int len = Below(rng, maxLength) + 3;
                const QuadColor c = wk.Colour(x, y);
                const float f = field[wk.Plane(x, y)];
                for (int j = 1; j <= len; ++j) {
                    const int g = static_cast<int>(static_cast<float>(j) * f);
                    if (std::abs(g) > 1) break;
                    if (!wk.Available(x + j, y + g)) continue;
                    flags |= kRowPainted | (wk.PlainDab(x + j, y + g, c) ? kRowTransWritten : 0u);
                }
            }
        }
    }
    EngineRand() = rng;
    TrueColourWork::Finish(table, layer, flags & kRowPainted, flags & kRowTransWritten);
}

// ---- oil paint ---------------------------------------------------------------------------------------
// Each stroke step is a soft-brush stamp of radius 6 that blends into the work image, so the strokes
// stay in order. A stamp whose cells all lie inside the layer always visits the same cells and closes
// the same gaps: those are laid out once, and such stamps are painted straight on the rows with the
// brush's arithmetic; stamps at the rim go through the brush itself.

constexpr int kOilRadius = 6;

struct OilStamp {
    struct Cell {
        int dx, dy;
        float fraction;
    };
    std::vector<Cell> cells;   // ring by ring, in the brush's order
    std::vector<PointI> gaps;  // offsets of the cells the gap pass fills, in its order
    std::uint8_t map[2 * kOilRadius][2 * kOilRadius] = {};  // the cell map a whole stamp leaves

    void Make() {
        const float radius = static_cast<float>(kOilRadius);
        for (int d = 1; d < kOilRadius; ++d) {
            const float fraction = static_cast<float>(d) / radius;
            ForEachRingPoint(0, 0, d, [&](int x, int y) {
                cells.push_back({x, y, fraction});
                map[x + kOilRadius][y + kOilRadius] = 1;
                return true;
            });
        }
        for (int j = 0; j < 2 * kOilRadius; ++j)
            for (int k = 2; k <= 2 * kOilRadius - 2; ++k)
                if (map[j][k] == 0 && map[j][k - 1] == 1 && map[j][k + 1] == 1)
                    gaps.push_back({j - kOilRadius, k - kOilRadius});
    }
};

// What a whole stamp needs to know of a pixel, one byte each: fewer rows of memory per stamp.
constexpr std::uint8_t kCellMasked = 1;    // the filter's mask holds 1 there
constexpr std::uint8_t kCellSelected = 2;  // inside the selection
constexpr std::uint8_t kCellOpaque = 4;    // the layer's transparency is not 0

inline int MixChannel(int t, int p, float h) {
    return t - static_cast<int>(h * static_cast<float>(t - p));
}

// A stroke's colour at a work pixel: mixed by `h` into an opaque pixel, whole into a clear one.
inline void PaintStrokePixel(std::uint8_t* p, bool opaque, int cb, int cg, int cr, float h) {
    if (opaque) {
        p[0] = static_cast<std::uint8_t>(MixChannel(cb, p[0], h));
        p[1] = static_cast<std::uint8_t>(MixChannel(cg, p[1], h));
        p[2] = static_cast<std::uint8_t>(MixChannel(cr, p[2], h));
    } else {
        p[0] = static_cast<std::uint8_t>(cb);
        p[1] = static_cast<std::uint8_t>(cg);
        p[2] = static_cast<std::uint8_t>(cr);
    }
}

// One whole stamp at (x, y), as PaintSoftBrush(0, x, y, colour, 6, table, layer, 1) paints it with the
// filter's mask in force (`mask` null when there is none).
unsigned OilStampRows(const TrueColourWork& wk, const OilStamp& stamp, const std::uint8_t* cellState, int x,
                      int y, QuadColor colour, Rand15& rng) {
    unsigned flags = 0;
    const int cb = QuadBlue(colour), cg = QuadGreen(colour), cr = QuadRed(colour);
    for (const OilStamp::Cell& cell : stamp.cells) {
        // One draw per cell, whatever happens to the cell.
        const float u = static_cast<float>(rng.Next()) / static_cast<float>(Rand15::kMax);
        float h = cell.fraction + 0.1f * u - 0.2f;
        if (h < 0.0f) h = 0.0f;
        const int px = x + cell.dx, py = y + cell.dy;
        const std::size_t i = wk.Plane(px, py);
        const std::uint8_t state = cellState[i];
        if ((state & (kCellMasked | kCellSelected)) != kCellSelected) continue;
        std::uint8_t* p = wk.WorkPixel(px, py);
        PaintStrokePixel(p, (state & kCellOpaque) != 0, cb, cg, cr, h);
        wk.PutWorkTrans(i, 255);
        flags = kRowPainted | kRowTransWritten;
    }
    for (const PointI& gap : stamp.gaps) {
        const int px = x + gap.x, py = y + gap.y;
        if (!(cellState[wk.Plane(px, py)] & kCellSelected)) continue;
        std::memcpy(wk.WorkPixel(px, py), wk.WorkPixel(px, py - 1), 3);
        wk.PutWorkTrans(wk.Plane(px, py), wk.workTrans[wk.Plane(px, py - 1)]);
        flags = kRowPainted | kRowTransWritten;
    }
    return flags;
}

// A stamp that reaches the rim, with its own cell map (`cells`, as PaintCellMap's first 12 x 12): rings
// stop at their first point outside the layer, and the stamp at its first such ring. With paint false
// only the cells are walked (and the generator advanced as painting would). Returns the row flags.
unsigned RimStampRows(const TrueColourWork& wk, const std::uint8_t* mask, int x, int y, QuadColor colour,
                      Rand15& rng, std::uint8_t (&cells)[2 * kOilRadius][2 * kOilRadius], bool paint) {
    std::memset(cells, 0, sizeof cells);
    const int orgX = x - kOilRadius, orgY = y - kOilRadius;
    const int cb = QuadBlue(colour), cg = QuadGreen(colour), cr = QuadRed(colour);
    unsigned flags = 0;
    for (int d = 1; d < kOilRadius; ++d) {
        const float fraction = static_cast<float>(d) / static_cast<float>(kOilRadius);
        bool inside = true;
        ForEachRingPoint(x, y, d, [&](int px, int py) {
            const float u = static_cast<float>(rng.Next()) / static_cast<float>(Rand15::kMax);
            float h = fraction + 0.1f * u - 0.2f;
            if (h < 0.0f) h = 0.0f;
            cells[px - orgX][py - orgY] = 1;
            if (!wk.Inside(px, py)) {
                inside = false;
                return false;
            }
            if (!paint) return true;
            const std::size_t i = wk.Plane(px, py);
            if ((mask && mask[i] == 1) || !wk.Selected(px, py)) return true;
            std::uint8_t* p = wk.WorkPixel(px, py);
            PaintStrokePixel(p, wk.trans[i] != 0, cb, cg, cr, h);
            wk.PutWorkTrans(i, 255);
            flags = kRowPainted | kRowTransWritten;
            return true;
        });
        if (!inside) break;
    }
    if (!paint) return 0;
    for (int j = 0; j < 2 * kOilRadius; ++j)
        for (int k = 2; k <= 2 * kOilRadius - 2; ++k) {
            if (cells[j][k] != 0 || cells[j][k - 1] != 1 || cells[j][k + 1] != 1) continue;
            const int px = orgX + j, py = orgY + k;
            // A gap on the bottom row has no pixel below it to copy.
            if (!wk.Inside(px, py - 1) || !wk.Inside(px, py) || !wk.Selected(px, py)) continue;
            std::memcpy(wk.WorkPixel(px, py), wk.WorkPixel(px, py - 1), 3);
            wk.PutWorkTrans(wk.Plane(px, py), wk.workTrans[wk.Plane(px, py - 1)]);
            flags = kRowPainted | kRowTransWritten;
        }
    return flags;
}

// The generator moved on by n numbers at once.
struct RandJump {
    std::uint32_t mul = 1, add = 0;
    explicit RandJump(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            mul *= 214013u;
            add = add * 214013u + 2531011u;
        }
    }
    void Apply(Rand15& rng) const { rng.Seed(rng.State() * mul + add); }
};

// The rows of samples (one random y each) run in the filter's order where their stamps can meet, and
// on every core where they cannot: a row's stamps reach at most this many rows from its y.
constexpr int kOilReach = kOilRadius;

// False when the layer is not one the brush paints on raw rows (the caller then paints pixel by pixel).
bool OilPaintRows(Plaxon& engine, LayerTable& table, int layer, const float* field, int maxLength) {
    // The brush paints raw rows on the same layers (true colour of 24 bits or more, not text).
    TrueColourWork wk;
    if (table.nBpp < 24 || !wk.Make(engine, table, layer)) return false;
    OilStamp stamp;
    std::vector<std::uint32_t> rowStart;
    std::vector<int> rowY;  // the row's y, or -1 when it paints nothing
    const int w = wk.w, h = wk.h;
    try {
        stamp.Make();
        rowStart.resize(static_cast<std::size_t>(h));
        rowY.assign(static_cast<std::size_t>(h), -1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::uint8_t* mask = engine.WorkMask && engine.nWorkMaskSize == static_cast<std::size_t>(w) * h
                                   ? engine.WorkMask
                                   : nullptr;
    RawPlane<std::uint8_t> cellState;
    if (!cellState.Make(static_cast<std::size_t>(w) * static_cast<std::size_t>(h))) return false;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (static_cast <std::int64_t>(w) * h >= 65536)
#endif
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = wk.Plane(x, y);
            cellState[i] = static_cast<std::uint8_t>((mask && mask[i] == 1 ? kCellMasked : 0) |
                                                     (wk.Selected(x, y) ? kCellSelected : 0) |
                                                     (wk.trans[i] != 0 ? kCellOpaque : 0));
        }
    auto whole = [&](int px, int py) {
        return px >= kOilRadius && py >= kOilRadius && px + kOilRadius < w && py + kOilRadius < h;
    };
    const RandJump wholeStamp(stamp.cells.size());
    // One row of samples from the generator state `rng`: stamp(px, py, quad, rng) for every step.
    auto walkRow = [&](Rand15& rng, auto stampAt) {
        const int y = Below(rng, h);
        for (int i = 0; i < w; ++i) {
            const int x = Below(rng, w);
            if (y >= h || x >= w || wk.Trans(x, y) == 0) continue;
            const int len = Below(rng, maxLength) + 3;
            // The brush takes a COLORREF: the start pixel's quad colour is converted so red stays red.
            const QuadColor quad = Plaxon::ColorRefToQuad(Plaxon::QuadToColorRef(wk.Colour(x, y)));
            const float f = field[wk.Plane(x, y)];
            for (int j = 1; j <= len; ++j) {
                const int g = static_cast<int>(static_cast<float>(j) * f);
                if (std::abs(g) > 1) break;
                const int px = x + j, py = y + g;
                if (!wk.Available(px, py)) continue;
                if (mask && mask[wk.Plane(px, py)] == 1) break;
                stampAt(px, py, quad, rng);
            }
        }
        return y;
    };

    // The draws in order, only to know where each row's numbers start and which rows' stamps can meet.
    Rand15 rng = EngineRand();
    bool anyStamp = false;
    int lastX = 0, lastY = 0;
    std::uint8_t cells[2 * kOilRadius][2 * kOilRadius];
    for (int k = 0; k < h; ++k) {
        if (k % 64 == 0 && ProgressOrStop(engine, static_cast<int>(static_cast<std::int64_t>(k) * 50 / h)))
            return true;
        rowStart[static_cast<std::size_t>(k)] = rng.State();
        bool rowStamps = false;
        const int y = walkRow(rng, [&](int px, int py, QuadColor quad, Rand15& r) {
            rowStamps = true;
            lastX = px;
            lastY = py;
            if (whole(px, py))
                wholeStamp.Apply(r);
            else
                RimStampRows(wk, mask, px, py, quad, r, cells, false);
        });
        if (!rowStamps) continue;
        anyStamp = true;
        rowY[static_cast<std::size_t>(k)] = y;
    }
    if (!anyStamp) {
        EngineRand() = rng;
        return true;
    }
    PostProgress(engine, 50);
    // Rows whose reaches overlap (y within 2 kOilReach) share a group of 2 kOilReach + 1 rows or
    // neighbouring ones: each row waits for the earlier rows of its group and the two beside it.
    constexpr int kGroup = 2 * kOilReach + 1;
    std::vector<char> groups;
    try {
        groups.assign(static_cast<std::size_t>(h / kGroup + 3), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    unsigned flags = 0;
    auto paintRow = [&](int k) {
        Rand15 local(rowStart[static_cast<std::size_t>(k)]);
        std::uint8_t own[2 * kOilRadius][2 * kOilRadius];
        unsigned f = 0;
        walkRow(local, [&](int px, int py, QuadColor quad, Rand15& r) {
            f |= whole(px, py) ? OilStampRows(wk, stamp, cellState.data(), px, py, quad, r)
                               : RimStampRows(wk, mask, px, py, quad, r, own, true);
        });
        return f;
    };
#ifdef _OPENMP
#pragma omp parallel if (static_cast <std::int64_t>(w) * h >= 65536)
#pragma omp single
#endif
    for (int k = 0; k < h; ++k) {
        const int y = rowY[static_cast<std::size_t>(k)];
        if (y < 0) continue;
        char* g = groups.data() + y / kGroup + 1;
        (void)g;
#ifdef _OPENMP
#pragma omp task firstprivate(k) depend(inout : g[-1], g[0], g[1])
#endif
        {
            const unsigned f = paintRow(k);
#ifdef _OPENMP
#pragma omp atomic update
#endif
            flags |= f;
        }
    }
    // The cell map the last stamp leaves.
    if (whole(lastX, lastY)) {
        std::memcpy(cells, stamp.map, sizeof cells);
    } else {
        Rand15 scratch;
        RimStampRows(wk, mask, lastX, lastY, 0, scratch, cells, false);
    }
    for (int j = 0; j < 2 * kOilRadius; ++j) std::memcpy(engine.PaintCellMap[j], cells[j], 2 * kOilRadius);
    engine.nCellOrgX = lastX - kOilRadius;
    engine.nCellOrgY = lastY - kOilRadius;
    engine.bMaskedPaint = 1;
    EngineRand() = rng;
    TrueColourWork::Finish(table, layer, flags & kRowPainted, flags & kRowTransWritten);
    return true;
}

}  // namespace

bool Plaxon::FilterLineColoring(LayerTable& table, int layer, const float* field, int maxLength, int passes) {
    if (!ValidLayer(table, layer) || !field) return true;
    TrueColourWork wk;
    if (wk.Make(*this, table, layer)) {
        LineColoringRows(*this, table, layer, wk, field, maxLength, passes);
        return true;
    }
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    for (int pass = 0; pass < passes; ++pass) {
        for (int k = 0; k < h; ++k) {
            if (ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(k) * 100 / h))) return true;
            const int y = RandomBelow(h);
            for (int i = 0; i < w; ++i) {
                const int x = RandomBelow(w);
                if (!IsInsideLayer(table, layer, x, y) || GetLayerTrans(table, layer, x, y) == 0) continue;
                const int len = RandomBelow(maxLength) + 3;
                const QuadColor c = GetLayerPixelColor(table, layer, x, y);
                const float f = field[static_cast<std::size_t>(y) * w + x];
                for (int j = 1; j <= len; ++j) {
                    const int g = static_cast<int>(static_cast<float>(j) * f);
                    if (std::abs(g) > 1) break;
                    if (GetLayerTrans(table, layer, x + j, y + g) != 0)
                        PaintDab(x + j, y + g, c, 1, table, layer, false, 0);
                }
            }
        }
    }
    return true;
}

bool Plaxon::FilterOilPaint(LayerTable& table, int layer, const float* field, int maxLength) {
    if (!ValidLayer(table, layer) || !field) return true;
    if (OilPaintRows(*this, table, layer, field, maxLength)) {
        // The mask belongs to this layer's run; a later brush must not obey it.
        bMaskedPaint = 0;
        return true;
    }
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const bool haveMask = WorkMask && nWorkMaskSize == static_cast<std::size_t>(w) * h;
    for (int k = 0; k < h; ++k) {
        if (ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(k) * 100 / h))) return true;
        const int y = RandomBelow(h);
        for (int i = 0; i < w; ++i) {
            const int x = RandomBelow(w);
            if (!IsInsideLayer(table, layer, x, y) || GetLayerTrans(table, layer, x, y) == 0) continue;
            const int len = RandomBelow(maxLength) + 3;
            // The brush takes a COLORREF: the start pixel's quad colour is converted so red stays red.
            const COLORREF c = QuadToColorRef(GetLayerPixelColor(table, layer, x, y));
            const float f = field[static_cast<std::size_t>(y) * w + x];
            for (int j = 1; j <= len; ++j) {
                const int g = static_cast<int>(static_cast<float>(j) * f);
                if (std::abs(g) > 1) break;
                const int px = x + j, py = y + g;
                if (!IsInsideLayer(table, layer, px, py) || GetLayerTrans(table, layer, px, py) == 0)
                    continue;
                if (haveMask && WorkMask[static_cast<std::size_t>(py) * w + px] == 1) break;
                bMaskedPaint = 1;
                PaintSoftBrush(0, px, py, c, 6, table, layer, 1);
            }
        }
    }
    // The mask belongs to this layer's run; a later brush must not obey it.
    bMaskedPaint = 0;
    return true;
}
