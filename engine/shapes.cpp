// Lines, rectangle, circle and ellipse outlines, the arc, and the two helpers of line geometry.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "engine/line_geometry.h"
#include "engine/plaxon.h"
#include "engine/ring_points.h"

namespace {

// A real value as an int, truncated toward zero; false when it is not finite or not representable.
bool TruncToInt(double v, int& out) {
    // NaN and infinities are rejected first. On any failure out keeps its old value, so callers
    // must test the result before using it.
    if (!std::isfinite(v)) return false;
    const double t = std::trunc(v);
    // The range is tested after truncation, so 2147483647.9 still passes as 2147483647. Converting
    // an out-of-range double to int would be undefined behaviour.
    if (t < static_cast<double>(std::numeric_limits<int>::min()) ||
        t > static_cast<double>(std::numeric_limits<int>::max()))
        return false;
    out = static_cast<int>(t);
    return true;
}

// Ellipse radii beyond this are clamped: the midpoint terms (about 4 B^2 A) then stay well inside 64 bits.
constexpr std::int64_t kMaxEllipseRadius = 1 << 18;

// Steps of the longest line walked.
constexpr std::int64_t kMaxLineSteps = std::int64_t{1} << 25;

}  // namespace

// Writes outside the mask, or without one, are ignored, so line drawing needs no clipping of its
// own.
void Plaxon::SetSelMaskByte(LayerTable& table, int x, int y, std::uint8_t value) {
    if (table.pSelMask == nullptr || x < 0 || y < 0 || x >= table.nSelW || y >= table.nSelH) return;
    table.pSelMask[static_cast<std::size_t>(y) * static_cast<std::size_t>(table.nSelW) +
                   static_cast<std::size_t>(x)] = value;
}

// Walks an integer line from the first point towards the second, with a scaled length. Mode 0
// paints a soft stamp at every step; other modes write 2 into the selection mask, and mode 2 also
// marks the end points. It returns false when the size check, a non-finite length or the step
// limit stops the walk.
bool Plaxon::DrawLine(int erase, int mode, int x1, int y1, int x2, int y2, COLORREF colour, int size,
                      LayerTable& table, int layer, int checkSize, int blend, double scale) {
    if (mode == 2) {
        // The four neighbours of each end get 5 before the line is walked, so the line's own 2
        // overwrites any it crosses. They are written even if the walk is then refused.
        const int ends[2][2] = {{x1, y1}, {x2, y2}};
        for (const auto& e : ends) {
            SetSelMaskByte(table, e[0] + 1, e[1], 5);
            SetSelMaskByte(table, e[0] - 1, e[1], 5);
            SetSelMaskByte(table, e[0], e[1] - 1, 5);
            SetSelMaskByte(table, e[0], e[1] + 1, 5);
        }
    }
    if (checkSize && size == 0) return false;
    bMaskedPaint = 0;

    // 64-bit differences: the end points may lie far apart (or outside the layer) without overflow.
    const double fx = static_cast<double>(std::llabs(static_cast<long long>(x2) - x1)) * scale;
    const double fy = static_cast<double>(std::llabs(static_cast<long long>(y2) - y1)) * scale;
    if (!std::isfinite(fx) || !std::isfinite(fy)) return false;
    // A walk longer than any layer can hold (hostile coordinates from a file) would run for minutes:
    // it is refused like an empty brush.
    if (std::max(fx, fy) > static_cast<double>(kMaxLineSteps)) return false;
    // Fractions are dropped, and a negative scale gives length 0, which still plots the start
    // point. From (0, 0) to (10, 4) at scale 0.5 the lengths are 5 and 2, and the walk ends at (5,
    // 2).
    const std::int64_t dx = static_cast<std::int64_t>(std::max(fx, 0.0));
    const std::int64_t dy = static_cast<std::int64_t>(std::max(fy, 0.0));
    const int sx = x1 <= x2 ? 1 : -1;
    const int sy = y1 <= y2 ? 1 : -1;
    std::int64_t x = x1;
    std::int64_t y = y1;

    auto plot = [&](std::int64_t px, std::int64_t py) {
        // A scale above 1 can carry the walk beyond the int range; such points are dropped instead
        // of wrapping to another position.
        if (px < std::numeric_limits<int>::min() || px > std::numeric_limits<int>::max() ||
            py < std::numeric_limits<int>::min() || py > std::numeric_limits<int>::max())
            return;
        if (mode == 0)
            PaintSoftStamp(erase, static_cast<int>(px), static_cast<int>(py), colour, size, table, layer,
                           blend);
        else
            SetSelMaskByte(table, static_cast<int>(px), static_cast<int>(py), 2);
    };

    // The longer axis advances at every step and the error term decides when the other follows, so
    // the line has no gaps.
    if (dx >= dy) {
        // With lengths 5 and 2 the error starts at -1 and the points from (0, 0) are (1, 0), (2,
        // 1), (3, 1), (4, 2), (5, 2).
        std::int64_t e = 2 * dy - dx;
        // The bound is inclusive: dx + 1 points are plotted, and a line of length 0 still gives
        // one.
        for (std::int64_t n = 0; n <= dx; ++n) {
            plot(x, y);
            x += sx;
            if (e > 0) {
                y += sy;
                e += 2 * dy - 2 * dx;
            } else {
                e += 2 * dy;
            }
        }
    } else {
        // The same walk with the axes exchanged, for lines steeper than 45 degrees.
        std::int64_t e = 2 * dx - dy;
        for (std::int64_t n = 0; n <= dy; ++n) {
            plot(x, y);
            y += sy;
            if (e > 0) {
                x += sx;
                e += 2 * dx - 2 * dy;
            } else {
                e += 2 * dx;
            }
        }
    }
    return true;
}

// Draws the sides as a closed loop in which each ends where the next begins, so every corner is
// stamped twice. A size of 0 paints nothing, as DrawLine refuses it.
void Plaxon::PaintRectOutline(int x1, int y1, int x2, int y2, COLORREF colour, int size, LayerTable& table,
                              int layer) {
    DrawLine(0, 0, x1, y1, x2, y1, colour, size, table, layer, 1, 1, 1.0);
    DrawLine(0, 0, x2, y1, x2, y2, colour, size, table, layer, 1, 1, 1.0);
    DrawLine(0, 0, x2, y2, x1, y2, colour, size, table, layer, 1, 1, 1.0);
    DrawLine(0, 0, x1, y2, x1, y1, colour, size, table, layer, 1, 1, 1.0);
}

// Mode 1 writes only to the mask, so the colour is irrelevant; size 1 is passed merely to get
// through the size check.
bool Plaxon::MarkSelectionLine(int x1, int y1, int x2, int y2, LayerTable& table, int layer) {
    return DrawLine(0, 1, x1, y1, x2, y2, 0, 1, table, layer, 1, 1, 1.0);
}

// Stamps the soft brush at the ring points, so the thickness follows size, unlike the one-pixel
// dabs of the ellipse.
void Plaxon::PaintCircleOutline(int cx, int cy, int r, COLORREF colour, int size, LayerTable& table,
                                int layer) {
    ForEachRingPoint(cx, cy, r, [&](int x, int y) {
        PaintSoftStamp(0, x, y, colour, size, table, layer, 1);
        return true;
    });
}

// Computes one quadrant with integer midpoint steps and mirrors it around the centre. Negative
// radii are taken by their absolute value.
void Plaxon::PaintEllipseOutline(int cx, int cy, int rx, int ry, COLORREF colour, LayerTable& table,
                                 int layer) {
    const QuadColor q = ColorRefToQuad(colour);
    const std::int64_t A = std::min<std::int64_t>(std::llabs(static_cast<long long>(rx)), kMaxEllipseRadius);
    const std::int64_t B = std::min<std::int64_t>(std::llabs(static_cast<long long>(ry)), kMaxEllipseRadius);
    const std::int64_t A2 = A * A;
    const std::int64_t B2 = B * B;
    // On an axis two of the mirrored points coincide and the pixel is painted twice. Points
    // outside the int range are skipped.
    auto dab4 = [&](std::int64_t x, std::int64_t y) {
        const std::int64_t pts[4][2] = {
            {cx + x, cy + y}, {cx + x, cy - y}, {cx - x, cy + y}, {cx - x, cy - y}};
        for (const auto& p : pts) {
            if (p[0] < std::numeric_limits<int>::min() || p[0] > std::numeric_limits<int>::max() ||
                p[1] < std::numeric_limits<int>::min() || p[1] > std::numeric_limits<int>::max())
                continue;
            PaintDab(static_cast<int>(p[0]), static_cast<int>(p[1]), q, 1, table, layer, 1, 0);
        }
    };

    std::int64_t x = A;
    std::int64_t y = 0;
    // P and Q are twice the ellipse equation at the midpoints (x - 1/2, y + 1) and (x - 1, y +
    // 1/2), which keeps the terms integral. S and T hold 4 B2 x and 4 A2 y and must be updated
    // before they enter P and Q.
    std::int64_t P = 2 * A2 + (B2 >> 1) - 2 * B2 * A;
    std::int64_t Q = (A2 >> 1) - 4 * B2 * A + 2 * B2;
    std::int64_t S = 4 * B2 * A;
    std::int64_t T = 0;
    // Steep part, starting at (A, 0): y grows at every step and x shrinks only when the midpoint
    // is not inside. Radii 3 and 2 give only (3, 0) here.
    while (Q < 0) {
        dab4(x, y);
        y += 1;
        T += 4 * A2;
        if (P < 0) {
            P += T + 2 * A2;
            Q += T;
        } else {
            x -= 1;
            S -= 4 * B2;
            P += T - S + 2 * A2;
            Q += T - S + 2 * B2;
        }
    }
    if (x >= 0) {
        // Flat part: x falls at every step, and x + 1 passes end exactly at x = 0. Radii 3 and 2
        // give (3, 1), (2, 1), (1, 2) and (0, 2).
        for (std::int64_t n = x + 1; n > 0; --n) {
            dab4(x, y);
            x -= 1;
            S -= 4 * B2;
            if (Q < 0) {
                y += 1;
                T += 4 * A2;
                Q += T - S + 2 * B2;
            } else {
                Q += 2 * B2 - S;
            }
        }
    }
}

// The angles are divided by 60 and used as radians, so 60 is one radian and a full turn is about
// 377. Their order does not matter, as the sweep runs from the smaller to the larger. Equal angles
// still paint one pixel.
void Plaxon::PaintArc(int cx, int cy, int rx, int ry, float angle1, float angle2, LayerTable& table,
                      int layer, COLORREF colour) {
    const QuadColor q = ColorRefToQuad(colour);
    const float lo = std::min(angle1, angle2) / 60.0f;
    const float hi = std::max(angle1, angle2) / 60.0f;
    float theta = lo;
    // A one-pixel dab repeated on the same pixel writes the same values again: consecutive repeats
    // (many at small radii) are skipped.
    bool havePrevious = false;
    // Holds a position only once havePrevious is true.
    PointI previous;
    for (;;) {
        int px = 0;
        int py = 0;
        // Adding 0.5 before truncation rounds positive coordinates to the nearest pixel.
        // Subtracting the sine makes growing angles turn towards smaller y.
        if (TruncToInt(cx + rx * std::cos(static_cast<double>(theta)) + 0.5, px) &&
            TruncToInt(cy - ry * std::sin(static_cast<double>(theta)) + 0.5, py) &&
            !(havePrevious && previous.x == px && previous.y == py)) {
            PaintDab(px, py, q, 1, table, layer, true, 0);
            previous = PointI{px, py};
            havePrevious = true;
        }
        const float next = theta + 0.001f;
        // Past about 2^15 radians the step no longer changes a float: the sweep would never end.
        if (!(next > theta)) break;
        theta = next;
        if (!(theta <= hi)) break;
    }
}

// Returns the negated direction from the second point to the first, in degrees: (1, 1) and (0, 0)
// give about -45.
double LineAngleDegrees(double x1, double y1, double x2, double y2) {
    double dy = y1 - y2;
    // A nearly level line gets a height of 0.1 whatever its sign, so with dx = 10 the result is
    // about -0.57 rather than 0, and two equal points give about -90.
    if (std::fabs(dy) < 0.01) dy = 0.1;
    const double dx = x1 - x2;
    return -std::atan2(dy, dx) * 57.29582790879778;
}

// Intersects the infinite lines through the two point pairs, so the result may lie outside both
// segments. Coordinates are truncated toward zero. ok may be null; it becomes false when the lines
// are parallel or the result does not fit an int.
PointI Plaxon::IntersectLines(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, bool* ok) {
    if (ok) *ok = true;
    // A shared end point is returned exactly, before any division, so even parallel lines that
    // share one succeed.
    if ((x1 == x3 && y1 == y3) || (x1 == x4 && y1 == y4)) return PointI{x1, y1};
    if ((x2 == x3 && y2 == y3) || (x2 == x4 && y2 == y4)) return PointI{x2, y2};
    // Each line becomes a x + b y + c = 0, computed in double so that differences of distant ints
    // cannot overflow. The lines (0, 0)-(4, 4) and (0, 4)-(4, 0) give D = -32 and the point (2,
    // 2).
    const double a1 = static_cast<double>(y1) - y2;
    const double b1 = static_cast<double>(x2) - x1;
    const double c1 = -(x1 * a1) - y1 * b1;
    const double a2 = static_cast<double>(y3) - y4;
    const double b2 = static_cast<double>(x4) - x3;
    const double c2 = -(x3 * a2) - y3 * b2;
    const double D = a1 * b2 - b1 * a2;
    // A zero determinant means parallel lines; leaving here avoids the division, with the first
    // point as a defined result.
    if (D == 0.0) {
        if (ok) *ok = false;
        return PointI{x1, y1};
    }
    const double fx = -(b2 * c1 - b1 * c2) / D;
    const double fy = -(a1 * c2 - c1 * a2) / D;
    PointI p;
    const bool gx = TruncToInt(fx, p.x);
    const bool gy = TruncToInt(fy, p.y);
    if (!gx || !gy) {
        if (ok) *ok = false;
        constexpr double lo = std::numeric_limits<int>::min();
        constexpr double hi = std::numeric_limits<int>::max();
        // A failed conversion left the coordinate unset: a finite value is clamped to the int
        // range, anything else falls back to the first point.
        if (!gx) p.x = std::isfinite(fx) ? static_cast<int>(std::clamp(fx, lo, hi)) : x1;
        if (!gy) p.y = std::isfinite(fy) ? static_cast<int>(std::clamp(fy, lo, hi)) : y1;
    }
    return p;
}
