// Noise removal: uniform-window fill, then repair of isolated pixels.
#include "engine/filter_common.h"

using namespace filters;

bool Plaxon::FilterRemoveNoise(LayerTable& table, int layer, int n, int d) {
    FillUniformWindows(table, layer, n, d);
    RepairIsolatedPixels(table, layer);
    return true;
}

bool Plaxon::FillUniformWindows(LayerTable& table, int layer, int n, int d) {
    if (!ValidLayer(table, layer)) return true;
    if (n < 2) n = 2;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    for (int x = 0; x < w; ++x) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w));
        for (int y = 0; y < h; ++y) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            const QuadColor c0 = GetLayerPixelColor(table, layer, x, y);
            int matches = 0;
            std::int64_t target = static_cast<std::int64_t>(n) * d;
            for (int k = n; k >= 2; --k, target -= d) {
                if (!IsInsideLayer(table, layer, x + k - 1, y + k - 1)) continue;
                for (int t = 0; t < k; ++t) {
                    if (ChannelDistance(GetLayerPixelColor(table, layer, x, y + t), c0) <= 50) ++matches;
                    if (ChannelDistance(GetLayerPixelColor(table, layer, x + k - 1, y + t), c0) <= 50)
                        ++matches;
                    if (ChannelDistance(GetLayerPixelColor(table, layer, x + t, y), c0) <= 50) ++matches;
                    if (ChannelDistance(GetLayerPixelColor(table, layer, x + t, y + k - 1), c0) <= 50)
                        ++matches;
                }
                if (matches == target) {
                    for (int j = 0; j < k; ++j)
                        for (int i = 0; i < k; ++i)
                            if (IsInsideLayer(table, layer, x + i, y + j))
                                PaintDab(x + i, y + j, c0, 1, table, layer, 1, 0);
                }
            }
        }
    }
    return true;
}

bool Plaxon::RepairIsolatedPixels(LayerTable& table, int layer) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    static constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    for (int x = 0; x < w; ++x) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w));
        for (int y = 0; y < h; ++y) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, x, y);
            int flags[8];
            for (int k = 0; k < 8; ++k) {
                const int px = x + kDx[k], py = y + kDy[k];
                if (!IsInsideLayer(table, layer, px, py) || GetLayerTrans(table, layer, px, py) == 0) {
                    flags[k] = -1;
                } else {
                    flags[k] =
                        (GetLayerPixelColor(table, layer, px, py) & 0xFFFFFF) == (c & 0xFFFFFF) ? 1 : 0;
                }
            }
            ApplyNeighbourPattern(table, layer, x, y, flags);
        }
    }
    return true;
}

void Plaxon::ApplyNeighbourPattern(LayerTable& table, int layer, int x, int y, const int f[8]) {
    auto z = [&](int k) { return f[k] == 0; };
    auto nz = [&](int k) { return f[k] != 0; };
    auto take = [&](int px, int py) {
        if (!IsInsideLayer(table, layer, px, py)) return;
        PaintDab(x, y, GetLayerPixelColor(table, layer, px, py), 1, table, layer, 1, 0);
    };
    if (z(0)) {
        // Pattern A
        if (z(1) && z(2) && z(3) && z(4) && nz(5) && nz(6) && nz(7)) return take(x - 1, y - 1);
    } else {
        // Pattern B
        if (z(1) && z(2) && nz(3) && z(4) && nz(5) && z(6) && z(7)) return take(x + 1, y + 1);
    }
    if (z(0)) {
        // Pattern C
        if (z(1) && nz(2) && z(3) && nz(4) && z(5) && z(6) && nz(7)) return take(x - 1, y - 1);
    } else {
        // Pattern D
        if (nz(1) && nz(2) && z(3) && z(4) && z(5) && z(6) && z(7)) return take(x - 1, y - 1);
    }
}
