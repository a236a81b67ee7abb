// The one document template: it makes documents with their windows (CDornDoc in a CChildFrame with a
// CDornView), keeps the list of open documents and closes them.
#pragma once
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class CChildFrame;
class CDornDoc;
class CDornView;
class CMainFrame;
class DocCommandTarget;

class CDocTemplate {
  public:
    explicit CDocTemplate(int resourceId);
    ~CDocTemplate();
    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    int ResourceId() const { return m_nResourceId; }
    void SetMainFrame(CMainFrame* frame) { m_pFrame = frame; }

    // A new picture from the main frame's new-image request in a new window; null when it cannot be made.
    CDornDoc* OpenNewDocument();
    // Opens the file in a new window; null when it cannot be opened (the document reports why). A file
    // that is open already is brought to the front instead.
    CDornDoc* OpenDocumentFile(const QString& path);
    // Another window on the same document.
    CChildFrame* CreateNewFrame(CDornDoc* doc);

    // Closes the document and all its windows without asking.
    void CloseDocument(CDornDoc* doc);
    void CloseAllDocuments();

    std::vector<CDornDoc*> Documents() const;
    bool Contains(const CDornDoc* doc) const;
    QList<CChildFrame*> FramesOf(const CDornDoc* doc) const;
    QList<CDornView*> ViewsOf(const CDornDoc* doc) const;
    DocCommandTarget* CommandsOf(const CDornDoc* doc) const;
    QString PathName(const CDornDoc* doc) const;
    // The document took a new path: its windows show the new title.
    void PathChanged(const CDornDoc* doc);
    // The name shown in window titles: the file name, or the new picture's name.
    QString Title(const CDornDoc* doc) const;

    // Every window lets go of its document and is deleted, then every document goes without a question
    // (the main frame goes away; the documents still reach it while they are destroyed).
    void DestroyAll();
    // Called by a child frame that is going away.
    void FrameDestroyed(CChildFrame* frame);

  private:
    struct Entry;
    Entry* Find(const CDornDoc* doc) const;
    Entry& Add(std::unique_ptr<CDornDoc> doc);
    void Remove(const CDornDoc* doc);

    int m_nResourceId;
    CMainFrame* m_pFrame = nullptr;
    std::vector<std::unique_ptr<Entry>> m_entries;
};
