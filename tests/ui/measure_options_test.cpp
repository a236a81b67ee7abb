// The measurement options dialog driven offscreen: what Cancel and OK store, the gap's limits and its
// refusal, the swatches, the button groups, the redraw after OK and what reaches the settings file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include "document/dorndoc.h"
#include "measure/model/measure_export.h"
#include "measure/ui/dlg_measure_options.h"
#include "res/command_ids.h"
#include "shell/doc_template.h"
#include "tests/ui/app_fixture.h"

namespace {

// Opens the options dialog by its command and compares the frame's live values before and after.
// Run installs a hook that hands the open dialog to a test's script; the script clicks controls by
// id, and the dialog's result is copied to ui.modalResult for the checks that follow. Because
// FrameValues is reached by reference, a test sees at once what OK stored or Cancel left alone.
// The last two tests go further, to the pixels of the measurement layer and to a second start of
// the application.
class MeasureOptions : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
    }
    // Runs the dialog through its command with `script` acting on it.
    void Run(const std::function<void(CDlg_MeasureOptions&)>& script) {
        // The hook stays installed after Run returns, so it holds its own copy of the script
        // instead of a reference to the parameter.
        ui.onModal = [script, this](QDialog& d) {
            auto* dlg = qobject_cast<CDlg_MeasureOptions*>(&d);
            ASSERT_NE(dlg, nullptr);
            script(*dlg);
            // Read after the script, since its clicks on OK or Cancel decide the result.
            ui.modalResult = dlg->result();
        };
        ASSERT_TRUE(Frame().SendCommand(kCmdEnvironmentParams));
    }
    // The assertion leaves only Click, so after a missing control the script still goes on to its
    // next step.
    static void Click(CDlg_MeasureOptions& d, int id) {
        auto* b = qobject_cast<QAbstractButton*>(d.Control(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }
    // A control that is missing or is not a button counts as unchecked.
    static bool Checked(CDlg_MeasureOptions& d, int id) {
        auto* b = qobject_cast<QAbstractButton*>(d.Control(id));
        return b && b->isChecked();
    }
};

}  // namespace

TEST_F(MeasureOptions, CancelKeepsEverythingButAClickedRedrawAll) {
    FrameValues& v = Frame().Values();
    // A copy, unlike the reference above, so it keeps the values from before the dialog.
    const FrameValues before = v;
    ui.colourAnswer = RGB(1, 2, 3);
    Run([&](CDlg_MeasureOptions& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("작업 환경 설정"));
        EXPECT_EQ(d.size(), QSize(420, 280));
        Click(d, IDC_MOPT_LINE_COLOUR);
        Click(d, IDC_MOPT_SWATCH0 + 5);
        Click(d, IDC_MOPT_HATCH0 + 1);
        Click(d, IDC_MOPT_ONE_DECIMAL);
        Click(d, IDC_MOPT_REDRAW_ALL);
        Click(d, IDC_MOPT_CANCEL);
    });
    EXPECT_EQ(ui.modalResult, QDialog::Rejected);
    EXPECT_EQ(v.m_clrMeasureLine, before.m_clrMeasureLine);
    EXPECT_EQ(v.m_clrGrid, before.m_clrGrid);
    EXPECT_EQ(v.m_nTranspHatch, before.m_nTranspHatch);
    EXPECT_EQ(v.m_bOneDecimal, before.m_bOneDecimal);
    // The redraw-all button writes its value when clicked, not at OK, so Cancel does not take it
    // back.
    EXPECT_EQ(v.m_bRedrawAll, 1);
}

TEST_F(MeasureOptions, OkStoresAndKeepsTheHiddenGridNegative) {
    FrameValues& v = Frame().Values();
    // The sign marks the grid as hidden and the magnitude is the gap, so the edit box works with
    // 10 here.
    v.m_nGridGap = -10;
    ui.colourAnswer = RGB(10, 20, 30);
    Run([&](CDlg_MeasureOptions& d) {
        auto* spin = qobject_cast<QSpinBox*>(d.Control(IDC_MOPT_GRID_SPIN));
        auto* edit = qobject_cast<QLineEdit*>(d.Control(IDC_MOPT_GRID_GAP));
        ASSERT_TRUE(spin && edit);
        d.ShowPage(1);
        // Forty steps are more than the 30 needed from 10 to 40, and more than the 36 needed back
        // down to 4, so both loops run into a limit.
        for (int i = 0; i < 40; ++i) spin->stepUp();
        EXPECT_EQ(edit->text(), QStringLiteral("40"));  // up raises the gap and stops at 40
        for (int i = 0; i < 40; ++i) spin->stepDown();
        EXPECT_EQ(edit->text(), QStringLiteral("4"));
        spin->stepUp();
        spin->stepUp();
        Click(d, IDC_MOPT_LINE_COLOUR);
        Click(d, IDC_MOPT_SWATCH0 + 13);
        Click(d, IDC_MOPT_OK);
    });
    EXPECT_EQ(ui.modalResult, QDialog::Accepted);
    // From the lower limit of 4, two steps up give 6, and OK puts the minus sign back: choosing a
    // gap does not make a hidden grid visible.
    EXPECT_EQ(v.m_nGridGap, -6);
    EXPECT_EQ(v.m_clrMeasureLine, RGB(10, 20, 30));
    EXPECT_EQ(v.m_clrGrid, RGB(0, 0, 255));
}

TEST_F(MeasureOptions, TypedGapOutsideTheRangeIsRefused) {
    FrameValues& v = Frame().Values();
    v.m_nGridGap = 12;
    Run([&](CDlg_MeasureOptions& d) {
        d.ShowPage(1);
        auto* edit = qobject_cast<QLineEdit*>(d.Control(IDC_MOPT_GRID_GAP));
        ASSERT_NE(edit, nullptr);
        // Selecting first makes the typed digits replace the 12 instead of being added to it. 41
        // is the first value above the limit.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("41"));
        // A valid change made together with the bad gap shows that a refused OK stores nothing at
        // all, not just that it drops the gap.
        Click(d, IDC_MOPT_SWATCH0);
        Click(d, IDC_MOPT_OK);
        EXPECT_NE(d.result(), QDialog::Accepted);
    });
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QString::fromUtf8("4에서 40 사이의 정수를 입력하십시요."));
    EXPECT_EQ(v.m_nGridGap, 12);
    EXPECT_NE(v.m_clrGrid, RGB(255, 255, 255));
}

TEST_F(MeasureOptions, SwatchTable) {
    const COLORREF expected[16] = {
        RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 0),
        RGB(128, 0, 0),     RGB(255, 0, 0),     RGB(128, 128, 0),   RGB(255, 255, 0),
        RGB(0, 128, 0),     RGB(0, 255, 0),     RGB(0, 128, 128),   RGB(0, 255, 255),
        RGB(0, 0, 128),     RGB(0, 0, 255),     RGB(128, 0, 128),   RGB(255, 0, 255),
    };
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(kGridSwatchColours[static_cast<std::size_t>(i)], expected[i]) << 5040 + i;
        Run([&](CDlg_MeasureOptions& d) {
            // Swatches fill columns of four from the top. For i = 13 the column is 13 / 4 = 3 and
            // the row 13 % 4 = 1, giving x = 60 + 90 = 150 and y = 110 + 20 = 130.
            EXPECT_EQ(d.Control(IDC_MOPT_SWATCH0 + i)->geometry(),
                      QRect(60 + 30 * (i / 4), 110 + 20 * (i % 4), 28, 18));
            Click(d, IDC_MOPT_SWATCH0 + i);
            Click(d, IDC_MOPT_OK);
        });
        // Each pass opens the dialog anew and accepts it, so the stored colour is that pass's
        // swatch.
        EXPECT_EQ(Frame().Values().m_clrGrid, expected[i]) << 5040 + i;
    }
}

TEST_F(MeasureOptions, EachGroupChecksOneButton) {
    struct Group {
        int first, count, pick;
    };
    // Each entry holds the first control id, the number of buttons and the offset to click. The
    // offsets differ, so a value stored in the wrong field would show up.
    const Group groups[] = {{IDC_MOPT_HATCH0, 6, 2}, {IDC_MOPT_CURSOR0, 5, 3}, {IDC_MOPT_POINT_SHAPE0, 6, 4}};
    Run([&](CDlg_MeasureOptions& d) {
        for (const Group& g : groups) {
            Click(d, g.first + g.pick);
            for (int k = 0; k < g.count; ++k) EXPECT_EQ(Checked(d, g.first + k), k == g.pick) << g.first + k;
        }
        Click(d, IDC_MOPT_ONE_DECIMAL);
        EXPECT_TRUE(Checked(d, IDC_MOPT_ONE_DECIMAL));
        EXPECT_FALSE(Checked(d, IDC_MOPT_TWO_DECIMALS));
        Click(d, IDC_MOPT_OK);
    });
    // The stored value is the button's offset in its group. All three groups were clicked in one
    // dialog, so these checks also show that a later group did not undo an earlier choice.
    const FrameValues& v = Frame().Values();
    EXPECT_EQ(v.m_nTranspHatch, 2);
    EXPECT_EQ(v.m_nCursorType, 3);
    EXPECT_EQ(v.m_nPointShape, 4);
    EXPECT_EQ(v.m_bOneDecimal, 1);
}

TEST_F(MeasureOptions, OkRedrawsTheItemsOfTheActiveDocument) {
    ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
    CDornDoc* doc = app->DocTemplate()->Documents().back();
    ASSERT_TRUE(doc->ActivateMeasureLayer());
    // AddMeasureItem is given the length but no coordinates, so the path points and their count
    // are set first. They run from (5, 5) to (25, 5), which matches the length of 20.
    doc->m_ptMeasurePath[0] = PointI{5, 5};
    doc->m_ptMeasurePath[1] = PointI{25, 5};
    doc->m_nMeasurePoints = 2;
    ASSERT_TRUE(doc->AddMeasureItem(kKindLine, 20, 0, 0, 0, 0));
    const int layer = doc->FindMeasureLayer();
    LayerRecord& r = doc->m_Layers.rec[layer];
    // With the plane cleared, a non-zero pixel afterwards can only come from drawing done after
    // this point.
    std::fill(r.pTrans, r.pTrans + r.nPlaneSize, 0);  // nothing drawn yet
    ui.colourAnswer = RGB(0, 200, 0);
    Run([&](CDlg_MeasureOptions& d) {
        Click(d, IDC_MOPT_LINE_COLOUR);
        Click(d, IDC_MOPT_OK);
    });
    EXPECT_EQ(Frame().Values().m_clrMeasureLine, RGB(0, 200, 0));
    const LayerRecord& after = doc->m_Layers.rec[layer];
    // Samples the middle of the line, x = 15 on row 5, at row times width plus column. Any
    // non-zero value will do, as the colour is checked above.
    EXPECT_NE(after.pTrans[static_cast<std::size_t>(5) * after.nWidth + 15], 0) << "the line is drawn again";
}

TEST_F(MeasureOptions, SettingsFileGetsGridHatchCursorAndPointShapeOnly) {
    ui.colourAnswer = RGB(7, 8, 9);
    Run([&](CDlg_MeasureOptions& d) {
        Click(d, IDC_MOPT_SWATCH0 + 9);
        Click(d, IDC_MOPT_HATCH0 + 4);
        Click(d, IDC_MOPT_CURSOR0 + 2);
        Click(d, IDC_MOPT_POINT_SHAPE0 + 5);
        Click(d, IDC_MOPT_LINE_COLOUR);
        Click(d, IDC_MOPT_OK);
    });
    ASSERT_TRUE(Frame().WriteSettings());
    // Default-constructed, to supply the measurement colour expected after the restart.
    FrameValues fresh;
    FrameSettings s = Frame().CurrentSettings();
    EXPECT_EQ(s.m_clrGrid, RGB(0, 255, 0));
    EXPECT_EQ(s.m_nTranspHatch, 4);
    EXPECT_EQ(s.m_nCursorType, 2);
    EXPECT_EQ(s.m_nPointShape, 5);
    // Read back into a frame that starts afresh: the settings come back, the measurement colour does not.
    ui.onModal = nullptr;
    // The first application is shut down and destroyed before Start makes another, so the values
    // below cannot be left over in the old frame.
    app->ExitInstance();
    app.reset();
    FlushDeletes();
    ASSERT_TRUE(Start());
    // Fetched after the restart, because a reference into the first frame would be dangling by
    // now.
    const FrameValues& v = Frame().Values();
    EXPECT_EQ(v.m_clrGrid, RGB(0, 255, 0));
    EXPECT_EQ(v.m_nTranspHatch, 4);
    EXPECT_EQ(v.m_nCursorType, 2);
    EXPECT_EQ(v.m_nPointShape, 5);
    EXPECT_EQ(v.m_clrMeasureLine, fresh.m_clrMeasureLine);
}
