// The measurement items of a document: adding, recomputing, the cover counts that let one item be
// taken off the measurement layer, and the selection copies that highlight one item over the rest.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "document/dorndoc.h"

namespace {

constexpr const char* kMsgTooManyItems = "항목의 최대 갯수는 %d 입니다. 더이상 추가가 어렵습니다.";
constexpr const char* kMsgSelectToRemove = "제거할 개체를 먼저 선택하십시요";
constexpr std::uint8_t kCountSaturated = 255;  // "255 or more": never lowered, so never cleared wrongly

std::string FormatCount(const char* pattern, int n) {
    std::string s(pattern);
    const auto at = s.find("%d");
    if (at != std::string::npos) s.replace(at, 2, std::to_string(n));
    return s;
}

void CopyOut(std::vector<std::uint8_t>& to, const std::uint8_t* from, std::int64_t n) {
    // A null source or a size of zero or less leaves the vector empty, which the later size checks
    // treat as having no copy.
    if (from && n > 0)
        to.assign(from, from + n);
    else
        to.clear();
}

// Copies a kept block back only when it still has the buffer's size (the layer may have grown since).
bool CopyBack(std::uint8_t* to, const std::vector<std::uint8_t>& from, std::int64_t n) {
    if (!to || n <= 0 || from.size() != static_cast<std::size_t>(n)) return false;
    std::memcpy(to, from.data(), from.size());
    return true;
}

// Restores the selected row around a call that must draw an item in its normal colours.
struct SelectionAside {
    CDornDoc& d;
    int saved;
    // RecomputeMeasureItem highlights a row only when it equals m_nSelItem, and -1 matches no
    // valid row. The destructor brings the selection back on every way out of the scope.
    explicit SelectionAside(CDornDoc& doc) : d(doc), saved(doc.m_nSelItem) { d.m_nSelItem = -1; }
    ~SelectionAside() { d.m_nSelItem = saved; }
};

}  // namespace

// ---- the measurement layer and its cover planes --------------------------------------------------------

LayerRecord* CDornDoc::CurrentMeasureLayer() {
    // Makes the measurement layer the current one as a side effect. After a non-null return,
    // callers index m_Layers.rec by m_nCurLayer and use both cover planes at nPlaneSize bytes
    // without checking again.
    const int layer = FindMeasureLayer();
    if (!IsLayerInChain(layer)) return nullptr;
    if (layer != m_nCurLayer) SelectLayer(layer);
    if (m_nCurLayer != layer) return nullptr;
    LayerTable& t = m_Layers;
    LayerRecord& r = t.rec[layer];
    if (r.nPlaneSize <= 0 || r.nBitsSize <= 0 || !r.pBits || !r.pTrans) return nullptr;
    const std::int64_t plane = r.nPlaneSize;
    // Planes of another size than the layer (the layer was resized, or brought back at another size by
    // undo or redo) or missing planes (a layer read from a file) are made afresh at the layer's size:
    // every write indexes them by layer pixel.
    if (!t.pVecTouched || !t.pVecCount || t.nVecPlaneBytes != plane) {
        FreeLayerBuffer(t.pVecTouched);
        FreeLayerBuffer(t.pVecCount);
        t.pVecTouched = AllocLayerBufferFilled(static_cast<std::size_t>(plane), 0);
        t.pVecCount = AllocLayerBufferFilled(static_cast<std::size_t>(plane), 0);
        t.nVecPlaneBytes = plane;
        // If either allocation fails, both planes go and the size becomes 0, so the next call
        // tries again instead of working with half a pair.
        if (!t.pVecTouched || !t.pVecCount) {
            FreeLayerBuffer(t.pVecTouched);
            FreeLayerBuffer(t.pVecCount);
            t.pVecTouched = t.pVecCount = nullptr;
            t.nVecPlaneBytes = 0;
            return nullptr;
        }
    }
    return &r;
}

void CDornDoc::ClearTouched() {
    const int layer = m_nCurLayer;
    if (!IsValidLayerIndex(layer) || !m_Layers.pVecTouched) return;
    const LayerRecord& r = m_Layers.rec[layer];
    const std::int64_t n = std::min<std::int64_t>(r.nPlaneSize, m_Layers.nVecPlaneBytes);
    if (n <= 0) return;
    // Outside a redraw of all items no row spans are kept, so the whole plane has to be cleared.
    if (!m_bMeasureRedraw) {
        std::memset(m_Layers.pVecTouched, 0, static_cast<std::size_t>(n));
        return;
    }
    // Marks can only be where an item drew since the last clear.
    MeasureRowSpan rows = m_MeasureTouched;
    rows.Add(m_MeasureDrawn.top, m_MeasureDrawn.bottom, r.nHeight);
    m_MeasureTouched = MeasureRowSpan{};
    if (rows.Empty()) return;
    const std::int64_t from = static_cast<std::int64_t>(rows.top) * r.nWidth;
    // The bottom row is inclusive, hence the + 1. With a width of 100, rows 2 to 4 clear bytes 200
    // to 499.
    const std::int64_t to =
        std::min<std::int64_t>(n, (static_cast<std::int64_t>(rows.bottom) + 1) * r.nWidth);
    if (from < to) std::memset(m_Layers.pVecTouched + from, 0, static_cast<std::size_t>(to - from));
}

// Adds the marks of the item just drawn to the cover counts, one per pixel however often the item
// crossed it. Call ClearTouched before drawing and this once afterwards: older marks would count
// another item again, and a second call would count this one twice.
void CDornDoc::RaiseCoverCounts() {
    const int layer = m_nCurLayer;
    if (!IsValidLayerIndex(layer)) return;
    const LayerRecord& r = m_Layers.rec[layer];
    std::uint8_t* touched = m_Layers.pVecTouched;
    std::uint8_t* count = m_Layers.pVecCount;
    if (!touched || !count || !r.pTrans) return;
    // A touched pixel whose alpha is 0 was taken back by a restore after a preview drew it.
    const std::int64_t n = std::min<std::int64_t>(r.nPlaneSize, m_Layers.nVecPlaneBytes);
    std::int64_t from = 0, to = n;
    if (m_bMeasureRedraw) {
        if (m_MeasureDrawn.Empty()) return;
        from = static_cast<std::int64_t>(m_MeasureDrawn.top) * r.nWidth;
        to = std::min<std::int64_t>(n, (static_cast<std::int64_t>(m_MeasureDrawn.bottom) + 1) * r.nWidth);
    }
    const std::uint8_t* trans = r.pTrans;
    // Each comparison yields 0 or 1, so their AND is the amount to add. A count of 254 rises to
    // 255 and then stays there instead of wrapping to 0, which would read as "not covered".
    for (std::int64_t i = from; i < to; ++i)
        count[i] = static_cast<std::uint8_t>(
            count[i] + ((touched[i] != 0) & (trans[i] != 0) & (count[i] < kCountSaturated)));
}

// ---- the rows of a redraw ------------------------------------------------------------------------------

namespace {

// Beyond its points, a stroke reaches at most its stamp's size, a marker its radius 3 and an angle's arc 15.
constexpr int kMeasureReach = 2 * Plaxon::kMaxStampRadius + 8;

}  // namespace

// Widens the span to include the rows from..to, clipped to 0..height-1; a range wholly outside the
// layer changes nothing. The result is one contiguous span: 10 to 12 joined with 20 to 25 gives 10
// to 25, gap included. The 64-bit arguments let callers add margins without overflow.
void CDornDoc::MeasureRowSpan::Add(std::int64_t from, std::int64_t to, int height) {
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, static_cast<std::int64_t>(height) - 1);
    if (from > to) return;
    if (Empty()) {
        top = static_cast<int>(from), bottom = static_cast<int>(to);
        return;
    }
    top = std::min(top, static_cast<int>(from));
    bottom = std::max(bottom, static_cast<int>(to));
}

void CDornDoc::MarkMeasureRows(std::int64_t from, std::int64_t to) {
    if (!m_bMeasureRedraw || !IsValidLayerIndex(m_nCurLayer)) return;
    m_MeasureDrawn.Add(from, to, m_Layers.rec[m_nCurLayer].nHeight);
}

// Marks the rows from the highest to the lowest point, widened on both sides by kMeasureReach and
// by `extra`, which a circle uses for its radius. Rows drawn but not marked here or by
// MarkMeasureRows would be neither stored, counted nor cleared during a redraw.
void CDornDoc::MarkMeasurePointRows(const PointI* points, std::size_t n, std::int64_t extra) {
    if (!m_bMeasureRedraw || n == 0) return;
    std::int64_t lo = points[0].y, hi = points[0].y;
    for (std::size_t i = 1; i < n; ++i)
        lo = std::min<std::int64_t>(lo, points[i].y), hi = std::max<std::int64_t>(hi, points[i].y);
    MarkMeasureRows(lo - extra - kMeasureReach, hi + extra + kMeasureReach);
}

// True tells the caller that the work image already matches the layer and need not be loaded
// again. In a redraw of all items the first call returns false, as does one whose buffers do not
// fit; outside a redraw, or for another layer, it is false and the sync flag is left alone.
bool CDornDoc::MeasureRedrawKeepsWork(int layer, bool fits) {
    if (!m_bMeasureRedraw || layer != m_nCurLayer) return false;
    if (fits && m_bMeasureWorkInSync) return true;
    m_bMeasureWorkInSync = true;  // the caller copies the whole layer now
    return false;
}

bool CDornDoc::MeasureRedrawStoresRows(int layer) {
    if (!m_bMeasureRedraw || layer != m_nCurLayer) return false;
    LayerRecord& r = m_Layers.rec[layer];
    // Noted before either return, so that the next ClearTouched also covers these rows when the
    // caller copies the whole image.
    m_MeasureTouched.Add(m_MeasureDrawn.top, m_MeasureDrawn.bottom, r.nHeight);
    if (!m_bMeasureWorkInSync) {
        m_bMeasureWorkInSync = true;  // the caller copies the whole work image now
        return false;
    }
    if (m_MeasureDrawn.Empty()) return true;
    const std::size_t rowBytes = static_cast<std::size_t>(r.nRowSize);
    // Pixels and alpha cover the same rows but differ in stride: nRowSize bytes per row for the
    // pixels, nWidth bytes for the alpha plane. Both ends are clipped to the size of their buffer.
    const std::size_t bitsFrom = static_cast<std::size_t>(m_MeasureDrawn.top) * rowBytes;
    const std::size_t bitsTo = std::min(static_cast<std::size_t>(m_MeasureDrawn.bottom + 1) * rowBytes,
                                        static_cast<std::size_t>(r.nBitsSize));
    MarkLayerWritten(r);
    if (bitsFrom < bitsTo) std::memcpy(r.pBits + bitsFrom, m_Layers.pWorkBits + bitsFrom, bitsTo - bitsFrom);
    const std::size_t width = static_cast<std::size_t>(r.nWidth);
    const std::size_t planeFrom = static_cast<std::size_t>(m_MeasureDrawn.top) * width;
    const std::size_t planeTo = std::min(static_cast<std::size_t>(m_MeasureDrawn.bottom + 1) * width,
                                         static_cast<std::size_t>(r.nPlaneSize));
    if (planeFrom < planeTo)
        std::memcpy(r.pTrans + planeFrom, m_Layers.pWorkTrans + planeFrom, planeTo - planeFrom);
    return true;
}

// Puts pixels, alpha and cover counts back to the layer without the selected item. The sizes are
// all compared before the first write, so a mismatch returns false with nothing changed. The
// copies are kept, so the same base can be restored at each step of an edit. The caller must have
// made the measurement layer current.
bool CDornDoc::RestoreBaseCopies() {
    LayerRecord& r = m_Layers.rec[m_nCurLayer];
    if (m_pSelBaseBits.size() != static_cast<std::size_t>(r.nBitsSize) ||
        m_pSelBasePlane.size() != static_cast<std::size_t>(r.nPlaneSize) ||
        m_pSelBaseCount.size() != static_cast<std::size_t>(r.nPlaneSize) ||
        m_Layers.nVecPlaneBytes != r.nPlaneSize)
        return false;
    MarkLayerWritten(r);
    CopyBack(r.pBits, m_pSelBaseBits, r.nBitsSize);
    CopyBack(r.pTrans, m_pSelBasePlane, r.nPlaneSize);
    CopyBack(m_Layers.pVecCount, m_pSelBaseCount, r.nPlaneSize);
    return true;
}

// ---- adding and values -----------------------------------------------------------------------------------

bool CDornDoc::AddMeasureItem(std::u16string_view kind, double length, double area, double angle,
                              double radius, double diameter, std::u16string_view text, int textWidth,
                              int textHeight) {
    if (!CurrentMeasureLayer()) return false;
    if (m_nMeasureItems >= kMaxMeasureItems) {
        Host().MessageBox(FormatCount(kMsgTooManyItems, kMaxMeasureItems));
        return false;
    }
    const MeasureKind k = MeasureKindFromName(kind);
    if (k == MeasureKind::kUnknown) return false;
    // This bound protects the reads from m_ptMeasurePath and m_ptCurve below. Open shapes need at
    // least two pending points, closed ones three.
    const int pending = std::clamp<int>(m_nMeasurePoints, 0, kMaxMeasureNodes);
    if ((k == MeasureKind::kPolyline || k == MeasureKind::kCurve) && pending < 2) return false;
    if ((k == MeasureKind::kPolygon || k == MeasureKind::kCurveArea) && pending < 3) return false;

    MeasureItem& item = m_pMeasureItems[static_cast<std::size_t>(m_nMeasureItems)];
    // The slot may still hold the points, text and values of an earlier item, and the cases below
    // fill only the fields their kind uses.
    item.Reset();
    const auto take = [&](int n) {
        item.SetPoints(std::vector<PointI>(m_ptMeasurePath, m_ptMeasurePath + n));
    };
    switch (k) {
        case MeasureKind::kPointMark:
            take(1);
            // Stores the counter less one: with the counter at 5 the item keeps 4, the number
            // RecomputeMeasureItem sets before it draws the mark.
            item.nMarkNo = m_ToolState[kToolStateMarkNo] - 1;
            break;
        case MeasureKind::kLine:
        case MeasureKind::kCircle:
            take(2);
            break;
        case MeasureKind::kAngle:
            take(3);
            break;
        case MeasureKind::kText:
            take(3);
            item.strText = std::u16string(text);
            item.nTextWidth = textWidth;
            item.nTextHeight = textHeight;
            break;
        case MeasureKind::kRectangle:
            take(4);
            break;
        case MeasureKind::kPolyline:
        case MeasureKind::kPolygon:
            take(pending);
            break;
        case MeasureKind::kCurve:
        case MeasureKind::kCurveArea:
            // Curve nodes go into the three curve arrays and pPoints stays empty, so
            // RecomputeMeasureItem returns early for curves and leaves their stored values alone.
            for (int i = 0; i < pending; ++i) {
                item.pCurveAnchor.push_back(m_ptCurve[i].anchor);
                item.pCurveHandle1.push_back(m_ptCurve[i].handle1);
                item.pCurveHandle2.push_back(m_ptCurve[i].handle2);
            }
            item.nPoints = pending;
            break;
        default:  // an ellipse keeps no points
            break;
    }
    item.strKind = std::u16string(MeasureKindName(k));
    SetMeasureValues(m_nMeasureItems, length, area, angle, radius, diameter);
    item.bInUse = 1;
    m_nSelItem = -1;
    m_nGrabPoint = -1;
    ++m_nMeasureItems;
    // Adding an item ends what could be redone: rows at or past the new count are refused by
    // RecomputeMeasureItem and EraseMeasureItem.
    m_nMeasureRedoTop = m_nMeasureItems;
    // The routine that drew the item cleared the marks first, so they are this item's pixels.
    RaiseCoverCounts();
    return true;
}

// Overwrites all five values, so callers pass 0 for those the kind does not have. It accepts any
// slot from 0 to kMaxMeasureItems - 1, because AddMeasureItem fills its row before raising the
// count.
bool CDornDoc::SetMeasureValues(int row, double length, double area, double angle, double radius,
                                double diameter) {
    if (row < 0 || row >= kMaxMeasureItems) return false;
    MeasureItem& item = m_pMeasureItems[static_cast<std::size_t>(row)];
    item.fLength = static_cast<float>(length);
    item.fArea = static_cast<float>(area);
    item.fAngle = static_cast<float>(angle);
    item.fRadius = static_cast<float>(radius);
    item.fDiameter = static_cast<float>(diameter);
    return true;
}

// Turns a pending polygon or polyline into an item when the tool changes. m_dLastMeasure is taken
// as the area of a polygon but as the length of a polyline.
void CDornDoc::FinishPendingShape() {
    FrameValues& f = Frame();
    const int p = f.m_nPrevTool, c = f.m_nCurTool;
    if (p != -1 && c != -1 && p != c) {
        if (p == kToolMeasurePolygon || p == kToolMeasurePolyline) {
            if (p == kToolMeasurePolygon)
                AddMeasureItem(kKindPolygon, 0, m_dLastMeasure, 0, 0, 0);
            else
                AddMeasureItem(kKindPolyline, m_dLastMeasure, 0, 0, 0, 0);
            if (IsLayerInChain(m_nCurLayer)) StoreCommittedSnapshot(m_nCurLayer);
            // Must follow AddMeasureItem, which reads the count. It is reset even when the shape
            // was refused for having too few points, so nothing carries over to the next shape.
            m_nMeasurePoints = 0;
        } else if (c == kToolMeasureSelect) {
            m_nSelItem = -1;
            m_nGrabPoint = -1;
        }
    }
    // With both tools equal, a second call does nothing until the tool changes again.
    f.m_nPrevTool = f.m_nCurTool;
}

// ---- drawing items again
// -----------------------------------------------------------------------------------

double CDornDoc::RecomputeMeasureItem(int row, bool editing) {
    // Rows up to m_nMeasureRedoTop are accepted, not just those below m_nMeasureItems. The returns
    // here come before any state is saved, so they have nothing to put back.
    if (row < 0 || row >= m_nMeasureRedoTop || row >= kMaxMeasureItems) return 0.0;
    MeasureItem& item = m_pMeasureItems[static_cast<std::size_t>(row)];
    const auto& pts = item.pPoints;
    if (!item.bInUse || pts.empty()) return 0.0;
    const int highlight = row == m_nSelItem ? 1 : 0;

    // The routines work on the pending input and the tool state; a redraw leaves both as they were.
    std::vector<PointI> savedPath(m_ptMeasurePath, m_ptMeasurePath + kMaxMeasureNodes);
    const int savedPoints = m_nMeasurePoints;
    const double savedLast = m_dLastMeasure;
    PointI savedAngle[3];
    std::copy_n(m_ptAngle, 3, savedAngle);
    const int savedStep = m_nAngleStep;
    const int slots[] = {kToolStateDragX, kToolStateDragY, kToolStateCornerX, kToolStateCornerY};
    int savedSlots[4];
    for (int i = 0; i < 4; ++i) savedSlots[i] = m_ToolState[slots[i]];

    double value = 0.0;
    // Guards the fixed indexes below: an item with fewer points than its kind needs is not drawn
    // and keeps its values.
    const auto need = [&](std::size_t n) { return pts.size() >= n; };
    // The rows the drawing reaches (labels add their own); points marks and texts are labels alone.
    switch (item.Kind()) {
        case MeasureKind::kRectangle:
        case MeasureKind::kLine:
        case MeasureKind::kAngle:
        case MeasureKind::kPolyline:
        case MeasureKind::kPolygon:
            MarkMeasurePointRows(pts.data(), pts.size());
            break;
        case MeasureKind::kCircle:
            // The circle reaches its radius above and below the first point. The distance is
            // truncated, so 1 is added: (100,100) and (103,104) are 5 apart and give an extra of
            // 6.
            if (need(2))
                MarkMeasurePointRows(pts.data(), 1,
                                     static_cast<std::int64_t>(std::hypot(double(pts[1].x) - pts[0].x,
                                                                          double(pts[1].y) - pts[0].y)) +
                                         1);
            break;
        default:
            break;
    }
    switch (item.Kind()) {
        case MeasureKind::kPointMark:
            m_ToolState[kToolStateMarkNo] = item.nMarkNo;
            MeasurePointMark(pts[0].x, pts[0].y, 0, 0, highlight, 1);
            break;
        case MeasureKind::kText:
            // Only a selected text being edited with grab point 3 goes through MeasureText. It
            // gets a pointer to a local copy, so the stored string cannot change through it.
            if (editing && highlight && m_nGrabPoint == 3) {
                std::u16string text = item.strText;
                MeasureText(pts[0].x, pts[0].y, 0, &text, 1);
            } else {
                const FrameValues& f = Frame();
                DrawMeasureLabel(pts[0].x, pts[0].y, item.strText, f.m_clrText, f.m_nFontSize,
                                 f.m_strFontFace, 1, highlight, 0);
            }
            break;
        case MeasureKind::kRectangle: {
            // The corners may be stored in any order, so the extremes are taken: (30,10) and
            // (5,40) give (5,10) and (30,40).
            int x0 = pts[0].x, y0 = pts[0].y, x1 = pts[0].x, y1 = pts[0].y;
            for (const PointI& p : pts) {
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
            m_ToolState[kToolStateDragX] = x0, m_ToolState[kToolStateDragY] = y0;
            m_ToolState[kToolStateCornerX] = x1, m_ToolState[kToolStateCornerY] = y1;
            value = MeasureRectangle(0, 0, highlight, 1);
            // NaN means that nothing was measured. The stored value is then returned and the item
            // stays as it is; the circle, angle and path cases follow the same rule.
            if (std::isnan(value))
                value = item.fArea;
            else
                SetMeasureValues(row, 0, value, 0, 0, 0);
            break;
        }
        case MeasureKind::kLine:
            if (!need(2)) break;
            value = StrokeSegment(0, pts[0].x, pts[0].y, pts[1].x, pts[1].y, 1, highlight, 1);
            SetMeasureValues(row, value, 0, 0, 0, 0);
            break;
        case MeasureKind::kCircle:
            if (!need(2)) break;
            // The measured value is the radius, and the diameter is stored as twice that: 12.5
            // gives 25.
            value = MeasureCircle(0, pts[0].x, pts[0].y, pts[1].x, pts[1].y, 0, highlight, 1);
            if (std::isnan(value))
                value = item.fRadius;
            else
                SetMeasureValues(row, 0, 0, 0, value, 2.0 * value);
            break;
        case MeasureKind::kAngle:
            if (!need(3)) break;
            // MeasureAngle takes its input from m_ptAngle and m_nAngleStep, so all three points
            // are loaded and the step is set to 3 before the call.
            std::copy_n(pts.begin(), 3, m_ptAngle);
            m_nAngleStep = 3;
            value = MeasureAngle(0, 0, highlight, 1);
            if (std::isnan(value))
                value = item.fAngle;
            else
                SetMeasureValues(row, 0, 0, value, 0, 0);
            break;
        case MeasureKind::kPolyline:
        case MeasureKind::kPolygon: {
            // m_ptMeasurePath is used here for at most kMaxMeasureNodes points, the number saved
            // above; further points of a longer item are left out.
            const int n = static_cast<int>(std::min<std::size_t>(pts.size(), kMaxMeasureNodes));
            std::copy_n(pts.begin(), n, m_ptMeasurePath);
            m_nMeasurePoints = n;
            // The routine leaves its value in m_dLastMeasure; one that measured nothing leaves it NaN,
            // never the pending shape's or another item's value.
            m_dLastMeasure = std::numeric_limits<double>::quiet_NaN();
            if (item.Kind() == MeasureKind::kPolyline) {
                MeasurePolyline(0, highlight, 0);
                value = m_dLastMeasure;
                if (std::isnan(value))
                    value = item.fLength;
                else
                    SetMeasureValues(row, value, 0, 0, 0, 0);
            } else {
                MeasurePolygon(0, highlight, 0);
                value = m_dLastMeasure;
                if (std::isnan(value))
                    value = item.fArea;
                else
                    SetMeasureValues(row, 0, value, 0, 0, 0);
            }
            break;
        }
        default:  // ellipses and curves are not drawn again
            break;
    }

    // Every case must leave the switch by break to get here. A return inside it would leave the
    // item's points behind as the user's pending input.
    std::copy(savedPath.begin(), savedPath.end(), m_ptMeasurePath);
    m_nMeasurePoints = savedPoints;
    m_dLastMeasure = savedLast;
    std::copy_n(savedAngle, 3, m_ptAngle);
    m_nAngleStep = savedStep;
    for (int i = 0; i < 4; ++i) m_ToolState[slots[i]] = savedSlots[i];
    return value;
}

// Rebuilds the drawing, the values and the cover counts from the item records. Alpha and counts
// start at zero because each item in use is drawn and counted once again; the selection is dropped
// first, so all of them appear in normal colours.
void CDornDoc::RecomputeAllMeasurements() {
    LayerRecord* r = CurrentMeasureLayer();
    if (!r) return;
    MarkLayerWritten(*r);
    std::memset(r->pTrans, 0, static_cast<std::size_t>(r->nPlaneSize));
    std::memset(m_Layers.pVecCount, 0, static_cast<std::size_t>(r->nPlaneSize));
    FreeMeasureLayerCopy();
    // Copies of the old drawing would bring it back.
    m_pSelBaseBits.clear(), m_pSelBasePlane.clear(), m_pSelBaseCount.clear();
    m_nSelBaseItem = -1;
    m_nSelItem = -1;
    Host().BeginWaitCursor();
    // Each item draws a few rows of a large layer: only those are copied, cleared and counted. The first
    // clear, load and store cover the whole layer.
    m_bMeasureWorkInSync = false;
    m_bMeasureMaskAllSet = false;
    m_MeasureDrawn = m_MeasureTouched = MeasureRowSpan{};
    for (int row = 0; row < m_nMeasureItems; ++row) {
        if (!m_pMeasureItems[static_cast<std::size_t>(row)].bInUse) continue;
        // On the first item m_bMeasureRedraw is still false, so the whole plane is cleared of
        // marks left by earlier tools. From the second item on, only the rows noted as touched are
        // cleared.
        ClearTouched();
        m_bMeasureRedraw = true;
        RecomputeMeasureItem(row, false);
        RaiseCoverCounts();
        // RaiseCoverCounts reads m_MeasureDrawn, so the span moves to m_MeasureTouched only after
        // counting. It is then emptied, or the next item would also be charged with these rows.
        m_MeasureTouched.Add(m_MeasureDrawn.top, m_MeasureDrawn.bottom, m_Layers.rec[m_nCurLayer].nHeight);
        m_MeasureDrawn = MeasureRowSpan{};
    }
    // The flags must fall before any other drawing, which would otherwise be limited to row spans
    // that no one keeps up to date.
    m_bMeasureRedraw = false;
    m_bMeasureWorkInSync = false;
    m_bMeasureMaskAllSet = false;
    Host().EndWaitCursor();
    // The next tool step restores snapshot A; it must hold the new drawing.
    StoreCommittedSnapshot(m_nCurLayer);
    InvalidateActiveView();
}

// ---- taking an item off the layer
// --------------------------------------------------------------------------

bool CDornDoc::EraseMeasureItem(int row) {
    // Takes the row's pixels off the layer but leaves its record in use. The item is drawn alone
    // to find its pixels, the counts under them are lowered, and the kept image is then put back
    // with the pixels no other item covers made transparent.
    if (row < 0 || row >= m_nMeasureRedoTop || row >= kMaxMeasureItems) return false;
    LayerRecord* r = CurrentMeasureLayer();
    if (!r) return false;
    const std::int64_t bits = r->nBitsSize, plane = r->nPlaneSize;
    // The plain copy shows a selected item in normal colours, so it is preferred to the layer,
    // which may hold the highlight.
    if (m_pSelPlainBits.size() == static_cast<std::size_t>(bits) &&
        m_pSelPlainPlane.size() == static_cast<std::size_t>(plane)) {
        m_pEraseBits = m_pSelPlainBits;
        m_pErasePlane = m_pSelPlainPlane;
    } else {
        CopyOut(m_pEraseBits, r->pBits, bits);
        CopyOut(m_pErasePlane, r->pTrans, plane);
    }

    // Drawn alone on a clear plane, the item shows exactly its own pixels.
    MarkLayerWritten(*r);
    std::memset(r->pTrans, 0, static_cast<std::size_t>(plane));
    {
        SelectionAside aside(*this);
        ClearTouched();
        RecomputeMeasureItem(row, false);
    }
    // The record is read again after drawing, and the sizes are compared before anything indexed
    // by the old ones is written.
    r = &m_Layers.rec[m_nCurLayer];
    std::uint8_t* count = m_Layers.pVecCount;
    if (r->nPlaneSize == plane && r->nBitsSize == bits && count) {
        for (std::int64_t i = 0; i < plane; ++i) {
            // A count of 255 stands for an unknown number of items, so it is not lowered and the
            // pixel stays. Otherwise, where two items cross, 2 falls to 1 and the pixel stays;
            // where this item was alone, 1 falls to 0 and its alpha is cleared.
            if (r->pTrans[i] == 0 || count[i] == 0 || count[i] == kCountSaturated) continue;
            if (--count[i] == 0) m_pErasePlane[static_cast<std::size_t>(i)] = 0;
        }
        MarkLayerWritten(*r);
        CopyBack(r->pBits, m_pEraseBits, bits);
        CopyBack(r->pTrans, m_pErasePlane, plane);
    }
    m_pEraseBits.clear();
    m_pErasePlane.clear();
    return true;
}

// Removes the drawing of a row and keeps the layer without it as the base for drawing the row
// again. The record and the item count are not changed; -1 stands for "nothing selected" and shows
// a message.
void CDornDoc::UndrawMeasureItem(int row) {
    if (row == -1) {
        Host().MessageBox(kMsgSelectToRemove);
        return;
    }
    if (row < 0 || row >= kMaxMeasureItems || !m_pMeasureItems[static_cast<std::size_t>(row)].bInUse) return;
    if (!CurrentMeasureLayer()) return;
    // Must come before SaveMeasureLayerCopy below, which would draw a selected row back onto the
    // layer.
    m_nPrevSelItem = -1;
    m_nSelItem = -1;
    ClearTouched();
    // The base copies are the layer without this row only when they were taken for it.
    if (m_nSelBaseItem != row || !RestoreBaseCopies()) {
        // Dropping the plain copy makes EraseMeasureItem start from the layer as it is now.
        FreeMeasureLayerCopy();
        EraseMeasureItem(row);
        // Now the layer is the one without the row: a redraw of it (node editing) starts from here.
        const LayerRecord& r = m_Layers.rec[m_nCurLayer];
        CopyOut(m_pSelBaseBits, r.pBits, r.nBitsSize);
        CopyOut(m_pSelBasePlane, r.pTrans, r.nPlaneSize);
        CopyOut(m_pSelBaseCount, m_Layers.pVecCount, r.nPlaneSize);
        m_nSelBaseItem = row;
    }
    SaveMeasureLayerCopy();
    StoreCommittedSnapshot(m_nCurLayer);
    InvalidateActiveView();
}

// ---- selection and highlight
// -------------------------------------------------------------------------------

bool CDornDoc::HighlightMeasureItem(bool editing, int row, bool draw, bool keepLayer) {
    if (row == -1) row = m_nSelItem;
    if (row < 0 || row >= kMaxMeasureItems || !m_pMeasureItems[static_cast<std::size_t>(row)].bInUse)
        return false;
    LayerRecord* r = CurrentMeasureLayer();
    if (!r) return false;
    if (m_nMeasureItems == 0) InvalidateActiveView();
    const int layer = m_nCurLayer;

    // Without usable base copies a "still selected" step would count the item twice: start afresh.
    const bool changed = m_nPrevSelItem != m_nSelItem || m_nSelBaseItem != m_nSelItem || !RestoreBaseCopies();
    // A newly selected item is first taken off the layer and the result kept as base copies. While
    // it stays selected, the base was already restored by the condition above, so each step of an
    // edit starts from the same picture without erasing again.
    if (changed) {
        // With keepLayer the layer is taken as it stands, for a caller that has already removed
        // the item; erasing again would lower the counts twice.
        if (!keepLayer) EraseMeasureItem(m_nSelItem);
        StoreCommittedSnapshot(layer);
        FreeMeasureLayerCopy();
        r = &m_Layers.rec[layer];
        // The base copies must be taken before SaveMeasureLayerCopy, which draws the item onto the
        // layer.
        CopyOut(m_pSelBaseBits, r->pBits, r->nBitsSize);
        CopyOut(m_pSelBasePlane, r->pTrans, r->nPlaneSize);
        CopyOut(m_pSelBaseCount, m_Layers.pVecCount, r->nPlaneSize);
        m_nSelBaseItem = m_nSelItem;
        ClearTouched();
        SaveMeasureLayerCopy();
        if (draw) RecomputeMeasureItem(m_nSelItem, editing);
    } else {
        // Pixels, plane and counts are back to the layer without the item (RestoreBaseCopies above).
        ClearTouched();
        // The order matters: this draws the item in normal colours onto the base and marks its
        // pixels, which are then counted once. The snapshot is stored before the highlight is
        // drawn over them.
        SaveMeasureLayerCopy();
        RaiseCoverCounts();
        StoreCommittedSnapshot(layer);
        if (draw) RecomputeMeasureItem(row, editing);
    }
    return true;
}

// Keeps a copy of the layer with the selected item in normal colours. The item is really drawn
// onto the layer and stays there, so the layer should be without it beforehand. With no selection
// the layer is copied as it is.
void CDornDoc::SaveMeasureLayerCopy() {
    if (!IsLayerInChain(m_nCurLayer)) return;
    if (m_nSelItem >= 0) {
        const int row = m_nSelItem;
        SelectionAside aside(*this);
        RecomputeMeasureItem(row, false);
    }
    const LayerRecord& r = m_Layers.rec[m_nCurLayer];
    CopyOut(m_pSelPlainBits, r.pBits, r.nBitsSize);
    CopyOut(m_pSelPlainPlane, r.pTrans, r.nPlaneSize);
}

// Emptying the vectors is enough: EraseMeasureItem then fails its size comparison and
// ActivateMeasureLayer its test for empty, so neither uses an outdated picture.
void CDornDoc::FreeMeasureLayerCopy() {
    m_pSelPlainBits.clear();
    m_pSelPlainPlane.clear();
}

bool CDornDoc::ActivateMeasureLayer() {
    // Creates the measurement layer on first use; CurrentMeasureLayer then selects it and prepares
    // its cover planes.
    if (!IsLayerInChain(FindMeasureLayer())) AddMeasureLayer();
    LayerRecord* r = CurrentMeasureLayer();
    if (!r) return false;
    // Putting the plain copy back removes the highlight of the item that was selected. CopyBack
    // skips a copy whose size no longer fits the layer.
    if (!m_pSelPlainBits.empty() && !m_pSelPlainPlane.empty()) {
        MarkLayerWritten(*r);
        CopyBack(r->pBits, m_pSelPlainBits, r->nBitsSize);
        CopyBack(r->pTrans, m_pSelPlainPlane, r->nPlaneSize);
        FreeMeasureLayerCopy();
    }
    // The selection ends: its base copies describe a layer that will change.
    m_pSelBaseBits.clear(), m_pSelBasePlane.clear(), m_pSelBaseCount.clear();
    m_nSelBaseItem = -1;
    m_nSelItem = -1;
    return true;
}
