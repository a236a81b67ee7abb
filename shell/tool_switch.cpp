#include "shell/tool_switch.h"

#include <QLayout>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <array>

#include "document/dorndoc.h"
#include "shell/dornview.h"
#include "shell/mainfrm.h"
#include "shell/shade_button.h"
#include "shell/strip_host.h"
#include "shell/tool_bar.h"

namespace {

constexpr ToolIconRow kToolIcons[] = {
    {1342, 2543, 4122}, {1343, 2544, 4133}, {1344, 2545, 4131}, {1345, 2567, 4132}, {1347, 2558, 2559},
    {1352, 2556, 4123}, {1354, 2554, 4124}, {1355, 2551, 4125}, {1356, 2562, 4128}, {1382, 2550, 3425},
    {1415, 2573, 3407}, {1420, 2564, 4126}, {1570, 2546, 3439}, {2097, 2547, 4130}, {3339, 3481, 3492},
    {3392, 3433, 3428}, {4251, 3389, 4137}, {1509, 4151, 0},
};

// Their buttons are held down instead of changing icon.
constexpr std::array<int, 3> kPushedTools = {1353, 1421, 2058};

template <std::size_t N>
bool In(const std::array<int, N>& set, int id) {
    return std::find(set.begin(), set.end(), id) != set.end();
}

constexpr std::array<int, 8> kPathStripTools = {1345, 1420, 1421, 5615, 5616, 5620, 5621, 5622};
constexpr std::array<int, 7> kPathTools = {1420, 1421, 5615, 5616, 5620, 5621, 5622};
constexpr std::array<int, 3> kFreeTransformTools = {4250, 4251, 4252};
constexpr std::array<int, 12> kKeptPressed = {1342, 1343, 1344, 1345, 1347, 1352,
                                              1354, 1355, 1356, 1382, 1570, 2097};

bool Visible(const QPointer<QWidget>& w) {
    return w && w->isVisible();
}

ToolButtonStrip* StripOf(const QPointer<QWidget>& w) {
    return Visible(w) ? dynamic_cast<ToolButtonStrip*>(w.data()) : nullptr;
}

}  // namespace

std::span<const ToolIconRow> ToolIconTable() {
    return kToolIcons;
}

bool KeepsPressedIcon(int tool) {
    return In(kKeptPressed, tool);
}

bool PathStripAllows(int id) {
    return In(kPathStripTools, id);
}

bool FreeTransformStripAllows(int id) {
    return In(kFreeTransformTools, id);
}

bool CMainFrame::SelectTool(int id) {
    if (Visible(m_pDlgAnchorLine) && !PathStripAllows(id)) return false;
    if (Visible(m_pDlgFreeTransform) && !FreeTransformStripAllows(id)) return false;
    if (id == 1500) return true;
    ResetToolButtons(id);
    ShowToolPressed(id);
    // The strips show the tool on their own buttons (the stretch strip's rectangle, the path tools,
    // the quick-edit panel's buttons).
    for (QPointer<QWidget>* strip : {&m_pDlgFaceTrans, &m_pDlgAnchorLine, &m_pQuickEdit})
        if (ToolButtonStrip* s = StripOf(*strip)) s->ShowToolPressed(id);
    PressStripToolButton(*this, id);
    if (Visible(m_pDlgFreeTransform)) m_pDlgFreeTransform->hide();
    if (CDornView* view = GetActiveImageView()) view->setFocus();
    return true;
}

void CMainFrame::ShowToolPressed(int id) {
    if (!m_pToolBar) return;
    if (In(kPushedTools, id)) {
        if (CShadeIconButton* b = m_pToolBar->Button(id)) b->SetPushed(true);
        return;
    }
    for (const ToolIconRow& row : kToolIcons)
        if (row.tool == id && row.pressedIcon != 0)
            if (CShadeIconButton* b = m_pToolBar->Button(id)) {
                if (b->IconId() != row.pressedIcon)
                    b->AssignIcons(row.pressedIcon, CShadeIconButton::kIconCentre);
            }
}

void CMainFrame::ShowCurrentToolPressed() {
    if (KeepsPressedIcon(m_values.m_nCurTool)) ShowToolPressed(m_values.m_nCurTool);
}

void CMainFrame::ResetToolButtons(int id) {
    if (id == -1) id = m_values.m_nCurTool;
    ResetStripsForTool(*this, id);
    if (!In(kPathTools, id) && Visible(m_pDlgAnchorLine)) m_pDlgAnchorLine->hide();
    if (Visible(m_pDlgGradient)) m_pDlgGradient->hide();
    // A free transform or rotation preview is cancelled: the layer goes back to its committed state.
    for (QPointer<QWidget>* strip : {&m_pDlgFreeTransform, &m_pDlgRotateAngle}) {
        if (!Visible(*strip)) continue;
        if (CDornDoc* doc = GetActiveDoc()) doc->RestoreCommittedSnapshot(true, doc->m_nCurLayer);
        (*strip)->hide();
    }
    if (m_pToolBar) {
        for (const ToolIconRow& row : kToolIcons)
            if (CShadeIconButton* b = m_pToolBar->Button(row.tool)) {
                if (b->IconId() != row.normalIcon)
                    b->AssignIcons(row.normalIcon, CShadeIconButton::kIconCentre);
                b->repaint();
            }
        // The buttons shown pushed for a tool are released too.
        for (int tool : kPushedTools)
            if (CShadeIconButton* b = m_pToolBar->Button(tool)) b->SetPushed(false);
    }
    for (QPointer<QWidget>* strip : {&m_pDlgFaceTrans, &m_pDlgAnchorLine, &m_pDlgMicroTools, &m_pQuickEdit})
        if (ToolButtonStrip* s = StripOf(*strip)) s->ResetToolButtons();
}

// ---- the tool bar in the frame ---------------------------------------------------------------------------

bool CMainFrame::BuildToolBar() {
    if (m_pToolBar) return true;
    m_pToolBarDock = new QToolBar(this);
    m_pToolBarDock->setObjectName(QStringLiteral("ToolBarDock"));
    // Docked at the top only.
    m_pToolBarDock->setMovable(false);
    m_pToolBarDock->setFloatable(false);
    m_pToolBarDock->setAllowedAreas(Qt::TopToolBarArea);
    m_pToolBarDock->toggleViewAction()->setEnabled(false);
    m_pToolBarDock->setContextMenuPolicy(Qt::PreventContextMenu);
    m_pToolBar = new CToolDialogBar(*this, m_pToolBarDock);
    m_pToolBarDock->addWidget(m_pToolBar);
    addToolBar(Qt::TopToolBarArea, m_pToolBarDock);
    const bool built = m_pToolBar->Build();
    if (layout()) layout()->activate();
    return built;
}

void CMainFrame::FillFilterCombo() {
    if (m_pToolBar) m_pToolBar->FillFilterCombo();
}

QRect CMainFrame::ToolBarRect() const {
    if (!m_pToolBarDock) return {};
    if (isVisible()) return m_pToolBarDock->geometry();
    // Before the window is first shown its layout has not placed the bar yet: the bar sits under the
    // menu bar at its preferred height.
    int top = 0;
    if (menuBar() && !menuBar()->isHidden()) {
        const int forWidth = menuBar()->heightForWidth(width());
        top = forWidth > 0 ? forWidth : menuBar()->sizeHint().height();
    }
    return QRect(0, top, width(), m_pToolBarDock->sizeHint().height());
}

QPoint CMainFrame::PopupToScreen(int x, int y) const {
    return mapToGlobal(QPoint(x, y));
}
