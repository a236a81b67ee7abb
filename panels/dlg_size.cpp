/*
 * Asks for a new image or canvas size in two modal dialogs built from control tables, and keeps
 * their number fields in step while the user types or clicks the arrows. In the image-size dialog
 * each field has a rule that reads the boxes, derives the other values from W0, H0 and the ratio
 * lock, and writes them back with signals blocked, so one change runs one rule. RunSizeDialog sets
 * W0 and H0 first, then calls OnInitDialog and runs the dialog. OK leaves the numbers in the
 * frame's FrameValues, while the caller gets only the result code.
 */
#include "panels/dlg_size.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <climits>
#include <cmath>

#include "document/dorndoc.h"
#include "panels/dlg_filter_params.h"
#include "shell/mainfrm.h"
#include "shell/shade_button.h"
#include "shell/ui_services.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

// Both dialogs open at this x and at the frame's m_nPopupY, in the coordinates that PopupToScreen
// converts.
constexpr int kDialogX = 452;
constexpr int kImageSizeWidth = 290, kImageSizeHeight = 145;
constexpr int kCanvasSizeWidth = 280, kCanvasSizeHeight = 135;

// The ratio buttons' hard-bump face and the anchors' face colour.
constexpr dlg::ShadeFace kRatioFace{7, 1, 1, 0};
constexpr dlg::ShadeFace kAnchorFace{4, 1, 1, 0, RGB(150, 230, 150)};

// Group boxes first, so they lie behind the rows.
constexpr ControlRow kImageSizeRows[] = {
    {IDC_SIZE_STATIC, ControlKind::Frame, 31, 50, 151, 102},
    {IDC_SIZE_STATIC, ControlKind::Frame, 153, 50, 254, 102},
    {IDC_IMAGE_SIZE_OK, ControlKind::ShadeButton, 60, 5, 130, 25, "확인"},
    {IDC_IMAGE_SIZE_CANCEL, ControlKind::ShadeButton, 150, 5, 220, 25, "취소"},
    {IDC_IMAGE_SIZE_RATIO, ControlKind::ShadeButton, 257, 66, 272, 87, "]", "", dlg::kStyleNone,
     FontRole::Dialog, kRatioFace},
    {IDC_IMAGE_SIZE_RATIO, ControlKind::ShadeButton, 13, 66, 28, 87, "[", "", dlg::kStyleNone,
     FontRole::Dialog, kRatioFace},
    {IDC_IMAGE_SIZE_RATIO_LABEL, ControlKind::Label, 75, 113, 260, 127, "너비,높이 동일 비율로 조정", "",
     dlg::kStyleNone, FontRole::FrameUi},
    {IDC_SIZE_STATIC, ControlKind::Label, 80, 33, 260, 47, "']' 클릭 : 동일 비율 해제", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_SIZE_STATIC, ControlKind::Label, 34, 57, 62, 71, "너비"},
    {IDC_SIZE_WIDTH, ControlKind::Edit, 62, 54, 106, 74, "", "", dlg::kTabStop},
    {IDC_SIZE_WIDTH_SPIN, ControlKind::Button, 106, 54, 118, 64, "▲"},
    {IDC_SIZE_WIDTH_SPIN, ControlKind::Button, 106, 64, 118, 74, "▼"},
    {IDC_SIZE_STATIC, ControlKind::Label, 121, 57, 150, 71, "픽셀"},
    {IDC_SIZE_STATIC, ControlKind::Label, 34, 81, 62, 95, "높이"},
    {IDC_SIZE_HEIGHT, ControlKind::Edit, 62, 78, 106, 98, "", "", dlg::kTabStop},
    {IDC_SIZE_HEIGHT_SPIN, ControlKind::Button, 106, 78, 118, 88, "▲"},
    {IDC_SIZE_HEIGHT_SPIN, ControlKind::Button, 106, 88, 118, 98, "▼"},
    {IDC_SIZE_STATIC, ControlKind::Label, 121, 81, 150, 95, "픽셀"},
    {IDC_SIZE_WIDTH_PCT, ControlKind::Edit, 156, 54, 196, 74, "", "", dlg::kTabStop},
    {IDC_SIZE_WIDTH_PCT_SPIN, ControlKind::Button, 196, 54, 208, 64, "▲"},
    {IDC_SIZE_WIDTH_PCT_SPIN, ControlKind::Button, 196, 64, 208, 74, "▼"},
    {IDC_SIZE_STATIC, ControlKind::Label, 210, 57, 253, 71, "퍼센트"},
    {IDC_SIZE_HEIGHT_PCT, ControlKind::Edit, 156, 78, 196, 98, "", "", dlg::kTabStop},
    {IDC_SIZE_HEIGHT_PCT_SPIN, ControlKind::Button, 196, 78, 208, 88, "▲"},
    {IDC_SIZE_HEIGHT_PCT_SPIN, ControlKind::Button, 196, 88, 208, 98, "▼"},
    {IDC_SIZE_STATIC, ControlKind::Label, 210, 81, 253, 95, "퍼센트"},
};

// The two texts the label switches between once a bracket has been clicked; until then it shows
// the text from its row in the table.
constexpr const char* kRatioLockedAgain = "너비,높이 같은비율로 조정";
constexpr const char* kRatioFree = "서로다른 비율로 조정";

// The width, height and spin ids are the same as in the image-size table. They do not clash,
// because each dialog looks them up in its own m_controls. The nine anchors must keep consecutive
// ids in row order, since AnchorButton adds the index to the first id.
constexpr ControlRow kCanvasSizeRows[] = {
    {IDC_SIZE_STATIC, ControlKind::Frame, 5, 50, 160, 112},
    {IDC_SIZE_STATIC, ControlKind::Frame, 165, 28, 272, 116},
    {IDC_CANVAS_SIZE_OK, ControlKind::ShadeButton, 140, 5, 190, 25, "확인"},
    {IDC_CANVAS_SIZE_CANCEL, ControlKind::ShadeButton, 200, 5, 250, 25, "취소"},
    {IDC_SIZE_STATIC, ControlKind::Label, 10, 10, 100, 25, "현재크기"},
    {IDC_CANVAS_CURRENT_SIZE, ControlKind::Label, 10, 30, 100, 45, "", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_SIZE_STATIC, ControlKind::Label, 170, 30, 260, 45, "확장방향"},
    {IDC_SIZE_STATIC, ControlKind::Label, 10, 59, 40, 73, "너비"},
    {IDC_SIZE_WIDTH, ControlKind::Edit, 40, 56, 100, 76, "", "", dlg::kTabStop},
    {IDC_SIZE_WIDTH_SPIN, ControlKind::Button, 100, 56, 112, 66, "▲"},
    {IDC_SIZE_WIDTH_SPIN, ControlKind::Button, 100, 66, 112, 76, "▼"},
    {IDC_SIZE_STATIC, ControlKind::Label, 116, 59, 155, 73, "픽셀"},
    {IDC_SIZE_STATIC, ControlKind::Label, 10, 87, 40, 101, "높이"},
    {IDC_SIZE_HEIGHT, ControlKind::Edit, 40, 84, 100, 104, "", "", dlg::kTabStop},
    {IDC_SIZE_HEIGHT_SPIN, ControlKind::Button, 100, 84, 112, 94, "▲"},
    {IDC_SIZE_HEIGHT_SPIN, ControlKind::Button, 100, 94, 112, 104, "▼"},
    {IDC_SIZE_STATIC, ControlKind::Label, 116, 87, 155, 101, "픽셀"},
    {IDC_CANVAS_ANCHOR_FIRST + 0, ControlKind::ShadeButton, 170, 48, 193, 68, "↖", "", dlg::kStyleNone,
     FontRole::Dialog, kAnchorFace},
    {IDC_CANVAS_ANCHOR_FIRST + 1, ControlKind::ShadeButton, 195, 48, 218, 68, "↑", "", dlg::kStyleNone,
     FontRole::Dialog, kAnchorFace},
    {IDC_CANVAS_ANCHOR_FIRST + 2, ControlKind::ShadeButton, 220, 48, 243, 68, "↗", "", dlg::kStyleNone,
     FontRole::Dialog, kAnchorFace},
    {IDC_CANVAS_ANCHOR_FIRST + 3, ControlKind::ShadeButton, 170, 70, 193, 90, "←", "", dlg::kStyleNone,
     FontRole::Dialog, kAnchorFace},
    {IDC_CANVAS_ANCHOR_FIRST + 4, ControlKind::ShadeButton, 195, 70, 218, 90, "↔", "", dlg::kStyleNone,
     FontRole::Dialog, kAnchorFace},
    {IDC_CANVAS_ANCHOR_FIRST + 5, ControlKind::ShadeButton, 220, 70, 243, 90, "→", "", dlg::kStyleNone,
     FontRole::Dialog, kAnchorFace},
    {IDC_CANVAS_ANCHOR_FIRST + 6, ControlKind::ShadeButton, 170, 92, 193, 112, "↙", "", dlg::kStyleNone,
     FontRole::Dialog, kAnchorFace},
    {IDC_CANVAS_ANCHOR_FIRST + 7, ControlKind::ShadeButton, 195, 92, 218, 112, "↓", "", dlg::kStyleNone,
     FontRole::Dialog, kAnchorFace},
    {IDC_CANVAS_ANCHOR_FIRST + 8, ControlKind::ShadeButton, 220, 92, 243, 112, "↘", "", dlg::kStyleNone,
     FontRole::Dialog, kAnchorFace},
};

// A size or per cent computed in floating point, truncated and kept inside int so that huge typed
// values cannot overflow.
int TruncToInt(double v) {
    // NaN is the one value unequal to itself. It has to be caught here, because clamp would pass
    // it on and converting it to int is undefined.
    if (!(v == v)) return 0;
    return static_cast<int>(
        std::clamp(std::trunc(v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// a * b / c in 64-bit arithmetic (multiply first, truncate), kept inside int; 0 when c is 0.
int MulDivTrunc(int a, int b, int c) {
    // A starting size of 0 would otherwise divide by zero. For a 800 x 600 image and a new width
    // of 401, 600 * 401 / 800 is 300.75 and gives 300.
    if (c == 0) return 0;
    const long long v = static_cast<long long>(a) * b / c;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Whole per cent, rounded by adding half a per cent before truncating: 2 of 3 is 0.6667 + 0.005 =
// 0.6717, which gives 67. That rounds to nearest only for values of 0 or more. A whole of 0 gives
// 0.
int PercentOf(int value, int whole) {
    if (whole == 0) return 0;
    return TruncToInt((static_cast<double>(value) / whole + 0.005) * 100);
}

// pct per cent of `whole` as the nearest whole pixel (halves away from zero), in integer arithmetic:
// pct x 0.01 x whole in floating point lands just under many whole values (29 % of 100 is 28.999...).
int PercentSize(int pct, int whole) {
    const long long v = static_cast<long long>(pct) * whole;
    // Division truncates towards zero, so a negative value is negated, rounded and negated back.
    // 29 % of 100 is (2900 + 50) / 100 = 29; 50 % of 5 is (250 + 50) / 100 = 3, and of -5 it is
    // -3.
    const long long r = v >= 0 ? (v + 50) / 100 : -((-v + 50) / 100);
    return static_cast<int>(std::clamp<long long>(r, INT_MIN, INT_MAX));
}

dlg::DialogFonts FontsOf(CMainFrame* frame) {
    // Without a frame the controls get a default DialogFonts. The initialiser below follows the
    // member order of that struct.
    if (!frame) return {};
    return dlg::DialogFonts{&frame->m_fontUI, &frame->m_fontUI2, &frame->m_fontMid};
}

void PlaceAt(QDialog& dialog, CMainFrame* frame, int w, int h) {
    const int y = frame ? frame->Values().m_nPopupY : 0;
    dialog.setFixedSize(w, h);
    // Without a frame the position is used as it is, at y 0.
    dialog.move(frame ? frame->PopupToScreen(kDialogX, y) : QPoint(kDialogX, y));
}

}  // namespace

// ---- image size ---------------------------------------------------------------------------------------

CDlg_ImageSize::CDlg_ImageSize(CMainFrame* frame, QWidget* parent) : QDialog(parent), m_pFrame(frame) {}

QLineEdit* CDlg_ImageSize::Edit(int id) const {
    return m_controls.get<QLineEdit>(id);
}

QPushButton* CDlg_ImageSize::Button(int id) const {
    return m_controls.get<QPushButton>(id);
}

QLabel* CDlg_ImageSize::RatioLabel() const {
    return m_controls.get<QLabel>(IDC_IMAGE_SIZE_RATIO_LABEL);
}

// Signals are blocked so that writing a box does not fire its textChanged rule. Otherwise the
// width rule would set the height, whose rule would set the width again, and truncation could
// change the number being typed. Code that wants the rule to run after a write has to call it, as
// OnSpin does.
void CDlg_ImageSize::WriteInt(int id, int value) {
    if (QLineEdit* e = Edit(id)) {
        const QSignalBlocker block(e);
        e->setText(QString::number(value));
    }
}

// Takes the number at the start of the text; a control that does not exist reads as 0.
int CDlg_ImageSize::ReadInt(int id) const {
    const QLineEdit* e = Edit(id);
    return e ? ParseLeadingInt(e->text()) : 0;
}

void CDlg_ImageSize::OnInitDialog() {
    // Controls that already exist mean the dialog is set up, so a second call does nothing and the
    // signals stay connected once.
    if (m_controls.size() != 0) return;
    m_controls = dlg::BuildControls(this, kImageSizeRows, FontsOf(m_pFrame));
    PlaceAt(*this, m_pFrame, kImageSizeWidth, kImageSizeHeight);
    // Two bracket buttons share this id, so both are fetched and wired to the same handler. With
    // autoDefault off, Enter in an edit does not press a bracket and toggle the lock.
    for (QWidget* w : m_controls.controls(IDC_IMAGE_SIZE_RATIO)) {
        auto* b = qobject_cast<QPushButton*>(w);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, &CDlg_ImageSize::OnRatioButton);
    }
    connect(Button(IDC_IMAGE_SIZE_OK), &QPushButton::clicked, this, &CDlg_ImageSize::OnOK);
    connect(Button(IDC_IMAGE_SIZE_CANCEL), &QPushButton::clicked, this, &QDialog::reject);
    connect(Edit(IDC_SIZE_WIDTH), &QLineEdit::textChanged, this, &CDlg_ImageSize::OnWidthChanged);
    connect(Edit(IDC_SIZE_HEIGHT), &QLineEdit::textChanged, this, &CDlg_ImageSize::OnHeightChanged);
    connect(Edit(IDC_SIZE_WIDTH_PCT), &QLineEdit::textChanged, this, &CDlg_ImageSize::OnWidthPercentChanged);
    connect(Edit(IDC_SIZE_HEIGHT_PCT), &QLineEdit::textChanged, this,
            &CDlg_ImageSize::OnHeightPercentChanged);
    // The up and down arrows of a spin share one id; ConnectSpin passes on a delta, and the
    // captured id tells OnSpin which field to change.
    for (int spin :
         {IDC_SIZE_WIDTH_SPIN, IDC_SIZE_HEIGHT_SPIN, IDC_SIZE_WIDTH_PCT_SPIN, IDC_SIZE_HEIGHT_PCT_SPIN})
        dlg::ConnectSpin(m_controls, spin, this, [this, spin](int delta) { OnSpin(spin, delta); });
    Reset();
}

// Uses W0 and H0 as they are now, so they must be set before OnInitDialog. The writes fire no
// rules, which is why the members are set here as well.
void CDlg_ImageSize::Reset() {
    newW = W0;
    newH = H0;
    pctW = pctH = 100;
    WriteInt(IDC_SIZE_WIDTH, W0);
    WriteInt(IDC_SIZE_HEIGHT, H0);
    WriteInt(IDC_SIZE_WIDTH_PCT, 100);
    WriteInt(IDC_SIZE_HEIGHT_PCT, 100);
}

// With 800 x 600 locked, typing 400 gives a height of 600 * 400 / 800 = 300 and 50 % for both.
// With the lock off the height stays and gets its own per cent. The width box itself is not
// rewritten, so the text being typed and its cursor are left alone.
void CDlg_ImageSize::OnWidthChanged() {
    newW = ReadInt(IDC_SIZE_WIDTH);
    newH = ReadInt(IDC_SIZE_HEIGHT);
    if (bLockRatio) newH = MulDivTrunc(H0, newW, W0);
    pctW = PercentOf(newW, W0);
    // Under the lock the per cent is copied, not measured from the truncated height: 1000 x 3 at
    // width 500 has height 1, which would show 33 % beside 50 %.
    pctH = bLockRatio ? pctW : PercentOf(newH, H0);
    WriteInt(IDC_SIZE_HEIGHT, newH);
    WriteInt(IDC_SIZE_WIDTH_PCT, pctW);
    WriteInt(IDC_SIZE_HEIGHT_PCT, pctH);
}

// Mirror of OnWidthChanged: with 800 x 600 locked, a height of 450 gives a width of 450 * 800 /
// 600 = 600. Both per cents then come from that width, here 75.
void CDlg_ImageSize::OnHeightChanged() {
    newW = ReadInt(IDC_SIZE_WIDTH);
    newH = ReadInt(IDC_SIZE_HEIGHT);
    if (bLockRatio) newW = MulDivTrunc(newH, W0, H0);
    pctW = PercentOf(newW, W0);
    pctH = bLockRatio ? pctW : PercentOf(newH, H0);
    WriteInt(IDC_SIZE_WIDTH, newW);
    WriteInt(IDC_SIZE_WIDTH_PCT, pctW);
    WriteInt(IDC_SIZE_HEIGHT_PCT, pctH);
}

// Here the per cents lead and the pixels follow, each side computed from its own starting size: 33
// % of 800 x 600 gives 264 x 198. The per cents are not recalculated from the rounded pixels, so
// the typed value stays as entered.
void CDlg_ImageSize::OnWidthPercentChanged() {
    pctW = ReadInt(IDC_SIZE_WIDTH_PCT);
    pctH = ReadInt(IDC_SIZE_HEIGHT_PCT);
    if (bLockRatio) {
        pctH = pctW;
        WriteInt(IDC_SIZE_HEIGHT_PCT, pctH);
    }
    newW = PercentSize(pctW, W0);
    newH = PercentSize(pctH, H0);
    WriteInt(IDC_SIZE_WIDTH, newW);
    WriteInt(IDC_SIZE_HEIGHT, newH);
}

// Same as OnWidthPercentChanged, except that under the lock the height's per cent is the one
// copied to the other side.
void CDlg_ImageSize::OnHeightPercentChanged() {
    pctW = ReadInt(IDC_SIZE_WIDTH_PCT);
    pctH = ReadInt(IDC_SIZE_HEIGHT_PCT);
    if (bLockRatio) {
        pctW = pctH;
        WriteInt(IDC_SIZE_WIDTH_PCT, pctW);
    }
    newW = PercentSize(pctW, W0);
    newH = PercentSize(pctH, H0);
    WriteInt(IDC_SIZE_WIDTH, newW);
    WriteInt(IDC_SIZE_HEIGHT, newH);
}

// Maps the spin to its edit box and to the rule that typing in that box would run; an unknown id
// changes nothing.
void CDlg_ImageSize::OnSpin(int spinId, int delta) {
    int edit = 0;
    bool percent = false;
    void (CDlg_ImageSize::*rule)() = nullptr;
    switch (spinId) {
        case IDC_SIZE_WIDTH_SPIN:
            edit = IDC_SIZE_WIDTH, rule = &CDlg_ImageSize::OnWidthChanged;
            break;
        case IDC_SIZE_HEIGHT_SPIN:
            edit = IDC_SIZE_HEIGHT, rule = &CDlg_ImageSize::OnHeightChanged;
            break;
        case IDC_SIZE_WIDTH_PCT_SPIN:
            edit = IDC_SIZE_WIDTH_PCT, rule = &CDlg_ImageSize::OnWidthPercentChanged, percent = true;
            break;
        case IDC_SIZE_HEIGHT_PCT_SPIN:
            edit = IDC_SIZE_HEIGHT_PCT, rule = &CDlg_ImageSize::OnHeightPercentChanged, percent = true;
            break;
        default:
            return;
    }
    // Widened to 64 bits so that a step up from INT_MAX or down from INT_MIN is clamped and does
    // not overflow.
    const long long v = static_cast<long long>(ReadInt(edit)) + (delta <= 0 ? 1 : -1);
    int next = static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    // The arrows stop at 1 %: a step down from 1 gives 0, which is raised to 1 again.
    if (percent) next = std::max(next, 1);
    WriteInt(edit, next);
    (this->*rule)();
}

void CDlg_ImageSize::OnRatioButton() {
    // Both directions of the toggle start again from W0 x H0 at 100 %. Sizes entered with free
    // sides would otherwise stay in the boxes after locking, out of proportion.
    Reset();
    const std::vector<QWidget*> brackets = m_controls.controls(IDC_IMAGE_SIZE_RATIO);
    if (bLockRatio) {
        for (QWidget* w : brackets) qobject_cast<QPushButton*>(w)->setText(QString());
        if (QLabel* l = RatioLabel()) l->setText(QString::fromUtf8(kRatioFree));
        bLockRatio = 0;
    } else {
        // The list follows the table, where the right-hand "]" comes before the left-hand "[".
        // Reordering those rows would swap the two signs.
        if (brackets.size() == 2) {
            qobject_cast<QPushButton*>(brackets[0])->setText(QStringLiteral("]"));
            qobject_cast<QPushButton*>(brackets[1])->setText(QStringLiteral("["));
        }
        if (QLabel* l = RatioLabel()) l->setText(QString::fromUtf8(kRatioLockedAgain));
        bLockRatio = 1;
    }
}

void CDlg_ImageSize::OnOK() {
    // The boxes are read again here, so the request holds what they show. Cancel goes straight to
    // reject and leaves the request fields as they were.
    if (m_pFrame) {
        FrameValues& v = m_pFrame->Values();
        v.m_nReqWidth = ReadInt(IDC_SIZE_WIDTH);
        v.m_nReqHeight = ReadInt(IDC_SIZE_HEIGHT);
        // This dialog has no anchor choice and writes the fixed value 1, replacing any anchor an
        // earlier canvas request left.
        v.m_nReqAnchor = 1;
    }
    accept();
}

// ---- canvas size --------------------------------------------------------------------------------------

CDlg_CanvasSize::CDlg_CanvasSize(CMainFrame* frame, QWidget* parent) : QDialog(parent), m_pFrame(frame) {}

QLineEdit* CDlg_CanvasSize::Edit(int id) const {
    return m_controls.get<QLineEdit>(id);
}

QPushButton* CDlg_CanvasSize::Button(int id) const {
    return m_controls.get<QPushButton>(id);
}

CShadeIconButton* CDlg_CanvasSize::AnchorButton(int index) const {
    return m_controls.get<CShadeIconButton>(IDC_CANVAS_ANCHOR_FIRST + index);
}

QLabel* CDlg_CanvasSize::SizeLabel() const {
    return m_controls.get<QLabel>(IDC_CANVAS_CURRENT_SIZE);
}

void CDlg_CanvasSize::WriteInt(int id, int value) {
    if (QLineEdit* e = Edit(id)) {
        const QSignalBlocker block(e);
        e->setText(QString::number(value));
    }
}

int CDlg_CanvasSize::ReadInt(int id) const {
    const QLineEdit* e = Edit(id);
    return e ? ParseLeadingInt(e->text()) : 0;
}

void CDlg_CanvasSize::OnInitDialog() {
    if (m_controls.size() != 0) return;
    m_controls = dlg::BuildControls(this, kCanvasSizeRows, FontsOf(m_pFrame));
    PlaceAt(*this, m_pFrame, kCanvasSizeWidth, kCanvasSizeHeight);
    connect(Button(IDC_CANVAS_SIZE_OK), &QPushButton::clicked, this, &CDlg_CanvasSize::OnOK);
    connect(Button(IDC_CANVAS_SIZE_CANCEL), &QPushButton::clicked, this, &QDialog::reject);
    // Only the width has a typing handler. A typed height reaches newH when the width changes, an
    // arrow is clicked or OK reads the boxes.
    connect(Edit(IDC_SIZE_WIDTH), &QLineEdit::textChanged, this, &CDlg_CanvasSize::OnWidthChanged);
    for (int spin : {IDC_SIZE_WIDTH_SPIN, IDC_SIZE_HEIGHT_SPIN})
        dlg::ConnectSpin(m_controls, spin, this, [this, spin](int delta) { OnSpin(spin, delta); });
    for (int i = 0; i < 9; ++i) {
        CShadeIconButton* b = AnchorButton(i);
        // Keeps Enter in an edit from pressing an anchor button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { OnAnchor(i); });
    }
    // Starts at the centre anchor, replacing any value set before this call.
    nAnchor = 4;
    ShowAnchor();
    if (QLabel* l = SizeLabel()) l->setText(QStringLiteral("(%1 x %2)").arg(W0).arg(H0));
    newW = W0;
    newH = H0;
    WriteInt(IDC_SIZE_WIDTH, W0);
    WriteInt(IDC_SIZE_HEIGHT, H0);
}

// Only the chosen anchor's button stays down, whatever was clicked last.
void CDlg_CanvasSize::ShowAnchor() {
    for (int i = 0; i < 9; ++i) {
        if (CShadeIconButton* b = AnchorButton(i)) b->SetPushed(i == nAnchor);
    }
}

void CDlg_CanvasSize::OnWidthChanged() {
    newW = ReadInt(IDC_SIZE_WIDTH);
    newH = ReadInt(IDC_SIZE_HEIGHT);
    // Writes the parsed number back, so any other text after the height's digits disappears. The
    // width box is left as typed.
    WriteInt(IDC_SIZE_HEIGHT, newH);
}

// The arrows have the current size as their floor. With W0 = 800, a step down from 800 gives 799
// and returns to 800, and either arrow on a typed 500 jumps to 800. Typing is not held to this
// floor.
void CDlg_CanvasSize::OnSpin(int spinId, int delta) {
    int edit = 0, floor = 0;
    if (spinId == IDC_SIZE_WIDTH_SPIN) {
        edit = IDC_SIZE_WIDTH, floor = W0;
    } else if (spinId == IDC_SIZE_HEIGHT_SPIN) {
        edit = IDC_SIZE_HEIGHT, floor = H0;
    } else {
        return;
    }
    const long long v = static_cast<long long>(ReadInt(edit)) + (delta <= 0 ? 1 : -1);
    const int next = static_cast<int>(std::clamp<long long>(v, floor, INT_MAX));
    WriteInt(edit, next);
    // WriteInt fires no signal, so OnWidthChanged does not run and both members are refreshed
    // here.
    newW = ReadInt(IDC_SIZE_WIDTH);
    newH = ReadInt(IDC_SIZE_HEIGHT);
    WriteInt(IDC_SIZE_WIDTH, newW);
    WriteInt(IDC_SIZE_HEIGHT, newH);
}

void CDlg_CanvasSize::OnAnchor(int index) {
    // nAnchor stays within 0 to 8, so ShowAnchor always finds one button to keep down.
    if (index < 0 || index > 8) return;
    nAnchor = index;
    ShowAnchor();
}

void CDlg_CanvasSize::OnOK() {
    // Picks up a height typed since the last width change or arrow click, which newH does not hold
    // yet.
    newW = ReadInt(IDC_SIZE_WIDTH);
    newH = ReadInt(IDC_SIZE_HEIGHT);
    if (m_pFrame) {
        FrameValues& v = m_pFrame->Values();
        v.m_nReqWidth = newW;
        v.m_nReqHeight = newH;
        v.m_nReqAnchor = nAnchor;
    }
    accept();
}

// ---- entry point --------------------------------------------------------------------------------------

int RunSizeDialog(CMainFrame& frame, CDornDoc& doc, DocumentDialogRequest& request) {
    (void)doc;
    // A request for any other dialog shows nothing and ends as kIdCancel.
    int result = QDialog::Rejected;
    if (request.dialog == kDlgImageSize) {
        CDlg_ImageSize dlg(&frame, &frame);
        dlg.W0 = request.width;
        dlg.H0 = request.height;
        // Must follow the two assignments above, because it fills the boxes from W0 and H0. The
        // frame is passed twice to the constructor: as the target of the request fields and as the
        // parent widget.
        dlg.OnInitDialog();
        result = frame.Ui().RunModal(dlg);
    } else if (request.dialog == kDlgCanvasSize) {
        CDlg_CanvasSize dlg(&frame, &frame);
        dlg.W0 = request.width;
        dlg.H0 = request.height;
        dlg.OnInitDialog();
        result = frame.Ui().RunModal(dlg);
    }
    return result == QDialog::Accepted ? kIdOk : kIdCancel;
}
