// The three black-and-white conversions of the threshold filter.
#include "engine/filter_common.h"

using namespace filters;

namespace {

constexpr QuadColor kBlack = MakeQuad(0, 0, 0);
constexpr QuadColor kWhite = MakeQuad(255, 255, 255);

}  // namespace

bool Plaxon::ThresholdByLevel(LayerTable& table, int layer, std::uint8_t level) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const int g = Grey(GetLayerPixelColor(table, layer, x, y));
            PaintDab(x, y, g > level ? kBlack : kWhite, 1, table, layer, 1, 0);
            SetWorkTrans(table, layer, x, y, GetLayerTrans(table, layer, x, y), 1);
        }
    return true;
}

bool Plaxon::ThresholdOrderedDither(LayerTable& table, int layer, std::uint8_t level) {
    if (!ValidLayer(table, layer)) return true;
    static constexpr int kMatrix[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    const LayerRecord& r = table.rec[layer];
    const int divisor = 2 * level + 100;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const int v = Grey(GetLayerPixelColor(table, layer, x, y)) * 16 / divisor;
            const int q = v / 16, rem = v % 16;
            const bool black = q >= 1 || kMatrix[(x % 4) + 4 * (y % 4)] < rem;
            PaintDab(x, y, black ? kBlack : kWhite, 1, table, layer, 1, 0);
            SetWorkTrans(table, layer, x, y, GetLayerTrans(table, layer, x, y), 1);
        }
    return true;
}

// Sequential by nature: each pixel reads the error its predecessors spread into the layer.
bool Plaxon::ThresholdErrorDiffusion(LayerTable& table, int layer, std::uint8_t level) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    static constexpr int kDx[4] = {1, -1, 0, 1};
    static constexpr int kDy[4] = {0, 1, 1, 1};
    static constexpr int kWeight[4] = {7, 3, 5, 1};
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const int e = Grey(GetLayerPixelColor(table, layer, x, y));
            int err;
            if (e > level) {
                PaintDab(x, y, kWhite, 1, table, layer, 1, 0);
                err = e - 255;
            } else {
                PaintDab(x, y, kBlack, 1, table, layer, 1, 0);
                err = e;
            }
            for (int k = 0; k < 4; ++k) {
                const int px = x + kDx[k], py = y + kDy[k];
                if (!IsInsideLayer(table, layer, px, py)) continue;
                const int v =
                    Clamp255(Grey(GetLayerPixelColor(table, layer, px, py)) + (err * kWeight[k]) / 16);
                const int keep = GetLayerTrans(table, layer, px, py);
                PaintLayerPixel(px, py, GreyQuad(v), table, layer);
                SetLayerTrans(table, layer, px, py, keep);
            }
            SetWorkTrans(table, layer, x, y, GetLayerTrans(table, layer, x, y), 1);
        }
    return true;
}
