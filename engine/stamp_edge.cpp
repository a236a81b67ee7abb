// Random stamping (shared by 찍어붙이기 and 색종이뿌리기) and edge emphasis.
#include <new>
#include <vector>

#include "engine/colour_plane.h"
#include "engine/filter_common.h"

using namespace filters;

namespace {

bool Available(Plaxon& e, LayerTable& t, int layer, int x, int y) {
    return e.IsInsideLayer(t, layer, x, y) && e.GetLayerTrans(t, layer, x, y) != 0;
}

// One row of edge emphasis: a pixel whose four neighbours all show and differ from it on average by at
// least `a` gets darkened by that difference less `cut`; out[x] is the new colour or -1.
void EdgeRow(const LayerColourPlane& plane, const std::uint8_t* trans, int y, int a, int cut,
             std::int64_t* out) {
    static constexpr int kDx[4] = {0, -1, 1, 0};
    static constexpr int kDy[4] = {-1, 0, 0, 1};
    const int w = plane.width;
    for (int x = 0; x < w; ++x) {
        if (trans[static_cast<std::size_t>(y) * w + x] == 0) continue;
        const QuadColor c = plane.Get(x, y);
        int g = 0, counted = 0;
        for (int k = 0; k < 4; ++k) {
            const int px = x + kDx[k], py = y + kDy[k];
            if (!plane.Inside(px, py) || trans[static_cast<std::size_t>(py) * w + px] == 0) continue;
            g += ChannelDistance(plane.Get(px, py), c);
            ++counted;
        }
        if (counted != 4) continue;
        g /= 4;
        if (g < a) continue;
        g -= cut;
        out[x] = MakeQuad(Clamp255(QuadBlue(c) - g), Clamp255(QuadGreen(c) - g), Clamp255(QuadRed(c) - g));
    }
}

}  // namespace

// Draws from the engine's generator in a fixed order, so it stays sequential.
bool Plaxon::FilterStamp(LayerTable& table, int layer, int a, int b) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const std::uint8_t factor = static_cast<std::uint8_t>(b);
    for (int run = 0; run < 2; ++run) {
        for (int k = 0; k < h; ++k) {
            PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(k) * 100 / h));
            const int y0 = RandomBelow(h);
            for (int i = 0; i < w; ++i) {
                const int x0 = RandomBelow(w);
                if (!Available(*this, table, layer, x0, y0)) continue;
                const int len = RandomBelow(a) + 3;
                const int half = static_cast<int>(static_cast<float>(len) * -0.5f);
                QuadColor c = IsInsideLayer(table, layer, x0 - half, y0 - half)
                                  ? GetLayerPixelColor(table, layer, x0 - half, y0 - half)
                                  : GetLayerPixelColor(table, layer, x0, y0);
                int red = QuadRed(c), green = QuadGreen(c), blue = QuadBlue(c);
                switch (EngineRand().Next() % 3) {
                    case 0:
                        red = (red * factor) & 0xFF;
                        green = (green * factor) & 0xFF;
                        blue = (blue * factor) & 0xFF;
                        break;
                    case 1:
                        blue = (blue * factor) & 0xFF;
                        break;
                    default:
                        green = (green * factor) & 0xFF;
                        break;
                }
                c = MakeQuad(blue, green, red);
                const bool stopAtMask = WorkMask && nWorkMaskSize == static_cast<std::size_t>(w) * h &&
                                        WorkMask[static_cast<std::size_t>(y0) * w + x0] == 1;
                for (int j = 1; j <= len; ++j) {
                    if (!Available(*this, table, layer, x0 + j, y0 + j)) continue;
                    if (stopAtMask) break;
                    PaintDab(x0 + j, y0 + j, c, 4, table, layer, 0, 0);
                }
            }
        }
    }
    return true;
}

bool Plaxon::FilterEdgeEnhance(LayerTable& table, int layer, int a, int b) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const int cut = static_cast<int>(static_cast<float>(b) * 0.1f * static_cast<float>(a));
    LayerColourPlane plane;
    std::vector<std::int64_t> darkened;  // per pixel: the new colour, or -1 to leave it
    try {
        darkened.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), -1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!plane.Load(*this, table, layer)) return false;
        // Each pixel reads the committed layer only: rows may go to several cores.
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (static_cast <std::int64_t>(w) * h >= 65536)
#endif
    for (int y = 0; y < h; ++y)
        EdgeRow(plane, r.pTrans, y, a, cut, darkened.data() + static_cast<std::size_t>(y) * w);
    // The dabs go out in the column order of the per-pixel rule; each writes only its own pixel.
    const bool direct = WorkRowsUsable(table, r);
    SelectedDabWriter dabs(table, layer);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const std::int64_t c = darkened[static_cast<std::size_t>(y) * w + x];
            if (c < 0) continue;
            if (direct)
                dabs.Dab(x, y, static_cast<QuadColor>(c));
            else
                PaintDab(x, y, static_cast<QuadColor>(c), 1, table, layer, 1, 0);
        }
    dabs.Finish();
    return true;
}
