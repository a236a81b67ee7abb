// Channel split and channel pictures; the layer's shadow effect plane.
#include <algorithm>
#include <vector>

#include "engine/filter_common.h"
#include "engine/layer_rows.h"

using namespace filters;

// Fills whichever of the three planes the caller passes. A null plane is skipped, and false comes
// back only when all three are null. A canvas without width or height writes nothing and still
// returns true.
bool Plaxon::SplitLayerRgb(const LayerTable& table, int layer, std::uint8_t* red, std::uint8_t* green,
                           std::uint8_t* blue) const {
    if (!red && !green && !blue) return false;
    const int w = table.nWidth, h = table.nHeight;
    layer_rows::SourceRows src;
    // Direct row access is tried first. When Init declines, the loop further down reads the same
    // positions one by one through GetLayerPixelColor.
    if (w > 0 && h > 0 && src.Init(*this, table, layer)) {
        // The planes are canvas-sized; positions outside the layer give the colour read there.
        layer_rows::ForRowBands(
            h, w,
            [&](int y, int) {
                const std::size_t i0 = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
                // The row is null below the layer's last row, so every x of it takes src.outside.
                const std::uint8_t* row = y < src.height ? src.Row(y) : nullptr;
                for (int x = 0; x < w; ++x) {
                    const QuadColor c = row && x < src.width ? src.At(row, x) : src.outside;
                    if (red) red[i0 + x] = static_cast<std::uint8_t>(QuadRed(c));
                    if (green) green[i0 + x] = static_cast<std::uint8_t>(QuadGreen(c));
                    if (blue) blue[i0 + x] = static_cast<std::uint8_t>(QuadBlue(c));
                }
            },
            [](int) {});
        return true;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QuadColor c = GetLayerPixelColor(table, layer, x, y);
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (red) red[i] = static_cast<std::uint8_t>(QuadRed(c));
            if (green) green[i] = static_cast<std::uint8_t>(QuadGreen(c));
            if (blue) blue[i] = static_cast<std::uint8_t>(QuadBlue(c));
        }
    return true;
}

// Shows one plane in its own colour. The plane must hold nWidth x nHeight bytes without row
// padding. Channel 0 is red, 1 green and 2 blue; any other value gives a black picture.
bool Plaxon::MakeChannelView(const LayerTable& table, int /*layer*/, const std::uint8_t* plane, int channel) {
    if (!plane || table.nWidth <= 0 || table.nHeight <= 0) return false;
    const int w = table.nWidth, h = table.nHeight;
    // An image that already has the canvas size at 24 bits is kept and its pixels are overwritten
    // in place.
    if (!HasImage() || Width() != w || Height() != h || Bpp() != 24) {
        if (!Create(w, h, 24, Info.nFormat)) return false;
    }
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = pImageBits + static_cast<std::size_t>(y) * Info.nRowBytes;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = plane[static_cast<std::size_t>(y) * w + x];
            std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
            // Pixel bytes run blue, green, red, so channel 0 with v = 200 gives 0, 0, 200.
            p[0] = channel == 2 ? v : 0;
            p[1] = channel == 1 ? v : 0;
            p[2] = channel == 0 ? v : 0;
        }
    }
    return true;
}

// Zeroes the shadow over the layer's own width and height. An index out of range, a missing plane
// or an empty record leaves everything as it was.
void Plaxon::ClearLayerEffect(LayerTable& table, int layer) {
    if (layer < 0 || layer >= kMaxLayers) return;
    LayerRecord& r = table.rec[layer];
    if (!r.pShadow || r.nWidth <= 0 || r.nHeight <= 0) return;
    MarkLayerWritten(r);
    std::fill(r.pShadow, r.pShadow + static_cast<std::size_t>(r.nWidth) * r.nHeight, 0);
}

// The coverage is the opacity sum over the 2r x 2r window divided by the area, in units of 255:
// sum(t / 255) / area x 255 = sum(t) / area. The integer sum is exact, so the window can slide.
namespace {

// The area must not be zero. MakeShadowEffect passes 1.5 r^2, less than the 4 r^2 cells of the
// window, so the result saturates early: r = 4 gives area 24 against 64 cells, 12 opaque cells
// give 3060 / 24 = 127, and 24 or more give 255. Mode 1 inverts the result.
int CoverageFromSum(std::int64_t sum, float area, int mode) {
    const int f = Clamp255(static_cast<int>(static_cast<double>(sum) / static_cast<double>(area)));
    return mode == 1 ? 255 - f : f;
}

}  // namespace

// Adds up the whole window afresh for a single pixel, which costs 4 r^2 reads. The window runs
// from x - r to x + r - 1, so it reaches one cell further to the left and up than to the right and
// down.
int Plaxon::ShadowCoverage(const LayerTable& table, int layer, int x, int y, int mode, int r, float area) {
    if (r <= 0) return 0;
    std::int64_t sum = 0;
    for (int py = y - r; py < y + r; ++py)
        for (int px = x - r; px < x + r; ++px) sum += GetLayerTrans(table, layer, px, py);
    return CoverageFromSum(sum, area, mode);
}

namespace {

// One row of the shadow: the window of 2r columns slides over the column sums of the row's 2r rows;
// only pixels the layer holds clear get the coverage.
void ShadowRow(const std::int32_t* column, const std::uint8_t* alpha, std::uint8_t* shadow, int w, int r,
               float area) {
    std::int64_t window = 0;
    // At x = 0 the window is columns -r to r - 1. Those left of the layer count as nothing, so at
    // most r columns are added.
    for (int px = 0; px < std::min(r, w); ++px) window += column[px];
    for (int x = 0; x < w; ++x) {
        if (x > 0) {
            // With r = 2, going from x = 2 to x = 3 moves the window from columns 0..3 to 1..4:
            // out is 0 and in is 4.
            const int out = x - r - 1, in = x + r - 1;
            if (out >= 0 && out < w) window -= column[out];
            if (in >= 0 && in < w) window += column[in];
        }
        // The window has to slide before this test, or a skipped pixel would leave the sum wrong
        // for the rest of the row. A skipped pixel keeps the shadow byte it had.
        if (alpha[x] != 0) continue;
        shadow[x] = static_cast<std::uint8_t>(r <= 0 ? 0 : CoverageFromSum(window, area, 2));
    }
}

}  // namespace

// Computes the shadow from the layer's opacity by one of two routes: directly on the planes when
// the shadow plane is present and large enough, otherwise through GetLayerTrans and
// SetEffectBlock. Both keep one sum per column and slide it down the rows.
void Plaxon::MakeShadowEffect(LayerTable& table, int layer, int r) {
    if (!ValidLayer(table, layer)) return;
    // A record read from a file may carry any size; the shadow stays within the sizes the dialog offers.
    r = std::clamp(r, 0, 17);
    const LayerRecord& rec = table.rec[layer];
    const int w = rec.nWidth, h = rec.nHeight;
    // This is zero for r = 0, which is why both routes test r before they divide.
    const float area = 1.5f * static_cast<float>(r) * static_cast<float>(r);
    const std::int64_t cells = static_cast<std::int64_t>(w) * h;
    if (rec.pShadow && cells <= rec.nPlaneSize) {
        // The sums are integers, so a run of rows that starts its column sums afresh gives the bytes of
        // one pass sliding from the top: runs go to the cores.
        const std::uint8_t* trans = rec.pTrans;
        std::uint8_t* shadow = rec.pShadow;
        MarkLayerBufferWritten(shadow);
        auto alphaRow = [&](int y) {
            return trans + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        };
        const int threads = cells >= layer_rows::kParallelPixels ? layer_rows::ThreadCount() : 1;
        const int runRows = layer_rows::kProgressBand;
        layer_rows::ForBands(
            h, runRows * threads,
            [&](int b0, int b1) {
                // Rounded up, so a band that is not a multiple of runRows ends with a shorter run.
                const int runs = (b1 - b0 + runRows - 1) / runRows;
                auto run = [&](int k) {
                    const int y0 = b0 + k * runRows, y1 = std::min(b1, y0 + runRows);
                    // Each run owns its column sums and writes only its own shadow rows, so runs
                    // can go in any order. 32 bits are ample: with r at most 17 a column adds 34
                    // rows of 255, which is 8670.
                    std::vector<std::int32_t> column(static_cast<std::size_t>(w), 0);
                    // The first row of a run needs rows y0 - r to y0 + r - 1, including rows that
                    // belong to the neighbouring runs; rows outside the layer are left out.
                    for (int py = std::max(0, y0 - r); py < std::min(h, y0 + r); ++py) {
                        const std::uint8_t* a = alphaRow(py);
                        for (int x = 0; x < w; ++x) column[static_cast<std::size_t>(x)] += a[x];
                    }
                    for (int y = y0; y < y1; ++y) {
                        // The sums above already fit row y0, so sliding starts with the row after
                        // it.
                        if (y > y0) {
                            const int in = y + r - 1, out = y - r - 1;
                            if (in >= 0 && in < h) {
                                const std::uint8_t* a = alphaRow(in);
                                for (int x = 0; x < w; ++x) column[static_cast<std::size_t>(x)] += a[x];
                            }
                            if (out >= 0 && out < h) {
                                const std::uint8_t* a = alphaRow(out);
                                for (int x = 0; x < w; ++x) column[static_cast<std::size_t>(x)] -= a[x];
                            }
                        }
                        ShadowRow(column.data(), alphaRow(y),
                                  shadow + static_cast<std::size_t>(y) * static_cast<std::size_t>(w), w, r,
                                  area);
                    }
                };
                if (threads <= 1) {
                    for (int k = 0; k < runs; ++k) run(k);
                    return;
                }
#ifdef _OPENMP
#pragma omp parallel for schedule(static)
#endif
                for (int k = 0; k < runs; ++k) run(k);
            },
            [&](int y0) { PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(y0) * 100 / h)); });
        PostProgress(*this, 0);
        return;
    }
    // The slower route reads opacity through GetLayerTrans, also for rows above and below the
    // layer.
    std::vector<std::int64_t> column(static_cast<std::size_t>(w), 0);
    auto alpha = [&](int x, int y) { return GetLayerTrans(table, layer, x, y); };
    // Column sums over rows y - r .. y + r - 1, kept as the rows advance.
    for (int py = -r; py < r; ++py)
        for (int x = 0; x < w; ++x) column[x] += alpha(x, py);
    for (int y = 0; y < h; ++y) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(y) * 100 / h));
        if (y > 0) {
            for (int x = 0; x < w; ++x) column[x] += alpha(x, y + r - 1) - alpha(x, y - r - 1);
        }
        std::int64_t window = 0;
        for (int px = -r; px < r; ++px)
            if (px >= 0 && px < w) window += column[px];
        for (int x = 0; x < w; ++x) {
            if (x > 0) {
                const int out = x - r - 1, in = x + r - 1;
                if (out >= 0 && out < w) window -= column[out];
                if (in >= 0 && in < w) window += column[in];
            }
            // As in ShadowRow, the window has already moved on when a pixel with opacity is
            // skipped.
            if (alpha(x, y) != 0) continue;
            SetEffectBlock(x, y, r <= 0 ? 0 : CoverageFromSum(window, area, 2), 1, table, layer);
        }
    }
    PostProgress(*this, 0);
}
