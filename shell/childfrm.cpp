/*
 * Ties an MDI window to its document: either the window goes first and its destructor reports that
 * to the document template, or the document goes first and Detach drops the pointer so that
 * nothing is reported.
 */
#include "shell/childfrm.h"

#include <QCloseEvent>

#include "document/dorndoc.h"
#include "shell/doc_template.h"
#include "shell/dornview.h"
#include "shell/mainfrm.h"

CChildFrame::CChildFrame(CDornDoc* doc, CMainFrame* frame)
    : QMdiSubWindow(nullptr), m_pDoc(doc), m_pFrame(frame), m_pView(new CDornView(doc, frame, this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(m_pView);
    const FrameValues& v = frame->Values();
    if (v.m_nNewWidth > 0 && v.m_nNewHeight > 0) resize(v.m_nNewWidth, v.m_nNewHeight);
    // The template's title wins; the requested new name serves only when that title is empty.
    const QString title = frame->DocTemplate().Title(doc);
    setWindowTitle(title.isEmpty() ? QString::fromStdU16String(v.m_strNewName) : title);
}

CChildFrame::~CChildFrame() {
    if (m_pDoc) m_pFrame->DocTemplate().FrameDestroyed(this);
}

void CChildFrame::Detach() {
    m_pDoc = nullptr;
    m_pView->DetachDocument();
    hide();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    CDocTemplate& t = m_pFrame->DocTemplate();
    // Closes directly when detached, when the template does not list the document, or when another
    // frame still shows it.
    if (!m_pDoc || !t.Contains(m_pDoc) || t.FramesOf(m_pDoc).size() > 1) {
        QMdiSubWindow::closeEvent(event);
        return;
    }
    // The last window of its document: closing it closes the document, after the save question.
    event->ignore();
    m_pFrame->CloseDocumentAsking(m_pDoc);
}
