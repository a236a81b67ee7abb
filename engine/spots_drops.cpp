// Dalmatian spots and raindrops: non-overlapping random shapes kept apart by an occupancy grid.
#include <cmath>
#include <new>
#include <vector>

#include "engine/filter_common.h"
#include "engine/work_rows.h"

using namespace filters;

namespace {

// Paints n random round shapes on one layer, either black spots or lens-like drops. Each shape
// draws a size and then a centre from the engine's generator, so the order of the draws decides
// the picture. A run has its own grid: painted pixels are marked in it, and Place consults it for
// the next shape. The spot filter ends by shifting the colours of all pixels that are not dark;
// the drop filter bends, shades and smooths one drop before placing the next. Both return false
// only when the grid cannot be allocated; a stop returns true and keeps what was painted.
struct OccupancyGrid {
    int w = 0, h = 0;
    std::vector<std::uint8_t> cells;
    bool Allocate(int width, int height) {
        w = width;
        h = height;
        try {
            cells.assign(static_cast<std::size_t>(width) * height, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    bool Set(int x, int y) const {
        return x >= 0 && y >= 0 && x < w && y < h && cells[std::size_t(y) * w + x];
    }
    void Mark(int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h) cells[std::size_t(y) * w + x] = 1;
    }
    // Both corners are inclusive and are clamped to the grid, so a square hanging over the border
    // is tested on its inner part only. A rectangle wholly outside becomes an empty range and
    // counts as free.
    bool AnyIn(int x0, int y0, int x1, int y1) const {
        if (x0 < 0) x0 = 0;
        if (y0 < 0) y0 = 0;
        if (x1 >= w) x1 = w - 1;
        if (y1 >= h) y1 = h - 1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (cells[std::size_t(y) * w + x]) return true;
        return false;
    }
};

// Maps one draw of 0 .. 32767 linearly onto 5 .. s. With s = 20, draw 16383 gives 12 and only draw
// 32767 gives 20. Below s = 5 the range runs downwards, so callers can get sizes of 0 or less.
int SpotSize(int s) {
    return static_cast<int>(static_cast<double>(EngineRand().Next()) * (s - 5) / 32767.0 + 5.0);
}

// Draws a position until its square of half-size c is free, at most 10,000 draws; the last draw stands.
void Place(const OccupancyGrid& grid, int width, int height, int c, int& x, int& y) {
    for (int draw = 0; draw < 10000; ++draw) {
        // y is drawn before x; swapping the two lines would change every picture made from a given
        // seed.
        y = static_cast<int>(static_cast<double>(EngineRand().Next()) * (height - 1) / 32767.0);
        x = static_cast<int>(static_cast<double>(EngineRand().Next()) * (width - 1) / 32767.0);
        // The centre test rejects a taken spot before the square is scanned. It is also the only
        // test left when c is negative, as AnyIn then gets an empty range.
        if (!grid.Set(x, y) && !grid.AnyIn(x - c, y - c, x + c, y + c)) return;
    }
}

}  // namespace

// Caps at 255 only, so amount must not be negative; the fourth byte passes through unchanged.
QuadColor Plaxon::LightenColor(QuadColor c, int amount) {
    return MakeQuad(std::min(255, QuadBlue(c) + amount), std::min(255, QuadGreen(c) + amount),
                    std::min(255, QuadRed(c) + amount), QuadFourth(c));
}

QuadColor Plaxon::DarkenColor(QuadColor c, int amount) {
    return MakeQuad(std::max(0, QuadBlue(c) - amount), std::max(0, QuadGreen(c) - amount),
                    std::max(0, QuadRed(c) - amount), QuadFourth(c));
}

bool Plaxon::FilterDalmatian(LayerTable& table, int layer, int s, int n) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    OccupancyGrid grid;
    if (!grid.Allocate(w, h)) return false;
    for (int k = 0; k < n; ++k) {
        // The product is taken in 64 bits because k * 100 would overflow an int for very large n.
        // With n of 0 or less the loop is never entered, so there is no division by zero.
        if (ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(k) * 100 / n))) return true;
        const int size = SpotSize(s);
        const int c = size / 2;
        int x = 0, y = 0;
        Place(grid, w, h, c, x, y);
        // The margin e widens the loops enough to hold the 1.1 * c circle. Size 20 gives c = 10
        // and e = 1, so offsets run from -11 to 10 and the circle's radius is 11. With c = 0 only
        // the centre passes the distance test.
        const int e = size / 25 + 1;
        for (int dy = -e - c; dy <= size + e - c - 1; ++dy)
            for (int dx = -e - c; dx <= size + e - c - 1; ++dx) {
                const int px = x + dx, py = y + dy;
                if (!IsInsideLayer(table, layer, px, py)) continue;
                if (std::sqrt(static_cast<double>(dx * dx + dy * dy)) > 1.1 * c) continue;
                // Clears blue, green and red but keeps the pixel's top byte, which makes the spot
                // black.
                const QuadColor keepTop = GetWorkPixelColor(table, layer, px, py) & 0xFF000000u;
                PaintDab(px, py, keepTop, 1, table, layer, false, 0);
                grid.Mark(px, py);
            }
    }
    // The cap comes before the subtraction, so results lie in 70 .. 205: 10 becomes 80, 135
    // becomes 205, and 255 drops to 205.
    auto lift = [](int v) { return std::min(255, v + 120) - 50; };
    TrueColourWork wk;
    // Three routes apply the same rule, tried in this order: true-colour rows, rows of any format,
    // then single pixels through PaintDab. A change to the threshold or to the lift has to reach
    // all three.
    if (wk.Make(*this, table, layer)) {
        // Each pixel reads and writes only itself: rows on every core.
        const unsigned flags = ForEachRowInChunks(*this, h, w, [&](int y) {
            unsigned f = 0;
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = wk.WorkPixel(x, y);
                // Black spots have a sum of 0 and so survive this pass, as does anything else
                // dark. 40, 40, 40 stays, while 41, 40, 40 becomes 111, 110, 110.
                if (p[0] + p[1] + p[2] <= 120) continue;
                f |=
                    kRowPainted |
                    (wk.PlainDab(x, y, MakeQuad(lift(p[0]), lift(p[1]), lift(p[2]))) ? kRowTransWritten : 0u);
            }
            return f;
        });
        // The row workers only return flags, and the layer is told once, after the rows are done,
        // what was written. The PaintDab route at the end makes no such call.
        TrueColourWork::Finish(table, layer, flags & kRowPainted, flags & kRowTransWritten);
        return true;
    }
    AnyFormatWork any;
    if (any.Make(*this, table, layer)) {
        // Each pixel reads what GetWorkPixelColor gives at its own place and writes only itself.
        const unsigned flags = ForEachRowInChunks(*this, h, w, [&](int y) {
            unsigned f = 0;
            for (int x = 0; x < w; ++x) {
                const QuadColor c = any.WorkColour(x, y);
                if (QuadRed(c) + QuadGreen(c) + QuadBlue(c) <= 120) continue;
                f |= kRowPainted |
                     (any.PlainDab(x, y, MakeQuad(lift(QuadBlue(c)), lift(QuadGreen(c)), lift(QuadRed(c))))
                          ? kRowTransWritten
                          : 0u);
            }
            return f;
        });
        TrueColourWork::Finish(table, layer, flags & kRowPainted, flags & kRowTransWritten);
        return true;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QuadColor c = GetWorkPixelColor(table, layer, x, y);
            if (QuadRed(c) + QuadGreen(c) + QuadBlue(c) <= 120) continue;
            PaintDab(x, y, MakeQuad(lift(QuadBlue(c)), lift(QuadGreen(c)), lift(QuadRed(c))), 1, table, layer,
                     false, 0);
        }
    return true;
}

namespace {

// Shading rings of a raindrop: the first ring whose distance test holds decides, by the angle.
struct ShadeRow {
    // Inner limit of the ring as a fraction of the drop's radius.
    double ring;
    double lo1, hi1, lo2, hi2;  // lo < theta <= hi; the second range unused when lo2 > hi2
    // Channel levels to add; a negative value darkens.
    int change;
};
// Lies beyond pi, so a range from 9 to -9 can never hold an angle from atan2.
constexpr double kNone = 9.0;
// Rows must stay sorted from the outer ring inwards, with rows of one ring adjacent, because
// ShadeDrop settles on the first ring that fits and stops at the next ring value.
constexpr ShadeRow kShade[] = {
    {0.9, -2.25, 0.0, kNone, -kNone, -80},  {0.9, -2.5, -2.25, 0.0, 0.25, -40},
    {0.8, -1.5, -0.75, kNone, -kNone, -40}, {0.8, -0.75, 0.1, -2.35, -1.5, -30},
    {0.7, -2.0, -0.1, kNone, -kNone, -20},  {0.7, 1.9, 2.5, kNone, -kNone, 60},
    {0.6, -1.75, -0.5, kNone, -kNone, -20}, {0.6, -0.25, 0.0, kNone, -kNone, 20},
    {0.6, -2.25, -2.0, kNone, -kNone, 20},  {0.5, -0.5, -0.25, kNone, -kNone, 30},
    {0.5, -2.0, -1.75, kNone, -kNone, 30},  {0.4, -1.75, -0.5, kNone, -kNone, 40},
    {0.3, -2.25, 0.0, kNone, -kNone, 30},   {0.2, -1.75, -0.5, kNone, -kNone, 20},
};

// With radius 10, dist 8.5 and theta -1.0, the 0.9 rows fail (8.5 < 9), the 0.8 ring is chosen,
// and its first row darkens by 40. At theta 1.0 no 0.8 row matches, so the colour stays. Closer in
// than 0.2 of the radius no ring applies.
QuadColor ShadeDrop(QuadColor c, double dist, double radius, double theta) {
    double ring = -1.0;
    for (const ShadeRow& row : kShade) {
        if (ring < 0.0) {
            if (dist < row.ring * radius) continue;
            ring = row.ring;
        }
        // Exact comparison of doubles works here because ring was copied from the same table.
        if (row.ring != ring) break;  // the ring's ranges did not match: the colour stays
        const bool hit = (theta > row.lo1 && theta <= row.hi1) || (theta > row.lo2 && theta <= row.hi2);
        if (!hit) continue;
        return row.change < 0 ? Plaxon::DarkenColor(c, -row.change) : Plaxon::LightenColor(c, row.change);
    }
    return c;
}

}  // namespace

bool Plaxon::FilterRaindrops(LayerTable& table, int layer, int s, int n) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& lr = table.rec[layer];
    const int w = lr.nWidth, h = lr.nHeight;
    OccupancyGrid grid;
    if (!grid.Allocate(w, h)) return false;
    auto available = [&](int px, int py) {
        return IsInsideLayer(table, layer, px, py) && GetLayerTrans(table, layer, px, py) != 0;
    };
    for (int k = 0; k < n; ++k) {
        if (ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(k) * 100 / n))) return true;
        const int size = SpotSize(s);
        const int r = size / 2;
        int x = 0, y = 0;
        Place(grid, w, h, r, x, y);
        // A drop of radius 0 has no body (its lens constant would be 0 / 0): placed, nothing painted.
        if (r <= 0) continue;
        const double radius = r;
        // Chosen so that the lens below maps the rim onto itself: at dist = radius the exponential
        // is 0.4 * radius + 1, which makes q equal to radius.
        const double lensK = radius / std::log(0.4 * radius + 1.0);
        for (int dy = -r; dy <= size - r - 1; ++dy)
            for (int dx = -r; dx <= size - r - 1; ++dx) {
                const double dist = std::sqrt(static_cast<double>(dx * dx + dy * dy));
                if (dist > radius) continue;
                const double theta = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
                // Between centre and rim q is smaller than dist, so the middle is magnified. With
                // radius 10, a pixel 5 to the right has q of about 3.09 and takes its colour from
                // 3 to the right.
                const double q = 2.5 * (std::exp(dist / lensK) - 1.0);
                const int sx = x + static_cast<int>(q * std::cos(theta));
                const int sy = y + static_cast<int>(q * std::sin(theta));
                const int tx = x + dx, ty = y + dy;
                if (!available(sx, sy) || !available(tx, ty)) continue;
                // Reads the committed layer, not the work pixels, so dabs already painted never
                // feed back into the lens.
                const QuadColor src = GetLayerPixelColor(table, layer, sx, sy);
                PaintDab(tx, ty, src, 1, table, layer, false, 0);
                // Only pixels of the drop's body are marked; the smoothed rim outside the radius
                // stays free for later drops.
                grid.Mark(tx, ty);
                PaintDab(tx, ty, ShadeDrop(src, dist, radius, theta), 1, table, layer, false, 0);
            }
        // Smoothing reaches out to 1.1 times the radius and blends the drop's rim into its
        // surroundings. The box grows with the drop: size 20 averages 3 x 3 pixels, size 50
        // averages 7 x 7.
        const int e = size / 25 + 1;
        for (int dy = -e - r; dy <= size + e - r - 1; ++dy)
            for (int dx = -e - r; dx <= size + e - r - 1; ++dx) {
                if (std::sqrt(static_cast<double>(dx * dx + dy * dy)) > 1.1 * radius) continue;
                const int px = x + dx, py = y + dy;
                if (!IsInsideLayer(table, layer, px, py)) continue;
                std::int64_t sr = 0, sg = 0, sb = 0, cnt = 0;
                for (int by = -e; by <= e; ++by)
                    for (int bx = -e; bx <= e; ++bx) {
                        if (!IsInsideLayer(table, layer, px + bx, py + by)) continue;
                        // Reads the work pixels, so the mean sees the drop just painted and also
                        // the pixels this pass has already smoothed; changing the loop order
                        // changes the result.
                        const QuadColor c = GetWorkPixelColor(table, layer, px + bx, py + by);
                        sr += QuadRed(c);
                        sg += QuadGreen(c);
                        sb += QuadBlue(c);
                        // Counting only pixels inside the layer keeps borders from darkening: in a
                        // corner with e = 1 the mean is over 4 pixels, not 9.
                        ++cnt;
                    }
                if (cnt == 0) continue;
                PaintDab(px, py, MakeQuad(int(sb / cnt), int(sg / cnt), int(sr / cnt)), 1, table, layer,
                         false, 0);
            }
    }
    return true;
}
