/*
 * Builds a tabbed tool window from constant control tables and turns its button clicks into
 * commands of the main frame. The constructor creates all three pages at once, and ShowPage then
 * only switches visibility. A click goes through OnButton, which checks the document, the
 * command's enablement and the tool switch before anything runs, then refreshes the pushed and
 * enabled looks. The current tool and the remembered rectangle live in the frame, not here. The
 * frame's toggle at the end creates, shows or hides the single panel held in m_pQuickEdit.
 */
#include "panels/quick_edit_panel.h"

#include <QSignalBlocker>
#include <QTabBar>
#include <algorithm>

#include "document/dorndoc.h"
#include "res/command_ids.h"
#include "shell/dornview.h"
#include "shell/mainfrm.h"
#include "shell/shade_button.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

constexpr int kStatic = IDC_QUICK_EDIT_STATIC;
constexpr int kSide = 27;

constexpr dlg::ShadeFace Icon(int icon) {
    return dlg::ShadeFace{4, 1, 1, 0, RGB(200, 200, 200), icon};
}

// An icon button of 27 x 27 at (x, y).
constexpr ControlRow IconButton(int id, int x, int y, int icon, const char* tip) {
    return ControlRow{id,
                      ControlKind::ShadeButton,
                      x,
                      y,
                      x + kSide,
                      y + kSide,
                      "",
                      tip,
                      dlg::kStyleNone,
                      FontRole::Dialog,
                      Icon(icon)};
}

constexpr ControlRow Label(int l, int t, int r, int b, const char* text) {
    // Labels and group frames all carry the id kStatic, so that id can't pick out a single one of
    // them, and the constructor leaves it unconnected.
    return ControlRow{kStatic, ControlKind::Label, l, t, r, b, text, "", dlg::kStyleNone, FontRole::FrameUi};
}

constexpr ControlRow Group(int l, int t, int w, int h, const char* text = "") {
    // Takes a width and height where Label takes right and bottom edges: Group(20, 125, 100, 90)
    // covers 20..120 by 125..215.
    return ControlRow{kStatic, ControlKind::Frame, l, t, l + w, t + h, text};
}

constexpr ControlRow kAlways[] = {
    Label(50, 10, 110, 30, "되돌리기"),
    Label(180, 10, 250, 30, "다시실행"),
    {ID_EDIT_UNDO, ControlKind::ShadeButton, 100, 5, 120, 23, "", "(Undo) 뒤로 회복", dlg::kStyleNone,
     FontRole::Dialog, Icon(2542)},
    {ID_EDIT_REDO, ControlKind::ShadeButton, 150, 5, 170, 23, "", "(Redo) 앞으로 회복", dlg::kStyleNone,
     FontRole::Dialog, Icon(2541)},
};

constexpr ControlRow kPage0[] = {
    Group(20, 125, 100, 90, "새창에 담기"),
    Group(130, 125, 100, 90, "이미지 회전"),
    Label(30, 85, 90, 105, "영상열기"),
    IconButton(ID_FILE_OPEN, 80, 85, 3438, "영상 오픈"),
    Label(130, 85, 180, 105, "크기조정"),
    IconButton(ID_IMAGE_SIZE, 180, 85, 3403, "이미지크기"),
    Label(30, 145, 80, 165, "영역선택"),
    IconButton(ID_SELECT_RECT, 80, 145, 4122, "사각형 영역을 지정함"),
    Label(30, 175, 80, 195, "옮겨담기"),
    IconButton(ID_EDIT_CROP_TO_NEW, 80, 175, 3423, "복사뒤 새로 만들기"),
    IconButton(ID_CANVAS_ROTATE_90CCW, 140, 145, 3417, ""),
    IconButton(ID_CANVAS_ROTATE_90CW, 170, 145, 3414, ""),
    Label(140, 185, 190, 205, "자유회전"),
    IconButton(ID_LAYER_ROTATE_FREE, 195, 185, 3407, "자유회전"),
    Label(30, 205, 80, 225, "선택해제"),
    {ID_SELECT_CLEAR, ControlKind::ShadeButton, 80, 200, 107, 223, "", "영역선택을 해제함", dlg::kStyleNone,
     FontRole::Dialog, Icon(3312)},
};

constexpr ControlRow kPage1[] = {
    Group(25, 80, 150, 130),
    Label(40, 105, 200, 125, "자동분포       명도·대비"),
    IconButton(ID_ADJUST_AUTO_COLOR, 50, 120, 3383, "자동색분포"),
    IconButton(ID_ADJUST_BRIGHTNESS_CONTRAST, 120, 120, 3386, "명도·대비"),
    Label(40, 160, 250, 180, "RGB 조정      분포조정"),
    IconButton(ID_ADJUST_RGB, 50, 175, 2615, "색조정"),
    IconButton(ID_ADJUST_LEVELS, 120, 175, 3393, "픽셀분포조정"),
    Label(185, 105, 240, 125, "흑백사진"),
    IconButton(ID_IMAGE_GRAYSCALE, 200, 120, 3388, "흑백 사진"),
    Label(190, 160, 230, 180, "물방울"),
    IconButton(ID_TOOL_DROP, 200, 175, 4124, "잡티 및 얼룩 등을 제거 "),
};

// The same number stands in kToolButtons, so this button is also shown pushed while its tool is
// current.
constexpr int kToolText = 1382;

constexpr ControlRow kPage2[] = {
    Group(25, 80, 200, 90),
    Label(30, 95, 80, 115, "글자"),
    IconButton(kToolText, 55, 95, 3425, "글자입력"),
    Label(90, 95, 130, 115, "액자틀"),
    IconButton(ID_INSERT_PHOTO_FRAME, 125, 95, 3428, "사진액자만들기"),
    Label(165, 95, 195, 115, "달력"),
    IconButton(ID_INSERT_CALENDAR, 190, 95, 3426, "달력넣기"),
    Label(40, 140, 200, 160, "글자,달력,이미지 위치조정"),
    IconButton(ID_TOOL_MOVE, 185, 135, 2546, "글자, 달력, 이미지를 이동함"),
    Label(30, 180, 130, 200, "이미지 저장"),
    IconButton(ID_FILE_SAVE_AS, 100, 180, 2577, "이미지 저장"),
};

// The buttons whose command is skipped while their id is the current tool.
constexpr int kGuarded[] = {ID_ADJUST_AUTO_COLOR,  ID_ADJUST_BRIGHTNESS_CONTRAST,
                            ID_ADJUST_RGB,         ID_ADJUST_LEVELS,
                            ID_IMAGE_GRAYSCALE,    ID_IMAGE_SIZE,
                            ID_EDIT_CROP_TO_NEW,   ID_SELECT_CLEAR,
                            ID_INSERT_PHOTO_FRAME, ID_INSERT_CALENDAR,
                            ID_TOOL_MOVE,          ID_TOOL_DROP};
// Of those, the tools whose own command makes them current (and sets them up).
constexpr int kSwitchedByCommand[] = {ID_TOOL_MOVE, ID_TOOL_DROP};
// The view takes the focus before these run.
constexpr int kFocusView[] = {ID_EDIT_CROP_TO_NEW, ID_SELECT_CLEAR, ID_SELECT_RECT};
// Handled by the main window whether or not a document is open.
constexpr int kFrameCommands[] = {ID_EDIT_UNDO, ID_EDIT_REDO, ID_FILE_OPEN, ID_FILE_SAVE_AS};

template <std::size_t N>
bool In(const int (&set)[N], int id) {
    return std::find(std::begin(set), std::end(set), id) != std::end(set);
}

}  // namespace

// The frame is the Qt parent and deletes the panel with itself, which keeps m_frame valid for the
// panel's life; Qt::Tool still makes it a window of its own.
CQuickEditPanel::CQuickEditPanel(CMainFrame& frame) : QWidget(&frame, Qt::Tool), m_frame(frame) {
    setWindowTitle(QString::fromUtf8("포토 간편 편집"));
    resize(kWidth, kHeight);
    const dlg::DialogFonts fonts{&frame.m_fontUI, &frame.m_fontUI2, &frame.m_fontMid};
    m_pTabs = new QTabBar(this);
    m_pTabs->setProperty("quillControlId", IDC_QUICK_EDIT_TAB);
    for (const char* t : {" 크기조정", " 색상보정", " 후처리.저장"}) m_pTabs->addTab(QString::fromUtf8(t));
    m_pTabs->setGeometry(10, 45, kWidth - 20, 26);
    m_pTabs->setFont(frame.m_fontUI);
    m_always = dlg::BuildControls(this, kAlways, fonts);
    m_pages[0] = dlg::BuildControls(this, kPage0, fonts);
    m_pages[1] = dlg::BuildControls(this, kPage1, fonts);
    m_pages[2] = dlg::BuildControls(this, kPage2, fonts);
    for (const dlg::ControlSet* set : {&m_always, &m_pages[0], &m_pages[1], &m_pages[2]})
        for (std::size_t i = 0; i < set->size(); ++i) {
            // The cast gives null for controls of another class, so only the shade buttons are
            // connected.
            auto* b = qobject_cast<CShadeIconButton*>(set->at(i));
            const int id = set->idAt(i);
            // The id is captured by value because the loop variable is gone by the time a click
            // arrives.
            if (b && id != kStatic) connect(b, &QAbstractButton::clicked, this, [this, id] { OnButton(id); });
        }
    connect(m_pTabs, &QTabBar::currentChanged, this, &CQuickEditPanel::ShowPage);
    m_pTabs->setCurrentIndex(0);
    // The tab bar already made index 0 current when its first tab was added, so the call above
    // emits no currentChanged. Without this direct call the controls of pages 1 and 2 would not be
    // hidden.
    ShowPage(0);
    RefreshState();
}

const dlg::ControlSet& CQuickEditPanel::PageControls(int page) const {
    // Any number outside 0..2 gives the shared controls, not just -1.
    return page >= 0 && page < 3 ? m_pages[static_cast<std::size_t>(page)] : m_always;
}

// Searches the shared controls first, then the pages in order, hidden ones included. Null means no
// shade button has the id, and callers here test for it.
CShadeIconButton* CQuickEditPanel::Button(int id) const {
    if (auto* b = m_always.get<CShadeIconButton>(id)) return b;
    for (const dlg::ControlSet& set : m_pages)
        if (auto* b = set.get<CShadeIconButton>(id)) return b;
    return nullptr;
}

void CQuickEditPanel::ShowPage(int page) {
    // QTabBar reports -1 when it has no current tab; that and other numbers out of range leave the
    // shown page as it is.
    if (page < 0 || page > 2) return;
    m_nPage = page;
    for (int p = 0; p < 3; ++p)
        for (std::size_t i = 0; i < m_pages[static_cast<std::size_t>(p)].size(); ++i)
            m_pages[static_cast<std::size_t>(p)].at(i)->setVisible(p == page);
    // After a click on a tab the index already matches. When code calls ShowPage, the tab has to
    // follow, and the blocker keeps currentChanged from calling this method a second time.
    if (m_pTabs->currentIndex() != page) {
        const QSignalBlocker block(m_pTabs);
        m_pTabs->setCurrentIndex(page);
    }
}

void CQuickEditPanel::OnButton(int id) {
    // These return before the document check, so opening a file works with nothing open. They also
    // skip the RefreshState at the end.
    if (In(kFrameCommands, id)) {
        m_frame.SendCommand(id);
        return;
    }
    CDornDoc* doc = m_frame.GetActiveDoc();
    if (!doc) return;
    // A reference into the frame's own values: the tool written below is what RefreshState reads
    // afterwards.
    FrameValues& v = m_frame.Values();
    // The text tool has no command row of its own: the document's handler runs directly.
    const bool runs = id == kToolText || m_frame.Router().Query(id).enabled();
    // Enablement is tested before SelectTool, so a disabled command can't change the current tool.
    if (!runs) return;
    if (In(kGuarded, id)) {
        // With ID_IMAGE_SIZE already current, another click on its button stops here and the
        // command isn't sent again.
        if (v.m_nCurTool == id) return;
        // The switch is asked first: a refusal (a strip that keeps its tools) runs nothing.
        if (!m_frame.SelectTool(id)) return;
        // Set before the command is sent. ID_TOOL_MOVE and ID_TOOL_DROP are left out, so their
        // commands still find the previous tool current.
        if (!In(kSwitchedByCommand, id)) v.m_nCurTool = id;
    }
    if (In(kFocusView, id))
        if (CDornView* view = m_frame.GetActiveImageView()) view->setFocus();
    if (id == kToolText)
        doc->OnTextTool();
    else
        m_frame.SendCommand(id);
    // Comes last so that the buttons show the tool the command left current, which may differ from
    // the one clicked.
    RefreshState();
}

void CQuickEditPanel::ClosePanel() {
    // The panel is only hidden, not destroyed; m_pQuickEdit still holds it, and the next toggle
    // shows the same object with its page unchanged.
    hide();
}

void CQuickEditPanel::RefreshState() {
    const int tool = m_frame.Values().m_nCurTool;
    for (int id : kToolButtons)
        if (CShadeIconButton* b = Button(id)) b->SetPushed(id == tool);
    const bool hasDoc = m_frame.GetActiveDoc() != nullptr;
    // Without a document both are disabled and the router isn't asked.
    for (int id : {ID_EDIT_UNDO, ID_EDIT_REDO})
        if (CShadeIconButton* b = Button(id)) b->setEnabled(hasDoc && m_frame.Router().Query(id).enabled());
}

// Pushes the button of the given id without reading or changing the current tool. An id outside
// kToolButtons releases all of them.
void CQuickEditPanel::ShowToolPressed(int id) {
    for (int tool : kToolButtons)
        if (CShadeIconButton* b = Button(tool)) b->SetPushed(tool == id);
}

void CQuickEditPanel::ResetToolButtons() {
    for (int tool : kToolButtons)
        if (CShadeIconButton* b = Button(tool)) b->SetPushed(false);
}

void CQuickEditPanel::RememberRect() {
    // Moves and resizes made while hidden, such as the placement before the first show, don't
    // overwrite the frame's rectangle.
    if (isVisible()) m_frame.m_rcQuickEdit = geometry();
}

void CQuickEditPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    RememberRect();
}

void CQuickEditPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RememberRect();
}

CQuickEditPanel* CQuickEditPanel::CreateAtStartup(CMainFrame& frame) {
    // An existing panel is returned as it is, even when visible; toggling it would hide or show
    // it.
    if (auto* existing = qobject_cast<CQuickEditPanel*>(frame.m_pQuickEdit.data())) return existing;
    // With no panel yet, the toggle takes its last branch, which creates one without showing it.
    frame.OnToggleQuickEditPanel();
    auto* panel = qobject_cast<CQuickEditPanel*>(frame.m_pQuickEdit.data());
    if (panel) panel->hide();
    return panel;
}

// ---- the frame's toggle --------------------------------------------------------------------------------

void CMainFrame::OnToggleQuickEditPanel() {
    // Three cases: a visible panel is hidden, a hidden one is shown, and a missing one is only
    // created. The call that creates the panel therefore leaves it hidden, and the following call
    // shows it.
    auto* panel = qobject_cast<CQuickEditPanel*>(m_pQuickEdit.data());
    if (panel && panel->isVisible()) {
        m_rcQuickEdit = panel->geometry();
        panel->ClosePanel();
    } else if (panel) {
        // Asked before anything is shown, so a refusal leaves the panel hidden and its rectangle
        // untouched.
        if (!SelectTool(ID_VIEW_QUICK_EDIT)) return;
        // A default QRect is invalid, in which case the panel stays where it is.
        if (m_rcQuickEdit.isValid()) panel->setGeometry(m_rcQuickEdit);
        panel->show();
        panel->raise();
        // RefreshState isn't called by showing alone, so the tool and undo state may have changed
        // while the panel was hidden.
        panel->RefreshState();
    } else {
        // Made hidden under the tool bar at the window's left edge.
        const QRect bar = ToolBarRect();
        // Top plus height is the first row below the bar; QRect::bottom() would be one pixel less.
        m_values.m_nPopupY = bar.top() + bar.height();
        panel = new CQuickEditPanel(*this);
        panel->move(PopupToScreen(10, m_values.m_nPopupY));
        m_pQuickEdit = panel;
        // Recorded by hand because the panel is still hidden and RememberRect ignores the move
        // above.
        m_rcQuickEdit = panel->geometry();
    }
}
