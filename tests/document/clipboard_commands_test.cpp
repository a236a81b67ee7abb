// Copy, cut and paste of layers through the clipboard, duplicating layers and documents, cropping into
// a new document and renaming.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/clipboard.h"
#include "platform/core/le_io.h"
#include "tests/document/doc_fixture.h"

namespace {

// Gives each test a clipboard of its own and takes it away again.
class ClipboardTest : public ::testing::Test {
  protected:
    // Handed to SetClipboard by address, so it has to outlive the test body; as a fixture member
    // it does. Tests read its content after a copy, or fill content and held by hand before a
    // paste.
    MemoryClipboard clipboard;
    Clipboard* previous = nullptr;
    void SetUp() override { previous = SetClipboard(&clipboard); }
    // Puts back the clipboard that SetUp replaced and drops the hooks. Some tests install lambdas
    // that capture their own locals by reference; left in place, these would dangle once the test
    // body has returned.
    void TearDown() override {
        SetClipboard(previous);
        CDornDoc::ClipboardHooks() = CDornDoc::ClipboardServices{};
    }
};

// A recognisable colour and alpha per pixel of a 24-bit layer.
std::uint8_t Px(int x, int y, int c) {
    // The cast keeps the low eight bits, so larger sums wrap: Px(7, 5, 2) is 140 + 35 + 100 + 1 =
    // 276, stored as 20. The checks call the same function and so wrap alike.
    return static_cast<std::uint8_t>(x * 20 + y * 7 + c * 50 + 1);
}
std::uint8_t Alpha(int x, int y) {
    // Alpha(7, 5) is 217 + 85 = 302, which leaves 46. Alpha(0, 0) is 0, so the pattern includes a
    // fully clear pixel whose colour has to survive a round trip as well.
    return static_cast<std::uint8_t>((x * 31 + y * 17) % 256);
}
// Needs a 24-bit layer. Colour rows step by nRowSize, which may include padding, while pTrans has
// one byte per pixel and rows exactly nWidth apart; mixing up the two strides would skew the
// pattern.
void PaintPattern(LayerRecord& r) {
    MarkLayerWritten(r);
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            for (int c = 0; c < 3; ++c) r.pBits[y * r.nRowSize + 3 * x + c] = Px(x, y, c);
            r.pTrans[y * r.nWidth + x] = Alpha(x, y);
        }
}

// Offset 24 of the bitmap header is the horizontal resolution. A copy made by the document carries
// a negative number there, -2 for a whole layer and -3 for a selection, where ForeignDib writes a
// positive one.
std::int32_t MarkerOf(const ClipboardBitmap& b) {
    return LeRecordReader(b.dib).I32(24);
}

// A packed bitmap as another program would put it: 24 or 8 bits, bottom-up (or top-down), resolution
// field 2835.
std::vector<std::uint8_t> ForeignDib(int w, int h, int bpp, bool topDown, std::uint8_t blue,
                                     std::uint8_t green, std::uint8_t red) {
    const int colours = bpp == 8 ? 256 : 0;
    // Rows of a packed bitmap are filled up to a multiple of four bytes: 6 pixels at 24 bits need
    // 18 bytes and are stored in 20.
    const int row = static_cast<int>(DibRowBytes(bpp, w));
    LeRecordWriter hdr(40);
    hdr.U32(0, 40);
    hdr.I32(4, w);
    // A negative height in the header means that the top row is stored first. Only the sign
    // changes; the image size below is still computed from the positive h.
    hdr.I32(8, topDown ? -h : h);
    hdr.U16(12, 1);
    hdr.U16(14, static_cast<std::uint16_t>(bpp));
    hdr.U32(20, static_cast<std::uint32_t>(row * h));
    hdr.I32(24, 2835);
    hdr.I32(28, 2835);
    hdr.U32(32, static_cast<std::uint32_t>(colours));
    std::vector<std::uint8_t> dib(hdr.Data().begin(), hdr.Data().end());
    // Just entry 7 gets the wanted colour, the others are black; the bytes go blue, green, red,
    // reserved. The pixels below all hold index 7, so a paste that ignored the palette would show
    // the wrong colour.
    for (int i = 0; i < colours; ++i) {
        const std::uint8_t e[4] = {static_cast<std::uint8_t>(i == 7 ? blue : 0),
                                   static_cast<std::uint8_t>(i == 7 ? green : 0),
                                   static_cast<std::uint8_t>(i == 7 ? red : 0), 0};
        dib.insert(dib.end(), e, e + 4);
    }
    for (int y = 0; y < h; ++y) {
        // Zero-filled so that the padding bytes have a known value. All rows are alike, so this
        // one loop serves both row orders.
        std::vector<std::uint8_t> r(static_cast<std::size_t>(row), 0);
        for (int x = 0; x < w; ++x) {
            if (bpp == 8) {
                r[x] = 7;
            } else {
                r[3 * x] = blue;
                r[3 * x + 1] = green;
                r[3 * x + 2] = red;
            }
        }
        dib.insert(dib.end(), r.begin(), r.end());
    }
    return dib;
}

std::string CurrentHistoryName(const CDornDoc& d) {
    return RecordName(d, d.m_nUndoPos);
}

// Selects the rectangle (x0, y0)-(x1, y1) of the current layer in the mask.
void SelectRect(CDornDoc& d, int x0, int y0, int x1, int y1) {
    // Both corners are included, so (2, 1)-(4, 3) marks 3 x 3 pixels. Nothing clips the rectangle:
    // it has to lie inside the layer. With x1 below x0 the loops mark nothing, yet m_bSelection is
    // still set, which gives a selection without pixels.
    LayerTable& t = d.m_Layers;
    const LayerRecord& r = t.rec[d.m_nCurLayer];
    std::memset(t.pSelMask, 0, static_cast<std::size_t>(r.nPlaneSize));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) t.pSelMask[y * r.nWidth + x] = 1;
    d.m_bSelection = 1;
}

// ---- copy and paste -----------------------------------------------------------------------------------

TEST_F(ClipboardTest, WholeLayerRoundTripKeepsEveryPixelAndAlpha) {
    DocFixture f(8, 6);
    CDornDoc& d = f.d();
    PaintPattern(f.rec(0));
    ASSERT_TRUE(d.CopyToClipboard());
    // A whole-layer copy has marker -2 and 32 bits a pixel, which leaves a byte for alpha beside
    // the colour; the separate mask stays empty.
    EXPECT_EQ(MarkerOf(clipboard.content), -2);
    EXPECT_EQ(LeRecordReader(clipboard.content.dib).U16(14), 32);
    EXPECT_TRUE(clipboard.content.mask.empty());
    EXPECT_EQ(d.m_bBusy, 0);

    const int before = d.m_nUndoPos;
    ASSERT_TRUE(d.PasteFromClipboard());
    EXPECT_EQ(d.m_bBusy, 0);
    const int top = d.LastLayer();
    // The fixture's single layer sits in slot 0, so another slot number shows that the paste added
    // a layer and did not write over its source.
    ASSERT_NE(top, 0);
    EXPECT_EQ(d.m_nCurLayer, top);
    const LayerRecord& r = f.rec(top);
    EXPECT_EQ(r.nKind, kLayerRaster);
    EXPECT_EQ(r.nWidth, 8);
    EXPECT_EQ(r.nHeight, 6);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(r.pBits[y * r.nRowSize + 3 * x + c], Px(x, y, c)) << x << "," << y;
            ASSERT_EQ(r.pTrans[y * 8 + x], Alpha(x, y)) << x << "," << y;
        }
    EXPECT_EQ(d.m_nUndoPos, before + 1);
    EXPECT_EQ(CurrentHistoryName(d), "복사물 붙이기");
    EXPECT_EQ(d.m_Undo[d.m_nUndoPos].nAction, kUndoLayerPasted);
    // The document's engine image (format, resolution) is not replaced by the pasted bitmap.
    EXPECT_EQ(d.m_pImage->Width(), 8);
    ExpectChainInvariants(d);
}

// The rectangle is chosen so that centring gives back its own corner: integer division makes (8 -
// 3) / 2 = 2 and (6 - 3) / 2 = 1. The same pattern functions can then check the result without an
// offset.
TEST_F(ClipboardTest, RectangleCopyPastesCentredWithTheSelectionAlpha) {
    DocFixture f(8, 6);
    CDornDoc& d = f.d();
    PaintPattern(f.rec(0));
    SelectRect(d, 2, 1, 4, 3);
    ASSERT_TRUE(d.CopyToClipboard());
    EXPECT_EQ(MarkerOf(clipboard.content), -3);
    EXPECT_EQ(clipboard.content.maskWidth, 3);
    EXPECT_EQ(clipboard.content.maskHeight, 3);
    // The mask width is also passed to the host's values, and copying a selection starts the
    // outline timer once.
    EXPECT_EQ(f.host.values.m_nClipMaskW, 3);
    EXPECT_EQ(f.host.Count("StartOutlineTimer 400"), 1);

    // With the selection off the paste takes the ordinary centred route; the floating tests
    // further down set m_bSelection together with m_bSelMoved.
    d.m_bSelection = 0;
    ASSERT_TRUE(d.PasteFromClipboard());
    const LayerRecord& r = f.rec(d.LastLayer());
    ASSERT_EQ(r.nWidth, 8);
    // Centred: ((8 - 3) / 2, (6 - 3) / 2).
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool in = x >= 2 && x <= 4 && y >= 1 && y <= 3;
            // The rectangle lands where it was taken from.
            ASSERT_EQ(r.pTrans[y * 8 + x], in ? Alpha(x, y) : 0) << x << "," << y;
            // Outside the rectangle only the alpha is checked, because at alpha 0 the stored
            // colour is not seen.
            if (!in) continue;
            for (int c = 0; c < 3; ++c) ASSERT_EQ(r.pBits[y * r.nRowSize + 3 * x + c], Px(x, y, c));
        }
    EXPECT_EQ(CurrentHistoryName(d), "복사물 붙이기");
}

// The base is made fully opaque, so whatever falls short of 255 in the copied mask comes from the
// edge spread of 2. The expected mask is built by calling BuildRectMask directly with the size 8 x
// 8, the corner (2, 2) and the same spread.
TEST_F(ClipboardTest, FeatheredSelectionAlphaTravelsWithTheCopy) {
    DocFixture f(12, 12);
    CDornDoc& d = f.d();
    std::memset(f.rec(0).pTrans, 255, static_cast<std::size_t>(f.rec(0).nPlaneSize));
    SelectRect(d, 2, 2, 9, 9);
    f.host.values.m_nEdgeSpread = 2;
    ASSERT_TRUE(d.CopyToClipboard());
    std::vector<std::uint8_t> expected(8 * 8);
    Plaxon::BuildRectMask(d.m_Layers, 0, expected.data(), 8, 8, 2, 2, 2);
    EXPECT_EQ(clipboard.content.mask, expected);
    EXPECT_NE(expected.front(), 255);  // the edge is soft
    d.m_bSelection = 0;
    ASSERT_TRUE(d.PasteFromClipboard());
    const LayerRecord& r = f.rec(d.LastLayer());
    // Columns 2 to 9 are 8 pixels, so centring on 12 gives (12 - 8) / 2 = 2, and mask cell (x, y)
    // has to turn up at (x + 2, y + 2).
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(r.pTrans[(y + 2) * 12 + x + 2], expected[y * 8 + x]);
}

// The two documents share the fixture's clipboard. Centring 8 pixels on a canvas of 4 would give a
// negative corner, but a whole-layer copy is placed at (0, 0) and keeps its size. The far corner
// pixel is read to show that nothing was cut off.
TEST_F(ClipboardTest, WholeLayerIntoASmallerCanvasKeepsItsSizeAtTheOrigin) {
    DocFixture a(8, 6);
    PaintPattern(a.rec(0));
    ASSERT_TRUE(a.d().CopyToClipboard());
    DocFixture b(4, 4);
    ASSERT_TRUE(b.d().PasteFromClipboard());
    const LayerRecord& r = b.rec(b.d().LastLayer());
    EXPECT_EQ(r.nWidth, 8);
    EXPECT_EQ(r.nHeight, 6);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.pTrans[5 * 8 + 7], Alpha(7, 5));
    EXPECT_EQ(r.pBits[5 * r.nRowSize + 3 * 7 + 2], Px(7, 5, 2));
}

// Bitmaps of other programs: opaque, centred on a canvas-sized layer, whatever their layout.
TEST_F(ClipboardTest, ForeignBitmapsArePastedOpaqueAndCentred) {
    // In the 8-bit case the colour has to come out of palette entry 7. A 4 x 2 bitmap on an 8 x 6
    // canvas starts at (2, 2) and covers x 2 to 5 and y 2 to 3.
    struct Case {
        int bpp;
        bool topDown;
    } cases[] = {{24, false}, {24, true}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        DocFixture f(8, 6);
        // Each round starts from an empty ClipboardBitmap, so nothing is carried over from the
        // round before. The held flag is set by hand because the content is assigned directly and
        // not by a copy.
        clipboard.content = ClipboardBitmap{};
        clipboard.content.dib = ForeignDib(4, 2, c.bpp, c.topDown, 10, 20, 30);
        clipboard.held = true;
        ASSERT_TRUE(f.d().PasteFromClipboard());
        const LayerRecord& r = f.rec(f.d().LastLayer());
        ASSERT_EQ(r.nWidth, 8);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool in = x >= 2 && x < 6 && y >= 2 && y < 4;
                ASSERT_EQ(r.pTrans[y * 8 + x], in ? 255 : 0) << x << "," << y;
                if (in) {
                    EXPECT_EQ(r.pBits[y * r.nRowSize + 3 * x], 10);
                    EXPECT_EQ(r.pBits[y * r.nRowSize + 3 * x + 2], 30);
                }
            }
    }
}

// Layer 0 is made current so that "above the current layer" differs from "on top of the chain":
// the new layer has to become the direct successor of layer 0.
TEST_F(ClipboardTest, FloatingPasteGoesAboveTheCurrentLayerAtThePastePointWithoutHistory) {
    DocFixture f(8, 6, 2);
    CDornDoc& d = f.d();
    d.SelectLayer(0);
    // A bitmap larger than the room left at the paste point: the part outside the layer is left out.
    clipboard.content.dib = ForeignDib(6, 5, 24, false, 1, 2, 3);
    clipboard.held = true;
    // Both flags together make the paste a floating one at m_ptPaste. From (5, 3) a 6 x 5 bitmap
    // would reach x 10 and y 7; the 8 x 6 layer keeps x 5 to 7 and y 3 to 5.
    d.m_bSelMoved = 1;
    d.m_bSelection = 1;
    d.m_ptPaste = PointI{5, 3};
    const int before = d.m_nUndoPos;
    ASSERT_TRUE(d.PasteFromClipboard());
    const int fl = d.m_nCurLayer;
    EXPECT_EQ(d.FindFloatingLayer(), fl);
    EXPECT_EQ(f.rec(fl).nKind, kLayerFloating);
    EXPECT_EQ(f.rec(fl).nLink, 0);
    EXPECT_EQ(f.rec(0).nNext, fl);
    // A floating paste is not an undo step yet; the next test shows the step being recorded with
    // the merge.
    EXPECT_EQ(d.m_nUndoPos, before);
    const LayerRecord& r = f.rec(fl);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(r.pTrans[y * 8 + x], x >= 5 && y >= 3 ? 255 : 0) << x << "," << y;
    // A second paste while the floating layer exists is an ordinary one.
    ASSERT_TRUE(d.PasteFromClipboard());
    EXPECT_EQ(f.rec(d.m_nCurLayer).nKind, kLayerRaster);
    EXPECT_EQ(CurrentHistoryName(d), "복사물 붙이기");
}

TEST_F(ClipboardTest, FloatingPasteIsDroppedIntoItsLayerAsOneStep) {
    DocFixture f(8, 6, 2);
    CDornDoc& d = f.d();
    const int target = d.LastLayer();
    clipboard.content.dib = ForeignDib(2, 2, 24, false, 40, 50, 60);
    clipboard.held = true;
    d.m_bSelMoved = 1;
    d.m_bSelection = 1;
    d.m_ptPaste = PointI{3, 1};
    const int before = d.m_nUndoPos;
    ASSERT_TRUE(d.PasteFromClipboard());
    ASSERT_EQ(d.FindFloatingLayer(), d.m_nCurLayer);
    // The merge takes two calls here: MergeFloatingLayer, then CarryOutPostOperation with
    // kPostMerge. The result is examined after the second one, and paste and merge together have
    // added one history step.
    d.MergeFloatingLayer();
    ASSERT_TRUE(d.CarryOutPostOperation(kPostMerge));
    EXPECT_EQ(d.FindFloatingLayer(), -1);
    EXPECT_EQ(Chain(d), (std::vector<int>{0, target}));
    EXPECT_EQ(d.m_nUndoPos, before + 1);
    EXPECT_EQ(CurrentHistoryName(d), "레이어병합");
    const LayerRecord& r = f.rec(target);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool in = x >= 3 && x < 5 && y >= 1 && y < 3;
            ASSERT_EQ(r.pTrans[y * 8 + x], in ? 255 : 0) << x << "," << y;
            if (in) {
                EXPECT_EQ(r.pBits[y * r.nRowSize + 3 * x + 2], 60);
            }
        }
    ExpectChainInvariants(d);
}

// The causes are set one at a time and taken back before the next, so a false result points to a
// single condition. m_bBusy has to be 0 after a failure too, not just after a success.
TEST_F(ClipboardTest, RefusalsLeaveTheDocumentAndClipboardAlone) {
    DocFixture f(8, 6, 2);
    CDornDoc& d = f.d();
    // A measurement layer is not copied.
    f.rec(d.m_nCurLayer).nKind = kLayerMeasure;
    EXPECT_FALSE(d.CopyToClipboard());
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], "벡터형식이 아닌 레이어만 복사할 수 있습니다.");
    EXPECT_FALSE(clipboard.held);
    f.rec(d.m_nCurLayer).nKind = kLayerRaster;

    // No active document, an empty selection, a clipboard that cannot be had.
    f.host.active = false;
    EXPECT_FALSE(d.CopyToClipboard());
    f.host.active = true;
    // With the end corner before the start corner the mask stays empty while m_bSelection is 1, so
    // the copy has to look at the mask and not at the flag alone.
    SelectRect(d, 0, 0, -1, -1);
    EXPECT_FALSE(d.CopyToClipboard());
    d.m_bSelection = 0;
    clipboard.refuse = true;
    EXPECT_FALSE(d.CopyToClipboard());
    EXPECT_EQ(d.m_bBusy, 0);

    // Paste with nothing there.
    const auto chain = Chain(d);
    EXPECT_FALSE(d.PasteFromClipboard());
    clipboard.refuse = false;
    EXPECT_FALSE(d.PasteFromClipboard());
    // A damaged bitmap (the header promises more rows than the block holds).
    clipboard.content.dib = ForeignDib(4, 4, 24, false, 1, 1, 1);
    // The whole block would be 40 header bytes plus 4 rows of 12, together 88. At 60 bytes it
    // holds less than two rows.
    clipboard.content.dib.resize(60);
    clipboard.held = true;
    EXPECT_FALSE(d.PasteFromClipboard());
    EXPECT_EQ(Chain(d), chain);
    EXPECT_EQ(d.m_bBusy, 0);
}

// A copy needs no free slot and succeeds with a full layer table; a paste needs one. The host is
// cleared after the copy so that the single message counted belongs to the paste.
TEST_F(ClipboardTest, PasteWithEverySlotInUseShowsTheMessage) {
    DocFixture f(4, 4, kMaxLayers);
    CDornDoc& d = f.d();
    ASSERT_TRUE(d.CopyToClipboard());
    f.host.Clear();
    EXPECT_FALSE(d.PasteFromClipboard());
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], "레이어수 과다... 기존 레이어의 병합 혹은 제거하신 후에 다시 시도.");
    EXPECT_EQ(Chain(d).size(), static_cast<std::size_t>(kMaxLayers));
    EXPECT_EQ(d.m_bBusy, 0);
}

// ---- cut and duplicate --------------------------------------------------------------------------------

TEST_F(ClipboardTest, CutRecordsOnlyWhatWasCopied) {
    DocFixture f(8, 6);
    CDornDoc& d = f.d();
    f.host.values.m_nCurTool = 1342;
    SelectRect(d, 1, 1, 2, 2);
    const int before = d.m_nUndoPos;
    d.OnEditCut();
    EXPECT_EQ(f.host.values.m_nPrevTool, 1342);
    EXPECT_TRUE(clipboard.held);
    EXPECT_EQ(d.m_nUndoPos, before + 1);
    EXPECT_EQ(CurrentHistoryName(d), "자르기");
    // A copy that fails cuts and records nothing.
    clipboard.refuse = true;
    // The clipboard now refuses, so the copy inside the cut fails, and m_nUndoPos has to stay at
    // the step of the first cut.
    d.OnEditCut();
    EXPECT_EQ(d.m_nUndoPos, before + 1);
}

TEST_F(ClipboardTest, DuplicateLayerCopiesPixelsAndPlace) {
    DocFixture f(8, 6);
    CDornDoc& d = f.d();
    PaintPattern(f.rec(0));
    d.OnDuplicateLayer();
    const int dup = d.LastLayer();
    ASSERT_NE(dup, 0);
    // Comparing nBitsSize bytes covers the row padding as well as the pixels; the 48 below is the
    // 8 x 6 alpha plane.
    EXPECT_EQ(Bytes(f.rec(dup).pBits, f.rec(0).nBitsSize), Bytes(f.rec(0).pBits, f.rec(0).nBitsSize));
    EXPECT_EQ(Bytes(f.rec(dup).pTrans, 48), Bytes(f.rec(0).pTrans, 48));
    // The base image stays the only base image.
    EXPECT_EQ(f.rec(dup).nKind, kLayerRaster);
    EXPECT_EQ(CurrentHistoryName(d), "복사물 붙이기");
    EXPECT_EQ(f.host.Count("UpdateLayerCount"), 1);
}

TEST_F(ClipboardTest, DuplicateTextLayerKeepsTextAndSettings) {
    DocFixture f(8, 6, 2);
    CDornDoc& d = f.d();
    const int t = d.m_nCurLayer;
    // Make the current layer a text layer by hand.
    CDornDoc::NewLayerParams p;
    // Using the slot of the current layer again replaces that layer in place, so the chain keeps
    // its two layers.
    p.slot = t;
    p.width = 8;
    p.height = 6;
    p.canvasWidth = 8;
    p.canvasHeight = 6;
    p.kind = kLayerText;
    ASSERT_TRUE(d.CreateLayer(p));
    LayerRecord& src = f.rec(t);
    const std::u16string text = u"가나";
    // Lengths are in bytes: two UTF-16 characters make 4. The buffer has 8 zeroed bytes, so the
    // text is followed by a closing zero. In the same way the font face takes 6 bytes, two
    // characters and their zero.
    src.nTextBytes = 4;
    src.pText = AllocLayerBufferFilled(8, 0);
    std::memcpy(src.pText, text.data(), 4);
    src.clrText = 0x00112233;
    src.nFontSize = 24;
    src.nTextX = 3;
    src.nTextY = 4;
    std::memcpy(src.szFace, u"굴림", 6);
    // These three do not follow the source: 15, 80 and 2 here are 10, 100 and 0 in the duplicate,
    // while colour, font size and position are taken over.
    src.nLineSpacing10 = 15;
    src.nWidthRatio = 80;
    src.nAlign = 2;
    for (int i = 0; i < 48; ++i) src.pTrans[i] = static_cast<std::uint8_t>(i * 5);

    // The user's clipboard is not touched by a duplicate.
    clipboard.content.dib = ForeignDib(3, 3, 24, false, 7, 8, 9);
    clipboard.held = true;
    const std::vector<std::uint8_t> users = clipboard.content.dib;
    d.OnDuplicateLayer();
    EXPECT_EQ(clipboard.content.dib, users);
    EXPECT_TRUE(clipboard.content.mask.empty());
    const int dup = d.m_nCurLayer;
    ASSERT_NE(dup, t);
    const LayerRecord& r = f.rec(dup);
    EXPECT_EQ(r.nKind, kLayerText);
    EXPECT_EQ(r.nTextBytes, 4);
    ASSERT_NE(r.pText, nullptr);
    EXPECT_EQ(std::memcmp(r.pText, text.data(), 4), 0);
    EXPECT_EQ(r.clrText, 0x00112233u);
    EXPECT_EQ(r.nFontSize, 24);
    EXPECT_EQ(r.nTextX, 3);
    EXPECT_EQ(r.nTextY, 4);
    EXPECT_EQ(std::u16string(r.szFace), u"굴림");
    EXPECT_EQ(r.nLineSpacing10, 10);
    EXPECT_EQ(r.nWidthRatio, 100);
    EXPECT_EQ(r.nAlign, 0);
    EXPECT_EQ(Bytes(r.pTrans, 48), Bytes(src.pTrans, 48));

    // With the tool still at 3500 a later ordinary paste is a picture, not another copy of the text.
    f.host.values.m_nCurTool = 3500;
    clipboard.content = ClipboardBitmap{};
    clipboard.content.dib = ForeignDib(2, 2, 24, false, 9, 9, 9);
    ASSERT_TRUE(d.PasteFromClipboard());
    EXPECT_EQ(f.rec(d.m_nCurLayer).nKind, kLayerRaster);
    EXPECT_EQ(f.rec(d.m_nCurLayer).nTextBytes, 0);
}

TEST_F(ClipboardTest, DuplicateRefusesAPaletteCanvasAndAFailedCopy) {
    // Opening converts indexed pictures to true colour; the rule is for a canvas that kept its palette.
    DocFixture f(8, 6);
    // The palette count is set around this one call and put back at once, so the refusal is the
    // only thing that sees it.
    f.d().m_Layers.nPalColors = 256;
    f.d().OnDuplicateLayer();
    f.d().m_Layers.nPalColors = 0;
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], "RGB영상만 지원합니다.");
    EXPECT_EQ(Chain(f.d()).size(), 1u);

    // A stale bitmap of another program is not pasted when the copy fails.
    DocFixture g(8, 6);
    clipboard.content.dib = ForeignDib(2, 2, 24, false, 9, 9, 9);
    clipboard.held = true;
    g.host.active = false;
    g.d().OnDuplicateLayer();
    EXPECT_EQ(Chain(g.d()).size(), 1u);
}

// ---- new documents ------------------------------------------------------------------------------------

struct NewDocs {
    explicit NewDocs(FakeHost& h) : host(h) {}
    FakeHost& host;
    // Owns the documents. Because they are held by unique_ptr, an address returned by Open stays
    // valid when the vector grows.
    std::vector<std::unique_ptr<CDornDoc>> made;
    // The document is stored before OnNewDocument runs, so made also counts a failed attempt, for
    // which the caller gets null. An empty made therefore proves that the hook was not called.
    CDornDoc* Open() {
        made.push_back(std::make_unique<CDornDoc>(&host));
        if (!made.back()->OnNewDocument()) return nullptr;
        return made.back().get();
    }
};

TEST_F(ClipboardTest, CropMakesADocumentOfTheSelectionSize) {
    DocFixture f(120, 80);
    CDornDoc& d = f.d();
    // Declared after f on purpose: the new documents keep a pointer to f.host, and locals are
    // destroyed in reverse order, so the documents go before the host.
    NewDocs docs(f.host);
    CDornDoc::ClipboardHooks().openNewDocument = [&] { return docs.Open(); };
    // Numbers unlike the 100 x 50 of the crop, so a crop that left its own size in these fields
    // would be noticed.
    f.host.values.m_nNewWidth = 640;
    f.host.values.m_nNewHeight = 480;
    f.host.values.m_nNewBpp = 24;

    d.CutToNewDocument();
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], "영역선택 후에 시도하십시요");
    EXPECT_TRUE(docs.made.empty());

    std::memset(f.rec(0).pTrans, 255, static_cast<std::size_t>(f.rec(0).nPlaneSize));
    // Both corners count: 109 - 10 + 1 = 100 pixels wide and 59 - 10 + 1 = 50 high.
    SelectRect(d, 10, 10, 109, 59);
    d.CutToNewDocument();
    ASSERT_EQ(docs.made.size(), 1u);
    CDornDoc& n = *docs.made[0];
    // Every row of the selection, and the new-image dialog's values as they were.
    EXPECT_EQ(n.m_Layers.nWidth, 100);
    EXPECT_EQ(n.m_Layers.nHeight, 50);
    EXPECT_EQ(f.host.values.m_nNewWidth, 640);
    EXPECT_EQ(f.host.values.m_nNewHeight, 480);
    EXPECT_EQ(std::u16string(n.m_Layers.szName), u"이름없음");
    EXPECT_EQ(std::u16string(n.m_szFileName), u"이름없음");
    // The flatten is asked of the new document's view, which carries it out.
    EXPECT_EQ(Chain(n).size(), 2u);
    ASSERT_TRUE(n.CarryOutPostOperation(kPostFlatten));
    EXPECT_EQ(Chain(n).size(), 1u);
    EXPECT_EQ(n.m_Layers.rec[n.m_nHeadLayer].nKind, kLayerImage);
    EXPECT_EQ(n.m_nHeadLayer, 0);
    ExpectChainInvariants(n);
}

TEST_F(ClipboardTest, DuplicateDocumentIsNamedAndHoldsTheWholePicture) {
    DocFixture f(6, 4, 2);
    CDornDoc& d = f.d();
    NewDocs docs(f.host);
    CDornDoc::ClipboardHooks().openNewDocument = [&] { return docs.Open(); };
    std::memcpy(d.m_Layers.szName, u"photo", 12);
    // The upper layer paints one opaque pixel; the base is white.
    LayerRecord& up = f.rec(d.LastLayer());
    up.pBits[0] = 10;
    up.pBits[1] = 20;
    up.pBits[2] = 30;
    up.pTrans[0] = 255;
    // The counter goes into the name and is then raised: 1 gives 복사1_photo and leaves 2 for the
    // next duplicate.
    f.host.values.m_nImageCounter = 1;

    d.DuplicateDocument();
    ASSERT_EQ(docs.made.size(), 1u);
    CDornDoc& n = *docs.made[0];
    EXPECT_EQ(std::u16string(n.m_Layers.szName), u"복사1_photo");
    EXPECT_EQ(std::u16string(n.m_szFileName), u"복사1_photo");
    EXPECT_EQ(f.host.values.m_nImageCounter, 2);
    ASSERT_EQ(Chain(n).size(), 1u);
    // Pixel 0 has the colour of the upper layer and pixel 1 the white of the base, so the single
    // layer holds the flattened picture. The clipboard is still not held afterwards.
    const LayerRecord& b = n.m_Layers.rec[n.m_nHeadLayer];
    EXPECT_EQ(b.pBits[0], 10);
    EXPECT_EQ(b.pBits[2], 30);
    EXPECT_EQ(b.pBits[3], 255);
    EXPECT_EQ(b.pTrans[1], 255);
    EXPECT_FALSE(clipboard.held);

    d.DuplicateDocument();
    ASSERT_EQ(docs.made.size(), 2u);
    EXPECT_EQ(std::u16string(docs.made[1]->m_Layers.szName), u"복사2_photo");

    // A long name is cut to 99 characters.
    std::u16string longName(99, u'x');
    // 200 bytes are 99 characters and the closing zero. A prefix of four characters in front would
    // make 103, so four have to go.
    std::memcpy(d.m_Layers.szName, longName.c_str(), 200);
    d.DuplicateDocument();
    EXPECT_EQ(std::u16string(docs.made[2]->m_Layers.szName).size(), 99u);
}

// The copy shows what the original showed, semi-transparent pixels included (its base layer stores the
// colours, not the colours scaled by their alpha).
TEST_F(ClipboardTest, DuplicateDocumentShowsSemiTransparentPixelsAsTheyWere) {
    DocFixture f(6, 1, 2);
    CDornDoc& d = f.d();
    NewDocs docs(f.host);
    CDornDoc::ClipboardHooks().openNewDocument = [&] { return docs.Open(); };
    // Both ends of the range, their neighbours and the two middle values. The upper layer is made
    // clear below, so the composed picture depends on the base alone.
    const std::uint8_t alphas[] = {0, 1, 127, 128, 254, 255};
    for (int x = 0; x < 6; ++x) {
        f.rec(0).pTrans[x] = alphas[x];
        std::uint8_t* p = f.rec(0).pBits + 3 * x;
        p[0] = 0x64, p[1] = 0xA0, p[2] = 0xC8;
        f.rec(d.LastLayer()).pTrans[x] = 0;
    }
    const auto before = Plaxon().ComposeCanvas(d.m_Layers, d.m_nHeadLayer, -1, d.m_nHeadLayer);
    d.DuplicateDocument();
    ASSERT_EQ(docs.made.size(), 1u);
    CDornDoc& n = *docs.made[0];
    EXPECT_EQ(Plaxon().ComposeCanvas(n.m_Layers, n.m_nHeadLayer, -1, n.m_nHeadLayer), before);
    // 0xC8A064 at alpha 128 keeps its colour.
    const LayerRecord& b = n.m_Layers.rec[n.m_nHeadLayer];
    // Pixel 3 has alpha 128. Colours scaled by alpha would hold about 200 x 128 / 255 = 100 in the
    // red byte instead of 200, and composing would then darken the pixel a second time.
    EXPECT_EQ(b.pBits[3 * 3 + 2], 0xC8);
    EXPECT_EQ(b.pBits[3 * 3 + 1], 0xA0);
    EXPECT_EQ(b.pBits[3 * 3], 0x64);
}

TEST_F(ClipboardTest, RenameChangesTheNameWithoutHistory) {
    DocFixture f(4, 4);
    CDornDoc& d = f.d();
    std::u16string shown;
    // The hook receives the present name by reference and may overwrite it; its return value tells
    // whether the new text is accepted.
    CDornDoc::ClipboardHooks().askLayerName = [&](std::u16string& name) {
        shown = name;
        name = u"하늘";
        return true;
    };
    const int before = d.m_nUndoPos;
    d.OnRenameLayer();
    EXPECT_EQ(shown, u"배경영상");
    EXPECT_EQ(NameOf(f.rec(0)), u"하늘");
    EXPECT_EQ(d.m_nUndoPos, before);
    EXPECT_EQ(f.host.Count("HideLayerRows"), 1);
    // Changes the text and then returns false, so the command has to drop the changed string and
    // not just rely on the hook leaving it alone.
    CDornDoc::ClipboardHooks().askLayerName = [](std::u16string& name) {
        name = u"x";
        return false;
    };
    d.OnRenameLayer();
    EXPECT_EQ(NameOf(f.rec(0)), u"하늘");
}

}  // namespace
