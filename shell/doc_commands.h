// The commands a document handles, bound to its operations as they exist, and its update rules.
#pragma once
#include "shell/command_router.h"

class CDornDoc;
class CMainFrame;

class DocCommandTarget : public CommandTarget {
  public:
    DocCommandTarget(CDornDoc* doc, CMainFrame* frame);
    // The document's own rules first (it disables what it cannot do), then those bound here.
    bool UpdateCommand(CmdUI& ui) override;
    CDornDoc* Document() const { return m_pDoc; }

  private:
    CDornDoc* m_pDoc;
    CMainFrame* m_pFrame;
};
