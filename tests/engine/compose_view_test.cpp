// The view's compositor against the exact composition (ComposeLayerChain) on small random layers: every
// blend mode, layer opacity and zoom, every canvas depth and text layers, deep random stacks; the kept
// layers of a stroke, the canvas pixels kept between paints, and the planes kept below and above the
// current layer while only it changes, give the same bytes as composing everything again.
#include "engine/compose_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/blend_modes.h"
#include "engine/compose_maps.h"
#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

// Random colours; transparency bytes mixing 0, 255 and everything between, as painted layers have.
void Randomise(LayerTableFixture& fx, int slot, std::mt19937& g) {
    LayerRecord& r = fx.rec(slot);
    for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(g());
    for (int i = 0; i < r.nPlaneSize; ++i) {
        const unsigned v = g() % 8;
        r.pTrans[i] = static_cast<std::uint8_t>(v == 0 ? 0 : v < 4 ? 255 : g() % 256);
    }
}

struct Frame {
    int offX = 0;
    int offY = 0;
    RectI dest{};
    float zoom = 1.0f;
};

// The scaled canvas at (offX, offY), cut to a window of at most 70 x 50 pixels that starts inside it.
Frame FrameAt(const LayerTable& t, float zoom, int shift) {
    Frame f;
    f.offX = 3;
    f.offY = 2;
    f.zoom = zoom;
    const int sw = static_cast<int>(static_cast<float>(t.nWidth) * zoom);
    const int sh = static_cast<int>(static_cast<float>(t.nHeight) * zoom);
    const int left = f.offX + (sw > 70 ? shift % (sw - 60) : 0);
    const int top = f.offY + (sh > 50 ? shift % (sh - 40) : 0);
    f.dest = RectI{left, top, std::min(left + 70, f.offX + sw), std::min(top + 50, f.offY + sh)};
    return f;
}

std::vector<std::uint32_t> Exact(const LayerTable& t, int start, int base, const Frame& f) {
    Plaxon engine;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(f.dest.Width()) * f.dest.Height(), 0u);
    engine.ComposeLayerChain(start, t, out.data(), 0, base, f.offX, f.offY, f.dest, f.zoom, f.zoom);
    return out;
}

std::vector<std::uint32_t> View(ViewComposer& composer, const LayerTable& t, int start, int current, int base,
                                const Frame& f, bool parallel = false) {
    ViewComposeRequest req;
    req.startLayer = start;
    req.currentLayer = current;
    req.baseLayer = base;
    req.offX = f.offX;
    req.offY = f.offY;
    req.dest = f.dest;
    req.zoomX = req.zoomY = f.zoom;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(f.dest.Width()) * f.dest.Height(), 0xDEADBEEFu);
    composer.Compose(t, req, out.data(), parallel);
    return out;
}

// The largest difference on a colour channel; -1 when an alpha differs.
int LargestDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return 1000;
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] >> 24) != (b[i] >> 24)) return -1;
        for (int ch = 0; ch < 24; ch += 8)
            most = std::max(most, std::abs(static_cast<int>((a[i] >> ch) & 0xFF) -
                                           static_cast<int>((b[i] >> ch) & 0xFF)));
    }
    return most;
}

constexpr float kZooms[] = {1.0f / 16, 1.0f / 3, 0.5f, 1.0f, 1.5f, 3.0f, 16.0f};
constexpr int kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12};
constexpr int kOpacities[] = {0, 1, 60, 128, 200, 254, 255};

// ---- within one of the exact formula -----------------------------------------------------------------

TEST(ViewCompose, EveryModeOpacityZoomAndDepthIsWithinOneOfTheExactFormula) {
    for (const int bpp : {24, 8, 4, 1}) {
        for (const int mode : kModes) {
            for (const int opacity : kOpacities) {
                LayerTableFixture fx(37, 23, bpp);
                std::mt19937 g(static_cast<unsigned>(bpp * 1000 + mode * 10 + opacity));
                const int top = fx.AddLayer();
                Randomise(fx, fx.head(), g);
                Randomise(fx, top, g);
                fx.rec(fx.head()).nTransparency = static_cast<std::uint8_t>(opacity);
                fx.rec(top).nBlend = static_cast<std::uint8_t>(mode);
                fx.rec(top).nTransparency = static_cast<std::uint8_t>(opacity);
                // Part of the top layer hangs off the canvas.
                fx.rec(top).x = 4;
                fx.rec(top).y = -3;
                for (const float zoom : kZooms) {
                    const Frame f = FrameAt(fx.table(), zoom, opacity + mode);
                    ViewComposer composer;
                    const int d = LargestDifference(View(composer, fx.table(), fx.head(), top, fx.head(), f),
                                                    Exact(fx.table(), fx.head(), fx.head(), f));
                    EXPECT_GE(d, 0) << "alpha differs: bpp " << bpp << " mode " << mode << " opacity "
                                    << opacity << " zoom " << zoom;
                    EXPECT_LE(d, 1) << "bpp " << bpp << " mode " << mode << " opacity " << opacity << " zoom "
                                    << zoom;
                }
            }
        }
    }
}

TEST(ViewCompose, TextLayersAndABaseInsideTheChainAreWithinOne) {
    LayerTableFixture fx(29, 31);
    std::mt19937 g(5);
    const int a = fx.AddLayer();
    const int text = fx.AddLayer();
    const int b = fx.AddLayer();
    for (const int s : {fx.head(), a, text, b}) Randomise(fx, s, g);
    fx.rec(text).nKind = kLayerText;
    fx.rec(text).clrText = MakeQuad(10, 200, 77);
    fx.rec(text).nTransparency = 40;
    fx.rec(b).nBlend = kBlendScreen;
    for (const float zoom : kZooms) {
        const Frame f = FrameAt(fx.table(), zoom, 7);
        for (const int base : {fx.head(), a, -1}) {
            ViewComposer composer;
            const int d = LargestDifference(View(composer, fx.table(), fx.head(), -1, base, f),
                                            Exact(fx.table(), fx.head(), base, f));
            EXPECT_GE(d, 0) << "zoom " << zoom << " base " << base;
            EXPECT_LE(d, 1) << "zoom " << zoom << " base " << base;
        }
    }
}

// Errors must not add up through a deep stack of partly transparent layers.
TEST(ViewCompose, FortyRandomLayersStayWithinOne) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        LayerTableFixture fx(41, 27);
        std::mt19937 g(seed);
        Randomise(fx, fx.head(), g);
        for (int i = 1; i < kMaxLayers; ++i) {
            const int s = fx.AddLayer();
            Randomise(fx, s, g);
            // Mostly normal layers (where rounding could add up), some of every other mode.
            fx.rec(s).nBlend = static_cast<std::uint8_t>(g() % 3 ? 0 : g() % 10);
            fx.rec(s).nTransparency = static_cast<std::uint8_t>(g() % 4 ? g() % 256 : 0);
        }
        for (const float zoom : kZooms) {
            const Frame f = FrameAt(fx.table(), zoom, static_cast<int>(seed));
            ViewComposer composer;
            const int d = LargestDifference(View(composer, fx.table(), fx.head(), 0, fx.head(), f),
                                            Exact(fx.table(), fx.head(), fx.head(), f));
            EXPECT_GE(d, 0) << "seed " << seed << " zoom " << zoom;
            EXPECT_LE(d, 1) << "seed " << seed << " zoom " << zoom;
        }
    }
}

TEST(ViewCompose, HiddenUnusableAndMissingLayersAreSkippedAsTheExactPathDoes) {
    LayerTableFixture fx(20, 20);
    std::mt19937 g(9);
    const int a = fx.AddLayer();
    const int b = fx.AddLayer();
    const int c = fx.AddLayer();
    for (const int s : {fx.head(), a, b, c}) Randomise(fx, s, g);
    fx.rec(a).bVisible = 0;
    fx.rec(b).nRowSize = 1;  // too small for its width: the layer is left out
    fx.rec(c).x = 500;       // entirely off the canvas
    const Frame f = FrameAt(fx.table(), 2.0f, 0);
    ViewComposer composer;
    const int d = LargestDifference(View(composer, fx.table(), fx.head(), -1, fx.head(), f),
                                    Exact(fx.table(), fx.head(), fx.head(), f));
    EXPECT_GE(d, 0);
    EXPECT_LE(d, 1);
    // A chain that loops ends at the repeated slot.
    fx.rec(c).nNext = static_cast<std::int16_t>(a);
    EXPECT_LE(LargestDifference(View(composer, fx.table(), fx.head(), -1, fx.head(), f),
                                Exact(fx.table(), fx.head(), fx.head(), f)),
              1);
    // No layers at all: transparent black.
    const std::vector<std::uint32_t> none = View(composer, fx.table(), -1, -1, -1, f);
    for (const std::uint32_t v : none) ASSERT_EQ(v, 0u);
}

TEST(ViewCompose, SplittingRowsOverCoresGivesTheSameBytes) {
    LayerTableFixture fx(300, 200);
    std::mt19937 g(3);
    Randomise(fx, fx.head(), g);
    for (int i = 0; i < 6; ++i) {
        const int s = fx.AddLayer();
        Randomise(fx, s, g);
        fx.rec(s).nBlend = static_cast<std::uint8_t>(i * 3 % 10);
        fx.rec(s).nTransparency = static_cast<std::uint8_t>(i * 40);
    }
    for (const float zoom : {0.5f, 1.0f, 2.5f}) {
        Frame f;
        f.zoom = zoom;
        f.dest = RectI{0, 0, static_cast<int>(300 * zoom), static_cast<int>(200 * zoom)};
        ViewComposer one;
        ViewComposer many;
        EXPECT_EQ(View(one, fx.table(), fx.head(), 0, fx.head(), f, false),
                  View(many, fx.table(), fx.head(), 0, fx.head(), f, true))
            << zoom;
    }
}

// ---- the kept layers of a stroke -------------------------------------------------------------------

// A stack of `count` layers: below and above the current one some opaque normal pixels (which hide what
// is under them), some semi-transparent and replacing ones (which do not).
struct Stack {
    LayerTableFixture fx{33, 21};
    std::vector<int> slots;
    explicit Stack(int count, unsigned seed) {
        std::mt19937 g(seed);
        slots.push_back(fx.head());
        Randomise(fx, fx.head(), g);
        for (int i = 1; i < count; ++i) {
            slots.push_back(fx.AddLayer());
            Randomise(fx, slots.back(), g);
            LayerRecord& r = fx.rec(slots.back());
            r.nBlend = static_cast<std::uint8_t>(i % 3 == 2 ? 2 + i % 8 : 0);
            r.nTransparency = static_cast<std::uint8_t>(i % 3 == 1 ? 70 : 0);
        }
    }
};

// Paints a random rectangle of the layer, as a dab does.
void Dab(LayerTableFixture& fx, int slot, std::mt19937& g) {
    LayerRecord& r = fx.rec(slot);
    const int x0 = static_cast<int>(g() % static_cast<unsigned>(r.nWidth));
    const int y0 = static_cast<int>(g() % static_cast<unsigned>(r.nHeight));
    for (int y = y0; y < std::min(r.nHeight, y0 + 6); ++y)
        for (int x = x0; x < std::min(r.nWidth, x0 + 9); ++x) {
            for (int ch = 0; ch < 3; ++ch)
                r.pBits[y * r.nRowSize + 3 * x + ch] = static_cast<std::uint8_t>(g());
            r.pTrans[y * r.nWidth + x] = static_cast<std::uint8_t>(g() % 3 == 0 ? 0 : g());
        }
}

TEST(ViewCompose, KeptLayersOfAStrokeGiveTheSameBytesAsComposingAgain) {
    for (const float zoom : {0.5f, 1.0f, 3.0f}) {
        for (const int position : {0, 1, 4, 7, -1}) {
            Stack st(8, static_cast<unsigned>(position + 10));
            std::mt19937 g(77);
            const int current = position >= 0 ? st.slots[static_cast<std::size_t>(position)] : st.slots[3];
            if (position < 0) st.fx.rec(current).bVisible = 0;  // a hidden current layer
            if (position == 4) {
                // A moved current layer: some rows and columns of the view have none of it.
                st.fx.rec(current).x = 5;
                st.fx.rec(current).y = -4;
            }
            const Frame f = FrameAt(st.fx.table(), zoom, 5);
            ViewComposer composer;
            View(composer, st.fx.table(), st.fx.head(), current, st.fx.head(), f);
            EXPECT_FALSE(composer.LastReusedKeptLayers());
            // The first dab of the stroke keeps the rows, the next ones use them.
            for (int dab = 0; dab < 4; ++dab) {
                Dab(st.fx, current, g);
                composer.NoteOnlyLayerChanged(current);
                const std::vector<std::uint32_t> got =
                    View(composer, st.fx.table(), st.fx.head(), current, st.fx.head(), f);
                EXPECT_EQ(composer.LastReusedKeptLayers(), dab > 0) << "dab " << dab;
                ViewComposer fresh;
                EXPECT_EQ(got, View(fresh, st.fx.table(), st.fx.head(), current, st.fx.head(), f))
                    << "zoom " << zoom << " position " << position << " dab " << dab;
            }
        }
    }
}

TEST(ViewCompose, KeptLayersAreNotUsedWhenAnythingElseChanged) {
    Stack st(6, 4);
    const int current = st.slots[2];
    const Frame f = FrameAt(st.fx.table(), 1.0f, 0);
    std::mt19937 g(8);
    ViewComposer composer;
    auto strokeStep = [&] {
        composer.NoteOnlyLayerChanged(current);
        return View(composer, st.fx.table(), st.fx.head(), current, st.fx.head(), f);
    };
    auto fresh = [&](const Frame& at) {
        ViewComposer other;
        return View(other, st.fx.table(), st.fx.head(), current, st.fx.head(), at);
    };
    strokeStep();
    strokeStep();
    ASSERT_TRUE(composer.LastReusedKeptLayers());

    // Without a note nothing is assumed: a layer below changed.
    Dab(st.fx, st.slots[1], g);
    EXPECT_EQ(View(composer, st.fx.table(), st.fx.head(), current, st.fx.head(), f), fresh(f));
    EXPECT_FALSE(composer.LastReusedKeptLayers());

    // A note for another layer.
    strokeStep();
    Dab(st.fx, st.slots[4], g);
    composer.NoteOnlyLayerChanged(st.slots[4]);
    EXPECT_EQ(View(composer, st.fx.table(), st.fx.head(), current, st.fx.head(), f), fresh(f));
    EXPECT_FALSE(composer.LastReusedKeptLayers());

    // A layer's record changed during the stroke (opacity, blend, visibility), or the view moved.
    strokeStep();
    st.fx.rec(st.slots[1]).nTransparency = 10;
    EXPECT_EQ(strokeStep(), fresh(f));
    EXPECT_FALSE(composer.LastReusedKeptLayers());
    st.fx.rec(st.slots[5]).nBlend = kBlendDifference;
    EXPECT_EQ(strokeStep(), fresh(f));
    EXPECT_FALSE(composer.LastReusedKeptLayers());
    st.fx.rec(st.slots[0]).bVisible = 0;
    EXPECT_EQ(strokeStep(), fresh(f));
    EXPECT_FALSE(composer.LastReusedKeptLayers());
    Frame moved = f;
    moved.offX += 1;
    composer.NoteOnlyLayerChanged(current);
    EXPECT_EQ(View(composer, st.fx.table(), st.fx.head(), current, st.fx.head(), moved), fresh(moved));
    EXPECT_FALSE(composer.LastReusedKeptLayers());
}

// The engine's entry point keeps the composer between paints and takes the note.
TEST(ViewCompose, EngineEntryPointUsesTheNote) {
    Stack st(5, 6);
    const int current = st.slots[2];
    const Frame f = FrameAt(st.fx.table(), 1.0f, 0);
    Plaxon engine;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(f.dest.Width()) * f.dest.Height());
    auto paint = [&] {
        engine.ComposeForView(st.fx.table(), st.fx.head(), current, 0, st.fx.head(), f.offX, f.offY, f.dest,
                              f.zoom, f.zoom, out.data());
        return out;
    };
    engine.NoteOnlyLayerChanged(current);  // no composer yet: nothing happens
    paint();
    std::mt19937 g(1);
    for (int i = 0; i < 3; ++i) {
        Dab(st.fx, current, g);
        engine.NoteOnlyLayerChanged(current);
        const std::vector<std::uint32_t> got = paint();
        ViewComposer fresh;
        EXPECT_EQ(got, View(fresh, st.fx.table(), st.fx.head(), current, st.fx.head(), f));
    }
    ASSERT_NE(engine.pViewComposer, nullptr);
    EXPECT_TRUE(engine.pViewComposer->LastReusedKeptLayers());
}

// ---- the canvas pixels kept between paints -----------------------------------------------------------

// A stack of six layers of the canvas's depth: every blend mode and opacity kind, one layer moved so it
// leaves rows and columns uncovered, one text layer.
struct DepthStack {
    LayerTableFixture fx;
    std::vector<int> slots;
    DepthStack(int bpp, unsigned seed) : fx(37, 29, bpp) {
        std::mt19937 g(seed);
        slots.push_back(fx.head());
        Randomise(fx, fx.head(), g);
        for (int i = 1; i < 6; ++i) {
            slots.push_back(fx.AddLayer());
            Randomise(fx, slots.back(), g);
            LayerRecord& r = fx.rec(slots.back());
            r.nBlend =
                static_cast<std::uint8_t>(kModes[(seed + static_cast<unsigned>(i) * 3) % std::size(kModes)]);
            r.nTransparency = static_cast<std::uint8_t>(
                kOpacities[(seed + static_cast<unsigned>(i)) % std::size(kOpacities)]);
        }
        fx.rec(slots[2]).x = 6;
        fx.rec(slots[2]).y = -5;
        fx.rec(slots[4]).nKind = kLayerText;
        fx.rec(slots[4]).clrText = MakeQuad(30, 140, 250);
    }
};

constexpr float kCanvasZooms[] = {1.0f / 16, 1.0f / 3, 0.5f, 1.0f, 1.5f, 3.0f, 16.0f};

TEST(ViewCompose, KeptCanvasPixelsGiveTheBytesOfAFreshCompositionAtEveryZoom) {
    for (const int bpp : {24, 8, 4, 1}) {
        for (const bool parallel : {false, true}) {
            DepthStack st(bpp, static_cast<unsigned>(bpp + (parallel ? 100 : 0)));
            const LayerTable& t = st.fx.table();
            ViewComposer composer;
            // A paint keeps nothing by itself: until idle time composed rows, every paint composes.
            View(composer, t, st.fx.head(), st.slots[3], st.fx.head(), FrameAt(t, 1.0f, 0), parallel);
            ASSERT_TRUE(composer.KeepsCanvas()) << bpp;
            composer.NoteLayersUnchanged();
            View(composer, t, st.fx.head(), st.slots[3], st.fx.head(), FrameAt(t, 1.0f, 0), parallel);
            EXPECT_EQ(composer.LastRowsFromCanvas(), 0);
            // Part of the rows: the paints show the kept ones and compose the others.
            ASSERT_TRUE(composer.ComposeMissingCanvasRows(t, 10));
            const Frame some = FrameAt(t, 1.0f, 0);
            composer.NoteLayersUnchanged();
            const std::vector<std::uint32_t> part =
                View(composer, t, st.fx.head(), st.slots[3], st.fx.head(), some, parallel);
            EXPECT_GT(composer.LastRowsFromCanvas(), 0);
            EXPECT_LT(composer.LastRowsFromCanvas(), some.dest.Height());
            {
                ViewComposer fresh;
                EXPECT_EQ(part, View(fresh, t, st.fx.head(), st.slots[3], st.fx.head(), some, parallel));
            }
            // Idle time completes the rows; then every zoom and position comes from them.
            int steps = 0;
            while (composer.ComposeMissingCanvasRows(t, 4)) ASSERT_LT(++steps, 100);
            EXPECT_FALSE(composer.ComposeMissingCanvasRows(t, 4));
            for (const float zoom : kCanvasZooms) {
                for (const int shift : {0, 5, 23}) {
                    const Frame f = FrameAt(t, zoom, shift);
                    composer.NoteLayersUnchanged();
                    const std::vector<std::uint32_t> got =
                        View(composer, t, st.fx.head(), st.slots[3], st.fx.head(), f, parallel);
                    EXPECT_EQ(composer.LastRowsFromCanvas(), f.dest.Height()) << bpp << " zoom " << zoom;
                    ViewComposer fresh;
                    EXPECT_EQ(got, View(fresh, t, st.fx.head(), st.slots[3], st.fx.head(), f, parallel))
                        << "bpp " << bpp << " zoom " << zoom << " shift " << shift;
                }
            }
        }
    }
}

TEST(ViewCompose, KeptCanvasPixelsAreNotShownWhenLayersMayHaveChanged) {
    DepthStack st(24, 9);
    LayerTableFixture& fx = st.fx;
    const LayerTable& t = fx.table();
    const Frame f = FrameAt(t, 1.0f, 0);
    std::mt19937 g(4);
    ViewComposer composer;
    // A paint, then idle time completing the canvas.
    auto paint = [&](bool unchanged) {
        if (unchanged) composer.NoteLayersUnchanged();
        std::vector<std::uint32_t> got = View(composer, t, fx.head(), st.slots[1], fx.head(), f);
        while (composer.ComposeMissingCanvasRows(t, 8)) {
        }
        return got;
    };
    auto fresh = [&] {
        ViewComposer other;
        return View(other, t, fx.head(), st.slots[1], fx.head(), f);
    };
    paint(false);
    paint(true);
    ASSERT_EQ(composer.LastRowsFromCanvas(), f.dest.Height());

    // Without the note a changed pixel shows.
    Dab(fx, st.slots[2], g);
    EXPECT_EQ(paint(false), fresh());
    EXPECT_EQ(composer.LastRowsFromCanvas(), 0);
    // Records are checked even with the note: opacity, blend, visibility, position, the chain.
    const std::vector<std::function<void()>> edits = {
        [&] { fx.rec(st.slots[1]).nTransparency = 33; },
        [&] { fx.rec(st.slots[5]).nBlend = kBlendOverlay; },
        [&] { fx.rec(st.slots[3]).bVisible = 0; },
        [&] { fx.rec(st.slots[2]).x = 1; },
        [&] { fx.rec(st.slots[4]).clrText = MakeQuad(1, 2, 3); },
        [&] { fx.rec(st.slots[4]).nNext = -1; },
    };
    for (std::size_t i = 0; i < edits.size(); ++i) {
        paint(true);
        edits[i]();
        EXPECT_EQ(paint(true), fresh()) << "edit " << i;
        EXPECT_EQ(composer.LastRowsFromCanvas(), 0) << "edit " << i;
        // Idle time composed the canvas again for the new records.
        EXPECT_EQ(paint(true), fresh());
        EXPECT_EQ(composer.LastRowsFromCanvas(), f.dest.Height());
    }
    // Forgotten pixels are composed again, and there is nothing to complete.
    composer.ForgetCanvas();
    EXPECT_FALSE(composer.ComposeMissingCanvasRows(t, 100));
    EXPECT_EQ(paint(true), fresh());
    EXPECT_EQ(composer.LastRowsFromCanvas(), 0);
    // Records changed after the last paint: idle time forgets the pixels instead of completing them.
    composer.ForgetCanvas();
    View(composer, t, fx.head(), st.slots[1], fx.head(), FrameAt(t, 3.0f, 0));
    ASSERT_TRUE(composer.KeepsCanvas());
    fx.rec(st.slots[2]).nTransparency = 90;
    EXPECT_FALSE(composer.ComposeMissingCanvasRows(t, 100));
    EXPECT_FALSE(composer.KeepsCanvas());
    // A stroke's paints keep rows of their own and no canvas pixels.
    paint(false);
    Dab(fx, st.slots[1], g);
    composer.NoteOnlyLayerChanged(st.slots[1]);
    composer.NoteLayersUnchanged();
    EXPECT_EQ(paint(false), fresh());
    EXPECT_FALSE(composer.KeepsCanvas());
    EXPECT_EQ(paint(true), fresh());
    EXPECT_EQ(composer.LastRowsFromCanvas(), 0);
}

TEST(ViewCompose, SmallStacksAndEffectLayersKeepNoCanvasPixels) {
    LayerTableFixture fx(20, 20);
    std::mt19937 g(2);
    const int a = fx.AddLayer();
    Randomise(fx, fx.head(), g);
    Randomise(fx, a, g);
    const Frame f = FrameAt(fx.table(), 1.0f, 0);
    ViewComposer composer;
    View(composer, fx.table(), fx.head(), a, fx.head(), f);
    EXPECT_FALSE(composer.KeepsCanvas());
    const int b = fx.AddLayer();
    Randomise(fx, b, g);
    View(composer, fx.table(), fx.head(), a, fx.head(), f);
    EXPECT_TRUE(composer.KeepsCanvas());
    fx.rec(b).bEffect = 1;
    composer.NoteLayersUnchanged();
    View(composer, fx.table(), fx.head(), a, fx.head(), f);
    EXPECT_FALSE(composer.KeepsCanvas());
    EXPECT_EQ(composer.LastRowsFromCanvas(), 0);
}

// The engine's entry points pass the note and the idle completion on.
TEST(ViewCompose, EngineEntryPointsKeepCanvasPixels) {
    DepthStack st(24, 12);
    const LayerTable& t = st.fx.table();
    const Frame f = FrameAt(t, 0.5f, 3);
    Plaxon engine;
    EXPECT_FALSE(engine.ComposeMissingCanvasRows(t, 10));  // no composer yet
    std::vector<std::uint32_t> out(static_cast<std::size_t>(f.dest.Width()) * f.dest.Height());
    engine.ComposeForView(t, st.fx.head(), -1, 0, st.fx.head(), f.offX, f.offY, f.dest, f.zoom, f.zoom,
                          out.data());
    while (engine.ComposeMissingCanvasRows(t, 7)) {
    }
    engine.NoteLayersUnchanged();
    engine.ComposeForView(t, st.fx.head(), -1, 0, st.fx.head(), f.offX, f.offY, f.dest, f.zoom, f.zoom,
                          out.data());
    ASSERT_NE(engine.pViewComposer, nullptr);
    EXPECT_EQ(engine.pViewComposer->LastRowsFromCanvas(), f.dest.Height());
    ViewComposer fresh;
    EXPECT_EQ(out, View(fresh, t, st.fx.head(), -1, st.fx.head(), f));
    engine.ForgetComposedCanvas();
    EXPECT_FALSE(engine.pViewComposer->KeepsCanvas());
}

}  // namespace

namespace {

// A dab at any depth: a band of random pixel bytes and a block of random transparencies.
void DabAnyDepth(LayerTableFixture& fx, int slot, std::mt19937& g) {
    LayerRecord& r = fx.rec(slot);
    const int x0 = static_cast<int>(g() % static_cast<unsigned>(r.nWidth));
    const int y0 = static_cast<int>(g() % static_cast<unsigned>(r.nHeight));
    for (int y = y0; y < std::min(r.nHeight, y0 + 6); ++y) {
        const int from = x0 * r.nRowSize / r.nWidth;
        for (int i = from; i < std::min(r.nRowSize, from + 5); ++i)
            r.pBits[y * r.nRowSize + i] = static_cast<std::uint8_t>(g());
        for (int x = x0; x < std::min(r.nWidth, x0 + 9); ++x)
            r.pTrans[y * r.nWidth + x] = static_cast<std::uint8_t>(g() % 3 == 0 ? 0 : g());
    }
}

// After idle time kept the planes below and above the current layer, a change of that layer alone (its
// pixels, its opacity or blend mode) is painted from the planes with the bytes of a fresh
// composition, at every depth and zoom, the current layer anywhere in the stack, with and without cores.
TEST(ViewCompose, KeptPlanesGiveTheBytesOfAFreshCompositionAfterTheCurrentLayerChanged) {
    for (const int bpp : {24, 8, 4, 1}) {
        for (const int position : {0, 1, 3, 5}) {
            for (const bool parallel : {false, true}) {
                DepthStack st(bpp, static_cast<unsigned>(bpp * 7 + position));
                LayerTableFixture& fx = st.fx;
                const LayerTable& t = fx.table();
                const int current = st.slots[static_cast<std::size_t>(position)];
                std::mt19937 g(static_cast<unsigned>(position + 3));
                ViewComposer composer;
                View(composer, t, fx.head(), current, fx.head(), FrameAt(t, 1.0f, 0), parallel);
                while (composer.ComposeMissingCanvasRows(t, 5)) {
                }
                ASSERT_TRUE(composer.KeepsPlanes()) << bpp << " " << position;
                const std::vector<std::function<void()>> changes = {
                    [&] { DabAnyDepth(fx, current, g); },
                    [&] { Randomise(fx, current, g); },
                    [&] { fx.rec(current).nTransparency = static_cast<std::uint8_t>(g() % 256); },
                    [&] {
                        fx.rec(current).nBlend = static_cast<std::uint8_t>(kModes[g() % std::size(kModes)]);
                    },
                };
                for (std::size_t c = 0; c < changes.size(); ++c) {
                    for (const float zoom : kCanvasZooms) {
                        changes[c]();
                        composer.NoteLayerChanged(current);
                        const Frame f = FrameAt(t, zoom, static_cast<int>(c) * 7);
                        const std::vector<std::uint32_t> got =
                            View(composer, t, fx.head(), current, fx.head(), f, parallel);
                        EXPECT_EQ(composer.LastRowsFromPlanes(), f.dest.Height()) << bpp << " zoom " << zoom;
                        EXPECT_EQ(composer.LastRowsFromCanvas(), 0);
                        ViewComposer fresh;
                        EXPECT_EQ(got, View(fresh, t, fx.head(), current, fx.head(), f, parallel))
                            << "bpp " << bpp << " position " << position << " change " << c << " zoom "
                            << zoom;
                    }
                    // Idle time composes the canvas again, from the planes, with the same bytes.
                    while (composer.ComposeMissingCanvasRows(t, 7)) {
                    }
                    const Frame f = FrameAt(t, 0.5f, 3);
                    composer.NoteLayersUnchanged();
                    const std::vector<std::uint32_t> got =
                        View(composer, t, fx.head(), current, fx.head(), f, parallel);
                    EXPECT_EQ(composer.LastRowsFromCanvas(), f.dest.Height());
                    ViewComposer fresh;
                    EXPECT_EQ(got, View(fresh, t, fx.head(), current, fx.head(), f, parallel))
                        << "change " << c;
                }
            }
        }
    }
}

// Every way the planes stop serving: a change without a note, a note for a layer that is not the current
// one, another current layer, the current layer moved in the chain or hidden, a record of another layer
// changed under the note, forgetting the canvas, and a change after a stroke without a note.
TEST(ViewCompose, KeptPlanesAreNotUsedWhenAnythingElseMayHaveChanged) {
    DepthStack st(24, 21);
    LayerTableFixture& fx = st.fx;
    const LayerTable& t = fx.table();
    const int current = st.slots[3];
    const Frame f = FrameAt(t, 1.0f, 2);
    std::mt19937 g(5);
    ViewComposer composer;
    auto prepare = [&] {
        composer.ForgetCanvas();
        View(composer, t, fx.head(), current, fx.head(), f);
        while (composer.ComposeMissingCanvasRows(t, 9)) {
        }
        ASSERT_TRUE(composer.KeepsPlanes());
    };
    auto paint = [&](int cur) { return View(composer, t, fx.head(), cur, fx.head(), f); };
    auto fresh = [&](int cur) {
        ViewComposer other;
        return View(other, t, fx.head(), cur, fx.head(), f);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        int noted;  // the layer named in the note; -1 none
        int paintCurrent;
    };
    const Case cases[] = {
        {"another layer's pixels, its own note", [&] { DabAnyDepth(fx, st.slots[5], g); }, st.slots[5],
         current},
        {"the current layer without a note", [&] { DabAnyDepth(fx, current, g); }, -1, current},
        {"another layer's opacity", [&] { fx.rec(st.slots[4]).nTransparency = 17; }, current, current},
        {"another layer's blend mode", [&] { fx.rec(st.slots[0]).nBlend = kBlendScreen; }, current, current},
        {"another current layer", [&] { DabAnyDepth(fx, st.slots[2], g); }, st.slots[2], st.slots[2]},
        {"the current layer hidden", [&] { fx.rec(current).bVisible = 0; }, current, current},
        {"the current layer moved down the chain",
         [&] {
             // slots[2] <-> slots[3]: ... 1, 3, 2, 4 ...
             LayerRecord& a = fx.rec(st.slots[1]);
             LayerRecord& b = fx.rec(st.slots[2]);
             LayerRecord& c = fx.rec(st.slots[3]);
             a.nNext = static_cast<std::int16_t>(st.slots[3]);
             c.nNext = static_cast<std::int16_t>(st.slots[2]);
             b.nNext = static_cast<std::int16_t>(st.slots[4]);
         },
         current, current},
    };
    for (const Case& c : cases) {
        DepthStack again(24, 21);  // the same stack each time
        for (std::size_t i = 0; i < st.slots.size(); ++i) {
            LayerRecord& to = fx.rec(st.slots[i]);
            const LayerRecord& from = again.fx.rec(again.slots[i]);
            std::memcpy(to.pBits, from.pBits, static_cast<std::size_t>(from.nBitsSize));
            std::memcpy(to.pTrans, from.pTrans, static_cast<std::size_t>(from.nPlaneSize));
            to.nTransparency = from.nTransparency;
            to.nBlend = from.nBlend;
            to.bVisible = from.bVisible;
            to.nNext = from.nNext;
        }
        prepare();
        c.change();
        if (c.noted >= 0) composer.NoteLayerChanged(c.noted);
        EXPECT_EQ(paint(c.paintCurrent), fresh(c.paintCurrent)) << c.what;
        EXPECT_EQ(composer.LastRowsFromPlanes(), 0) << c.what;
    }
    // Forgotten canvas pixels take the planes with them.
    prepare();
    composer.ForgetCanvas();
    EXPECT_FALSE(composer.KeepsPlanes());
    DabAnyDepth(fx, current, g);
    composer.NoteLayerChanged(current);
    EXPECT_EQ(paint(current), fresh(current));
    EXPECT_EQ(composer.LastRowsFromPlanes(), 0);
    // A stroke on the current layer keeps them; a change after it without a note drops them.
    prepare();
    for (int dab = 0; dab < 3; ++dab) {
        DabAnyDepth(fx, current, g);
        composer.NoteOnlyLayerChanged(current);
        EXPECT_EQ(paint(current), fresh(current));
    }
    EXPECT_TRUE(composer.KeepsPlanes());
    DabAnyDepth(fx, current, g);
    composer.NoteLayerChanged(current);
    EXPECT_EQ(paint(current), fresh(current));
    EXPECT_EQ(composer.LastRowsFromPlanes(), f.dest.Height());
    DabAnyDepth(fx, current, g);
    EXPECT_EQ(paint(current), fresh(current));
    EXPECT_EQ(composer.LastRowsFromPlanes(), 0);
    EXPECT_FALSE(composer.KeepsPlanes());
    // The engine's entry point passes the note on.
    Plaxon engine;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(f.dest.Width()) * f.dest.Height());
    engine.NoteLayerChanged(current);  // no composer yet: nothing happens
    engine.ComposeForView(t, fx.head(), current, 0, fx.head(), f.offX, f.offY, f.dest, f.zoom, f.zoom,
                          out.data());
    while (engine.ComposeMissingCanvasRows(t, 11)) {
    }
    DabAnyDepth(fx, current, g);
    engine.NoteLayerChanged(current);
    engine.ComposeForView(t, fx.head(), current, 0, fx.head(), f.offX, f.offY, f.dest, f.zoom, f.zoom,
                          out.data());
    EXPECT_EQ(engine.pViewComposer->LastRowsFromPlanes(), f.dest.Height());
    EXPECT_EQ(out, fresh(current));
}

}  // namespace

// ---- layer rows that cannot show ----------------------------------------------------------------------

// Per row of each layer one of: all clear, all opaque, random transparencies, or a short run of random
// ones on a clear row (which needs the layers above again only there); the layers moved so
// some reach only part of the view, in every blend mode and opacity, one text layer.
struct BandedStack {
    LayerTableFixture fx;
    std::vector<int> slots;
    BandedStack(int bpp, unsigned seed) : fx(41, 31, bpp) {
        std::mt19937 g(seed);
        for (int i = 0; i < 7; ++i) {
            const int slot = i == 0 ? fx.head() : fx.AddLayer();
            slots.push_back(slot);
            Randomise(fx, slot, g);
            LayerRecord& r = fx.rec(slot);
            for (int y = 0; y < r.nHeight; ++y) {
                std::uint8_t* row = r.pTrans + static_cast<std::size_t>(y) * r.nWidth;
                const unsigned kind = g() % 5;
                if (kind == 3) continue;
                if (kind == 4) {
                    // Random transparencies in a short run only, clear around it.
                    const int a = static_cast<int>(g() % static_cast<unsigned>(r.nWidth));
                    const int b = std::min(r.nWidth, a + 1 + static_cast<int>(g() % 9));
                    std::fill(row, row + a, std::uint8_t{0});
                    std::fill(row + b, row + r.nWidth, std::uint8_t{0});
                    continue;
                }
                std::memset(row, kind == 0 ? 0 : 255, static_cast<std::size_t>(r.nWidth));
            }
            if (i == 0) continue;
            // Mostly normal layers at full opacity, which may hide the rows below them.
            const unsigned style = g() % 6;
            r.nBlend = static_cast<std::uint8_t>(style < 3 ? 0 : kModes[g() % std::size(kModes)]);
            r.nTransparency =
                static_cast<std::uint8_t>(style < 2 ? 0 : kOpacities[g() % std::size(kOpacities)]);
        }
        fx.rec(slots[3]).x = 5;
        fx.rec(slots[3]).y = -4;
        fx.rec(slots[5]).nKind = kLayerText;
        fx.rec(slots[5]).clrText = MakeQuad(30, 140, 250);
    }
};

// The composer with and without leaving out the rows that cannot show.
struct SkipOff {
    SkipOff() { ViewComposer::s_bSkipHiddenRows = false; }
    ~SkipOff() { ViewComposer::s_bSkipHiddenRows = true; }
};

std::vector<std::uint32_t> PlainView(const LayerTable& t, int start, int current, int base, const Frame& f) {
    const SkipOff off;
    ViewComposer composer;
    return View(composer, t, start, current, base, f);
}

TEST(ViewCompose, ClearAndHiddenRowsLeftOutGiveTheBytesOfTheFullWalk) {
    for (const int bpp : {24, 8, 4, 1}) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            BandedStack st(bpp, seed * 31 + static_cast<unsigned>(bpp));
            const LayerTable& t = st.fx.table();
            const int current = st.slots[seed % st.slots.size()];
            for (const float zoom : kZooms) {
                const Frame f = FrameAt(t, zoom, static_cast<int>(seed) * 5);
                for (const bool parallel : {false, true}) {
                    ViewComposer composer;
                    const std::vector<std::uint32_t> got =
                        View(composer, t, st.fx.head(), current, st.fx.head(), f, parallel);
                    EXPECT_EQ(got, PlainView(t, st.fx.head(), current, st.fx.head(), f))
                        << "bpp " << bpp << " seed " << seed << " zoom " << zoom;
                    const int d = LargestDifference(got, Exact(t, st.fx.head(), st.fx.head(), f));
                    EXPECT_GE(d, 0) << "alpha differs: bpp " << bpp << " seed " << seed << " zoom " << zoom;
                    EXPECT_LE(d, 1) << "bpp " << bpp << " seed " << seed << " zoom " << zoom;
                }
            }
        }
    }
}

// The kept rows of a stroke, the kept canvas pixels and the planes around the current layer, built with
// rows left out, give the bytes of the full walk after the current layer changes, wherever it lies
// (under a layer that hides whole rows too).
TEST(ViewCompose, KeptRowsAndPlanesWithRowsLeftOutGiveTheBytesOfTheFullWalk) {
    for (const int bpp : {24, 8, 1}) {
        for (std::size_t position = 0; position < 7; position += 2) {
            BandedStack st(bpp, static_cast<unsigned>(bpp * 13) + static_cast<unsigned>(position));
            LayerTableFixture& fx = st.fx;
            const LayerTable& t = fx.table();
            const int current = st.slots[position];
            std::mt19937 g(static_cast<unsigned>(position) + 9);
            for (const float zoom : {0.5f, 1.0f, 3.0f}) {
                // A stroke: the first dab keeps the rows, the next ones use them.
                const Frame f = FrameAt(t, zoom, static_cast<int>(position));
                ViewComposer composer;
                View(composer, t, fx.head(), current, fx.head(), f);
                for (int dab = 0; dab < 4; ++dab) {
                    DabAnyDepth(fx, current, g);
                    composer.NoteOnlyLayerChanged(current);
                    const std::vector<std::uint32_t> got =
                        View(composer, t, fx.head(), current, fx.head(), f);
                    EXPECT_EQ(composer.LastReusedKeptLayers(), dab > 0);
                    EXPECT_EQ(got, PlainView(t, fx.head(), current, fx.head(), f))
                        << "stroke: bpp " << bpp << " position " << position << " zoom " << zoom << " dab "
                        << dab;
                }
            }
            // Idle time keeps the canvas and the planes; then the current layer alone changes.
            ViewComposer composer;
            View(composer, t, fx.head(), current, fx.head(), FrameAt(t, 1.0f, 0));
            while (composer.ComposeMissingCanvasRows(t, 6)) {
            }
            ASSERT_TRUE(composer.KeepsPlanes());
            for (const float zoom : kCanvasZooms) {
                const Frame f = FrameAt(t, zoom, 3);
                composer.NoteLayersUnchanged();
                EXPECT_EQ(View(composer, t, fx.head(), current, fx.head(), f),
                          PlainView(t, fx.head(), current, fx.head(), f))
                    << "canvas: bpp " << bpp << " position " << position << " zoom " << zoom;
                DabAnyDepth(fx, current, g);
                fx.rec(current).nTransparency = static_cast<std::uint8_t>(g() % 256);
                composer.NoteLayerChanged(current);
                EXPECT_EQ(View(composer, t, fx.head(), current, fx.head(), f),
                          PlainView(t, fx.head(), current, fx.head(), f))
                    << "planes: bpp " << bpp << " position " << position << " zoom " << zoom;
                EXPECT_EQ(composer.LastRowsFromPlanes(), f.dest.Height());
                while (composer.ComposeMissingCanvasRows(t, 6)) {
                }
            }
        }
    }
}

// ---- layer rows blended where they lie ---------------------------------------------------------------

namespace {

// The view's integer formula pixel by pixel: each destination pixel shows one canvas pixel, through every
// visible layer of the chain bottom first; opacity in 24-bit fixed point rounded from the layer's k.
std::vector<std::uint32_t> PixelByPixel(const LayerTable& t, int start, int base, const Frame& f) {
    const DisplayMaps maps(t.nWidth, t.nHeight, f.offX, f.offY, f.zoom, f.zoom);
    const int w = f.dest.Width();
    const int h = f.dest.Height();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h, 0u);
    constexpr std::uint32_t one = 1u << 24;
    for (int i = start; i >= 0; i = t.rec[i].nNext) {
        const LayerRecord& r = t.rec[i];
        if (r.bVisible != 1 || !LayerBuffersUsable(t, r)) continue;
        const SpanStyle s = MakeSpanStyle(t, r, false, i == base);
        std::uint32_t weight[256] = {};
        for (int k = 1; k < 256; ++k) {
            const double v = std::nearbyint(static_cast<double>(s.opacity[k]) * one);
            weight[k] = s.opacity[k] >= 1.0f   ? one
                        : s.opacity[k] <= 0.0f ? 0
                                               : static_cast<std::uint32_t>(std::clamp(v, 1.0, one - 1.0));
        }
        for (int row = 0; row < h; ++row) {
            const int ly = maps.CanvasRowOfBufferRow(f.dest.bottom, row) + r.y;
            if (ly < 0 || ly >= r.nHeight) continue;
            for (int x = 0; x < w; ++x) {
                const int lx = maps.CanvasColumn(f.dest.left + x) - r.x;
                if (lx < 0 || lx >= r.nWidth) continue;
                const std::uint8_t* bits = r.pBits + static_cast<std::size_t>(ly) * r.nRowSize;
                const int tr = r.pTrans[static_cast<std::size_t>(ly) * r.nWidth + lx];
                int c[3] = {};
                if (s.source == SpanSource::kSolid) {
                    for (int ch = 0; ch < 3; ++ch) c[ch] = static_cast<int>((s.solid >> (8 * ch)) & 0xFF);
                } else if (s.source == SpanSource::kIndexed) {
                    const int bit = lx * s.bpp;
                    const int index = (bits[bit / 8] >> (8 - s.bpp - bit % 8)) & ((1 << s.bpp) - 1);
                    if (index < s.paletteCount) {
                        c[0] = s.palette[index].rgbBlue;
                        c[1] = s.palette[index].rgbGreen;
                        c[2] = s.palette[index].rgbRed;
                    }
                } else {
                    for (int ch = 0; ch < 3; ++ch) c[ch] = bits[3 * lx + ch];
                }
                std::uint32_t& d = out[static_cast<std::size_t>(row) * w + x];
                if (tr == 0) continue;
                std::uint32_t v = 0;
                for (int ch = 0; ch < 3; ++ch) {
                    const std::uint32_t a = (d >> (8 * ch)) & 0xFF;
                    const auto b = static_cast<std::uint32_t>(c[ch]);
                    std::uint32_t o = 0;
                    if (s.base)
                        o = (b * weight[tr]) >> 24;
                    else if (IsReplacingBlend(s.mode))
                        o = static_cast<std::uint32_t>(
                            BlendModeChannel(s.mode, static_cast<int>(a), static_cast<int>(b)));
                    else
                        o = (b * weight[tr] + a * (one - weight[tr])) >> 24;
                    v |= o << (8 * ch);
                }
                const auto alpha =
                    static_cast<std::uint32_t>(NextDisplayAlpha(static_cast<int>(d >> 24), tr));
                d = v | (alpha << 24);
            }
        }
    }
    return out;
}

struct DirectOff {
    DirectOff() { ViewComposer::s_bDirectRows = false; }
    ~DirectOff() { ViewComposer::s_bDirectRows = true; }
};

constexpr float kStepZooms[] = {1.0f / 16, 1.0f / 8, 1.0f / 4, 1.0f / 3, 0.5f, 1.0f, 1.5f, 3.0f, 16.0f};

// Blending true-colour rows straight from the layer at constant column steps (zoom 1, 1/2, 1/4, ...)
// gives the bytes of the gathered samples and of the formula pixel by pixel, at every depth, with rows
// left out or not, over one core or several.
TEST(ViewCompose, LayerRowsBlendedWhereTheyLieGiveTheBytesOfTheFormula) {
    for (const int bpp : {24, 8, 4, 1}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            DepthStack depth(bpp, seed * 7 + static_cast<unsigned>(bpp));
            BandedStack banded(bpp, seed * 11 + static_cast<unsigned>(bpp));
            for (LayerTableFixture* fx : {&depth.fx, &banded.fx}) {
                const LayerTable& t = fx->table();
                // A base inside the chain for one seed, the chain head for the others.
                const int base = seed == 2 ? t.rec[fx->head()].nNext : fx->head();
                for (const float zoom : kStepZooms) {
                    const Frame f = FrameAt(t, zoom, static_cast<int>(seed) * 3);
                    const std::vector<std::uint32_t> formula = PixelByPixel(t, fx->head(), base, f);
                    for (const bool skip : {true, false}) {
                        ViewComposer::s_bSkipHiddenRows = skip;
                        for (const bool parallel : {false, true}) {
                            ViewComposer composer;
                            EXPECT_EQ(View(composer, t, fx->head(), -1, base, f, parallel), formula)
                                << "bpp " << bpp << " seed " << seed << " zoom " << zoom << " skip " << skip;
                        }
                        const DirectOff off;
                        ViewComposer gathered;
                        EXPECT_EQ(View(gathered, t, fx->head(), -1, base, f), formula)
                            << "gathered: bpp " << bpp << " seed " << seed << " zoom " << zoom;
                    }
                    ViewComposer::s_bSkipHiddenRows = true;
                }
            }
        }
    }
}

// The kept rows of a stroke and the kept planes, composed with rows blended where they lie, give the
// bytes of the gathered samples.
TEST(ViewCompose, KeptRowsAndPlanesWithRowsBlendedWhereTheyLieGiveTheGatheredBytes) {
    for (const int bpp : {24, 8}) {
        for (const int position : {0, 2, 5}) {
            DepthStack st(bpp, static_cast<unsigned>(bpp + position));
            LayerTableFixture& fx = st.fx;
            const LayerTable& t = fx.table();
            const int current = st.slots[static_cast<std::size_t>(position)];
            std::mt19937 g(static_cast<unsigned>(position) + 5);
            auto gathered = [&](const Frame& f) {
                const DirectOff off;
                ViewComposer composer;
                return View(composer, t, fx.head(), current, fx.head(), f);
            };
            for (const float zoom : {0.25f, 0.5f, 1.0f, 3.0f}) {
                const Frame f = FrameAt(t, zoom, position);
                ViewComposer composer;
                View(composer, t, fx.head(), current, fx.head(), f);
                for (int dab = 0; dab < 3; ++dab) {
                    DabAnyDepth(fx, current, g);
                    composer.NoteOnlyLayerChanged(current);
                    EXPECT_EQ(View(composer, t, fx.head(), current, fx.head(), f), gathered(f))
                        << "stroke: bpp " << bpp << " position " << position << " zoom " << zoom;
                }
            }
            ViewComposer composer;
            View(composer, t, fx.head(), current, fx.head(), FrameAt(t, 1.0f, 0));
            while (composer.ComposeMissingCanvasRows(t, 5)) {
            }
            for (const float zoom : {0.25f, 0.5f, 1.0f, 1.5f}) {
                const Frame f = FrameAt(t, zoom, 2);
                DabAnyDepth(fx, current, g);
                composer.NoteLayerChanged(current);
                EXPECT_EQ(View(composer, t, fx.head(), current, fx.head(), f), gathered(f))
                    << "planes: bpp " << bpp << " position " << position << " zoom " << zoom;
                while (composer.ComposeMissingCanvasRows(t, 5)) {
                }
            }
        }
    }
}

// Rows wide enough that the kernels' vector bodies run at every constant step (the small stacks above
// reach only their tails at zoom 1/4): every mode and opacity over a true-colour stack and an indexed
// canvas, layers moved by odd amounts so samples start at odd bytes, the whole canvas and a window cut
// one pixel in on each side, one core and several, against the formula pixel by pixel.
TEST(ViewCompose, WideLayerRowsBlendedWhereTheyLieGiveTheBytesOfTheFormula) {
    for (const int bpp : {24, 8}) {
        LayerTableFixture fx(613, 11, bpp);
        std::mt19937 g(static_cast<unsigned>(bpp) * 13);
        Randomise(fx, fx.head(), g);
        for (int i = 1; i < static_cast<int>(std::size(kModes)); ++i) {
            const int slot = fx.AddLayer();
            Randomise(fx, slot, g);
            LayerRecord& r = fx.rec(slot);
            r.nBlend = static_cast<std::uint8_t>(kModes[i]);
            r.nTransparency =
                static_cast<std::uint8_t>(kOpacities[static_cast<std::size_t>(i) % std::size(kOpacities)]);
            r.x = i % 3 == 0 ? 3 : i % 3 == 1 ? -5 : 0;
            r.y = i % 4 == 0 ? 1 : 0;
        }
        const LayerTable& t = fx.table();
        for (const float zoom : {1.0f, 0.5f, 0.25f, 1.0f / 3, 0.125f}) {
            const int sw = static_cast<int>(static_cast<float>(t.nWidth) * zoom);
            const int sh = static_cast<int>(static_cast<float>(t.nHeight) * zoom);
            for (const int inset : {0, 1}) {
                Frame f;
                f.offX = 2;
                f.offY = 1;
                f.zoom = zoom;
                f.dest = RectI{f.offX + inset, f.offY, f.offX + sw - inset, f.offY + std::max(sh, 1)};
                const std::vector<std::uint32_t> formula = PixelByPixel(t, fx.head(), fx.head(), f);
                for (const bool parallel : {false, true}) {
                    ViewComposer composer;
                    EXPECT_EQ(View(composer, t, fx.head(), -1, fx.head(), f, parallel), formula)
                        << "bpp " << bpp << " zoom " << zoom << " inset " << inset << " parallel "
                        << parallel;
                }
            }
        }
    }
}

}  // namespace
