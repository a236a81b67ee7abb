// The builder's check box, radio, spin pair, group box, icon button, colour button and slider rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

#include "panels/dialog_builder.h"
#include "res/icons.h"
#include "shell/colour_button.h"
#include "shell/shade_button.h"
#include "shell/tool_bar.h"

namespace {

using dlg::ControlKind;

// Builds one table of control rows into real widgets and checks their type, place and behaviour.
// The four numbers after the kind are left, top, right and bottom, so {10, 60, 42, 92} becomes a
// 32 by 32 widget at (10, 60). Both tests build this same table under a bare host widget and look
// the results up by the row's id, which is why the ids need not follow the row order.
constexpr dlg::ControlRow kRows[] = {
    {7, ControlKind::GroupBox, 0, 0, 200, 100, "묶음"},
    {1, ControlKind::Check, 10, 10, 90, 30, "확인란"},
    {2, ControlKind::Radio, 10, 35, 90, 55, "하나"},
    {3, ControlKind::Radio, 100, 35, 190, 55, "둘"},
    {4, ControlKind::SpinPair, 150, 60, 165, 80},
    {5, ControlKind::ShadeIconButton, 10, 60, 42, 92, "", "사진틀 0 선택", dlg::kStyleNone,
     dlg::FontRole::Dialog, dlg::ShadeFace{dlg::kShadeStyle, 1, 1, 0, RGB(200, 200, 200), IDI_FRAME_STYLE1}},
    {6, ControlKind::HoverColorButton, 50, 60, 80, 80, "", "색", dlg::kStyleNone, dlg::FontRole::Dialog,
     dlg::ShadeFace{0, 0, 0, 0, RGB(10, 200, 30)}},
    {8, ControlKind::Label, 100, 10, 190, 30, "오른쪽", "", dlg::kRightAligned},
    {9, ControlKind::Slider, 10, 100, 110, 115},
};

}  // namespace

TEST(DialogBuilderRows, EachKindBecomesItsWidgetAtItsPlace) {
    // The host is the parent of the built widgets, so it has to live as long as the set is used.
    auto host = std::make_unique<QWidget>();
    const dlg::ControlSet set = dlg::BuildControls(host.get(), kRows);
    EXPECT_EQ(set.get<QGroupBox>(7)->title(), QString::fromUtf8("묶음"));
    EXPECT_EQ(set.get<QGroupBox>(7)->focusPolicy(), Qt::NoFocus);
    EXPECT_NE(set.get<QCheckBox>(1), nullptr);
    // Radios are kept exclusive by the dialog's code, never by Qt.
    auto* one = set.get<QRadioButton>(2);
    auto* two = set.get<QRadioButton>(3);
    ASSERT_TRUE(one && two);
    EXPECT_FALSE(one->autoExclusive());
    one->setChecked(true);
    two->setChecked(true);
    // With Qt's automatic exclusion, checking the second radio would have cleared this one, as
    // both share a parent.
    EXPECT_TRUE(one->isChecked());
    // The spin pair: two buttons in the rectangle's halves, upper first.
    const std::vector<QWidget*> spin = set.controls(4);
    // One row gives two widgets under the same id, so controls() is used to get them both.
    ASSERT_EQ(spin.size(), 2u);
    // The rectangle is 15 wide and 20 high. Each half is 10 high, and the lower one starts at 60 +
    // 10 = 70.
    EXPECT_EQ(spin[0]->geometry(), QRect(150, 60, 15, 10));
    EXPECT_EQ(spin[1]->geometry(), QRect(150, 70, 15, 10));
    // The button carries its row's id as a property, so it can be traced back to the pair.
    EXPECT_EQ(spin[0]->property("quillControlId").toInt(), 4);
    auto* icon = set.get<CShadeIconButton>(5);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->geometry(), QRect(10, 60, 32, 32));
    EXPECT_EQ(icon->IconId(), IDI_FRAME_STYLE1);
    EXPECT_FALSE(LoadIconResource(IDI_FRAME_STYLE4).isNull());
    auto* swatch = set.get<CHoverColorButton>(6);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->m_crFace, RGB(10, 200, 30));
    EXPECT_TRUE(set.get<QLabel>(8)->alignment() & Qt::AlignRight);
    // Sliders report the end of every mouse action, a page click included.
    EXPECT_NE(qobject_cast<ReleaseSlider*>(set.control(9)), nullptr);
}

TEST(DialogBuilderRows, SpinButtonsNotifyTheUpDownDeltas) {
    auto host = std::make_unique<QWidget>();
    const dlg::ControlSet set = dlg::BuildControls(host.get(), kRows);
    std::vector<int> deltas;
    // The callback writes to deltas by reference, so deltas must exist whenever a button is
    // clicked.
    dlg::ConnectSpin(set, 4, host.get(), [&](int d) { deltas.push_back(d); });
    const std::vector<QWidget*> spin = set.controls(4);
    qobject_cast<QPushButton*>(spin[0])->click();
    qobject_cast<QPushButton*>(spin[1])->click();
    qobject_cast<QPushButton*>(spin[1])->click();
    // The upper button gives -1 and the lower one +1. One click above and two below also show that
    // each click notifies once, in order.
    EXPECT_EQ(deltas, (std::vector<int>{-1, 1, 1}));
    for (QWidget* w : spin) {
        // A step button that took the focus would pull it out of the field being edited.
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
        // An auto-default button can be pressed by Enter in a dialog, which would step the value
        // by accident.
        EXPECT_FALSE(qobject_cast<QPushButton*>(w)->autoDefault());
    }
}
