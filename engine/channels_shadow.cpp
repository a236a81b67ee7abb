// Channel split and channel pictures; the layer's shadow effect plane.
#include <algorithm>
#include <vector>

#include "engine/filter_common.h"

using namespace filters;

bool Plaxon::SplitLayerRgb(const LayerTable& table, int layer, std::uint8_t* red, std::uint8_t* green,
                           std::uint8_t* blue) const {
    if (!red && !green && !blue) return false;
    const int w = table.nWidth, h = table.nHeight;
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

bool Plaxon::MakeChannelView(const LayerTable& table, int /*layer*/, const std::uint8_t* plane, int channel) {
    if (!plane || table.nWidth <= 0 || table.nHeight <= 0) return false;
    const int w = table.nWidth, h = table.nHeight;
    if (!HasImage() || Width() != w || Height() != h || Bpp() != 24) {
        if (!Create(w, h, 24, Info.nFormat)) return false;
    }
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = pImageBits + static_cast<std::size_t>(y) * Info.nRowBytes;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = plane[static_cast<std::size_t>(y) * w + x];
            std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
            p[0] = channel == 2 ? v : 0;
            p[1] = channel == 1 ? v : 0;
            p[2] = channel == 0 ? v : 0;
        }
    }
    return true;
}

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

int CoverageFromSum(std::int64_t sum, float area, int mode) {
    const int f = Clamp255(static_cast<int>(static_cast<double>(sum) / static_cast<double>(area)));
    return mode == 1 ? 255 - f : f;
}

}  // namespace

int Plaxon::ShadowCoverage(const LayerTable& table, int layer, int x, int y, int mode, int r, float area) {
    if (r <= 0) return 0;
    std::int64_t sum = 0;
    for (int py = y - r; py < y + r; ++py)
        for (int px = x - r; px < x + r; ++px) sum += GetLayerTrans(table, layer, px, py);
    return CoverageFromSum(sum, area, mode);
}

void Plaxon::MakeShadowEffect(LayerTable& table, int layer, int r) {
    if (!ValidLayer(table, layer)) return;
    // A record read from a file may carry any size; the shadow stays within the sizes the dialog offers.
    r = std::clamp(r, 0, 17);
    const LayerRecord& rec = table.rec[layer];
    const int w = rec.nWidth, h = rec.nHeight;
    const float area = 1.5f * static_cast<float>(r) * static_cast<float>(r);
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
            if (alpha(x, y) != 0) continue;
            SetEffectBlock(x, y, r <= 0 ? 0 : CoverageFromSum(window, area, 2), 1, table, layer);
        }
    }
    PostProgress(*this, 0);
}
