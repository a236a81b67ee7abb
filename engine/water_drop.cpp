// The water-drop brush: the colour under the cursor spread over a square
// window, fading into the picture with the distance from the centre.
#include <cmath>
#include <cstdint>

#include "engine/plaxon.h"

// Blends the colour at (x2, y2) into each pixel of a square around it, weighted by distance, and
// writes the results as one-pixel dabs. Nothing is painted when size is not positive or the centre
// pixel is fully transparent.
void Plaxon::PaintWaterDropStroke(int /*x1*/, int /*y1*/, int x2, int y2, int size, LayerTable& table,
                                  int layer) {
    if (size <= 0 || GetLayerTrans(table, layer, x2, y2) == 0) return;
    // The half-width jumps: size 25 gives 50, size 26 gives 100.
    const int o = size > 25 ? 100 : 2 * size;
    const double R = o * std::sqrt(2.0);
    const QuadColor c0 = GetLayerPixelColor(table, layer, x2, y2);
    // 64-bit counters keep y2 + o from overflowing near the int limits.
    for (std::int64_t y = static_cast<std::int64_t>(y2) - o; y < static_cast<std::int64_t>(y2) + o; ++y) {
        for (std::int64_t x = static_cast<std::int64_t>(x2) - o; x < static_cast<std::int64_t>(x2) + o; ++x) {
            if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) continue;
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            const QuadColor p = GetLayerPixelColor(table, layer, ix, iy);
            const double dx = static_cast<double>(x - x2), dy = static_cast<double>(y - y2);
            // B is the picture's share. For size 10, R is about 28.3, so B is 0 at the centre,
            // about 0.53 ten pixels away and 1 from about 18.9 on, leaving the corners their own
            // colour.
            const double B = std::min(1.0, 1.5 * std::sqrt(dx * dx + dy * dy) / R);
            auto ch = [&](int pc, int cc) { return static_cast<int>(B * pc + (1.0 - B) * cc); };
            const QuadColor c = MakeQuad(ch(QuadBlue(p), QuadBlue(c0)), ch(QuadGreen(p), QuadGreen(c0)),
                                         ch(QuadRed(p), QuadRed(c0)));
            PaintDab(ix, iy, c, 1, table, layer, false, 0);
        }
    }
}
