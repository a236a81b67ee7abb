// Neighbourhood filters: exact values from small layers, against plain transcriptions of the formulas
// that read the raw buffers directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/filter_params.h"
#include "engine/plaxon.h"
#include "platform/core/rand15.h"
#include "tests/engine/layer_scene.h"

namespace {

using Scene = LayerScene;

// The mean is an integer division that truncates: red 1, green 0, blue 0 has grey 1 / 3 = 0. The
// threshold test at level 0 leans on this, since such a pixel does not lie above 0 and must stay
// white.
int GreyOf(QuadColor c) {
    return (QuadRed(c) + QuadGreen(c) + QuadBlue(c)) / 3;
}

}  // namespace

// The nine weights add up to 12 - 8 = 4, so an interior pixel gives 60 * 4 / 4 = 60. Dividing by
// only the weights inside the layer would give 60 on the rim too (60 * 7 / 7 along a side), so the
// black rim is a rule of its own that this test pins.
TEST(FiltersA, EmphasisKeepsUniformGreyAndBlackensTheEdge) {
    Scene s(5, 4);
    s.Fill(30, 60, 90);  // grey 60
    const int kernel[9] = {-1, -1, -1, -1, 12, -1, -1, -1, -1};
    ASSERT_TRUE(s.engine.ConvolveLayer(s.t(), 0, 1, kernel, 3));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool edge = x == 0 || y == 0 || x == 4 || y == 3;
            EXPECT_EQ(s.Work(x, y), edge ? MakeQuad(0, 0, 0) : MakeQuad(60, 60, 60)) << x << "," << y;
        }
}

// The two weights cancel: 3 * 200 - 3 * 200 = 0. Only (1,1) and (2,2) are checked because their 3
// x 3 windows lie wholly inside the 4 x 4 layer. On the rim one of the two weights can fall
// outside and the sum no longer cancels.
TEST(FiltersA, EmbossOfUniformAreaIsBlack) {
    Scene s(4, 4);
    s.Fill(200, 200, 200);
    const int p1 = 3;
    const int kernel[9] = {-p1, 0, 0, 0, 0, 0, 0, 0, p1};
    s.engine.ConvolveLayer(s.t(), 0, 1, kernel, 3);
    EXPECT_EQ(s.Work(1, 1), MakeQuad(0, 0, 0));
    EXPECT_EQ(s.Work(2, 2), MakeQuad(0, 0, 0));
}

// A plain transcription: raw buffer reads, no accessors.
TEST(FiltersA, ConvolutionMatchesTranscriptionOnRandomLayerWithHoles) {
    Scene s(7, 5);
    s.Randomise(7);
    s.Alpha(3, 2, 0);
    s.Alpha(0, 4, 0);
    s.LoadWork();
    const int kernel[25] = {1, -2, 3, 0, 1, 2, 5, -1, 0, 0, 1, 1, 9, 1, 1, 0, -3, 2, 2, 1, 1, 0, 0, -1, 4};
    // -1 marks a pixel that was not written. The convolution must leave it at the two transparent
    // pixels, so the output buffer keeps whatever the caller put there.
    std::vector<int> grey(35, -1);
    s.engine.ConvolveLayer(s.t(), 0, 0, kernel, 5, grey.data());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            if (s.r().pTrans[y * 7 + x] == 0) {
                EXPECT_EQ(grey[y * 7 + x], -1);
                continue;
            }
            long sr = 0, sg = 0, sb = 0, sw = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int px = x + dx, py = y + dy;
                    // A neighbour outside the layer is dropped from the colour sums and from the
                    // weight sum alike. The full kernel weighs 28, but at (0,0) only the lower
                    // right 3 x 3 part counts and the divisor is 19. A transparent neighbour
                    // inside the layer still counts, unlike in the soften filter.
                    if (px < 0 || py < 0 || px >= 7 || py >= 5) continue;
                    const int w = kernel[(dy + 2) * 5 + dx + 2];
                    const QuadColor c = s.Layer(px, py);
                    sr += w * QuadRed(c);
                    sg += w * QuadGreen(c);
                    sb += w * QuadBlue(c);
                    sw += w;
                }
            long v = sr + sg + sb;
            if (v) v /= 3;
            // Weights may be negative, so their sum can come out as 0; the division is then
            // skipped. A uniform grey of 200 under the full kernel gives 200 * 28 * 3 = 16800,
            // then 16800 / 3 = 5600 and 5600 / 28 = 200.
            if (sw) v /= sw;
            v = v < 0 ? 0 : (v > 255 ? 255 : v);
            // The optional output holds a packed grey colour for each pixel, not a plain level
            // from 0 to 255.
            EXPECT_EQ(grey[y * 7 + x], static_cast<int>(MakeQuad(v, v, v))) << x << "," << y;
        }
}

// A window of 1 holds just the pixel itself, so even random colours survive. In a uniform area the
// weighted mean is exact: a full window of 5 with centre weight 25 weighs 24 + 25 = 49, and 10 *
// 49 / 49 is 10 again, with no rounding loss.
TEST(FiltersA, BlurOfOneAndSoftenOfUniformAreaChangeNothing) {
    Scene s(6, 5);
    s.Randomise(3);
    const auto before = s.WorkBytes();
    ASSERT_TRUE(s.engine.FilterSoften(s.t(), 0, 1, 1));
    EXPECT_EQ(s.WorkBytes(), before);
    s.Fill(10, 20, 30);
    const auto uniform = s.WorkBytes();
    ASSERT_TRUE(s.engine.FilterSoften(s.t(), 0, 5, 25));
    EXPECT_EQ(s.WorkBytes(), uniform);
}

TEST(FiltersA, SoftenMatchesTranscription) {
    Scene s(6, 5);
    s.Randomise(11);
    s.Alpha(2, 2, 0);
    s.LoadWork();
    ASSERT_TRUE(s.engine.FilterSoften(s.t(), 0, 4, 3));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            if (x == 2 && y == 2) {
                EXPECT_EQ(s.Work(x, y), s.Layer(x, y));
                continue;
            }
            long sr = 0, sg = 0, sb = 0, sw = 0;
            // A window of 4 runs from -2 to +1, so an even size reaches one pixel further to the
            // left and up than to the right and down.
            for (int dy = -2; dy < 2; ++dy)
                for (int dx = -2; dx < 2; ++dx) {
                    const int px = x + dx, py = y + dy;
                    // Transparent neighbours are left out together with those beyond the layer,
                    // and the divisor shrinks with them. A full window weighs 15 + 3 = 18; at
                    // (0,0) four cells remain and weigh 3 + 3 = 6. The opaque centre keeps the sum
                    // at 3 or more, so the division below cannot meet 0.
                    if (px < 0 || py < 0 || px >= 6 || py >= 5 || s.r().pTrans[py * 6 + px] == 0) continue;
                    const int w = (dx == 0 && dy == 0) ? 3 : 1;
                    const QuadColor c = s.Layer(px, py);
                    sr += w * QuadRed(c);
                    sg += w * QuadGreen(c);
                    sb += w * QuadBlue(c);
                    sw += w;
                }
            // MakeQuad takes blue, green, red in that order, the reverse of the order in which the
            // sums are declared.
            EXPECT_EQ(s.Work(x, y), MakeQuad(sb / sw, sg / sw, sr / sw)) << x << "," << y;
        }
}

// The refusals are not uniform: without an image soften and dilate return false, but erode returns
// true. A window of 0 and a centre weight of 0 are refused even with an image present; with a
// window of 1, a zero centre weight would leave a weight sum of 0.
TEST(FiltersA, SoftenAndDilateRefuseWithoutAnImageOrBadWindow) {
    Scene s(3, 3);
    Plaxon empty(0);
    EXPECT_FALSE(empty.FilterSoften(s.t(), 0, 3, 1));
    EXPECT_FALSE(empty.FilterDilate(s.t(), 0, 3));
    EXPECT_TRUE(empty.FilterErode(s.t(), 0, 3));
    EXPECT_FALSE(s.engine.FilterSoften(s.t(), 0, 0, 1));
    EXPECT_FALSE(s.engine.FilterSoften(s.t(), 0, 3, 0));
}

// Dilate takes the maximum of each channel on its own, and window cells outside the layer count as
// the background colour. At (0,0) blue becomes max(10, 200) = 200 while green and red stay 10.
// Erode ignores outside cells, so the lone 250 at (3,3) drops to the 10 of its neighbours.
TEST(FiltersA, DilateTakesTheBackgroundAtTheEdgeErodeDoesNot) {
    Scene s(4, 4);
    s.Fill(10, 10, 10);
    s.engine.Info.clrBkgnd = MakeQuad(200, 0, 0);
    s.engine.FilterDilate(s.t(), 0, 3);
    EXPECT_EQ(s.Work(0, 0), MakeQuad(200, 10, 10));  // blue from the background
    EXPECT_EQ(s.Work(1, 1), MakeQuad(10, 10, 10));
    s.LoadWork();
    s.Set(3, 3, 250, 250, 250);
    s.LoadWork();
    s.engine.FilterErode(s.t(), 0, 3);
    EXPECT_EQ(s.Work(3, 3), MakeQuad(10, 10, 10));
    EXPECT_EQ(s.Work(0, 0), MakeQuad(10, 10, 10));
}

// Pixel (2,3) has coverage 0 while its neighbours are painted freely. Each filter gets a fresh
// layer from the same seed, so one filter's result cannot hide a fault of the next. Both the
// colour and the coverage of the hole must stay as they were.
TEST(FiltersA, TransparentPixelsAreNeverChangedByNeighbourhoodFilters) {
    const int kernel[9] = {-1, -1, -1, -1, 12, -1, -1, -1, -1};
    using Op = std::function<void(Scene&)>;
    const std::vector<std::pair<const char*, Op>> ops = {
        {"convolve", [&](Scene& s) { s.engine.ConvolveLayer(s.t(), 0, 1, kernel, 3); }},
        {"soften", [](Scene& s) { s.engine.FilterSoften(s.t(), 0, 3, 2); }},
        {"erode", [](Scene& s) { s.engine.FilterErode(s.t(), 0, 3); }},
        {"dilate", [](Scene& s) { s.engine.FilterDilate(s.t(), 0, 3); }},
        {"edge", [](Scene& s) { s.engine.FilterEdgeEnhance(s.t(), 0, 0, 5); }},
        {"noise", [](Scene& s) { s.engine.FilterRemoveNoise(s.t(), 0, 3, 1); }},
    };
    for (const auto& [name, op] : ops) {
        Scene s(6, 6);
        s.Randomise(5);
        s.Alpha(2, 3, 0);
        s.LoadWork();
        const QuadColor before = s.Work(2, 3);
        op(s);
        EXPECT_EQ(s.Work(2, 3), before) << name;
        EXPECT_EQ(s.t().pWorkTrans[3 * 6 + 2], 0) << name;
    }
}

// Both kinds of behaviour are pinned. With one selected pixel, the filters marked true must change
// nothing else, and those marked false must change something outside the selection. A filter that
// starts to honour the mask therefore fails here until its row is updated.
TEST(FiltersA, SelectionGatedOperationsLeaveUnselectedPixelsAlone) {
    struct Row {
        const char* name;
        std::function<void(Scene&)> op;
        bool honoursSelection;
    };
    const int kernel[9] = {-1, -1, -1, -1, 12, -1, -1, -1, -1};
    const std::vector<Row> rows = {
        {"convolve", [&](Scene& s) { s.engine.ConvolveLayer(s.t(), 0, 0, kernel, 3); }, false},
        {"soften", [](Scene& s) { s.engine.FilterSoften(s.t(), 0, 3, 1); }, false},
        {"erode", [](Scene& s) { s.engine.FilterErode(s.t(), 0, 3); }, false},
        {"dilate", [](Scene& s) { s.engine.FilterDilate(s.t(), 0, 3); }, false},
        {"edge", [](Scene& s) { s.engine.FilterEdgeEnhance(s.t(), 0, 0, 0); }, true},
        {"level", [](Scene& s) { s.engine.ThresholdByLevel(s.t(), 0, 128); }, true},
        {"ordered", [](Scene& s) { s.engine.ThresholdOrderedDither(s.t(), 0, 128); }, true},
        {"diffusion", [](Scene& s) { s.engine.ThresholdErrorDiffusion(s.t(), 0, 128); }, true},
    };
    for (const auto& row : rows) {
        Scene s(6, 6);
        s.Randomise(9);
        std::memset(s.t().pSelMask, 0, 36);
        s.t().pSelMask[2 * 6 + 2] = 1;
        const auto before = s.WorkBytes();
        row.op(s);
        const auto after = s.WorkBytes();
        int changedOutside = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                if (x == 2 && y == 2) continue;
                // The comparison goes by the pixel's byte offset and its three colour bytes, so
                // padding at the end of a row plays no part.
                const std::size_t o = s.fx.PixelOffset(0, x, y);
                if (std::memcmp(&before[o], &after[o], 3) != 0) ++changedOutside;
            }
        if (row.honoursSelection)
            EXPECT_EQ(changedOutside, 0) << row.name;
        else
            EXPECT_GT(changedOutside, 0) << row.name;
    }
}

// The same seed gives both scenes the same layer, so the only difference between the runs is the
// argument 1 against 2.
TEST(FiltersA, NoiseRemovalWithOneActsAsTwo) {
    Scene a(7, 6), b(7, 6);
    a.Randomise(21);
    b.Randomise(21);
    a.engine.FilterRemoveNoise(a.t(), 0, 1, 2);
    b.engine.FilterRemoveNoise(b.t(), 0, 2, 2);
    EXPECT_EQ(a.WorkBytes(), b.WorkBytes());
}

// The flags number the eight neighbours row by row from the upper left: 0 to 2 above, 3 and 4 at
// the sides, 5 to 7 below. In the first case the pixel already has the colour of the three above
// it and must keep it.
TEST(FiltersA, IsolatedPixelTakesItsNeighbourColour) {
    // Pattern D: flag 0 set, flags 1 and 2 set, the rest differ.
    Scene s(5, 5);
    s.Randomise(1);        // all distinct colours
    s.Set(1, 1, 7, 7, 7);  // (x-1, y-1) of (2, 2)
    s.Set(2, 1, 7, 7, 7);
    s.Set(3, 1, 7, 7, 7);
    s.Set(2, 2, 7, 7, 7);
    s.LoadWork();
    s.engine.RepairIsolatedPixels(s.t(), 0);
    EXPECT_EQ(s.Work(2, 2), MakeQuad(7, 7, 7));
    // Pattern A: flags 0..4 differ and 5..7 match; the pixel takes the colour of (x-1, y-1).
    Scene t(5, 5);
    t.Randomise(2);
    t.Set(1, 3, 9, 9, 9);
    t.Set(2, 3, 9, 9, 9);
    t.Set(3, 3, 9, 9, 9);
    t.Set(2, 2, 9, 9, 9);
    t.LoadWork();
    // The corner colour is taken from the layer before the repair runs. It differs from the 9, 9,
    // 9 of the centre and the row below, so the check shows that the pixel was really recoloured.
    const QuadColor corner = t.Layer(1, 1);
    t.engine.RepairIsolatedPixels(t.t(), 0);
    EXPECT_EQ(t.Work(2, 2), corner);
}

// A pixel turns black only when its grey is above the level. No grey exceeds 255, so at level 255
// the whole layer turns white; at level 0 only a grey of 0 stays white.
TEST(FiltersA, ThresholdsByLevelAndOrderedDither) {
    Scene s(4, 4);
    s.Randomise(4);
    s.Set(0, 0, 0, 0, 0);
    s.Set(1, 0, 1, 0, 0);
    s.LoadWork();
    s.engine.ThresholdByLevel(s.t(), 0, 255);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(s.Work(x, y), MakeQuad(255, 255, 255));
    s.LoadWork();
    s.engine.ThresholdByLevel(s.t(), 0, 0);
    EXPECT_EQ(s.Work(0, 0), MakeQuad(255, 255, 255));  // grey 0 stays white
    EXPECT_EQ(s.Work(1, 0), MakeQuad(255, 255, 255));  // grey 1/3 = 0
    for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(s.Work(x, y), GreyOf(s.Layer(x, y)) > 0 ? MakeQuad(0, 0, 0) : MakeQuad(255, 255, 255));
    // v = grey x 16 / (2 level + 100) >= 16 is always black.
    Scene d(4, 4);
    d.Fill(200, 200, 200);
    // Here v = 200 * 16 / (2 * 50 + 100) = 16, one more than the largest matrix value 15, so no
    // position can stay white.
    d.engine.ThresholdOrderedDither(d.t(), 0, 50);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(d.Work(x, y), MakeQuad(0, 0, 0));
    // grey 120, level 30: v = 1920 / 160 = 12, black exactly where the matrix value is below 12.
    Scene m(4, 4);
    m.Fill(120, 120, 120);
    m.engine.ThresholdOrderedDither(m.t(), 0, 30);
    // The 4 x 4 matrix is laid out row by row and covers the layer exactly once. With v = 12 the
    // values 0 to 11 turn black, and the four positions that hold 12, 13, 14 and 15 stay white.
    const int matrix[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(m.Work(x, y), matrix[x + 4 * y] < 12 ? MakeQuad(0, 0, 0) : MakeQuad(255, 255, 255));
}

// Bright pixels turn white here, the opposite of the threshold by level. The single row leaves
// only the 7/16 share to the right to observe. The filter adds that share to the layer itself, so
// the layer's colours change along with the work image.
TEST(FiltersA, ErrorDiffusionTruncatesTowardZeroAndWritesTheLayer) {
    Scene s(3, 1);
    s.Set(0, 0, 155, 155, 155);  // white, err = -100
    s.Set(1, 0, 200, 200, 200);  // 200 + (-700 / 16 = -43, floor would give -44) = 157
    s.Set(2, 0, 10, 10, 10);
    s.LoadWork();
    s.engine.ThresholdErrorDiffusion(s.t(), 0, 128);
    EXPECT_EQ(s.Work(0, 0), MakeQuad(255, 255, 255));
    EXPECT_EQ(s.Work(1, 0), MakeQuad(255, 255, 255));
    // (1, 0) grey 157 > 128: err = -98 and (2, 0) gets 10 + (-686 / 16 = -42) -> 0 after clamping.
    EXPECT_EQ(s.Layer(1, 0), MakeQuad(157, 157, 157));
    EXPECT_EQ(s.Layer(2, 0), MakeQuad(0, 0, 0));
    EXPECT_EQ(s.Work(2, 0), MakeQuad(0, 0, 0));
    EXPECT_EQ(s.r().pTrans[1], 255);
}

TEST(FiltersA, ErrorDiffusionOnIndexedCanvasIsAPlainThreshold) {
    LayerTableFixture fx(4, 2, 8);
    Plaxon engine(4, 4, 24, 0);
    LayerRecord& r = fx.rec(0);
    // The values show that no error is passed on. With diffusion, 100 would turn black and lift
    // 140 to 183, whose error of -72 would pull 129 down to 98 and make it black; the test expects
    // 255. The value 128 checks that a grey equal to the level stays 0.
    const std::uint8_t idx[8] = {100, 140, 129, 127, 0, 255, 128, 200};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) r.pBits[y * r.nRowSize + x] = idx[y * 4 + x];
    std::memcpy(fx.table().pWorkBits, r.pBits, static_cast<std::size_t>(r.nBitsSize));
    engine.ThresholdErrorDiffusion(fx.table(), 0, 128);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const int got = fx.table().pWorkBits[y * r.nRowSize + x];
            EXPECT_EQ(got, idx[y * 4 + x] > 128 ? 255 : 0) << x << "," << y;  // grey palette: index = grey
        }
}

// The same start state must give the same picture and leave the same end state, so the number of
// draws is repeatable too. The third run does not reseed and goes on from where the second
// stopped, which is why it has to come last and must differ.
TEST(FiltersA, StampReplaysFromAResetGeneratorAndRunsOnOtherwise) {
    auto run = [](bool reset, std::uint32_t* state) {
        Scene s(12, 10);
        s.Randomise(13);
        // Seeding comes after the layer is set up and directly before the filter, so the stamp's
        // first draw is the first one of seed 1.
        if (reset) EngineRand().Seed(1);
        s.engine.FilterStamp(s.t(), 0, 5, 2);
        if (state) *state = EngineRand().State();
        return s.WorkBytes();
    };
    std::uint32_t s1 = 0, s2 = 0;
    const auto a = run(true, &s1);
    const auto b = run(true, &s2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(s1, s2);
    const auto c = run(false, nullptr);
    EXPECT_NE(a, c);
}

TEST(FiltersA, EdgeEnhanceDarkensByTheMeanDifference) {
    Scene s(3, 3);
    s.Fill(100, 100, 100);
    s.Set(1, 1, 160, 160, 160);
    s.LoadWork();
    // g = (4 x 180) / 4 = 180 >= a = 10; g -= trunc(5 x 0.1 x 10) = 5 -> 175; 160 - 175 clamps to 0.
    s.engine.FilterEdgeEnhance(s.t(), 0, 10, 5);
    EXPECT_EQ(s.Work(1, 1), MakeQuad(0, 0, 0));
    EXPECT_EQ(s.Work(0, 0), MakeQuad(100, 100, 100));  // edge pixels lack four neighbours
}

// The plain formula on a random layer with holes, every pixel compared, the rim included: a rim pixel
// lacks a neighbour inside the layer and stays as it was.
TEST(FiltersA, EdgeEnhanceMatchesTranscriptionOnEveryRowAndColumn) {
    // With a = 5 and b = 3 the amount taken off g is 1.5, cut to 1. With both at 0 nothing is
    // taken off and every pixel with four opaque neighbours is darkened by its full mean
    // difference.
    for (const auto& [a, b] : {std::pair{5, 3}, std::pair{60, 9}, std::pair{0, 0}}) {
        Scene s(8, 6);
        s.Randomise(11);
        s.Alpha(3, 2, 0);
        s.Alpha(7, 5, 0);
        s.Alpha(6, 1, 0);
        s.LoadWork();
        s.engine.FilterEdgeEnhance(s.t(), 0, a, b);
        // Coverage counts as 0 outside the layer, so rim pixels and neighbours of a hole fall
        // under one rule: fewer than four usable neighbours leaves the pixel as it was.
        const auto alpha = [&](int x, int y) {
            return x < 0 || y < 0 || x >= 8 || y >= 6 ? 0 : static_cast<int>(s.r().pTrans[y * 8 + x]);
        };
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const QuadColor c = s.Layer(x, y);
                QuadColor want = c;
                if (alpha(x, y) != 0) {
                    int g = 0, n = 0;
                    for (const auto& [nx, ny] : {std::pair{x, y - 1}, {x - 1, y}, {x + 1, y}, {x, y + 1}}) {
                        if (alpha(nx, ny) == 0) continue;
                        const QuadColor o = s.Layer(nx, ny);
                        g += std::abs(QuadRed(o) - QuadRed(c)) + std::abs(QuadGreen(o) - QuadGreen(c)) +
                             std::abs(QuadBlue(o) - QuadBlue(c));
                        ++n;
                    }
                    if (n == 4) {
                        g /= 4;
                        if (g >= a) {
                            // The product is formed in single precision and in this order before
                            // it is cut to an integer. Another order or type can land on the other
                            // side of a whole number and shift every channel by one.
                            g -= static_cast<int>(static_cast<float>(b) * 0.1f * static_cast<float>(a));
                            const auto ch = [g](int v) { return std::clamp(v - g, 0, 255); };
                            want = MakeQuad(ch(QuadBlue(c)), ch(QuadGreen(c)), ch(QuadRed(c)));
                        }
                    }
                }
                EXPECT_EQ(s.Work(x, y), want) << "a " << a << " b " << b << " at " << x << "," << y;
            }
    }
}

// The field holds the ratio gy / gx, a slope rather than an angle: 24 / 80 = 0.3. The strokes in
// the line filters multiply such a slope by their step. Only interior pixels are checked, since
// their 3 x 3 windows are complete.
TEST(FiltersA, DirectionFieldIsGyOverGx) {
    Scene s(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) s.Set(x, y, 0, 10 * x + 3 * y, 0);
    s.LoadWork();
    std::vector<float> field(16, -1.0f);
    ASSERT_TRUE(s.engine.ComputeDirectionField(s.t(), 0, field.data()));
    // Interior: gx = 4 x 10 x 2 = 80, gy = 4 x 3 x 2 = 24.
    EXPECT_FLOAT_EQ(field[1 * 4 + 1], 24.0f / 80.0f);
    EXPECT_FLOAT_EQ(field[2 * 4 + 2], 24.0f / 80.0f);
}

// A set is found by name and, for the thresholds, by a variant name; an unknown variant still
// yields a set, with default 128. A set may also have no rows at all.
TEST(FilterParams, TableRowsAndClamping) {
    const auto& stamp = FindFilterParamSet("찍어붙이기");
    EXPECT_EQ(stamp.count, 3);
    EXPECT_EQ(stamp.rows[1].label, "선분길이");
    EXPECT_EQ(stamp.rows[1].minimum, 3);
    EXPECT_EQ(stamp.rows[1].maximum, 30);
    EXPECT_EQ(stamp.rows[1].defaultValue, 3);
    EXPECT_EQ(FindFilterParamSet("임계치변환", "OR 디더링").rows[0].defaultValue, 75);
    EXPECT_EQ(FindFilterParamSet("임계치변환", "절대변환").rows[0].label, "이진임계치");
    EXPECT_EQ(FindFilterParamSet("임계치변환", "뭔가").rows[0].defaultValue, 128);
    EXPECT_EQ(FindFilterParamSet("렌즈효과").count, 0);
    const auto& other = FindFilterParamSet("욕실효과");
    EXPECT_EQ(other.rows[0].label, "조정 1");
    EXPECT_EQ(other.rows[0].minimum, -49);
    // Typed values far outside a row clamp before they reach the engine.
    const auto& blur = FindFilterParamSet("흐리게");
    // The first value is cut to its row's maximum of 9. The second comes back as 0 although 7 was
    // typed, so a value this filter has no use for does not reach the engine.
    EXPECT_EQ(ClampFilterParams(blur, {500, 7, 7}).p1, 9);
    EXPECT_EQ(ClampFilterParams(blur, {500, 7, 7}).p2, 0);
    EXPECT_EQ(ClampFilterParams(FindFilterParamSet("물체축소"), {-3, 0, 0}).p1, 2);
    // A default outside its own row's range would be altered by the clamp, so this loop guards the
    // whole table when rows are added or edited.
    for (const auto& set : AllFilterParamSets()) {
        const FilterParams d = DefaultFilterParams(set);
        const FilterParams c = ClampFilterParams(set, d);
        EXPECT_EQ(c.p1, d.p1) << set.name;
        EXPECT_EQ(c.p2, d.p2) << set.name;
        EXPECT_EQ(c.p3, d.p3) << set.name;
    }
}

// The window extremes against the direct per-window transcription, on a layer with holes, for window
// sizes odd and even and larger than the layer.
TEST(FiltersA, ErodeAndDilateMatchTranscription) {
    for (int a : {2, 3, 4, 9}) {
        for (bool erode : {true, false}) {
            Scene s(7, 6);
            s.Randomise(static_cast<std::uint32_t>(31 + a));
            s.Alpha(1, 1, 0);
            s.Alpha(4, 5, 0);
            s.engine.Info.clrBkgnd = MakeQuad(12, 240, 130);
            s.LoadWork();
            if (erode)
                s.engine.FilterErode(s.t(), 0, a);
            else
                s.engine.FilterDilate(s.t(), 0, a);
            // The window runs from -half to a - half - 1: -1 to 0 for 2, -1 to 1 for 3, -2 to 1
            // for 4 and -4 to 4 for 9.
            const int half = a / 2;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 7; ++x) {
                    if (s.r().pTrans[y * 7 + x] == 0) continue;
                    // Each search starts from the value that any pixel can replace: 255 for the
                    // minimum and 0 for the maximum. Transparent pixels inside the layer take part
                    // in both searches; only the centre has to be opaque.
                    int cr = erode ? 255 : 0, cg = cr, cb = cr;
                    for (int dy = -half; dy < a - half; ++dy)
                        for (int dx = -half; dx < a - half; ++dx) {
                            const int px = x + dx, py = y + dy;
                            const bool inside = px >= 0 && py >= 0 && px < 7 && py < 6;
                            if (erode && !inside) continue;
                            const QuadColor c = inside ? s.Layer(px, py) : s.engine.Info.clrBkgnd;
                            if (erode) {
                                cr = std::min(cr, QuadRed(c));
                                cg = std::min(cg, QuadGreen(c));
                                cb = std::min(cb, QuadBlue(c));
                            } else {
                                cr = std::max(cr, QuadRed(c));
                                cg = std::max(cg, QuadGreen(c));
                                cb = std::max(cb, QuadBlue(c));
                            }
                        }
                    EXPECT_EQ(s.Work(x, y), MakeQuad(cb, cg, cr))
                        << "a=" << a << " erode=" << erode << " " << x << "," << y;
                }
        }
    }
}
