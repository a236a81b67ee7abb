// Whole-layer resampling for image size and scaling: area samples of the source at a regular step.
#include <algorithm>
#include <new>
#include <vector>

#include "engine/filter_common.h"

using namespace filters;

bool Plaxon::ResampleLayer(const LayerTable& source, LayerTable& target, int layer, int width, int height,
                           float stepX, float stepY) {
    if (layer < 0 || layer >= kMaxLayers || width < 1 || height < 1) return false;
    const LayerRecord& src = source.rec[layer];
    const int sw = src.nWidth, sh = src.nHeight;
    if (sw < 1 || sh < 1 || !src.pBits) return false;
    // The sampler reads 3-byte rows: indexed canvases and text layers are expanded to colours first, so
    // the samples see the layer's own indices, palette and one-byte pixels.
    std::vector<std::uint8_t> expanded;
    PixelBufferDesc desc{src.pBits, sw, sh, src.nRowSize};
    if (source.nPalColors != 0 || src.nKind == kLayerText || src.nRowSize < 3 * sw) {
        const std::int64_t row = DibRowBytes(24, sw);
        try {
            expanded.resize(static_cast<std::size_t>(row * sh));
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const QuadColor c = GetLayerPixelColor(source, layer, x, y);
                std::uint8_t* p =
                    expanded.data() + static_cast<std::size_t>(y) * row + 3 * static_cast<std::size_t>(x);
                p[0] = static_cast<std::uint8_t>(QuadBlue(c));
                p[1] = static_cast<std::uint8_t>(QuadGreen(c));
                p[2] = static_cast<std::uint8_t>(QuadRed(c));
            }
        desc = PixelBufferDesc{expanded.data(), sw, sh, static_cast<std::int32_t>(row)};
    }
    for (int i = 0; i < height; ++i) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(i) * 100 / height));
        // Positions stay inside the source, so an enlarged picture gets no dark rim from outside it.
        const float sy =
            std::clamp((static_cast<float>(i) + 0.5f) * stepY - 0.5f, 0.0f, static_cast<float>(sh - 1));
        for (int j = 0; j < width; ++j) {
            const float sx =
                std::clamp((static_cast<float>(j) + 0.5f) * stepX - 0.5f, 0.0f, static_cast<float>(sw - 1));
            const QuadColor c = ResampleArea(sx, sy, stepX, stepY, nullptr, &desc, this);
            PaintDab(j, i, c, 1, target, layer, false, 0);
            FillSelectedSquare(j, i, GetLayerTrans(source, layer, static_cast<int>(sx), static_cast<int>(sy)),
                               1, target, layer);
        }
    }
    PostProgress(*this, 0);
    return true;
}
