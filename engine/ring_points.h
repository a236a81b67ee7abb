// The ring point sequence shared by the brush rings and the circle outline: the four axis points, then
// the eight octant points of each step, then the four diagonal points when the walk meets the diagonal.
#pragma once
#include <cmath>
#include <cstdint>

// Rounds half up, as floor(v + 0.5).
inline int RingRound(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

// Calls visit(x, y) for each point in order; visit returns false to stop. Radii above 2^20 are not
// meaningful for any caller and are refused so the squares cannot overflow.
template <class Visit>
void ForEachRingPoint(int cx, int cy, int d, Visit&& visit) {
    constexpr int kMaxRing = 1 << 20;
    if (d < 0 || d > kMaxRing) return;
    // Centres so far out that a ring point would not be an int lie outside every layer.
    if (cx < INT32_MIN + kMaxRing || cx > INT32_MAX - kMaxRing || cy < INT32_MIN + kMaxRing ||
        cy > INT32_MAX - kMaxRing)
        return;
    if (!visit(cx, cy + d) || !visit(cx, cy - d) || !visit(cx + d, cy) || !visit(cx - d, cy)) return;
    if (d == 0) return;
    const std::int64_t dd = static_cast<std::int64_t>(d) * d;
    int i = 1;
    int m = RingRound(std::sqrt(static_cast<double>(dd - 1)));
    while (i < m) {
        if (!visit(cx + i, cy + m) || !visit(cx + i, cy - m) || !visit(cx - i, cy + m) ||
            !visit(cx - i, cy - m) || !visit(cx + m, cy + i) || !visit(cx + m, cy - i) ||
            !visit(cx - m, cy + i) || !visit(cx - m, cy - i))
            return;
        ++i;
        m = RingRound(std::sqrt(static_cast<double>(dd - static_cast<std::int64_t>(i) * i)));
    }
    if (i == m) {
        if (!visit(cx + i, cy + i) || !visit(cx + i, cy - i) || !visit(cx - i, cy + i)) return;
        visit(cx - i, cy - i);
    }
}
