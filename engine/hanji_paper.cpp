// Paper texture: short walks away from each sampled pixel along its most different neighbour.
#include "engine/filter_common.h"

using namespace filters;

void Plaxon::PaperDab(LayerTable& table, int layer, int x, int y, QuadColor c, float strength) {
    if (ColorCount() != 0) {
        SetWorkPixelIndex(table, layer, x, y, NearestCanvasPaletteIndex(table, c));
        SetWorkTrans(table, layer, x, y, 255, false);
        return;
    }
    const QuadColor base =
        GetLayerTrans(table, layer, x, y) == 255 ? GetLayerPixelColor(table, layer, x, y) : c;
    auto channel = [&](int cv, int bv) {
        const int v = cv - static_cast<int>(strength * static_cast<float>(255 - bv) / 7.0f);
        return v < 0 ? 0 : v;
    };
    const QuadColor out =
        MakeQuad(channel(QuadBlue(c), QuadBlue(base)), channel(QuadGreen(c), QuadGreen(base)),
                 channel(QuadRed(c), QuadRed(base)));
    PaintDab(x, y, out, 1, table, layer, false, 0);
    SetWorkTrans(table, layer, x, y, 255, true);
}

bool Plaxon::FilterHanjiPaper(LayerTable& table, int layer) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    static constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    auto available = [&](int px, int py) {
        return IsInsideLayer(table, layer, px, py) && GetLayerTrans(table, layer, px, py) != 0;
    };
    for (int x = 0; x < w; ++x) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w));
        for (int k = 0; k < h; ++k) {
            const int y = RandomBelow(h - 1);
            if (!available(x, y)) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, x, y);
            int dir = 0, best = -1, total = 0;
            // The eighth neighbour is read but never chosen.
            for (int i = 0; i < 7; ++i) {
                const int px = x + kDx[i], py = y + kDy[i];
                if (!available(px, py)) continue;
                const int diff = ChannelDistance(GetLayerPixelColor(table, layer, px, py), c);
                total += diff;
                if (diff > best) {
                    best = diff;
                    dir = i;
                }
            }
            if (total == 0) continue;
            const int n = static_cast<int>((RandomFraction() + 1.0f) * 3.0f);
            int sx = 0, sy = 0;
            switch (dir) {
                case 0:
                    sy = y > 1 ? -1 : 0;
                    break;
                case 1:
                    sx = x > 1 ? -1 : 0;
                    break;
                case 2:
                    sx = x + 1 < w ? 1 : 0;
                    break;
                default:
                    sy = y + 1 < h ? 1 : 0;
                    break;
            }
            int wx = x, wy = y;
            for (int j = 1; j <= n; ++j) {
                wx += sx;
                wy += sy;
                if (available(wx, wy))
                    PaperDab(table, layer, wx, wy, c, static_cast<float>(j) / static_cast<float>(n));
            }
        }
    }
    return true;
}
