// Free-transform warp: a layer mapped onto a quadrilateral through a mesh of bilinear-patch points.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/filter_common.h"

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

bool Intersect(Vec p1, Vec p2, Vec p3, Vec p4, Vec& out) {
    const double d = (p1.x - p2.x) * (p3.y - p4.y) - (p1.y - p2.y) * (p3.x - p4.x);
    if (std::fabs(d) < 1e-9) return false;
    const double a = p1.x * p2.y - p1.y * p2.x, b = p3.x * p4.y - p3.y * p4.x;
    out = Vec{(a * (p3.x - p4.x) - (p1.x - p2.x) * b) / d, (a * (p3.y - p4.y) - (p1.y - p2.y) * b) / d};
    return true;
}

std::int64_t Cross(PointI o, PointI a, PointI b) {
    return static_cast<std::int64_t>(a.x - o.x) * (b.y - o.y) -
           static_cast<std::int64_t>(a.y - o.y) * (b.x - o.x);
}

}  // namespace

bool Plaxon::BuildWarpMesh(const PointI quad[4], int width, int height, std::vector<PointI>& mesh) {
    if (width < 1 || height < 1) return false;
    const std::int64_t count =
        (static_cast<std::int64_t>(width) + 1) * (static_cast<std::int64_t>(height) + 1);
    if (count > kMaxBufferBytes / static_cast<std::int64_t>(sizeof(PointI))) return false;
    try {
        mesh.assign(static_cast<std::size_t>(count), PointI{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int j = 0; j <= height; ++j) {
        const double v = static_cast<double>(j) / height;
        Vec left, right;
        if (!AlongEdge(quad[0], quad[3], v, left) || !AlongEdge(quad[1], quad[2], v, right)) return false;
        for (int i = 0; i <= width; ++i) {
            const double u = static_cast<double>(i) / width;
            Vec top, bottom, p;
            if (!AlongEdge(quad[0], quad[1], u, top) || !AlongEdge(quad[3], quad[2], u, bottom)) return false;
            if (!Intersect(top, bottom, left, right, p)) return false;
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e9 || std::fabs(p.y) > 1e9)
                return false;
            mesh[static_cast<std::size_t>(j) * (width + 1) + i] =
                PointI{static_cast<int>(p.x), static_cast<int>(p.y)};
        }
    }
    return true;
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
    if (pts.size() < 3) return;
    const PointI o = pts[0];
    // Insertion by the sign of the cross product around the first point.
    for (std::size_t i = 2; i < pts.size(); ++i) {
        const PointI p = pts[i];
        std::size_t j = i;
        while (j > 1 && Cross(o, pts[j - 1], p) < 0) {
            pts[j] = pts[j - 1];
            --j;
        }
        pts[j] = p;
    }
}

int Plaxon::CellCoverage(const PointI cell[4]) {
    std::vector<PointI> pts;
    pts.reserve(24);
    auto add = [&](PointI p) {
        if (std::find(pts.begin(), pts.end(), p) == pts.end()) pts.push_back(p);
    };
    auto inUnit = [](PointI p) { return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1; };
    for (int k = 0; k < 4; ++k)
        if (inUnit(cell[k])) add(cell[k]);
    static constexpr PointI kSquare[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const PointI& q : kSquare)
        if (PointInQuad(cell, q)) add(q);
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
    if (pts.size() < 3) return 0;
    SortAroundFirstPoint(pts);
    std::int64_t twice = 0;
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) twice += Cross(pts[0], pts[i], pts[i + 1]);
    return static_cast<int>(std::min<std::int64_t>(std::llabs(twice) * 2, 4));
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
    struct Acc {
        std::int64_t r = 0, g = 0, b = 0, weight = 0, alpha = 0;
    };
    std::vector<Acc> acc;
    try {
        acc.resize(static_cast<std::size_t>(region));
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto meshAt = [&](int col, int row) { return mesh[static_cast<std::size_t>(row) * (w + 1) + col]; };
    for (int i = 0; i < h; ++i) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(i) * 100 / h));
        const int sy = h - 1 - i;  // mesh rows run from the top of the picture
        for (int j = 0; j < w; ++j) {
            const int t = GetLayerTrans(source, layer, j, sy);
            if (t == 0) continue;
            const QuadColor c = GetLayerPixelColor(source, layer, j, sy);
            const PointI cell[4] = {meshAt(j, i), meshAt(j + 1, i), meshAt(j + 1, i + 1), meshAt(j, i + 1)};
            const int x0 = std::max(0, std::min({cell[0].x, cell[1].x, cell[2].x, cell[3].x}) - 1);
            const int y0 = std::max(0, std::min({cell[0].y, cell[1].y, cell[2].y, cell[3].y}) - 1);
            const int x1 = std::min(targetWidth - 1, std::max({cell[0].x, cell[1].x, cell[2].x, cell[3].x}));
            const int y1 = std::min(targetHeight - 1, std::max({cell[0].y, cell[1].y, cell[2].y, cell[3].y}));
            for (int k = y0; k <= y1; ++k)
                for (int l = x0; l <= x1; ++l) {
                    int m = 1;
                    if (coverage) {
                        const PointI rel[4] = {{cell[0].x - l, cell[0].y - k},
                                               {cell[1].x - l, cell[1].y - k},
                                               {cell[2].x - l, cell[2].y - k},
                                               {cell[3].x - l, cell[3].y - k}};
                        m = CellCoverage(rel);
                    }
                    if (m <= 0) continue;
                    static constexpr float kShare[5] = {0.0f, 1.0f, 0.5f, 0.33f, 0.25f};
                    Acc& a = acc[static_cast<std::size_t>(k) * targetWidth + l];
                    a.r += static_cast<std::int64_t>(QuadRed(c)) * m;
                    a.g += static_cast<std::int64_t>(QuadGreen(c)) * m;
                    a.b += static_cast<std::int64_t>(QuadBlue(c)) * m;
                    a.weight += m;
                    a.alpha += static_cast<int>(static_cast<float>(t) * kShare[std::min(m, 4)]);
                }
        }
    }
    const int layerHeight = target.rec[layer].nHeight;
    for (int col = 0; col < targetWidth; ++col) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(col) * 100 / targetWidth));
        for (int row = 0; row < targetHeight; ++row) {
            const Acc& a = acc[static_cast<std::size_t>(row) * targetWidth + col];
            const int alpha = a.alpha > 20 ? static_cast<int>(std::min<std::int64_t>(255, 10 * a.alpha))
                                           : static_cast<int>(a.alpha);
            QuadColor c = 0;
            if (a.weight > 0)
                c = MakeQuad(Clamp255(static_cast<int>(a.b / a.weight)),
                             Clamp255(static_cast<int>(a.g / a.weight)),
                             Clamp255(static_cast<int>(a.r / a.weight)));
            const int px = offsetX + col, py = layerHeight - 1 - (offsetY + row);
            PaintDab(px, py, c, 1, target, layer, false, 0);
            SetWorkTrans(target, layer, px, py, alpha, true);
        }
    }
    if (coverage) PostProgress(*this, 0);
    return true;
}
