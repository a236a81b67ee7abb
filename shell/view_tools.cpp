// The view's tool dispatch: the common steps of each mouse event, the rows of every tool, the timer
// discipline around drawing, the cursor per tool, the keys, and the layer drag between windows.
#include "shell/view_tools.h"

#include "document/dorndoc.h"
#include "res/command_ids.h"

namespace {

constexpr int kOutlineMs = 400;
constexpr const char* kMsgChooseItemFirst = "[선택/수정] 버튼으로 대상을 정하고 실행하십시요";
constexpr int kMeasureSelect = 3416;
constexpr int kMeasureAddNode = 3419;
constexpr int kMeasureRemoveNode = 3427;
constexpr int kMeasureSegmentDistance = 3470;

// A range test on command ids: it holds only while the free transform ids lie between these two
// and no other tool's id does. An id inserted between them would be treated as a free transform
// tool.
bool IsFreeTransformTool(int tool) {
    return tool >= ID_FREE_TRANSFORM_SIZE && tool <= ID_FREE_TRANSFORM_PERSPECTIVE;
}

// The rows whose button-down, drag step or release draws with the timer guard.
bool GuardedDown(int tool) {
    // Asked only in the default branch of OnLButtonDown; spray, brush and fill handle the timer in
    // their own cases there.
    return tool == ID_TOOL_DROP || tool == ID_TOOL_POLYLINE;
}
bool GuardedDrag(int tool) {
    switch (tool) {
        case ID_TOOL_SPRAY:
        case ID_TOOL_BRUSH:
        case ID_TOOL_GRADIENT:
        case ID_TOOL_DROP:
        case ID_TOOL_ERASER:
        case ID_TOOL_LINE:
        case ID_TOOL_CIRCLE:
            return true;
        default:
            return false;
    }
}
bool GuardedUp(int tool) {
    return tool == ID_TOOL_GRADIENT || tool == ID_TOOL_LINE || tool == ID_TOOL_CIRCLE;
}
// The rows that show the cross while they draw.
bool CrossWhileDrawing(int tool) {
    return tool == ID_TOOL_SPRAY || tool == ID_TOOL_BRUSH || tool == ID_TOOL_GRADIENT || tool == ID_TOOL_LINE;
}

}  // namespace

// The selection flag is read once and kept in active, so the destructor starts the timer exactly
// when the constructor stopped it, even if the guarded call changes m_bSelection. The restart
// happens at the end of the enclosing block, whichever way it is left.
ViewToolDispatch::Guard::Guard(CDornDoc& d) : doc(d), active(d.m_bSelection != 0) {
    if (active) doc.Host().StopOutlineTimer(doc);
}

ViewToolDispatch::Guard::~Guard() {
    if (active) doc.Host().StartOutlineTimer(doc, kOutlineMs);
}

// ---- button down ----------------------------------------------------------------------------------------

void ViewToolDispatch::OnLButtonDown(int /*flags*/, PointI client) {
    if (!m_pDoc) return;
    CDornDoc& d = *m_pDoc;
    std::int32_t* s = d.m_ToolState;
    const int tool = d.Frame().m_nCurTool;
    const PointI p = m_side.ToCanvas(client);
    // The selection tools' clearing is the document's first step of their press.
    s[2] = p.x, s[3] = p.y;
    s[15] = p.x, s[16] = p.y;

    if (CDornDoc::IsSelectionTool(tool) || CDornDoc::IsPaintingTool(tool) || tool == ID_VIEW_ZOOM_IN) {
        if (tool == ID_TOOL_MOVE) {
            // DragStep and OnLButtonUp act for the move tool only while this flag is set. The
            // press is kept in both spaces: DragOut tests the client point to see whether there
            // was a press and measures the way back with the view point.
            m_bMoveDragging = 1;
            m_ptMoveDown = client;
            m_ptMoveDownView = p;
        }
        if (CrossWhileDrawing(tool)) m_side.SetCursor(kCursorCross);
        switch (tool) {
            case ID_TOOL_SPRAY:
                // The timer is not started again in this case. The Guard around the next drag step
                // starts it, provided a selection is shown by then.
                d.Host().StopOutlineTimer(d);
                d.ToolButtonDown(tool, p.x, p.y);
                break;
            case ID_TOOL_BRUSH:
                d.Host().StopOutlineTimer(d);
                d.ToolButtonDown(tool, p.x, p.y);
                d.Host().StartOutlineTimer(d, kOutlineMs);
                break;
            case ID_TOOL_FILL: {
                // Read before the fill runs, so the restart depends on whether a selection existed
                // at the press, not on what the fill leaves behind.
                const bool selection = d.m_bSelection != 0;
                d.Host().StopOutlineTimer(d);
                d.ToolButtonDown(tool, p.x, p.y);
                if (selection) d.Host().StartOutlineTimer(d, kOutlineMs);
                break;
            }
            default:
                if (GuardedDown(tool)) {
                    Guard g(d);
                    d.ToolButtonDown(tool, p.x, p.y);
                } else {
                    d.ToolButtonDown(tool, p.x, p.y);
                }
                break;
        }
    } else if (CDornDoc::IsGuidePathTool(tool)) {
        d.GuidePathButtonDown(tool, p.x, p.y);
    } else if (tool == ID_TOOL_TEXT) {
        d.EditTextLayer(p.x, p.y, 0);
    } else if (tool == ID_LAYER_ROTATE_FREE) {
        s[6] = p.x, s[7] = p.y;
    } else if (IsFreeTransformTool(tool)) {
        s[6] = p.x, s[7] = p.y;
        // The corner is chosen once, at the press; OnLButtonUp uses the same handle to place the
        // released corner.
        d.m_nTransformHandle = d.NearestTransformCorner(p.x, p.y);
    } else if (CDornDoc::IsMeasureTool(tool)) {
        // The node editors need a chosen item; the view says so itself.
        if ((tool == kMeasureAddNode || tool == kMeasureRemoveNode) && d.m_nSelItem < 0)
            d.Host().MessageBox(kMsgChooseItemFirst);
        else
            d.MeasureToolButtonDown(tool, p.x, p.y);
    }
    m_side.Invalidate(false);
}

// ---- mouse move -------------------------------------------------------------------------------------------

bool ViewToolDispatch::ApplyCursor(int tool, PointI p) {
    // The result tells OnMouseMove whether to go on. Only the guide path tools can return false;
    // the other tools just set their cursor.
    CDornDoc& d = *m_pDoc;
    switch (tool) {
        case ID_TOOL_ERASER:
            m_side.SetCursor(IDC_CURSOR_ERASER);
            return true;
        case ID_LAYER_ROTATE_FREE:
            m_side.SetCursor(IDC_CURSOR_ROTATE);
            return true;
        case ID_VIEW_ZOOM_IN:
            m_side.SetCursor(IDC_CURSOR_ZOOM);
            return true;
        case ID_TOOL_MOVE:
            m_side.SetCursor(IDC_CURSOR_MOVE);
            return true;
        case ID_TOOL_COLOR_PICKER:
        case ID_MEASURE_PATTERN:
            m_side.SetCursor(IDC_CURSOR_PICKER);
            return true;
        case ID_TOOL_TEXT:
            m_side.SetCursor(IDC_CURSOR_TEXT);
            return true;
        case ID_FREE_TRANSFORM_SIZE:
            m_side.SetCursor(IDC_CURSOR_SIZE);
            return true;
        case ID_TOOL_DROP:
        case ID_FREE_TRANSFORM_DISTORT:
        case ID_FREE_TRANSFORM_PERSPECTIVE:
            m_side.SetCursor(IDC_CURSOR_GRAB);
            return true;
        case ID_PATH_MAKE:
        case ID_PATH_MOVE_ANCHOR:
        case ID_PATH_REMOVE_ANCHOR: {
            // Near an anchor the grab cursor; the path-making tool only over the first one.
            const int hit = d.GuidePathCursor(tool, p.x, p.y);
            // A positive hit shows the grab cursor and 0 leaves the cursor unchanged; both let the
            // move continue. A negative hit makes OnMouseMove return before its drag step and
            // repaint.
            if (hit > 0) m_side.SetCursor(IDC_CURSOR_GRAB);
            return hit >= 0;
        }
        case kMeasureSelect:
            m_side.SetCursor(d.MeasureToolCursor(tool, p.x, p.y));
            return true;
        default:
            m_side.SetCursor(kCursorTool);
            return true;
    }
}

void ViewToolDispatch::OnMouseMove(int flags, PointI client) {
    // Cleared before the first return, so LastMoveRepaintedPart never reports an earlier move's
    // result.
    m_bMoveRepaintedPart = 0;
    if (!m_pDoc) return;
    CDornDoc& d = *m_pDoc;
    const int tool = d.Frame().m_nCurTool;
    const PointI p = m_side.ToCanvas(client);
    // The outline that rested (or was suspended) runs again on any move.
    if (d.m_bSelSuspended) {
        // This stands ahead of the returns below, so the outline also wakes on a move to the same
        // point or one that ApplyCursor ends. The flags are set before ResumeOutline starts the
        // animation.
        d.m_bSelection = 1;
        d.m_bSelSuspended = 0;
        d.m_bRecompose = 1;
        m_side.ResumeOutline();
    }
    // An equality, not a bit test: the left button with Shift gives 0x01 + 0x04 = 0x05, which is
    // neither a drag nor a move without buttons.
    m_bLButtonDrag = flags == kMouseLeft ? 1 : 0;
    if (flags == 0) d.Frame().m_bDragOut = 0;
    if (!ApplyCursor(tool, p)) return;
    // A repeated move to the same client point does no drag step and no repaint. DropIn stores its
    // drop point in m_ptLastMove for the same effect.
    if (client == m_ptLastMove) return;
    m_ptLastMove = client;
    if (flags == kMouseLeft) {
        DragStep(tool, p);
        // A painting tool's step that copied only rectangles repaints only what it changed.
        if (CDornDoc::IsPaintingTool(tool) && d.m_bStepRepaintedByRect) {
            // An empty rectangle means the step changed nothing to show, yet the move still counts
            // as partly repainted and the full Invalidate at the end is skipped.
            if (!d.m_rcStepChanged.IsEmpty()) m_side.InvalidateCanvasRect(d.m_rcStepChanged);
            m_bMoveRepaintedPart = 1;
            return;
        }
    } else if (flags == 0 && (tool == ID_TOOL_GRADIENT || tool == kMeasureSegmentDistance) && d.m_bRefLine) {
        m_side.SetCursor(kCursorCross);
        // The guard lasts to the end of this block, so the timer is stopped for both the restore
        // and the new measurement. The snapshot is restored first, so the measurement is drawn on
        // the committed picture and not on top of the previous move's.
        Guard g(d);
        d.RestoreCommittedSnapshot(true, d.m_nCurLayer);
        d.MeasureParallelDistance(p.x, p.y, 0);
    }
    m_side.Invalidate(false);
}

// Runs only from OnMouseMove with the left button alone. A tool that matches no branch, such as
// the text tool, does nothing here, but OnMouseMove still repaints.
void ViewToolDispatch::DragStep(int tool, PointI p) {
    CDornDoc& d = *m_pDoc;
    if (tool == ID_TOOL_MOVE) {
        // A move without its press in this window (a drop from another window starts one) moves nothing.
        if (m_bMoveDragging) d.ToolDragStep(tool, p.x, p.y);
        return;
    }
    if (CDornDoc::IsSelectionTool(tool) || CDornDoc::IsPaintingTool(tool) || tool == ID_VIEW_ZOOM_IN) {
        if (CrossWhileDrawing(tool)) m_side.SetCursor(kCursorCross);
        if (GuardedDrag(tool)) {
            Guard g(d);
            d.ToolDragStep(tool, p.x, p.y);
        } else {
            d.ToolDragStep(tool, p.x, p.y);
        }
    } else if (tool == ID_PATH_MOVE_ANCHOR) {
        d.GuidePathDragStep(tool, p.x, p.y);
    } else if (tool == ID_LAYER_ROTATE_FREE) {
        d.PreviewRotation(p.x, p.y, -999.0);
    } else if (tool == ID_FREE_TRANSFORM_SIZE) {
        d.DragTransformEdge(p.x, p.y);
    } else if (tool == ID_FREE_TRANSFORM_DISTORT) {
        d.DragTransformCorner(p.x, p.y);
    } else if (tool == ID_FREE_TRANSFORM_PERSPECTIVE) {
        d.DragPerspectiveCorner(p.x, p.y);
    } else if (CDornDoc::IsMeasureTool(tool)) {
        d.MeasureToolDragStep(tool, p.x, p.y);
    }
}

// ---- button up
// ----------------------------------------------------------------------------------------------

void ViewToolDispatch::OnLButtonUp(int /*flags*/, PointI client) {
    if (!m_pDoc) return;
    CDornDoc& d = *m_pDoc;
    // Done before the tool is looked at, so a release ends a pending drag out whichever tool is
    // current.
    if (d.Frame().m_bDragOut) {
        d.Frame().m_bDragOut = 0;
        m_bDragOutPending = 0;
    }
    const int tool = d.Frame().m_nCurTool;
    const PointI p = m_side.ToCanvas(client);
    if (tool == ID_TOOL_MOVE) {
        // Only a drag that began (or was dropped) here ends here.
        if (m_bMoveDragging) d.ToolButtonUp(tool, p.x, p.y);
        // Reset after ToolButtonUp. The x of -1 is what DragOut reads as no press, so
        // m_ptMoveDownView can keep its old value without being used.
        m_bMoveDragging = 0;
        m_ptMoveDown = PointI{-1, -1};
    } else if (CDornDoc::IsSelectionTool(tool) || CDornDoc::IsPaintingTool(tool) || tool == ID_VIEW_ZOOM_IN) {
        // The rectangle and free-hand tools' click test compares view points (the document's step).
        if (GuardedUp(tool)) {
            Guard g(d);
            d.ToolButtonUp(tool, p.x, p.y);
        } else {
            d.ToolButtonUp(tool, p.x, p.y);
        }
    } else if (tool == ID_LAYER_ROTATE_FREE) {
        d.CommitRotation(0);
    } else if (tool == ID_FREE_TRANSFORM_SIZE) {
        d.ApplyFreeTransformSize(0);
    } else if (tool == ID_FREE_TRANSFORM_DISTORT) {
        const int k = d.m_nTransformHandle;
        // The corner takes the release point before the distortion is applied, so the result
        // matches where the button was let go. The range check keeps a handle outside 0 to 3 from
        // writing beyond the four corners.
        if (k >= 0 && k < 4) d.m_pTransformQuad[k] = p;
        d.ApplyFreeTransformDistort(0);
    } else if (tool == ID_FREE_TRANSFORM_PERSPECTIVE) {
        d.ApplyFreeTransformPerspective(0);
    } else if (CDornDoc::IsMeasureTool(tool)) {
        d.MeasureToolButtonUp(tool, p.x, p.y);
    }
    m_side.Invalidate(false);
}

// ---- double click and keys --------------------------------------------------------------------------------

void ViewToolDispatch::OnLButtonDblClk(int /*flags*/, PointI client) {
    if (!m_pDoc) return;
    CDornDoc& d = *m_pDoc;
    const int tool = d.Frame().m_nCurTool;
    const PointI p = m_side.ToCanvas(client);
    // An existing selection decides first. A polygon double click therefore clears a shown
    // selection and closes the polygon only when none is shown; the magic wand does something only
    // without one.
    if (d.m_bSelection) {
        if (tool == ID_SELECT_RECT || tool == ID_SELECT_FREE || tool == ID_SELECT_POLYGON)
            m_side.ClearSelection();
    } else if (tool == ID_SELECT_MAGIC_WAND) {
        if (!d.m_bShift) m_side.ClearSelection();
    } else if (tool == ID_SELECT_POLYGON) {
        m_side.ClosePolygonSelection(p.x, p.y);
    }
    m_side.Invalidate(false);
}

void ViewToolDispatch::OnKeyDown(int key, bool shift) {
    if (!m_pDoc) return;
    CDornDoc& d = *m_pDoc;
    // Recorded for every key and tool, ahead of the returns below, because OnLButtonDblClk reads
    // it to decide whether the magic wand clears the selection.
    d.m_bShift = shift ? 1 : 0;
    const int tool = d.Frame().m_nCurTool;
    if (key == kKeyAlt && tool == ID_SELECT_RECT) {
        // Alt ends a rectangle selection.
        OnLButtonUp(0, PointI{0, 0});
        return;
    }
    if (tool != ID_TOOL_MOVE) return;
    int dx = 0, dy = 0;
    switch (key) {
        case kKeyLeft:
            dx = -1;
            break;
        case kKeyUp:
            dy = -1;
            break;
        case kKeyRight:
            dx = 1;
            break;
        case kKeyDown:
            dy = 1;
            break;
        default:
            break;
    }
    if (dx != 0 || dy != 0) d.MoveLayerBy(dx, dy, 1);
    // The snapshot is taken after the move, so it holds the layer at its new place. Only a layer
    // in the chain is stored.
    if (d.IsLayerInChain(d.m_nCurLayer)) d.StoreCommittedSnapshot(d.m_nCurLayer);
    m_side.Invalidate(false);
}

void ViewToolDispatch::OnKeyUp(int /*key*/, bool shift) {
    // Only clears the flag: while Shift is still held, releasing another key leaves it set.
    if (m_pDoc && !shift) m_pDoc->m_bShift = 0;
}

// ---- dragging a layer between windows ---------------------------------------------------------------------

bool ViewToolDispatch::DragOut(ClipboardBitmap& transfer) {
    if (!m_pDoc) return false;
    CDornDoc& d = *m_pDoc;
    // Both flags are set even when no layer is copied below; a release, DropIn or EndDraggedOut
    // clears them.
    d.Frame().m_bDragOut = 1;
    m_bDragOutPending = 1;
    bool copied = false;
    if (m_ptMoveDown.x != -1) {
        // Both points are view points, so the layer returns exactly to its place at any scroll and zoom.
        const std::int32_t* s = d.m_ToolState;
        // Slots 17 and 18 hold the point the drag has reached, with -1 for none. For a press at
        // (100, 80) and a drag that reached (130, 95), the layer moves by (-30, -15), back to its
        // start, and is copied only then.
        if (s[17] != -1) d.MoveLayerBy(m_ptMoveDownView.x - s[17], m_ptMoveDownView.y - s[18], 1);
        copied = d.CopyLayerForTransfer(transfer);
    }
    m_side.Invalidate(false);
    return copied;
}

bool ViewToolDispatch::DropIn(const ClipboardBitmap& transfer, PointI client) {
    if (!m_pDoc) return false;
    CDornDoc& d = *m_pDoc;
    d.Frame().m_bDragOut = 0;
    m_bDragOutPending = 0;
    // The emptiness test comes first, so an empty transfer never reaches PasteTransfer.
    const bool pasted = !transfer.dib.empty() && d.PasteTransfer(transfer);
    if (pasted) {
        // The pasted layer follows the rest of the drag.
        const PointI p = m_side.ToCanvas(client);
        // Clears the point an earlier drag reached before the new press is made, so DragOut cannot
        // measure from it. The press itself went to another window, so the fields that
        // OnLButtonDown would fill are set here by hand.
        d.m_ToolState[17] = -1, d.m_ToolState[18] = -1;
        d.ToolButtonDown(ID_TOOL_MOVE, p.x, p.y);
        m_bMoveDragging = 1;
        m_ptMoveDown = client;
        m_ptMoveDownView = p;
        m_ptLastMove = client;
    }
    // Focus and repaint follow even when nothing was pasted.
    m_side.TakeFocus();
    m_side.Invalidate(false);
    return pasted;
}

// Unlike OnLButtonUp, this does not call ToolButtonUp. With m_bMoveDragging cleared, a later
// release under the move tool does not call it either, so the drag is finished only once.
void ViewToolDispatch::EndDraggedOut() {
    if (!m_pDoc) return;
    CDornDoc& d = *m_pDoc;
    d.Frame().m_bDragOut = 0;
    m_bDragOutPending = 0;
    m_bMoveDragging = 0;
    m_ptMoveDown = PointI{-1, -1};
    // The layer is back where the drag began; its snapshot follows, and nothing moved for the history.
    if (d.IsLayerInChain(d.m_nCurLayer)) d.StoreCommittedSnapshot(d.m_nCurLayer);
    m_side.Invalidate(false);
}

// ---- the tracker ------------------------------------------------------------------------------------------

void LayerDragTracker::Begin(const void* source) {
    // End goes first, as it clears the pointers and the copied layer of the previous drag; called
    // after the next line, it would put the new drag back to idle.
    End();
    m_state = State::kInside;
    m_pSource = source;
}

// Steps from a view that did not begin the drag are ignored. The state only moves forward, from
// kInside through kOut to kDropped, until End or a new Begin.
LayerDragTracker::Step LayerDragTracker::Move(const void* source, bool inside, const void* over) {
    if (m_state == State::kIdle || source != m_pSource) return Step::kNone;
    switch (m_state) {
        case State::kInside:
            if (inside) return Step::kNone;
            m_state = State::kOut;
            m_pCandidate = over != source ? over : nullptr;
            // The first step outside reports only kLeft, even over another view, so the layer is
            // copied before any hover starts. The candidate is noted already, and the next move
            // there returns kArm.
            return Step::kLeft;
        case State::kOut:
            m_pCandidate = over != source ? over : nullptr;
            // Each move over another view returns kArm, so the hover time counts from the last
            // one. Coming back over the source gives kDisarm and the state stays kOut, so the
            // layer is not copied a second time.
            return m_pCandidate ? Step::kArm : Step::kDisarm;
        case State::kDropped:
            return Step::kForward;
        default:
            return Step::kNone;
    }
}

const void* LayerDragTracker::HoverElapsed() {
    if (m_state != State::kOut || !m_pCandidate) return nullptr;
    // From here Move returns kForward wherever the pointer is, even over the source again. A
    // second call returns null, since the state is no longer kOut.
    m_state = State::kDropped;
    m_pTarget = m_pCandidate;
    return m_pTarget;
}

void LayerDragTracker::End() {
    m_state = State::kIdle;
    // The tracker compares these pointers but never follows or deletes them; the views belong to
    // others.
    m_pSource = m_pCandidate = m_pTarget = nullptr;
    transfer = ClipboardBitmap{};
    hasTransfer = false;
}
