// Random stamping (shared by 찍어붙이기 and 색종이뿌리기) and edge emphasis.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "engine/colour_plane.h"
#include "engine/filter_common.h"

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
// The draws stay in order on one core. The strokes of a batch of rounds are recorded (column, length,
// tint) and painted afterwards by bands of rows, one core each: every pixel sees the dabs in the order of
// the draws, and the strokes read only the committed layer, so the bytes are those of the sequential run.

namespace {

struct StampStroke {
    std::int32_t x0;
    std::int32_t len;
    std::int32_t tint;  // 0: all channels, 1: blue, 2: green
};

struct StampRound {
    int y0;
    int maxLen;
    std::size_t begin, end;  // strokes of the round
};

// Columns of a strip the strokes are painted by (a multiple of 8: packed indexed pixels of a byte stay in
// one strip).
constexpr int kStampStrip = 256;

struct StampBatch {
    std::vector<StampRound> rounds;
    std::vector<StampStroke> strokes;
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

// Paints the parts of the recorded strokes that fall in rows ya .. yb - 1, in the order of the draws.
// Everything the loops read is held in locals: the byte stores could otherwise alias it.
void PaintBand(const StampTarget& s, const std::vector<StampRound>& rounds,
               const std::vector<StampStroke>& strokes, int ya, int yb, BandResult& out) {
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
    bool painted = false, selected = false;
    std::vector<std::uint8_t> valid;
    std::vector<std::size_t> stripStart, fill;
    std::vector<std::uint32_t> stripOrder;
    bool haveLast = false;
    QuadColor lastColour = 0;
    int lastIndex = 0;
    for (const StampRound& round : rounds) {
        const int y0 = round.y0;
        // Stroke rows run from y0 + 1 to y0 + len + 3.
        if (y0 + 1 >= yb || static_cast<std::int64_t>(y0) + round.maxLen + 3 < ya) continue;
        // Dabs j whose squares (rows y0 + j .. y0 + j + 3) reach the band.
        const int jFirst = std::max(1, ya - y0 - 3);
        const int jBandLast =
            static_cast<int>(std::min<std::int64_t>(round.maxLen, static_cast<std::int64_t>(yb) - 1 - y0));
        if (jFirst > jBandLast) continue;
        valid.resize(static_cast<std::size_t>(jBandLast - jFirst + 1));
        auto ok = [&](int j) -> std::uint8_t& { return valid[static_cast<std::size_t>(j - jFirst)]; };
        // Strokes go out by strips of columns, each strip meeting the strokes over it in draw order, so
        // the rows are walked a cache-sized piece at a time and every pixel still ends as in draw order.
        const int strips = text ? 1 : (w + kStampStrip - 1) / kStampStrip;
        const std::size_t count = round.end - round.begin;
        if (strips > 1) {
            stripStart.assign(static_cast<std::size_t>(strips) + 1, 0);
            auto stripsOf = [&](const StampStroke& st, int& first, int& last) {
                first = std::min(strips - 1, (st.x0 + 1) / kStampStrip);
                last = static_cast<int>(std::min<std::int64_t>(
                    strips - 1, (static_cast<std::int64_t>(st.x0) + st.len + 3) / kStampStrip));
            };
            for (std::size_t n = round.begin; n < round.end; ++n) {
                int first = 0, last = 0;
                stripsOf(strokes[n], first, last);
                for (int q = first; q <= last; ++q) ++stripStart[static_cast<std::size_t>(q) + 1];
            }
            for (int q = 0; q < strips; ++q)
                stripStart[static_cast<std::size_t>(q) + 1] += stripStart[static_cast<std::size_t>(q)];
            stripOrder.resize(stripStart[static_cast<std::size_t>(strips)]);
            fill.assign(stripStart.begin(), stripStart.end() - 1);
            for (std::size_t n = round.begin; n < round.end; ++n) {
                int first = 0, last = 0;
                stripsOf(strokes[n], first, last);
                for (int q = first; q <= last; ++q)
                    stripOrder[fill[static_cast<std::size_t>(q)]++] =
                        static_cast<std::uint32_t>(n - round.begin);
            }
        }
        for (std::size_t e = 0, entries = strips > 1 ? stripOrder.size() : count, strip = 0; e < entries;
             ++e) {
            while (strips > 1 && e >= stripStart[strip + 1]) ++strip;
            const std::size_t n = round.begin + (strips > 1 ? stripOrder[e] : e);
            const int cx0 = strips > 1 ? static_cast<int>(strip) * kStampStrip : 0;
            const int cx1 = strips > 1 ? std::min(w, cx0 + kStampStrip) : w;
            const StampStroke st = strokes[n];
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
                ok(j) = v;
                any = any || v;
            }
            if (!any) continue;
            painted = true;
            const QuadColor c = StrokeColour(s, x0, y0, st.len, st.tint);
            if (text) {
                for (int j = std::max(jFirst, ya - y0); j <= jLast; ++j) {
                    if (!ok(j)) continue;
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
            if (indexed && (!haveLast || c != lastColour)) {
                lastColour = c;
                lastIndex = Plaxon::NearestCanvasPaletteIndex(t, c);
                haveLast = true;
            }
            const std::uint8_t cb = static_cast<std::uint8_t>(QuadBlue(c));
            const std::uint8_t cg = static_cast<std::uint8_t>(QuadGreen(c));
            const std::uint8_t cr = static_cast<std::uint8_t>(QuadRed(c));
            const int yFrom = std::max(ya, y0 + jFirst);
            const int yTo =
                static_cast<int>(std::min<std::int64_t>(yb - 1, static_cast<std::int64_t>(y0) + jLast + 3));
            for (int y = yFrom; y <= yTo; ++y) {
                // The squares over this row are those of j = m - 3 .. m; any of them overlap or touch, so
                // they cover one run from the first one's left to the last one's right.
                const int m = y - y0;
                int lo = std::max(jFirst, m - 3), hi = std::min(jLast, m);
                while (lo <= hi && !ok(lo)) ++lo;
                while (hi >= lo && !ok(hi)) --hi;
                if (lo > hi) continue;
                const int xa = std::max(x0 + lo, cx0), xe = std::min(x0 + hi + 4, cx1);  // xe: past the run
                if (xa >= xe) continue;
                std::uint8_t* const row = work + static_cast<std::size_t>(y) * rowSize;
                if (indexed) {
                    for (int x = xa; x < xe; ++x) WriteIndex(row, bpp, x, lastIndex);
                } else {
                    std::uint8_t* p = row + 3 * static_cast<std::size_t>(xa);
                    for (int x = xa; x < xe; ++x, p += 3) {
                        p[0] = cb;
                        p[1] = cg;
                        p[2] = cr;
                    }
                }
                if (!selMask || y >= selH) continue;
                const std::uint8_t* const sel = selMask + static_cast<std::size_t>(y) * selW;
                const std::size_t plane = static_cast<std::size_t>(y) * w;
                std::uint8_t* const wt = workTrans + plane;
                if (allSelected && !touched) {
                    std::memset(wt + xa, 255, static_cast<std::size_t>(xe - xa));
                    selected = true;
                    continue;
                }
                const int selEnd = std::min(xe, selW);
                std::uint8_t hit = 0;
                for (int x = xa; x < selEnd; ++x) {
                    const std::uint8_t on = sel[x] != 0;
                    wt[x] = on ? 255 : wt[x];
                    hit |= on;
                }
                if (!hit) continue;
                selected = true;
                if (!touched) continue;
                for (int x = xa; x < selEnd; ++x)
                    if (sel[x] != 0 && static_cast<std::int64_t>(plane + x) < touchedBytes)
                        touched[plane + x] = 1;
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
    // About a million strokes a batch: a few megabytes, and few enough hand-overs between the cores.
    const int roundsPerBatch = std::max(1, (1 << 20) / w);
    const int totalRounds = 2 * h;
    const int batchCount = (totalRounds + roundsPerBatch - 1) / roundsPerBatch;
    StampBatch batches[2];
    try {
        for (StampBatch& batch : batches) {
            batch.rounds.reserve(static_cast<std::size_t>(roundsPerBatch));
            batch.strokes.reserve(static_cast<std::size_t>(roundsPerBatch) * static_cast<std::size_t>(w));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The draws of one batch; the reserved room always suffices.
    // Set by the drawing thread once the user asks to stop: the batches after it are empty, so every
    // thread still meets every barrier.
    bool stopped = false;
    auto draw = [&](int batchIndex, StampBatch& batch) {
        batch.rounds.clear();
        batch.strokes.clear();
        if (stopped) return;
        const int first = batchIndex * roundsPerBatch;
        const int last = std::min(totalRounds, first + roundsPerBatch);
        for (int n = first; n < last; ++n) {
            const int k = n % h;
            if (ProgressOrStop(*this, static_cast<int>(static_cast<std::int64_t>(k) * 100 / h))) {
                stopped = true;
                batch.rounds.clear();
                batch.strokes.clear();
                return;
            }
            // The round draws from a copy of the generator held in a register, handed back at its end.
            Rand15 rng = EngineRand();
            auto below = [&rng](int limit) {
                const float fraction = static_cast<float>(rng.Next()) * 3.0518509447574615e-05f;
                return static_cast<int>(fraction * static_cast<float>(limit));
            };
            StampRound round;
            round.y0 = below(h);
            round.maxLen = 0;
            round.begin = batch.strokes.size();
            const int y0 = round.y0;
            const bool rowInside = y0 >= 0 && y0 < h;
            const std::uint8_t* transRow = rowInside ? r.pTrans + static_cast<std::size_t>(y0) * w : nullptr;
            const std::uint8_t* maskRow =
                hasMask && rowInside ? WorkMask + static_cast<std::size_t>(y0) * w : nullptr;
            for (int i = 0; i < w; ++i) {
                const int x0 = below(w);
                if (!transRow || x0 < 0 || x0 >= w || transRow[x0] == 0) continue;
                const int len = below(a) + 3;
                const int tint = rng.Next() % 3;
                // A stroke starting on the mask paints nothing.
                if (maskRow && maskRow[x0] == 1) continue;
                if (len < 1) continue;
                batch.strokes.push_back(StampStroke{x0, len, tint});
                round.maxLen = std::max(round.maxLen, len);
            }
            round.end = batch.strokes.size();
            if (round.end > round.begin) batch.rounds.push_back(round);
            EngineRand() = rng;
        }
    };
    int threads = 1;
#ifdef _OPENMP
    if (static_cast<std::int64_t>(w) * h >= 65536)
        threads = std::max(1, std::min(omp_get_max_threads(), h + 1));
#endif
    std::vector<BandResult> results(static_cast<std::size_t>(threads));
    // One core (the calling one) draws the next batch while the others paint the last one by bands.
#ifdef _OPENMP
#pragma omp parallel num_threads(threads) if (threads > 1)
#endif
    {
#ifdef _OPENMP
        const int thread = omp_get_thread_num(), painters = omp_get_num_threads() - 1;
#else
        const int thread = 0, painters = 0;
#endif
        for (int batch = 0; batch <= batchCount; ++batch) {
            if (painters == 0) {
                if (batch < batchCount) {
                    draw(batch, batches[0]);
                    PaintBand(s, batches[0].rounds, batches[0].strokes, 0, h, results[0]);
                }
                continue;
            }
            if (thread == 0) {
                if (batch < batchCount) draw(batch, batches[batch & 1]);
            } else if (batch > 0) {
                const StampBatch& done = batches[(batch - 1) & 1];
                const int band = thread - 1;
                const int ya = static_cast<int>(static_cast<std::int64_t>(h) * band / painters);
                const int yb = static_cast<int>(static_cast<std::int64_t>(h) * (band + 1) / painters);
                PaintBand(s, done.rounds, done.strokes, ya, yb, results[static_cast<std::size_t>(thread)]);
            }
#ifdef _OPENMP
#pragma omp barrier
#endif
        }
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

bool Plaxon::FilterEdgeEnhance(LayerTable& table, int layer, int a, int b) {
    if (!ValidLayer(table, layer)) return true;
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    const int cut = static_cast<int>(static_cast<float>(b) * 0.1f * static_cast<float>(a));
    LayerColourPlane plane;
    if (!plane.Load(*this, table, layer)) return false;
    if (WorkRowsUsable(table, r)) {
        // Each pixel reads the committed layer and its dab writes only that pixel: bands of rows go to
        // several cores, each with its own writer.
        int bands = 1;
#ifdef _OPENMP
        if (static_cast<std::int64_t>(w) * h >= 65536)
            bands = std::max(1, std::min(omp_get_max_threads(), h));
#endif
        std::vector<SelectedDabWriter> writers;
        std::vector<std::int64_t> rows;
        try {
            writers.reserve(static_cast<std::size_t>(bands));
            for (int band = 0; band < bands; ++band) writers.emplace_back(table, layer);
            rows.resize(static_cast<std::size_t>(bands) * static_cast<std::size_t>(w));
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Set by the calling thread once the user asks to stop; every band then ends at its next row.
        std::atomic<bool> stop{false};
#ifdef _OPENMP
#pragma omp parallel for schedule(static, 1) if (bands > 1)
#endif
        for (int band = 0; band < bands; ++band) {
            const int ya = static_cast<int>(static_cast<std::int64_t>(h) * band / bands);
            const int yb = static_cast<int>(static_cast<std::int64_t>(h) * (band + 1) / bands);
            std::int64_t* const out = rows.data() + static_cast<std::size_t>(band) * w;
            SelectedDabWriter& dabs = writers[static_cast<std::size_t>(band)];
#ifdef _OPENMP
            const bool master = omp_get_thread_num() == 0;
#else
            const bool master = true;
#endif
            for (int y = ya; y < yb; ++y) {
                if (stop.load(std::memory_order_relaxed)) break;
                if (master && (y - ya) % 16 == 0 &&
                    ProgressOrStop(*this,
                                   static_cast<int>(static_cast<std::int64_t>(y - ya) * 100 / (yb - ya)))) {
                    stop.store(true, std::memory_order_relaxed);
                    break;
                }
                std::fill(out, out + w, -1);
                EdgeRow(plane, r.pTrans, y, a, cut, out);
                for (int x = 0; x < w; ++x)
                    if (out[x] >= 0) dabs.Dab(x, y, static_cast<QuadColor>(out[x]));
            }
        }
        for (SelectedDabWriter& dabs : writers) dabs.Finish();
        return true;
    }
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
