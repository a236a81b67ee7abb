// The image-size and canvas-size dialogs: fields from the canvas size, the locked ratio and per cents,
// spins, the anchor choice, and the menu commands resizing (or not) through them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "document/dorndoc.h"
#include "panels/dlg_size.h"
#include "res/command_ids.h"
#include "shell/doc_template.h"
#include "shell/shade_button.h"
#include "tests/ui/app_fixture.h"

namespace {

// Drives the two size dialogs first on their own and then through the menu commands, checking the
// text in their fields and what happens to a 64 x 48 document. In the direct tests the original
// size is put in W0 and H0, OnInitDialog() fills the fields, and typing, spins and clicks follow
// without a modal loop. In the command tests the ui.onModal hook plays the user, and the outcome
// is read from the frame's requested values, the canvas size, the undo position and the message
// boxes. Expected sizes depend on the route: a typed length truncates the other side, while a per
// cent rounds to the nearest pixel.
QString Q(const char* s) {
    return QString::fromUtf8(s);
}

class SizeDialog : public AppFixture {
  protected:
    // Leaves one active 64 x 48 picture behind. A fatal failure in here keeps the test body from
    // running, so the tests use doc without checking it.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        // Takes the place of the new-image dialog and has to be installed before the command below
        // asks for it. Returning true means the user accepted.
        app->m_newImageDialog = [](CMainFrame& f) {
            FrameValues& v = f.Values();
            v.m_nNewWidth = 64;
            v.m_nNewHeight = 48;
            v.m_nNewBackground = 0;
            v.m_nNewBpp = 24;
            return true;
        };
        ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        ASSERT_EQ(app->DocTemplate()->Documents().size(), 1u);
        doc = app->DocTemplate()->Documents().back();
        ASSERT_EQ(Frame().GetActiveDoc(), doc);
        // Creating the picture may already have moved the undo position, so later checks count
        // from this value and not from zero.
        startPos = doc->m_nUndoPos;
    }
    // A missing field gives a text that matches no expected value, so the check fails with a
    // readable message instead of crashing.
    QString Text(QLineEdit* e) const { return e ? e->text() : QStringLiteral("<none>"); }
    std::pair<int, int> CanvasSize() const { return {doc->m_Layers.nWidth, doc->m_Layers.nHeight}; }

    // Taken from the template's list in SetUp(); the tests do not delete it.
    CDornDoc* doc = nullptr;
    int startPos = 0;
};

// Texts of width, height, width per cent, height per cent.
std::array<QString, 4> Fields(const CDlg_ImageSize& d) {
    return {d.Edit(IDC_SIZE_WIDTH)->text(), d.Edit(IDC_SIZE_HEIGHT)->text(),
            d.Edit(IDC_SIZE_WIDTH_PCT)->text(), d.Edit(IDC_SIZE_HEIGHT_PCT)->text()};
}

std::array<QString, 4> F(const char* a, const char* b, const char* c, const char* d) {
    return {Q(a), Q(b), Q(c), Q(d)};
}

}  // namespace

// Typing in any one field recomputes the other three from the original size, not from what the
// fields showed before. For 1000 x 800 and width 333 the height is 333 x 800 / 1000 = 266.4, cut
// to 266.
TEST_F(SizeDialog, ImageSizeLockedRatioFollowsEachTypedField) {
    struct Case {
        int w0, h0, field;
        const char* typed;
        std::array<QString, 4> expect;
    };
    const Case cases[] = {
        {640, 480, IDC_SIZE_WIDTH, "320", F("320", "240", "50", "50")},
        {1000, 800, IDC_SIZE_WIDTH, "333", F("333", "266", "33", "33")},  // (0.333 + 0.005) x 100 = 33.8
        {640, 480, IDC_SIZE_HEIGHT, "240", F("320", "240", "50", "50")},
        {640, 480, IDC_SIZE_WIDTH_PCT, "150", F("960", "720", "150", "150")},
        {640, 480, IDC_SIZE_HEIGHT_PCT, "25", F("160", "120", "25", "25")},
        // The size is the nearest whole pixel: 29 x 0.01 x 100 is 28.999... in floating point.
        {100, 100, IDC_SIZE_WIDTH_PCT, "29", F("29", "29", "29", "29")},
        {100, 100, IDC_SIZE_WIDTH_PCT, "58", F("58", "58", "58", "58")},
        {100, 100, IDC_SIZE_HEIGHT_PCT, "116", F("116", "116", "116", "116")},
        {100, 100, IDC_SIZE_WIDTH_PCT, "205", F("205", "205", "205", "205")},
        {100, 100, IDC_SIZE_HEIGHT_PCT, "207", F("207", "207", "207", "207")},
        {100, 100, IDC_SIZE_WIDTH_PCT, "232", F("232", "232", "232", "232")},
        {3, 5, IDC_SIZE_WIDTH_PCT, "50", F("2", "3", "50", "50")},  // 1.5 and 2.5 go up
        {3, 7, IDC_SIZE_WIDTH, "2", F("2", "4", "67", "67")},       // 7 x 2 / 3 truncated
        {640, 480, IDC_SIZE_WIDTH, "abc", F("abc", "0", "0", "0")},
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so nothing typed earlier can influence the result.
        CDlg_ImageSize d(&Frame());
        d.W0 = c.w0;
        d.H0 = c.h0;
        // Called directly because no modal loop runs here. W0 and H0 must be set first, since the
        // fields are filled from them.
        d.OnInitDialog();
        EXPECT_EQ(Fields(d), F(std::to_string(c.w0).c_str(), std::to_string(c.h0).c_str(), "100", "100"));
        // setText() raises textChanged but not textEdited, so the other fields can follow only if
        // the dialog reacts to the former.
        d.Edit(c.field)->setText(Q(c.typed));
        EXPECT_EQ(Fields(d), c.expect) << c.w0 << "x" << c.h0 << " typed " << c.typed;
    }
}

TEST_F(SizeDialog, ImageSizeRatioButtonsUnlockResetAndRelock) {
    CDlg_ImageSize d(&Frame());
    d.W0 = 640;
    d.H0 = 480;
    d.OnInitDialog();
    EXPECT_EQ(d.RatioLabel()->text(), Q("너비,높이 동일 비율로 조정"));
    const std::vector<QWidget*> brackets = d.Controls(IDC_IMAGE_SIZE_RATIO);
    ASSERT_EQ(brackets.size(), 2u);
    // Moves the fields away from their starting values, so the reset done by the next click is
    // visible.
    d.Edit(IDC_SIZE_WIDTH)->setText(QStringLiteral("320"));

    // Unlocking also puts the original size back: the 320 typed above is lost and the fields read
    // 640 x 480 again.
    qobject_cast<QPushButton*>(brackets[1])->click();
    EXPECT_EQ(d.bLockRatio, 0);
    EXPECT_EQ(Fields(d), F("640", "480", "100", "100"));
    EXPECT_EQ(d.RatioLabel()->text(), Q("서로다른 비율로 조정"));
    for (QWidget* b : brackets) EXPECT_TRUE(qobject_cast<QPushButton*>(b)->text().isEmpty());
    // Unlocked: each side and its per cent on its own.
    d.Edit(IDC_SIZE_WIDTH)->setText(QStringLiteral("320"));
    EXPECT_EQ(Fields(d), F("320", "480", "50", "100"));
    // 200 per cent of the original height, 480 x 2 = 960; the width stays at 320 and 50 per cent.
    d.Edit(IDC_SIZE_HEIGHT_PCT)->setText(QStringLiteral("200"));
    EXPECT_EQ(Fields(d), F("320", "960", "50", "200"));

    // The lock was released with the second button and is restored with the first, so neither is
    // tied to one direction. Locking resets the fields too.
    qobject_cast<QPushButton*>(brackets[0])->click();
    EXPECT_EQ(d.bLockRatio, 1);
    EXPECT_EQ(Fields(d), F("640", "480", "100", "100"));
    // This is not the caption the dialog started with; the two locked texts differ, so the
    // expected strings cannot be swapped.
    EXPECT_EQ(d.RatioLabel()->text(), Q("너비,높이 같은비율로 조정"));
    EXPECT_EQ(qobject_cast<QPushButton*>(brackets[0])->text(), QStringLiteral("]"));
    EXPECT_EQ(qobject_cast<QPushButton*>(brackets[1])->text(), QStringLiteral("["));
}

TEST_F(SizeDialog, ImageSizeSpinsStepAndPerCentStopsAtOne) {
    CDlg_ImageSize d(&Frame());
    d.W0 = 640;
    d.H0 = 480;
    d.OnInitDialog();
    d.OnSpin(IDC_SIZE_WIDTH_SPIN, 0);  // delta 0 counts up
    // The ratio is still locked: 641 x 480 / 640 = 480.75 is cut to 480, and (641 / 640 + 0.005) x
    // 100 = 100.66 to 100.
    EXPECT_EQ(Fields(d), F("641", "480", "100", "100"));
    d.OnSpin(IDC_SIZE_HEIGHT_SPIN, 1);
    // The height goes from 480 to 479 and now leads: 479 x 640 / 480 = 638.67 is cut to 638,
    // replacing the 641 from the step before.
    EXPECT_EQ(Fields(d), F("638", "479", "100", "100"));
    d.Edit(IDC_SIZE_WIDTH_PCT)->setText(QStringLiteral("1"));
    // A positive delta counts down, but the per cent is already 1 and stays there.
    d.OnSpin(IDC_SIZE_WIDTH_PCT_SPIN, 1);
    EXPECT_EQ(Fields(d), F("6", "5", "1", "1"));  // 6.4 and 4.8 to the nearest pixel
    d.OnSpin(IDC_SIZE_HEIGHT_PCT_SPIN, -1);
    // A negative delta counts up to 2 per cent: 12.8 and 9.6 round to 13 and 10.
    EXPECT_EQ(Fields(d), F("13", "10", "2", "2"));
    // The spin's lower button is a positive delta.
    const std::vector<QWidget*> spin = d.Controls(IDC_SIZE_WIDTH_SPIN);
    ASSERT_EQ(spin.size(), 2u);
    qobject_cast<QPushButton*>(spin[1])->click();
    EXPECT_EQ(d.Edit(IDC_SIZE_WIDTH)->text(), QStringLiteral("12"));
}

TEST_F(SizeDialog, CanvasSizeStartsCentredAndKeepsOneAnchorDown) {
    CDlg_CanvasSize d(&Frame());
    d.W0 = 64;
    d.H0 = 48;
    d.OnInitDialog();
    EXPECT_EQ(d.SizeLabel()->text(), QStringLiteral("(64 x 48)"));
    EXPECT_EQ(Text(d.Edit(IDC_SIZE_WIDTH)), QStringLiteral("64"));
    EXPECT_EQ(Text(d.Edit(IDC_SIZE_HEIGHT)), QStringLiteral("48"));
    const char* arrows[9] = {"↖", "↑", "↗", "←", "↔", "→", "↙", "↓", "↘"};
    for (int i = 0; i < 9; ++i) {
        ASSERT_NE(d.AnchorButton(i), nullptr);
        EXPECT_EQ(d.AnchorButton(i)->text(), Q(arrows[i]));
        // Anchors are numbered row by row from the top left, so 4 is the centre, the starting
        // choice.
        EXPECT_EQ(d.AnchorButton(i)->IsPushed(), i == 4);
    }
    // 8 appears twice in a row to click a button that is already down. A plain toggle would
    // release it and leave no anchor chosen.
    for (int pick : {0, 8, 8, 5}) {
        d.AnchorButton(pick)->click();  // clicking the pressed one leaves it down
        EXPECT_EQ(d.nAnchor, pick);
        for (int i = 0; i < 9; ++i) EXPECT_EQ(d.AnchorButton(i)->IsPushed(), i == pick) << pick << " " << i;
    }
    // Spins never go below the current size; typed values are taken as they are.
    d.OnSpin(IDC_SIZE_WIDTH_SPIN, 1);
    d.OnSpin(IDC_SIZE_HEIGHT_SPIN, 1);
    EXPECT_EQ(Text(d.Edit(IDC_SIZE_WIDTH)), QStringLiteral("64"));
    EXPECT_EQ(Text(d.Edit(IDC_SIZE_HEIGHT)), QStringLiteral("48"));
    d.OnSpin(IDC_SIZE_WIDTH_SPIN, -1);
    EXPECT_EQ(Text(d.Edit(IDC_SIZE_WIDTH)), QStringLiteral("65"));
    d.Edit(IDC_SIZE_WIDTH)->setText(QStringLiteral("10"));
    EXPECT_EQ(Text(d.Edit(IDC_SIZE_WIDTH)), QStringLiteral("10"));
    d.OnSpin(IDC_SIZE_WIDTH_SPIN, -1);
    // One step up from 10 would be 11, still below the original 64, so the spin jumps to 64. The
    // limit applies to the spins and not to typing.
    EXPECT_EQ(Text(d.Edit(IDC_SIZE_WIDTH)), QStringLiteral("64"));
}

TEST_F(SizeDialog, MenuCommandsResizeThroughTheDialogs) {
    // Set to agree with the OK click that the hook makes inside the dialog.
    ui.modalResult = QDialog::Accepted;
    ui.onModal = [](QDialog& dialog) {
        auto* d = qobject_cast<CDlg_ImageSize*>(&dialog);
        // A failed assertion here leaves only the hook and not the test, so the dialog's class is
        // checked again by name after the command.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Edit(IDC_SIZE_WIDTH)->text(), QStringLiteral("64"));
        EXPECT_EQ(d->Edit(IDC_SIZE_HEIGHT)->text(), QStringLiteral("48"));
        // 50 per cent of 64 x 48 gives the 32 x 24 expected below, so the per cent route is
        // carried through to the document.
        d->Edit(IDC_SIZE_WIDTH_PCT)->setText(QStringLiteral("50"));
        d->Button(IDC_IMAGE_SIZE_OK)->click();
        EXPECT_EQ(d->result(), QDialog::Accepted);
    };
    ASSERT_TRUE(Frame().SendCommand(ID_IMAGE_SIZE));
    ASSERT_FALSE(ui.dialogs.empty());
    // The last entry is used because dialogs shown during start-up may be in the list as well.
    EXPECT_EQ(ui.dialogs.back(), QStringLiteral("CDlg_ImageSize"));
    EXPECT_EQ(Frame().Values().m_nReqWidth, 32);
    EXPECT_EQ(Frame().Values().m_nReqHeight, 24);
    // The image-size command sets the anchor value itself, as its dialog offers no such choice;
    // the canvas command below stores the button that was picked.
    EXPECT_EQ(Frame().Values().m_nReqAnchor, 1);
    EXPECT_EQ(CanvasSize(), std::make_pair(32, 24));
    // One resize is one undo step.
    EXPECT_EQ(doc->m_nUndoPos, startPos + 1);

    ui.onModal = [](QDialog& dialog) {
        auto* d = qobject_cast<CDlg_CanvasSize*>(&dialog);
        ASSERT_NE(d, nullptr);
        // The second dialog opens on the size the first command left, not on the size the document
        // was created with.
        EXPECT_EQ(d->SizeLabel()->text(), QStringLiteral("(32 x 24)"));
        d->Edit(IDC_SIZE_WIDTH)->setText(QStringLiteral("40"));
        d->Edit(IDC_SIZE_HEIGHT)->setText(QStringLiteral("30"));
        d->AnchorButton(8)->click();
        d->Button(IDC_CANVAS_SIZE_OK)->click();
    };
    ASSERT_TRUE(Frame().SendCommand(ID_CANVAS_SIZE));
    EXPECT_EQ(ui.dialogs.back(), QStringLiteral("CDlg_CanvasSize"));
    EXPECT_EQ(Frame().Values().m_nReqWidth, 40);
    EXPECT_EQ(Frame().Values().m_nReqHeight, 30);
    EXPECT_EQ(Frame().Values().m_nReqAnchor, 8);
    EXPECT_EQ(CanvasSize(), std::make_pair(40, 30));
    EXPECT_EQ(doc->m_nUndoPos, startPos + 2);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SizeDialog, CancelAndInvalidSizesChangeNothing) {
    // No accepted dialog would store -7, so finding it afterwards shows that cancelling wrote
    // nothing.
    Frame().Values().m_nReqWidth = Frame().Values().m_nReqHeight = Frame().Values().m_nReqAnchor = -7;
    for (int command : {ID_IMAGE_SIZE, ID_CANVAS_SIZE}) {
        ui.modalResult = QDialog::Rejected;
        // Works for both dialogs without knowing their class: it changes the first field it finds
        // and presses the button captioned Cancel in Korean. The 20 would be a valid size, so only
        // the cancel can keep it from being applied.
        ui.onModal = [](QDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            edit->setText(QStringLiteral("20"));
            for (QPushButton* b : dialog.findChildren<QPushButton*>())
                if (b->text() == Q("취소")) b->click();
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        };
        ASSERT_TRUE(Frame().SendCommand(command));
        EXPECT_EQ(CanvasSize(), std::make_pair(64, 48)) << command;
        EXPECT_EQ(Frame().Values().m_nReqWidth, -7) << command;
        EXPECT_EQ(Frame().Values().m_nReqAnchor, -7) << command;
    }
    // Checked after both commands, so neither cancelled dialog has added an undo step.
    EXPECT_EQ(doc->m_nUndoPos, startPos);
    EXPECT_TRUE(ui.boxes.empty());

    // Sizes below one, typed or not a number at all, are refused with a message before anything changes.
    struct Case {
        int command;
        int field;
        const char* typed;
    };
    const Case cases[] = {
        {ID_IMAGE_SIZE, IDC_SIZE_WIDTH, "0"},      {ID_IMAGE_SIZE, IDC_SIZE_HEIGHT, "abc"},
        {ID_IMAGE_SIZE, IDC_SIZE_WIDTH_PCT, "-5"}, {ID_CANVAS_SIZE, IDC_SIZE_WIDTH, "0"},
        {ID_CANVAS_SIZE, IDC_SIZE_HEIGHT, "-3"},   {ID_CANVAS_SIZE, IDC_SIZE_HEIGHT, "x"},
    };
    ui.modalResult = QDialog::Accepted;
    for (const Case& c : cases) {
        // Emptied for each case so that the count below means exactly one message for this input.
        ui.boxes.clear();
        // Refers to the current case, so the hook is good only within this pass; the next pass
        // replaces it.
        ui.onModal = [&c](QDialog& dialog) {
            if (auto* d = qobject_cast<CDlg_ImageSize*>(&dialog)) {
                d->Edit(c.field)->setText(Q(c.typed));
                d->Button(IDC_IMAGE_SIZE_OK)->click();
            } else if (auto* d2 = qobject_cast<CDlg_CanvasSize*>(&dialog)) {
                d2->Edit(c.field)->setText(Q(c.typed));
                d2->Button(IDC_CANVAS_SIZE_OK)->click();
            }
        };
        // The command still counts as handled when the size is refused; the refusal shows in the
        // message box, the unchanged canvas and the unchanged undo position.
        ASSERT_TRUE(Frame().SendCommand(c.command));
        EXPECT_EQ(CanvasSize(), std::make_pair(64, 48)) << c.typed;
        EXPECT_EQ(doc->m_nUndoPos, startPos) << c.typed;
        ASSERT_EQ(ui.boxes.size(), 1u) << c.typed;
        EXPECT_EQ(ui.boxes[0].text, Q("너비와 높이는 1 픽셀 이상이어야 합니다.")) << c.typed;
    }
}
