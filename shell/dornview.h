// The picture view of one document window. It paints the document's composed picture; painting,
// zoom, scrolling and the tools' mouse handling grow here.
#pragma once
#include <QAbstractScrollArea>

#include "shell/command_router.h"

class CDornDoc;
class CMainFrame;
class QMenu;

class CDornView : public QAbstractScrollArea, public CommandTarget {
    Q_OBJECT
  public:
    CDornView(CDornDoc* doc, CMainFrame* frame, QWidget* parent = nullptr);
    ~CDornView() override;

    CDornDoc* GetDocument() const { return m_pDoc; }
    void DetachDocument() { m_pDoc = nullptr; }
    // A hint of UpdateAllViews: 0 repaint, 1025 the canvas size or zoom changed.
    void OnUpdate(int hint);
    // The post-operation the next paint carries out (merge, flatten, composite).
    void SetPostOperation(int op);
    int PostOperation() const { return m_nPostOp; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    CDornDoc* m_pDoc;
    CMainFrame* m_pFrame;
    int m_nPostOp = 0;
};
