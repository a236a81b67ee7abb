#include "shell/doc_template.h"

#include <QFileInfo>
#include <QMdiArea>
#include <algorithm>

#include "document/dorndoc.h"
#include "shell/childfrm.h"
#include "shell/doc_commands.h"
#include "shell/doc_features.h"
#include "shell/dornview.h"
#include "shell/mainfrm.h"
#include "shell/shell_host.h"

struct CDocTemplate::Entry {
    std::unique_ptr<CDornDoc> doc;
    std::unique_ptr<DocCommandTarget> commands;
    QList<CChildFrame*> frames;
    QString title;  // until the document has a name of its own
};

CDocTemplate::CDocTemplate(int resourceId) : m_nResourceId(resourceId) {}

CDocTemplate::~CDocTemplate() {
    DestroyAll();
}

void CDocTemplate::DestroyAll() {
    // Windows go first: they point at their documents.
    for (auto& e : m_entries) {
        for (CChildFrame* f : e->frames) {
            f->Detach();
            delete f;
        }
        e->frames.clear();
    }
    while (!m_entries.empty()) {
        std::unique_ptr<Entry> gone = std::move(m_entries.back());
        m_entries.pop_back();
        gone->doc->OnCloseDocument();
    }
}

CDocTemplate::Entry* CDocTemplate::Find(const CDornDoc* doc) const {
    for (const auto& e : m_entries)
        if (e->doc.get() == doc) return e.get();
    return nullptr;
}

CDocTemplate::Entry& CDocTemplate::Add(std::unique_ptr<CDornDoc> doc) {
    auto e = std::make_unique<Entry>();
    e->commands = std::make_unique<DocCommandTarget>(doc.get(), m_pFrame);
    e->doc = std::move(doc);
    m_entries.push_back(std::move(e));
    return *m_entries.back();
}

void CDocTemplate::Remove(const CDornDoc* doc) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [doc](const auto& e) { return e->doc.get() == doc; });
    if (it == m_entries.end()) return;
    // Detach first so that nothing finds the document while it is destroyed.
    std::unique_ptr<Entry> gone = std::move(*it);
    m_entries.erase(it);
    // The windows may be in the middle of their own event handling (a close box): they let go of the
    // document now and are deleted once control is back in the event loop.
    for (CChildFrame* f : gone->frames) {
        f->Detach();
        f->deleteLater();
    }
    gone->frames.clear();
}

bool CDocTemplate::Contains(const CDornDoc* doc) const {
    return Find(doc) != nullptr;
}

std::vector<CDornDoc*> CDocTemplate::Documents() const {
    std::vector<CDornDoc*> out;
    for (const auto& e : m_entries) out.push_back(e->doc.get());
    return out;
}

QList<CChildFrame*> CDocTemplate::FramesOf(const CDornDoc* doc) const {
    const Entry* e = Find(doc);
    return e ? e->frames : QList<CChildFrame*>{};
}

QList<CDornView*> CDocTemplate::ViewsOf(const CDornDoc* doc) const {
    QList<CDornView*> views;
    for (CChildFrame* f : FramesOf(doc))
        if (f->GetActiveView()) views.push_back(f->GetActiveView());
    return views;
}

DocCommandTarget* CDocTemplate::CommandsOf(const CDornDoc* doc) const {
    const Entry* e = Find(doc);
    return e ? e->commands.get() : nullptr;
}

QString CDocTemplate::PathName(const CDornDoc* doc) const {
    return Find(doc) ? QString::fromStdU16String(doc->GetPathName()) : QString();
}

void CDocTemplate::PathChanged(const CDornDoc* doc) {
    Entry* e = Find(doc);
    if (!e) return;
    const QString title = Title(doc);
    for (CChildFrame* f : e->frames) f->setWindowTitle(title);
}

QString CDocTemplate::Title(const CDornDoc* doc) const {
    const Entry* e = Find(doc);
    if (!e) return QString();
    return doc->GetTitle().empty() ? e->title : QString::fromStdU16String(doc->GetTitle());
}

CChildFrame* CDocTemplate::CreateNewFrame(CDornDoc* doc) {
    Entry* e = Find(doc);
    if (!e || !m_pFrame) return nullptr;
    auto* child = new CChildFrame(doc, m_pFrame);
    e->frames.push_back(child);
    m_pFrame->MdiArea()->addSubWindow(child);
    child->show();
    m_pFrame->ActivateChild(child);
    return child;
}

void CDocTemplate::FrameDestroyed(CChildFrame* frame) {
    for (auto& e : m_entries) e->frames.removeAll(frame);
    // A document whose last window went away by other means is closed with it.
    auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->frames.isEmpty(); });
    while (it != m_entries.end()) {
        std::unique_ptr<Entry> gone = std::move(*it);
        m_entries.erase(it);
        gone->doc->OnCloseDocument();
        it = std::find_if(m_entries.begin(), m_entries.end(),
                          [](const auto& e) { return e->frames.isEmpty(); });
    }
}

CDornDoc* CDocTemplate::OpenNewDocument() {
    if (!m_pFrame) return nullptr;
    Entry& e = Add(std::make_unique<CDornDoc>(m_pFrame->DocHost()));
    CDornDoc* doc = e.doc.get();
    e.title = m_pFrame->m_strNewName.isEmpty() ? QString::fromStdU16String(m_pFrame->Values().m_strNewName)
                                               : m_pFrame->m_strNewName;
    if (e.title.isEmpty()) e.title = QStringLiteral("Untitled");
    // The window exists before the picture is made: the document asks whether its window is active.
    CreateNewFrame(doc);
    if (!doc->OnNewDocument()) {
        CloseDocument(doc);
        return nullptr;
    }
    return doc;
}

CDornDoc* CDocTemplate::OpenDocumentFile(const QString& path) {
    if (!m_pFrame || path.isEmpty()) return nullptr;
    const QString full = QFileInfo(path).absoluteFilePath();
    for (const auto& e : m_entries) {
        if (!e->doc->GetPathName().empty() && QString::fromStdU16String(e->doc->GetPathName()) == full) {
            if (!e->frames.isEmpty()) m_pFrame->ActivateChild(e->frames.front());
            return e->doc.get();
        }
    }
    Entry& e = Add(std::make_unique<CDornDoc>(m_pFrame->DocHost()));
    CDornDoc* doc = e.doc.get();
    e.title = QFileInfo(full).fileName();
    CreateNewFrame(doc);
    if (!docfeat::Open(*doc, full)) {
        CloseDocument(doc);
        return nullptr;
    }
    // The path becomes the document's and goes to the top of the recent-file list.
    doc->SetPathName(full.toStdU16String(), true);
    // Its window was shown before the file was read: the panel and status learn of its layers now.
    m_pFrame->DocumentsChanged();
    return doc;
}

void CDocTemplate::CloseDocument(CDornDoc* doc) {
    Entry* e = Find(doc);
    if (!e) return;
    doc->OnCloseDocument();
    Remove(doc);
    if (m_pFrame) m_pFrame->DocumentsChanged();
}

void CDocTemplate::CloseAllDocuments() {
    for (CDornDoc* doc : Documents()) CloseDocument(doc);
}
