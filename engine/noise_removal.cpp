// Noise removal: uniform-window fill, then repair of isolated pixels.
#include <new>
#include <vector>

#include "engine/colour_plane.h"
#include "engine/filter_common.h"

using namespace filters;

bool Plaxon::FilterRemoveNoise(LayerTable& table, int layer, int n, int d) {
    FillUniformWindows(table, layer, n, d);
    RepairIsolatedPixels(table, layer);
    return true;
}

namespace {

// Window sizes up to this are found over all cores first, one bit per size.
constexpr int kMostPrecomputed = 15;

// Pixels on the border of the k x k window at (x, y), counted with repeats, within 50 of c0.
int BorderMatches(const LayerColourPlane& plane, int x, int y, int k, QuadColor c0) {
    int matches = 0;
    for (int t = 0; t < k; ++t) {
        if (ChannelDistance(plane.Get(x, y + t), c0) <= 50) ++matches;
        if (ChannelDistance(plane.Get(x + k - 1, y + t), c0) <= 50) ++matches;
        if (ChannelDistance(plane.Get(x + t, y), c0) <= 50) ++matches;
        if (ChannelDistance(plane.Get(x + t, y + k - 1), c0) <= 50) ++matches;
    }
    return matches;
}

// Which window sizes k (bit k, n down to 2, n at most kMostPrecomputed) are uniform at (x, y): the
// matches summed over the sizes tried so far equal the size's target. Reads only the committed colours,
// so pixels do not depend on each other.
std::uint16_t UniformWindows(const LayerColourPlane& plane, int x, int y, int n, int d) {
    const QuadColor c0 = plane.Get(x, y);
    std::uint16_t found = 0;
    int matches = 0;
    std::int64_t target = static_cast<std::int64_t>(n) * d;
    for (int k = n; k >= 2; --k, target -= d) {
        if (x + k - 1 >= plane.width || y + k - 1 >= plane.height) continue;
        matches += BorderMatches(plane, x, y, k, c0);
        if (matches == target) found = static_cast<std::uint16_t>(found | (1u << k));
    }
    return found;
}

}  // namespace

bool Plaxon::FillUniformWindows(LayerTable& table, int layer, int n, int d) {
    if (!ValidLayer(table, layer)) return true;
    if (n < 2) n = 2;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    // The windows read the committed layer and the dabs write the work image: the colours are read once
    // and the windows found over all cores (sizes up to 15 fit the per-pixel bits); the dabs then go out
    // in the column order of the rule (later windows paint over earlier ones).
    LayerColourPlane plane;
    if (!plane.Load(*this, table, layer)) return false;
    const bool direct = WorkRowsUsable(table, r);
    SelectedDabWriter dabs(table, layer);
    auto window = [&](int x, int y, int k, QuadColor c0) {
        for (int j = 0; j < k; ++j)
            for (int i = 0; i < k; ++i) {
                if (!IsInsideLayer(table, layer, x + i, y + j)) continue;
                if (direct)
                    dabs.Dab(x + i, y + j, c0);
                else
                    PaintDab(x + i, y + j, c0, 1, table, layer, 1, 0);
            }
    };
    if (n > kMostPrecomputed) {
        // Sizes beyond the per-pixel bits: each window is tested as the dabs go out.
        for (int x = 0; x < w; ++x) {
            PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w));
            for (int y = 0; y < h; ++y) {
                if (r.pTrans[static_cast<std::size_t>(y) * w + x] == 0) continue;
                const QuadColor c0 = plane.Get(x, y);
                int matches = 0;
                std::int64_t target = static_cast<std::int64_t>(n) * d;
                for (int k = n; k >= 2; --k, target -= d) {
                    if (x + k - 1 >= w || y + k - 1 >= h) continue;
                    matches += BorderMatches(plane, x, y, k, c0);
                    if (matches == target) window(x, y, k, c0);
                }
            }
        }
        dabs.Finish();
        return true;
    }
    std::vector<std::uint16_t> found;
    try {
        found.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 8) if (static_cast <std::int64_t>(w) * h >= 65536)
#endif
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (r.pTrans[static_cast<std::size_t>(y) * w + x] != 0)
                found[static_cast<std::size_t>(y) * w + x] = UniformWindows(plane, x, y, n, d);
    for (int x = 0; x < w; ++x) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w));
        for (int y = 0; y < h; ++y) {
            const std::uint16_t sizes = found[static_cast<std::size_t>(y) * w + x];
            if (sizes == 0) continue;
            const QuadColor c0 = plane.Get(x, y);
            for (int k = n; k >= 2; --k)
                if (sizes & (1u << k)) window(x, y, k, c0);
        }
    }
    dabs.Finish();
    return true;
}

bool Plaxon::RepairIsolatedPixels(LayerTable& table, int layer) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    static constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    static constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    LayerColourPlane plane;
    if (!plane.Load(*this, table, layer)) return false;
    for (int x = 0; x < w; ++x) {
        PostProgress(*this, static_cast<int>(static_cast<std::int64_t>(x) * 100 / w));
        for (int y = 0; y < h; ++y) {
            if (r.pTrans[static_cast<std::size_t>(y) * w + x] == 0) continue;
            const QuadColor c = plane.Get(x, y);
            int flags[8];
            for (int k = 0; k < 8; ++k) {
                const int px = x + kDx[k], py = y + kDy[k];
                if (!plane.Inside(px, py) || r.pTrans[static_cast<std::size_t>(py) * w + px] == 0) {
                    flags[k] = -1;
                } else {
                    flags[k] = (plane.Get(px, py) & 0xFFFFFF) == (c & 0xFFFFFF) ? 1 : 0;
                }
            }
            ApplyNeighbourPattern(table, layer, x, y, flags);
        }
    }
    return true;
}

void Plaxon::ApplyNeighbourPattern(LayerTable& table, int layer, int x, int y, const int f[8]) {
    auto z = [&](int k) { return f[k] == 0; };
    auto nz = [&](int k) { return f[k] != 0; };
    auto take = [&](int px, int py) {
        if (!IsInsideLayer(table, layer, px, py)) return;
        PaintDab(x, y, GetLayerPixelColor(table, layer, px, py), 1, table, layer, 1, 0);
    };
    if (z(0)) {
        // Pattern A
        if (z(1) && z(2) && z(3) && z(4) && nz(5) && nz(6) && nz(7)) return take(x - 1, y - 1);
    } else {
        // Pattern B
        if (z(1) && z(2) && nz(3) && z(4) && nz(5) && z(6) && z(7)) return take(x + 1, y + 1);
    }
    if (z(0)) {
        // Pattern C
        if (z(1) && nz(2) && z(3) && nz(4) && z(5) && z(6) && nz(7)) return take(x - 1, y - 1);
    } else {
        // Pattern D
        if (nz(1) && nz(2) && z(3) && z(4) && z(5) && z(6) && z(7)) return take(x - 1, y - 1);
    }
}
