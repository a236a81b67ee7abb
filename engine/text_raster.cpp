// Text into a layer: the string is drawn over the text background, each pixel's
// distance from the text colour becomes a coverage value, small sizes are drawn
// large and area-sampled down, and the coverage is written as the layer's work
// transparency (and colour, on measurement layers).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/plaxon.h"
#include "platform/core/text_rasterizer.h"

namespace {

// Sizes from 34 up are read from the picture one to one; smaller ones are taken as drawn at 34 and
// scaled down by size / 34. The literal 34.0f in RasterizeTextPicture is the same number, so the
// two must change together.
constexpr int kLargeTextSize = 34;
// Marks a failure before anything was stamped. It differs from the all-zero box that
// StampTextCoverage returns when no pixel reached the threshold.
constexpr RectI kTextFailed{-1, -1, -1, -1};

int BackgroundDistance(QuadColor c) {
    return std::abs(QuadRed(c) - 50) + std::abs(QuadGreen(c) - 55) + std::abs(QuadBlue(c) - 55);
}

// The distance scale after the lightness correction: light colours get a
// shorter scale.
int CorrectedMaxDistance(QuadColor c) {
    // The factor stays at 255 up to a mean of 145 and falls beyond it. White has mean 255, so k =
    // 145, and its background distance of 605 shrinks to 344; black keeps its full 160.
    const int l = (QuadRed(c) + QuadGreen(c) + QuadBlue(c)) / 3;
    const int k = std::clamp(400 - l, 127, 255);
    return static_cast<int>(k / 255.0 * BackgroundDistance(c));
}

// The colour coverage is measured against. A colour at (or next to) the
// background cannot be told from it; it is measured as black, which, like any
// dark colour, gives the glyph coverage itself.
QuadColor MeasureColour(QuadColor c) {
    return CorrectedMaxDistance(c) == 0 ? MakeQuad(0, 0, 0) : c;
}

int Distance(QuadColor a, QuadColor b) {
    return std::abs(QuadRed(a) - QuadRed(b)) + std::abs(QuadGreen(a) - QuadGreen(b)) +
           std::abs(QuadBlue(a) - QuadBlue(b));
}

// Gives 255 at the measured colour and falls linearly with distance. Because light colours have a
// shortened scale, the result can go below 0: for white, a bare background pixel gives 255 - 605 /
// 344 * 255, about -193. Callers must deal with negatives before narrowing to a byte.
int CoverageValue(QuadColor pixel, QuadColor measure, int maxDist) {
    if (maxDist == 0) return 255;
    return static_cast<int>(255.0 - static_cast<double>(Distance(pixel, measure)) / maxDist * 255.0);
}

}  // namespace

// Returns the inclusive bounds of the stamped pixels in buffer coordinates, without x and y added.
RectI Plaxon::StampTextCoverage(QuadColor colour, int size, LayerTable& table, int layer,
                                const std::uint8_t* buffer, int width, int height, int x, int y,
                                int useCoverage) {
    RectI box{0, 0, 0, 0};
    if (!buffer || width <= 0 || height <= 0) return box;
    const int threshold = size >= kLargeTextSize ? 8 : 20;
    // The range check must come first, since it guards the index into the layer records.
    const bool measure = layer >= 0 && layer < kMaxLayers && table.rec[layer].nKind == kLayerMeasure;
    bool any = false;
    for (int i = 0; i < height; ++i) {
        // Summed in 64 bits so that a large y plus the row cannot overflow before the limit test
        // below.
        const std::int64_t ly = static_cast<std::int64_t>(y) + i;
        for (int j = 0; j < width; ++j) {
            const int h = buffer[static_cast<std::size_t>(i) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(j)];
            if (h < threshold) continue;
            if (!any) {
                box = RectI{j, i, j, i};
                any = true;
            } else {
                box.left = std::min(box.left, j);
                box.right = std::max(box.right, j);
                // Rows are visited in ascending order, so the current row is always the lowest so
                // far and top never needs updating.
                box.bottom = i;
            }
            const std::int64_t lx = static_cast<std::int64_t>(x) + j;
            // The box has already grown by this pixel, so it also covers pixels skipped here.
            if (lx > INT32_MAX || ly > INT32_MAX) continue;  // beyond any layer
            if (measure)
                PaintDab(static_cast<int>(lx), static_cast<int>(ly), colour, 1, table, layer, false, 0);
            SetWorkTrans(table, layer, static_cast<int>(lx), static_cast<int>(ly), useCoverage ? h : 255,
                         true);
        }
    }
    return box;
}

RectI Plaxon::RasterizeTextPicture(const Plaxon& picture, LayerTable& table, int layer, int x, int y,
                                   QuadColor colour, int width, int height, int size, int useCoverage,
                                   int widthRatio) {
    if (width <= 0 || height <= 0 || picture.Width() < width || picture.Height() < height) return kTextFailed;
    if (y < 0) y = height;
    const QuadColor measure = MeasureColour(colour);
    const int maxDist = CorrectedMaxDistance(measure);
    std::vector<std::uint8_t> buffer;
    try {
        // The zero fill matters: the small-size branch writes only part of the buffer, and a size
        // of 0 or less writes none, which ends in the all-zero box.
        buffer.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        return kTextFailed;
    }
    // The ratio comes typed and from files: held to 0 .. 100 percent.
    const double ratio = std::clamp(widthRatio, 0, 100) * 0.01;

    if (size >= kLargeTextSize) {
        for (int px = 0; px < width; ++px) {
            // A ratio of at most 1 keeps the column inside the row. When squeezed, several source
            // columns share a target and the last one wins: at 50 percent, columns 6 and 7 both
            // land in 3.
            const std::size_t col = static_cast<std::size_t>(px * ratio);
            for (int py = 0; py < height; ++py) {
                const int v = CoverageValue(picture.GetPixelColor(px, py), measure, maxDist);
                buffer[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + col] =
                    static_cast<std::uint8_t>(v < 0 ? 0 : v);
            }
        }
    } else if (size > 0) {
        const float s = 34.0f / static_cast<float>(size);
        // Multiplied in 64 bits to avoid overflow. At size 17 a width of 200 gives 100 columns;
        // since size is below 34, the output always fits the buffer.
        const int outW = static_cast<int>(static_cast<std::int64_t>(width) * size / kLargeTextSize);
        const int outH = static_cast<int>(static_cast<std::int64_t>(height) * size / kLargeTextSize);
        for (int oy = 0; oy < outH; ++oy) {
            // Maps the centre of an output pixel to the source: at size 17, s is 2, so row 0
            // samples at 0.5 and row 1 at 2.5.
            const float sy =
                std::min((static_cast<float>(oy) + 0.5f) * s - 0.5f, static_cast<float>(height - 1));
            for (int ox = 0; ox < outW; ++ox) {
                const float sx =
                    std::min((static_cast<float>(ox) + 0.5f) * s - 0.5f, static_cast<float>(width - 1));
                const QuadColor c = ResampleArea(sx, sy, s, s, nullptr, nullptr, &picture);
                const int v = CoverageValue(c, measure, maxDist);
                // Drops negatives as well as faint values, so unlike the large branch a weak
                // sample does not overwrite a stronger one squeezed into the same column.
                if (v < 20) continue;
                // The row stride stays the full width, as StampTextCoverage expects, although only
                // the first outW columns are used.
                buffer[static_cast<std::size_t>(oy) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(ox * ratio)] = static_cast<std::uint8_t>(std::min(v, 255));
            }
        }
    }
    return StampTextCoverage(colour, size, table, layer, buffer.data(), width, height, x, y, useCoverage);
}

RectI Plaxon::RasterizeText(TextRasterizer* rasterizer, LayerTable& table, int layer, int x, int y,
                            std::u16string_view text, QuadColor colour, const FontSpec* font, int width,
                            int height, int size, int useCoverage, unsigned format, int widthRatio) {
    TextRasterizer* r = rasterizer ? rasterizer : GetTextRasterizer();
    if (!r || width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height * 4 > kMaxBufferBytes)
        return kTextFailed;
    CoverageImage coverage;
    // The returned size is verified because the mixing loop below reads exactly width * height
    // bytes.
    if (!r->DrawText(font, text, width, height, format & ~static_cast<unsigned>(kTextCalcRect), coverage) ||
        coverage.width != width || coverage.height != height ||
        coverage.pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return kTextFailed;

    // The picture the text output would have drawn: the text colour over the
    // background, mixed by the coverage, bottom row first.
    Plaxon picture(0);
    if (!picture.Create(width, height, 32, 0)) return kTextFailed;
    // Must be the same substitute RasterizeTextPicture measures against, so that full coverage
    // reads back as 255. The caller's own colour is still what gets passed on for painting.
    const QuadColor ink = MeasureColour(colour);
    const int bg[3] = {QuadBlue(kTextBackground), QuadGreen(kTextBackground), QuadRed(kTextBackground)};
    const int fg[3] = {QuadBlue(ink), QuadGreen(ink), QuadRed(ink)};
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* src =
            coverage.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        std::uint8_t* dst =
            picture.pImageBits + static_cast<std::size_t>(height - 1 - row) * picture.Info.nRowBytes;
        for (int col = 0; col < width; ++col) {
            // For black ink, coverage 128 mixes to red 25, green 28, blue 28; that is distance 81
            // of 160, which reads back as 125. Integer truncation costs a few steps.
            const int cv = src[col];
            for (int c = 0; c < 3; ++c)
                dst[4 * col + c] = static_cast<std::uint8_t>(bg[c] + (fg[c] - bg[c]) * cv / 255);
            dst[4 * col + 3] = 255;
        }
    }
    return RasterizeTextPicture(picture, table, layer, x, y, colour, width, height, size, useCoverage,
                                widthRatio);
}

RectI Plaxon::DrawTextIntoLayer(TextRasterizer* rasterizer, LayerTable& table, int layer, int x, int y,
                                const std::u16string& text, QuadColor colour, const FontSpec* font, int width,
                                int height, int size, int useCoverage, unsigned format, int widthRatio) {
    // RasterizeText takes only a view, so this copy keeps the characters alive and unchanged until
    // it returns, even if the caller's string is modified meanwhile.
    const std::u16string copy = text;
    return RasterizeText(rasterizer, table, layer, x, y, copy, colour, font, width, height, size, useCoverage,
                         format, widthRatio);
}
