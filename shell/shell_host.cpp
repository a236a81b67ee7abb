/*
 * Passes requests made for a document on to the main frame and the windows it holds: the active
 * view, the strips, the tool bar and the layer panel. Requests about a view go through ViewOf and
 * do nothing unless that document is in the active image view; UpdateAllViews instead reaches the
 * views listed by the document template. Strips and panel are looked up anew at each call and cast
 * to their real type, so a missing one gives a default result or drops the request, except that
 * SetStripTitle creates its strip. The state changed here itself is the wait cursor depth, which
 * needs paired Begin and End calls.
 */
#include "shell/shell_host.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QMdiArea>
#include <QSignalBlocker>
#include <QStatusBar>

#include "document/dorndoc.h"
#include "panels/dlg_face_trans.h"
#include "panels/dlg_filter_params.h"
#include "panels/dlg_free_transform.h"
#include "panels/dlg_rotate_angle.h"
#include "panels/dlg_simpixel.h"
#include "panels/layer_history_panel.h"
#include "shell/childfrm.h"
#include "shell/dialog_dispatch.h"
#include "shell/doc_template.h"
#include "shell/dornview.h"
#include "shell/mainfrm.h"
#include "shell/strip_host.h"
#include "shell/tool_bar.h"
#include "shell/ui_services.h"

namespace {

// Returns null when the active image view shows another document, even if `doc` has a view open in
// the background, so callers must test the result.
CDornView* ViewOf(CMainFrame* frame, const CDornDoc& doc) {
    CDornView* active = frame->GetActiveImageView();
    if (active && active->GetDocument() == &doc) return active;
    return nullptr;
}

}  // namespace

// Compares the frame's active document by address and does not look at the view, so it is a
// separate question from HasActiveView.
bool ShellDocumentHost::IsActiveDocument(const CDornDoc& doc) {
    return m_pFrame->GetActiveDoc() == &doc;
}

bool ShellDocumentHost::HasActiveView(const CDornDoc& doc) {
    return ViewOf(m_pFrame, doc) != nullptr;
}

void ShellDocumentHost::InvalidateView(const CDornDoc& doc, bool) {
    if (CDornView* v = ViewOf(m_pFrame, doc)) {
        // The view learns of the layer change before the repaint is queued. The update goes to the
        // viewport because a scroll area paints its contents there; updating the view widget
        // itself would not redraw them.
        v->LayersMayHaveChanged();
        v->viewport()->update();
    }
}

void ShellDocumentHost::InvalidateViewCanvasRect(const CDornDoc& doc, const RectI& canvasRect, bool) {
    if (CDornView* v = ViewOf(m_pFrame, doc)) v->InvalidateCanvasRect(canvasRect);
}

void ShellDocumentHost::UpdateAllViews(const CDornDoc& doc, int hint) {
    // Background views are notified too, unlike the requests that go through ViewOf.
    for (CDornView* v : m_pFrame->DocTemplate().ViewsOf(&doc)) v->OnUpdate(hint);
}

bool ShellDocumentHost::GetFrameRect(const CDornDoc& doc, RectI& rect) {
    CDornView* v = ViewOf(m_pFrame, doc);
    // The frame is the view's parent widget. On false, `rect` keeps the caller's values.
    if (!v || !v->parentWidget()) return false;
    const QRect g = v->parentWidget()->geometry();
    // The right and bottom edges are one past the last pixel: left 10 and width 200 give 210,
    // where QRect::right() would give 209. SetFrameRect takes its rectangle in the same
    // coordinates.
    rect = RectI{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return true;
}

void ShellDocumentHost::SetFrameRect(const CDornDoc& doc, const RectI& rect) {
    CDornView* v = ViewOf(m_pFrame, doc);
    if (v && v->parentWidget())
        v->parentWidget()->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

RectI ShellDocumentHost::MainClientRect() {
    // rect() is in the area's own coordinates, so an 800 x 600 area gives 0, 0, 800, 600.
    const QRect r = m_pFrame->MdiArea()->rect();
    return RectI{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void ShellDocumentHost::RequestPostOperation(const CDornDoc& doc, int operation) {
    if (CDornView* v = ViewOf(m_pFrame, doc)) v->SetPostOperation(operation);
}

void ShellDocumentHost::FocusView(const CDornDoc& doc) {
    if (CDornView* v = ViewOf(m_pFrame, doc)) v->setFocus();
}

// The outline timer, the scroll layout and the selection belong to the document's active view.
void ShellDocumentHost::StartOutlineTimer(const CDornDoc& doc, int milliseconds) {
    if (CDornView* v = ViewOf(m_pFrame, doc)) v->StartOutlineTimer(milliseconds);
}

void ShellDocumentHost::StopOutlineTimer(const CDornDoc& doc) {
    if (CDornView* v = ViewOf(m_pFrame, doc)) v->StopOutlineTimer();
}

void ShellDocumentHost::SetScrollSizes(const CDornDoc& doc, int width, int height) {
    if (CDornView* v = ViewOf(m_pFrame, doc)) v->SetScrollSizes(width, height);
}

void ShellDocumentHost::SetScrollPosition(const CDornDoc& doc, int x, int y) {
    if (CDornView* v = ViewOf(m_pFrame, doc)) v->SetScrollPosition(x, y);
}

void ShellDocumentHost::ClearViewSelection(const CDornDoc& doc) {
    if (CDornView* v = ViewOf(m_pFrame, doc)) v->ClearSelection();
}

void ShellDocumentHost::SetStatusText(std::string_view text) {
    // A string_view need not end in a zero, so the length is passed along. Without a timeout the
    // message stays until it is replaced or cleared.
    m_pFrame->statusBar()->showMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int ShellDocumentHost::RunDialog(CDornDoc& doc, DocumentDialogRequest& request) {
    return RunDocumentDialog(*m_pFrame, doc, request);
}

FrameValues& ShellDocumentHost::Frame() {
    return m_pFrame->Values();
}

bool ShellDocumentHost::SelectTool(int toolId) {
    return m_pFrame->SelectTool(toolId);
}

bool ShellDocumentHost::IsStripVisible(int strip) {
    return IsStripShown(*m_pFrame, strip);
}

void ShellDocumentHost::ShowStrip(int strip, bool show) {
    ShowStripOf(*m_pFrame, strip, show);
}

void ShellDocumentHost::SetStripTitle(int strip, std::string_view title) {
    // Titles for other strips are ignored.
    if (strip != kStripFreeTransform) return;
    auto* s = qobject_cast<CDlg_FreeTransform*>(m_pFrame->m_pDlgFreeTransform.data());
    // Creating the strip on demand keeps a title set before the strip exists. The next line uses
    // the result untested, so CreateAtStartup has to return a strip.
    if (!s) s = CDlg_FreeTransform::CreateAtStartup(*m_pFrame);
    s->SetTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

// Tells whether the strip exists, not whether it is shown.
bool ShellDocumentHost::HasRotateAngleStrip() {
    return qobject_cast<CDlg_RotateAngle*>(m_pFrame->m_pDlgRotateAngle.data()) != nullptr;
}

// Gives 0.0 without a strip, the same as a strip at angle zero; HasRotateAngleStrip tells the two
// apart.
double ShellDocumentHost::RotateOffsetAngle() {
    auto* s = qobject_cast<CDlg_RotateAngle*>(m_pFrame->m_pDlgRotateAngle.data());
    return s ? static_cast<double>(s->fAngle) : 0.0;
}

void ShellDocumentHost::SetRotateAngleText(std::string_view text) {
    if (auto* s = qobject_cast<CDlg_RotateAngle*>(m_pFrame->m_pDlgRotateAngle.data()))
        s->ShowDraggedAngle(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

int ShellDocumentHost::FaceTransAreaWidth() {
    auto* s = qobject_cast<CDlg_FaceTrans*>(m_pFrame->m_pDlgFaceTrans.data());
    return s ? s->nAreaWidth : 0;
}

int ShellDocumentHost::FaceTransAreaHeight() {
    auto* s = qobject_cast<CDlg_FaceTrans*>(m_pFrame->m_pDlgFaceTrans.data());
    return s ? s->nAreaHeight : 0;
}

std::string ShellDocumentHost::FaceTransStrengthText() {
    auto* s = qobject_cast<CDlg_FaceTrans*>(m_pFrame->m_pDlgFaceTrans.data());
    return s ? s->StrengthText().toStdString() : std::string();
}

namespace {
// Null when there is no strip, since qobject_cast accepts a null pointer.
CDlg_Find_SimPixelArea* RangeStrip(CMainFrame* frame) {
    return qobject_cast<CDlg_Find_SimPixelArea*>(frame->m_pDlgSimPixel.data());
}
}  // namespace

int ShellDocumentHost::ColourRangeTolerance() {
    CDlg_Find_SimPixelArea* s = RangeStrip(m_pFrame);
    // The base class supplies the value without a strip. The call must stay qualified:
    // unqualified, it would call this override again without end.
    return s ? s->Tolerance() : DocumentHost::ColourRangeTolerance();
}

int ShellDocumentHost::ColourRangeAddMode() {
    CDlg_Find_SimPixelArea* s = RangeStrip(m_pFrame);
    return s ? s->AddMode() : 0;
}

void ShellDocumentHost::SetColourRangeCountText(std::string_view text) {
    if (CDlg_Find_SimPixelArea* s = RangeStrip(m_pFrame))
        s->SetPixelCountText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void ShellDocumentHost::ClearRangeSelection() {
    if (CDlg_Find_SimPixelArea* s = RangeStrip(m_pFrame)) s->ClearRangeSelection();
}

void ShellDocumentHost::BeginWaitCursor() {
    // Qt stacks override cursors, so just the outermost Begin pushes one. Begin, Begin, End, End
    // takes the depth through 1, 2, 1, 0: the cursor is set at the first step and restored at the
    // last.
    if (m_nWaitDepth++ == 0) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void ShellDocumentHost::EndWaitCursor() {
    // An End without a Begin is ignored: the first test stops the decrement, so the depth cannot
    // go below zero.
    if (m_nWaitDepth > 0 && --m_nWaitDepth == 0) QApplication::restoreOverrideCursor();
}

int ShellDocumentHost::MessageBox(std::string_view text, int buttons) {
    return m_pFrame->Ui().MessageBox(
        m_pFrame, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), buttons);
}

void ShellDocumentHost::ResetToolButtons() {
    m_pFrame->ResetToolButtons(-1);
}

// The first argument is ignored; the frame receives just the position.
void ShellDocumentHost::ShowCurrentLayerNumber(int, int position) {
    m_pFrame->ShowCurrentLayerNumber(position);
}

// The tool bar itself is the progress sink. The result is null when the frame has no tool bar.
ProgressSink* ShellDocumentHost::Progress() {
    return m_pFrame->ToolBar();
}

RectI ShellDocumentHost::ToolBarRect() {
    const QRect r = m_pFrame->ToolBarRect();
    // An empty rectangle is returned as a default RectI, dropping whatever position it had.
    if (r.isEmpty()) return RectI{};
    return RectI{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Setting the index from code runs nothing: the caller runs the filter itself.
void ShellDocumentHost::SelectFilterEntry(int index) {
    CToolDialogBar* bar = m_pFrame->ToolBar();
    // With 5 entries, indices 0 to 4 are accepted. Others keep the current entry; -1 would
    // otherwise clear the combo box's selection.
    if (!bar || !bar->FilterList() || index < 0 || index >= bar->FilterList()->count()) return;
    // The list's earlier signal state comes back when the blocker goes out of scope.
    const QSignalBlocker block(bar->FilterList());
    bar->FilterList()->setCurrentIndex(index);
}

// An empty result can mean no tool bar, no list or no current entry.
std::string ShellDocumentHost::FilterEntryText() {
    CToolDialogBar* bar = m_pFrame->ToolBar();
    if (!bar || !bar->FilterList()) return {};
    return bar->FilterList()->currentText().toStdString();
}

void ShellDocumentHost::EnableFilterList(bool enable) {
    if (CToolDialogBar* bar = m_pFrame->ToolBar(); bar && bar->FilterList())
        bar->FilterList()->setEnabled(enable);
}

std::u16string ShellDocumentHost::OptionToggleCaption() {
    CToolDialogBar* bar = m_pFrame->ToolBar();
    return bar ? bar->m_strToggleCaption : std::u16string();
}

// The text is copied into the tool bar's field, so the caller's buffer may go away afterwards.
// Without a tool bar the caption is dropped, and OptionToggleCaption then returns an empty string.
void ShellDocumentHost::SetOptionToggleCaption(std::u16string_view caption) {
    if (CToolDialogBar* bar = m_pFrame->ToolBar()) bar->m_strToggleCaption = std::u16string(caption);
}

int ShellDocumentHost::RunFilterDialog(CDornDoc& doc, std::string_view name, std::string_view method) {
    CDlg_FilterParams dlg(m_pFrame, &doc);
    dlg.m_strFilterName = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    dlg.m_strMethodName = QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size()));
    // Called by hand after both names are assigned, so they are in place when the dialog
    // initialises, and before the modal loop starts.
    dlg.OnInitDialog();
    // Any result other than Accepted counts as cancel.
    return m_pFrame->Ui().RunModal(dlg) == QDialog::Accepted ? kIdOk : kIdCancel;
}

namespace {

CLayerHistoryPanel* PanelOf(CMainFrame* frame) {
    return qobject_cast<CLayerHistoryPanel*>(frame->m_pLayerPanel.data());
}

}  // namespace

bool ShellDocumentHost::HasLayerPanel() {
    return PanelOf(m_pFrame) != nullptr;
}

void ShellDocumentHost::ShowLayerPanelIfHidden() {
    // Toggle runs just for a hidden panel, so a visible one is left alone. isVisible() is also
    // false while a parent window is hidden.
    if (CLayerHistoryPanel* p = PanelOf(m_pFrame); p && !p->isVisible())
        CLayerHistoryPanel::Toggle(*m_pFrame);
}

void ShellDocumentHost::HideLayerRows() {
    if (CLayerHistoryPanel* p = PanelOf(m_pFrame)) p->HideLayerRows();
}

// The row number is ignored: the whole set of rows is hidden, as in HideLayerRows.
void ShellDocumentHost::HideRowControl(int) {
    // The rows are rebuilt from the chain on the next refresh, which drops the deleted layer's row.
    if (CLayerHistoryPanel* p = PanelOf(m_pFrame)) p->HideLayerRows();
}

void ShellDocumentHost::RefreshPanel() {
    if (CLayerHistoryPanel* p = PanelOf(m_pFrame)) p->RefreshPanel();
}

// Does the same full refresh as RefreshPanel, not a bare repaint.
void ShellDocumentHost::RepaintPanel() {
    if (CLayerHistoryPanel* p = PanelOf(m_pFrame)) p->RefreshPanel();
}

void ShellDocumentHost::UpdateLayerCount() {
    if (CLayerHistoryPanel* p = PanelOf(m_pFrame)) p->UpdateLayerCount();
}

void ShellDocumentHost::EnableUndoButton(bool enable) {
    if (CLayerHistoryPanel* p = PanelOf(m_pFrame)) p->SetUndoEnabled(enable);
}

void ShellDocumentHost::EnableRedoButton(bool enable) {
    if (CLayerHistoryPanel* p = PanelOf(m_pFrame)) p->SetRedoEnabled(enable);
}
