// Random stamping (shared by 찍어붙이기 and 색종이뿌리기) and edge emphasis.
#include <algorithm>
#include <cstring>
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

bool Available(Plaxon& e, LayerTable& t, int layer, int x, int y) {
    return e.IsInsideLayer(t, layer, x, y) && e.GetLayerTrans(t, layer, x, y) != 0;
}

// One row of edge emphasis: a pixel whose four neighbours all show and differ from it on average by at
// least `a` gets darkened by that difference less `cut`; out[x] is the new colour or -1.
void EdgeRow(const LayerColourPlane& plane, const std::uint8_t* trans, int y, int a, int cut,
             std::int64_t* out) {
    static constexpr int kDx[4] = {0, -1, 1, 0};
    static constexpr int kDy[4] = {-1, 0, 0, 1};
    const int w = plane.width;
    for (int x = 0; x < w; ++x) {
        if (trans[static_cast<std::size_t>(y) * w + x] == 0) continue;
        const QuadColor c = plane.Get(x, y);
        int g = 0, counted = 0;
        for (int k = 0; k < 4; ++k) {
            const int px = x + kDx[k], py = y + kDy[k];
            if (!plane.Inside(px, py) || trans[static_cast<std::size_t>(py) * w + px] == 0) continue;
            g += ChannelDistance(plane.Get(px, py), c);
            ++counted;
        }
        if (counted != 4) continue;
        g /= 4;
        if (g < a) continue;
        g -= cut;
        out[x] = MakeQuad(Clamp255(QuadBlue(c) - g), Clamp255(QuadGreen(c) - g), Clamp255(QuadRed(c) - g));
    }
}

}  // namespace

// The random stamping, as the per-pixel rule: for each of 2 x h rounds a row y0 is drawn, then w columns
// x0; an available (x0, y0) draws a stroke length and a tint, and the stroke is a diagonal run of 4 x 4
// dabs at (x0 + j, y0 + j), j = 1 .. len, each where that pixel shows and the square fits in the layer.
// A dab gives its square the stroke's colour and, at selected pixels, full opacity; a text layer takes
// full coverage at the dab's first pixel only.
//
// The draws stay in order on one core, which notes only where each round's draws begin. The rounds are
// then painted by bands of rows over all cores, each band replaying the draws of the rounds that reach it
// and taking their strokes from the last to the first: a pixel keeps the colour of the first dab that
// reaches it, which is the last one in the order of the draws, and later (earlier drawn) dabs leave it
// alone. Every dab writes the same opacity byte and the strokes read only the committed layer, so the bytes
// are those of the sequential run; most dabs land on pixels already taken and cost only that test.

namespace {

struct StampStroke {
    std::int32_t x0;
    std::int32_t len;
    std::int32_t tint;  // 0: all channels, 1: blue, 2: green
};

struct StampTarget {
    const Plaxon* engine = nullptr;
    LayerTable* table = nullptr;
    int layer = 0;
    int w = 0, h = 0;
    std::uint8_t factor = 0;
    bool text = false, indexed = false, measure = false;
    bool allShown = false;     // every pixel of the layer shows
    bool allSelected = false;  // every pixel of the layer is selected
};

QuadColor StrokeColour(const StampTarget& s, int x0, int y0, int len, int tint) {
    const int half = static_cast<int>(static_cast<float>(len) * -0.5f);
    const LayerTable& t = *s.table;
    QuadColor c = Plaxon::IsInsideLayer(t, s.layer, x0 - half, y0 - half)
                      ? s.engine->GetLayerPixelColor(t, s.layer, x0 - half, y0 - half)
                      : s.engine->GetLayerPixelColor(t, s.layer, x0, y0);
    int red = QuadRed(c), green = QuadGreen(c), blue = QuadBlue(c);
    switch (tint) {
        case 0:
            red = (red * s.factor) & 0xFF;
            green = (green * s.factor) & 0xFF;
            blue = (blue * s.factor) & 0xFF;
            break;
        case 1:
            blue = (blue * s.factor) & 0xFF;
            break;
        default:
            green = (green * s.factor) & 0xFF;
            break;
    }
    return MakeQuad(blue, green, red);
}

// What one band's painting left to report.
struct BandResult {
    bool painted = false;   // a dab landed
    bool selected = false;  // a dab reached a selected pixel
};

// The draws of one round from the generator state `state`, as the rule makes them: the row, then for each
// of w columns an available start draws a length and a tint. Strokes that paint nothing (on the stopping
// mask, or of no length) are left out; the row is -1 when it lies outside the layer.
struct RoundDraws {
    int y0 = 0;
    int maxLen = 0;
    std::vector<StampStroke> strokes;
};

inline int BelowFrom(Rand15& rng, int limit) {
    const float fraction = static_cast<float>(rng.Next()) * 3.0518509447574615e-05f;
    return static_cast<int>(fraction * static_cast<float>(limit));
}

// Paints rows ya .. yb - 1 of every round, from the last round to the first; done[] marks the pixels a dab
// has taken (one byte a pixel, rows of w + 8 bytes: a run's eight bytes are read at once).
void PaintBandBackwards(const StampTarget& s, const std::vector<std::uint32_t>& roundStart, int a,
                        const std::uint8_t* workMask, int ya, int yb, std::uint8_t* done, BandResult& out) {
    LayerTable& t = *s.table;
    const LayerRecord& r = t.rec[s.layer];
    const int w = s.w, h = s.h, bpp = t.nBpp;
    const std::size_t rowSize = static_cast<std::size_t>(r.nRowSize);
    const std::uint8_t* const trans = r.pTrans;
    std::uint8_t* const work = t.pWorkBits;
    std::uint8_t* const workTrans = t.pWorkTrans;
    const std::uint8_t* const selMask = t.pSelMask;
    const int selW = t.nSelW, selH = t.nSelH;
    std::uint8_t* const touched = s.measure ? t.pVecTouched : nullptr;
    const std::int64_t touchedBytes = s.measure ? t.nVecPlaneBytes : 0;
    const bool text = s.text, indexed = s.indexed, allShown = s.allShown, allSelected = s.allSelected;
    // The longest stroke a round can draw: the length the largest draw gives (products in float grow with
    // the draw), or 3 when `a` is not positive.
    const std::int64_t longest =
        std::max<std::int64_t>(0, static_cast<int>(static_cast<float>(Rand15::kMax) *
                                                   3.0518509447574615e-05f * static_cast<float>(a))) +
        3;
    bool painted = false, selected = false;
    bool haveLast = false;
    QuadColor lastColour = 0;
    int lastIndex = 0;
    // Pixels not yet taken in each piece of kPiece columns of each band row: a stroke over pieces that are
    // all taken in every row it reaches is passed over whole.
    constexpr int kPieceShift = 6, kPiece = 1 << kPieceShift;
    const int pieces = (w + kPiece - 1) >> kPieceShift;
    std::vector<std::uint8_t> left(static_cast<std::size_t>(yb - ya) * pieces);
    for (int y = ya; y < yb; ++y)
        for (int q = 0; q < pieces; ++q)
            left[static_cast<std::size_t>(y - ya) * pieces + q] =
                static_cast<std::uint8_t>(std::min(kPiece, w - q * kPiece));
    std::vector<std::uint8_t> pieceTaken(static_cast<std::size_t>(pieces));  // over the rows of one round
    std::vector<StampStroke> strokes;
    strokes.reserve(static_cast<std::size_t>(w));
    std::uint8_t valid[64];
    std::vector<std::uint8_t> validLong;
    const std::size_t doneStride = static_cast<std::size_t>(w) + 8;
    std::memset(done + static_cast<std::size_t>(ya) * doneStride, 0,
                static_cast<std::size_t>(yb - ya) * doneStride);
    for (std::size_t n = roundStart.size(); n-- > 0;) {
        Rand15 rng(roundStart[n]);
        const int y0 = BelowFrom(rng, h);
        // Stroke rows run from y0 + 1 to y0 + len + 3.
        if (y0 + 1 >= yb || static_cast<std::int64_t>(y0) + longest + 3 < ya) continue;
        const bool rowInside = y0 >= 0 && y0 < h;
        if (!rowInside) continue;
        const std::uint8_t* transRow = trans + static_cast<std::size_t>(y0) * w;
        const std::uint8_t* maskRow = workMask ? workMask + static_cast<std::size_t>(y0) * w : nullptr;
        // Which pieces are taken in every band row the round reaches.
        {
            const int rowFrom = std::max(ya, y0 + 1);
            const int rowTo =
                static_cast<int>(std::min<std::int64_t>(yb - 1, static_cast<std::int64_t>(y0) + longest + 3));
            std::fill(pieceTaken.begin(), pieceTaken.end(), std::uint8_t{1});
            for (int y = rowFrom; y <= rowTo; ++y) {
                const std::uint8_t* l = left.data() + static_cast<std::size_t>(y - ya) * pieces;
                for (int q = 0; q < pieces; ++q) pieceTaken[static_cast<std::size_t>(q)] &= l[q] == 0;
            }
        }
        strokes.clear();
        for (int i = 0; i < w; ++i) {
            const int x0 = BelowFrom(rng, w);
            if (x0 < 0 || x0 >= w || transRow[x0] == 0) continue;
            const int len = BelowFrom(rng, a) + 3;
            const int tint = rng.Next() % 3;
            // A stroke starting on the mask paints nothing.
            if (maskRow && maskRow[x0] == 1) continue;
            if (len < 1) continue;
            // Columns x0 + 1 .. x0 + len + 3.
            const int firstPiece = std::min(w - 1, x0 + 1) >> kPieceShift;
            const int lastPiece =
                static_cast<int>(std::min<std::int64_t>(w - 1, static_cast<std::int64_t>(x0) + len + 3)) >>
                kPieceShift;
            bool taken = !text;
            for (int q = firstPiece; taken && q <= lastPiece; ++q)
                taken = pieceTaken[static_cast<std::size_t>(q)] != 0;
            // Its dabs could land only on taken pixels (the band has painted them, so it counts as painted).
            if (taken) continue;
            strokes.push_back(StampStroke{x0, len, tint});
        }
        // Dabs j whose squares (rows y0 + j .. y0 + j + 3) reach the band.
        const int jFirst = std::max(1, ya - y0 - 3);
        const int jBandLast =
            static_cast<int>(std::min<std::int64_t>(longest, static_cast<std::int64_t>(yb) - 1 - y0));
        if (jFirst > jBandLast) continue;
        std::uint8_t* ok = valid;
        if (jBandLast - jFirst + 1 > 64) {
            validLong.resize(static_cast<std::size_t>(jBandLast - jFirst + 1));
            ok = validLong.data();
        }
        for (std::size_t e = strokes.size(); e-- > 0;) {
            const StampStroke st = strokes[e];
            const int x0 = st.x0;
            const int jLast = std::min(st.len, jBandLast);
            if (jFirst > jLast) continue;
            bool any = false;
            for (int j = jFirst; j <= jLast; ++j) {
                const std::int64_t x = static_cast<std::int64_t>(x0) + j,
                                   y = static_cast<std::int64_t>(y0) + j;
                // The pixel shows and the square's far corner lies inside the layer.
                const bool v =
                    x + 3 < w && y + 3 < h &&
                    (allShown || trans[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] != 0);
                ok[j - jFirst] = v;
                any = any || v;
            }
            if (!any) continue;
            painted = true;
            if (text) {
                for (int j = std::max(jFirst, ya - y0); j <= jLast; ++j) {
                    if (!ok[j - jFirst]) continue;
                    const int x = x0 + j, y = y0 + j;
                    work[static_cast<std::size_t>(y) * rowSize + x] = 255;
                    if (selMask && x < selW && y < selH &&
                        selMask[static_cast<std::size_t>(y) * selW + x] != 0) {
                        workTrans[static_cast<std::size_t>(y) * w + x] = 255;
                        selected = true;
                    }
                }
                continue;
            }
            bool haveColour = false;
            std::uint8_t cb = 0, cg = 0, cr = 0;
            const int yFrom = std::max(ya, y0 + jFirst);
            const int yTo =
                static_cast<int>(std::min<std::int64_t>(yb - 1, static_cast<std::int64_t>(y0) + jLast + 3));
            for (int y = yFrom; y <= yTo; ++y) {
                // The squares over this row are those of j = m - 3 .. m; any of them overlap or touch, so
                // they cover one run from the first one's left to the last one's right.
                const int m = y - y0;
                int lo = std::max(jFirst, m - 3), hi = std::min(jLast, m);
                while (lo <= hi && !ok[lo - jFirst]) ++lo;
                while (hi >= lo && !ok[hi - jFirst]) --hi;
                if (lo > hi) continue;
                const int xa = x0 + lo, xe = x0 + hi + 4;  // xe: past the run, at most 7 pixels on
                std::uint8_t* const doneRow = done + static_cast<std::size_t>(y) * doneStride;
                std::uint64_t taken;
                std::memcpy(&taken, doneRow + xa, sizeof taken);
                const std::uint64_t span = (std::uint64_t{1} << (8 * (xe - xa))) - 1;
                if ((taken & span) == (0x0101010101010101ull & span)) continue;
                if (!haveColour) {
                    const QuadColor c = StrokeColour(s, x0, y0, st.len, st.tint);
                    if (indexed && (!haveLast || c != lastColour)) {
                        lastColour = c;
                        lastIndex = Plaxon::NearestCanvasPaletteIndex(t, c);
                        haveLast = true;
                    }
                    cb = static_cast<std::uint8_t>(QuadBlue(c));
                    cg = static_cast<std::uint8_t>(QuadGreen(c));
                    cr = static_cast<std::uint8_t>(QuadRed(c));
                    haveColour = true;
                }
                std::uint8_t* const row = work + static_cast<std::size_t>(y) * rowSize;
                const std::uint8_t* const sel =
                    selMask && y < selH ? selMask + static_cast<std::size_t>(y) * selW : nullptr;
                const std::size_t plane = static_cast<std::size_t>(y) * w;
                std::uint8_t* const wt = workTrans + plane;
                std::uint8_t* const leftRow = left.data() + static_cast<std::size_t>(y - ya) * pieces;
                for (int x = xa; x < xe; ++x) {
                    if (doneRow[x]) continue;
                    doneRow[x] = 1;
                    --leftRow[x >> kPieceShift];
                    if (indexed) {
                        WriteIndex(row, bpp, x, lastIndex);
                    } else {
                        std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
                        p[0] = cb;
                        p[1] = cg;
                        p[2] = cr;
                    }
                    if (!sel || (!allSelected && (x >= selW || sel[x] == 0))) continue;
                    wt[x] = 255;
                    selected = true;
                    if (touched && static_cast<std::int64_t>(plane + x) < touchedBytes)
                        touched[plane + x] = 1;
                }
            }
        }
    }
    out.painted = out.painted || painted;
    out.selected = out.selected || selected;
}

}  // namespace

bool Plaxon::FilterStamp(LayerTable& table, int layer, int a, int b) {
    if (!ValidLayer(table, layer)) return true;
    LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const std::uint8_t factor = static_cast<std::uint8_t>(b);
    const bool hasMask = WorkMask && nWorkMaskSize == static_cast<std::size_t>(w) * h;
    if (!WorkRowsUsable(table, r)) {
        // A damaged record: the per-pixel writers check every position.
        for (int run = 0; run < 2; ++run) {
            for (int k = 0; k < h; ++k) {
                if (ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(k) * 100 / h)))
                    return true;
                const int y0 = RandomBelow(h);
                for (int i = 0; i < w; ++i) {
                    const int x0 = RandomBelow(w);
                    if (!Available(*this, table, layer, x0, y0)) continue;
                    const int len = RandomBelow(a) + 3;
                    const int tint = EngineRand().Next() % 3;
                    StampTarget s;
                    s.engine = this;
                    s.table = &table;
                    s.layer = layer;
                    s.factor = factor;
                    const QuadColor c = StrokeColour(s, x0, y0, len, tint);
                    if (hasMask && WorkMask[static_cast<std::size_t>(y0) * w + x0] == 1) continue;
                    for (int j = 1; j <= len; ++j) {
                        if (!Available(*this, table, layer, x0 + j, y0 + j)) continue;
                        PaintDab(x0 + j, y0 + j, c, 4, table, layer, 0, 0);
                    }
                }
            }
        }
        return true;
    }
    StampTarget s;
    s.engine = this;
    s.table = &table;
    s.layer = layer;
    s.w = w;
    s.h = h;
    s.factor = factor;
    s.text = r.nKind == kLayerText;
    s.indexed = !s.text && table.nPalColors != 0;
    s.measure = r.nKind == kLayerMeasure && table.pVecTouched;
    // Most layers show everywhere and most documents select everything: their bytes need no looking at.
    {
        const std::size_t plane = static_cast<std::size_t>(w) * h;
        int hidden = 0, unselected = table.pSelMask && table.nSelW >= w && table.nSelH >= h ? 0 : 1;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) reduction(| : hidden, unselected) if (plane >= 65536)
#endif
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* t = r.pTrans + static_cast<std::size_t>(y) * w;
            int zero = 0;
            for (int x = 0; x < w; ++x) zero |= t[x] == 0;
            hidden |= zero;
            if (!unselected) {
                const std::uint8_t* m = table.pSelMask + static_cast<std::size_t>(y) * table.nSelW;
                int off = 0;
                for (int x = 0; x < w; ++x) off |= m[x] == 0;
                unselected |= off;
            }
        }
        s.allShown = hidden == 0;
        s.allSelected = unselected == 0;
    }
    // Where each round's draws begin; the draws run on in order on this core.
    const int totalRounds = 2 * h;
    std::vector<std::uint32_t> roundStart;
    std::unique_ptr<std::uint8_t[]> done;
    try {
        roundStart.resize(static_cast<std::size_t>(totalRounds));
        done.reset(new std::uint8_t[(static_cast<std::size_t>(w) + 8) * static_cast<std::size_t>(h)]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    {
        // The generator's steps on its bare state: one step, and the three of an available start (its
        // column, length and tint) taken at once.
        constexpr std::uint32_t kMul = 214013u, kAdd = 2531011u;
        constexpr std::uint32_t kMul3 = kMul * kMul * kMul, kAdd3 = kAdd * (kMul * kMul + kMul + 1u);
        const float widthF = static_cast<float>(w);
        Rand15 rng = EngineRand();
        for (int n = 0; n < totalRounds; ++n) {
            const int k = n % h;
            if (ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(k) * 100 / h))) {
                EngineRand() = rng;
                return true;
            }
            roundStart[static_cast<std::size_t>(n)] = rng.State();
            const int y0 = BelowFrom(rng, h);
            std::uint32_t state = rng.State();
            if (y0 < 0 || y0 >= h) {
                for (int i = 0; i < w; ++i) state = state * kMul + kAdd;
            } else {
                const std::uint8_t* transRow = r.pTrans + static_cast<std::size_t>(y0) * w;
                for (int i = 0; i < w; ++i) {
                    const std::uint32_t next = state * kMul + kAdd;
                    const float fraction =
                        static_cast<float>(static_cast<int>((next >> 16) & 0x7FFF)) * 3.0518509447574615e-05f;
                    const int x0 = static_cast<int>(fraction * widthF);
                    const bool available = x0 >= 0 && x0 < w && transRow[x0] != 0;
                    state = available ? state * kMul3 + kAdd3 : next;
                }
            }
            rng.Seed(state);
        }
        EngineRand() = rng;
    }
    int threads = 1;
#ifdef _OPENMP
    if (static_cast<std::int64_t>(w) * h >= 65536) threads = std::max(1, omp_get_max_threads());
#endif
    // Several bands a core, so a core held up elsewhere leaves its share to the others.
    const int bands = std::max(1, std::min(h, threads * 4));
    std::vector<BandResult> results(static_cast<std::size_t>(bands));
    const std::uint8_t* const workMask = hasMask ? WorkMask : nullptr;
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads) if (threads > 1)
#endif
    for (int band = 0; band < bands; ++band) {
        const int ya = static_cast<int>(static_cast<std::int64_t>(h) * band / bands);
        const int yb = static_cast<int>(static_cast<std::int64_t>(h) * (band + 1) / bands);
        PaintBandBackwards(s, roundStart, a, workMask, ya, yb, done.get(),
                           results[static_cast<std::size_t>(band)]);
    }
    bool painted = false, selected = false;
    for (const BandResult& res : results) {
        painted = painted || res.painted;
        selected = selected || res.selected;
    }
    if (painted) r.bPainted = 1;
    if (selected && r.nKind == kLayerImage) table.bPlaneChanged = 1;
    return true;
}

namespace {

// GCC builds an AVX2 copy of the edge kernel beside the plain one and picks at run time; clang (the fuzzers'
// compiler) gets the plain copy.
#if defined(__GNUC__) && !defined(__clang__)
#define QUILL_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define QUILL_AVX2_CLONES
#endif

// One row of a true-colour layer split into blue, green and red rows.
QUILL_AVX2_CLONES void SplitRow(const std::uint8_t* __restrict bgr, int w, std::uint8_t* __restrict blue,
                                std::uint8_t* __restrict green, std::uint8_t* __restrict red) {
    for (int x = 0; x < w; ++x) {
        blue[x] = bgr[3 * x];
        green[x] = bgr[3 * x + 1];
        red[x] = bgr[3 * x + 2];
    }
}

// One committed row of any layer split into blue, green and red rows, as GetLayerPixelColor reads it: a text
// layer's coverage as a grey, an indexed pixel as its canvas palette entry.
void SplitLayerRow(const layer_rows::SourceRows& src, int y, std::uint8_t* blue, std::uint8_t* green,
                   std::uint8_t* red) {
    const std::uint8_t* row = src.Row(y);
    const int w = src.width;
    switch (src.format) {
        case layer_rows::Format::kTrueColour:
            SplitRow(row, w, blue, green, red);
            return;
        case layer_rows::Format::kText:
            std::memcpy(blue, row, static_cast<std::size_t>(w));
            std::memcpy(green, row, static_cast<std::size_t>(w));
            std::memcpy(red, row, static_cast<std::size_t>(w));
            return;
        case layer_rows::Format::kIndexed:
            break;
    }
    for (int x = 0; x < w; ++x) {
        const QuadColor c = src.palette[Plaxon::ReadPackedIndex(row, src.bpp, x)];
        blue[x] = static_cast<std::uint8_t>(QuadBlue(c));
        green[x] = static_cast<std::uint8_t>(QuadGreen(c));
        red[x] = static_cast<std::uint8_t>(QuadRed(c));
    }
}

// Edge emphasis of pixels 1 .. w - 2 of an inner row, on split channel rows (index 0 blue, 1 green, 2 red)
// below, at and above the row: hit[x] is 1 where the pixel and its four neighbours show and the mean of the
// four distances (at most 765) reaches `a`; out holds the darkened channels there. `a` is held to 0 .. 765
// and `cut` to -1024 .. 1024 by the caller, which changes no result and keeps the sums in 16 bits.
QUILL_AVX2_CLONES void EdgeKernel(
    const std::uint8_t* __restrict b0, const std::uint8_t* __restrict b1, const std::uint8_t* __restrict b2,
    const std::uint8_t* __restrict m0, const std::uint8_t* __restrict m1, const std::uint8_t* __restrict m2,
    const std::uint8_t* __restrict u0, const std::uint8_t* __restrict u1, const std::uint8_t* __restrict u2,
    const std::uint8_t* __restrict transBelow, const std::uint8_t* __restrict transAt,
    const std::uint8_t* __restrict transAbove, int w, int a, int cut, std::uint8_t* __restrict hit,
    std::uint8_t* __restrict outBlue, std::uint8_t* __restrict outGreen, std::uint8_t* __restrict outRed) {
    const std::int16_t limit = static_cast<std::int16_t>(a), less = static_cast<std::int16_t>(cut);
    for (int x = 1; x + 1 < w; ++x) {
        std::int16_t sum = 0;
        auto add = [&](int p, int q) { sum = static_cast<std::int16_t>(sum + (p > q ? p - q : q - p)); };
        add(b0[x], m0[x]);
        add(m0[x - 1], m0[x]);
        add(m0[x + 1], m0[x]);
        add(u0[x], m0[x]);
        add(b1[x], m1[x]);
        add(m1[x - 1], m1[x]);
        add(m1[x + 1], m1[x]);
        add(u1[x], m1[x]);
        add(b2[x], m2[x]);
        add(m2[x - 1], m2[x]);
        add(m2[x + 1], m2[x]);
        add(u2[x], m2[x]);
        const std::int16_t g = static_cast<std::int16_t>(sum >> 2);
        const bool shows = (transAt[x] != 0) & (transAt[x - 1] != 0) & (transAt[x + 1] != 0) &
                           (transBelow[x] != 0) & (transAbove[x] != 0);
        hit[x] = shows & (g >= limit);
        const std::int16_t v = static_cast<std::int16_t>(g - less);
        auto clamp = [](int c) { return static_cast<std::uint8_t>(c < 0 ? 0 : (c > 255 ? 255 : c)); };
        outBlue[x] = clamp(m0[x] - v);
        outGreen[x] = clamp(m1[x] - v);
        outRed[x] = clamp(m2[x] - v);
    }
}

// Edge emphasis of a layer whose rows can be read and written directly, written as the selected one-pixel
// dabs write it (the nearest palette entry on an indexed canvas, full coverage and opacity on a text
// layer); false when stopped.
bool EdgeEnhanceRows(Plaxon& e, LayerTable& table, int layer, int a, int cut) {
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    if (w < 3 || h < 3 || a > 765) return true;  // no pixel has four neighbours, or none can reach `a`
    const auto src = std::make_unique<layer_rows::SourceRows>();
    if (!src->Init(e, table, layer)) return true;
    const layer_rows::Format format = src->format;
    std::unique_ptr<layer_rows::NearestPalette> nearest;
    if (format == layer_rows::Format::kIndexed)
        nearest = std::make_unique<layer_rows::NearestPalette>(table, static_cast<std::int64_t>(w) * h);
    const int limit = std::max(a, 0), less = std::clamp(cut, -1024, 1024);
    const std::size_t rowSize = static_cast<std::size_t>(r.nRowSize);
    const int threads = layer_rows::ThreadCount();
    // Per core: three split rows (ring by row number) and the kernel's output.
    struct Scratch {
        std::vector<std::uint8_t> rows;
        int held[3] = {-1, -1, -1};
        std::vector<std::uint8_t> out;
        std::unique_ptr<layer_rows::NearestCache> cache;
        bool selected = false;
    };
    std::vector<Scratch> scratch(static_cast<std::size_t>(threads));
    try {
        for (Scratch& sc : scratch) {
            sc.rows.resize(static_cast<std::size_t>(9) * w);
            sc.out.resize(static_cast<std::size_t>(4) * w);
            if (nearest) sc.cache = std::make_unique<layer_rows::NearestCache>(*nearest);
        }
    } catch (const std::bad_alloc&) {
        return true;
    }
    const std::uint8_t* const sel = table.pSelMask;
    const int selW = table.pSelMask ? std::max(0, table.nSelW) : 0, selH = table.pSelMask ? table.nSelH : 0;
    std::uint8_t* const touched = r.nKind == kLayerMeasure ? table.pVecTouched : nullptr;
    const std::int64_t touchedBytes = touched ? table.nVecPlaneBytes : 0;
    const bool finished = layer_rows::ForRowBands(
        h, w,
        [&](int y, int thread) {
            if (y == 0 || y == h - 1 || y >= selH) return;  // no four neighbours, or nothing selected
            Scratch& sc = scratch[static_cast<std::size_t>(thread)];
            const std::uint8_t* split[3][3];
            for (int j = 0; j < 3; ++j) {
                const int from = y - 1 + j, slot = from % 3;
                std::uint8_t* base = sc.rows.data() + static_cast<std::size_t>(slot) * 3 * w;
                if (sc.held[slot] != from) {
                    SplitLayerRow(*src, from, base, base + w, base + 2 * w);
                    sc.held[slot] = from;
                }
                for (int c = 0; c < 3; ++c) split[j][c] = base + static_cast<std::size_t>(c) * w;
            }
            std::uint8_t* hit = sc.out.data();
            std::uint8_t *blue = hit + w, *green = blue + w, *red = green + w;
            const std::uint8_t* trans = r.pTrans + static_cast<std::size_t>(y) * w;
            EdgeKernel(split[0][0], split[0][1], split[0][2], split[1][0], split[1][1], split[1][2],
                       split[2][0], split[2][1], split[2][2], trans - w, trans, trans + w, w, limit, less,
                       hit, blue, green, red);
            const std::uint8_t* selRow = sel + static_cast<std::size_t>(y) * selW;
            std::uint8_t* work = table.pWorkBits + static_cast<std::size_t>(y) * rowSize;
            std::uint8_t* workTrans = table.pWorkTrans + static_cast<std::size_t>(y) * w;
            const int end = std::min(w - 1, selW);
            // Kept in a register, stored once a row: the threads' scratch share cache lines.
            bool selected = false;
            for (int x = 1; x < end; ++x) {
                if (!hit[x] || selRow[x] == 0) continue;
                selected = true;
                int opacity = trans[x];
                switch (format) {
                    case layer_rows::Format::kTrueColour:
                        work[3 * x] = blue[x];
                        work[3 * x + 1] = green[x];
                        work[3 * x + 2] = red[x];
                        break;
                    case layer_rows::Format::kText:
                        work[x] = 255;
                        opacity = 255;
                        break;
                    case layer_rows::Format::kIndexed:
                        WriteIndex(work, table.nBpp, x, sc.cache->Index(MakeQuad(blue[x], green[x], red[x])));
                        break;
                }
                workTrans[x] = static_cast<std::uint8_t>(opacity);
                const std::size_t plane = static_cast<std::size_t>(y) * w + x;
                if (touched && static_cast<std::int64_t>(plane) < touchedBytes) touched[plane] = opacity != 0;
            }
            if (selected) sc.selected = true;
        },
        [&](int y0) {
            return !ProgressOrStop(e, static_cast<int>(static_cast<std::int64_t>(y0) * 100 / h));
        });
    bool painted = false;
    for (const Scratch& sc : scratch) painted = painted || sc.selected;
    layer_rows::FinishLayer(table, layer, painted, painted);
    return finished;
}

}  // namespace

bool Plaxon::FilterEdgeEnhance(LayerTable& table, int layer, int a, int b) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const int cut = static_cast<int>(static_cast<float>(b) * 0.1f * static_cast<float>(a));
    // A layer whose rows pass the checks is read and written on its own rows.
    if (WorkRowsUsable(table, r)) {
        EdgeEnhanceRows(*this, table, layer, a, cut);
        return true;
    }
    LayerColourPlane plane;
    if (!plane.Load(*this, table, layer)) return false;
    std::vector<std::int64_t> darkened;  // per pixel: the new colour, or -1 to leave it
    try {
        darkened.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), -1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < h; ++y)
        EdgeRow(plane, r.pTrans, y, a, cut, darkened.data() + static_cast<std::size_t>(y) * w);
    // A damaged record: the per-pixel writer checks every position, in the column order of the rule.
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const std::int64_t c = darkened[static_cast<std::size_t>(y) * w + x];
            if (c >= 0) PaintDab(x, y, static_cast<QuadColor>(c), 1, table, layer, 1, 0);
        }
    return true;
}
