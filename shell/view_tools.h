// The view's tool dispatch in plain code: what a button press, a mouse move, a release, a double click
// and a key do with the current tool, and the state machine of dragging a layer from one document window
// into another. The view feeds it the events and provides the few services below; tests do the same
// without a widget.
#pragma once
#include <cstdint>

#include "platform/core/clipboard.h"
#include "platform/core/geometry.h"

class CDornDoc;

// Mouse flags of the handlers (the button and modifier bits of a mouse message).
constexpr int kMouseLeft = 0x01;
constexpr int kMouseRight = 0x02;
constexpr int kMouseShift = 0x04;
constexpr int kMouseControl = 0x08;
constexpr int kMouseMiddle = 0x10;
constexpr int kMouseAlt = 0x20;

// Keys the dispatch knows (virtual-key codes).
constexpr int kKeyAlt = 18;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;

// Cursor ids: the program's cursors, 0 for the main frame's tool cursor, -1 for the cross.
constexpr int kCursorTool = 0;
constexpr int kCursorCross = -1;
constexpr int IDC_CURSOR_MOVE = 2050;
constexpr int IDC_CURSOR_GRAB = 2049;
constexpr int IDC_CURSOR_PICKER = 3353;
constexpr int IDC_CURSOR_ROTATE = 3444;
constexpr int IDC_CURSOR_ZOOM = 4012;
constexpr int IDC_CURSOR_ERASER = 4153;
constexpr int IDC_CURSOR_TEXT = 1404;
constexpr int IDC_CURSOR_SIZE = 4600;

// What the dispatch asks of its view.
class ViewToolSide {
  public:
    virtual ~ViewToolSide() = default;
    // A client point as a view point (clamped into the picture).
    virtual PointI ToCanvas(PointI client) = 0;
    virtual void ClearSelection() = 0;
    virtual void ClosePolygonSelection(int x, int y) = 0;
    // The outline animation starts again: tick count 0, timer 1 at 400 ms.
    virtual void ResumeOutline() = 0;
    virtual void SetCursor(int id) = 0;
    virtual void Invalidate(bool erase) = 0;
    // Invalidates what shows the canvas rectangle (canvas pixels, top-down, right and bottom exclusive).
    virtual void InvalidateCanvasRect(const RectI& /*canvasRect*/) { Invalidate(false); }
    virtual void TakeFocus() = 0;
};

class ViewToolDispatch {
  public:
    ViewToolDispatch(CDornDoc* doc, ViewToolSide& side) : m_pDoc(doc), m_side(side) {}
    void SetDocument(CDornDoc* doc) { m_pDoc = doc; }

    // The handlers, with client points and mouse flags. Each returns whether it did anything that needs
    // a repaint (the view repaints after every event it handles anyway).
    void OnLButtonDown(int flags, PointI client);
    void OnMouseMove(int flags, PointI client);
    // Whether the last move was a painting tool's drag step that invalidated only what it changed.
    bool LastMoveRepaintedPart() const { return m_bMoveRepaintedPart != 0; }
    void OnLButtonUp(int flags, PointI client);
    void OnLButtonDblClk(int flags, PointI client);
    // A key press with whether Shift is held; a key release.
    void OnKeyDown(int key, bool shift);
    void OnKeyUp(int key, bool shift);

    // Drag out: the layer goes back to where the drag began and is copied into `transfer` (the clipboard
    // is left alone); false when nothing was copied (a measurement layer, no layer).
    bool DragOut(ClipboardBitmap& transfer);
    // Drop in: a copy from another window becomes a new layer here and its move drag starts at `client`.
    bool DropIn(const ClipboardBitmap& transfer, PointI client);
    // The end of a drag whose layer left this window: the move ends with the layer in place, no history.
    void EndDraggedOut();

    // ---- state (read by tests) ---------------------------------------------------------------------
    bool LButtonDrag() const { return m_bLButtonDrag != 0; }
    bool MoveDragging() const { return m_bMoveDragging != 0; }
    bool DragOutPending() const { return m_bDragOutPending != 0; }
    PointI LastMove() const { return m_ptLastMove; }
    void SetDragOutPending(bool on) { m_bDragOutPending = on ? 1 : 0; }

  private:
    // The cursor of the current tool at view point p; false when the move ends here.
    bool ApplyCursor(int tool, PointI p);
    void DragStep(int tool, PointI p);
    // The paint with the outline timer stopped around it while a selection is shown.
    struct Guard {
        explicit Guard(CDornDoc& d);
        ~Guard();
        CDornDoc& doc;
        bool active;
    };

    CDornDoc* m_pDoc;
    ViewToolSide& m_side;
    std::uint8_t m_bLButtonDrag = 0;
    PointI m_ptMoveDown{-1, -1};      // client point of the move tool's press
    PointI m_ptMoveDownView{-1, -1};  // the same as a view point
    PointI m_ptLastMove{-1, -1};
    std::uint8_t m_bDragOutPending = 0;
    std::uint8_t m_bMoveDragging = 0;
    std::uint8_t m_bMoveRepaintedPart = 0;
};

// Dragging a layer from one window into another. Qt keeps the mouse with the window where the button
// went down, so the source reports every move of its drag here: leaving its picture area copies the
// layer, resting over another view (the hover time, about 10 ms without a move) drops it there, and the
// rest of the drag goes to that view.
class LayerDragTracker {
  public:
    enum class Step {
        kNone,     // nothing to do
        kLeft,     // the drag just left the source: copy the layer now
        kArm,      // over another view: (re)start the hover time
        kDisarm,   // over no other view: stop the hover time
        kForward,  // dropped: the move goes to the target
    };
    // A move-tool press in `source`.
    void Begin(const void* source);
    // A drag step of `source` with only the left button down: `inside` the pointer is over its picture
    // area, `over` the view under the pointer (null for none).
    Step Move(const void* source, bool inside, const void* over);
    // The hover time passed without a move: the view to drop into, or null.
    const void* HoverElapsed();
    // A release, a move without buttons, or the paste: the drag is over.
    void End();
    bool Active(const void* source) const { return m_state != State::kIdle && m_pSource == source; }
    bool Out(const void* source) const { return m_pSource == source && m_state >= State::kOut; }
    const void* Target() const { return m_state == State::kDropped ? m_pTarget : nullptr; }
    const void* Source() const { return m_state == State::kIdle ? nullptr : m_pSource; }
    // Whether `view` takes part in the running drag (as its source, hover candidate or target).
    bool Involves(const void* view) const {
        return m_state != State::kIdle && (view == m_pSource || view == m_pCandidate || view == m_pTarget);
    }

    // The layer this drag copied (empty when the copy was refused).
    ClipboardBitmap transfer;
    bool hasTransfer = false;

  private:
    enum class State { kIdle, kInside, kOut, kDropped };
    State m_state = State::kIdle;
    const void* m_pSource = nullptr;
    const void* m_pCandidate = nullptr;
    const void* m_pTarget = nullptr;
};
