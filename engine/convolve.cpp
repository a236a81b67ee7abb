// Grey convolution, the gradient direction field and the two work masks.
#include <cstring>
#include <new>
#include <vector>

#include "engine/filter_common.h"

using namespace filters;

bool Plaxon::AllocWorkMask(int width, int height) {
    delete[] WorkMask;
    WorkMask = nullptr;
    nWorkMaskSize = 0;
    if (width <= 0 || height <= 0) return false;
    const std::int64_t size = static_cast<std::int64_t>(width) * height;
    if (size > kMaxBufferBytes) return false;
    WorkMask = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]();
    if (!WorkMask) return false;
    nWorkMaskSize = static_cast<std::size_t>(size);
    return true;
}

bool Plaxon::ConvolveLayer(LayerTable& table, int layer, std::uint8_t border, const int* kernel, int size,
                           int* grey) {
    if (!ValidLayer(table, layer) || !kernel || size < 1) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const int half = size / 2;
    Info.nProgress = 0;
    for (int y = 0; y < h; ++y) {
        Info.nProgress += 100 / h;
        for (int x = 0; x < w; ++x) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            long sumR = 0, sumG = 0, sumB = 0, sumW = 0;
            for (int dy = -half; dy < size - half; ++dy) {
                for (int dx = -half; dx < size - half; ++dx) {
                    if (!IsInsideLayer(table, layer, x + dx, y + dy)) continue;
                    const int wgt = kernel[(dy + half) * size + (dx + half)];
                    const QuadColor c = GetLayerPixelColor(table, layer, x + dx, y + dy);
                    sumR += static_cast<long>(wgt) * QuadRed(c);
                    sumG += static_cast<long>(wgt) * QuadGreen(c);
                    sumB += static_cast<long>(wgt) * QuadBlue(c);
                    sumW += wgt;
                }
            }
            long s = sumR + sumG + sumB;
            if (s != 0) s /= 3;
            if (sumW != 0) s /= sumW;
            int g = static_cast<int>(s < 0 ? 0 : (s > 255 ? 255 : s));
            if (border && (x == 0 || x == w - 1 || y == 0 || y == h - 1)) g = 0;
            if (grey) {
                grey[static_cast<std::size_t>(y) * w + x] = static_cast<int>(GreyQuad(g));
            } else {
                PaintDab(x, y, GreyQuad(g), 1, table, layer, 0, 0);
            }
        }
    }
    return true;
}

bool Plaxon::ComputeDirectionField(LayerTable& table, int layer, float* field) {
    if (!ValidLayer(table, layer) || !field) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    std::vector<int> gx, gy;
    try {
        gx.assign(n, 0);
        gy.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    static constexpr int kX[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
    static constexpr int kY[3][3] = {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}};
    for (int pass = 0; pass < 2; ++pass) {
        const int(*k)[3] = pass == 0 ? kX : kY;
        std::vector<int>& out = pass == 0 ? gx : gy;
        for (int y = 0; y < h; ++y) {
            PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(y) * 100 / h));
            for (int x = 0; x < w; ++x) {
                if (GetLayerTrans(table, layer, x, y) == 0) continue;
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum +=
                            k[dy + 1][dx + 1] * QuadGreen(GetLayerPixelColor(table, layer, x + dx, y + dy));
                out[static_cast<std::size_t>(y) * w + x] = Clamp255(sum);
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (GetLayerTrans(table, layer, x, y) == 0 || gx[i] == 0) {
                field[i] = 0.0f;
            } else {
                field[i] = static_cast<float>(gy[i]) / static_cast<float>(gx[i]);
            }
        }
    }
    return true;
}

bool Plaxon::BuildBrightnessMask(LayerTable& table, int layer, int level) {
    if (!ValidLayer(table, layer)) return false;
    const LayerRecord& r = table.rec[layer];
    if (!AllocWorkMask(r.nWidth, r.nHeight)) return false;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, x, y);
            WorkMask[static_cast<std::size_t>(y) * r.nWidth + x] =
                (QuadRed(c) + QuadGreen(c) + QuadBlue(c)) > level ? 1 : 0;
        }
    return true;
}

bool Plaxon::BuildThresholdMask(LayerTable& table, int layer, const int* values, int level) {
    if (!ValidLayer(table, layer) || !values) return false;
    const LayerRecord& r = table.rec[layer];
    if (!AllocWorkMask(r.nWidth, r.nHeight)) return false;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            if (GetLayerTrans(table, layer, x, y) == 0) continue;
            const std::size_t i = static_cast<std::size_t>(y) * r.nWidth + x;
            const auto v = static_cast<std::uint32_t>(values[i]);
            const int sum = static_cast<int>((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF));
            WorkMask[i] = sum > level ? 1 : 0;
        }
    return true;
}
