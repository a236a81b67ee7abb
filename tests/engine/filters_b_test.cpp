// Artistic and random filters: the documented edge cases and the mended faults, on small layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/plaxon.h"
#include "platform/core/rand15.h"
#include "tests/engine/layer_scene.h"

namespace {

using Scene = LayerScene;

constexpr QuadColor kWhite = MakeQuad(255, 255, 255);
constexpr QuadColor kRed = MakeQuad(0, 0, 255);

}  // namespace

TEST(FiltersB, WatercolourKeepsUniformAndTakesTheMajorityDarkerOnTies) {
    Scene u(9, 9);
    u.Fill(kWhite);  // brightness 255 falls in the last of 31 bins
    const auto before = u.WorkBytes();
    u.engine.FilterWatercolor(u.t(), 0);
    EXPECT_EQ(u.WorkBytes(), before);

    // Left half dark (bin 0), right half light: a pixel takes the colour that fills more of its 7 x 7.
    Scene s(8, 7);
    const QuadColor dark = MakeQuad(10, 10, 10), light = MakeQuad(200, 200, 200);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x) s.Set(x, y, x < 4 ? dark : light);
    s.LoadWork();
    s.engine.FilterWatercolor(s.t(), 0);
    EXPECT_EQ(s.Work(0, 3), dark);   // window columns 0..3: all dark
    EXPECT_EQ(s.Work(7, 3), light);  // columns 4..7: all light
    // x = 3: columns 0..6 -> 4 dark, 3 light; x = 4: columns 1..7 -> 3 dark, 4 light.
    EXPECT_EQ(s.Work(3, 3), dark);
    EXPECT_EQ(s.Work(4, 3), light);
    // A tie: a 2 x 1 layer of one dark and one light pixel gives both the darker colour.
    Scene tie(2, 1);
    tie.Set(0, 0, light);
    tie.Set(1, 0, dark);
    tie.LoadWork();
    tie.engine.FilterWatercolor(tie.t(), 0);
    EXPECT_EQ(tie.Work(0, 0), dark);
    EXPECT_EQ(tie.Work(1, 0), dark);
}

// The plain formula on a random layer with holes, every pixel compared: the rim's windows hold only the
// points inside the layer.
TEST(FiltersB, WatercolourMatchesTranscriptionOnEveryRowAndColumn) {
    constexpr int kW = 9, kH = 8;
    Scene s(kW, kH);
    s.Randomise(5);
    // Few distinct brightnesses, so that bins fill and ties happen.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const QuadColor c = s.Layer(x, y);
            s.Set(x, y, QuadBlue(c) & 0xC0, QuadGreen(c) & 0xC0, QuadRed(c) & 0xC0);
        }
    s.Alpha(4, 4, 0);
    s.Alpha(0, 7, 0);
    s.LoadWork();
    s.engine.FilterWatercolor(s.t(), 0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            QuadColor want = s.Layer(x, y);
            if (s.r().pTrans[y * kW + x] != 0) {
                int count[31] = {};
                long sums[31][3] = {};
                for (int py = y - 3; py <= y + 3; ++py)
                    for (int px = x - 3; px <= x + 3; ++px) {
                        if (px < 0 || py < 0 || px >= kW || py >= kH) continue;
                        const QuadColor c = s.Layer(px, py);
                        const int b =
                            static_cast<int>(0.11 * QuadBlue(c) + 0.59 * QuadGreen(c) + 0.30 * QuadRed(c));
                        const int bin = b * 30 / 255;
                        ++count[bin];
                        sums[bin][0] += QuadBlue(c), sums[bin][1] += QuadGreen(c), sums[bin][2] += QuadRed(c);
                    }
                int best = 0;
                for (int k = 1; k < 31; ++k)
                    if (count[k] > count[best]) best = k;
                want = MakeQuad(static_cast<int>(sums[best][0] / count[best]),
                                static_cast<int>(sums[best][1] / count[best]),
                                static_cast<int>(sums[best][2] / count[best]));
            }
            EXPECT_EQ(s.Work(x, y), want) << x << "," << y;
        }
}

// The plain formula replayed with its own generator: every pixel compared, the rim's windows holding
// only the points inside the layer, and the generator left where the filter leaves it.
TEST(FiltersB, FrostedGlassMatchesTranscriptionOnEveryRowAndColumn) {
    constexpr int kW = 9, kH = 7, kD = 2;
    Scene s(kW, kH);
    s.Randomise(9);
    s.Alpha(2, 3, 0);
    s.Alpha(8, 0, 0);
    s.LoadWork();
    EngineRand().Seed(3);
    s.engine.FilterFrostedGlass(s.t(), 0, kD);
    Rand15 rng(3);
    for (int y = 0; y < kH; ++y) {
        rng.Next();  // the row's discarded number
        for (int x = 0; x < kW; ++x) {
            if (s.r().pTrans[y * kW + x] == 0) {
                EXPECT_EQ(s.Work(x, y), s.Layer(x, y)) << x << "," << y;
                continue;
            }
            long count[256] = {}, sums[256][3] = {};
            long n = 0;
            for (int py = y - kD; py <= y + kD; ++py)
                for (int px = x - kD; px <= x + kD; ++px) {
                    if (px < 0 || py < 0 || px >= kW || py >= kH) continue;
                    const QuadColor c = s.Layer(px, py);
                    const int b =
                        static_cast<int>(0.11 * QuadBlue(c) + 0.59 * QuadGreen(c) + 0.30 * QuadRed(c));
                    ++count[b], ++n;
                    sums[b][0] += QuadBlue(c), sums[b][1] += QuadGreen(c), sums[b][2] += QuadRed(c);
                }
            QuadColor want = s.Layer(x, y);
            for (int draw = 0; draw < 10001; ++draw) {
                const long f = std::min<long>(10000, (static_cast<long>(rng.Next()) + 1) * n / 32768);
                long running = 0;
                int bin = 0;
                while (bin < 255 && (running += count[bin]) < f) ++bin;
                if (count[bin] == 0) continue;
                want = MakeQuad(static_cast<int>(sums[bin][0] / count[bin]),
                                static_cast<int>(sums[bin][1] / count[bin]),
                                static_cast<int>(sums[bin][2] / count[bin]));
                break;
            }
            EXPECT_EQ(s.Work(x, y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(EngineRand().State(), rng.State());
}

TEST(FiltersB, FrostedGlassUniformAndOnePointWindow) {
    Scene s(6, 5);
    s.Fill(MakeQuad(40, 90, 140));
    const auto before = s.WorkBytes();
    s.engine.FilterFrostedGlass(s.t(), 0, 1);
    EXPECT_EQ(s.WorkBytes(), before);

    Scene z(6, 5);
    z.Randomise(3);
    const auto zb = z.WorkBytes();
    EngineRand().Seed(1);
    z.engine.FilterFrostedGlass(z.t(), 0, 0);
    EXPECT_EQ(z.WorkBytes(), zb);
    Rand15 expect(1);
    for (int i = 0; i < 5; ++i) expect.Next();  // one discarded draw per row
    EXPECT_EQ(EngineRand().State(), expect.State());
}

TEST(FiltersB, DalmatianSpotsAreBlackAndTheRestLightened) {
    Scene s(40, 30);
    s.Fill(kWhite);
    EngineRand().Seed(1);
    ASSERT_TRUE(s.engine.FilterDalmatian(s.t(), 0, 12, 6));
    int black = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const QuadColor c = s.Work(x, y);
            if (c == MakeQuad(0, 0, 0))
                ++black;
            else
                EXPECT_EQ(c, MakeQuad(205, 205, 205)) << x << "," << y;
        }
    EXPECT_GT(black, 6 * 12);
}

TEST(FiltersB, RaindropsWithTinySizeLimitsPaintNothingAndStayDefined) {
    for (int limit : {0, 1, 4}) {
        Scene s(20, 20);
        s.Randomise(8);
        // Limits below 5 give drops of radius 0 to 2; radius 0 paints nothing and none divides by zero.
        ASSERT_TRUE(s.engine.FilterRaindrops(s.t(), 0, limit, 5)) << limit;
    }
    Scene s(40, 40);
    s.Randomise(9);
    EngineRand().Seed(1);
    ASSERT_TRUE(s.engine.FilterRaindrops(s.t(), 0, 20, 3));
}

TEST(FiltersB, LensModeFourCopiesBandsAndFadeSurvivesThinRectangles) {
    Scene s(64, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 64; ++x) s.Set(x, y, MakeQuad(x, x, x));
    s.LoadWork();
    ASSERT_TRUE(s.engine.FilterLens(s.t(), 0, 4, false, 0.0, 0, 0, 64, 0, 2));
    for (int x = 0; x < 64; ++x) {
        const int src = std::clamp(x + (x % 32) - 16, 0, 63);
        EXPECT_EQ(s.Work(x, 0), MakeQuad(src, src, src)) << x;
    }
    EXPECT_FALSE(s.engine.FilterLens(s.t(), 0, 0, false, 0.0, 0, 0, 64, 1, 1));
    Scene thin(1, 8);
    thin.Randomise(2);
    const auto before = thin.WorkBytes();
    ASSERT_TRUE(thin.engine.FilterLens(thin.t(), 0, 0, true, 0.0, 0, 0, 1, 0, 8));
    EXPECT_EQ(thin.WorkBytes(), before);  // weight 0: every pixel keeps its colour
}

TEST(FiltersB, OilPaintKeepsRedAndClearsTheMaskedFlag) {
    Scene s(20, 16);
    s.Fill(kRed);
    s.engine.Info.clrBkgnd = 0;  // black outside: the rim must not take it
    std::vector<float> field(20 * 16, 0.3f);
    EngineRand().Seed(1);
    s.engine.FilterOilPaint(s.t(), 0, field.data(), 5);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(s.Work(x, y), kRed) << x << "," << y;
    EXPECT_EQ(s.engine.bMaskedPaint, 0);
    s.engine.FilterDropColoring(s.t(), 0, 4);
    EXPECT_EQ(s.engine.bMaskedPaint, 0);
}

// The stroke filters and the drops on a uniform layer with a black outside: every pixel, the last row
// and column included, keeps the layer's colour (a stroke's gap on the bottom row has no pixel below it
// to copy and is left alone).
TEST(FiltersB, StrokesAndDropsKeepTheRimOfAUniformLayer) {
    using Op = std::function<void(Scene&, const float*)>;
    const std::vector<std::pair<const char*, Op>> ops = {
        {"oil", [](Scene& s, const float* f) { s.engine.FilterOilPaint(s.t(), 0, f, 5); }},
        {"lines", [](Scene& s, const float* f) { s.engine.FilterLineColoring(s.t(), 0, f, 5, 2); }},
        {"drops", [](Scene& s, const float*) { s.engine.FilterDropColoring(s.t(), 0, 4); }},
        {"drops r25", [](Scene& s, const float*) { s.engine.FilterDropColoring(s.t(), 0, 25); }},
    };
    for (const float slope : {0.0f, 0.3f, -0.6f})
        for (const auto& [name, op] : ops) {
            Scene s(40, 24);
            s.Fill(kRed);
            s.engine.Info.clrBkgnd = 0;
            std::vector<float> field(40 * 24, slope);
            EngineRand().Seed(7);
            op(s, field.data());
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 40; ++x) ASSERT_EQ(s.Work(x, y), kRed) << name << " " << x << "," << y;
        }
}

TEST(FiltersB, DropColouringRadiusOneKeepsColoursAndThirtyActsAsTwentyFive) {
    Scene s(12, 10);
    s.Randomise(4);
    const auto before = s.WorkBytes();
    s.engine.FilterDropColoring(s.t(), 0, 1);
    EXPECT_EQ(s.WorkBytes(), before);
    Scene a(30, 30), b(30, 30);
    a.Randomise(6);
    b.Randomise(6);
    EngineRand().Seed(1);
    a.engine.FilterDropColoring(a.t(), 0, 30);
    EngineRand().Seed(1);
    b.engine.FilterDropColoring(b.t(), 0, 25);
    EXPECT_EQ(a.WorkBytes(), b.WorkBytes());
}

TEST(FiltersB, RegionSpreadComparesWithTheSeed) {
    Scene s(10, 1);
    for (int x = 0; x < 10; ++x) s.Set(x, 0, MakeQuad(10 * x, 10 * x, 10 * x));  // steps of 30 in the sum
    s.LoadWork();
    ASSERT_TRUE(s.engine.AllocWorkMask(10, 1));
    // Tolerance 100 from the seed 0: pixels with sums 0, 30, 60, 90 join; each step alone (30) would not
    // stop.
    s.engine.FilterRegionExpand(s.t(), 0, 100);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.Work(x, 0), MakeQuad(0, 0, 0)) << x;
    EXPECT_EQ(s.Work(4, 0), MakeQuad(40, 40, 40));  // seeds the next region
    EXPECT_EQ(s.Work(7, 0), MakeQuad(40, 40, 40));
    EXPECT_EQ(s.Work(8, 0), MakeQuad(80, 80, 80));

    Scene z(7, 6);
    z.Randomise(5);
    ASSERT_TRUE(z.engine.AllocWorkMask(7, 6));
    const auto before = z.WorkBytes();
    z.engine.FilterRegionExpand(z.t(), 0, 0);
    EXPECT_EQ(z.WorkBytes(), before);

    // Transparent pixels are not crossed: the right part keeps its own seed.
    Scene g(5, 1);
    for (int x = 0; x < 5; ++x) g.Set(x, 0, MakeQuad(x, x, x));
    g.r().pTrans[2] = 0;
    g.LoadWork();
    ASSERT_TRUE(g.engine.AllocWorkMask(5, 1));
    g.engine.FilterRegionExpand(g.t(), 0, 765);
    EXPECT_EQ(g.Work(1, 0), MakeQuad(0, 0, 0));
    EXPECT_EQ(g.Work(4, 0), MakeQuad(3, 3, 3));
}

TEST(FiltersB, RandomFiltersReplayFromAResetGenerator) {
    using Op = std::function<void(Scene&)>;
    std::vector<float> field(16 * 12, 0.4f);
    const std::vector<std::pair<const char*, Op>> ops = {
        {"hanji", [](Scene& s) { s.engine.FilterHanjiPaper(s.t(), 0); }},
        {"glass", [](Scene& s) { s.engine.FilterFrostedGlass(s.t(), 0, 2); }},
        {"dalmatian", [](Scene& s) { s.engine.FilterDalmatian(s.t(), 0, 8, 3); }},
        {"raindrops", [](Scene& s) { s.engine.FilterRaindrops(s.t(), 0, 10, 3); }},
        {"lines", [&](Scene& s) { s.engine.FilterLineColoring(s.t(), 0, field.data(), 5, 2); }},
        {"oil", [&](Scene& s) { s.engine.FilterOilPaint(s.t(), 0, field.data(), 5); }},
        {"drops", [](Scene& s) { s.engine.FilterDropColoring(s.t(), 0, 3); }},
    };
    for (const auto& [name, op] : ops) {
        std::vector<std::uint8_t> out[2];
        std::uint32_t state[2] = {};
        for (int run = 0; run < 2; ++run) {
            Scene s(16, 12);
            s.Randomise(12);
            EngineRand().Seed(1);
            op(s);
            out[run] = s.WorkBytes();
            state[run] = EngineRand().State();
        }
        EXPECT_EQ(out[0], out[1]) << name;
        EXPECT_EQ(state[0], state[1]) << name;
        EXPECT_NE(state[0], Rand15(1).State()) << name;
    }
}
