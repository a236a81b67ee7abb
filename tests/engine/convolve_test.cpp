// The grey convolution and the gradient direction field against plain transcriptions of their per-pixel
// rules on small random layers with transparent holes: every canvas depth, text layers, kernel sizes, the
// border rule, both outputs (a grey buffer and dabs into the work image) and every kind of selection.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/filter_common.h"
#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

using namespace filters;

// Sets the expected output of ConvolveLayer one pixel at a time. Each visible pixel collects a
// weighted sum over its neighbours, which is averaged and clamped to 0..255. The result goes into
// the caller's array of width * height ints or, when grey is null, is painted through PaintDab.
void PlainConvolve(Plaxon& e, LayerTable& table, int layer, int border, const int* kernel, int size,
                   int* grey) {
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    // An even size reaches one step further to the negative side: size 4 gives half 2 and offsets
    // -2 to 1, which map to kernel indices 0 to 3. Size 3 gives -1 to 1.
    const int half = size / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A clear pixel is skipped before anything is written, so its grey entry keeps
            // whatever the caller put there. The border rule below does not reach it either.
            if (Plaxon::GetLayerTrans(table, layer, x, y) == 0) continue;
            long sr = 0, sg = 0, sb = 0, sw = 0;
            for (int dy = -half; dy < size - half; ++dy)
                for (int dx = -half; dx < size - half; ++dx) {
                    // A neighbour off the layer adds neither colour nor weight, so the divisor
                    // changes along the edges. A kernel of eight -1 around 8 sums to 0 inside the
                    // layer, but at a corner keeps 8 - 3 = 5.
                    if (!Plaxon::IsInsideLayer(table, layer, x + dx, y + dy)) continue;
                    const int wgt = kernel[(dy + half) * size + (dx + half)];
                    const QuadColor c = e.GetLayerPixelColor(table, layer, x + dx, y + dy);
                    sr += static_cast<long>(wgt) * QuadRed(c);
                    sg += static_cast<long>(wgt) * QuadGreen(c);
                    sb += static_cast<long>(wgt) * QuadBlue(c);
                    sw += wgt;
                }
            // Both divisions truncate, and their order is part of the rule. With the single weight
            // 3 and colour (10, 20, 31), the sums 30 + 60 + 93 = 183 give 61 after the division by
            // 3 and 20 after the division by the weight.
            long s = sr + sg + sb;
            if (s != 0) s /= 3;
            // A weight sum of zero leaves the channel average undivided. A negative one flips the
            // sign: weights summing to -5 over a uniform grey of 100 give -500 / -5 = 100, so the
            // clamp must come after this step.
            if (sw != 0) s /= sw;
            int g = static_cast<int>(s < 0 ? 0 : (s > 255 ? 255 : s));
            if (border && (x == 0 || x == w - 1 || y == 0 || y == h - 1)) g = 0;
            if (grey)
                grey[static_cast<std::size_t>(y) * w + x] = static_cast<int>(GreyQuad(g));
            else
                e.PaintDab(x, y, GreyQuad(g), 1, table, layer, false, 0);
        }
}

// Sets the expected output of ComputeDirectionField: the vertical gradient of the green channel
// divided by the horizontal one. Every entry of field is written, with 0 for clear pixels, unlike
// the grey array of PlainConvolve.
void PlainDirectionField(Plaxon& e, LayerTable& table, int layer, float* field) {
    const LayerRecord& r = table.rec[layer];
    const int w = r.nWidth, h = r.nHeight;
    std::vector<int> gx(static_cast<std::size_t>(w) * h, 0), gy(gx.size(), 0);
    static constexpr int kX[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
    static constexpr int kY[3][3] = {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}};
    // The first pass fills gx with the horizontal kernel and the second fills gy with the vertical
    // one. Clear pixels keep the initial 0 in both.
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (Plaxon::GetLayerTrans(table, layer, x, y) == 0) continue;
                int sum = 0;
                // There is no inside test here, so at the edges the kernel also takes in the
                // colours that GetLayerPixelColor returns for positions off the layer, and no
                // weight drops out.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += (pass == 0 ? kX : kY)[dy + 1][dx + 1] *
                               QuadGreen(e.GetLayerPixelColor(table, layer, x + dx, y + dy));
                (pass == 0 ? gx : gy)[static_cast<std::size_t>(y) * w + x] = Clamp255(sum);
            }
    for (int i = 0; i < w * h; ++i) {
        // A zero horizontal gradient gives 0 instead of a division by zero. Otherwise gx 4 and gy
        // 2 give 0.5. The sums have already been through Clamp255, so the ratio is taken from the
        // clamped values.
        const bool none = r.pTrans[i] == 0 || gx[static_cast<std::size_t>(i)] == 0;
        field[i] =
            none ? 0.0f
                 : static_cast<float>(gy[static_cast<std::size_t>(i)]) / gx[static_cast<std::size_t>(i)];
    }
}

// A small random layer together with the engine that works on it. Two scenes built from the same
// arguments hold the same data, because all draws come from one seeded generator in a fixed order.
// One can go to the engine's code and the other to the plain rule.
struct Scene {
    LayerTableFixture fx;
    Plaxon engine;
    // The 19 x 13 size is repeated in the tests' result buffers, so the two must change together.
    Scene(int bpp, int kindOrShort, int selection, unsigned seed) : fx(19, 13, bpp) {
        std::mt19937 g(seed);
        LayerTable& t = fx.table();
        LayerRecord& r = fx.rec(0);
        MakeSlotZeroKind(fx, kindOrShort);
        FillRandom(r.pBits, r.nBitsSize, g);
        // About one pixel in four is clear. For the rest, setting the low bit keeps the stored
        // byte from becoming 0: a draw of 256 would otherwise be cut to 0 and make one more hole.
        for (int i = 0; i < r.nPlaneSize; ++i) r.pTrans[i] = static_cast<std::uint8_t>(g() % 4 ? g() | 1 : 0);
        FillRandom(t.pWorkBits, t.nWorkSize, g);
        if (t.pPalette)
            for (int i = 0; i < t.nPalColors; ++i) t.pPalette[i].rgbGreen = static_cast<std::uint8_t>(g());
        // The colour outside the layer counts in the direction field's border sums.
        engine.Info.clrBkgnd = MakeQuad(10, 200, 30);
        // Selection 1 draws a random mask of 0 and 1, selection 2 sets a 7 x 5 selection size, and
        // 0 leaves the fixture's selection as it is. The mask is drawn last, so the choice does
        // not shift the earlier draws.
        if (selection == 1)
            for (int i = 0; i < r.nPlaneSize; ++i) t.pSelMask[i] = static_cast<std::uint8_t>(g() % 2);
        if (selection == 2) {
            t.nSelW = 7;
            t.nSelH = 5;
        }
    }
    // Joins the slot's bytes and flags into one string, so a single comparison covers both.
    std::string Work() { return SlotZeroBytes(fx, false, false) + SlotZeroFlags(fx); }
};

TEST(Convolve, GreyConvolutionMatchesThePlainRule) {
    // The weight sums are 3, 4 and 28 for sizes 1, 3 and 5, and 0 for size 4. The last takes the
    // undivided path wherever the whole kernel fits inside the layer.
    const int k1[1] = {3};
    const int k3[9] = {-1, -1, -1, -1, 12, -1, -1, -1, -1};
    const int k5[25] = {1, -2, 3, 0, 1, 2, 5, -1, 0, 0, 1, 1, 9, 1, 1, 0, -3, 2, 2, 1, 1, 0, 0, -1, 4};
    const int k4[16] = {1, 2, 1, 0, 2, 4, 2, 0, 1, 2, 1, 0, 0, 0, 0, -16};  // even: one more row below
    struct Kernel {
        const int* k;
        int size;
    };
    const Kernel kernels[] = {{k1, 1}, {k3, 3}, {k4, 4}, {k5, 5}};
    for (const int bpp : kSceneDepths)
        for (const int kind : kSlotZeroKinds)
            for (const int selection : {0, 1, 2})
                for (const Kernel& k : kernels)
                    for (const int border : {0, 1})
                        for (const bool toGrey : {true, false}) {
                            // The seed leaves out kind, border and output, so those cases start
                            // from the same draws. Both scenes must get the same seed, or their
                            // results could not be compared.
                            const unsigned seed = static_cast<unsigned>(bpp + 31 * k.size + 7 * selection);
                            Scene fast(bpp, kind, selection, seed);
                            Scene plain(bpp, kind, selection, seed);
                            // The -7 marks entries that were not written, so a write to a clear
                            // pixel shows up as a difference. When painting, both arrays stay at
                            // -7 and the work comparison does the checking.
                            std::vector<int> a(19 * 13, -7), b(19 * 13, -7);
                            fast.engine.ConvolveLayer(fast.fx.table(), 0, static_cast<std::uint8_t>(border),
                                                      k.k, k.size, toGrey ? a.data() : nullptr);
                            PlainConvolve(plain.engine, plain.fx.table(), 0, border, k.k, k.size,
                                          toGrey ? b.data() : nullptr);
                            const std::string where =
                                "bpp " + std::to_string(bpp) + " kind " + std::to_string(kind) +
                                " selection " + std::to_string(selection) + " size " +
                                std::to_string(k.size) + " border " + std::to_string(border);
                            EXPECT_EQ(a, b) << where;
                            // Also checked for grey output, where PlainConvolve paints nothing, so
                            // a stray change to the work image by ConvolveLayer would show.
                            // Comparing inside EXPECT_TRUE keeps a failure from printing the raw
                            // bytes.
                            EXPECT_TRUE(fast.Work() == plain.Work()) << where;
                        }
}

TEST(Convolve, DirectionFieldMatchesThePlainRule) {
    for (const int bpp : kSceneDepths)
        for (const bool text : {false, true}) {
            const int kind = text ? static_cast<int>(kLayerText) : 0;
            Scene fast(bpp, kind, 0, static_cast<unsigned>(bpp * 3 + text));
            Scene plain(bpp, kind, 0, static_cast<unsigned>(bpp * 3 + text));
            // PlainDirectionField overwrites every entry, so an entry that ComputeDirectionField
            // skips is left at -1.
            std::vector<float> a(19 * 13, -1.0f), b(19 * 13, -1.0f);
            fast.engine.ComputeDirectionField(fast.fx.table(), 0, a.data());
            PlainDirectionField(plain.engine, plain.fx.table(), 0, b.data());
            EXPECT_EQ(a, b) << "bpp " << bpp << (text ? " text" : "");
        }
}

// Large enough to be split over cores: the same bytes as the plain rule.
TEST(Convolve, SplittingRowsOverCoresGivesThePlainBytes) {
    LayerTableFixture a(300, 250);
    LayerTableFixture b(300, 250);
    std::mt19937 g(4);
    // Each byte is drawn once and stored in both layers. Filling them in two loops from the same
    // generator would give them different pictures.
    for (int i = 0; i < a.rec(0).nBitsSize; ++i)
        a.rec(0).pBits[i] = b.rec(0).pBits[i] = static_cast<std::uint8_t>(g());
    // The weights sum to 16 inside the layer but only to 4 + 2 + 2 + 1 = 9 at a corner, so a wrong
    // divisor at the edges would show.
    const int k3[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    std::vector<int> ga(300 * 250), gb(300 * 250);
    Plaxon ea;
    Plaxon eb;
    ea.ConvolveLayer(a.table(), 0, 0, k3, 3, ga.data());
    PlainConvolve(eb, b.table(), 0, 0, k3, 3, gb.data());
    EXPECT_EQ(ga, gb);
    std::vector<float> fa(300 * 250), fb(300 * 250);
    ea.ComputeDirectionField(a.table(), 0, fa.data());
    PlainDirectionField(eb, b.table(), 0, fb.data());
    EXPECT_EQ(fa, fb);
}

// The direction field of pictures of several bands of rows, with clear pixels: the plain rule's values.
TEST(Convolve, DirectionFieldOverBandsGivesThePlainValues) {
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{70, 600}, Size{257, 513}}) {
        LayerTableFixture a(size.w, size.h);
        LayerTableFixture b(size.w, size.h);
        std::mt19937 g(static_cast<unsigned>(size.w));
        for (int i = 0; i < a.rec(0).nBitsSize; ++i)
            a.rec(0).pBits[i] = b.rec(0).pBits[i] = static_cast<std::uint8_t>(g());
        // The clear pixels are spread at random, about one in four, and are the same in both
        // layers. The field must be 0 there.
        for (int i = 0; i < a.rec(0).nPlaneSize; ++i)
            a.rec(0).pTrans[i] = b.rec(0).pTrans[i] = static_cast<std::uint8_t>(g() % 4 ? 255 : 0);
        const std::size_t n = static_cast<std::size_t>(size.w) * size.h;
        std::vector<float> fa(n, -1.0f), fb(n, -1.0f);
        Plaxon ea;
        Plaxon eb;
        // Stops the test on failure, since comparing a field that was not computed would tell
        // nothing.
        ASSERT_TRUE(ea.ComputeDirectionField(a.table(), 0, fa.data()));
        PlainDirectionField(eb, b.table(), 0, fb.data());
        EXPECT_EQ(fa, fb) << size.w << " x " << size.h;
    }
}

// The 3 x 3 kernels of the emphasis, outline and emboss filters painted on a layer, and into a grey array
// (the stroke filters' edge mask), which are worked out on the layer's rows: odd and tiny sizes, sizes
// split over cores, holes, selections, a measurement layer, indexed canvases with random palettes, text
// layers, kernels whose weights sum to zero or below it, and weights too large for 32-bit sums. The
// direction field of the same layers, read from the same rows.
TEST(Convolve, ThreeByThreeKernelsOnLayerRowsMatchThePlainRule) {
    struct Kernel {
        const char* name;
        int k[9];
    };
    // The full weight sums are 4, -5, 0, 0, 0, 2 and 16 in this order, covering positive, zero and
    // negative divisors. For "large" the sum swings at the edges: the top left corner keeps 2 + 0
    // + 1 - 400000 = -399997.
    const Kernel kernels[] = {{"emphasis", {-1, -1, -1, -1, 12, -1, -1, -1, -1}},
                              {"outline 3", {-1, -1, -1, -1, 3, -1, -1, -1, -1}},
                              {"outline 8", {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
                              {"emboss 5", {-5, 0, 0, 0, 0, 0, 0, 0, 5}},
                              {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
                              {"large", {400000, -3, 1, 0, 2, 0, 1, 1, -400000}},
                              {"smooth", {1, 2, 1, 2, 4, 2, 1, 2, 1}}};
    constexpr int kText = static_cast<int>(kLayerText);
    // In the layers one or two pixels wide or high every pixel lies on the border, so border 1
    // turns all visible ones to 0. The 3 x 3 layer has a single inner pixel.
    for (const auto& [w, h, bpp, kind] :
         {std::tuple{300, 250, 24, 0}, std::tuple{7, 5, 24, 0}, std::tuple{3, 3, 24, 0},
          std::tuple{2, 9, 24, 0}, std::tuple{11, 1, 24, 0},
          std::tuple{257, 259, 24, static_cast<int>(kLayerMeasure)},
          std::tuple{31, 17, 24, static_cast<int>(kLayerImage)}, std::tuple{301, 251, 8, 0},
          std::tuple{9, 7, 8, static_cast<int>(kLayerImage)}, std::tuple{263, 255, 4, 0},
          std::tuple{5, 3, 4, 0}, std::tuple{259, 257, 1, static_cast<int>(kLayerMeasure)},
          std::tuple{13, 2, 1, 0}, std::tuple{299, 253, 24, kText}, std::tuple{3, 5, 8, kText},
          std::tuple{1, 4, 24, kText}})
        for (const Kernel& k : kernels)
            for (const int border : {0, 1})
                for (const bool toGrey : {false, true}) {
                    LayerTableFixture fa(w, h, bpp);
                    LayerTableFixture fb(w, h, bpp);
                    MakeSlotZeroKind(fa, kind);
                    MakeSlotZeroKind(fb, kind);
                    // The seed does not depend on the kernel or the output, so all kernels see the
                    // same picture for a given size and border.
                    std::mt19937 g(static_cast<unsigned>(w * 7 + h + border));
                    RandomisePalette(fa.table(), g);
                    // Copied, not drawn again, because a second draw would give other colours and
                    // move the generator on before the pixel bytes.
                    for (int i = 0; i < fa.table().nPalColors; ++i)
                        fb.table().pPalette[i] = fa.table().pPalette[i];
                    for (int i = 0; i < fa.rec(0).nBitsSize; ++i)
                        fa.rec(0).pBits[i] = fb.rec(0).pBits[i] = static_cast<std::uint8_t>(g());
                    for (int i = 0; i < fa.table().nWorkSize; ++i)
                        fa.table().pWorkBits[i] = fb.table().pWorkBits[i] = static_cast<std::uint8_t>(g());
                    for (int i = 0; i < fa.rec(0).nPlaneSize; ++i) {
                        fa.rec(0).pTrans[i] = fb.rec(0).pTrans[i] =
                            static_cast<std::uint8_t>(g() % 7 ? g() | 1 : 0);
                        fa.table().pSelMask[i] = fb.table().pSelMask[i] =
                            static_cast<std::uint8_t>(g() % 3 != 0);
                    }
                    Plaxon ea;
                    Plaxon eb;
                    ea.Info.clrBkgnd = eb.Info.clrBkgnd = MakeQuad(10, 200, 30, 7);
                    const std::size_t n = static_cast<std::size_t>(w) * h;
                    std::vector<int> ga(n, -7), gb(n, -7);
                    ea.ConvolveLayer(fa.table(), 0, static_cast<std::uint8_t>(border), k.k, 3,
                                     toGrey ? ga.data() : nullptr);
                    PlainConvolve(eb, fb.table(), 0, border, k.k, 3, toGrey ? gb.data() : nullptr);
                    const std::string where = std::to_string(w) + " x " + std::to_string(h) + " bpp " +
                                              std::to_string(bpp) + " kind " + std::to_string(kind) + " " +
                                              k.name + " border " + std::to_string(border) +
                                              (toGrey ? " grey" : "");
                    EXPECT_TRUE(SlotZeroBytes(fa, false, false) + SlotZeroFlags(fa) ==
                                SlotZeroBytes(fb, false, false) + SlotZeroFlags(fb))
                        << where;
                    EXPECT_EQ(ga, gb) << where;
                    // The progress grows by 100 / height (integer) a row.
                    EXPECT_EQ(ea.Info.nProgress, 100 / h * h) << where;
                    // The field does not depend on the kernel, border or output, so it is checked
                    // in one combination for each size. Comparing the name pointers is enough, as
                    // k refers to an element of kernels itself.
                    if (toGrey || border || k.name != kernels[0].name) continue;
                    std::vector<float> fieldA(n, -1.0f), fieldB(n, -1.0f);
                    ASSERT_TRUE(ea.ComputeDirectionField(fa.table(), 0, fieldA.data()));
                    PlainDirectionField(eb, fb.table(), 0, fieldB.data());
                    EXPECT_EQ(fieldA, fieldB) << where;
                }
}

}  // namespace

namespace {

// The masks' per-pixel rule: 1 where the sum passes the level, 0 where not, left 0 where the layer does not
// show.
std::string PlainMask(Plaxon& e, LayerTable& table, int layer, const int* values, int level) {
    const LayerRecord& r = table.rec[layer];
    std::string mask(static_cast<std::size_t>(r.nWidth) * r.nHeight, '\0');
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            if (Plaxon::GetLayerTrans(table, layer, x, y) == 0) continue;
            const std::size_t i = static_cast<std::size_t>(y) * r.nWidth + x;
            int sum = 0;
            // With values given, the three low bytes of each entry are summed in place of the
            // layer's colour, but the layer still decides which pixels show.
            if (values) {
                // Going through an unsigned type keeps the shifts free of the sign. The top byte
                // is ignored: 0x00010203 gives 3 + 2 + 1 = 6.
                const auto v = static_cast<std::uint32_t>(values[i]);
                sum = static_cast<int>((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF));
            } else {
                const QuadColor c = e.GetLayerPixelColor(table, layer, x, y);
                sum = QuadRed(c) + QuadGreen(c) + QuadBlue(c);
            }
            // The comparison is strict. Level 765 equals the largest possible sum, 3 * 255, so no
            // pixel passes, while level -1 lets every visible pixel through, black included.
            mask[i] = sum > level ? 1 : 0;
        }
    return mask;
}

// The length is passed explicitly because the mask holds zero bytes, which would end a C string.
// Comparing with PlainMask therefore also checks that the mask size is width * height.
std::string WorkMaskBytes(const Plaxon& e) {
    return std::string(reinterpret_cast<const char*>(e.WorkMask), e.nWorkMaskSize);
}

TEST(Convolve, BrightnessAndThresholdMasksMatchThePlainRule) {
    for (const int bpp : kSceneDepths)
        for (const int kind : {0, static_cast<int>(kLayerImage), static_cast<int>(kLayerText),
                               static_cast<int>(kLayerMeasure)})
            for (const int level : {-1, 0, 200, 383, 765}) {
                Scene s(bpp, kind, 0, static_cast<unsigned>(bpp + kind * 5 + level));
                const LayerRecord& r = s.fx.rec(0);
                std::mt19937 g(static_cast<unsigned>(level + 9));
                std::vector<int> values(static_cast<std::size_t>(r.nPlaneSize));
                // The full 32-bit draws also fill the top byte, which must not change the
                // threshold mask.
                for (int& v : values) v = static_cast<int>(g());
                Plaxon plain;
                ASSERT_TRUE(s.engine.BuildBrightnessMask(s.fx.table(), 0, level));
                EXPECT_EQ(WorkMaskBytes(s.engine), PlainMask(plain, s.fx.table(), 0, nullptr, level))
                    << "brightness bpp " << bpp << " kind " << kind << " level " << level;
                // Uses the engine that has just built the brightness mask, so bytes left over from
                // that mask would show up in the comparison.
                ASSERT_TRUE(s.engine.BuildThresholdMask(s.fx.table(), 0, values.data(), level));
                EXPECT_EQ(WorkMaskBytes(s.engine), PlainMask(plain, s.fx.table(), 0, values.data(), level))
                    << "threshold bpp " << bpp << " kind " << kind << " level " << level;
            }
}

// Large enough to be split over cores.
TEST(Convolve, MaskRowsOverCoresGiveThePlainBytes) {
    LayerTableFixture fx(401, 300);
    std::mt19937 g(4);
    LayerRecord& r = fx.rec(0);
    for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(g());
    for (int i = 0; i < r.nPlaneSize; ++i) r.pTrans[i] = static_cast<std::uint8_t>(g() % 3 ? 255 : 0);
    Plaxon fast;
    Plaxon plain;
    // Level 380 is close to half of the largest sum, 765, so random colours give both ones and
    // zeros among the visible pixels.
    ASSERT_TRUE(fast.BuildBrightnessMask(fx.table(), 0, 380));
    EXPECT_EQ(WorkMaskBytes(fast), PlainMask(plain, fx.table(), 0, nullptr, 380));
}

}  // namespace
