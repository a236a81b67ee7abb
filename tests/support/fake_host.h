// A DocumentHost for tests: it says the document's window is active and has a view (both can be
// switched off), records every call in order, and answers message boxes from a script.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "document/document_host.h"

class FakeHost : public DocumentHost {
  public:
    bool active = true;
    bool hasView = true;
    bool hasPanel = true;
    bool refuseTools = false;           // SelectTool answers false
    std::vector<std::string> calls;     // every call, e.g. "InvalidateView erase=1"
    std::vector<std::string> messages;  // texts of the message boxes shown
    std::deque<int> answers;            // scripted answers; when empty the first button's answer
    FrameValues values;
    std::string statusText;

    // How many recorded calls start with `prefix`.
    int Count(const std::string& prefix) const;
    void Clear() {
        calls.clear();
        messages.clear();
    }

    bool IsActiveDocument(const CDornDoc&) override;
    bool HasActiveView(const CDornDoc&) override;
    void InvalidateView(const CDornDoc&, bool erase) override;
    void UpdateAllViews(const CDornDoc&, int hint) override;
    void StartOutlineTimer(const CDornDoc&, int milliseconds) override;
    void StopOutlineTimer(const CDornDoc&) override;
    void SetScrollSizes(const CDornDoc&, int width, int height) override;
    void SetScrollPosition(const CDornDoc&, int x, int y) override;
    bool GetFrameRect(const CDornDoc&, RectI& rect) override;
    void SetFrameRect(const CDornDoc&, const RectI& rect) override;
    RectI MainClientRect() override;
    void RequestPostOperation(const CDornDoc&, int operation) override;
    void ClearViewSelection(const CDornDoc&) override;
    void FocusView(const CDornDoc&) override;
    FrameValues& Frame() override { return values; }
    bool SelectTool(int toolId) override;
    void ResetToolButtons() override;
    bool IsStripVisible(int strip) override { return strip >= 0 && strip < 8 && stripShown[strip]; }
    void ShowStrip(int strip, bool show) override;
    void ShowCurrentLayerNumber(int mode, int position) override;
    ProgressSink* Progress() override;
    void SetStatusText(std::string_view text) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    int MessageBox(std::string_view text, int buttons) override;
    bool HasLayerPanel() override;
    void ShowLayerPanelIfHidden() override;
    void HideLayerRows() override;
    void HideRowControl(int layer) override;
    void RefreshPanel() override;
    void RepaintPanel() override;
    void UpdateLayerCount() override;
    void EnableUndoButton(bool enable) override;
    void EnableRedoButton(bool enable) override;

    RectI ToolBarRect() override;
    void SelectFilterEntry(int index) override;
    std::string FilterEntryText() override;
    void EnableFilterList(bool enable) override;
    int RunFilterDialog(CDornDoc& doc, std::string_view name, std::string_view method) override;
    std::u16string OptionToggleCaption() override { return toggleCaption; }
    void SetOptionToggleCaption(std::u16string_view caption) override { toggleCaption = caption; }

    // The filter list: its entries, the selected index and whether it is enabled.
    std::vector<std::string> filterEntries;
    int filterIndex = -1;
    bool filterListEnabled = true;
    RectI toolBarRect{0, 0, 0, 0};
    // Which option strips are shown, by StripKind.
    bool stripShown[8] = {};
    std::u16string toggleCaption;
    // The filter dialog's script: it may call the document's wrappers and returns the answer; without
    // one the dialog is cancelled.
    std::function<int(CDornDoc&, std::string_view name, std::string_view method)> filterDialog;

    // The view's ClearSelection: recorded, and when set this also runs (a test installs the document's
    // half of it, CDornDoc::ClearSelectionState).
    std::function<void()> onClearViewSelection;
    // The colour-range strip.
    bool colorRangeStrip = false;
    int colorRangeTolerance = 0;
    int colorRangeAddMode = 0;
    std::string colorRangeCountText;
    bool HasColorRangeStrip() override { return colorRangeStrip; }
    void ShowColorRangeStrip() override {
        calls.push_back("ShowColorRangeStrip");
        colorRangeStrip = true;
    }
    void InvalidateColorRangeStrip() override { calls.push_back("InvalidateColorRangeStrip"); }
    int ColorRangeTolerance() override { return colorRangeTolerance; }
    int ColorRangeAddMode() override { return colorRangeAddMode; }
    void SetColorRangeCountText(std::string_view text) override { colorRangeCountText = text; }

    // The free-transform, rotation and stretch/squeeze strips as plain fields.
    std::string stripTitle[8];
    bool rotateStrip = false;
    double rotateOffset = 0.0;
    std::string rotateAngleText;
    int faceAreaWidth = 0;
    int faceAreaHeight = 0;
    std::string faceStrength;
    void SetStripTitle(int strip, std::string_view title) override {
        if (strip >= 0 && strip < 8) stripTitle[strip] = title;
    }
    bool HasRotateAngleStrip() override { return rotateStrip; }
    double RotateOffsetAngle() override { return rotateOffset; }
    void SetRotateAngleText(std::string_view text) override { rotateAngleText = text; }
    int FaceTransAreaWidth() override { return faceAreaWidth; }
    int FaceTransAreaHeight() override { return faceAreaHeight; }
    std::string FaceTransStrengthText() override { return faceStrength; }

    // Progress reports land here.
    struct Sink : ProgressSink {
        std::vector<int> values;
        // Esc "pressed" during the report after this many reports since the last clear; -1 never.
        int stopAfterReports = -1;
        int reportsSinceClear = 0;
        bool stopAsked = false;
        void SetProgress(int percent) override {
            values.push_back(percent);
            if (stopAfterReports >= 0 && ++reportsSinceClear > stopAfterReports) stopAsked = true;
        }
        bool StopRequested() const override { return stopAsked; }
        void ClearStopRequest() override {
            stopAsked = false;
            reportsSinceClear = 0;
        }
    } progress;
    RectI frameRect{-1, -1, -1, -1};
};
