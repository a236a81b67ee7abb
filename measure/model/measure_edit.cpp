// Hit testing, moving control points, inserting and removing polygon nodes, and the item-level undo
// and redo of the measurement items.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/dorndoc.h"

namespace {

// Finds stored points near the mouse and edits the selected item through them. Positions are
// mapped into layer coordinates without growing the layer; a hit is a row, a point index and a
// curve part. The edit methods change the item's points and have the item redrawn through the
// undraw and highlight calls, which work with m_nSelItem and m_nPrevSelItem, so the order of those
// assignments matters. Undo and redo erase no record: they move m_nMeasureItems down, and up again
// as far as m_nMeasureRedoTop.
constexpr const char* kMsgSelectToEdit = "먼저 수정할 대상을 선택하십시요";
// Distances are compared squared, so a point 3163 pixels or farther away is not a hit.
constexpr double kNoHit = 9999999.0;
// This too is a squared distance, about 4.5 pixels: an offset of (4, 2) gives 20 and is accepted,
// (4, 3) gives 25 and is not.
constexpr double kRemoveNodeReach = 20.0;

double DistSq(PointI a, PointI b) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The nearest of `pts` (strictly smaller wins, so the first of equals stays).
int NearestNode(const std::vector<PointI>& pts, PointI p) {
    double best = kNoHit;
    int found = -1;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const double d = DistSq(pts[i], p);
        if (d < best) best = d, found = static_cast<int>(i);
    }
    return found;
}

// Distance of a point from a segment's bounding rectangle along one axis: 0 strictly between the edges.
std::int64_t AxisGap(int v, int a, int b) {
    // For edges 10 and 20, a value of 15 gives 0 and 25 gives 5. A value exactly on an edge also
    // gives 0, as its distance to that edge. The 64-bit differences cannot overflow.
    const int lo = std::min(a, b), hi = std::max(a, b);
    if (v > lo && v < hi) return 0;
    return std::min(std::llabs(std::int64_t{v} - lo), std::llabs(std::int64_t{v} - hi));
}

// The right and bottom edges are excluded, so the box of an exactly horizontal or vertical edge is
// empty and contains no point.
bool InsideBox(PointI p, PointI a, PointI b) {
    const int l = std::min(a.x, b.x), r = std::max(a.x, b.x), t = std::min(a.y, b.y),
              btm = std::max(a.y, b.y);
    return p.x >= l && p.x < r && p.y >= t && p.y < btm;
}

}  // namespace

// Returns the squared distance to the nearest control point, -1 when the current layer is not a
// measure layer, or kNoHit when nothing was found. As -1 is below any reach, callers must also
// check the row.
double CDornDoc::HitTestMeasureItems(int x, int y, int& row, int& point, int& curvePart, bool selectedOnly) {
    row = point = curvePart = -1;
    if (!IsLayerInChain(m_nCurLayer) || m_Layers.rec[m_nCurLayer].nKind != kLayerMeasure) return -1.0;
    // Mapped without growing the layer: a test must not move the origin of every stored point.
    const PointI p = Plaxon::ViewToLayerPoint(true, m_fZoom, m_Layers, m_nCurLayer, x, y);
    double best = kNoHit;
    const auto consider = [&](int r, int index, int part, PointI q) {
        // Only a strictly smaller distance replaces the best, so the lower row and index win a
        // tie.
        const double d = DistSq(q, p);
        if (d < best) best = d, row = r, point = index, curvePart = part;
    };
    int first = 0, last = m_nMeasureItems;
    if (selectedOnly) {
        if (m_nSelItem < 0 || m_nSelItem >= m_nMeasureItems) return best;
        first = m_nSelItem, last = m_nSelItem + 1;
    }
    for (int r = first; r < last; ++r) {
        const MeasureItem& item = m_pMeasureItems[static_cast<std::size_t>(r)];
        if (!item.bInUse) continue;
        const auto& pts = item.pPoints;
        // The limit is also held to the points the item really has, so a short list is never read
        // past its end.
        const auto upTo = [&](std::size_t n) {
            for (std::size_t i = 0; i < std::min(n, pts.size()); ++i)
                consider(r, static_cast<int>(i), -1, pts[i]);
        };
        switch (item.Kind()) {
            case MeasureKind::kPointMark:
                upTo(1);
                break;
            case MeasureKind::kText: {
                if (pts.size() < 3) break;
                // Inside the box between the quarter margins scores 0; the corners can only tie after it.
                const PointI a = pts[1], b = pts[2];
                const int l = std::min(a.x, b.x), rt = std::max(a.x, b.x);
                const int t = std::min(a.y, b.y), btm = std::max(a.y, b.y);
                // A box from 100 to 140 has a margin of 10 and is hit in its middle for x from 111
                // to 129. The index 3 reported there stands for the body of the text: such an item
                // has only points 0 to 2, so a move with it changes nothing.
                const int m = static_cast<int>((std::int64_t{rt} - l) >> 2);
                if (p.x > l + m && p.x < rt - m && p.y > t && p.y < btm && 0.0 < best)
                    best = 0.0, row = r, point = 3, curvePart = -1;
                // The anchor at index 0 is not offered, since it moves along with the corners.
                consider(r, 1, -1, a);
                consider(r, 2, -1, b);
                break;
            }
            case MeasureKind::kRectangle:
                upTo(4);
                break;
            case MeasureKind::kLine:
            case MeasureKind::kCircle:
                upTo(2);
                break;
            case MeasureKind::kAngle:
                upTo(3);
                break;
            case MeasureKind::kPolyline:
            case MeasureKind::kPolygon:
                upTo(pts.size());
                break;
            case MeasureKind::kCurve:
            case MeasureKind::kCurveArea:
                for (std::size_t i = 0; i < item.pCurveAnchor.size(); ++i) {
                    const int n = static_cast<int>(i);
                    consider(r, n, -1, item.pCurveAnchor[i]);
                    // A handle whose x is 0 or less counts as absent.
                    if (i < item.pCurveHandle1.size() && item.pCurveHandle1[i].x > 0)
                        consider(r, n, 1, item.pCurveHandle1[i]);
                    if (i < item.pCurveHandle2.size() && item.pCurveHandle2[i].x > 0)
                        consider(r, n, 2, item.pCurveHandle2[i]);
                }
                break;
            default:  // ellipses keep no points
                break;
        }
    }
    return best;
}

// Finds the edge that a new node at (x, y) should split and returns its two node indices. The new
// node belongs directly after the first.
bool CDornDoc::FindPolygonNode(int x, int y, int row, int& first, int& second) {
    if (!IsLayerInChain(m_nCurLayer) || m_Layers.rec[m_nCurLayer].nKind != kLayerMeasure) return false;
    if (row < 0 || row >= m_nMeasureItems) return false;
    const MeasureItem& item = m_pMeasureItems[static_cast<std::size_t>(row)];
    const MeasureKind kind = item.Kind();
    const auto& pts = item.pPoints;
    const int n = static_cast<int>(pts.size());
    const PointI p = Plaxon::ViewToLayerPoint(true, m_fZoom, m_Layers, m_nCurLayer, x, y);
    if (kind == MeasureKind::kPolyline && n >= 2) {
        // The edge is one of the two at the nearest node, and the nearer neighbour decides. With
        // four nodes and node 2 nearest, it is edge 1-2 if node 1 is nearer than node 3, otherwise
        // 2-3. An end node has only one edge.
        const int i = NearestNode(pts, p);
        int f;
        if (i == n - 1)
            f = n - 2;
        else if (i == 0)
            f = 0;
        else
            f = DistSq(pts[i - 1], p) < DistSq(pts[i + 1], p) ? i - 1 : i;
        first = f, second = f + 1;
        return true;
    }
    if (kind == MeasureKind::kPolygon && n >= 3) {
        const int i = NearestNode(pts, p);
        // A polygon is closed, so the neighbours of the first and last node wrap around.
        const int prev = i == 0 ? n - 1 : i - 1, next = i == n - 1 ? 0 : i + 1;
        const std::int64_t dx1 = AxisGap(p.x, pts[prev].x, pts[i].x),
                           dy1 = AxisGap(p.y, pts[prev].y, pts[i].y);
        const std::int64_t dx2 = AxisGap(p.x, pts[i].x, pts[next].x),
                           dy2 = AxisGap(p.y, pts[i].y, pts[next].y);
        int f;
        // A click inside an edge's box takes that edge, the previous one first. Otherwise the
        // smaller sum of gaps decides, and equal sums take the next edge. When all four gaps are
        // non-zero, the previous edge is taken.
        if (InsideBox(p, pts[prev], pts[i]))
            f = prev;
        else if (InsideBox(p, pts[i], pts[next]))
            f = i;
        else if ((dx1 && dy1 && dx2 && dy2) || dx1 + dy1 < dx2 + dy2)
            f = prev;
        else
            f = i;
        // The closing edge gives n - 1 and 0, and inserting after the first then appends at the
        // end of the list.
        first = f, second = f == n - 1 ? 0 : f + 1;
        return true;
    }
    return false;
}

// Moves the control point nearest to (x, y) there and redraws the selected item. An x of -1 moves
// nothing and only redraws, which is how undo uses it.
void CDornDoc::MoveMeasurePoint(int x, int y, bool selectedOnly) {
    if (m_nSelItem < 0 || m_nSelItem >= m_nMeasureItems) return;
    if (x != -1) {
        int row = -1, p = -1, part = -1;
        HitTestMeasureItems(x, y, row, p, part, selectedOnly);
        // Only the selected item is redrawn below, so only its points may move.
        if (row == m_nSelItem && p >= 0) {
            MeasureItem& item = m_pMeasureItems[static_cast<std::size_t>(row)];
            const PointI now = Plaxon::ViewToLayerPoint(true, m_fZoom, m_Layers, m_nCurLayer, x, y);
            const MeasureKind kind = item.Kind();
            if (kind == MeasureKind::kCurve || kind == MeasureKind::kCurveArea) {
                // The curve part from the hit test chooses the list: 1 and 2 are the handles, and
                // -1 is the anchors.
                auto& arr = part == 1   ? item.pCurveHandle1
                            : part == 2 ? item.pCurveHandle2
                                        : item.pCurveAnchor;
                if (static_cast<std::size_t>(p) < arr.size()) arr[static_cast<std::size_t>(p)] = now;
            } else if (static_cast<std::size_t>(p) < item.pPoints.size()) {
                auto& pts = item.pPoints;
                // The old position is needed after the overwrite, for the shift of a text and for
                // finding a rectangle's adjoining corners.
                const PointI old = pts[static_cast<std::size_t>(p)];
                if (kind == MeasureKind::kText) {
                    // The corners carry the anchor along; a click inside the box moves nothing.
                    pts[static_cast<std::size_t>(p)] = now;
                    // A corner dragged from (160, 72) to (165, 70) shifts the anchor by (5, -2).
                    pts[0].x += now.x - old.x;
                    pts[0].y += now.y - old.y;
                } else if (kind == MeasureKind::kRectangle) {
                    pts[static_cast<std::size_t>(p)] = now;
                    // Corners that share the old column or row follow, so the shape stays a
                    // rectangle. Dragging (50, 40) to (60, 45) turns (50, 10) into (60, 10) and
                    // (10, 40) into (10, 45), while (10, 10) stays.
                    for (PointI& c : pts) {
                        if (c.x == old.x) c.x = now.x;
                        if (c.y == old.y) c.y = now.y;
                    }
                } else {
                    pts[static_cast<std::size_t>(p)] = now;
                }
            }
        }
    }
    HighlightMeasureItem(true, -1, true);
    m_nPrevSelItem = m_nSelItem;
    HighlightMeasureItem(false, -1, true);
}

// Mode 1 inserts a node into the edge nearest to the click, and mode 2 removes the node under it.
// All checks come before the item is undrawn, so a refused edit leaves the drawing untouched.
void CDornDoc::EditPolygonNode(int x, int y, int mode) {
    if (m_nSelItem < 0 || m_nSelItem >= m_nMeasureItems) {
        Host().MessageBox(kMsgSelectToEdit);
        return;
    }
    const int sel = m_nSelItem;
    MeasureItem& item = m_pMeasureItems[static_cast<std::size_t>(sel)];
    const MeasureKind kind = item.Kind();
    if (!item.bInUse || (kind != MeasureKind::kPolyline && kind != MeasureKind::kPolygon)) return;
    const int n = static_cast<int>(item.pPoints.size());
    int remove = -1;
    if (mode == 2) {
        int row = -1, part = -1;
        // Comparing the row also rejects the -1 returned for a wrong layer, which would pass the
        // distance test.
        if (HitTestMeasureItems(x, y, row, remove, part, true) > kRemoveNodeReach || row != sel || remove < 0)
            return;
        // A polyline keeps 2 nodes and a polygon 3: fewer would leave no value to compute.
        if (n <= (kind == MeasureKind::kPolygon ? 3 : 2)) return;
    }
    if (x == -1) return;
    int first = -1, second = -1;
    if (mode == 1) {
        if (n >= kMaxMeasureNodes || !FindPolygonNode(x, y, sel, first, second)) return;
    } else if (mode != 2) {
        return;
    }
    // The item is undrawn while its points still describe what is on the layer; after the change
    // its old outline could no longer be derived from them.
    UndrawMeasureItem(sel);
    // Sets the selection again, so the highlight call below works on this item whatever undrawing
    // left there.
    m_nSelItem = sel;
    auto& pts = item.pPoints;
    if (mode == 1) {
        const PointI p = Plaxon::ViewToLayerPoint(true, m_fZoom, m_Layers, m_nCurLayer, x, y);
        // Inserting after the edge's first node keeps the order along the outline: an edge
        // starting at 1 gives the new node index 2.
        pts.insert(pts.begin() + first + 1, p);
    } else {
        pts.erase(pts.begin() + remove);
    }
    // The separate count must follow the list after every insertion or removal.
    item.nPoints = static_cast<std::int32_t>(pts.size());
    m_nPrevSelItem = m_nSelItem;
    HighlightMeasureItem(true, -1, true);
}

// Takes back the last item in use: it is selected, redrawn and then undrawn. Its record stays in
// the table for redo.
void CDornDoc::OnVectorUndo() {
    if (!IsLayerInChain(FindMeasureLayer())) return;
    OnMeasureSelect();
    int row = std::min(m_nMeasureItems, kMaxMeasureItems) - 1;
    while (row >= 0 && !m_pMeasureItems[static_cast<std::size_t>(row)].bInUse) --row;
    if (row < 0) return;
    m_nPrevSelItem = -1;
    m_nSelItem = row;
    MoveMeasurePoint(-1, -1, true);
    m_nPrevSelItem = m_nSelItem;
    UndrawMeasureItem(row);
    // Unused rows above the item are dropped with it: with a count of 5, row 4 unused and row 3 in
    // use, the count becomes 3.
    m_nMeasureItems = row;
}

// Brings back the next record above the count and draws it as the selected item.
void CDornDoc::OnVectorRedo() {
    if (m_nMeasureItems >= m_nMeasureRedoTop || !IsLayerInChain(FindMeasureLayer())) return;
    // Steps over unused rows: with a count of 3, row 3 unused and row 4 in use, the count becomes
    // 5. If no row up to the limit is in use, the check below ends without drawing.
    do {
        ++m_nMeasureItems;
    } while (m_nMeasureItems < m_nMeasureRedoTop &&
             !m_pMeasureItems[static_cast<std::size_t>(m_nMeasureItems - 1)].bInUse);
    const int row = m_nMeasureItems - 1;
    if (!m_pMeasureItems[static_cast<std::size_t>(row)].bInUse) return;
    // An item selected until now is redrawn without its highlight before the selection moves on.
    if (m_nSelItem >= 0 && m_nSelItem < m_nMeasureItems && m_nSelItem != row) {
        m_nPrevSelItem = m_nSelItem;
        HighlightMeasureItem(false, m_nSelItem, false);
    }
    m_nSelItem = row;
    m_nPrevSelItem = -1;
    if (CurrentMeasureLayer()) ClearTouched();
    // The record is not on the layer, so there is nothing to erase.
    HighlightMeasureItem(false, -1, true, true);
    m_nPrevSelItem = m_nSelItem;
    HighlightMeasureItem(false, -1, true);
}

// The layer panel has its own button, which is kept in step with the command's state while the
// panel exists.
void CDornDoc::OnUpdateVectorUndo(CommandUi& ui) {
    ui.enabled = m_nMeasureItems > 0;
    if (Host().HasLayerPanel()) Host().EnableUndoButton(ui.enabled);
}

void CDornDoc::OnUpdateVectorRedo(CommandUi& ui) {
    ui.enabled = m_nMeasureItems < m_nMeasureRedoTop;
    if (Host().HasLayerPanel()) Host().EnableRedoButton(ui.enabled);
}

// Returns true only for the two commands handled here, so the caller can tell when the state of
// another command is still to be set.
bool CDornDoc::OnUpdateMeasureCommand(int commandId, CommandUi& ui) {
    if (commandId == kCmdVectorUndo) {
        OnUpdateVectorUndo(ui);
        return true;
    }
    if (commandId == kCmdVectorRedo) {
        OnUpdateVectorRedo(ui);
        return true;
    }
    return false;
}
