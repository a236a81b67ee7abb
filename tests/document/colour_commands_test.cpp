// Colour, depth, shadow and photo-frame commands of the document.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "res/command_ids.h"
#include "tests/document/command_fixture.h"

namespace {

// The message expected when a pixel command is asked to work on a text layer.
const char* const kTextMsg = "현재는 [Text:글] 레이어. \n\r레이어창에서 다른 레이어 선택";

// Puts v into the red, green and blue bytes: 85 becomes 0x555555. v has to be within 0 to 255, or
// it would carry into the next byte.
std::uint32_t Grey(int v) {
    return static_cast<std::uint32_t>(v) * 0x010101u;
}

// ---- grey ---------------------------------------------------------------------------------------------

TEST(Grey, GreyscaleTurnsEveryLayerKeepsTransparencyAndUndoes) {
    // Three layers cover three cases: an opaque base, a mostly clear layer and a text layer. The
    // base is made current before the command, so a change in the other two shows that the whole
    // chain is worked through.
    CmdFixture f(4, 3, 3);
    f.SetPx(0, 1, 1, 0x1F140A);  // R 31, G 20, B 10
    f.SetPx(1, 2, 0, 0x0000FF);
    f.SetAlpha(1, 2, 0, 128);  // the rest of layer 1 stays clear
    f.MakeText(2, u"글");
    f.rec(2).clrText = 0x000000FFu;  // quad: blue 255
    f.SetAlpha(2, 0, 0, 200);
    f.d().SelectLayer(0);
    f.Commit();
    const DocPicture before = PictureOf(f.d());
    // For the text layer the command changes clrText and leaves the stored bitmap bytes alone, so
    // those are kept here for comparison.
    const std::vector<std::uint8_t> textBits = Bytes(f.rec(2).pBits, f.rec(2).nBitsSize);
    f.d().OnGrayscale();
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "그레이스케일 변환");
    EXPECT_EQ(f.Px(0, 1, 1), Grey(20));  // (10 + 20 + 31) / 3 = 20.33
    // Pure blue has the sum 255 over three channels, hence 85. The division drops the remainder,
    // as in the line above.
    EXPECT_EQ(f.Px(1, 2, 0), Grey(85));
    EXPECT_EQ(f.Alpha(1, 2, 0), 128);
    EXPECT_EQ(f.Alpha(1, 0, 0), 0);
    EXPECT_EQ(f.rec(2).clrText, 0x00555555u);  // 255 / 3 = 85 in each byte
    EXPECT_EQ(Bytes(f.rec(2).pBits, f.rec(2).nBitsSize), textBits);
    EXPECT_EQ(f.Alpha(2, 0, 0), 200);
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
    f.d().OnEditUndo();
    EXPECT_EQ(PictureOf(f.d()), before);
    EXPECT_EQ(f.rec(2).clrText, 0x000000FFu);
}

// No layer is selected here, and the checks show that the command works on the upper layer, slot
// 1, while the blue pixel of slot 0 keeps its colour.
TEST(Grey, LayerDesaturateTouchesOnlyTheCurrentLayer) {
    CmdFixture f(4, 3, 2);
    f.SetPx(0, 0, 0, 0x0000FF);
    f.SetPx(1, 0, 0, 0x00FF00);
    f.SetAlpha(1, 0, 0, 255);
    f.d().OnLayerDesaturate();
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "레이어 채도 감소");
    EXPECT_EQ(f.Px(1, 0, 0), Grey(85));
    EXPECT_EQ(f.Px(0, 0, 0), 0x0000FFu);
}

// The grey commands store each layer into snapshot A once, after it turned grey; the state and the
// history are those of the route that also stored the current layer before.
TEST(Grey, OneSnapshotStorePerLayerLeavesTheStateOfTheStoreBefore) {
    struct Shape {
        int w, h, bpp;
    };
    // The widths give rows with padding at each depth: 7 pixels at 24 bits are 21 bytes in 24, 9
    // at 8 bits are 9 in 12, 11 at 4 bits are 6 in 8, and 13 at 1 bit are 2 in 4.
    for (const Shape shape : {Shape{7, 5, 24}, Shape{9, 4, 8}, Shape{11, 3, 4}, Shape{13, 2, 1}})
        for (const bool all : {true, false}) {
            SCOPED_TRACE(std::to_string(shape.bpp) + (all ? " bits, every layer" : " bits, one layer"));
            // Called twice to get two equal documents. The seed starts at the same value in each
            // call, so the pseudo-random bytes match, and the loops fill whole buffers, padding
            // included.
            auto make = [&] {
                auto f = std::make_unique<CmdFixture>(shape.w, shape.h, 3, shape.bpp);
                std::uint32_t seed = 777u;
                for (int slot : {0, 1, 2}) {
                    LayerRecord& r = f->rec(slot);
                    for (int i = 0; i < r.nBitsSize; ++i)
                        r.pBits[i] = static_cast<std::uint8_t>((seed = seed * 69069u + 1u) >> 20);
                    for (int i = 0; i < r.nPlaneSize; ++i)
                        r.pTrans[i] = static_cast<std::uint8_t>((seed = seed * 69069u + 1u) >> 20);
                }
                f->d().SelectLayer(1);
                // Snapshot A has to hold the random content before the command starts, since the
                // pixels were written straight into the layers.
                f->d().StoreCommittedSnapshotAll();
                f->Commit();
                return f;
            };
            std::unique_ptr<CmdFixture> before = make(), once = make();
            // The route with the extra store, spelt out.
            {
                CDornDoc& d = before->d();
                // The longer route has to set and reset the tool number itself, as it calls the
                // single steps and not the command. PushUndo comes last, when the pixels are
                // already grey.
                d.Frame().m_nCurTool = all ? ID_IMAGE_GRAYSCALE : ID_LAYER_DESATURATE;
                d.StoreCommittedSnapshot(d.m_nCurLayer);
                if (all)
                    for (int s : Chain(d)) d.DesaturateLayer(s);
                else
                    d.DesaturateLayer(d.m_nCurLayer);
                d.PushUndo(all ? "그레이스케일 변환" : "레이어 채도 감소", kUndoPixels, -1);
                d.Frame().m_nCurTool = -1;
            }
            if (all)
                once->d().OnGrayscale();
            else
                once->d().OnLayerDesaturate();
            // Collects the visible picture and, for each layer in the chain, the colour and alpha
            // bytes of snapshot A. A difference hidden in the snapshot would otherwise show up
            // only in a later restore.
            auto state = [](CDornDoc& d) {
                std::vector<std::vector<std::uint8_t>> out;
                for (int s : Chain(d)) {
                    const LayerRecord& a = d.m_SnapA.rec[s];
                    out.push_back(Bytes(a.pBits, a.nBitsSize));
                    out.push_back(Bytes(a.pTrans, a.nPlaneSize));
                }
                return std::pair{PictureOf(d), out};
            };
            EXPECT_EQ(state(before->d()), state(once->d()));
            // Both documents go back one step and then forward again, with a comparison after each
            // move, so the recorded history is checked as well as the direct result.
            for (CmdFixture* f : {before.get(), once.get()}) f->d().OnEditUndo();
            EXPECT_EQ(state(before->d()), state(once->d()));
            for (CmdFixture* f : {before.get(), once.get()}) f->d().OnEditRedo();
            EXPECT_EQ(state(before->d()), state(once->d()));
        }
}

// ---- depth ----------------------------------------------------------------------------------------------

TEST(Depth, TwentyFourToEightToTwentyFourKeepsAFewColoursExactly) {
    CmdFixture f(5, 3, 2);
    // Six colours fit easily into 256 palette entries, so no colour has to be approximated and the
    // way back to 24 bits can be exact.
    const std::vector<std::uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            f.SetPx(0, x, y, colours[(x + y) % colours.size()]);
            f.SetPx(1, x, y, colours[(x * y) % colours.size()]);
            // The largest value is (4 + 2 x 2) x 17 = 136, so the alpha fits into a byte without
            // wrapping.
            f.SetAlpha(1, x, y, (x + 2 * y) * 17);
        }
    f.Commit();
    const DocPicture start = PictureOf(f.d());
    const int pos = f.d().m_nUndoPos;

    f.d().OnConvertTo8Bit();
    EXPECT_EQ(f.d().m_nUndoPos, pos);  // no step
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
    const LayerTable& t = f.d().m_Layers;
    ASSERT_EQ(t.nBpp, 8);
    ASSERT_EQ(t.nPalColors, 256);
    ASSERT_NE(t.pPalette, nullptr);
    for (int slot : {0, 1}) {
        // Five one-byte pixels are padded to a row of 8 bytes, so three rows take 24.
        EXPECT_EQ(f.rec(slot).nRowSize, DibRowBytes(8, 5));
        EXPECT_EQ(f.rec(slot).nBitsSize, DibRowBytes(8, 5) * 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // The pixel byte is now an index. The test looks the colour up and does not expect
                // a certain index, so the order of the palette entries is free.
                const RGBQUAD& e = t.pPalette[f.rec(slot).pBits[y * f.rec(slot).nRowSize + x]];
                const std::uint32_t want =
                    slot == 0 ? colours[(x + y) % colours.size()] : colours[(x * y) % colours.size()];
                EXPECT_EQ(static_cast<std::uint32_t>(e.rgbRed) << 16 | e.rgbGreen << 8 | e.rgbBlue, want);
            }
    }
    EXPECT_EQ(f.Alpha(1, 4, 2), (4 + 4) * 17);
    // The committed snapshot has the new depth too, so restoring it never mixes depths.
    EXPECT_EQ(f.d().m_SnapA.nBpp, 8);
    EXPECT_EQ(f.d().m_SnapA.rec[0].nBitsSize, f.rec(0).nBitsSize);
    f.d().OnConvertTo8Bit();  // already indexed: nothing
    EXPECT_EQ(f.d().m_Layers.nBpp, 8);

    f.d().OnConvertToRgb();
    // Going back to true colour is recorded in the history, unlike the conversion to 8 bits above.
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "RGB 컬러영상으로 변환");
    EXPECT_EQ(f.d().m_Layers.nPalColors, 0);
    EXPECT_EQ(f.d().m_Layers.pPalette, nullptr);
    EXPECT_EQ(PictureOf(f.d()), start);  // every layer back at 24 bits with its bytes
    ExpectChainInvariants(f.d());
    const int after = f.d().m_nUndoPos;
    f.d().OnConvertToRgb();  // already true colour: nothing
    EXPECT_EQ(f.d().m_nUndoPos, after);
}

// ---- automatic colour and the adjustment dialogs ---------------------------------------------------------

TEST(AutoColor, StretchesEveryChannelOfTheCurrentLayer) {
    CmdFixture f(4, 3);
    // Most pixels are 100, with one at 50 and one at 150 as the darkest and brightest. The range
    // 50 to 150 is spread over 0 to 255, which takes 100 to 127 after rounding down.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) f.SetPx(0, x, y, Grey(100));
    f.SetPx(0, 0, 0, Grey(50));
    f.SetPx(0, 1, 0, Grey(150));
    f.d().OnAutoColor();
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "자동 색상 조정");
    EXPECT_EQ(f.Px(0, 0, 0), Grey(0));
    EXPECT_EQ(f.Px(0, 1, 0), Grey(255));
    EXPECT_EQ(f.Px(0, 2, 0), Grey(127));  // 255 x 50 / 100

    CmdFixture g(4, 3, 2);
    g.MakeText(1, u"글");
    g.d().SelectLayer(1);
    g.d().OnAutoColor();
    // This dialog would answer OK if it were opened. The six calls on the text layer each have to
    // show the message first, so the list of dialogs stays empty and the history does not move.
    g.host.dialog = [](CDornDoc&, DocumentDialogRequest&) { return kIdOk; };
    g.d().OnBrightnessContrast();
    g.d().OnRgbAdjust();
    g.d().OnPixelDistribution();
    g.d().OnLayerEffect();
    EXPECT_FALSE(g.d().ApplyColorAdjust(1, 2, 3));
    EXPECT_EQ(g.host.messages, std::vector<std::string>(6, kTextMsg));
    EXPECT_TRUE(g.host.dialogs.empty());
    EXPECT_EQ(g.d().m_nUndoPos, 0);
}

// A dialog that previews as the colour dialogs do, then answers.
std::function<int(CDornDoc&, DocumentDialogRequest&)> Preview(std::function<void(CDornDoc&)> apply,
                                                              int answer) {
    // Captures by value because the returned function is run later, when the parameters of Preview
    // are gone.
    return [=](CDornDoc& d, DocumentDialogRequest&) {
        // The order matters: going back to the committed pixels first keeps one preview from
        // building on another, and the result is stored as the preview only after apply has
        // changed the layer.
        d.RestoreCommittedSnapshot(true, d.m_nCurLayer);
        apply(d);
        d.StorePreviewSnapshot(d.m_nCurLayer);
        return answer;
    };
}

// Runs each command twice, once answered with OK and once with Cancel. Either way the picture must
// end as it began: after OK through one undo, after Cancel at once.
TEST(AdjustDialogs, OkKeepsThePreviewAndCancelTheCommittedState) {
    struct Case {
        void (CDornDoc::*command)();
        int dialog;
        const char* name;
        std::function<void(CDornDoc&)> apply;
        std::uint32_t result;  // of a pixel at (100, 100, 100)
    };
    // The expected values start from grey 100. Brightness 40 gives 140; the shift by 10, 0 and -5
    // gives 110, 100 and 95, written 0x6E645F; a zero HSL shift changes nothing; stretching 50 to
    // 150 gives 127.
    const std::vector<Case> cases = {
        {&CDornDoc::OnBrightnessContrast, kDlgBrightContrast, "명도·대비 조절",
         [](CDornDoc& d) { d.ApplyBrightnessContrast(40, 0); }, Grey(140)},
        {&CDornDoc::OnRgbAdjust, kDlgRgbColor, "색상조정", [](CDornDoc& d) { d.AdjustColorRgb(10, 0, -5); },
         0x6E645Fu},
        {&CDornDoc::OnRgbAdjust, kDlgRgbColor, "색상조정", [](CDornDoc& d) { d.AdjustColorHsl(0, 0, 0); },
         Grey(100)},
        {&CDornDoc::OnPixelDistribution, kDlgHistogram, "색상조정",
         [](CDornDoc& d) {
             // The stretch works on the work image, so the layer is loaded into it first and
             // stored back afterwards.
             d.LoadLayerToWorkImage(-1);
             d.m_pImage->StretchHistogram(d.m_Layers, d.m_nCurLayer, 0, 50, 150);
             d.StoreWorkImageToLayer(-1, true);
         },
         Grey(127)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int answer : {kIdOk, kIdCancel}) {
            CmdFixture f(4, 3);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x) f.SetPx(0, x, y, Grey(100));
            f.SetPx(0, 0, 0, Grey(50));
            f.SetPx(0, 1, 0, Grey(150));
            f.Commit();
            const DocPicture before = PictureOf(f.d());
            f.host.dialog = Preview(c.apply, answer);
            (f.d().*c.command)();
            EXPECT_EQ(f.host.dialogs, std::vector<int>{c.dialog});
            EXPECT_EQ(f.host.values.m_nCurTool, -1);
            if (answer == kIdOk) {
                // Pixel (3, 2) is one of those that started at 100; the pixels at 50 and 150 are
                // there to give the histogram its ends.
                EXPECT_EQ(f.Px(0, 3, 2), c.result);
                EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), c.name);
                f.d().OnEditUndo();
            } else {
                // The commit before the dialog put the history at 1, so Cancel has added no step.
                EXPECT_EQ(f.d().m_nUndoPos, 1);
            }
            EXPECT_EQ(PictureOf(f.d()), before);
        }
    }
    CmdFixture f(4, 3);
    f.d().ApplyBrightnessContrast(-7, 9);
    // Applying the adjustment also keeps its two arguments, negative ones included, in
    // m_nFilterParam.
    EXPECT_EQ(f.d().m_nFilterParam[0], -7);
    EXPECT_EQ(f.d().m_nFilterParam[1], 9);
}

// ---- channel split ----------------------------------------------------------------------------------------

TEST(SplitRgb, TheDialogGetsThePlanesOfTheCurrentLayer) {
    // The checks sit inside the dialog callback, where the request is at hand. Without the ran
    // flag the test would pass even if the dialog was never opened.
    CmdFixture f(4, 3, 2);
    f.FillDistinct(1);
    bool ran = false;
    f.host.dialog = [&](CDornDoc& d, DocumentDialogRequest& r) {
        ran = true;
        EXPECT_EQ(r.dialog, kDlgChannelView);
        EXPECT_NE(r.picture, nullptr);
        EXPECT_EQ(r.picture->Width(), d.m_pImage->Width());
        for (int i = 0; i < 3; ++i) {
            EXPECT_NE(r.channelImages[i], nullptr);
            EXPECT_NE(r.channelPlanes[i], nullptr);
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const std::uint32_t id = CmdFixture::Id(x, y);
                // Plane 0 is red, plane 1 green and plane 2 blue. The planes have one byte per
                // pixel and no row padding, hence the step of 4 per row.
                EXPECT_EQ(r.channelPlanes[0][y * 4 + x], (id >> 16) & 0xFF);
                EXPECT_EQ(r.channelPlanes[1][y * 4 + x], (id >> 8) & 0xFF);
                EXPECT_EQ(r.channelPlanes[2][y * 4 + x], id & 0xFF);
            }
        return kIdOk;
    };
    f.d().OnSplitRgb();
    EXPECT_TRUE(ran);
    // OK in this dialog adds no undo step, as the document itself is unchanged.
    EXPECT_EQ(f.d().m_nUndoPos, 0);
}

// ---- shadow
// ------------------------------------------------------------------------------------------------

TEST(LayerEffect, OkBuildsOrClearsTheShadowAndCancelKeepsTheSize) {
    CmdFixture f(6, 6, 2);
    f.SetAlpha(1, 2, 2, 255);
    // The layer has a stored size of 5 but its effect has not been switched on by the test; the
    // dialog then sees 3 and not this 5.
    f.rec(1).nShadowSize = 5;
    f.Commit();
    int sizeSeen = -1;
    // Plays the user: notes the size the dialog starts with, then writes the effect flag and a new
    // size straight into the current layer before answering OK.
    f.host.dialog = [&](CDornDoc& d, DocumentDialogRequest&) {
        sizeSeen = d.m_Layers.rec[d.m_nCurLayer].nShadowSize;
        d.m_Layers.rec[d.m_nCurLayer].bEffect = 1;
        d.m_Layers.rec[d.m_nCurLayer].nShadowSize = 2;
        return kIdOk;
    };
    f.d().OnLayerEffect();
    EXPECT_EQ(sizeSeen, 3);
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "레이어효과(그림자)");
    auto shadow = [&](int x, int y) { return f.rec(1).pShadow[y * 6 + x]; };
    // Radius 2, area 6: a clear pixel whose 4 x 4 window holds the one opaque pixel gets 255 / 6.
    EXPECT_EQ(shadow(1, 1), 42);
    EXPECT_EQ(shadow(3, 3), 42);
    EXPECT_EQ(shadow(4, 4), 42);
    EXPECT_EQ(shadow(5, 5), 0);
    EXPECT_EQ(shadow(0, 0), 0);
    EXPECT_EQ(shadow(2, 2), 0);  // the opaque pixel itself

    // Removing the effect just clears bEffect. The computed plane is kept, so code that draws
    // shadows has to go by the flag and not by the plane.
    f.d().OnRemoveLayerEffect();
    EXPECT_EQ(f.rec(1).bEffect, 0);
    EXPECT_EQ(shadow(3, 3), 42);  // the plane stays
    const int pos = f.d().m_nUndoPos;
    f.host.dialogs.clear();
    f.d().ReopenLayerEffect();  // the shadow is off: no dialog
    EXPECT_TRUE(f.host.dialogs.empty());

    f.host.dialog = [](CDornDoc&, DocumentDialogRequest&) { return kIdCancel; };
    // The size has to be put back after Cancel, because opening the dialog with the effect off
    // sets its own starting size in the layer.
    f.d().OnLayerEffect();
    EXPECT_EQ(f.rec(1).nShadowSize, 2);  // not the dialog's starting 3
    EXPECT_EQ(f.d().m_nUndoPos, pos);

    // Now the effect is on, so reopening does show the dialog. It switches the effect off and
    // answers OK, and this time the plane is cleared.
    f.rec(1).bEffect = 1;
    f.host.dialog = [](CDornDoc& d, DocumentDialogRequest&) {
        d.m_Layers.rec[d.m_nCurLayer].bEffect = 0;
        return kIdOk;
    };
    f.d().ReopenLayerEffect();
    EXPECT_EQ(shadow(3, 3), 0);
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
}

// ---- photo frame
// -------------------------------------------------------------------------------------------

std::function<int(CDornDoc&, DocumentDialogRequest&)> Frame(int thickness, int answer) {
    // Applies a thicker frame first and then the wanted one, as a user trying out sizes would. If
    // the second did not start from a blank layer, the outer three pixels of difference would
    // remain.
    return [=](CDornDoc& d, DocumentDialogRequest& r) {
        EXPECT_EQ(r.dialog, kDlgPhotoFrame);
        d.ApplyPhotoFrame(RGB(255, 0, 0), RGB(0, 0, 255), 0, thickness + 3);
        d.ApplyPhotoFrame(RGB(255, 0, 0), RGB(0, 0, 255), 0, thickness);
        return answer;
    };
}

TEST(PhotoFrame, AddsTheFrameLayerAndCancelTakesItAway) {
    CmdFixture f(12, 10, 1);
    f.Commit();
    const DocPicture before = PictureOf(f.d());
    f.host.dialog = Frame(2, kIdCancel);
    f.d().OnInsertPhotoFrame();
    EXPECT_EQ(f.d().FindPhotoFrameLayer(), -1);
    EXPECT_EQ(PictureOf(f.d()), before);
    // Cancel on a new frame takes the whole layer away again and makes the layer below current,
    // with the history still at the commit.
    EXPECT_EQ(f.d().m_nCurLayer, 0);
    EXPECT_EQ(f.d().m_nUndoPos, 1);

    f.host.dialog = Frame(2, kIdOk);
    f.d().OnInsertPhotoFrame();
    const int frame = f.d().FindPhotoFrameLayer();
    ASSERT_NE(frame, -1);
    // The frame is a layer of its own at the end of the chain, and the session is recorded as an
    // added layer.
    EXPECT_EQ(Chain(f.d()), (std::vector<int>{0, frame}));
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "사진틀 넣기");
    EXPECT_EQ(f.d().m_Undo[f.d().m_nUndoPos].nAction, kUndoLayerAdded);
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
    // Each preview starts again from the blank layer: the thick first frame is gone.
    EXPECT_EQ(f.Alpha(frame, 0, 0), 255);
    EXPECT_EQ(f.Alpha(frame, 1, 5), 255);
    // With thickness 2 columns 0 and 1 are covered. Column 3 is clear now although the first
    // preview, 5 thick, reached it; column 6 lies inside the picture.
    EXPECT_EQ(f.Alpha(frame, 3, 5), 0);
    EXPECT_EQ(f.Alpha(frame, 6, 5), 0);
    const DocPicture framed = PictureOf(f.d());

    // A second session over the existing frame: Cancel keeps the frame as committed.
    f.host.dialog = Frame(4, kIdCancel);
    f.d().OnInsertPhotoFrame();
    EXPECT_EQ(f.d().FindPhotoFrameLayer(), frame);
    EXPECT_EQ(PictureOf(f.d()), framed);
    f.host.dialog = Frame(4, kIdOk);
    f.d().OnInsertPhotoFrame();
    // The frame layer exists already, so this session is recorded as a pixel change and not as an
    // added layer. Thickness 4 covers columns 0 to 3, which makes column 3 opaque.
    EXPECT_EQ(f.d().m_Undo[f.d().m_nUndoPos].nAction, kUndoPixels);
    EXPECT_EQ(f.Alpha(frame, 3, 5), 255);
    // Two undo steps, one for each session answered with OK: the first brings back the thin frame,
    // the second removes the layer.
    f.d().OnEditUndo();
    EXPECT_EQ(PictureOf(f.d()), framed);
    f.d().OnEditUndo();
    EXPECT_EQ(PictureOf(f.d()), before);
}

}  // namespace

namespace {

// The dialogs of the size, adjustment, layer-effect and photo-frame commands open under the tool bar:
// its vertical middle plus 6, or (photo frame) its bottom less a third of its height.
TEST(DialogPlace, CommandsSetThePopupPlaceFromTheToolBar) {
    // Pairs a command with the value expected in m_nPopupY. The middle of the bar is (30 + 90) / 2
    // = 60, so most cases give 66; a third of its height is 20, which puts the photo frame at 90 -
    // 20 = 70.
    struct Case {
        const char* name;
        void (CDornDoc::*command)();
        int expected;
    };
    // The bar from y 30 to 90: middle + 6 is 90 - 30 + 6, bottom less a third is 90 - 20.
    const Case cases[] = {
        {"image size", &CDornDoc::OnImageSize, 66},
        {"canvas size", &CDornDoc::OnCanvasSize, 66},
        {"brightness", &CDornDoc::OnBrightnessContrast, 66},
        {"rgb", &CDornDoc::OnRgbAdjust, 66},
        {"layer effect", &CDornDoc::OnLayerEffect, 66},
        {"photo frame", &CDornDoc::OnInsertPhotoFrame, 70},
    };
    for (const Case& c : cases) {
        CmdFixture f(4, 3);
        f.host.toolBarRect = RectI{0, 30, 800, 90};
        // A start value that no case expects, so a command that leaves the field alone fails the
        // check.
        f.host.values.m_nPopupY = -5;
        f.host.dialog = [](CDornDoc&, DocumentDialogRequest&) { return kIdCancel; };
        (f.d().*c.command)();
        EXPECT_EQ(f.host.values.m_nPopupY, c.expected) << c.name;
    }
}

}  // namespace

// Esc during grey scale on a picture of many bands: every layer is as it was, nothing is recorded; run
// again without Esc it completes.
TEST(Grey, AStopByEscLeavesEveryLayerAsItWas) {
    // Runs both grey commands on a picture tall enough to report progress several times, since a
    // stop can take effect only where progress is reported.
    for (bool wholePicture : {true, false}) {
        SCOPED_TRACE(wholePicture ? "grey scale" : "layer desaturate");
        CmdFixture f(41, 1100, 2);
        f.FillDistinct(0);
        f.FillDistinct(1, 9);
        f.Commit();
        const DocPicture before = PictureOf(f.d());
        const int pos = f.d().m_nUndoPos;
        auto run = [&] {
            if (wholePicture)
                f.d().OnGrayscale();
            else
                f.d().OnLayerDesaturate();
        };
        // Stopped in the first layer it works on, and (grey scale) in the second.
        for (int reports : {1, 6}) {
            // The single-layer command has no second layer to be stopped in, so the later stop is
            // tried with the grey scale alone.
            if (!wholePicture && reports > 1) continue;
            // Set again in each round, so the second stop does not depend on what the first one
            // left behind.
            f.host.progress.stopAfterReports = reports;
            run();
            EXPECT_TRUE(PictureOf(f.d()) == before) << reports;
            EXPECT_EQ(f.d().m_nUndoPos, pos) << reports;
            EXPECT_TRUE(f.host.messages.empty());
        }
        // With -1 no stop is asked for. The same document is used again, so this also shows that
        // the stopped runs left nothing that keeps the command from finishing.
        f.host.progress.stopAfterReports = -1;
        run();
        EXPECT_EQ(f.d().m_nUndoPos, pos + 1);
        EXPECT_FALSE(PictureOf(f.d()) == before);
    }
}

// Esc during a depth conversion of a picture of many bands (24 to 8 bits, its palette counted first; 8, 4
// and 1 to 24 bits), with and without a selection and a text layer in the chain, stopped after the first,
// the second and the second-to-last report: the layers keep their depth and bytes, the canvas its palette,
// the work image, snapshot A, the selection and the history are as before and no message is shown; run
// again without Esc it gives the bytes of a document never asked to stop.
TEST(Depth, AStopByEscLeavesTheDocumentAsItWas) {
    // One start state and direction. The text flag turns slot 1 into a text layer, and bits says
    // which way the document is brought to its depth.
    struct Case {
        const char* name;
        int bits;  // the canvas depth before the command
        bool toRgb;
        bool selection;
        bool text;
    };
    const Case cases[] = {
        {"24 to 8", 24, false, false, false},
        {"24 to 8, selection", 24, false, true, false},
        {"24 to 8, text", 24, false, false, true},
        {"8 to 24", 8, true, false, false},
        {"8 to 24, selection, text", 8, true, true, true},
        {"4 to 24", 4, true, false, false},
        {"1 to 24, selection", 1, true, true, false},
        {"4 to 24, text", 4, true, false, true},
    };
    // Two layers of distinct pixels, at `bits`: 8 bits by the command itself, 4 and 1 by re-creating
    // the layers with a palette of their own and packed random indices.
    auto make = [](CmdFixture& f, const Case& c) {
        f.FillDistinct(0);
        f.FillDistinct(1, 9);
        for (int y = 0; y < f.rec(1).nHeight; ++y)
            for (int x = 0; x < f.rec(1).nWidth; ++x) f.SetAlpha(1, x, y, (x * 5 + y) & 0xFF);
        if (c.text) f.MakeText(1, u"글자");
        if (c.bits == 8) f.d().OnConvertTo8Bit();
        if (c.bits < 8) {
            // The command gives only 8 bits, so for 4 and 1 bits the slots are created anew with
            // 16 or 2 palette colours. A text layer is passed over and stays as it was made.
            for (int slot : {0, 1}) {
                if (f.rec(slot).nKind == kLayerText) continue;
                CDornDoc::NewLayerParams p;
                p.bpp = c.bits;
                p.palColors = 1 << c.bits;
                p.paletteMode = 1;
                p.slot = slot;
                p.width = f.d().m_Layers.nWidth;
                p.height = f.d().m_Layers.nHeight;
                p.canvasWidth = p.width;
                p.canvasHeight = p.height;
                ASSERT_TRUE(f.d().CreateLayer(p));
                LayerRecord& r = f.rec(slot);
                MarkLayerWritten(r);
                // The seed depends on the slot, so the two layers get different index bytes.
                // Taking bits 16 to 23 avoids the low bits, which repeat quickly in this kind of
                // generator.
                std::uint32_t v = 12345u + static_cast<std::uint32_t>(slot);
                for (std::int32_t i = 0; i < r.nBitsSize; ++i) {
                    v = v * 1103515245u + 12345u;
                    r.pBits[i] = static_cast<std::uint8_t>(v >> 16);
                }
                for (std::int32_t i = 0; i < r.nPlaneSize; ++i)
                    r.pTrans[i] = static_cast<std::uint8_t>(i * 3);
            }
            // The casts let large values wrap: entry 15 has blue 600, stored as 88, green 105 and
            // red 255 - 240 = 15. This gives the entries colours that can be told apart after the
            // conversion.
            LayerTable& t = f.d().m_Layers;
            for (int i = 0; i < t.nPalColors; ++i)
                t.pPalette[i] = RGBQUAD{static_cast<std::uint8_t>(i * 40), static_cast<std::uint8_t>(i * 7),
                                        static_cast<std::uint8_t>(255 - i * 16), 0};
        }
        f.d().SelectLayer(0);
        f.Commit();
        if (c.selection) {
            LayerTable& t = f.d().m_Layers;
            ASSERT_NE(t.pSelMask, nullptr);
            // Marks two pixels out of three, shifted by one after every seven rows, so a mask that
            // was moved or rebuilt would not compare equal.
            for (int y = 0; y < t.nSelH; ++y)
                for (int x = 0; x < t.nSelW; ++x) t.pSelMask[y * t.nSelW + x] = (x + y / 7) % 3 != 0;
            f.d().m_bSelection = 1;
        }
        // The work image follows the committed layer, as after any finished command.
        ASSERT_TRUE(f.d().LoadLayerToWorkImage(f.d().m_nCurLayer));
        // An ASSERT inside this lambda leaves only the lambda; the test function itself goes on
        // and reports its own checks.
        ASSERT_EQ(f.d().m_Layers.nBpp, c.bits);
    };
    auto run = [](CmdFixture& f, const Case& c) {
        if (c.toRgb)
            f.d().OnConvertToRgb();
        else
            f.d().OnConvertTo8Bit();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // g is never asked to stop. It supplies the number of progress reports and the finished
        // state that f has to reach in the end.
        CmdFixture g(41, 1100, 2);
        make(g, c);
        // Setting up the 8-bit cases runs a conversion of its own, so its reports are cleared
        // before the real run is counted.
        g.host.progress.values.clear();
        run(g, c);
        const int reports = static_cast<int>(g.host.progress.values.size());
        // At least four reports keep reports - 2 from falling below 2, so each stop lies within
        // the run.
        ASSERT_GE(reports, 4);
        const DocState done = StateOf(g.d());
        ASSERT_NE(done.picture.bpp, c.bits);

        CmdFixture f(41, 1100, 2);
        make(f, c);
        const DocState before = StateOf(f.d());
        const std::u16string textBefore = f.TextOf(1);
        // All three stops are made on the same document and compared with the same starting state,
        // so damage left by one would also show in the next.
        for (const int stopAfter : {1, 2, reports - 2}) {
            SCOPED_TRACE(stopAfter);
            f.host.progress.stopAfterReports = stopAfter;
            run(f, c);
            EXPECT_TRUE(StateOf(f.d()) == before);
            EXPECT_EQ(f.d().m_Layers.nBpp, c.bits);
            EXPECT_TRUE(f.TextOf(1) == textBefore);
            // The stop has to be used up with the command: if one of these stayed set, the next
            // command could end before doing its work.
            EXPECT_FALSE(f.d().m_pImage->bStopped);
            EXPECT_FALSE(f.d().m_pImage->bStoppable);
            EXPECT_FALSE(f.host.progress.StopRequested());
            EXPECT_TRUE(f.host.messages.empty());
            ExpectChainInvariants(f.d());
        }
        f.host.progress.stopAfterReports = -1;
        run(f, c);
        // The document that was stopped three times now has to match g, which went through in one
        // run.
        EXPECT_TRUE(StateOf(f.d()) == done);
        EXPECT_TRUE(f.TextOf(1) == g.TextOf(1));
        ExpectChainInvariants(f.d());
    }
}

// Esc during the preview of brightness and contrast or of a colour shift on a picture of many bands: the
// layer keeps its committed pixels and OK records nothing; a preview not stopped is recorded as before.
TEST(AdjustDialogs, AStoppedPreviewLeavesTheLayerAndOkRecordsNothing) {
    // Each command is paired with the preview its dialog would make; the colour shift appears once
    // through RGB and once through HSL.
    struct Case {
        void (CDornDoc::*command)();
        std::function<void(CDornDoc&)> apply;
    };
    const Case cases[] = {
        {&CDornDoc::OnBrightnessContrast, [](CDornDoc& d) { d.ApplyBrightnessContrast(40, 10); }},
        {&CDornDoc::OnRgbAdjust, [](CDornDoc& d) { d.AdjustColorRgb(10, 0, -5); }},
        {&CDornDoc::OnRgbAdjust, [](CDornDoc& d) { d.AdjustColorHsl(20, 5, 0); }},
    };
    for (const Case& c : cases) {
        for (bool stop : {true, false}) {
            CmdFixture f(41, 1100, 1);
            f.FillDistinct(0);
            f.Commit();
            const DocPicture before = PictureOf(f.d());
            const int pos = f.d().m_nUndoPos;
            // The stop comes at the first report of the preview, and Preview then still answers
            // OK. So the command itself has to see that nothing changed and record no step.
            f.host.progress.stopAfterReports = stop ? 1 : -1;
            f.host.dialog = Preview(c.apply, kIdOk);
            (f.d().*c.command)();
            EXPECT_TRUE(f.host.messages.empty());
            // One line checks both rounds: the picture has to be the same when stopped and
            // different when not.
            EXPECT_EQ(PictureOf(f.d()) == before, stop);
            EXPECT_EQ(f.d().m_nUndoPos, stop ? pos : pos + 1);
        }
    }
}
