// The document window inside the main frame's MDI area; it holds one view of its document.
#pragma once
#include <QMdiSubWindow>

class CDornDoc;
class CDornView;
class CMainFrame;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
  public:
    // Takes its size and title from the main frame's new-window request (m_nNewWidth, m_nNewHeight,
    // m_strNewName).
    CChildFrame(CDornDoc* doc, CMainFrame* frame);
    ~CChildFrame() override;

    CDornDoc* GetDocument() const { return m_pDoc; }
    CDornView* GetActiveView() const { return m_pView; }
    // The document is closing: the window forgets it, hides, and is deleted later.
    void Detach();
    bool IsDetached() const { return m_pDoc == nullptr; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    CDornDoc* m_pDoc;
    CMainFrame* m_pFrame;
    CDornView* m_pView;
};
