/*
 * Runs the small OK / Cancel strip shown for a free transform. One instance is made hidden at
 * start-up, and ShowAtPopup puts it at the frame's popup row. Both buttons look the document up
 * through ActiveDoc at click time, so the strip holds no document of its own. The current tool,
 * m_nCurTool, tells whether the mode is still on, and -1 there means no tool.
 */
#include "panels/dlg_free_transform.h"

#include <QAbstractButton>
#include <QLabel>

#include "document/dorndoc.h"
#include "panels/option_strip.h"
#include "res/command_ids.h"
#include "shell/mainfrm.h"
#include "shell/shell_host.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

constexpr dlg::ShadeFace kOkFace{4, 1, 8, 0};

constexpr ControlRow kRows[] = {
    {IDC_FREE_TRANSFORM_OK, ControlKind::ShadeButton, 130, 3, 180, 23, "확인", "", dlg::kStyleNone,
     FontRole::Dialog, kOkFace},
    {IDC_FREE_TRANSFORM_CANCEL, ControlKind::ShadeButton, 190, 3, 240, 23, "취소", "", dlg::kStyleNone,
     FontRole::Dialog, kOkFace},
    {IDC_FREE_TRANSFORM_TITLE, ControlKind::Label, 8, 8, 120, 33, "자유변형", "", dlg::kStyleNone,
     FontRole::FrameUi},
};

}  // namespace

CDlg_FreeTransform::CDlg_FreeTransform(CMainFrame* frame, QWidget* parent)
    : QDialog(parent), m_pFrame(frame) {
    strip::MakeStripWindow(*this, parent ? nullptr : frame, false);
    setProperty("quillTemplateId", IDD_FREE_TRANSFORM);
    setFixedSize(kWidth, kHeight);
    dlg::DialogFonts fonts;
    if (m_pFrame) fonts.ui = &m_pFrame->m_fontUI;
    // The buttons exist only after this call, so the connects have to follow it.
    m_controls = dlg::BuildControls(this, kRows, fonts);
    connect(Button(IDC_FREE_TRANSFORM_OK), &QAbstractButton::clicked, this, [this] { OnOk(); });
    connect(Button(IDC_FREE_TRANSFORM_CANCEL), &QAbstractButton::clicked, this, [this] { OnCancel(); });
}

CDlg_FreeTransform* CDlg_FreeTransform::CreateAtStartup(CMainFrame& frame) {
    auto* strip = new CDlg_FreeTransform(&frame);
    strip->hide();
    frame.m_pDlgFreeTransform = strip;
    return strip;
}

// A set m_activeDoc has the last word: when it returns null, the frame is not asked.
CDornDoc* CDlg_FreeTransform::ActiveDoc() const {
    if (m_activeDoc) return m_activeDoc();
    return m_pFrame ? m_pFrame->GetActiveDoc() : nullptr;
}

void CDlg_FreeTransform::ShowAtPopup() {
    // The quad is in canvas points at zoom 1: the document is put there whenever the strip shows (at
    // start-up there is no document to set).
    if (CDornDoc* doc = ActiveDoc(); doc && doc->m_fZoom != 1.0f) doc->OnZoom100();
    const int popupY = m_pFrame ? m_pFrame->m_values.m_nPopupY : 0;
    strip::PlaceAt(*this, m_pFrame, 0, popupY - 10);
    show();
}

void CDlg_FreeTransform::SetTitle(const QString& title) {
    if (auto* label = m_controls.get<QLabel>(IDC_FREE_TRANSFORM_TITLE)) label->setText(title);
}

QString CDlg_FreeTransform::Title() const {
    auto* label = m_controls.get<QLabel>(IDC_FREE_TRANSFORM_TITLE);
    return label ? label->text() : QString();
}

// Without a document there is nothing to commit, so only the tool is cleared and the strip hidden.
void CDlg_FreeTransform::OnOk() {
    CDornDoc* doc = ActiveDoc();
    if (!doc) {
        if (m_pFrame) m_pFrame->m_values.m_nCurTool = -1;
        hide();
        return;
    }
    // The tool has to be read after this call, since the outcome shows only in m_nCurTool.
    doc->CommitFreeTransform();
    // A refused commit keeps the mode, and the strip with it.
    if (!CDornDoc::IsFreeTransformTool(doc->Frame().m_nCurTool)) hide();
}

void CDlg_FreeTransform::OnCancel() {
    if (CDornDoc* doc = ActiveDoc()) {
        // The cancel runs before m_nCurTool is overwritten with -1.
        doc->CancelFreeTransform();
        doc->Frame().m_nCurTool = -1;
    } else if (m_pFrame) {
        m_pFrame->m_values.m_nCurTool = -1;
        if (m_pFrame->DocHost()) m_pFrame->DocHost()->ResetToolButtons();
    }
    hide();
}

// Null for an id that is not a button, such as the title label.
QAbstractButton* CDlg_FreeTransform::Button(int id) const {
    return qobject_cast<QAbstractButton*>(m_controls.control(id));
}
