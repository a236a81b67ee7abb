// Box softening and blur, per-channel erosion and dilation.
#include "engine/filter_common.h"

using namespace filters;

bool Plaxon::FilterSoften(LayerTable& table, int layer, int a, int b) {
    if (!HasImage() || a < 1 || b < 1) return false;
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const int half = a / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            std::int64_t sr = 0, sg = 0, sb = 0, sw = 0;
            for (int dy = -half; dy < a - half; ++dy) {
                for (int dx = -half; dx < a - half; ++dx) {
                    const int px = x + dx, py = y + dy;
                    if (!IsInsideLayer(table, layer, px, py) || GetLayerTrans(table, layer, px, py) == 0) continue;
                    const std::int64_t wgt = (dx == 0 && dy == 0) ? b : 1;
                    const QuadColor c = GetLayerPixelColor(table, layer, px, py);
                    sr += wgt * QuadRed(c);
                    sg += wgt * QuadGreen(c);
                    sb += wgt * QuadBlue(c);
                    sw += wgt;
                }
            }
            if (sw == 0) continue;
            const int red = Clamp255(static_cast<int>(sr / sw));
            const int green = Clamp255(static_cast<int>(sg / sw));
            const int blue = Clamp255(static_cast<int>(sb / sw));
            PaintDab(x, y, MakeQuad(blue, green, red), 1, table, layer, 0, 0);
        }
    }
    return true;
}

namespace {

template <bool kErode>
void Morph(Plaxon& e, LayerTable& table, int layer, int a) {
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const int half = a / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (e.GetLayerTrans(table, layer, x, y) == 0) continue;
            int cr = kErode ? 255 : 0, cg = cr, cb = cr;
            for (int dy = -half; dy < a - half; ++dy) {
                for (int dx = -half; dx < a - half; ++dx) {
                    const int px = x + dx, py = y + dy;
                    // Erosion looks only inside the layer; dilation takes the background colour outside.
                    if (kErode && !e.IsInsideLayer(table, layer, px, py)) continue;
                    const QuadColor c = e.GetLayerPixelColor(table, layer, px, py);
                    if (kErode) {
                        cr = std::min(cr, QuadRed(c));
                        cg = std::min(cg, QuadGreen(c));
                        cb = std::min(cb, QuadBlue(c));
                    } else {
                        cr = std::max(cr, QuadRed(c));
                        cg = std::max(cg, QuadGreen(c));
                        cb = std::max(cb, QuadBlue(c));
                    }
                }
            }
            e.PaintDab(x, y, MakeQuad(cb, cg, cr), 1, table, layer, 0, 0);
        }
    }
}

}  // namespace

bool Plaxon::FilterErode(LayerTable& table, int layer, int a) {
    if (!ValidLayer(table, layer) || a < 1) return true;
    Morph<true>(*this, table, layer, a);
    return true;
}

bool Plaxon::FilterDilate(LayerTable& table, int layer, int a) {
    if (!HasImage()) return false;
    if (!ValidLayer(table, layer) || a < 1) return true;
    Morph<false>(*this, table, layer, a);
    return true;
}
