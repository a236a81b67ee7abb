// Free-transform warp: a layer mapped onto a quadrilateral through a mesh of bilinear-patch points.
//
// Every source cell adds its colour, weight and alpha share to the accumulators of the target pixels
// under its box; the sums are integers, so the order in which cells arrive does not change them. The
// driver therefore splits the target into bands of rows, each band gathering every cell that reaches
// it, and runs the bands over cores.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/filter_common.h"
#include "engine/layer_rows.h"

using namespace filters;

void Plaxon::WarpBounds(PointI quad[4], int& width, int& height, int& minX, int& minY) {
    minX = std::min({quad[0].x, quad[1].x, quad[2].x, quad[3].x});
    minY = std::min({quad[0].y, quad[1].y, quad[2].y, quad[3].y});
    std::int64_t dx = 0, dy = 0;
    for (int k = 0; k < 4; ++k) {
        dx = std::max<std::int64_t>(dx, static_cast<std::int64_t>(quad[k].x) - minX);
        dy = std::max<std::int64_t>(dy, static_cast<std::int64_t>(quad[k].y) - minY);
        quad[k].x -= minX;
        quad[k].y -= minY;
    }
    // Integer differences are already whole: rounding up leaves them as they are.
    width = static_cast<int>(std::min<std::int64_t>(dx, 0x7FFFFFFF));
    height = static_cast<int>(std::min<std::int64_t>(dy, 0x7FFFFFFF));
}

namespace {

struct Vec {
    double x, y;
};

// The point at fraction t along the edge from a to b, from the edge's length and unit direction.
bool AlongEdge(PointI a, PointI b, double t, Vec& out) {
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double len = std::sqrt(ex * ex + ey * ey);
    if (len == 0.0) return false;
    out = Vec{a.x + ex / len * (t * len), a.y + ey / len * (t * len)};
    return true;
}

std::int64_t Cross(PointI o, PointI a, PointI b) {
    return static_cast<std::int64_t>(a.x - o.x) * (b.y - o.y) -
           static_cast<std::int64_t>(a.y - o.y) * (b.x - o.x);
}

// Insertion by the sign of the cross product around the first point.
void SortAround(PointI* pts, std::size_t n) {
    if (n < 3) return;
    const PointI o = pts[0];
    for (std::size_t i = 2; i < n; ++i) {
        const PointI p = pts[i];
        std::size_t j = i;
        while (j > 1 && Cross(o, pts[j - 1], p) < 0) {
            pts[j] = pts[j - 1];
            --j;
        }
        pts[j] = p;
    }
}

// The coverage of the unit square by a cell (corners relative to the square), 0 to 4; the points of the
// overlap polygon (at most 4 corners, 4 square corners and 16 edge crossings) stay on the stack.
int CoverageOf(const PointI cell[4]) {
    PointI pts[24];
    std::size_t n = 0;
    auto add = [&](PointI p) {
        if (std::find(pts, pts + n, p) == pts + n) pts[n++] = p;
    };
    auto inUnit = [](PointI p) { return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1; };
    for (int k = 0; k < 4; ++k)
        if (inUnit(cell[k])) add(cell[k]);
    static constexpr PointI kSquare[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const PointI& q : kSquare)
        if (Plaxon::PointInQuad(cell, q)) add(q);
    for (int k = 0; k < 4; ++k) {
        const PointI a = cell[k], b = cell[(k + 1) % 4];
        // Crossings with x = 0 and x = 1, taken only where the line passes inside the edge and the square;
        // an edge parallel to the line has none.
        for (int line = 0; line <= 1; ++line) {
            if (a.x != b.x && std::min(a.x, b.x) <= line && line <= std::max(a.x, b.x)) {
                const std::int64_t y =
                    a.y + static_cast<std::int64_t>(line - a.x) * (b.y - a.y) / (b.x - a.x);
                if (y >= 0 && y <= 1) add(PointI{line, static_cast<int>(y)});
            }
            if (a.y != b.y && std::min(a.y, b.y) <= line && line <= std::max(a.y, b.y)) {
                const std::int64_t x =
                    a.x + static_cast<std::int64_t>(line - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x >= 0 && x <= 1) add(PointI{static_cast<int>(x), line});
            }
        }
    }
    if (n < 3) return 0;
    SortAround(pts, n);
    std::int64_t twice = 0;
    for (std::size_t i = 1; i + 1 < n; ++i) twice += Cross(pts[0], pts[i], pts[i + 1]);
    return static_cast<int>(std::min<std::int64_t>(std::llabs(twice) * 2, 4));
}

// ---- the accumulators and the row kernels ---------------------------------------------------------------

// The sums of one target pixel. A band whose cells cannot carry a sum past 32 bits uses the narrow form
// (half the memory to walk); the values are the same.
template <class T>
struct AccT {
    T r, g, b, weight, alpha;
};
using Acc = AccT<std::int64_t>;
using NarrowAcc = AccT<std::int32_t>;
// Each cell adds at most 4 x 255 to a sum of a pixel once.
constexpr std::int64_t kNarrowCells = 0x7FFFFFFF / (4 * 255);

// One source row as blue, green, red bytes and transparencies, mesh rows `top` (above it) and `bottom`.
// Cells are looked at in chunks of kChunk columns whose reach (the target rows their boxes can touch,
// reachTop[c] to reachBottom[c]) is known: a band skips the chunks that cannot reach it.
constexpr int kChunk = 32;
struct SourceRow {
    const std::uint8_t* bgr;
    const std::uint8_t* trans;
    const PointI* top;
    const PointI* bottom;
    const int* reachTop;
    const int* reachBottom;
};

// The target band: rows k0..k1 of a targetWidth x targetHeight region, accumulators of row k0 first.
template <class A>
struct Band {
    int k0, k1;
    int width, height;
    A* acc;
};

// Adds every cell of the source row that reaches the band to the band's accumulators.
template <class A>
inline void AccumulateRow(const SourceRow& s, int w, const Band<A>& band, bool coverage) {
    static constexpr float kShare[5] = {0.0f, 1.0f, 0.5f, 0.33f, 0.25f};
    for (int c0 = 0, chunk = 0; c0 < w; c0 += kChunk, ++chunk) {
        if (s.reachTop[chunk] > band.k1 || s.reachBottom[chunk] < band.k0) continue;
        const int c1 = std::min(w, c0 + kChunk);
        for (int j = c0; j < c1; ++j) {
            const int t = s.trans[j];
            if (t == 0) continue;
            const PointI cell[4] = {s.top[j], s.top[j + 1], s.bottom[j + 1], s.bottom[j]};
            const int y0 = std::max({0, std::min({cell[0].y, cell[1].y, cell[2].y, cell[3].y}) - 1, band.k0});
            const int y1 =
                std::min({band.height - 1, std::max({cell[0].y, cell[1].y, cell[2].y, cell[3].y}), band.k1});
            if (y0 > y1) continue;
            const int x0 = std::max(0, std::min({cell[0].x, cell[1].x, cell[2].x, cell[3].x}) - 1);
            const int x1 = std::min(band.width - 1, std::max({cell[0].x, cell[1].x, cell[2].x, cell[3].x}));
            const std::uint8_t* c = s.bgr + 3 * static_cast<std::size_t>(j);
            using T = decltype(A::r);
            const T cb = c[0], cg = c[1], cr = c[2];
            for (int k = y0; k <= y1; ++k) {
                A* row = band.acc + static_cast<std::size_t>(k - band.k0) * band.width;
                for (int l = x0; l <= x1; ++l) {
                    int m = 1;
                    if (coverage) {
                        const PointI rel[4] = {{cell[0].x - l, cell[0].y - k},
                                               {cell[1].x - l, cell[1].y - k},
                                               {cell[2].x - l, cell[2].y - k},
                                               {cell[3].x - l, cell[3].y - k}};
                        m = CoverageOf(rel);
                        if (m <= 0) continue;
                    }
                    A& a = row[l];
                    a.r += cr * m;
                    a.g += cg * m;
                    a.b += cb * m;
                    a.weight += m;
                    a.alpha += static_cast<int>(static_cast<float>(t) * kShare[std::min(m, 4)]);
                }
            }
        }
    }
}

// The alpha and colour a target pixel gets from its sums.
template <class A>
inline int AccAlpha(const A& a) {
    return a.alpha > 20
               ? static_cast<int>(std::min<std::int64_t>(255, 10 * static_cast<std::int64_t>(a.alpha)))
               : static_cast<int>(a.alpha);
}
template <class A>
inline QuadColor AccColour(const A& a) {
    if (a.weight <= 0) return 0;
    return MakeQuad(Clamp255(static_cast<int>(a.b / a.weight)), Clamp255(static_cast<int>(a.g / a.weight)),
                    Clamp255(static_cast<int>(a.r / a.weight)));
}

// Raw rows of a target the kernel writes directly: a complete true-colour layer other than text whose
// work image holds it. The writes are the square dab of size 1 without the selection (colour always)
// followed by the selected-only work transparency, as the per-pixel writers do.
struct TargetRows {
    LayerTable* table = nullptr;
    LayerRecord* rec = nullptr;
    bool measure = false;
    bool image = false;

    static bool Make(LayerTable& t, int layer, TargetRows& out) {
        LayerRecord& r = t.rec[layer];
        if (r.nKind == kLayerText || t.nPalColors != 0 || !t.pWorkBits || !t.pWorkTrans) return false;
        if (r.nWidth <= 0 || r.nHeight <= 0 || r.nRowSize < 3 * static_cast<std::int64_t>(r.nWidth))
            return false;
        if (static_cast<std::int64_t>(r.nRowSize) * r.nHeight > r.nBitsSize || r.nBitsSize > t.nWorkSize)
            return false;
        if (static_cast<std::int64_t>(r.nWidth) * r.nHeight > r.nPlaneSize) return false;
        out.table = &t;
        out.rec = &r;
        out.measure = r.nKind == kLayerMeasure && t.pVecTouched;
        out.image = r.nKind == kLayerImage;
        return true;
    }
};

// Writes one band row into target row py, columns offsetX + 0..width-1; true when a selected pixel's
// transparency was written.
template <class A>
inline bool WriteRow(const TargetRows& t, const A* acc, int width, std::int64_t offsetX, int py) {
    const LayerRecord& r = *t.rec;
    const LayerTable& table = *t.table;
    const std::int64_t from = std::max<std::int64_t>(0, offsetX);
    const std::int64_t to = std::min<std::int64_t>(r.nWidth, offsetX + width);
    if (from >= to) return false;
    std::uint8_t* bits = table.pWorkBits + static_cast<std::size_t>(py) * r.nRowSize;
    const std::size_t planeRow = static_cast<std::size_t>(py) * static_cast<std::size_t>(r.nWidth);
    std::uint8_t* trans = table.pWorkTrans + planeRow;
    const std::uint8_t* sel = nullptr;
    std::int64_t selTo = 0;
    if (table.pSelMask && py < table.nSelH && table.nSelW > 0) {
        sel = table.pSelMask + static_cast<std::size_t>(py) * static_cast<std::size_t>(table.nSelW);
        selTo = std::min<std::int64_t>(to, table.nSelW);
    }
    std::uint8_t* touched = t.measure ? table.pVecTouched : nullptr;
    bool wrote = false;
    for (std::int64_t px = from; px < to; ++px) {
        const A& a = acc[px - offsetX];
        const QuadColor c = AccColour(a);
        std::uint8_t* p = bits + 3 * static_cast<std::size_t>(px);
        p[0] = static_cast<std::uint8_t>(QuadBlue(c));
        p[1] = static_cast<std::uint8_t>(QuadGreen(c));
        p[2] = static_cast<std::uint8_t>(QuadRed(c));
        if (!sel || px >= selTo || sel[px] == 0) continue;
        const int alpha = AccAlpha(a);
        trans[px] = static_cast<std::uint8_t>(alpha);
        const std::int64_t i = static_cast<std::int64_t>(planeRow) + px;
        if (touched && i < table.nVecPlaneBytes) touched[i] = alpha != 0 ? 1 : 0;
        wrote = true;
    }
    return wrote;
}

// Rows of target bands processed between two progress reports.
constexpr int kBandRows = 32;
constexpr int kBandsPerReport = 16;

}  // namespace

bool Plaxon::BuildWarpMesh(const PointI quad[4], int width, int height, std::vector<PointI>& mesh) {
    if (width < 1 || height < 1) return false;
    const std::int64_t count =
        (static_cast<std::int64_t>(width) + 1) * (static_cast<std::int64_t>(height) + 1);
    if (count > kMaxBufferBytes / static_cast<std::int64_t>(sizeof(PointI))) return false;
    // The top and bottom edge points depend on the column alone, the side points on the row alone, and
    // so do the terms of the crossing each contributes.
    struct Line {
        double dx, dy, cross;
    };
    std::vector<Line> columns;
    try {
        mesh.assign(static_cast<std::size_t>(count), PointI{});
        columns.resize(static_cast<std::size_t>(width) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto line = [](Vec p, Vec q) { return Line{p.x - q.x, p.y - q.y, p.x * q.y - p.y * q.x}; };
    for (int i = 0; i <= width; ++i) {
        const double u = static_cast<double>(i) / width;
        Vec top, bottom;
        if (!AlongEdge(quad[0], quad[1], u, top) || !AlongEdge(quad[3], quad[2], u, bottom)) return false;
        columns[static_cast<std::size_t>(i)] = line(top, bottom);
    }
    bool ok = true;
#pragma omp parallel for schedule(static) if (count >= 65536)
    for (int j = 0; j <= height; ++j) {
        const double v = static_cast<double>(j) / height;
        Vec left, right;
        if (!AlongEdge(quad[0], quad[3], v, left) || !AlongEdge(quad[1], quad[2], v, right)) {
#pragma omp atomic write
            ok = false;
            continue;
        }
        const Line r = line(left, right);
        PointI* row = mesh.data() + static_cast<std::size_t>(j) * (static_cast<std::size_t>(width) + 1);
        for (int i = 0; i <= width; ++i) {
            // The crossing of the column's line (top to bottom) with the row's (left to right).
            const Line& c = columns[static_cast<std::size_t>(i)];
            const double d = c.dx * r.dy - c.dy * r.dx;
            if (std::fabs(d) < 1e-9) {
#pragma omp atomic write
                ok = false;
                break;
            }
            const double px = (c.cross * r.dx - c.dx * r.cross) / d,
                         py = (c.cross * r.dy - c.dy * r.cross) / d;
            if (!std::isfinite(px) || !std::isfinite(py) || std::fabs(px) > 1e9 || std::fabs(py) > 1e9) {
#pragma omp atomic write
                ok = false;
                break;
            }
            row[i] = PointI{static_cast<int>(px), static_cast<int>(py)};
        }
    }
    return ok;
}

bool Plaxon::PointInQuad(const PointI cell[4], PointI p) {
    int sign = 0;
    for (int k = 0; k < 4; ++k) {
        const std::int64_t c = Cross(cell[k], cell[(k + 1) % 4], p);
        if (c == 0) continue;
        const int s = c > 0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    return true;
}

void Plaxon::SortAroundFirstPoint(std::vector<PointI>& pts) {
    SortAround(pts.data(), pts.size());
}

int Plaxon::CellCoverage(const PointI cell[4]) {
    return CoverageOf(cell);
}

bool Plaxon::WarpLayerToQuad(int offsetX, int offsetY, int targetWidth, int targetHeight,
                             const PointI quad[4], const LayerTable& source, LayerTable& target, int layer,
                             bool coverage) {
    if (layer < 0 || layer >= kMaxLayers || targetWidth < 1 || targetHeight < 1) return false;
    const LayerRecord& src = source.rec[layer];
    const int w = src.nWidth, h = src.nHeight;
    if (w < 1 || h < 1) return false;
    std::vector<PointI> mesh;
    if (!BuildWarpMesh(quad, w, h, mesh)) return false;
    const std::int64_t region = static_cast<std::int64_t>(targetWidth) * targetHeight;
    if (region > kMaxBufferBytes / 40) return false;

    // The target rows each chunk of each source row can reach (mesh rows run from the top of the picture),
    // and each whole row.
    const std::size_t stride = static_cast<std::size_t>(w) + 1;
    const std::size_t chunks = (static_cast<std::size_t>(w) + kChunk - 1) / kChunk;
    std::vector<int> chunkTop, chunkBottom, rowTop, rowBottom;
    try {
        chunkTop.resize(chunks * static_cast<std::size_t>(h));
        chunkBottom.resize(chunks * static_cast<std::size_t>(h));
        rowTop.resize(static_cast<std::size_t>(h));
        rowBottom.resize(static_cast<std::size_t>(h));
    } catch (const std::bad_alloc&) {
        return false;
    }
#pragma omp parallel for schedule(static) if (region >= 65536)
    for (int i = 0; i < h; ++i) {
        const PointI* a = mesh.data() + static_cast<std::size_t>(i) * stride;
        int rowLo = a[0].y, rowHi = a[0].y;
        for (std::size_t c = 0; c < chunks; ++c) {
            const std::size_t j0 = c * kChunk,
                              j1 = std::min<std::size_t>(j0 + kChunk, static_cast<std::size_t>(w));
            int lo = a[j0].y, hi = a[j0].y;
            for (std::size_t j = j0; j <= j1; ++j) {
                lo = std::min({lo, a[j].y, a[j + stride].y});
                hi = std::max({hi, a[j].y, a[j + stride].y});
            }
            chunkTop[static_cast<std::size_t>(i) * chunks + c] = lo - 1;
            chunkBottom[static_cast<std::size_t>(i) * chunks + c] = hi;
            rowLo = std::min(rowLo, lo), rowHi = std::max(rowHi, hi);
        }
        rowTop[static_cast<std::size_t>(i)] = rowLo - 1;
        rowBottom[static_cast<std::size_t>(i)] = rowHi;
    }
    // Source rows in the raw form a true-colour layer other than text has; any other layer is read
    // through the accessors into a row of the same form.
    const bool rawSource = src.nKind != kLayerText && source.nPalColors == 0 && src.pBits && src.pTrans &&
                           src.nRowSize >= 3 * static_cast<std::int64_t>(w) &&
                           static_cast<std::int64_t>(src.nRowSize) * h <= src.nBitsSize &&
                           static_cast<std::int64_t>(w) * h <= src.nPlaneSize;
    // Other layers whose rows pass the checks are read a row at a time into that form; a damaged record
    // goes through the accessors.
    const auto rows = std::make_unique<layer_rows::SourceRows>();
    const bool directSource = !rawSource && rows->Init(*this, source, layer);
    TargetRows raw;
    const bool rawTarget = TargetRows::Make(target, layer, raw);
    LayerRecord& dst = target.rec[layer];
    const int layerHeight = dst.nHeight;
    const int bands = (targetHeight + kBandRows - 1) / kBandRows;
    // Only the raw writers may run beside each other: the per-pixel ones set the record's flags.
    const bool parallel = rawTarget && region >= 65536;

    // Everything is allocated before the first pixel is written: a refusal paints nothing.
    const int slots = std::min(bands, kBandsPerReport);
    const std::size_t bandCells = static_cast<std::size_t>(kBandRows) * static_cast<std::size_t>(targetWidth);
    std::unique_ptr<std::byte[]> acc(
        new (std::nothrow) std::byte[static_cast<std::size_t>(slots) * bandCells * sizeof(Acc)]);
    if (!acc) return false;
    std::vector<std::uint8_t> rowBgr, rowTrans;
    try {
        if (!rawSource) {
            rowBgr.resize(static_cast<std::size_t>(slots) * 3 * static_cast<std::size_t>(w));
            rowTrans.resize(static_cast<std::size_t>(slots) * static_cast<std::size_t>(w));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    bool planeChanged = false;
    for (int first = 0; first < bands; first += kBandsPerReport) {
        // Between two groups of bands the user may stop the warp: the target is left half written.
        if (StopAsked(*this)) return false;
        PostProgress(*this,
                     static_cast<int>(static_cast<std::int64_t>(first) * kBandRows * 100 / targetHeight));
        const int last = std::min(bands, first + kBandsPerReport);
#pragma omp parallel for schedule(dynamic) reduction(|| : planeChanged) if (parallel)
        for (int b = first; b < last; ++b) {
            const std::size_t slot = static_cast<std::size_t>(b - first);
            const int k0 = b * kBandRows, k1 = std::min(targetHeight, k0 + kBandRows) - 1;
            // The sums start in the band's slot of the storage, cleared on the core that runs the band.
            std::byte* storage = acc.get() + slot * bandCells * sizeof(Acc);
            std::int64_t cells = 0;
            for (int i = 0; i < h; ++i)
                if (rowTop[static_cast<std::size_t>(i)] <= k1 && rowBottom[static_cast<std::size_t>(i)] >= k0)
                    cells += w;
            bool changed = false;
            const auto run = [&](auto zero) {
                using A = decltype(zero);
                A* bandAcc = reinterpret_cast<A*>(storage);
                std::uninitialized_fill_n(bandAcc, static_cast<std::size_t>(k1 - k0 + 1) * targetWidth, zero);
                bandAcc = std::launder(bandAcc);
                const Band<A> band{k0, k1, targetWidth, targetHeight, bandAcc};
                for (int i = 0; i < h; ++i) {
                    if (rowTop[static_cast<std::size_t>(i)] > k1 ||
                        rowBottom[static_cast<std::size_t>(i)] < k0)
                        continue;
                    const int sy = h - 1 - i;
                    SourceRow s{};
                    s.top = mesh.data() + static_cast<std::size_t>(i) * stride;
                    s.bottom = s.top + stride;
                    s.reachTop = chunkTop.data() + static_cast<std::size_t>(i) * chunks;
                    s.reachBottom = chunkBottom.data() + static_cast<std::size_t>(i) * chunks;
                    if (rawSource) {
                        s.bgr = src.pBits + static_cast<std::size_t>(sy) * src.nRowSize;
                        s.trans = src.pTrans + static_cast<std::size_t>(sy) * static_cast<std::size_t>(w);
                    } else {
                        std::uint8_t* bgr = rowBgr.data() + slot * 3 * static_cast<std::size_t>(w);
                        std::uint8_t* trans = rowTrans.data() + slot * static_cast<std::size_t>(w);
                        const std::uint8_t* sourceRow = directSource ? rows->Row(sy) : nullptr;
                        if (directSource) std::memcpy(trans, rows->TransRow(sy), static_cast<std::size_t>(w));
                        for (int j = 0; j < w; ++j) {
                            if (!directSource)
                                trans[j] = static_cast<std::uint8_t>(GetLayerTrans(source, layer, j, sy));
                            const QuadColor c = directSource ? rows->At(sourceRow, j)
                                                             : GetLayerPixelColor(source, layer, j, sy);
                            std::uint8_t* p = bgr + 3 * static_cast<std::size_t>(j);
                            p[0] = static_cast<std::uint8_t>(QuadBlue(c));
                            p[1] = static_cast<std::uint8_t>(QuadGreen(c));
                            p[2] = static_cast<std::uint8_t>(QuadRed(c));
                        }
                        s.bgr = bgr;
                        s.trans = trans;
                    }
                    AccumulateRow(s, w, band, coverage);
                }
                for (int k = k0; k <= k1; ++k) {
                    const A* row = bandAcc + static_cast<std::size_t>(k - k0) * targetWidth;
                    const std::int64_t py = static_cast<std::int64_t>(layerHeight) - 1 - offsetY - k;
                    if (rawTarget) {
                        if (py >= 0 && py < layerHeight &&
                            WriteRow(raw, row, targetWidth, offsetX, static_cast<int>(py)))
                            changed = true;
                        continue;
                    }
                    for (int col = 0; col < targetWidth; ++col) {
                        const A& a = row[col];
                        const int px = offsetX + col, y = static_cast<int>(py);
                        PaintDab(px, y, AccColour(a), 1, target, layer, false, 0);
                        SetWorkTrans(target, layer, px, y, AccAlpha(a), true);
                    }
                }
            };
            if (cells <= kNarrowCells)
                run(NarrowAcc{0, 0, 0, 0, 0});
            else
                run(Acc{0, 0, 0, 0, 0});
            if (changed) planeChanged = true;
        }
    }
    if (rawTarget) {
        // What the per-pixel writers record: painted once a pixel inside was written, the plane changed
        // once a selected one's transparency was.
        const std::int64_t rowsFrom =
            std::max<std::int64_t>(0, static_cast<std::int64_t>(layerHeight) - offsetY - targetHeight);
        const std::int64_t rowsTo =
            std::min<std::int64_t>(layerHeight, static_cast<std::int64_t>(layerHeight) - offsetY);
        const bool inside =
            rowsFrom < rowsTo &&
            std::max<std::int64_t>(0, offsetX) <
                std::min<std::int64_t>(dst.nWidth, static_cast<std::int64_t>(offsetX) + targetWidth);
        if (inside) dst.bPainted = 1;
        if (planeChanged && raw.image) target.bPlaneChanged = 1;
    }
    if (coverage) PostProgress(*this, 0);
    return true;
}
