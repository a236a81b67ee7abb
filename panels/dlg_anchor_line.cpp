/*
 * Runs a small fixed-size strip of path buttons that passes its clicks on to the active document.
 * The buttons are built once from a table, and each click reaches OnCommand with its row's id. The
 * document is looked up anew for each command, so the strip keeps no pointer that could go stale
 * when the user switches documents. Clicks do not change the icons here; SetToolPressed and
 * ReleaseToolButtons do that when called.
 */
#include "panels/dlg_anchor_line.h"

#include <QAbstractButton>

#include "document/dorndoc.h"
#include "panels/option_strip.h"
#include "res/command_ids.h"
#include "res/strip_icons.h"
#include "shell/mainfrm.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;

// Rectangles are in pixels, the default unit of BuildControls. The first four rows have no text
// because they show icons.
constexpr ControlRow kRows[] = {
    {ID_PATH_MAKE, ControlKind::ShadeButton, 1, 0, 29, 27, "", "경로 만들기"},
    {ID_PATH_MOVE_ANCHOR, ControlKind::ShadeButton, 30, 0, 58, 27, "", "안내점 수정"},
    {ID_PATH_ADD_ANCHOR, ControlKind::ShadeButton, 60, 0, 88, 27, "", "안내점 추가"},
    {ID_PATH_REMOVE_ANCHOR, ControlKind::ShadeButton, 90, 0, 118, 27, "", "안내점 제거"},
    {ID_PATH_TO_SELECTION, ControlKind::ShadeButton, 160, 0, 195, 25, "선택", "영역선택"},
    {ID_PATH_STROKE, ControlKind::ShadeButton, 200, 0, 235, 25, "선분", "선긋기"},
    {ID_PATH_SETTINGS, ControlKind::ShadeButton, 250, 0, 285, 25, "닫기", "닫기"},
};

// The four tool buttons with their normal and pressed icons.
struct ToolIcons {
    int id, normal, pressed;
};
constexpr ToolIcons kToolIcons[] = {
    {ID_PATH_MAKE, IDI_PATH_MAKE_AL, IDI_PATH_MAKE_PRESSED},
    {ID_PATH_MOVE_ANCHOR, IDI_PATH_MOVE_ANCHOR_AL, IDI_PATH_MOVE_ANCHOR_PRESSED},
    {ID_PATH_ADD_ANCHOR, IDI_PATH_ADD_ANCHOR_AL, IDI_PATH_ADD_ANCHOR_PRESSED},
    {ID_PATH_REMOVE_ANCHOR, IDI_PATH_REMOVE_ANCHOR_AL, IDI_PATH_REMOVE_ANCHOR_PRESSED},
};

}  // namespace

CDlg_AnchorLine::CDlg_AnchorLine(CMainFrame* frame, QWidget* parent) : QDialog(parent), m_pFrame(frame) {
    // The frame is passed on only when there is no parent widget.
    strip::MakeStripWindow(*this, parent ? nullptr : frame, false);
    setProperty("quillTemplateId", strip::IDD_TOOL_STRIP);
    m_activeDoc = [this] { return m_pFrame ? m_pFrame->GetActiveDoc() : nullptr; };
    OnInitDialog();
}

// The strip is created hidden and registered in the frame, so later code reaches it through
// m_pDlgAnchorLine.
CDlg_AnchorLine* CDlg_AnchorLine::CreateAtStartup(CMainFrame& frame) {
    auto* strip = new CDlg_AnchorLine(&frame);
    strip->hide();
    frame.m_pDlgAnchorLine = strip;
    return strip;
}

CDornDoc* CDlg_AnchorLine::Doc() const {
    return m_activeDoc ? m_activeDoc() : nullptr;
}

void CDlg_AnchorLine::OnInitDialog() {
    // A second run would build another set of buttons on top of the first.
    if (m_bInitDone) return;
    m_bInitDone = true;
    setFixedSize(kWidth, kHeight);
    m_controls = dlg::BuildControls(this, kRows);
    for (const ToolIcons& t : kToolIcons) {
        QWidget* b = m_controls.control(t.id);
        // Replaces the default style 4 that BuildControls has just applied, so this must come
        // after it; the three text buttons keep the default.
        strip::SetShadeStyle(b, 0);
        strip::SetButtonIcon(b, t.normal);
    }
    for (const ControlRow& row : kRows)
        if (auto* b = qobject_cast<QAbstractButton*>(m_controls.control(row.id)))
            connect(b, &QAbstractButton::clicked, this, [this, id = row.id] { OnCommand(id); });
}

void CDlg_AnchorLine::ShowAtPopup() {
    // The strip goes 10 pixels above the popup position: a value of 100 gives 90. Without a frame
    // the base is 0, giving -10.
    const int popupY = m_pFrame ? m_pFrame->m_values.m_nPopupY : 0;
    strip::PlaceAt(*this, m_pFrame, kX, popupY - 10);
    show();
}

void CDlg_AnchorLine::OnCommand(int id) {
    CDornDoc* doc = Doc();
    // Handled before the document check so that the strip can be closed with no document open. In
    // that case the current tool is reset to -1 and the strip hidden here; otherwise both are left
    // to the document.
    if (id == ID_PATH_SETTINGS) {
        // "닫기" closes whichever path tool is current.
        if (doc) {
            doc->CloseGuidePathStrip();
        } else {
            if (m_pFrame) m_pFrame->m_values.m_nCurTool = -1;
            hide();
        }
        return;
    }
    if (!doc) return;
    switch (id) {
        case ID_PATH_MAKE:
            doc->OnGuidePathTool();
            break;
        case ID_PATH_MOVE_ANCHOR:
            doc->OnGuidePointMoveTool();
            break;
        case ID_PATH_ADD_ANCHOR:
            doc->OnGuidePointAddTool();
            break;
        case ID_PATH_REMOVE_ANCHOR:
            doc->OnGuidePointRemoveTool();
            break;
        case ID_GUIDE_POINT_TOOL4:
            doc->OnGuidePointTool4();
            break;
        case ID_PATH_TO_SELECTION:
            // The path is cleared only after a successful conversion, so on refusal it stays and
            // the strip remains open for another try.
            if (doc->GuidePathToSelection()) {
                doc->ClearGuidePath();
                hide();
            }
            break;
        case ID_PATH_STROKE:
            // A refused stroke keeps the path and the strip, as a refused conversion does.
            if (doc->StrokeGuidePath()) {
                doc->RefreshView();
                doc->ClearGuidePath();
                hide();
            }
            break;
        default:
            break;
    }
}

// Null when no control has the id or the control is not a button.
QAbstractButton* CDlg_AnchorLine::Button(int id) const {
    return qobject_cast<QAbstractButton*>(m_controls.control(id));
}

// Changes only the matching button and leaves the others as they are, so call ReleaseToolButtons
// first if just one should look pressed. An id outside the icon table has no effect.
void CDlg_AnchorLine::SetToolPressed(int id) {
    for (const ToolIcons& t : kToolIcons)
        if (t.id == id) strip::SetButtonIcon(m_controls.control(t.id), t.pressed);
}

// Puts all four tool buttons back to their normal icons, whichever was pressed, so the caller need
// not remember the last tool.
void CDlg_AnchorLine::ReleaseToolButtons() {
    for (const ToolIcons& t : kToolIcons) strip::SetButtonIcon(m_controls.control(t.id), t.normal);
}
