// The document object: new pictures, the end of an open, document numbers, the command path and the
// commands the core enables.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/document/doc_fixture.h"

namespace {

// ---- new pictures -------------------------------------------------------------------------------------

struct NewCase {
    int bpp;
    int background;   // 0 white, 1 transparent, 2 background colour
    QuadColor pixel;  // expected colour of every pixel (palette entry for indexed canvases)
    // Expected byte of the separate transparency plane: 0 for background 1 and 255 for the other
    // backgrounds, so a transparent picture still has white pixels underneath.
    std::uint8_t alpha;
};

// Each row goes through OnNewDocument with its request stored in the host's values, then the
// pixels, the transparency plane, the history and the view are compared with the row.
TEST(NewPicture, EveryBackgroundAndDepthGivesExactPixelsAndAlpha) {
    // Background colour RGB(10, 20, 30). Indexed pictures get a grey palette; the nearest grey is 20
    // among 256, 17 among 16, black among 2.
    const QuadColor white = MakeQuad(255, 255, 255);
    // MakeQuad takes blue first, so RGB(10, 20, 30) is expected as MakeQuad(30, 20, 10). The 16
    // greys lie 255 / 15 = 17 apart, which puts 17 closer to the colour than 34.
    const NewCase cases[] = {
        {24, 0, white, 255},
        {24, 1, white, 0},
        {24, 2, MakeQuad(30, 20, 10), 255},
        {8, 0, white, 255},
        {8, 1, white, 0},
        {8, 2, MakeQuad(20, 20, 20), 255},
        {4, 0, white, 255},
        {4, 2, MakeQuad(17, 17, 17), 255},
        {1, 0, white, 255},
        {1, 1, white, 0},
        {1, 2, MakeQuad(0, 0, 0), 255},
        {24, -1, white, 255},  // unset: white
    };
    for (const NewCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " bpp, background " + std::to_string(c.background));
        // A new host and document for each row, so that the call counts of exactly 1 below cover
        // one creation.
        FakeHost host;
        host.values.m_clrBack = RGB(10, 20, 30);
        host.values.m_nNewWidth = 5;
        host.values.m_nNewHeight = 3;
        host.values.m_nNewBpp = c.bpp;
        host.values.m_nNewBackground = c.background;
        host.values.m_strNewName = u"이름없음";
        CDornDoc doc(&host);
        ASSERT_TRUE(doc.OnNewDocument());
        ASSERT_NE(doc.m_pImage, nullptr);
        ASSERT_EQ(Chain(doc), std::vector<int>{0});
        const LayerRecord& r = doc.m_Layers.rec[0];
        EXPECT_EQ(r.nKind, kLayerImage);
        EXPECT_EQ(r.nWidth, 5);
        EXPECT_EQ(r.nHeight, 3);
        // The requested name goes to the layer table; the base layer gets its own fixed name.
        EXPECT_EQ(NameOf(r), u"배경영상");
        EXPECT_EQ(std::u16string(doc.m_Layers.szName), u"이름없음");
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // The mask drops the top byte of the colour value, leaving the three channels;
                // transparency is compared from its own plane.
                EXPECT_EQ(doc.m_pImage->GetLayerPixelColor(doc.m_Layers, 0, x, y) & 0xFFFFFF, c.pixel)
                    << x << "," << y;
                // The plane holds one byte per pixel without row padding: the last pixel (4, 2) is
                // at 2 * 5 + 4 = 14, the end of the 15 bytes compared with snapshot A below.
                EXPECT_EQ(r.pTrans[y * 5 + x], c.alpha);
            }
        // The history holds the opened state, snapshot A holds it too, and the picture is unmodified.
        ASSERT_EQ(doc.m_nUndoPos, 0);
        EXPECT_EQ(RecordName(doc, 0), "Opening....");
        EXPECT_EQ(doc.m_bDocModified, 0);
        EXPECT_EQ(Bytes(doc.m_SnapA.rec[0].pTrans, 15), Bytes(r.pTrans, 15));
        EXPECT_EQ(host.values.m_bImageOpened, 1);
        EXPECT_EQ(doc.m_pImage->pProgressWnd, &host.progress);
        EXPECT_EQ(host.Count("UpdateAllViews 1025"), 1);
        EXPECT_EQ(host.Count("ShowLayerPanelIfHidden"), 1);
        // Right and bottom equal the width and height, not the index of the last pixel.
        EXPECT_EQ(doc.m_rcView, (RectI{0, 0, 5, 3}));
        ExpectChainInvariants(doc);
    }
}

TEST(NewPicture, BadRequestsAreRefusedBeforeTheEngine) {
    struct Bad {
        int w, h, bpp;
    };
    // Sizes must be positive and the depth one of 1, 4, 8 or 24. The last row is valid in each
    // value but too large in total: 65500 * 3 = 196500 bytes a row, times 21858 rows is
    // 4295097000, just above 2^32 = 4294967296, so a 32-bit size would wrap to 129704.
    const Bad bad[] = {{0, 5, 24}, {5, 0, 24}, {-3, 5, 24}, {5, -1, 24}, {5, 5, 0},         {5, 5, 2},
                       {5, 5, 16}, {5, 5, 32}, {5, 5, -24}, {5, 5, 48},  {65500, 21858, 24}};
    for (const Bad& b : bad) {
        FakeHost host;
        CDornDoc doc(&host);
        EXPECT_FALSE(doc.CreateBlankImage(b.w, b.h, b.bpp, 0)) << b.w << "x" << b.h << "x" << b.bpp;
        // A refused request leaves the document as constructed: no engine object, an empty chain
        // and no history step.
        EXPECT_EQ(doc.m_pImage, nullptr);
        EXPECT_EQ(doc.m_nHeadLayer, -1);
        EXPECT_EQ(doc.m_nUndoPos, -1);
    }
}

// Calls CreateBlankImage directly, without OnNewDocument, so the opening step found in the history
// is recorded by the creation itself.
TEST(NewPicture, OneByOneTransparent) {
    FakeHost host;
    CDornDoc doc(&host);
    ASSERT_TRUE(doc.CreateBlankImage(1, 1, 24, 1));
    const LayerRecord& r = doc.m_Layers.rec[0];
    EXPECT_EQ(r.nKind, kLayerImage);
    EXPECT_EQ(r.pTrans[0], 0);
    EXPECT_EQ(r.pBits[0], 0xFF);
    EXPECT_EQ(r.pBits[1], 0xFF);
    EXPECT_EQ(r.pBits[2], 0xFF);
    EXPECT_EQ(doc.m_nUndoPos, 0);
    EXPECT_EQ(RecordName(doc, 0), "Opening....");
}

// ---- finishing an open ----------------------------------------------------------------------------------

TEST(FinishOpen, OnlyARasterHeadBecomesTheBaseImage) {
    // Only the raster kind is rewritten; the other kinds must come through unchanged, although
    // FinishOpen succeeds for all of them.
    const struct {
        std::uint8_t kind, expected;
    } cases[] = {{kLayerRaster, kLayerImage},
                 {kLayerImage, kLayerImage},
                 {kLayerText, kLayerText},
                 {kLayerMeasure, kLayerMeasure},
                 {kLayerFloating, kLayerFloating}};
    for (const auto& c : cases) {
        DocFixture f(4, 3, 2);
        ASSERT_TRUE(f.d().DeleteLayer(0, false));  // slot 1 is now the head
        f.rec(1).nKind = c.kind;
        EXPECT_EQ(f.d().FinishOpen(1), 1);
        EXPECT_EQ(f.rec(1).nKind, c.expected) << int(c.kind);
    }
}

TEST(FinishOpen, RefusesAHeadOutsideTheChain) {
    DocFixture f(4, 3, 1);
    // Moves the history to position 1, so a refused call that still restarted it at the opening
    // step would show as 0.
    f.d().PushUndo("step", kUndoPixels, -1);
    EXPECT_EQ(f.d().FinishOpen(5), 0);
    EXPECT_EQ(f.d().FinishOpen(-1), 0);
    EXPECT_EQ(f.d().FinishOpen(40), 0);
    EXPECT_EQ(f.d().m_nUndoPos, 1);
}

// Numbers come from one counter shared with the documents themselves. Each is greater than the one
// before, starting above 0, so 1200 draws must end at 1200 or more.
TEST(DocumentNumbers, NeverRepeatAndHaveNoCeiling) {
    std::set<int> seen;
    int last = 0;
    for (int i = 0; i < 1200; ++i) {
        const int n = NextDocumentNumber();
        EXPECT_GT(n, last);
        EXPECT_TRUE(seen.insert(n).second);
        last = n;
    }
    EXPECT_GT(last, 999);
    DocFixture a(2, 2), b(2, 2);
    // Construction takes exactly one number, and a is built before b, so their numbers are
    // adjacent.
    EXPECT_EQ(b.d().m_Layers.nDocNo, a.d().m_Layers.nDocNo + 1);
}

// ---- construction and destruction ---------------------------------------------------------------------

TEST(DocumentLifeCycle, ConstructionResetsToolAndState) {
    FakeHost host;
    // A tool is set beforehand so that the constructor's reset to -1 can be seen.
    host.values.m_nCurTool = 1352;
    CDornDoc doc(&host);
    EXPECT_EQ(host.Count("SelectTool -1"), 1);
    EXPECT_EQ(host.values.m_nCurTool, -1);
    EXPECT_EQ(doc.m_ToolState[0], -1);
    EXPECT_EQ(doc.m_ToolState[20], -1);
    EXPECT_EQ(doc.m_ToolState[21], -1);
    EXPECT_EQ(doc.m_ToolState[25], 0);
    EXPECT_EQ(doc.m_ToolState[2], 0);
    EXPECT_EQ(doc.m_bPolyClosed, 1);
    EXPECT_EQ(doc.m_nCurLayer, -1);
    EXPECT_EQ(doc.m_nHeadLayer, -1);
    EXPECT_EQ(doc.m_nUndoPos, -1);
    EXPECT_EQ(doc.m_fZoom, 1.0f);
    EXPECT_EQ(doc.m_bOutlineReady, 1);
    EXPECT_EQ(doc.m_rcView.bottom, -1);
    EXPECT_EQ(doc.m_nRenderStart, -1);
    EXPECT_EQ(doc.m_Layers.nSelW, -1);
    EXPECT_EQ(doc.m_SnapA.rec[0].pBits, nullptr);
}

// Fills the document with layers, a preview snapshot and work buffers, then removes the engine
// object: the destructor has to release the rest without going through m_pImage.
TEST(DocumentLifeCycle, DestructionFreesEverythingWithoutAnImageAndLeavesStreamsOpen) {
    // LeakSanitizer checks that nothing is left behind here.
    FakeHost host;
    auto doc = std::make_unique<CDornDoc>(&host);
    ASSERT_TRUE(doc->CreateBlankImage(6, 4, 24, 0));
    ASSERT_TRUE(doc->AddLayer(0));
    doc->StorePreviewSnapshot(1);
    // The document takes ownership of both buffers; 24 floats are one for each pixel of the 6 x 4
    // picture.
    doc->m_pfWork = new float[24];
    doc->m_pComposite = AllocLayerBuffer(96);
    delete doc->m_pImage;  // as after a failed open
    // The pointer must be cleared after the delete, or the destructor would delete the same object
    // again.
    doc->m_pImage = nullptr;
    host.Clear();
    doc.reset();
    EXPECT_EQ(host.Count("HideLayerRows"), 1);
    // fcntl returns -1 for a closed descriptor, so these lines show that standard input, output
    // and error survive the destruction.
    EXPECT_NE(fcntl(0, F_GETFD), -1);
    EXPECT_NE(fcntl(1, F_GETFD), -1);
    EXPECT_NE(fcntl(2, F_GETFD), -1);
    EXPECT_GE(std::fputs("", stdout), 0);
}

// ---- the command path and command states --------------------------------------------------------------

TEST(CommandPath, RunsOnTheWorkImageStoresAndPushes) {
    DocFixture f(4, 2, 1);
    // Touches only the work image, never the layer, so the layer bytes checked below can only have
    // come from the store that follows a successful operation.
    auto invert = [](Plaxon&, LayerTable& t, int layer) {
        for (int i = 0; i < t.nWorkSize; ++i) t.pWorkBits[i] = static_cast<std::uint8_t>(~t.pWorkBits[i]);
        t.pWorkTrans[0] = 7;
        return layer == 0;
    };
    // Without a layer argument the command runs on the current layer, here slot 0, and the id
    // becomes the current tool.
    ASSERT_TRUE(f.d().RunLayerCommand(1442, invert, "반전"));
    EXPECT_EQ(f.host.values.m_nCurTool, 1442);
    EXPECT_EQ(f.rec(0).pBits[0], 0x00);
    EXPECT_EQ(f.rec(0).pTrans[0], 7);
    // Only the current layer changed: the view may keep the layers around it.
    EXPECT_EQ(f.host.Count("UpdateAllViews 1026"), 1);
    EXPECT_EQ(f.host.Count("InvalidateView"), 0);
    ASSERT_EQ(f.d().m_nUndoPos, 1);
    EXPECT_EQ(RecordName(f.d(), 1), "반전");
    EXPECT_EQ(f.d().m_Undo[1].nLayer, 0);
    EXPECT_EQ(f.d().m_bDocModified, 1);
    EXPECT_EQ(f.d().m_bBusy, 0);
    // The push committed the result.
    EXPECT_EQ(f.d().m_SnapA.rec[0].pTrans[0], 7);

    // A failing operation changes nothing and pushes nothing.
    const std::vector<std::uint8_t> before = Bytes(f.rec(0).pBits, f.rec(0).nBitsSize);
    // Dirties the work image before failing, which shows that the result is not stored when the
    // operation returns false.
    auto failing = [](Plaxon&, LayerTable& t, int) {
        t.pWorkBits[0] = 1;
        return false;
    };
    EXPECT_FALSE(f.d().RunLayerCommand(-1, failing, "x"));
    EXPECT_EQ(Bytes(f.rec(0).pBits, f.rec(0).nBitsSize), before);
    EXPECT_EQ(f.d().m_nUndoPos, 1);
    // The busy flag has to be cleared on the failing path too.
    EXPECT_EQ(f.d().m_bBusy, 0);
    EXPECT_FALSE(f.d().RunLayerCommand(-1, invert, "x", kUndoPixels, 9));  // not a layer
}

// A true return means the document has settled the state itself, here by disabling the command;
// false leaves the state untouched and passes the question on.
TEST(CommandPath, CopyAndAutoColourNeedAnImage) {
    FakeHost host;
    CDornDoc doc(&host);
    for (int id : {kCmdEditCopy, kCmdAutoColor}) {
        CommandUi ui;
        EXPECT_TRUE(doc.OnUpdateCommand(id, ui));
        EXPECT_FALSE(ui.enabled);
    }
    ASSERT_TRUE(doc.CreateBlankImage(2, 2, 24, 0));
    for (int id : {kCmdEditCopy, kCmdAutoColor}) {
        CommandUi ui;
        EXPECT_FALSE(doc.OnUpdateCommand(id, ui));  // left to the next handler
        EXPECT_TRUE(ui.enabled);
    }
    CommandUi other;
    // An id outside these two is passed on whether or not there is an image.
    EXPECT_FALSE(doc.OnUpdateCommand(1552, other));
}

}  // namespace
