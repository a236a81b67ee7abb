// The main tool bar and tool switching: refusals by open strips, pressed icons and pushed states, the
// option groups' handlers, the filter list, the layer label, where strips open, and a screenshot.
#include "shell/tool_bar.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/dorndoc.h"
#include "panels/dlg_filter_params.h"
#include "panels/layer_history_panel.h"
#include "res/command_ids.h"
#include "res/icons.h"
#include "shell/doc_template.h"
#include "shell/shade_button.h"
#include "shell/shell_host.h"
#include "shell/tool_switch.h"
#include "tests/ui/app_fixture.h"

namespace {

class ToolBar : public AppFixture {
  protected:
    // The bar belongs to the frame and is only borrowed here, so it is fetched after Start and
    // must not be used once the program has ended.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        bar = Frame().ToolBar();
        ASSERT_NE(bar, nullptr);
    }
    // The test's own strips go before the program does. The frame holds plain pointers to them, so
    // a test has to set those back to null before it ends.
    void TearDown() override {
        pathStrip.reset();
        freeStrip.reset();
        AppFixture::TearDown();
    }
    CShadeIconButton* B(int id) { return bar->Button(id); }
    // Takes the last document of the template's list as the new one, and gives null when the list
    // is empty.
    CDornDoc* NewPicture() {
        EXPECT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        const auto docs = app->DocTemplate()->Documents();
        return docs.empty() ? nullptr : docs.back();
    }
    // Enables both option groups with positions 10 and 20 in the range 0 to 99. The serial is
    // raised together with the change, and UpdateCommandStates then carries the groups to the
    // bar's controls.
    void EnableGroups(const char* caption1, const char* caption2) {
        FrameValues& v = Frame().Values();
        v.m_OptionGroup[0] = {true, caption1, 10, 0, 99};
        v.m_OptionGroup[1] = {true, caption2, 20, 0, 99};
        ++v.m_nOptionSerial;
        Frame().UpdateCommandStates();
    }
    // Types into the box as a user would, so each key runs the box's handling of edited text.
    // Selecting first makes the keys replace the old value instead of extending it.
    void TypeInto(int group, const QString& text) {
        QLineEdit* edit = bar->ValueBox(group)->lineEdit();
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    CToolDialogBar* bar = nullptr;
    std::unique_ptr<QWidget> pathStrip, freeStrip;
};

TEST_F(ToolBar, SelectToolRefusesWhileStripsAreOpenAndNeverStoresTheTool) {
    // `path` and `freeTransform` say which strips are visible, `result` is what SelectTool
    // returns, and `touched` tells whether it reset the buttons.
    struct Case {
        bool path, freeTransform;
        int id;
        bool result, touched;
    };
    // Each open strip lets through its own few tools, for instance 1420 beside the path strip and
    // 4250 beside the free-transform strip. With both open, 1420 is refused because the
    // free-transform strip does not allow it. 1500 needs both strips closed, and even then leaves
    // the buttons alone.
    const Case cases[] = {
        {false, false, 1347, true, true},  {true, false, 1347, false, false},
        {true, false, 1420, true, true},   {true, false, 1421, true, true},
        {true, false, 1345, true, true},   {true, false, 5615, true, true},
        {true, false, 5622, true, true},   {false, true, 1347, false, false},
        {false, true, 4250, true, true},   {false, true, 4251, true, true},
        {false, true, 4252, true, true},   {true, true, 1420, false, false},
        {false, false, 1500, true, false}, {true, false, 1500, false, false},
        {false, true, 1500, false, false},
    };
    pathStrip = std::make_unique<QWidget>();
    freeStrip = std::make_unique<QWidget>();
    Frame().m_pDlgAnchorLine = pathStrip.get();
    Frame().m_pDlgFreeTransform = freeStrip.get();
    FrameValues& v = Frame().Values();
    for (const Case& c : cases) {
        pathStrip->setVisible(c.path);
        freeStrip->setVisible(c.freeTransform);
        // A pushed deselect button shows whether the buttons were reset.
        Frame().ShowToolPressed(ID_SELECT_CLEAR);
        ASSERT_TRUE(B(ID_SELECT_CLEAR)->IsPushed());
        // Two values that differ from every tool tried, so a tool stored by SelectTool would show
        // up after the call.
        v.m_nCurTool = 1344;
        v.m_nPrevTool = 1343;
        EXPECT_EQ(Frame().SelectTool(c.id), c.result) << c.id << " " << c.path << c.freeTransform;
        // The deselect button was pushed just before, so finding it released means a reset took
        // place; a refusal must leave it down.
        EXPECT_EQ(!B(ID_SELECT_CLEAR)->IsPushed(), c.touched) << c.id << " " << c.path << c.freeTransform;
        EXPECT_EQ(v.m_nCurTool, 1344) << c.id;
        EXPECT_EQ(v.m_nPrevTool, 1343) << c.id;
        if (c.result && c.id != 1500) {
            EXPECT_FALSE(freeStrip->isVisible()) << "accepting hides the free-transform strip";
        }
    }
    // A tool the path strip does not keep closes it.
    pathStrip->show();
    // Only the path strip stays open, so the next two calls show its own behaviour: 1345 is
    // accepted but closes it, while 5616 is accepted and keeps it open.
    freeStrip->hide();
    EXPECT_TRUE(Frame().SelectTool(1345));
    EXPECT_FALSE(pathStrip->isVisible());
    pathStrip->show();
    EXPECT_TRUE(Frame().SelectTool(5616));
    EXPECT_TRUE(pathStrip->isVisible());
    // The strips are destroyed in TearDown while the frame still exists, so its pointers to them
    // are cleared here.
    Frame().m_pDlgAnchorLine = nullptr;
    Frame().m_pDlgFreeTransform = nullptr;
}

// A strip whose buttons show the current tool records what the frame asks of it.
class RecordingStrip : public QWidget, public ToolButtonStrip {
  public:
    // Calls are kept as text in the order they come, so a test can check both what was asked and
    // the sequence.
    void ShowToolPressed(int id) override { calls.push_back("pressed " + std::to_string(id)); }
    void ResetToolButtons() override { calls.push_back("reset"); }
    std::vector<std::string> calls;
};

TEST_F(ToolBar, VisibleStripsAndPanelsShowTheToolOnTheirOwnButtons) {
    // The first two strips are shown before the tool is chosen and the third is not, to show that
    // only visible ones are told.
    RecordingStrip stretch, quick, measure;
    Frame().m_pDlgFaceTrans = &stretch;
    Frame().m_pQuickEdit = &quick;
    Frame().m_pDlgMicroTools = &measure;
    stretch.show();
    quick.show();
    ASSERT_TRUE(Frame().SelectTool(ID_SELECT_RECT));
    // The reset has to come first; the other way round it would release the button just pressed.
    EXPECT_EQ(stretch.calls, (std::vector<std::string>{"reset", "pressed 1342"}));
    EXPECT_EQ(quick.calls, (std::vector<std::string>{"reset", "pressed 1342"}));
    EXPECT_TRUE(measure.calls.empty()) << "a hidden palette is left alone";
    measure.show();
    // With -1 there is no tool to show, so a strip gets the reset and nothing after it.
    Frame().ResetToolButtons(-1);
    EXPECT_EQ(measure.calls, (std::vector<std::string>{"reset"}));
    // The strips live on this function's stack, and the frame must not keep pointers to them once
    // it returns.
    Frame().m_pDlgFaceTrans = nullptr;
    Frame().m_pQuickEdit = nullptr;
    Frame().m_pDlgMicroTools = nullptr;
}

TEST_F(ToolBar, ChosenToolsShowPressedIconsOrStayPushedUntilAReset) {
    EXPECT_EQ(B(1420)->IconId(), 2564);
    EXPECT_TRUE(Frame().SelectTool(1420));
    EXPECT_EQ(B(1420)->IconId(), 4126);
    // Every tool of the table swaps to its pressed icon, and back when another is chosen.
    for (const ToolIconRow& row : ToolIconTable()) {
        // The table also covers tools that have no button on this bar; those rows are skipped.
        if (!B(row.tool)) continue;
        ASSERT_TRUE(Frame().SelectTool(row.tool));
        // A row with a pressed icon of 0 has none, and its button keeps the normal icon.
        EXPECT_EQ(B(row.tool)->IconId(), row.pressedIcon ? row.pressedIcon : row.normalIcon) << row.tool;
        for (const ToolIconRow& other : ToolIconTable())
            if (other.tool != row.tool && B(other.tool)) {
                EXPECT_EQ(B(other.tool)->IconId(), other.normalIcon);
            }
    }
    // These buttons show the choice by staying down instead of changing their icon. Each call
    // releases the one before, so after the loop only the deselect button is still pushed.
    for (int pushed : {ID_TOOL_GRADIENT, ID_VIEW_ZOOM_OUT, ID_SELECT_CLEAR}) {
        ASSERT_TRUE(Frame().SelectTool(pushed));
        EXPECT_TRUE(B(pushed)->IsPushed()) << pushed;
    }
    EXPECT_FALSE(B(ID_TOOL_GRADIENT)->IsPushed()) << "the next tool releases the last";
    EXPECT_TRUE(B(ID_SELECT_CLEAR)->IsPushed());
    Frame().ResetToolButtons(-1);
    for (int pushed : {ID_TOOL_GRADIENT, ID_VIEW_ZOOM_OUT, ID_SELECT_CLEAR})
        EXPECT_FALSE(B(pushed)->IsPushed());
    EXPECT_TRUE(B(ID_TOOL_BRUSH_SIZE)->IsPushed()) << "the brush-size button stays down";
    // Flatten never resets the buttons.
    ASSERT_TRUE(Frame().SelectTool(1420));
    // 1500 is accepted, but the zoom button keeps its pressed icon 4126 from the line before.
    ASSERT_TRUE(Frame().SelectTool(1500));
    EXPECT_EQ(B(1420)->IconId(), 4126);
}

TEST_F(ToolBar, CurrentToolKeepsItsPressedIconWhenButtonsChange) {
    // Set by hand, because SelectTool does not store the tool and UpdateCommandStates goes by the
    // stored one.
    Frame().Values().m_nCurTool = ID_TOOL_BRUSH;
    Frame().ResetToolButtons(ID_TOOL_BRUSH);
    EXPECT_EQ(B(ID_TOOL_BRUSH)->IconId(), 2558);
    // The reset brought back the normal icon 2558; the update finds the brush to be the current
    // tool and puts the pressed icon 2559 on again.
    Frame().UpdateCommandStates();
    EXPECT_EQ(B(ID_TOOL_BRUSH)->IconId(), 2559);
    // Zoom is not among the tools that keep it.
    Frame().Values().m_nCurTool = 1420;
    Frame().ResetToolButtons(1420);
    // The same two steps for zoom end at the normal icon 2564, as the update leaves this tool
    // alone.
    Frame().UpdateCommandStates();
    EXPECT_EQ(B(1420)->IconId(), 2564);
}

TEST_F(ToolBar, DocumentToolCommandsGoThroughTheFrame) {
    // A document is needed first: without one the brush command is disabled.
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_ZOOM_IN));
    EXPECT_EQ(B(1420)->IconId(), 4126);
    // Sent as a command, the tool is stored in the frame as well, which SelectTool alone does not
    // do.
    EXPECT_EQ(Frame().Values().m_nCurTool, 1420);
    ASSERT_TRUE(Frame().SendCommand(ID_TOOL_BRUSH));
    EXPECT_EQ(B(1420)->IconId(), 2564);
    EXPECT_EQ(B(ID_TOOL_BRUSH)->IconId(), 2559);
}

TEST_F(ToolBar, RowsCarryTheirIdsIconsAndTips) {
    struct Case {
        int id, icon;
        const char* tip;
        QRect rect;
    };
    // An icon of 0 means the button has no icon resource, as with the foreground colour swatch
    // 1384.
    const Case cases[] = {
        {57600, 3307, "새 문서를 작성합니다", QRect(10, 5, 24, 24)},
        {2074, 2570, "Quillmere 웹사이트", QRect(860, 5, 32, 24)},
        {1386, 4154, "전경,배경색 교환", QRect(37, 42, 14, 24)},
        {1505, 2114, "필터링설정", QRect(549, 45, 25, 20)},
        {1558, 2580, "레이어 효과", QRect(832, 42, 24, 24)},
        {1384, 0, "전경색", QRect(9, 42, 28, 24)},
    };
    for (const Case& c : cases) {
        ASSERT_NE(B(c.id), nullptr) << c.id;
        EXPECT_EQ(B(c.id)->IconId(), c.icon) << c.id;
        EXPECT_EQ(B(c.id)->toolTip(), QString::fromUtf8(c.tip)) << c.id;
        EXPECT_EQ(B(c.id)->geometry(), c.rect) << c.id;
    }
    EXPECT_EQ(bar->ButtonIds().size(), 29u + 17u);
    // The brush-size icon depends on the present width and tip, so the expected id is worked out
    // from them instead of being written as a number.
    EXPECT_EQ(B(ID_TOOL_BRUSH_SIZE)->IconId(),
              CMainFrame::GetBrushWidthIconId(Frame().Values().m_nBrushWidth, Frame().Values().m_nBrushTip));
    EXPECT_EQ(bar->Separators().size(), 15u);
    // The groups start disabled with their caption and text.
    for (int g = 0; g < 2; ++g) {
        EXPECT_FALSE(bar->Slider(g)->isEnabled());
        EXPECT_EQ(bar->Caption(g)->text(), QString::fromUtf8("값지정"));
        EXPECT_EQ(bar->ValueBox(g)->currentText(), QStringLiteral("00"));
        EXPECT_EQ(bar->Slider(g)->maximum(), 99);
        EXPECT_EQ(bar->Slider(g)->pageStep(), 10);
    }
    EXPECT_EQ(bar->ProgressBar()->maximum(), 100);
    EXPECT_EQ(bar->ProgressBar()->geometry().topLeft(), QPoint(9, 33));
}

TEST_F(ToolBar, NoTwoControlsOverlapButEachValueBoxAndItsSlider) {
    std::vector<std::pair<QWidget*, int>> controls;
    // Only the bar's direct children are taken, since the inner parts of a combo box always
    // overlap their own box. A child without the id property counts as id 0, which no allowed pair
    // contains.
    for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        controls.emplace_back(w, w->property("quillControlId").toInt());
    ASSERT_GT(controls.size(), 60u);
    // Accepts the pair in either order, as the loop below meets the two controls in whatever order
    // the bar lists them.
    const auto allowed = [](int a, int b) {
        const auto pair = [&](int x, int y) { return (a == x && b == y) || (a == y && b == x); };
        return pair(IDC_VALUE1_COMBO, IDC_VALUE1_SLIDER) || pair(IDC_VALUE2_COMBO, IDC_VALUE2_SLIDER);
    };
    // Starting j after i tests each pair once and no control against itself. Controls that merely
    // stand side by side do not intersect.
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const auto& [a, idA] = controls[i];
            const auto& [b, idB] = controls[j];
            if (allowed(idA, idB)) continue;
            EXPECT_FALSE(a->geometry().intersects(b->geometry()))
                << idA << " " << a->geometry().x() << " and " << idB << " " << b->geometry().x();
        }
}

TEST_F(ToolBar, ValueBoxClampsAndMovesTheSliderWhileTheFrameWaitsForTheRelease) {
    EnableGroups("임계치", "값");
    FrameValues& v = Frame().Values();
    // A known value that differs from anything typed below, so a change before the release would
    // be seen.
    v.m_nTolerance = 10;
    TypeInto(0, QStringLiteral("250"));
    EXPECT_EQ(bar->ValueBox(0)->currentText(), QStringLiteral("99"));
    EXPECT_EQ(bar->Slider(0)->value(), 99);
    EXPECT_EQ(v.m_nTolerance, 10) << "the frame's value waits for the release";
    // Text that is no number counts as 0 and takes the slider with it.
    TypeInto(0, QStringLiteral("abc"));
    EXPECT_EQ(bar->Slider(0)->value(), 0);
    TypeInto(1, QStringLiteral("42"));
    EXPECT_EQ(bar->Slider(1)->value(), 42);
    EXPECT_EQ(v.m_nToolValue2, 0);
    // A real press and release on the slider, which is what hands the value over. The place the
    // click leads to depends on the style, so the slider's own value is the one expected.
    QTest::mouseClick(bar->Slider(1), Qt::LeftButton, {}, bar->Slider(1)->rect().center());
    EXPECT_EQ(v.m_nToolValue2, bar->Slider(1)->value());
    EXPECT_EQ(bar->ValueBox(1)->currentText(), QString::number(v.m_nToolValue2));
}

TEST_F(ToolBar, ReleaseUnderEdgeSpreadSetsBothValues) {
    // The caption decides where a released value goes: under "경계퍼짐" group 1 fills both the
    // tolerance and the edge spread.
    EnableGroups("경계퍼짐", "값");
    FrameValues& v = Frame().Values();
    v.m_nEdgeSpread = 0;
    bar->Slider(0)->setValue(37);
    // A click on the groove pages the slider; its release counts.
    QTest::mouseClick(bar->Slider(0), Qt::LeftButton, {}, QPoint(bar->Slider(0)->width() - 2, 5));
    // Read after the click, because paging has moved the slider on from 37.
    const int position = bar->Slider(0)->value();
    EXPECT_EQ(v.m_nTolerance, position);
    EXPECT_EQ(v.m_nEdgeSpread, position);
    EXPECT_EQ(bar->ValueBox(0)->currentText(), QString::number(position));
    // Group 2 under another caption leaves the edge spread alone.
    bar->Slider(1)->setValue(5);
    // Calls the release handler directly, since setValue by itself moves the slider without a
    // release.
    bar->OnSliderReleased(1);
    EXPECT_EQ(v.m_nToolValue2, 5);
    EXPECT_EQ(v.m_nEdgeSpread, position);
}

TEST_F(ToolBar, FilterListRunsEachFilterOncePerChoice) {
    const std::vector<QString>& names = ToolBarFilterNames();
    ASSERT_EQ(names.size(), 22u);
    QComboBox* list = bar->FilterList();
    ASSERT_EQ(list->count(), 22);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(list->itemText(0), QString::fromUtf8("경계강조"));
    EXPECT_EQ(list->itemText(21), QString::fromUtf8("욕실효과"));
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    // Each filter dialog is cancelled, so all 22 can be opened in turn without changing the
    // picture.
    ui.modalResult = QDialog::Rejected;
    std::vector<QString> shown;
    ui.onModal = [&](QDialog& dialog) {
        // The filter's name is noted while its dialog is open. One entry per choice shows that the
        // filter ran once, and the name shows that list order and filter order agree.
        if (auto* f = qobject_cast<CDlg_FilterParams*>(&dialog)) shown.push_back(f->m_strFilterName);
    };
    for (int i = 0; i < list->count(); ++i) {
        shown.clear();
        list->setCurrentIndex(i);  // code setting the index runs nothing
        EXPECT_TRUE(shown.empty()) << i;
        // `activated` is the signal Qt sends for a user's choice; a change of index made by code
        // does not send it.
        emit list->activated(i);
        ASSERT_EQ(shown.size(), 1u) << i;
        EXPECT_EQ(shown[0], names[static_cast<std::size_t>(i)]);
    }
    // The host selects without running.
    shown.clear();
    Frame().DocHost()->SelectFilterEntry(3);
    EXPECT_EQ(list->currentIndex(), 3);
    EXPECT_EQ(Frame().DocHost()->FilterEntryText(), "흐리게");
    EXPECT_TRUE(shown.empty());
    Frame().DocHost()->EnableFilterList(false);
    EXPECT_FALSE(list->isEnabled());
}

TEST_F(ToolBar, OptionToggleFlipsBetweenItsTwoCaptions) {
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(Frame().SendCommand(ID_OPTION_CAPTION_TOGGLE));
    // Only the two captions and their alternation are checked: the first toggle gives U+00A1, the
    // second U+0001, the third U+00A1 again.
    EXPECT_EQ(bar->m_strToggleCaption, u"\u00A1");
    ASSERT_TRUE(Frame().SendCommand(ID_OPTION_CAPTION_TOGGLE));
    EXPECT_EQ(bar->m_strToggleCaption, u"\u0001");
    ASSERT_TRUE(Frame().SendCommand(ID_OPTION_CAPTION_TOGGLE));
    EXPECT_EQ(bar->m_strToggleCaption, u"\u00A1");
}

TEST_F(ToolBar, LayerLabelSwatchesAndProgress) {
    Frame().ShowCurrentLayerNumber(3);
    EXPECT_EQ(bar->LayerLabel()->text(), QString::fromUtf8("레 3"));
    Frame().UpdateCommandStates();
    // Showing a number does not enable the label. It stays disabled until there is a document.
    EXPECT_FALSE(bar->LayerLabel()->isEnabled());
    // Buttons follow the command chain: the brush needs a document, the swap is always there.
    EXPECT_FALSE(B(ID_TOOL_BRUSH)->isEnabled());
    EXPECT_TRUE(B(ID_COLOR_SWAP)->isEnabled());
    EXPECT_TRUE(bar->FilterList()->isEnabled());
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    Frame().UpdateCommandStates();
    EXPECT_TRUE(bar->LayerLabel()->isEnabled());
    EXPECT_TRUE(B(ID_TOOL_BRUSH)->isEnabled());
    Frame().SetForegroundColor(RGB(10, 200, 30));
    // Reads a pixel of the button's painted face, so the swatch has to be redrawn and not just
    // told its colour.
    EXPECT_EQ(bar->ForegroundSwatch()->Face().PixelColour(5, 5), RGB(10, 200, 30));
    ProgressSink* progress = Frame().DocHost()->Progress();
    ASSERT_NE(progress, nullptr);
    // The document side reports through this interface and reaches the same bar that the window
    // shows.
    progress->SetProgress(37);
    EXPECT_EQ(bar->ProgressBar()->value(), 37);
}

// A long operation's reports let the waiting events through once it has run half a second, at most
// every 30 ms; a report after a long pause starts a new operation. Time is stepped by hand.
TEST_F(ToolBar, ProgressOfLongOperationsLetsWaitingEventsThrough) {
    // Counts the user events delivered to it, which tells whether a report let the queue run.
    struct Counter : QObject {
        int seen = 0;
        bool event(QEvent* e) override {
            if (e->type() != QEvent::User) return QObject::event(e);
            ++seen;
            return true;
        }
    } counter;
    std::int64_t now = 100000;
    auto& clock = CToolDialogBar::ProgressClock();
    // The clock is shared by every bar, and its replacement refers to a local variable, so the
    // saved one has to be put back before the test returns.
    const auto saved = clock;
    clock = [&] { return now; };
    auto post = [&] { QCoreApplication::postEvent(&counter, new QEvent(QEvent::User)); };
    struct Step {
        std::int64_t advance;
        int percent;
        int seenAfter;  // events the counter has had after the report
    };
    // The reports fall at 0, 200, 499 and 500 ms, and only the last reaches the half second. At
    // 510 the last release is 10 ms old and nothing goes through; at 540 it is 40 ms old and
    // events pass again. After the long pause the count restarts, so 400 ms is too early and 500
    // ms is enough.
    const Step steps[] = {
        {0, 0, 0},     // the operation starts
        {200, 10, 0},  // under half a second: the window waits
        {299, 20, 0},  //
        {1, 30, 1},    // 500 ms: waiting events go through
        {10, 40, 1},   // within 30 ms of the last: not again
        {30, 50, 2},   //
        {2000, 0, 2},  // after a long pause a new operation starts its half second again
        {400, 60, 2},  //
        {100, 70, 3},  //
    };
    for (const Step& step : steps) {
        // One event waits before each report and any left over is removed after it, so a report
        // can raise the count by one at most.
        post();
        now += step.advance;
        bar->SetProgress(step.percent);
        EXPECT_EQ(bar->ProgressBar()->value(), step.percent);
        EXPECT_EQ(counter.seen, step.seenAfter) << "at " << now;
        QCoreApplication::removePostedEvents(&counter, QEvent::User);
    }
    clock = saved;
}

// While a report lets events through, Esc reaches the program as a stop request and every other input
// event is held: none reaches its widget during the operation, all of them do, in order, afterwards.
TEST_F(ToolBar, EscDuringAPumpAsksToStopAndOtherInputWaitsForTheEnd) {
    // Notes keys in order of arrival and counts presses, then passes each event on to QWidget as
    // usual.
    struct Receiver : QWidget {
        std::vector<int> keys;
        int clicks = 0;
        bool event(QEvent* e) override {
            if (e->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(e)->key());
            if (e->type() == QEvent::MouseButtonPress) ++clicks;
            return QWidget::event(e);
        }
    } receiver;
    std::int64_t now = 500000;
    auto& clock = CToolDialogBar::ProgressClock();
    const auto saved = clock;
    clock = [&] { return now; };
    auto key = [&](int k) {
        QCoreApplication::postEvent(&receiver, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier));
    };
    bar->ClearStopRequest();
    // Starts the operation at the present time; the report 600 ms later is then past the half
    // second and lets events through.
    bar->SetProgress(0);
    // Queued in the order A, click, Esc, B, so Esc has held input both before and after it. Taking
    // out Esc must not disturb the rest.
    key(Qt::Key_A);
    QCoreApplication::postEvent(
        &receiver, new QMouseEvent(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                                   Qt::LeftButton, Qt::NoModifier));
    key(Qt::Key_Escape);
    key(Qt::Key_B);
    now += 600;
    bar->SetProgress(10);
    EXPECT_TRUE(bar->StopRequested());
    EXPECT_TRUE(receiver.keys.empty());
    EXPECT_EQ(receiver.clicks, 0);
    // A later report of the same operation keeps holding what it sees.
    key(Qt::Key_C);
    // More than 30 ms after the last release, so this report lets events through again and meets
    // C.
    now += 40;
    bar->SetProgress(20);
    EXPECT_TRUE(receiver.keys.empty());
    // The operation has returned: the held events arrive, Esc not among them.
    QCoreApplication::processEvents();
    // A second pass delivers whatever the first one may have queued again.
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.keys, (std::vector<int>{Qt::Key_A, Qt::Key_B, Qt::Key_C}));
    EXPECT_EQ(receiver.clicks, 1);
    bar->ClearStopRequest();
    EXPECT_FALSE(bar->StopRequested());
    // Outside a pump Esc is an ordinary key.
    key(Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.keys.back(), Qt::Key_Escape);
    EXPECT_FALSE(bar->StopRequested());
    // The replacement refers to the local `now`, so it must not outlive this test.
    clock = saved;
}

// Esc pressed while the distort warp reports progress stops it: the layer shows the preview the step
// started from and nothing is recorded.
TEST_F(ToolBar, EscStopsTheDistortWarpAndLeavesTheDocumentAsItWas) {
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    // Tall enough for the warp to report several times.
    ASSERT_TRUE(d->CreateBlankImage(120, 1500, 24, 0));
    LayerRecord& r = d->m_Layers.rec[d->m_nCurLayer];
    // Gives neighbouring bytes different values, so that moved pixels change the data; i = 37
    // gives 259, stored as 3. On a plain picture a warp could leave the bytes as they were.
    for (std::int64_t i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(i * 7);
    // Makes the pattern the committed state before the distort step begins, as the step starts
    // from that state.
    d->StoreCommittedSnapshotAll();
    d->OnFreeTransformDistort();
    const int cur = d->m_nCurLayer;
    // Taken after the step has begun, because the preview it starts from is what a stopped warp
    // has to leave behind.
    const std::vector<std::uint8_t> before(r.pBits, r.pBits + r.nBitsSize);
    const int undoPos = d->m_nUndoPos;
    std::int64_t now = 900000;
    int reports = 0;
    auto& clock = CToolDialogBar::ProgressClock();
    const auto saved = clock;
    clock = [&] {
        // The key arrives while the warp runs, as a real one would between two reports.
        if (++reports == 2)
            QCoreApplication::postEvent(&Frame(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        // Each reading moves the time by 600 ms: past the half second and the 30 ms gap, so
        // reports let events through, but short of a pause that would start a new operation.
        return now += 600;
    };
    // Moves one corner of the quad, so that the warp has something to change.
    d->m_pTransformQuad[2] = PointI{100, 1400};
    d->ApplyFreeTransformDistort(0);
    clock = saved;
    EXPECT_TRUE(bar->StopRequested());
    // The record is fetched again after the call, and its size is checked before the bytes are
    // compared, as std::equal runs over the old length.
    const LayerRecord& after = d->m_Layers.rec[cur];
    ASSERT_EQ(after.nBitsSize, static_cast<std::int32_t>(before.size()));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.pBits));
    EXPECT_EQ(d->m_nUndoPos, undoPos);
    // The engine's own stop flag must be down again, or the next operation would stop at once.
    EXPECT_FALSE(d->m_pImage->bStopped);
    // The next apply starts afresh and runs to the end.
    d->ApplyFreeTransformDistort(0);
    EXPECT_FALSE(bar->StopRequested());
    // The bytes differ now, which also proves that the equality above came from the stop and not
    // from a warp without effect.
    EXPECT_FALSE(std::equal(before.begin(), before.end(), d->m_Layers.rec[cur].pBits));
    // Lets any events still waiting arrive while the picture and the bar exist.
    QCoreApplication::processEvents();
}

// Esc pressed while a filter reports progress stops it: the layer keeps its bytes, nothing is recorded,
// and the next run, not stopped, changes the layer.
TEST_F(ToolBar, EscStopsAFilterAndLeavesTheDocumentAsItWas) {
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    // Tall enough for the filter to report several times.
    ASSERT_TRUE(d->CreateBlankImage(120, 1500, 24, 0));
    LayerRecord& r = d->m_Layers.rec[d->m_nCurLayer];
    // The varied bytes give the soften filter something to change; on one flat colour the last
    // check of this test could not tell a finished run from a stopped one.
    for (std::int64_t i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(i * 7);
    d->StoreCommittedSnapshotAll();
    const int cur = d->m_nCurLayer;
    const std::vector<std::uint8_t> before(r.pBits, r.pBits + r.nBitsSize);
    const int undoPos = d->m_nUndoPos;
    std::int64_t now = 900000;
    int reports = 0;
    auto& clock = CToolDialogBar::ProgressClock();
    const auto saved = clock;
    // Time jumps 600 ms at each reading, so the Esc posted at the second reading is met while the
    // filter is still running.
    clock = [&] {
        if (++reports == 2)
            QCoreApplication::postEvent(&Frame(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        return now += 600;
    };
    // A stopped filter returns false, the same as a refused one; m_bFilterStopped tells the two
    // apart.
    EXPECT_FALSE(d->ApplyFilterByName("부드럽게", 5, 0, 0));
    clock = saved;
    EXPECT_TRUE(d->m_bFilterStopped);
    // The stop request is already cleared when the filter returns, whereas after the distort warp
    // it stays up until the next apply.
    EXPECT_FALSE(bar->StopRequested());
    const LayerRecord& after = d->m_Layers.rec[cur];
    ASSERT_EQ(after.nBitsSize, static_cast<std::int32_t>(before.size()));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.pBits));
    EXPECT_EQ(d->m_nUndoPos, undoPos);
    EXPECT_FALSE(d->m_pImage->bStopped);
    EXPECT_TRUE(d->ApplyFilterByName("부드럽게", 5, 0, 0));
    // A new run has to lower the flag, otherwise the earlier stop would be reported for it too.
    EXPECT_FALSE(d->m_bFilterStopped);
    EXPECT_FALSE(std::equal(before.begin(), before.end(), d->m_Layers.rec[cur].pBits));
    QCoreApplication::processEvents();
}

// ---- where strips, dialogs and panels open ------------------------------------------------------------

class Placement : public ToolBar {
  protected:
    void SetUp() override {
        ToolBar::SetUp();
        // The program starts maximised; the offscreen screen is 800 x 800 and the window must fit.
        Frame().showNormal();
        // At (200, 100) this size ends at 760 by 600, inside the 800 by 800 screen, so the window
        // is not pushed elsewhere.
        Frame().resize(560, 500);
        Frame().move(200, 100);
        // The move has to be carried out before the position is read, as every expected place is
        // worked out from it.
        QCoreApplication::processEvents();
        ASSERT_EQ(Frame().pos(), QPoint(200, 100));
    }
    // A window placed at (x, m_nPopupY) of the main window, under the tool bar.
    // middle: the bar's vertical middle plus 6, else its bottom.
    void ExpectUnderTheBar(QPoint screen, int x, const char* what, bool middle = true) {
        // For a bar at top 20 with height 60 the bottom is 80, and the middle form gives 80 - 30 +
        // 6 = 56. The expected value is derived from the bar as it stands, so a change in its
        // height needs no change here.
        const QRect barRect = Frame().ToolBarRect();
        ASSERT_FALSE(barRect.isEmpty());
        const int popupY = Frame().Values().m_nPopupY;
        const int bottom = barRect.top() + barRect.height();
        EXPECT_EQ(popupY, middle ? bottom - barRect.height() / 2 + 6 : bottom) << what;
        // The client area starts inside the window's frame.
        const QPoint client = Frame().geometry().topLeft();
        EXPECT_EQ(screen, client + QPoint(x, popupY)) << what;
        EXPECT_GT(screen.y(), client.y() + Frame().menuBar()->geometry().bottom())
            << what << ": over the menu bar";
        EXPECT_GT(screen.y(), client.y() + barRect.top()) << what;
    }
};

TEST_F(ToolBar, StartUpLeavesThePopupPlaceAtTheBarsBottom) {
    // The frame sets the bar's middle plus 6; the layers panel made at start-up then takes the bottom.
    const QRect r = Frame().ToolBarRect();
    // Uses top plus height, since QRect::bottom() is one less than that.
    EXPECT_EQ(Frame().Values().m_nPopupY, r.top() + r.height());
}

TEST_F(Placement, StripsDialogsAndPanelsOpenUnderTheBar) {
    const QRect r = Frame().ToolBarRect();
    EXPECT_GE(r.top(), Frame().menuBar()->geometry().bottom());
    // The host's rectangle has its bottom just past the last row, so it is compared with top plus
    // height as well.
    const RectI hostRect = Frame().DocHost()->ToolBarRect();
    EXPECT_EQ(hostRect.top, r.top());
    EXPECT_EQ(hostRect.bottom, r.top() + r.height());

    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    std::vector<std::pair<QString, QPoint>> opened;
    ui.modalResult = QDialog::Rejected;
    // The place is read while the dialog is open, since the dialog may be gone once the command
    // returns.
    ui.onModal = [&](QDialog& dialog) {
        opened.emplace_back(QString::fromLatin1(dialog.metaObject()->className()), dialog.pos());
    };
    // Zeroed before the command, so a right value afterwards must have been set by the command
    // itself and not left over from start-up.
    Frame().Values().m_nPopupY = 0;
    ASSERT_TRUE(Frame().SendCommand(ID_FILTER_SETTINGS));
    ASSERT_EQ(opened.size(), 1u);
    ExpectUnderTheBar(opened[0].second, 564, "filter strip");
    for (int command : {ID_IMAGE_SIZE, ID_CANVAS_SIZE}) {
        opened.clear();
        Frame().Values().m_nPopupY = 0;
        ASSERT_TRUE(Frame().SendCommand(command));
        ASSERT_EQ(opened.size(), 1u) << command;
        ExpectUnderTheBar(opened[0].second, 452, "size dialog");
    }
    ASSERT_TRUE(Frame().SendCommand(ID_COLOR_FOREGROUND));
    ASSERT_FALSE(ui.colourRequests.empty());
    ExpectUnderTheBar(ui.colourRequests.back().pos, 9, "colour dialog");

    // The layers panel made by its command opens under the bar at the window's right edge.
    if (QWidget* old = Frame().m_pLayerPanel) {
        // The frame's pointer is cleared before the panel is deleted, so that the command finds
        // none and makes a new one.
        Frame().m_pLayerPanel = nullptr;
        delete old;
    }
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_LAYER_PANEL));
    QWidget* panel = Frame().m_pLayerPanel;
    ASSERT_NE(panel, nullptr);
    // For a window 560 wide the panel starts at 297. It takes the bar's bottom, not its middle,
    // hence the last argument.
    ExpectUnderTheBar(panel->geometry().topLeft(), Frame().width() - 263, "layers panel", false);
}

// ---- screenshot ----------------------------------------------------------------------------------------

int CountColour(const QImage& img, const QRect& area, QRgb colour) {
    // The mask drops the alpha byte, so only the colour is compared. The right and bottom of a
    // QRect belong to the area, which is why both loops run up to and including them.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// Counts pixels with a grey value under 110, enough to find text or icon lines without knowing
// their exact colour.
int CountDark(const QImage& img, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += qGray(img.pixel(x, y)) < 110;
    return n;
}

TEST_F(ToolBar, ScreenshotShowsTheBarWithAChosenToolGroupsListLabelAndSwatches) {
    Frame().resize(1000, 600);
    Frame().show();
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    Frame().SetForegroundColor(RGB(220, 20, 60));
    Frame().SetBackgroundColor(RGB(30, 144, 255));
    EnableGroups("경계퍼짐", "농도");
    Frame().ShowCurrentLayerNumber(2);
    const QPixmap pressed = LoadIconResource(4126);
    // Samples the pressed icon's ground near its lower edge. The count of 0 before the tool is
    // chosen shows that this colour does not occur in the button's normal state.
    const QRgb tile = pressed.toImage().pixel(kIconSize / 2, kIconSize - 2);
    QImage before = bar->grab().toImage();
    const QRect zoom = B(1420)->geometry();
    EXPECT_EQ(CountColour(before, zoom, tile), 0);
    ASSERT_TRUE(Frame().SelectTool(1420));
    QImage shot = Frame().grab().toImage();
    // The folder has to exist first, because saving an image does not create it.
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts"));
    shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts/tool_bar.png"));
    const QImage strip = bar->grab().toImage();
    EXPECT_GT(CountColour(strip, zoom, tile), 20) << "the zoom button shows its pressed icon";
    // Both groups captioned and enabled, the filter list's entry, the layer label's text.
    EXPECT_GT(CountDark(strip, bar->Caption(0)->geometry()), 8);
    EXPECT_GT(CountDark(strip, bar->Caption(1)->geometry()), 8);
    // The borders and the right end are trimmed off, so that the box's frame cannot pass for the
    // value's digits.
    EXPECT_GT(CountDark(strip, bar->ValueBox(0)->geometry().adjusted(1, 1, -7, -1)), 8) << "the value shows";
    EXPECT_EQ(bar->ValueBox(0)->currentText(), QStringLiteral("10"));
    // Trimmed in the same way, leaving the area where the entry's text is drawn.
    EXPECT_GT(CountDark(strip, bar->FilterList()->geometry().adjusted(2, 2, -20, -2)), 20);
    EXPECT_GT(CountDark(strip, bar->LayerLabel()->geometry()), 8);
    EXPECT_EQ(bar->LayerLabel()->text(), QString::fromUtf8("레 2"));
    // The swatches are the colours.
    const QPoint fore = bar->ForegroundSwatch()->geometry().center();
    const QPoint back = bar->BackgroundSwatch()->geometry().center();
    // The centre of each swatch is compared by colour alone, with the alpha byte masked off on
    // both sides.
    EXPECT_EQ(strip.pixel(fore) & 0xFFFFFF, QColor(220, 20, 60).rgb() & 0xFFFFFF);
    EXPECT_EQ(strip.pixel(back) & 0xFFFFFF, QColor(30, 144, 255).rgb() & 0xFFFFFF);
}

TEST_F(ToolBar, ScreenshotOfTheLayersPanelShowsItsIconButtons) {
    CDornDoc* d = NewPicture();
    ASSERT_NE(d, nullptr);
    auto* panel = qobject_cast<CLayerHistoryPanel*>(Frame().m_pLayerPanel.data());
    ASSERT_NE(panel, nullptr);
    panel->resize(260, 400);
    panel->show();
    // Brings the rows up to date with the new picture at once, so the grab below does not show an
    // older state.
    panel->SyncNow();
    const QImage shot = panel->grab().toImage();
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts"));
    shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts/layers_panel.png"));
    for (int i = 0; i < 6; ++i) {
        CShadeIconButton* b = panel->LayerButton(i);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(b->IconId(), 0) << i;
        // An icon id alone does not prove that anything was drawn, so each button's area must hold
        // some dark pixels too.
        EXPECT_GT(CountDark(shot, b->geometry()), 5) << "button " << i << " shows its icon";
    }
    const CLayerHistoryPanel::Row& row = panel->RowAt(0);
    // Visibility is required first, since the geometry of a hidden eye button would point at
    // whatever else is drawn there.
    ASSERT_TRUE(row.eye->isVisible());
    EXPECT_EQ(row.eye->IconId(), IDI_LAYER_VISIBLE);
    EXPECT_GT(CountDark(shot, row.eye->geometry()), 5);
}

}  // namespace
