// Selection helpers: the feathered mask value, the rectangle mask of a copy, bounds, selection by colour,
// the magic wand and the fill of a closed outline.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/layer_rows.h"
#include "engine/plaxon.h"

namespace {

// A larger radius changes nothing (the window then always holds fewer selected cells than half its
// area, as the mask has at most 2^31 cells) and keeps 2r x r inside 64 bits.
constexpr std::int64_t kMaxFeatherRadius = 1 << 20;

// Turns the number of selected cells in a 2r x 2r window into a value from 0 to 255. Half the
// window or less gives 0; from there to a full window the value rises linearly and is capped at
// 255. With r = 2 the half is 8, so counts of 8, 12 and 16 give 0, 128 and 255. r must be at least
// 1, because half is the divisor.
int FeatherFromCount(std::int64_t count, std::int64_t r, bool invert, bool gate, int trans) {
    const std::int64_t half = 2 * r * r;
    const std::int64_t l = std::max<std::int64_t>(0, count - half);
    int m = static_cast<int>(std::min<std::int64_t>(255, (l * 256) / half));
    if (invert) m = 255 - m;
    // The gate comes after the inversion, so a pixel whose transparency value is not exactly 255
    // yields 0 whether or not the result was inverted.
    if (gate) return trans == 255 ? m : 0;
    return m;
}

// Counts the mask cells equal to 1 in the 2r x 2r windows of one row after another, sliding the window
// down the rows and along the columns: the same counts as visiting every window, in O(width) per row.
class FeatherWindow {
  public:
    // The mask is borrowed, not copied, while its size is copied: the mask must outlive this
    // object and keep its dimensions.
    FeatherWindow(const LayerTable& table, std::int64_t radius)
        : m_mask(table.pSelMask), m_w(std::max(0, table.nSelW)), m_h(std::max(0, table.nSelH)), m_r(radius) {
        // Without a usable mask both sizes become 0, which is what SetRow and Count test before
        // they touch any data.
        if (!m_mask || m_w == 0 || m_h == 0) m_w = m_h = 0;
        m_cols.assign(static_cast<std::size_t>(m_w), 0);
        m_prefix.assign(static_cast<std::size_t>(m_w) + 1, 0);
    }

    // Prepares the counts for row y and must run before Count is asked about that row. The window
    // covers mask rows y - radius up to, but not including, y + radius.
    void SetRow(std::int64_t y) {
        if (m_w == 0) return;
        // Only a step to the very next row can slide. With radius 2, going from row 5 to row 6
        // turns rows 3..6 into 4..7, so row 3 is subtracted and row 7 added.
        if (m_started && y == m_y + 1) {
            AddRow(y - 1 - m_r, -1);
            AddRow(y + m_r - 1, +1);
        } else {
            // The first call, a jump or a repeated row rebuilds the column counts from all rows of
            // the window. Visiting rows in ascending order without gaps avoids this cost.
            std::fill(m_cols.begin(), m_cols.end(), 0);
            const std::int64_t lo = std::max<std::int64_t>(0, y - m_r),
                               hi = std::min<std::int64_t>(m_h, y + m_r);
            for (std::int64_t row = lo; row < hi; ++row) AddRow(row, +1);
        }
        m_started = true;
        m_y = y;
        // Running totals let Count answer for any x with one subtraction, whatever the radius.
        for (std::size_t c = 0; c < m_cols.size(); ++c) m_prefix[c + 1] = m_prefix[c] + m_cols[c];
    }

    // Returns the count for columns x - radius up to, but not including, x + radius of the row
    // last given to SetRow. Both ends are clamped to the mask, so cells beyond its edges count as
    // unselected and a window wholly outside gives 0.
    std::int64_t Count(std::int64_t x) const {
        if (m_w == 0) return 0;
        const std::int64_t lo = std::clamp<std::int64_t>(x - m_r, 0, m_w);
        const std::int64_t hi = std::clamp<std::int64_t>(x + m_r, 0, m_w);
        return m_prefix[static_cast<std::size_t>(hi)] - m_prefix[static_cast<std::size_t>(lo)];
    }

  private:
    void AddRow(std::int64_t row, int sign) {
        // Rows outside the mask are ignored, so the sliding step can pass its leaving and entering
        // rows without clipping them.
        if (row < 0 || row >= m_h) return;
        const std::uint8_t* p = m_mask + static_cast<std::size_t>(row) * static_cast<std::size_t>(m_w);
        // Only the value 1 counts as selected here; outline marks such as 2 or 5 add nothing.
        for (int c = 0; c < m_w; ++c)
            if (p[c] == 1) m_cols[static_cast<std::size_t>(c)] += sign;
    }

    // Not owned. A row is read again when it leaves the window, so changing the mask between two
    // sliding steps would subtract something other than what was added.
    const std::uint8_t* m_mask;
    int m_w, m_h;
    std::int64_t m_r;
    bool m_started = false;
    // Row of the last SetRow call; it has a meaning only once m_started is true.
    std::int64_t m_y = 0;
    // For each mask column, the number of selected cells within the current window rows.
    std::vector<std::int32_t> m_cols;
    // Entry c is the sum of the columns left of c, hence one entry more than there are columns.
    std::vector<std::int64_t> m_prefix;
};

// Scanline fill over a width x height grid: fills the 4-connected region of cells for which canFill is
// true, starting from (sx, sy). canFill must turn false for a cell once mark has been called on it.
// The stack holds one entry per run of fillable cells next to a filled span, not one per cell.
template <class CanFill, class Mark>
void ScanlineFill(int width, int height, int sx, int sy, CanFill canFill, Mark mark) {
    // Each entry is a start cell whose span has still to be found, so the depth of the fill uses
    // heap memory instead of recursion.
    std::vector<std::pair<int, int>> stack;
    try {
        stack.emplace_back(sx, sy);
        while (!stack.empty()) {
            const auto [x, y] = stack.back();
            stack.pop_back();
            // The test is repeated when an entry is taken off: the same run can be pushed from the
            // row above and from the row below, and may have been filled since. It also covers a
            // start position outside the grid.
            if (x < 0 || y < 0 || x >= width || y >= height || !canFill(x, y)) continue;
            int left = x, right = x;
            while (left > 0 && canFill(left - 1, y)) --left;
            while (right + 1 < width && canFill(right + 1, y)) ++right;
            // The whole span is marked before the neighbouring rows are examined. Those rows look
            // back at this one later, and the fill ends only because marked cells are refused.
            for (int i = left; i <= right; ++i) mark(i, y);
            for (const int ny : {y - 1, y + 1}) {
                if (ny < 0 || ny >= height) continue;
                bool inRun = false;
                for (int i = left; i <= right; ++i) {
                    const bool ok = canFill(i, ny);
                    // Only the first cell of a run is pushed, as the span search widens it both
                    // ways, even past left and right. If the neighbouring cells read yes, yes, no,
                    // yes, the first and the fourth are pushed.
                    if (ok && !inRun) stack.emplace_back(i, ny);
                    inRun = ok;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory ends the fill; what was filled stays.
    }
}

// Sum of the absolute channel differences, from 0 for equal colours to 765 for black against
// white. The fourth byte of the colours plays no part.
int ColourDistance(QuadColor a, QuadColor b) {
    return std::abs(QuadRed(a) - QuadRed(b)) + std::abs(QuadGreen(a) - QuadGreen(b)) +
           std::abs(QuadBlue(a) - QuadBlue(b));
}

}  // namespace

// Computes one feathered pixel by visiting its window cell by cell, with the same bounds and
// formula as FeatherWindow. The work grows with the square of the radius, so loops over whole
// layers use the sliding window instead.
int Plaxon::FeatherMaskValue(const LayerTable& table, int layer, int x, int y, bool invert, int radius,
                             bool gate) {
    const int trans = GetLayerTrans(table, layer, x, y);
    // Without a radius there is no ramp: the plain transparency value is returned, or 0 when
    // inverted. Leaving here also keeps the divisor in FeatherFromCount above 0.
    if (radius <= 0) return invert ? 0 : trans;
    const std::int64_t r = std::min<std::int64_t>(radius, kMaxFeatherRadius);
    std::int64_t count = 0;
    if (table.pSelMask && table.nSelW > 0 && table.nSelH > 0) {
        // The bounds are clipped to the mask in 64 bits, so x + r cannot overflow; cells cut off
        // count as unselected while the divisor stays that of the full window.
        const std::int64_t c0 = std::max<std::int64_t>(0, x - r),
                           c1 = std::min<std::int64_t>(table.nSelW, x + r);
        const std::int64_t r0 = std::max<std::int64_t>(0, y - r),
                           r1 = std::min<std::int64_t>(table.nSelH, y + r);
        for (std::int64_t row = r0; row < r1; ++row) {
            const std::uint8_t* p =
                table.pSelMask + static_cast<std::size_t>(row) * static_cast<std::size_t>(table.nSelW);
            for (std::int64_t c = c0; c < c1; ++c) count += p[c] == 1;
        }
    }
    return FeatherFromCount(count, r, invert, gate, trans);
}

// Cuts the selected pixels out of the layer with a soft edge: fully surrounded pixels go to 0,
// while those at the selection's border keep more. A radius of 0 or less sets every selected pixel
// it visits to 0. Rows are written directly when WorkRows accepts the layer, otherwise pixel by
// pixel.
void Plaxon::FeatherSelection(LayerTable& table, int layer, int radius) {
    const LayerRecord* r = LayerAt(table, layer);
    if (!r || r->nWidth <= 0 || r->nHeight <= 0) return;
    const std::int64_t rad = std::min<std::int64_t>(radius, kMaxFeatherRadius);
    layer_rows::WorkRows dst;
    if (dst.Init(table, layer)) {
        // Each selected pixel reads the mask around it and the layer's own alpha and writes only itself:
        // blocks of rows go to the cores, each core sliding its own window down its block.
        LayerRecord& rec = table.rec[layer];
        // Pixels beyond the mask are unselected, so the work stops at the smaller of both sizes,
        // which also keeps the mask reads in range.
        const int w = std::min(rec.nWidth, table.nSelW), h = std::min(rec.nHeight, table.nSelH);
        if (w <= 0 || h <= 0) return;
        // A window carries the state of its last row, so every thread needs its own; sharing one
        // would mix the counts of different blocks.
        std::vector<std::unique_ptr<FeatherWindow>> windows(
            static_cast<std::size_t>(layer_rows::ThreadCount()));
        for (auto& window : windows)
            window = std::make_unique<FeatherWindow>(table, std::max<std::int64_t>(rad, 1));
        // One flag per thread, held as char because vector<bool> packs neighbouring flags into
        // shared bytes that threads could not write independently.
        std::vector<char> any(windows.size(), 0);
        if (rec.pShadow) MarkLayerWritten(rec);  // before the writes, as the history needs
        layer_rows::ForRowBlocks(
            h, w, 64,
            [&](int y0, int y1, int thread) {
                FeatherWindow& window = *windows[static_cast<std::size_t>(thread)];
                bool selected = false;
                for (int y = y0; y < y1; ++y) {
                    // The window moves before the mask row is checked, so a skipped row does not
                    // break the sequence and force a rebuild.
                    if (rad > 0) window.SetRow(y);
                    const std::uint8_t* mask = dst.MaskRow(y);
                    if (!mask) continue;
                    const std::uint8_t* trans = rec.pTrans + static_cast<std::size_t>(y) * rec.nWidth;
                    std::uint8_t* shadow =
                        rec.pShadow ? rec.pShadow + static_cast<std::size_t>(y) * rec.nWidth : nullptr;
                    for (int x = 0; x < w; ++x) {
                        if (mask[x] == 0) continue;
                        selected = true;
                        // Inverted and gated: with radius 4 the half is 32, so a full window of 64
                        // gives 0, a count of 48 gives 127 and a straight edge with 32 gives 255.
                        // Selected pixels that were not fully opaque become 0.
                        const int v =
                            rad > 0 ? FeatherFromCount(window.Count(x), rad, true, true, trans[x]) : 0;
                        const std::uint8_t b = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
                        dst.PutTrans(x, y, b);
                        if (shadow) shadow[x] = b;
                    }
                }
                if (selected) any[static_cast<std::size_t>(thread)] = 1;
            },
            [](int) {});
        // When no thread met a selected pixel, the finishing step is skipped.
        if (std::find(any.begin(), any.end(), 1) == any.end()) return;
        layer_rows::FinishLayer(table, layer, true, true);
        return;
    }
    // The radius is raised to at least 1 only to build a valid window; without feathering its rows
    // are never set and it is not read.
    FeatherWindow window(table, std::max<std::int64_t>(rad, 1));
    for (int y = 0; y < r->nHeight; ++y) {
        if (y >= table.nSelH) break;  // no selected pixel beyond the mask
        if (rad > 0) window.SetRow(y);
        for (int x = 0; x < r->nWidth && x < table.nSelW; ++x) {
            if (IsSelected(table, x, y) == 0) continue;
            // The same formula as in the direct path, so both paths derive equal values; only the
            // reading and writing go through the per-pixel helpers.
            const int v = rad > 0 ? FeatherFromCount(window.Count(x), rad, true, true,
                                                     GetLayerTrans(table, layer, x, y))
                                  : 0;
            FillSelectedSquare(x, y, v, 1, table, layer);
            SetEffectBlock(x, y, v, 1, table, layer);
        }
    }
}

// Fills out, which must hold width x height bytes, with the mask of a rectangle whose top left
// corner lies at (x0, y0) in the layer. Unselected, fully transparent and outside positions stay
// 0. A corner outside the layer is allowed.
void Plaxon::BuildRectMask(const LayerTable& table, int layer, std::uint8_t* out, int width, int height,
                           int x0, int y0, int radius) {
    if (!out || width <= 0 || height <= 0) return;
    // Everything is cleared first because the loops below merely skip the positions that have no
    // value, and the early return for a missing layer or mask must also leave a defined result.
    std::fill(out, out + static_cast<std::size_t>(width) * static_cast<std::size_t>(height), std::uint8_t{0});
    const LayerRecord* r = LayerAt(table, layer);
    if (!r || !r->pTrans || !table.pSelMask || table.nSelW <= 0 || table.nSelH <= 0) return;
    const std::int64_t maskCells = static_cast<std::int64_t>(table.nSelW) * table.nSelH;
    const std::int64_t rad = std::min<std::int64_t>(radius, kMaxFeatherRadius);
    FeatherWindow window(table, std::max<std::int64_t>(rad, 1));
    for (int yy = 0; yy < height; ++yy) {
        // 64-bit sums keep a corner near the int limits from overflowing before the range test.
        const std::int64_t y = static_cast<std::int64_t>(y0) + yy;
        if (y < 0 || y >= r->nHeight) continue;
        if (rad > 0) window.SetRow(y);
        std::uint8_t* o = out + static_cast<std::size_t>(yy) * static_cast<std::size_t>(width);
        for (int xx = 0; xx < width; ++xx) {
            const std::int64_t x = static_cast<std::int64_t>(x0) + xx;
            // Positions outside the layer would wrap into a neighbouring row of its planes.
            if (x < 0 || x >= r->nWidth) continue;
            const std::int64_t p = x + y * r->nWidth;
            // The index is checked against both planes, since the mask and the layer's
            // transparency are sized independently.
            if (p >= maskCells || p >= r->nPlaneSize) continue;
            const int trans = r->pTrans[p];
            if (trans == 0 || table.pSelMask[p] == 0) continue;
            // Not inverted, so for fully opaque pixels this complements the cut in
            // FeatherSelection: with radius 4 and a count of 48 the copy gets 128 and the layer
            // keeps 127, together 255.
            o[xx] = static_cast<std::uint8_t>(
                rad > 0 ? FeatherFromCount(window.Count(x), rad, false, true, trans) : trans);
        }
    }
}

namespace {
// Finds the smallest rectangle around the nonzero bytes of a plane, with right and bottom
// inclusive. Bytes at (3, 1) and (5, 4) give left 3, top 1, right 5, bottom 4. An empty or missing
// plane gives -1 in all four fields.
RectI BoundsOfNonZero(const std::uint8_t* plane, int width, int height) {
    RectI b{-1, -1, -1, -1};
    if (!plane || width <= 0 || height <= 0) return b;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x) {
            if (row[x]) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first < 0) continue;
        // Rows come in ascending order, so the first one with content fixes top for good and each
        // later one simply becomes bottom.
        if (b.top < 0) {
            b = RectI{first, y, last, y};
        } else {
            b.left = std::min(b.left, first);
            b.right = std::max(b.right, last);
            b.bottom = y;
        }
    }
    return b;
}
}  // namespace

// Any nonzero mask value counts, so outline marks widen the bounds just as selected cells do.
RectI Plaxon::GetSelectionBounds(const LayerTable& table) {
    return BoundsOfNonZero(table.pSelMask, table.nSelW, table.nSelH);
}

RectI Plaxon::GetLayerMaskBounds(const LayerTable& table, int layer) {
    const LayerRecord* r = LayerAt(table, layer);
    // A plane smaller than width times height would be read past its end; such a layer reports the
    // empty rectangle.
    if (!r || static_cast<std::int64_t>(r->nWidth) * r->nHeight > r->nPlaneSize) return RectI{-1, -1, -1, -1};
    return BoundsOfNonZero(r->pTrans, r->nWidth, r->nHeight);
}

// Adds every pixel within the tolerance to the selection; cells already set are not cleared. The
// return value is the number of matching pixels, including those selected before. The tolerance is
// inclusive: a distance of 7 matches a tolerance of 7 here, but not in FloodSelect.
int Plaxon::SelectByColor(QuadColor colour, int tolerance, LayerTable& table, int layer) const {
    const LayerRecord* r = LayerAt(table, layer);
    if (!r || r->nHeight < 1 || !table.pSelMask) return 0;
    int count = 0;
    const int h = std::min(r->nHeight, table.nSelH), w = std::min(r->nWidth, table.nSelW);
    if (table.nPalColors == 0 && r->nKind != kLayerText && r->pBits && r->pTrans) {
        // True colour: the same comparison on row pointers.
        const int cr = QuadRed(colour), cg = QuadGreen(colour), cb = QuadBlue(colour);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* mask =
                table.pSelMask + static_cast<std::size_t>(y) * static_cast<std::size_t>(table.nSelW);
            const std::uint8_t* px =
                r->pBits + static_cast<std::size_t>(y) * static_cast<std::size_t>(r->nRowSize);
            const std::uint8_t* a =
                r->pTrans + static_cast<std::size_t>(y) * static_cast<std::size_t>(r->nWidth);
            // px advances in the loop header so that the continue statements below cannot leave it
            // behind x. Its three bytes are blue, green, red.
            for (int x = 0; x < w; ++x, px += 3) {
                if (a[x] == 0) continue;
                if (std::abs(px[2] - cr) + std::abs(px[1] - cg) + std::abs(px[0] - cb) > tolerance) continue;
                mask[x] = 1;
                ++count;
            }
        }
        return count;
    }
    layer_rows::SourceRows src;
    if (src.Init(*this, table, layer)) {
        // An indexed pixel or a text layer's coverage is one of 256 values: each is compared once.
        const bool text = src.format == layer_rows::Format::kText;
        bool within[256];
        for (int v = 0; v < 256; ++v)
            within[v] =
                ColourDistance(text ? MakeQuad(v, v, v, src.fourth) : src.palette[v], colour) <= tolerance;
        const bool parallel = static_cast<std::int64_t>(w) * h >= layer_rows::kParallelPixels;
        (void)parallel;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) reduction(+ : count) if (parallel)
#endif
        // Each row writes only its own mask row, and the per-thread counts are summed by the
        // reduction, so the result does not depend on the thread count.
        for (int y = 0; y < h; ++y) {
            std::uint8_t* mask =
                table.pSelMask + static_cast<std::size_t>(y) * static_cast<std::size_t>(table.nSelW);
            const std::uint8_t* row = src.Row(y);
            const std::uint8_t* trans = src.TransRow(y);
            for (int x = 0; x < w; ++x) {
                if (trans[x] == 0 || !within[text ? row[x] : ReadPackedIndex(row, src.bpp, x)]) continue;
                mask[x] = 1;
                ++count;
            }
        }
        return count;
    }
    // Fallback when the rows cannot be read directly: the same test through the per-pixel
    // accessors.
    for (int y = 0; y < h; ++y) {
        std::uint8_t* mask =
            table.pSelMask + static_cast<std::size_t>(y) * static_cast<std::size_t>(table.nSelW);
        for (int x = 0; x < w; ++x) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            if (ColourDistance(GetLayerPixelColor(table, layer, x, y), colour) > tolerance) continue;
            mask[x] = 1;
            ++count;
        }
    }
    return count;
}

// Marks the 4-connected region around (x, y) whose colours differ from the seed by less than
// tolerance. The mask must have the layer's dimensions. Cells already nonzero in it are barriers,
// so an earlier selection can stop the spread. With tolerance 0 nothing matches and only the seed
// is marked.
void Plaxon::FloodSelect(int x, int y, LayerTable& table, int layer, std::uint8_t* mask,
                         int tolerance) const {
    const LayerRecord* r = LayerAt(table, layer);
    if (!r || !mask || table.nSelW != r->nWidth || table.nSelH != r->nHeight || !IsInsideRecord(*r, x, y))
        return;
    const int w = r->nWidth, h = r->nHeight;
    const QuadColor seed = GetLayerPixelColor(table, layer, x, y);
    auto at = [&](int px, int py) -> std::uint8_t& {
        return mask[static_cast<std::size_t>(py) * static_cast<std::size_t>(w) +
                    static_cast<std::size_t>(px)];
    };
    auto mark = [&](int px, int py) { at(px, py) = 1; };
    // ScanlineFill asks only about positions inside the layer, so the row readers need no bounds checks.
    auto fill = [&](auto canFill) {
        // A seed that is transparent, already marked or excluded by a zero tolerance fails its own
        // test, and ScanlineFill would then stop at once.
        if (canFill(x, y)) {
            ScanlineFill(w, h, x, y, canFill, mark);
            return;
        }
        // The seed is marked whatever it holds; the fill spreads from its neighbours.
        mark(x, y);
        const std::pair<int, int> next[] = {{x, y - 1}, {x - 1, y}, {x + 1, y}, {x, y + 1}};
        for (const auto& [nx, ny] : next)
            if (nx >= 0 && ny >= 0 && nx < w && ny < h) ScanlineFill(w, h, nx, ny, canFill, mark);
    };
    layer_rows::SourceRows src;
    if (src.Init(*this, table, layer)) {
        const std::uint8_t* trans = src.trans;
        if (src.format == layer_rows::Format::kTrueColour) {
            const int sr = QuadRed(seed), sg = QuadGreen(seed), sb = QuadBlue(seed);
            fill([&, trans](int px, int py) {
                const std::size_t i =
                    static_cast<std::size_t>(py) * static_cast<std::size_t>(w) + static_cast<std::size_t>(px);
                // Refusing cells that are already marked is what ScanlineFill relies on to
                // terminate.
                if (mask[i] != 0 || trans[i] == 0) return false;
                const std::uint8_t* p = src.Row(py) + 3 * static_cast<std::size_t>(px);
                return std::abs(p[2] - sr) + std::abs(p[1] - sg) + std::abs(p[0] - sb) < tolerance;
            });
            return;
        }
        // An indexed pixel or a text layer's coverage is one of 256 values: each is compared once.
        const bool text = src.format == layer_rows::Format::kText;
        bool within[256];
        for (int v = 0; v < 256; ++v)
            within[v] =
                ColourDistance(text ? MakeQuad(v, v, v, src.fourth) : src.palette[v], seed) < tolerance;
        fill([&, trans, text](int px, int py) {
            const std::size_t i =
                static_cast<std::size_t>(py) * static_cast<std::size_t>(w) + static_cast<std::size_t>(px);
            if (mask[i] != 0 || trans[i] == 0) return false;
            const std::uint8_t* row = src.Row(py);
            return within[text ? row[px] : ReadPackedIndex(row, src.bpp, px)];
        });
        return;
    }
    // Fallback with the same conditions, reading each pixel through the accessors.
    fill([&](int px, int py) {
        return at(px, py) == 0 && GetLayerTrans(table, layer, px, py) != 0 &&
               ColourDistance(GetLayerPixelColor(table, layer, px, py), seed) < tolerance;
    });
}

// Fills the inside of an outline drawn with the value 2, as MarkSelectionLine writes it. It picks
// a start cell between two outline cells of one row, clears everything but the outline and fills
// from there with 1. The outline keeps its 2. Because the fill is 4-connected, it does not slip
// through diagonal steps of the line.
void Plaxon::FillEnclosedOutline(LayerTable& table, int layer) {
    const LayerRecord* r = LayerAt(table, layer);
    std::uint8_t* mask = table.pSelMask;
    if (!r || !mask || r->nWidth <= 0 || r->nHeight <= 0 || table.nSelW != r->nWidth ||
        table.nSelH != r->nHeight)
        return;
    const int w = r->nWidth, h = r->nHeight;
    auto at = [&](int x, int y) -> std::uint8_t& {
        return mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    };

    // Lowest and highest outline row of every column, so that a candidate is checked in constant time.
    std::vector<int> lowest(static_cast<std::size_t>(w), h), highest(static_cast<std::size_t>(w), -1);
    // Columns without outline keep the starting values h and -1, which no row can satisfy in the
    // check below.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (at(x, y) != 2) continue;
            lowest[static_cast<std::size_t>(x)] = std::min(lowest[static_cast<std::size_t>(x)], y);
            highest[static_cast<std::size_t>(x)] = y;
        }
    }

    // A candidate is remembered even if it fails the column check, so the last one found serves as
    // the seed when none is accepted.
    bool haveSeed = false, accepted = false;
    int sx = 0, sy = 0;
    for (int y = 0; y < h && !accepted; ++y) {
        bool open = false;
        int b = 0;
        for (int j = 0; j < w && !accepted; ++j) {
            if (at(j, y) != 2) continue;
            // The first outline cell of a pair opens a gap at b; later ones are measured from it.
            // Cells at columns 2 and 10 give the candidate 2 + 8 / 2 = 6.
            if (!open) {
                open = true;
                b = j;
            } else if (j - b > 3) {
                const int cx = b + (j - b) / 2;
                // A candidate on the outline itself would let the fill leak out through it.
                if (at(cx, y) == 2) continue;
                haveSeed = true;
                sx = cx;
                sy = y;
                const auto c = static_cast<std::size_t>(cx);
                // Accepted when the candidate's column has outline both above and below it; this
                // ends both loops.
                accepted = lowest[c] <= y && highest[c] >= y;
            } else {
                // Cells at most 3 columns apart give no candidate, and the next outline cell opens
                // a new gap.
                open = false;
            }
        }
    }

    // Old selection values would block the fill, which enters only cells holding 0, so all but the
    // outline is reset first.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (at(x, y) != 2) at(x, y) = 0;
    // Without a candidate the mask is left holding the outline alone.
    if (!haveSeed) return;
    ScanlineFill(
        w, h, sx, sy, [&](int x, int y) { return at(x, y) == 0; }, [&](int x, int y) { at(x, y) = 1; });
}
