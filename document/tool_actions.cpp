// The painting tools' operations: the point mapping that grows a layer, the per-click and per-drag
// operations, and the mouse protocol that ties each step to snapshot A and the history.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/dorndoc.h"
#include "document/layer_rebuild.h"
#include "res/command_ids.h"

namespace {

constexpr const char* kMsgMeasureTooLong = "선분 길이를 줄여야 합니다 (작업범위초과).";
// Added on top of the distance grown, so a stroke moving on outwards does not re-create the layer
// at each step. A point at x = 110 in a layer 100 wide gives 100 + 10 + 15 = 125.
constexpr int kGrowMargin = 15;
constexpr int kSprayRadius = 20;
constexpr int kToolColorPicker = 2097;

constexpr const char* kHistSpray = "스프레이";
constexpr const char* kHistBrush = "붓그리기";
constexpr const char* kHistFill = "채우기";
constexpr const char* kHistDrop = "물방울";
constexpr const char* kHistEraser = "영역지우기";
constexpr const char* kHistLine = "선그리기";
constexpr const char* kHistPolyline = "다각형그리기";
constexpr const char* kHistCircle = "원 그리기";

// The box around the points (x0, y0) and (x1, y1) widened by `margin`, in int range.
RectI PaintedBox(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t margin) {
    // The sums are made in 64 bits and clamped at the end, so points near the int limits cannot
    // wrap. The right and bottom edges are exclusive, hence the extra 1: x from 10 to 30 with a
    // margin of 5 gives 5 to 36.
    auto clamp = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return RectI{clamp(std::min(x0, x1) - margin), clamp(std::min(y0, y1) - margin),
                 clamp(std::max(x0, x1) + margin + 1), clamp(std::max(y0, y1) + margin + 1)};
}

// How far a soft stamp of `size` reaches from its centre (its radius is clamped, the hole filling reads
// one row below).
std::int64_t StampReach(int size) {
    return std::clamp(size, 1, Plaxon::kMaxStampRadius) + 2;
}

std::u16string Widen(const char* s) {
    std::u16string out;
    for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
    return out;
}

}  // namespace

bool CDornDoc::IsPaintingTool(int tool) {
    switch (tool) {
        case ID_TOOL_SPRAY:
        case ID_TOOL_BRUSH:
        case ID_TOOL_FILL:
        case ID_TOOL_GRADIENT:
        case ID_TOOL_DROP:
        case ID_TOOL_ERASER:
        case ID_TOOL_LINE:
        case ID_TOOL_POLYLINE:
        case ID_TOOL_CIRCLE:
        case kToolColorPicker:
            return true;
        default:
            return false;
    }
}

bool CDornDoc::CurrentIsText() const {
    return IsLayerInChain(m_nCurLayer) && m_Layers.rec[m_nCurLayer].nKind == kLayerText;
}

// ---- point mapping with layer growth --------------------------------------------------------------------

bool CDornDoc::GrowLayer(int slot, std::int64_t dx, std::int64_t dy, bool growX, bool growY) {
    // Enlarges the layer in its slot by re-creating it and copying the old content in. dx and dy
    // are the signed distances of the point outside the layer, 0 on an axis where it is inside or
    // exactly on the far edge. Limits are checked before anything is touched, and each failure
    // after the old layer is detached calls Restore, so false means that no enlarged layer was
    // made.
    LayerTable& t = m_Layers;
    const LayerRecord& cur = t.rec[slot];
    const std::int64_t w = cur.nWidth, h = cur.nHeight;
    const std::int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    const std::int64_t nw = growX ? w + adx + kGrowMargin : w;
    const std::int64_t nh = growY ? h + ady + kGrowMargin : h;
    const int bits = layer_rebuild::PixelBits(cur, t.nBpp);
    // Each factor is checked first so the products below stay within 64 bits.
    if (nw > kMaxBufferBytes || nh > kMaxBufferBytes || nw * nh > kMaxBufferBytes ||
        !layer_rebuild::SizeFits(nw, nh, bits))
        return false;
    // The layer's position must stay representable once it moves.
    if ((dx < 0 && std::int64_t{cur.x} - adx < INT32_MIN) ||
        (dy < 0 && std::int64_t{cur.y} + ady > INT32_MAX))
        return false;

    // Has to run before the copies below, which take the mask and its size as this call leaves
    // them.
    RebaseSelectionMask();
    // Copies of the selection mask and of the measurement planes, which the re-creation replaces.
    std::vector<std::uint8_t> mask;
    const int maskW = t.nSelW, maskH = t.nSelH;
    if (t.pSelMask && maskW > 0 && maskH > 0)
        mask.assign(t.pSelMask,
                    t.pSelMask + static_cast<std::size_t>(maskW) * static_cast<std::size_t>(maskH));
    const bool measure = cur.nKind == kLayerMeasure;
    std::vector<std::uint8_t> touched, counted;
    // Planes of another size than the layer hold nothing that lines up with it.
    if (measure && cur.nPlaneSize > 0 && t.nVecPlaneBytes == cur.nPlaneSize) {
        const auto n = static_cast<std::size_t>(cur.nPlaneSize);
        if (t.pVecTouched) touched.assign(t.pVecTouched, t.pVecTouched + n);
        if (t.pVecCount) counted.assign(t.pVecCount, t.pVecCount + n);
    }

    layer_rebuild::DetachedLayer old(t, slot);
    if (!old.Ok()) {
        old.Restore();
        return false;
    }
    const LayerRecord& o = old.Old();
    NewLayerParams p;
    p.imageType = static_cast<std::uint8_t>(t.nImageType);
    p.bpp = t.nBpp;
    p.palColors = t.nPalColors;
    p.alphaFill = 0;
    p.slot = slot;
    p.x = o.x;
    p.y = o.y;
    p.width = static_cast<int>(nw);
    p.height = static_cast<int>(nh);
    p.paletteMode = 2;
    p.canvasWidth = t.nWidth;
    p.canvasHeight = t.nHeight;
    p.resetSelection = 1;
    p.painted = o.bPainted ? 1 : 0;
    p.kind = o.nKind;
    p.link = o.nLink;
    if (!CreateLayer(p)) {
        old.Restore();
        return false;
    }
    LayerRecord& r = t.rec[slot];
    // The measurement planes follow the layer's size; the old coverage is copied in below.
    if (measure) layer_rebuild::ResizeMeasurePlanes(*this, slot);
    MarkLayerWritten(r);
    // Both buffers are zeroed whole because the loop below writes only the area of the old layer;
    // the gained margin keeps these zeros.
    std::memset(r.pBits, 0, static_cast<std::size_t>(r.nBitsSize));
    std::memset(r.pTrans, 0, static_cast<std::size_t>(r.nPlaneSize));
    // Cells the layer gains lie outside an active selection.
    if (t.pSelMask) std::memset(t.pSelMask, m_bSelection ? 0 : 1, static_cast<std::size_t>(r.nPlaneSize));

    // Growth at the low side moves the old content inside the new buffers. With dx = -10 in a
    // layer 100 wide, the new one has 125 columns and old column 0 lands in column 10, which
    // leaves 10 new columns before the content and 15 after it. Growth at the far side needs no
    // offset.
    const std::int64_t rowOff = dy < 0 ? ady : 0;
    const std::int64_t colOff = dx < 0 ? adx : 0;
    const std::int64_t oldRow = o.nRowSize, newRow = r.nRowSize;
    for (std::int64_t row = 0; row < o.nHeight; ++row) {
        const std::int64_t nr = row + rowOff;
        if (nr >= r.nHeight) break;
        if (o.pBits) {
            // Whole-byte pixels are copied a row at a time; at 24 bits an offset of 10 columns is
            // 30 bytes. Below 8 bits several pixels share a byte and an offset may fall inside
            // one, so they are moved singly.
            if (bits >= 8) {
                const std::int64_t start = colOff * (bits / 8);
                const std::int64_t n = std::min(oldRow, newRow - start);
                if (n > 0)
                    std::memcpy(r.pBits + nr * newRow + start, o.pBits + row * oldRow,
                                static_cast<std::size_t>(n));
            } else {
                for (int c = 0; c < o.nWidth; ++c)
                    layer_rebuild::CopyPixel(o.pBits, oldRow, c, static_cast<int>(row), r.pBits, newRow,
                                             static_cast<int>(c + colOff), static_cast<int>(nr), bits);
            }
        }
        // The planes hold one byte per pixel with no row padding, so their index uses the width
        // and not nRowSize.
        const std::size_t dst = static_cast<std::size_t>(nr * r.nWidth + colOff);
        if (o.pTrans)
            std::memcpy(r.pTrans + dst, o.pTrans + row * o.nWidth, static_cast<std::size_t>(o.nWidth));
        if (measure && r.nPlaneSize > 0) {
            const auto src = static_cast<std::size_t>(row * o.nWidth);
            if (!touched.empty() && t.pVecTouched)
                std::memcpy(t.pVecTouched + dst, touched.data() + src, o.nWidth);
            if (!counted.empty() && t.pVecCount)
                std::memcpy(t.pVecCount + dst, counted.data() + src, o.nWidth);
        }
        if (t.pSelMask && row < maskH) {
            const int n = std::min(maskW, o.nWidth);
            if (n > 0)
                std::memcpy(t.pSelMask + dst, mask.data() + static_cast<std::size_t>(row) * maskW,
                            static_cast<std::size_t>(n));
        }
    }
    // The position moves by the same distance as the content did, so the old pixels stay in place
    // on the canvas. x falls and y rises: with dx = -10 and dy = -10, (40, 200) becomes (30, 210).
    if (dx < 0) r.x = static_cast<std::int32_t>(r.x - adx);
    if (dy < 0) r.y = static_cast<std::int32_t>(r.y + ady);
    t.nSelX = r.x;
    t.nSelY = r.y;
    // A text layer keeps its text, a layer with the shadow effect gets it back from its new plane.
    if (o.nKind == kLayerText) old.GiveTextBack();
    layer_rebuild::RebuildShadow(*this, slot, o);
    // Asks for a whole recompose; ToolDragStep reads this flag and then does not report its step
    // as repainted by rectangle.
    m_bRecompose = 1;
    return true;
}

// Maps a view point into the current layer and enlarges the layer when the point lies outside it.
// out is set in each case, even when the result is false because there is no layer to grow or
// growing failed. commit decides whether the grown layer also becomes the committed snapshot.
bool CDornDoc::ViewToLayerPoint(PointI& out, int x, int y, int flip, int commit) {
    const int slot = m_nCurLayer;
    out = Plaxon::ViewToLayerPoint(flip != 0, m_fZoom, m_Layers, slot, x, y);
    if (!IsLayerInChain(slot) || !m_Layers.rec[slot].pBits) return false;
    // The first pass may grow the layer, which can move its origin, so the point is mapped again.
    // The second pass only checks that new point and gives up if it is still outside: one call
    // grows the layer at most once.
    for (int pass = 0; pass < 2; ++pass) {
        const LayerRecord& r = m_Layers.rec[slot];
        const std::int64_t lx = out.x, ly = out.y, w = r.nWidth, h = r.nHeight;
        // A point on the far edge (lx = w) lies outside the layer too, and grows it.
        const bool growX = lx < 0 || lx >= w;
        const bool growY = ly < 0 || ly >= h;
        if (!growX && !growY) return true;
        if (pass == 1) return false;
        const std::int64_t dx = lx < 0 ? lx : (lx >= w ? lx - w : 0);
        const std::int64_t dy = ly < 0 ? ly : (ly >= h ? ly - h : 0);
        if (!GrowLayer(slot, dx, dy, growX, growY)) return false;
        // Without this the next restore would work from a snapshot taken before the layer grew.
        if (commit) StoreCommittedSnapshot(slot);
        out = Plaxon::ViewToLayerPoint(flip != 0, m_fZoom, m_Layers, slot, x, y);
    }
    return false;
}

// If the second point lies at x = -10, the layer grows by 10 on that side and a first point mapped
// to 5 becomes 15. The last mapping bypasses the growth logic, so it cannot move the layer again.
void CDornDoc::MapPointPair(int x1, int y1, int x2, int y2, PointI& a, PointI& b) {
    ViewToLayerPoint(a, x1, y1, 1, 1);
    ViewToLayerPoint(b, x2, y2, 1, 1);
    // Growing for the second point may have moved the layer under the first one.
    a = Plaxon::ViewToLayerPoint(true, m_fZoom, m_Layers, m_nCurLayer, x1, y1);
}

// ---- per-click and per-drag operations ------------------------------------------------------------------

void CDornDoc::FillAt(int x, int y) {
    if (!m_pImage || RefuseTextLayer()) return;
    PointI p;
    ViewToLayerPoint(p, x, y, 1, 1);
    if (!Plaxon::IsSelected(m_Layers, p.x, p.y)) return;
    // A fill reports no painted box, so it uses the whole-layer load and store instead of the Step
    // variants that the strokes pair with NoteWorkImagePainted.
    if (!LoadLayerToWorkImage(-1)) return;
    const FrameValues& f = Frame();
    m_pImage->FloodFillLayer(p.x, p.y, f.m_clrFore, m_Layers, m_nCurLayer, f.m_nTolerance, f.m_nEdgeSpread);
    StoreWorkImageInSelection(-1, true);
}

void CDornDoc::ApplySprayAt(int x, int y) {
    if (!m_pImage || RefuseTextLayer()) return;
    PointI p;
    ViewToLayerPoint(p, x, y, 1, 1);
    if (!LoadLayerToWorkImageStep(-1)) return;
    m_pImage->PaintDiscStamp(p.x, p.y, Frame().m_clrFore, kSprayRadius, m_Layers, m_nCurLayer);
    NoteWorkImagePainted(-1, PaintedBox(p.x, p.y, p.x, p.y, StampReach(kSprayRadius)));
    StoreWorkImageInSelectionStep(-1, true);
}

// Strokes from the previous drop point, kept in view coordinates in slots 15 and 16, to the new
// one. Both are mapped again on each call, so a layer that grew in between does not shift the
// start.
void CDornDoc::ApplyDropAt(int x, int y) {
    if (!m_pImage || RefuseTextLayer()) return;
    int px = m_ToolState[15], py = m_ToolState[16];
    if (px == -1) px = x, py = y;  // no previous point: a drop where the pointer is
    PointI p, prev;
    MapPointPair(x, y, px, py, p, prev);
    if (LoadLayerToWorkImageStep(-1)) {
        // In the box noted below, size 10 gives a margin of 21 pixels around the point and size 26
        // one of 101.
        const int size = Frame().m_nBrushWidth;
        m_pImage->PaintWaterDropStroke(prev.x, prev.y, p.x, p.y, size, m_Layers, m_nCurLayer);
        // The drop covers a square of twice the size (200 pixels from 26 on) around the new point.
        NoteWorkImagePainted(-1,
                             PaintedBox(p.x, p.y, p.x, p.y, (size > 25 ? 100 : 2 * std::max(size, 0)) + 1));
        StoreWorkImageInSelectionStep(-1, true);
    }
    m_ToolState[15] = x;
    m_ToolState[16] = y;
}

void CDornDoc::PickColorAt(int x, int y) {
    if (!m_pImage || RefuseTextLayer()) return;
    PointI p;
    ViewToLayerPoint(p, x, y, 1, 1);
    const QuadColor q = m_pImage->GetLayerPixelColor(m_Layers, m_nCurLayer, p.x, p.y);
    // The swatch shows the frame's colour; the tool bar repaints it from there.
    Frame().m_clrFore = Plaxon::QuadToColorRef(q) & 0x00FFFFFFu;
}

// Draws one straight piece between two points. As a stroke it returns 1, as a measurement the
// length written in the label, and 0 when it gave up. layerCoords says that the points are layer
// coordinates already, so they are not mapped and cannot make the layer grow.
float CDornDoc::StrokeSegment(int erase, int x1, int y1, int x2, int y2, int measure, int altMark,
                              int layerCoords) {
    if (!m_pImage || RefuseTextLayer()) return 0.0f;
    // A measurement maps its ends into the measurement layer.
    if (measure && !CurrentMeasureLayer()) return 0.0f;
    PointI a{x1, y1}, b{x2, y2};
    if (!layerCoords) MapPointPair(x1, y1, x2, y2, a, b);
    const FrameValues& f = Frame();
    if (!measure) {
        if (!LoadLayerToWorkImageStep(-1)) return 0.0f;
        const int width = f.m_nCurTool == ID_TOOL_GRADIENT ? 1 : f.m_nBrushWidth;
        m_pImage->DrawLine(erase, 0, a.x, a.y, b.x, b.y, f.m_clrFore, width, m_Layers, m_nCurLayer, 0,
                           f.m_nBrushTip != 0 ? 1 : 0, 1.0);
        NoteWorkImagePainted(-1, PaintedBox(a.x, a.y, b.x, b.y, StampReach(width)));
        StoreWorkImageInSelectionStep(-1, true);
        return 1.0f;
    }

    if (!LoadLayerToWorkImage(-1)) return 0.0f;
    ClearTouched();
    const COLORREF colour = f.m_clrMeasureLine;
    // On failure the function leaves before the store at the end, so whatever was drawn stays in
    // the work image and is not stored to the layer.
    if (!m_pImage->DrawLine(0, 0, a.x, a.y, b.x, b.y, colour, MeasureLineWidth(), m_Layers, m_nCurLayer, 1, 0,
                            1.0)) {
        Host().MessageBox(kMsgMeasureTooLong);
        return 0.0f;
    }
    // The measured line's ends become the pending measurement nodes (never the guide path's points).
    m_ptMeasurePath[0] = a;
    m_ptMeasurePath[1] = b;
    MeasureMarker(a, altMark != 0);
    MeasureMarker(b, altMark != 0);
    PointI anchor = a;
    // When the line rises from a, the label is moved 25 rows down, away from it, but not below row
    // 0: a.y = 100 gives 75, a.y = 10 gives 0.
    if (a.y < b.y) anchor.y = std::max(0, a.y - 25);
    float length;
    char text[96];
    // While the reference line is being dragged, its length is the plain pixel distance cut to an
    // integer: 3 by 5 pixels give 5.83 and so 5. Otherwise the label shows the calibrated distance
    // with its unit.
    if (f.m_Calibration.m_bCalibDragging && !layerCoords) {
        // The reference's extents are layer pixels, whatever the zoom.
        const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
        length = static_cast<float>(static_cast<int>(std::hypot(double(dx), double(dy))));
        m_nCalibDragDx = dx;
        m_nCalibDragDy = dy;
        // to_chars writes no terminator; one byte is held back for the zero at which Widen stops.
        const auto end = std::to_chars(text, text + sizeof text - 1, static_cast<int>(length)).ptr;
        *end = 0;
        DrawMeasureLabel(anchor.x, anchor.y, u"(기준설정중) " + Widen(text) + u" pixels", f.m_clrMeasureText,
                         MeasureLabelSize(), f.m_strMeasureFontFace, 0, 0, 0);
    } else {
        length = static_cast<float>(CalibratedDistance(a.x, a.y, b.x, b.y));
        DrawValueLabel(anchor, MeasureValueText(length) + u" " + f.m_Calibration.m_strUnit);
    }
    StoreWorkImageToLayer(-1, true);
    return length;
}

// The circle is centred on the current pointer and runs through the press point: pressed at (0, 0)
// and now at (30, 40), it has its centre at (30, 40) and radius 50. The restore removes the circle
// of the step before, and it comes after the mapping because growing commits a new snapshot.
void CDornDoc::ApplyCircleTool(int xDown, int yDown, int x, int y, int /*final*/) {
    if (!m_pImage || RefuseTextLayer()) return;
    PointI down, centre;
    MapPointPair(xDown, yDown, x, y, down, centre);
    const double dist = std::hypot(double(centre.x) - down.x, double(centre.y) - down.y);
    const int radius = dist < INT32_MAX ? static_cast<int>(dist) : INT32_MAX;
    RestoreCommittedSnapshotStep(true, m_nCurLayer);
    if (!LoadLayerToWorkImageStep(-1)) return;
    const FrameValues& f = Frame();
    m_pImage->PaintCircleOutline(centre.x, centre.y, radius, f.m_clrFore, f.m_nBrushWidth, m_Layers,
                                 m_nCurLayer);
    NoteWorkImagePainted(-1, PaintedBox(centre.x, centre.y, centre.x, centre.y,
                                        std::int64_t{radius} + StampReach(f.m_nBrushWidth)));
    StoreWorkImageInSelectionStep(-1, true);
}

// ---- the mouse protocol ---------------------------------------------------------------------------------

void CDornDoc::PushToolStep(std::string_view name) {
    PushUndo(name, kUndoPixels, -1);
}

// Starts a stroke. The result says whether the tool is handled here, not whether it painted: a
// refused press returns true as well. ToolDragStep and ToolButtonUp carry the stroke on through
// m_ToolState, where -1 marks a start point that has not been set.
bool CDornDoc::ToolButtonDown(int tool, int x, int y) {
    if (IsSelectionTool(tool)) return SelectionButtonDown(tool, x, y);
    if (tool != ID_VIEW_ZOOM_IN && !IsPaintingTool(tool)) return false;
    // Every press keeps its point as the circle centre and the drop's previous point.
    m_ToolState[2] = x, m_ToolState[3] = y;
    m_ToolState[15] = x, m_ToolState[16] = y;
    m_bToolRefused = false;
    if (tool == ID_VIEW_ZOOM_IN) {
        ZoomInAt(x, y);
        return true;
    }
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return true;
    if (RefuseTextLayer()) {
        m_bToolRefused = true;
        return true;
    }
    BeginStrokeRegions();
    const int cur = m_nCurLayer;
    switch (tool) {
        case ID_TOOL_SPRAY:
            ApplySprayAt(x, y);
            StoreCommittedSnapshotStep(m_nCurLayer);
            break;
        case ID_TOOL_BRUSH:
            RestoreCommittedSnapshotStep(true, cur);
            // A segment of zero length puts down a single dab at the press point. It is committed
            // at once, so the next drag step paints on top of it.
            StrokeSegment(0, x, y, x, y);
            StoreCommittedSnapshotStep(m_nCurLayer);
            m_ToolState[6] = x, m_ToolState[7] = y;
            break;
        case ID_TOOL_FILL:
            if (m_bSelection) RestoreCommittedSnapshotStep(true, cur);
            FillAt(x, y);
            PushToolStep(kHistFill);
            break;
        case ID_TOOL_GRADIENT:
            RestoreCommittedSnapshotStep(true, cur);
            if (!m_bRefLine) m_ToolState[6] = x, m_ToolState[7] = y;
            break;
        case ID_TOOL_DROP:
            RestoreCommittedSnapshotStep(true, cur);
            ApplyDropAt(x, y);
            StoreCommittedSnapshotStep(m_nCurLayer);
            break;
        case ID_TOOL_ERASER:
            RestoreCommittedSnapshotStep(true, cur);
            StrokeSegment(1, x, y, x, y);
            m_ToolState[0] = x, m_ToolState[1] = y;
            StoreCommittedSnapshotStep(m_nCurLayer);
            break;
        case ID_TOOL_LINE:
            m_ToolState[6] = x, m_ToolState[7] = y;
            break;
        case ID_TOOL_POLYLINE:
            // The first press only sets a vertex. Each later one draws from the vertex before and
            // pushes its own history step, so undo can take back one side at a time.
            if (m_ToolState[6] != -1) {
                RestoreCommittedSnapshotStep(true, cur);
                StrokeSegment(0, m_ToolState[6], m_ToolState[7], x, y);
                PushToolStep(kHistPolyline);
            }
            m_ToolState[6] = x, m_ToolState[7] = y;
            break;
        case ID_TOOL_CIRCLE:
            m_ToolState[6] = x, m_ToolState[7] = y;
            break;
        case kToolColorPicker:
            PickColorAt(x, y);
            break;
        default:
            break;
    }
    return true;
}

// Spray, brush and eraser commit each step, so their paint builds up from drag to drag. Line,
// gradient and circle restore the committed pixels and draw again without committing, so each step
// replaces the previous preview.
bool CDornDoc::ToolDragStep(int tool, int x, int y) {
    if (IsSelectionTool(tool)) return SelectionDragStep(tool, x, y);
    if (tool != ID_VIEW_ZOOM_IN && !IsPaintingTool(tool)) return false;
    m_bStepRepaintedByRect = false;
    m_rcStepChanged = RectI{};
    if (m_bToolRefused || !m_pImage || !IsLayerInChain(m_nCurLayer) || CurrentIsText()) return true;
    const int cur = m_nCurLayer;
    // Compared at the end: a change in this counter means that the whole layer was copied during
    // the step, so a repaint by rectangle is not enough.
    const int wholeCopies = m_Step.wholeCopies;
    switch (tool) {
        case ID_TOOL_SPRAY:
            RestoreCommittedSnapshotStep(true, cur);
            ApplySprayAt(x, y);
            StoreCommittedSnapshotStep(m_nCurLayer);
            break;
        case ID_TOOL_BRUSH:
            if (m_ToolState[6] == -1) break;
            RestoreCommittedSnapshotStep(true, cur);
            StrokeSegment(0, m_ToolState[6], m_ToolState[7], x, y);
            StoreCommittedSnapshotStep(m_nCurLayer);
            m_ToolState[6] = x, m_ToolState[7] = y;
            break;
        case ID_TOOL_GRADIENT:
        case ID_TOOL_LINE:
            if (m_ToolState[6] == -1) break;
            RestoreCommittedSnapshotStep(true, cur);
            StrokeSegment(0, m_ToolState[6], m_ToolState[7], x, y);
            break;
        case ID_TOOL_DROP:
            RestoreCommittedSnapshotStep(true, cur);
            ApplyDropAt(x, y);
            break;
        case ID_TOOL_ERASER:
            if (m_ToolState[0] == -1) break;
            RestoreCommittedSnapshotStep(true, cur);
            StrokeSegment(1, m_ToolState[0], m_ToolState[1], x, y);
            StoreCommittedSnapshotStep(m_nCurLayer);
            m_ToolState[0] = x, m_ToolState[1] = y;
            break;
        case ID_TOOL_CIRCLE:
            if (m_ToolState[2] == -1) break;
            RestoreCommittedSnapshotStep(true, cur);
            ApplyCircleTool(m_ToolState[2], m_ToolState[3], x, y, 0);
            break;
        default:
            break;
    }
    // A drag step paints only the current layer: the view keeps what lies below and above it.
    m_pImage->NoteOnlyLayerChanged(cur);
    // A grown layer, or anything else that asks for a whole recompose, repaints the whole view.
    m_bStepRepaintedByRect = m_Step.wholeCopies == wholeCopies && !m_bRecompose;
    return true;
}

bool CDornDoc::ToolButtonUp(int tool, int x, int y) {
    if (IsSelectionTool(tool)) return SelectionButtonUp(tool, x, y);
    if (tool != ID_VIEW_ZOOM_IN && !IsPaintingTool(tool)) return false;
    if (m_bToolRefused || !m_pImage || !IsLayerInChain(m_nCurLayer) || CurrentIsText()) {
        m_bToolRefused = false;
        if (tool == ID_TOOL_BRUSH || tool == ID_TOOL_ERASER) m_ToolState[0] = -1;
        EndStrokeRegions();
        return true;
    }
    const int cur = m_nCurLayer;
    switch (tool) {
        case ID_TOOL_SPRAY:
            PushToolStep(kHistSpray);
            break;
        case ID_TOOL_BRUSH:
        case ID_TOOL_ERASER:
            // The last press or drag step has already committed its pixels, so the restore loses
            // nothing. The release point adds no paint; only the history step remains to be
            // pushed.
            RestoreCommittedSnapshotStep(true, cur);
            m_ToolState[0] = -1;
            PushToolStep(tool == ID_TOOL_BRUSH ? kHistBrush : kHistEraser);
            break;
        case ID_TOOL_GRADIENT:
            if (m_ToolState[6] == -1) break;
            RestoreCommittedSnapshotStep(true, cur);
            // ApplyGradientTool takes no arguments: the line's ends are handed over in
            // m_rcRefLine, in view coordinates, after the restore has removed the guide line.
            m_rcRefLine[0] = m_ToolState[6], m_rcRefLine[1] = m_ToolState[7];
            m_rcRefLine[2] = x, m_rcRefLine[3] = y;
            {
                layer_rebuild::WaitCursor wait(Host());
                ApplyGradientTool();
            }
            break;
        case ID_TOOL_DROP:
            PushToolStep(kHistDrop);
            break;
        case ID_TOOL_LINE:
            if (m_ToolState[6] == -1) break;
            // Removes the last preview and draws the line once more to the release point, which
            // may differ from the last drag point; the history step then follows the final pixels.
            RestoreCommittedSnapshotStep(true, cur);
            StrokeSegment(0, m_ToolState[6], m_ToolState[7], x, y);
            PushToolStep(kHistLine);
            break;
        case ID_TOOL_CIRCLE:
            if (m_ToolState[2] == -1) break;
            if (m_bSelection) RestoreCommittedSnapshotStep(true, cur);
            ApplyCircleTool(m_ToolState[2], m_ToolState[3], x, y, 1);
            PushToolStep(kHistCircle);
            break;
        default:
            break;
    }
    EndStrokeRegions();
    return true;
}
