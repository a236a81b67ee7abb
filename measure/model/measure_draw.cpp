// Measuring and drawing each kind of measurement: the value in calibrated units and its drawing into the
// measurement layer (lines, outlines, markers at the defining points and a value label).
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "document/dorndoc.h"
#include "engine/line_geometry.h"
#include "measure/model/measure_ui.h"
#include "platform/core/text_rasterizer.h"

namespace {

// Measures and draws each kind of measurement in the current measure layer. The measuring methods
// that draw here directly share one order: restore the committed snapshot if asked, turn view
// points into layer points, load the layer into the work image, clear the touched state, draw, and
// store back. Points are mapped before the load because mapping can grow the layer. To register a
// result, the defining points go into m_ptMeasurePath first, then AddMeasureItem runs, then a new
// snapshot is committed. Pending polylines and polygons only leave their value in m_dLastMeasure.
constexpr const char* kMsgZeroReference = "クリックではないＤｒａｇで先ず基準線を決めます。";
constexpr int kMarkerRadius = 3;
// Text is drawn at the rasteriser's own size: no resampling of a larger picture.
constexpr int kDirectTextSize = 34;
// A bottom of -1 says that no label was drawn. DrawMeasureLabel tests for it before it marks rows
// or moves stored corners.
constexpr RectI kNothingDrawn{0, 0, 0, -1};

// Widens each char to one UTF-16 unit, which is right only for 7-bit text such as the digits, sign
// and point that to_chars writes.
std::u16string Ascii(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

// The longest 64-bit value, -9223372036854775808, takes 20 characters, so 24 are enough and the
// result code needs no check.
std::u16string IntText(long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return Ascii(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// Leading decimal digits of a setting (with an optional sign); 0 when there are none.
int SettingInt(std::u16string_view text) {
    // Text that does not fit 32 bits also becomes 0, so the callers' clamps turn it into their
    // lower limit and not the upper one.
    return ParseCalibrationInt(text).value_or(0);
}

// Truncation toward zero into the int range.
int TruncInt(double v) {
    // NaN is the one value that differs from itself. It would pass through the clamp, and
    // converting it to int is undefined.
    if (!(v == v)) return 0;
    // The clamp works on doubles before the cast, because casting a value outside the int range is
    // undefined. For example, -0.9 gives 0 and 3e9 gives 2147483647.
    return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

}  // namespace

// ---- settings and small pieces ---------------------------------------------------------------------------

int CDornDoc::MeasureLineWidth() {
    // The options offer 1 to 7; anything else typed is held to what a stroke can draw.
    return std::clamp(SettingInt(Frame().m_strMeasureLineWidth), 1, Plaxon::kMaxStampRadius);
}

int CDornDoc::MeasureLabelSize() {
    // Empty text or "0" gives 1, "40" gives 40 and "900" gives 500.
    return std::clamp(SettingInt(Frame().m_strMeasureFontSize), 1, 500);
}

// In this file only the markers and the point glyphs take this colour. Lines and outlines read
// their colour from the frame directly, so a highlight does not recolour them.
COLORREF CDornDoc::MeasureMarkColour(bool highlight) {
    const FrameValues& f = Frame();
    return highlight ? f.m_clrMeasureHilite : f.m_clrMeasureLine;
}

std::u16string CDornDoc::MeasureValueText(double value) {
    // A value that is not finite (no usable calibration) shows as 0, never as "nan".
    if (!std::isfinite(value)) value = 0.0;
    // In fixed notation the largest double has 309 digits before the point. With a sign, the point
    // and two decimals that makes 313 characters, which fit.
    char buf[400];
    // Only the exact value 1 selects one decimal. The value 2.5 shows as "2.5" then and as "2.50"
    // otherwise.
    const int digits = Frame().m_bOneDecimal == 1 ? 1 : 2;
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    if (r.ec != std::errc()) return u"0";
    return Ascii(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// Paints into the work image, so the layer must already be loaded and the caller must store it
// afterwards.
void CDornDoc::MeasureMarker(PointI p, bool highlight) {
    m_pImage->PaintSoftBrush(0, p.x, p.y, MeasureMarkColour(highlight), kMarkerRadius, m_Layers, m_nCurLayer,
                             0);
}

// Switching labels off suppresses only the text; the caller still returns and registers the value.
// The trailing zeros mean that the caller does the load and store, that no corner markers are
// wanted, and that the point is already in layer coordinates.
void CDornDoc::DrawValueLabel(PointI at, std::u16string_view text) {
    const FrameValues& f = Frame();
    if (!f.m_bMeasureLabels) return;
    DrawMeasureLabel(at.x, at.y, text, f.m_clrMeasureText, MeasureLabelSize(), f.m_strMeasureFontFace, 0, 0,
                     0);
}

// Stored points are passed with layerPoints set and come back unchanged. A view point goes through
// the mapping that can grow the layer, so a caller with several points must map the earlier ones
// again after the last.
PointI CDornDoc::MeasurePoint(int x, int y, int layerPoints) {
    if (layerPoints) return PointI{x, y};
    PointI p;
    ViewToLayerPoint(p, x, y, 1, 1);
    return p;
}

// ---- labels ----------------------------------------------------------------------------------------------

RectI CDornDoc::DrawMeasureLabel(int x, int y, std::u16string_view text, COLORREF colour, int size,
                                 std::u16string_view face, int loadStore, int markers, int viewPoint) {
    // Returning before the load leaves the layer and the work image as they were.
    if (!m_pImage || !IsLayerInChain(m_nCurLayer) || text.empty()) return kNothingDrawn;
    TextRasterizer* rasterizer = GetTextRasterizer();
    if (!rasterizer) return kNothingDrawn;
    FontSpec font;
    font.face = std::u16string(face);
    // A size of 12 gives a font height of 32. The lower limit of 20 takes effect only for negative
    // sizes.
    font.height = std::max(size + 20, 20);
    font.weight = 0;
    const RectI extent = rasterizer->MeasureText(&font, text, kTextCalcRect);
    const int w = extent.right, h = extent.bottom;
    if (w <= 0 || h <= 0) return kNothingDrawn;
    PointI at{x, y};
    // The mapping has to precede the load, since it may change the layer's size and origin.
    if (viewPoint) ViewToLayerPoint(at, x, y, 1, 1);
    // With loadStore the method does its own load and store. Without it the caller must have
    // loaded the layer, and the text stays in the work image until the caller stores it.
    if (loadStore && !LoadLayerToWorkImage(-1)) return kNothingDrawn;
    const RectI box = m_pImage->RasterizeText(rasterizer, m_Layers, m_nCurLayer, at.x, at.y, text,
                                              Plaxon::ColorRefToQuad(colour), &font, w, h, kDirectTextSize, 1,
                                              kTextLeft, 100);
    // The box is relative to the drawing position: an anchor at row 40 with a box from 3 to 20
    // marks rows 43 and 60.
    if (box.bottom != -1) {
        // The label's pixels are the box's, from its drawing position (an anchor above the layer is
        // moved by the rasteriser: any row).
        if (at.y < 0)
            MarkMeasureRows(0, std::numeric_limits<int>::max());
        else
            MarkMeasurePointRows(
                std::array<PointI, 2>{PointI{at.x, at.y + box.top}, PointI{at.x, at.y + box.bottom}}.data(),
                2);
    }
    // The markers sit on the box's top left and bottom right corners, by which a text can be
    // dragged. An anchor of (100, 50) and a box of (0, 2, 60, 22) put them at (100, 52) and (160,
    // 72).
    if (box.bottom != -1 && markers) {
        const COLORREF hilite = Frame().m_clrMeasureHilite;
        const PointI p1{at.x + box.left, at.y + box.top}, p2{at.x + box.right, at.y + box.bottom};
        m_pImage->PaintCircleOutline(p1.x, p1.y, 3, hilite, 2, m_Layers, m_nCurLayer);
        m_pImage->PaintCircleOutline(p2.x, p2.y, 3, hilite, 2, m_Layers, m_nCurLayer);
        if (m_nSelItem >= 0 && m_nSelItem < kMaxMeasureItems) {
            MeasureItem& item = m_pMeasureItems[static_cast<std::size_t>(m_nSelItem)];
            // A text item keeps its anchor at index 0 and the two corners at 1 and 2. Refreshing
            // the corners keeps hit testing in step with the markers just drawn.
            if (item.bInUse && item.Kind() == MeasureKind::kText && item.pPoints.size() >= 3) {
                item.pPoints[1] = p1;
                item.pPoints[2] = p2;
            }
        }
    }
    // Runs even when the rasteriser drew nothing, so that every load above is matched by a store.
    if (loadStore) StoreWorkImageToLayer(-1, true);
    return box;
}

// ---- point marks -----------------------------------------------------------------------------------------

void CDornDoc::MeasurePointMark(int x, int y, int add, int restore, int highlight, int layerPoints) {
    if (!m_pImage || !CurrentMeasureLayer()) return;
    // Going back to the committed state removes a previous preview, so marks do not pile up while
    // the pointer moves.
    if (restore) RestoreCommittedSnapshot(true, m_nCurLayer);
    const PointI p = MeasurePoint(x, y, layerPoints);
    if (!LoadLayerToWorkImage(-1)) return;
    ClearTouched();
    const FrameValues& f = Frame();
    const int size = MeasureLabelSize();
    // Scales the glyph offsets with the label size: 10 gives 1.0, 20 gives 1.3 and 1 gives 0.73.
    const double s = 1.0 - (10 - size) * 0.03;
    const int shape = f.m_nPointShape;
    // Shape 4 and every value without a case of its own show "+".
    const char16_t* glyph = shape == 0   ? u"⊙"
                            : shape == 1 ? u"●"
                            : shape == 2 ? u"▣"
                            : shape == 3 ? u"○"
                            : shape == 5 ? u"."
                                         : u"+";
    // Text is placed by its anchor, so the anchor is shifted to bring the glyph over the point.
    // For shape 4 at size 10 and a point of (100, 100) it becomes (96, 86).
    int gx, gy;
    if (shape == 5)
        gx = p.x - TruncInt(3 * s), gy = p.y - TruncInt(9 * s);
    else if (shape == 4)
        gx = p.x - TruncInt(4 * s), gy = p.y - TruncInt(14 * s);
    else
        gx = p.x - TruncInt(6 * s), gy = p.y - TruncInt(14 * s);
    // Near the left or top edge the shifted anchor could be negative; it is held at 0, so there
    // the glyph is no longer centred on the point.
    if (gx < 1) gx = 0;
    if (gy < 1) gy = 0;
    DrawMeasureLabel(gx, gy, glyph, MeasureMarkColour(highlight != 0), size, u"돋움체", 0, 0, 0);
    // The mark shows the counter's present value and leaves it one higher, with or without add.
    // The counter must therefore hold this mark's number before the call.
    const int n = m_ToolState[kToolStateMarkNo];
    m_ToolState[kToolStateMarkNo] = n + 1;
    const int width = m_Layers.rec[m_nCurLayer].nWidth;
    // The number stands right of the glyph but starts inside the layer: in a layer 200 wide, with
    // gx 195 and s 1.0, it starts at 199 instead of 210.
    DrawValueLabel(PointI{std::min(gx + TruncInt(15 * s), width - 1), gy}, IntText(n));
    StoreWorkImageToLayer(-1, true);
    if (add) {
        // AddMeasureItem gets no point as an argument, so the path must be filled first. Without
        // the new snapshot the next restore would wipe the mark from the layer.
        m_ptMeasurePath[0] = p;
        AddMeasureItem(kKindPointMark, 0, 0, 0, 0, 0);
        StoreCommittedSnapshot(m_nCurLayer);
    }
}

// ---- parallel distance -----------------------------------------------------------------------------------

double CDornDoc::MeasureParallelDistance(int x, int y, int add) {
    // The value is the length of the perpendicular from (x, y) to the line through the two ends
    // held in m_rcRefLine, which must have been set by an earlier drag.
    if (!m_pImage || !CurrentMeasureLayer()) return 0.0;
    const int x1 = m_rcRefLine[0], y1 = m_rcRefLine[1], x2 = m_rcRefLine[2], y2 = m_rcRefLine[3];
    // Two equal ends give no direction. Clearing m_bRefLine drops the reference, and the user is
    // told to drag one first.
    if (x1 == x2 && y1 == y2) {
        m_bRefLine = 0;
        Host().MessageBox(kMsgZeroReference);
        return 0.0;
    }
    const LayerRecord& r = m_Layers.rec[m_nCurLayer];
    const int width = r.nWidth, height = r.nHeight;
    // The perpendicular through (x, y), as a line through two points.
    int px1, py1, px2, py2;
    // A vertical reference has no finite slope, so its perpendicular is simply the row y.
    if (x1 == x2) {
        px1 = 0, py1 = y, px2 = width, py2 = y;
    } else {
        const float m = static_cast<float>(y1 - y2) / static_cast<float>(x1 - x2);
        // For a horizontal reference -1/m would divide by zero; the perpendicular is the column x.
        if (m == 0.0f) {
            px1 = x, py1 = 0, px2 = x, py2 = height;
        } else {
            // For a reference from (0, 0) to (100, 50) the slope is 0.5 and w is -2. Through (40,
            // 80) b is 160, so a layer 200 wide gives the points (0, 160) and (200, -240). They
            // only define a line and may lie outside the layer. The foot is (64, 32), about 53.67
            // pixels away.
            const float w = -1.0f / m;
            const float b = static_cast<float>(y) - w * static_cast<float>(x);
            px1 = 0, py1 = TruncInt(b);
            px2 = width, py2 = TruncInt(b + w * static_cast<float>(width));
        }
    }
    const PointI foot = Plaxon::IntersectLines(x1, y1, x2, y2, px1, py1, px2, py2);
    // StrokeSegment both draws the perpendicular and returns its length, so there is no separate
    // load, store or label here.
    const float length = StrokeSegment(0, x, y, foot.x, foot.y, 1, 0, 0);
    if (add) {
        // The result is registered as an ordinary line; the arguments carry nothing about the
        // reference it was measured from.
        AddMeasureItem(kKindLine, length, 0, 0, 0, 0);
        StoreCommittedSnapshot(m_nCurLayer);
    }
    return length;
}

// ---- circle and ellipse
// ------------------------------------------------------------------------------------

double CDornDoc::MeasureCircle(int add, int cx, int cy, int x, int y, int restore, int highlight,
                               int layerPoints) {
    if (!m_pImage || !CurrentMeasureLayer()) return 0.0;
    PointI c{cx, cy}, rim{x, y};
    // Both points are converted in one call, because growing the layer for the second could move
    // its origin under the first.
    if (!layerPoints) MapPointPair(cx, cy, x, y, c, rim);
    // The whole-pixel radius is for the outline only, and the value shown comes from the two
    // points. An offset of (2, 2) draws with radius 2 although the distance is about 2.83.
    // Subtracting as doubles avoids int overflow.
    const int r = TruncInt(std::hypot(double(rim.x) - c.x, double(rim.y) - c.y));
    if (restore) RestoreCommittedSnapshot(true, m_nCurLayer);
    if (!LoadLayerToWorkImage(-1)) return 0.0;
    ClearTouched();
    const COLORREF line = Frame().m_clrMeasureLine;
    const int width = MeasureLineWidth();
    m_pImage->PaintCircleOutline(c.x, c.y, r, line, width, m_Layers, m_nCurLayer);
    m_pImage->DrawLine(0, 0, c.x, c.y, rim.x, rim.y, line, width, m_Layers, m_nCurLayer, 0, 0, 1.0);
    MeasureMarker(c, highlight != 0);
    MeasureMarker(rim, highlight != 0);
    const double radius = CalibratedDistance(c.x, c.y, rim.x, rim.y);
    DrawValueLabel(c, MeasureValueText(radius) + u" " + Frame().m_Calibration.m_strUnit);
    StoreWorkImageToLayer(-1, true);
    if (add) {
        m_ptMeasurePath[0] = c;
        m_ptMeasurePath[1] = rim;
        // The last two values are the radius and the diameter, both as CalibratedDistance scales
        // them.
        AddMeasureItem(kKindCircle, 0, 0, 0, radius, 2.0 * radius);
        StoreCommittedSnapshot(m_nCurLayer);
    }
    return radius;
}

// Takes three view points, the centre and one point for each radius, and registers the ellipse at
// once. Only the two radii are handed over, so the item has no control points to drag later.
void CDornDoc::MeasureEllipse() {
    if (!m_pImage || !CurrentMeasureLayer()) return;
    PointI c, p1, p2;
    // This first pass is needed for its side effect of growing the layer to hold all three points.
    // The last point is not mapped again below because no growth follows it.
    ViewToLayerPoint(c, m_ptAngle[0].x, m_ptAngle[0].y, 1, 1);
    ViewToLayerPoint(p1, m_ptAngle[1].x, m_ptAngle[1].y, 1, 1);
    ViewToLayerPoint(p2, m_ptAngle[2].x, m_ptAngle[2].y, 1, 1);
    // Growing for a later point may have moved the layer under the earlier ones.
    c = Plaxon::ViewToLayerPoint(true, m_fZoom, m_Layers, m_nCurLayer, m_ptAngle[0].x, m_ptAngle[0].y);
    p1 = Plaxon::ViewToLayerPoint(true, m_fZoom, m_Layers, m_nCurLayer, m_ptAngle[1].x, m_ptAngle[1].y);
    // Only the distance from the centre counts, not the direction: a point at offset (30, 40)
    // gives a radius of 50.
    const int r1 = TruncInt(std::hypot(double(p1.x) - c.x, double(p1.y) - c.y));
    const int r2 = TruncInt(std::hypot(double(p2.x) - c.x, double(p2.y) - c.y));
    if (!LoadLayerToWorkImage(-1)) return;
    ClearTouched();
    const COLORREF line = Frame().m_clrMeasureLine;
    // The third point's radius comes before the second's, and AddMeasureItem below receives them
    // in the same order.
    m_pImage->PaintEllipseOutline(c.x, c.y, r2, r1, line, m_Layers, m_nCurLayer);
    for (const PointI& p : {c, p1, p2})
        m_pImage->PaintCircleOutline(p.x, p.y, 2, line, 1, m_Layers, m_nCurLayer);
    StoreWorkImageToLayer(-1, true);
    m_nMeasurePoints = 0;
    AddMeasureItem(kKindEllipse, 0, 0, 0, r2, r1);
    StoreCommittedSnapshot(m_nCurLayer);
}

// ---- rectangle -------------------------------------------------------------------------------------------

double CDornDoc::MeasureRectangle(int add, int restore, int highlight, int layerPoints) {
    if (!m_pImage || !CurrentMeasureLayer()) return 0.0;
    // The corners come from the tool state and not from arguments, so the caller must fill these
    // four entries before any draw or redraw.
    const int sx = m_ToolState[kToolStateDragX], sy = m_ToolState[kToolStateDragY];
    const int ex = m_ToolState[kToolStateCornerX], ey = m_ToolState[kToolStateCornerY];
    // A start x of -1 means there is no drag, and equal corners span nothing. Returning here,
    // before the restore, leaves the layer as it is.
    if (sx == -1 || (sx == ex && sy == ey)) return 0.0;
    PointI a{sx, sy}, b{ex, ey};
    if (!layerPoints) MapPointPair(sx, sy, ex, ey, a, b);
    // Ordering the edges makes a drag in any direction give the same corners, label place and
    // item.
    const int left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    if (restore) RestoreCommittedSnapshot(true, m_nCurLayer);
    if (!LoadLayerToWorkImage(-1)) return 0.0;
    ClearTouched();
    const bool hi = highlight != 0;
    MeasureMarker({left, top}, hi);
    MeasureMarker({right, bottom}, hi);
    MeasureMarker({left, bottom}, hi);
    MeasureMarker({right, top}, hi);
    m_pImage->PaintRectOutline(left, top, right, bottom, Frame().m_clrMeasureLine, MeasureLineWidth(),
                               m_Layers, m_nCurLayer);
    // For corners (10, 5) and (30, 15) at a scale of 0.5 this is 20 x 10 x 0.25 = 50.
    const double area = Frame().m_Calibration.CalibratedRectArea(left, top, right, bottom);
    const int width = m_Layers.rec[m_nCurLayer].nWidth;
    // The label starts inside the bottom left corner and is held within the layer: a bottom of 10
    // gives row 0, not -13.
    DrawValueLabel(PointI{std::min(left + 5, width - 1), std::max(bottom - 23, 0)},
                   MeasureValueText(area) + u" " + Frame().m_Calibration.m_strUnit + u"²");
    StoreWorkImageToLayer(-1, true);
    if (add) {
        // Indices 0 and 1 are one pair of opposite corners, 2 and 3 the other. Hit testing reports
        // these indices.
        m_ptMeasurePath[0] = {left, top};
        m_ptMeasurePath[1] = {right, bottom};
        m_ptMeasurePath[2] = {left, bottom};
        m_ptMeasurePath[3] = {right, top};
        AddMeasureItem(kKindRectangle, 0, area, 0, 0, 0);
        StoreCommittedSnapshot(m_nCurLayer);
    }
    return area;
}

// ---- angle -----------------------------------------------------------------------------------------------

double CDornDoc::MeasureAngle(int add, int restore, int highlight, int layerPoints) {
    if (!m_pImage || !CurrentMeasureLayer()) return 0.0;
    if (restore) RestoreCommittedSnapshot(true, m_nCurLayer);
    // m_nAngleStep is the number of points set so far. It is held to the three that the arrays
    // take, and only that many entries of p are used.
    const int n = std::clamp<int>(m_nAngleStep, 0, 3);
    PointI p[3];
    for (int i = 0; i < n; ++i) p[i] = MeasurePoint(m_ptAngle[i].x, m_ptAngle[i].y, layerPoints);
    // A later point may have grown the layer under the earlier ones.
    if (!layerPoints)
        for (int i = 0; i < n; ++i)
            p[i] = Plaxon::ViewToLayerPoint(true, m_fZoom, m_Layers, m_nCurLayer, m_ptAngle[i].x,
                                            m_ptAngle[i].y);
    if (!LoadLayerToWorkImage(-1)) return 0.0;
    ClearTouched();
    const int width = MeasureLineWidth();
    const FrameValues& f = Frame();
    // The arms are first drawn in the foreground colour as a preview. Once the third point exists
    // they are drawn over in the measurement colour below.
    for (int i = 0; i < n; ++i) {
        MeasureMarker(p[i], highlight != 0);
        if (i > 0)
            m_pImage->DrawLine(0, 0, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, f.m_clrFore, width, m_Layers,
                               m_nCurLayer, 0, 0, 1.0);
    }
    // An unfinished angle is stored as a preview and keeps its step, so the next click can add a
    // point.
    if (n < 3) {
        StoreWorkImageToLayer(-1, true);
        return 0.0;
    }
    // The points are used up, so the next click starts a new angle. A redraw has to set the step
    // to 3 again before calling.
    m_nAngleStep = 0;
    // Both arms run in click order, so acos gives the turn at the middle point, and 180 minus that
    // is the angle between the arms. From (0, 0) over (10, 0), a third point of (10, 10) gives 90,
    // (20, 0) gives 180 and (0, 0) gives 0.
    const double ax = double(p[1].x) - p[0].x, ay = double(p[1].y) - p[0].y;
    const double bx = double(p[2].x) - p[1].x, by = double(p[2].y) - p[1].y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    // An arm of length 0 has no direction: the angle is 0. Rounding can take the cosine of collinear
    // arms just past 1.
    double angle = 0.0;
    if (la > 0.0 && lb > 0.0)
        angle = 180.0 - std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0)) * 57.2957795;
    const COLORREF line = f.m_clrMeasureLine;
    m_pImage->DrawLine(0, 0, p[0].x, p[0].y, p[1].x, p[1].y, line, width, m_Layers, m_nCurLayer, 0, 0, 1.0);
    m_pImage->DrawLine(0, 0, p[1].x, p[1].y, p[2].x, p[2].y, line, width, m_Layers, m_nCurLayer, 0, 0, 1.0);
    // Both directions run from the outer end to the vertex, unlike the second arm above, so that
    // the arc gets two comparable angles.
    const float a1 = static_cast<float>(LineAngleDegrees(p[0].x, p[0].y, p[1].x, p[1].y));
    const float a2 = static_cast<float>(LineAngleDegrees(p[2].x, p[2].y, p[1].x, p[1].y));
    m_pImage->PaintArc(p[1].x, p[1].y, 10, 15, a1, a2, m_Layers, m_nCurLayer, line);
    DrawValueLabel(p[1], MeasureValueText(angle));
    StoreWorkImageToLayer(-1, true);
    if (add) {
        std::copy_n(p, 3, m_ptMeasurePath);
        AddMeasureItem(kKindAngle, 0, 0, angle, 0, 0);
        StoreCommittedSnapshot(m_nCurLayer);
    }
    return angle;
}

// ---- polyline and polygon --------------------------------------------------------------------------------

namespace {

// The hints of a pending shape; false when the palette is closed and nothing may be drawn.
bool ShowPendingHints(CDornDoc& d, int showHints) {
    // A call without hints, or with the select tool active, needs no palette and may draw while it
    // is closed.
    if (!showHints || d.Frame().m_nCurTool == kToolMeasureSelect) return true;
    MeasureUi& ui = ActiveMeasureUi();
    // Both callers stop on false before they touch the layer.
    if (!ui.HasPalette()) return false;
    ui.ShowRegisterHints(u"등록하려면 위 버튼을 클릭. 취소는 Esc.", u"등록 후, 드래깅으로 곡선 수정");
    ui.EnablePaletteTabs(false);
    return true;
}

}  // namespace

// Draws the nodes in m_ptMeasurePath, which are already in layer coordinates, and leaves the
// length in m_dLastMeasure. It neither registers the item nor commits a snapshot; that is left to
// the caller.
void CDornDoc::MeasurePolyline(int restore, int highlight, int showHints) {
    if (!ShowPendingHints(*this, showHints)) return;
    if (!m_pImage || !CurrentMeasureLayer()) return;
    if (restore) RestoreCommittedSnapshot(true, m_nCurLayer);
    if (!LoadLayerToWorkImage(-1)) return;
    ClearTouched();
    const int n = std::clamp<int>(m_nMeasurePoints, 0, kMaxMeasureNodes);
    const COLORREF line = Frame().m_clrMeasureLine;
    const int width = MeasureLineWidth();
    float total = 0.0f;
    // Comparing i + 1 with n means that zero or one node draws no segment, and the length stays 0.
    for (int i = 0; i + 1 < n; ++i) {
        const PointI a = m_ptMeasurePath[i], b = m_ptMeasurePath[i + 1];
        m_pImage->DrawLine(0, 0, a.x, a.y, b.x, b.y, line, width, m_Layers, m_nCurLayer, 0, 0, 1.0);
        MeasureMarker(a, highlight != 0);
        MeasureMarker(b, highlight != 0);
        const double d = CalibratedDistance(a.x, a.y, b.x, b.y);
        // Skipping results that are not positive keeps a failure value of -1 from shortening the
        // sum.
        if (d > 0) total += static_cast<float>(d);
    }
    if (n >= 2) {
        const PointI last = m_ptMeasurePath[n - 1], prev = m_ptMeasurePath[n - 2];
        const int height = m_Layers.rec[m_nCurLayer].nHeight;
        // The label moves 10 rows towards the previous node's side: a last node at row 50 after
        // one at 80 puts it at 60, and 80 after 50 puts it at 70. The limits keep it inside the
        // layer.
        const int ly = last.y < prev.y ? std::min(last.y + 10, height - 1) : std::max(last.y - 10, 0);
        DrawValueLabel(PointI{last.x, ly}, MeasureValueText(total) + u" " + Frame().m_Calibration.m_strUnit);
    }
    m_dLastMeasure = total;
    StoreWorkImageToLayer(-1, true);
}

// Finds the area by filling the outline in the selection mask and counting cells, so whatever the
// mask held is lost and it ends as all 1. The area goes to m_dLastMeasure; registering is left to
// the caller.
void CDornDoc::MeasurePolygon(int restore, int highlight, int showHints) {
    if (!ShowPendingHints(*this, showHints)) return;
    if (!m_pImage || !CurrentMeasureLayer()) return;
    if (restore) RestoreCommittedSnapshot(true, m_nCurLayer);
    if (!LoadLayerToWorkImage(-1)) return;
    ClearTouched();
    LayerTable& t = m_Layers;
    const LayerRecord& r = t.rec[m_nCurLayer];
    const int n = std::clamp<int>(m_nMeasurePoints, 0, kMaxMeasureNodes);
    // The outline is filled in the selection mask, which takes the layer's rectangle for it.
    const std::int64_t cells = static_cast<std::int64_t>(r.nWidth) * r.nHeight;
    // The mask is kept when it already has the layer's size. If the allocation fails, the sizes
    // become -1, the outline is still drawn and the area is 0.
    if (!t.pSelMask || t.nSelW != r.nWidth || t.nSelH != r.nHeight) {
        FreeLayerBuffer(t.pSelMask);
        t.pSelMask = AllocLayerBufferFilled(static_cast<std::size_t>(cells), 0);
        t.nSelW = t.pSelMask ? r.nWidth : -1;
        t.nSelH = t.pSelMask ? r.nHeight : -1;
        // A new mask is all 0, so the shortcut for redraws must wait until a full pass has set it
        // to 1.
        m_bMeasureMaskAllSet = false;
    }
    t.nSelX = r.x;
    t.nSelY = r.y;
    // In a redraw, once the mask is known to be all 1, only the rows the outline and its strokes reach
    // are cleared, filled and counted: the rest would be cleared to 0 and set back to 1 untouched.
    std::int64_t from = 0, to = cells;
    int bandTop = 0, bandBottom = r.nHeight - 1;
    if (m_bMeasureRedraw && m_bMeasureMaskAllSet && t.pSelMask && n > 0) {
        MarkMeasurePointRows(m_ptMeasurePath, static_cast<std::size_t>(n));
        bandTop = m_MeasureDrawn.top, bandBottom = m_MeasureDrawn.bottom;
        // The range is half open: rows 20 to 29 of a layer 100 wide give 2000 up to, but not
        // including, 3000.
        from = static_cast<std::int64_t>(bandTop) * r.nWidth;
        to = (static_cast<std::int64_t>(bandBottom) + 1) * r.nWidth;
    }
    if (t.pSelMask) std::fill(t.pSelMask + from, t.pSelMask + to, std::uint8_t{0});

    const COLORREF line = Frame().m_clrMeasureLine;
    const int width = MeasureLineWidth();
    // The visible stroke and the mask line are drawn together, but the mask line is given no
    // width, so the line width setting does not alter the area.
    const auto segment = [&](PointI a, PointI b) {
        m_pImage->DrawLine(0, 0, a.x, a.y, b.x, b.y, line, width, m_Layers, m_nCurLayer, 0, 0, 1.0);
        MeasureMarker(a, highlight != 0);
        MeasureMarker(b, highlight != 0);
        if (t.pSelMask) m_pImage->MarkSelectionLine(a.x, a.y, b.x, b.y, m_Layers, m_nCurLayer);
    };
    for (int i = 0; i + 1 < n; ++i) segment(m_ptMeasurePath[i], m_ptMeasurePath[i + 1]);
    // Closes the outline. With two nodes this only retraces the single edge.
    if (n > 1) segment(m_ptMeasurePath[n - 1], m_ptMeasurePath[0]);
    double area = 0.0;
    if (n > 2 && t.pSelMask) {
        bool filled = false;
        if (to - from < cells) {
            // The fill stays inside the band unless it reaches a band edge that is not the layer's: then it
            // would have run on over the rest, and the whole mask is filled after all.
            LayerTable band;
            // A temporary table presents the band as a small layer of its own, whose row 0 is
            // bandTop in the real mask.
            band.rec[m_nCurLayer].nWidth = r.nWidth;
            band.rec[m_nCurLayer].nHeight = bandBottom - bandTop + 1;
            band.pSelMask = t.pSelMask + from;
            band.nSelW = r.nWidth;
            band.nSelH = bandBottom - bandTop + 1;
            Plaxon::FillEnclosedOutline(band, m_nCurLayer);
            const auto reached = [&](int y) {
                const std::uint8_t* row = t.pSelMask + static_cast<std::int64_t>(y) * r.nWidth;
                return std::find(row, row + r.nWidth, std::uint8_t{1}) != row + r.nWidth;
            };
            filled =
                !(bandTop > 0 && reached(bandTop)) && !(bandBottom < r.nHeight - 1 && reached(bandBottom));
            if (!filled) {
                // Outside the band the mask is still all 1 from the last pass. It must be cleared
                // before the full fill, or those cells would count as inside.
                std::fill(t.pSelMask, t.pSelMask + from, std::uint8_t{0});
                std::fill(t.pSelMask + to, t.pSelMask + cells, std::uint8_t{0});
                from = 0, to = cells;
            }
        }
        if (!filled) Plaxon::FillEnclosedOutline(m_Layers, m_nCurLayer);
        const std::int64_t inside = std::count(t.pSelMask + from, t.pSelMask + to, std::uint8_t{1});
        // Puts the mask back to all 1, which is the state the next redraw's band depends on.
        std::fill(t.pSelMask + from, t.pSelMask + to, std::uint8_t{1});
        m_bMeasureMaskAllSet = true;
        const double whole = Frame().m_Calibration.CalibratedArea(r.nWidth, r.nHeight);
        // The share of filled cells is applied to the calibrated area of the whole layer. At a
        // scale of 0.5 a 200 x 100 layer is 5000; 4000 filled cells of 20000 give 1000. A failure
        // value of -1 gives 0.
        area = whole > 0 ? whole * static_cast<double>(inside) / static_cast<double>(cells) : 0.0;
        const PointI first = m_ptMeasurePath[0], last = m_ptMeasurePath[n - 1];
        const int ly = last.y < first.y ? std::min(first.y + 10, r.nHeight - 1) : std::max(first.y - 10, 0);
        DrawValueLabel(PointI{first.x, ly},
                       MeasureValueText(area) + u" " + Frame().m_Calibration.m_strUnit + u"²");
    } else if (t.pSelMask) {
        // With fewer than three nodes there is nothing to fill, but the outline cells must still
        // go back to 1.
        std::fill(t.pSelMask + from, t.pSelMask + to, std::uint8_t{1});
        m_bMeasureMaskAllSet = true;
    }
    m_dLastMeasure = area;
    StoreWorkImageToLayer(-1, true);
}

// ---- text ------------------------------------------------------------------------------------------------

void CDornDoc::MeasureText(int x, int y, int add, std::u16string* existing, int layerPoints) {
    if (!m_pImage || !CurrentMeasureLayer()) return;
    RestoreCommittedSnapshot(true, m_nCurLayer);
    FrameValues& f = Frame();
    MeasureTextEntry entry;
    if (existing) entry.text = *existing;
    // The dialog works with half of the stored size, which is doubled again afterwards: 24 goes in
    // as 12 and returns as 24.
    entry.size = f.m_nFontSize / 2;
    entry.face = f.m_strFontFace;
    entry.style = f.m_strFontStyle;
    entry.strikeOut = f.m_bStrikeOut;
    entry.underline = f.m_bUnderline;
    // The dialog may change the text colour and options; they are the text tool's, not the item's.
    const COLORREF savedColour = f.m_clrText;
    const int savedAlign = f.m_nTextAlign, savedRatio = f.m_nWidthRatio;
    const double savedSpacing = f.m_dLineSpacing;
    const int answer = ActiveMeasureUi().RunTextEntry(entry);
    f.m_clrText = savedColour;
    f.m_nTextAlign = savedAlign, f.m_nWidthRatio = savedRatio, f.m_dLineSpacing = savedSpacing;
    std::u16string text;
    // Cancelling a new text ends here with the layer back at its snapshot. Cancelling an edit
    // carries on with the old text, so that it is drawn again.
    if (answer == kIdOk)
        text = entry.text;
    else if (!existing)
        return;
    else
        text = *existing;

    // These extents are only for the item's record and stay 0 without a rasteriser. The drawing
    // below measures the text for itself.
    int textWidth = 0, textHeight = 0;
    if (TextRasterizer* rasterizer = GetTextRasterizer()) {
        FontSpec font;
        font.face = entry.face;
        font.height = std::max(entry.size + 20, 20);
        font.italic = entry.style.find(u"Italic") != std::u16string::npos;
        font.underline = entry.underline != 0;
        font.strikeOut = entry.strikeOut != 0;
        const RectI m = rasterizer->MeasureText(&font, text, kTextCalcRect);
        textWidth = m.right - m.left, textHeight = m.bottom - m.top;
    }
    // The settings are written before the drawing because the label call below reads size and face
    // from them.
    f.m_nFontSize = 2 * entry.size;
    f.m_strFontFace = entry.face;
    f.m_strFontStyle = entry.style;
    f.m_bStrikeOut = entry.strikeOut;
    f.m_bUnderline = entry.underline;

    const PointI anchor = MeasurePoint(x, y, layerPoints);
    if (!LoadLayerToWorkImage(-1)) return;
    ClearTouched();
    // For an existing text the markers are requested too, which also refreshes the selected item's
    // corners.
    const RectI box = DrawMeasureLabel(anchor.x, anchor.y, text, f.m_clrText, f.m_nFontSize, f.m_strFontFace,
                                       0, existing ? 1 : 0, 0);
    StoreWorkImageToLayer(-1, true);
    const PointI p1{anchor.x + box.left, anchor.y + box.top}, p2{anchor.x + box.right, anchor.y + box.bottom};
    if (add) {
        m_ptMeasurePath[0] = anchor;
        m_ptMeasurePath[1] = p1;
        m_ptMeasurePath[2] = p2;
        AddMeasureItem(kKindText, 0, 0, 0, 0, 0, text, textWidth, textHeight);
    } else if (m_nSelItem >= 0 && m_nSelItem < kMaxMeasureItems) {
        MeasureItem& item = m_pMeasureItems[static_cast<std::size_t>(m_nSelItem)];
        if (item.bInUse) {
            // Anchor and corners are replaced together with the text, since a changed text has a
            // different box.
            item.SetPoints({anchor, p1, p2});
            item.strText = text;
        }
    }
    // Both a new and an edited text are committed, so the next restore brings back this drawing.
    StoreCommittedSnapshot(m_nCurLayer);
    if (existing) *existing = text;
}
