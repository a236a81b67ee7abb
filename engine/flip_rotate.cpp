// Mirroring and flipping, quarter turns of the own image, and rotation of a layer by any angle.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/filter_common.h"
#include "engine/layer_rows.h"

using namespace filters;

namespace {

// ---- row kernel -----------------------------------------------------------------------------------------
// Mirror, flip and rotation paint each target pixel from one source pixel with an unselected one-pixel dab,
// then give it the source pixel's transparency where the target is selected. Sources are committed layer
// pixels, targets work pixels, so rows do not depend on each other.

// How the source position moves along a target row: for flips and quarter turns one step of tx moves it
// by whole pixels (dx, dy), so a run of a row whose two ends are inside the source is inside all along and
// is walked with pointers alone.
struct RowStep {
    bool linear = false;
    int dx = 0, dy = 0;
};

// GCC builds an AVX2 copy of the row kernels beside the plain one and picks at run time; clang (the
// fuzzers' compiler) gets the plain copy.
#if defined(__GNUC__) && !defined(__clang__)
#define QUILL_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define QUILL_AVX2_CLONES
#endif

// The bytes of n pixels in reverse order with the first and last byte of each pixel swapped back: t
// holding source pixel k reversed, q[k] gets it in its own order.
QUILL_AVX2_CLONES void UnswapPixels(std::uint8_t* __restrict q, const std::uint8_t* __restrict t, int n) {
    for (int k = 0; k < n; ++k) {
        q[3 * k] = t[3 * k + 2];
        q[3 * k + 1] = t[3 * k + 1];
        q[3 * k + 2] = t[3 * k];
    }
}

// n pixels of 3 bytes in reverse order, q[k] = p[-k] (the mirror's run). Walked pixel by pixel the loop
// stays scalar; in pieces it is a byte reversal and a swap within each pixel, both taken in vectors.
QUILL_AVX2_CLONES void ReversePixels(std::uint8_t* q, const std::uint8_t* p, int n) {
    constexpr int kPiece = 64;
    int k = 0;
    for (; k + kPiece <= n; k += kPiece) {
        std::uint8_t t[3 * kPiece];
        // The last byte of pixel k, then backwards through pixel k + kPiece - 1.
        const std::uint8_t* end = p - 3 * static_cast<std::ptrdiff_t>(k) + 2;
        for (int j = 0; j < 3 * kPiece; ++j) t[j] = end[-j];
        UnswapPixels(q + 3 * static_cast<std::size_t>(k), t, kPiece);
    }
    for (; k < n; ++k) {
        const std::uint8_t* s = p - 3 * static_cast<std::ptrdiff_t>(k);
        q[3 * k] = s[0];
        q[3 * k + 1] = s[1];
        q[3 * k + 2] = s[2];
    }
}

// n bytes in reverse order, q[k] = p[-k] (the mirror's transparency).
QUILL_AVX2_CLONES void ReverseBytes(std::uint8_t* q, const std::uint8_t* p, int n) {
    for (int k = 0; k < n; ++k) q[k] = p[-k];
}

// Copies target pixels x0 .. x1 - 1 of one true-colour row from a source walked in steps of `step` bytes
// (colours) and `transStep` (transparency), the transparency only where the target is selected.
inline void MoveLinearRun(std::uint8_t* out, const std::uint8_t* p, std::ptrdiff_t step,
                          const std::uint8_t* tp, std::ptrdiff_t transStep, const layer_rows::WorkRows& dst,
                          const std::uint8_t* mask, int ty, int x0, int x1, bool& any) {
    std::uint8_t* q = out + 3 * static_cast<std::size_t>(x0);
    if (step == 3) {
        std::memcpy(q, p, 3 * static_cast<std::size_t>(x1 - x0));
    } else if (step == -3) {
        ReversePixels(q, p, x1 - x0);
    } else {
        for (int tx = x0; tx < x1; ++tx, p += step, q += 3) {
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
        }
    }
    if (!mask) return;
    const int m1 = std::min(x1, dst.maskWidth);
    if (m1 <= x0) return;
    std::uint8_t* trans = dst.trans + static_cast<std::size_t>(ty) * static_cast<std::size_t>(dst.width);
    if (dst.touched) {
        for (int tx = x0; tx < m1; ++tx, tp += transStep)
            if (mask[tx] != 0) {
                dst.PutTrans(tx, ty, *tp);
                any = true;
            }
        return;
    }
    if ((transStep == 1 || transStep == -1) &&
        !std::memchr(mask + x0, 0, static_cast<std::size_t>(m1 - x0))) {
        if (transStep == 1)
            std::memcpy(trans + x0, tp, static_cast<std::size_t>(m1 - x0));
        else
            ReverseBytes(trans + x0, tp, m1 - x0);
        any = true;
        return;
    }
    for (int tx = x0; tx < m1; ++tx, tp += transStep)
        if (mask[tx] != 0) {
            trans[tx] = *tp;
            any = true;
        }
}

// Moves pixels into dst's rows: target pixel (tx, ty) comes from source position from(tx, ty), which
// may lie outside the source. False when either side cannot be addressed directly.
template <class From, class Progress>
bool MovePixels(const Plaxon& e, const LayerTable& source, LayerTable& target, int layer, int width,
                int height, bool turned, RowStep rowStep, From from, Progress progress) {
    using namespace layer_rows;
    SourceRows src;
    WorkRows dst;
    if (!src.Init(e, source, layer) || !dst.Init(target, layer)) return false;
    // Only target pixels inside the target record are written.
    const int w = std::min(width, dst.width), h = std::min(height, dst.height);
    const NearestPalette palette(target, static_cast<std::int64_t>(w) * h);
    std::vector<NearestCache> caches(static_cast<std::size_t>(ThreadCount()), NearestCache(palette));
    std::vector<char> selected(caches.size(), 0);
    const bool trueColour = src.format == Format::kTrueColour && dst.format == Format::kTrueColour;
    if (trueColour) {
        // Both sides 3 bytes a pixel: the bytes move as they are. A turned source is read across its
        // rows, so a block of target rows is walked in tiles of columns that keep the source lines cached.
        // A half turn reads along the source rows: its rows need no tiles.
        const bool acrossRows = turned && !(rowStep.linear && rowStep.dy == 0);
        const int kBlockRows = 16, kTileColumns = acrossRows ? 64 : std::max(1, w);
        const std::uint8_t outside[3] = {static_cast<std::uint8_t>(QuadBlue(src.outside)),
                                         static_cast<std::uint8_t>(QuadGreen(src.outside)),
                                         static_cast<std::uint8_t>(QuadRed(src.outside))};
        ForRowBlocks(
            h, w, kBlockRows,
            [&](int y0, int y1, int thread) {
                bool any = false;
                for (int x0 = 0; x0 < w; x0 += kTileColumns) {
                    const int x1 = std::min(w, x0 + kTileColumns);
                    for (int ty = y0; ty < y1; ++ty) {
                        std::uint8_t* out = dst.Row(ty);
                        const std::uint8_t* mask = dst.MaskRow(ty);
                        if (rowStep.linear) {
                            int sx0, sy0, sx1, sy1;
                            from(x0, ty, sx0, sy0);
                            from(x1 - 1, ty, sx1, sy1);
                            auto inside = [&](int sx, int sy) {
                                return sx >= 0 && sy >= 0 && sx < src.width && sy < src.height;
                            };
                            if (inside(sx0, sy0) && inside(sx1, sy1)) {
                                const std::ptrdiff_t step =
                                    3 * static_cast<std::ptrdiff_t>(rowStep.dx) +
                                    static_cast<std::ptrdiff_t>(rowStep.dy) * src.rowSize;
                                const std::ptrdiff_t transStep =
                                    rowStep.dx + static_cast<std::ptrdiff_t>(rowStep.dy) * src.width;
                                MoveLinearRun(out, src.Row(sy0) + 3 * static_cast<std::size_t>(sx0), step,
                                              src.TransRow(sy0) + sx0, transStep, dst, mask, ty, x0, x1, any);
                                continue;
                            }
                        }
                        for (int tx = x0; tx < x1; ++tx) {
                            int sx, sy;
                            from(tx, ty, sx, sy);
                            const bool inside = sx >= 0 && sy >= 0 && sx < src.width && sy < src.height;
                            const std::uint8_t* p =
                                inside ? src.Row(sy) + 3 * static_cast<std::size_t>(sx) : outside;
                            std::uint8_t* q = out + 3 * static_cast<std::size_t>(tx);
                            q[0] = p[0];
                            q[1] = p[1];
                            q[2] = p[2];
                            if (mask && tx < dst.maskWidth && mask[tx] != 0) {
                                dst.PutTrans(tx, ty, inside ? src.TransRow(sy)[sx] : 0);
                                any = true;
                            }
                        }
                    }
                }
                if (any) selected[static_cast<std::size_t>(thread)] = 1;
            },
            progress);
        const bool any = std::find(selected.begin(), selected.end(), 1) != selected.end();
        FinishLayer(target, layer, w > 0 && h > 0, any);
        return true;
    }
    ForRowBands(
        h, w,
        [&](int ty, int thread) {
            std::uint8_t* out = dst.Row(ty);
            const std::uint8_t* mask = dst.MaskRow(ty);
            NearestCache* cache = &caches[static_cast<std::size_t>(thread)];
            bool any = false;
            for (int tx = 0; tx < w; ++tx) {
                int sx, sy;
                from(tx, ty, sx, sy);
                dst.PutColour(out, tx, src.Colour(sx, sy), cache);
                if (dst.Selected(mask, tx)) {
                    dst.PutTrans(tx, ty, src.Trans(sx, sy));
                    any = true;
                }
            }
            if (any) selected[static_cast<std::size_t>(thread)] = 1;
        },
        progress);
    const bool any = std::find(selected.begin(), selected.end(), 1) != selected.end();
    FinishLayer(target, layer, w > 0 && h > 0, any);
    return true;
}

// ---- in place ---------------------------------------------------------------------------------------------
// A command may hand the layer's own buffers over as the work image. A true-colour layer that is selected
// everywhere is then flipped by swapping rows (or the pixels of each row) pairwise, which leaves the bytes
// the copying kernel would: every colour and transparency byte from its mirror position. Any other layer
// is read from a copy of its committed bytes.

// Whether the move may swap in place: both sides true colour, every pixel selected, no coverage plane.
bool SwapsInPlace(const Plaxon& e, LayerTable& t, int layer) {
    using namespace layer_rows;
    SourceRows src;
    WorkRows dst;
    if (!src.Init(e, t, layer) || !dst.Init(t, layer)) return false;
    if (src.format != Format::kTrueColour || dst.format != Format::kTrueColour || dst.touched) return false;
    if (dst.maskWidth < dst.width || dst.maskHeight < dst.height) return false;
    for (int y = 0; y < dst.height; ++y)
        if (std::memchr(dst.MaskRow(y), 0, static_cast<std::size_t>(dst.width))) return false;
    return true;
}

// Swaps rows y and h - 1 - y (flip) or the pixels x and w - 1 - x of every row (mirror), colours and
// transparency. Rows are split over cores; a pair never meets another.
template <class Progress>
void SwapInPlace(LayerTable& t, int layer, bool flip, Progress progress) {
    LayerRecord& r = t.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const std::size_t rowSize = static_cast<std::size_t>(r.nRowSize), bytes = 3 * static_cast<std::size_t>(w);
    if (flip) {
        const int pairs = h / 2;
        std::vector<std::vector<std::uint8_t>> spare(static_cast<std::size_t>(layer_rows::ThreadCount()),
                                                     std::vector<std::uint8_t>(bytes));
        layer_rows::ForRowBands(
            pairs, w,
            [&](int y, int thread) {
                std::uint8_t* tmp = spare[static_cast<std::size_t>(thread)].data();
                std::uint8_t* a = r.pBits + static_cast<std::size_t>(y) * rowSize;
                std::uint8_t* b = r.pBits + static_cast<std::size_t>(h - 1 - y) * rowSize;
                std::memcpy(tmp, a, bytes);
                std::memcpy(a, b, bytes);
                std::memcpy(b, tmp, bytes);
                std::uint8_t* ta = r.pTrans + static_cast<std::size_t>(y) * w;
                std::uint8_t* tb = r.pTrans + static_cast<std::size_t>(h - 1 - y) * w;
                // Equal rows are left unwritten: an opaque plane's pages may be shared views of one
                // value, and a write would make each its own.
                if (std::memcmp(ta, tb, static_cast<std::size_t>(w)) != 0) std::swap_ranges(ta, ta + w, tb);
            },
            [&](int y) { return progress(2 * y); });
    } else {
        layer_rows::ForRowBands(
            h, w,
            [&](int y, int) {
                std::uint8_t* row = r.pBits + static_cast<std::size_t>(y) * rowSize;
                for (int x = 0, z = w - 1; x < z; ++x, --z) {
                    std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
                    std::uint8_t* q = row + 3 * static_cast<std::size_t>(z);
                    std::swap(p[0], q[0]);
                    std::swap(p[1], q[1]);
                    std::swap(p[2], q[2]);
                }
                std::uint8_t* tr = r.pTrans + static_cast<std::size_t>(y) * w;
                // A row that reads the same both ways is left unwritten (see the flip above).
                if (!std::equal(tr, tr + w / 2, std::reverse_iterator<std::uint8_t*>(tr + w)))
                    std::reverse(tr, tr + w);
            },
            progress);
    }
    layer_rows::FinishLayer(t, layer, true, true);
}

// Runs `move` on a layer whose work image is its own buffers, reading from a copy of them.
template <class Move>
void MoveFromCopy(LayerTable& t, int layer, Move move) {
    LayerRecord& r = t.rec[layer];
    std::vector<std::uint8_t> bits(r.pBits, r.pBits + r.nBitsSize), trans(r.pTrans, r.pTrans + r.nPlaneSize);
    std::uint8_t* ownBits = r.pBits;
    std::uint8_t* ownTrans = r.pTrans;
    r.pBits = bits.data();
    r.pTrans = trans.data();
    move();
    r.pBits = ownBits;
    r.pTrans = ownTrans;
}

bool SharesBuffers(const LayerTable& t, const LayerRecord& r) {
    return r.pBits && t.pWorkBits == r.pBits && t.pWorkTrans == r.pTrans;
}

// The flip or mirror of a layer whose work image is its own buffers: rows or pixels swapped where that
// gives the bytes of the move, else the move run again from a copy. False when the buffers are not shared.
template <class Again>
bool MoveOwnBuffers(Plaxon& engine, LayerTable& t, int layer, bool flip, Again again) {
    const LayerRecord& r = t.rec[layer];
    if (!SharesBuffers(t, r)) return false;
    if (!SwapsInPlace(engine, t, layer)) {
        MoveFromCopy(t, layer, again);
        return true;
    }
    SwapInPlace(t, layer, flip, [&](int y) {
        return !ProgressOrStop(engine, static_cast<int>(static_cast<std::int64_t>(y) * 100 / r.nHeight));
    });
    return true;
}

}  // namespace

bool Plaxon::MirrorLayer(LayerTable& table, int layer) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    if (MoveOwnBuffers(*this, table, layer, false, [&] { MirrorLayer(table, layer); })) return true;
    const int last = r.nWidth - 1;
    if (MovePixels(
            *this, table, table, layer, r.nWidth, r.nHeight, false, RowStep{true, -1, 0},
            [last](int x, int y, int& sx, int& sy) {
                sx = last - x;
                sy = y;
            },
            [&](int y) {
                return !ProgressOrStop(*this,
                                       static_cast<int>(static_cast<std::int64_t>(y) * 100 / r.nHeight));
            }))
        return true;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const int sx = r.nWidth - 1 - x;
            PaintDab(x, y, GetLayerPixelColor(table, layer, sx, y), 1, table, layer, false, 0);
            SetWorkTrans(table, layer, x, y, GetLayerTrans(table, layer, sx, y), true);
        }
    return true;
}

bool Plaxon::FlipLayer(LayerTable& table, int layer) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    if (MoveOwnBuffers(*this, table, layer, true, [&] { FlipLayer(table, layer); })) return true;
    const int last = r.nHeight - 1;
    if (MovePixels(
            *this, table, table, layer, r.nWidth, r.nHeight, false, RowStep{true, 1, 0},
            [last](int x, int y, int& sx, int& sy) {
                sx = x;
                sy = last - y;
            },
            [&](int y) {
                return !ProgressOrStop(*this,
                                       static_cast<int>(static_cast<std::int64_t>(y) * 100 / r.nHeight));
            }))
        return true;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const int sy = r.nHeight - 1 - y;
            PaintDab(x, y, GetLayerPixelColor(table, layer, x, sy), 1, table, layer, false, 0);
            SetWorkTrans(table, layer, x, y, GetLayerTrans(table, layer, x, sy), true);
        }
    return true;
}

bool Plaxon::FlipVertical() {
    if (!HasImage()) return false;
    Plaxon copy(*this, true);
    if (!copy.HasImage()) return false;
    const std::size_t row = Info.nRowBytes;
    const int h = Height();
    for (int y = 0; y < h; ++y)
        std::memcpy(copy.pImageBits + static_cast<std::size_t>(y) * row,
                    pImageBits + static_cast<std::size_t>(h - 1 - y) * row, row);
    TakeImageFrom(copy);
    return true;
}

bool Plaxon::MirrorHorizontal() {
    if (!HasImage()) return false;
    Plaxon copy(*this, true);
    if (!copy.HasImage()) return false;
    const int w = Width(), h = Height(), bpp = Bpp();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = pImageBits + static_cast<std::size_t>(y) * Info.nRowBytes;
        std::uint8_t* dst = copy.pImageBits + static_cast<std::size_t>(y) * Info.nRowBytes;
        if (bpp == 8 || bpp == 24 || bpp == 32) {
            // Whole pixels of 1, 3 or 4 bytes; a 32-bit row keeps its fourth bytes with their pixels.
            const int step = bpp / 8;
            for (int x = 0; x < w; ++x)
                std::memcpy(dst + static_cast<std::size_t>(x) * step,
                            src + static_cast<std::size_t>(w - 1 - x) * step, static_cast<std::size_t>(step));
        } else {
            for (int x = 0; x < w; ++x) copy.SetPixelIndex(x, y, GetPixelIndex(w - 1 - x, y));
        }
    }
    TakeImageFrom(copy);
    return true;
}

namespace {

// Copies pixel (sx, sy) of `from` to (dx, dy) of `to` (same depth).
void CopyPixel(const Plaxon& from, int sx, int sy, Plaxon& to, int dx, int dy) {
    const int bpp = from.Bpp();
    if (bpp < 8) {
        to.SetPixelIndex(dx, dy, from.GetPixelIndex(sx, sy));
        return;
    }
    const int step = bpp / 8;
    std::memcpy(to.pImageBits + static_cast<std::size_t>(dy) * to.Info.nRowBytes +
                    static_cast<std::size_t>(dx) * step,
                from.pImageBits + static_cast<std::size_t>(sy) * from.Info.nRowBytes +
                    static_cast<std::size_t>(sx) * step,
                static_cast<std::size_t>(step));
}

bool QuarterTurn(Plaxon& self, Plaxon* target, bool left) {
    if (!self.HasImage()) return false;
    const int w = self.Width(), h = self.Height();
    Plaxon turned(h, w, self.Bpp(), self.Info.nFormat);
    if (!turned.HasImage()) return false;
    turned.SetPalette(self.GetPalette(), 256);
    turned.Info.nXDpi = self.Info.nYDpi;
    turned.Info.nYDpi = self.Info.nXDpi;
    // The new image is h wide and w high.
    for (int j = 0; j < w; ++j)
        for (int i = 0; i < h; ++i) {
            if (left) {
                // new (i, j) = old (j, h - 1 - i)
                CopyPixel(self, j, h - 1 - i, turned, i, j);
            } else {
                // new (i, j) = old (w - 1 - j, i)
                CopyPixel(self, w - 1 - j, i, turned, i, j);
            }
        }
    (target ? *target : self).TakeImageFrom(turned);
    return true;
}

// Cosine and sine of the turn; exact at multiples of 90 degrees so quarter turns move pixels exactly.
bool TurnOf(float angle, double& c, double& s) {
    const double a = angle;
    if (std::fmod(a, 90.0) == 0.0) {
        const int k = ((static_cast<int>(std::llround(a / 90.0)) % 4) + 4) % 4;
        static constexpr int kC[4] = {1, 0, -1, 0};
        static constexpr int kS[4] = {0, -1, 0, 1};
        c = kC[k];
        s = kS[k];
        return true;
    }
    const double theta = -std::acos(0.0) * a * (1.0 / 90.0);
    c = std::cos(theta);
    s = std::sin(theta);
    return false;
}

}  // namespace

bool Plaxon::RotateLeft90(Plaxon* target) {
    return QuarterTurn(*this, target, true);
}
bool Plaxon::RotateRight90(Plaxon* target) {
    return QuarterTurn(*this, target, false);
}

Plaxon::RotatedBox Plaxon::RotatedCorners(int mode, int width, int height, float angle) {
    double c, s;
    TurnOf(angle, c, s);
    const double px[4] = {0.0, width - 1.0, width - 1.0, 0.0};
    const double py[4] = {0.0, 0.0, height - 1.0, height - 1.0};
    RotatedBox box;
    PointI rotated[4];
    for (int k = 0; k < 4; ++k) {
        rotated[k] = PointI{static_cast<int>(c * px[k] - s * py[k]), static_cast<int>(s * px[k] + c * py[k])};
        box.minX = std::min(box.minX, rotated[k].x);
        box.maxX = std::max(box.maxX, rotated[k].x);
        box.minY = std::min(box.minY, rotated[k].y);
        box.maxY = std::max(box.maxY, rotated[k].y);
    }
    box.width = box.maxX - box.minX + 1;
    box.height = box.maxY - box.minY + 1;
    if (mode == 1) {
        box.corners[0] = {box.minX, box.minY};
        box.corners[1] = {box.maxX, box.minY};
        box.corners[2] = {box.minX, box.maxY};
        box.corners[3] = {box.maxX, box.maxY};
    } else {
        for (int k = 0; k < 4; ++k) box.corners[k] = {rotated[k].x - box.minX, rotated[k].y - box.minY};
    }
    return box;
}

void Plaxon::RotatedSize(int width, int height, float angle, int& outWidth, int& outHeight) {
    const RotatedBox box = RotatedCorners(1, width, height, angle);
    outWidth = box.width;
    outHeight = box.height;
}

bool Plaxon::RotateLayer(const LayerTable& source, LayerTable& target, int layer, float angle) {
    if (layer < 0 || layer >= kMaxLayers) return true;
    const LayerRecord& r = source.rec[layer];
    double c, s;
    const bool quarter = TurnOf(angle, c, s);
    const RotatedBox box = RotatedCorners(1, r.nWidth, r.nHeight, angle);
    const int minX = box.minX, minY = box.minY, rows = box.height;
    const bool moved = MovePixels(
        *this, source, target, layer, box.width, box.height, true,
        RowStep{quarter, static_cast<int>(c), static_cast<int>(-s)},
        [&](int tx, int ty, int& sx, int& sy) {
            const int x = tx + minX, y = ty + minY;
            if (quarter) {
                sx = static_cast<int>(x * c + y * s);
                sy = static_cast<int>(y * c - x * s);
            } else {
                sx = static_cast<int>(x * c + y * s - 0.5);
                sy = static_cast<int>(y * c - x * s - 0.5);
            }
        },
        [&](int ty) {
            return !ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(ty) * 100 / rows));
        });
    if (moved) {
        Info.nProgress = static_cast<int>(static_cast<std::int64_t>(rows - 1) * 100 / rows);
        return true;
    }
    for (int y = box.minY; y <= box.maxY; ++y) {
        Info.nProgress = static_cast<int>(static_cast<std::int64_t>(y - box.minY) * 100 / box.height);
        for (int x = box.minX; x <= box.maxX; ++x) {
            int sx, sy;
            if (quarter) {
                // Exact at quarter turns: the half-pixel shift would drop the last row and column.
                sx = static_cast<int>(x * c + y * s);
                sy = static_cast<int>(y * c - x * s);
            } else {
                sx = static_cast<int>(x * c + y * s - 0.5);
                sy = static_cast<int>(y * c - x * s - 0.5);
            }
            const int tx = x - box.minX, ty = y - box.minY;
            PaintDab(tx, ty, GetLayerPixelColor(source, layer, sx, sy), 1, target, layer, false, 0);
            SetWorkTrans(target, layer, tx, ty, GetLayerTrans(source, layer, sx, sy), true);
        }
    }
    return true;
}
