// Layer creation, insertion, deletion, selection and the chain lookups of the document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/document/doc_fixture.h"

namespace {

// These texts are compared byte for byte with what the host receives, so a change of wording in
// the document has to be made here too.
const char* const kTooMany = "레이어수 과다... 기존 레이어의 병합 혹은 제거하신 후에 다시 시도.";
const char* const kOnlyOne = "레이어가 1개 밖에 없습니다";
const char* const kTextMsg = "현재는 [Text:글] 레이어. \n\r레이어창에서 다른 레이어 선택";

// ---- the chain after every operation -----------------------------------------------------------------

enum class Op { Add, Delete, Select };
struct Step {
    Op op;
    int arg;  // Add: after (-2 = current), Delete: layer, Select: layer
    // Selecting returns no result, so `ok` stays true for Select steps even when the selection is
    // ignored; `current` shows the outcome.
    bool ok;
    std::vector<int> chain;
    int current;
};

// The steps build on each other: each one starts from the chain the previous one left, so a step
// put in the middle changes the expectations of all that follow. For example, once 0 and 3 are
// deleted, the next add takes slot 0, the lowest free one, although it is linked above layer 2.
TEST(LayerChain, InvariantsHoldAfterEveryOperation) {
    const std::vector<Step> steps = {
        {Op::Add, 0, true, {0, 1}, 1},       {Op::Add, 0, true, {0, 2, 1}, 2},  // directly above `after`
        {Op::Add, 1, true, {0, 2, 1, 3}, 3},                                    // above the top
        {Op::Delete, 0, true, {2, 1, 3}, 2},  // the head: the layer above becomes head and current
        {Op::Delete, 3, true, {2, 1}, 1},     // the top: the layer below becomes current
        {Op::Add, 2, true, {2, 0, 1}, 0},     // lowest free slot
        {Op::Delete, 0, true, {2, 1}, 1},     // middle: next becomes current
        {Op::Delete, 0, false, {2, 1}, 1},    // a free slot with stale links
        {Op::Add, 3, false, {2, 1}, 1},       // after a free slot
        {Op::Add, 40, false, {2, 1}, 1},      // after an invalid slot
        {Op::Delete, -1, false, {2, 1}, 1},  {Op::Delete, 40, false, {2, 1}, 1},
        {Op::Select, 2, true, {2, 1}, 2},    {Op::Select, 5, true, {2, 1}, 2},  // not a layer: nothing
        {Op::Delete, 1, true, {2}, 2},       {Op::Delete, 2, false, {2}, 2},    // the only layer
        {Op::Add, -2, true, {2, 0}, 0},
    };
    DocFixture f;
    ExpectChainInvariants(f.d());
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Step& s = steps[k];
        SCOPED_TRACE("step " + std::to_string(k));
        bool ok = true;
        switch (s.op) {
            case Op::Add:
                ok = f.d().AddLayer(s.arg == -2 ? f.d().m_nCurLayer : s.arg);
                break;
            case Op::Delete:
                ok = f.d().DeleteLayer(s.arg, false);
                break;
            case Op::Select:
                f.d().SelectLayer(s.arg);
                break;
        }
        EXPECT_EQ(ok, s.ok);
        EXPECT_EQ(Chain(f.d()), s.chain);
        EXPECT_EQ(f.d().m_nCurLayer, s.current);
        ExpectChainInvariants(f.d());
        // The busy flag has to be down again after refused operations as well as after successful
        // ones.
        EXPECT_EQ(f.d().m_bBusy, 0);
    }
}

TEST(LayerChain, FullTableOfFortyThenOneMore) {
    DocFixture f;
    // The fixture starts with one layer, so 39 additions fill the table. Each new layer becomes
    // current and the next goes directly above it, which leaves the chain in slot order 0 to 39.
    for (int i = 1; i < kMaxLayers; ++i) {
        ASSERT_TRUE(f.d().AddLayer(f.d().m_nCurLayer)) << i;
        ExpectChainInvariants(f.d());
    }
    EXPECT_EQ(f.d().CountLayers(), 40);
    EXPECT_EQ(f.d().m_nCurLayer, 39);  // the 40th went into the last free slot
    // The refused addition must report once and leave the chain and the busy flag as they were.
    const std::vector<int> before = Chain(f.d());
    EXPECT_FALSE(f.d().AddLayer(f.d().m_nCurLayer));
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], kTooMany);
    EXPECT_EQ(Chain(f.d()), before);
    EXPECT_EQ(f.d().m_bBusy, 0);
    ExpectChainInvariants(f.d());

    // Delete all but one, from both ends and the middle, checking after each.
    const int order[] = {0, 39, 20, 1, 38};
    // In turn these are the head, the top, a middle layer, then the new head (1) and the new top
    // (38), so each kind of unlinking is met while the chain is still long.
    for (int layer : order) {
        ASSERT_TRUE(f.d().DeleteLayer(layer, false));
        ExpectChainInvariants(f.d());
    }
    // From the 35 layers left, the head is removed again and again, so the head index has to move
    // on correctly each time.
    while (f.d().CountLayers() > 1) {
        ASSERT_TRUE(f.d().DeleteLayer(f.d().m_nHeadLayer, false));
        ExpectChainInvariants(f.d());
    }
    // Cleared so that the single message counted below can only come from the refused deletion.
    f.host.Clear();
    EXPECT_FALSE(f.d().DeleteLayer(f.d().m_nHeadLayer, false));
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], kOnlyOne);
    ExpectChainInvariants(f.d());
}

TEST(LayerChain, DeletedSlotIsReusedDirectlyAboveTheCurrentLayer) {
    DocFixture f(8, 6, 6);  // slots 0..5 in order
    // Slot 3 is now the only gap below 6, and the chain reads 0, 1, 2, 4, 5. Adding above layer 1
    // must fill that gap and still link the slot after 1, which shows that slot number and chain
    // position are independent.
    ASSERT_TRUE(f.d().DeleteLayer(3, false));
    f.d().SelectLayer(1);
    ASSERT_TRUE(f.d().AddLayer(f.d().m_nCurLayer));
    EXPECT_EQ(f.d().m_nCurLayer, 3);
    EXPECT_EQ(Chain(f.d()), (std::vector<int>{0, 1, 3, 2, 4, 5}));
    EXPECT_EQ(NameOf(f.rec(3)), u"레이어 3");
    // The slot had a layer before, so these checks also require a reused record to come out with
    // the default fields.
    const LayerRecord& r = f.rec(3);
    EXPECT_EQ(r.nTransparency, 0);
    EXPECT_EQ(r.bVisible, 1);
    EXPECT_EQ(r.nKind, kLayerRaster);
    EXPECT_EQ(r.nLineSpacing10, 10);
    EXPECT_EQ(r.nWidthRatio, 100);
    // A new layer is white and fully transparent.
    for (int i = 0; i < r.nBitsSize; ++i) ASSERT_EQ(r.pBits[i], 0xFF);
    for (int i = 0; i < r.nPlaneSize; ++i) ASSERT_EQ(r.pTrans[i], 0);
    ExpectChainInvariants(f.d());
}

TEST(LayerChain, InsertRefusesBadArgumentsAndUnlinksWhenCreationFails) {
    DocFixture f(8, 6, 3);
    const std::vector<int> before = Chain(f.d());
    // The second argument is the slot, the third the layer below and the fourth the layer above,
    // with -1 for no neighbour. The two neighbours must be in use and directly linked, otherwise
    // the layers between them would be lost.
    EXPECT_FALSE(f.d().InsertLayer(0, 1, 0, 2));    // slot in use
    EXPECT_FALSE(f.d().InsertLayer(0, 5, 0, 2));    // 0 and 2 are not adjacent
    EXPECT_FALSE(f.d().InsertLayer(0, 5, -1, -1));  // would drop the chain
    EXPECT_FALSE(f.d().InsertLayer(0, 5, 7, -1));   // prev is free
    EXPECT_FALSE(f.d().InsertLayer(0, 40, 0, 1));
    EXPECT_EQ(Chain(f.d()), before);

    // Creation fails on a canvas without a size: the slot must not stay linked.
    const int savedW = f.d().m_Layers.nWidth;
    // A zero width lets the arguments pass but makes the creation itself fail, which is the case
    // where a link could be left behind. The width is put back before the chain is checked.
    f.d().m_Layers.nWidth = 0;
    EXPECT_FALSE(f.d().InsertLayer(0, -1, -1, -1));
    EXPECT_FALSE(f.d().InsertLayer(0, 5, 0, 1));
    f.d().m_Layers.nWidth = savedW;
    EXPECT_EQ(Chain(f.d()), before);
    // Slot 5 is the one named above, and slot 3 is the lowest free one in a chain of 0 to 2;
    // neither may stay marked as used.
    EXPECT_EQ(f.rec(5).bUsed, 0);
    EXPECT_EQ(f.rec(3).bUsed, 0);
    ExpectChainInvariants(f.d());

    // Re-insertion into a given free slot between adjacent neighbours, and as the new head.
    EXPECT_TRUE(f.d().InsertLayer(0, 5, 0, 1));
    // No layer below and the present head above makes slot 7 the new head; any other neighbour
    // next to -1 would not be adjacent.
    EXPECT_TRUE(f.d().InsertLayer(0, 7, -1, 0));
    EXPECT_EQ(Chain(f.d()), (std::vector<int>{7, 0, 5, 1, 2}));
    EXPECT_EQ(f.d().m_nHeadLayer, 7);
    ExpectChainInvariants(f.d());
}

TEST(LayerChain, DeletingTheCurrentLayerNeverLeavesAFreeSlotCurrent) {
    DocFixture f(8, 6, 3);  // 0, 1, 2
    // The deletion of layer 1 would normally hand over to layer 2 above it. As a text layer cannot
    // be selected while a selection is active, that choice is refused, and without the second
    // choice the freed slot 1 would stay current.
    f.rec(2).nKind = kLayerText;
    f.d().SelectLayer(1);
    f.d().m_bSelection = 1;
    // Emptied here so that the first recorded call belongs to the deletion.
    f.host.Clear();
    ASSERT_TRUE(f.d().DeleteLayer(1, false));
    // The text layer above was refused; the layer below is taken instead.
    EXPECT_EQ(f.d().m_nCurLayer, 0);
    ExpectChainInvariants(f.d());
    // The outline timer is stopped around the change and runs again at 400 ms afterwards.
    EXPECT_EQ(f.host.calls.front(), "StopOutlineTimer");
    EXPECT_EQ(f.host.Count("StartOutlineTimer 400"), 1);
    // Counting the start is not enough: a stop after it would leave the outline standing still, so
    // the last timer call of all has to be the start.
    std::string lastTimer;
    for (const std::string& c : f.host.calls)
        if (c.find("OutlineTimer") != std::string::npos) lastTimer = c;
    EXPECT_EQ(lastTimer, "StartOutlineTimer 400");
}

TEST(LayerChain, SelectingATextLayerDuringASelectionIsRefused) {
    DocFixture f(8, 6, 2);
    f.rec(1).nKind = kLayerText;
    f.d().SelectLayer(0);
    f.d().m_bSelection = 1;
    f.host.Clear();
    // The call returns nothing; a refusal shows only in the unchanged current layer and in the
    // message. The second half repeats it with the selection off, which is the only difference.
    f.d().SelectLayer(1);
    EXPECT_EQ(f.d().m_nCurLayer, 0);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], kTextMsg);

    f.d().m_bSelection = 0;
    f.host.Clear();
    f.d().SelectLayer(1);
    EXPECT_EQ(f.d().m_nCurLayer, 1);
    EXPECT_EQ(f.host.Count("RefreshPanel"), 1);
    EXPECT_EQ(f.host.Count("ShowCurrentLayerNumber 0 1"), 1);
}

TEST(LayerChain, SelectWithoutActiveWindowOnlyChangesTheCurrentLayer) {
    DocFixture f(8, 6, 2);
    // The current layer is document state and changes regardless; only the display of its number
    // depends on an active window.
    f.host.active = false;
    f.d().SelectLayer(0);
    EXPECT_EQ(f.d().m_nCurLayer, 0);
    EXPECT_EQ(f.host.Count("ShowCurrentLayerNumber"), 0);
}

TEST(LayerChain, CommandsPushTheirHistorySteps) {
    DocFixture f(8, 6, 2);
    // Position 0 is the starting state, so the two commands below fill records 1 and 2.
    ASSERT_EQ(f.d().m_nUndoPos, 0);
    f.d().OnAddLayer();
    f.d().OnDeleteLayer();
    ASSERT_EQ(f.d().m_nUndoPos, 2);
    EXPECT_EQ(RecordName(f.d(), 1), "레이어추가");
    EXPECT_EQ(f.d().m_Undo[1].nAction, kUndoLayerAdded);
    EXPECT_EQ(RecordName(f.d(), 2), "레이어삭제");
    EXPECT_EQ(f.d().m_Undo[2].nAction, kUndoLayerDeleted);
    // The added layer took slot 2 and became current, so it is also the one the delete command
    // removed.
    EXPECT_EQ(f.d().m_Undo[2].nLayer, 2);
    ExpectChainInvariants(f.d());

    // While a moved floating selection exists the deletion is not pushed and the selection stays.
    f.d().m_bSelMoved = 1;
    ASSERT_TRUE(f.d().DeleteLayer(1, true));
    // The layer goes but the position stays at 2, so a successful deletion does not by itself mean
    // that a step was pushed.
    EXPECT_EQ(f.d().m_nUndoPos, 2);
    EXPECT_EQ(f.d().m_bSelection, 1);
}

// ---- creation -----------------------------------------------------------------------------------------

struct GeometryCase {
    // The first row holds what is asked for, the second what must result. Width and height are
    // each the larger of layer and canvas: 103 x 9 on 100 x 10 gives 103 x 10. Rows are padded to
    // four bytes, so 103 pixels at 24 bits take 309 bytes and become 312, while text layers have
    // no padding and 7 pixels take 7 bytes.
    int bpp, kind, width, height, canvasW, canvasH, centre;
    int expW, expH, expRow, expBits, expX, expY;
};

TEST(CreateLayer, GeometryFollowsTheLargerSizeAndTheDepth) {
    const GeometryCase cases[] = {
        {24, 0, 50, 40, 640, 480, 0, 640, 480, 1920, 1920 * 480, 0, 0},
        {24, 0, 7, 3, 5, 2, 0, 7, 3, 24, 72, 0, 0},
        {8, 0, 7, 3, 5, 2, 0, 7, 3, 8, 24, 0, 0},
        {4, 0, 9, 2, 9, 2, 0, 9, 2, 8, 16, 0, 0},
        {1, 0, 33, 2, 33, 2, 0, 33, 2, 8, 16, 0, 0},
        {24, 2, 7, 3, 5, 2, 0, 7, 3, 7, 21, 0, 0},  // text: one byte per pixel
        {8, 2, 10, 4, 10, 4, 0, 10, 4, 10, 40, 0, 0},
        {24, 0, 103, 9, 100, 10, 1, 103, 10, 312, 3120, -1, 0},  // (100 - 103) / 2 truncates to -1
        {24, 0, 101, 13, 100, 10, 1, 101, 13, 304, 304 * 13, 0, -1},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + " bpp kind " + std::to_string(c.kind) + " " +
                     std::to_string(c.width));
        FakeHost host;
        CDornDoc doc(&host);
        CDornDoc::NewLayerParams p;
        p.bpp = c.bpp;
        // An indexed depth gets its full palette, 256 entries at 8 bits and 2 at 1 bit; true
        // colour gets none.
        p.palColors = c.bpp <= 8 ? 1 << c.bpp : 0;
        p.paletteMode = 1;
        // The slot is not linked into any chain. Creation only fills the record and its buffers,
        // and linking is a separate matter.
        p.slot = 4;
        // This position holds only for layers that are not centred; centring replaces it with half
        // the difference between canvas and layer.
        p.x = 3;
        p.y = 2;
        p.width = c.width;
        p.height = c.height;
        p.canvasWidth = c.canvasW;
        p.canvasHeight = c.canvasH;
        p.kind = static_cast<std::uint8_t>(c.kind);
        p.centre = static_cast<std::uint8_t>(c.centre);
        p.alphaFill = 77;
        ASSERT_TRUE(doc.CreateLayer(p));
        const LayerRecord& r = doc.m_Layers.rec[4];
        EXPECT_EQ(r.nWidth, c.expW);
        EXPECT_EQ(r.nHeight, c.expH);
        EXPECT_EQ(r.nRowSize, c.expRow);
        EXPECT_EQ(r.nBitsSize, c.expBits);
        EXPECT_EQ(r.nPlaneSize, c.expW * c.expH);
        EXPECT_EQ(r.x, c.centre ? c.expX : 3);
        EXPECT_EQ(r.y, c.centre ? c.expY : 2);
        EXPECT_EQ(doc.m_Layers.nWidth, c.canvasW);
        EXPECT_EQ(doc.m_Layers.nHeight, c.canvasH);
        // The table's own sizes follow the canvas, while the work image and the selection mask
        // follow the layer, which may be larger.
        EXPECT_EQ(doc.m_Layers.nDataSize, DibRowBytes(c.bpp, c.canvasW) * c.canvasH);
        EXPECT_EQ(doc.m_Layers.nPlaneSize, c.canvasW * c.canvasH);
        EXPECT_EQ(doc.m_Layers.nWorkSize, r.nBitsSize);
        EXPECT_EQ(doc.m_nWorkPlaneSize, r.nPlaneSize);
        EXPECT_EQ(doc.m_Layers.nSelW, r.nWidth);
        EXPECT_EQ(doc.m_Layers.nSelH, r.nHeight);
        // Looking at the last byte shows that the fill reaches the end of the buffer.
        EXPECT_EQ(r.pTrans[r.nPlaneSize - 1], 77);
        EXPECT_EQ(r.pShadow[0], 0);
        EXPECT_EQ(r.pBits[r.nBitsSize - 1], 0xFF);
        EXPECT_EQ(r.pText, nullptr);
        EXPECT_EQ(r.bUsed, 0);  // creation never touches the use flag
        EXPECT_EQ(doc.m_Layers.pPalette != nullptr, c.bpp <= 8);
    }
}

TEST(CreateLayer, RefusesBadOrOverflowingSizesAndChangesNothing) {
    DocFixture f(8, 6, 2);
    // The copy keeps the address of the pixel buffer, not its bytes, so the bytes are copied
    // separately. Together they show that the buffer was neither replaced nor overwritten.
    const LayerRecord before = f.rec(1);
    const std::vector<std::uint8_t> pixels = Bytes(before.pBits, before.nBitsSize);
    struct Bad {
        int bpp, width, height, canvasW, canvasH, slot;
    };
    // The large sizes are chosen for 32-bit arithmetic. At 24 bits, 65500 x 21858 needs 196500 *
    // 21858 = 4295097000 bytes, which wraps to the harmless-looking 129704, and 30000 x 30000
    // needs 2700000000, which would turn negative. The last entry puts the same excess into the
    // canvas instead of the layer.
    const Bad bad[] = {
        {24, 0, 6, 8, 6, 1},         {24, 8, -1, 8, 6, 1},        {24, -1, 6, 8, 6, 1},
        {24, 8, 6, 8, 6, 40},        {24, 8, 6, 8, 6, -1},        {16, 8, 6, 8, 6, 1},
        {2, 8, 6, 8, 6, 1},          {24, 8, 6, 0, 6, 1},         {24, 65500, 21858, 8, 6, 1},
        {24, 30000, 30000, 8, 6, 1}, {32, 50000, 20000, 8, 6, 1}, {24, 8, 6, 65500, 21858, 1},
    };
    for (const Bad& b : bad) {
        CDornDoc::NewLayerParams p;
        p.bpp = b.bpp;
        p.slot = b.slot;
        p.width = b.width;
        p.height = b.height;
        p.canvasWidth = b.canvasW;
        p.canvasHeight = b.canvasH;
        EXPECT_FALSE(f.d().CreateLayer(p)) << b.bpp << " " << b.width << "x" << b.height;
    }
    EXPECT_EQ(f.rec(1).pBits, before.pBits);
    EXPECT_EQ(f.rec(1).nBitsSize, before.nBitsSize);
    EXPECT_EQ(Bytes(f.rec(1).pBits, f.rec(1).nBitsSize), pixels);
    EXPECT_EQ(f.d().m_Layers.nWidth, 8);
    EXPECT_EQ(f.d().m_Layers.nHeight, 6);
    ExpectChainInvariants(f.d());
}

TEST(CreateLayer, PaletteModes) {
    FakeHost host;
    CDornDoc doc(&host);
    doc.m_pImage = new Plaxon(4, 2, 8, 1);
    // Three different values in an entry other than the first reveal swapped channels or a shifted
    // index.
    doc.m_pImage->SetPaletteColor(7, 10, 20, 30);
    CDornDoc::NewLayerParams p;
    p.bpp = 8;
    p.palColors = 256;
    p.paletteMode = 0;  // copy the engine image's palette
    p.slot = 0;
    p.width = 4;
    p.height = 2;
    ASSERT_TRUE(doc.CreateLayer(p));
    ASSERT_NE(doc.m_Layers.pPalette, nullptr);
    EXPECT_EQ(doc.m_Layers.pPalette[7].rgbRed, 10);
    EXPECT_EQ(doc.m_Layers.pPalette[7].rgbBlue, 30);
    // The address is remembered because equal colours alone would not tell a kept palette from a
    // copied one.
    RGBQUAD* kept = doc.m_Layers.pPalette;
    p.paletteMode = 2;  // keep
    ASSERT_TRUE(doc.CreateLayer(p));
    EXPECT_EQ(doc.m_Layers.pPalette, kept);
    p.bpp = 24;
    // The mode still says keep, but a depth without a palette overrides it and the old table has
    // to go.
    p.palColors = 0;  // true colour: no palette
    ASSERT_TRUE(doc.CreateLayer(p));
    EXPECT_EQ(doc.m_Layers.pPalette, nullptr);
}

TEST(CreateLayer, KeepsWorkBuffersWhenAsked) {
    DocFixture f(8, 6, 1);
    std::uint8_t* work = f.d().m_Layers.pWorkBits;
    // The new layer has the size of the old one, so the work buffer still fits and must stay at
    // the same address.
    f.d().m_bKeepWorkBuf = 1;
    ASSERT_TRUE(f.d().NewBlankLayer(u"", 3, 0));
    EXPECT_EQ(f.d().m_Layers.pWorkBits, work);
    // A selection in progress keeps its mask unless the caller resets it.
    std::uint8_t* mask = f.d().m_Layers.pSelMask;
    // An active selection protects its mask in the same way, since making it again would lose what
    // the user selected.
    f.d().m_bSelection = 1;
    ASSERT_TRUE(f.d().NewBlankLayer(u"", 3, 0));
    EXPECT_EQ(f.d().m_Layers.pSelMask, mask);
}

// ---- other layer operations ------------------------------------------------------------------------

TEST(LayerOps, MeasureLayerAndAlphaFill) {
    DocFixture f(8, 6, 1);
    f.d().AddMeasureLayer();
    const int m = f.d().m_nCurLayer;
    ASSERT_EQ(m, 1);
    const LayerRecord& r = f.rec(m);
    EXPECT_EQ(r.nKind, kLayerMeasure);
    EXPECT_EQ(r.bVisible, 1);
    // 48 is one byte for each pixel of the 8 x 6 layer.
    EXPECT_EQ(Bytes(r.pTrans, r.nPlaneSize), std::vector<std::uint8_t>(48, 0));
    EXPECT_EQ(Bytes(r.pBits, r.nBitsSize), std::vector<std::uint8_t>(r.nBitsSize, 0xFF));
    EXPECT_EQ(Bytes(f.d().m_Layers.pVecTouched, 48), std::vector<std::uint8_t>(48, 0));
    EXPECT_EQ(Bytes(f.d().m_Layers.pVecCount, 48), std::vector<std::uint8_t>(48, 0));
    EXPECT_NE(f.d().m_SnapA.rec[m].pBits, nullptr);  // committed
    EXPECT_EQ(f.d().FindMeasureLayer(), m);

    // Hidden first, so that the check below proves the fill also makes the layer visible.
    f.rec(0).bVisible = 0;
    f.d().FillLayerAlpha(0, 9);
    EXPECT_EQ(f.rec(0).bVisible, 1);
    EXPECT_EQ(Bytes(f.rec(0).pTrans, 48), std::vector<std::uint8_t>(48, 9));
}

TEST(LayerOps, FillImageColorAtEveryDepth) {
    const COLORREF c = RGB(200, 100, 50);
    {
        Plaxon* img = new Plaxon(3, 2, 24, 0);
        CDornDoc doc;
        doc.m_pImage = img;
        doc.FillImageColor(c);
        // RGB takes red first and MakeQuad blue first, hence the reversed numbers below. A row of
        // three pixels uses bytes 0 to 8 and is padded to 12, so byte 9 is the first padding byte.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(img->GetPixelColor(x, y), MakeQuad(50, 100, 200));
        // Row padding is not touched.
        EXPECT_EQ(img->pImageBits[9], 0xFF);
    }
    {
        Plaxon* img = new Plaxon(5, 3, 8, 0);
        img->MakeGreyPalette();
        CDornDoc doc;
        doc.m_pImage = img;
        // For the grey 117 the squared distance is 83² + 17² + 67² = 11667, for 116 it is 11668,
        // so 117 wins. A brightness weighting of the channels would land on a lighter grey.
        doc.FillImageColor(c);
        // The image's nearest palette entry (squared distance): the grey nearest the mean, 117.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(img->GetPixelIndex(x, y), 117);
    }
}

TEST(LayerOps, BaseLayerNeedsABitmap) {
    FakeHost host;
    CDornDoc doc(&host);
    // This image has no bitmap. Opening it must drop the image, report once and leave both the
    // head and slot 0 unset.
    doc.m_pImage = new Plaxon(0);
    EXPECT_EQ(doc.OpenRasterAsBackground(u"/tmp/a.bmp"), 0);
    EXPECT_EQ(doc.m_pImage, nullptr);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "해당파일이 존재하지 않습니다.");
    EXPECT_EQ(doc.m_nHeadLayer, -1);
    EXPECT_EQ(doc.m_Layers.rec[0].bUsed, 0);
}

TEST(LayerOps, BaseLayerFromAnImage) {
    FakeHost host;
    CDornDoc doc(&host);
    doc.m_pImage = new Plaxon(3, 2, 24, kFormatJpeg);
    doc.m_pImage->SetPixelBlock(1, 0, MakeQuad(1, 2, 3), 1);
    ASSERT_EQ(doc.OpenRasterAsBackground(u"/pictures/photo.jpg"), 1);
    const LayerRecord& r = doc.m_Layers.rec[0];
    EXPECT_EQ(NameOf(r), u"배경영상");
    EXPECT_EQ(std::u16string(doc.m_szFileName), u"/pictures/photo.jpg");
    EXPECT_EQ(std::u16string(doc.m_Layers.szName), u"/pictures/photo.jpg");
    EXPECT_EQ(r.nKind, kLayerImage);
    EXPECT_EQ(r.bPainted, 1);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(doc.m_Layers.nImageType, kFormatJpeg);
    // The pixel at x = 1 in row 0 starts at byte 3, and its channels are stored blue, green, red.
    EXPECT_EQ(r.pBits[3], 1);
    EXPECT_EQ(r.pBits[4], 2);
    EXPECT_EQ(r.pBits[5], 3);
    EXPECT_EQ(Bytes(r.pTrans, 6), std::vector<std::uint8_t>(6, 255));
    ExpectChainInvariants(doc);
}

// ---- lookups -----------------------------------------------------------------------------------------

TEST(LayerLookups, WalkTheChain) {
    FakeHost host;
    CDornDoc empty(&host);
    // The count is 1 even without a layer, so it cannot be used to detect an empty chain;
    // LastLayer gives -1 for that.
    EXPECT_EQ(empty.CountLayers(), 1);
    EXPECT_EQ(empty.LastLayer(), -1);
    EXPECT_EQ(empty.LayerAtPosition(0).slot, -1);

    DocFixture f(8, 6, 3);
    // Deleting and adding again puts the slots out of order, so a lookup that confused slot
    // numbers with chain positions would fail below.
    ASSERT_TRUE(f.d().DeleteLayer(1, false));
    ASSERT_TRUE(f.d().AddLayer(0));  // slot 1 again, now above 0: chain 0, 1, 2
    ASSERT_TRUE(f.d().AddLayer(0));  // slot 3: chain 0, 3, 1, 2
    EXPECT_EQ(Chain(f.d()), (std::vector<int>{0, 3, 1, 2}));
    EXPECT_EQ(f.d().LayerAfter(0, 0), 0);
    // Two steps up from 0 pass 3 and reach 1. Zero steps give the start itself, and running past
    // the top or starting outside the chain gives -1.
    EXPECT_EQ(f.d().LayerAfter(0, 2), 1);
    EXPECT_EQ(f.d().LayerAfter(0, 4), -1);
    EXPECT_EQ(f.d().LayerAfter(5, 0), -1);
    EXPECT_EQ(f.d().LayerAfter(-1, 0), -1);
    EXPECT_EQ(f.d().LastLayer(), 2);
    f.rec(2).bVisible = 0;
    EXPECT_EQ(f.d().LastVisibleLayer(), 1);
    EXPECT_EQ(f.d().LayerAtPosition(1).slot, 3);
    // `steps` counts the layers visited, the found one included: position 1 takes two. When the
    // position is too high it ends as the length of the whole chain, here 4.
    EXPECT_EQ(f.d().LayerAtPosition(1).steps, 2);
    EXPECT_EQ(f.d().LayerAtPosition(5).slot, -1);
    EXPECT_EQ(f.d().LayerAtPosition(5).steps, 4);
    EXPECT_EQ(f.d().LayerDistance(0, 1), 2);
    EXPECT_EQ(f.d().LayerDistance(1, 0), -1);  // not above
    EXPECT_EQ(f.d().LayerDistance(5, 0), -1);
    EXPECT_EQ(f.d().FindImageLayer(), 0);
    EXPECT_EQ(f.d().FindFloatingLayer(), -1);
    f.rec(1).nKind = kLayerFloating;
    EXPECT_EQ(f.d().FindFloatingLayer(), 1);
    // Ten characters and the terminator; without the terminator the rest of the old name would
    // stay attached.
    std::copy_n(u"[imgframe]", 11, f.rec(3).szName);
    EXPECT_EQ(f.d().FindPhotoFrameLayer(), -1);  // case-sensitive
    std::copy_n(u"[ImgFrame]", 11, f.rec(3).szName);
    EXPECT_EQ(f.d().FindPhotoFrameLayer(), 3);
    EXPECT_TRUE(f.d().IsLayerInChain(3));
    EXPECT_FALSE(f.d().IsLayerInChain(4));
    EXPECT_FALSE(CDornDoc::IsValidLayerIndex(40));
}

TEST(LayerLookups, StopOnACycle) {
    DocFixture f(8, 6, 3);
    f.rec(2).nNext = 0;  // a crafted chain that loops back to the head
    // Only an upper limit is asked for, because a loop has no true length; what matters is that
    // the walk ends.
    EXPECT_LE(f.d().CountLayers(), kMaxLayers);
    // Slot 7 is not on the loop, so a search for it can only finish by giving up after a bounded
    // number of steps.
    EXPECT_EQ(f.d().LayerDistance(0, 7), -1);
    EXPECT_FALSE(f.d().IsLayerInChain(7));
    EXPECT_EQ(f.d().LayerAfter(0, 1000), -1);
    EXPECT_EQ(f.d().FindMeasureLayer(), -1);
    EXPECT_EQ(f.d().LayerAtPosition(100).slot, -1);
    EXPECT_NE(f.d().LastLayer(), -1);
    // An index outside the table ends the chain like -1 does, so the three layers before it still
    // count.
    f.rec(2).nNext = 55;  // and one that leaves the table
    EXPECT_EQ(f.d().CountLayers(), 3);
    EXPECT_EQ(f.d().LastLayer(), 2);
    // The chain is closed properly again before the document is destroyed.
    f.rec(2).nNext = -1;
}

}  // namespace

namespace {

// A picture becomes the base layer as the rows say: the layer, created without a fill, ends with the
// picture's rows (padding included), the alpha asked for and an empty shadow, in every byte.
TEST(LayerOps, AnOpenedPictureFillsEveryByteOfItsLayer) {
    for (int background : {0, 1, 2}) {
        // The widths differ in padding: 1 pixel takes 3 bytes in a row of 4, 5 take 15 in a row of
        // 16, and 8 fill their 24 exactly.
        for (int width : {1, 5, 8}) {
            DocFixture f(width, 3, 1);
            CDornDoc& d = f.d();
            ASSERT_NE(d.m_pImage, nullptr);
            // Reopening over a layer full of other bytes: nothing of them may survive.
            LayerRecord& base = f.rec(0);
            std::memset(base.pBits, 0x3C, static_cast<std::size_t>(base.nBitsSize));
            std::memset(base.pShadow, 0x3C, static_cast<std::size_t>(base.nPlaneSize));
            ASSERT_TRUE(d.CreateBlankImage(width, 3, 24, background));
            const LayerRecord& r = f.rec(0);
            // Background 1 is the transparent one; the other two give an opaque layer.
            const std::uint8_t alpha = background == 1 ? 0 : 255;
            const std::int64_t rowBytes = DibRowBytes(24, width);
            ASSERT_EQ(r.nBitsSize, rowBytes * 3);
            // Comparing with the image's own bytes covers the padding too and needs no knowledge
            // of the background colours.
            EXPECT_EQ(Bytes(r.pBits, r.nBitsSize), Bytes(d.m_pImage->pImageBits, r.nBitsSize))
                << background << " " << width;
            EXPECT_EQ(Bytes(r.pTrans, r.nPlaneSize), std::vector<std::uint8_t>(3 * width, alpha));
            EXPECT_EQ(Bytes(r.pShadow, r.nPlaneSize), std::vector<std::uint8_t>(3 * width, 0));
        }
    }
}

}  // namespace

namespace {

// A creation leaves a cleared work image and a mask that selects everything, whether the buffers it
// finds already have the new sizes (cleared in place) or not (made again).
TEST(LayerOps, CreationClearsTheWorkImageAndTheMaskInEveryByte) {
    // Width 5 matches the fixture, so the buffers fit with 16 * 3 = 48 bytes and are cleared in
    // place. Width 9 needs 28 * 3 = 84 bytes and forces new ones.
    for (int width : {5, 9}) {
        DocFixture f(5, 3, 2);
        CDornDoc& d = f.d();
        LayerTable& t = d.m_Layers;
        ASSERT_NE(t.pWorkBits, nullptr);
        ASSERT_NE(t.pSelMask, nullptr);
        std::memset(t.pWorkBits, 0x3C, static_cast<std::size_t>(t.nWorkSize));
        std::memset(t.pWorkTrans, 0x3C, static_cast<std::size_t>(t.nSelW * t.nSelH));
        std::memset(t.pSelMask, 0x3C, static_cast<std::size_t>(t.nSelW * t.nSelH));
        CDornDoc::NewLayerParams p;
        p.bpp = 24;
        p.slot = d.m_nCurLayer;
        p.width = width;
        p.height = 3;
        // 7 is neither the cleared value nor the 0x3C filler, so it can only come from this fill.
        p.alphaFill = 7;
        ASSERT_TRUE(d.CreateLayer(p)) << width;
        const LayerRecord& r = t.rec[p.slot];
        // The sizes are asserted first because the reads below depend on them for their length.
        ASSERT_EQ(t.nWorkSize, r.nBitsSize);
        EXPECT_EQ(Bytes(t.pWorkBits, t.nWorkSize), std::vector<std::uint8_t>(r.nBitsSize, 0)) << width;
        EXPECT_EQ(Bytes(t.pWorkTrans, r.nPlaneSize), std::vector<std::uint8_t>(r.nPlaneSize, 0)) << width;
        ASSERT_EQ(t.nSelW * t.nSelH, r.nPlaneSize);
        // 1 means selected, so a new layer starts with no pixel masked out.
        EXPECT_EQ(Bytes(t.pSelMask, r.nPlaneSize), std::vector<std::uint8_t>(r.nPlaneSize, 1)) << width;
        EXPECT_EQ(Bytes(r.pBits, r.nBitsSize), std::vector<std::uint8_t>(r.nBitsSize, 0xFF)) << width;
        EXPECT_EQ(Bytes(r.pTrans, r.nPlaneSize), std::vector<std::uint8_t>(r.nPlaneSize, 7)) << width;
        EXPECT_EQ(Bytes(r.pShadow, r.nPlaneSize), std::vector<std::uint8_t>(r.nPlaneSize, 0)) << width;
    }
}

}  // namespace
