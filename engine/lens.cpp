// Lens and bathroom glass: each pixel of a rectangle takes a source point by a radial mapping.
#include <algorithm>
#include <cmath>

#include "engine/filter_common.h"
#include "engine/work_rows.h"

using namespace filters;

namespace {

// Warps a rectangle of a layer by giving each visible pixel the colour of another point, blended
// with its own. FilterLens derives the centre, half sizes and radius once and packs them into a
// parameter block that stays constant over the pass, so rows on several cores can share it.
// LensSource turns a position into a source point and a blend weight without touching the layer.
// LensRows applies that to whichever of two work views can be made, tried in order; if neither
// can, FilterLens runs the same mapping and blend through per-pixel calls.
struct LensParams {
    int mode = 0;
    bool fade = false;
    double strength = 0.0;
    double rad = 0.0;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int hx = 0, hy = 0, cx = 0, cy = 0;
};

// The source point of (x, y) and the share of it in the result.
inline void LensSource(const LensParams& lp, int x, int y, int& outX, int& outY, double& outWeight) {
    const int mode = lp.mode, x0 = lp.x0, x1 = lp.x1, y0 = lp.y0, y1 = lp.y1;
    const int hx = lp.hx, hy = lp.hy, cx = lp.cx, cy = lp.cy;
    const double rad = lp.rad, strength = lp.strength;
    const bool fade = lp.fade;
    const double u = cx - x, v = cy - y;
    const double a = std::sqrt(u * u + v * v);
    const double theta = std::atan2(v, u);
    // Pixels at distance rad or more keep this corner as their source, so they all draw on the
    // colour of one point.
    int sx = x0, sy = y0;
    // As a is never negative, passing this test also means rad is above 0, which the divisions by
    // rad below rely on.
    if (a < rad) {
        switch (mode) {
            case 0:
                // The offset grows with the square of the distance, which enlarges the middle:
                // with strength 1 and rad 100, a pixel 50 left of the centre reads 37 left of it.
                sx = cx - static_cast<int>(strength * 1.5 * std::cos(theta) * a * a / rad);
                sy = cy - static_cast<int>(2.0 * std::sin(theta) * a * a / rad);
                break;
            case 1:
                sx = cx - static_cast<int>(strength * 0.7 * std::cos(theta) * std::sqrt(rad * a));
                sy = cy - static_cast<int>(strength * 0.7 * std::sin(theta) * std::sqrt(rad * a));
                break;
            case 2:
                sx = static_cast<int>(u);
                sy = static_cast<int>(v);
                break;
            case 3:
                // Unrolls the circle: the angle picks the column and the distance the row. A
                // quarter turn gives x1 / 4, and fabs makes opposite angles share a column.
                sx = static_cast<int>(std::fabs(theta * x1 * 0.15915494580678602));
                sy = static_cast<int>(std::fabs(y1 * a / rad));
                break;
            default:
                // Each strip of 32 columns reads every second column of a span twice as wide:
                // columns 32 to 63 read 16, 18 and so on up to 78, before the clamp.
                sx = x + (x % 32) - 16;
                sy = y;
                break;
        }
    }
    // The inner max keeps the upper bound from falling below the lower one, for which std::clamp
    // is undefined. The bounds are the rectangle's, so the point may still lie outside the layer.
    sx = std::clamp(sx, x0, std::max(x0, x1 - 1));
    sy = std::clamp(sy, y0, std::max(y0, y1 - 1));
    double wgt = 1.0;
    if (fade) {
        // A rectangle under 2 pixels across has no fade band: the weight is 0 there.
        if (hx == 0 || hy == 0) {
            wgt = 0.0;
        } else {
            int l = x - x0, m = y - y0;
            // Past the middle the distance is mirrored, so both edges fade alike.
            if (l > hx) l = 2 * hx - l;
            if (m > hy) m = 2 * hy - m;
            // The weight reaches 1 a third of the way from edge to centre: with hx = 30, 5 columns
            // in gives 0.5 and 10 gives 1. The nearer edge decides.
            wgt = std::min({1.0, 3.0 * l / hx, 3.0 * m / hy});
            if (wgt < 0.0) wgt = 0.0;
        }
    }
    outX = sx;
    outY = sy;
    outWeight = wgt;
}

// Rows of the rectangle inside the layer, split over cores: each pixel reads only committed pixels.
template <class Work>
void LensRows(Plaxon& engine, LayerTable& table, int layer, const Work& wk, const LensParams& lp) {
    const int ys = std::max(lp.y0, 0), ye = std::min(lp.y1, wk.h);
    const int xs = std::max(lp.x0, 0), xe = std::min(lp.x1, wk.w);
    if (ys >= ye || xs >= xe) return;
    const unsigned flags = ForEachRowInChunks(engine, ye - ys, xe - xs, [&](int row) {
        const int y = ys + row;
        unsigned f = 0;
        for (int x = xs; x < xe; ++x) {
            // Only the target's transparency is tested; a fully transparent source still lends its
            // colour.
            if (wk.Trans(x, y) == 0) continue;
            int sx = 0, sy = 0;
            double wgt = 1.0;
            LensSource(lp, x, y, sx, sy, wgt);
            const QuadColor p = wk.Colour(x, y);
            const QuadColor s =
                wk.Inside(sx, sy) ? wk.Colour(sx, sy) : engine.GetLayerPixelColor(table, layer, sx, sy);
            auto mix = [&](int pv, int sv) { return static_cast<int>((1.0 - wgt) * pv + wgt * sv); };
            const QuadColor c = MakeQuad(mix(QuadBlue(p), QuadBlue(s)), mix(QuadGreen(p), QuadGreen(s)),
                                         mix(QuadRed(p), QuadRed(s)));
            if (wk.SelectedDab(x, y, c)) {
                wk.FullWhereSelected(x, y);
                f |= kRowPainted | kRowTransWritten;
            }
        }
        return f;
    });
    TrueColourWork::Finish(table, layer, flags & kRowPainted, flags & kRowTransWritten);
}

}  // namespace

bool Plaxon::FilterLens(LayerTable& table, int layer, int mode, bool fade, double strength, int radius,
                        int x0, int x1, int y0, int y1) {
    // The only case that returns false; an invalid layer returns true with nothing painted.
    if (y0 == y1) return false;
    if (!ValidLayer(table, layer)) return true;
    const int hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    const int cx = x0 + hx, cy = y0 + hy;
    // Radius 0 means half the diagonal, so the circle reaches the corners: a 60 x 80 rectangle
    // gives 50.
    if (radius == 0)
        radius = static_cast<int>(std::sqrt(static_cast<double>(hx) * hx + static_cast<double>(hy) * hy));
    LensParams lp;
    lp.mode = mode;
    lp.fade = fade;
    lp.strength = strength;
    lp.rad = radius;
    lp.x0 = x0, lp.x1 = x1, lp.y0 = y0, lp.y1 = y1;
    lp.hx = hx, lp.hy = hy, lp.cx = cx, lp.cy = cy;
    TrueColourWork wk;
    if (wk.Make(*this, table, layer)) {
        LensRows(*this, table, layer, wk, lp);
        return true;
    }
    AnyFormatWork any;
    if (any.Make(*this, table, layer)) {
        LensRows(*this, table, layer, any, lp);
        return true;
    }
    for (int y = y0; y < y1; ++y) {
        if (pProgressWnd)
            PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(y) * 100 / (y1 - y0)));
        for (int x = x0; x < x1; ++x) {
            // The loops here cover the unclipped rectangle, so each position is checked against
            // the layer before it is read.
            if (!IsInsideLayer(table, layer, x, y) || GetLayerTrans(table, layer, x, y) == 0) continue;
            int sx = 0, sy = 0;
            double wgt = 1.0;
            LensSource(lp, x, y, sx, sy, wgt);
            const QuadColor p = GetLayerPixelColor(table, layer, x, y);
            const QuadColor s = GetLayerPixelColor(table, layer, sx, sy);
            auto mix = [&](int pv, int sv) { return static_cast<int>((1.0 - wgt) * pv + wgt * sv); };
            PaintDab(x, y,
                     MakeQuad(mix(QuadBlue(p), QuadBlue(s)), mix(QuadGreen(p), QuadGreen(s)),
                              mix(QuadRed(p), QuadRed(s))),
                     1, table, layer, true, 0);
            SetWorkTrans(table, layer, x, y, 255, true);
        }
    }
    return true;
}
