// Bilinear and area-averaged sampling of a picture: the text rasteriser reduces
// its large drawing with the area sampler, and the layer resizing reads its
// source through both.
#include <algorithm>
#include <cmath>

#include "engine/cx_rect2.h"
#include "engine/plaxon.h"

namespace {

// Where the pixels come from: a row buffer (3-byte pixels, or indices of
// paletteSource's own image), or an engine's own image.
struct SampleSource {
    const Plaxon* paletteSource;
    const PixelBufferDesc* buffer;
    const Plaxon* image;

    int Width() const { return buffer ? buffer->width : (image ? image->Width() : 0); }
    int Height() const { return buffer ? buffer->height : (image ? image->Height() : 0); }
    QuadColor At(int x, int y) const {
        if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
        if (buffer) {
            if (paletteSource) return paletteSource->GetBufferPixelColor(*buffer, true, x, y);
            const std::uint8_t* p = buffer->rows +
                                    static_cast<std::size_t>(y) * static_cast<std::size_t>(buffer->rowBytes) +
                                    3 * static_cast<std::size_t>(x);
            return MakeQuad(p[0], p[1], p[2]);
        }
        return image->GetPixelColor(x, y);
    }
};

SampleSource MakeSource(const Plaxon* paletteSource, const PixelBufferDesc* buffer, const Plaxon* engine) {
    if (buffer && !buffer->rows && !paletteSource) buffer = nullptr;
    if (buffer) return SampleSource{paletteSource, buffer, nullptr};
    return SampleSource{nullptr, nullptr, paletteSource ? paletteSource : engine};
}

QuadColor Bilinear(const SampleSource& src, float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return MakeQuad(255, 255, 255);
    const float fbx = std::floor(x), fby = std::floor(y);
    if (!(fbx >= -1.0f && fbx < static_cast<float>(src.Width()) && fby >= -1.0f &&
          fby < static_cast<float>(src.Height())))
        return MakeQuad(255, 255, 255);
    const int bx = static_cast<int>(fbx), by = static_cast<int>(fby);
    const int fx = static_cast<int>((x - fbx) * 256.0f);
    const int fy = static_cast<int>((y - fby) * 256.0f);
    const int w11 = fx * fy / 256;
    const int w01 = fy - w11;
    const int w10 = fx - w11;
    const int w00 = 256 - fx - fy + w11;
    const QuadColor c00 = src.At(bx, by), c10 = src.At(bx + 1, by), c01 = src.At(bx, by + 1),
                    c11 = src.At(bx + 1, by + 1);
    auto mix = [&](int (*ch)(QuadColor)) {
        return (w00 * ch(c00) + w10 * ch(c10) + w01 * ch(c01) + w11 * ch(c11)) >> 8;
    };
    return MakeQuad(mix(QuadBlue), mix(QuadGreen), mix(QuadRed));
}

inline int RoundHalfUp(float v) {
    return static_cast<int>(std::floor(v + 0.5f));
}

}  // namespace

QuadColor Plaxon::BilinearSample(float x, float y, const Plaxon* paletteSource, const PixelBufferDesc* buffer,
                                 const Plaxon* engine) {
    return Bilinear(MakeSource(paletteSource, buffer, engine), x, y);
}

QuadColor Plaxon::ResampleArea(float x, float y, float areaWidth, float areaHeight,
                               const Plaxon* paletteSource, const PixelBufferDesc* buffer,
                               const Plaxon* engine) {
    const SampleSource src = MakeSource(paletteSource, buffer, engine);
    if (areaWidth <= 1.0f && areaHeight <= 1.0f) return Bilinear(src, x, y);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(areaWidth) || !std::isfinite(areaHeight))
        return 0;
    const CxRect2 area(x - areaWidth / 2.0f, y - areaHeight / 2.0f, x + areaWidth / 2.0f,
                       y + areaHeight / 2.0f);
    // Corners far beyond any picture are held where their rounding stays exact in
    // float and int.
    constexpr float kFar = 16777216.0f;
    const int i0 = RoundHalfUp(std::clamp(area.botLeft.x, -kFar, kFar));
    const int i1 = RoundHalfUp(std::clamp(area.topRight.x, -kFar, kFar));
    const int j0 = RoundHalfUp(std::clamp(area.botLeft.y, -kFar, kFar));
    const int j1 = RoundHalfUp(std::clamp(area.topRight.y, -kFar, kFar));
    // The weights cover the area once, so they add up to its surface. The sums are kept in double and
    // divided by the weights' own total: a uniform area then gives exactly its value, where 32-bit sums
    // over the surface fall just short and truncate to one less.
    double sb = 0.0, sg = 0.0, sr = 0.0, total = 0.0;
    auto add = [&](QuadColor c, float w) {
        const double wd = w;
        sb += QuadBlue(c) * wd;
        sg += QuadGreen(c) * wd;
        sr += QuadRed(c) * wd;
        total += wd;
    };
    auto overlap = [&](int i, int j) {
        const float fi = static_cast<float>(i), fj = static_cast<float>(j);
        return area.CrossSection(CxRect2(fi - 0.5f, fj - 0.5f, fi + 0.5f, fj + 0.5f));
    };
    if (areaWidth <= 1.0f || areaHeight <= 1.0f) {
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const CxRect2 o = overlap(i, j);
                const CxPoint2 c = o.Center();
                add(Bilinear(src, c.x, c.y), o.Surface());
            }
    } else {
        for (int j = j0; j <= j1; ++j) {
            const bool edgeRow = j == j0 || j == j1;
            for (int i = i0; i <= i1; ++i) {
                const bool edgeCol = i == i0 || i == i1;
                const QuadColor c = src.At(i, j);
                if (edgeRow && edgeCol)
                    add(c, overlap(i, j).Surface());
                else if (edgeRow)
                    add(c, overlap(i, j).Height());
                else if (edgeCol)
                    add(c, overlap(i, j).Width());
                else
                    add(c, 1.0f);
            }
        }
    }
    if (!(total > 0.0)) return 0;
    // The last rounding of the sums may still leave an exact value a hair below itself.
    auto out = [&](double v) { return static_cast<int>(std::clamp(v / total + 1e-9, 0.0, 255.0)); };
    return MakeQuad(out(sb), out(sg), out(sr));
}
