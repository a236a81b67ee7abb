// What the document asks of the windows above it. The shell implements this over its main frame, child
// frames, views and panels; tests use a fake that records every call. Everything has a harmless default,
// so a document also runs with no windows at all (NullDocumentHost: no active window).
#pragma once
#include <string>
#include <string_view>

#include "document/frame_values.h"
#include "platform/core/geometry.h"
#include "platform/core/progress.h"

class CDornDoc;
class Plaxon;

// Message-box buttons and answers, with the values the original's message boxes use.
enum MessageBoxButtons : int {
    kMbOk = 0,
    kMbOkCancel = 1,
    kMbYesNoCancel = 3,
    kMbYesNo = 4,
};
enum MessageBoxAnswer : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdYes = 6,
    kIdNo = 7,
};

// View hints of UpdateAllViews.
constexpr int kHintRepaint = 0;
constexpr int kHintGeometry = 1025;  // canvas size or zoom changed: recompute scroll sizes
// Only the current layer's pixels, opacity or blend mode changed.
constexpr int kHintCurrentLayer = 1026;

// Requests the view carries out in its next paint (merge and flatten compose there).
enum ViewPostOperation : int {
    kPostNone = 0,
    kPostFlatten = 1,
    kPostMerge = 2,
    kPostRenderComposite = 3,
};

// The modal dialogs of the document's commands, by their template ids.
enum DocumentDialog : int {
    kDlgImageSize = 1014,
    kDlgCanvasSize = 3368,
    kDlgBrightContrast = 2089,
    kDlgRgbColor = 4009,
    kDlgHistogram = 4011,
    kDlgChannelView = 1050,
    kDlgLayerEffect = 2096,
    kDlgPhotoFrame = 3374,
    kDlgMeasureExport = 3168,
};

// What a command hands its dialog. The size dialogs start from the canvas size and answer through the
// frame's m_nReqWidth, m_nReqHeight and m_nReqAnchor; the channel view gets the picture, the three
// channel images and the three planes of canvas width x height bytes, owned by the command for the run.
struct DocumentDialogRequest {
    int dialog = 0;  // a DocumentDialog
    int width = 0;   // canvas width and height
    int height = 0;
    Plaxon* picture = nullptr;
    Plaxon* channelImages[3] = {};
    std::uint8_t* channelPlanes[3] = {};
    // Set by the channel view when a row's picture went into layer 0.
    bool channelTaken = false;
};

// The option strips the document shows and hides.
enum StripKind : int {
    kStripAnchorLine = 1,     // the guide path's strip
    kStripGradient = 2,       // the gradient tool's strip
    kStripColourRange = 3,    // the colour-range selection's strip
    kStripFreeTransform = 4,  // the free transform's OK / Cancel strip
    kStripRotateAngle = 5,    // the free rotation's dial strip
    kStripFaceTrans = 6,      // the stretch/squeeze strip
};

class DocumentHost {
  public:
    virtual ~DocumentHost() = default;

    // ---- the document's window ----------------------------------------------------------------------
    // True when this document's child frame is the active one (and so the active document).
    virtual bool IsActiveDocument(const CDornDoc&) { return false; }
    // True when this document is active and its window has a view.
    virtual bool HasActiveView(const CDornDoc& doc) { return IsActiveDocument(doc); }
    // Invalidates the whole active view of this document, with or without erasing.
    virtual void InvalidateView(const CDornDoc&, bool /*erase*/) {}
    // Invalidates the part of the active view that shows `canvasRect` (canvas pixels, top-down, right and
    // bottom exclusive); a host that cannot repaint a part invalidates the whole view.
    virtual void InvalidateViewCanvasRect(const CDornDoc& doc, const RectI& /*canvasRect*/, bool erase) {
        InvalidateView(doc, erase);
    }
    virtual void UpdateAllViews(const CDornDoc&, int /*hint*/) {}
    // Timer 1 of the view: the animated selection outline.
    virtual void StartOutlineTimer(const CDornDoc&, int /*milliseconds*/) {}
    virtual void StopOutlineTimer(const CDornDoc&) {}
    virtual void SetScrollSizes(const CDornDoc&, int /*width*/, int /*height*/) {}
    virtual void SetScrollPosition(const CDornDoc&, int /*x*/, int /*y*/) {}
    // The child frame's window rectangle; false when the view has no frame.
    virtual bool GetFrameRect(const CDornDoc&, RectI& /*rect*/) { return false; }
    virtual void SetFrameRect(const CDornDoc&, const RectI& /*rect*/) {}
    virtual RectI MainClientRect() { return RectI{}; }
    virtual void RequestPostOperation(const CDornDoc&, int /*operation*/) {}
    virtual void ClearViewSelection(const CDornDoc&) {}
    virtual void FocusView(const CDornDoc&) {}

    // ---- the main frame -----------------------------------------------------------------------------
    // The main frame's values; the default host keeps its own set.
    virtual FrameValues& Frame() { return m_ownValues; }
    // Asks the main frame to switch tools; false when a strip refuses the tool. -1 clears the selection.
    virtual bool SelectTool(int /*toolId*/) { return true; }
    virtual void ResetToolButtons() {}
    // The option strips under the tool bar (a StripKind): whether one is shown, and showing or hiding it
    // (the colour-range strip is made the first time it is shown).
    virtual bool IsStripVisible(int /*strip*/) { return false; }
    virtual void ShowStrip(int /*strip*/, bool /*show*/) {}
    // The colour-range strip as its pick reads and writes it: the tolerance slider (0..255), the add mode
    // (0 a pick replaces the selection, 1 it adds), the count label (UTF-8) and its clear operation.
    virtual int ColourRangeTolerance() { return 10; }
    virtual int ColourRangeAddMode() { return 0; }
    virtual void SetColourRangeCountText(std::string_view /*text*/) {}
    virtual void ClearRangeSelection() {}
    virtual void ShowCurrentLayerNumber(int /*mode*/, int /*position*/) {}
    // Progress of long engine operations (the tool bar's progress bar); null when there is none.
    virtual ProgressSink* Progress() { return nullptr; }
    // The status-bar text of the main frame (UTF-8).
    virtual void SetStatusText(std::string_view /*text*/) {}
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    // Shows `text` (UTF-8) with the given buttons and returns the answer (a MessageBoxAnswer).
    virtual int MessageBox(std::string_view /*text*/, int buttons = kMbOk) {
        return buttons == kMbOk ? kIdOk : kIdCancel;
    }
    // Runs a command's dialog modally over this document and returns kIdOk or kIdCancel; while it runs
    // the dialog calls the document's preview operations. Without windows nothing is shown: Cancel.
    virtual int RunDialog(CDornDoc&, DocumentDialogRequest&) { return kIdCancel; }

    // ---- the tool bar's filter list, its toggle control and the filter dialog -------------------------
    // The tool bar's window rectangle; empty when there is no tool bar.
    virtual RectI ToolBarRect() { return RectI{}; }
    // Selects entry `index` of the filter list without running it.
    virtual void SelectFilterEntry(int /*index*/) {}
    // The text (UTF-8) of the filter list's current entry; empty when there is none.
    virtual std::string FilterEntryText() { return {}; }
    virtual void EnableFilterList(bool /*enable*/) {}
    // Runs the filter parameter dialog modally for the filter `name` and `method` (UTF-8); it previews
    // through the document's filter wrappers. Returns kIdOk (keep) or kIdCancel.
    virtual int RunFilterDialog(CDornDoc&, std::string_view /*name*/, std::string_view /*method*/) {
        return kIdCancel;
    }
    // The caption of the tool bar's toggle control.
    virtual std::u16string OptionToggleCaption() { return {}; }
    virtual void SetOptionToggleCaption(std::u16string_view /*caption*/) {}

    // ---- the layers-and-history panel (each does nothing when the panel does not exist) -----------------
    virtual bool HasLayerPanel() { return false; }
    virtual void ShowLayerPanelIfHidden() {}
    virtual void HideLayerRows() {}
    virtual void HideRowControl(int /*layer*/) {}
    virtual void RefreshPanel() {}
    virtual void RepaintPanel() {}
    virtual void UpdateLayerCount() {}
    virtual void EnableUndoButton(bool /*enable*/) {}
    virtual void EnableRedoButton(bool /*enable*/) {}

    // ---- the colour-range strip (each does nothing, or answers 0, while the strip does not exist) ------
    virtual bool HasColorRangeStrip() { return false; }
    // Creates the strip on first use and shows it.
    virtual void ShowColorRangeStrip() {}
    virtual void InvalidateColorRangeStrip() {}
    // Its tolerance slider (0..255) and its mode: 0 a pick replaces the selection, 1 it adds to it.
    virtual int ColorRangeTolerance() { return 0; }
    virtual int ColorRangeAddMode() { return 0; }
    // Its count label (UTF-8).
    virtual void SetColorRangeCountText(std::string_view /*text*/) {}

    // ---- the free-transform, rotation and stretch/squeeze strips (what the document reads of them) ----
    // The caption of a strip (a StripKind), UTF-8.
    virtual void SetStripTitle(int /*strip*/, std::string_view /*title*/) {}
    // Whether the rotation dial strip exists; its offset angle (degrees) added to dragged angles, and its
    // angle text (written as "%.3f"), after which the strip refreshes its controls and dial.
    virtual bool HasRotateAngleStrip() { return false; }
    virtual double RotateOffsetAngle() { return 0.0; }
    virtual void SetRotateAngleText(std::string_view /*text*/) {}
    // The stretch/squeeze strip: the width and height of its area in pixels, and its strength text.
    virtual int FaceTransAreaWidth() { return 0; }
    virtual int FaceTransAreaHeight() { return 0; }
    virtual std::string FaceTransStrengthText() { return {}; }

  private:
    FrameValues m_ownValues;
};

// A host with no windows: no document is ever active.
class NullDocumentHost : public DocumentHost {};
