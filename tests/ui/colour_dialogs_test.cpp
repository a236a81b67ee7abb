// The colour adjustment, channel view, layer effect, photo-frame and layer name dialogs, driven on a
// document opened through the router: previews, Cancel and OK, and the typed values.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <tuple>
#include <vector>

#include "document/dorndoc.h"
#include "engine/plaxon.h"
#include "panels/dlg_channel_view.h"
#include "panels/dlg_colour_adjust.h"
#include "panels/dlg_layer_dialogs.h"
#include "panels/dlg_support.h"
#include "panels/layer_history_panel.h"
#include "res/command_ids.h"
#include "shell/doc_template.h"
#include "shell/dornview.h"
#include "shell/menu_builder.h"
#include "tests/ui/app_fixture.h"

namespace {

// Decodes a narrow literal as UTF-8, so the Korean names in this file compare correctly as long as
// the source itself is stored as UTF-8.
QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// Everything of one slot a dialog must leave alone on Cancel.
struct SlotState {
    std::vector<std::uint8_t> bits, trans, shadow;
    std::u16string name;
    // Filled by position in State(): slot number, kind, x, y, width, height, effect flag, shadow
    // size, shadow colour, knockout flag. A new field has to be added at the same place in both.
    // The slot number comes first so that a layer turning up in another slot counts as a
    // difference.
    std::tuple<int, int, int, int, int, int, int, int, std::uint32_t, int> fields;
    // Compares the contents of the vectors byte for byte, so one altered alpha or shadow byte
    // makes two states unequal.
    bool operator==(const SlotState&) const = default;
};

// Copies a raw plane so that it can be compared after the layer has changed. A null pointer or a
// size of zero or less gives an empty vector, so a layer without a shadow plane can be recorded
// like the others.
std::vector<std::uint8_t> Buffer(const std::uint8_t* p, std::int64_t n) {
    return p && n > 0 ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
}

// Fixture for the dialog tests: a started application with one small patterned document whose
// pattern is already committed to the history. Tests install a script with OnDialog, send the menu
// command that opens the dialog, then compare the layers with `start` and the history position
// with `startPos`. Some construct the dialog directly instead, and must then put the layer back
// themselves.
class DocDialogs : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        // Answers the new-image dialog in code: it fills in the frame's values and returns true,
        // so ID_FILE_NEW can run unattended. The size matters later, since 32 pixels of 3 bytes
        // give the 96-byte row used by the pattern below and 32 * 24 is the pixel count the
        // histogram test expects.
        app->m_newImageDialog = [](CMainFrame& f) {
            FrameValues& v = f.Values();
            v.m_nNewWidth = 32;
            v.m_nNewHeight = 24;
            v.m_nNewBackground = 0;
            v.m_nNewBpp = 24;
            return true;
        };
        ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        // The newest document is taken from the end of the template's list; the next check makes
        // sure it is also the one commands will act on.
        doc = app->DocTemplate()->Documents().back();
        ASSERT_EQ(Frame().GetActiveDoc(), doc);
        LayerRecord& r = Cur();
        ASSERT_NE(r.pBits, nullptr);
        // Gives the picture dark and light runs, three different channels and a slope from row to
        // row, so that each adjustment has something to change. Byte 0 is 40, byte 1 is 49, byte 9
        // (pixel 3) is 200, and byte 96, the first of row 1, is 200 + 2 = 202.
        for (int i = 0; i < r.nBitsSize; ++i)
            r.pBits[i] = static_cast<std::uint8_t>(((i / 3) % 7 < 3 ? 40 : 200) + (i % 3) * 9 + (i / 96) * 2);
        // A clear border, so the shadow has an edge to follow.
        for (int y = 0; y < r.nHeight; ++y)
            for (int x = 0; x < r.nWidth; ++x)
                r.pTrans[y * r.nWidth + x] = (x < 4 || y < 4 || x >= 28 || y >= 20) ? 0 : 255;
        // Commits the pattern before any dialog opens. Cancel, Once() and RestoreCommittedSnapshot
        // go back to this step; without it they would not return to the pattern. The position and
        // the state are recorded afterwards for the same reason.
        doc->PushUndo("무늬", kUndoPixels, doc->m_nCurLayer);
        startPos = doc->m_nUndoPos;
        start = State();
        // A dialog's result is what its own buttons made of it.
        ui.modalResult = QDialog::Rejected;
    }
    // Looks the record up again on each call, so it follows a change of the current layer. A
    // reference kept from an earlier call does not.
    LayerRecord& Cur() { return doc->m_Layers.rec[doc->m_nCurLayer]; }
    // A negative slot means the current layer. The result is a copy, so it stays as it was while a
    // dialog goes on drawing previews.
    std::vector<std::uint8_t> Bits(int slot = -1) {
        const LayerRecord& r = doc->m_Layers.rec[slot < 0 ? doc->m_nCurLayer : slot];
        return Buffer(r.pBits, r.nBitsSize);
    }
    // Records the used slots in slot order and skips the rest. An index into the result therefore
    // counts used layers, and equals the slot number only while no slot before it is free. A layer
    // added or removed changes the length and so makes the comparison fail.
    std::vector<SlotState> State() {
        std::vector<SlotState> out;
        for (int s = 0; s < kMaxLayers; ++s) {
            const LayerRecord& r = doc->m_Layers.rec[s];
            if (!r.bUsed) continue;
            out.push_back({Buffer(r.pBits, r.nBitsSize),
                           Buffer(r.pTrans, r.nPlaneSize),
                           Buffer(r.pShadow, r.nPlaneSize),
                           std::u16string(r.szName),
                           {s, r.nKind, r.x, r.y, r.nWidth, r.nHeight, r.bEffect, r.nShadowSize, r.clrShadow,
                            r.bShadowKnockout}});
        }
        return out;
    }
    // Grabs what the view really paints, which shows whether a preview reached the screen and not
    // just the layer's bytes. Converting to one fixed format keeps the comparison to the pixels;
    // with no active view the result is a null image.
    QImage ViewPixels() {
        CDornView* view = Frame().GetActiveImageView();
        return view ? view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }
    // The current layer's bytes after one run of `op` on the committed layer; the layer is then put back.
    template <class Op>
    std::vector<std::uint8_t> Once(Op op) {
        // Starting from the committed layer makes the result a single application of `op`,
        // whatever preview was there before. Callers that want to keep a preview must copy it
        // first, because the last restore here discards it.
        doc->RestoreCommittedSnapshot(false, doc->m_nCurLayer);
        op();
        std::vector<std::uint8_t> out = Bits();
        doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
        return out;
    }
    // Types like a user, key by key, so the field passes through intermediate values: "50" is seen
    // as empty, then 5, then 50. A dialog that previews on each change runs several times for one
    // call, which exposes previews that pile up.
    static void Type(QLineEdit* edit, const char* text) {
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, Q(text));
    }
    QString HistoryName(int pos) {
        return QString::fromStdU16String(std::u16string(doc->m_Undo[pos].szName));
    }
    // Installs a script for the modal dialogs that follow. It stays in place until another is set,
    // so a later command in the same test runs it again. `fn` is captured by value because the
    // hook outlives this call; locals that `fn` itself refers to must still exist when the command
    // is sent.
    template <class D>
    void OnDialog(std::function<void(D&)> fn) {
        ui.onModal = [this, fn](QDialog& d) {
            auto* typed = qobject_cast<D*>(&d);
            // A failed ASSERT leaves only this lambda, so with the wrong dialog type the script is
            // not run and `modalResult` keeps its earlier value.
            ASSERT_NE(typed, nullptr) << d.metaObject()->className();
            fn(*typed);
            // Hands the dialog's own result to the command. A script that clicks OK and is refused
            // therefore ends as a rejection, just as if the user had given up.
            ui.modalResult = d.result();
        };
    }

    CDornDoc* doc = nullptr;
    int startPos = 0;
    std::vector<SlotState> start;
};

}  // namespace

// ---- RGB ------------------------------------------------------------------------------------------------

TEST_F(DocDialogs, RgbPreviewShowsAndOkKeepsOneShiftOfTheFinalValues) {
    // The expected bytes are worked out before the dialog opens, from the committed layer and in
    // one step.
    const auto once = Once([&] { doc->ApplyColorAdjust(50, 0, 0); });
    const QImage before = ViewPixels();
    std::vector<std::uint8_t> preview;
    OnDialog<CDlg_RGBColor>([&](CDlg_RGBColor& d) {
        // Two values in a row tell a fresh preview from an accumulated one: if the second shift
        // were added to the first, the bytes would differ from a single shift of 50.
        Type(d.Edit(0), "20");
        Type(d.Edit(0), "50");
        EXPECT_EQ(d.Slider(0)->value(), 50);
        EXPECT_EQ(std::tie(d.m_nA, d.m_nB, d.m_nC), std::make_tuple(50, 0, 0));
        EXPECT_NE(ViewPixels(), before);
        preview = Bits();
        QTest::mouseClick(d.Controls().get<QPushButton>(IDC_RGB_OK), Qt::LeftButton);
    });
    ASSERT_TRUE(Frame().SendCommand(ID_ADJUST_RGB));
    ASSERT_FALSE(ui.dialogs.empty());
    EXPECT_EQ(ui.dialogs.back(), QStringLiteral("CDlg_RGBColor"));
    EXPECT_EQ(doc->m_nUndoPos, startPos + 1);
    EXPECT_EQ(HistoryName(doc->m_nUndoPos), Q("색상조정"));
    const auto kept = Bits();
    // OK must keep the previewed bytes as they are. Applying the shift again on accepting would
    // make `kept` differ from both `preview` and `once`.
    EXPECT_EQ(kept, preview);
    EXPECT_NE(kept, start[0].bits);
    EXPECT_EQ(kept, once);
    ASSERT_TRUE(Frame().SendCommand(ID_EDIT_UNDO));
    EXPECT_EQ(State(), start);
}

TEST_F(DocDialogs, CancelOfEveryAdjustmentLeavesEveryLayerAndTheHistory) {
    struct Case {
        int command;
        std::function<void(QDialog&)> drive;
    };
    // One way to cause a visible preview in each dialog. The cases share one document, so each
    // relies on the Cancel before it having put everything back.
    const Case cases[] = {
        {ID_ADJUST_RGB, [](QDialog& d) { Type(static_cast<CDlg_RGBColor&>(d).Edit(1), "-70"); }},
        {ID_ADJUST_BRIGHTNESS_CONTRAST,
         [](QDialog& d) { Type(static_cast<CDlg_BrightContrast&>(d).Edit(0), "90"); }},
        {ID_ADJUST_LEVELS,
         [](QDialog& d) {
             auto& h = static_cast<CDlg_Histogram&>(d);
             // The level is the x position less 10, so this press asks for level 100. That is 100
             // away from the low marker at 0 and 155 from the high one at 255, so the low marker
             // moves.
             QTest::mousePress(&h, Qt::LeftButton, {}, QPoint(10 + 100, 150));
             QTest::mouseRelease(&h, Qt::LeftButton, {}, QPoint(10 + 100, 150));
         }},
    };
    for (const Case& c : cases) {
        const QImage before = ViewPixels();
        bool changed = false;
        ui.onModal = [&](QDialog& d) {
            c.drive(d);
            // Measured while the dialog is still open. It shows that there was a preview to undo;
            // otherwise a dialog that did nothing would pass the checks after Cancel.
            changed = ViewPixels() != before && Bits() != start[0].bits;
            d.reject();
            ui.modalResult = d.result();
        };
        ASSERT_TRUE(Frame().SendCommand(c.command));
        EXPECT_TRUE(changed) << c.command;
        EXPECT_EQ(State(), start) << c.command;
        EXPECT_EQ(doc->m_nUndoPos, startPos) << c.command;
    }
}

TEST_F(DocDialogs, RgbTypedValuesAndTheHslSwitch) {
    // Built and initialised by hand, without a modal loop, so the fields can be read between
    // steps. Neither OK nor Cancel runs here, which is why the test restores the layer at its end.
    CDlg_RGBColor d(&Frame(), doc);
    d.OnInitDialog();
    EXPECT_EQ(d.Edit(0)->text(), QStringLiteral("0"));
    EXPECT_EQ(d.Slider(0)->minimum(), -99);
    EXPECT_EQ(d.Slider(0)->pageStep(), 5);
    EXPECT_EQ(d.Slider(0)->tickInterval(), 10);
    EXPECT_EQ(d.Slider(0)->singleStep(), 4);
    Type(d.Edit(1), "30");
    EXPECT_EQ(d.m_nB, 30);
    // Remembers the picture with only the second value set, to compare with after the third value
    // has gone to an extreme and back.
    const auto shifted = Bits();
    // Values past the sliders pass unchanged to the document; the engine bounds the channels.
    Type(d.Edit(2), "9999");
    EXPECT_EQ(d.m_nC, 9999);
    // Text that is not a number counts as 0. Getting exactly `shifted` back also shows that the
    // preview starts from the committed layer: channels driven to their limit by 9999 could not be
    // recovered from the previewed bytes.
    Type(d.Edit(2), "abc");
    EXPECT_EQ(d.m_nC, 0);
    EXPECT_EQ(Bits(), shifted);
    // The switch zeroes the fields and applies nothing; the sliders keep what they showed.
    QTest::mouseClick(d.Controls().get<QRadioButton>(IDC_RGB_MODE_HSL), Qt::LeftButton);
    EXPECT_FALSE(d.m_bRgbMode);
    EXPECT_EQ(std::tie(d.m_nA, d.m_nB, d.m_nC), std::make_tuple(0, 0, 0));
    // Only the fields were zeroed. The slider still stands at 30, so slider and field disagree
    // until the next input.
    EXPECT_EQ(d.Slider(1)->value(), 30);
    EXPECT_EQ(Bits(), shifted);
    // Asked relative to the dialog because the dialog itself is never shown, and plain isVisible()
    // would be false for each child. Hue and saturation need two rows, so the third is hidden.
    EXPECT_FALSE(d.Slider(2)->isVisibleTo(&d));
    EXPECT_EQ(d.RowLabel(0)->text(), Q("색상(H)"));
    EXPECT_EQ(d.RowLabel(1)->text(), Q("채도(S)"));
    EXPECT_TRUE(d.Controls().get<QRadioButton>(IDC_RGB_MODE_HSL)->isChecked());
    EXPECT_FALSE(d.Controls().get<QRadioButton>(IDC_RGB_MODE_RGB)->isChecked());
    QTest::mouseClick(d.Controls().get<QRadioButton>(IDC_RGB_MODE_RGB), Qt::LeftButton);
    EXPECT_EQ(d.RowLabel(2)->text(), Q("파랑(B)"));
    EXPECT_TRUE(d.Slider(2)->isVisibleTo(&d));
    doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
}

TEST_F(DocDialogs, APreviewPausesTheSelectionOutlineOnlyWhileASelectionIsActive) {
    CDornView* view = Frame().GetActiveImageView();
    ASSERT_NE(view, nullptr);
    // A stopped timer is the known starting point, so the first check can tell whether the preview
    // started it.
    view->StopOutlineTimer();
    CDlg_RGBColor rgb(&Frame(), doc);
    rgb.OnInitDialog();
    Type(rgb.Edit(0), "5");
    EXPECT_FALSE(view->OutlineTimerActive());  // no selection: the timer is left alone
    // Only the flag is set; no region is selected. The timer starts at 250 ms so that the 400 ms
    // seen afterwards can only have come from the preview.
    doc->m_bSelection = 1;
    view->StartOutlineTimer(250);
    Type(rgb.Edit(0), "6");
    EXPECT_TRUE(view->OutlineTimerActive());
    EXPECT_EQ(view->OutlineTimerInterval(), 400);
    // The effect's colour chooser restarts it at 100 ms.
    CDlg_LayerEffect effect(&Frame(), doc);
    ASSERT_TRUE(effect.OnInitDialog());
    // Calls the handler directly. The chooser's request is recorded by the fixture, which shows
    // that this path ran before the interval is read.
    effect.OnSwatch();
    EXPECT_EQ(ui.colourRequests.size(), 1u);
    EXPECT_TRUE(view->OutlineTimerActive());
    EXPECT_EQ(view->OutlineTimerInterval(), 100);
    // The flag and the timer were set by hand and the RGB preview was never closed, so all three
    // are put back.
    view->StopOutlineTimer();
    doc->m_bSelection = 0;
    doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
}

// ---- brightness and contrast ----------------------------------------------------------------------------

TEST_F(DocDialogs, BrightnessTypedValuesTable) {
    struct Case {
        const char* brightness;
        const char* contrast;
        int b, c;  // what the document is asked for; 0, 0 means the committed bytes
    };
    const Case cases[] = {
        {"40", "0", 40, 0},         {"0", "0", 0, 0},  // back to 0: the committed image is the preview
        {"0", "-300", 0, -255},                        // below -255 the picture would invert
        {"-255", "120", -255, 120}, {"abc", "0", 0, 0},
    };
    for (const Case& c : cases) {
        CDlg_BrightContrast d(&Frame(), doc);
        d.OnInitDialog();
        // A non-zero preview comes first in each case. The rows that end at 0, 0 then have to
        // bring the committed bytes back instead of merely leaving an untouched layer alone.
        Type(d.Edit(0), "40");
        Type(d.Edit(0), c.brightness);
        Type(d.Edit(1), c.contrast);
        // Checks the numbers held after limiting: "-300" has become -255, while "-255" and "120"
        // pass as typed and "abc" has become 0.
        EXPECT_EQ(std::tie(d.m_nBrightness, d.m_nContrast), std::tie(c.b, c.c))
            << c.brightness << " " << c.contrast;
        // Copied now, because Once() below overwrites the layer while it works out the expected
        // bytes.
        const auto preview = Bits();
        // With both values at 0 the comparison is with the original bytes and not with a run of
        // the engine, so it holds even if an adjustment by 0, 0 were to alter something.
        if (c.b == 0 && c.c == 0)
            EXPECT_EQ(preview, start[0].bits);
        else
            EXPECT_EQ(preview, Once([&] { doc->ApplyBrightnessContrast(c.b, c.c); }))
                << c.brightness << " " << c.contrast;
        doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
    }
}

TEST_F(DocDialogs, BrightnessPageClickAppliesAndOkRecordsOnce) {
    const auto once = Once([&] { doc->ApplyBrightnessContrast(10, 0); });
    OnDialog<CDlg_BrightContrast>([&](CDlg_BrightContrast& d) {
        QSlider* s = d.Slider(0);
        EXPECT_EQ(s->pageStep(), 10);
        EXPECT_EQ(s->tickInterval(), 20);
        // A click on the groove pages up; its release applies.
        const QPoint groove(s->width() - 3, s->height() / 2);
        QTest::mousePress(s, Qt::LeftButton, {}, groove);
        // What a press on the groove does depends on the widget style. If it has not moved the
        // slider, the page step is triggered directly, so the value is 10 by the time of the
        // release.
        if (s->value() == 0) s->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QTest::mouseRelease(s, Qt::LeftButton, {}, groove);
        EXPECT_EQ(s->value(), 10);
        EXPECT_EQ(d.Edit(0)->text(), QString::number(s->value()));
        EXPECT_EQ(d.m_nBrightness, s->value());
        EXPECT_NE(Bits(), start[0].bits);
        QTest::mouseClick(d.Controls().get<QPushButton>(IDC_BC_OK), Qt::LeftButton);
    });
    ASSERT_TRUE(Frame().SendCommand(ID_ADJUST_BRIGHTNESS_CONTRAST));
    EXPECT_EQ(doc->m_nUndoPos, startPos + 1);
    EXPECT_EQ(HistoryName(doc->m_nUndoPos), Q("명도·대비 조절"));
    // The accepted brightness is also left in the document's first filter parameter.
    EXPECT_EQ(doc->m_nFilterParam[0], 10);
    EXPECT_EQ(Bits(), once);
    ASSERT_TRUE(Frame().SendCommand(ID_EDIT_UNDO));
    EXPECT_EQ(State(), start);
}

// ---- histogram ------------------------------------------------------------------------------------------

TEST(HistogramModel, BarsScaleAndEmptyChannelsDrawNothing) {
    // With a largest count of 60 the bars keep their own height. With 238 they shrink to fit 119
    // pixels: 101 * 119 / 238 is 50.5, cut to 50. The last case has nothing to scale by and must
    // give 0 instead of dividing by zero.
    EXPECT_EQ(histogram::BarHeight(60, 60), 60);
    EXPECT_EQ(histogram::BarHeight(30, 60), 30);
    EXPECT_EQ(histogram::BarHeight(238, 238), 119);
    EXPECT_EQ(histogram::BarHeight(101, 238), 50);
    EXPECT_EQ(histogram::BarHeight(0, 0), 0);
    int empty[256] = {};
    const histogram::ChannelStats s = histogram::StatsOf(empty);
    // For an empty channel the lowest level is 255 and the highest 0, the reverse of a real range,
    // so code that loops from lowest to highest draws nothing.
    EXPECT_EQ(std::tie(s.largest, s.lowest, s.highest), std::make_tuple(0, 255, 0));
}

TEST(HistogramModel, MarkersMoveTheNearerOneAndKeepLowBelowHigh) {
    struct Case {
        int low, high, x;
        int newLow, newHigh;
        bool moved;
    };
    // The level is x less 10, limited to 0 to 255: x 40 gives 30, x 5 gives -5 and so 0, x 300
    // gives 290 and so 255. `moved` tells whether either marker ended at a new level, so a click
    // that leads to the present level reports false.
    const Case cases[] = {
        {0, 255, 40, 30, 255, true},       // nearer the low marker
        {0, 255, 200, 0, 190, true},       // nearer the high marker
        {100, 200, 160, 100, 150, true},   // a tie (both 50 away) moves the high marker
        {0, 255, 5, 0, 255, false},        // left of the band: level 0 for the low marker, no change
        {0, 255, 300, 0, 255, false},      // clamped to 255
        {100, 101, 111, 100, 101, false},  // the high marker onto the low one: both stay
        {100, 140, 110, 100, 140, false},  // the low marker (nearer) onto the high one: both stay
    };
    for (const Case& c : cases) {
        // Working copies, since the function changes both markers through its arguments and the
        // table row is const.
        int low = c.low, high = c.high;
        EXPECT_EQ(histogram::MoveNearerMarker(c.x, low, high), c.moved) << c.x;
        EXPECT_EQ(std::tie(low, high), std::tie(c.newLow, c.newHigh)) << c.low << " " << c.high << " " << c.x;
    }
}

TEST_F(DocDialogs, HistogramOfAWhitePictureShowsOneBarAndItsRange) {
    // Fills the whole buffer, including any padding at the row ends, with the top level in each
    // channel.
    std::fill(Cur().pBits, Cur().pBits + Cur().nBitsSize, 255);
    doc->PushUndo("흰색", kUndoPixels, -1);
    CDlg_Histogram d(&Frame(), doc);
    ASSERT_TRUE(d.OnInitDialog());
    EXPECT_EQ(d.Label(IDC_HIST_RANGE_VALUE)->text(), Q("255 ~ 255"));
    // All 768 pixels fall on level 255. The figure counts pixels of one channel; adding the three
    // channels up would give 2304.
    EXPECT_EQ(d.Label(IDC_HIST_MAX_VALUE)->text(), QString::number(32 * 24));
    const QImage g = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb black = qRgb(0, 0, 0);
    // Level 255 is drawn at x 10 + 255 = 265. The 119-pixel bar covers y 11 to 129, so its last
    // row is sampled too. The neighbour at x 264 must stay clear, which shows that the bar is one
    // pixel wide on that side.
    for (int y : {20, 60, 129}) {
        EXPECT_EQ(g.pixel(265, y), black) << y;
        EXPECT_NE(g.pixel(264, y), black) << y;
        EXPECT_NE(g.pixel(100, y), black) << y;
    }
    EXPECT_NE(g.pixel(265, 10), black);  // 119 pixels high: from y 11
    // The frame and the band lines in their colour.
    EXPECT_EQ(g.pixel(10, 60), qRgb(120, 140, 120));
    EXPECT_EQ(g.pixel(50, 145), qRgb(120, 140, 120));
}

TEST_F(DocDialogs, HistogramMarkersDragAndApplyOnReleaseAnywhere) {
    CDlg_Histogram d(&Frame(), doc);
    ASSERT_TRUE(d.OnInitDialog());
    EXPECT_EQ(d.Label(IDC_HIST_HIGH_MARKER)->pos(), QPoint(265, 146));
    // Press on the band near the high marker, drag left, let go below the band.
    QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(250, 150));
    EXPECT_EQ(d.m_nHigh, 240);
    // Built by hand because a drag needs the left button reported as held during the move, and
    // QTest::mouseMove has no argument for it. No button changes in a move, hence NoButton as the
    // first of the two.
    QMouseEvent move(QEvent::MouseMove, QPointF(210, 150), QPointF(210, 150), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&d, &move);
    EXPECT_EQ(d.m_nHigh, 200);
    EXPECT_EQ(d.Label(IDC_HIST_HIGH_MARKER)->pos(), QPoint(210, 146));
    EXPECT_EQ(d.Label(IDC_HIST_HIGH_VALUE)->text(), QStringLiteral("200"));
    // Dragging moves only the marker and its number. The picture is recalculated on release, so
    // the bytes are still the committed ones here.
    EXPECT_EQ(Bits(), start[0].bits);
    // The release lies at y 200, well below the band, and still has to apply the levels; otherwise
    // a drag that strays would leave the marker and the picture out of step.
    QTest::mouseRelease(&d, Qt::LeftButton, {}, QPoint(210, 200));
    const auto preview = Bits();
    EXPECT_NE(preview, start[0].bits);
    // Takes the layer through the work image and back with the same channel and levels as the
    // dialog, 0, 0 and 200.
    EXPECT_EQ(preview, Once([&] {
                  doc->LoadLayerToWorkImage(-1);
                  doc->m_pImage->StretchHistogram(doc->m_Layers, doc->m_nCurLayer, 0, 0, 200);
                  doc->StoreWorkImageToLayer(-1, true);
              }));
    // Channel buttons: only the pressed one stays on.
    QTest::mouseClick(d.Controls().get<QCheckBox>(IDC_HIST_G), Qt::LeftButton);
    // Green is channel 2. The buttons are check boxes, which do not exclude each other by
    // themselves, so the dialog has to switch the other three off.
    EXPECT_EQ(d.m_nChannel, 2);
    for (int id : {IDC_HIST_RGB, IDC_HIST_R, IDC_HIST_B})
        EXPECT_FALSE(d.Controls().get<QCheckBox>(id)->isChecked());
    EXPECT_TRUE(d.Controls().get<QCheckBox>(IDC_HIST_G)->isChecked());
    doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
}

TEST_F(DocDialogs, HistogramOkKeepsTheLevelsOnce) {
    const auto once = Once([&] {
        doc->LoadLayerToWorkImage(-1);
        doc->m_pImage->StretchHistogram(doc->m_Layers, doc->m_nCurLayer, 0, 50, 255);
        doc->StoreWorkImageToLayer(-1, true);
    });
    OnDialog<CDlg_Histogram>([&](CDlg_Histogram& d) {
        // A press and release without a drag is enough. x 60 gives level 50, nearer to 0 than to
        // 255, so the low marker moves and the high one stays at 255, as in `once`.
        QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(60, 150));
        QTest::mouseRelease(&d, Qt::LeftButton, {}, QPoint(60, 150));
        EXPECT_EQ(d.m_nLow, 50);
        QTest::mouseClick(d.Controls().get<QPushButton>(IDC_HIST_OK), Qt::LeftButton);
    });
    ASSERT_TRUE(Frame().SendCommand(ID_ADJUST_LEVELS));
    EXPECT_EQ(doc->m_nUndoPos, startPos + 1);
    EXPECT_EQ(HistoryName(doc->m_nUndoPos), Q("색상조정"));
    EXPECT_EQ(Bits(), once);
    ASSERT_TRUE(Frame().SendCommand(ID_EDIT_UNDO));
    EXPECT_EQ(State(), start);
}

// ---- channel view ---------------------------------------------------------------------------------------

TEST_F(DocDialogs, ChannelRowPutsTheGreenPictureIntoLayerZeroWhateverTheCurrentLayer) {
    // A second layer becomes current, so the source of the channel and the layer that receives it
    // are different slots.
    ASSERT_TRUE(Frame().SendCommand(ID_LAYER_ADD));
    ASSERT_NE(doc->m_nCurLayer, 0);
    const int added = doc->m_nCurLayer;
    LayerRecord& top = Cur();
    // A pattern unlike the one in layer 0, so the copied green bytes can be traced to this layer.
    for (int i = 0; i < top.nBitsSize; ++i) top.pBits[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Makes the current layer fully clear. Layer 0 then shows through it, and a change there can
    // be seen in the view.
    std::fill(top.pTrans, top.pTrans + top.nPlaneSize, 0);
    doc->PushUndo("위", kUndoPixels, added);
    // Layer 0 with some clear pixels, to see the alpha refilled.
    LayerRecord& base = doc->m_Layers.rec[0];
    std::fill(base.pTrans, base.pTrans + 10, 0);
    doc->PushUndo("알파", kUndoPixels, 0);
    // The setup has added steps of its own, so the position and state from SetUp no longer
    // describe the point that undo and Cancel return to.
    startPos = doc->m_nUndoPos;
    start = State();
    const std::vector<std::uint8_t> baseBits = Bits(0);
    const std::vector<std::uint8_t> topBits = Bits(added);
    const QImage before = ViewPixels();
    std::vector<std::uint8_t> green;
    bool viewChanged = false;
    OnDialog<CDlg_ChannelView>([&](CDlg_ChannelView& d) {
        EXPECT_EQ(d.m_nSelectedRow, 0);
        // The green row's thumbnail shows only green, from the current layer's green plane.
        const QImage& thumb = d.Thumbnails()[2];
        ASSERT_EQ(thumb.size(), QSize(50, 50));
        const QRgb c = thumb.pixel(25, 25);
        EXPECT_EQ(qRed(c), 0);
        EXPECT_EQ(qBlue(c), 0);
        // Opaque although the current layer's alpha was set to 0: the thumbnail shows colour
        // values, not transparency.
        EXPECT_EQ(qAlpha(c), 255);
        const QImage g = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The rows start at y 40 and are 55 apart. The first, which is selected, has a black edge
        // at y 40; the next has a grey one at y 95.
        EXPECT_EQ(g.pixel(110, 40), qRgb(0, 0, 0));
        EXPECT_EQ(g.pixel(110, 95), qRgb(150, 150, 150));
        // 110 is two rows of 55 and 25 is half the height of a thumbnail, so the click lands in
        // the middle of row 2.
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(200, 40 + 110 + 25));
        EXPECT_EQ(d.m_nSelectedRow, 2);
        green = Bits(0);
        viewChanged = ViewPixels() != before;
        QTest::mouseClick(d.Controls().get<QPushButton>(1), Qt::LeftButton);
    });
    ASSERT_TRUE(Frame().SendCommand(ID_CHANNEL_VIEW_RGB));
    EXPECT_TRUE(viewChanged);
    EXPECT_EQ(doc->m_nCurLayer, added);
    const LayerRecord& r = doc->m_Layers.rec[0];
    const int rowBytes = r.nRowSize;
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            // The bytes of a pixel are in the order blue, green, red, so the green value is the
            // middle one. The same offset serves both buffers because the two layers have equal
            // size and row length.
            const std::uint8_t* p = r.pBits + y * rowBytes + 3 * x;
            const std::uint8_t* o = topBits.data() + y * rowBytes + 3 * x;
            ASSERT_EQ(p[0], 0) << x << "," << y;
            ASSERT_EQ(p[1], o[1]) << x << "," << y;
            ASSERT_EQ(p[2], 0) << x << "," << y;
            ASSERT_EQ(r.pTrans[y * r.nWidth + x], 255);
        }
    EXPECT_EQ(doc->m_nUndoPos, startPos + 1);
    EXPECT_EQ(HistoryName(doc->m_nUndoPos), Q("RGB구분"));
    ASSERT_TRUE(Frame().SendCommand(ID_EDIT_UNDO));
    EXPECT_EQ(State(), start);

    // Cancel gives layer 0 back byte for byte, with no step.
    OnDialog<CDlg_ChannelView>([&](CDlg_ChannelView& d) {
        // Row 1 lies one step of 55 below the first. The bytes must change before the dialog is
        // rejected, or there would be nothing for Cancel to give back.
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(200, 40 + 55 + 25));
        EXPECT_NE(Bits(0), baseBits);
        d.reject();
    });
    ASSERT_TRUE(Frame().SendCommand(ID_CHANNEL_VIEW_RGB));
    EXPECT_EQ(State(), start);
    EXPECT_EQ(doc->m_nUndoPos, startPos);
}

TEST_F(DocDialogs, ChannelViewLeavesASlotZeroItCannotTake) {
    struct Case {
        const char* what;
        std::function<void(LayerRecord&)> change, undo;
    };
    // Each case breaks one condition for taking a channel into slot 0: the same size as the
    // picture, a raster layer, and a position at the origin. Only the record's fields are altered,
    // not its buffers, so `undo` can put the slot back exactly.
    const Case cases[] = {
        {"smaller", [](LayerRecord& r) { r.nWidth -= 1; }, [](LayerRecord& r) { r.nWidth += 1; }},
        {"text", [](LayerRecord& r) { r.nKind = kLayerText; },
         [](LayerRecord& r) { r.nKind = kLayerRaster; }},
        {"moved", [](LayerRecord& r) { r.x = 1; }, [](LayerRecord& r) { r.x = 0; }},
    };
    for (const Case& c : cases) {
        LayerRecord& r = doc->m_Layers.rec[0];
        const std::vector<std::uint8_t> bits = Bits(0);
        const std::vector<std::uint8_t> trans = Buffer(r.pTrans, r.nPlaneSize);
        c.change(r);
        DocumentDialogRequest request;
        // A separate copy of the work image serves as the picture. It is declared before the
        // dialog and so is destroyed after it, which keeps the pointer in the request valid
        // throughout.
        Plaxon picture(*doc->m_pImage, true);
        request.picture = &picture;
        CDlg_ChannelView d(&Frame(), doc, request);
        d.OnInitDialog();
        // The refusal is tried by both routes, first the direct call and then a click on the first
        // row, at y 40 + 25.
        EXPECT_FALSE(d.TakeChannel(&picture)) << c.what;
        d.OnClick(200, 65);
        EXPECT_FALSE(request.channelTaken) << c.what;
        // The field is put back before the checks, so a failed case does not leave a damaged slot
        // for the next.
        c.undo(r);
        EXPECT_EQ(Bits(0), bits) << c.what;
        EXPECT_EQ(Buffer(r.pTrans, r.nPlaneSize), trans) << c.what;
    }
}

TEST_F(DocDialogs, TheImageMenuOpensTheChannelView) {
    QAction* a = Frame().Menus()->FindMenuAction(ID_CHANNEL_VIEW_RGB);
    ASSERT_NE(a, nullptr);
    // The ampersand marks the shortcut letter and is not part of the name.
    EXPECT_EQ(a->text().remove(QLatin1Char('&')), Q("RGB구분"));
    // Brings the enabled state up to date for the menu that holds the action. A disabled QAction
    // ignores trigger(), so this has to come first.
    Frame().Menus()->UpdateMenu(qobject_cast<QMenu*>(a->parent()));
    EXPECT_TRUE(a->isEnabled());
    const std::size_t before = ui.dialogs.size();
    // No script is installed, so the dialog ends with the Rejected result from SetUp, and the
    // layers must be as they were.
    a->trigger();
    ASSERT_EQ(ui.dialogs.size(), before + 1);
    EXPECT_EQ(ui.dialogs.back(), QStringLiteral("CDlg_ChannelView"));
    EXPECT_EQ(State(), start);
}

// ---- layer effect ---------------------------------------------------------------------------------------

TEST_F(DocDialogs, EffectSizeTextIsClampedIntoTheShadowRange) {
    const std::pair<const char*, int> cases[] = {{"25", 17}, {"-3", 0}, {"abc", 0}, {"9", 9}};
    for (const auto& [text, stored] : cases) {
        OnDialog<CDlg_LayerEffect>([&](CDlg_LayerEffect& d) {
            // The dialog opens with size 3 on each pass, even after the pass before has stored 17
            // in the layer; the starting size is not read from there.
            EXPECT_EQ(d.SizeEdit()->text(), QStringLiteral("3"));
            EXPECT_EQ(d.SizeSlider()->maximum(), 17);
            d.SizeEdit()->setText(Q(text));
            QTest::mouseClick(d.Controls().get<QPushButton>(1), Qt::LeftButton);
        });
        ASSERT_TRUE(Frame().SendCommand(ID_LAYER_EFFECT));
        EXPECT_EQ(Cur().nShadowSize, stored) << text;
        EXPECT_EQ(Cur().bEffect, 1);
        EXPECT_EQ(HistoryName(doc->m_nUndoPos), Q("레이어효과(그림자)"));
    }
}

TEST_F(DocDialogs, EffectOkBuildsTheShadowOfTheChosenSizeAndCancelLeavesAll) {
    const QImage before = ViewPixels();
    ui.colourAnswer = RGB(10, 20, 200);
    OnDialog<CDlg_LayerEffect>([&](CDlg_LayerEffect& d) {
        d.SizeEdit()->setText(QStringLiteral("4"));
        QTest::mouseClick(d.Controls().get<QCheckBox>(IDC_EFFECT_TRANSPARENT), Qt::LeftButton);
        EXPECT_EQ(d.m_bTransparent, 1);
        // This point lies on the colour swatch. The click asks for a colour and receives the
        // answer prepared above.
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(90, 55));
        QTest::mouseClick(d.Controls().get<QPushButton>(1), Qt::LeftButton);
    });
    ASSERT_TRUE(Frame().SendCommand(ID_LAYER_EFFECT));
    ASSERT_EQ(ui.colourRequests.size(), 1u);
    EXPECT_EQ(ui.colourRequests[0].title, Q("레이어 효과색"));
    EXPECT_EQ(doc->m_nUndoPos, startPos + 1);
    EXPECT_EQ(Cur().nShadowSize, 4);
    // The layer holds the colour in the engine's quad form, while the remembered value below stays
    // a COLORREF, so the two cannot be compared without conversion.
    EXPECT_EQ(Cur().clrShadow, Plaxon::ColorRefToQuad(RGB(10, 20, 200)));
    EXPECT_EQ(Cur().bShadowKnockout, 1);
    EXPECT_EQ(Frame().Values().m_aLayerEffectMemo[0], static_cast<int>(RGB(10, 20, 200)));
    const std::vector<std::uint8_t> plane = Buffer(Cur().pShadow, Cur().nPlaneSize);
    EXPECT_NE(ViewPixels(), before);
    // The plane is the engine's shadow at that size, made once from the layer.
    ASSERT_TRUE(doc->LoadLayerToWorkImage(-1));
    // The old effect is cleared before the shadow is made again at size 4, so the result does not
    // build on the earlier plane. Equal bytes show that the dialog's own previews did not pile up
    // either.
    Plaxon::ClearLayerEffect(doc->m_Layers, doc->m_nCurLayer);
    doc->m_pImage->MakeShadowEffect(doc->m_Layers, doc->m_nCurLayer, 4);
    doc->StoreWorkImageToLayer(-1, true);
    EXPECT_EQ(Buffer(Cur().pShadow, Cur().nPlaneSize), plane);
    // Taken after the rebuild above, which changed the layer directly, so that the Cancel below is
    // compared with the state it really starts from.
    const auto afterOk = State();

    // The colour carries to the next run; removal clears the flag only; Cancel changes nothing.
    OnDialog<CDlg_LayerEffect>([&](CDlg_LayerEffect& d) {
        EXPECT_EQ(d.m_clrShadow, RGB(10, 20, 200));
        d.SizeEdit()->setText(QStringLiteral("12"));
        d.reject();
    });
    ASSERT_TRUE(Frame().SendCommand(ID_LAYER_EFFECT));
    EXPECT_EQ(State(), afterOk);
    EXPECT_EQ(doc->m_nUndoPos, startPos + 1);
    OnDialog<CDlg_LayerEffect>([&](CDlg_LayerEffect& d) {
        d.SizeEdit()->setText(QStringLiteral("12"));
        QTest::mouseClick(d.Controls().get<QCheckBox>(IDC_EFFECT_REMOVE), Qt::LeftButton);
        QTest::mouseClick(d.Controls().get<QPushButton>(1), Qt::LeftButton);
    });
    ASSERT_TRUE(Frame().SendCommand(ID_LAYER_EFFECT));
    // Removing the effect keeps the colour and the knockout setting in the layer, so only the flag
    // tells whether a shadow is in use.
    EXPECT_EQ(Cur().bEffect, 0);
    EXPECT_EQ(Cur().clrShadow, Plaxon::ColorRefToQuad(RGB(10, 20, 200)));
    EXPECT_EQ(Cur().bShadowKnockout, 1);
}

// ---- photo frame ----------------------------------------------------------------------------------------

TEST_F(DocDialogs, PhotoFrameRerendersOnEveryChangeAndCancelRemovesTheFrame) {
    const QImage before = ViewPixels();
    // Looks the frame layer up anew on each use, since a render may create or replace it. -1 means
    // there is none, as before the first style button and after Cancel.
    auto frameLayer = [&] { return doc->FindPhotoFrameLayer(); };
    OnDialog<CDlg_PhotoFrame>([&](CDlg_PhotoFrame& d) {
        EXPECT_EQ(d.ThicknessEdit()->text(), QStringLiteral("30"));
        EXPECT_EQ(d.m_clrMain, Frame().Values().m_clrFore);
        std::vector<std::vector<std::uint8_t>> looks;
        for (int k = 0; k < 4; ++k) {
            // Each button renders the frame again: what was scribbled over it goes.
            if (frameLayer() != -1) {
                LayerRecord& f = doc->m_Layers.rec[frameLayer()];
                std::fill(f.pBits, f.pBits + f.nBitsSize, 7);
            }
            QTest::mouseClick(d.Controls().get<QPushButton>(IDC_FRAME_STYLE1 + k), Qt::LeftButton);
            EXPECT_EQ(d.m_nStyle, k);
            ASSERT_NE(frameLayer(), -1);
            looks.push_back(Bits(frameLayer()));
            // Had the click not rendered, the layer would still hold the scribbled 7s. Comparing
            // with the look before would not do, as two styles might look alike.
            EXPECT_NE(looks.back(), std::vector<std::uint8_t>(looks.back().size(), 7)) << k;
        }
        EXPECT_NE(looks[0], looks[2]);
        // Four renders leave the picture and a single frame layer; the frames do not stack up.
        EXPECT_EQ(doc->CountLayers(), 2);
        QTest::mouseClick(d.Controls().get<QPushButton>(IDC_FRAME_STYLE1 + 2), Qt::LeftButton);
        const auto styled = Bits(frameLayer());
        // Going back to a style gives the same bytes as the first time, so a render depends on the
        // chosen values and not on what was drawn before.
        EXPECT_EQ(styled, looks[2]);
        EXPECT_NE(ViewPixels(), before);
        d.ThicknessEdit()->setText(QStringLiteral("8"));
        EXPECT_EQ(d.m_nThickness, 8);
        EXPECT_NE(Bits(frameLayer()), styled);
        const auto thin = Bits(frameLayer());
        // A click anywhere renders again with the same values: the same bytes.
        std::fill(doc->m_Layers.rec[frameLayer()].pBits, doc->m_Layers.rec[frameLayer()].pBits + 30, 7);
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(200, 200));
        EXPECT_EQ(Bits(frameLayer()), thin);
        // The click at 200, 200 was beside the swatches: it rendered the frame but opened no
        // colour chooser.
        EXPECT_TRUE(ui.colourRequests.empty());
        d.reject();
    });
    ASSERT_TRUE(Frame().SendCommand(ID_INSERT_PHOTO_FRAME));
    EXPECT_EQ(frameLayer(), -1);
    EXPECT_EQ(State(), start);
    EXPECT_EQ(doc->m_nUndoPos, startPos);
}

TEST_F(DocDialogs, PhotoFrameSpinAndTheRangeCheckAtOk) {
    OnDialog<CDlg_PhotoFrame>([&](CDlg_PhotoFrame& d) {
        // Both arrows share one control id: index 0 counts up and index 1 counts down.
        const std::vector<QWidget*> spin = d.Controls().controls(IDC_FRAME_THICKNESS_SPIN);
        ASSERT_EQ(spin.size(), 2u);
        d.ThicknessEdit()->setText(QStringLiteral("6"));
        // Three steps down from 6 would reach 3, but the arrow stops at the lower limit of 5.
        for (int i = 0; i < 3; ++i) qobject_cast<QPushButton*>(spin[1])->click();
        EXPECT_EQ(d.m_nThickness, 5);
        EXPECT_EQ(d.ThicknessEdit()->text(), QStringLiteral("5"));
        d.ThicknessEdit()->setText(QStringLiteral("299"));
        // Upwards the arrow does not stop at 300: two steps from 299 give 301. The upper limit is
        // enforced when OK is pressed, so this value is what the refusal below needs.
        for (int i = 0; i < 2; ++i) qobject_cast<QPushButton*>(spin[0])->click();
        EXPECT_EQ(d.m_nThickness, 301);
        EXPECT_EQ(d.ThicknessEdit()->text(), QStringLiteral("301"));
        QTest::mouseClick(d.Controls().get<QPushButton>(IDC_OPTION_OK), Qt::LeftButton);
        // A refused OK shows the range message and leaves the dialog open, so the value can be
        // corrected and OK pressed again in the same run.
        EXPECT_NE(d.result(), QDialog::Accepted);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, dlg::RangeMessage(5, 300));
        EXPECT_TRUE(ui.boxes[0].text.contains(QStringLiteral("300")));
        d.ThicknessEdit()->setText(QStringLiteral("300"));
        QTest::mouseClick(d.Controls().get<QPushButton>(IDC_OPTION_OK), Qt::LeftButton);
        EXPECT_EQ(d.m_nThickness, 300);
    });
    ASSERT_TRUE(Frame().SendCommand(ID_INSERT_PHOTO_FRAME));
    EXPECT_NE(doc->FindPhotoFrameLayer(), -1);
    EXPECT_EQ(doc->m_nUndoPos, startPos + 1);
    EXPECT_EQ(HistoryName(doc->m_nUndoPos), Q("사진틀 넣기"));
    ASSERT_TRUE(Frame().SendCommand(ID_EDIT_UNDO));
    EXPECT_EQ(doc->FindPhotoFrameLayer(), -1);
    EXPECT_EQ(State(), start);
}

// ---- layer name -----------------------------------------------------------------------------------------

TEST_F(DocDialogs, RenameRefusesSixteenCharactersAndStoresFifteen) {
    const QString fifteen = QStringLiteral("가나다라마바사아자차카타파하A");
    // The limit counts UTF-16 units. Each of these characters takes one unit, so the string is
    // exactly at the limit and one more letter exceeds it.
    ASSERT_EQ(fifteen.size(), 15);
    OnDialog<CDlg_Change_LayerName>([&](CDlg_Change_LayerName& d) {
        EXPECT_TRUE(d.Edit()->text().isEmpty());
        d.Edit()->setText(fifteen + QLatin1Char('B'));
        QTest::mouseClick(d.Controls().get<QPushButton>(IDC_OPTION_OK), Qt::LeftButton);
        EXPECT_NE(d.result(), QDialog::Accepted);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, dlg::LengthMessage(15));
        d.Edit()->setText(fifteen);
        // Return in the field is a second way to accept, taken here in place of the button.
        QTest::keyClick(d.Edit(), Qt::Key_Return);
    });
    ASSERT_TRUE(Frame().SendCommand(ID_LAYER_RENAME));
    EXPECT_EQ(QString::fromStdU16String(std::u16string(Cur().szName)), fifteen);
    // The layers panel's row of the layer shows the new name (as much of it as the row holds).
    auto* panel = qobject_cast<CLayerHistoryPanel*>(Frame().m_pLayerPanel.data());
    ASSERT_NE(panel, nullptr);
    panel->resize(260, 400);
    // Refreshes the rows at once, so the check need not wait for the panel's own update.
    panel->SyncNow();
    bool shown = false;
    // A narrow row may cut the name short, so a leading part of it is accepted. At least 6
    // characters are required because an empty text counts as the start of any string and would
    // pass.
    for (int k = 0; k < CLayerHistoryPanel::kRows; ++k)
        if (panel->RowAt(k).layer == doc->m_nCurLayer && panel->RowAt(k).name->text().trimmed().size() >= 6 &&
            fifteen.startsWith(panel->RowAt(k).name->text().trimmed()))
            shown = true;
    EXPECT_TRUE(shown);
    // Refused and cancelled: the name stays.
    OnDialog<CDlg_Change_LayerName>([&](CDlg_Change_LayerName& d) {
        // Sixteen characters, one too many. OK is refused and the script ends there, so the result
        // handed back is still a rejection and the command must not store the name.
        d.Edit()->setText(QStringLiteral("0123456789abcdef"));
        QTest::mouseClick(d.Controls().get<QPushButton>(IDC_OPTION_OK), Qt::LeftButton);
    });
    ASSERT_TRUE(Frame().SendCommand(ID_LAYER_RENAME));
    EXPECT_EQ(QString::fromStdU16String(std::u16string(Cur().szName)), fifteen);
}
