// Merging neighbouring layers, merging the floating layer back and flattening: the requests the
// document makes of its view, and the view's part that composes and records them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/blend_modes.h"
#include "tests/document/doc_fixture.h"

namespace {

// Fills a layer with one colour and one alpha, straight into its buffers. Colour rows lie nRowSize
// bytes apart and hold blue, green, red per pixel, while pTrans has exactly nWidth bytes per row,
// so the two need different index sums: in a layer 4 wide, pixel x = 1, y = 2 has its alpha at 2 *
// 4 + 1 = 9 and its colour at 2 * nRowSize + 3.
void FillLayer(LayerRecord& r, std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha) {
    MarkLayerWritten(r);
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            std::uint8_t* p = r.pBits + y * r.nRowSize + 3 * x;
            p[0] = blue;
            p[1] = green;
            p[2] = red;
            r.pTrans[y * r.nWidth + x] = alpha;
        }
}

// Copies the pixels without whatever lies behind the last one of a row, so two results can be
// compared with == even where such bytes differ.
std::vector<std::uint8_t> ColourBytes(const LayerRecord& r) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x)
            for (int c = 0; c < 3; ++c) out.push_back(r.pBits[y * r.nRowSize + 3 * x + c]);
    return out;
}

// The picture as the view shows it, as 24-bit colours and alpha.
struct Shown {
    // colours has three bytes per pixel and alpha has one, both in canvas order: pixel p has its
    // channels at 3 * p to 3 * p + 2.
    std::vector<std::uint8_t> colours, alpha;
};
// Uses a composer of its own and a const document, so a test can take a picture before and after
// an operation without disturbing what it measures.
Shown ShownPicture(const CDornDoc& d) {
    Plaxon composer;
    const std::vector<std::uint32_t> c =
        composer.ComposeCanvas(d.m_Layers, d.m_nHeadLayer, -1, d.m_nHeadLayer);
    Shown s;
    // Blue is the lowest byte and alpha the highest: 0x80112233 gives blue 0x33, green 0x22, red
    // 0x11 and alpha 0x80.
    for (std::uint32_t q : c) {
        s.colours.push_back(static_cast<std::uint8_t>(q));
        s.colours.push_back(static_cast<std::uint8_t>(q >> 8));
        s.colours.push_back(static_cast<std::uint8_t>(q >> 16));
        s.alpha.push_back(static_cast<std::uint8_t>(q >> 24));
    }
    return s;
}

// m_nUndoPos points at the latest step in effect, so right after an operation this is the name it
// was recorded under.
std::string Current(const CDornDoc& d) {
    return RecordName(d, d.m_nUndoPos);
}

// ---- merge --------------------------------------------------------------------------------------------

// The base colour a below, the layer colour b above with the blend mode; the merged channel as the
// blend table gives it.
TEST(MergeTest, MergeDownComposesWithTheBlendModes) {
    // Each case merges a fresh two-layer document. OnMergeDown only notes the layers and asks the
    // host for a post operation; CarryOutPostOperation, called here in the view's place, composes
    // them, takes the upper layer out of the chain and records the undo step.
    struct Case {
        int mode;
        std::uint8_t a, b, expected;
    } cases[] = {
        {2, 200, 100, 78},  {3, 200, 100, 222}, {8, 200, 100, 144}, {9, 200, 100, 156}, {9, 100, 200, 189},
        {4, 200, 100, 100}, {5, 200, 100, 200}, {6, 100, 200, 100}, {0, 200, 100, 100},
    };
    // Mode 9 comes twice with the colours swapped: a = 200, b = 100 gives 156, but a = 100, b =
    // 200 gives 189. Mixing up the base and the upper layer would fail here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        DocFixture f(4, 3, 2);
        CDornDoc& d = f.d();
        const int upper = d.LastLayer();
        FillLayer(f.rec(0), c.a, c.a, c.a, 255);
        FillLayer(f.rec(upper), c.b, c.b, c.b, 255);
        f.rec(upper).nBlend = static_cast<std::uint8_t>(c.mode);
        // OnMergeDown joins the selected layer with the next one in the chain, which lies over it,
        // so the lower layer has to be current.
        d.SelectLayer(0);
        const int before = d.m_nUndoPos;
        d.OnMergeDown();
        EXPECT_EQ(f.host.Count("RequestPostOperation 2"), 1);
        EXPECT_EQ(d.m_nRenderStart, 0);
        EXPECT_EQ(d.m_nRenderLayer2, 2);
        // Nothing happens until the view paints.
        EXPECT_EQ(Chain(d).size(), 2u);
        ASSERT_TRUE(d.CarryOutPostOperation(kPostMerge));
        EXPECT_EQ(Chain(d), std::vector<int>{0});
        EXPECT_EQ(d.m_nCurLayer, 0);
        EXPECT_EQ(f.rec(0).pBits[0], c.expected);
        EXPECT_EQ(f.rec(0).pTrans[0], 255);
        EXPECT_EQ(d.m_nUndoPos, before + 1);
        EXPECT_EQ(Current(d), "레이어병합");
        EXPECT_EQ(d.m_Undo[d.m_nUndoPos].nAction, kUndoMerged);
        ExpectChainInvariants(d);
    }
}

// The merged picture looks as it did before: always when the bottom layer takes the merge, and for a
// layer higher up where the upper layer leaves it uncovered or it is opaque.
TEST(MergeTest, MergedLayerShowsWhatWasShown) {
    // Where intoBottom is false, either lowerT is 0, which with the fill alpha of 255 makes the
    // lower layer opaque, or upperAlpha is 0, so the upper layer covers nothing. A partly
    // transparent lower layer under a visible upper one is listed only for the bottom.
    struct Case {
        bool intoBottom;
        int lowerT, upperT, upperMode, upperAlpha;
    } cases[] = {{true, 80, 0, 0, 200},   {true, 0, 100, 0, 255}, {true, 120, 30, 3, 90},
                 {false, 0, 100, 0, 255}, {false, 0, 0, 0, 128},  {false, 0, 60, 3, 255},
                 {false, 80, 0, 0, 0},    {false, 0, 30, 2, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.intoBottom << " " << c.lowerT << " " << c.upperT);
        DocFixture f(5, 4, 3);
        CDornDoc& d = f.d();
        const std::vector<int> chain = Chain(d);
        // The chain runs from bottom to top. A merge into the bottom takes its first two layers;
        // the other cases take the second and third and keep the bottom as a backdrop.
        const int lower = c.intoBottom ? chain[0] : chain[1];
        const int upper = c.intoBottom ? chain[1] : chain[2];
        // With intoBottom the next call fills this same layer again, so this colour remains only
        // where the bottom layer stays out of the merge.
        FillLayer(f.rec(chain[0]), 250, 240, 230, 255);
        FillLayer(f.rec(lower), 40, 90, 200, 255);
        FillLayer(f.rec(upper), 220, 10, 60, static_cast<std::uint8_t>(c.upperAlpha));
        f.rec(lower).nTransparency = static_cast<std::uint8_t>(c.lowerT);
        f.rec(upper).nTransparency = static_cast<std::uint8_t>(c.upperT);
        f.rec(upper).nBlend = static_cast<std::uint8_t>(c.upperMode);
        // Taken after transparency and blend mode are set, since both are part of what is shown.
        const Shown before = ShownPicture(d);
        d.SelectLayer(upper);
        // OnMergeUp joins the selected layer with the one below it, so here the upper layer is
        // current, the reverse of OnMergeDown.
        d.OnMergeUp();
        ASSERT_TRUE(d.CarryOutPostOperation(kPostMerge));
        EXPECT_EQ(Chain(d).size(), 2u);
        EXPECT_EQ(d.m_nCurLayer, lower);
        const Shown after = ShownPicture(d);
        EXPECT_EQ(after.colours, before.colours);
        EXPECT_EQ(after.alpha, before.alpha);
    }
}

// A refused merge must leave no request behind, as the next paint would carry it out on layers
// that do not fit together.
TEST(MergeTest, RequestsThatCannotBeMergedDoNothing) {
    DocFixture f(4, 3, 2);
    CDornDoc& d = f.d();
    const int upper = d.LastLayer();
    // Merge down at the top, merge up at the bottom.
    d.SelectLayer(upper);
    d.OnMergeDown();
    d.SelectLayer(0);
    d.OnMergeUp();
    // Layers that are not neighbours.
    EXPECT_FALSE(d.MergeLayers(upper, 0));
    // 17 is a slot outside the two-layer chain.
    EXPECT_FALSE(d.MergeLayers(0, 17));
    // No active window.
    f.host.active = false;
    EXPECT_FALSE(d.MergeLayers(0, upper));
    // The window is made active again so that the refusal of the text layer can only come from the
    // layer's kind.
    f.host.active = true;
    EXPECT_EQ(f.host.Count("RequestPostOperation"), 0);
    EXPECT_FALSE(d.CarryOutPostOperation(kPostRenderComposite));

    // A text layer is refused with the message.
    f.rec(upper).nKind = kLayerText;
    EXPECT_FALSE(d.MergeLayers(0, upper));
    // One message in all: the refusals further up were silent.
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0],
              "두 레이어 중 적어도 하나가 글자레이어입니다.\r\n레스터 변환 후에 병합하십시요.");
    EXPECT_EQ(f.host.Count("RequestPostOperation"), 0);
    EXPECT_EQ(Chain(d).size(), 2u);
}

// A selection move still waiting to be recorded gets a step of its own ahead of the merge, so the
// two can be undone separately. If before is 5, the move becomes record 6 and the merge record 7.
TEST(MergeTest, MovedSelectionRecordsTwoSteps) {
    DocFixture f(4, 3, 2);
    CDornDoc& d = f.d();
    d.SelectLayer(0);
    d.m_bSelMoved = 1;
    const int before = d.m_nUndoPos;
    d.OnMergeDown();
    ASSERT_TRUE(d.CarryOutPostOperation(kPostMerge));
    EXPECT_EQ(d.m_nUndoPos, before + 2);
    EXPECT_EQ(RecordName(d, before + 1), "선택영역 위치이동");
    EXPECT_EQ(Current(d), "레이어병합");
    EXPECT_EQ(d.m_bSelMoved, 0);
}

TEST(MergeTest, UndoBringsTheMergedLayersBack) {
    DocFixture f(4, 3, 2);
    CDornDoc& d = f.d();
    const int upper = d.LastLayer();
    FillLayer(f.rec(upper), 1, 2, 3, 255);
    // The fill went straight into the buffers, so it is recorded by hand. This is the step that
    // undoing the merge returns to.
    d.PushUndo("칠하기", kUndoPixels, upper);
    const std::vector<std::uint8_t> base = ColourBytes(f.rec(0));
    d.SelectLayer(0);
    d.OnMergeDown();
    ASSERT_TRUE(d.CarryOutPostOperation(kPostMerge));
    EXPECT_EQ(f.rec(0).pBits[0], 1);
    d.OnEditUndo();
    EXPECT_EQ(Chain(d), (std::vector<int>{0, upper}));
    EXPECT_EQ(ColourBytes(f.rec(0)), base);
    EXPECT_EQ(f.rec(upper).pBits[2], 3);
    ExpectChainInvariants(d);
}

// ---- the floating layer -------------------------------------------------------------------------------

TEST(MergeTest, FloatingLayerGoesBackIntoTheLayerBelowIt) {
    DocFixture f(4, 3, 3);
    CDornDoc& d = f.d();
    const std::vector<int> chain = Chain(d);
    const int fl = chain[2];
    f.rec(fl).nKind = kLayerFloating;
    FillLayer(f.rec(fl), 5, 6, 7, 255);
    // Linked to the layer directly below.
    f.rec(fl).nLink = static_cast<std::int16_t>(chain[1]);
    d.m_bSelection = 1;
    d.m_bSelMoved = 1;
    d.MergeFloatingLayer();
    EXPECT_EQ(d.m_nRenderStart, chain[1]);
    // Both flags are cleared by MergeFloatingLayer itself, so they are checked before the merge is
    // carried out.
    EXPECT_EQ(d.m_bSelection, 0);
    EXPECT_EQ(d.m_bSelMoved, 0);
    ASSERT_TRUE(d.CarryOutPostOperation(kPostMerge));
    EXPECT_EQ(Chain(d), (std::vector<int>{chain[0], chain[1]}));
    EXPECT_EQ(f.rec(chain[1]).pBits[0], 5);
    EXPECT_EQ(d.FindFloatingLayer(), -1);
}

TEST(MergeTest, FloatingLayerWithALostLinkStillMergesSafely) {
    // The link names a slot that is no longer below it (or none at all, as after a reload).
    for (int link : {-1, 0, 39}) {
        SCOPED_TRACE(link);
        DocFixture f(4, 3, 3);
        CDornDoc& d = f.d();
        const std::vector<int> chain = Chain(d);
        f.rec(chain[2]).nKind = kLayerFloating;
        f.rec(chain[2]).nLink = static_cast<std::int16_t>(link);
        d.m_bSelection = 1;
        d.MergeFloatingLayer();
        EXPECT_EQ(d.m_nRenderStart, chain[1]);
        ASSERT_TRUE(d.CarryOutPostOperation(kPostMerge));
        EXPECT_EQ(Chain(d).size(), 2u);
        ExpectChainInvariants(d);
    }
    // At the bottom there is nothing to merge into: it becomes an ordinary layer.
    DocFixture g(4, 3, 2);
    g.rec(0).nKind = kLayerFloating;
    // The link names the layer above, which must not be taken as a target.
    g.rec(0).nLink = 1;
    g.d().MergeFloatingLayer();
    EXPECT_EQ(g.rec(0).nKind, kLayerRaster);
    EXPECT_EQ(g.host.Count("RequestPostOperation"), 0);
    // A refused merge keeps the selection.
    DocFixture h(4, 3, 2);
    h.rec(1).nKind = kLayerFloating;
    h.rec(1).nLink = 0;
    h.d().m_bSelection = 1;
    // Without an active window the request is refused. The selection may therefore be dropped only
    // once the merge is accepted, or it would be gone with nothing merged.
    h.host.active = false;
    h.d().MergeFloatingLayer();
    EXPECT_EQ(h.d().m_bSelection, 1);
}

// ---- flatten ------------------------------------------------------------------------------------------

TEST(FlattenTest, FlattenComposesEveryLayerIntoTheBottomOne) {
    DocFixture f(5, 4, 4);
    CDornDoc& d = f.d();
    const std::vector<int> chain = Chain(d);
    // The layers differ in alpha, blend mode, transparency and visibility, so the comparison at
    // the end covers these together and not just a plain stack of opaque layers.
    FillLayer(f.rec(chain[1]), 40, 90, 200, 180);
    FillLayer(f.rec(chain[2]), 220, 10, 60, 255);
    f.rec(chain[2]).nBlend = 2;
    f.rec(chain[2]).nTransparency = 40;
    FillLayer(f.rec(chain[3]), 7, 7, 7, 255);
    f.rec(chain[3]).bVisible = 0;  // hidden layers go too
    f.rec(0).nTransparency = 30;
    // The hidden top layer is opaque with 7 in each channel. If flattening let it in where the
    // view leaves it out, or the reverse, the two pictures would differ.
    const Shown before = ShownPicture(d);
    f.host.values.m_nCurTool = 1356;

    // Read after the set-up, so that the flatten has to account for exactly one new step.
    const int history = d.m_nUndoPos;
    d.OnFlattenImage();
    EXPECT_EQ(f.host.Count("SelectTool 1500"), 1);
    EXPECT_EQ(f.host.Count("RequestPostOperation 1"), 1);
    ASSERT_TRUE(d.CarryOutPostOperation(kPostFlatten));
    EXPECT_EQ(Chain(d), std::vector<int>{0});
    EXPECT_EQ(d.m_nHeadLayer, 0);
    EXPECT_EQ(d.m_nCurLayer, 0);
    EXPECT_EQ(Current(d), "떡그림");
    EXPECT_EQ(d.m_Undo[d.m_nUndoPos].nAction, kUndoFlattened);
    EXPECT_EQ(d.m_nUndoPos, history + 1);
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
    EXPECT_GE(f.host.Count("ResetToolButtons"), 1);
    const Shown after = ShownPicture(d);
    EXPECT_EQ(after.colours, before.colours);
    EXPECT_EQ(after.alpha, before.alpha);
    ExpectChainInvariants(d);
    // The freed slots can take new layers again.
    for (int i = 1; i < kMaxLayers; ++i) ASSERT_TRUE(d.AddLayer(d.LastLayer())) << i;
}

// Over every pair of bottom and top alpha and every blend mode, flattening and merging into the bottom
// layer show what was shown before. A channel the composed alpha cannot show (a replacing blend over
// an almost clear pixel) comes out as the brightest that alpha shows.
TEST(FlattenTest, SemiTransparentPixelsShowWhatWasShownInEveryMode) {
    // The ends of the range, their neighbours and the two middle values. Six values make a 6 x 6
    // picture with one pixel for each pair of bottom and top alpha.
    const std::uint8_t alphas[] = {0, 1, 127, 128, 254, 255};
    // sizeof gives the number of elements only because each is one byte.
    constexpr int n = static_cast<int>(sizeof alphas);
    const float kOpaque = LayerOpacityFactor(0);
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        for (bool flatten : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << (flatten ? " flatten" : " merge"));
            DocFixture f(n, n, 2);
            CDornDoc& d = f.d();
            const int top = d.LastLayer();
            // Bottom alpha by column, top alpha by row; colours differ per pixel and channel.
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    std::uint8_t* b = f.rec(0).pBits + y * f.rec(0).nRowSize + 3 * x;
                    std::uint8_t* u = f.rec(top).pBits + y * f.rec(top).nRowSize + 3 * x;
                    // i runs from 0 to 35, which keeps the varying channels inside a byte: 0xA0 +
                    // 35 = 195, 0x64 + 105 = 205, 40 + 175 = 215 and 250 - 70 = 180.
                    const int i = y * n + x;
                    b[0] = 0xC8;
                    b[1] = static_cast<std::uint8_t>(0xA0 + i);
                    b[2] = static_cast<std::uint8_t>(0x64 + 3 * i);
                    u[0] = static_cast<std::uint8_t>(40 + 5 * i);
                    u[1] = static_cast<std::uint8_t>(250 - 2 * i);
                    u[2] = 0x80;
                    f.rec(0).pTrans[y * f.rec(0).nWidth + x] = alphas[x];
                    f.rec(top).pTrans[y * f.rec(top).nWidth + x] = alphas[y];
                }
            f.rec(top).nBlend = static_cast<std::uint8_t>(mode);
            const Shown before = ShownPicture(d);
            if (flatten) {
                d.OnFlattenImage();
                ASSERT_TRUE(d.CarryOutPostOperation(kPostFlatten));
            } else {
                d.SelectLayer(0);
                d.OnMergeDown();
                ASSERT_TRUE(d.CarryOutPostOperation(kPostMerge));
            }
            ASSERT_EQ(Chain(d), std::vector<int>{0});
            const Shown after = ShownPicture(d);
            // The limit below is worked out from before.alpha, so it fits the result only if the
            // alphas agree.
            ASSERT_EQ(after.alpha, before.alpha);
            for (std::size_t p = 0; p < before.alpha.size(); ++p) {
                const int a = before.alpha[p];
                // The cast drops the fraction: an opacity of 0.5 gives 127.5 and so 127. Alpha 0
                // is handled apart and allows no colour at all.
                const int brightest = a == 0 ? 0 : static_cast<int>(255.0f * PixelOpacity(a, kOpaque));
                for (int c = 0; c < 3; ++c) {
                    // Channels within the limit must match exactly and only brighter ones are cut:
                    // with a limit of 127, 200 is expected as 127 and 90 stays 90.
                    const int want = std::min<int>(before.colours[3 * p + c], brightest);
                    EXPECT_EQ(after.colours[3 * p + c], want) << "pixel " << p << " channel " << c;
                }
            }
            // Flattening the flattened picture again changes nothing.
            if (flatten) {
                // The first pass has already cut the channels to what their alpha can show, so a
                // second one must find nothing left to change. A loss that repeats would change
                // the picture with each flatten.
                d.OnFlattenImage();
                ASSERT_TRUE(d.CarryOutPostOperation(kPostFlatten));
                const Shown again = ShownPicture(d);
                EXPECT_EQ(again.colours, after.colours);
                EXPECT_EQ(again.alpha, after.alpha);
            }
        }
    }
}

// Undo has to restore the chain in its old order and the pixels of its layers; redo then brings
// back the flattened state directly, without another post operation.
TEST(FlattenTest, UndoOfAFlattenBringsTheLayersBack) {
    DocFixture f(4, 3, 3);
    CDornDoc& d = f.d();
    const std::vector<int> chain = Chain(d);
    FillLayer(f.rec(chain[2]), 9, 8, 7, 255);
    d.PushUndo("칠하기", kUndoPixels, chain[2]);
    d.OnFlattenImage();
    ASSERT_TRUE(d.CarryOutPostOperation(kPostFlatten));
    ASSERT_EQ(Chain(d).size(), 1u);
    d.OnEditUndo();
    EXPECT_EQ(Chain(d), chain);
    EXPECT_EQ(f.rec(chain[2]).pBits[0], 9);
    // The flatten wrote into this layer, so its earlier 255 has to come out of the history.
    EXPECT_EQ(f.rec(0).pBits[0], 255);
    ExpectChainInvariants(d);
    d.OnEditRedo();
    EXPECT_EQ(Chain(d).size(), 1u);
    EXPECT_EQ(f.rec(0).pBits[0], 9);
}

TEST(FlattenTest, RefusedToolSwitchOrNoWindowFlattensNothing) {
    DocFixture f(4, 3, 2);
    f.host.refuseTools = true;
    f.d().OnFlattenImage();
    EXPECT_EQ(f.host.Count("RequestPostOperation"), 0);
    // Tools are allowed again, so the second refusal can only come from the missing window.
    f.host.refuseTools = false;
    f.host.active = false;
    f.d().OnFlattenImage();
    EXPECT_EQ(f.host.Count("RequestPostOperation"), 0);
    EXPECT_EQ(Chain(f.d()).size(), 2u);
}

}  // namespace
