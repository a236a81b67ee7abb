// The shell's side of DocumentHost: one host for all documents, answering from the main frame, the
// document windows and their views.
#pragma once
#include "document/document_host.h"

class CMainFrame;

class ShellDocumentHost : public DocumentHost {
  public:
    explicit ShellDocumentHost(CMainFrame* frame) : m_pFrame(frame) {}

    bool IsActiveDocument(const CDornDoc& doc) override;
    bool HasActiveView(const CDornDoc& doc) override;
    void InvalidateView(const CDornDoc& doc, bool erase) override;
    void UpdateAllViews(const CDornDoc& doc, int hint) override;
    bool GetFrameRect(const CDornDoc& doc, RectI& rect) override;
    void SetFrameRect(const CDornDoc& doc, const RectI& rect) override;
    RectI MainClientRect() override;
    void RequestPostOperation(const CDornDoc& doc, int operation) override;
    void FocusView(const CDornDoc& doc) override;

    FrameValues& Frame() override;
    bool SelectTool(int toolId) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    int MessageBox(std::string_view text, int buttons) override;

  private:
    CMainFrame* m_pFrame;
    int m_nWaitDepth = 0;
};
