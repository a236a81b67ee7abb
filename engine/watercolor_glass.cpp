// Watercolour and frosted glass: window histograms of brightness.
#include <cmath>

#include "engine/filter_common.h"

using namespace filters;

namespace {

int HistogramBrightness(QuadColor c) {
    return static_cast<int>(0.11 * QuadBlue(c) + 0.59 * QuadGreen(c) + 0.30 * QuadRed(c));
}

}  // namespace

QuadColor Plaxon::DominantBrightnessColor(const LayerTable& table, int layer, int x, int y, int radius,
                                          int bins) const {
    // bins + 1 slots: brightness 255 falls into bin `bins` itself.
    constexpr int kSlots = 31;
    if (bins < 1 || bins >= kSlots) bins = kSlots - 1;
    int count[kSlots] = {};
    std::int64_t sumR[kSlots] = {}, sumG[kSlots] = {}, sumB[kSlots] = {};
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            if (!IsInsideLayer(table, layer, x + dx, y + dy)) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, x + dx, y + dy);
            const int bin = HistogramBrightness(c) * bins / 255;
            ++count[bin];
            sumR[bin] += QuadRed(c);
            sumG[bin] += QuadGreen(c);
            sumB[bin] += QuadBlue(c);
        }
    int best = 0;
    for (int b = 1; b <= bins; ++b)
        if (count[b] > count[best]) best = b;
    if (count[best] == 0) return GetLayerPixelColor(table, layer, x, y);
    return MakeQuad(static_cast<int>(sumB[best] / count[best]), static_cast<int>(sumG[best] / count[best]),
                    static_cast<int>(sumR[best] / count[best]));
}

bool Plaxon::FilterWatercolor(LayerTable& table, int layer) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    for (int y = 0; y < r.nHeight; ++y) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(y) * 100 / r.nHeight));
        EngineRand().Next();  // drawn and discarded, as the filter always has
        for (int x = 0; x < r.nWidth; ++x) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            PaintDab(x, y, DominantBrightnessColor(table, layer, x, y, 3, 30), 1, table, layer, false, 0);
        }
    }
    return true;
}

QuadColor Plaxon::PickWeightedBinColor(const LayerTable& table, int layer, int x, int y, int d) {
    const QuadColor own = GetLayerPixelColor(table, layer, x, y);
    std::int32_t count[256] = {}, sumR[256] = {}, sumG[256] = {}, sumB[256] = {};
    int total = 0;
    for (int dy = -d; dy <= d; ++dy)
        for (int dx = -d; dx <= d; ++dx) {
            if (!IsInsideLayer(table, layer, x + dx, y + dy)) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, x + dx, y + dy);
            const int bin = HistogramBrightness(c);
            ++count[bin];
            sumR[bin] += QuadRed(c);
            sumG[bin] += QuadGreen(c);
            sumB[bin] += QuadBlue(c);
            ++total;
        }
    for (int draw = 0; draw < 10001; ++draw) {
        std::int64_t f = (static_cast<std::int64_t>(EngineRand().Next()) + 1) * total / 32768;
        if (f > 10000) f = 10000;
        std::int64_t running = 0;
        int bin = 0;
        for (; bin < 256; ++bin) {
            running += count[bin];
            if (running >= f) break;
        }
        if (bin > 255) bin = 255;
        if (count[bin] == 0) continue;
        return MakeQuad(sumB[bin] / count[bin], sumG[bin] / count[bin], sumR[bin] / count[bin]);
    }
    return own;
}

bool Plaxon::FilterFrostedGlass(LayerTable& table, int layer, int d) {
    if (!ValidLayer(table, layer)) return true;
    if (d < 0) d = 0;
    const LayerRecord& r = table.rec[layer];
    for (int y = 0; y < r.nHeight; ++y) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(y) * 100 / r.nHeight));
        EngineRand().Next();   // drawn and discarded, as for the watercolour
        if (d == 0) continue;  // a one-point window keeps every pixel: nothing to draw
        for (int x = 0; x < r.nWidth; ++x) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            PaintDab(x, y, PickWeightedBinColor(table, layer, x, y, d), 1, table, layer, false, 0);
        }
    }
    return true;
}
