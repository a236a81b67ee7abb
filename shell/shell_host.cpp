#include "shell/shell_host.h"

#include <QApplication>
#include <QCursor>
#include <QMdiArea>

#include "document/dorndoc.h"
#include "shell/childfrm.h"
#include "shell/doc_template.h"
#include "shell/dornview.h"
#include "shell/mainfrm.h"
#include "shell/ui_services.h"

namespace {

CDornView* ViewOf(CMainFrame* frame, const CDornDoc& doc) {
    CDornView* active = frame->GetActiveImageView();
    if (active && active->GetDocument() == &doc) return active;
    return nullptr;
}

}  // namespace

bool ShellDocumentHost::IsActiveDocument(const CDornDoc& doc) {
    return m_pFrame->GetActiveDoc() == &doc;
}

bool ShellDocumentHost::HasActiveView(const CDornDoc& doc) {
    return ViewOf(m_pFrame, doc) != nullptr;
}

void ShellDocumentHost::InvalidateView(const CDornDoc& doc, bool) {
    if (CDornView* v = ViewOf(m_pFrame, doc)) v->viewport()->update();
}

void ShellDocumentHost::UpdateAllViews(const CDornDoc& doc, int hint) {
    for (CDornView* v : m_pFrame->DocTemplate().ViewsOf(&doc)) v->OnUpdate(hint);
}

bool ShellDocumentHost::GetFrameRect(const CDornDoc& doc, RectI& rect) {
    CDornView* v = ViewOf(m_pFrame, doc);
    if (!v || !v->parentWidget()) return false;
    const QRect g = v->parentWidget()->geometry();
    rect = RectI{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return true;
}

void ShellDocumentHost::SetFrameRect(const CDornDoc& doc, const RectI& rect) {
    CDornView* v = ViewOf(m_pFrame, doc);
    if (v && v->parentWidget())
        v->parentWidget()->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

RectI ShellDocumentHost::MainClientRect() {
    const QRect r = m_pFrame->MdiArea()->rect();
    return RectI{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void ShellDocumentHost::RequestPostOperation(const CDornDoc& doc, int operation) {
    if (CDornView* v = ViewOf(m_pFrame, doc)) v->SetPostOperation(operation);
}

void ShellDocumentHost::FocusView(const CDornDoc& doc) {
    if (CDornView* v = ViewOf(m_pFrame, doc)) v->setFocus();
}

FrameValues& ShellDocumentHost::Frame() {
    return m_pFrame->Values();
}

bool ShellDocumentHost::SelectTool(int toolId) {
    return m_pFrame->SelectTool(toolId);
}

void ShellDocumentHost::BeginWaitCursor() {
    if (m_nWaitDepth++ == 0) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void ShellDocumentHost::EndWaitCursor() {
    if (m_nWaitDepth > 0 && --m_nWaitDepth == 0) QApplication::restoreOverrideCursor();
}

int ShellDocumentHost::MessageBox(std::string_view text, int buttons) {
    return m_pFrame->Ui().MessageBox(
        m_pFrame, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), buttons);
}
