// Integer point and rectangle of the platform layer (the engine's own point and
// rectangle classes build on these).
#pragma once
#include <algorithm>

struct PointI {
    int x = 0;
    int y = 0;
    friend bool operator==(const PointI&, const PointI&) = default;
};

// Edges as the Windows rectangle keeps them: right and bottom are exclusive unless a caller says otherwise.
struct RectI {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    RectI Intersected(const RectI& o) const {
        RectI r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                std::min(bottom, o.bottom)};
        if (r.IsEmpty()) return RectI{};
        return r;
    }
    RectI Normalized() const {
        return RectI{std::min(left, right), std::min(top, bottom), std::max(left, right),
                     std::max(top, bottom)};
    }
    friend bool operator==(const RectI&, const RectI&) = default;
};
