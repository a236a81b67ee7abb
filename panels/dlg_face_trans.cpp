/*
 * Builds a fixed strip of controls from a table and turns its clicks into calls on the active
 * document. The document's own selection rectangle carries the area: selecting starts the
 * rectangle selection there, and applying reads the rectangle, clears it and passes a centre point
 * to the warp. bApplied links the steps: a successful apply sets it, and Finish turns it into one
 * undo entry. Because the strip also switches tools itself, m_bOwnSwitch marks those switches so
 * that ShowToolPressed does not take them for the user leaving.
 */
#include "panels/dlg_face_trans.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/dorndoc.h"
#include "panels/option_strip.h"
#include "res/command_ids.h"
#include "shell/mainfrm.h"
#include "shell/shade_button.h"
#include "shell/shell_host.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

// kIconSelect and kIconSelectPressed are two looks of one button; ShowToolPressed and
// ResetToolButtons swap them.
constexpr int kIconSelect = 2543, kIconSelectPressed = 4122, kIconApply = 3481, kIconStart = 4149,
              kIconHelp = 2570;

constexpr dlg::ShadeFace Icon(int id) {
    return dlg::ShadeFace{1, 0, 0, 0, RGB(dlg::kShadeFaceRed, dlg::kShadeFaceGreen, dlg::kShadeFaceBlue), id};
}

// The numbers after the kind are left, top, right and bottom, so the strength box is 40 wide and
// 18 high. Labels share the ids -1 and 5000 and cannot be told apart by id; the code below looks
// up only ids that occur once.
constexpr ControlRow kRows[] = {
    {-1, ControlKind::Label, 10, 15, 50, 30, "조정값", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_FACE_STRENGTH, ControlKind::Edit, 55, 13, 95, 31},
    {IDC_FACE_STRENGTH_UP, ControlKind::Button, 97, 13, 110, 22, "▲"},
    {IDC_FACE_STRENGTH_DOWN, ControlKind::Button, 97, 22, 110, 31, "▼"},
    {IDC_FACE_OK, ControlKind::ShadeButton, 175, 13, 215, 33, "확인"},
    {IDC_FACE_STRETCH, ControlKind::Check, 10, 45, 80, 60, "늘리기", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_FACE_SQUEEZE, ControlKind::Check, 80, 45, 150, 60, "쭈구리기", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_FACE_HELP, ControlKind::ShadeButton, 200, 49, 222, 69, "", "도움말", dlg::kStyleNone,
     FontRole::Dialog, Icon(kIconHelp)},
    {-1, ControlKind::Label, 10, 70, 50, 85, "조정2", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_FACE_SECOND, ControlKind::Edit, 55, 68, 95, 86},
    {IDC_FACE_SECOND_UP, ControlKind::Button, 97, 68, 110, 77, "▲"},
    {IDC_FACE_SECOND_DOWN, ControlKind::Button, 97, 77, 110, 86, "▼"},
    {5000, ControlKind::Label, 100, 95, 200, 110, "선택  →  변환 ", "", dlg::kStyleNone, FontRole::FrameUi},
    {5000, ControlKind::Label, 10, 90, 120, 105, "눈(코)부분", "", dlg::kStyleNone, FontRole::FrameUi},
    {5000, ControlKind::Label, 10, 105, 120, 120, "사각선택후", "", dlg::kStyleNone, FontRole::FrameUi},
    {5000, ControlKind::Label, 10, 120, 120, 135, "변환 버튼", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_FACE_SELECT, ControlKind::ShadeButton, 100, 110, 127, 134, "", "사각형 영역을 지정함",
     dlg::kStyleNone, FontRole::Dialog, Icon(kIconSelect)},
    {IDC_FACE_APPLY, ControlKind::ShadeButton, 150, 110, 177, 134, "", "", dlg::kStyleNone, FontRole::Dialog,
     Icon(kIconApply)},
    {IDC_FACE_START_IMAGE, ControlKind::ShadeButton, 200, 110, 227, 134, "", "시작 영상", dlg::kStyleNone,
     FontRole::Dialog, Icon(kIconStart)},
    {-1, ControlKind::Label, 10, 150, 250, 165, "현재 레이어 확인필요 [레이어.작업내역 창]", "",
     dlg::kStyleNone, FontRole::FrameUi},
};

void SetText(QLineEdit* e, const QString& text) {
    if (!e) return;
    const QSignalBlocker block(e);
    e->setText(text);
}

// setChecked does not emit clicked, and the blocker keeps toggled quiet too, so OnMode can set
// both checks without being called again.
void SetOn(QAbstractButton* b, bool on) {
    if (!b) return;
    const QSignalBlocker block(b);
    b->setChecked(on);
}

}  // namespace

CDlg_FaceTrans::CDlg_FaceTrans(CMainFrame* frame, FrameValues* values, QWidget* parent)
    : QDialog(parent), m_pFrame(frame), m_pValues(values) {
    // Falls back from the caller's values to the frame's, then to the strip's own, so m_pValues is
    // not null from here on. OnMode and Finish use it without a check.
    if (!m_pValues) m_pValues = frame ? &frame->m_values : &m_ownValues;
    strip::MakeStripWindow(*this, parent ? nullptr : frame, false);
    setProperty("quillTemplateId", IDD_FACE_TRANS);
    setFixedSize(kWidth, kHeight);
    dlg::DialogFonts fonts;
    if (m_pFrame) fonts.ui = &m_pFrame->m_fontUI;
    // Must come before the connects, which find their buttons through m_controls.
    m_controls = dlg::BuildControls(this, kRows, fonts);
    SetText(Edit(IDC_FACE_STRENGTH), QStringLiteral("1.0"));
    SetText(Edit(IDC_FACE_SECOND), QStringLiteral("1.0"));
    connect(Button(IDC_FACE_OK), &QAbstractButton::clicked, this, [this] { OnOk(); });
    connect(Button(IDC_FACE_SELECT), &QAbstractButton::clicked, this, [this] { OnSelectArea(); });
    connect(Button(IDC_FACE_APPLY), &QAbstractButton::clicked, this, [this] { OnApply(); });
    connect(Button(IDC_FACE_START_IMAGE), &QAbstractButton::clicked, this, [this] { OnStartImage(); });
    connect(Button(IDC_FACE_HELP), &QAbstractButton::clicked, this, [this] { OnHelp(); });
    // Clicking a check that is already on turns it off first. OnMode then sets both checks from
    // the mode, so one of the two stays on.
    connect(Button(IDC_FACE_STRETCH), &QAbstractButton::clicked, this, [this] { OnMode(0); });
    connect(Button(IDC_FACE_SQUEEZE), &QAbstractButton::clicked, this, [this] { OnMode(1); });
    connect(Button(IDC_FACE_STRENGTH_UP), &QAbstractButton::clicked, this, [this] { OnValueSpin(0, true); });
    connect(Button(IDC_FACE_STRENGTH_DOWN), &QAbstractButton::clicked, this,
            [this] { OnValueSpin(0, false); });
    connect(Button(IDC_FACE_SECOND_UP), &QAbstractButton::clicked, this, [this] { OnValueSpin(1, true); });
    connect(Button(IDC_FACE_SECOND_DOWN), &QAbstractButton::clicked, this, [this] { OnValueSpin(1, false); });
    // A stored mode other than 1 becomes 0 and is written back that way.
    OnMode(m_pValues->m_nFaceTransMode == 1 ? 1 : 0);
}

CDlg_FaceTrans* CDlg_FaceTrans::CreateAtStartup(CMainFrame& frame) {
    auto* strip = new CDlg_FaceTrans(&frame);
    strip->hide();
    frame.m_pDlgFaceTrans = strip;
    return strip;
}

void CDlg_FaceTrans::ShowAtPopup() {
    // Cleared before the strip appears, so an apply from an earlier showing cannot end up in this
    // one's undo entry.
    bApplied = 0;
    const int popupY = m_pFrame ? m_pFrame->m_values.m_nPopupY : 0;
    strip::PlaceAt(*this, m_pFrame, 0, popupY);
    show();
    if (QAbstractButton* b = Button(IDC_FACE_SELECT)) b->setFocus();
}

CDornDoc* CDlg_FaceTrans::ActiveDoc() const {
    // A function set in m_activeDoc decides alone, even when it returns null. Handlers ask again
    // on each click and keep no document pointer between clicks.
    if (m_activeDoc) return m_activeDoc();
    return m_pFrame ? m_pFrame->GetActiveDoc() : nullptr;
}

double CDlg_FaceTrans::TextAsNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QString CDlg_FaceTrans::SpinStep(const QString& text, bool up) {
    // "9.95" stepped up is 10.05, held at 10 and shown as "10.0"; "0.0" stepped down stays "0.0".
    // Rounding to one decimal at each step keeps binary fractions from adding up over many clicks.
    double v = TextAsNumber(text) + (up ? 0.1 : -0.1);
    if (v >= 10.0) v = 10.0;
    if (v <= 0.0) v = 0.0;
    return QString::number(v, 'f', 1);
}

bool CDlg_FaceTrans::SwitchTool(CDornDoc* doc, int id) {
    // If SelectTool reports back through ShowToolPressed before it returns, the flag keeps that
    // report from finishing the strip.
    m_bOwnSwitch = true;
    const bool ok = doc ? doc->Host().SelectTool(id) : (m_pFrame && m_pFrame->SelectTool(id));
    m_bOwnSwitch = false;
    return ok;
}

void CDlg_FaceTrans::OnSelectArea() {
    CDornDoc* doc = ActiveDoc();
    if (!doc) return;
    int layer = doc->FindImageLayer();
    // The image layer is preferred, then the last visible one. When both lookups give a negative
    // index the current layer stays selected.
    if (layer < 0) layer = doc->LastVisibleLayer();
    if (layer >= 0) doc->SelectLayer(layer);
    m_bOwnSwitch = true;
    doc->OnSelectRect();
    m_bOwnSwitch = false;
    if (auto* b = qobject_cast<CShadeIconButton*>(Button(IDC_FACE_SELECT)))
        b->AssignIcons(kIconSelectPressed, CShadeIconButton::kIconCentre);
}

void CDlg_FaceTrans::OnApply() {
    CDornDoc* doc = ActiveDoc();
    if (!doc) return;
    const std::int32_t* r = doc->m_rcSelection;
    // No rectangle drawn (or one already used: the deselect below resets it to -1).
    const bool drawn = r[0] >= 0 && r[1] >= 0 && r[2] >= 0 && r[3] >= 0;
    nAreaWidth = drawn ? std::abs(r[0] - r[2]) : 0;
    nAreaHeight = drawn ? std::abs(r[1] - r[3]) : 0;
    // Halving the size from the smaller edge works for a drag in any direction: corners (40,30)
    // and (10,90) give size 30 by 60 and centre (25,60). All of this is computed before OnDeselect
    // because r points into the document's own array.
    const int cx = std::min(r[0], r[2]) + nAreaWidth / 2, cy = std::min(r[1], r[3]) + nAreaHeight / 2;
    m_bOwnSwitch = true;
    doc->OnDeselect();
    m_bOwnSwitch = false;
    SwitchTool(doc, IDC_FACE_APPLY);
    // A side under 2 pixels counts as no area. The warp is still called, with -1 in place of cx,
    // and its result decides whether anything is committed.
    const bool usable = drawn && nAreaWidth >= 2 && nAreaHeight >= 2;
    if (doc->ApplyFaceWarp(usable ? cx : -1, cy)) {
        doc->StoreCommittedSnapshot(doc->m_nCurLayer);
        bApplied = 1;
    }
}

void CDlg_FaceTrans::OnStartImage() {
    CDornDoc* doc = ActiveDoc();
    SwitchTool(doc, IDC_FACE_START_IMAGE);
    if (!doc) return;
    // Restore first, then commit: the other way round would commit the warped layer. With bApplied
    // cleared, Finish has nothing to record.
    doc->RestorePreviewSnapshot(true, doc->m_nCurLayer);
    doc->StoreCommittedSnapshot(doc->m_nCurLayer);
    bApplied = 0;
}

void CDlg_FaceTrans::OnMode(int mode) {
    // The mode lives in the shared values; the two checks only mirror it.
    m_pValues->m_nFaceTransMode = mode;
    SetOn(Button(IDC_FACE_STRETCH), mode == 0);
    SetOn(Button(IDC_FACE_SQUEEZE), mode == 1);
}

void CDlg_FaceTrans::OnValueSpin(int box, bool up) {
    QLineEdit* e = Edit(box == 0 ? IDC_FACE_STRENGTH : IDC_FACE_SECOND);
    if (e) SetText(e, SpinStep(e->text(), up));
}

void CDlg_FaceTrans::Finish(bool endTool) {
    CDornDoc* doc = ActiveDoc();
    // endTool is false when the user has already picked another tool. Resetting m_nCurTool and the
    // buttons then would undo that choice.
    if (endTool) {
        m_pValues->m_nCurTool = -1;
        if (doc)
            doc->Host().ResetToolButtons();
        else if (m_pFrame && m_pFrame->DocHost())
            m_pFrame->DocHost()->ResetToolButtons();
    }
    // However many applies were made, one entry is pushed, and the flag is cleared only
    // afterwards.
    if (bApplied && doc) doc->PushUndo("늘리고쭈구리기", kUndoPixels, -1);
    bApplied = 0;
    hide();
}

void CDlg_FaceTrans::OnOk() {
    Finish(true);
}

void CDlg_FaceTrans::OnHelp() {
    if (m_pFrame) m_pFrame->SendCommand(ID_HELP_WEBSITE);
}

void CDlg_FaceTrans::ShowToolPressed(int id) {
    if (id == IDC_FACE_SELECT)
        if (auto* b = qobject_cast<CShadeIconButton*>(Button(IDC_FACE_SELECT)))
            b->AssignIcons(kIconSelectPressed, CShadeIconButton::kIconCentre);
    // Another tool after an apply: the deforms are recorded now, not left outside the history.
    const bool own = m_bOwnSwitch || id == IDC_FACE_SELECT || id == ID_STRETCH_SQUEEZE ||
                     id == IDC_FACE_APPLY || id == IDC_FACE_START_IMAGE;
    // Without an apply the strip stays open when another tool is chosen.
    if (bApplied && isVisible() && !own) Finish(false);
}

void CDlg_FaceTrans::ResetToolButtons() {
    if (auto* b = qobject_cast<CShadeIconButton*>(Button(IDC_FACE_SELECT)))
        b->AssignIcons(kIconSelect, CShadeIconButton::kIconCentre);
}

QString CDlg_FaceTrans::StrengthText() const {
    QLineEdit* e = Edit(IDC_FACE_STRENGTH);
    // The text is returned as it stands. Only SpinStep limits the number to 0..10, so readers must
    // handle other input.
    return e ? e->text() : QString();
}

QString CDlg_FaceTrans::SecondText() const {
    QLineEdit* e = Edit(IDC_FACE_SECOND);
    return e ? e->text() : QString();
}

QLineEdit* CDlg_FaceTrans::Edit(int id) const {
    return m_controls.get<QLineEdit>(id);
}

QAbstractButton* CDlg_FaceTrans::Button(int id) const {
    // Casting to the common base lets one lookup serve push buttons, icon buttons and checks.
    return qobject_cast<QAbstractButton*>(m_controls.control(id));
}
