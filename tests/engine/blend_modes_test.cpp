// Blend modes, opacity and display alpha, checked through the compositor against a plain transcription
// of the per-channel formulas.
#include "engine/blend_modes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

// The formulas as written: a is what lies below, b the layer's channel.
int RefReplace(int mode, int a, int b) {
    switch (mode) {
        case 2:
            return (a * b) >> 8;
        case 3:
            return 255 - (((255 - a) * (255 - b)) >> 8);
        case 4:
            return std::min(a, b);
        case 5:
            return std::max(a, b);
        case 6:
            return std::abs(a - b);
        case 7:
            return 255 - std::abs(255 - a - b);
        case 8:
            return (a + b - ((a * b) >> 7)) % 256;
        case 9:
            return b < 128 ? (a * b) >> 7 : 255 - (((255 - a) * (255 - b)) >> 7);
    }
    return -1;
}

float RefOpacity(int t, int layerT) {
    const float record = static_cast<float>(255 - layerT) * 0.003921569f;
    const double pixel = t == 255 ? 1.0 : t * 0.00392156862745098;
    return static_cast<float>(pixel * record);
}

int RefChannel(int mode, int a, int b, int t, int layerT) {
    if (mode >= 2 && mode <= 9) return RefReplace(mode, a, b);
    const float k = RefOpacity(t, layerT);
    return static_cast<int>(static_cast<float>(b) * k + static_cast<float>(a) * (1.0f - k));
}

int RefAlpha(int alpha, int t) {
    return alpha == 0 ? t : std::min(alpha * (t + 1), 255);
}

struct Case {
    int mode;
    int bottom[3];  // blue, green, red of the base layer
    int bottomT;    // its transparency byte (the base layer is written as colour x k)
    int top[3];
    int topT;
    int layerT;  // the top layer's record transparency
};

// Composes a 1 x 1 canvas of a base layer and one layer above it.
std::uint32_t ComposeCase(const Case& c) {
    LayerTableFixture fx(1, 1);
    const int top = fx.AddLayer();
    LayerRecord& base = fx.rec(fx.head());
    LayerRecord& layer = fx.rec(top);
    for (int ch = 0; ch < 3; ++ch) {
        base.pBits[ch] = static_cast<std::uint8_t>(c.bottom[ch]);
        layer.pBits[ch] = static_cast<std::uint8_t>(c.top[ch]);
    }
    base.pTrans[0] = static_cast<std::uint8_t>(c.bottomT);
    layer.pTrans[0] = static_cast<std::uint8_t>(c.topT);
    layer.nTransparency = static_cast<std::uint8_t>(c.layerT);
    layer.nBlend = static_cast<std::uint8_t>(c.mode);
    Plaxon engine;
    const std::vector<std::uint32_t> out = engine.ComposeCanvas(fx.table(), fx.head(), 0, fx.head());
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? 0 : out[0];
}

std::uint32_t Expected(const Case& c) {
    std::uint32_t px = 0;
    int alpha = 0;
    int a[3] = {};
    if (c.bottomT > 0) {
        const float k = RefOpacity(c.bottomT, 0);
        for (int ch = 0; ch < 3; ++ch) a[ch] = static_cast<int>(static_cast<float>(c.bottom[ch]) * k);
        alpha = c.bottomT;
    }
    int out[3] = {a[0], a[1], a[2]};
    if (c.topT > 0) {
        for (int ch = 0; ch < 3; ++ch) out[ch] = RefChannel(c.mode, a[ch], c.top[ch], c.topT, c.layerT);
        alpha = RefAlpha(alpha, c.topT);
    }
    px = static_cast<std::uint32_t>(out[0]) | (static_cast<std::uint32_t>(out[1]) << 8) |
         (static_cast<std::uint32_t>(out[2]) << 16) | (static_cast<std::uint32_t>(alpha) << 24);
    return px;
}

TEST(BlendModes, ChannelValuesGivenForTheModes) {
    EXPECT_EQ(BlendModeChannel(kBlendMultiply, 200, 100), 78);
    EXPECT_EQ(BlendModeChannel(kBlendScreen, 200, 100), 222);
    EXPECT_EQ(BlendModeChannel(kBlendExclusion, 200, 100), 144);
    EXPECT_EQ(BlendModeChannel(kBlendOverlay, 200, 100), 156);
    EXPECT_EQ(BlendModeChannel(kBlendOverlay, 100, 200), 189);
    EXPECT_EQ(BlendModeChannel(kBlendNegation, 200, 100), 210);
    // Exclusion wraps: 255 + 255 - 508 = 2; 128 + 128 - 128 = 128.
    EXPECT_EQ(BlendModeChannel(kBlendExclusion, 255, 255), 2);
    EXPECT_EQ(BlendModeChannel(kBlendExclusion, 128, 128), 128);
}

TEST(BlendModes, EveryReplacingModeMatchesTheFormulaOnAGridOfValues) {
    const int values[] = {0, 1, 2, 63, 64, 100, 127, 128, 129, 200, 254, 255};
    for (int mode = 2; mode <= 9; ++mode)
        for (int a : values)
            for (int b : values)
                EXPECT_EQ(BlendModeChannel(mode, a, b), RefReplace(mode, a, b))
                    << mode << " " << a << " " << b;
}

TEST(BlendModes, DisplayAlphaRule) {
    EXPECT_EQ(NextDisplayAlpha(3, 100), 255);
    EXPECT_EQ(NextDisplayAlpha(0, 100), 100);
    EXPECT_EQ(NextDisplayAlpha(1, 100), 101);
    EXPECT_EQ(NextDisplayAlpha(2, 1), 4);
}

TEST(BlendModes, ComposedPixelsFollowTheArithmetic) {
    const Case cases[] = {
        // mode, bottom BGR, bottom t, top BGR, top t, record transparency
        {2, {200, 200, 200}, 255, {100, 100, 100}, 255, 0},
        {3, {200, 10, 255}, 255, {100, 250, 0}, 255, 0},
        {4, {200, 10, 255}, 255, {100, 250, 0}, 255, 0},
        {5, {200, 10, 255}, 255, {100, 250, 0}, 255, 0},
        {6, {200, 10, 255}, 255, {100, 250, 0}, 255, 0},
        {7, {200, 10, 255}, 255, {100, 250, 0}, 255, 0},
        {8, {200, 10, 255}, 255, {100, 250, 0}, 255, 0},
        {9, {200, 100, 255}, 255, {100, 200, 127}, 255, 0},
        {0, {200, 10, 255}, 255, {100, 250, 0}, 255, 0},
        {0, {200, 10, 255}, 255, {100, 250, 0}, 128, 0},
        {0, {200, 10, 255}, 255, {100, 250, 0}, 77, 40},
        {0, {200, 10, 255}, 255, {100, 250, 0}, 255, 200},
        // Fully transparent by record: invisible in normal mode, but modes 2..9 still replace.
        {0, {200, 10, 255}, 255, {100, 250, 0}, 255, 255},
        {2, {200, 10, 255}, 255, {100, 250, 0}, 255, 255},
        {6, {200, 10, 255}, 255, {100, 250, 0}, 1, 255},
        // Mode 1 and modes above 9 compose like normal.
        {1, {200, 10, 255}, 255, {100, 250, 0}, 128, 50},
        {10, {200, 10, 255}, 255, {100, 250, 0}, 128, 50},
        {255, {200, 10, 255}, 255, {100, 250, 0}, 128, 50},
        // A transparent pixel leaves colour and alpha alone.
        {2, {200, 10, 255}, 255, {100, 250, 0}, 0, 0},
        // Base layer with partial coverage, then the alpha rule.
        {0, {200, 200, 200}, 128, {0, 0, 0}, 0, 0},
        {0, {200, 90, 3}, 3, {10, 20, 30}, 100, 0},
        {5, {200, 90, 3}, 0, {10, 20, 30}, 100, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComposeCase(c), Expected(c))
            << "mode " << c.mode << " top t " << c.topT << " T " << c.layerT;
    }
}

TEST(BlendModes, ValuesGivenForOpacityAndAlpha) {
    // Multiply 200 x 100 -> 78, full alpha.
    EXPECT_EQ(ComposeCase({2, {200, 200, 200}, 255, {100, 100, 100}, 255, 0}), 0xFF4E4E4Eu);
    // The base layer is written as trunc(colour x 128 / 255), not blended: 200 -> 100, alpha 128.
    EXPECT_EQ(ComposeCase({0, {200, 200, 200}, 128, {0, 0, 0}, 0, 0}), 0x80646464u);
    // Alpha 3 then t 100 gives 255; 0 then 100 gives 100.
    EXPECT_EQ(ComposeCase({0, {0, 0, 0}, 3, {0, 0, 0}, 100, 0}) >> 24, 255u);
    EXPECT_EQ(ComposeCase({0, {0, 0, 0}, 0, {0, 0, 0}, 100, 0}) >> 24, 100u);
    // Record transparency 255: nothing shows in normal mode yet alpha still rises.
    EXPECT_EQ(ComposeCase({0, {9, 8, 7}, 3, {200, 200, 200}, 255, 255}), 0xFF000000u);
    EXPECT_EQ(ComposeCase({2, {255, 255, 255}, 255, {100, 100, 100}, 255, 255}), 0xFF636363u);
}

}  // namespace
