// The row kernels of the colour passes and of the geometry drivers against plain transcriptions of their
// per-pixel rules (GetLayerPixelColor in, PaintDab and SetWorkTrans out) on small random layers: every
// canvas depth, image, text and measurement layers, every kind of selection, odd sizes, and a picture large
// enough to be split over cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/filter_common.h"
#include "engine/layer_rows.h"
#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

using namespace filters;

// ---- plain transcriptions -------------------------------------------------------------------------------

void PlainWriteWorkColour(LayerTable& t, int layer, int x, int y, QuadColor c) {
    LayerRecord& r = t.rec[layer];
    // A text layer, a position outside the record or a missing work image is refused without a
    // trace: no byte is written and bPainted is left alone.
    if (r.nKind == kLayerText || !Plaxon::IsInsideRecord(r, x, y) || !t.pWorkBits) return;
    // On a canvas with a palette the colour is stored as the index of its nearest entry.
    if (t.nPalColors != 0) {
        Plaxon::SetWorkPixelIndex(t, layer, x, y, Plaxon::NearestCanvasPaletteIndex(t, c));
        return;
    }
    // The product is formed in 64 bits so that it cannot overflow. A work image too short for the
    // whole layer refuses each write, even one whose own row would fit.
    if (static_cast<std::int64_t>(t.nWorkSize) < static_cast<std::int64_t>(r.nRowSize) * r.nHeight) return;
    std::uint8_t* p =
        t.pWorkBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
    p[0] = static_cast<std::uint8_t>(QuadBlue(c));
    p[1] = static_cast<std::uint8_t>(QuadGreen(c));
    p[2] = static_cast<std::uint8_t>(QuadRed(c));
    r.bPainted = 1;
}

// Fills four runs of 256 counters: weighted grey at 0, red at 256, green at 512 and blue at 768.
// Each pixel of the layer counts, clear ones included.
void PlainHistograms(const Plaxon& e, const LayerTable& table, int layer, int* h) {
    std::memset(h, 0, 1024 * sizeof(int));
    const LayerRecord& r = table.rec[layer];
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const QuadColor c = e.GetLayerPixelColor(table, layer, x, y);
            // The weights add up to 100, so the index stays within 0 to 255. Blue 50, green 100,
            // red 200 gives (550 + 5900 + 6000) / 100 = 124.
            ++h[(11 * QuadBlue(c) + 59 * QuadGreen(c) + 30 * QuadRed(c)) / 100];
            ++h[256 + QuadRed(c)];
            ++h[512 + QuadGreen(c)];
            ++h[768 + QuadBlue(c)];
        }
}

// The pixel pass of the histogram stretch on a true-colour canvas, with the tables the fast path built.
void PlainStretchPixels(Plaxon& e, LayerTable& table, int layer, int channel, int low, int high) {
    const LayerRecord& r = table.rec[layer];
    int hist[1024];
    // The limits come from the whole layer and are fixed before the first pixel is written.
    PlainHistograms(e, table, layer, hist);
    // One percent of the pixels may be cut off at each end. For 17 x 9 = 153 pixels that is 1, so
    // a limit falls on the level where the second pixel is reached.
    const std::int64_t t = static_cast<std::int64_t>(r.nWidth) * r.nHeight / 100;
    int lows[4], highs[4];
    for (int k = 0; k < 4; ++k) {
        const int* h = hist + 256 * k;
        std::int64_t run = 0;
        lows[k] = 0;
        for (int v = 0; v < 256; ++v) {
            run += h[v];
            if (run > t) {
                lows[k] = v;
                break;
            }
        }
        // The same count from the bright end. The running sum must start again at 0, or the first
        // level looked at would already pass the threshold.
        run = 0;
        highs[k] = 255;
        for (int v = 255; v >= 0; --v) {
            run += h[v];
            if (run > t) {
                highs[k] = v;
                break;
            }
        }
        // When one level holds nearly all pixels both limits meet on it, and the full span of used
        // levels is taken instead. With 99 pixels at 80 and one at 200 the threshold is 1, both
        // limits come out as 80, and the span becomes 80 to 200.
        if (lows[k] == highs[k]) {
            int first = -1, last = -1;
            for (int v = 0; v < 256; ++v)
                if (h[v]) {
                    if (first < 0) first = v;
                    last = v;
                }
            if (first >= 0) {
                lows[k] = first;
                highs[k] = last;
            }
        }
    }
    // Limits still equal mean that the channel has a single level, and nothing is written. This
    // test uses the measured limits even when the caller passes its own.
    if (lows[channel] == highs[channel]) return;
    std::uint8_t tables[4][256];
    for (int k = 0; k < 4; ++k) {
        // A low of -1 asks for the measured limits, and high is then ignored.
        const int lo = low == -1 ? lows[k] : low, hi = low == -1 ? highs[k] : high;
        for (int v = 0; v < 256; ++v) {
            int out;
            // The test for equal limits has to come before the division. With limits 90 and 90,
            // level 89 becomes 0 while 90 and above become 255. With 40 and 200, level 120 becomes
            // 255 * 80 / 160 = 127.
            if (v < lo)
                out = 0;
            else if (v > hi)
                out = 255;
            else if (hi == lo)
                out = 255;
            else
                out = 255 * (v - lo) / (hi - lo);
            tables[k][v] = static_cast<std::uint8_t>(out);
        }
    }
    // Channel 0 stretches red, green and blue, each through its own table. The grey histogram then
    // decides only whether anything is done at all.
    const bool doR = channel == 0 || channel == 1, doG = channel == 0 || channel == 2,
               doB = channel == 0 || channel == 3;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            // Clear pixels are counted in the histogram but not rewritten.
            if (Plaxon::GetLayerTrans(table, layer, x, y) == 0) continue;
            const QuadColor c = e.GetLayerPixelColor(table, layer, x, y);
            const int red = doR ? tables[1][QuadRed(c)] : QuadRed(c);
            const int green = doG ? tables[2][QuadGreen(c)] : QuadGreen(c);
            const int blue = doB ? tables[3][QuadBlue(c)] : QuadBlue(c);
            PlainWriteWorkColour(table, layer, x, y, MakeQuad(blue, green, red));
        }
}

// Scales each channel around 128 by (contrast + base) / base, then adds the brightness. For
// brightness -40, contrast 120 and base 255, the level 200 gives -40 + 72 * 1.47 + 128, about
// 193.9, which is cut to 193.
void PlainContrast(Plaxon& e, LayerTable& table, int layer, int brightness, int contrast, int base) {
    const float k = static_cast<float>(contrast + base) / static_cast<float>(base);
    auto adjust = [&](int v) {
        // Single precision is part of the rule: the result is cut to a whole number, so a sum done
        // in double could land on the other side of a step and differ by one.
        return Clamp255(
            static_cast<int>(static_cast<float>(brightness) + static_cast<float>(v - 128) * k + 128.0f));
    };
    const LayerRecord& r = table.rec[layer];
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            const QuadColor c = e.GetLayerPixelColor(table, layer, x, y);
            const QuadColor out = MakeQuad(adjust(QuadBlue(c)), adjust(QuadGreen(c)), adjust(QuadRed(c)));
            // Clear pixels are left as the work image had them.
            if (Plaxon::GetLayerTrans(table, layer, x, y) != 0)
                e.PaintDab(x, y, out, 1, table, layer, true, 0);
        }
}

// Adds a fixed amount to each channel and clamps. With red 30 and green -200, a pixel of red 240
// and green 150 becomes 255 and 0. Clear pixels are skipped.
void PlainBalance(Plaxon& e, LayerTable& table, int layer, int red, int green, int blue) {
    auto shift = [](int v, int d) { return Clamp255(v + d); };
    const LayerRecord& r = table.rec[layer];
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            if (Plaxon::GetLayerTrans(table, layer, x, y) == 0) continue;
            const QuadColor c = e.GetLayerPixelColor(table, layer, x, y);
            e.PaintDab(x, y,
                       MakeQuad(shift(QuadBlue(c), blue), shift(QuadGreen(c), green), shift(QuadRed(c), red)),
                       1, table, layer, true, 0);
        }
}

// Paints the truncated mean of the three channels, without weights: 200, 100 and 50 give 350 / 3 =
// 116. Unlike the contrast and balance rules it paints clear pixels too, and carries the layer's
// transparency over to the work image.
void PlainDesaturate(Plaxon& e, LayerTable& table, int layer) {
    const LayerRecord& r = table.rec[layer];
    for (int i = 0; i < r.nWidth; ++i)
        for (int j = 0; j < r.nHeight; ++j) {
            const QuadColor c = e.GetLayerPixelColor(table, layer, i, j);
            const int g = (QuadRed(c) + QuadGreen(c) + QuadBlue(c)) / 3;
            e.PaintDab(i, j, MakeQuad(g, g, g), 1, table, layer, false, 0);
            Plaxon::SetWorkTrans(table, layer, i, j, Plaxon::GetLayerTrans(table, layer, i, j), false);
        }
}

// Reads colours at the source's depth and stores them at the target's, through
// PlainWriteWorkColour rather than PaintDab. The loops run over the source's size, so the target
// scene is made equally large.
void PlainCopyAcrossDepth(Plaxon& e, const LayerTable& source, LayerTable& target, int layer) {
    const LayerRecord& r = source.rec[layer];
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            PlainWriteWorkColour(target, layer, x, y, e.GetLayerPixelColor(source, layer, x, y));
            Plaxon::SetWorkTrans(target, layer, x, y, Plaxon::GetLayerTrans(source, layer, x, y), false);
        }
}

void PlainMirror(Plaxon& e, LayerTable& table, int layer, bool flip) {
    const LayerRecord& r = table.rec[layer];
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            // Each target pixel fetches from its opposite: for width 23, column 0 reads column 22
            // and the middle column 11 reads itself. Reading from the layer and writing to the
            // work image keeps a source pixel from being overwritten before its turn.
            const int sx = flip ? x : r.nWidth - 1 - x, sy = flip ? r.nHeight - 1 - y : y;
            e.PaintDab(x, y, e.GetLayerPixelColor(table, layer, sx, sy), 1, table, layer, false, 0);
            Plaxon::SetWorkTrans(table, layer, x, y, Plaxon::GetLayerTrans(table, layer, sx, sy), true);
        }
}

// Goes over the pixels of the rotated box and turns each one back to its place in the source, so
// no target pixel is left out. The source position may lie outside the layer.
void PlainRotate(Plaxon& e, const LayerTable& source, LayerTable& target, int layer, float angle) {
    const LayerRecord& r = source.rec[layer];
    double c, s;
    bool quarter = false;
    const double a = angle;
    if (std::fmod(a, 90.0) == 0.0) {
        // Brings the number of quarter turns into 0 to 3, negative angles too: -90 gives -1, then
        // 3, the same as 270.
        const int k = ((static_cast<int>(std::llround(a / 90.0)) % 4) + 4) % 4;
        // Whole numbers stand in for cosine and sine, so quarter turns carry no rounding error
        // that could shift a pixel.
        static constexpr int kC[4] = {1, 0, -1, 0};
        static constexpr int kS[4] = {0, -1, 0, 1};
        c = kC[k];
        s = kS[k];
        quarter = true;
    } else {
        // acos(0) is a quarter turn in radians, so theta is the negated angle. At 90 degrees its
        // sine would be -1, in line with kS[1].
        const double theta = -std::acos(0.0) * a * (1.0 / 90.0);
        c = std::cos(theta);
        s = std::sin(theta);
    }
    const Plaxon::RotatedBox box = Plaxon::RotatedCorners(1, r.nWidth, r.nHeight, angle);
    for (int y = box.minY; y <= box.maxY; ++y)
        for (int x = box.minX; x <= box.maxX; ++x) {
            int sx, sy;
            if (quarter) {
                // With whole-number factors nothing is lost in the conversion. At 90 degrees, y
                // -22 reads source column 22 and the source row equals x.
                sx = static_cast<int>(x * c + y * s);
                sy = static_cast<int>(y * c - x * s);
            } else {
                // The conversion cuts toward zero, not down: 3.7 becomes 3.2 and then 3, while 0.2
                // becomes -0.3 and then 0. Positions slightly outside the top or left edge
                // therefore still read row or column 0, and a kernel that rounds down would differ
                // there.
                sx = static_cast<int>(x * c + y * s - 0.5);
                sy = static_cast<int>(y * c - x * s - 0.5);
            }
            // The box may start at negative coordinates, so its corner is moved to 0, 0: with minY
            // -22, row -22 lands in target row 0.
            const int tx = x - box.minX, ty = y - box.minY;
            e.PaintDab(tx, ty, e.GetLayerPixelColor(source, layer, sx, sy), 1, target, layer, false, 0);
            Plaxon::SetWorkTrans(target, layer, tx, ty, Plaxon::GetLayerTrans(source, layer, sx, sy), true);
        }
}

// Expands the layer to 24 bits first, so that ResampleArea sees the same pixel format whatever the
// layer's depth or kind. Colours are then sampled from that buffer, but transparency comes
// straight from the layer.
void PlainResample(Plaxon& e, const LayerTable& source, LayerTable& target, int layer, int width, int height,
                   float stepX, float stepY) {
    const LayerRecord& src = source.rec[layer];
    const int sw = src.nWidth, sh = src.nHeight;
    // Rows are padded: 23 pixels take 69 bytes and a row 72. The same stride goes into the
    // descriptor below.
    const std::int64_t row = DibRowBytes(24, sw);
    std::vector<std::uint8_t> expanded(static_cast<std::size_t>(row * sh));
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            const QuadColor c = e.GetLayerPixelColor(source, layer, x, y);
            std::uint8_t* p =
                expanded.data() + static_cast<std::size_t>(y) * row + 3 * static_cast<std::size_t>(x);
            p[0] = static_cast<std::uint8_t>(QuadBlue(c));
            p[1] = static_cast<std::uint8_t>(QuadGreen(c));
            p[2] = static_cast<std::uint8_t>(QuadRed(c));
        }
    // The descriptor only points into the expanded buffer, which has to live until the last sample
    // is taken.
    const PixelBufferDesc desc{expanded.data(), sw, sh, static_cast<std::int32_t>(row)};
    for (int i = 0; i < height; ++i) {
        // Maps the centre of a target row to the source and clamps it to real rows. Going from 17
        // rows to 31 the step is about 0.548: row 0 gives -0.23, clamped to 0, and row 30 gives
        // 16.23, clamped to 16.
        const float sy =
            std::clamp((static_cast<float>(i) + 0.5f) * stepY - 0.5f, 0.0f, static_cast<float>(sh - 1));
        for (int j = 0; j < width; ++j) {
            const float sx =
                std::clamp((static_cast<float>(j) + 0.5f) * stepX - 0.5f, 0.0f, static_cast<float>(sw - 1));
            const QuadColor c = Plaxon::ResampleArea(sx, sy, stepX, stepY, nullptr, &desc, &e);
            e.PaintDab(j, i, c, 1, target, layer, false, 0);
            // Transparency is not blended: it is copied from the one source pixel at the position
            // cut to whole numbers.
            Plaxon::FillSelectedSquare(
                j, i, Plaxon::GetLayerTrans(source, layer, static_cast<int>(sx), static_cast<int>(sy)), 1,
                target, layer);
        }
    }
}

// ---- scenes ---------------------------------------------------------------------------------------------

// The per-pixel readers as they were: the mean grey, the 8 x 8 grid of bright blue sums, the canvas-sized
// channel planes and the shadow plane.
int PlainMeanBrightness(const Plaxon& e, const LayerTable& table, int layer) {
    // Clear pixels count as well. The sum is kept in 64 bits, and the division needs a layer of at
    // least one pixel.
    const LayerRecord& r = table.rec[layer];
    std::int64_t sum = 0;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) sum += Grey(e.GetLayerPixelColor(table, layer, x, y));
    return static_cast<int>(sum / (static_cast<std::int64_t>(r.nWidth) * r.nHeight));
}

void PlainGridSums(const Plaxon& e, const LayerTable& table, int layer, float* sums) {
    std::fill(sums, sums + 64, 0.0f);
    const LayerRecord& r = table.rec[layer];
    // Cells have whole sizes and the remainder is not read: a layer 23 wide has cells of 2
    // columns, so columns 16 to 22 are left out. A side shorter than 8 gives empty cells, and all
    // sums stay 0.
    const int cw = r.nWidth / 8, ch = r.nHeight / 8;
    for (int band = 0; band < 8; ++band)
        for (int cell = 0; cell < 8; ++cell)
            for (int y = band * ch; y < (band + 1) * ch; ++y)
                for (int x = cell * cw; x < (cell + 1) * cw; ++x) {
                    if (Plaxon::GetLayerTrans(table, layer, x, y) == 0) continue;
                    const QuadColor c = e.GetLayerPixelColor(table, layer, x, y);
                    // A pixel counts only if all three channels reach 50, though just its blue is
                    // added.
                    if (QuadRed(c) < 50 || QuadGreen(c) < 50 || QuadBlue(c) < 50) continue;
                    // The caller compares the floats byte for byte, so the order of the additions,
                    // row by row within a cell, belongs to the rule: another order may round
                    // differently.
                    sums[band * 8 + cell] += static_cast<float>(QuadBlue(c)) / 255.0f;
                }
}

void PlainSplit(const Plaxon& e, const LayerTable& table, int layer, std::uint8_t* red, std::uint8_t* green,
                std::uint8_t* blue) {
    // The planes have the size of the canvas, not of the layer, so positions beyond the layer are
    // asked for as well.
    const int w = table.nWidth, h = table.nHeight;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QuadColor c = e.GetLayerPixelColor(table, layer, x, y);
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            // A plane that was not asked for comes as null and is skipped.
            if (red) red[i] = static_cast<std::uint8_t>(QuadRed(c));
            if (green) green[i] = static_cast<std::uint8_t>(QuadGreen(c));
            if (blue) blue[i] = static_cast<std::uint8_t>(QuadBlue(c));
        }
}

// The shadow's coverage straight from its rule: the opacity sum over the 2r x 2r window at each clear pixel.
void PlainShadow(Plaxon& e, LayerTable& table, int layer, int r) {
    const LayerRecord& rec = table.rec[layer];
    // The full coverage area is 1.5 times the squared radius, 37.5 for radius 5. For radius 0 it
    // would be 0, and the loop below uses coverage 0 without asking ShadowCoverage.
    const float area = 1.5f * static_cast<float>(r) * static_cast<float>(r);
    for (int y = 0; y < rec.nHeight; ++y)
        for (int x = 0; x < rec.nWidth; ++x) {
            // Only clear pixels get a value; under the others the shadow plane keeps its old
            // bytes.
            if (Plaxon::GetLayerTrans(table, layer, x, y) != 0) continue;
            e.SetEffectBlock(x, y, r <= 0 ? 0 : Plaxon::ShadowCoverage(table, layer, x, y, 2, r, area), 1,
                             table, layer);
        }
}

// A layer of random pixels (some clear), a work image of other random bytes so that every written byte
// shows, a random palette with an index past its end, and the selection.
struct Scene {
    LayerTableFixture fx;
    Scene(int w, int h, int bpp, int kindOrShort, Selection sel, unsigned seed) : fx(w, h, bpp) {
        // A single generator feeds the steps below in a fixed order, so two scenes made with the
        // same arguments start out identical. The tests rely on this for their twins.
        std::mt19937 g(seed);
        LayerTable& t = fx.table();
        MakeSlotZeroKind(fx, kindOrShort);
        FillSlotZeroRandom(fx, g, 3, false);
        // Few levels, so that entries repeat and nearest-colour ties happen.
        RandomisePalette(t, g, 6);
        if (t.pPalette)
            t.nPalColors = t.nPalColors > 2 ? t.nPalColors - 1 : t.nPalColors;  // an index past the end
        ApplySelection(fx, sel, g, std::max(1, w / 2 + 1), std::max(1, h / 2 + 1));
    }
    // Everything an operation may write.
    std::string State() {
        // Collects raw bytes with explicit lengths, so zero bytes do not cut the comparison short.
        // The palette is included to show an operation that changes it.
        const LayerTable& t = fx.table();
        std::string s = SlotZeroBytes(fx, true, true);
        if (t.pPalette)
            s.append(reinterpret_cast<const char*>(t.pPalette),
                     sizeof(RGBQUAD) * static_cast<std::size_t>(t.nPalColors));
        return s + SlotZeroFlags(fx);
    }
};

struct Engines {
    // Each side gets an engine of its own, so nothing kept in one can influence the result of the
    // other.
    Plaxon fast;
    Plaxon plain;
    Engines() {
        // Outside positions read the background colour: one that is not black.
        fast.Info.clrBkgnd = plain.Info.clrBkgnd = MakeQuad(40, 90, 200);
    }
};

std::string Label(int bpp, int kind, Selection sel) {
    return "bpp " + std::to_string(bpp) + " kind " + std::to_string(kind) + " selection " +
           std::to_string(static_cast<int>(sel));
}

// Runs `fast` and `plain` on twin scenes of every depth, kind and selection and compares what they wrote.
template <class Fast, class Plain>
void ExpectSameOnEveryScene(int w, int h, Fast fast, Plain plain, const std::string& what) {
    for (const int bpp : kSceneDepths)
        for (const int kind : kSlotZeroKinds)
            for (const Selection sel : kSceneSelections) {
                // The seed changes with depth, kind and selection, yet is the same for both twins
                // and in each run, so a failure can be repeated.
                const unsigned seed = static_cast<unsigned>(bpp * 31 + kind * 7 + static_cast<int>(sel));
                Scene a(w, h, bpp, kind, sel, seed);
                Scene b(w, h, bpp, kind, sel, seed);
                Engines e;
                // Both callables get their scene in the same starting state and write only to
                // their own.
                fast(e.fast, a);
                plain(e.plain, b);
                // Comparing inside EXPECT_TRUE keeps the raw bytes out of the failure message; the
                // label names the scene instead.
                EXPECT_TRUE(a.State() == b.State()) << what << " " << Label(bpp, kind, sel);
            }
}

// ---- colour passes --------------------------------------------------------------------------------------

TEST(ColourRows, ContrastAndBalanceMatchTheirDabsOnEveryScene) {
    struct Case {
        int brightness, contrast, base;
    };
    // The cases take a plain contrast gain, a stronger gain with darkening, and a loss of contrast
    // with another base.
    for (const Case c : {Case{0, 10, 255}, Case{-40, 120, 255}, Case{25, -90, 100}}) {
        for (const int w : {23, 1}) {
            ExpectSameOnEveryScene(
                w, 17,
                [&](Plaxon& e, Scene& s) {
                    e.AdjustContrastBrightness(s.fx.table(), 0, c.brightness, c.contrast, c.base);
                },
                [&](Plaxon& e, Scene& s) {
                    // PlainContrast covers canvases without a palette. With one, both sides call
                    // the engine, so those scenes only show that two runs agree.
                    if (s.fx.table().nPalColors != 0)
                        e.AdjustContrastBrightness(s.fx.table(), 0, c.brightness, c.contrast, c.base);
                    else
                        PlainContrast(e, s.fx.table(), 0, c.brightness, c.contrast, c.base);
                },
                "contrast " + std::to_string(c.contrast));
        }
    }
    // The large negative green drives levels up to 200 to 0 and 255 to 55, while red can pass 255,
    // so both ends of the clamp are reached.
    ExpectSameOnEveryScene(
        19, 13, [](Plaxon& e, Scene& s) { e.AdjustColorBalance(30, -200, 7, s.fx.table(), 0); },
        [](Plaxon& e, Scene& s) {
            if (s.fx.table().nPalColors != 0)
                e.AdjustColorBalance(30, -200, 7, s.fx.table(), 0);
            else
                PlainBalance(e, s.fx.table(), 0, 30, -200, 7);
        },
        "balance");
}

TEST(ColourRows, HistogramsAndStretchMatchThePlainReadsOnEveryScene) {
    for (const int bpp : kSceneDepths)
        for (const int kind : kSlotZeroKinds) {
            // Histograms only read, so one scene and one engine serve both sides here.
            Scene s(21, 11, bpp, kind, Selection::kAll, 5u + static_cast<unsigned>(bpp + kind));
            Plaxon e;
            std::vector<int> fast(1024), plain(1024);
            e.ComputeHistograms(s.fx.table(), 0, fast.data());
            PlainHistograms(e, s.fx.table(), 0, plain.data());
            EXPECT_EQ(fast, plain) << Label(bpp, kind, Selection::kAll);
        }
    struct Case {
        int channel, low, high;
    };
    // The first two cases use the measured limits, for all channels and for red alone. The third
    // gives limits for green, and the last sets both limits equal for blue, the case that must not
    // divide by zero.
    for (const Case c : {Case{0, -1, -1}, Case{1, -1, -1}, Case{2, 40, 200}, Case{3, 90, 90}}) {
        ExpectSameOnEveryScene(
            17, 9,
            [&](Plaxon& e, Scene& s) { e.StretchHistogram(s.fx.table(), 0, c.channel, c.low, c.high); },
            [&](Plaxon& e, Scene& s) {
                // As with contrast, the plain pixel rule applies only without a palette, and the
                // indexed depths compare two runs of the engine.
                if (s.fx.table().nPalColors != 0)
                    e.StretchHistogram(s.fx.table(), 0, c.channel, c.low, c.high);
                else
                    PlainStretchPixels(e, s.fx.table(), 0, c.channel, c.low, c.high);
            },
            "stretch channel " + std::to_string(c.channel));
    }
}

TEST(ColourRows, DesaturateMatchesItsDabsOnEveryScene) {
    ExpectSameOnEveryScene(
        23, 17, [](Plaxon& e, Scene& s) { e.DesaturateLayerPixels(s.fx.table(), 0); },
        [](Plaxon& e, Scene& s) { PlainDesaturate(e, s.fx.table(), 0); }, "grey");
}

// The work transparency already holding the layer's (as when a command loads the work image from the
// layer): rows left unwritten must still give the plain bytes, a measurement layer's coverage plane
// included; one row differs so that both kinds of row meet.
TEST(ColourRows, DesaturateOverEqualTransparencyRowsMatchesItsDabs) {
    for (const int bpp : kSceneDepths)
        for (const int kind : kSlotZeroKinds) {
            const unsigned seed = static_cast<unsigned>(bpp * 7 + kind);
            Scene a(23, 17, bpp, kind, Selection::kAll, seed);
            Scene b(23, 17, bpp, kind, Selection::kAll, seed);
            for (Scene* s : {&a, &b}) {
                LayerTable& t = s->fx.table();
                const LayerRecord& r = t.rec[0];
                // After the copy the work transparency equals the layer's, so a row that is
                // skipped as unchanged leaves the right bytes behind.
                std::memcpy(t.pWorkTrans, r.pTrans, static_cast<std::size_t>(r.nPlaneSize));
                // Changes one byte in row 5 on both twins alike. Since 0x5A is not 0 the byte is
                // sure to differ, and this row has to be written.
                t.pWorkTrans[5 * r.nWidth + 3] ^= 0x5A;
            }
            Engines e;
            e.fast.DesaturateLayerPixels(a.fx.table(), 0);
            PlainDesaturate(e.plain, b.fx.table(), 0);
            EXPECT_TRUE(a.State() == b.State()) << Label(bpp, kind, Selection::kAll);
        }
}

// Rows of every width around the grey kernel's pieces of 64 pixels (pieces only, tail only, both), into a
// work image of its own and in place (the work image being the layer's own buffers, as the command runs it
// on an opaque true-colour layer), against the plain rule on a work image loaded from the layer.
TEST(ColourRows, DesaturateRowsOfEveryWidthMatchItsDabsApartAndInPlace) {
    // 63, 64 and 65 lie around one piece, 127 to 129 around two, and 200 is three pieces and a
    // tail of 8.
    for (const int w : {1, 5, 63, 64, 65, 127, 128, 129, 200})
        for (const int kind : kSlotZeroKinds)
            for (const Selection sel : kSceneSelections) {
                const unsigned seed = static_cast<unsigned>(w * 11 + kind * 3 + static_cast<int>(sel));
                const std::string what = "width " + std::to_string(w) + " " + Label(24, kind, sel);
                Scene a(w, 3, 24, kind, sel, seed);
                Scene b(w, 3, 24, kind, sel, seed);
                Engines e;
                e.fast.DesaturateLayerPixels(a.fx.table(), 0);
                PlainDesaturate(e.plain, b.fx.table(), 0);
                EXPECT_TRUE(a.State() == b.State()) << what;
                // The in-place run is made only for an image layer with everything selected.
                if (kind != 0 || sel != Selection::kAll) continue;
                Scene c(w, 3, 24, kind, sel, seed);
                Scene d(w, 3, 24, kind, sel, seed);
                LayerTable& tc = c.fx.table();
                LayerTable& td = d.fx.table();
                LayerRecord& rc = tc.rec[0];
                const LayerRecord& rd = td.rec[0];
                // The in-place run starts with the layer's bytes as its work image. The plain twin
                // has to start from the same bytes, so that untouched ones, such as row padding,
                // agree too.
                std::memcpy(td.pWorkBits, rd.pBits, static_cast<std::size_t>(rd.nBitsSize));
                std::memcpy(td.pWorkTrans, rd.pTrans, static_cast<std::size_t>(rd.nPlaneSize));
                // The scene's own work pointers are kept and put back after the call, so the swap
                // does not outlast it.
                std::uint8_t* workBits = tc.pWorkBits;
                std::uint8_t* workTrans = tc.pWorkTrans;
                tc.pWorkBits = rc.pBits;
                tc.pWorkTrans = rc.pTrans;
                e.fast.DesaturateLayerPixels(tc, 0);
                tc.pWorkBits = workBits;
                tc.pWorkTrans = workTrans;
                PlainDesaturate(e.plain, td, 0);
                // The result of the in-place run is in the layer's buffers, so these are compared
                // with the plain twin's work image.
                EXPECT_TRUE(std::equal(rc.pBits, rc.pBits + rc.nBitsSize, td.pWorkBits))
                    << "in place " << what;
                EXPECT_TRUE(std::equal(rc.pTrans, rc.pTrans + rc.nPlaneSize, td.pWorkTrans))
                    << "in place " << what;
            }
}

// The negative of a true-colour canvas flips every byte of the work image (row padding included) and
// nothing past it: pictures of one pixel, odd widths, several bands of rows split over cores, and a work
// image shorter than the layer's bytes.
TEST(ColourRows, NegativeFlipsEveryWorkByteOfAnySize) {
    struct Case {
        int w, h, shorter;
    };
    for (const Case c : {Case{1, 1, 0}, Case{5, 3, 0}, Case{63, 2, 0}, Case{401, 263, 0}, Case{1500, 300, 0},
                         Case{1500, 300, 7}, Case{65, 9, 13}}) {
        Scene a(c.w, c.h, 24, 0, Selection::kAll, static_cast<unsigned>(c.w + c.h));
        LayerTable& t = a.fx.table();
        // Only the stated size shrinks; the buffer keeps its length. The last bytes stay readable
        // and must come out unchanged.
        t.nWorkSize = t.rec[0].nBitsSize - c.shorter;
        const std::vector<std::uint8_t> before(t.pWorkBits, t.pWorkBits + t.rec[0].nBitsSize);
        // The expectation spans the layer's full byte count, but only the first nWorkSize bytes
        // are flipped, so the final comparison also catches a write past the stated size.
        std::vector<std::uint8_t> want = before;
        for (int i = 0; i < t.nWorkSize; ++i)
            want[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(~want[static_cast<std::size_t>(i)]);
        // NegateCanvas is called on an engine that holds a small 24-bit image of its own; the
        // pixels it works on come from the table passed in.
        Plaxon e(8, 8, 24, 0);
        ASSERT_TRUE(e.NegateCanvas(t, 0));
        EXPECT_TRUE(std::equal(want.begin(), want.end(), t.pWorkBits))
            << c.w << "x" << c.h << " shorter by " << c.shorter;
    }
}

TEST(ColourRows, DepthConversionsMatchThePlainCopyOnEveryScene) {
    // 24 to 8 bits (a random 8-bit palette, with repeats, as the target's) and back.
    struct Way {
        const char* name;
        bool toIndexed;
        Selection targetSelection;
        unsigned seed;
    };
    for (const Way way : {Way{"to", true, Selection::kAll, 9u}, Way{"from", false, Selection::kNone, 19u}})
        for (const int kind : kSlotZeroKinds)
            for (const int depth : {8, 4, 1}) {
                // The two directions start from different seeds, and the target uses the next seed
                // after the source, so its old bytes are unrelated to the pixels converted.
                const unsigned seed = way.seed + static_cast<unsigned>(kind);
                // The indexed depth is on the target side in one direction and on the source side
                // in the other; the opposite side has 24 bits.
                Scene source(29, 15, way.toIndexed ? 24 : depth, kind, Selection::kRandom, seed);
                Scene a(29, 15, way.toIndexed ? depth : 24, kind, way.targetSelection, seed + 1);
                Scene b(29, 15, way.toIndexed ? depth : 24, kind, way.targetSelection, seed + 1);
                Engines e;
                auto convert = [&](Plaxon& engine, Scene& target) {
                    if (way.toIndexed)
                        engine.ConvertTo8Bit(source.fx.table(), target.fx.table(), 0);
                    else
                        engine.ConvertTo24Bit(source.fx.table(), target.fx.table(), 0);
                };
                convert(e.fast, a);
                // For a text layer both twins go through the engine, so this case checks only that
                // two runs agree. PlainWriteWorkColour would refuse its colours.
                if (kind == kLayerText)
                    convert(e.plain, b);
                else
                    PlainCopyAcrossDepth(e.plain, source.fx.table(), b.fx.table(), 0);
                EXPECT_TRUE(a.State() == b.State()) << way.name << " " << depth << " kind " << kind;
            }
}

// The nearest-entry search against the full search of every entry, with repeated entries and ties.
TEST(ColourRows, NearestPaletteFindsTheFullSearchEntry) {
    std::mt19937 g(3);
    for (const int count : {1, 2, 16, 255, 256}) {
        for (const int levels : {2, 5, 256}) {
            LayerTable t;
            std::vector<RGBQUAD> palette(256);
            for (RGBQUAD& e : palette) {
                // Spreads a few levels over 0 to 255: with 2 they are 0 and 255, with 5 they are
                // 0, 63, 127, 191 and 255. Few levels make equal entries and equal distances
                // frequent.
                e.rgbRed = static_cast<std::uint8_t>(g() % levels * 255 / std::max(1, levels - 1));
                e.rgbGreen = static_cast<std::uint8_t>(g() % levels * 255 / std::max(1, levels - 1));
                e.rgbBlue = static_cast<std::uint8_t>(g() % levels * 255 / std::max(1, levels - 1));
            }
            t.pPalette = palette.data();
            // All 256 entries are filled but only the first count belong to the palette, so an
            // index of count or more would be wrong even if its colour were nearer.
            t.nPalColors = count;
            // The walk by green, and the cells a large job builds.
            const layer_rows::NearestPalette walk(t);
            const layer_rows::NearestPalette cells(t, std::int64_t{1} << 24);
            // The cache sits on top of the cell search, and both are built once the palette is
            // final.
            layer_rows::NearestCache cache(cells);
            for (int k = 0; k < 20000; ++k) {
                // The fourth byte is random too. Find is given only the three channels, but the
                // cache gets the whole value, so it must answer alike whatever that byte holds.
                const QuadColor c = MakeQuad(static_cast<int>(g() & 255), static_cast<int>(g() & 255),
                                             static_cast<int>(g() & 255), static_cast<int>(g() & 255));
                // Indices are compared, not colours: among equal entries or equal distances each
                // search has to choose the same one as the full search.
                const int want = Plaxon::NearestCanvasPaletteIndex(t, c);
                ASSERT_EQ(walk.Find(QuadRed(c), QuadGreen(c), QuadBlue(c)), want) << count << " " << levels;
                ASSERT_EQ(cells.Find(QuadRed(c), QuadGreen(c), QuadBlue(c)), want) << count << " " << levels;
                ASSERT_EQ(cache.Index(c), want);
            }
            // The vector owns the entries and is destroyed before the table, so the table gives up
            // its pointer first.
            t.pPalette = nullptr;
        }
    }
}

// The three whole-layer readers and the shadow plane on rows, against their per-pixel forms: every depth
// and kind, odd sizes, a canvas larger and smaller than the layer for the channel planes, and a picture
// split over cores.
TEST(ColourRows, BrightnessGridChannelsAndShadowMatchThePlainReads) {
    struct Size {
        int w, h;
    };
    // The 1 x 1 picture has only empty grid cells, and 9 x 31 has cells one column wide and three
    // rows high.
    for (const Size size : {Size{23, 17}, Size{1, 1}, Size{9, 31}, Size{401, 263}})
        for (const int bpp : kSceneDepths)
            for (const int kind : kSlotZeroKinds) {
                const std::string what = std::to_string(size.w) + "x" + std::to_string(size.h) + " " +
                                         Label(bpp, kind, Selection::kAll);
                Scene s(size.w, size.h, bpp, kind, Selection::kAll, 31u + static_cast<unsigned>(bpp + kind));
                LayerTable& t = s.fx.table();
                Engines e;
                EXPECT_EQ(e.fast.MeanBrightness(t, 0), PlainMeanBrightness(e.plain, t, 0)) << what;
                std::vector<float> grid(64), plainGrid(64);
                e.fast.GridBrightnessSums(t, 0, grid.data());
                PlainGridSums(e.plain, t, 0, plainGrid.data());
                // A byte comparison allows no rounding difference, so the fast sums must add up in
                // the same order or to the very same floats.
                EXPECT_EQ(std::memcmp(grid.data(), plainGrid.data(), 64 * sizeof(float)), 0) << what;
                const int canvasW = t.nWidth, canvasH = t.nHeight;
                // A canvas 3 larger has positions beyond the layer, and one 1 smaller cuts the
                // layer off. The lower bound of 1 keeps the 1 x 1 picture from vanishing.
                for (const int grow : {0, 3, -1}) {
                    t.nWidth = std::max(1, canvasW + grow);
                    t.nHeight = std::max(1, canvasH + grow);
                    const std::size_t n =
                        static_cast<std::size_t>(t.nWidth) * static_cast<std::size_t>(t.nHeight);
                    // Both buffers start out filled with 7, so a position that one side fails to
                    // write shows up.
                    std::vector<std::uint8_t> planes(3 * n, 7), plainPlanes(3 * n, 7);
                    ASSERT_TRUE(
                        e.fast.SplitLayerRgb(t, 0, planes.data(), planes.data() + n, planes.data() + 2 * n));
                    PlainSplit(e.plain, t, 0, plainPlanes.data(), plainPlanes.data() + n,
                               plainPlanes.data() + 2 * n);
                    EXPECT_TRUE(planes == plainPlanes) << what << " canvas " << grow;
                    // Only the green plane asked for.
                    std::fill(planes.begin(), planes.end(), 7);
                    std::fill(plainPlanes.begin(), plainPlanes.end(), 7);
                    // The red and blue thirds must still hold 7 afterwards: a null plane may not
                    // lead to writes elsewhere in the buffer.
                    ASSERT_TRUE(e.fast.SplitLayerRgb(t, 0, nullptr, planes.data() + n, nullptr));
                    PlainSplit(e.plain, t, 0, nullptr, plainPlanes.data() + n, nullptr);
                    EXPECT_TRUE(planes == plainPlanes) << what << " green, canvas " << grow;
                }
                // The canvas size was changed for the channel planes only and is put back to what
                // the scene was built with.
                t.nWidth = canvasW;
                t.nHeight = canvasH;
                for (const bool sparse : {false, true})
                    for (const int radius : {0, 1, 2, 5, 17}) {
                        // Each radius gets fresh twins, because MakeShadowEffect writes into the
                        // scene.
                        Scene a(size.w, size.h, bpp, kind, Selection::kAll, 41u + static_cast<unsigned>(bpp));
                        Scene b(size.w, size.h, bpp, kind, Selection::kAll, 41u + static_cast<unsigned>(bpp));
                        for (Scene* sc : {&a, &b}) {
                            LayerRecord& r = sc->fx.rec(0);
                            for (int i = 0; i < r.nPlaneSize; ++i) {
                                // In the sparse variant just every 97th pixel is opaque, so at
                                // small radii many windows hold no opacity at all.
                                if (sparse) r.pTrans[i] = i % 97 == 0 ? 255 : 0;
                                // The pattern changes from byte to byte, so a pixel that should
                                // have been left alone, or a value written to its neighbour,
                                // becomes visible.
                                r.pShadow[i] = static_cast<std::uint8_t>(i * 7 + 3);  // shows what is written
                            }
                        }
                        e.fast.MakeShadowEffect(a.fx.table(), 0, radius);
                        PlainShadow(e.plain, b.fx.table(), 0, radius);
                        const LayerRecord& ra = a.fx.rec(0);
                        const LayerRecord& rb = b.fx.rec(0);
                        EXPECT_TRUE(std::equal(ra.pShadow, ra.pShadow + ra.nPlaneSize, rb.pShadow))
                            << what << " shadow " << radius << (sparse ? " sparse" : "");
                    }
            }
}

// ---- geometry -------------------------------------------------------------------------------------------

// Widths around the mirror's pieces of 64 pixels too: pieces only, a tail only, both.
TEST(GeometryRows, MirrorAndFlipMatchTheirDabsOnEveryScene) {
    // Width 1 has nothing to swap and width 2 a single pair. In the odd widths the middle column
    // stays where it is.
    for (const bool flip : {false, true})
        for (const int w : {23, 2, 1, 63, 64, 65, 128, 129, 200})
            ExpectSameOnEveryScene(
                w, 17,
                [flip](Plaxon& e, Scene& s) {
                    if (flip)
                        e.FlipLayer(s.fx.table(), 0);
                    else
                        e.MirrorLayer(s.fx.table(), 0);
                },
                [flip](Plaxon& e, Scene& s) { PlainMirror(e, s.fx.table(), 0, flip); },
                flip ? "flip" : "mirror");
}

// A command may hand the layer's own buffers over as the work image: the flip then leaves in the layer
// what the plain rules leave in a work image loaded from it, whatever the depth, kind and selection (the
// swaps in place, the others from a copy), and on a picture split over cores.
TEST(GeometryRows, MirrorAndFlipInPlaceLeaveTheLoadedWorkImageBytes) {
    struct Size {
        int w, h;
    };
    // Two columns and a single row are the smallest swaps: with one row a flip has to leave the
    // image as it was.
    for (const bool flip : {false, true})
        for (const Size size : {Size{23, 17}, Size{2, 17}, Size{23, 1}, Size{401, 263}})
            for (const int bpp : kSceneDepths)
                for (const int kind : kSlotZeroKinds)
                    for (const Selection sel : kSceneSelections) {
                        // The large picture takes the longest, so it runs only for image layers
                        // with everything or a random part selected.
                        if (size.w > 100 &&
                            (kind != 0 || (sel != Selection::kAll && sel != Selection::kRandom)))
                            continue;  // the large picture: the two paths of an image layer
                        const unsigned seed =
                            static_cast<unsigned>(bpp * 13 + kind * 5 + static_cast<int>(sel));
                        Scene a(size.w, size.h, bpp, kind, sel, seed);
                        Scene b(size.w, size.h, bpp, kind, sel, seed);
                        LayerTable& ta = a.fx.table();
                        LayerTable& tb = b.fx.table();
                        LayerRecord& ra = ta.rec[0];
                        LayerRecord& rb = tb.rec[0];
                        // The copy below writes the layer's full byte count into the work image,
                        // so its size is checked before that.
                        ASSERT_GE(tb.nWorkSize, rb.nBitsSize);
                        // The plain twin keeps separate buffers, loaded with the layer's bytes. It
                        // reads from the untouched layer, so its result shows what the in-place
                        // run must reach although that run overwrites its own source.
                        std::memcpy(tb.pWorkBits, rb.pBits, static_cast<std::size_t>(rb.nBitsSize));
                        std::memcpy(tb.pWorkTrans, rb.pTrans, static_cast<std::size_t>(rb.nPlaneSize));
                        Engines e;
                        std::uint8_t* workBits = ta.pWorkBits;
                        std::uint8_t* workTrans = ta.pWorkTrans;
                        // From here on the source and the work image are the same memory: a pixel
                        // written before its partner is read would be lost.
                        ta.pWorkBits = ra.pBits;
                        ta.pWorkTrans = ra.pTrans;
                        if (flip)
                            e.fast.FlipLayer(ta, 0);
                        else
                            e.fast.MirrorLayer(ta, 0);
                        // The scene gets its own work buffers back before anything is compared or
                        // released.
                        ta.pWorkBits = workBits;
                        ta.pWorkTrans = workTrans;
                        PlainMirror(e.plain, tb, 0, flip);
                        const std::string what = std::string(flip ? "flip " : "mirror ") +
                                                 std::to_string(size.w) + "x" + std::to_string(size.h) + " " +
                                                 Label(bpp, kind, sel);
                        EXPECT_TRUE(std::equal(ra.pBits, ra.pBits + ra.nBitsSize, tb.pWorkBits)) << what;
                        EXPECT_TRUE(std::equal(ra.pTrans, ra.pTrans + ra.nPlaneSize, tb.pWorkTrans)) << what;
                        // The flags are compared as well, so running in place must mark the layer
                        // just as the ordinary path does.
                        EXPECT_EQ(SlotZeroFlags(a.fx), SlotZeroFlags(b.fx)) << what;
                    }
}

TEST(GeometryRows, RotationMatchesItsDabsAtQuarterAndFreeAngles) {
    // Four angles are quarter turns, of which -90 and 270 mean the same. The others take the path
    // with real sines, 135 and -33.5 to cover more than one quadrant.
    for (const float angle : {90.0f, 180.0f, 270.0f, -90.0f, 17.0f, -33.5f, 135.0f}) {
        for (const int bpp : kSceneDepths)
            for (const int kind : kSlotZeroKinds)
                for (const Selection sel : {Selection::kAll, Selection::kRandom, Selection::kSmallerMask}) {
                    const unsigned seed = static_cast<unsigned>(bpp * 3 + kind * 11 + static_cast<int>(sel));
                    // The source is wholly selected; the selection under test belongs to the
                    // target, where the pixels are written.
                    Scene source(23, 15, bpp, kind, Selection::kAll, seed);
                    int w = 0, h = 0;
                    // The target has to be as large as the rotated box, which for free angles is
                    // larger than the layer.
                    Plaxon::RotatedSize(23, 15, angle, w, h);
                    // The target one pixel narrower than the box: writes past its record are refused.
                    for (const int narrower : {0, 1}) {
                        Scene a(w - narrower, h, bpp, kind, sel, seed + 1);
                        Scene b(w - narrower, h, bpp, kind, sel, seed + 1);
                        Engines e;
                        e.fast.RotateLayer(source.fx.table(), a.fx.table(), 0, angle);
                        PlainRotate(e.plain, source.fx.table(), b.fx.table(), 0, angle);
                        EXPECT_TRUE(a.State() == b.State())
                            << "angle " << angle << " narrower " << narrower << " " << Label(bpp, kind, sel);
                    }
                }
    }
}

TEST(GeometryRows, ResamplingMatchesItsDabsWhenShrinkingAndEnlarging) {
    struct Case {
        int w, h;
    };
    // The sizes shrink both sides, enlarge both, keep them as they are (a step of exactly 1), or
    // shrink one while enlarging the other, as 11 x 31 and 40 x 5 do from 23 x 17.
    for (const Case c : {Case{11, 7}, Case{20, 13}, Case{47, 31}, Case{23, 17}, Case{11, 31}, Case{40, 5}}) {
        for (const int bpp : kSceneDepths)
            for (const int kind : kSlotZeroKinds)
                for (const Selection sel : kSceneSelections) {
                    const unsigned seed = static_cast<unsigned>(bpp * 5 + kind * 3 + static_cast<int>(sel));
                    Scene source(23, 17, bpp, kind, Selection::kAll, seed);
                    Scene a(c.w, c.h, bpp, kind, sel, seed + 2);
                    Scene b(c.w, c.h, bpp, kind, sel, seed + 2);
                    // A step is the number of source pixels per target pixel: above 1 shrinks,
                    // below 1 enlarges.
                    const float sx = 23.0f / static_cast<float>(c.w), sy = 17.0f / static_cast<float>(c.h);
                    Engines e;
                    e.fast.ResampleLayer(source.fx.table(), a.fx.table(), 0, c.w, c.h, sx, sy);
                    PlainResample(e.plain, source.fx.table(), b.fx.table(), 0, c.w, c.h, sx, sy);
                    EXPECT_TRUE(a.State() == b.State()) << c.w << "x" << c.h << " " << Label(bpp, kind, sel);
                }
    }
}

// Packed indexed depths and text layers are read into colours over cores before resampling: the bytes of
// the plain rule.
TEST(GeometryRows, ResamplingPackedAndTextLayersOverCoresGivesThePlainBytes) {
    // At 4 bits, 389 pixels fill 194 bytes and half of another; at 1 bit the last byte holds 5.
    // Each row thus ends inside a byte.
    const int w = 389, h = 257;
    for (const auto& [bpp, kind] : {std::pair{4, 0}, std::pair{1, static_cast<int>(kLayerImage)},
                                    std::pair{24, static_cast<int>(kLayerText)}})
        for (const float scale : {0.5f, 2.0f}) {
            Scene source(w, h, bpp, kind, Selection::kAll, 81);
            const int tw = static_cast<int>(w * scale), th = static_cast<int>(h * scale);
            Scene a(tw, th, bpp, kind, Selection::kRandom, 82);
            Scene b(tw, th, bpp, kind, Selection::kRandom, 82);
            Engines e;
            // The step comes from the target size after cutting, not from the scale: 389 * 0.5
            // gives 194 columns and a step of about 2.005.
            const float sx = static_cast<float>(w) / tw, sy = static_cast<float>(h) / th;
            e.fast.ResampleLayer(source.fx.table(), a.fx.table(), 0, tw, th, sx, sy);
            PlainResample(e.plain, source.fx.table(), b.fx.table(), 0, tw, th, sx, sy);
            EXPECT_TRUE(a.State() == b.State())
                << "resample " << scale << " " << Label(bpp, kind, Selection::kRandom);
        }
}

// Large enough to be split over cores: the same bytes as the plain rules.
TEST(GeometryRows, SplittingRowsOverCoresGivesThePlainBytes) {
    for (const int bpp : {24, 8}) {
        const int w = 401, h = 263;
        // Runs one operation on fresh twins, so an earlier operation cannot affect the next. The
        // random selection keeps some pixels from being written.
        auto run = [&](auto fast, auto plain, const char* what) {
            Scene a(w, h, bpp, 0, Selection::kRandom, 77);
            Scene b(w, h, bpp, 0, Selection::kRandom, 77);
            Engines e;
            fast(e.fast, a);
            plain(e.plain, b);
            EXPECT_TRUE(a.State() == b.State()) << what << " bpp " << bpp;
        };
        run([](Plaxon& e, Scene& s) { e.DesaturateLayerPixels(s.fx.table(), 0); },
            [](Plaxon& e, Scene& s) { PlainDesaturate(e, s.fx.table(), 0); }, "grey");
        run([](Plaxon& e, Scene& s) { e.MirrorLayer(s.fx.table(), 0); },
            [](Plaxon& e, Scene& s) { PlainMirror(e, s.fx.table(), 0, false); }, "mirror");
        run([](Plaxon& e, Scene& s) { e.FlipLayer(s.fx.table(), 0); },
            [](Plaxon& e, Scene& s) { PlainMirror(e, s.fx.table(), 0, true); }, "flip");
        // The plain contrast rule is meant for canvases without a palette, so it is compared at 24
        // bits only.
        if (bpp == 24)
            run([](Plaxon& e, Scene& s) { e.AdjustContrastBrightness(s.fx.table(), 0, 5, 60, 255); },
                [](Plaxon& e, Scene& s) { PlainContrast(e, s.fx.table(), 0, 5, 60, 255); }, "contrast");
        // The source is only read by the rotations and resamplings below, so one scene serves them
        // all.
        Scene source(w, h, bpp, 0, Selection::kAll, 78);
        for (const float angle : {90.0f, -90.0f, 180.0f, 17.0f})
            for (const Selection sel : {Selection::kRandom, Selection::kAll}) {
                // A quarter turn by 90 degrees swaps the sides, and a free angle needs a larger
                // box, so the target size is asked for each time.
                int rw = 0, rh = 0;
                Plaxon::RotatedSize(w, h, angle, rw, rh);
                Scene a(rw, rh, bpp, 0, sel, 79);
                Scene b(rw, rh, bpp, 0, sel, 79);
                Engines e;
                e.fast.RotateLayer(source.fx.table(), a.fx.table(), 0, angle);
                PlainRotate(e.plain, source.fx.table(), b.fx.table(), 0, angle);
                EXPECT_TRUE(a.State() == b.State())
                    << "rotate " << angle << " bpp " << bpp << " selection " << static_cast<int>(sel);
            }
        for (const float scale : {0.5f, 2.0f}) {
            const int tw = static_cast<int>(w * scale), th = static_cast<int>(h * scale);
            Scene a(tw, th, bpp, 0, Selection::kRandom, 80);
            Scene b(tw, th, bpp, 0, Selection::kRandom, 80);
            Engines e;
            const float sx = static_cast<float>(w) / tw, sy = static_cast<float>(h) / th;
            e.fast.ResampleLayer(source.fx.table(), a.fx.table(), 0, tw, th, sx, sy);
            PlainResample(e.plain, source.fx.table(), b.fx.table(), 0, tw, th, sx, sy);
            EXPECT_TRUE(a.State() == b.State()) << "resample " << scale << " bpp " << bpp;
        }
        if (bpp == 24) {
            // The negative flips every work byte; an engine with an image of its own is needed.
            Scene a(w, h, 24, 0, Selection::kAll, 83);
            // The expected bytes have to be taken before the call, which changes the work image
            // where it lies.
            std::vector<std::uint8_t> want(a.fx.table().pWorkBits,
                                           a.fx.table().pWorkBits + a.fx.table().nWorkSize);
            for (std::uint8_t& v : want) v = static_cast<std::uint8_t>(~v);
            Plaxon e(8, 8, 24, 0);
            ASSERT_TRUE(e.NegateCanvas(a.fx.table(), 0));
            EXPECT_EQ(std::memcmp(a.fx.table().pWorkBits, want.data(), want.size()), 0);
        }
        Scene target(w, h, 8, 0, Selection::kAll, 81);
        // Both targets come from the same seed, so they share their random palette and old work
        // bytes; the 24-bit source uses another seed.
        Scene plainTarget(w, h, 8, 0, Selection::kAll, 81);
        Scene wide(w, h, 24, 0, Selection::kAll, 82);
        Engines e;
        e.fast.ConvertTo8Bit(wide.fx.table(), target.fx.table(), 0);
        PlainCopyAcrossDepth(e.plain, wide.fx.table(), plainTarget.fx.table(), 0);
        EXPECT_TRUE(target.State() == plainTarget.State()) << "24 to 8 bits";
    }
}

}  // namespace
