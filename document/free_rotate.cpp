// The free rotation (drag or dial), its outline and commit, the stretch/squeeze tool's touch deform,
// and the two angle helpers the rotation and the angle measurement use.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "document/dorndoc.h"
#include "document/free_transform_util.h"
#include "document/layer_rebuild.h"
#include "engine/line_geometry.h"
#include "res/command_ids.h"

using namespace layer_rebuild;
using namespace free_transform;

namespace {

// The angle written without the locale, three decimals.
std::string AngleText(double a) {
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, 3).ptr;
    return std::string(buf, end);
}

// A number at the start of `text` (spaces skipped); 0 when there is none.
double LeadingNumber(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p < end && *p == '+') ++p;
    double v = 0.0;
    const auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc{} || !std::isfinite(v)) return 0.0;
    return v;
}

}  // namespace

// ---- angles --------------------------------------------------------------------------------------------

double CDornDoc::DragAngle(int xs, int ys, int xc, int yc, int x, int y) {
    const double a = LineAngleDegrees(xs, ys, xc, yc);
    double b = LineAngleDegrees(x, y, xc, yc);
    if (a > 0 && b < 0) b += 360.0;
    return b - a;
}

double CDornDoc::CornerAngle(double xa, double ya, double xc, double yc, double xb, double yb) {
    const double ux = xb - xc, uy = yb - yc;
    const double vx = xc - xa, vy = yc - ya;
    const double lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
    if (!(lu > 0.0) || !(lv > 0.0)) return 0.0;
    const double c = (ux * vx + uy * vy) / (lu * lv);
    if (!std::isfinite(c)) return 0.0;
    // Rounding can carry the cosine just past 1 for straight rays.
    return 180.0 - std::acos(std::clamp(c, -1.0, 1.0)) * 57.2957795;
}

// ---- free rotation ---------------------------------------------------------------------------------------

void CDornDoc::OnRotateTool() {
    const int cur = m_nCurLayer;
    if (!m_pImage || !IsLayerInChain(cur) || !Host().HasActiveView(*this)) return;
    FrameValues& f = Frame();
    if (f.m_nCurTool == ID_LAYER_ROTATE_FREE) return;
    if (m_Layers.rec[cur].nKind == kLayerText) {
        Host().MessageBox(kMsgTextCurrent);
        return;
    }
    if (!Host().SelectTool(ID_LAYER_ROTATE_FREE)) return;
    f.m_nCurTool = ID_LAYER_ROTATE_FREE;
    // The drag angle and the outline are taken in canvas points, as for the free transform.
    if (m_fZoom != 1.0f) OnZoom100();
    RefreshView();
    StoreCommittedSnapshot(m_nCurLayer);
    StorePreviewSnapshot(m_nCurLayer);
    const RectI lr = LayerCanvasRect(m_nCurLayer);
    m_pTransformQuad[0] = PointI{lr.left, lr.top};
    m_pTransformQuad[1] = PointI{lr.right, lr.top};
    m_pTransformQuad[2] = PointI{lr.right, lr.bottom};
    m_pTransformQuad[3] = PointI{lr.left, lr.bottom};
    const RectI bar = Host().ToolBarRect();
    f.m_nPopupY = bar.bottom - (bar.bottom - bar.top) / 3;
    ShowTransformStrip(kStripRotateAngle, {});
}

void CDornDoc::PreviewRotation(int x, int y, double angle) {
    const int cur = m_nCurLayer;
    if (!m_pImage || !IsLayerInChain(cur)) return;
    // Dropping the view's selection resets the tool points: the drag's start is kept across it.
    const std::int32_t xs = m_ToolState[6], ys = m_ToolState[7];
    // The drag shows the state before the turn with the turned outline over it.
    RestoreCommittedSnapshot(false, cur);
    const RectI lr = LayerCanvasRect(cur);
    const int w = lr.right - lr.left + 1, h = lr.bottom - lr.top + 1;
    if (x != -1) {
        // Around the layer's centre, which is the canvas centre for a layer on the canvas.
        double d = DragAngle(xs, ys, lr.left + w / 2, lr.top + h / 2, x, y);
        if (Host().HasRotateAngleStrip()) d += Host().RotateOffsetAngle();
        if (d > 360.0)
            d -= 360.0;
        else if (d < 0.0)
            d += 360.0;
        Host().SetRotateAngleText(AngleText(d));
        angle = d;
    }
    if (!std::isfinite(angle)) angle = 0.0;
    const Plaxon::RotatedBox box = Plaxon::RotatedCorners(0, w, h, static_cast<float>(angle));
    std::copy(std::begin(box.corners), std::end(box.corners), std::begin(m_pTransformQuad));
    DrawRotatedOutline(box.width, box.height, m_pTransformQuad);
    m_ToolState[6] = xs;
    m_ToolState[7] = ys;
}

void CDornDoc::DrawRotatedOutline(int boxWidth, int boxHeight, PointI quad[4]) {
    RefreshView();
    const int cur = m_nCurLayer;
    if (!IsLayerInChain(cur)) return;
    const RectI lr = LayerCanvasRect(cur);
    const int w = lr.right - lr.left + 1, h = lr.bottom - lr.top + 1;
    // The turned box is centred on the layer (on the canvas for a canvas-sized layer at the origin).
    const int dx = lr.left + (w - boxWidth) / 2, dy = lr.top + (h - boxHeight) / 2;
    for (int k = 0; k < 4; ++k) {
        quad[k].x += dx;
        quad[k].y += dy;
    }
    DrawTurnedQuad(quad);
}

void CDornDoc::DrawTurnedQuad(const PointI quad[4]) {
    // A quarter turn (or none) has horizontal and vertical edges: no outline then.
    for (int k = 0; k < 4; ++k) {
        const PointI a = quad[k], b = quad[(k + 1) % 4];
        if (a.x == b.x || a.y == b.y) return;
    }
    // First every end point is mapped (the layer grows to hold the outline), then the edges are drawn.
    for (int draw = 0; draw < 2; ++draw)
        for (int k = 0; k < 4; ++k) {
            const PointI a = quad[k], b = quad[(k + 1) % 4];
            DrawTransformOutline(0, a.x, a.y, b.x, b.y, -1, -1, draw);
        }
}

CDornDoc::TransformRefusal CDornDoc::TurnCurrentLayer(int final, bool& turned) {
    turned = false;
    const int cur = m_nCurLayer;
    if (!m_pImage || !IsLayerInChain(cur)) return TransformRefusal::kNoLayer;
    RestoreCommittedSnapshot(false, cur);
    if (m_Layers.rec[cur].nKind == kLayerText) return TransformRefusal::kText;
    const RectI lr = LayerCanvasRect(cur);
    const PointI own[4] = {
        {lr.left, lr.top}, {lr.right, lr.top}, {lr.right, lr.bottom}, {lr.left, lr.bottom}};
    // No turn: the layer stays as it is (a warp onto its own rectangle would only soften it).
    if (std::equal(std::begin(own), std::end(own), std::begin(m_pTransformQuad))) {
        StorePreviewSnapshot(cur);
        RefreshView();
        return TransformRefusal::kNone;
    }
    TransformRefusal why;
    {
        WaitCursor wait(Host());
        why = WarpCurrentLayerToQuad(final != 0);
    }
    if (why != TransformRefusal::kNone) {
        RestoreCommittedSnapshot(true, cur);
        StorePreviewSnapshot(cur);
        RefreshView();
        return why;
    }
    turned = true;
    RefreshView();
    if (!final) DrawTurnedQuad(m_pTransformQuad);
    return TransformRefusal::kNone;
}

void CDornDoc::CommitRotation(int final) {
    bool turned = false;
    TurnCurrentLayer(final, turned);
}

void CDornDoc::ApplyFreeRotate() {
    FrameValues& f = Frame();
    const int cur = m_nCurLayer;
    if (f.m_nCurTool != ID_LAYER_ROTATE_FREE || !IsLayerInChain(cur)) return;
    RestoreCommittedSnapshot(false, cur);
    bool turned = false;
    const TransformRefusal why = TurnCurrentLayer(1, turned);
    if (why != TransformRefusal::kNone) {
        // Nothing recorded: the dial stays open on the last preview.
        ReportTransformRefusal(why);
        return;
    }
    if (turned) PushUndo("자유회전", kUndoPixels, cur);
    Host().ShowStrip(kStripRotateAngle, false);
    f.m_nCurTool = -1;
    Host().ResetToolButtons();
}

// ---- stretch and squeeze --------------------------------------------------------------------------------

void CDornDoc::OnStretchTool() {
    const int cur = m_nCurLayer;
    if (!m_pImage || !IsLayerInChain(cur) || !Host().HasActiveView(*this)) return;
    FrameValues& f = Frame();
    if (f.m_nCurTool == ID_STRETCH_SQUEEZE) return;
    // Asked first: a refused switch leaves the current tool as it was.
    if (!Host().SelectTool(ID_STRETCH_SQUEEZE)) return;
    f.m_nCurTool = ID_STRETCH_SQUEEZE;
    const RectI bar = Host().ToolBarRect();
    f.m_nPopupY = bar.bottom - (bar.bottom - bar.top) / 3;
    StorePreviewSnapshot(cur);
    StoreCommittedSnapshot(cur);
    ShowTransformStrip(kStripFaceTrans, {});
}

bool CDornDoc::ApplyFaceWarp(int x, int y) {
    const int cur = m_nCurLayer;
    if (!m_pImage || !IsLayerInChain(cur)) return false;
    if (RefuseTextLayer()) return false;
    if (x == -1) return false;  // no rectangle was drawn
    const LayerRecord& r = m_Layers.rec[cur];
    // An area under 2 x 2 pixels has no room to warp; one past twice the layer only costs time.
    const int aw = std::min(Host().FaceTransAreaWidth(), 2 * r.nWidth);
    const int ah = std::min(Host().FaceTransAreaHeight(), 2 * r.nHeight);
    if (aw < 2 || ah < 2) return false;
    WaitCursor wait(Host());
    const int hw = aw / 2, hh = ah / 2;
    const double strength = LeadingNumber(Host().FaceTransStrengthText());
    const int mode = std::clamp(Frame().m_nFaceTransMode, 0, 1);
    const bool squeeze = mode == 1;
    auto narrow = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    const int x0 = narrow(static_cast<std::int64_t>(x) - hw),
              x1 = narrow(static_cast<std::int64_t>(x) + hw + 1);
    const int y0 = narrow(static_cast<std::int64_t>(y) - hh),
              y1 = narrow(static_cast<std::int64_t>(y) + hh + 1);
    if (!LoadLayerToWorkImage(cur)) return false;
    BusyScope busy(m_bBusy);
    m_pImage->FilterLens(m_Layers, cur, mode, squeeze, strength, 0, x0, x1, y0, y1);
    return StoreWorkImageToLayer(cur, true);
}
