// The new-image dialog (clipboard proposal, spins, the range check at OK, what File New then opens,
// keys) and the brush picker (its buttons, the pressed one, the tool bar's brush button after OK).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "document/dorndoc.h"
#include "panels/dlg_new_image.h"
#include "platform/core/clipboard.h"
#include "platform/core/le_io.h"
#include "res/command_ids.h"
#include "shell/childfrm.h"
#include "shell/doc_template.h"
#include "shell/shade_button.h"
#include "shell/tool_bar.h"
#include "tests/ui/app_fixture.h"

namespace {

// A packed bitmap header (with 16 bytes of rows) of the given size.
std::vector<std::uint8_t> Dib(std::uint32_t headerSize, std::int32_t w, std::int32_t h,
                              std::size_t bytes = 56) {
    // The header size field and the buffer length are set independently, so a test can make them
    // disagree: Dib(40, 100, 100, 39) claims 40 bytes but holds 39. The default of 56 is a 40-byte
    // header plus 16.
    LeRecordWriter out(bytes);
    out.U32(0, headerSize);
    out.I32(4, w);
    out.I32(8, h);
    out.U16(12, 1);
    out.U16(14, 24);
    return out.Take();
}

// Runs the application on an in-memory clipboard, so the tests neither read nor change the system
// one, and connects File New to the dialog under test.
class NewImage : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Installed before Start so that the application meets the test clipboard from the
        // beginning; the pointer returned is kept for TearDown.
        previous = SetClipboard(&clipboard);
        ASSERT_TRUE(Start());
        app->m_newImageDialog = RunNewImageDialog;
    }
    void TearDown() override {
        // The application goes down first, while the in-memory clipboard is still installed. The
        // previous one must then be put back, because this one dies with the fixture.
        AppFixture::TearDown();
        SetClipboard(previous);
    }
    void PutDib(std::vector<std::uint8_t> dib) {
        // Resets the whole content first, so nothing from an earlier bitmap remains beside the new
        // bytes.
        clipboard.content = ClipboardBitmap{};
        clipboard.content.dib = std::move(dib);
        clipboard.held = true;
    }
    MemoryClipboard clipboard;
    Clipboard* previous = nullptr;
};

}  // namespace

TEST(NewImageProposal, ClipboardHeaderGivesTheSizeCappedAt4000) {
    // The sides are treated differently: a negative height counts by its magnitude, while a
    // negative width gives no proposal, as does a zero on either side. INT32_MIN has no positive
    // counterpart in 32 bits, yet must still end at the cap of 4000. The 124-byte header is
    // accepted although the buffer holds 56 bytes.
    struct Case {
        std::vector<std::uint8_t> dib;
        std::optional<std::pair<int, int>> size;
    } cases[] = {
        {Dib(40, 5000, 300), std::pair{4000, 300}},
        {Dib(40, 120, -80), std::pair{120, 80}},  // top-down: the magnitude
        {Dib(124, 7, 9), std::pair{7, 9}},        // a longer header
        {Dib(40, 300, 5000), std::pair{300, 4000}},
        {Dib(39, 100, 100), std::nullopt},  // header under 40 bytes
        {Dib(40, 100, 100, 39), std::nullopt},
        {Dib(40, 0, 100), std::nullopt},
        {Dib(40, -5, 100), std::nullopt},
        {Dib(40, 100, 0), std::nullopt},
        {Dib(40, 100, INT32_MIN), std::pair{100, 4000}},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ProposedNewImageSize(c.dib), c.size);
}

TEST_F(NewImage, OpensWithTheRunTimeControlsAndProposesTheClipboardSize) {
    // The width is over the cap and the height is under it, so the edits must show 4000 and 300.
    PutDib(Dib(40, 5000, 300));
    CDlg_NewImage d(&Frame());
    d.OnInitDialog();
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("   새창열기"));
    EXPECT_EQ(d.Edit(IDC_NEW_WIDTH)->text(), QStringLiteral("4000"));
    EXPECT_EQ(d.Edit(IDC_NEW_HEIGHT)->text(), QStringLiteral("300"));
    EXPECT_EQ(d.Edit(IDC_NEW_NAME_EDIT)->text(), QString::fromUtf8("이름없음"));
    QComboBox* bg = d.Combo(IDC_NEW_BACKGROUND);
    ASSERT_EQ(bg->count(), 3);
    EXPECT_EQ(bg->itemText(2), QString::fromUtf8("배경색지정창"));
    EXPECT_EQ(bg->currentIndex(), 0);
    EXPECT_EQ(d.Combo(IDC_NEW_FORMAT)->count(), 1);
    EXPECT_EQ(d.Combo(IDC_NEW_FORMAT)->geometry().topLeft(), QPoint(102, 145));
    EXPECT_EQ(d.Button(IDC_NEW_OK)->geometry(), QRect(115, 185, 40, 18));
    EXPECT_EQ(d.Button(IDC_NEW_CANCEL)->geometry(), QRect(158, 185, 40, 18));
    // The bit depth is already set once the dialog is initialised, before any OK.
    EXPECT_EQ(Frame().Values().m_nNewBpp, 24);
}

TEST_F(NewImage, WithoutAClipboardBitmapItProposes450Square) {
    clipboard.Clear();
    CDlg_NewImage d(&Frame());
    d.OnInitDialog();
    EXPECT_EQ(d.Edit(IDC_NEW_WIDTH)->text(), QStringLiteral("450"));
    EXPECT_EQ(d.Edit(IDC_NEW_HEIGHT)->text(), QStringLiteral("450"));
}

TEST_F(NewImage, TypedSizesUpTo5000PassAndSpinsKeepTo1Through4000) {
    CDlg_NewImage d(&Frame());
    d.OnInitDialog();
    // 4500 is allowed as typed text but lies above the spin range, so even a step up brings it
    // down to 4000.
    d.Edit(IDC_NEW_WIDTH)->setText(QStringLiteral("4500"));
    d.OnSpin(IDC_NEW_WIDTH_SPIN, true);
    EXPECT_EQ(d.Edit(IDC_NEW_WIDTH)->text(), QStringLiteral("4000"));
    // At the lower bound a step down changes nothing; the next step up gives 2, and the button
    // click below gives 3.
    d.Edit(IDC_NEW_HEIGHT)->setText(QStringLiteral("1"));
    d.OnSpin(IDC_NEW_HEIGHT_SPIN, false);
    EXPECT_EQ(d.Edit(IDC_NEW_HEIGHT)->text(), QStringLiteral("1"));
    d.OnSpin(IDC_NEW_HEIGHT_SPIN, true);
    EXPECT_EQ(d.Edit(IDC_NEW_HEIGHT)->text(), QStringLiteral("2"));
    // The upper spin button counts up.
    qobject_cast<QPushButton*>(d.Controls(IDC_NEW_HEIGHT_SPIN)[0])->click();
    EXPECT_EQ(d.Edit(IDC_NEW_HEIGHT)->text(), QStringLiteral("3"));

    // Typed again with no spin afterwards, so OK sees 4500 itself and accepts it under its wider
    // limit of 5000. The height of 3 comes from the spins above.
    d.Edit(IDC_NEW_WIDTH)->setText(QStringLiteral("4500"));
    d.OnOK();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(Frame().Values().m_nNewWidth, 4500);
    EXPECT_EQ(Frame().Values().m_nNewHeight, 3);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(NewImage, OutOfRangeSidesGetTheMessageOnceAndNothingIsWritten) {
    // One value just under the range, one just over it, a negative one and one that is no number;
    // all four must lead to the same message.
    for (const char* width : {"0", "5001", "-3", "abc"}) {
        SCOPED_TRACE(width);
        // Cleared on each pass so that the count of one below belongs to this width alone.
        ui.boxes.clear();
        // 77 is a marker: if it is still there after OnOK, the rejected entry was not written to
        // the frame's values.
        Frame().Values().m_nNewWidth = 77;
        CDlg_NewImage d(&Frame());
        d.OnInitDialog();
        d.Edit(IDC_NEW_WIDTH)->setText(QString::fromUtf8(width));
        d.OnOK();
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, IntegerRangeMessage(1, 5000));
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(Frame().Values().m_nNewWidth, 77);
    }
    ui.boxes.clear();
    CDlg_NewImage d(&Frame());
    d.OnInitDialog();
    // Only the height is out of range here, which shows that it is checked too and also gives a
    // single message.
    d.Edit(IDC_NEW_HEIGHT)->setText(QStringLiteral("5001"));
    d.OnOK();
    EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(NewImage, OkThenFileNewOpensThatSizeNameAndBackground) {
    Frame().Values().m_clrBack = RGB(10, 20, 30);
    // Runs on the dialog that the File New command opens, filling it in as a user would before the
    // command carries on.
    ui.onModal = [](QDialog& dialog) {
        auto* d = qobject_cast<CDlg_NewImage*>(&dialog);
        ASSERT_NE(d, nullptr);
        d->Edit(IDC_NEW_WIDTH)->setText(QStringLiteral("120"));
        d->Edit(IDC_NEW_HEIGHT)->setText(QStringLiteral("34"));
        d->Edit(IDC_NEW_NAME_EDIT)->setText(QString::fromUtf8("새그림"));
        // Index 2 is the entry for the background colour window, the colour set through m_clrBack
        // above.
        d->Combo(IDC_NEW_BACKGROUND)->setCurrentIndex(2);
        // Return pressed in the name edit has to act as OK, so the dialog is accepted without
        // touching the button.
        QTest::keyClick(d->Edit(IDC_NEW_NAME_EDIT), Qt::Key_Return);
        EXPECT_EQ(d->result(), QDialog::Accepted);
    };
    ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
    ASSERT_EQ(app->DocTemplate()->Documents().size(), 1u);
    CDornDoc* doc = app->DocTemplate()->Documents().back();
    EXPECT_EQ(doc->m_Layers.nWidth, 120);
    EXPECT_EQ(doc->m_Layers.nHeight, 34);
    EXPECT_EQ(Frame().Values().m_nNewBackground, 2);
    EXPECT_EQ(Frame().Values().m_nNewBpp, 24);
    EXPECT_EQ(app->DocTemplate()->FramesOf(doc).front()->windowTitle(), QString::fromUtf8("새그림"));

    // Cancel opens nothing.
    ui.onModal = nullptr;
    // With no script set, the modal result alone decides, so this File New is cancelled and the
    // document count must stay at 1.
    ui.modalResult = QDialog::Rejected;
    ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
    EXPECT_EQ(app->DocTemplate()->Documents().size(), 1u);
}

TEST_F(NewImage, CtrlXInTheNameEditLeavesClipboardAndHistoryAlone) {
    // Opens a document first, so that there is an undo position a stray cut command could move.
    ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
    CDornDoc* doc = app->DocTemplate()->Documents().back();
    const int undoPos = doc->m_nUndoPos;
    const std::vector<std::uint8_t> onClip = Dib(40, 3, 3);
    PutDib(onClip);
    CDlg_NewImage d(&Frame(), &Frame());
    d.OnInitDialog();
    d.show();
    QLineEdit* name = d.Edit(IDC_NEW_NAME_EDIT);
    name->setFocus();
    name->selectAll();
    // The key goes once to the edit and once to the dialog itself, so both routes are covered:
    // neither may reach the main window's cut, which would show in the clipboard bytes or the undo
    // position.
    QTest::keyClick(name, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(&d, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard.content.dib, onClip);
    EXPECT_EQ(doc->m_nUndoPos, undoPos);
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(NewImage, EnterOnCancelCancels) {
    CDlg_NewImage d(&Frame(), &Frame());
    d.OnInitDialog();
    d.show();
    // With the focus on Cancel, Return must press that button rather than act as OK.
    d.Button(IDC_NEW_CANCEL)->setFocus();
    QTest::keyClick(d.Button(IDC_NEW_CANCEL), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // Initialising the dialog fills the edits but leaves the frame's width at 0; only an accepted
    // dialog stores it.
    EXPECT_EQ(Frame().Values().m_nNewWidth, 0);
}

// ---- brush picker ---------------------------------------------------------------------------------

TEST_F(NewImage, BrushButtonsGiveTheirTipAndWidth) {
    // The first row of buttons carries tip 1 and the second tip 0. Widths fall from 8 to 1 in
    // 24-pixel steps, so width is 8 - x / 24: button 1233 at x = 96 gives 8 - 4 = 4.
    struct Row {
        int id, tip, width, x, y;
    } rows[] = {
        {1221, 1, 8, 0, 0},   {1223, 1, 7, 24, 0},   {1225, 1, 6, 48, 0},   {1231, 1, 5, 72, 0},
        {1233, 1, 4, 96, 0},  {1237, 1, 3, 120, 0},  {1239, 1, 2, 144, 0},  {1241, 1, 1, 168, 0},
        {2300, 0, 8, 0, 24},  {2301, 0, 7, 24, 24},  {2302, 0, 6, 48, 24},  {2303, 0, 5, 72, 24},
        {2304, 0, 4, 96, 24}, {2305, 0, 3, 120, 24}, {2306, 0, 2, 144, 24}, {2307, 0, 1, 168, 24},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        // Tip 5 and width 0 occur in no row of the table, so the checks after the click pass only
        // if both values were written.
        Frame().Values().m_nBrushTip = 5;
        Frame().Values().m_nBrushWidth = 0;
        // A new picker for each row, since a click closes the dialog with Accepted.
        CDlg_BrushPicker p(&Frame());
        p.OnInitDialog();
        CShadeIconButton* b = p.Button(r.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->geometry(), QRect(r.x, r.y, 24, 24));
        EXPECT_EQ(b->IconId(), CMainFrame::GetBrushWidthIconId(r.width, r.tip));
        b->click();
        EXPECT_EQ(p.result(), QDialog::Accepted);
        EXPECT_EQ(Frame().Values().m_nBrushTip, r.tip);
        EXPECT_EQ(Frame().Values().m_nBrushWidth, r.width);
    }
}

TEST_F(NewImage, BrushPickerShowsTheCurrentBrushPressedAndEscapeChangesNothing) {
    Frame().Values().m_nBrushTip = 0;
    Frame().Values().m_nBrushWidth = 5;
    CDlg_BrushPicker p(&Frame(), &Frame());
    p.OnInitDialog();
    // The eight by two buttons of 24 pixels take 192 by 48, leaving 7 pixels over in each
    // direction.
    EXPECT_EQ(p.size(), QSize(199, 55));
    // Tip 0 with width 5 is the button in row 1, column 3 (x = 72, y = 24, id 2303). It alone may
    // be pressed; every other button must not be.
    for (const BrushButtonSpec& s : kBrushButtons)
        EXPECT_EQ(p.Button(s.id)->IsPushed(), s.row == 1 && s.column == 3) << s.id;
    p.show();
    QTest::keyClick(&p, Qt::Key_Escape);
    EXPECT_EQ(p.result(), QDialog::Rejected);
    EXPECT_EQ(Frame().Values().m_nBrushTip, 0);
    EXPECT_EQ(Frame().Values().m_nBrushWidth, 5);
}

TEST_F(NewImage, BrushSizeCommandSetsTheToolBarButton) {
    ui.onModal = [](QDialog& dialog) {
        auto* p = qobject_cast<CDlg_BrushPicker*>(&dialog);
        ASSERT_NE(p, nullptr);
        p->Button(1233)->click();
    };
    // The command opens the picker, the script clicks button 1233 in it, and the choice of tip 1
    // and width 4 must then reach both the frame's values and the tool bar button.
    ASSERT_TRUE(Frame().SendCommand(ID_TOOL_BRUSH_SIZE));
    EXPECT_EQ(Frame().Values().m_nBrushTip, 1);
    EXPECT_EQ(Frame().Values().m_nBrushWidth, 4);
    CShadeIconButton* brush = Frame().ToolBar()->Button(ID_TOOL_BRUSH_SIZE);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->IconId(), 1073);
    EXPECT_TRUE(brush->IsPushed());
    // Cancel leaves the button as it is.
    ui.onModal = nullptr;
    // The second run is cancelled, so the icon set by the first must remain.
    ui.modalResult = QDialog::Rejected;
    ASSERT_TRUE(Frame().SendCommand(ID_TOOL_BRUSH_SIZE));
    EXPECT_EQ(brush->IconId(), 1073);
}
