// The measurement palette and the calibration dialog in a started program (offscreen).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "document/dorndoc.h"
#include "measure/model/measure_ui.h"
#include "measure/ui/dlg_calibration.h"
#include "measure/ui/dlg_micro_tools.h"
#include "measure/ui/measure_cursors.h"
#include "measure/ui/measure_icons.h"
#include "panels/dlg_text_input.h"
#include "res/command_ids.h"
#include "shell/doc_template.h"
#include "shell/menu_builder.h"
#include "shell/shade_button.h"
#include "tests/ui/app_fixture.h"

namespace {

// Each test runs in a freshly started program with no document. Tests that draw or measure call
// NewDocument() first and then work through doc, and the palette exists once the view command has
// been sent.
class MeasurePalette : public AppFixture {
  protected:
    void SetUp() override {
        // An override replaces the base set-up, so it is called by hand before Start(). A fatal
        // assertion here makes the test framework skip the test body.
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        // Start-up itself records dialogs. Clearing both records lets a test expect exact counts,
        // such as one dialog after one command.
        ui.dialogs.clear();
        ui.boxes.clear();
    }
    // A failed assertion leaves just this helper, not the test that called it, so doc would then
    // still be null.
    void NewDocument() {
        Frame().Values().m_strNewName = u"그림";
        ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        ASSERT_FALSE(app->DocTemplate()->Documents().empty());
        // The new document is taken from the end of the list. The check above keeps back() from
        // being called on an empty list.
        doc = app->DocTemplate()->Documents().back();
    }
    // Looked up from the frame at each call, so comparing two results shows whether the palette
    // was kept or made anew.
    CDlg_MicroTools* Palette() { return CDlg_MicroTools::Of(Frame()); }
    // Reads the check mark as a user opening the menu would see it. A missing item also answers
    // false, so the caller has to prove separately that the item exists.
    bool MenuChecked() {
        QAction* a = Frame().Menus()->FindMenuAction(ID_VIEW_MEASURE_TOOLS);
        if (!a) return false;
        // No menu is opened in these tests, so the update is asked for here; without it the check
        // could be left from an earlier state.
        Frame().Menus()->UpdateMenu(qobject_cast<QMenu*>(a->parent()));
        return a->isChecked();
    }
    // Null until NewDocument() has succeeded. The fixture only borrows the document and does not
    // delete it.
    CDornDoc* doc = nullptr;
};

// Three triggers run the whole cycle: create and show, hide, show again. The equal pointers prove
// that hiding keeps the palette object instead of destroying it.
TEST_F(MeasurePalette, TheMenuItemCreatesHidesAndShowsThePaletteWithItsCheck) {
    QAction* item = Frame().Menus()->FindMenuAction(ID_VIEW_MEASURE_TOOLS);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QString::fromUtf8("측정도구 보기"));
    EXPECT_FALSE(MenuChecked());
    item->trigger();
    ASSERT_NE(Palette(), nullptr);
    EXPECT_TRUE(Palette()->isVisible());
    EXPECT_EQ(Palette()->windowTitle(), QString::fromUtf8("測定道具"));
    EXPECT_TRUE(MenuChecked());
    CDlg_MicroTools* first = Palette();
    item->trigger();
    EXPECT_EQ(Palette(), first);
    EXPECT_FALSE(Palette()->isVisible());
    EXPECT_FALSE(MenuChecked());
    item->trigger();
    EXPECT_EQ(Palette(), first);
    EXPECT_TRUE(Palette()->isVisible());
    EXPECT_TRUE(MenuChecked());
}

TEST_F(MeasurePalette, PagesShowTheirButtonsAndEveryButtonHasItsIcon) {
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_MEASURE_TOOLS));
    CDlg_MicroTools& p = *Palette();
    ASSERT_EQ(p.MeasureButtons().size(), 18u);
    ASSERT_EQ(p.EditButtons().size(), 13u);
    EXPECT_EQ(p.Tabs()->count(), 2);
    EXPECT_EQ(p.Tabs()->tabText(0), QString::fromUtf8(" 측정도구 및 환경"));
    // isVisible() is also false when a parent is hidden, so this needs the palette on screen,
    // which the command above brings about.
    for (auto* b : p.MeasureButtons()) EXPECT_TRUE(b->isVisible());
    for (auto* b : p.EditButtons()) EXPECT_FALSE(b->isVisible());
    // Both hints are given text before the page changes, so their being hidden on page 1 is not
    // due to empty labels.
    p.ShowRegisterHints(QStringLiteral("a"), QStringLiteral("b"));
    p.Tabs()->setCurrentIndex(1);
    EXPECT_EQ(p.Page(), 1);
    for (auto* b : p.MeasureButtons()) EXPECT_FALSE(b->isVisible());
    for (auto* b : p.EditButtons()) EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(p.Hint(0)->isVisible());
    EXPECT_FALSE(p.Hint(1)->isVisible());
    // The lists are walked through their addresses, which avoids copying them into the initializer
    // list. The control id is printed to tell which button failed.
    for (const auto* list : {&p.MeasureButtons(), &p.EditButtons()})
        for (CShadeIconButton* b : *list) {
            EXPECT_NE(b->IconId(), 0) << b->property("quillControlId").toInt();
            EXPECT_EQ(b->size(), QSize(24, 24));
        }
    // The icon count matches the buttons: 18 measuring and 13 editing make 31.
    EXPECT_EQ(MeasureIconIds().size(), 31u);
}

TEST_F(MeasurePalette, MeasurementButtonsMakeTheirToolCurrent) {
    NewDocument();
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_MEASURE_TOOLS));
    CDlg_MicroTools& p = *Palette();
    // The same number serves as the button's control id and as the tool it makes current, so one
    // list drives both checks.
    for (int id : {3416, 3409, 3455, 3466, 3457, 3470, 3471, 3467, 3462, 3463, 3419, 3427}) {
        CShadeIconButton* b = p.Button(id);
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(Frame().Values().m_nCurTool, id);
    }
    // The pattern tool opens the similar-area strip once.
    QTest::mouseClick(p.Button(3344), Qt::LeftButton);
    // The second click arrives with the tool already current; it must leave both the tool and the
    // strip in place.
    QTest::mouseClick(p.Button(3344), Qt::LeftButton);
    EXPECT_EQ(Frame().Values().m_nCurTool, 3344);
    EXPECT_NE(Frame().m_pDlgSimPixel.data(), nullptr);
}

// Redraw does its work when it becomes the current tool. A second redraw straight after it must
// leave the mark counter alone.
TEST_F(MeasurePalette, RedrawTwiceRecomputesOnceAndFlattenAsks) {
    NewDocument();
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_MEASURE_TOOLS));
    CDlg_MicroTools& p = *Palette();
    ASSERT_TRUE(doc->ActivateMeasureLayer());
    // The point is stored in the path before the item is added; the call itself passes just the
    // kind and zeros.
    doc->m_ptMeasurePath[0] = {3, 3};
    ASSERT_TRUE(doc->AddMeasureItem(kKindPointMark, 0, 0, 0, 0, 0));
    // A number set by hand makes the result traceable: redrawing mark 7 moves the counter to 8,
    // the next free number.
    doc->m_pMeasureItems[0].nMarkNo = 7;
    p.OnCommand(ID_MEASURE_REDRAW);
    EXPECT_EQ(doc->m_ToolState[CDornDoc::kToolStateMarkNo], 8);  // redrawn: the mark took its number
    // Reset to 0 so that a second recomputation would show as 8 again.
    doc->m_ToolState[CDornDoc::kToolStateMarkNo] = 0;
    p.OnCommand(ID_MEASURE_REDRAW);
    EXPECT_EQ(doc->m_ToolState[CDornDoc::kToolStateMarkNo], 0);  // the tool is already 3318
    ui.boxes.clear();
    // The question is answered with Cancel, so the test covers its text and buttons, not the
    // merging.
    ui.answers = {kIdCancel};
    p.OnCommand(ID_LAYER_FLATTEN);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8("레이어를 모두 병합하여 레스터화 합니다."));
    EXPECT_EQ(ui.boxes[0].buttons, kMbOkCancel);
}

TEST_F(MeasurePalette, APendingPolygonDisablesTheTabsUntilSelectOrEndContinuous) {
    NewDocument();
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_MEASURE_TOOLS));
    CDlg_MicroTools& p = *Palette();
    // Both ways of ending are tried in turn. The second round also shows that a new polygon can be
    // started after the first was ended.
    for (int end : {ID_MEASURE_SELECT, ID_MEASURE_END_CONTINUOUS}) {
        QTest::mouseClick(p.Button(ID_MEASURE_POLYGON), Qt::LeftButton);
        // The presses go straight to the document. After two points the polygon is still open,
        // which is the state that locks the tabs.
        doc->MeasureToolButtonDown(ID_MEASURE_POLYGON, 5, 5);
        doc->MeasureToolButtonDown(ID_MEASURE_POLYGON, 30, 5);
        EXPECT_FALSE(p.Tabs()->isEnabled());
        EXPECT_TRUE(p.Hint(0)->isVisible());
        QTest::mouseClick(p.Button(end), Qt::LeftButton);
        EXPECT_TRUE(p.Tabs()->isEnabled());
    }
}

TEST_F(MeasurePalette, WithoutADocumentNothingHappens) {
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_MEASURE_TOOLS));
    CDlg_MicroTools& p = *Palette();
    // The current tool is remembered instead of assumed, because the point is that none of these
    // commands changes it.
    const int tool = Frame().Values().m_nCurTool;
    for (int id : {ID_MEASURE_REDRAW, ID_MEASURE_CALIBRATE, ID_LAYER_FLATTEN, 1431, 1491, ID_MEASURE_PATTERN})
        p.OnCommand(id);
    EXPECT_EQ(Frame().Values().m_nCurTool, tool);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(ui.dialogs.empty());
}

TEST_F(MeasurePalette, TheCalibrationDialogFieldsNewUnitOkRefusalAndCancel) {
    NewDocument();
    ASSERT_TRUE(Frame().SendCommand(ID_VIEW_MEASURE_TOOLS));
    // A copy, so it keeps the old values whatever the dialog stores later.
    MeasureCalibration before = Frame().Values().m_Calibration;
    // Cancel: nothing changes.
    ui.onModal = [](QDialog& d) { d.reject(); };
    Palette()->OnCommand(ID_MEASURE_CALIBRATE);
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_EQ(ui.dialogs[0], QStringLiteral("Dlg_Calibration"));
    EXPECT_EQ(Frame().Values().m_Calibration.m_nCalibDx, before.m_nCalibDx);

    // A zero reference is refused with its message and the dialog stays open; then OK stores.
    bool stayedOpen = false;
    ui.onModal = [&](QDialog& d) {
        auto& c = static_cast<Dlg_Calibration&>(d);
        // A new unit resets both reference distances to 0, and that is what makes the first OnOK()
        // below refuse.
        c.OnNewUnit();
        const CalibrationFields f = c.Fields();
        EXPECT_EQ(f.refDx, u"0");
        EXPECT_EQ(f.refDy, u"0");
        EXPECT_EQ(f.unit, u"um");
        EXPECT_EQ(f.length, u"1.0");
        EXPECT_EQ(f.unitChoiceText, u"New Unit");
        c.OnOK();
        // Noted here and checked after the command returns, since the later OnOK() accepts the
        // dialog and overwrites the result.
        stayedOpen = c.result() != QDialog::Accepted;
        c.Controls().get<QLineEdit>(Dlg_Calibration::kRefDx)->setText(QStringLiteral("30"));
        c.Controls().get<QLineEdit>(Dlg_Calibration::kRefDy)->setText(QStringLiteral("40"));
        c.Controls().get<QLineEdit>(Dlg_Calibration::kLength)->setText(QStringLiteral("5"));
        c.Controls().get<QCheckBox>(Dlg_Calibration::kShowLabel)->click();
        c.OnOK();
    };
    ui.boxes.clear();
    Palette()->OnCommand(ID_MEASURE_CALIBRATE);
    EXPECT_TRUE(stayedOpen);
    // Exactly one box: the zero reference raised it and the corrected values raised none.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8(kMsgCalibZeroReference));
    const MeasureCalibration& cal = Frame().Values().m_Calibration;
    EXPECT_EQ(cal.m_nCalibDx, 30);
    EXPECT_EQ(cal.m_nCalibDy, 40);
    EXPECT_FLOAT_EQ(cal.m_fCalibLength, 5.0f);
    EXPECT_EQ(cal.m_strUnit, u"um");
    EXPECT_EQ(cal.m_bCalibLabel, 1);
    // The label gives the length of the reference line, not its two parts: the root of 30² + 40²
    // is 50 pixels, for a length of 5.00.
    EXPECT_EQ(Palette()->CalibrationLabel()->text(), QString::fromUtf8("(측정기준) um : 50 pixels Ⅹ  5.00"));

    // The dialog opens on the calibration in force.
    ui.onModal = [](QDialog& d) {
        const CalibrationFields f = static_cast<Dlg_Calibration&>(d).Fields();
        EXPECT_EQ(f.refDx, u"30");
        EXPECT_EQ(f.refDy, u"40");
        d.reject();
    };
    Palette()->OnCommand(ID_MEASURE_CALIBRATE);
}

TEST_F(MeasurePalette, ARightClickWithAMeasurementToolOffersItemUndoAndRedo) {
    NewDocument();
    ASSERT_NE(Frame().MeasureContextMenu(), nullptr);
    const QList<QAction*> actions = Frame().MeasureContextMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QString::fromUtf8("벡터 편집 취소"));
    ASSERT_TRUE(doc->ActivateMeasureLayer());
    doc->m_ptMeasurePath[0] = {3, 3};
    ASSERT_TRUE(doc->AddMeasureItem(kKindPointMark, 0, 0, 0, 0, 0));
    // The commands are sent directly instead of through the two menu actions. The item count goes
    // from 1 to 0 and back to 1.
    ASSERT_TRUE(Frame().SendCommand(ID_VECTOR_UNDO));
    EXPECT_EQ(doc->m_nMeasureItems, 0);
    ASSERT_TRUE(Frame().SendCommand(ID_VECTOR_REDO));
    EXPECT_EQ(doc->m_nMeasureItems, 1);
}

}  // namespace

namespace {

TEST(MeasureCursors, TheFourCursorsAreOurOwnDrawings) {
    for (int id : {1110, 2049, 1404, 3353}) {
        bool known = false;
        const QCursor c = MeasureCursor(id, &known);
        EXPECT_TRUE(known) << id;
        ASSERT_FALSE(c.pixmap().isNull()) << id;
        const QImage img = c.pixmap().toImage();
        // Counts pixels that are not fully transparent, each comparison adding 0 or 1. More than
        // 20 rules out a blank picture.
        int ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) ink += qAlpha(img.pixel(x, y)) > 0;
        EXPECT_GT(ink, 20) << id;
    }
    // Starts as true so that the false can only come from the call; the loop above starts from
    // false for the same reason.
    bool known = true;
    MeasureCursor(4242, &known);
    EXPECT_FALSE(known);
}

}  // namespace

TEST_F(MeasurePalette, ATextItemIsEnteredInTheTextDialog) {
    MeasureTextEntry entry;
    entry.text = u"이전";
    // Without a document nothing is asked.
    EXPECT_EQ(ActiveMeasureUi().RunTextEntry(entry), kIdCancel);
    NewDocument();
    ui.onModal = [this](QDialog& d) {
        auto* dlg = qobject_cast<CDlg_TextInput*>(&d);
        ASSERT_NE(dlg, nullptr);
        dlg->SetText(u"길이 3");
        d.accept();
        // The dialog's own result is handed to the scripted interface, so that the entry can
        // report how it ended.
        ui.modalResult = d.result();
    };
    EXPECT_EQ(ActiveMeasureUi().RunTextEntry(entry), kIdOk);
    EXPECT_EQ(entry.text, u"길이 3");
    ui.onModal = [this](QDialog& d) {
        d.reject();
        ui.modalResult = d.result();
    };
    // A fresh entry with other text shows that Cancel leaves the caller's text untouched.
    MeasureTextEntry cancelled;
    cancelled.text = u"그대로";
    EXPECT_EQ(ActiveMeasureUi().RunTextEntry(cancelled), kIdCancel);
    EXPECT_EQ(cancelled.text, u"그대로");
}
