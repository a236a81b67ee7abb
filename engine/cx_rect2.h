// Real-valued point and rectangle used by the area resampler.
#pragma once
#include <cmath>

struct CxPoint2 {
    float x = 0.0f;
    float y = 0.0f;
    CxPoint2() = default;
    CxPoint2(float px, float py) : x(px), y(py) {}
    CxPoint2(const CxPoint2&) = default;
    CxPoint2& operator=(const CxPoint2&) = default;
    float Distance(float px, float py) const {
        const float dx = x - px, dy = y - py;
        return std::sqrt(dx * dx + dy * dy);
    }
    float Distance(const CxPoint2& p) const { return Distance(p.x, p.y); }
};

// Lower corner (minimum x and y) first, upper corner second.
struct CxRect2 {
    CxPoint2 botLeft;
    CxPoint2 topRight;
    CxRect2() = default;
    CxRect2(float x1, float y1, float x2, float y2) : botLeft(x1, y1), topRight(x2, y2) {}
    CxRect2(const CxRect2&) = default;
    CxRect2& operator=(const CxRect2&) = default;
    float Width() const { return topRight.x - botLeft.x; }
    float Height() const { return topRight.y - botLeft.y; }
    float Surface() const { return Width() * Height(); }
    CxPoint2 Center() const {
        return CxPoint2((topRight.x + botLeft.x) / 2.0f, (topRight.y + botLeft.y) / 2.0f);
    }
    // The overlap of two rectangles; touching edges give a rectangle of zero
    // surface, disjoint ones an all-zero rectangle.
    CxRect2 CrossSection(const CxRect2& o) const {
        CxRect2 r(std::fmax(botLeft.x, o.botLeft.x), std::fmax(botLeft.y, o.botLeft.y),
                  std::fmin(topRight.x, o.topRight.x), std::fmin(topRight.y, o.topRight.y));
        if (r.botLeft.x <= r.topRight.x && r.botLeft.y <= r.topRight.y) return r;
        return CxRect2();
    }
};
