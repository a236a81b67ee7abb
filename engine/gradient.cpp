// One stroke of the gradient tool: the colour comes from where the stroke
// crosses the base line, and the stroke is drawn as one-pixel brush lines from
// the anchor.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/plaxon.h"

// Gives the share of colour1 at px, from 0 to 1. Kind 1 falls from left to right, and is reversed
// when x2 is not right of x1. Other kinds are 1 at both edges and 0 in the middle. Between 0 and
// 100, px 25 gives 0.75 (0.25 reversed) for kind 1 and 0.5 otherwise.
double Plaxon::GradientPosition(int left, int right, int px, int x1, int x2, int kind) {
    // Differences are taken in 64 bits, so coordinates far apart do not overflow.
    const std::int64_t off = static_cast<std::int64_t>(px) - left;
    double t;
    if (kind == 1) {
        const std::int64_t w = static_cast<std::int64_t>(right) - left;
        // An empty rectangle has only its left edge: full colour1 there, as a
        // crossing at the edge gives.
        t = w <= 0 ? 1.0
                   : static_cast<double>(std::clamp<std::int64_t>(w - off, 0, w)) / static_cast<double>(w);
        if (x2 - static_cast<std::int64_t>(x1) <= 0) t = 1.0 - t;
    } else {
        // Clamping also covers odd widths: for 101 the half is 50, and the right edge, 51 away
        // from it, still gives 1.
        const std::int64_t h = (static_cast<std::int64_t>(right) - left) >> 1;
        // Below two pixels the rectangle is all middle.
        t = h <= 0 ? 0.0
                   : static_cast<double>(std::clamp<std::int64_t>(std::llabs(h - off), 0, h)) /
                         static_cast<double>(h);
    }
    return t;
}

namespace {

int Scale(double t, int c) {
    return static_cast<int>(t * c);
}

}  // namespace

void Plaxon::PaintGradient(int left, int /*top*/, int right, int /*bottom*/, int x1, int y1, int x2, int y2,
                           int anchorX, int anchorY, int ex1, int ey1, int ex2, int ey2, COLORREF colour1,
                           COLORREF colour2, LayerTable& table, int layer, int strokeWidth, double zoom,
                           int intercept, double slope, int kind, int colourMode) {
    bool crosses = false;
    // The crossing is found in view coordinates and converted to layer coordinates afterwards;
    // without one nothing is painted.
    const PointI P = IntersectLines(x1, y1, x2, y2, ex1, ey1, ex2, ey2, &crosses);
    if (!crosses) return;
    const PointI a = ViewToLayerPoint(true, zoom, table, layer, anchorX, anchorY);
    const PointI p = ViewToLayerPoint(true, zoom, table, layer, P.x, P.y);
    const PointI e = ViewToLayerPoint(true, zoom, table, layer, ex2, ey2);

    const double t = GradientPosition(left, right, p.x, x1, x2, kind);
    COLORREF colour;
    // Mode 1 fades colour1 to black, other modes blend towards colour2. At t 0.25, a channel of
    // 200 becomes 50, or 125 when blended with 100.
    if (colourMode == 1) {
        colour =
            RGB(Scale(t, GetRValue(colour1)), Scale(t, GetGValue(colour1)), Scale(t, GetBValue(colour1)));
    } else {
        auto mix = [&](int c1, int c2) { return static_cast<int>((1.0 - t) * c2 + t * c1); };
        colour = RGB(mix(GetRValue(colour1), GetRValue(colour2)), mix(GetGValue(colour1), GetGValue(colour2)),
                     mix(GetBValue(colour1), GetBValue(colour2)));
    }
    auto line = [&](PointI from, PointI to, int width) {
        DrawLine(0, 0, from.x, from.y, to.x, to.y, colour, width, table, layer, 1, 1, 1.0);
    };

    // The point at x 0 on the line y = slope * x + intercept, used when an end of the stroke lies
    // outside the layer.
    PointI q = ViewToLayerPoint(true, zoom, table, layer, 0, intercept);
    if (IsInsideLayer(table, layer, p.x, p.y)) {
        line(a, p, strokeWidth);
        if (IsInsideLayer(table, layer, e.x, e.y)) {
            line(e, p, strokeWidth);
            if (IsInsideLayer(table, layer, q.x, q.y)) line(a, q, 1);
        } else if (IsInsideLayer(table, layer, q.x, q.y)) {
            line(q, p, strokeWidth);
        }
        return;
    }
    if (!IsInsideLayer(table, layer, q.x, q.y)) {
        // The layer number is checked here because the record is indexed directly below.
        if (layer < 0 || layer >= kMaxLayers) return;
        const int wl = table.rec[layer].nWidth;
        // Tries the same line at the last column instead: width 101, slope 0.5 and intercept 10
        // give y 60.
        const double vy = (wl - 1.0) * slope + intercept;
        // A steep or vertical stroke can give a huge or infinite value, and converting that to int
        // is undefined.
        if (!std::isfinite(vy) || std::trunc(vy) < std::numeric_limits<int>::min() ||
            std::trunc(vy) > std::numeric_limits<int>::max())
            return;
        q = ViewToLayerPoint(true, zoom, table, layer, wl - 1, static_cast<int>(vy));
        if (!IsInsideLayer(table, layer, q.x, q.y)) return;
    }
    line(q, a, strokeWidth);
}
