// The options dialog: tabs and what they show, the working values (nothing written before OK, Cancel
// keeps everything), the grid spacing's range and sign, the palette per tab, and after OK the view's
// grid and the settings file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <set>

#include "document/dorndoc.h"
#include "panels/dlg_new_image.h"
#include "panels/dlg_options.h"
#include "res/command_ids.h"
#include "shell/childfrm.h"
#include "shell/colour_button.h"
#include "shell/doc_template.h"
#include "shell/dornview.h"
#include "shell/frame_settings.h"
#include "tests/ui/app_fixture.h"

namespace {

class Options : public AppFixture {
  protected:
    // The program runs without a document here; the dialog needs only the frame, and the one test
    // that looks at a view makes its own document.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
    }
    // Every value the dialog edits, as the frame holds it.
    struct Snapshot {
        // Take fills this by position, so the order of the fields here and of the values there
        // must match. A swapped pair of ints would compile and compare the wrong things.
        int cursor, tone, hatch, gap, update, open, autoClose;
        COLORREF point, segment, grid;
        // The defaulted comparison covers every field, including ones added later.
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot Take() {
        const FrameValues& v = Frame().Values();
        return {v.m_nCursorType,
                v.m_bSelTone,
                v.m_nTranspHatch,
                v.m_nGridGap,
                Frame().m_bUpdateCheck,
                Frame().m_bShowOpenAtStart,
                Frame().m_bPreviewAutoClose,
                v.m_clrOutline,
                v.m_clrOutline2,
                v.m_clrGrid};
    }
    // Each tab is selected before its controls are used because a palette click goes by the
    // current tab. On tab 2 colour 5 goes to the point, then, after the segment pick, colour 13
    // goes to the segment; on tab 3 colour 9 goes to the grid. The check boxes are clicked, so
    // they flip whatever they held.
    static void ChangeEverything(CDlg_Options& d) {
        d.OnTabChange(0);
        // The style buttons have consecutive ids, so the offset is the value stored: 4 here, and 5
        // for the transparency pattern below.
        d.Check(IDC_POINTER_STYLE1 + 4)->click();
        d.Check(IDC_OPT_SEL_TONE)->click();
        d.OnTabChange(1);
        d.Check(IDC_TRANSP_PATTERN1 + 5)->click();
        d.OnTabChange(2);
        d.PaletteButton(5)->click();
        d.Check(IDC_PATH_SEGMENT_PICK)->click();
        d.PaletteButton(13)->click();
        d.OnTabChange(3);
        d.PaletteButton(9)->click();
        d.GapEdit()->setText(QStringLiteral("22"));
        d.OnTabChange(4);
        for (int id :
             {IDC_OPT_RESET_PARAMS, IDC_OPT_UPDATE_CHECK, IDC_OPT_SHOW_OPEN, IDC_OPT_PREVIEW_AUTOCLOSE})
            d.Check(id)->click();
    }
};

}  // namespace

TEST_F(Options, OpensOnTabZeroWithTheFramesValues) {
    // The dialog copies the frame's values when it is initialised, so these have to be set before
    // that.
    FrameValues& v = Frame().Values();
    v.m_nCursorType = 3;
    v.m_nTranspHatch = 2;
    v.m_nPopupY = 40;
    Frame().m_bShowOpenAtStart = 1;
    CDlg_Options d(&Frame());
    // Called by hand because the dialog is not run through the modal loop in this test.
    d.OnInitDialog();
    EXPECT_EQ(d.size(), QSize(400, 250));
    ASSERT_EQ(d.Tabs()->count(), 5);
    EXPECT_EQ(d.Tabs()->tabText(4), QString::fromUtf8("기 타"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(d.Check(IDC_POINTER_STYLE1 + i)->isChecked(), i == 3);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(d.Check(IDC_TRANSP_PATTERN1 + k)->isChecked(), k == 2);
    EXPECT_TRUE(d.Check(IDC_PATH_POINT_PICK)->isChecked());
    EXPECT_TRUE(d.Check(IDC_OPT_SHOW_OPEN)->isChecked());
    // The spacing's label is one line high and covers neither the edit nor the spin.
    const QRect label = d.Controls(IDC_OPT_STATIC).at(3)->geometry();
    EXPECT_FALSE(label.intersects(d.GapEdit()->geometry()));
    for (QWidget* s : d.Controls(IDC_GRID_GAP_SPIN)) EXPECT_FALSE(label.intersects(s->geometry()));
    // Palette: numbered down each column first.
    EXPECT_EQ(d.PaletteButton(0)->geometry(), QRect(60, 110, 28, 18));
    // Four buttons make a column: 1 lies 20 below 0, and 4 starts the next column, 30 to the right
    // at the height of 0.
    EXPECT_EQ(d.PaletteButton(1)->geometry(), QRect(60, 130, 28, 18));
    EXPECT_EQ(d.PaletteButton(4)->geometry(), QRect(90, 110, 28, 18));
    EXPECT_EQ(d.PaletteButton(15)->m_crFace, RGB(255, 0, 255));
}

TEST_F(Options, EachTabShowsOnlyItsControls) {
    CDlg_Options d(&Frame());
    d.OnInitDialog();
    // A child of a hidden window reports itself as not visible, so without this the visibility
    // checks could not pass.
    d.show();
    // One typical control for each tab, at the tab's own index.
    const std::vector<int> tabOf = {IDC_OPT_SEL_TONE, IDC_TRANSP_PATTERN1, IDC_PATH_POINT_PICK,
                                    IDC_GRID_GAP_EDIT, IDC_OPT_UPDATE_CHECK};
    for (int tab = 0; tab < 5; ++tab) {
        SCOPED_TRACE(tab);
        // Goes through the tab bar as a user would, which tests its connection to the dialog. Tab
        // 0 is already current in the first round, so no change is signalled and what
        // initialisation left is checked.
        d.Tabs()->setCurrentIndex(tab);
        EXPECT_EQ(d.m_nTab, tab);
        for (int other = 0; other < 5; ++other)
            EXPECT_EQ(d.Control(tabOf[other])->isVisible(), other == tab) << other;
        // Tabs 2 and 3 share one set of palette buttons; each has its own samples.
        EXPECT_EQ(d.PaletteButton(0)->isVisible(), tab == 2 || tab == 3);
        EXPECT_EQ(d.GridSample()->isVisible(), tab == 3);
        EXPECT_EQ(d.PointSample()->isVisible(), tab == 2);
        EXPECT_TRUE(d.Control(IDC_OPTIONS_OK)->isVisible());
    }
}

TEST_F(Options, CancelAfterChangesOnEveryTabKeepsEveryField) {
    const Snapshot before = Take();
    // The hook plays the user while the dialog is up, and modalResult is what the dialog then
    // appears to return. Here the changes are made and the dialog is dropped without OnOK.
    ui.onModal = [](QDialog& dialog) { ChangeEverything(*qobject_cast<CDlg_Options*>(&dialog)); };
    ui.modalResult = QDialog::Rejected;
    ASSERT_TRUE(Frame().SendCommand(ID_PREFERENCES));
    EXPECT_EQ(ui.dialogs.back(), QStringLiteral("CDlg_Options"));
    EXPECT_TRUE(Take() == before);

    // The same changes with OK are all written.
    ui.onModal = [](QDialog& dialog) {
        auto* d = qobject_cast<CDlg_Options*>(&dialog);
        ChangeEverything(*d);
        d->OnOK();
    };
    ui.modalResult = QDialog::Accepted;
    // With the grid shown the spacing is stored as a positive number; hidden, the 22 typed below
    // would be stored as -22.
    Frame().Values().m_bGridShown = 1;
    ASSERT_TRUE(Frame().SendCommand(ID_PREFERENCES));
    const Snapshot after = Take();
    EXPECT_EQ(after.cursor, 4);
    // Flipped against the state before, since the clicks toggle and the start value may be either.
    EXPECT_EQ(after.tone, before.tone ? 0 : 1);
    EXPECT_EQ(after.hatch, 5);
    EXPECT_EQ(after.gap, 22);
    EXPECT_EQ(after.update, before.update ? 0 : 1);
    EXPECT_EQ(after.open, before.open ? 0 : 1);
    EXPECT_EQ(after.autoClose, before.autoClose ? 0 : 1);
    EXPECT_EQ(after.point, kOptionsPalette[5]);
    EXPECT_EQ(after.segment, kOptionsPalette[13]);
    EXPECT_EQ(after.grid, kOptionsPalette[9]);
}

TEST_F(Options, GridSpacingSignRangeAndSpin) {
    // The stored spacing carries a sign: positive for a shown grid, negative for a hidden one.
    // Typed values from 0 to 40 are accepted, but anything under 4 is raised to 4, so 2 becomes 4,
    // or -4 when hidden. Text that is no number also ends up as 4, while 41 and -1 are refused and
    // leave the old 10.
    struct Case {
        int start;
        bool shown;
        const char* typed;  // null: keep what is shown
        bool refused;
        int stored;
    } cases[] = {
        {-12, false, nullptr, false, -12},  // a hidden grid shows its magnitude and stays hidden
        {12, true, nullptr, false, 12},    {10, true, "2", false, 4},   {10, false, "2", false, -4},
        {10, true, "0", false, 4},         {10, true, "40", false, 40}, {10, true, "41", true, 10},
        {10, true, "-1", true, 10},        {10, true, "abc", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "kept");
        // Emptied for each case, so the count below belongs to this case alone.
        ui.boxes.clear();
        Frame().Values().m_nGridGap = c.start;
        Frame().Values().m_bGridShown = c.shown ? 1 : 0;
        CDlg_Options d(&Frame());
        d.OnInitDialog();
        EXPECT_EQ(d.GapEdit()->text(), QString::number(std::abs(c.start)));
        if (c.typed) d.GapEdit()->setText(QString::fromUtf8(c.typed));
        d.OnOK();
        EXPECT_EQ(Frame().Values().m_nGridGap, c.stored);
        // A refused value must keep the dialog from being accepted as well as leave the frame's
        // spacing alone.
        EXPECT_EQ(d.result() == QDialog::Accepted, !c.refused);
        EXPECT_EQ(ui.boxes.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(ui.boxes[0].text, IntegerRangeMessage(0, 40));
        }
    }
    CDlg_Options d(&Frame());
    d.OnInitDialog();
    d.GapEdit()->setText(QStringLiteral("40"));
    // The spin stops at the upper limit of 40. At the lower end it stops at 4, so stepping down
    // from a typed 2 gives 4, not 1.
    d.OnGridSpin(true);
    EXPECT_EQ(d.GapEdit()->text(), QStringLiteral("40"));
    d.GapEdit()->setText(QStringLiteral("2"));
    d.OnGridSpin(false);
    EXPECT_EQ(d.GapEdit()->text(), QStringLiteral("4"));
    // The first spin button steps up, taking the 4 from above to 5.
    qobject_cast<QPushButton*>(d.Controls(IDC_GRID_GAP_SPIN)[0])->click();
    EXPECT_EQ(d.GapEdit()->text(), QStringLiteral("5"));
}

TEST_F(Options, PaletteClicksPerTab) {
    struct Case {
        int tab;
        bool segmentPick;
        int index;
        // which value takes the colour: 0 none, 1 point, 2 segment, 3 grid
        int target;
    } cases[] = {
        {0, false, 5, 0}, {1, false, 5, 0},  {4, false, 5, 0}, {2, false, 5, 1},
        {2, true, 6, 2},  {3, false, 11, 3}, {3, true, 0, 3},
    };
    for (const Case& c : cases) {
        // Packs tab and colour into one number for the failure message: tab 2 with colour 6 prints
        // 206.
        SCOPED_TRACE(c.tab * 100 + c.index);
        CDlg_Options d(&Frame());
        d.OnInitDialog();
        const COLORREF point = d.m_clrPoint, segment = d.m_clrSegment, grid = d.m_clrGrid;
        // The segment is chosen before the tab changes, so the choice has to outlast the change.
        // The last case, on tab 3, shows that the grid takes the colour even then.
        if (c.segmentPick) d.OnPathPick(false);
        d.OnTabChange(c.tab);
        d.PaletteButton(c.index)->click();
        const COLORREF colour = kOptionsPalette[c.index];
        // All three values are compared each time, so a click that also changed a second colour
        // would be caught.
        EXPECT_EQ(d.m_clrPoint, c.target == 1 ? colour : point);
        EXPECT_EQ(d.m_clrSegment, c.target == 2 ? colour : segment);
        EXPECT_EQ(d.m_clrGrid, c.target == 3 ? colour : grid);
        if (c.target == 1) {
            EXPECT_EQ(d.PointSample()->m_crFace, colour);
        }
        if (c.target == 2) {
            EXPECT_EQ(d.SegmentSample()->m_crFace, colour);
        }
        if (c.target == 3) {
            EXPECT_EQ(d.GridSample()->m_crFace, colour);
        }
        // A palette click must not move the choice between point and segment.
        EXPECT_EQ(d.Check(IDC_PATH_SEGMENT_PICK)->isChecked(), c.segmentPick);
        EXPECT_EQ(d.Check(IDC_PATH_POINT_PICK)->isChecked(), !c.segmentPick);
    }
}

TEST_F(Options, AfterOkTheViewShowsTheNewGridAndTheSettingsFileKeepsIt) {
    ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
    CDornDoc* doc = app->DocTemplate()->Documents().back();
    CChildFrame* child = app->DocTemplate()->FramesOf(doc).front();
    // Wide enough to show the ten or more grid columns asked for below.
    child->resize(800, 600);
    Frame().Values().m_bGridShown = 1;
    Frame().Values().m_nGridGap = 20;
    ui.onModal = [](QDialog& dialog) {
        auto* d = qobject_cast<CDlg_Options*>(&dialog);
        d->OnTabChange(3);
        d->PaletteButton(5)->click();  // red
        d->GapEdit()->setText(QStringLiteral("16"));
        d->OnOK();
    };
    ASSERT_TRUE(Frame().SendCommand(ID_PREFERENCES));
    EXPECT_EQ(Frame().Values().m_nGridGap, 16);
    EXPECT_EQ(Frame().Values().m_clrGrid, RGB(255, 0, 0));
    const QImage shot = child->GetActiveView()->viewport()->grab().toImage();
    // One row inside the picture: the red columns come every 16 pixels.
    std::vector<int> red;
    // The row has to lie between two horizontal grid lines. On such a line neighbouring pixels
    // would be red as well, and a step of 1 would join the set.
    const int y = 101;
    for (int x = 0; x < shot.width(); ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) == 0xFF0000) red.push_back(x);
    // Without this, too few lines could pass as an even grid: two red columns 16 apart would
    // already give the expected set.
    ASSERT_GE(red.size(), 10u);
    // Collects the distinct distances between neighbouring red columns. A single entry of 16 means
    // that the grid is even and no other red pixel lies in the row.
    std::set<int> steps;
    for (std::size_t i = 1; i < red.size(); ++i) steps.insert(red[i] - red[i - 1]);
    EXPECT_EQ(steps, std::set<int>{16});

    ASSERT_TRUE(Frame().WriteSettings());
    const QByteArray bytes = ReadConfigFile(QLatin1String(kSettingsFileName));
    // The view points into bytes and copies nothing, so bytes must stay alive until parsing is
    // done. The length is passed along so that the end is not searched for.
    const FrameSettings s = ParseFrameSettings(std::string_view(bytes.constData(), bytes.size()));
    EXPECT_EQ(s.m_nGridGap, 16);
    EXPECT_EQ(s.m_clrGrid, RGB(255, 0, 0));
}
