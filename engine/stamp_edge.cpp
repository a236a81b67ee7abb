// Random stamping (shared by 찍어붙이기 and 색종이뿌리기) and edge emphasis.
#include "engine/filter_common.h"

using namespace filters;

namespace {

bool Available(Plaxon& e, LayerTable& t, int layer, int x, int y) {
    return e.IsInsideLayer(t, layer, x, y) && e.GetLayerTrans(t, layer, x, y) != 0;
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
    static constexpr int kDx[4] = {0, -1, 1, 0};
    static constexpr int kDy[4] = {-1, 0, 0, 1};
    const int cut = static_cast<int>(static_cast<float>(b) * 0.1f * static_cast<float>(a));
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, x, y);
            int g = 0, counted = 0;
            for (int k = 0; k < 4; ++k) {
                const int px = x + kDx[k], py = y + kDy[k];
                if (GetLayerTrans(table, layer, px, py) == 0) continue;
                g += ChannelDistance(GetLayerPixelColor(table, layer, px, py), c);
                ++counted;
            }
            if (counted != 4) continue;
            g /= 4;
            if (g < a) continue;
            g -= cut;
            PaintDab(
                x, y,
                MakeQuad(Clamp255(QuadBlue(c) - g), Clamp255(QuadGreen(c) - g), Clamp255(QuadRed(c) - g)), 1,
                table, layer, 1, 0);
        }
    }
    return true;
}
