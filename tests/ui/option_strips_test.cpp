// The option strips: the colour-range strip's modes, tolerance, clear and cancel, and its swatch; the
// gradient strip's start values and toggles; the path strip's buttons on a document, its close from
// every path tool and the tool switch it allows; and each strip shown under the tool bar.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QSlider>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "document/dorndoc.h"
#include "panels/dlg_anchor_line.h"
#include "panels/dlg_gradient_bucket.h"
#include "panels/dlg_simpixel.h"
#include "panels/option_strip.h"
#include "res/command_ids.h"
#include "res/strip_icons.h"
#include "shell/doc_template.h"
#include "shell/dornview.h"
#include "shell/shell_host.h"
#include "tests/document/command_fixture.h"
#include "tests/ui/app_fixture.h"

namespace {

// A document whose strip-facing path operations are recorded in the host's call list, in order with
// the host's own calls.
class RecordingDoc : public CDornDoc {
  public:
    // The host goes to the base class and is also kept as a raw pointer, so it must outlive the
    // document. StripFixture declares the host before the document for that reason.
    explicit RecordingDoc(FakeHost* host) : CDornDoc(host), m_host(host) {}
    // The answer StrokeGuidePath gives. A test sets it to false to play a stroke that was refused.
    bool stroke = true;
    // The name is logged before the base runs, so it stands ahead of any host call the base makes
    // itself.
    bool GuidePathToSelection() override {
        m_host->calls.push_back("GuidePathToSelection");
        return CDornDoc::GuidePathToSelection();
    }
    // The base is not called here: nothing is drawn, and the result is just the stroke flag, so a
    // test can choose success or refusal without preparing a brush or a valid path.
    bool StrokeGuidePath() override {
        m_host->calls.push_back("StrokeGuidePath");
        return stroke;
    }
    // Logged first and then really carried out, so tests can check both the call and its effect on
    // the path.
    void ClearGuidePath() override {
        m_host->calls.push_back("ClearGuidePath");
        CDornDoc::ClearGuidePath();
    }

  private:
    FakeHost* m_host;
};

// The calls of interest, in order.
std::vector<std::string> Only(const std::vector<std::string>& calls, const std::vector<std::string>& names) {
    std::vector<std::string> out;
    // The outer loop walks the calls, so the result keeps their order and repeats, whatever the
    // order of names. Calls A, X, B, A with names B, A give A, B, A. A name listed twice would be
    // pushed twice for each matching call.
    for (const std::string& c : calls)
        for (const std::string& n : names)
            if (c == n) out.push_back(c);
    return out;
}

// Members are destroyed in reverse order, so the document goes before the host and the scripted UI
// it may still reach. Strips made by the two factories hold pointers into this fixture and
// therefore have to die inside the test body, as the local unique_ptrs do.
struct StripFixture : ::testing::Test {
    FakeHost host;
    ScriptedUi ui;
    std::unique_ptr<RecordingDoc> doc;
    void SetUp() override {
        doc = std::make_unique<RecordingDoc>(&host);
        ASSERT_TRUE(doc->CreateBlankImage(40, 30, 24, 0));
        // This undo step is the committed state of the blank image. The cancel test overwrites
        // pixels without storing another step and expects to get this one back.
        doc->PushUndo("setup", kUndoPixels, -1);
        // Cleared last, so that calls made while the document was being built do not show up in a
        // test's call list.
        host.Clear();
    }
    // The strip asks for the document through the callback each time instead of keeping a pointer.
    // That lets a test swap in a callback returning null halfway through to play the case of no
    // open document.
    std::unique_ptr<CDlg_Find_SimPixelArea> RangeStrip() {
        auto s = std::make_unique<CDlg_Find_SimPixelArea>(nullptr, &ui, &host.values);
        s->m_activeDoc = [this] { return static_cast<CDornDoc*>(doc.get()); };
        return s;
    }
    // Unlike the colour-range strip, this one is given no frame values. The tool changes that
    // tests read from host.values reach them by way of the document, which is why they stop once
    // the callback returns null.
    std::unique_ptr<CDlg_AnchorLine> PathStrip() {
        auto s = std::make_unique<CDlg_AnchorLine>(nullptr);
        s->m_activeDoc = [this] { return static_cast<CDornDoc*>(doc.get()); };
        return s;
    }
};

// ---- colour range --------------------------------------------------------------------------------------

TEST_F(StripFixture, ColourRangeOpensAtToleranceTenInPickMode) {
    auto s = RangeStrip();
    EXPECT_EQ(s->windowTitle(), QString::fromUtf8(" 색상범위 영역지정"));
    EXPECT_EQ(s->Tolerance(), 10);
    EXPECT_EQ(s->ToleranceText(), QStringLiteral("10"));
    EXPECT_EQ(s->AddMode(), 0);
    EXPECT_EQ(s->Slider()->minimum(), 0);
    EXPECT_EQ(s->Slider()->maximum(), 255);
    EXPECT_EQ(s->Slider()->pageStep(), 5);
    // The button of the active mode carries a state icon and the others their plain one. Mode 0 is
    // picking, so only the first of these three differs from its plain icon.
    EXPECT_EQ(strip::ButtonIconId(s->Button(IDC_SIMPIX_PICK)), IDI_SIMPIX_STATE1);
    EXPECT_EQ(strip::ButtonIconId(s->Button(IDC_SIMPIX_PICK_ADD)), IDI_SIMPIX_PICK_ADD);
    EXPECT_EQ(strip::ButtonIconId(s->Button(IDC_SIMPIX_CLEAR)), IDI_SIMPIX_CLEAR);
    // Nothing has been shown or clicked yet, so this tool has to be current as soon as the strip
    // is constructed.
    EXPECT_EQ(host.values.m_nCurTool, ID_MEASURE_PATTERN);
    EXPECT_EQ(s->PixelCountText(), QString::fromUtf8("픽셀수"));
}

TEST_F(StripFixture, AddModeAndToleranceSurviveHiding) {
    auto s = RangeStrip();
    s->show();
    s->Button(IDC_SIMPIX_PICK_ADD)->click();
    EXPECT_EQ(s->AddMode(), 1);
    // Changing the mode swaps both icons: the pick button falls back to its plain one and the add
    // button takes its state icon.
    EXPECT_EQ(strip::ButtonIconId(s->Button(IDC_SIMPIX_PICK)), IDI_SIMPIX_PICK);
    EXPECT_EQ(strip::ButtonIconId(s->Button(IDC_SIMPIX_PICK_ADD)), IDI_SIMPIX_STATE3);
    s->Slider()->setValue(40);
    // OK hides the strip without destroying it. Mode and tolerance live in the object, so the next
    // show() finds 1 and 40 instead of the start values 0 and 10.
    s->Button(IDC_TEXT_OK)->click();
    EXPECT_FALSE(s->isVisible());
    s->show();
    EXPECT_EQ(s->AddMode(), 1);
    EXPECT_EQ(s->Tolerance(), 40);
    s->Button(IDC_SIMPIX_PICK)->click();
    EXPECT_EQ(s->AddMode(), 0);
}

TEST_F(StripFixture, ReleasingTheSliderAtZeroWritesZeroAndPicksAgainWithIt) {
    auto s = RangeStrip();
    std::vector<int> picks;
    // The hook stands in for the real pick and notes the tolerance at the moment it is called. A
    // recorded 0 therefore proves that the new value was stored before the pick ran, not after it.
    s->m_pickAgain = [&](CDornDoc& d) {
        EXPECT_EQ(&d, doc.get());
        picks.push_back(s->Tolerance());
    };
    QSlider* slider = s->Slider();
    // Marking the slider as held makes the following setValue look like part of a drag, and
    // letting go makes Qt emit sliderReleased. The value goes from 10 to 0 while held, but the
    // pick has to wait for the release.
    slider->setSliderDown(true);
    slider->setValue(0);  // a drag in progress picks nothing yet
    EXPECT_TRUE(picks.empty());
    slider->setSliderDown(false);
    EXPECT_EQ(s->ToleranceText(), QStringLiteral("0"));
    EXPECT_EQ(picks, (std::vector<int>{0}));
    // Without a document the box follows, and nothing is picked.
    s->m_activeDoc = [] { return static_cast<CDornDoc*>(nullptr); };
    slider->setValue(30);
    EXPECT_EQ(s->ToleranceText(), QStringLiteral("30"));
    // Still the one pick from the release at zero; the move to 30 added none.
    EXPECT_EQ(picks.size(), 1u);
}

TEST_F(StripFixture, ClearZeroesTheMask) {
    auto s = RangeStrip();
    LayerTable& t = doc->m_Layers;
    ASSERT_NE(t.pSelMask, nullptr);
    // Every byte starts at 1, so a clear that missed any part of the mask would leave a byte the
    // loop below finds. The mask is one byte per pixel, nSelW times nSelH of them.
    std::fill(t.pSelMask, t.pSelMask + t.nSelW * t.nSelH, std::uint8_t{1});
    s->Button(IDC_SIMPIX_CLEAR)->click();
    // ASSERT ends the test at the first wrong byte and prints its index, instead of reporting a
    // failure for every remaining one.
    for (int i = 0; i < t.nSelW * t.nSelH; ++i) ASSERT_EQ(t.pSelMask[i], 0) << i;
}

TEST_F(StripFixture, CancelBringsTheCommittedBytesBack) {
    auto s = RangeStrip();
    // Taken before the pixels are touched, so it matches the undo step stored in SetUp.
    const DocPicture before = PictureOf(*doc);
    LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
    // Written straight into the current layer's buffer, past the document's own operations, so no
    // new undo step is made and Cancel has only the SetUp state to return to.
    std::fill(r.pBits, r.pBits + r.nBitsSize, std::uint8_t{7});
    s->show();
    s->Button(IDC_TEXT_CANCEL)->click();
    EXPECT_TRUE(PictureOf(*doc) == before);
    EXPECT_FALSE(s->isVisible());
}

TEST_F(StripFixture, ThePickedSwatchOpensTheColourDialog) {
    auto s = RangeStrip();
    host.values.m_clrRangePick = RGB(1, 2, 3);
    ui.colourAnswer = RGB(10, 200, 30);
    s->show();
    // Positions are in the strip's own coordinates: (30, 25) lies in the picked colour's swatch
    // and (30, 55) in the foreground one. The screenshot test reads the same two points.
    QTest::mouseClick(s.get(), Qt::LeftButton, {}, QPoint(30, 25));
    ASSERT_EQ(ui.colourRequests.size(), 1u);
    // The dialog has to open on the colour held now, so the request carries the old value while
    // the answer replaces it.
    EXPECT_EQ(ui.colourRequests[0].initial, RGB(1, 2, 3));
    EXPECT_EQ(host.values.m_clrRangePick, RGB(10, 200, 30));
    ui.colourAnswer.reset();  // cancelled: the colour stays
    QTest::mouseClick(s.get(), Qt::LeftButton, {}, QPoint(30, 25));
    EXPECT_EQ(host.values.m_clrRangePick, RGB(10, 200, 30));
    QTest::mouseClick(s.get(), Qt::LeftButton, {}, QPoint(30, 55));  // the foreground swatch: nothing
    // Both requests come from the upper swatch. The cancelled one counts as well, since the dialog
    // was opened; the click on the lower swatch added nothing.
    EXPECT_EQ(ui.colourRequests.size(), 2u);
}

// ---- gradient ------------------------------------------------------------------------------------------

TEST_F(StripFixture, GradientStartsLinearWithBothColoursAndToggles) {
    // The constructor writes the start values into the frame values itself, so they can be read
    // before the strip is shown.
    CDlg_GradientBucket s(nullptr, &host.values);
    EXPECT_EQ(host.values.m_nGradKind, 1);
    EXPECT_EQ(host.values.m_nGradColors, 2);
    EXPECT_TRUE(s.Button(IDC_GRADIENT_LINEAR)->isChecked());
    EXPECT_FALSE(s.Button(IDC_GRADIENT_NORMAL)->isChecked());
    EXPECT_TRUE(s.Button(IDC_GRADIENT_FG_BG)->isChecked());
    EXPECT_FALSE(s.Button(IDC_GRADIENT_FG)->isChecked());
    // Kind and colours are two separate pairs: linear is 1 and normal 2, one colour is 1 and both
    // are 2. Each click must release the other button of its own pair and leave the second pair
    // alone.
    s.Button(IDC_GRADIENT_NORMAL)->click();
    s.Button(IDC_GRADIENT_FG)->click();
    EXPECT_EQ(host.values.m_nGradKind, 2);
    EXPECT_EQ(host.values.m_nGradColors, 1);
    EXPECT_TRUE(s.Button(IDC_GRADIENT_NORMAL)->isChecked());
    EXPECT_FALSE(s.Button(IDC_GRADIENT_LINEAR)->isChecked());
    EXPECT_TRUE(s.Button(IDC_GRADIENT_FG)->isChecked());
    EXPECT_FALSE(s.Button(IDC_GRADIENT_FG_BG)->isChecked());
    // A second click on the pressed kind keeps it pressed.
    s.Button(IDC_GRADIENT_NORMAL)->click();
    EXPECT_TRUE(s.Button(IDC_GRADIENT_NORMAL)->isChecked());
    // Set by hand because no frame is there to do it. Without a current tool beforehand, the -1
    // after closing would not show that the close button dropped it.
    host.values.m_nCurTool = ID_TOOL_GRADIENT;
    s.show();
    s.Button(IDC_GRADIENT_CLOSE)->click();
    EXPECT_EQ(host.values.m_nCurTool, -1);
    EXPECT_FALSE(s.isVisible());
}

// ---- path strip on a document ------------------------------------------------------------------------

TEST_F(StripFixture, SelectionOnAnOpenPathLeavesPathAndStrip) {
    auto s = PathStrip();
    // The points are written directly, without mouse input, and the closed flag is left unset, so
    // the document sees a path of three anchors that is still open.
    doc->m_ptPath[0] = {5, 5};
    doc->m_ptPath[1] = {30, 5};
    doc->m_ptPath[2] = {30, 25};
    doc->m_nPathPoints = 3;
    s->show();
    s->Button(ID_PATH_TO_SELECTION)->click();
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(doc->m_nPathPoints, 3);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "경로가 닫혀 있지 않습니다.");
    // The conversion was tried once and the strip did not go on to clear the path: a refusal has
    // to leave the user's anchors for further editing.
    EXPECT_EQ(Only(host.calls, {"GuidePathToSelection", "ClearGuidePath"}),
              (std::vector<std::string>{"GuidePathToSelection"}));
    // Closed, it becomes the selection and the strip closes.
    doc->m_bPathClosed = 1;
    s->Button(ID_PATH_TO_SELECTION)->click();
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(doc->m_nPathPoints, 0);
    EXPECT_EQ(doc->m_bSelection, 1);
    // A successful conversion also moves the user from the path tools to the polygon selection
    // tool.
    EXPECT_EQ(host.values.m_nCurTool, ID_SELECT_POLYGON);
}

TEST_F(StripFixture, StrokeRunsStrokeRefreshClearHideInOrder) {
    auto s = PathStrip();
    doc->m_nPathPoints = 2;
    s->show();
    s->Button(ID_PATH_STROKE)->click();
    // Only takes its order from the call list, so this comparison checks the sequence and not
    // merely that all three calls happened. The path must still exist while it is stroked, so
    // clearing it comes last.
    EXPECT_EQ(Only(host.calls, {"StrokeGuidePath", "ClearViewSelection", "ClearGuidePath"}),
              (std::vector<std::string>{"StrokeGuidePath", "ClearViewSelection", "ClearGuidePath"}));
    EXPECT_FALSE(s->isVisible());
    // A refused stroke keeps the path and the strip.
    host.Clear();
    doc->stroke = false;
    doc->m_nPathPoints = 2;
    s->show();
    s->Button(ID_PATH_STROKE)->click();
    EXPECT_EQ(Only(host.calls, {"StrokeGuidePath", "ClearViewSelection", "ClearGuidePath"}),
              (std::vector<std::string>{"StrokeGuidePath"}));
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(doc->m_nPathPoints, 2);
}

TEST_F(StripFixture, ToolButtonsSwitchToolsAndShowTheirIcons) {
    auto s = PathStrip();
    // One row per tool button: its command, its plain icon and its pressed icon. The command id
    // doubles as the value expected in m_nCurTool after the click.
    const struct {
        int id, normal, pressed;
    } buttons[] = {{ID_PATH_MAKE, IDI_PATH_MAKE_AL, IDI_PATH_MAKE_PRESSED},
                   {ID_PATH_MOVE_ANCHOR, IDI_PATH_MOVE_ANCHOR_AL, IDI_PATH_MOVE_ANCHOR_PRESSED},
                   {ID_PATH_ADD_ANCHOR, IDI_PATH_ADD_ANCHOR_AL, IDI_PATH_ADD_ANCHOR_PRESSED},
                   {ID_PATH_REMOVE_ANCHOR, IDI_PATH_REMOVE_ANCHOR_AL, IDI_PATH_REMOVE_ANCHOR_PRESSED}};
    for (const auto& b : buttons) {
        EXPECT_EQ(strip::ButtonIconId(s->Button(b.id)), b.normal);
        s->Button(b.id)->click();
        EXPECT_EQ(host.values.m_nCurTool, b.id);
        // The pressed look is set by a separate call, made here by hand. In the running program a
        // click alone brings it, as the frame tests below check.
        s->SetToolPressed(b.id);
        EXPECT_EQ(strip::ButtonIconId(s->Button(b.id)), b.pressed);
        // Releasing returns the button to its plain icon, so no pressed look is carried into the
        // next round.
        s->ReleaseToolButtons();
        EXPECT_EQ(strip::ButtonIconId(s->Button(b.id)), b.normal);
    }
    s->OnCommand(ID_GUIDE_POINT_TOOL4);  // answered though no button sends it
    EXPECT_EQ(host.values.m_nCurTool, ID_GUIDE_POINT_TOOL4);
    // Without a document the tool buttons do nothing.
    s->m_activeDoc = [] { return static_cast<CDornDoc*>(nullptr); };
    // The tool still has the value from the command above, so a click that got through would show
    // as ID_PATH_MAKE.
    s->Button(ID_PATH_MAKE)->click();
    EXPECT_EQ(host.values.m_nCurTool, ID_GUIDE_POINT_TOOL4);
}

// ---- the strips in the running program ---------------------------------------------------------------

class StripsInFrame : public AppFixture {
  protected:
    // The order matters: the program has to be started before Frame() can be used, and a new
    // document is needed before the path commands have anything to work on. The path strip already
    // exists at this point but is hidden, unlike the colour-range strip, which is made on first
    // use.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        ASSERT_FALSE(app->DocTemplate()->Documents().empty());
        doc = app->DocTemplate()->Documents().back();
        ASSERT_EQ(Frame().GetActiveDoc(), doc);
        path = qobject_cast<CDlg_AnchorLine*>(Frame().m_pDlgAnchorLine.data());
        ASSERT_NE(path, nullptr);
        ASSERT_FALSE(path->isVisible());
    }
    int Tool() { return Frame().m_values.m_nCurTool; }
    // Both pointers are borrowed from the running program and are looked up afresh for each test.
    CDornDoc* doc = nullptr;
    CDlg_AnchorLine* path = nullptr;
};

TEST_F(StripsInFrame, OpenPathStripRefusesTheBrushButLetsZoomAndPathToolsThrough) {
    ASSERT_TRUE(Frame().SendCommand(ID_PATH_SETTINGS));
    EXPECT_TRUE(path->isVisible());
    EXPECT_EQ(Tool(), ID_PATH_MAKE);
    EXPECT_EQ(strip::ButtonIconId(path->Button(ID_PATH_MAKE)), IDI_PATH_MAKE_PRESSED);
    // The result of the command is left aside; what counts is that the tool is unchanged. While
    // the path strip is open the brush would pull the user out of an unfinished path, whereas
    // zooming leaves strip and path in place.
    Frame().SendCommand(ID_TOOL_BRUSH);
    EXPECT_EQ(Tool(), ID_PATH_MAKE);
    Frame().SendCommand(ID_VIEW_ZOOM_IN);
    EXPECT_EQ(Tool(), ID_VIEW_ZOOM_IN);
    EXPECT_TRUE(path->isVisible());
    path->Button(ID_PATH_MOVE_ANCHOR)->click();
    EXPECT_EQ(Tool(), ID_PATH_MOVE_ANCHOR);
    EXPECT_EQ(strip::ButtonIconId(path->Button(ID_PATH_MOVE_ANCHOR)), IDI_PATH_MOVE_ANCHOR_PRESSED);
    EXPECT_EQ(strip::ButtonIconId(path->Button(ID_PATH_MAKE)), IDI_PATH_MAKE_AL);
    // Sent to the frame and not through the strip's button, so both ways of choosing a path tool
    // are covered.
    Frame().SendCommand(ID_PATH_REMOVE_ANCHOR);
    EXPECT_EQ(Tool(), ID_PATH_REMOVE_ANCHOR);
}

TEST_F(StripsInFrame, CloseHidesTheStripFromEveryPathTool) {
    for (int tool : {ID_PATH_MAKE, ID_PATH_MOVE_ANCHOR, ID_PATH_ADD_ANCHOR, ID_PATH_REMOVE_ANCHOR}) {
        // Each round closes the strip, so it is opened again first. Opening selects the
        // path-making tool, and the OnCommand below then moves to the tool under test.
        ASSERT_TRUE(Frame().SendCommand(ID_PATH_SETTINGS));
        ASSERT_TRUE(path->isVisible()) << tool;
        path->OnCommand(tool);
        ASSERT_EQ(Tool(), tool);
        // Inside the strip this id is the close button, while the same id sent to the frame opens
        // the strip. Closing leaves no tool selected, which is -1.
        path->Button(ID_PATH_SETTINGS)->click();
        EXPECT_FALSE(path->isVisible()) << tool;
        EXPECT_EQ(Tool(), -1) << tool;
    }
    // With the strip closed the brush is taken again.
    Frame().SendCommand(ID_TOOL_BRUSH);
    EXPECT_EQ(Tool(), ID_TOOL_BRUSH);
}

TEST_F(StripsInFrame, GradientCommandShowsAndHidesItsStrip) {
    auto* g = qobject_cast<CDlg_GradientBucket*>(Frame().m_pDlgGradient.data());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Frame().m_values.m_nGradKind, 1);
    EXPECT_EQ(Frame().m_values.m_nGradColors, 2);
    Frame().SendCommand(ID_TOOL_GRADIENT);
    EXPECT_TRUE(g->isVisible());
    EXPECT_EQ(Tool(), ID_TOOL_GRADIENT);
    // The same command a second time acts as a toggle: it hides the strip and drops the tool to
    // -1.
    Frame().SendCommand(ID_TOOL_GRADIENT);
    EXPECT_FALSE(g->isVisible());
    EXPECT_EQ(Tool(), -1);
}

TEST_F(StripsInFrame, ColourRangeStripIsMadeOnceAndAnswersThePick) {
    EXPECT_EQ(Frame().m_pDlgSimPixel.data(), nullptr);
    ShellDocumentHost& host = *Frame().DocHost();
    // Asked before the strip has been shown, the host must still answer 10, the strip's own start
    // value.
    EXPECT_EQ(host.ColourRangeTolerance(), 10);
    host.ShowStrip(kStripColourRange, true);
    auto* s = qobject_cast<CDlg_Find_SimPixelArea*>(Frame().m_pDlgSimPixel.data());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.IsStripVisible(kStripColourRange));
    s->Slider()->setValue(77);
    s->Button(IDC_SIMPIX_PICK_ADD)->click();
    // The text passes through the host as UTF-8 and has to arrive in the strip unchanged, which
    // the comparison with fromUtf8 checks.
    host.SetColourRangeCountText("픽셀수 12");
    EXPECT_EQ(host.ColourRangeTolerance(), 77);
    EXPECT_EQ(host.ColourRangeAddMode(), 1);
    EXPECT_EQ(s->PixelCountText(), QString::fromUtf8("픽셀수 12"));
    host.ShowStrip(kStripColourRange, false);
    host.ShowStrip(kStripColourRange, true);
    // Comparing addresses shows that hiding and showing reuse one object. That is what lets add
    // mode outlast the round trip.
    EXPECT_EQ(Frame().m_pDlgSimPixel.data(), s);
    EXPECT_EQ(host.ColourRangeAddMode(), 1);
}

TEST_F(StripsInFrame, PathToolsRunFromTheViewsMouseEvents) {
    CDornView* view = Frame().GetActiveImageView();
    ASSERT_NE(view, nullptr);
    QWidget* port = view->viewport();
    // Clicks are placed around the viewport's centre to keep them on the picture whatever the
    // window size. The three points form a triangle with a level upper edge from a to b and its
    // tip e below.
    const QPoint c(port->width() / 2, port->height() / 2);
    const QPoint a = c + QPoint(-40, -30), b = c + QPoint(40, -30), e = c + QPoint(0, 40);
    ASSERT_TRUE(Frame().SendCommand(ID_PATH_SETTINGS));
    for (QPoint p : {a, b, e}) QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, p);
    ASSERT_EQ(doc->m_nPathPoints, 3);
    // One pixel off the first anchor is near enough to count as a hit, so the path closes and the
    // count stays at 3 instead of growing to 4.
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, a + QPoint(1, 1));  // closes
    EXPECT_EQ(doc->m_bPathClosed, 1);
    EXPECT_EQ(doc->m_nPathPoints, 3);
    // The move tool drags the anchor under the pointer.
    path->Button(ID_PATH_MOVE_ANCHOR)->click();
    const PointI before = doc->m_ptPath[1];
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, b);
    // Built by hand to state the buttons exactly: for a move no button changed, so the first is
    // NoButton, while the second says the left one is held. The drag depends on that held state.
    QMouseEvent move(QEvent::MouseMove, QPointF(b + QPoint(5, 0)), QPointF(), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, b + QPoint(5, 0));
    // Five viewport pixels have to become five image pixels, so the check relies on the view
    // showing the new picture at its natural size.
    EXPECT_EQ(doc->m_ptPath[1].x, before.x + 5);
    EXPECT_EQ(doc->m_ptPath[1].y, before.y);
    // Add one anchor, then remove it again.
    path->Button(ID_PATH_ADD_ANCHOR)->click();
    // The upper edge runs at 30 above the centre, so this click falls 2 pixels below it, close
    // enough to insert an anchor there. The remove tool then clicks the same spot and must hit
    // that new anchor, taking the count from 3 to 4 and back.
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, c + QPoint(0, -28));
    EXPECT_EQ(doc->m_nPathPoints, 4);
    path->Button(ID_PATH_REMOVE_ANCHOR)->click();
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, c + QPoint(0, -28));
    EXPECT_EQ(doc->m_nPathPoints, 3);
}

// Each strip shown under the tool bar: its place, its size, and pixels of its swatches and icons.
TEST_F(StripsInFrame, ScreenshotsOfTheStripsUnderTheToolBar) {
    FrameValues& v = Frame().m_values;
    // Set before the strip is made, in two plain colours that cannot be confused, so each swatch
    // can be recognised by a single pixel.
    v.m_clrRangePick = RGB(255, 0, 0);
    v.m_clrFore = RGB(0, 0, 255);
    const int popupY = v.m_nPopupY;
    ShellDocumentHost& host = *Frame().DocHost();
    // The saved pictures are for people to look at, next to the test program. The checks read the
    // images in memory and do not depend on the files.
    auto save = [](const QImage& shot, const char* name) {
        shot.save(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name));
    };

    host.ShowStrip(kStripColourRange, true);
    auto* range = qobject_cast<CDlg_Find_SimPixelArea*>(Frame().m_pDlgSimPixel.data());
    ASSERT_NE(range, nullptr);
    // The strip is placed in screen coordinates, so the expected position is mapped from the
    // frame: its left edge, popupY down.
    EXPECT_EQ(range->pos(), Frame().mapToGlobal(QPoint(0, popupY)));
    const QImage r = range->grab().toImage();
    save(r, "strip_colour_range.png");
    EXPECT_EQ(r.pixelColor(30, 25), QColor(255, 0, 0));
    EXPECT_EQ(r.pixelColor(30, 55), QColor(0, 0, 255));
    EXPECT_EQ(r.pixel(20, 15), range->palette().color(QPalette::Dark).rgb());
    EXPECT_NE(r.pixelColor(30, 40), QColor(255, 0, 0));  // between the swatches

    ASSERT_TRUE(Frame().SendCommand(ID_PATH_SETTINGS));
    // The path and gradient strips sit 10 pixels higher than the colour-range strip.
    EXPECT_EQ(path->pos(), Frame().mapToGlobal(QPoint(CDlg_AnchorLine::kX, v.m_nPopupY - 10)));
    EXPECT_EQ(path->size(), QSize(300, 35));
    const QImage p = path->grab().toImage();
    save(p, "strip_path.png");
    // The pressed path-making icon's face and one of its anchors.
    bool anchorSeen = false;
    // One pixel of the exact anchor colour is enough, so the icon may shift a little inside the
    // button without breaking the test.
    for (int y = 0; y < 27; ++y)
        for (int x = 1; x < 29; ++x)
            if (p.pixelColor(x, y) == QColor(20, 90, 200)) anchorSeen = true;
    EXPECT_TRUE(anchorSeen);

    Frame().SendCommand(ID_TOOL_GRADIENT);
    auto* g = qobject_cast<CDlg_GradientBucket*>(Frame().m_pDlgGradient.data());
    ASSERT_TRUE(g->isVisible());
    EXPECT_FALSE(path->isVisible());  // another tool's strip closes it
    EXPECT_EQ(g->pos(), Frame().mapToGlobal(QPoint(0, v.m_nPopupY - 10)));
    EXPECT_EQ(g->size(), QSize(570, 37));
    const QImage gi = g->grab().toImage();
    save(gi, "strip_gradient.png");
    // The linear icon runs from dark to light.
    const QRect icon = g->Button(IDC_GRADIENT_LINEAR)->geometry();
    const int y = icon.center().y();
    // The two samples lie 8 pixels left and right of the icon's centre. Only their order in
    // lightness is compared, so the exact shades are free to change.
    EXPECT_LT(gi.pixelColor(icon.center().x() - 8, y).lightness(),
              gi.pixelColor(icon.center().x() + 8, y).lightness());
}

}  // namespace
