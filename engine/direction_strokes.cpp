// Line colouring and oil paint: short random strokes that follow the direction field.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/filter_common.h"
#include "engine/ring_points.h"
#include "engine/work_rows.h"

#ifdef _OPENMP
#include <omp.h>
#endif

using namespace filters;

// GCC builds an AVX2 copy of the stamp kernel beside the plain one and picks at run time; clang (the
// fuzzers' compiler) gets the plain copy.
#if defined(__GNUC__) && !defined(__clang__)
#define QUILL_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#define QUILL_WIDE_CLONES [[gnu::target_clones("arch=x86-64-v4", "avx2", "default")]]
#else
#define QUILL_AVX2_CLONES
#define QUILL_WIDE_CLONES
#endif

namespace {

// The generator's numbers as the filter's own helpers turn them into integers.
inline int Below(Rand15& rng, int n) {
    return static_cast<int>(static_cast<float>(rng.Next()) * 3.0518509447574615e-05f * static_cast<float>(n));
}

// Line colouring one stroke after another in the draws' order, on the rows of a layer of any format (or
// a work image that is the layer's own buffers); each stroke step writes as a one-pixel dab does.
template <class Work>
void LineColoringWalk(Plaxon& engine, LayerTable& table, int layer, const Work& wk, const float* field,
                      int maxLength, int passes) {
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

// Line colouring on the layer's rows: the strokes copy committed colours, so only the draws are in
// order; each stroke step writes as a one-pixel dab does. The draws of a group of source rows are made
// first, in order, each stroke kept as its start and length; then bands of target rows replay the group's
// strokes over the cores, each band in draw order and only on its own rows, so every pixel ends with the
// colour of the last stroke over it, as the one-by-one walk leaves it.
struct LineStroke {
    int x, len;
};
struct LineStrokeRow {
    int y;
    std::size_t first, end;  // its strokes in the group's list
};

unsigned ReplayLineStrokes(const TrueColourWork& wk, const float* field, const LineStrokeRow* rows,
                           std::size_t rowCount, const LineStroke* strokes, int r0, int r1) {
    unsigned flags = 0;
    for (std::size_t n = 0; n < rowCount; ++n) {
        const int y = rows[n].y;
        // A stroke steps at most one row up or down.
        if (y + 1 < r0 || y - 1 >= r1) continue;
        const std::size_t planeRow = wk.Plane(0, y);
        for (std::size_t s = rows[n].first; s < rows[n].end; ++s) {
            const int x = strokes[s].x, len = strokes[s].len;
            const float f = field[planeRow + static_cast<std::size_t>(x)];
            QuadColor c = 0;
            bool colour = false;
            for (int j = 1; j <= len; ++j) {
                const int g = static_cast<int>(static_cast<float>(j) * f);
                if (std::abs(g) > 1) break;
                const int ty = y + g;
                if (ty < r0 || ty >= r1 || !wk.Available(x + j, ty)) continue;
                if (!colour) c = wk.Colour(x, y), colour = true;
                flags |= kRowPainted | (wk.PlainDab(x + j, ty, c) ? kRowTransWritten : 0u);
            }
        }
    }
    return flags;
}

// False when the stroke lists cannot be had (nothing drawn or written).
bool LineColoringRows(Plaxon& engine, LayerTable& table, int layer, const TrueColourWork& wk,
                      const float* field, int maxLength, int passes) {
    const int w = wk.w, h = wk.h;
    Rand15 rng = EngineRand();
    unsigned flags = 0;
    // A group holds about a quarter of a million strokes; bands are a few rows so that every core has
    // some.
    const int groupRows = std::max(1, std::min(h, (1 << 18) / std::max(1, w)));
    constexpr int kReplayBand = 8;
    const bool parallel = static_cast<std::int64_t>(w) * h >= 65536;
    // A group never holds more than its rows' strokes, so the lists never grow past what is kept here.
    std::vector<LineStroke> strokes;
    std::vector<LineStrokeRow> rows;
    try {
        strokes.reserve(static_cast<std::size_t>(groupRows) * static_cast<std::size_t>(w));
        rows.reserve(static_cast<std::size_t>(groupRows));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto replay = [&] {
        if (rows.empty()) return;
        const int bands = (h + kReplayBand - 1) / kReplayBand;
        unsigned f = 0;
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 4) reduction(| : f) if (parallel)
#endif
        for (int b = 0; b < bands; ++b)
            f |= ReplayLineStrokes(wk, field, rows.data(), rows.size(), strokes.data(), b * kReplayBand,
                                   std::min(h, (b + 1) * kReplayBand));
        flags |= f;
        rows.clear();
        strokes.clear();
    };
    for (int pass = 0; pass < passes; ++pass) {
        for (int k = 0; k < h; ++k) {
            if (ProgressOrStop(engine, static_cast<int>(static_cast<std::int64_t>(k) * 100 / h))) {
                replay();
                return true;
            }
            const int y = Below(rng, h);
            const bool rowInside = y >= 0 && y < h;
            const std::size_t first = strokes.size();
            const std::uint8_t* trans = rowInside ? wk.trans + wk.Plane(0, y) : nullptr;
            for (int i = 0; i < w; ++i) {
                const int x = Below(rng, w);
                if (!rowInside || x < 0 || x >= w || trans[x] == 0) continue;
                strokes.push_back({x, Below(rng, maxLength) + 3});
            }
            if (strokes.size() > first) rows.push_back({y, first, strokes.size()});
            if (rows.size() >= static_cast<std::size_t>(groupRows)) replay();
        }
    }
    replay();
    EngineRand() = rng;
    TrueColourWork::Finish(table, layer, flags & kRowPainted, flags & kRowTransWritten);
    return true;
}

// ---- oil paint ---------------------------------------------------------------------------------------
// Each stroke step is a soft-brush stamp of radius 6 that blends into the work image. A stamp whose
// cells all lie inside the layer always visits the same cells, none twice, and closes the same gaps:
// those are laid out once on the stamp's square, each cell with the generator's jump to its own draw, so
// that a whole stamp's draws and blends run side by side. Stamps at the rim go through the brush's walk.

constexpr int kOilRadius = 6;
constexpr int kOilSpan = 2 * kOilRadius - 1;  // rows and columns a whole stamp's cells cover
constexpr int kOilLanes = 16;                 // a stamp row, padded for vectors

// The generator moved on by n numbers at once.
struct RandJump {
    std::uint32_t mul = 1, add = 0;
    explicit RandJump(std::size_t n = 0) {
        for (std::size_t i = 0; i < n; ++i) {
            mul *= 214013u;
            add = add * 214013u + 2531011u;
        }
    }
    void Apply(Rand15& rng) const { rng.Seed(rng.State() * mul + add); }
};

constexpr int kOilSquare = kOilSpan * kOilSpan;  // positions of the stamp's square
constexpr int kOilDrawLanes = (kOilSquare + kOilLanes - 1) / kOilLanes * kOilLanes;

struct OilStamp {
    struct Cell {
        int dx, dy;
        float fraction;
    };
    std::vector<Cell> cells;  // ring by ring, in the brush's order
    // Square position q = (dy + 5) x 11 + dx + 5: the jump from the stamp's first generator state to the
    // state its cell draws and the cell's ring fraction; padded so that a row of lanes may start at any
    // row of the square.
    alignas(64) std::uint32_t mul[kOilDrawLanes] = {};
    alignas(64) std::uint32_t add[kOilDrawLanes] = {};
    alignas(64) float fraction[kOilDrawLanes] = {};
    // Row dy + 5, column dx + 5: 1 where a cell lies.
    alignas(64) std::int32_t cell[kOilSpan][kOilLanes] = {};
    // Row dy + 5, column dx + 5: 1 where the gap pass copies the pixel above.
    alignas(64) std::int32_t gap[kOilSpan][kOilLanes] = {};
    std::vector<PointI> gaps;                               // offsets of the cells the gap pass fills
    RandJump whole;                                         // past a whole stamp's draws
    std::uint8_t map[2 * kOilRadius][2 * kOilRadius] = {};  // the cell map a whole stamp leaves

    // False if a ring revisits a cell (the blends would then depend on their order).
    bool Make() {
        const float radius = static_cast<float>(kOilRadius);
        bool once = true;
        for (int d = 1; d < kOilRadius; ++d) {
            const float f = static_cast<float>(d) / radius;
            ForEachRingPoint(0, 0, d, [&](int x, int y) {
                cells.push_back({x, y, f});
                const RandJump jump(cells.size());
                const int r = y + kOilRadius - 1, c = x + kOilRadius - 1;
                const int q = r * kOilSpan + c;
                if (cell[r][c]) once = false;
                cell[r][c] = 1;
                mul[q] = jump.mul;
                add[q] = jump.add;
                fraction[q] = f;
                map[x + kOilRadius][y + kOilRadius] = 1;
                return true;
            });
        }
        for (int j = 0; j < 2 * kOilRadius; ++j)
            for (int k = 2; k <= 2 * kOilRadius - 2; ++k)
                if (map[j][k] == 0 && map[j][k - 1] == 1 && map[j][k + 1] == 1)
                    gaps.push_back({j - kOilRadius, k - kOilRadius});
        whole = RandJump(cells.size());
        for (const PointI& g : gaps) {
            // A gap copies a cell, never another gap, so it may be filled as soon as its row is painted.
            const int r = g.y + kOilRadius - 1, c = g.x + kOilRadius - 1;
            if (r < 1 || r >= kOilSpan || c < 0 || c >= kOilSpan || cell[r][c] || !cell[r - 1][c])
                return false;
            gap[r][c] = 1;
        }
        return once;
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

// One cell of a stamp at an inside, selected, unmasked position: the stroke's colour mixed by `h` into
// an opaque pixel, whole into a clear one, and full opacity.
inline void PaintOilCell(const TrueColourWork& wk, int px, int py, bool opaque, QuadColor colour, float h) {
    PaintStrokePixel(wk.WorkPixel(px, py), opaque, QuadBlue(colour), QuadGreen(colour), QuadRed(colour), h);
    wk.PutWorkTrans(wk.Plane(px, py), 255);
}
// On a layer of any format the mix reads the work colour (the committed one on an indexed canvas) and
// the result goes through the one-pixel dab (the nearest palette entry, a text layer's full coverage).
template <class Work>
inline void PaintOilCell(const Work& wk, int px, int py, bool opaque, QuadColor colour, float h) {
    const QuadColor p = opaque ? wk.WorkColour(px, py) : colour;
    const QuadColor out =
        MakeQuad(MixChannel(QuadBlue(colour), QuadBlue(p), h), MixChannel(QuadGreen(colour), QuadGreen(p), h),
                 MixChannel(QuadRed(colour), QuadRed(p), h));
    wk.SelectedDab(px, py, out);
    wk.FullWhereSelected(px, py);
}

// A gap at a selected position with an inside pixel above it takes that pixel's colour and opacity.
inline void FillOilGap(const TrueColourWork& wk, int px, int py) {
    std::memcpy(wk.WorkPixel(px, py), wk.WorkPixel(px, py - 1), 3);
    wk.PutWorkTrans(wk.Plane(px, py), wk.workTrans[wk.Plane(px, py - 1)]);
}
template <class Work>
inline void FillOilGap(const Work& wk, int px, int py) {
    const QuadColor c = wk.WorkColour(px, py - 1);
    const int a = wk.WorkTrans(px, py - 1);
    wk.SelectedDab(px, py, c);
    wk.TransWhereSelected(px, py, a);
}

// An indexed layer's work image for the oil paint. A cell's mix reads only committed colours there, so the
// colour a pixel ends with does not depend on when its nearest palette entry is looked up: the dabs' colours
// are kept in a plane and each painted pixel's entry is found once at the end (Flush), instead of at every
// one of the many dabs a pixel takes. Opacity is written as the dabs come.
class DeferredIndexWork {
  public:
    bool Make(const Plaxon& engine, LayerTable& table, int layer) {
        if (!m_any.Make(engine, table, layer) || !m_any.Indexed()) return false;
        w = m_any.w;
        h = m_any.h;
        const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        if (!m_colours.Make(n)) return false;
        std::uint32_t* colours = m_kept = m_colours.data();
        // The committed colours, read by every cell (a coverage plane to mirror keeps the dab by dab
        // path).
        std::uint32_t* committed = nullptr;
        if (!m_any.Mirrored() && m_committed.Make(n)) committed = m_base = m_committed.data();
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (n >= 65536)
#endif
        for (int y = 0; y < h; ++y) {
            std::fill_n(colours + Plane(0, y), w, 0u);
            if (committed)
                for (int x = 0; x < w; ++x) committed[Plane(x, y)] = Colour(x, y) & 0xFFFFFFu;
        }
        return true;
    }
    // The committed colours (null: none), the kept colours and the work transparency, w a row.
    const std::uint32_t* Base() const {
        return m_base;
    }
    std::uint32_t* Kept() const {
        return m_kept;
    }
    std::uint8_t* WorkTransPlane() const {
        return m_any.WorkTransPlane();
    }
    static constexpr std::uint32_t kKept = 1u << 24;
    std::size_t Plane(int x, int y) const {
        return m_any.Plane(x, y);
    }
    int Trans(int x, int y) const {
        return m_any.Trans(x, y);
    }
    QuadColor Colour(int x, int y) const {
        return m_any.Colour(x, y);
    }
    QuadColor WorkColour(int x, int y) const {
        return m_any.WorkColour(x, y);
    }
    int WorkTrans(int x, int y) const {
        return m_any.WorkTrans(x, y);
    }
    bool Inside(int x, int y) const {
        return m_any.Inside(x, y);
    }
    bool Available(int x, int y) const {
        return m_any.Available(x, y);
    }
    bool Selected(int x, int y) const {
        return m_any.Selected(x, y);
    }
    bool FullWhereSelected(int x, int y) const {
        return m_any.FullWhereSelected(x, y);
    }
    bool TransWhereSelected(int x, int y, int value) const {
        return m_any.TransWhereSelected(x, y, value);
    }
    // As AnyFormatWork::SelectedDab, the colour kept for Flush.
    bool SelectedDab(int x, int y, QuadColor c) const {
        if (!Selected(x, y)) return false;
        m_kept[Plane(x, y)] = (c & 0xFFFFFFu) | kKept;
        m_any.TransWhereSelected(x, y, Trans(x, y));
        return true;
    }
    // A dab's colour kept and `trans` written at a selected inside position.
    void KeepSelected(int x, int y, QuadColor c, int trans) const {
        m_kept[Plane(x, y)] = (c & 0xFFFFFFu) | kKept;
        m_any.PutTrans(x, y, trans);
    }
    // Each kept colour's nearest palette entry into the work image.
    void Flush() {
        const std::uint32_t* colours = m_colours.data();
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (static_cast <std::int64_t>(w) * h >= 65536)
#endif
        for (int y = 0; y < h; ++y) {
            const std::uint32_t* row = colours + Plane(0, y);
            for (int x = 0; x < w; ++x)
                if (row[x] & kKept) m_any.PutColour(x, y, row[x] & 0xFFFFFFu);
        }
    }

    int w = 0, h = 0;

  private:
    AnyFormatWork m_any;
    RawPlane<std::uint32_t> m_colours;  // 0: not painted, else the last dab's colour and kKept
    std::uint32_t* m_kept = nullptr;    // its values, written by the dabs of every core
    RawPlane<std::uint32_t> m_committed;
    std::uint32_t* m_base = nullptr;
};

// One whole stamp at (x, y) straight on the work image, cell by cell, as PaintSoftBrush(0, x, y,
// colour, 6, table, layer, 1) paints it with the filter's mask in force: for the layers whose work
// transparency is mirrored in a coverage plane, indexed canvases and text layers. Returns the row flags.
template <class Work>
unsigned OilStampCells(const Work& wk, const OilStamp& stamp, const std::uint8_t* cellState, int x, int y,
                       QuadColor colour, Rand15& rng) {
    unsigned flags = 0;
    for (const OilStamp::Cell& cell : stamp.cells) {
        // One draw per cell, whatever happens to the cell.
        const float u = static_cast<float>(rng.Next()) / static_cast<float>(Rand15::kMax);
        float h = cell.fraction + 0.1f * u - 0.2f;
        if (h < 0.0f) h = 0.0f;
        const int px = x + cell.dx, py = y + cell.dy;
        const std::uint8_t state = cellState[wk.Plane(px, py)];
        if ((state & (kCellMasked | kCellSelected)) != kCellSelected) continue;
        PaintOilCell(wk, px, py, (state & kCellOpaque) != 0, colour, h);
        flags = kRowPainted | kRowTransWritten;
    }
    for (const PointI& gap : stamp.gaps) {
        const int px = x + gap.x, py = y + gap.y;
        if (!(cellState[wk.Plane(px, py)] & kCellSelected)) continue;
        FillOilGap(wk, px, py);
        flags = kRowPainted | kRowTransWritten;
    }
    return flags;
}

// The same on an indexed layer, the cell states standing for the selection checks: a painted cell keeps
// its mix of the committed colour and takes full opacity, a gap keeps the committed colour above it and
// takes the opacity above it.
// Whole stamps on an indexed layer's planes and on a text layer's rows (defined with the band kernels):
// the planes at the stamp's top left cell, `stride` values a row (`bitsStride` for the text rows).
QUILL_WIDE_CLONES unsigned OilIndexedStamp(std::uint32_t* kept, std::uint8_t* trans,
                                           const std::uint8_t* state, const std::uint32_t* base,
                                           std::size_t stride, const OilStamp& stamp, std::uint32_t draws,
                                           int cb, int cg, int cr);
QUILL_WIDE_CLONES unsigned OilTextStamp(std::uint8_t* bits, std::size_t bitsStride, std::uint8_t* trans,
                                        const std::uint8_t* state, std::size_t stride, const OilStamp& stamp);

// One row of a whole stamp on an indexed layer's planes (`kept`, `trans`, `state`, `base`: the stamp's
// columns of the row; `baseAbove`, `transAbove`: the row above, as the stamp left it).
[[gnu::always_inline]] inline void OilIndexedRow(
    std::uint32_t* __restrict kept, std::uint8_t* __restrict trans, const std::uint8_t* __restrict state,
    const std::uint32_t* __restrict base, const std::uint32_t* __restrict baseAbove,
    const std::uint8_t* __restrict transAbove, const float* __restrict mix,
    const std::int32_t* __restrict cell, const std::int32_t* __restrict gap, int cb, int cg, int cr,
    int* __restrict painted) {
    // Widened to 32 bits first, so that every step runs on vectors of one width.
    alignas(64) std::int32_t st[kOilLanes], t[kOilLanes], ta[kOilLanes];
    for (int c = 0; c < kOilLanes; ++c) {
        st[c] = state[c];
        t[c] = trans[c];
        ta[c] = transAbove[c];
    }
    constexpr auto kFlag = static_cast<std::int32_t>(DeferredIndexWork::kKept);
    std::int32_t any = 0;
    // Whole vectors of lanes: the lanes past the stamp's columns (no cell, no gap) are written back as they
    // were; they lie on rows the stamp's task alone writes.
    for (int c = 0; c < kOilLanes; ++c) {
        const float h = mix[c] * static_cast<float>((st[c] >> 2) & 1);  // kCellOpaque: else the colour whole
        // All ones where the cell paints, and where the gap is filled.
        const std::int32_t keep =
            -(((st[c] & (kCellMasked | kCellSelected)) == kCellSelected ? 1 : 0) & cell[c]);
        const std::int32_t fill = -(gap[c] & ((st[c] >> 1) & 1));  // kCellSelected
        const std::int32_t stay = ~(keep | fill);
        const auto p = static_cast<std::int32_t>(base[c]);
        const std::int32_t nb = MixChannel(cb, p & 0xFF, h), ng = MixChannel(cg, (p >> 8) & 0xFF, h);
        const std::int32_t nr = MixChannel(cr, (p >> 16) & 0xFF, h);
        const std::int32_t mixed = (nb & 0xFF) | (ng & 0xFF) << 8 | (nr & 0xFF) << 16 | kFlag;
        const std::int32_t above = static_cast<std::int32_t>(baseAbove[c]) | kFlag;
        kept[c] = static_cast<std::uint32_t>((mixed & keep) | (above & fill) |
                                             (static_cast<std::int32_t>(kept[c]) & stay));
        t[c] = (keep & 0xFF) | (ta[c] & fill) | (t[c] & stay);
        any |= (keep | fill) & 1;
    }
    for (int c = 0; c < kOilLanes; ++c) trans[c] = static_cast<std::uint8_t>(t[c]);
    *painted |= any;
}

unsigned OilStampCells(const DeferredIndexWork& wk, const OilStamp& stamp, const std::uint8_t* cellState,
                       int x, int y, QuadColor colour, Rand15& rng) {
    unsigned flags = 0;
    const int cb = QuadBlue(colour), cg = QuadGreen(colour), cr = QuadRed(colour);
    if (const std::uint32_t* base = wk.Base()) {
        const std::uint32_t draws = rng.State();
        stamp.whole.Apply(rng);
        const std::size_t o0 = wk.Plane(x - (kOilRadius - 1), y - (kOilRadius - 1));
        return OilIndexedStamp(wk.Kept() + o0, wk.WorkTransPlane() + o0, cellState + o0, base + o0,
                               static_cast<std::size_t>(wk.w), stamp, draws, cb, cg, cr);
    }
    for (const OilStamp::Cell& cell : stamp.cells) {
        const float u = static_cast<float>(rng.Next()) / static_cast<float>(Rand15::kMax);
        float h = cell.fraction + 0.1f * u - 0.2f;
        if (h < 0.0f) h = 0.0f;
        const int px = x + cell.dx, py = y + cell.dy;
        const std::uint8_t state = cellState[wk.Plane(px, py)];
        if ((state & (kCellMasked | kCellSelected)) != kCellSelected) continue;
        const QuadColor p = (state & kCellOpaque) ? wk.Colour(px, py) : colour;
        wk.KeepSelected(px, py,
                        MakeQuad(MixChannel(cb, QuadBlue(p), h), MixChannel(cg, QuadGreen(p), h),
                                 MixChannel(cr, QuadRed(p), h)),
                        255);
        flags = kRowPainted | kRowTransWritten;
    }
    for (const PointI& gap : stamp.gaps) {
        const int px = x + gap.x, py = y + gap.y;
        if (!(cellState[wk.Plane(px, py)] & kCellSelected)) continue;
        wk.KeepSelected(px, py, wk.Colour(px, py - 1), wk.WorkTrans(px, py - 1));
        flags = kRowPainted | kRowTransWritten;
    }
    return flags;
}

// One row of a whole stamp on a text layer's work rows (`bits`, `trans`, `state`: the stamp's columns of
// the row; `transAbove`: the row above, as the stamp left it), in whole vectors of lanes as the indexed row.
[[gnu::always_inline]] inline void OilTextRow(std::uint8_t* __restrict bits, std::uint8_t* __restrict trans,
                                              const std::uint8_t* __restrict state,
                                              const std::uint8_t* __restrict transAbove,
                                              const std::int32_t* __restrict cell,
                                              const std::int32_t* __restrict gap, int* __restrict painted) {
    alignas(64) std::int32_t st[kOilLanes], b[kOilLanes], t[kOilLanes], ta[kOilLanes];
    for (int c = 0; c < kOilLanes; ++c) {
        st[c] = state[c];
        b[c] = bits[c];
        t[c] = trans[c];
        ta[c] = transAbove[c];
    }
    std::int32_t any = 0;
    for (int c = 0; c < kOilLanes; ++c) {
        const std::int32_t keep =
            -(((st[c] & (kCellMasked | kCellSelected)) == kCellSelected ? 1 : 0) & cell[c]);
        const std::int32_t fill = -(gap[c] & ((st[c] >> 1) & 1));  // kCellSelected
        const std::int32_t stay = ~(keep | fill);
        b[c] = ((keep | fill) & 0xFF) | (b[c] & stay);
        t[c] = (keep & 0xFF) | (ta[c] & fill) | (t[c] & stay);
        any |= (keep | fill) & 1;
    }
    for (int c = 0; c < kOilLanes; ++c) {
        bits[c] = static_cast<std::uint8_t>(b[c]);
        trans[c] = static_cast<std::uint8_t>(t[c]);
    }
    *painted |= any;
}

// On a text layer every dab is full coverage whatever its colour: a painted cell and a gap write 255, the
// gap's opacity the one above it; the generator jumps past the stamp's draws at once.
unsigned OilStampCells(const AnyFormatWork& wk, const OilStamp& stamp, const std::uint8_t* cellState, int x,
                       int y, QuadColor colour, Rand15& rng) {
    if (!wk.Text()) return OilStampCells<AnyFormatWork>(wk, stamp, cellState, x, y, colour, rng);
    stamp.whole.Apply(rng);
    if (!wk.Mirrored()) {
        const int x0 = x - (kOilRadius - 1), y0 = y - (kOilRadius - 1);
        const std::size_t o0 = wk.Plane(x0, y0);
        return OilTextStamp(wk.WorkRow(y0) + x0,
                            static_cast<std::size_t>(wk.WorkRow(y0 + 1) - wk.WorkRow(y0)),
                            wk.WorkTransPlane() + o0, cellState + o0, static_cast<std::size_t>(wk.w), stamp);
    }
    unsigned flags = 0;
    for (const OilStamp::Cell& cell : stamp.cells) {
        const int px = x + cell.dx, py = y + cell.dy;
        if ((cellState[wk.Plane(px, py)] & (kCellMasked | kCellSelected)) != kCellSelected) continue;
        wk.PutColour(px, py, colour);
        wk.PutTrans(px, py, 255);
        flags = kRowPainted | kRowTransWritten;
    }
    for (const PointI& gap : stamp.gaps) {
        const int px = x + gap.x, py = y + gap.y;
        if (!(cellState[wk.Plane(px, py)] & kCellSelected)) continue;
        wk.PutColour(px, py, colour);
        wk.PutTrans(px, py, wk.WorkTrans(px, py - 1));
        flags = kRowPainted | kRowTransWritten;
    }
    return flags;
}

// The rows one row of samples paints (its stamps reach no further than kOilRadius from its y, and no
// other row of samples paints them meanwhile), copied out channel by channel so that a stamp's rows are
// plain runs of bytes, and copied back when the row of samples is done. Each row has kOilLanes bytes to
// spare at its end, for the lanes past a stamp's last column.
struct OilBand {
    int top = 0, w = 0;
    std::size_t stride = 0;
    RawPlane<std::uint8_t> planes;  // blue, green, red, work transparency, cell state: 2 kOilRadius + 1 rows
    std::uint8_t* blue = nullptr;
    std::uint8_t* green = nullptr;
    std::uint8_t* red = nullptr;
    std::uint8_t* trans = nullptr;
    std::uint8_t* state = nullptr;

    bool Make(int width) {
        w = width;
        stride = static_cast<std::size_t>(width) + kOilLanes;
        const std::size_t plane = stride * (2 * kOilRadius + 1);
        if (!planes.Make(5 * plane)) return false;
        std::memset(planes.data(), 0, 5 * plane);  // the spare lanes stay defined
        blue = planes.data();
        green = blue + plane;
        red = green + plane;
        trans = red + plane;
        state = trans + plane;
        return true;
    }
    std::size_t At(int x, int y) const {
        return static_cast<std::size_t>(y - top) * stride + static_cast<std::size_t>(x);
    }
    // Columns x0..x1-1 of image rows y0..y1-1 (all within the band) from the work image, or back.
    void Load(const TrueColourWork& wk, const std::uint8_t* cellState, int x0, int x1, int y0, int y1);
    void Store(const TrueColourWork& wk, int x0, int x1, int y0, int y1) const;
};

QUILL_AVX2_CLONES void OilBandLoadRow(std::uint8_t* __restrict b, std::uint8_t* __restrict g,
                                      std::uint8_t* __restrict r, const std::uint8_t* __restrict p,
                                      std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = p[3 * i];
        g[i] = p[3 * i + 1];
        r[i] = p[3 * i + 2];
    }
}

QUILL_AVX2_CLONES void OilBandStoreRow(std::uint8_t* __restrict p, const std::uint8_t* __restrict b,
                                       const std::uint8_t* __restrict g, const std::uint8_t* __restrict r,
                                       std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        p[3 * i] = b[i];
        p[3 * i + 1] = g[i];
        p[3 * i + 2] = r[i];
    }
}

void OilBand::Load(const TrueColourWork& wk, const std::uint8_t* cellState, int x0, int x1, int y0, int y1) {
    if (x1 <= x0) return;
    const std::size_t n = static_cast<std::size_t>(x1 - x0);
    for (int y = y0; y < y1; ++y) {
        const std::size_t o = At(x0, y), i = wk.Plane(x0, y);
        OilBandLoadRow(blue + o, green + o, red + o, wk.WorkPixel(x0, y), n);
        std::memcpy(trans + o, wk.workTrans + i, n);
        std::memcpy(state + o, cellState + i, n);
    }
}

void OilBand::Store(const TrueColourWork& wk, int x0, int x1, int y0, int y1) const {
    if (x1 <= x0) return;
    const std::size_t n = static_cast<std::size_t>(x1 - x0);
    for (int y = y0; y < y1; ++y) {
        const std::size_t o = At(x0, y);
        OilBandStoreRow(wk.WorkPixel(x0, y), blue + o, green + o, red + o, n);
        std::memcpy(wk.workTrans + wk.Plane(x0, y), trans + o, n);
    }
}

#if defined(__GNUC__)
#define QUILL_INLINE [[gnu::always_inline]] inline
#else
#define QUILL_INLINE inline
#endif

// Every lane's mix of a whole stamp, from the stamp's first generator state.
QUILL_INLINE void OilStampMix(float* __restrict mix, const std::uint32_t* __restrict mul,
                              const std::uint32_t* __restrict add, const float* __restrict fraction,
                              std::uint32_t state) {
    for (int q = 0; q < kOilDrawLanes; ++q) {
        const std::uint32_t s = state * mul[q] + add[q];
        const float u =
            static_cast<float>(static_cast<int>((s >> 16) & 0x7FFFu)) / static_cast<float>(Rand15::kMax);
        const float h = fraction[q] + 0.1f * u - 0.2f;
        mix[q] = h < 0.0f ? 0.0f : h;
    }
}

QUILL_WIDE_CLONES unsigned OilIndexedStamp(std::uint32_t* kept, std::uint8_t* trans,
                                           const std::uint8_t* state, const std::uint32_t* base,
                                           std::size_t stride, const OilStamp& stamp, std::uint32_t draws,
                                           int cb, int cg, int cr) {
    alignas(64) float mix[kOilDrawLanes];
    OilStampMix(mix, stamp.mul, stamp.add, stamp.fraction, draws);
    // The first row has no gaps: its row above stands in as zeros.
    static const std::uint32_t kNoBase[kOilLanes] = {};
    static const std::uint8_t kNoTrans[kOilLanes] = {};
    int painted = 0;
    for (int r = 0; r < kOilSpan; ++r) {
        const std::size_t o = static_cast<std::size_t>(r) * stride;
        OilIndexedRow(kept + o, trans + o, state + o, base + o, r > 0 ? base + o - stride : kNoBase,
                      r > 0 ? trans + o - stride : kNoTrans, mix + r * kOilSpan, stamp.cell[r], stamp.gap[r],
                      cb, cg, cr, &painted);
    }
    return painted ? kRowPainted | kRowTransWritten : 0u;
}

QUILL_WIDE_CLONES unsigned OilTextStamp(std::uint8_t* bits, std::size_t bitsStride, std::uint8_t* trans,
                                        const std::uint8_t* state, std::size_t stride,
                                        const OilStamp& stamp) {
    static const std::uint8_t kNoTrans[kOilLanes] = {};
    int painted = 0;
    for (int r = 0; r < kOilSpan; ++r) {
        const std::size_t o = static_cast<std::size_t>(r) * stride;
        OilTextRow(bits + static_cast<std::size_t>(r) * bitsStride, trans + o, state + o,
                   r > 0 ? trans + o - stride : kNoTrans, stamp.cell[r], stamp.gap[r], &painted);
    }
    return painted ? kRowPainted | kRowTransWritten : 0u;
}

// One row of a whole stamp on the band's rows: each cell's paint where it lands. With kWiden the lanes
// are widened to 32 bits first, so that every step runs on vectors of one width (which pays on 512-bit
// vectors only). Then the row's gaps take the pixel above (`ab`, `ag`, `ar`, `at`: the row above as the
// stamp left it) where the gap's pixel is selected; a gap is never a cell, and the pixel above it always
// one. Marks `painted` in every lane where a cell painted or a gap was filled.
template <class Lane>
QUILL_INLINE void OilStampLanes(Lane* __restrict b, Lane* __restrict g, Lane* __restrict red,
                                Lane* __restrict t, const Lane* __restrict state, const float* __restrict mix,
                                const std::int32_t* __restrict cell, const std::int32_t* __restrict gap,
                                const Lane* __restrict ab, const Lane* __restrict ag,
                                const Lane* __restrict ar, const Lane* __restrict at, int cb, int cg, int cr,
                                Lane* __restrict painted) {
    for (int c = 0; c < kOilLanes; ++c) {
        const int st = state[c];
        const float h = mix[c] * static_cast<float>((st >> 2) & 1);  // kCellOpaque
        // All ones where the cell paints, and where the gap is filled.
        const int keep = -(((st & (kCellMasked | kCellSelected)) == kCellSelected ? 1 : 0) & cell[c]);
        const int fill = -(gap[c] & ((st >> 1) & 1));  // kCellSelected
        const int stay = ~(keep | fill);
        const int nb = MixChannel(cb, b[c], h), ng = MixChannel(cg, g[c], h);
        const int nr = MixChannel(cr, red[c], h);
        b[c] = static_cast<Lane>((nb & keep) | (ab[c] & fill) | (b[c] & stay));
        g[c] = static_cast<Lane>((ng & keep) | (ag[c] & fill) | (g[c] & stay));
        red[c] = static_cast<Lane>((nr & keep) | (ar[c] & fill) | (red[c] & stay));
        t[c] = static_cast<Lane>((keep & 0xFF) | (at[c] & fill) | (t[c] & stay));
        painted[c] = static_cast<Lane>(painted[c] | ((keep | fill) & 1));
    }
}

// One row of a whole stamp on the band's rows: each cell's paint where it lands. The lanes are widened
// to `Lane` first, so that every step runs on vectors of one width (16 bits on 256-bit vectors, 32 on
// 512-bit ones). The row above's lanes (`ab`...) feed the gaps and then take this row's. Marks `painted`
// in every lane where a cell painted or a gap was filled.
template <class Lane>
QUILL_INLINE void OilStampRow(std::uint8_t* __restrict b, std::uint8_t* __restrict g,
                              std::uint8_t* __restrict red, std::uint8_t* __restrict t,
                              const std::uint8_t* __restrict state, const float* __restrict mix,
                              const std::int32_t* __restrict cell, const std::int32_t* __restrict gap,
                              Lane* __restrict ab, Lane* __restrict ag, Lane* __restrict ar,
                              Lane* __restrict at, int cb, int cg, int cr, Lane* __restrict painted) {
    alignas(64) Lane wb[kOilLanes], wg[kOilLanes], wr[kOilLanes], wt[kOilLanes], ws[kOilLanes];
    for (int c = 0; c < kOilLanes; ++c) {
        wb[c] = b[c];
        wg[c] = g[c];
        wr[c] = red[c];
        wt[c] = t[c];
        ws[c] = state[c];
    }
    OilStampLanes(wb, wg, wr, wt, ws, mix, cell, gap, ab, ag, ar, at, cb, cg, cr, painted);
    // Narrowed into registers and stored as whole runs: a narrowing store straight to memory is slow on
    // some processors with 512-bit vectors.
    alignas(64) std::uint8_t out[4][kOilLanes];
    for (int c = 0; c < kOilLanes; ++c) {
        out[0][c] = static_cast<std::uint8_t>(wb[c]);
        out[1][c] = static_cast<std::uint8_t>(wg[c]);
        out[2][c] = static_cast<std::uint8_t>(wr[c]);
        out[3][c] = static_cast<std::uint8_t>(wt[c]);
    }
    std::memcpy(b, out[0], kOilLanes);
    std::memcpy(g, out[1], kOilLanes);
    std::memcpy(red, out[2], kOilLanes);
    std::memcpy(t, out[3], kOilLanes);
    for (int c = 0; c < kOilLanes; ++c) {
        ab[c] = wb[c];
        ag[c] = wg[c];
        ar[c] = wr[c];
        at[c] = wt[c];
    }
}

// One whole stamp at (x, y) on the band, as OilStampCells paints it, its first draw following generator
// state `state`. Lanes without a cell (and cells the mask or the selection keep) are written back as
// they were; a clear pixel takes the colour whole, which is the mix by 0. Returns the row flags.
template <class Lane>
QUILL_INLINE unsigned OilStampBandBody(OilBand& band, const OilStamp& stamp, int x, int y, QuadColor colour,
                                       std::uint32_t state) {
    alignas(64) float mix[kOilDrawLanes];
    OilStampMix(mix, stamp.mul, stamp.add, stamp.fraction, state);
    const int cb = QuadBlue(colour), cg = QuadGreen(colour), cr = QuadRed(colour);
    const int x0 = x - (kOilRadius - 1);
    // Lane by lane over all rows, summed up once at the end (not row by row).
    alignas(64) Lane painted[kOilLanes] = {};
    // The row above as the stamp left it; the first row has no gaps.
    alignas(64) Lane ab[kOilLanes] = {}, ag[kOilLanes] = {}, ar[kOilLanes] = {}, at[kOilLanes] = {};
    // The band's pointers in locals: the byte stores could otherwise alias them, and they would be
    // reloaded row by row.
    const std::size_t stride = band.stride;
    const std::size_t o0 = band.At(x0, y - (kOilRadius - 1));
    std::uint8_t* const blue = band.blue + o0;
    std::uint8_t* const green = band.green + o0;
    std::uint8_t* const red = band.red + o0;
    std::uint8_t* const trans = band.trans + o0;
    const std::uint8_t* const cellState = band.state + o0;
    for (int r = 0; r < kOilSpan; ++r) {
        const std::size_t o = static_cast<std::size_t>(r) * stride;
        OilStampRow<Lane>(blue + o, green + o, red + o, trans + o, cellState + o, mix + r * kOilSpan,
                          stamp.cell[r], stamp.gap[r], ab, ag, ar, at, cb, cg, cr, painted);
    }
    int any = 0;
    for (int c = 0; c < kOilLanes; ++c) any |= painted[c];
    return any ? kRowPainted | kRowTransWritten : 0u;
}

QUILL_AVX2_CLONES unsigned OilStampBandNarrow(OilBand& band, const OilStamp& stamp, int x, int y,
                                              QuadColor colour, std::uint32_t state) {
    return OilStampBandBody<std::uint16_t>(band, stamp, x, y, colour, state);
}

using OilStampFn = unsigned (*)(OilBand&, const OilStamp&, int, int, QuadColor, std::uint32_t);

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// A copy on 512-bit vectors where the processor has them (GCC builds it only when asked for that width;
// the file is built without fused multiply-adds, so each product and sum rounds as in the plain copy).
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl,prefer-vector-width=512")]] unsigned OilStampBandWide(
    OilBand& band, const OilStamp& stamp, int x, int y, QuadColor colour, std::uint32_t state) {
    return OilStampBandBody<std::int32_t>(band, stamp, x, y, colour, state);
}

OilStampFn PickOilStamp() {
    __builtin_cpu_init();
    const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return wide ? OilStampBandWide : OilStampBandNarrow;
}
#else
OilStampFn PickOilStamp() {
    return OilStampBandNarrow;
}
#endif

// A stamp that reaches the rim, with its own cell map (`cells`, as PaintCellMap's first 12 x 12): rings
// stop at their first point outside the layer, and the stamp at its first such ring. With paint false
// only the cells are walked (and the generator advanced as painting would). Returns the row flags.
template <class Work>
unsigned RimStampRows(const Work& wk, const std::uint8_t* mask, int x, int y, QuadColor colour, Rand15& rng,
                      std::uint8_t (&cells)[2 * kOilRadius][2 * kOilRadius], bool paint) {
    std::memset(cells, 0, sizeof cells);
    const int orgX = x - kOilRadius, orgY = y - kOilRadius;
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
            PaintOilCell(wk, px, py, wk.Trans(px, py) != 0, colour, h);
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
            FillOilGap(wk, px, py);
            flags = kRowPainted | kRowTransWritten;
        }
    return flags;
}

// Rows of samples (one random y each) whose stamps can meet run in the filter's order, the others on
// every core: a row's stamps reach at most this many rows from its y.
constexpr int kOilReach = kOilRadius;

// False when the work could not be set up (nothing painted; the caller then paints pixel by pixel).
template <class Work>
bool OilPaintRowsOn(Plaxon& engine, LayerTable& table, int layer, const Work& wk, const float* field,
                    int maxLength) {
    // True-colour rows are copied into bands of channel planes for the whole stamps' vector kernel.
    constexpr bool kTrueColour = std::is_same_v<Work, TrueColourWork>;
    const int w = wk.w, h = wk.h;
    // Rows whose reaches overlap (y within 2 kOilReach) share a group of 2 kOilReach + 1 rows or
    // neighbouring ones: each row waits for the earlier rows of its group and the two beside it.
    constexpr int kGroup = 2 * kOilReach + 1;
    std::unique_ptr<OilStamp> stamp;
    std::vector<std::uint32_t> rowStart;
    std::vector<int> rowY;  // the row's y, or -1 when it paints nothing
    std::vector<char> groups;
    try {
        stamp = std::make_unique<OilStamp>();
        if (!stamp->Make()) return false;
        rowStart.resize(static_cast<std::size_t>(h));
        rowY.assign(static_cast<std::size_t>(h), -1);
        groups.assign(static_cast<std::size_t>(h / kGroup + 3), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::uint8_t* mask = engine.WorkMask && engine.nWorkMaskSize == static_cast<std::size_t>(w) * h
                                   ? engine.WorkMask
                                   : nullptr;
    const bool parallel = static_cast<std::int64_t>(w) * h >= 65536;
    (void)parallel;  // without OpenMP
    RawPlane<std::uint8_t> cellState;
    const std::size_t planeSize = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (!cellState.Make(planeSize)) return false;
    // The layers with a coverage plane are painted straight on the work image, cell by cell.
    bool onBands = false;
    if constexpr (kTrueColour) onBands = wk.touched == nullptr;
    std::vector<OilBand> bands;
    try {
#ifdef _OPENMP
        bands.resize(onBands ? static_cast<std::size_t>(omp_get_max_threads()) : 0);
#else
        bands.resize(onBands ? 1 : 0);
#endif
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (OilBand& b : bands)
        if (!b.Make(w)) return false;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (parallel)
#endif
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = wk.Plane(x, y);
            cellState[i] = static_cast<std::uint8_t>((mask && mask[i] == 1 ? kCellMasked : 0) |
                                                     (wk.Selected(x, y) ? kCellSelected : 0) |
                                                     (wk.Trans(x, y) != 0 ? kCellOpaque : 0));
        }
    auto whole = [&](int px, int py) {
        return px >= kOilRadius && py >= kOilRadius && px + kOilRadius < w && py + kOilRadius < h;
    };
    const RandJump wholeStamp(stamp->cells.size());
    static const OilStampFn stampKernel = PickOilStamp();
    // Per start pixel, the steps of its stroke that stamp a whole stamp, as bits (step j at bit j - 1),
    // for strokes of up to kStepBits steps: then a sample's draws need no walk along its stroke, only
    // the jump of the generator past its stamps. Starts whose strokes reach the rim are walked.
    constexpr int kStepBits = 14;
    constexpr std::uint16_t kStartOpaque = 1u << 15, kStartWalked = 1u << 14;
    // A random integer below n lies in 0..n, or n..0 when n is negative.
    const int maxSteps = std::max(maxLength, 0) + 3;
    RawPlane<std::uint16_t> steps;
    const bool stepTable = maxSteps <= kStepBits && steps.Make(planeSize);
    if (stepTable) {
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (parallel)
#endif
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = wk.Plane(x, y);
                if (wk.Trans(x, y) == 0) {
                    steps[i] = 0;
                    continue;
                }
                unsigned code = kStartOpaque;
                const float f = field[i];
                for (int j = 1; j <= maxSteps; ++j) {
                    const int g = static_cast<int>(static_cast<float>(j) * f);
                    if (std::abs(g) > 1) break;
                    const int px = x + j, py = y + g;
                    if (!wk.Available(px, py)) continue;
                    if (mask && mask[wk.Plane(px, py)] == 1) break;
                    code |= whole(px, py) ? 1u << (j - 1) : kStartWalked;
                }
                steps[i] = static_cast<std::uint16_t>(code);
            }
    }
    auto stepsBelow = [](int len) {
        return len <= 0 ? 0u : len >= kStepBits ? (1u << kStepBits) - 1 : (1u << len) - 1;
    };
    // The stroke of `len` steps from (x, y): stampAt(px, py, rng) for every stamp.
    auto walkSteps = [&](int x, int y, int len, Rand15& rng, auto stampAt) {
        const float f = field[wk.Plane(x, y)];
        for (int j = 1; j <= len; ++j) {
            const int g = static_cast<int>(static_cast<float>(j) * f);
            if (std::abs(g) > 1) break;
            const int px = x + j, py = y + g;
            if (!wk.Available(px, py)) continue;
            if (mask && mask[wk.Plane(px, py)] == 1) break;
            stampAt(px, py, rng);
        }
    };
    // One row of samples from the generator state `rng`: stampAt(x, y, px, py, rng) for every stamp of
    // a walked stroke from (x, y), wholeRun(x, y, bits, rng) for a stroke whose stamps the step table
    // gives (all whole, at least one).
    auto walkRow = [&](Rand15& rng, auto stampAt, auto wholeRun) {
        const int y = Below(rng, h);
        for (int i = 0; i < w; ++i) {
            const int x = Below(rng, w);
            if (y >= h || x >= w) continue;
            if (stepTable) {
                const unsigned code = steps[wk.Plane(x, y)];
                if (!(code & kStartOpaque)) continue;
                const int len = Below(rng, maxLength) + 3;
                if (!(code & kStartWalked)) {
                    const unsigned run = code & stepsBelow(len);
                    if (run) wholeRun(x, y, run, rng);
                    continue;
                }
                walkSteps(x, y, len, rng, [&](int px, int py, Rand15& r) { stampAt(x, y, px, py, r); });
                continue;
            }
            if (wk.Trans(x, y) == 0) continue;
            const int len = Below(rng, maxLength) + 3;
            walkSteps(x, y, len, rng, [&](int px, int py, Rand15& r) { stampAt(x, y, px, py, r); });
        }
        return y;
    };
    RandJump runJumps[kStepBits + 1];  // past n whole stamps
    for (int n = 1; n <= kStepBits; ++n)
        runJumps[n] = RandJump(stamp->cells.size() * static_cast<std::size_t>(n));

    // The draws of a chunk of rows in order, only to know where each row's numbers start and which
    // rows' stamps can meet; each chunk's draws are made while the chunk before it is painted.
    Rand15 rng = EngineRand();
    bool anyStamp = false;
    int lastX = 0, lastY = 0;
    // The chunk's draws keep their state in locals: the painting threads read the variables beside them.
    auto drawRows = [&](int k0, int k1) {
        std::uint8_t cells[2 * kOilRadius][2 * kOilRadius];
        Rand15 draws = rng;
        int lx = lastX, ly = lastY;
        bool any = false;
        for (int k = k0; k < k1; ++k) {
            rowStart[static_cast<std::size_t>(k)] = draws.State();
            bool rowStamps = false;
            const int y = walkRow(
                draws,
                [&](int, int, int px, int py, Rand15& r) {
                    rowStamps = true;
                    lx = px;
                    ly = py;
                    if (whole(px, py))
                        wholeStamp.Apply(r);
                    else
                        RimStampRows(wk, mask, px, py, 0, r, cells, false);
                },
                [&](int x, int y, unsigned run, Rand15& r) {
                    rowStamps = true;
                    runJumps[std::popcount(run)].Apply(r);
                    const int j = std::bit_width(run);
                    lx = x + j;
                    ly = y + static_cast<int>(static_cast<float>(j) * field[wk.Plane(x, y)]);
                });
            if (!rowStamps) continue;
            any = true;
            rowY[static_cast<std::size_t>(k)] = y;
        }
        rng = draws;
        lastX = lx;
        lastY = ly;
        anyStamp = anyStamp || any;
    };
    unsigned flags = 0;
    auto paintRow = [&](int k) {
        const int y = rowY[static_cast<std::size_t>(k)];
        const int y0 = std::max(0, y - kOilReach), y1 = std::min(h, y + kOilReach + 1);
#ifdef _OPENMP
        OilBand* band = onBands ? &bands[static_cast<std::size_t>(omp_get_thread_num())] : nullptr;
#else
        OilBand* band = onBands ? &bands[0] : nullptr;
#endif
        // Only true-colour rows go on bands.
        const auto load = [&](int x0, int x1, int ya, int yb) {
            if constexpr (kTrueColour) band->Load(wk, cellState.data(), x0, x1, ya, yb);
        };
        const auto store = [&](int x0, int x1, int ya, int yb) {
            if constexpr (kTrueColour) band->Store(wk, x0, x1, ya, yb);
        };
        if (band) {
            band->top = y - kOilReach;
            load(0, w, y0, y1);
        }
        Rand15 local(rowStart[static_cast<std::size_t>(k)]);
        std::uint8_t own[2 * kOilRadius][2 * kOilRadius];
        unsigned f = 0;
        auto stampAt = [&](int sx, int sy, int px, int py, Rand15& r) {
            // The brush takes a COLORREF: the start pixel's quad colour is converted so red stays red.
            const QuadColor quad = Plaxon::ColorRefToQuad(Plaxon::QuadToColorRef(wk.Colour(sx, sy)));
            if (whole(px, py)) {
                if (band) {
                    f |= stampKernel(*band, *stamp, px, py, quad, r.State());
                    wholeStamp.Apply(r);
                } else {
                    f |= OilStampCells(wk, *stamp, cellState.data(), px, py, quad, r);
                }
                return;
            }
            // The brush's own walk at the rim, on the work image with the band's pixels around it.
            const int rx0 = std::max(0, px - kOilRadius), rx1 = std::min(w, px + kOilRadius + 1);
            const int ry0 = std::max(y0, py - kOilRadius), ry1 = std::min(y1, py + kOilRadius + 1);
            if (band) store(rx0, rx1, ry0, ry1);
            f |= RimStampRows(wk, mask, px, py, quad, r, own, true);
            if (band) load(rx0, rx1, ry0, ry1);
        };
        // The step table's stamps are all whole: the start's colour is converted once per stroke.
        walkRow(local, stampAt, [&](int x, int y, unsigned run, Rand15& r) {
            const float slope = field[wk.Plane(x, y)];
            const QuadColor quad = Plaxon::ColorRefToQuad(Plaxon::QuadToColorRef(wk.Colour(x, y)));
            for (; run; run &= run - 1) {
                const int j = std::countr_zero(run) + 1;
                const int px = x + j, py = y + static_cast<int>(static_cast<float>(j) * slope);
                if (band) {
                    f |= stampKernel(*band, *stamp, px, py, quad, r.State());
                    wholeStamp.Apply(r);
                } else {
                    f |= OilStampCells(wk, *stamp, cellState.data(), px, py, quad, r);
                }
            }
        });
        if (band) store(0, w, y0, y1);
        return f;
    };
    // About forty chunks of rows, each painted between two progress reports from the calling thread.
    if (ProgressOrStop(engine, 0)) return true;
    const int chunk = std::max(32, h / 40);
    drawRows(0, std::min(h, chunk));
    for (int k0 = 0; k0 < h; k0 += chunk) {
        const int k1 = std::min(h, k0 + chunk);
        // The rows' tasks come from an explicit task, whose table of dependences goes with it (the
        // runtime keeps the one of a region's implicit task).
#ifdef _OPENMP
#pragma omp parallel if (parallel)
#pragma omp single
#pragma omp task
#endif
        {
            if (k1 < h) {
#ifdef _OPENMP
#pragma omp task
#endif
                drawRows(k1, std::min(h, k1 + chunk));
            }
            for (int k = k0; k < k1; ++k) {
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
        }
        if (ProgressOrStop(engine, static_cast<int>(static_cast<std::int64_t>(k1) * 100 / h))) return true;
    }
    if (!anyStamp) {
        EngineRand() = rng;
        return true;
    }
    // The cell map the last stamp leaves.
    std::uint8_t cells[2 * kOilRadius][2 * kOilRadius];
    if (whole(lastX, lastY)) {
        std::memcpy(cells, stamp->map, sizeof cells);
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
    // The replay reads the committed colours after other strokes were written: a work image that is the
    // layer's own buffers goes through the walk below, which reads and writes in the draws' order.
    if (wk.Make(*this, table, layer) && wk.work != wk.bits && wk.workTrans != wk.trans &&
        LineColoringRows(*this, table, layer, wk, field, maxLength, passes))
        return true;
    AnyFormatWork any;
    if (any.Make(*this, table, layer)) {
        LineColoringWalk(*this, table, layer, any, field, maxLength, passes);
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

namespace {

// False when the layer is not one painted on its rows (the caller then paints pixel by pixel).
bool OilPaintRows(Plaxon& engine, LayerTable& table, int layer, const float* field, int maxLength) {
    // The brush paints raw rows on the same layers (true colour of 24 bits or more, not text).
    TrueColourWork wk;
    if (table.nBpp >= 24 && wk.Make(engine, table, layer))
        return OilPaintRowsOn(engine, table, layer, wk, field, maxLength);
    // Indexed canvases and text layers go through the any-format accessors, stamp by stamp.
    if (table.nPalColors == 0 && table.rec[layer].nKind != kLayerText) return false;
    {
        DeferredIndexWork indexed;
        if (indexed.Make(engine, table, layer)) {
            if (!OilPaintRowsOn(engine, table, layer, indexed, field, maxLength)) return false;
            indexed.Flush();
            return true;
        }
    }
    AnyFormatWork any;
    return any.Make(engine, table, layer) && OilPaintRowsOn(engine, table, layer, any, field, maxLength);
}

}  // namespace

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
