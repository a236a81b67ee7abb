// Whole-layer resampling for image size and scaling: area samples of the source at a regular step.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "engine/filter_common.h"
#include "engine/layer_rows.h"

using namespace filters;

namespace {

// ---- row kernel -----------------------------------------------------------------------------------------
// Each target pixel is an area sample of the source at its own position, painted with an unselected
// one-pixel dab and given, where the target is selected, the transparency of the source pixel under the
// sample: target rows do not depend on each other.

// The source pixels an area sample of `size` centred on `centre` covers along one axis, and the parts of
// the first and last of them inside the area (the inner ones lie wholly inside), as the area sampler
// rounds and intersects them.
struct AreaSpan {
    int first = 0, last = -1;
    float firstPart = 0.0f, lastPart = 0.0f;

    static AreaSpan Of(float centre, float size) {
        constexpr float kFar = 16777216.0f;
        const float lo = centre - size / 2.0f, hi = centre + size / 2.0f;
        AreaSpan s;
        s.first = static_cast<int>(std::floor(std::clamp(lo, -kFar, kFar) + 0.5f));
        s.last = static_cast<int>(std::floor(std::clamp(hi, -kFar, kFar) + 0.5f));
        auto part = [&](int i) {
            const float fi = static_cast<float>(i);
            const float a = std::fmax(lo, fi - 0.5f), b = std::fmin(hi, fi + 0.5f);
            // A pixel the area misses gives the empty overlap, of no width or height.
            return a <= b ? b - a : 0.0f;
        };
        s.firstPart = part(s.first);
        s.lastPart = part(s.last);
        return s;
    }
};

// False (nothing done) when the rows cannot be addressed directly.
bool ResampleRows(Plaxon& e, const LayerTable& source, LayerTable& target, int layer, int width, int height,
                  float stepX, float stepY, const PixelBufferDesc& desc) {
    using namespace layer_rows;
    const LayerRecord& src = source.rec[layer];
    WorkRows dst;
    if (!src.pTrans || static_cast<std::int64_t>(src.nWidth) * src.nHeight > src.nPlaneSize ||
        !dst.Init(target, layer))
        return false;
    const int sw = src.nWidth, sh = src.nHeight;
    const int w = std::min(width, dst.width), h = std::min(height, dst.height);
    const NearestPalette palette(target, static_cast<std::int64_t>(w) * h);
    std::vector<NearestCache> caches(static_cast<std::size_t>(ThreadCount()), NearestCache(palette));
    std::vector<char> selected(caches.size(), 0);
    // The sample positions of the columns, the same for every row.
    std::vector<float> columns(static_cast<std::size_t>(w));
    for (int j = 0; j < w; ++j)
        columns[static_cast<std::size_t>(j)] =
            std::clamp((static_cast<float>(j) + 0.5f) * stepX - 0.5f, 0.0f, static_cast<float>(sw - 1));
    // Steps of at most a pixel sample bilinearly between the four pixels round the position: the column
    // halves of that sample (left pixel, weight in 256ths) are the same for every row.
    const bool bilinear = stepX <= 1.0f && stepY <= 1.0f;
    std::vector<int> left(static_cast<std::size_t>(w)), weight(static_cast<std::size_t>(w));
    for (int j = 0; j < w; ++j) {
        const float x = columns[static_cast<std::size_t>(j)];
        const float fbx = std::floor(x);
        left[static_cast<std::size_t>(j)] = static_cast<int>(fbx);
        weight[static_cast<std::size_t>(j)] = static_cast<int>((x - fbx) * 256.0f);
    }
    const auto sample = [&](const std::uint8_t* row, int x, int y) -> const std::uint8_t* {
        static constexpr std::uint8_t kNone[3] = {0, 0, 0};
        if (x >= sw || y >= sh) return kNone;
        return row + 3 * static_cast<std::size_t>(x);
    };
    const auto bilinearRow = [&](int i, float sy, std::uint8_t* out, const std::uint8_t* mask,
                                 const std::uint8_t* trans, NearestCache* cache, bool& any) {
        const float fby = std::floor(sy);
        const int by = static_cast<int>(fby);
        const int fy = static_cast<int>((sy - fby) * 256.0f);
        const std::uint8_t* row0 =
            desc.rows + static_cast<std::size_t>(by) * static_cast<std::size_t>(desc.rowBytes);
        const std::uint8_t* row1 = by + 1 < sh ? row0 + static_cast<std::size_t>(desc.rowBytes)
                                               : row0;  // not read past the last row
        for (int j = 0; j < w; ++j) {
            const int bx = left[static_cast<std::size_t>(j)], fx = weight[static_cast<std::size_t>(j)];
            const int w11 = fx * fy / 256;
            const int w01 = fy - w11;
            const int w10 = fx - w11;
            const int w00 = 256 - fx - fy + w11;
            const std::uint8_t* c00 = sample(row0, bx, by);
            const std::uint8_t* c10 = sample(row0, bx + 1, by);
            const std::uint8_t* c01 = sample(row1, bx, by + 1);
            const std::uint8_t* c11 = sample(row1, bx + 1, by + 1);
            auto mix = [&](int k) {
                return (w00 * c00[k] + w10 * c10[k] + w01 * c01[k] + w11 * c11[k]) >> 8;
            };
            dst.PutColour(out, j, MakeQuad(mix(0), mix(1), mix(2)), cache);
            if (dst.Selected(mask, j)) {
                dst.PutTrans(j, i, trans[static_cast<int>(columns[static_cast<std::size_t>(j)])]);
                any = true;
            }
        }
    };
    // Steps above a pixel both ways average the pixels under the sample's area: each pixel weighs its
    // overlap with the area, which is a column part times a row part; the column parts are the same for
    // every row. The sums run in the order and precision of the per-pixel sampler.
    const bool area = stepX > 1.0f && stepY > 1.0f && std::isfinite(stepX) && std::isfinite(stepY);
    std::vector<AreaSpan> spans;
    if (area) {
        spans.resize(static_cast<std::size_t>(w));
        for (int j = 0; j < w; ++j)
            spans[static_cast<std::size_t>(j)] = AreaSpan::Of(columns[static_cast<std::size_t>(j)], stepX);
    }
    const auto areaRow = [&](int i, float sy, std::uint8_t* out, const std::uint8_t* mask,
                             const std::uint8_t* trans, NearestCache* cache, bool& any) {
        const AreaSpan rows = AreaSpan::Of(sy, stepY);
        for (int j = 0; j < w; ++j) {
            const AreaSpan& cols = spans[static_cast<std::size_t>(j)];
            double sb = 0.0, sg = 0.0, sr = 0.0, total = 0.0;
            for (int y = rows.first; y <= rows.last; ++y) {
                const bool edgeRow = y == rows.first || y == rows.last;
                const float hy = y == rows.first ? rows.firstPart : rows.lastPart;
                const bool rowInside = y >= 0 && y < sh;
                const std::uint8_t* row = rowInside ? desc.rows + static_cast<std::size_t>(y) *
                                                                      static_cast<std::size_t>(desc.rowBytes)
                                                    : nullptr;
                for (int x = cols.first; x <= cols.last; ++x) {
                    const bool edgeCol = x == cols.first || x == cols.last;
                    const float wx = x == cols.first ? cols.firstPart : cols.lastPart;
                    float part = 1.0f;
                    if (edgeRow && edgeCol)
                        part = wx * hy;
                    else if (edgeRow)
                        part = hy;
                    else if (edgeCol)
                        part = wx;
                    const double wd = part;
                    int b = 0, g = 0, r = 0;
                    if (rowInside && x >= 0 && x < sw) {
                        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
                        b = p[0];
                        g = p[1];
                        r = p[2];
                    }
                    sb += b * wd;
                    sg += g * wd;
                    sr += r * wd;
                    total += wd;
                }
            }
            QuadColor c = 0;
            if (total > 0.0) {
                auto level = [&](double v) {
                    return static_cast<int>(std::clamp(v / total + 1e-9, 0.0, 255.0));
                };
                c = MakeQuad(level(sb), level(sg), level(sr));
            }
            dst.PutColour(out, j, c, cache);
            if (dst.Selected(mask, j)) {
                dst.PutTrans(j, i, trans[static_cast<int>(columns[static_cast<std::size_t>(j)])]);
                any = true;
            }
        }
    };
    ForRowBands(
        h, w,
        [&](int i, int thread) {
            const float sy =
                std::clamp((static_cast<float>(i) + 0.5f) * stepY - 0.5f, 0.0f, static_cast<float>(sh - 1));
            const std::uint8_t* trans =
                src.pTrans + static_cast<std::size_t>(static_cast<int>(sy)) * static_cast<std::size_t>(sw);
            std::uint8_t* out = dst.Row(i);
            const std::uint8_t* mask = dst.MaskRow(i);
            NearestCache* cache = &caches[static_cast<std::size_t>(thread)];
            bool any = false;
            if (bilinear || area) {
                if (bilinear)
                    bilinearRow(i, sy, out, mask, trans, cache, any);
                else
                    areaRow(i, sy, out, mask, trans, cache, any);
                if (any) selected[static_cast<std::size_t>(thread)] = 1;
                return;
            }
            for (int j = 0; j < w; ++j) {
                const float sx = columns[static_cast<std::size_t>(j)];
                dst.PutColour(out, j, Plaxon::ResampleArea(sx, sy, stepX, stepY, nullptr, &desc, &e), cache);
                if (dst.Selected(mask, j)) {
                    dst.PutTrans(j, i, trans[static_cast<int>(sx)]);
                    any = true;
                }
            }
            if (any) selected[static_cast<std::size_t>(thread)] = 1;
        },
        [&](int i) {
            return !ProgressOrStop(e, static_cast<int>(static_cast<std::int64_t>(i) * 100 / height));
        });
    const bool any = std::find(selected.begin(), selected.end(), 1) != selected.end();
    FinishLayer(target, layer, w > 0 && h > 0, any);
    return true;
}

}  // namespace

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
        // Rows the checks allow are read directly; a damaged record goes through the per-pixel reader.
        const auto rows = std::make_unique<layer_rows::SourceRows>();
        const bool direct = rows->Init(*this, source, layer);
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (static_cast <std::int64_t>(sw) * sh >= \
                                              layer_rows::kParallelPixels)
#endif
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                const QuadColor c =
                    direct ? rows->At(rows->Row(y), x) : GetLayerPixelColor(source, layer, x, y);
                std::uint8_t* p =
                    expanded.data() + static_cast<std::size_t>(y) * row + 3 * static_cast<std::size_t>(x);
                p[0] = static_cast<std::uint8_t>(QuadBlue(c));
                p[1] = static_cast<std::uint8_t>(QuadGreen(c));
                p[2] = static_cast<std::uint8_t>(QuadRed(c));
            }
        desc = PixelBufferDesc{expanded.data(), sw, sh, static_cast<std::int32_t>(row)};
    }
    if (ResampleRows(*this, source, target, layer, width, height, stepX, stepY, desc)) {
        PostProgress(*this, 0);
        return true;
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
