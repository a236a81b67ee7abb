// The artistic filters' row kernels against the per-pixel formulation they replace (kept here as the
// reference) on small random layers: every canvas depth, image, text and measurement layers, every kind
// of selection, odd sizes, and the generator left in the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/filter_common.h"
#include "engine/plaxon.h"
#include "platform/core/rand15.h"
#include "tests/engine/layer_fixture.h"

namespace {

using namespace filters;

// A layer of random pixels (from a few levels, so that windows share bins and brightness 0 occurs),
// random transparency with holes, a work image of other random bytes and the selection.
struct Scene {
    LayerTableFixture fx;
    Plaxon engine;
    std::vector<float> field;  // a direction field of slopes -1.25 .. 1.25
    // All random content comes from one local generator in a fixed order, so two scenes built with
    // the same arguments are identical byte for byte. The comparisons depend on that. Adding or
    // moving a draw here changes the content of every scene, though the two stay equal.
    Scene(int w, int h, int bpp, int kindOrShort, Selection sel, unsigned seed, int engineBpp = 24)
        : fx(w, h, bpp), engine(8, 8, engineBpp, 0) {
        engine.Info.clrBkgnd = MakeQuad(17, 34, 51, 9);
        std::mt19937 g(seed);
        LayerTable& t = fx.table();
        LayerRecord& r = fx.rec(0);
        // The kind is set before the fills, which take their byte counts from the layer record.
        MakeSlotZeroKind(fx, kindOrShort);
        // The remainder is taken first, so the bytes are 0, 60, 120, 180 or 240.
        for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(g() % 5 * 60);
        // About one pixel in four becomes a hole. The others get coverage 1, 128 or 255, so faint
        // and half coverage are tested as well as full.
        for (int i = 0; i < r.nPlaneSize; ++i)
            r.pTrans[i] = static_cast<std::uint8_t>(g() % 4 ? g() % 3 * 127 + 1 : 0);
        FillRandomWork(fx, g);
        RandomisePalette(t, g);
        field.resize(static_cast<std::size_t>(w) * h);
        // A whole number from -200 to 200 is divided by 160, which gives -1.25 to 1.25. At the
        // steep end a stroke leaves its allowed band on the second step.
        for (float& f : field) f = static_cast<float>(static_cast<int>(g() % 401) - 200) / 160.0f;
        // The mask gets one byte per layer pixel and random 0 or 1, so the filters that read it
        // meet both values.
        engine.AllocWorkMask(w, h);
        for (std::size_t i = 0; i < engine.nWorkMaskSize; ++i)
            engine.WorkMask[i] = static_cast<std::uint8_t>(g() % 2);
        ApplySelection(fx, sel, g, w / 2 + 1, h / 2);
    }
    LayerTable& t() { return fx.table(); }
    // Everything a filter may write, and the generator.
    std::string State() {
        std::string s = SlotZeroBytes(fx, true, true);
        s.append(reinterpret_cast<const char*>(engine.PaintCellMap), sizeof engine.PaintCellMap);
        s += std::to_string(engine.nCellOrgX) + "," + std::to_string(engine.nCellOrgY) + "/";
        if (engine.WorkMask) s.append(reinterpret_cast<const char*>(engine.WorkMask), engine.nWorkMaskSize);
        s += SlotZeroFlags(fx) + "/" + std::to_string(EngineRand().State()) + "/" +
             std::to_string(engine.bMaskedPaint);
        return s;
    }
};

// ---- the per-pixel formulations ------------------------------------------------------------------------

void PlainWatercolor(Plaxon& e, LayerTable& t, int layer) {
    const LayerRecord& r = t.rec[layer];
    for (int y = 0; y < r.nHeight; ++y) {
        // The value is thrown away, but the draw must stay: it happens once for each row, even one
        // made only of holes, and the final generator state is part of the comparison.
        EngineRand().Next();
        for (int x = 0; x < r.nWidth; ++x) {
            if (Plaxon::GetLayerTrans(t, layer, x, y) == 0) continue;
            e.PaintDab(x, y, e.DominantBrightnessColor(t, layer, x, y, 3, 30), 1, t, layer, false, 0);
        }
    }
}

void PlainFrostedGlass(Plaxon& e, LayerTable& t, int layer, int d) {
    const LayerRecord& r = t.rec[layer];
    for (int y = 0; y < r.nHeight; ++y) {
        EngineRand().Next();
        // A size of 0 paints nothing, yet the draw for each row has already been made, so the
        // generator still moves on by the height of the layer.
        if (d == 0) continue;
        for (int x = 0; x < r.nWidth; ++x) {
            if (Plaxon::GetLayerTrans(t, layer, x, y) == 0) continue;
            e.PaintDab(x, y, e.PickWeightedBinColor(t, layer, x, y, d), 1, t, layer, false, 0);
        }
    }
}

void PlainHanji(Plaxon& e, LayerTable& t, int layer) {
    const LayerRecord& r = t.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    static constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    // Used both for start pixels and for each step of a walk: a place counts only if it lies
    // inside the layer and is not a hole.
    auto available = [&](int px, int py) {
        return Plaxon::IsInsideLayer(t, layer, px, py) && Plaxon::GetLayerTrans(t, layer, px, py) != 0;
    };
    // The outer loop goes over columns, with as many tries in each column as the layer has rows.
    // Walks overlap, so the order of columns and tries decides which dab comes last.
    for (int x = 0; x < w; ++x)
        for (int k = 0; k < h; ++k) {
            // The row is drawn before the hole test, so each of the w * h tries uses up this draw
            // even if nothing follows.
            const int y = RandomBelow(h - 1);
            if (!available(x, y)) continue;
            const QuadColor c = e.GetLayerPixelColor(t, layer, x, y);
            int dir = 0, best = -1, total = 0;
            for (int i = 0; i < 7; ++i) {
                const int px = x + kDx[i], py = y + kDy[i];
                if (!available(px, py)) continue;
                const int diff = ChannelDistance(e.GetLayerPixelColor(t, layer, px, py), c);
                total += diff;
                // The strict comparison keeps the first of several equally different neighbours,
                // so the order of the offset tables decides ties.
                if (diff > best) {
                    best = diff;
                    dir = i;
                }
            }
            // A pixel whose tested neighbours all match it, or that has none, ends here without
            // the length draw. How far the generator moves therefore depends on the picture's
            // content.
            if (total == 0) continue;
            // The length starts at 3: a fraction of 0 gives 3, and 0.5 gives 1.5 * 3 = 4.5, cut to
            // 4.
            const int n = static_cast<int>((RandomFraction() + 1.0f) * 3.0f);
            int sx = 0, sy = 0;
            // Close to the rim the step stays 0, and the walk then dabs n times on its own start
            // pixel instead of leaving the layer.
            if (dir == 0)
                sy = y > 1 ? -1 : 0;
            else if (dir == 1)
                sx = x > 1 ? -1 : 0;
            else if (dir == 2)
                sx = x + 1 < w ? 1 : 0;
            else
                sy = y + 1 < h ? 1 : 0;
            int wx = x, wy = y;
            // The last argument of the dab climbs from 1 / n to 1; for n = 4 it is 0.25, 0.5, 0.75
            // and 1. A hole on the way is skipped but does not end the walk.
            for (int j = 1; j <= n; ++j) {
                wx += sx;
                wy += sy;
                if (available(wx, wy))
                    e.PaperDab(t, layer, wx, wy, c, static_cast<float>(j) / static_cast<float>(n));
            }
        }
}

void PlainLens(Plaxon& e, LayerTable& t, int layer, int mode, bool fade, double strength, int radius, int x0,
               int x1, int y0, int y1) {
    const int hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    const int cx = x0 + hx, cy = y0 + hy;
    // Radius 0 stands for half the diagonal of the rectangle. For columns 2 to 19 and rows 1 to
    // 13, with the ends excluded, hx is 8, hy is 6, the centre is (10,7) and the radius is 10.
    if (radius == 0)
        radius = static_cast<int>(std::sqrt(static_cast<double>(hx) * hx + static_cast<double>(hy) * hy));
    const double rad = radius;
    // The rectangle is not cut to the layer first, since its bounds shape the centre, the radius
    // and the fade. Pixels outside the layer are dropped one by one instead.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (!Plaxon::IsInsideLayer(t, layer, x, y) || Plaxon::GetLayerTrans(t, layer, x, y) == 0)
                continue;
            const double u = cx - x, v = cy - y;
            const double a = std::sqrt(u * u + v * v);
            const double theta = std::atan2(v, u);
            // A pixel at or beyond the radius keeps this source, so it takes the colour of the
            // rectangle's upper left corner.
            int sx = x0, sy = y0;
            if (a < rad) {
                // Each mode picks a source position for the pixel. Mode 0 scales the distance by
                // its square over the radius and mode 1 by a square root; mode 2 uses the offset
                // from the centre directly as a position. Mode 3 turns the angle into a column and
                // the distance into a row. The last one shifts columns within bands of 32: column
                // 40 reads 40 + 8 - 16 = 32.
                if (mode == 0) {
                    sx = cx - static_cast<int>(strength * 1.5 * std::cos(theta) * a * a / rad);
                    sy = cy - static_cast<int>(2.0 * std::sin(theta) * a * a / rad);
                } else if (mode == 1) {
                    sx = cx - static_cast<int>(strength * 0.7 * std::cos(theta) * std::sqrt(rad * a));
                    sy = cy - static_cast<int>(strength * 0.7 * std::sin(theta) * std::sqrt(rad * a));
                } else if (mode == 2) {
                    sx = static_cast<int>(u);
                    sy = static_cast<int>(v);
                } else if (mode == 3) {
                    sx = static_cast<int>(std::fabs(theta * x1 * 0.15915494580678602));
                    sy = static_cast<int>(std::fabs(y1 * a / rad));
                } else {
                    sx = x + (x % 32) - 16;
                    sy = y;
                }
            }
            // The source is held inside the rectangle, not inside the layer. With a rectangle that
            // starts at -4 or ends at 1000, a colour outside the layer can still be asked for.
            sx = std::clamp(sx, x0, std::max(x0, x1 - 1));
            sy = std::clamp(sy, y0, std::max(y0, y1 - 1));
            double wgt = 1.0;
            if (fade) {
                // A rectangle less than two pixels wide or high has a half size of 0. The weight
                // is then 0, which also avoids dividing by it below.
                if (hx == 0 || hy == 0) {
                    wgt = 0.0;
                } else {
                    int l = x - x0, m = y - y0;
                    // The far half is folded onto the near one, so l and m measure the distance to
                    // the closest edge. The weight reaches 1 at a third of the half size: with hx
                    // = 9, l = 1 gives 1/3 and l = 3 gives 1.
                    if (l > hx) l = 2 * hx - l;
                    if (m > hy) m = 2 * hy - m;
                    wgt = std::min({1.0, 3.0 * l / hx, 3.0 * m / hy});
                    if (wgt < 0.0) wgt = 0.0;
                }
            }
            const QuadColor p = e.GetLayerPixelColor(t, layer, x, y);
            const QuadColor s = e.GetLayerPixelColor(t, layer, sx, sy);
            // Weight 0 returns the pixel's own colour and weight 1 the source colour. The pixel is
            // painted even at weight 0, so the dab and the full coverage set after it apply to the
            // whole faded border as well.
            auto mix = [&](int pv, int sv) { return static_cast<int>((1.0 - wgt) * pv + wgt * sv); };
            e.PaintDab(x, y,
                       MakeQuad(mix(QuadBlue(p), QuadBlue(s)), mix(QuadGreen(p), QuadGreen(s)),
                                mix(QuadRed(p), QuadRed(s))),
                       1, t, layer, true, 0);
            Plaxon::SetWorkTrans(t, layer, x, y, 255, true);
        }
}

// rowsDrawn: the source rows (over all passes) drawn before a stop; negative for all.
void PlainLineColoring(Plaxon& e, LayerTable& t, int layer, const float* field, int maxLength, int passes,
                       int rowsDrawn = -1) {
    const LayerRecord& r = t.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    for (int pass = 0; pass < passes; ++pass)
        for (int k = 0; k < h; ++k) {
            // Rows are counted across passes: with 23 rows, the third row of the second pass is
            // number 25. The return comes before the row's draw, so a count of 0 paints nothing.
            if (rowsDrawn >= 0 && pass * h + k >= rowsDrawn) return;
            // Source rows and columns are drawn at random, so some are used several times and
            // others not at all.
            const int y = RandomBelow(h);
            for (int i = 0; i < w; ++i) {
                const int x = RandomBelow(w);
                if (!Plaxon::IsInsideLayer(t, layer, x, y) || Plaxon::GetLayerTrans(t, layer, x, y) == 0)
                    continue;
                // The length is drawn only for a start pixel that is inside and opaque, so holes
                // change the sequence of all later draws. The kernel has to test the start pixel
                // before drawing, as here.
                const int len = RandomBelow(maxLength) + 3;
                const QuadColor c = e.GetLayerPixelColor(t, layer, x, y);
                const float f = field[static_cast<std::size_t>(y) * w + x];
                for (int j = 1; j <= len; ++j) {
                    // The row offset is the step times the slope, cut toward zero, and the stroke
                    // ends once it passes one row. With slope 0.5 the offsets are 0, 1, 1 and then
                    // 2, so three cells remain; with 1.25 only the first does.
                    const int g = static_cast<int>(static_cast<float>(j) * f);
                    if (std::abs(g) > 1) break;
                    // The stroke runs to the right from the cell after its start. A transparent
                    // cell is skipped and the stroke goes on behind it.
                    if (Plaxon::GetLayerTrans(t, layer, x + j, y + g) != 0)
                        e.PaintDab(x + j, y + g, c, 1, t, layer, false, 0);
                }
            }
        }
}

void PlainRegionExpand(Plaxon& e, LayerTable& t, int layer, int tolerance) {
    const LayerRecord& r = t.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    std::fill(e.WorkMask, e.WorkMask + e.nWorkMaskSize, 0);
    std::vector<PointI> stack;
    static constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    // Seeds are looked for column by column, top to bottom. The first free opaque pixel gives its
    // colour to the whole region, so another scan order would give other colours.
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            if (e.WorkMask[static_cast<std::size_t>(y) * w + x] || Plaxon::GetLayerTrans(t, layer, x, y) == 0)
                continue;
            const QuadColor seed = e.GetLayerPixelColor(t, layer, x, y);
            stack.push_back({x, y});
            // The region grows from a stack, last point first. Each neighbour is offered with the
            // seed's colour, not that of the point it was reached from, so the tolerance does not
            // add up along a gradual slope.
            while (!stack.empty()) {
                const PointI p = stack.back();
                stack.pop_back();
                if (Plaxon::GetLayerTrans(t, layer, p.x, p.y) == 0) continue;
                e.PaintDab(p.x, p.y, seed, 1, t, layer, true, 0);
                // The mark keeps the outer scan from starting a new region here. It is indexed by
                // the layer's width, so the mask must hold at least w * h bytes.
                e.WorkMask[static_cast<std::size_t>(p.y) * w + p.x] = 1;
                for (int k = 0; k < 8; ++k)
                    e.PushRegionNeighbour(t, layer, p.x + kDx[k], p.y + kDy[k], seed, tolerance, stack);
            }
        }
}

void PlainDropColoring(Plaxon& e, LayerTable& t, int layer, int r) {
    const LayerRecord& rec = t.rec[layer];
    const int w = rec.nWidth, h = rec.nHeight;
    // The number of tries is twenty times the height, whatever the width, and is counted in 64
    // bits so that the product cannot overflow. Tries that hit a hole are not made up for.
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(h) * 20; ++k) {
        // The row is drawn before the column. Swapping the two draws would move each drop.
        const int y = RandomBelow(h);
        const int x = RandomBelow(w);
        if (!Plaxon::IsInsideLayer(t, layer, x, y) || Plaxon::GetLayerTrans(t, layer, x, y) == 0) continue;
        e.bMaskedPaint = 1;
        e.PaintDrop(t, layer, x, y, e.GetLayerPixelColor(t, layer, x, y), r);
    }
    // The flag that makes painting follow the work mask is cleared once all drops are done, or
    // later painting on this engine would still obey the mask.
    e.bMaskedPaint = 0;
}

void PlainOilPaint(Plaxon& e, LayerTable& t, int layer, const float* field, int maxLength) {
    const LayerRecord& r = t.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    // The mask stops strokes only if its size is exactly that of the layer; a mask of another size
    // is ignored, as its index would not fit.
    const bool haveMask = e.WorkMask && e.nWorkMaskSize == static_cast<std::size_t>(w) * h;
    for (int k = 0; k < h; ++k) {
        const int y = RandomBelow(h);
        for (int i = 0; i < w; ++i) {
            const int x = RandomBelow(w);
            if (!Plaxon::IsInsideLayer(t, layer, x, y) || Plaxon::GetLayerTrans(t, layer, x, y) == 0)
                continue;
            const int len = RandomBelow(maxLength) + 3;
            // The soft brush takes a COLORREF, whose channel order differs from that of the
            // layer's colours, so the colour is converted once for the stroke.
            const COLORREF c = Plaxon::QuadToColorRef(e.GetLayerPixelColor(t, layer, x, y));
            const float f = field[static_cast<std::size_t>(y) * w + x];
            for (int j = 1; j <= len; ++j) {
                const int g = static_cast<int>(static_cast<float>(j) * f);
                if (std::abs(g) > 1) break;
                const int px = x + j, py = y + g;
                if (!Plaxon::IsInsideLayer(t, layer, px, py) || Plaxon::GetLayerTrans(t, layer, px, py) == 0)
                    continue;
                // A marked cell ends the whole stroke, while a hole or a cell outside the layer is
                // merely skipped. Both tests come before the brush, so a marked cell gets no stamp
                // of its own.
                if (haveMask && e.WorkMask[static_cast<std::size_t>(py) * w + px] == 1) break;
                e.bMaskedPaint = 1;
                e.PaintSoftBrush(0, px, py, c, 6, t, layer, 1);
            }
        }
    }
    e.bMaskedPaint = 0;
}

void PlainDalmatian(Plaxon& e, LayerTable& t, int layer, int s, int n) {
    const LayerRecord& r = t.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    std::vector<std::uint8_t> grid(static_cast<std::size_t>(w) * h, 0);
    auto set = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && grid[std::size_t(y) * w + x];
    };
    for (int k = 0; k < n; ++k) {
        // The draw is spread over 5 to s, both included: with s = 12, a draw of 0 gives 5 and
        // 32767 gives 12.
        const int size = static_cast<int>(static_cast<double>(EngineRand().Next()) * (s - 5) / 32767.0 + 5.0);
        const int c = size / 2;
        int x = 0, y = 0;
        // A place is drawn anew until the square around it holds no earlier spot. After 10000
        // failures the last place is used even if it is taken, so the loop ends on a crowded
        // layer. Each try uses two draws, row first.
        for (int draw = 0; draw < 10000; ++draw) {
            y = static_cast<int>(static_cast<double>(EngineRand().Next()) * (h - 1) / 32767.0);
            x = static_cast<int>(static_cast<double>(EngineRand().Next()) * (w - 1) / 32767.0);
            bool any = set(x, y);
            for (int gy = std::max(0, y - c); gy <= std::min(h - 1, y + c) && !any; ++gy)
                for (int gx = std::max(0, x - c); gx <= std::min(w - 1, x + c); ++gx)
                    if (grid[std::size_t(gy) * w + gx]) any = true;
            if (!any) break;
        }
        const int ex = size / 25 + 1;
        // The loop covers a square a little wider than the spot, and the test on 1.1 * c cuts a
        // disc out of it. For size 12, c is 6, ex is 1, the offsets run from -7 to 6 and the
        // disc's radius is 6.6.
        for (int dy = -ex - c; dy <= size + ex - c - 1; ++dy)
            for (int dx = -ex - c; dx <= size + ex - c - 1; ++dx) {
                const int px = x + dx, py = y + dy;
                if (!Plaxon::IsInsideLayer(t, layer, px, py)) continue;
                if (std::sqrt(static_cast<double>(dx * dx + dy * dy)) > 1.1 * c) continue;
                // The mask keeps the top byte of the work colour and clears the three colour
                // channels, so the spot is black and the fourth byte survives.
                e.PaintDab(px, py, e.GetWorkPixelColor(t, layer, px, py) & 0xFF000000u, 1, t, layer, false,
                           0);
                // The place is marked whether or not the layer is opaque there, so spots keep
                // apart across holes too.
                grid[std::size_t(py) * w + px] = 1;
            }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QuadColor c = e.GetWorkPixelColor(t, layer, x, y);
            // Pixels whose channels add up to 120 or less are left alone, which keeps the black
            // spots black in this second pass.
            if (QuadRed(c) + QuadGreen(c) + QuadBlue(c) <= 120) continue;
            // The channel is raised by 120, capped at 255 and then lowered by 50, so the result
            // lies between 70 and 205. 100 becomes 170, but 240 becomes 205: very bright channels
            // end up darker.
            auto lift = [](int v) { return std::min(255, v + 120) - 50; };
            e.PaintDab(x, y, MakeQuad(lift(QuadBlue(c)), lift(QuadGreen(c)), lift(QuadRed(c))), 1, t, layer,
                       false, 0);
        }
}

// ---- the cases
// ---------------------------------------------------------------------------------------------

struct Op {
    const char* name;
    std::function<void(Scene&)> fast;
    std::function<void(Scene&)> plain;
};

std::vector<Op> Ops() {
    std::vector<Op> ops;
    ops.push_back({"watercolour", [](Scene& s) { s.engine.FilterWatercolor(s.t(), 0); },
                   [](Scene& s) { PlainWatercolor(s.engine, s.t(), 0); }});
    // The loop variable is captured by value. The entries run after this function has returned,
    // when a reference to it would no longer be valid.
    for (const int d : {1, 2, 4, 9})
        ops.push_back({"frosted glass", [d](Scene& s) { s.engine.FilterFrostedGlass(s.t(), 0, d); },
                       [d](Scene& s) { PlainFrostedGlass(s.engine, s.t(), 0, d); }});
    ops.push_back({"hanji", [](Scene& s) { s.engine.FilterHanjiPaper(s.t(), 0); },
                   [](Scene& s) { PlainHanji(s.engine, s.t(), 0); }});
    // Rectangles inside, across and beyond the layer, every mode, with and without the fade.
    struct LensCase {
        // The end bounds x1 and y1 are excluded. A radius of 0 lets the filter work it out from
        // the rectangle: 0 to 1000 both ways gives 707, far more than the small layers measure.
        int mode;
        bool fade;
        double strength;
        int radius, x0, x1, y0, y1;
    };
    for (const LensCase c : {LensCase{0, false, 0.0, 0, 0, 1000, 0, 1000},
                             {0, true, 0.8, 0, 2, 19, 1, 13},
                             {1, false, 1.3, 0, -4, 30, -3, 21},
                             {1, true, 0.5, 5, 0, 11, 0, 9},
                             {2, false, 0.0, 0, 3, 17, 2, 15},
                             {2, true, 0.0, 40, -2, 9, 0, 8},
                             {3, false, 0.0, 0, 0, 23, 0, 17},
                             {3, true, 0.0, 7, 1, 22, 3, 12},
                             {4, false, 0.0, 0, 0, 1000, 0, 1000},
                             {4, true, 0.0, 0, 5, 40, -1, 30}})
        ops.push_back(
            {"lens",
             [c](Scene& s) {
                 s.engine.FilterLens(s.t(), 0, c.mode, c.fade, c.strength, c.radius, c.x0, c.x1, c.y0, c.y1);
             },
             [c](Scene& s) {
                 PlainLens(s.engine, s.t(), 0, c.mode, c.fade, c.strength, c.radius, c.x0, c.x1, c.y0, c.y1);
             }});
    for (const int passes : {1, 2})
        for (const int maxLength : {0, 5, 12})
            ops.push_back(
                {"line colouring",
                 [=](Scene& s) { s.engine.FilterLineColoring(s.t(), 0, s.field.data(), maxLength, passes); },
                 [=](Scene& s) {
                     PlainLineColoring(s.engine, s.t(), 0, s.field.data(), maxLength, passes);
                 }});
    for (const int tolerance : {0, 60, 200, 765})
        ops.push_back({"region spread", [=](Scene& s) { s.engine.FilterRegionExpand(s.t(), 0, tolerance); },
                       [=](Scene& s) { PlainRegionExpand(s.engine, s.t(), 0, tolerance); }});
    // Radius 30 is larger than the 23 x 17 layers, so such a drop reaches past the edges wherever
    // it lands.
    for (const int r : {0, 1, 2, 4, 7, 30})
        ops.push_back({"drop colouring", [=](Scene& s) { s.engine.FilterDropColoring(s.t(), 0, r); },
                       [=](Scene& s) { PlainDropColoring(s.engine, s.t(), 0, r); }});
    // Strokes up to the longest the step table holds, longer ones (walked step by step) and none.
    for (const int maxLength : {0, 5, 11, 12, 20, -4})
        ops.push_back({"oil paint",
                       [=](Scene& s) { s.engine.FilterOilPaint(s.t(), 0, s.field.data(), maxLength); },
                       [=](Scene& s) { PlainOilPaint(s.engine, s.t(), 0, s.field.data(), maxLength); }});
    for (const auto& [size, spots] : {std::pair{12, 4}, {30, 2}, {6, 9}})
        ops.push_back({"dalmatian", [=](Scene& s) { s.engine.FilterDalmatian(s.t(), 0, size, spots); },
                       [=](Scene& s) { PlainDalmatian(s.engine, s.t(), 0, size, spots); }});
    return ops;
}

// Each filter runs on its own pair of fresh scenes, so no result carries over to the next filter
// in the list.
void Compare(int w, int h, int bpp, int kind, Selection sel, unsigned seed,
             const std::vector<Op>& ops = Ops()) {
    for (const Op& op : ops) {
        Scene fast(w, h, bpp, kind, sel, seed);
        Scene plain(w, h, bpp, kind, sel, seed);
        EngineRand().Seed(seed);
        op.fast(fast);
        // Both runs share one generator, so the first run's state has to be read before the seed
        // is set again for the second.
        const std::string a = fast.State();
        EngineRand().Seed(seed);
        op.plain(plain);
        const std::string b = plain.State();
        // The strings are compared inside EXPECT_TRUE because they hold raw image bytes, which
        // EXPECT_EQ would print in full on a mismatch.
        EXPECT_TRUE(a == b) << op.name << " " << w << "x" << h << " bpp " << bpp << " kind " << kind
                            << " selection " << static_cast<int>(sel);
    }
}

TEST(FilterRows, MatchThePerPixelFiltersAtEveryDepthKindAndSelection) {
    for (const int bpp : kSceneDepths)
        for (const int kind : kSlotZeroKinds)
            for (const Selection sel : kSceneSelections) {
                // The seed depends on the case, so the layers differ from one to the next, yet a
                // failing case can be repeated exactly.
                const unsigned seed = static_cast<unsigned>(bpp * 7 + kind * 13 + static_cast<int>(sel));
                Compare(23, 17, bpp, kind, sel, seed);
            }
}

TEST(FilterRows, MatchThePerPixelFiltersOnThinAndTinyLayers) {
    // On these sizes windows, walks and strokes are cut off almost at once. A height of 1 also
    // makes the paper filter ask for a random row below h - 1 = 0.
    for (const auto& [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {2, 3}, {5, 2}})
        for (const Selection sel : {Selection::kAll, Selection::kRandom})
            Compare(w, h, 24, static_cast<int>(kLayerImage), sel, static_cast<unsigned>(w * 31 + h));
}

// A window too large for the packed sums (over 8224 pixels) takes the wide ones, with the same results.
TEST(FilterRows, FrostedGlassWithAWideWindowMatchesThePerPixelFilter) {
    // (2 * 45 + 1) squared is 8281, the first odd square above the limit of 8224; 89 squared is
    // only 7921.
    const std::vector<Op> wide = {{"frosted glass 45",
                                   [](Scene& s) { s.engine.FilterFrostedGlass(s.t(), 0, 45); },
                                   [](Scene& s) { PlainFrostedGlass(s.engine, s.t(), 0, 45); }}};
    Compare(23, 17, 24, static_cast<int>(kLayerImage), Selection::kRandom, 3, wide);
    Compare(97, 5, 24, 0, Selection::kAll, 4, wide);
}

// Large enough to be split over cores: the same bytes as the per-pixel run.
TEST(FilterRows, SplittingRowsOverCoresGivesThePerPixelBytes) {
    Compare(301, 227, 24, 0, Selection::kRandom, 5);
}

// The watercolour, the frosted glass, the lens, the region spread, the line colouring and the dalmatian's
// lightening pass read and paint indexed canvases (packed depths share bytes between neighbouring columns,
// each dab takes the nearest palette entry) and text layers on their rows too.
TEST(FilterRows, IndexedAndTextRowsOverCoresGiveThePerPixelBytes) {
    // The lens rectangle starts at column -4 and ends at row 230 on a layer 227 rows high, so it
    // crosses the left and the bottom edge while the rows are shared out.
    const std::vector<Op> window = {
        {"watercolour", [](Scene& s) { s.engine.FilterWatercolor(s.t(), 0); },
         [](Scene& s) { PlainWatercolor(s.engine, s.t(), 0); }},
        {"frosted glass 2", [](Scene& s) { s.engine.FilterFrostedGlass(s.t(), 0, 2); },
         [](Scene& s) { PlainFrostedGlass(s.engine, s.t(), 0, 2); }},
        {"lens", [](Scene& s) { s.engine.FilterLens(s.t(), 0, 1, true, 1.3, 0, -4, 290, 3, 230); },
         [](Scene& s) { PlainLens(s.engine, s.t(), 0, 1, true, 1.3, 0, -4, 290, 3, 230); }},
        {"region spread", [](Scene& s) { s.engine.FilterRegionExpand(s.t(), 0, 60); },
         [](Scene& s) { PlainRegionExpand(s.engine, s.t(), 0, 60); }},
        {"line colouring", [](Scene& s) { s.engine.FilterLineColoring(s.t(), 0, s.field.data(), 5, 2); },
         [](Scene& s) { PlainLineColoring(s.engine, s.t(), 0, s.field.data(), 5, 2); }},
        {"dalmatian", [](Scene& s) { s.engine.FilterDalmatian(s.t(), 0, 30, 6); },
         [](Scene& s) { PlainDalmatian(s.engine, s.t(), 0, 30, 6); }},
        {"hanji", [](Scene& s) { s.engine.FilterHanjiPaper(s.t(), 0); },
         [](Scene& s) { PlainHanji(s.engine, s.t(), 0); }},
        {"drop colouring", [](Scene& s) { s.engine.FilterDropColoring(s.t(), 0, 7); },
         [](Scene& s) { PlainDropColoring(s.engine, s.t(), 0, 7); }}};
    constexpr int kText = static_cast<int>(kLayerText);
    for (const auto& [bpp, kind, sel] :
         {std::tuple{8, 0, Selection::kRandom}, std::tuple{8, static_cast<int>(kLayerImage), Selection::kAll},
          std::tuple{4, 0, Selection::kSmallerMask},
          std::tuple{1, static_cast<int>(kLayerMeasure), Selection::kRandom},
          std::tuple{24, kText, Selection::kRandom}, std::tuple{8, kText, Selection::kAll}})
        Compare(301, 227, bpp, kind, sel, static_cast<unsigned>(bpp * 3 + kind), window);
}

// An engine picture with a palette makes the paper's dabs take the nearest palette entry of the source
// colour, whatever the layer's depth and kind.
TEST(FilterRows, HanjiWithAPaletteEngineMatchesThePerPixelFilter) {
    for (const int bpp : kSceneDepths)
        for (const int kind : kSlotZeroKinds)
            for (const Selection sel : {Selection::kAll, Selection::kRandom}) {
                const unsigned seed = static_cast<unsigned>(bpp * 5 + kind * 11 + static_cast<int>(sel));
                Scene fast(23, 17, bpp, kind, sel, seed, 8), plain(23, 17, bpp, kind, sel, seed, 8);
                // Without this check the test could pass on an engine picture that has no palette,
                // and would then say nothing about the palette path.
                ASSERT_NE(fast.engine.ColorCount(), 0);
                EngineRand().Seed(seed);
                fast.engine.FilterHanjiPaper(fast.t(), 0);
                const std::string a = fast.State();
                EngineRand().Seed(seed);
                PlainHanji(plain.engine, plain.t(), 0);
                EXPECT_TRUE(a == plain.State()) << "bpp " << bpp << " kind " << kind;
            }
}

// The paper with a palette in the engine picture, and the paper and the drops on indexed canvases and text
// layers, on layers split over cores (bands of columns; packed depths share bytes between neighbouring
// columns) and on thin and tiny ones, against the per-pixel filters.
TEST(FilterRows, HanjiAndDropsOnRowsOfEveryFormatMatchThePerPixelFilters) {
    constexpr int kText = static_cast<int>(kLayerText);
    constexpr int kImage = static_cast<int>(kLayerImage);
    constexpr int kMeasure = static_cast<int>(kLayerMeasure);
    struct Case {
        int w, h, bpp, kind;
        Selection sel;
        int engineBpp;
    };
    std::vector<Case> cases;
    // The sides of these large layers are all odd, so at 4 bits and 1 bit a row ends in a partly
    // used byte. The last number is the depth of the engine's own picture: 8 brings a palette with
    // it, 24 does not.
    for (const Case c : {Case{301, 227, 24, 0, Selection::kRandom, 8},
                         {301, 227, 8, kImage, Selection::kAll, 8},
                         {263, 257, 4, kMeasure, Selection::kRandom, 8},
                         {259, 261, 1, 0, Selection::kNone, 8},
                         {301, 227, 24, kText, Selection::kRandom, 8},
                         {257, 259, 8, kText, Selection::kAll, 8},
                         {269, 251, 24, kMeasureShortPlanes, Selection::kSmallerMask, 8},
                         {301, 227, 8, 0, Selection::kSmallerMask, 24},
                         {263, 257, 4, kText, Selection::kRandom, 24},
                         {259, 261, 1, kImage, Selection::kRandom, 24},
                         {311, 223, 24, kText, Selection::kAll, 24}})
        cases.push_back(c);
    // The small sizes are crossed with each depth, three kinds and both engine depths, while the
    // selection stays random throughout.
    for (const auto& [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {2, 3}, {5, 2}, {33, 4}})
        for (const int bpp : kSceneDepths)
            for (const int kind : {0, kText, kMeasure})
                for (const int engineBpp : {24, 8})
                    cases.push_back({w, h, bpp, kind, Selection::kRandom, engineBpp});
    for (const Case& c : cases) {
        const std::vector<Op> ops = {
            {"hanji", [](Scene& s) { s.engine.FilterHanjiPaper(s.t(), 0); },
             [](Scene& s) { PlainHanji(s.engine, s.t(), 0); }},
            {"drop colouring", [](Scene& s) { s.engine.FilterDropColoring(s.t(), 0, 5); },
             [](Scene& s) { PlainDropColoring(s.engine, s.t(), 0, 5); }}};
        for (const Op& op : ops) {
            const unsigned seed = static_cast<unsigned>(c.w * 7 + c.h * 3 + c.bpp + c.kind * 5 + c.engineBpp);
            Scene fast(c.w, c.h, c.bpp, c.kind, c.sel, seed, c.engineBpp);
            Scene plain(c.w, c.h, c.bpp, c.kind, c.sel, seed, c.engineBpp);
            EngineRand().Seed(seed);
            op.fast(fast);
            // The state includes the shared generator and is therefore read before the reference
            // run seeds it again.
            const std::string a = fast.State();
            EngineRand().Seed(seed);
            op.plain(plain);
            EXPECT_TRUE(a == plain.State()) << op.name << " " << c.w << "x" << c.h << " bpp " << c.bpp
                                            << " kind " << c.kind << " engine " << c.engineBpp;
        }
    }
}

// Oil paint on layers large enough to be split over cores, every kind of slot and selection, a layer
// whose strokes are walked step by step, and a measurement layer whose coverage follows each stamp.
TEST(FilterRows, OilPaintSplitOverCoresGivesThePerPixelBytes) {
    std::vector<Op> oil;
    for (const int maxLength : {5, 14})
        oil.push_back({"oil paint",
                       [=](Scene& s) { s.engine.FilterOilPaint(s.t(), 0, s.field.data(), maxLength); },
                       [=](Scene& s) { PlainOilPaint(s.engine, s.t(), 0, s.field.data(), maxLength); }});
    for (const int kind : kSlotZeroKinds)
        for (const Selection sel : {Selection::kAll, Selection::kRandom})
            Compare(263, 271, 24, kind, sel, static_cast<unsigned>(kind * 5 + static_cast<int>(sel)), oil);
    // A very wide and low layer with 67 rows, in contrast to the nearly square one above, changes
    // how the work can be divided.
    Compare(1031, 67, 24, 0, Selection::kRandom, 9, oil);
}

// Indexed canvases (packed depths share bytes between neighbouring columns; a cell mixes the committed
// colour and takes the nearest palette entry) and text layers (every painted cell takes full coverage)
// split over cores: the per-pixel brush's bytes.
TEST(FilterRows, OilPaintOnIndexedAndTextRowsOverCoresGivesThePerPixelBytes) {
    std::vector<Op> oil;
    for (const int maxLength : {5, 14})
        oil.push_back({"oil paint",
                       [=](Scene& s) { s.engine.FilterOilPaint(s.t(), 0, s.field.data(), maxLength); },
                       [=](Scene& s) { PlainOilPaint(s.engine, s.t(), 0, s.field.data(), maxLength); }});
    constexpr int kText = static_cast<int>(kLayerText);
    for (const auto& [bpp, kind, sel] :
         {std::tuple{8, 0, Selection::kRandom}, std::tuple{8, static_cast<int>(kLayerImage), Selection::kAll},
          std::tuple{4, 0, Selection::kSmallerMask}, std::tuple{4, kMeasureShortPlanes, Selection::kRandom},
          std::tuple{1, static_cast<int>(kLayerMeasure), Selection::kRandom},
          std::tuple{1, 0, Selection::kAll}, std::tuple{24, kText, Selection::kRandom},
          std::tuple{8, kText, Selection::kAll}, std::tuple{24, kText, Selection::kNone}})
        Compare(263, 271, bpp, kind, sel, static_cast<unsigned>(bpp * 7 + kind + static_cast<int>(sel)), oil);
    Compare(1031, 67, 8, 0, Selection::kRandom, 19, oil);
}

// With the filter's mask clear the strokes run their whole length and nearly every cell of a stamp paints,
// so the gaps copy freshly painted pixels and neighbouring stamps overlap most: the same bytes as the
// per-pixel run, at every depth, on every kind of slot and selection and on odd sizes.
TEST(FilterRows, OilPaintWithAClearMaskGivesThePerPixelBytes) {
    // The scene's mask is about half ones, and a marked cell ends a stroke, so strokes there are
    // mostly cut short. The comparison builds its scenes itself, so both forms must clear the mask
    // inside the operation, just before painting.
    auto clearMask = [](Scene& s) {
        std::fill(s.engine.WorkMask, s.engine.WorkMask + s.engine.nWorkMaskSize, 0);
    };
    std::vector<Op> oil;
    for (const int maxLength : {0, 5, 11, 14})
        oil.push_back({"oil paint, clear mask",
                       [=](Scene& s) {
                           clearMask(s);
                           s.engine.FilterOilPaint(s.t(), 0, s.field.data(), maxLength);
                       },
                       [=](Scene& s) {
                           clearMask(s);
                           PlainOilPaint(s.engine, s.t(), 0, s.field.data(), maxLength);
                       }});
    for (const int bpp : kSceneDepths)
        for (const int kind : kSlotZeroKinds)
            for (const Selection sel : kSceneSelections)
                Compare(37, 29, bpp, kind, sel,
                        static_cast<unsigned>(bpp + kind * 3 + static_cast<int>(sel) + 40), oil);
    for (const auto& [w, h, bpp] :
         {std::tuple{131, 97, 24}, {13, 13, 24}, {14, 40, 24}, {13, 13, 1}, {14, 40, 8}})
        for (const Selection sel : {Selection::kAll, Selection::kRandom})
            Compare(w, h, bpp, 0, sel, static_cast<unsigned>(w + h + bpp), oil);
    // Large enough to be split over cores.
    Compare(263, 271, 24, 0, Selection::kRandom, 77, oil);
}

// Line colouring draws a group of source rows, then replays its strokes in bands over the cores: layers
// of several groups a pass (a group ends mid-pass), long and short strokes, every kind of slot, with and
// without a selection, against the one-by-one walk.
TEST(FilterRows, LineColouringInGroupsOverCoresGivesThePerPixelBytes) {
    // The order of the loops matters further down: entries 0 to 2 make one pass and 3 to 5 make
    // two, each with maximum lengths 1, 5 and 40.
    std::vector<Op> lines;
    for (const int passes : {1, 2})
        for (const int maxLength : {1, 5, 40})
            lines.push_back(
                {"line colouring",
                 [=](Scene& s) { s.engine.FilterLineColoring(s.t(), 0, s.field.data(), maxLength, passes); },
                 [=](Scene& s) {
                     PlainLineColoring(s.engine, s.t(), 0, s.field.data(), maxLength, passes);
                 }});
    Compare(613, 457, 24, 0, Selection::kRandom, 40, lines);
    // Entry 4 alone: two passes with maximum length 5.
    const std::vector<Op> two(lines.begin() + 4, lines.begin() + 5);
    for (const int kind : kSlotZeroKinds)
        Compare(613, 457, 24, kind, Selection::kRandom, static_cast<unsigned>(41 + kind), two);
    Compare(613, 457, 24, 0, Selection::kAll, 50, two);
    Compare(613, 457, 24, 0, Selection::kNone, 51, two);
    // A layer wider than half a group: a group every two rows.
    Compare(100003, 3, 24, 0, Selection::kRandom, 52, lines);
}

// A sink that notes each report's thread and percent, and whose user asks to stop after some reports.
struct NotingSink : ProgressSink {
    std::vector<int> percents;
    std::vector<std::thread::id> threads;
    // The largest possible value means that a stop is never asked for.
    std::size_t stopAfter = SIZE_MAX;
    void SetProgress(int percent) override {
        percents.push_back(percent);
        threads.push_back(std::this_thread::get_id());
    }
    // The answer turns true as soon as the given number of reports has arrived, so with 1 the
    // first question after the first report already gets a yes.
    bool StopRequested() const override { return percents.size() >= stopAfter; }
};

// On a layer split over cores, the painting reports from the calling thread in rising steps to 100, a
// sink changes no byte, and a stop asked after any report ends the filter there with the engine marked.
TEST(FilterRows, OilPaintReportsFromTheCallingThreadAndStopsBetweenChunks) {
    // The expected bytes come from the same filter without a sink, not from the per-pixel
    // reference. This test is about what watching changes, and the other tests cover the bytes
    // themselves.
    const unsigned seed = 21;
    Scene plain(301, 227, 24, 0, Selection::kRandom, seed);
    EngineRand().Seed(seed);
    plain.engine.FilterOilPaint(plain.t(), 0, plain.field.data(), 5);
    const std::string expected = plain.State();

    Scene watched(301, 227, 24, 0, Selection::kRandom, seed);
    NotingSink sink;
    // The engine keeps only a pointer to the sink, which must therefore live until the filter
    // returns. Stopping is allowed here although this sink never asks for it, so the stoppable
    // path itself is shown to change nothing.
    watched.engine.pProgressWnd = &sink;
    watched.engine.bStoppable = true;
    EngineRand().Seed(seed);
    watched.engine.FilterOilPaint(watched.t(), 0, watched.field.data(), 5);
    EXPECT_FALSE(watched.engine.bStopped);
    EXPECT_TRUE(watched.State() == expected);
    // At least three reports are needed for the stops below: reports - 1 is then at least 2, and
    // each of the three stop points lies before the final report.
    ASSERT_GE(sink.percents.size(), 3u);
    EXPECT_EQ(sink.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(sink.percents.begin(), sink.percents.end()));
    for (const std::thread::id id : sink.threads) EXPECT_EQ(id, std::this_thread::get_id());

    const std::size_t reports = sink.percents.size();
    for (const std::size_t stopAfter : {std::size_t{1}, std::size_t{2}, reports - 1}) {
        Scene stopped(301, 227, 24, 0, Selection::kRandom, seed);
        NotingSink stopping;
        stopping.stopAfter = stopAfter;
        stopped.engine.pProgressWnd = &stopping;
        stopped.engine.bStoppable = true;
        EngineRand().Seed(seed);
        stopped.engine.FilterOilPaint(stopped.t(), 0, stopped.field.data(), 5);
        EXPECT_TRUE(stopped.engine.bStopped) << stopAfter;
        // The count equals the stop point exactly, so the filter sends no further report once it
        // has been told to stop.
        EXPECT_EQ(stopping.percents.size(), stopAfter);
        // A stopped run has to clear the masked painting flag just as a finished one does.
        EXPECT_FALSE(stopped.engine.bMaskedPaint) << stopAfter;
    }
}

// A stopped drop colouring lets its mask go (a later brush stroke would otherwise honour a stale filter
// mask), on the rows of every format and on the indexed canvas's per-pixel drops.
TEST(FilterRows, DropColouringStoppedLetsItsMaskGo) {
    // Direct colour and indexed canvases are paired with plain and text layers, so each way of
    // painting drops has to clear the flag on its own early exit.
    for (const auto& [bpp, kind] : {std::pair{24, 0}, std::pair{24, static_cast<int>(kLayerText)},
                                    std::pair{8, 0}, std::pair{1, static_cast<int>(kLayerText)}})
        for (const std::size_t stopAfter : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
            Scene stopped(301, 227, bpp, kind, Selection::kRandom, 9);
            NotingSink stopping;
            stopping.stopAfter = stopAfter;
            stopped.engine.pProgressWnd = &stopping;
            stopped.engine.bStoppable = true;
            EngineRand().Seed(9);
            stopped.engine.FilterDropColoring(stopped.t(), 0, 7);
            EXPECT_TRUE(stopped.engine.bStopped) << bpp << " " << kind << " " << stopAfter;
            EXPECT_EQ(stopping.percents.size(), stopAfter) << bpp << " " << kind;
            EXPECT_FALSE(stopped.engine.bMaskedPaint) << bpp << " " << kind << " " << stopAfter;
        }
}

// The paper reports before it finds its walks; a stop there leaves the work image and the generator as they
// were, on the rows of every format.
TEST(FilterRows, HanjiStoppedWhileFindingItsWalksLeavesTheWorkImage) {
    for (const auto& [bpp, kind] : {std::pair{24, 0}, std::pair{24, static_cast<int>(kLayerText)},
                                    std::pair{8, 0}, std::pair{4, static_cast<int>(kLayerMeasure)}}) {
        Scene untouched(301, 227, bpp, kind, Selection::kRandom, 4);
        // The generator is seeded before the state is read because that state includes it. The
        // stopped run starts from the same seed, so equal states show that the generator ended
        // where it began.
        EngineRand().Seed(4);
        const std::string before = untouched.State();
        Scene stopped(301, 227, bpp, kind, Selection::kRandom, 4);
        NotingSink stopping;
        stopping.stopAfter = 1;
        stopped.engine.pProgressWnd = &stopping;
        stopped.engine.bStoppable = true;
        EngineRand().Seed(4);
        stopped.engine.FilterHanjiPaper(stopped.t(), 0);
        EXPECT_TRUE(stopped.engine.bStopped) << bpp << " " << kind;
        EXPECT_EQ(stopping.percents.size(), 1u) << bpp << " " << kind;
        EXPECT_TRUE(stopped.State() == before) << bpp << " " << kind;
    }
}

// A stop asked at a row report leaves what the rows drawn before it painted, split over cores or not.
TEST(FilterRows, LineColouringStoppedAtARowLeavesTheRowsBeforeIt) {
    for (const auto& [w, h] : {std::pair{613, 457}, std::pair{31, 23}})
        for (const std::size_t stopAfter :
             {std::size_t{1}, std::size_t{2}, std::size_t{300}, std::size_t{600}}) {
            const unsigned seed = static_cast<unsigned>(w + stopAfter);
            Scene stopped(w, h, 24, 0, Selection::kRandom, seed);
            NotingSink stopping;
            stopping.stopAfter = stopAfter;
            stopped.engine.pProgressWnd = &stopping;
            stopped.engine.bStoppable = true;
            EngineRand().Seed(seed);
            stopped.engine.FilterLineColoring(stopped.t(), 0, stopped.field.data(), 5, 2);
            // One report is made for each source row of both passes. At 457 rows that is 914, so
            // all four stop points are reached; at 23 rows it is 46, so 300 and 600 never come and
            // the filter runs to its end.
            const bool stops = stopAfter <= static_cast<std::size_t>(2 * h);
            EXPECT_EQ(stopped.engine.bStopped, stops) << w << " " << stopAfter;
            Scene plain(w, h, 24, 0, Selection::kRandom, seed);
            EngineRand().Seed(seed);
            // The report comes before its row is painted, so a stop at report n leaves n - 1 rows.
            // A stop at the first report leaves none, and -1 asks for the complete run.
            PlainLineColoring(plain.engine, plain.t(), 0, plain.field.data(), 5, 2,
                              stops ? static_cast<int>(stopAfter) - 1 : -1);
            // A stopped walk leaves the generator where it was and the layer's flags as they were (the
            // command puts the layer back): only the bytes are compared.
            if (stops)
                EXPECT_TRUE(SlotZeroBytes(stopped.fx, true, true) == SlotZeroBytes(plain.fx, true, true))
                    << w << " " << stopAfter;
            else
                EXPECT_TRUE(stopped.State() == plain.State()) << w << " " << stopAfter;
        }
}

// A work image that is the layer's own buffers (the strokes then read colours earlier strokes wrote): the
// one-by-one walk's bytes.
TEST(FilterRows, LineColouringOnTheLayersOwnBuffersFollowsTheDrawOrder) {
    for (const Selection sel : {Selection::kAll, Selection::kRandom}) {
        const unsigned seed = 60 + static_cast<unsigned>(sel);
        Scene fast(301, 227, 24, 0, sel, seed);
        Scene plain(301, 227, 24, 0, sel, seed);
        std::string a, b;
        for (Scene* s : {&fast, &plain}) {
            LayerTable& t = s->t();
            // The work image's own pointers are saved, and the layer's buffers take their place
            // for the duration of the run. Reads and writes then meet in the same memory, so a
            // stroke's colour depends on which strokes came before it.
            std::uint8_t* const bits = t.pWorkBits;
            std::uint8_t* const trans = t.pWorkTrans;
            t.pWorkBits = s->fx.rec(0).pBits;
            t.pWorkTrans = s->fx.rec(0).pTrans;
            EngineRand().Seed(seed);
            if (s == &fast)
                s->engine.FilterLineColoring(t, 0, s->field.data(), 5, 2);
            else
                PlainLineColoring(s->engine, t, 0, s->field.data(), 5, 2);
            // The pointers go back before the state is read and before the scene is destroyed, so
            // the fixture again has the buffers it was built with.
            t.pWorkBits = bits;
            t.pWorkTrans = trans;
            (s == &fast ? a : b) = s->State();
        }
        EXPECT_TRUE(a == b) << static_cast<int>(sel);
    }
}

// Region spread on a smooth picture: regions that wind over many columns and rows, runs cut by transparent
// stripes and dots, at small and large tolerances, against the point-by-point walk.
TEST(FilterRows, RegionSpreadOverWindingRegionsGivesThePerPixelBytes) {
    for (const int tolerance : {2, 9, 40}) {
        std::string a, b;
        // The generator is not seeded here. The reference walk draws no numbers, so the second
        // state records the same generator value as the first.
        for (const bool fast : {true, false}) {
            Scene s(173, 131, 24, 0, Selection::kRandom, 70);
            LayerRecord& r = s.fx.rec(0);
            for (int y = 0; y < r.nHeight; ++y)
                for (int x = 0; x < r.nWidth; ++x) {
                    std::uint8_t* p = r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * x;
                    // The value moves between 14 and 114 and changes by at most 3.5 from one
                    // column to the next. Neighbours are therefore close in colour while distant
                    // pixels are not, which makes regions long and winding.
                    const int v = static_cast<int>(64 + 50 * std::sin(x * 0.07) * std::cos(y * 0.05));
                    p[0] = static_cast<std::uint8_t>(v);
                    p[1] = static_cast<std::uint8_t>(v + (x * y) % 3);
                    p[2] = static_cast<std::uint8_t>(2 * v / 3);
                    // Columns 5, 42, 79, 116 and 153 are transparent from top to bottom and split
                    // the layer into six strips that no region can cross. The second condition
                    // scatters single holes that interrupt runs within a strip.
                    r.pTrans[static_cast<std::size_t>(y) * r.nWidth + x] =
                        (x % 37 == 5 || (x * 7 + y * 3) % 53 == 0) ? 0 : 255;
                }
            if (fast)
                s.engine.FilterRegionExpand(s.t(), 0, tolerance);
            else
                PlainRegionExpand(s.engine, s.t(), 0, tolerance);
            (fast ? a : b) = s.State();
        }
        EXPECT_TRUE(a == b) << tolerance;
    }
}

}  // namespace
