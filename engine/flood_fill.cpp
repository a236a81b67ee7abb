// The bucket fill: an 8-neighbour fill that compares each pixel with the one it was reached from, so it
// follows gradual colour changes. Pending positions live on an explicit last-in-first-out array; every
// position is pushed at most once (the visited array), which bounds the array by the layer's size.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/layer_rows.h"
#include "engine/plaxon.h"

void Plaxon::PushFillNeighbour(LayerTable& table, int layer, int x, int y, FillStack& stack,
                               QuadColor refColour, int refTrans, std::uint8_t* visited, int tolerance) {
    if (!IsInsideLayer(table, layer, x, y)) return;
    const std::size_t index =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(table.rec[layer].nWidth) +
        static_cast<std::size_t>(x);
    if (visited[index]) return;
    const QuadColor c2 = GetLayerPixelColor(table, layer, x, y);
    const int a2 = GetLayerTrans(table, layer, x, y);
    if (a2 != 0) {
        const int diff = std::abs(a2 - refTrans) + std::abs(QuadRed(c2) - QuadRed(refColour)) +
                         std::abs(QuadGreen(c2) - QuadGreen(refColour)) +
                         std::abs(QuadBlue(c2) - QuadBlue(refColour));
        if (diff >= tolerance) return;
    }
    stack.push_back(PointI{x, y});  // may throw std::bad_alloc: the caller ends the fill
    visited[index] = 1;
}

namespace {

// Counts of selected (1) mask cells over rectangles, for the feathered fill: the same window counts
// as the per-pixel feather value, in constant time per pixel.
class MaskCounts {
  public:
    explicit MaskCounts(const LayerTable& table) {
        if (!table.pSelMask || table.nSelW <= 0 || table.nSelH <= 0) return;
        m_w = table.nSelW;
        m_h = table.nSelH;
        const std::size_t stride = static_cast<std::size_t>(m_w) + 1;
        m_sum.assign(stride * (static_cast<std::size_t>(m_h) + 1), 0);
        for (int y = 0; y < m_h; ++y) {
            const std::uint8_t* row =
                table.pSelMask + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_w);
            std::uint32_t run = 0;
            std::uint32_t* out = &m_sum[(static_cast<std::size_t>(y) + 1) * stride];
            const std::uint32_t* above = out - stride;
            for (int x = 0; x < m_w; ++x) {
                run += row[x] == 1;
                out[x + 1] = above[x + 1] + run;
            }
        }
    }
    // Selected cells in columns x - r .. x + r - 1 and rows y - r .. y + r - 1, inside the mask.
    std::int64_t Window(int x, int y, std::int64_t r) const {
        if (m_w == 0) return 0;
        const std::int64_t c0 = std::clamp<std::int64_t>(x - r, 0, m_w),
                           c1 = std::clamp<std::int64_t>(x + r, 0, m_w);
        const std::int64_t r0 = std::clamp<std::int64_t>(y - r, 0, m_h),
                           r1 = std::clamp<std::int64_t>(y + r, 0, m_h);
        if (c1 <= c0 || r1 <= r0) return 0;
        const std::size_t stride = static_cast<std::size_t>(m_w) + 1;
        auto at = [&](std::int64_t row, std::int64_t col) {
            return static_cast<std::int64_t>(
                m_sum[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(col)]);
        };
        return at(r1, c1) - at(r0, c1) - at(r1, c0) + at(r0, c0);
    }

  private:
    int m_w = 0;
    int m_h = 0;
    std::vector<std::uint32_t> m_sum;
};

// The feather value of a dab for a selected-cell count: 0 while at most half the window is selected,
// rising to 255 when all of it is.
int FeatherFromWindowCount(std::int64_t count, std::int64_t r) {
    const std::int64_t half = 2 * r * r;
    const std::int64_t l = std::max<std::int64_t>(0, count - half);
    return static_cast<int>(std::min<std::int64_t>(255, (l * 256) / half));
}

constexpr std::int64_t kMaxFeatherWindow = 1 << 20;

constexpr int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

// Pushes the unvisited neighbours of `p` the fill reaches from a point of opacity `a` and colour r, g, b:
// a clear neighbour always, any other within the tolerance; `rgbAt(x, y, r, g, b)` reads a neighbour.
template <class RgbAt>
inline void PushFillNeighbours(PointI p, int w, int h, std::uint8_t* visited, const std::uint8_t* trans,
                               int a, int r, int g, int b, int tolerance, Plaxon::FillStack& stack,
                               RgbAt rgbAt) {
    for (const auto& n : kNeighbours) {
        const int nx = p.x + n[0], ny = p.y + n[1];
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        const std::size_t ni =
            static_cast<std::size_t>(ny) * static_cast<std::size_t>(w) + static_cast<std::size_t>(nx);
        if (visited[ni]) continue;
        const int a2 = trans[ni];
        if (a2 != 0) {
            int r2 = 0, g2 = 0, b2 = 0;
            rgbAt(nx, ny, r2, g2, b2);
            const int diff = std::abs(a2 - a) + std::abs(r2 - r) + std::abs(g2 - g) + std::abs(b2 - b);
            if (diff >= tolerance) continue;
        }
        stack.push_back(PointI{nx, ny});
        visited[ni] = 1;
    }
}

// The fill over the rows of an indexed canvas or a text layer: the same visiting order, comparisons and
// writes as the accessor form in FloodFillLayer (a one-pixel dab: the fill's palette index, or full text
// coverage, and the feather value). False when the rows cannot be read directly.
bool FloodFillOtherRows(const Plaxon& engine, int x, int y, QuadColor quad, LayerTable& table, int layer,
                        int tolerance, int feather, std::uint8_t* visited) {
    LayerRecord& rec = table.rec[layer];
    layer_rows::SourceRows src;
    if (!src.Init(engine, table, layer) || src.format == layer_rows::Format::kTrueColour ||
        !table.pWorkBits || !table.pWorkTrans || rec.nBitsSize > table.nWorkSize)
        return false;
    const int w = rec.nWidth;
    const int h = rec.nHeight;
    const bool text = src.format == layer_rows::Format::kText;
    const std::size_t rowSize = static_cast<std::size_t>(rec.nRowSize);
    MarkLayerWritten(rec);
    std::uint8_t* trans = rec.pTrans;
    const std::int64_t radius = std::min<std::int64_t>(feather, kMaxFeatherWindow);
    std::unique_ptr<MaskCounts> counts;
    if (feather > 0) counts = std::make_unique<MaskCounts>(table);
    const int index = text ? 0 : Plaxon::NearestCanvasPaletteIndex(table, quad);
    auto colourAt = [&](int px, int py) { return src.At(src.Row(py), px); };

    Plaxon::FillStack stack;
    stack.reserve(1024);
    stack.push_back(PointI{x, y});
    while (!stack.empty()) {
        const PointI p = stack.back();
        stack.pop_back();
        if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) continue;
        const std::size_t pi =
            static_cast<std::size_t>(p.y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(p.x);
        const QuadColor c = colourAt(p.x, p.y);
        const int r = QuadRed(c), g = QuadGreen(c), b = QuadBlue(c);
        const int a = trans[pi];
        if (feather <= 0) {
            trans[pi] = 255;
            rec.bPainted = 1;
        }
        if (Plaxon::IsSelected(table, p.x, p.y) != 0) {
            const int e = feather <= 0 ? static_cast<int>(trans[pi])
                                       : FeatherFromWindowCount(counts->Window(p.x, p.y, radius), radius);
            if (text) {
                table.pWorkBits[static_cast<std::size_t>(p.y) * rowSize + static_cast<std::size_t>(p.x)] =
                    255;
                Plaxon::SetWorkTrans(table, layer, p.x, p.y, 255, true);
            } else {
                Plaxon::SetWorkPixelIndex(table, layer, p.x, p.y, index);
                Plaxon::SetWorkTrans(table, layer, p.x, p.y, e, true);
            }
            rec.bPainted = 1;
        }
        PushFillNeighbours(p, w, h, visited, trans, a, r, g, b, tolerance, stack,
                           [&](int nx, int ny, int& r2, int& g2, int& b2) {
                               const QuadColor c2 = colourAt(nx, ny);
                               r2 = QuadRed(c2), g2 = QuadGreen(c2), b2 = QuadBlue(c2);
                           });
    }
    return true;
}

}  // namespace

// The fill over raw rows of a true-colour layer: the same visiting order, comparisons and writes as
// the accessor form below.
bool Plaxon::FloodFillTrueColour(int x, int y, QuadColor quad, LayerTable& table, int layer, int tolerance,
                                 int feather, std::uint8_t* visited) {
    LayerRecord& rec = table.rec[layer];
    const int w = rec.nWidth;
    const int h = rec.nHeight;
    const std::size_t plane = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (table.nPalColors != 0 || table.nBpp != 24 || rec.nKind == kLayerText || !rec.pBits || !rec.pTrans ||
        !table.pWorkBits || !table.pWorkTrans || rec.nRowSize < 3 * static_cast<std::int64_t>(w) ||
        rec.nBitsSize < static_cast<std::int64_t>(rec.nRowSize) * h || rec.nBitsSize > table.nWorkSize ||
        static_cast<std::size_t>(std::max(0, rec.nPlaneSize)) < plane)
        return false;
    const std::size_t rowSize = static_cast<std::size_t>(rec.nRowSize);
    MarkLayerWritten(rec);
    std::uint8_t* bits = rec.pBits;
    std::uint8_t* trans = rec.pTrans;
    const std::int64_t radius = std::min<std::int64_t>(feather, kMaxFeatherWindow);
    std::unique_ptr<MaskCounts> counts;
    if (feather > 0) counts = std::make_unique<MaskCounts>(table);
    const std::uint8_t cb = static_cast<std::uint8_t>(QuadBlue(quad)),
                       cg = static_cast<std::uint8_t>(QuadGreen(quad)),
                       cr = static_cast<std::uint8_t>(QuadRed(quad));

    FillStack stack;
    stack.reserve(1024);
    stack.push_back(PointI{x, y});
    while (!stack.empty()) {
        const PointI p = stack.back();
        stack.pop_back();
        if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) continue;
        const std::size_t pi =
            static_cast<std::size_t>(p.y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(p.x);
        const std::uint8_t* c =
            bits + static_cast<std::size_t>(p.y) * rowSize + 3 * static_cast<std::size_t>(p.x);
        const int b = c[0], g = c[1], r = c[2];
        const int a = trans[pi];
        if (feather <= 0) {
            trans[pi] = 255;
            rec.bPainted = 1;
        }
        if (IsSelected(table, p.x, p.y) != 0) {
            // The one-pixel dab: the colour, and the higher of the committed opacity and the feather
            // value (without a feather that is the opacity just written, 255).
            const int e =
                feather <= 0 ? 255 : FeatherFromWindowCount(counts->Window(p.x, p.y, radius), radius);
            const int value = std::max(static_cast<int>(trans[pi]), e);
            std::uint8_t* out =
                table.pWorkBits + static_cast<std::size_t>(p.y) * rowSize + 3 * static_cast<std::size_t>(p.x);
            out[0] = cb;
            out[1] = cg;
            out[2] = cr;
            table.pWorkTrans[pi] = static_cast<std::uint8_t>(value);
            if (rec.nKind == kLayerImage) table.bPlaneChanged = 1;
            if (rec.nKind == kLayerMeasure && table.pVecTouched &&
                static_cast<std::int64_t>(pi) < table.nVecPlaneBytes)
                table.pVecTouched[pi] = value != 0 ? 1 : 0;
            rec.bPainted = 1;
        }
        PushFillNeighbours(p, w, h, visited, trans, a, r, g, b, tolerance, stack,
                           [&](int nx, int ny, int& r2, int& g2, int& b2) {
                               const std::uint8_t* c2 = bits + static_cast<std::size_t>(ny) * rowSize +
                                                        3 * static_cast<std::size_t>(nx);
                               r2 = c2[2], g2 = c2[1], b2 = c2[0];
                           });
    }
    return true;
}

void Plaxon::FloodFillLayer(int x, int y, COLORREF colour, LayerTable& table, int layer, int tolerance,
                            int feather) {
    if (layer < 0 || layer >= kMaxLayers) return;
    const LayerRecord& rec = table.rec[layer];
    if (rec.nWidth <= 0 || rec.nHeight <= 0) return;
    const std::size_t plane = static_cast<std::size_t>(rec.nWidth) * static_cast<std::size_t>(rec.nHeight);
    std::uint8_t* visited = new (std::nothrow) std::uint8_t[plane]();
    if (visited == nullptr) return;
    const QuadColor quad = ColorRefToQuad(colour);

    try {
        if (FloodFillTrueColour(x, y, quad, table, layer, tolerance, feather, visited) ||
            FloodFillOtherRows(*this, x, y, quad, table, layer, tolerance, feather, visited)) {
            delete[] visited;
            return;
        }
        FillStack stack;
        stack.reserve(1024);
        stack.push_back(PointI{x, y});  // the seed is not marked: it may come round once more
        while (!stack.empty()) {
            const PointI p = stack.back();
            stack.pop_back();
            if (!IsInsideLayer(table, layer, p.x, p.y)) continue;
            const QuadColor c = GetLayerPixelColor(table, layer, p.x, p.y);
            const int a = GetLayerTrans(table, layer, p.x, p.y);
            if (feather <= 0) SetLayerTrans(table, layer, p.x, p.y, 255);
            PaintDab(p.x, p.y, quad, 1, table, layer, 1, feather);
            for (const auto& n : kNeighbours)
                PushFillNeighbour(table, layer, p.x + n[0], p.y + n[1], stack, c, a, visited, tolerance);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory for pending positions: the fill ends where it got to.
    }
    delete[] visited;
}
