// Photo frames: n bands along each side of the canvas, shaded in one of four
// styles.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/plaxon.h"

namespace {

// The order matters only to readers of the switch in band; kRight is handled there, and in
// litColour, by the default branch.
enum Side { kBottom, kTop, kLeft, kRight };

// The rise and fall along a band: 0 at its middle, 1 at its ends. A one-pixel
// band (h = 0) is all middle.
double FromMiddle(int h, int k) {
    // With h = 2 the positions 0 to 4 give 1, 0.5, 0, 0.5 and 1. The test for zero keeps a
    // one-pixel band from dividing by zero.
    return h == 0 ? 0.0 : std::abs(h - k) / static_cast<double>(h);
}

// Multiplies each channel by g and drops the fraction, so 200 at 0.7 becomes 140. The result stays
// within 0 to 255, which matters for factors above 1.
COLORREF ScaleColour(COLORREF c, double g, bool cap) {
    auto ch = [&](int v) {
        int s = static_cast<int>(g * v);
        if (cap) s = std::min(s, 255);
        return std::clamp(s, 0, 255);
    };
    return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

}  // namespace

void Plaxon::DrawPhotoFrame(int style, int thickness, COLORREF colour1, COLORREF colour2, LayerTable& table,
                            int layer) {
    if (style < 0 || style > 3 || thickness <= 0) return;
    const int W = table.nWidth, H = table.nHeight;
    if (W <= 0 || H <= 0) return;
    const int n = thickness;

    // Paints band i of one side; factor(k, x) gives the colour of the pixel at
    // position k (column x).
    auto band = [&](Side side, int i, auto&& colourAt) {
        const bool horizontal = side == kBottom || side == kTop;
        const int L = horizontal ? W : H;
        // Each band starts and ends i pixels in, which mitres the corners: for L = 10, band 2
        // covers 2 to 7. Past half the length the loop paints nothing.
        for (int k = 0; i + k <= L - 1 - i; ++k) {
            const int along = i + k;
            int x, y;
            switch (side) {
                case kBottom:
                    x = along, y = i;
                    break;
                case kTop:
                    x = along, y = H - 1 - i;
                    break;
                case kLeft:
                    x = i, y = along;
                    break;
                default:
                    x = W - 1 - i, y = along;
                    break;
            }
            PaintDabRgb(x, y, colourAt(k, x, L), 1, table, layer, false, 0);
        }
    };
    auto frac = [&](int i) { return static_cast<double>(i) / n; };
    // Half the length of band i after both ends are cut by i, the h that FromMiddle expects.
    auto h = [](int L, int i) { return (L - 2 * i) / 2; };

    // Style 1's and style 2's even bands.
    auto litColour = [&](Side side, int i, bool style2) {
        return [&, side, i, style2](int /*k*/, int x, int /*L*/) {
            switch (side) {
                case kBottom:
                case kTop:
                    // Brightens from left to right: with W = 100 and i = 0, x = 0 gives 0.2, and
                    // the factor reaches full colour near x = 80.
                    return ScaleColour(colour1, std::min(1.0, x / static_cast<double>(W - i) + 0.2), false);
                case kLeft:
                    return ScaleColour(colour1, style2 ? frac(i) : std::max(0.0, frac(i) - 0.2), false);
                default: {
                    // The right side is brightest at the edge: for n = 10 the factor falls from
                    // 1.8 to 0.9 inwards, and style 1 holds it at 1.3.
                    const double g = (n - i) / static_cast<double>(n) + 0.8;
                    return ScaleColour(colour1, style2 ? g : std::min(1.3, g), true);
                }
            }
        };
    };
    // Both vertical sides come last, so the corner pixels they share with the bottom and top bands
    // are painted again by them.
    const Side sides[4] = {kBottom, kTop, kLeft, kRight};

    if (style == 2) {
        for (Side side : sides) {
            for (int i = 0; i < n; i += 2) band(side, i, litColour(side, i, true));
            for (int i = 1; i < n; i += 2)
                band(side, i, [&, side, i](int k, int, int L) {
                    return ScaleColour(colour2, 1.0 - FromMiddle(h(L, i), k), side == kRight);
                });
        }
        return;
    }
    for (Side side : sides) {
        for (int i = 0; i < n; ++i) {
            if (style == 0)
                band(side, i, [&, i](int, int, int) { return ScaleColour(colour1, frac(i), false); });
            else if (style == 1)
                band(side, i, litColour(side, i, false));
            else
                band(side, i, [&, side, i](int k, int, int L) {
                    // Full colour over the middle half of the band, falling to 0.5 at its ends:
                    // for h = 50, k = 0 gives 0.5 and k = 25 gives 1.
                    return ScaleColour(colour1, std::min(1.0, 1.5 - FromMiddle(h(L, i), k)), side == kRight);
                });
        }
    }
}
