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

namespace {

// A run of pixels on one row, every one of them reached (marked visited) and not yet processed.
struct FillRun {
    int y, left, right;  // inclusive columns
};

// The true-colour rows of the fill: colour bytes (blue, green, red), opacity plane, visited marks.
struct TrueColourFillRows {
    const std::uint8_t* bits;
    const std::uint8_t* trans;
    std::uint8_t* visited;
    std::size_t rowSize;
    std::size_t width;
    int tolerance;

    std::size_t Cell(int x, int y) const {
        return static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
    }
    const std::uint8_t* Colour(int x, int y) const {
        return bits + static_cast<std::size_t>(y) * rowSize + 3 * static_cast<std::size_t>(x);
    }
    // Whether the fill goes on from (px, py) to its neighbour (nx, ny): a clear neighbour always, any
    // other while opacity and colour together differ by less than the tolerance. Both are read as they
    // are now: a reached pixel is read before it is written, and only the seed is read after.
    bool Reaches(int px, int py, int nx, int ny) const {
        const std::size_t ni = Cell(nx, ny);
        const int a2 = trans[ni];
        if (a2 == 0) return true;
        const std::uint8_t* c = Colour(px, py);
        const std::uint8_t* c2 = Colour(nx, ny);
        const int diff = std::abs(a2 - static_cast<int>(trans[Cell(px, py)])) + std::abs(c2[2] - c[2]) +
                         std::abs(c2[1] - c[1]) + std::abs(c2[0] - c[0]);
        return diff < tolerance;
    }
};

// Marks and queues the unvisited cells of row ny, columns from..to, that some pixel of the run
// (row y, columns left..right) next to them reaches; consecutive ones become one run.
inline void ReachRow(const TrueColourFillRows& rows, int y, int left, int right, int ny, int from, int to,
                     std::vector<FillRun>& runs) {
    int start = -1;
    for (int nx = from; nx <= to; ++nx) {
        const std::size_t ni = rows.Cell(nx, ny);
        bool reached = false;
        if (!rows.visited[ni]) {
            const int p0 = std::max(left, nx - 1), p1 = std::min(right, nx + 1);
            for (int px = p0; px <= p1 && !reached; ++px) reached = rows.Reaches(px, y, nx, ny);
        }
        if (reached) {
            rows.visited[ni] = 1;
            if (start < 0) start = nx;
        } else if (start >= 0) {
            runs.push_back(FillRun{ny, start, nx - 1});  // may throw std::bad_alloc: the caller ends the fill
            start = -1;
        }
    }
    if (start >= 0) runs.push_back(FillRun{ny, start, to});
}

}  // namespace

// The fill over raw rows of a true-colour layer, a run of a row at a time. A pixel is filled when a
// chain of neighbour steps that each pass the comparison leads to it from the seed, and every pixel's
// comparisons read it before it is written, so the filled set and the bytes written do not depend on
// the order pixels are taken in: the same as the accessor form below, with the rows read in order. The
// seed alone is not marked visited when it is taken (as in the accessor form): a neighbour may reach it
// again through the values just written, and the fill goes on from it once more.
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
    std::uint8_t* trans = rec.pTrans;
    const std::int64_t radius = std::min<std::int64_t>(feather, kMaxFeatherWindow);
    std::unique_ptr<MaskCounts> counts;
    if (feather > 0) counts = std::make_unique<MaskCounts>(table);
    const std::uint8_t cb = static_cast<std::uint8_t>(QuadBlue(quad)),
                       cg = static_cast<std::uint8_t>(QuadGreen(quad)),
                       cr = static_cast<std::uint8_t>(QuadRed(quad));
    const TrueColourFillRows rows{rec.pBits, trans, visited, rowSize, static_cast<std::size_t>(w), tolerance};
    const bool measure = rec.nKind == kLayerMeasure && table.pVecTouched;
    // The writes of one taken pixel: the opacity, then the one-pixel dab when it is selected.
    auto write = [&](int px, int py) {
        const std::size_t pi = rows.Cell(px, py);
        if (feather <= 0) {
            // Stored only where it changes: an opaque plane whose pages are shared views of one value
            // (an opened picture's) keeps them.
            if (trans[pi] != 255) trans[pi] = 255;
            rec.bPainted = 1;
        }
        if (IsSelected(table, px, py) == 0) return;
        // The colour, and the higher of the committed opacity and the feather value (without a feather
        // that is the opacity just written, 255).
        const int e = feather <= 0 ? 255 : FeatherFromWindowCount(counts->Window(px, py, radius), radius);
        const int value = std::max(static_cast<int>(trans[pi]), e);
        std::uint8_t* out =
            table.pWorkBits + static_cast<std::size_t>(py) * rowSize + 3 * static_cast<std::size_t>(px);
        out[0] = cb;
        out[1] = cg;
        out[2] = cr;
        if (table.pWorkTrans[pi] != value) table.pWorkTrans[pi] = static_cast<std::uint8_t>(value);
        if (rec.nKind == kLayerImage) table.bPlaneChanged = 1;
        if (measure && static_cast<std::int64_t>(pi) < table.nVecPlaneBytes)
            table.pVecTouched[pi] = value != 0 ? 1 : 0;
        rec.bPainted = 1;
    };

    if (x < 0 || y < 0 || x >= w || y >= h) return true;
    std::vector<FillRun> runs;
    runs.reserve(1024);
    // The seed alone: its neighbours on the three rows, then its writes.
    for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny) {
        const int from = std::max(0, x - 1), to = std::min(w - 1, x + 1);
        for (int nx = from; nx <= to; ++nx) {
            if ((nx == x && ny == y) || visited[rows.Cell(nx, ny)] || !rows.Reaches(x, y, nx, ny)) continue;
            visited[rows.Cell(nx, ny)] = 1;
            runs.push_back(FillRun{ny, nx, nx});
        }
    }
    write(x, y);
    while (!runs.empty()) {
        FillRun run = runs.back();
        runs.pop_back();
        const int ry = run.y;
        // Widen the run along its row while its end reaches the next cell.
        while (run.left > 0 && !visited[rows.Cell(run.left - 1, ry)] &&
               rows.Reaches(run.left, ry, run.left - 1, ry)) {
            --run.left;
            visited[rows.Cell(run.left, ry)] = 1;
        }
        while (run.right < w - 1 && !visited[rows.Cell(run.right + 1, ry)] &&
               rows.Reaches(run.right, ry, run.right + 1, ry)) {
            ++run.right;
            visited[rows.Cell(run.right, ry)] = 1;
        }
        const int from = std::max(0, run.left - 1), to = std::min(w - 1, run.right + 1);
        if (ry > 0) ReachRow(rows, ry, run.left, run.right, ry - 1, from, to, runs);
        if (ry < h - 1) ReachRow(rows, ry, run.left, run.right, ry + 1, from, to, runs);
        for (int px = run.left; px <= run.right; ++px) write(px, ry);
    }
    return true;
}

void Plaxon::FloodFillLayer(int x, int y, COLORREF colour, LayerTable& table, int layer, int tolerance,
                            int feather) {
    if (layer < 0 || layer >= kMaxLayers) return;
    const LayerRecord& rec = table.rec[layer];
    if (rec.nWidth <= 0 || rec.nHeight <= 0) return;
    const std::size_t plane = static_cast<std::size_t>(rec.nWidth) * static_cast<std::size_t>(rec.nHeight);
    // Zeroed pages that take no memory until marked: a small region touches only its own.
    auto* visited = static_cast<std::uint8_t*>(std::calloc(plane, 1));
    if (visited == nullptr) return;
    const QuadColor quad = ColorRefToQuad(colour);

    try {
        if (FloodFillTrueColour(x, y, quad, table, layer, tolerance, feather, visited) ||
            FloodFillOtherRows(*this, x, y, quad, table, layer, tolerance, feather, visited)) {
            std::free(visited);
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
    std::free(visited);
}
