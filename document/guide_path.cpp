// The guide-point path: its tool commands, the anchor edits, the drawing into the selection mask, the
// conversion into a selection, the stroke along the path and the view's mouse steps of the path tools.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "document/dorndoc.h"
#include "res/command_ids.h"

namespace {

// Keeps one path as an ordered anchor list, m_ptPath with m_nPathPoints entries plus the
// m_bPathClosed flag, and lets mouse clicks and drags edit it. A view position is converted to
// layer coordinates, matched to the nearest anchor or segment, and the changed list is redrawn
// through DrawGuidePath. Drawing loads the layer into the work image, draws the lines and stores
// it back, so the order load, draw, store matters. A finished path can become a selection, which
// empties the list, or be stroked with the brush, which keeps it.
constexpr const char* kMsgDropWorkedPath = "작업한 경로를 제거하시겠습니까?";
constexpr const char* kMsgDropClosedPath = "현재 완성된 경로를 제거하시겠습니까?";
constexpr const char* kMsgTooManyPoints = "경로 설정에 사용된 안내점이 너무 많습니다.";
constexpr const char* kMsgPathOnTextLayer = "Text레이어가 아닌 다른 레이어를 선택하시고 진행하십시요";
constexpr const char* kMsgMorePoints = "안내 점이 더 필요합니다.";
constexpr const char* kMsgNotClosed = "경로가 닫혀 있지 않습니다.";
constexpr const char* kMsgTextLayer = "현재는 [Text:글] 레이어. \n\r레이어창에서 다른 레이어 선택";
constexpr const char* kHistStroke = "경로따라 선긋기";

// Both nearest searches start from this value, so a squared distance at or above it (about 3162
// pixels) is not picked and the index stays -1.
constexpr double kFar = 9999999.0;
constexpr double kCloseDistanceSq = 10.0;  // a click this near the first anchor closes the path
// Squared like the one above: an anchor counts as grabbed when it is less than 50 pixels away.
constexpr double kGrabDistanceSq = 2500.0;
// Compared with a strict less-than, so lines up to 2 pixels apart count as meeting.
constexpr int kMeetGap = 3;
constexpr int kRegionMade = 14;  // tool-state slot: a selection region has been made

// The common start of a path tool command: false when the main frame refuses the tool.
bool SwitchPathTool(CDornDoc& d, int id) {
    FrameValues& f = d.Frame();
    // Read before SelectTool runs, so m_nPrevTool gets the tool that was current before the call.
    // On a refusal neither field is written here.
    const int old = f.m_nCurTool;
    if (!d.Host().SelectTool(id)) return false;
    f.m_nPrevTool = old;
    f.m_nCurTool = id;
    return true;
}

// y of the line through (x1, y1), (x2, y2) at x, truncated; the line must not be vertical.
int LineYAt(int x1, int y1, int x2, int y2, std::int64_t x) {
    // The differences are taken in 64-bit or double, so far-apart int coordinates cannot overflow.
    // From (0, 0) to (10, 5), x = 3 gives 1.5 and returns 1.
    const double y =
        y1 + static_cast<double>(x - x1) * (static_cast<double>(y2) - y1) / (static_cast<double>(x2) - x1);
    return static_cast<int>(std::trunc(y));
}

// How far v lies outside [min(a, b), max(a, b)] (0 inside).
std::int64_t GapToSpan(std::int64_t v, int a, int b) {
    // The ends may come in either order: v = 12 against a = 10, b = 3 gives 2.
    const std::int64_t lo = std::min(a, b), hi = std::max(a, b);
    return v < lo ? lo - v : (v > hi ? v - hi : 0);
}

// A vertical segment at x over [y1, y2] against the non-vertical segment b.
bool VerticalMeets(int x, int y1, int y2, int bx1, int by1, int bx2, int by2) {
    // Both ends of b's column range are included; outside it the line's y would be an
    // extrapolation beyond the segment.
    if (x < std::min(bx1, bx2) || x > std::max(bx1, bx2)) return false;
    return GapToSpan(LineYAt(bx1, by1, bx2, by2, x), y1, y2) < kMeetGap;
}

bool StrictlyBetween(int v, int a, int b) {
    return v > std::min(a, b) && v < std::max(a, b);
}

}  // namespace

// ---- tool commands ----------------------------------------------------------------------------------------

void CDornDoc::OnGuidePathTool() {
    if (!SwitchPathTool(*this, ID_PATH_MAKE)) return;
    // Reached after the host has accepted the tool, so a refusal leaves the selection mode as it
    // was.
    Frame().m_nSelMode = 5;
}

void CDornDoc::OnGuidePointMoveTool() {
    SwitchPathTool(*this, ID_PATH_MOVE_ANCHOR);
}

void CDornDoc::OnGuidePointAddTool() {
    SwitchPathTool(*this, ID_PATH_ADD_ANCHOR);
}

void CDornDoc::OnGuidePointRemoveTool() {
    SwitchPathTool(*this, ID_PATH_REMOVE_ANCHOR);
}

void CDornDoc::OnGuidePointTool4() {
    SwitchPathTool(*this, ID_GUIDE_POINT_TOOL4);
}

// Toggles the anchor strip and starts a new, empty path. When the host accepts the path tool at
// the end, the current tool becomes ID_PATH_MAKE and ID_PATH_SETTINGS is left as the previous one.
void CDornDoc::OnPathLengthTool() {
    FrameValues& f = Frame();
    if (f.m_nCurTool == ID_PATH_SETTINGS) {
        CloseGuidePathStrip();
        return;
    }
    const bool shown = Host().IsStripVisible(kStripAnchorLine);
    // Asked before any state changes, so cancelling keeps the path, the strip and the tool.
    if (shown && m_nPathPoints > 0 && Host().MessageBox(kMsgDropWorkedPath, kMbOkCancel) != kIdOk) return;
    f.m_nPrevTool = f.m_nCurTool;
    f.m_nCurTool = ID_PATH_SETTINGS;
    RefreshView();
    if (IsLayerInChain(m_nCurLayer)) RestoreCommittedSnapshot(true, m_nCurLayer);
    m_bPathClosed = 0;
    m_nPathPoints = 0;
    const RectI bar = Host().ToolBarRect();
    // A quarter of the bar's height above its bottom edge: top 0 and bottom 40 give 30.
    f.m_nPopupY = bar.bottom - (bar.bottom - bar.top) / 4;
    Host().ShowStrip(kStripAnchorLine, !shown);
    OnGuidePathTool();
    SetOptionSlider1(true, "선길이", 100, 1, 100);
}

// The anchors and the closed flag are left alone; hiding the strip does not discard the path.
void CDornDoc::CloseGuidePathStrip() {
    Host().ShowStrip(kStripAnchorLine, false);
    Frame().m_nCurTool = -1;
    Host().ResetToolButtons();
}

// ---- path operations --------------------------------------------------------------------------------------

bool CDornDoc::GuidePathLayerReady() const {
    // The order matters: m_nCurLayer may index the records after IsLayerInChain has accepted it.
    return m_pImage && IsLayerInChain(m_nCurLayer) && m_Layers.rec[m_nCurLayer].pBits && !CurrentIsText();
}

// Takes the drawn path off by restoring the committed layer, then resets count and flag together
// so the next path starts open. The old entries stay in m_ptPath but lie beyond the count.
void CDornDoc::ClearGuidePath() {
    if (IsLayerInChain(m_nCurLayer)) RestoreCommittedSnapshot(true, m_nCurLayer);
    m_bPathClosed = 0;
    m_nPathPoints = 0;
}

// Returns the squared distance and the anchor's index; equal distances keep the lower index. With
// no anchors it returns kFar and index -1. outAux is set to -1 and carries no result.
double CDornDoc::NearestGuidePoint(int x, int y, int& outIndex, int& outAux) {
    outAux = -1;
    outIndex = -1;
    double best = kFar;
    for (int i = 0; i < m_nPathPoints; ++i) {
        const double d = GetPointDistanceSq(x, y, m_ptPath[i].x, m_ptPath[i].y);
        // -1 says the distance could not be measured; it must not win as the smallest.
        if (d < 0) continue;
        if (d < best) {
            best = d;
            outIndex = i;
        }
    }
    return best;
}

// Expects m_pImage to be set and the layer to be loaded into the work image already; the caller
// stores the result afterwards.
void CDornDoc::WriteGuidePathIntoMask(bool endMarks) {
    const int mode = endMarks ? 2 : 1;
    const int n = m_nPathPoints;
    auto segment = [&](PointI a, PointI b) {
        m_pImage->DrawLine(0, mode, a.x, a.y, b.x, b.y, 0, 1, m_Layers, m_nCurLayer, 1, 1, 1.0);
    };
    // A lone anchor has no segment, so a line from the point to itself makes it visible.
    if (n == 1) segment(m_ptPath[0], m_ptPath[0]);
    for (int i = 0; i + 1 < n; ++i) segment(m_ptPath[i], m_ptPath[i + 1]);
    // The closing line comes from the flag, since the closing click adds no anchor of its own.
    if (m_bPathClosed && n > 1) segment(m_ptPath[0], m_ptPath[n - 1]);
}

void CDornDoc::DrawGuidePath(bool endMarks) {
    if (m_nPathPoints <= 0) return;
    if (CurrentIsText()) {
        Host().MessageBox(kMsgPathOnTextLayer);
        return;
    }
    if (!GuidePathLayerReady()) return;
    RefreshView();
    if (!LoadLayerToWorkImage(-1)) return;
    WriteGuidePathIntoMask(endMarks);
    StoreWorkImageToLayer(-1, true);
}

// Removes the nearest anchor however far the click is from it, within the reach of the search. An
// x of -1 means no position.
void CDornDoc::DeleteGuidePoint(int x, int y) {
    if (x == -1) return;
    int index = -1, aux = -1;
    NearestGuidePoint(x, y, index, aux);
    RefreshView();
    // Two anchors or fewer cannot lose one and still form a line, so the whole path goes,
    // whichever anchor was clicked.
    if (m_nPathPoints <= 2) {
        ClearGuidePath();
        return;
    }
    if (index < 0) return;
    // Closes the gap by moving the later anchors down one: A B C D with index 1 becomes A C D.
    std::copy(m_ptPath + index + 1, m_ptPath + m_nPathPoints, m_ptPath + index);
    --m_nPathPoints;
    DrawGuidePath(true);
}

// Chooses the anchor afresh on each call from the half segment nearest to the point; no grabbed
// anchor is remembered between drag steps. The path is redrawn even when nothing moved.
void CDornDoc::MoveGuidePoint(int x, int y) {
    if (x != -1 && m_nPathPoints > 0) {
        int i = -1, aux = -1, side = 0;
        NearestGuideSegment(x, y, i, aux, side);
        // A path without a sampled segment (one anchor, coinciding or vertical anchors) moves the
        // nearest anchor instead.
        if (i < 0) NearestGuidePoint(x, y, i, aux);
        if (i >= 0) {
            const int last = m_nPathPoints - 1;
            // A first and last anchor on the same spot move together, otherwise the loop they form
            // would open.
            if ((i == 0 || i == last) && m_ptPath[0] == m_ptPath[last]) {
                m_ptPath[0] = m_ptPath[last] = PointI{x, y};
            } else {
                m_ptPath[i] = PointI{x, y};
            }
        }
    }
    DrawGuidePath(true);
}

// Finds the segment half closest to the point and returns the anchor owning that half. outSide is
// 1 when the half runs towards the next anchor, 2 towards the previous one, and 0 when nothing was
// sampled.
double CDornDoc::NearestGuideSegment(int x, int y, int& outIndex, int& outAux, int& outSide) {
    outIndex = -1;
    outAux = -1;
    outSide = 0;
    double best = kFar;
    auto consider = [&](std::int64_t sx, std::int64_t sy, int index, int side) {
        const double d = GetPointDistanceSq(static_cast<int>(sx), static_cast<int>(sy), x, y);
        if (d < 0 || d >= best) return;
        best = d;
        outIndex = index;
        outSide = side;
    };
    // Samples along the half of the segment from p towards q: along x, or along y for a vertical one.
    auto half = [&](int index, PointI p, PointI q, int side) {
        if (p.x != q.x) {
            // Each anchor owns its half: for x from 10 to 20 the middle is 15, so the anchor at 10
            // gets samples 10 to 14 and the one at 20 gets 15 to 19.
            const int mid = p.x + (q.x - p.x) / 2;
            for (std::int64_t sx = std::min(p.x, mid); sx < std::max(p.x, mid); ++sx)
                consider(sx, LineYAt(p.x, p.y, q.x, q.y, sx), index, side);
        } else if (p.y != q.y) {
            const int mid = p.y + (q.y - p.y) / 2;
            for (std::int64_t sy = std::min(p.y, mid); sy < std::max(p.y, mid); ++sy)
                consider(p.x, sy, index, side);
        }
    };
    const int n = m_nPathPoints;
    for (int i = 0; i < n; ++i) {
        // Neighbours wrap around without looking at m_bPathClosed, so the line from last to first
        // is sampled for an open path too. A single anchor is its own neighbour and yields no
        // samples.
        const PointI next = m_ptPath[i + 1 < n ? i + 1 : 0];
        const PointI prev = m_ptPath[i > 0 ? i - 1 : n - 1];
        half(i, m_ptPath[i], next, 1);
        half(i, m_ptPath[i], prev, 2);
    }
    return best;
}

// Tells whether two segments come within kMeetGap of each other, measured vertically. Vertical
// segments have no y per column, so they are handled first and LineYAt does not divide by zero.
bool CDornDoc::SegmentsMeet(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2) {
    const bool aVertical = ax1 == ax2, bVertical = bx1 == bx2;
    if (aVertical && bVertical) {
        if (ax1 != bx1) return false;
        // Distance between the two y spans, 0 when they overlap: 0 to 10 against 12 to 20 gives 2
        // and still meets.
        const std::int64_t gap =
            std::max<std::int64_t>({0, std::int64_t{std::min(by1, by2)} - std::max(ay1, ay2),
                                    std::int64_t{std::min(ay1, ay2)} - std::max(by1, by2)});
        return gap < kMeetGap;
    }
    if (aVertical) return VerticalMeets(ax1, ay1, ay2, bx1, by1, bx2, by2);
    if (bVertical) {
        // Inside a's columns (its larger end excluded, as for every x below).
        if (bx1 < std::min(ax1, ax2) || bx1 >= std::max(ax1, ax2)) return false;
        return VerticalMeets(bx1, by1, by2, ax1, ay1, ax2, ay2);
    }
    const std::int64_t from = std::max(std::min(ax1, ax2), std::min(bx1, bx2));
    const std::int64_t toA = std::max(ax1, ax2), toB = std::max(bx1, bx2);
    // Walks the shared columns, leaving out a's last one but not b's. Swapping the segments can
    // therefore change the answer when they share just an end column.
    for (std::int64_t x = from; x < toA && x <= toB; ++x) {
        const std::int64_t ya = LineYAt(ax1, ay1, ax2, ay2, x), yb = LineYAt(bx1, by1, bx2, by2, x);
        if (std::llabs(static_cast<long long>(ya - yb)) < kMeetGap) return true;
    }
    return false;
}

// Adds an anchor beside the nearest one, i. What remains to decide is whether it goes before or
// after i in the list.
void CDornDoc::InsertGuidePoint(int x, int y) {
    if (x == -1) return;
    const int n = m_nPathPoints;
    if (n <= 0) return;
    if (n >= kMaxGuidePoints) {
        Host().MessageBox(kMsgTooManyPoints);
        return;
    }
    int i = -1, aux = -1, side = 0;
    NearestGuideSegment(x, y, i, aux, side);
    if (i < 0) {
        NearestGuidePoint(x, y, i, aux);
        side = 0;
    }
    if (i < 0) return;
    const PointI p = m_ptPath[i];
    const PointI v = m_ptPath[i > 0 ? i - 1 : n - 1];
    const PointI nx = m_ptPath[i + 1 < n ? i + 1 : 0];
    const PointI q{x, y};
    // a tests the order v, p, q, nx and b the order v, q, p, nx; true means the outer two segments
    // would meet and the path would fold over itself.
    const bool a = SegmentsMeet(v.x, v.y, p.x, p.y, q.x, q.y, nx.x, nx.y);
    const bool b = SegmentsMeet(v.x, v.y, q.x, q.y, p.x, p.y, nx.x, nx.y);
    const int before = i > 0 ? i - 1 : n - 1;
    int k = i;
    // If placing q after p would fold the path, it goes before p, even when b is true as well.
    if (a) k = before;
    if (!a && !b) {
        // Neither order folds, so each neighbour scores one point per axis on which q lies
        // strictly between it and p. With v (0, 0), p (100, 0), nx (100, 100) and q (80, 10), both
        // score 1; the nearest half is p's towards v, side 2, so q goes between v and p.
        const int wV = StrictlyBetween(q.x, p.x, v.x) + StrictlyBetween(q.y, p.y, v.y);
        const int wN = StrictlyBetween(q.x, p.x, nx.x) + StrictlyBetween(q.y, p.y, nx.y);
        if (wN < wV) k = before;
        if (wV > 0 && wN == wV && side == 2) k = before;
    }
    // Copied from the back because the ranges overlap; the limit check above leaves room for one
    // more. When k is the last index nothing moves and q is appended.
    std::copy_backward(m_ptPath + k + 1, m_ptPath + n, m_ptPath + n + 1);
    m_ptPath[k + 1] = q;
    ++m_nPathPoints;
    DrawGuidePath(true);
}

bool CDornDoc::GuidePathToSelection() {
    if (m_nPathPoints <= 2) {
        Host().MessageBox(kMsgMorePoints);
        return false;
    }
    if (!m_bPathClosed) {
        Host().MessageBox(kMsgNotClosed);
        return false;
    }
    if (CurrentIsText()) {
        Host().MessageBox(kMsgPathOnTextLayer);
        return false;
    }
    if (!Host().SelectTool(ID_SELECT_POLYGON)) return false;
    FrameValues& f = Frame();
    f.m_nCurTool = ID_SELECT_POLYGON;
    if (GuidePathLayerReady()) {
        RefreshView();
        if (LoadLayerToWorkImage(-1)) {
            // Must run while the anchors still exist, as ClearGuidePath below empties the list. No
            // end marks are drawn here, unlike in the editing preview.
            WriteGuidePathIntoMask(false);
            StoreWorkImageToLayer(-1, true);
        }
    }
    StepOutlineAnimation(1, 1);
    ClearGuidePath();
    m_ToolState[kRegionMade] = 1;
    f.m_nSelMode = 3;
    m_bSelection = 1;
    return true;
}

// Draws with the brush along the first m_nTolerance percent of the path's length. The early exits
// come before PushUndo, so they add no history entry.
bool CDornDoc::StrokeGuidePath() {
    if (!m_pImage || LastVisibleLayer() == -1) return false;
    if (CurrentIsText()) {
        Host().MessageBox(kMsgTextLayer);
        return false;
    }
    if (!IsLayerInChain(m_nCurLayer)) return false;
    const int n = m_nPathPoints;
    if (n < 2) return false;
    RefreshView();
    RebaseSelectionMask();
    // The stroke goes onto the committed layer, without whatever preview was showing.
    RestoreCommittedSnapshot(true, m_nCurLayer);
    if (!LoadLayerToWorkImage(-1)) return false;

    const int segments = m_bPathClosed ? n : n - 1;
    auto from = [&](int s) { return m_ptPath[s]; };
    auto to = [&](int s) { return m_ptPath[s + 1 < n ? s + 1 : 0]; };
    auto length = [&](int s) {
        // A negative distance counts as 0 so that it cannot shorten the total.
        return std::max(0, GetPointDistance(from(s).x, from(s).y, to(s).x, to(s).y));
    };
    std::int64_t total = 0;
    for (int s = 0; s < segments; ++s) total += length(s);
    const FrameValues& f = Frame();
    const std::int64_t limit = static_cast<std::int64_t>(f.m_nTolerance * 0.01 * static_cast<double>(total));
    std::int64_t acc = 0;
    for (int s = 0; s < segments; ++s) {
        const int len = length(s);
        acc += len;
        double share = 1.0;
        // Share of the segment still within the limit. Two segments of 100 at 75 percent give a
        // limit of 150: the first is drawn whole, the second gets (150 - 100) / 100 = 0.5 and ends
        // halfway.
        if (acc > limit) share = len > 0 ? static_cast<double>(limit - (acc - len)) / len : 0.0;
        share = std::clamp(share, 0.0, 1.0);
        const PointI a = from(s), b = to(s);
        const int ex = a.x + static_cast<int>(share * (static_cast<double>(b.x) - a.x));
        const int ey = a.y + static_cast<int>(share * (static_cast<double>(b.y) - a.y));
        m_pImage->DrawLine(0, 0, a.x, a.y, ex, ey, f.m_clrFore, f.m_nBrushWidth, m_Layers, m_nCurLayer, 0,
                           f.m_nBrushTip != 0 ? 1 : 0, 1.0);
        // The limit lies in this segment or at its start, so the rest of the path stays undrawn.
        if (share < 1.0) break;
    }
    StoreWorkImageToLayer(-1, true);
    PushUndo(kHistStroke, kUndoPixels, -1);
    return true;
}

void CDornDoc::ShiftGuidePath(int dx, int dy) {
    for (int i = 0; i < m_nPathPoints; ++i) {
        const std::int64_t x = std::int64_t{m_ptPath[i].x} + dx, y = std::int64_t{m_ptPath[i].y} + dy;
        // Clamping loses the offset of anchors pushed past 0: x = 5 shifted by -8 becomes 0, and
        // shifting back by 8 gives 8.
        m_ptPath[i].x = static_cast<int>(std::clamp<std::int64_t>(x, 0, INT32_MAX));
        m_ptPath[i].y = static_cast<int>(std::clamp<std::int64_t>(y, 0, INT32_MAX));
    }
    DrawGuidePath(true);
}

// ---- the view's mouse steps -------------------------------------------------------------------------------

bool CDornDoc::IsGuidePathTool(int tool) {
    switch (tool) {
        case ID_PATH_MAKE:
        case ID_PATH_MOVE_ANCHOR:
        case ID_PATH_ADD_ANCHOR:
        case ID_PATH_REMOVE_ANCHOR:
        case ID_GUIDE_POINT_TOOL4:
            return true;
        default:
            return false;
    }
}

// Returns true just for the move tool, whose work follows in GuidePathDragStep; the other tools
// finish within the click.
bool CDornDoc::GuidePathButtonDown(int tool, int x, int y) {
    if (!IsGuidePathTool(tool)) return false;
    // These slots keep the raw view position, before conversion to layer coordinates.
    m_ToolState[2] = x, m_ToolState[3] = y;
    m_ToolState[15] = x, m_ToolState[16] = y;
    if (tool == ID_PATH_MOVE_ANCHOR) return true;
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return false;
    if (tool == ID_PATH_MAKE) {
        const int n = m_nPathPoints;
        // A path whose last anchor equals its first is already a loop and takes no more anchors.
        if (n > 3 && m_ptPath[n - 1] == m_ptPath[0]) return false;
        if (m_bPathClosed) {
            if (Host().MessageBox(kMsgDropClosedPath, kMbOkCancel) == kIdOk) {
                RefreshView();
                ClearGuidePath();
            }
            // Even after the old path is dropped, this click places no anchor; the next one starts
            // the new path.
            return false;
        }
        PointI p;
        ViewToLayerPoint(p, x, y, 1, 1);
        int index = -1, aux = -1;
        // Needs a squared distance under 10: an offset of (3, 0) gives 9 and closes, (3, 1) gives
        // 10 and adds an anchor.
        if (NearestGuidePoint(p.x, p.y, index, aux) < kCloseDistanceSq && index == 0) m_bPathClosed = 1;
        if (!m_bPathClosed) {
            if (m_nPathPoints >= kMaxGuidePoints) {
                Host().MessageBox(kMsgTooManyPoints);
                return false;
            }
            m_ptPath[m_nPathPoints++] = p;
        }
        DrawGuidePath(true);
        return false;
    }
    if (tool == ID_PATH_ADD_ANCHOR || tool == ID_PATH_REMOVE_ANCHOR) {
        PointI p;
        ViewToLayerPoint(p, x, y, 1, 1);
        if (tool == ID_PATH_ADD_ANCHOR)
            InsertGuidePoint(p.x, p.y);
        else
            DeleteGuidePoint(p.x, p.y);
    }
    return false;
}

bool CDornDoc::GuidePathDragStep(int tool, int x, int y) {
    if (tool != ID_PATH_MOVE_ANCHOR || !m_pImage || !IsLayerInChain(m_nCurLayer)) return false;
    // The drag is ignored unless an anchor is less than 50 pixels away. MoveGuidePoint then makes
    // its own choice by segment, which may be a different anchor.
    if (GuidePathCursor(tool, x, y) < 0) return false;
    m_ToolState[6] = x, m_ToolState[7] = y;
    PointI p;
    ViewToLayerPoint(p, x, y, 1, 1);
    MoveGuidePoint(p.x, p.y);
    return true;
}

// For the make tool, 1 means over the first anchor, 0 over another one and -1 over none. Move and
// remove give 1 or -1, and other tools 0. An empty path measures kFar, which gives -1 for those
// three tools.
int CDornDoc::GuidePathCursor(int tool, int x, int y) {
    if (!IsLayerInChain(m_nCurLayer)) return -1;
    const PointI p = Plaxon::ViewToLayerPoint(true, m_fZoom, m_Layers, m_nCurLayer, x, y);
    int index = -1, aux = -1;
    const double d = NearestGuidePoint(p.x, p.y, index, aux);
    switch (tool) {
        case ID_PATH_MAKE:
            return d < kCloseDistanceSq ? (index == 0 ? 1 : 0) : -1;
        case ID_PATH_MOVE_ANCHOR:
        case ID_PATH_REMOVE_ANCHOR:
            return d < kGrabDistanceSq ? 1 : -1;
        default:
            return 0;
    }
}
