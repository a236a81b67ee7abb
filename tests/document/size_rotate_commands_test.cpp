// Image size, canvas size, quarter turns, flips and the negative as document commands.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "document/layer_rebuild.h"
#include "platform/core/clipboard.h"
#include "res/command_ids.h"
#include "tests/document/command_fixture.h"

namespace {

// Expected text of the refusal when a turn of the whole canvas meets a text layer anywhere in the
// chain. The tests compare message strings exactly, so every character of these three constants,
// spaces included, has to match what the commands show.
const char* const kTextInChain = "[글]레이어가 포함되어 있습니다. [레스터 형식 변환] 후 다시 실행하십시요.";
// Shown when a layer turn is asked for while the current layer itself is text; other text layers
// in the chain do not matter for that command.
const char* const kTextCurrent = "[글]레이어 입니다. [레스터 형식 변환] 후 다시 실행하십시요.";
// Refusal of the negative on a text layer. The line break is written \n\r in that order, and the
// comparison includes it.
const char* const kTextMsg = "현재는 [Text:글] 레이어. \n\r레이어창에서 다른 레이어 선택";

// A dialog that answers OK with the given request.
std::function<int(CDornDoc&, DocumentDialogRequest&)> Answer(int w, int h, int anchor) {
    // Captures by value, because the returned function runs after this call has ended. The answer
    // travels through the frame's request fields, not through the DocumentDialogRequest: the size
    // commands take the new size and anchor from the frame once the dialog reports OK.
    return [=](CDornDoc& d, DocumentDialogRequest&) {
        d.Frame().m_nReqWidth = w;
        d.Frame().m_nReqHeight = h;
        d.Frame().m_nReqAnchor = anchor;
        return kIdOk;
    };
}

// ---- canvas size --------------------------------------------------------------------------------------

struct AnchorCase {
    int w, h, a, b;  // old and new canvas
};

// Uses the resize itself, without dialog or undo record, and checks it against an independent
// calculation of where each old pixel lands. Both slots are filled, as a fresh upper layer is
// transparent and its pixels could not be told from blank canvas.
TEST(CanvasSize, EveryAnchorPlacesTheOldPixelsGrowingAndCropping) {
    for (const AnchorCase c :
         {AnchorCase{4, 3, 7, 5}, AnchorCase{4, 3, 2, 2}, AnchorCase{100, 80, 200, 100}}) {
        for (int anchor = 0; anchor < 9; ++anchor) {
            SCOPED_TRACE(std::to_string(c.a) + "x" + std::to_string(c.b) + " anchor " +
                         std::to_string(anchor));
            CmdFixture f(c.w, c.h, 2);
            f.FillDistinct(0);
            f.FillDistinct(1, 50);
            // One pixel with a transparency of its own shows that the transparency plane moves
            // together with the colours instead of being filled with 255.
            f.SetAlpha(1, 1, 1, 77);
            ASSERT_TRUE(f.d().ResizeCanvasLayers(c.a, c.b, anchor));
            EXPECT_EQ(f.d().m_Layers.nWidth, c.a);
            EXPECT_EQ(f.d().m_Layers.nHeight, c.b);
            // Anchors count 0 to 8 from the top left, row by row. Pixel rows are stored bottom row
            // first, so a top anchor needs the full height difference as offset and a bottom
            // anchor needs none. For 4 x 3 to 7 x 5, anchor 0 gives (0, 2), anchor 4 gives (1, 1)
            // and anchor 8 gives (3, 0).
            const int col = anchor % 3, row = anchor / 3;
            const int dx = col == 0 ? 0 : (col == 1 ? (c.a - c.w) / 2 : c.a - c.w);
            // Integer division rounds towards zero, also for negative differences when cropping.
            // From 4 x 3 to 2 x 2 with anchor 4 the offsets are (2 - 4) / 2 = -1 and (2 - 3) / 2 =
            // 0, so the middle columns but the bottom rows are kept. The resize has to round the
            // same way.
            const int dy = row == 0 ? c.b - c.h : (row == 1 ? (c.b - c.h) / 2 : 0);
            for (int slot : {0, 1}) {
                ASSERT_EQ(f.rec(slot).nWidth, c.a);
                ASSERT_EQ(f.rec(slot).nHeight, c.b);
                for (int y = 0; y < c.b; ++y)
                    for (int x = 0; x < c.a; ++x) {
                        // Goes back from the new pixel to the old one. With dx = -1, new columns 0
                        // and 1 show old columns 1 and 2; a result outside the old canvas means
                        // added, fully transparent area.
                        const int ox = x - dx, oy = y - dy;
                        const bool inside = ox >= 0 && oy >= 0 && ox < c.w && oy < c.h;
                        const int alpha = inside ? (slot == 1 && ox == 1 && oy == 1 ? 77 : 255) : 0;
                        ASSERT_EQ(f.Alpha(slot, x, y), alpha) << x << "," << y;
                        // Colour is compared just where an old pixel lands. The bytes of the added
                        // area are covered by the next test.
                        if (inside) {
                            ASSERT_EQ(f.Px(slot, x, y), CmdFixture::Id(ox, oy, slot == 1 ? 50 : 0));
                        }
                    }
            }
            ExpectChainInvariants(f.d());
        }
    }
}

// Every byte of every layer after a canvas size, at every depth, for raster and text layers, odd sizes
// growing, cropping and both, every anchor, written in place or through the work image: the bytes of the
// plain rule, a new layer of blank bytes (0xFF, transparency 0) with the old pixels copied one by one.
TEST(CanvasSize, EveryByteIsThatOfBlankLayersWithTheOldPixelsCopied) {
    // The sizes mix growing and cropping per axis: 9 x 11 to 3 x 17 loses columns while it gains
    // rows. Odd widths also end a row inside a byte at low depths: 13 pixels take 6.5 bytes at 4
    // bits and 1.625 bytes at 1 bit, so the treatment of the left-over bits shows.
    struct Case {
        int w, h, a, b;
    };
    const Case cases[] = {{13, 7, 21, 9}, {13, 7, 5, 4}, {9, 11, 3, 17}, {300, 5, 301, 300}};
    for (const int bpp : {24, 8, 4, 1})
        for (const Case& c : cases)
            for (int anchor = 0; anchor < 9; ++anchor)
                for (const bool inPlace : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                                 << "bpp " << bpp << " " << c.w << "x" << c.h << " to " << c.a << "x" << c.b
                                 << " anchor " << anchor << " in place " << inPlace);
                    CmdFixture f(c.w, c.h, 2, bpp);
                    // Slot 1 is a text layer at 24 bits and a raster layer at the other depths. A
                    // text layer's pixels have a width of their own, which is why the expected
                    // copy below asks PixelBits for each record instead of using the document's
                    // depth.
                    if (bpp == 24) f.MakeText(1, u"가");
                    // A seed made from the case's own numbers keeps a failure repeatable, and
                    // gives the in-place run and the work-image run the same input bytes.
                    std::mt19937 g(static_cast<unsigned>(bpp * 31 + anchor + c.a));
                    // Holds copies, not pointers, because the resize replaces the layer's buffers
                    // and sizes. bits_ is the number of bits per pixel that CopyPixel needs, not a
                    // second pixel buffer.
                    struct Old {
                        std::vector<std::uint8_t> bits, trans;
                        int rowSize, bits_;
                    };
                    std::vector<Old> old;
                    for (int slot : {0, 1}) {
                        LayerRecord& r = f.rec(slot);
                        // Fills the whole buffer, row padding included. Old padding that leaked
                        // into the new layer would then differ from the expected 0xFF.
                        for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(g());
                        for (int i = 0; i < r.nPlaneSize; ++i) r.pTrans[i] = static_cast<std::uint8_t>(g());
                        old.push_back(Old{Bytes(r.pBits, r.nBitsSize), Bytes(r.pTrans, r.nPlaneSize),
                                          r.nRowSize, layer_rebuild::PixelBits(r, f.d().m_Layers.nBpp)});
                    }
                    layer_rebuild::g_layersInPlace = inPlace;
                    // The result is kept and tested after the global switch is back on. A failing
                    // ASSERT leaves the test function at once, and with the switch still off the
                    // later tests would run by the other route.
                    const bool resized = f.d().ResizeCanvasLayers(c.a, c.b, anchor);
                    layer_rebuild::g_layersInPlace = true;
                    ASSERT_TRUE(resized);
                    const int col = anchor % 3, row = anchor / 3;
                    const int dx = col == 0 ? 0 : (col == 1 ? (c.a - c.w) / 2 : c.a - c.w);
                    const int dy = row == 0 ? c.b - c.h : (row == 1 ? (c.b - c.h) / 2 : 0);
                    for (int slot : {0, 1}) {
                        const LayerRecord& r = f.rec(slot);
                        const Old& o = old[static_cast<std::size_t>(slot)];
                        // The expected layer starts blank and receives old pixels one at a time,
                        // so padding bytes and unused bits at a row's end are expected to stay
                        // 0xFF.
                        std::vector<std::uint8_t> bits(static_cast<std::size_t>(r.nBitsSize), 0xFF);
                        std::vector<std::uint8_t> trans(static_cast<std::size_t>(r.nPlaneSize), 0);
                        for (int i = 0; i < c.h; ++i)
                            for (int j = 0; j < c.w; ++j) {
                                // Skips old pixels that the new canvas cuts off. Without this test
                                // the copy would write outside the expected vectors, for example
                                // at j = 0 when dx is negative.
                                if (j + dx < 0 || j + dx >= r.nWidth || i + dy < 0 || i + dy >= r.nHeight)
                                    continue;
                                // Source arguments come first, then the destination, and
                                // coordinates count in pixels while the row sizes count in bytes.
                                // For 13 x 7 to 21 x 9 with anchor 4 the offsets are (4, 1), so
                                // old pixel (0, 0) goes to new pixel (4, 1).
                                layer_rebuild::CopyPixel(o.bits.data(), o.rowSize, j, i, bits.data(),
                                                         r.nRowSize, j + dx, i + dy, o.bits_);
                                trans[static_cast<std::size_t>(i + dy) * r.nWidth + j + dx] =
                                    o.trans[static_cast<std::size_t>(i) * c.w + j];
                            }
                        // Vectors are compared inside EXPECT_TRUE so that a mismatch reports the
                        // slot instead of printing the contents of two large buffers.
                        EXPECT_TRUE(Bytes(r.pBits, r.nBitsSize) == bits) << "slot " << slot;
                        EXPECT_TRUE(Bytes(r.pTrans, r.nPlaneSize) == trans) << "slot " << slot;
                    }
                }
}

TEST(CanvasSize, CommandRecordsTheStepAndUndoRestoresTheBytes) {
    CmdFixture f(4, 3, 2);
    f.FillDistinct(0);
    // The test writes the pixels directly, behind the document's back. Committing them first makes
    // them the state that undo has to come back to.
    f.Commit();
    const DocPicture before = PictureOf(f.d());
    f.host.dialog = Answer(6, 4, 4);
    f.d().OnCanvasSize();
    EXPECT_EQ(f.host.dialogs, std::vector<int>{kDlgCanvasSize});
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "캔버스크기조정");
    EXPECT_EQ(f.d().m_Undo[f.d().m_nUndoPos].nAction, kUndoCanvas);
    EXPECT_EQ(f.d().m_Layers.nWidth, 6);
    EXPECT_EQ(f.host.values.m_nNewWidth, 6);
    // The tool value has to read -1 after the command. Other tests here expect the same after a
    // cancelled dialog and after a refused text layer, so the reset does not depend on success.
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
    EXPECT_EQ(f.Px(0, 1, 0), CmdFixture::Id(0, 0));  // anchor 4: (+1, +0)
    const DocPicture after = PictureOf(f.d());
    f.d().OnEditUndo();
    EXPECT_EQ(PictureOf(f.d()), before);
    f.d().OnEditRedo();
    EXPECT_EQ(PictureOf(f.d()), after);
}

// Resizing makes new layer buffers, so whatever belongs to a layer besides its pixels has to be
// carried over: the text, the kind, the effect flag and a shadow plane of the new size.
TEST(CanvasSize, KeepsTheTextOfTextLayersAndTheShadowOfLayers) {
    CmdFixture f(4, 3, 3);
    f.MakeText(2, u"가나다");
    f.SetAlpha(1, 0, 0, 255);
    f.rec(1).nShadowSize = 3;
    f.rec(1).bEffect = 1;
    ASSERT_TRUE(f.d().ResizeCanvasLayers(8, 6, 0));
    EXPECT_EQ(f.TextOf(2), u"가나다");
    EXPECT_EQ(f.rec(2).nKind, kLayerText);
    // A text layer stores one byte per pixel, hence 8 x 6 = 48 bytes where a 24-bit raster layer
    // of that size would need 144.
    EXPECT_EQ(f.rec(2).nBitsSize, 8 * 6);
    EXPECT_EQ(f.rec(1).bEffect, 1);
    // The sum just proves that the new shadow plane is not empty; it says nothing about the
    // shadow's shape or place. One opaque pixel with shadow size 3 is enough to give it content.
    int shadow = 0;
    for (int i = 0; i < f.rec(1).nPlaneSize; ++i) shadow += f.rec(1).pShadow[i];
    EXPECT_GT(shadow, 0);
}

// The text origin moves with the text's pixels for every anchor, so a re-edit draws it where it shows.
TEST(CanvasSize, TextOriginMovesWithTheTextPixels) {
    for (int anchor = 0; anchor < 9; ++anchor) {
        SCOPED_TRACE(anchor);
        CmdFixture f(4, 3, 2);
        f.MakeText(1, u"가");
        f.rec(1).nTextX = 1;
        f.rec(1).nTextY = 2;
        // From 4 x 3 to 9 x 7 the differences are 5 and 4, so the offsets are 0, 2 or 5 across and
        // 4, 2 or 0 up. nTextY counts from the bottom row like the pixels: with anchor 0 the
        // origin (1, 2) becomes (1, 6).
        const int dx = anchor % 3 == 0 ? 0 : (anchor % 3 == 1 ? 2 : 5);
        const int dy = anchor / 3 == 0 ? 4 : (anchor / 3 == 1 ? 2 : 0);
        ASSERT_TRUE(f.d().ResizeCanvasLayers(9, 7, anchor));
        EXPECT_EQ(f.rec(1).nTextX, 1 + dx);
        EXPECT_EQ(f.rec(1).nTextY, 2 + dy);
    }
}

// Each block builds its own fixture, so the undo position starts at 0 and the message list is
// empty. That lets the checks use absolute values.
TEST(SizeCommands, CancelRefusalsAndUnchangedSizes) {
    {
        CmdFixture f(4, 3);
        f.d().OnImageSize();  // the dialog cancels
        EXPECT_EQ(f.host.dialogs, std::vector<int>{kDlgImageSize});
        EXPECT_EQ(f.d().m_nUndoPos, 0);
        EXPECT_EQ(f.host.values.m_nCurTool, -1);
    }
    // A zero, a negative and an enormous size. 100000 x 100000 is 10,000,000,000 pixels, more than
    // a 32-bit int can hold, so it must be refused before such a product is used for a buffer.
    // Both commands run for each size, which accounts for the two messages.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 3}, {4, -1}, {100000, 100000}}) {
        CmdFixture f(4, 3);
        const DocPicture before = PictureOf(f.d());
        f.host.dialog = Answer(w, h, 0);
        f.d().OnCanvasSize();
        f.d().OnImageSize();
        EXPECT_EQ(f.host.messages.size(), 2u);
        EXPECT_EQ(PictureOf(f.d()), before);
        EXPECT_EQ(f.d().m_nUndoPos, 0);
    }
    {
        CmdFixture f(4, 3);
        // When the host refuses the tool the command has to give up before the dialog opens, so
        // even a valid waiting answer has no effect.
        f.host.refuseTools = true;
        f.host.dialog = Answer(8, 8, 0);
        f.d().OnImageSize();
        EXPECT_TRUE(f.host.dialogs.empty());
    }
    {
        CmdFixture f(4, 3);
        // The request carries the current size into the dialog. Here the answer itself is valid,
        // so an unchanged canvas afterwards can come just from the command asking again, once the
        // dialog has returned, whether its window is still active.
        f.host.dialog = [&](CDornDoc& d, DocumentDialogRequest& r) {
            EXPECT_EQ(r.width, 4);
            EXPECT_EQ(r.height, 3);
            d.Frame().m_nReqWidth = 8;
            d.Frame().m_nReqHeight = 8;
            f.host.active = false;  // the window went away while the dialog ran
            return kIdOk;
        };
        f.d().OnImageSize();
        EXPECT_EQ(f.d().m_Layers.nWidth, 4);
        EXPECT_EQ(f.d().m_nUndoPos, 0);
    }
    {
        // An unchanged size still records the step.
        CmdFixture f(4, 3);
        f.host.dialog = Answer(4, 3, 0);
        f.d().OnImageSize();
        EXPECT_EQ(f.d().m_nUndoPos, 1);
        EXPECT_EQ(RecordName(f.d(), 1), "이미지크기");
    }
}

// ---- image size ---------------------------------------------------------------------------------------

// Every byte of a resized layer, at every depth, growing and shrinking to odd sizes, in place or through
// the work image: the bytes of the plain steps, a new layer of blank bytes (created filled) resampled from
// the old one.
TEST(ImageSize, EveryByteIsThatOfABlankLayerResampled) {
    // Sizes that grow on both axes, shrink on both, and do one of each: 10 x 300 to 7 x 301 loses
    // columns and gains a row.
    struct Case {
        int w, h, a, b;
    };
    const Case cases[] = {{13, 7, 21, 9}, {13, 7, 5, 3}, {10, 300, 7, 301}};
    for (const int bpp : {24, 8, 4, 1})
        for (const Case& c : cases)
            for (const bool inPlace : {true, false}) {
                SCOPED_TRACE(testing::Message() << "bpp " << bpp << " " << c.w << "x" << c.h << " to " << c.a
                                                << "x" << c.b << " in place " << inPlace);
                CmdFixture f(c.w, c.h, 1, bpp);
                // A twin document with the same bytes. The first goes through ResizeImageLayers,
                // the twin through the single steps written out below, and both must end with
                // identical buffers.
                CmdFixture plain(c.w, c.h, 1, bpp);
                std::mt19937 g(static_cast<unsigned>(bpp + c.a));
                // The chained assignment draws one random byte and stores it in both documents.
                // Two separate draws would give them different pictures.
                for (int i = 0; i < f.rec(0).nBitsSize; ++i)
                    f.rec(0).pBits[i] = plain.rec(0).pBits[i] = static_cast<std::uint8_t>(g());
                for (int i = 0; i < f.rec(0).nPlaneSize; ++i)
                    f.rec(0).pTrans[i] = plain.rec(0).pTrans[i] = static_cast<std::uint8_t>(g());
                layer_rebuild::g_layersInPlace = inPlace;
                const bool resized = f.d().ResizeImageLayers(c.a, c.b);
                {
                    LayerTable& t = plain.d().m_Layers;
                    // The step is the number of old pixels for each new one: 13 / 21 is about 0.62
                    // when growing and 10 / 7 about 1.43 when shrinking. The casts matter, since
                    // an integer division would turn 13 / 21 into 0.
                    const float stepX = static_cast<float>(c.w) / static_cast<float>(c.a);
                    const float stepY = static_cast<float>(c.h) / static_cast<float>(c.b);
                    // The order matters here. The table's header is copied first, then slot 0 is
                    // detached together with its old pixels, so that a new layer can be created in
                    // the same slot while the old one is still there to be read.
                    const layer_rebuild::HeaderCopy before(t);
                    layer_rebuild::DetachedLayer old(t, 0, before.Table());
                    CDornDoc::NewLayerParams p;
                    p.imageType = static_cast<std::uint8_t>(t.nImageType);
                    p.bpp = t.nBpp;
                    p.palColors = t.nPalColors;
                    p.slot = 0;
                    p.width = c.a;
                    p.height = c.b;
                    p.canvasWidth = c.a;
                    p.canvasHeight = c.b;
                    p.resetSelection = 1;
                    // The painted flag, the kind and the link come from the detached layer, so the
                    // new layer takes over its place in the chain and its type.
                    p.painted = static_cast<std::uint8_t>(old.Old().bPainted);
                    p.kind = old.Old().nKind;
                    p.link = old.Old().nLink;
                    ASSERT_TRUE(plain.d().CreateLayer(p));
                    // Reads the detached layer and writes into slot 0, so it has to follow
                    // CreateLayer, which makes the buffers of the new size.
                    ASSERT_TRUE(plain.d().ResampleIntoLayer(c.a, c.b, stepX, stepY, 0, old.Table()));
                }
                layer_rebuild::g_layersInPlace = true;
                ASSERT_TRUE(resized);
                const LayerRecord& r = f.rec(0);
                const LayerRecord& q = plain.rec(0);
                EXPECT_TRUE(Bytes(r.pBits, r.nBitsSize) == Bytes(q.pBits, q.nBitsSize));
                EXPECT_TRUE(Bytes(r.pTrans, r.nPlaneSize) == Bytes(q.pTrans, q.nPlaneSize));
            }
}

TEST(ImageSize, ScalesPositionsSizesAndText) {
    CmdFixture f(200, 100, 3);
    f.rec(1).x = 51;
    f.MakeText(2, u"글자");
    f.rec(2).nFontSize = 30;
    f.rec(2).nTextX = 21;
    f.rec(2).nTextY = 7;
    // Thirty characters make a long face name. Reading it back as a string stops at the first
    // zero, so the comparison also needs the terminator after the thirtieth character to survive.
    std::fill_n(f.rec(2).szFace, 30, u'가');
    f.host.dialog = Answer(100, 100, 1);
    f.d().OnImageSize();
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "이미지크기");
    EXPECT_EQ(f.d().m_Undo[f.d().m_nUndoPos].nAction, kUndoCanvas);
    EXPECT_EQ(f.d().m_Layers.nWidth, 100);
    EXPECT_EQ(f.rec(0).nWidth, 100);
    EXPECT_EQ(f.rec(1).x, 26);  // 51 x 0.5 + 0.5 = 26.0
    EXPECT_EQ(f.rec(2).nFontSize, 15);
    EXPECT_EQ(f.rec(2).nTextX, 11);
    EXPECT_EQ(f.rec(2).nTextY, 7);
    EXPECT_EQ(f.TextOf(2), u"글자");
    EXPECT_EQ(std::u16string(f.rec(2).szFace), std::u16string(30, u'가'));  // the whole face name
    ExpectChainInvariants(f.d());
}

TEST(ImageSize, ResamplesByTheAreaRuleAndCarriesTransparency) {
    // 2 x 1 to 4 x 1: footprint 0.5, so bilinear samples at -0.25 (clamped to 0), 0.25, 0.75, 1.25
    // (clamped to 1): weights 256, 192/64, 64/192 and 256.
    CmdFixture f(2, 1);
    f.SetPx(0, 0, 0, 0x000000);
    f.SetPx(0, 1, 0, 0xC8C8C8);
    // Transparency is taken from one source pixel, not mixed. Blended like the colours, new pixel
    // 2 would get (64 x 255 + 192 x 90) / 256, about 131, instead of the 255 expected below.
    f.SetAlpha(0, 1, 0, 90);
    ASSERT_TRUE(f.d().ResizeImageLayers(4, 1));
    EXPECT_EQ(f.Px(0, 0, 0), 0x000000u);
    EXPECT_EQ(f.Px(0, 1, 0), 0x323232u);  // 64 x 200 / 256 = 50
    EXPECT_EQ(f.Px(0, 2, 0), 0x969696u);  // 192 x 200 / 256 = 150
    EXPECT_EQ(f.Px(0, 3, 0), 0xC8C8C8u);
    EXPECT_EQ(f.Alpha(0, 0, 0), 255);
    EXPECT_EQ(f.Alpha(0, 1, 0), 255);  // under trunc(0.25) = 0
    EXPECT_EQ(f.Alpha(0, 2, 0), 255);  // trunc(0.75) = 0
    EXPECT_EQ(f.Alpha(0, 3, 0), 90);

    // A uniform picture stays uniform when it shrinks by a whole factor.
    CmdFixture g(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) g.SetPx(0, x, y, 0x336699);
    // Each new pixel covers 2 x 2 old ones. The average of four equal values must give that value
    // back exactly, so a rounding loss in the weights would show as a slightly darker picture.
    ASSERT_TRUE(g.d().ResizeImageLayers(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(g.Px(0, x, y), 0x336699u);
}

TEST(ImageSize, AMeasurementLayerGrowsWithItsCoveragePlanes) {
    // The coverage planes are written per pixel while the layer is resampled: they must have its size.
    CmdFixture f(4, 3);
    f.d().AddMeasureLayer();
    const int measure = f.d().FindMeasureLayer();
    ASSERT_NE(measure, -1);
    // The last column and top row of the 4 x 3 layer. Enlarged three times it covers columns 9 to
    // 11 and rows 6 to 8, and so reaches index 8 x 12 + 11 = 107, the last of the 108 cells.
    // Planes left at the old 12 cells could not hold it.
    f.SetAlpha(measure, 3, 2, 255);
    ASSERT_TRUE(f.d().ResizeImageLayers(12, 9));
    ASSERT_NE(f.d().m_Layers.pVecTouched, nullptr);
    EXPECT_EQ(f.rec(measure).nPlaneSize, 12 * 9);
    EXPECT_EQ(f.d().m_Layers.pVecTouched[8 * 12 + 11], 1);  // under the opaque source pixel
    ASSERT_TRUE(f.d().ResizeCanvasLayers(20, 20, 4));
    f.d().OnRotateCanvas90Cw();
    EXPECT_EQ(f.rec(measure).nKind, kLayerMeasure);
}

// Undo and redo bring the measurement layer back at another size than its coverage planes: the
// planes follow before anything writes them (painting, selecting an item, recomputing).
TEST(ImageSize, UndoAndRedoOfAResizeKeepTheCoveragePlanesTheLayersSize) {
    CmdFixture f(80, 80);
    ASSERT_TRUE(f.d().ActivateMeasureLayer());
    const int measure = f.d().FindMeasureLayer();
    // The line lies near the far corner on purpose. At width 80 the cell of (75, 75) is 75 x 80 +
    // 75 = 6075, far beyond the 1600 cells of the reduced 40 x 40 layer, so planes that failed to
    // grow again on undo would be noticed.
    f.d().m_ptPath[0] = {70, 70};
    f.d().m_ptPath[1] = {79, 79};
    f.d().StrokeSegment(0, 70, 70, 79, 79, 1, 0, 1);
    ASSERT_TRUE(f.d().AddMeasureItem(kKindLine, 12, 0, 0, 0, 0));
    f.Commit();
    f.host.dialog = Answer(40, 40, 1);
    f.d().OnImageSize();
    ASSERT_EQ(f.rec(measure).nPlaneSize, 40 * 40);
    EXPECT_EQ(f.d().m_Layers.nVecPlaneBytes, 40 * 40);
    // Undo comes first and redo second, so the layer goes from 40 x 40 back to 80 x 80 and then to
    // 40 x 40 again, and the planes have to follow in both directions.
    for (bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        if (undo)
            f.d().OnEditUndo();
        else
            f.d().OnEditRedo();
        const int plane = f.rec(measure).nPlaneSize;
        EXPECT_EQ(plane, undo ? 80 * 80 : 40 * 40);
        // Selecting the item and recomputing write the planes at the layer's pixels.
        f.d().RecomputeAllMeasurements();
        // nVecPlaneBytes is the limit that writers of the planes respect. It must equal the
        // layer's plane size after recomputing and again after the selection.
        EXPECT_EQ(f.d().m_Layers.nVecPlaneBytes, plane);
        EXPECT_TRUE(f.d().HighlightMeasureItem(false, 0, true, false));
        EXPECT_EQ(f.d().m_Layers.nVecPlaneBytes, plane);
        if (undo) {
            EXPECT_EQ(f.d().m_Layers.pVecCount[75 * 80 + 75], 1);
        }
        // The engine never writes past the planes it was given, whatever the layer's size.
        f.d().m_Layers.nVecPlaneBytes = 10;
        // With the limit lowered to 10 cells, the pixel (30, 30) lies beyond it at either size:
        // cell 2430 at width 80 and cell 1230 at width 40. Setting the transparency still
        // succeeds, but the coverage cell must stay 0.
        f.d().LoadLayerToWorkImage(measure);
        EXPECT_TRUE(Plaxon::SetWorkTrans(f.d().m_Layers, measure, 30, 30, 255, false));
        EXPECT_EQ(f.d().m_Layers.pVecTouched[30 * f.rec(measure).nWidth + 30], 0);
        // Puts the true size back, as the redo of the second round works with the same planes.
        f.d().m_Layers.nVecPlaneBytes = plane;
    }
}

// Image size where the new layers' blocks are large enough to be shared with snapshot A instead of copied
// into it (and small ones, copied), growing and shrinking, true colour and indexed: snapshot A holds the
// resized bytes; a write to the layer afterwards is seen by the next step's comparison (so it is recorded)
// and never reaches snapshot A; undo and redo walk back and forth through the exact bytes.
TEST(ImageSize, LayersSharedWithSnapshotAStayApartAndUndoExactly) {
    struct Case {
        int w, h, a, b, bpp;
    };
    // The first three results take more than a million bytes per pixel buffer; 1400 x 1040 at 24
    // bits takes 4,368,000. The last one, 26 x 15, takes about 1200 bytes and stands for the
    // copied kind.
    const Case cases[] = {{700, 520, 1400, 1040, 24},
                          {1401, 1041, 700, 521, 24},
                          {700, 520, 1400, 1041, 8},
                          {13, 7, 26, 15, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " to " << c.a << "x" << c.b << " bpp " << c.bpp);
        CmdFixture f(c.w, c.h, 2, c.bpp);
        std::mt19937 g(static_cast<unsigned>(c.a * 7 + c.bpp));
        for (int slot : {0, 1}) {
            LayerRecord& r = f.rec(slot);
            // The mark comes before the direct write, because the layer's block may be shared with
            // snapshot A. The loops below fetch pBits and pTrans from the record again after the
            // mark instead of keeping an earlier pointer.
            MarkLayerWritten(r);
            for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(g());
            // About three cells in four become opaque and the rest take a random value, so both
            // common and unusual transparencies pass through the history.
            for (int i = 0; i < r.nPlaneSize; ++i)
                r.pTrans[i] = static_cast<std::uint8_t>(g() % 4 ? 255 : g());
        }
        f.Commit();
        const DocPicture before = PictureOf(f.d());
        f.host.dialog = Answer(c.a, c.b, 0);
        f.d().OnImageSize();
        ASSERT_EQ(f.d().m_Layers.nWidth, c.a);
        ASSERT_EQ(f.rec(0).nHeight, c.b);
        const DocPicture after = PictureOf(f.d());
        const int resized = f.d().m_nUndoPos;
        for (int slot : {0, 1}) {
            const LayerRecord& r = f.rec(slot);
            // Whether the block is shared or copied, the snapshot must show the resized bytes.
            // Just the contents are compared, not the pointers, as small layers have separate
            // blocks.
            const LayerRecord& a = f.d().m_SnapA.rec[slot];
            ASSERT_EQ(a.nBitsSize, r.nBitsSize);
            EXPECT_TRUE(Bytes(a.pBits, a.nBitsSize) == Bytes(r.pBits, r.nBitsSize)) << slot;
            EXPECT_TRUE(Bytes(a.pTrans, a.nPlaneSize) == Bytes(r.pTrans, r.nPlaneSize)) << slot;
        }
        // A write after the step: snapshot A keeps the resized bytes, and the next step records the write.
        LayerRecord& r = f.rec(0);
        MarkLayerWritten(r);
        // Widely spaced writes leave most of the buffer equal, so the comparison has to search all
        // of it. XOR with a value other than 0 changes every byte it touches. In the 26 x 15 case
        // that is two pixel bytes, 0 and 997, and one transparency cell, 3.
        for (int i = 0; i < r.nBitsSize; i += 997) r.pBits[i] ^= 0x55;
        for (int i = 3; i < r.nPlaneSize; i += 1499) r.pTrans[i] ^= 0x01;
        const LayerRecord& a0 = f.d().m_SnapA.rec[0];
        std::vector<std::uint8_t> snap = Bytes(a0.pBits, a0.nBitsSize);
        const std::vector<std::uint8_t> snapAlpha = Bytes(a0.pTrans, a0.nPlaneSize);
        // An entry of DocPicture's layers holds the pixel bytes followed by the transparency, so
        // the snapshot's two buffers are joined in that order before they are compared.
        snap.insert(snap.end(), snapAlpha.begin(), snapAlpha.end());
        EXPECT_TRUE(snap == after.layers[0]);
        const DocPicture written = PictureOf(f.d());
        ASSERT_FALSE(written == after);
        f.d().m_nCurLayer = 1;  // the written layer is not the step's own: only the comparison finds it
        f.Commit();
        f.d().m_nCurLayer = 0;
        // Exactly one further step. The history now holds three states in a row: before the
        // resize, after it, and with the scattered writes.
        ASSERT_EQ(f.d().m_nUndoPos, resized + 1);
        // Starts at the written state, goes back two steps, forward two, back two and forward one.
        // Each state is thus reached from both sides where it has two, which catches a step whose
        // stored bytes are spoilt by an earlier undo or redo.
        const struct {
            bool undo;
            const DocPicture* expect;
        } walk[] = {{true, &after}, {true, &before}, {false, &after}, {false, &written},
                    {true, &after}, {true, &before}, {false, &after}};
        for (const auto& step : walk) {
            if (step.undo)
                f.d().OnEditUndo();
            else
                f.d().OnEditRedo();
            EXPECT_TRUE(PictureOf(f.d()) == *step.expect) << "at " << f.d().m_nUndoPos;
        }
    }
}

// ---- rotation -----------------------------------------------------------------------------------------

TEST(CanvasRotation, QuarterTurnsMovePixelsAndFourTurnsRestoreTheBytes) {
    // A command with its recorded name, its resulting canvas and a function that tells which old
    // pixel each new pixel shows. The functions describe the turn apart from the code under test.
    struct Case {
        void (CDornDoc::*command)();
        const char* name;
        int w, h;                                           // new canvas for the 4 x 3 picture
        std::function<std::pair<int, int>(int, int)> from;  // new (X, Y) shows old (x, y)
    };
    const std::vector<Case> cases = {
        {&CDornDoc::OnRotateCanvas90Cw, "캔버스 90 우회전", 3, 4,
         [](int X, int Y) {
             // With the bottom row first, the new bottom left pixel (0, 0) shows old (3, 0), the
             // bottom right one: a turn to the right. The new X runs along the old rows, so its
             // three values match the old height.
             return std::pair{3 - Y, X};
         }},
        {&CDornDoc::OnRotateCanvas90Ccw, "캔버스 90 좌회전", 3, 4,
         [](int X, int Y) {
             // The other direction: the new bottom left pixel shows old (0, 2), the top left one.
             return std::pair{Y, 2 - X};
         }},
        {&CDornDoc::OnRotateCanvas180, "캔버스 180 회전", 4, 3,
         [](int X, int Y) {
             return std::pair{3 - X, 2 - Y};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmdFixture f(4, 3, 2);
        f.FillDistinct(0);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) f.SetAlpha(1, x, y, 0);
        f.SetPx(1, 0, 0, 0x123456);
        f.SetAlpha(1, 0, 0, 200);  // a mark in one corner of an otherwise clear layer
        f.Commit();
        const DocPicture before = PictureOf(f.d());
        (f.d().*c.command)();
        EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), c.name);
        EXPECT_EQ(f.d().m_Undo[f.d().m_nUndoPos].nAction, kUndoWholePicture);
        EXPECT_EQ(f.d().m_Layers.nWidth, c.w);
        EXPECT_EQ(f.d().m_Layers.nHeight, c.h);
        EXPECT_EQ(f.host.values.m_nCurTool, -1);
        for (int Y = 0; Y < c.h; ++Y)
            for (int X = 0; X < c.w; ++X) {
                // Going from new to old visits each new pixel once, so a cell that the turn left
                // unwritten is also compared.
                const auto [x, y] = c.from(X, Y);
                EXPECT_EQ(f.Px(0, X, Y), CmdFixture::Id(x, y));
                // The mark turns with the picture instead of moving to the layer's origin.
                EXPECT_EQ(f.Alpha(1, X, Y), x == 0 && y == 0 ? 200 : 0) << X << "," << Y;
            }
        EXPECT_EQ(f.rec(1).x, 0);
        EXPECT_EQ(f.rec(1).y, 0);
        ExpectChainInvariants(f.d());
        f.d().OnEditUndo();
        EXPECT_EQ(PictureOf(f.d()), before);
    }
    // Turns that add up to a full circle must give the starting bytes: four to the right, then two
    // half turns and four to the left. The second part starts from the result of the first, so it
    // also needs that one to be exact.
    CmdFixture f(4, 3, 2);
    f.FillDistinct(0);
    f.FillDistinct(1, 9);
    const DocPicture start = PictureOf(f.d());
    for (int k = 0; k < 4; ++k) f.d().OnRotateCanvas90Cw();
    EXPECT_EQ(PictureOf(f.d()), start);
    for (int k = 0; k < 2; ++k) f.d().OnRotateCanvas180();
    for (int k = 0; k < 4; ++k) f.d().OnRotateCanvas90Ccw();
    EXPECT_EQ(PictureOf(f.d()), start);
}

// The composed picture of a document, bottom row first.
std::vector<std::uint32_t> Composite(const CDornDoc& d) {
    return Plaxon().ComposeCanvas(d.m_Layers, d.m_nHeadLayer, -1, d.m_nHeadLayer);
}

// Layers placed off the origin and larger than the canvas turn with the canvas: the composed picture
// after a turn equals that of a one-layer picture of the same composite turned the same way, and four
// quarter turns give back every byte and every position.
TEST(CanvasRotation, LayersOffTheOriginTurnWithTheCanvas) {
    // Layer 1 spans columns -6 to 9 and ends at the canvas edge; layer 2 spans columns 2 to 14 and
    // rows 3 to 14, past both far edges of the 10 x 8 canvas. The parameters are reused for layer
    // 2, which keeps the canvas size. ASSERT_TRUE needs a function without a return value, and a
    // failure leaves just this lambda.
    const auto build = [](CmdFixture& f) {
        CDornDoc::NewLayerParams p;
        p.slot = 1;
        p.x = -6;
        p.width = 16;
        p.height = 8;
        p.canvasWidth = 10;
        p.canvasHeight = 8;
        ASSERT_TRUE(f.d().CreateLayer(p));
        p.slot = 2;
        p.x = 2;
        p.y = 3;
        p.width = 13;
        p.height = 12;
        ASSERT_TRUE(f.d().CreateLayer(p));
        f.FillDistinct(0);
        f.FillDistinct(1, 40);
        f.FillDistinct(2, 90);
        // FillDistinct leaves the layers opaque; this clears two pixels of every three in a
        // slanted pattern. The lower layers then show through, and the composed picture depends on
        // the exact place of all three layers.
        for (int slot : {1, 2})
            for (int y = 0; y < f.rec(slot).nHeight; ++y)
                for (int x = 0; x < f.rec(slot).nWidth; ++x)
                    if ((x + 2 * y + slot) % 3 != 0) f.SetAlpha(slot, x, y, 0);
    };
    struct Turn {
        void (CDornDoc::*command)();
        const char* name;
    };
    const Turn turns[] = {{&CDornDoc::OnRotateCanvas90Cw, "90"},
                          {&CDornDoc::OnRotateCanvas90Ccw, "-90"},
                          {&CDornDoc::OnRotateCanvas180, "180"}};
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.name);
        CmdFixture f(10, 8, 3);
        build(f);
        const std::vector<std::uint32_t> before = Composite(f.d());
        // The same picture as one opaque canvas-sized layer.
        CmdFixture flat(10, 8, 1);
        // Flattens the composed picture into one layer that fills the canvas, a case where no
        // layer position plays a part. Turning it gives the reference for the turned stack. The
        // mask drops the top byte, which is no part of the colour.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x)
                flat.SetPx(0, x, y, before[static_cast<std::size_t>(y) * 10 + x] & 0xFFFFFF);
        (f.d().*t.command)();
        (flat.d().*t.command)();
        EXPECT_EQ(f.d().m_Layers.nWidth, flat.d().m_Layers.nWidth);
        EXPECT_EQ(f.d().m_Layers.nHeight, flat.d().m_Layers.nHeight);
        const std::vector<std::uint32_t> after = Composite(f.d()), want = Composite(flat.d());
        ASSERT_EQ(after.size(), want.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i] & 0xFFFFFF, want[i] & 0xFFFFFF) << i;
        ExpectChainInvariants(f.d());
    }
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.name);
        CmdFixture f(10, 8, 3);
        build(f);
        const DocPicture start = PictureOf(f.d());
        const std::vector<std::uint32_t> composed = Composite(f.d());
        const int x1 = f.rec(1).x, y1 = f.rec(1).y, x2 = f.rec(2).x, y2 = f.rec(2).y;
        // Two half turns or four quarter turns make the full circle. Cutting off what lies outside
        // the canvas on the way would lose bytes that the comparison with the start looks for.
        for (int k = 0; k < (t.command == &CDornDoc::OnRotateCanvas180 ? 2 : 4); ++k) (f.d().*t.command)();
        EXPECT_EQ(PictureOf(f.d()), start);
        EXPECT_EQ(Composite(f.d()), composed);
        EXPECT_EQ(f.rec(1).x, x1);
        EXPECT_EQ(f.rec(1).y, y1);
        EXPECT_EQ(f.rec(2).x, x2);
        EXPECT_EQ(f.rec(2).y, y2);
    }
}

TEST(CanvasRotation, ALayerLargerThanTheCanvasKeepsItsPartOffTheCanvas) {
    // A 30 x 20 layer at the origin of a 10 x 10 canvas: the canvas turns, the layer turns about it.
    CmdFixture f(10, 10, 2);
    CDornDoc::NewLayerParams p;
    p.slot = 1;
    p.width = 30;
    p.height = 20;
    p.canvasWidth = 10;
    p.canvasHeight = 10;
    // Opaque throughout, so the whole 30 x 20 area counts as content.
    p.alphaFill = 255;
    ASSERT_TRUE(f.d().CreateLayer(p));
    f.d().OnRotateCanvas90Cw();
    EXPECT_EQ(f.d().m_Layers.nWidth, 10);
    EXPECT_EQ(f.d().m_Layers.nHeight, 10);
    // The sides are exchanged and nothing is cut to the 10 x 10 canvas. By the mapping of the
    // quarter-turn test, old columns 0 to 29 go to rows 9 down to -20, so most of the layer hangs
    // below the canvas until later turns bring it back to the origin.
    EXPECT_EQ(f.rec(1).nWidth, 20);
    EXPECT_EQ(f.rec(1).nHeight, 30);
    for (int k = 0; k < 3; ++k) f.d().OnRotateCanvas90Cw();
    EXPECT_EQ(f.rec(1).nWidth, 30);
    EXPECT_EQ(f.rec(1).nHeight, 20);
    EXPECT_EQ(f.rec(1).x, 0);
    EXPECT_EQ(f.rec(1).y, 0);
}

TEST(LayerRotation, TurnsOnlyTheCurrentLayerAndKeepsTheCanvas) {
    CmdFixture f(4, 3, 2);
    f.FillDistinct(0);
    f.FillDistinct(1, 5);
    f.Commit();
    // A copy of the lower layer's bytes, taken before the turn, to prove that a layer turn leaves
    // the other layer alone.
    const std::vector<std::uint8_t> base = Bytes(f.rec(0).pBits, f.rec(0).nBitsSize);
    const DocPicture before = PictureOf(f.d());
    f.d().OnRotateLayer90Cw();
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "레이어 90 우회전");
    EXPECT_EQ(f.d().m_Undo[f.d().m_nUndoPos].nAction, kUndoPixels);
    EXPECT_EQ(f.d().m_Layers.nWidth, 4);
    EXPECT_EQ(f.d().m_Layers.nHeight, 3);
    EXPECT_EQ(Bytes(f.rec(0).pBits, f.rec(0).nBitsSize), base);
    // The turned content is 3 wide, but the layer is widened to the canvas's 4 columns; its height
    // of 4 already exceeds the canvas's 3. The added column has to be transparent, as checked at
    // (3, 0) below.
    EXPECT_EQ(f.rec(1).nWidth, 4);  // 3 x 4, at least the canvas
    EXPECT_EQ(f.rec(1).nHeight, 4);
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 3; ++X) EXPECT_EQ(f.Px(1, X, Y), CmdFixture::Id(3 - Y, X, 5));
    EXPECT_EQ(f.Alpha(1, 3, 0), 0);
    f.d().OnEditUndo();
    EXPECT_EQ(PictureOf(f.d()), before);

    f.d().OnRotateLayer180();
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "레이어 180 회전");
    EXPECT_EQ(f.Px(1, 0, 0), CmdFixture::Id(3, 2, 5));
    // A second half turn is used here instead of undo: the bytes themselves must come back,
    // although two further steps were recorded.
    f.d().OnRotateLayer180();
    EXPECT_EQ(PictureOf(f.d()), before);
    f.d().OnRotateLayer90Ccw();
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "레이어 90 좌회전");
    EXPECT_EQ(f.Px(1, 0, 0), CmdFixture::Id(0, 2, 5));
}

TEST(Rotation, TextLayersAreRefusedBeforeAnythingChanges) {
    CmdFixture f(4, 3, 2);
    f.MakeText(1, u"글");
    f.d().SelectLayer(1);
    // A selection is set so that a refusal that came too late would be seen: the check for text
    // must run before the command clears the view's selection.
    f.d().m_bSelection = 1;
    const DocPicture before = PictureOf(f.d());
    // Empties the host's record, so the messages and the call count below belong to the two
    // refused commands alone.
    f.host.Clear();
    f.d().OnRotateLayer90Cw();
    f.d().OnRotateCanvas180();
    EXPECT_EQ(f.host.messages, (std::vector<std::string>{kTextCurrent, kTextInChain}));
    EXPECT_EQ(f.host.Count("ClearViewSelection"), 0);
    EXPECT_EQ(f.d().m_bSelection, 1);
    EXPECT_EQ(f.d().m_nUndoPos, 0);
    EXPECT_EQ(PictureOf(f.d()), before);
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
    // The function beneath the command refuses a text layer too, so a caller that skips the
    // command's own check still cannot turn the picture.
    EXPECT_FALSE(f.d().ApplyCanvasRotation(90.0, -1));
}

TEST(Rotation, WithoutAnActiveWindowNothingIsRotated) {
    CmdFixture f(4, 3);
    f.FillDistinct(0);
    const DocPicture before = PictureOf(f.d());
    f.host.active = false;
    // Both levels are tried: the function reports failure, and the command that uses it neither
    // changes the picture nor records a step.
    EXPECT_FALSE(f.d().ApplyCanvasRotation(90.0, -1));
    f.d().OnRotateCanvas90Cw();
    EXPECT_EQ(PictureOf(f.d()), before);
    EXPECT_EQ(f.d().m_nUndoPos, 0);
}

TEST(LayerBounds, ContentAndTheEmptyLayer) {
    CmdFixture f(5, 4, 2);
    // For an empty layer the box stays inside out: the left and top sit at the last column and
    // row, the right and bottom at 0. A caller can tell this from left being greater than right
    // before it works out a size.
    const RectI empty = f.d().LayerBounds(1);
    EXPECT_EQ(empty.left, 4);
    EXPECT_EQ(empty.top, 3);
    EXPECT_EQ(empty.right, 0);
    EXPECT_EQ(empty.bottom, 0);
    // A transparency of 1 already counts as content. The pixels (1, 2) and (3, 1) give the box 1
    // to 3 by 1 to 2 with both ends included, so its size is 3 x 2.
    f.SetAlpha(1, 1, 2, 1);
    f.SetAlpha(1, 3, 1, 9);
    const RectI b = f.d().LayerBounds(1);
    EXPECT_EQ(b.left, 1);
    EXPECT_EQ(b.top, 1);
    EXPECT_EQ(b.right, 3);
    EXPECT_EQ(b.bottom, 2);
    f.SetPx(1, 3, 1, 0xABCDEF);
    // Takes the size of the content, not its corners, and finds the origin from the layer's
    // bounds. The canvas takes the new size as well. Old (3, 1) moves to (2, 0) and old (1, 2) to
    // (0, 1).
    ASSERT_TRUE(f.d().CropLayerToContent(1, 3, 2));
    EXPECT_EQ(f.d().m_Layers.nWidth, 3);
    EXPECT_EQ(f.rec(1).nWidth, 3);
    EXPECT_EQ(f.Px(1, 2, 0), 0xABCDEFu);
    EXPECT_EQ(f.Alpha(1, 2, 0), 9);
    EXPECT_EQ(f.Alpha(1, 0, 1), 1);
    // An empty layer keeps a size of at least 1 (here the canvas).
    CmdFixture g(5, 4, 2);
    ASSERT_TRUE(g.d().CropLayerToContent(1, 5, 4));
    EXPECT_EQ(g.rec(1).nWidth, 5);
}

// Every pixel inside the content keeps its colour and transparency, at odd sizes.
TEST(LayerBounds, CroppingCarriesEveryPixelOfTheContent) {
    for (const int bpp : {24}) {
        CmdFixture f(13, 9, 2, bpp);
        LayerRecord& r = f.rec(1);
        for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(i * 37 + 11);
        // Inside the box the value is 1 plus a remainder below 255, hence 1 to 255 and never 0.
        // The content is thus exactly columns 3 to 9 and rows 2 to 6, which is 7 x 5.
        for (int y = 0; y < r.nHeight; ++y)
            for (int x = 0; x < r.nWidth; ++x)
                f.SetAlpha(1, x, y, x >= 3 && x <= 9 && y >= 2 && y <= 6 ? 1 + (x * 5 + y) % 255 : 0);
        const int step = bpp / 8;
        // Bytes and row size are saved first, because the reference r shows the cropped layer
        // afterwards. With rows padded to four bytes, the row goes from 40 bytes for 13 pixels to
        // 24 bytes for 7, so old and new offsets need their own row size.
        std::vector<std::uint8_t> bits(r.pBits, r.pBits + r.nBitsSize);
        std::vector<std::uint8_t> trans(r.pTrans, r.pTrans + r.nPlaneSize);
        const int oldRow = r.nRowSize, oldWidth = r.nWidth;
        ASSERT_TRUE(f.d().CropLayerToContent(1, 7, 5));
        const LayerRecord& c = f.rec(1);
        ASSERT_EQ(c.nWidth, 7);
        ASSERT_EQ(c.nHeight, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                for (int k = 0; k < step; ++k)
                    EXPECT_EQ(c.pBits[static_cast<std::size_t>(y) * c.nRowSize + x * step + k],
                              bits[static_cast<std::size_t>(y + 2) * oldRow + (x + 3) * step + k])
                        << bpp << " " << x << "," << y;
                EXPECT_EQ(f.Alpha(1, x, y), trans[static_cast<std::size_t>(y + 2) * oldWidth + x + 3]);
            }
    }
}

// ---- flips and the negative ---------------------------------------------------------------------------

TEST(Flips, CanvasFlipsTurnEveryLayerAndLayerFlipsOnlyTheCurrent) {
    struct Case {
        void (CDornDoc::*command)();
        const char* name;
        int kind;
        bool all, mirror;
    };
    // The canvas commands record the whole picture and turn every layer; the layer commands record
    // pixels and turn the current layer. Mirror means left and right change places, otherwise top
    // and bottom do.
    const std::vector<Case> cases = {
        {&CDornDoc::OnFlipHorizontal, "수평제비회전", kUndoWholePicture, true, true},
        {&CDornDoc::OnFlipVertical, "수직제비회전", kUndoWholePicture, true, false},
        {&CDornDoc::OnLayerFlipHorizontal, "레이어 수평제비회전", kUndoPixels, false, true},
        {&CDornDoc::OnLayerFlipVertical, "레이어 수직제비회전", kUndoPixels, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmdFixture f(4, 3, 2);
        f.FillDistinct(0);
        f.FillDistinct(1, 3);
        f.SetAlpha(1, 0, 0, 44);
        f.Commit();
        const DocPicture before = PictureOf(f.d());
        (f.d().*c.command)();
        EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), c.name);
        EXPECT_EQ(f.d().m_Undo[f.d().m_nUndoPos].nAction, c.kind);
        EXPECT_EQ(f.host.values.m_nCurTool, -1);
        for (int slot : {0, 1}) {
            const bool turned = c.all || slot == f.d().m_nCurLayer;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x) {
                    // A 4 x 3 mirror shows old column 3 - x, a vertical flip old row 2 - y. A
                    // layer that is not turned is expected to show its own pixel, so the same loop
                    // also proves that the other layer is untouched.
                    const int sx = turned && c.mirror ? 3 - x : x, sy = turned && !c.mirror ? 2 - y : y;
                    EXPECT_EQ(f.Px(slot, x, y), CmdFixture::Id(sx, sy, slot == 1 ? 3 : 0));
                    if (slot == 1) {
                        EXPECT_EQ(f.Alpha(1, x, y), sx == 0 && sy == 0 ? 44 : 255);
                    }
                }
        }
        (f.d().*c.command)();
        // Flipping twice restores every byte. This is compared without undo, so it tests the flip
        // itself and not the history.
        EXPECT_EQ(PictureOf(f.d()), before);
    }
}

TEST(Invert, NegativeOfTheCurrentLayerAndTextRefusal) {
    CmdFixture f(4, 3, 2);
    f.FillDistinct(1);
    f.Commit();
    f.d().OnInvert();
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "반전변환");
    // XOR with 0xFFFFFF equals 255 minus each colour channel.
    EXPECT_EQ(f.Px(1, 2, 1), 0xFFFFFFu ^ CmdFixture::Id(2, 1));
    EXPECT_EQ(f.Px(0, 2, 1), 0xFFFFFFu);  // the other layer is untouched
    EXPECT_EQ(f.host.values.m_nCurTool, -1);

    CmdFixture g(4, 3, 2);
    g.MakeText(1, u"글");
    g.d().SelectLayer(1);
    const DocPicture before = PictureOf(g.d());
    g.d().OnInvert();
    EXPECT_EQ(g.host.messages, std::vector<std::string>{kTextMsg});
    EXPECT_EQ(PictureOf(g.d()), before);
    EXPECT_EQ(g.d().m_nUndoPos, 0);
}

}  // namespace

namespace {

// ---- layers written in place ------------------------------------------------------------------------------

// Everything a geometry command leaves behind that the work image could reach: every chain layer's
// record geometry, pixel bytes (row padding included), transparency and shadow, and snapshot A's copy.
struct InPlaceState {
    DocPicture picture;
    // One flat list, five entries per chain layer in a fixed order: the shadow, the three planes
    // of snapshot A, and a pair of flags. The defaulted comparison then covers them all without
    // code of its own.
    std::vector<std::vector<std::uint8_t>> planes;
    bool operator==(const InPlaceState&) const = default;
};

InPlaceState InPlaceStateOf(const CDornDoc& d) {
    InPlaceState s{PictureOf(d), {}};
    for (int slot : Chain(d)) {
        const LayerRecord& r = d.m_Layers.rec[slot];
        const LayerRecord& a = d.m_SnapA.rec[slot];
        s.planes.push_back(Bytes(r.pShadow, r.nPlaneSize));
        s.planes.push_back(Bytes(a.pBits, a.nBitsSize));
        s.planes.push_back(Bytes(a.pTrans, a.nPlaneSize));
        s.planes.push_back(Bytes(a.pShadow, a.nPlaneSize));
        s.planes.push_back({static_cast<std::uint8_t>(r.bPainted), static_cast<std::uint8_t>(r.bEffect)});
    }
    return s;
}

}  // namespace

// Three equal documents get the same command: one through the work image, one in place, and one in
// place with a snapshot A that no longer matches its layer. Their states must agree after the
// command, and the first two also after undo and redo.
TEST(LayersInPlace, GeometryCommandsLeaveTheBytesOfTheWorkImageRoute) {
    struct Op {
        const char* name;
        std::function<void(CmdFixture&)> run;
    };
    const std::vector<Op> ops = {
        {"enlarge",
         [](CmdFixture& f) {
             // Shows uneven factors as well: 7 x 5 becomes 15 x 7, as 5 x 3 / 2 is cut to 7.
             f.host.dialog = Answer(f.d().m_Layers.nWidth * 2 + 1, f.d().m_Layers.nHeight * 3 / 2, 0);
             f.d().OnImageSize();
         }},
        {"reduce",
         [](CmdFixture& f) {
             f.host.dialog = Answer(f.d().m_Layers.nWidth / 2, f.d().m_Layers.nHeight - 2, 0);
             f.d().OnImageSize();
         }},
        {"canvas grow",
         [](CmdFixture& f) {
             f.host.dialog = Answer(f.d().m_Layers.nWidth + 3, f.d().m_Layers.nHeight + 2, 4);
             f.d().OnCanvasSize();
         }},
        {"canvas crop",
         [](CmdFixture& f) {
             // Anchor 8 keeps the bottom right part: the offset is (-2, 0), so the two left
             // columns and the top row are lost.
             f.host.dialog = Answer(f.d().m_Layers.nWidth - 2, f.d().m_Layers.nHeight - 1, 8);
             f.d().OnCanvasSize();
         }},
        {"turn right", [](CmdFixture& f) { f.d().OnRotateCanvas90Cw(); }},
        {"turn left", [](CmdFixture& f) { f.d().OnRotateCanvas90Ccw(); }},
        {"half turn", [](CmdFixture& f) { f.d().OnRotateCanvas180(); }},
        {"17 degrees", [](CmdFixture& f) { f.d().RotateCommand(0, "회전", 17.0, -1); }},
        {"-33 degrees", [](CmdFixture& f) { f.d().RotateCommand(0, "회전", -33.0, -1); }},
        {"layer turn", [](CmdFixture& f) { f.d().OnRotateLayer90Cw(); }},
        {"flip", [](CmdFixture& f) { f.d().OnFlipVertical(); }},
        {"mirror", [](CmdFixture& f) { f.d().OnFlipHorizontal(); }},
        {"layer flip", [](CmdFixture& f) { f.d().OnLayerFlipVertical(); }},
        {"layer mirror", [](CmdFixture& f) { f.d().OnLayerFlipHorizontal(); }},
        {"grey", [](CmdFixture& f) { f.d().OnGrayscale(); }},
        {"layer grey", [](CmdFixture& f) { f.d().OnLayerDesaturate(); }},
    };
    // With rows padded to four bytes, 8 x 4 at 24 bits takes 4 x 24 = 96 bytes and its turned form
    // 4 x 8 takes 8 x 12 = 96 as well. 7 x 5 takes 120 bytes and 112 after the turn, so there the
    // sizes differ.
    struct Shape {
        int w, h, bpp;
    };
    // 8 x 4 at 24 bits turns into a layer of the same byte sizes, whose buffers a turn may reuse.
    for (const Shape shape :
         {Shape{7, 5, 24}, Shape{8, 4, 24}, Shape{13, 6, 8}, Shape{9, 11, 4}, Shape{17, 7, 1}}) {
        for (const Op& op : ops)
            for (const bool opaque : {false, true}) {
                SCOPED_TRACE(std::string(op.name) + (opaque ? ", no clear cell," : "") + " at " +
                             std::to_string(shape.bpp) + " bits, " + std::to_string(shape.w) + "x" +
                             std::to_string(shape.h));
                auto make = [&] {
                    auto f = std::make_unique<CmdFixture>(shape.w, shape.h, 2, shape.bpp);
                    // The seed starts afresh in every call, so the three documents made for one
                    // case are filled with equal bytes.
                    std::uint32_t seed = 12345u + static_cast<std::uint32_t>(shape.bpp);
                    auto next = [&seed] {
                        seed = seed * 1103515245u + 12345u;
                        return static_cast<std::uint8_t>(seed >> 16);
                    };
                    // Unless the case is opaque, every fifth cell is clear. The other cells have
                    // their lowest bit set and so cannot become 0 by chance, which would bring
                    // clear cells into the opaque case.
                    for (int slot : {0, 1}) {
                        LayerRecord& r = f->rec(slot);
                        for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = next();
                        // With clear cells the content of a free turn is cut out of the turned layer;
                        // without, the cut may keep all of it.
                        for (int i = 0; i < r.nPlaneSize; ++i)
                            r.pTrans[i] = !opaque && i % 5 == 0 ? 0 : next() | 1;
                    }
                    // The upper layer lies off the origin and has a shadow, so the commands also
                    // have to work out a new position and a new shadow plane by both routes.
                    f->rec(1).x = 2;
                    f->rec(1).y = -1;
                    f->rec(1).bEffect = 1;
                    f->rec(1).nShadowSize = 2;
                    f->d().m_nCurLayer = 1;
                    // The fields above were set directly. Storing them first makes snapshot A
                    // equal to the layers, the state in which the in-place route can read the old
                    // pixels from it.
                    f->d().StoreCommittedSnapshotAll();
                    f->Commit();
                    return f;
                };
                std::unique_ptr<CmdFixture> viaWork = make(), inPlace = make(), apart = make();
                // If the documents differed here, the comparisons after the command would mean
                // nothing, so the case ends at once.
                ASSERT_EQ(InPlaceStateOf(viaWork->d()), InPlaceStateOf(inPlace->d()));
                layer_rebuild::g_layersInPlace = false;
                op.run(*viaWork);
                layer_rebuild::g_layersInPlace = true;
                op.run(*inPlace);
                // A snapshot A that differs from the layer is not read in its place: the command gives the
                // same layer (the step then commits it into snapshot A).
                apart->d().m_SnapA.rec[1].pBits[0] ^= 1;
                // The bit was flipped through a plain pointer, which leaves no trace of its own.
                // The mark makes the change known, so that the command does not take the snapshot
                // for an equal copy of the layer.
                MarkLayerBufferWritten(apart->d().m_SnapA.rec[1].pBits);
                op.run(*apart);
                EXPECT_EQ(InPlaceStateOf(apart->d()), InPlaceStateOf(inPlace->d()));
                // Fatal on a mismatch, because the undo steps below start from each document's own
                // position and would otherwise compare different points of the history.
                ASSERT_EQ(viaWork->d().m_nUndoPos, inPlace->d().m_nUndoPos);
                EXPECT_EQ(InPlaceStateOf(viaWork->d()), InPlaceStateOf(inPlace->d()));
                // The two routes must also make the same calls on the host in the same order, not
                // just leave the same bytes.
                EXPECT_EQ(viaWork->host.calls, inPlace->host.calls);
                // The next load gives the same work image.
                ASSERT_TRUE(viaWork->d().LoadLayerToWorkImage(1));
                ASSERT_TRUE(inPlace->d().LoadLayerToWorkImage(1));
                EXPECT_EQ(Bytes(viaWork->d().m_Layers.pWorkBits, viaWork->d().m_Layers.nWorkSize),
                          Bytes(inPlace->d().m_Layers.pWorkBits, inPlace->d().m_Layers.nWorkSize));
                // Undo and redo read the same history.
                for (CmdFixture* f : {viaWork.get(), inPlace.get()}) f->d().UndoStep(f->d().m_nUndoPos - 1);
                EXPECT_EQ(InPlaceStateOf(viaWork->d()), InPlaceStateOf(inPlace->d()));
                for (CmdFixture* f : {viaWork.get(), inPlace.get()}) f->d().UndoStep(f->d().m_nUndoPos + 1);
                EXPECT_EQ(InPlaceStateOf(viaWork->d()), InPlaceStateOf(inPlace->d()));
            }
    }
}

// Esc during a turn, a resize, a canvas size or the negative of a picture of many bands: the command
// stops, the document is as it was, nothing is recorded and no message is shown; run again without Esc it
// completes. A flip cannot be stopped (its command keeps no way back), so it completes even with Esc
// pressed. The canvas size and the negative also leave the work image, snapshot A and the selection.
TEST(SizeAndRotation, AStopByEscLeavesTheDocumentAsItWas) {
    struct Case {
        const char* name;
        std::function<void(CmdFixture&)> run;
        // stoppable tells whether Esc may end the command early. wholeState asks for the wider
        // comparison that the canvas sizes and the negative have to pass, with the work image,
        // masks and flags.
        bool stoppable;
        bool wholeState = false;
    };
    const Case cases[] = {
        {"canvas 90", [](CmdFixture& f) { f.d().OnRotateCanvas90Cw(); }, true},
        {"layer 90", [](CmdFixture& f) { f.d().OnRotateLayer90Ccw(); }, true},
        {"canvas 180", [](CmdFixture& f) { f.d().OnRotateCanvas180(); }, true},
        {"image size",
         [](CmdFixture& f) {
             f.host.dialog = Answer(29, 701, 0);
             f.d().OnImageSize();
         },
         true},
        {"flip", [](CmdFixture& f) { f.d().OnFlipHorizontal(); }, false},
        {"canvas size larger",
         [](CmdFixture& f) {
             f.host.dialog = Answer(700, 650, 4);
             f.d().OnCanvasSize();
         },
         true, true},
        {"canvas size smaller",
         [](CmdFixture& f) {
             f.host.dialog = Answer(301, 599, 8);
             f.d().OnCanvasSize();
         },
         true, true},
        {"negative", [](CmdFixture& f) { f.d().OnInvert(); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Turned, the rows are as many as the columns were: several bands either way.
        CmdFixture f(600, 600, 2);
        f.FillDistinct(0);
        f.FillDistinct(1, 9);
        f.Commit();
        // The work image follows the committed layer, as after any finished command.
        ASSERT_TRUE(f.d().LoadLayerToWorkImage(f.d().m_nCurLayer));
        const DocPicture before = PictureOf(f.d());
        // Taken after the work image was loaded, so a command that leaves another layer's pixels
        // there is found out by the comparison.
        const DocState whole = StateOf(f.d());
        const int pos = f.d().m_nUndoPos;
        f.host.Clear();
        // Esc is pressed at the first progress report, which means that part of the work is
        // already done and has to be taken back. A value of -1 turns the stop off.
        f.host.progress.stopAfterReports = 1;
        c.run(f);
        EXPECT_TRUE(f.host.messages.empty());
        // The engine's stop flag has to be down again, otherwise the next command would stop
        // before doing any work.
        EXPECT_FALSE(f.d().m_pImage->bStopped);
        if (c.wholeState) {
            const DocState now = StateOf(f.d());
            EXPECT_TRUE(now.picture == whole.picture);
            EXPECT_TRUE(now.work == whole.work);
            EXPECT_TRUE(now.workTrans == whole.workTrans);
            EXPECT_TRUE(now.mask == whole.mask);
            EXPECT_TRUE(now.snapA == whole.snapA);
            EXPECT_EQ(now.undoPos, whole.undoPos);
            EXPECT_EQ(now.selection, whole.selection);
            EXPECT_EQ(now.modified, whole.modified);
            EXPECT_EQ(now.docModified, whole.docModified);
            EXPECT_TRUE(now.palette == whole.palette);
        }
        if (c.stoppable) {
            EXPECT_TRUE(PictureOf(f.d()) == before);
            EXPECT_EQ(f.d().m_nUndoPos, pos);
            // The request must be used up by the command that it stopped. Otherwise it would stop
            // the second run as well.
            EXPECT_FALSE(f.host.progress.StopRequested());
            f.host.progress.stopAfterReports = -1;
            c.run(f);
        }
        // Holds for both kinds: a stoppable command has just completed its second run, while the
        // flip completed its first in spite of Esc. Either way one step was added.
        EXPECT_EQ(f.d().m_nUndoPos, pos + 1);
        EXPECT_FALSE(PictureOf(f.d()) == before);
        f.d().OnEditUndo();
        EXPECT_TRUE(PictureOf(f.d()) == before);
    }
}

// Esc during a turn or a size command with a selection (the view clears it first, as the real view does):
// the mask, its place, the selection flags and the tool state are as they were, and the outline runs
// again; run to its end the command clears the selection as before.
TEST(SizeAndRotation, AStopByEscKeepsTheSelection) {
    struct Case {
        const char* name;
        std::function<void(CmdFixture&)> run;
    };
    const Case cases[] = {
        {"canvas 90", [](CmdFixture& f) { f.d().OnRotateCanvas90Cw(); }},
        {"layer 90", [](CmdFixture& f) { f.d().OnRotateLayer90Ccw(); }},
        {"canvas 180", [](CmdFixture& f) { f.d().OnRotateCanvas180(); }},
        {"image size",
         [](CmdFixture& f) {
             f.host.dialog = Answer(29, 701, 0);
             f.d().OnImageSize();
         }},
        {"canvas size larger",
         [](CmdFixture& f) {
             f.host.dialog = Answer(700, 650, 4);
             f.d().OnCanvasSize();
         }},
        {"canvas size smaller",
         [](CmdFixture& f) {
             f.host.dialog = Answer(301, 599, 8);
             f.d().OnCanvasSize();
         }},
    };
    struct Selection {
        std::vector<std::uint8_t> mask;
        std::vector<int> values;
        bool operator==(const Selection&) const = default;
    };
    // Collects the mask, its size and place, the flags, the tool state and the rectangle into two
    // plain lists that can be compared at once. The mask size is multiplied as a 64-bit number so
    // that it cannot overflow an int.
    auto selectionOf = [](const CDornDoc& d) {
        const LayerTable& t = d.m_Layers;
        Selection s{Bytes(t.pSelMask, static_cast<std::int64_t>(t.nSelW) * t.nSelH),
                    {t.nSelW, t.nSelH, t.nSelX, t.nSelY, d.m_bSelection, d.m_bSelSuspended, d.m_bRectSel,
                     d.m_bSelMoved, d.m_bPolyClosed}};
        s.values.insert(s.values.end(), std::begin(d.m_ToolState), std::end(d.m_ToolState));
        s.values.insert(s.values.end(), std::begin(d.m_rcSelection), std::end(d.m_rcSelection));
        return s;
    };
    for (const Case& c : cases)
        for (const int reports : {1, 2}) {
            // Each command is stopped at the first and at the second progress report, so the
            // restore is tried from two depths of unfinished work.
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(reports);
            CmdFixture f(600, 600, 2);
            f.FillDistinct(0);
            f.FillDistinct(1, 9);
            f.Commit();
            // Stands in for the view: when the command asks it to clear its selection, the
            // document's selection state is cleared too. Without this the selection would survive
            // simply because nobody touched it.
            f.host.onClearViewSelection = [&f] { f.d().ClearSelectionState(); };
            LayerTable& t = f.d().m_Layers;
            ASSERT_NE(t.pSelMask, nullptr);
            // Blocks of 5 x 7 pixels, two of three selected along a row or column. An uneven mask
            // reveals a restore that fills it evenly or shifts it, which a full mask would not.
            for (int y = 0; y < t.nSelH; ++y)
                for (int x = 0; x < t.nSelW; ++x) t.pSelMask[y * t.nSelW + x] = (x / 5 + y / 7) % 3 != 0;
            f.d().m_bSelection = 1;
            f.d().m_bRectSel = 1;
            const int rect[4] = {10, 20, 300, 400};
            std::copy(std::begin(rect), std::end(rect), std::begin(f.d().m_rcSelection));
            f.d().m_ToolState[6] = 10;
            f.d().m_ToolState[7] = 20;
            const Selection before = selectionOf(f.d());
            const DocPicture picture = PictureOf(f.d());
            const int pos = f.d().m_nUndoPos;
            f.host.Clear();
            f.host.progress.stopAfterReports = reports;
            c.run(f);
            EXPECT_TRUE(PictureOf(f.d()) == picture);
            EXPECT_EQ(f.d().m_nUndoPos, pos);
            // Together with the next check this proves a real restore: the call shows that the
            // selection was cleared, and the comparison shows that it came back.
            EXPECT_TRUE(selectionOf(f.d()) == before);
            EXPECT_NE(std::find(f.host.calls.begin(), f.host.calls.end(), "ClearViewSelection"),
                      f.host.calls.end());
            EXPECT_NE(std::find(f.host.calls.begin(), f.host.calls.end(), "StartOutlineTimer 400"),
                      f.host.calls.end());
            EXPECT_TRUE(f.host.messages.empty());
            f.host.progress.stopAfterReports = -1;
            c.run(f);
            EXPECT_EQ(f.d().m_nUndoPos, pos + 1);
            // The finished command must not bring the selection back, since its mask would belong
            // to the old size or orientation.
            EXPECT_EQ(f.d().m_bSelection, 0);
        }
}

namespace {

// A packed 24-bit bitmap of w x h pixels of one colour, as a paste receives it.
std::vector<std::uint8_t> PlainDib(int w, int h, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    // Rows of a bitmap are padded to a multiple of four bytes. The 40 pixels used below need 120
    // bytes and no padding; 41 would need 123 and be padded to 124.
    const int row = static_cast<int>(DibRowBytes(24, w));
    std::vector<std::uint8_t> dib(40, 0);
    // Stores a number with its lowest byte first, as the bitmap header requires. Header fields
    // that are not written below keep 0, among them the compression, which means plain
    // uncompressed pixels.
    auto put = [&dib](int at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            dib[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, 40, 4);
    put(4, static_cast<std::uint32_t>(w), 4);
    // A positive height says that the bottom row comes first.
    put(8, static_cast<std::uint32_t>(h), 4);
    put(12, 1, 2);
    put(14, 24, 2);
    put(20, static_cast<std::uint32_t>(row * h), 4);
    // This field and the next are the horizontal and vertical resolution in pixels per metre,
    // about 72 per inch.
    put(24, 2835, 4);
    put(28, 2835, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < row; ++x) {
            // Colours lie in the order blue, green, red. Bytes from 3 x w onwards are padding and
            // get 0, whatever c says.
            const int c = x % 3;
            dib.push_back(x < 3 * w ? (c == 0 ? blue : c == 1 ? green : red) : 0);
        }
    return dib;
}

}  // namespace

// Esc during a turn or a size command while a moved selection floats above its layer: the floating layer
// stays where it was, unmerged, with the selection, and no merge is left waiting for the view.
TEST(SizeAndRotation, AStopByEscKeepsAFloatingLayer) {
    struct Case {
        const char* name;
        std::function<void(CmdFixture&)> run;
    };
    const Case cases[] = {
        {"canvas 90", [](CmdFixture& f) { f.d().OnRotateCanvas90Cw(); }},
        {"image size",
         [](CmdFixture& f) {
             f.host.dialog = Answer(29, 701, 0);
             f.d().OnImageSize();
         }},
        {"canvas size larger",
         [](CmdFixture& f) {
             f.host.dialog = Answer(700, 650, 4);
             f.d().OnCanvasSize();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CmdFixture f(600, 600, 2);
        f.FillDistinct(0);
        f.FillDistinct(1, 9);
        f.Commit();
        f.d().SelectLayer(0);
        // Set together with the selection flag before the paste, so that the pasted pixels become
        // a floating layer above layer 0. The check on FindFloatingLayer below confirms it.
        f.d().m_bSelMoved = 1;
        f.d().m_bSelection = 1;
        f.d().m_ptPaste = PointI{5, 3};
        MemoryClipboard clipboard;
        clipboard.content.dib = PlainDib(40, 30, 10, 20, 30);
        clipboard.held = true;
        // Replaces the clipboard with one in memory, so the test neither reads nor changes the
        // user's. It is put back before the result is tested: the replacement is a local object,
        // and a failing ASSERT must not leave it installed.
        Clipboard* previous = SetClipboard(&clipboard);
        const bool pasted = f.d().PasteFromClipboard();
        SetClipboard(previous);
        ASSERT_TRUE(pasted);
        const int floating = f.d().FindFloatingLayer();
        ASSERT_NE(floating, -1);
        // The work image follows the floating layer, as after any finished command.
        ASSERT_TRUE(f.d().LoadLayerToWorkImage(f.d().m_nCurLayer));
        const DocState before = StateOf(f.d());
        const int cur = f.d().m_nCurLayer;
        f.host.onClearViewSelection = [&f] { f.d().ClearSelectionState(); };
        // Searches all calls and keeps the last request, because a command may ask for the merge
        // and withdraw it again before it ends. rfind with position 0 tests whether the call
        // begins with the name; without a match the result is empty.
        auto lastRequest = [&f] {
            std::string last;
            for (const std::string& call : f.host.calls)
                if (call.rfind("RequestPostOperation", 0) == 0) last = call;
            return last;
        };
        f.host.Clear();
        f.host.progress.stopAfterReports = 1;
        c.run(f);
        EXPECT_EQ(f.d().FindFloatingLayer(), floating);
        EXPECT_EQ(f.d().m_nCurLayer, cur);
        EXPECT_TRUE(StateOf(f.d()) == before);
        EXPECT_EQ(f.d().m_bSelMoved, 1);
        // A final request of 0 cancels the merge that clearing the selection would otherwise leave
        // for the view. The floating layer then stays separate after the stop.
        EXPECT_EQ(lastRequest(), "RequestPostOperation 0");
        ExpectChainInvariants(f.d());
        // Run to its end, the command leaves the merge to the view as before.
        f.host.Clear();
        f.host.progress.stopAfterReports = -1;
        c.run(f);
        // One step in all for the finished command; the merge is still outstanding at this point,
        // as the request of 2 shows.
        EXPECT_EQ(f.d().m_nUndoPos, before.undoPos + 1);
        EXPECT_EQ(lastRequest(), "RequestPostOperation 2");
    }
}
