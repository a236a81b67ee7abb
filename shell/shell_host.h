// The shell's side of DocumentHost: one host for all documents, answering from the main frame, the
// document windows and their views.
#pragma once
#include "document/document_host.h"

class CMainFrame;

// Holds no document of its own: a call that concerns a document names it by reference, so one host
// can answer for several open documents. What it keeps is the frame pointer and the wait count.
class ShellDocumentHost : public DocumentHost {
  public:
    // Stores the pointer without taking ownership or checking it, so the frame must outlive the
    // host.
    explicit ShellDocumentHost(CMainFrame* frame) : m_pFrame(frame) {}

    bool IsActiveDocument(const CDornDoc& doc) override;
    bool HasActiveView(const CDornDoc& doc) override;
    void InvalidateView(const CDornDoc& doc, bool erase) override;
    void InvalidateViewCanvasRect(const CDornDoc& doc, const RectI& canvasRect, bool erase) override;
    void UpdateAllViews(const CDornDoc& doc, int hint) override;
    // The answer comes in two parts: the rectangle goes into `rect` and the bool tells whether
    // there was one, so test the result before using `rect`.
    bool GetFrameRect(const CDornDoc& doc, RectI& rect) override;
    void SetFrameRect(const CDornDoc& doc, const RectI& rect) override;
    RectI MainClientRect() override;
    void RequestPostOperation(const CDornDoc& doc, int operation) override;
    void FocusView(const CDornDoc& doc) override;
    void StartOutlineTimer(const CDornDoc& doc, int milliseconds) override;
    void StopOutlineTimer(const CDornDoc& doc) override;
    void SetScrollSizes(const CDornDoc& doc, int width, int height) override;
    void SetScrollPosition(const CDornDoc& doc, int x, int y) override;
    void ClearViewSelection(const CDornDoc& doc) override;
    // A string_view need not end in a zero and is only good while the caller's text lives, so copy
    // the text if it has to outlast the call.
    void SetStatusText(std::string_view text) override;
    // Document and request are both non-const, unlike in the view calls above, so a dialog can
    // change the document and hand its results back in `request`.
    int RunDialog(CDornDoc& doc, DocumentDialogRequest& request) override;

    // Returns a reference, so what a caller writes here changes the shared values themselves and
    // not a copy.
    FrameValues& Frame() override;
    bool SelectTool(int toolId) override;
    void ResetToolButtons() override;
    bool IsStripVisible(int strip) override;
    void ShowStrip(int strip, bool show) override;
    void SetStripTitle(int strip, std::string_view title) override;
    bool HasRotateAngleStrip() override;
    double RotateOffsetAngle() override;
    void SetRotateAngleText(std::string_view text) override;
    int FaceTransAreaWidth() override;
    int FaceTransAreaHeight() override;
    std::string FaceTransStrengthText() override;
    int ColourRangeTolerance() override;
    int ColourRangeAddMode() override;
    void SetColourRangeCountText(std::string_view text) override;
    void ClearRangeSelection() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    int MessageBox(std::string_view text, int buttons) override;

    // The layers-and-history panel's callbacks, passed to the frame's panel when it exists.
    bool HasLayerPanel() override;
    void ShowLayerPanelIfHidden() override;
    void HideLayerRows() override;
    void HideRowControl(int layer) override;
    void RefreshPanel() override;
    void RepaintPanel() override;
    void UpdateLayerCount() override;
    void EnableUndoButton(bool enable) override;
    void EnableRedoButton(bool enable) override;

    // The tool bar: tool buttons, layer label, progress bar, filter list and the option toggle caption.
    void ShowCurrentLayerNumber(int mode, int position) override;
    // A pointer where Frame() gives a reference, so the type lets it be null.
    ProgressSink* Progress() override;
    RectI ToolBarRect() override;
    void SelectFilterEntry(int index) override;
    std::string FilterEntryText() override;
    void EnableFilterList(bool enable) override;
    std::u16string OptionToggleCaption() override;
    void SetOptionToggleCaption(std::u16string_view caption) override;
    // The filter parameter strip, run modally through the UI services.
    int RunFilterDialog(CDornDoc& doc, std::string_view name, std::string_view method) override;

  private:
    // Not owned; the class declares no destructor that would delete it.
    CMainFrame* m_pFrame;
    // Starts at zero and belongs to the host, so one count serves all documents.
    int m_nWaitDepth = 0;
};
