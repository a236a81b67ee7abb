// The quick photo-edit panel on a running program: made hidden, toggled, its pages, what each button
// runs on a real document, the tool it leaves, and its buttons following the current tool.
#include "panels/quick_edit_panel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <cstring>

#include "document/dorndoc.h"
#include "panels/dlg_put_calendar.h"
#include "platform/qt/clipboard_qt.h"
#include "res/command_ids.h"
#include "res/icons.h"
#include "shell/doc_template.h"
#include "shell/dornview.h"
#include "shell/shade_button.h"
#include "tests/ui/app_fixture.h"

namespace {

// Clicks the panel's buttons inside a started program and reads the outcome from the frame's
// values, the document's undo position and the dialogs the fixture records. SetUp starts the
// program, fetches the panel and replaces the new-picture dialog with a function, so OpenDoc
// yields a 64 by 48 document without asking. Press turns to the button's page and needs it
// visible, so tests call ShowPanel before it. The current tool in the frame's values is shared
// state: several tests set it to -1, no tool, because a guarded button does nothing while its own
// id is current.
class QuickEdit : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        panel = qobject_cast<CQuickEditPanel*>(Frame().m_pQuickEdit.data());
        ASSERT_NE(panel, nullptr);
        // Returning true stands for an accepted dialog. The selection mask built in
        // CutToNewOpensANewDocument counts on this 64 by 48 size.
        app->m_newImageDialog = [](CMainFrame& f) {
            FrameValues& v = f.Values();
            v.m_nNewWidth = 64;
            v.m_nNewHeight = 48;
            v.m_nNewBackground = 0;
            v.m_nNewBpp = 24;
            return true;
        };
        // Dialogs run by a command are answered with cancel, so a button that only opens one must
        // leave the undo position where it was.
        ui.modalResult = QDialog::Rejected;
        ui.dialogs.clear();  // the splash
    }
    CDornDoc* OpenDoc() {
        if (!Frame().SendCommand(ID_FILE_NEW)) return nullptr;
        return Frame().GetActiveDoc();
    }
    // The command toggles the panel, so it is sent only while the panel is hidden; sent to a
    // visible panel it would hide it.
    void ShowPanel() {
        if (!panel->isVisible()) {
            ASSERT_TRUE(Frame().SendCommand(ID_VIEW_QUICK_EDIT));
        }
        ASSERT_TRUE(panel->isVisible());
    }
    // Clicks the button on its page.
    void Press(int id) {
        // Looks through the three pages for the control and turns to the page that has it. An id
        // found on no page leaves the current page as it is, which suits undo and redo because
        // they show on all three.
        for (int page = 0; page < 3; ++page)
            if (panel->PageControls(page).control(id)) panel->Tabs()->setCurrentIndex(page);
        CShadeIconButton* b = panel->Button(id);
        ASSERT_NE(b, nullptr) << id;
        // A failed assertion here leaves only this helper; the calling test goes on without the
        // click.
        ASSERT_TRUE(b->isVisible()) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Reads the entry at the current undo position, so straight after a recorded step it gives
    // that step's name.
    static std::u16string HistoryName(const CDornDoc& d) {
        return std::u16string(d.m_Undo[d.m_nUndoPos].szName);
    }

    CQuickEditPanel* panel = nullptr;
};

}  // namespace

TEST_F(QuickEdit, MadeHiddenAtStartAndToggledByItsCommand) {
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), QString::fromUtf8("포토 간편 편집"));
    EXPECT_EQ(panel->size(), QSize(CQuickEditPanel::kWidth, CQuickEditPanel::kHeight));
    ASSERT_TRUE(Frame().Router().Query(ID_VIEW_QUICK_EDIT).enabled());
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_QUICK_EDIT));
    EXPECT_TRUE(panel->isVisible());
    // Moves while shown are remembered, and the panel comes back there.
    const QRect moved(panel->x() + 30, panel->y() + 20, panel->width(), panel->height());
    panel->setGeometry(moved);
    EXPECT_EQ(Frame().m_rcQuickEdit, moved);
    // Hiding must not overwrite the remembered rectangle, or the panel would not come back to the
    // moved place.
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_QUICK_EDIT));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(Frame().m_rcQuickEdit, moved);
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_QUICK_EDIT));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), moved);
    // The page last chosen stays while the panel is hidden.
    panel->Tabs()->setCurrentIndex(2);
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_QUICK_EDIT));
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_QUICK_EDIT));
    EXPECT_EQ(panel->Page(), 2);
}

TEST_F(QuickEdit, EachPageShowsExactlyItsControls) {
    ShowPanel();
    QStringList tabs;
    for (int i = 0; i < panel->Tabs()->count(); ++i) tabs.push_back(panel->Tabs()->tabText(i));
    EXPECT_EQ(tabs, (QStringList{QString::fromUtf8(" 크기조정"), QString::fromUtf8(" 색상보정"),
                                 QString::fromUtf8(" 후처리.저장")}));
    EXPECT_EQ(panel->Page(), 0);
    // The order inside each row matters: the ids found visible are gathered in this order and
    // compared with the row as a whole.
    const std::vector<std::vector<int>> buttons = {
        {ID_FILE_OPEN, ID_IMAGE_SIZE, ID_SELECT_RECT, ID_EDIT_CROP_TO_NEW, ID_CANVAS_ROTATE_90CCW,
         ID_CANVAS_ROTATE_90CW, ID_LAYER_ROTATE_FREE, ID_SELECT_CLEAR},
        {ID_ADJUST_AUTO_COLOR, ID_ADJUST_BRIGHTNESS_CONTRAST, ID_ADJUST_RGB, ID_ADJUST_LEVELS,
         ID_IMAGE_GRAYSCALE, ID_TOOL_DROP},
        {1382, ID_INSERT_PHOTO_FRAME, ID_INSERT_CALENDAR, ID_TOOL_MOVE, ID_FILE_SAVE_AS},
    };
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        panel->Tabs()->setCurrentIndex(page);
        EXPECT_EQ(panel->Page(), page);
        // Goes through the controls of all three pages, not just the buttons listed above, so a
        // label or other control left visible from another page is caught too.
        for (int other = 0; other < 3; ++other) {
            const dlg::ControlSet& set = panel->PageControls(other);
            for (std::size_t i = 0; i < set.size(); ++i) EXPECT_EQ(set.at(i)->isVisible(), other == page);
        }
        std::vector<int> shown;
        // Asks the buttons of all pages, not only the current one. On page 1 the result must be
        // exactly its six ids; a button left over from page 0 would come first in the list and
        // break the comparison.
        for (int p = 0; p < 3; ++p)
            for (int id : buttons[static_cast<std::size_t>(p)]) {
                ASSERT_NE(panel->Button(id), nullptr) << id;
                if (panel->Button(id)->isVisible()) shown.push_back(id);
            }
        EXPECT_EQ(shown, buttons[static_cast<std::size_t>(page)]);
        // Undo and redo belong to no single page and must stay visible whichever is chosen.
        EXPECT_TRUE(panel->Button(ID_EDIT_UNDO)->isVisible());
        EXPECT_TRUE(panel->Button(ID_EDIT_REDO)->isVisible());
    }
    // Icons and tooltips of a few buttons, as the tool bar has them or drawn for the panel.
    struct Icon {
        int id, icon;
        const char* tip;
    };
    for (const Icon& c :
         {Icon{ID_EDIT_UNDO, 2542, "(Undo) 뒤로 회복"}, Icon{ID_FILE_OPEN, 3438, "영상 오픈"},
          Icon{ID_CANVAS_ROTATE_90CW, 3414, ""}, Icon{ID_ADJUST_AUTO_COLOR, 3383, "자동색분포"},
          Icon{ID_INSERT_CALENDAR, 3426, "달력넣기"}, Icon{ID_TOOL_MOVE, 2546, "글자, 달력, 이미지를 이동함"},
          Icon{ID_FILE_SAVE_AS, 2577, "이미지 저장"}}) {
        CShadeIconButton* b = panel->Button(c.id);
        EXPECT_EQ(b->IconId(), c.icon) << c.id;
        // A matching icon id alone would not show that a picture exists for it, so the resource is
        // loaded as well.
        EXPECT_FALSE(LoadIconResource(c.icon).isNull()) << c.icon;
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.tip)) << c.id;
    }
}

TEST_F(QuickEdit, EveryButtonRunsItsCommandOnARealDocument) {
    CDornDoc* doc = OpenDoc();
    ASSERT_NE(doc, nullptr);
    ShowPanel();
    CDornView* view = Frame().GetActiveImageView();
    ASSERT_NE(view, nullptr);
    struct Case {
        int id;
        const char* history;  // the step recorded, or "" for none
        int toolAfter;        // m_nCurTool afterwards
        const char* dialog;   // the dialog run, or ""
        bool focus;           // the view has the focus afterwards
        bool selection = false;
    };
    // The cases run in this order on one document, so steps recorded by earlier ones stay in its
    // history. Each case is therefore measured from the undo position it starts at, not from zero.
    const Case cases[] = {
        {ID_ADJUST_AUTO_COLOR, "자동 색상 조정", -1, "", false},
        {ID_IMAGE_GRAYSCALE, "그레이스케일 변환", -1, "", false},
        {ID_IMAGE_SIZE, "", -1, "CDlg_ImageSize", false},
        {ID_SELECT_CLEAR, "", -1, "", true},
        {ID_INSERT_CALENDAR, "", ID_TOOL_MOVE, "CDlg_PutCalendar", true},
        {ID_TOOL_MOVE, "", ID_TOOL_MOVE, "", true},
        {ID_TOOL_DROP, "", ID_TOOL_DROP, "", true},
        {ID_SELECT_RECT, "", ID_SELECT_RECT, "", true},
        {1382, "", 1382, "", true},
        {ID_CANVAS_ROTATE_90CW, "", -1, "", false},
        {ID_CANVAS_ROTATE_90CCW, "", -1, "", false},
        // The adjustment dialogs open (the scripted answer cancels them).
        {ID_ADJUST_BRIGHTNESS_CONTRAST, "", -1, "CDlg_BrightContrast", false},
        {ID_ADJUST_RGB, "", -1, "CDlg_RGBColor", false},
        {ID_ADJUST_LEVELS, "", -1, "CDlg_Histogram", false},
        {ID_INSERT_PHOTO_FRAME, "", -1, "CDlg_PhotoFrame", false},
        // Not built yet: nothing runs and the tool stays.
        {ID_LAYER_ROTATE_FREE, "", -1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Clears the tool left by the case before, so that no button finds its own id current and
        // the tool read afterwards comes from this press.
        Frame().Values().m_nCurTool = -1;
        Frame().ResetToolButtons(-1);
        ui.dialogs.clear();
        // Takes the focus away from the view first; otherwise the view could still hold it from an
        // earlier case and the focus check would prove nothing.
        panel->setFocus();
        const int pos = doc->m_nUndoPos;
        const std::u16string before = HistoryName(*doc);
        Press(c.id);
        // Three outcomes are told apart: a named step moves the position by one and the name is
        // compared; a rotation also moves it by one, but its name is not compared, hence its empty
        // text in the table; anything else must leave the position alone.
        if (*c.history) {
            EXPECT_EQ(doc->m_nUndoPos, pos + 1);
            EXPECT_EQ(HistoryName(*doc), QString::fromUtf8(c.history).toStdU16String());
        } else if (c.id == ID_CANVAS_ROTATE_90CW || c.id == ID_CANVAS_ROTATE_90CCW) {
            EXPECT_EQ(doc->m_nUndoPos, pos + 1);
        } else {
            EXPECT_EQ(doc->m_nUndoPos, pos);
        }
        EXPECT_EQ(Frame().Values().m_nCurTool, c.toolAfter);
        if (*c.dialog) {
            ASSERT_EQ(ui.dialogs.size(), 1u);
            EXPECT_EQ(ui.dialogs[0], QString::fromLatin1(c.dialog));
        } else {
            EXPECT_TRUE(ui.dialogs.empty());
        }
        // Only a true entry is checked. False in the table makes no claim about where the focus
        // ends up.
        if (c.focus) {
            EXPECT_TRUE(view->hasFocus());
        }
    }
}

TEST_F(QuickEdit, AGuardedButtonReadsTheToolAsItsCommandLeftIt) {
    CDornDoc* doc = OpenDoc();
    ASSERT_NE(doc, nullptr);
    ShowPanel();
    // Auto colour ends with no tool chosen, so a second press runs again.
    const int pos = doc->m_nUndoPos;
    Press(ID_ADJUST_AUTO_COLOR);
    Press(ID_ADJUST_AUTO_COLOR);
    // Had the first press left its id as the current tool, the second would have been held back
    // and the position would be only pos + 1.
    EXPECT_EQ(doc->m_nUndoPos, pos + 2);
    // While a guarded id is current its button runs nothing.
    Frame().Values().m_nCurTool = ID_IMAGE_GRAYSCALE;
    Press(ID_IMAGE_GRAYSCALE);
    EXPECT_EQ(doc->m_nUndoPos, pos + 2);
    // The drop button sets its tool up as the tool bar's does: its option group and status.
    Frame().Values().m_nCurTool = -1;
    Press(ID_TOOL_DROP);
    // The values compared below are those of the first option group: a spread of 10 within 5 to
    // 30.
    const FrameValues::OptionGroup& g = Frame().Values().m_OptionGroup[0];
    EXPECT_TRUE(g.enabled);
    EXPECT_EQ(g.caption, "퍼짐정도");
    EXPECT_EQ(g.value, 10);
    EXPECT_EQ(g.min, 5);
    EXPECT_EQ(g.max, 30);
    EXPECT_EQ(Frame().Values().m_nCurTool, ID_TOOL_DROP);
    EXPECT_TRUE(panel->Button(ID_TOOL_DROP)->IsPushed());
}

TEST_F(QuickEdit, ARefusedToolSwitchRunsNothing) {
    CDornDoc* doc = OpenDoc();
    ASSERT_NE(doc, nullptr);
    ShowPanel();
    // A visible free-transform strip keeps its own tools only.
    auto* strip = new QWidget(&Frame(), Qt::Tool);
    Frame().m_pDlgFreeTransform = strip;
    strip->show();
    // Makes sure the strip really blocks the switch. Without this the loop below could pass for
    // some other reason.
    ASSERT_FALSE(Frame().SelectTool(ID_ADJUST_AUTO_COLOR));
    const int pos = doc->m_nUndoPos;
    // Starting from no tool, any switch that slips through shows as a value other than -1.
    Frame().Values().m_nCurTool = -1;
    for (int id :
         {ID_ADJUST_AUTO_COLOR, ID_IMAGE_GRAYSCALE, ID_TOOL_MOVE, ID_TOOL_DROP, ID_INSERT_CALENDAR}) {
        Press(id);
        EXPECT_EQ(Frame().Values().m_nCurTool, -1) << id;
    }
    EXPECT_EQ(doc->m_nUndoPos, pos);
    EXPECT_TRUE(ui.dialogs.empty());
    // The frame lets go of the strip before it is deleted, so its pointer is not left on a dead
    // widget when the fixture closes the program.
    Frame().m_pDlgFreeTransform = nullptr;
    delete strip;
}

TEST_F(QuickEdit, WithoutADocumentNothingRunsAndUndoRedoAreDisabled) {
    ShowPanel();
    ASSERT_EQ(Frame().GetActiveDoc(), nullptr);
    EXPECT_FALSE(panel->Button(ID_EDIT_UNDO)->isEnabled());
    EXPECT_FALSE(panel->Button(ID_EDIT_REDO)->isEnabled());
    for (int id : {ID_ADJUST_AUTO_COLOR, ID_IMAGE_GRAYSCALE, ID_IMAGE_SIZE, ID_TOOL_MOVE, ID_TOOL_DROP,
                   ID_SELECT_RECT, 1382, ID_INSERT_CALENDAR, ID_CANVAS_ROTATE_90CW, ID_EDIT_CROP_TO_NEW}) {
        Press(id);
        EXPECT_EQ(Frame().Values().m_nCurTool, -1) << id;
    }
    EXPECT_TRUE(ui.dialogs.empty());
    EXPECT_TRUE(app->DocTemplate()->Documents().empty());
    // With a document, undo follows its rule: enabled once there is a step to go back to.
    CDornDoc* doc = OpenDoc();
    ASSERT_NE(doc, nullptr);
    // A new document starts with nothing to undo. The greyscale press below records the first step
    // and so enables the button.
    EXPECT_FALSE(panel->Button(ID_EDIT_UNDO)->isEnabled());
    Press(ID_IMAGE_GRAYSCALE);
    EXPECT_TRUE(panel->Button(ID_EDIT_UNDO)->isEnabled());
    // Taken after the greyscale step, so undo must land on pos - 1 and redo must return to pos.
    const int pos = doc->m_nUndoPos;
    Press(ID_EDIT_UNDO);
    EXPECT_EQ(doc->m_nUndoPos, pos - 1);
    EXPECT_TRUE(panel->Button(ID_EDIT_REDO)->isEnabled());
    Press(ID_EDIT_REDO);
    EXPECT_EQ(doc->m_nUndoPos, pos);
    // Open and save-as go to the main window.
    const int opens = ui.openCalls;
    Press(ID_FILE_OPEN);
    // Opening may show up as a scripted open call or as a recorded dialog; the two are added so
    // that either counts, but only one in total. The dialog list was found empty earlier in this
    // test.
    EXPECT_EQ(ui.openCalls + static_cast<int>(ui.dialogs.size()), opens + 1);
    ui.dialogs.clear();
    Press(ID_FILE_SAVE_AS);
    EXPECT_EQ(ui.saveRequests.size(), 1u);
}

TEST_F(QuickEdit, CutToNewOpensANewDocument) {
    QtClipboard clipboard;
    // The program's clipboard is swapped for the Qt one during this test. The local object ends
    // with the test, so the previous clipboard is put back at the end.
    Clipboard* previous = SetClipboard(&clipboard);
    CDornDoc* doc = OpenDoc();
    ASSERT_NE(doc, nullptr);
    ShowPanel();
    // A selected block of the picture.
    doc->m_bSelection = 1;
    // The mask has one byte per pixel in rows of 64, so clearing it takes 64 * 48 = 3072 bytes.
    std::memset(doc->m_Layers.pSelMask, 0, 64 * 48);
    // Marks 12 columns, 5 to 16, in the ten mask rows 10 to 19. The first marked byte is at 10 *
    // 64 + 5 = 645.
    for (int y = 10; y < 20; ++y) std::memset(doc->m_Layers.pSelMask + y * 64 + 5, 1, 12);
    Press(ID_EDIT_CROP_TO_NEW);
    EXPECT_EQ(app->DocTemplate()->Documents().size(), 2u);
    EXPECT_NE(Frame().GetActiveDoc(), doc);
    EXPECT_TRUE(ui.boxes.empty());
    SetClipboard(previous);
}

TEST_F(QuickEdit, ToolButtonsFollowTheCurrentTool) {
    CDornDoc* doc = OpenDoc();
    ASSERT_NE(doc, nullptr);
    ShowPanel();
    // The move tool chosen on the tool bar pushes the panel's move button.
    ASSERT_TRUE(Frame().SendCommand(ID_TOOL_MOVE));
    EXPECT_TRUE(panel->Button(ID_TOOL_MOVE)->IsPushed());
    for (int id : {1382, ID_TOOL_DROP, ID_SELECT_RECT}) EXPECT_FALSE(panel->Button(id)->IsPushed()) << id;
    ASSERT_TRUE(Frame().SendCommand(ID_SELECT_RECT));
    EXPECT_TRUE(panel->Button(ID_SELECT_RECT)->IsPushed());
    EXPECT_FALSE(panel->Button(ID_TOOL_MOVE)->IsPushed());
    // The brush has no button on the panel, so choosing it must release the rectangle button
    // without pushing another.
    ASSERT_TRUE(Frame().SendCommand(ID_TOOL_BRUSH));
    for (int id : CQuickEditPanel::kToolButtons) EXPECT_FALSE(panel->Button(id)->IsPushed()) << id;
}

TEST_F(QuickEdit, ScreenshotOfEachPageShowsThePushedButton) {
    CDornDoc* doc = OpenDoc();
    ASSERT_NE(doc, nullptr);
    ShowPanel();
    ASSERT_TRUE(Frame().SendCommand(ID_TOOL_MOVE));
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        panel->Tabs()->setCurrentIndex(page);
        // A fixed 32-bit format lets pixels be compared as plain colour values.
        const QImage shot = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shot.save(QDir::tempPath() + QStringLiteral("/quill_quick_edit_%1.png").arg(page));
        // Button rectangles are used as pixel positions below, which works only if the picture has
        // one pixel per panel unit.
        EXPECT_EQ(shot.size(), panel->size());
        // Something is drawn where each shown button sits, and nothing of the other pages.
        const auto drawnAt = [&](int id) {
            // Any pixel unlike the top-left one counts as drawing, so a flat area gives false. The
            // rectangle is relative to the button's parent and is applied to the panel's picture
            // unchanged.
            const QRect r = panel->Button(id)->geometry();
            const QRgb first = shot.pixel(r.topLeft());
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (shot.pixel(x, y) != first) return true;
            return false;
        };
        if (page == 2) {
            // The move button is shown pushed: it differs from an unpushed grab of itself.
            CShadeIconButton* move = panel->Button(ID_TOOL_MOVE);
            // Taken while the button is still pushed by the command sent above; the state is then
            // switched off for the second picture and restored.
            const QImage pushed = move->grab().toImage().convertToFormat(QImage::Format_RGB32);
            move->SetPushed(false);
            const QImage released = move->grab().toImage().convertToFormat(QImage::Format_RGB32);
            move->SetPushed(true);
            EXPECT_NE(pushed, released);
            EXPECT_TRUE(drawnAt(ID_TOOL_MOVE));
            EXPECT_TRUE(drawnAt(ID_INSERT_CALENDAR));
        } else if (page == 0) {
            EXPECT_TRUE(drawnAt(ID_FILE_OPEN));
            EXPECT_TRUE(drawnAt(ID_SELECT_RECT));
        } else {
            EXPECT_TRUE(drawnAt(ID_ADJUST_AUTO_COLOR));
        }
    }
}
