// The measurement tools: the commands that choose them and what each does on the view's button-down, drag,
// release and button-less move (view points throughout).
#include <cmath>

#include "document/dorndoc.h"
#include "measure/model/measure_ui.h"

namespace {

// Shown when either node tool is clicked while no item is selected, as both edit the item held in
// m_nSelItem.
constexpr const char* kMsgChooseItemFirst = "[선택/수정] 버튼으로 대상을 정하고 실행하십시요";

constexpr int kToolPoint = 3409;
constexpr int kToolAddNode = 3419;
constexpr int kToolRemoveNode = 3427;
constexpr int kToolRect = 3457;
constexpr int kToolParallel = 3466;
constexpr int kToolAngle = 3467;
constexpr int kToolSegmentDistance = 3470;
constexpr int kToolCircle = 3471;
constexpr int kToolEllipse = 3472;
constexpr int kToolText = 3475;
constexpr int kCmdEndContinuous = 3306;
constexpr int kToolPattern = 3344;
constexpr int kCmdSaveAs = 3446;
constexpr int kCmdUpdateCalibrationLabel = 3474;

constexpr int kCursorDefault = 1110;
constexpr int kCursorGrab = 2049;
constexpr int kCursorText = 1404;
// Exclusive upper limit for a hit: a distance of 2499 grabs the item and 2500 misses it. The press
// and the hover cursor share it, so the cursor promises a grab exactly where a press would make
// one.
constexpr double kHitDistance = 2500.0;

// Stops the outline timer of an animated selection around one drawing step, and repaints after it.
struct DrawStep {
    CDornDoc& d;
    // Sampled once in the constructor. The drawing step may change m_bSelection, and the timer
    // must be restarted exactly when this object stopped it.
    bool paused;
    explicit DrawStep(CDornDoc& doc) : d(doc), paused(doc.m_bSelection != 0) {
        if (paused) d.Host().StopOutlineTimer(d);
    }
    // Runs on every way out of the enclosing scope, early returns included, so a handler that
    // gives up halfway still restarts the timer and repaints. The braces around a DrawStep
    // therefore decide when the repaint happens.
    ~DrawStep() {
        if (paused) d.Host().StartOutlineTimer(d, 400);
        d.InvalidateActiveView();
    }
};

}  // namespace

// ---- tool commands ---------------------------------------------------------------------------------------

namespace {

// What every measurement tool command does: the selection ends (unless keepSelection), the tool becomes
// current after the one before it, a pending shape is added, and the tool is shown as chosen. False when
// the main frame refuses the tool.
bool SwitchTool(CDornDoc& d, int id, bool deselect = true) {
    // Asked before anything is changed, so a refusal leaves the selection, both tool fields and
    // any pending shape as they were.
    if (!d.Host().SelectTool(id)) return false;
    FrameValues& f = d.Frame();
    // The deselect clears the current tool; the pending shape still belongs to the tool before it.
    const int old = f.m_nCurTool;
    if (deselect) d.OnDeselect();
    // With tool 3471 current and 3467 chosen, this leaves m_nPrevTool at 3471 and m_nCurTool at
    // 3467. Reading m_nCurTool here instead of the saved copy would record the value left by the
    // deselect.
    f.m_nPrevTool = old;
    f.m_nCurTool = id;
    d.FinishPendingShape();
    d.Host().SelectTool(id);
    return true;
}

// Callers run this only after SwitchTool has succeeded, so a refused tool leaves the sliders
// alone.
void ResetSliders(CDornDoc& d) {
    d.SetOptionSlider1(false);
    d.SetOptionSlider2(false);
}

// Puts the parallel and segment distance tools back to waiting for a reference. The -1 in the drag
// x is the mark for "no drag", which the drag step and the release test, and m_bRefLine decides
// whether a release draws a reference or measures against one. The y values are left stale, as the
// x values and the flag are what mark the line as absent.
void DropReferenceLine(CDornDoc& d) {
    d.m_ToolState[CDornDoc::kToolStateDragX] = -1;
    d.m_rcRefLine[0] = d.m_rcRefLine[2] = -1;
    d.m_bRefLine = 0;
}

}  // namespace

void CDornDoc::OnMeasurePoint() {
    if (SwitchTool(*this, kToolPoint)) m_ToolState[0] = -1;
}

// The one command that passes false for deselect, so an existing selection survives the switch.
// The palette tabs are enabled first and stay enabled even if the frame refuses the tool.
void CDornDoc::OnMeasureSelect() {
    ActiveMeasureUi().EnablePaletteTabs(true);
    SwitchTool(*this, kToolMeasureSelect, false);
}

// The calibration flag is cleared before the switch, so a line drawn after choosing this command
// is added as a measurement. With the flag still set, the release would hand the line to the
// calibration dialog instead.
void CDornDoc::OnMeasureLine() {
    Frame().m_Calibration.m_bCalibDragging = 0;
    if (!SwitchTool(*this, kToolMeasureLine)) return;
    m_ToolState[0] = -1;
    ResetSliders(*this);
}

void CDornDoc::OnMeasureRectTool() {
    SwitchTool(*this, kToolRect);
}

// The node count is shared with the polyline tool. Setting it to 0 makes the next click store node
// 0 of a new path rather than extend the one left by either tool.
void CDornDoc::OnMeasurePolygonTool() {
    if (SwitchTool(*this, kToolMeasurePolygon)) m_nMeasurePoints = 0;
}

void CDornDoc::OnMeasurePolylineTool() {
    if (SwitchTool(*this, kToolMeasurePolyline)) m_nMeasurePoints = 0;
}

void CDornDoc::OnMeasureAddNode() {
    SwitchTool(*this, kToolAddNode);
}

void CDornDoc::OnMeasureRemoveNode() {
    SwitchTool(*this, kToolRemoveNode);
}

// The reference line lives in fields shared with the segment distance tool, so it is dropped on
// entry; otherwise the first release would use a line drawn for the other tool. Choosing the
// command again is also how a new reference is started.
void CDornDoc::OnMeasureParallel() {
    if (!SwitchTool(*this, kToolParallel)) return;
    ResetSliders(*this);
    DropReferenceLine(*this);
}

void CDornDoc::OnMeasureSegmentDistance() {
    if (!SwitchTool(*this, kToolSegmentDistance)) return;
    ResetSliders(*this);
    DropReferenceLine(*this);
}

// The step counter and the m_ptAngle points are shared with the ellipse tool, so both commands
// start from 0. Two points left from an unfinished ellipse would otherwise count as the first two
// of the angle.
void CDornDoc::OnMeasureAngleTool() {
    if (SwitchTool(*this, kToolAngle)) m_nAngleStep = 0;
}

void CDornDoc::OnMeasureCircleTool() {
    if (!Host().IsActiveDocument(*this)) return;
    if (SwitchTool(*this, kToolCircle)) ResetSliders(*this);
}

void CDornDoc::OnMeasureEllipseTool() {
    if (SwitchTool(*this, kToolEllipse)) m_nAngleStep = 0;
}

void CDornDoc::OnMeasureTextTool() {
    SwitchTool(*this, kToolText);
}

// Goes back to the committed snapshot and ends the current path by zeroing the node count. The
// segment distance tool is entered afresh, which drops its reference line, so the next drag draws
// a new one.
void CDornDoc::OnMeasureEndContinuous() {
    if (IsLayerInChain(m_nCurLayer)) RestoreCommittedSnapshot(true, m_nCurLayer);
    Host().SelectTool(-1);
    if (Frame().m_nCurTool == kToolSegmentDistance) OnMeasureSegmentDistance();
    m_nMeasurePoints = 0;
    ActiveMeasureUi().EnablePaletteTabs(true);
}

// Does not go through SwitchTool, because the selection is kept here. With no deselect to clear
// m_nCurTool, the previous tool can be read straight from the frame.
void CDornDoc::OnMeasurePattern() {
    if (!Host().SelectTool(kToolPattern)) return;
    FrameValues& f = Frame();
    f.m_nPrevTool = f.m_nCurTool;
    f.m_nCurTool = kToolPattern;
    // A pending shape is added here too, as by every other tool command.
    FinishPendingShape();
    m_nFilterParam[0] = 10;
    if (IsLayerInChain(m_nCurLayer)) RestoreCommittedSnapshot(true, m_nCurLayer);
    Host().ShowStrip(kStripColourRange, true);
}

void CDornDoc::OnMeasureSaveAs() {
    DoSave(u"", true);
}

// The result says whether the id belongs to this family, not whether the command took effect: a
// tool refused by the frame still gives true. False leaves the id to the caller.
bool CDornDoc::OnMeasureCommand(int id) {
    switch (id) {
        case kToolPoint:
            OnMeasurePoint();
            return true;
        case kToolMeasureSelect:
            OnMeasureSelect();
            return true;
        case kToolMeasureLine:
            OnMeasureLine();
            return true;
        case kToolRect:
            OnMeasureRectTool();
            return true;
        case kToolMeasurePolygon:
            OnMeasurePolygonTool();
            return true;
        case kToolMeasurePolyline:
            OnMeasurePolylineTool();
            return true;
        case kToolAddNode:
            OnMeasureAddNode();
            return true;
        case kToolRemoveNode:
            OnMeasureRemoveNode();
            return true;
        case kToolParallel:
            OnMeasureParallel();
            return true;
        case kToolSegmentDistance:
            OnMeasureSegmentDistance();
            return true;
        case kToolAngle:
            OnMeasureAngleTool();
            return true;
        case kToolCircle:
            OnMeasureCircleTool();
            return true;
        case kToolEllipse:
            OnMeasureEllipseTool();
            return true;
        case kToolText:
            OnMeasureTextTool();
            return true;
        case kCmdEndContinuous:
            OnMeasureEndContinuous();
            return true;
        case kToolPattern:
            OnMeasurePattern();
            return true;
        case kCmdSaveAs:
            OnMeasureSaveAs();
            return true;
        case kCmdMeasureCalibrate:
            OnMeasureCalibrate();
            return true;
        case kCmdUpdateCalibrationLabel:
            UpdateCalibrationLabel();
            return true;
        case kCmdRecomputeMeasurements:
            RecomputeAllMeasurements();
            return true;
        case kCmdVectorUndo:
            OnVectorUndo();
            return true;
        case kCmdVectorRedo:
            OnVectorRedo();
            return true;
        default:
            return false;
    }
}

// ---- button down -----------------------------------------------------------------------------------------

bool CDornDoc::MeasureToolButtonDown(int tool, int x, int y) {
    // False means the press is not for these tools. Past this point true is returned even when
    // nothing could be done, for instance when no measurement layer could be activated.
    if (!IsMeasureTool(tool) || !m_pImage) return false;
    int* s = m_ToolState;
    const auto dragStart = [&] { s[kToolStateDragX] = x, s[kToolStateDragY] = y; };
    switch (tool) {
        case kToolPoint: {
            if (!ActivateMeasureLayer()) return true;
            m_nMeasureDownCursor = kCursorDefault;
            DrawStep step(*this);
            if (m_bSelection) RestoreCommittedSnapshot(true, m_nCurLayer);
            MeasurePointMark(x, y, 1, 1, 0, 0);
            return true;
        }
        case kToolMeasureSelect: {
            if (!CurrentMeasureLayer()) return true;
            int row = -1, point = -1, part = -1;
            const double dist = HitTestMeasureItems(x, y, row, point, part, false);
            // A negative distance counts as no hit, and both the row and the point must be valid
            // before the selection changes. A miss clears the selected item.
            if (dist >= 0 && dist < kHitDistance && row >= 0 && point >= 0) {
                // Must be taken before m_nSelItem is overwritten. With item 2 selected, a press on
                // item 5 gives false and passes -1 as x to MoveMeasurePoint; a second press on
                // item 5 gives true and passes the real x.
                const bool already = row == m_nSelItem;
                m_nGrabPoint = point;
                m_nPrevSelItem = m_nSelItem;
                m_nSelItem = row;
                m_nMeasureDownCursor = point == 3 ? kCursorText : kCursorGrab;
                dragStart();
                DrawStep step(*this);
                MoveMeasurePoint(already ? x : -1, y, true);
            } else {
                m_nSelItem = -1;
            }
            m_nGrabPoint = -1;
            return true;
        }
        case kToolAddNode:
        case kToolRemoveNode:
            // Checked before the DrawStep is made, so the outline timer is not held stopped while
            // the message box is open.
            if (m_nSelItem < 0) {
                Host().MessageBox(kMsgChooseItemFirst);
                return true;
            }
            {
                DrawStep step(*this);
                EditPolygonNode(x, y, tool == kToolAddNode ? 1 : 2);
            }
            return true;
        case kToolMeasureLine:
        case kToolParallel:
            if (ActivateMeasureLayer()) dragStart();
            return true;
        case kToolRect:
            Host().ClearViewSelection(*this);
            if (!ActivateMeasureLayer()) return true;
            dragStart();
            // Both corners start at the press point, so the rectangle has no extent until a drag
            // step or the release moves this one.
            s[kToolStateCornerX] = x, s[kToolStateCornerY] = y;
            return true;
        case kToolMeasurePolygon:
        case kToolMeasurePolyline: {
            // Only the first node activates the measurement layer; later nodes just need it to be
            // current still, so a path under way does not activate it again.
            if (m_nMeasurePoints <= 0 && !ActivateMeasureLayer()) return true;
            // The 301st node is ignored.
            if (m_nMeasurePoints >= kMaxMeasureNodes || !CurrentMeasureLayer()) return true;
            PointI p;
            // Nodes are kept in layer coordinates, unlike the angle and ellipse points, which are
            // stored as the view points they arrive as.
            ViewToLayerPoint(p, x, y, 1, 1);
            m_ptMeasurePath[std::max(m_nMeasurePoints, 0)] = p;
            m_nMeasurePoints = std::max(m_nMeasurePoints, 0) + 1;
            // One node makes no side. The first click stores index 0 and raises the count to 1
            // without drawing; the second stores index 1, raises it to 2 and draws, as does each
            // later node.
            if (m_nMeasurePoints >= 2) {
                DrawStep step(*this);
                if (tool == kToolMeasurePolygon)
                    MeasurePolygon(1, 0, 1);
                else
                    MeasurePolyline(1, 0, 1);
            }
            dragStart();
            return true;
        }
        case kToolAngle: {
            if (!ActivateMeasureLayer()) return true;
            // Keeps the index within 0 to 2. The third click leaves the counter at 3, so a fourth
            // click wraps to 0 and begins a new angle by overwriting the first point.
            if (m_nAngleStep < 0 || m_nAngleStep > 2) m_nAngleStep = 0;
            m_ptAngle[m_nAngleStep++] = PointI{x, y};
            {
                DrawStep step(*this);
                MeasureAngle(1, 1, 0, 0);
            }
            dragStart();
            return true;
        }
        case kToolSegmentDistance:
            // Once a reference line exists a press starts no drag, so the drag x stays at -1 and
            // the drag step does not draw a second line over the preview.
            if (ActivateMeasureLayer() && !m_bRefLine) dragStart();
            return true;
        case kToolCircle:
            if (!ActivateMeasureLayer()) return true;
            // The press point is kept in these two slots because the circle's drag step and
            // release read its first point from here, not from the drag start.
            s[2] = x, s[3] = y;
            dragStart();
            return true;
        case kToolEllipse:
            if (!ActivateMeasureLayer()) return true;
            if (m_nAngleStep < 0 || m_nAngleStep > 2) m_nAngleStep = 0;
            m_ptAngle[m_nAngleStep++] = PointI{x, y};
            // Nothing is drawn for the first two clicks. The counter is reset before the ellipse
            // is made, so the next click starts a new one; the three points themselves stay in
            // m_ptAngle.
            if (m_nAngleStep == 3) {
                m_nAngleStep = 0;
                DrawStep step(*this);
                MeasureEllipse();
            }
            return true;
        case kToolText:
            if (!ActivateMeasureLayer()) return true;
            {
                DrawStep step(*this);
                MeasureText(x, y, 1, nullptr);
            }
            return true;
        default:
            return false;
    }
}

// ---- drag step -------------------------------------------------------------------------------------------

bool CDornDoc::MeasureToolDragStep(int tool, int x, int y) {
    if (!IsMeasureTool(tool) || !m_pImage) return false;
    int* s = m_ToolState;
    const bool started = s[kToolStateDragX] != -1;
    switch (tool) {
        case kToolMeasureSelect:
            if (m_nSelItem >= 0) {
                DrawStep step(*this);
                m_nPrevSelItem = m_nSelItem;
                MoveMeasurePoint(x, y, true);
            }
            return true;
        case kToolMeasureLine:
        case kToolParallel:
        case kToolSegmentDistance:
            if (started && CurrentMeasureLayer()) {
                DrawStep step(*this);
                // The committed picture is put back before each new line. Without this, every
                // mouse move would leave its own line behind.
                RestoreCommittedSnapshot(true, m_nCurLayer);
                StrokeSegment(0, s[kToolStateDragX], s[kToolStateDragY], x, y, 1);
            }
            return true;
        case kToolRect:
            // MeasureRectangle is given no coordinates, so the moving corner has to be stored
            // before it is called. The release does the same.
            s[kToolStateCornerX] = x, s[kToolStateCornerY] = y;
            if (started) {
                DrawStep step(*this);
                MeasureRectangle(0, 1, 0, 0);
            }
            return true;
        case kToolCircle:
            if (s[2] != -1 && CurrentMeasureLayer()) {
                DrawStep step(*this);
                RestoreCommittedSnapshot(true, m_nCurLayer);
                MeasureCircle(0, s[2], s[3], x, y, 1, 0, 0);
            }
            return true;
        default:
            return true;
    }
}

// ---- button up -------------------------------------------------------------------------------------------

bool CDornDoc::MeasureToolButtonUp(int tool, int x, int y) {
    if (!IsMeasureTool(tool) || !m_pImage) return false;
    int* s = m_ToolState;
    // Copied up front, since the segment distance branch clears the stored drag start once its
    // line is drawn.
    const int sx = s[kToolStateDragX], sy = s[kToolStateDragY];
    const bool started = sx != -1;
    switch (tool) {
        case kToolMeasureLine: {
            if (!started || !CurrentMeasureLayer()) return true;
            DrawStep step(*this);
            RestoreCommittedSnapshot(true, m_nCurLayer);
            const float length = StrokeSegment(0, sx, sy, x, y, 1);
            // Written as a negation so that NaN is rejected along with negative lengths. Zero
            // passes here, while the parallel tool asks for more than zero.
            if (!(length >= 0)) return true;
            MeasureCalibration& cal = Frame().m_Calibration;
            if (cal.m_bCalibDragging) {
                // The reference line is not kept: its extents go to the calibration dialog.
                RestoreCommittedSnapshot(true, m_nCurLayer);
                m_bCalibDrag = 1;
                // Cleared before the dialog, whose drag button may start another reference drag.
                cal.m_bCalibDragging = 0;
                OnMeasureCalibrate();
            } else {
                AddMeasureItem(kKindLine, length, 0, 0, 0, 0);
                // Stored after the line is drawn and added, so that the restore at the start of
                // the next drag brings it back instead of wiping it.
                StoreCommittedSnapshot(m_nCurLayer);
            }
            return true;
        }
        case kToolParallel: {
            if (!CurrentMeasureLayer()) return true;
            DrawStep step(*this);
            if (m_bRefLine) {
                RestoreCommittedSnapshot(true, m_nCurLayer);
                // The new line starts at the release point and takes the offset of the reference.
                // With a reference from (10,20) to (110,50) the offset is (100,30), so a release
                // at (40,80) draws to (140,110).
                const int dx = m_rcRefLine[2] - m_rcRefLine[0], dy = m_rcRefLine[3] - m_rcRefLine[1];
                const float length = StrokeSegment(0, x, y, x + dx, y + dy, 1);
                if (length > 0) {
                    AddMeasureItem(kKindLine, length, 0, 0, 0, 0);
                    StoreCommittedSnapshot(m_nCurLayer);
                }
            } else if (started) {
                RestoreCommittedSnapshot(true, m_nCurLayer);
                const float length = StrokeSegment(0, sx, sy, x, y, 1);
                // The first line is both a measurement and the reference for those that follow. If
                // it has no length, m_bRefLine stays 0 and the tool goes on waiting for a
                // reference.
                if (length > 0) {
                    m_rcRefLine[0] = sx, m_rcRefLine[1] = sy, m_rcRefLine[2] = x, m_rcRefLine[3] = y;
                    AddMeasureItem(kKindLine, length, 0, 0, 0, 0);
                    StoreCommittedSnapshot(m_nCurLayer);
                    m_bRefLine = 1;
                }
            }
            return true;
        }
        case kToolRect:
            if (!started) return true;
            s[kToolStateCornerX] = x, s[kToolStateCornerY] = y;
            {
                DrawStep step(*this);
                if (CurrentMeasureLayer()) RestoreCommittedSnapshot(true, m_nCurLayer);
                MeasureRectangle(1, 1, 0, 0);
            }
            return true;
        case kToolSegmentDistance:
            if (!CurrentMeasureLayer()) return true;
            // Nothing in this branch clears the flag, so further releases can measure against the
            // same reference.
            if (m_bRefLine) {
                DrawStep step(*this);
                RestoreCommittedSnapshot(true, m_nCurLayer);
                MeasureParallelDistance(x, y, 1);
            } else if (started) {
                DrawStep step(*this);
                RestoreCommittedSnapshot(true, m_nCurLayer);
                // The reference line is shown, but neither added nor kept in the snapshot.
                StrokeSegment(0, sx, sy, x, y, 1);
                m_rcRefLine[0] = sx, m_rcRefLine[1] = sy, m_rcRefLine[2] = x, m_rcRefLine[3] = y;
                m_bRefLine = 1;
                // The drag is over: later moves preview the distance, not this line.
                s[kToolStateDragX] = -1;
            }
            return true;
        case kToolCircle:
            if (s[2] != -1) {
                DrawStep step(*this);
                MeasureCircle(1, s[2], s[3], x, y, 1, 0, 0);
            }
            return true;
        // The remaining tools do their work on the button-down; their release is reported as
        // handled so that the caller does not act on it.
        default:
            return true;
    }
}

// ---- cursor ----------------------------------------------------------------------------------------------

int CDornDoc::MeasureToolCursor(int tool, int x, int y) {
    // Zero means that this family has no cursor to offer at this point; the other tools always get
    // it.
    if (tool != kToolMeasureSelect || !m_pImage) return 0;
    const int layer = FindMeasureLayer();
    // Items react only while their own layer is the current one, so hovering over them from
    // another layer shows no grab cursor.
    if (!IsLayerInChain(layer) || layer != m_nCurLayer) return 0;
    int row = -1, point = -1, part = -1;
    const double dist = HitTestMeasureItems(x, y, row, point, part, false);
    if (dist < 0 || dist >= kHitDistance || row < 0) return 0;
    // The same choice as on the button-down: point 3 gives the text cursor and the others the grab
    // cursor, so the shape does not change when the button is pressed.
    return point == 3 ? kCursorText : kCursorGrab;
}
