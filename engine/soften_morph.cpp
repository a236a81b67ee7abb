// Box softening and blur, per-channel erosion and dilation.
//
// The window results are computed row by row into a buffer (rows are independent, so they may run on
// several cores with results identical to one core), then painted as one-pixel dabs, each of which
// writes only its own pixel, so the painting too goes over the cores.
// Softening sums window columns first, then slides along the row; the integer sums are exact, so the
// result equals the direct window sum. Erosion and dilation take the column extreme first, then the row
// extreme, which is the same as the extreme over the whole window.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "engine/colour_plane.h"
#include "engine/filter_common.h"
#include "engine/layer_rows.h"

using namespace filters;

namespace {

// A whole-layer buffer left unfilled: the loops that fill it run over all cores, so its pages are first
// touched there instead of by one core clearing them.
template <class T>
class LayerBuffer {
  public:
    bool Allocate(std::size_t n) {
        p_.reset(new (std::nothrow) T[n]);
        return p_ != nullptr;
    }
    T* data() { return p_.get(); }
    const T* data() const { return p_.get(); }
    T& operator[](std::size_t i) { return p_[i]; }
    const T& operator[](std::size_t i) const { return p_[i]; }

  private:
    std::unique_ptr<T[]> p_;
};

// The layer's colours and availability, read once through the accessors.
struct LayerColours {
    int w = 0, h = 0;
    LayerBuffer<QuadColor> colour;
    LayerBuffer<std::uint8_t> available;
    bool Load(const Plaxon& e, const LayerTable& t, int layer) {
        const LayerRecord& r = t.rec[layer];
        w = r.nWidth;
        h = r.nHeight;
        const std::size_t n = static_cast<std::size_t>(w) * h;
        if (!colour.Allocate(n) || !available.Allocate(n)) return false;
        // Rows the checks allow are read directly; a damaged record goes through the accessors.
        const auto rows = std::make_unique<layer_rows::SourceRows>();
        if (rows->Init(e, t, layer)) {
            const layer_rows::SourceRows& src = *rows;
#pragma omp parallel for schedule(static)
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* row = src.Row(y);
                const std::uint8_t* trans = src.TransRow(y);
                const std::size_t i0 = static_cast<std::size_t>(y) * w;
                for (int x = 0; x < w; ++x) {
                    colour[i0 + x] = src.At(row, x);
                    available[i0 + x] = trans[x] != 0;
                }
            }
            return true;
        }
#pragma omp parallel for schedule(static)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                colour[i] = e.GetLayerPixelColor(t, layer, x, y);
                available[i] = Plaxon::GetLayerTrans(t, layer, x, y) != 0;
            }
        return true;
    }
};

// The one-pixel dabs without the selection feather (PaintDab(x, y, colour, 1, ..., false, 0)) for every
// pixel where paint(i) holds, written directly when the rows allow it: the colour always (the nearest
// palette entry on an indexed canvas, full coverage on a text layer), full opacity in the work
// transparency where the pixel is selected. Each dab writes only its own pixel, so rows go to several
// cores; otherwise the dabs go out in row order through the per-pixel writer.
template <class Paint>
void PaintResults(Plaxon& e, LayerTable& table, int layer, const LayerBuffer<QuadColor>& out, Paint paint) {
    LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    if (!WorkRowsUsable(table, r)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                if (paint(i)) e.PaintDab(x, y, out[i], 1, table, layer, false, 0);
            }
        return;
    }
    const bool text = r.nKind == kLayerText;
    const bool indexed = !text && table.nPalColors != 0;
    const bool measure = r.nKind == kLayerMeasure && table.pVecTouched;
    const int bpp = table.nBpp;
    const std::size_t rowSize = static_cast<std::size_t>(r.nRowSize);
    // An indexed canvas looks its entries up through one shared table, each thread with its own cache.
    std::unique_ptr<layer_rows::NearestPalette> nearest;
    std::vector<std::unique_ptr<layer_rows::NearestCache>> caches;
    if (indexed) {
        nearest = std::make_unique<layer_rows::NearestPalette>(table, static_cast<std::int64_t>(w) * h);
        caches.resize(static_cast<std::size_t>(layer_rows::ThreadCount()));
        for (auto& cache : caches) cache = std::make_unique<layer_rows::NearestCache>(*nearest);
    }
    int painted = 0, selected = 0;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) \
    reduction(|                           \
              : painted, selected) if (static_cast <std::int64_t>(w) * h >= 65536)
#endif
    for (int y = 0; y < h; ++y) {
        std::uint8_t* const work = table.pWorkBits + static_cast<std::size_t>(y) * rowSize;
        const std::size_t plane = static_cast<std::size_t>(y) * w;
        std::uint8_t* const workTrans = table.pWorkTrans + plane;
        const std::uint8_t* const mask = table.pSelMask && y < table.nSelH && table.nSelW > 0
                                             ? table.pSelMask + static_cast<std::size_t>(y) * table.nSelW
                                             : nullptr;
        const int maskWidth = mask ? table.nSelW : 0;
#ifdef _OPENMP
        const std::size_t thread = static_cast<std::size_t>(omp_get_thread_num());
#else
        const std::size_t thread = 0;
#endif
        layer_rows::NearestCache* const cache = indexed ? caches[thread % caches.size()].get() : nullptr;
        for (int x = 0; x < w; ++x) {
            const std::size_t i = plane + x;
            if (!paint(i)) continue;
            painted = 1;
            const QuadColor c = out[i];
            if (text) {
                work[x] = 255;
            } else if (indexed) {
                WriteIndex(work, bpp, x, cache->Index(c));
            } else {
                std::uint8_t* p = work + 3 * static_cast<std::size_t>(x);
                p[0] = static_cast<std::uint8_t>(QuadBlue(c));
                p[1] = static_cast<std::uint8_t>(QuadGreen(c));
                p[2] = static_cast<std::uint8_t>(QuadRed(c));
            }
            if (x >= maskWidth || mask[x] == 0) continue;
            selected = 1;
            workTrans[x] = 255;
            if (measure && static_cast<std::int64_t>(i) < table.nVecPlaneBytes) table.pVecTouched[i] = 1;
        }
    }
    if (painted) r.bPainted = 1;
    if (selected && r.nKind == kLayerImage) table.bPlaneChanged = 1;
}

}  // namespace

bool Plaxon::FilterSoften(LayerTable& table, int layer, int a, int b) {
    if (!HasImage() || a < 1 || b < 1) return false;
    if (!ValidLayer(table, layer)) return true;
    LayerColours src;
    if (!src.Load(*this, table, layer)) return false;
    const int w = src.w, h = src.h;
    const int half = a / 2;
    const int lo = -half, hi = a - half - 1;  // window offsets lo..hi
    LayerBuffer<QuadColor> out;               // read only where paint says so
    LayerBuffer<std::uint8_t> paint;
    if (!out.Allocate(static_cast<std::size_t>(w) * h) || !paint.Allocate(static_cast<std::size_t>(w) * h))
        return false;
    const bool finished = layer_rows::ForBands(
        h, layer_rows::kProgressBand,
        [&](int y0, int y1) {
#pragma omp parallel
            {
                std::vector<std::int64_t> colR(w), colG(w), colB(w), colN(w);
#pragma omp for schedule(static)
                for (int y = y0; y < y1; ++y) {
                    // Column sums over the window rows, added a whole row at a time.
                    std::fill(colR.begin(), colR.end(), 0);
                    std::fill(colG.begin(), colG.end(), 0);
                    std::fill(colB.begin(), colB.end(), 0);
                    std::fill(colN.begin(), colN.end(), 0);
                    for (int dy = lo; dy <= hi; ++dy) {
                        const int py = y + dy;
                        if (py < 0 || py >= h) continue;
                        const QuadColor* colours = src.colour.data() + static_cast<std::size_t>(py) * w;
                        const std::uint8_t* available =
                            src.available.data() + static_cast<std::size_t>(py) * w;
                        for (int x = 0; x < w; ++x) {
                            const std::int64_t on = available[x] != 0;
                            const QuadColor c = colours[x];
                            colR[x] += on * QuadRed(c);
                            colG[x] += on * QuadGreen(c);
                            colB[x] += on * QuadBlue(c);
                            colN[x] += on;
                        }
                    }
                    std::int64_t sr = 0, sg = 0, sb = 0, sn = 0;
                    // Prime the sliding window for x = 0: columns lo..hi.
                    for (int px = lo; px <= hi; ++px) {
                        if (px < 0 || px >= w) continue;
                        sr += colR[px];
                        sg += colG[px];
                        sb += colB[px];
                        sn += colN[px];
                    }
                    for (int x = 0; x < w; ++x) {
                        if (x > 0) {
                            const int outX = x - 1 + lo, inX = x + hi;
                            if (outX >= 0 && outX < w) {
                                sr -= colR[outX];
                                sg -= colG[outX];
                                sb -= colB[outX];
                                sn -= colN[outX];
                            }
                            if (inX >= 0 && inX < w) {
                                sr += colR[inX];
                                sg += colG[inX];
                                sb += colB[inX];
                                sn += colN[inX];
                            }
                        }
                        const std::size_t i = static_cast<std::size_t>(y) * w + x;
                        if (!src.available[i] || sn == 0) {
                            paint[i] = 0;
                            continue;
                        }
                        // The centre counts b times instead of once.
                        const QuadColor c = src.colour[i];
                        const std::int64_t extra = b - 1;
                        const std::int64_t wr = sr + extra * QuadRed(c), wg = sg + extra * QuadGreen(c),
                                           wb = sb + extra * QuadBlue(c), wn = sn + extra;
                        out[i] =
                            MakeQuad(Clamp255(static_cast<int>(wb / wn)), Clamp255(static_cast<int>(wg / wn)),
                                     Clamp255(static_cast<int>(wr / wn)));
                        paint[i] = 1;
                    }
                }
            }
        },
        [&](int y0) {
            return !ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(y0) * 100 / h));
        });
    if (!finished) return true;
    PaintResults(*this, table, layer, out, [&](std::size_t i) { return paint[i] != 0; });
    return true;
}

namespace {

// dst[i] = min (erosion) or max (dilation) of dst[i] and src[i] over n bytes, which is per channel. The
// pointers never overlap; saying so lets the compiler take whole vectors instead of re-reading the bound
// after every byte store.
template <bool kErode>
void PickBytes(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = kErode ? std::min(dst[i], src[i]) : std::max(dst[i], src[i]);
}

template <bool kErode>
bool Morph(Plaxon& e, LayerTable& table, int layer, int a) {
    LayerColours src;
    if (!src.Load(e, table, layer)) return false;
    const int w = src.w, h = src.h;
    const int half = a / 2;
    const int lo = -half, hi = a - half - 1;
    const QuadColor background = e.GetLayerPixelColor(table, layer, -1, -1);
    LayerBuffer<QuadColor> out;  // every pixel is written
    if (!out.Allocate(static_cast<std::size_t>(w) * h)) return false;
    // Per channel, erosion's points outside the layer do not count and dilation's read as the outside
    // colour; so both are the extreme over the whole window with outside points padded (all ones for the
    // minimum, the outside colour for the maximum). The extremes are taken byte by byte over whole rows,
    // which is per channel; the fourth byte is cleared at the end, as MakeQuad leaves it.
    const QuadColor pad = kErode ? 0xFFFFFFFFu : background;
    const QuadColor none = kErode ? 0xFFFFFFFFu : 0u;  // the extreme's identity
    const bool finished = layer_rows::ForBands(
        h, layer_rows::kProgressBand,
        [&](int y0, int y1) {
#pragma omp parallel
            {
                // Column extremes over the window rows, for the columns lo .. w - 1 + hi.
                const int span = w + hi - lo;
                const std::size_t bytes = 4 * static_cast<std::size_t>(w);
                std::vector<QuadColor> col(static_cast<std::size_t>(span));
#pragma omp for schedule(static)
                for (int y = y0; y < y1; ++y) {
                    std::fill(col.begin(), col.end(), pad);
                    const bool rowsOutside = y + lo < 0 || y + hi >= h;
                    QuadColor* inside = col.data() + (-lo);
                    std::fill(inside, inside + w, rowsOutside ? pad : none);
                    std::uint8_t* c8 = reinterpret_cast<std::uint8_t*>(inside);
                    for (int dy = lo; dy <= hi; ++dy) {
                        const int py = y + dy;
                        if (py < 0 || py >= h) continue;
                        const std::uint8_t* r8 = reinterpret_cast<const std::uint8_t*>(
                            src.colour.data() + static_cast<std::size_t>(py) * w);
                        PickBytes<kErode>(c8, r8, bytes);
                    }
                    QuadColor* row = out.data() + static_cast<std::size_t>(y) * w;
                    std::fill(row, row + w, none);
                    std::uint8_t* o8 = reinterpret_cast<std::uint8_t*>(row);
                    for (int dx = 0; dx <= hi - lo; ++dx) {
                        const std::uint8_t* k8 = reinterpret_cast<const std::uint8_t*>(col.data() + dx);
                        PickBytes<kErode>(o8, k8, bytes);
                    }
                    for (int x = 0; x < w; ++x) row[x] &= 0x00FFFFFFu;
                }
            }
        },
        [&](int y0) {
            return !ProgressOrStop(e, static_cast<int>(static_cast<std::int64_t>(y0) * 100 / h));
        });
    if (!finished) return true;
    PaintResults(e, table, layer, out, [&](std::size_t i) { return src.available[i] != 0; });
    return true;
}

}  // namespace

bool Plaxon::FilterErode(LayerTable& table, int layer, int a) {
    if (!ValidLayer(table, layer) || a < 1) return true;
    return Morph<true>(*this, table, layer, a);
}

bool Plaxon::FilterDilate(LayerTable& table, int layer, int a) {
    if (!HasImage()) return false;
    if (!ValidLayer(table, layer) || a < 1) return true;
    return Morph<false>(*this, table, layer, a);
}
