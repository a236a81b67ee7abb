// The free transform: size, distort and perspective modes driven by a four-corner quad on the canvas,
// their drag steps, the applies at button-up and the commit; and the outline segments all the
// interactive transforms draw into the selection mask.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/dorndoc.h"
#include "document/free_transform_util.h"
#include "document/layer_rebuild.h"
#include "res/command_ids.h"

using namespace layer_rebuild;
using namespace free_transform;

namespace {

constexpr const char* kNameApplied = "자유변환";
constexpr const char* kNameAppliedPerspective = "자유변환(원근)";

// Cuts the segment a-b to the rectangle [0, maxX] x [0, maxY]; false when nothing of it lies inside.
bool ClipSegment(double& ax, double& ay, double& bx, double& by, double maxX, double maxY) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax, maxX - ax, ay, maxY - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
    }
    const double x0 = ax + t0 * dx, y0 = ay + t0 * dy;
    bx = ax + t1 * dx;
    by = ay + t1 * dy;
    ax = x0;
    ay = y0;
    return true;
}

}  // namespace

// ---- shared pieces ------------------------------------------------------------------------------------

RectI CDornDoc::LayerCanvasRect(int layer) const {
    if (!IsValidLayerIndex(layer)) return RectI{};
    const LayerRecord& r = m_Layers.rec[layer];
    // Canvas row (from the top) of buffer row ly is y + H - 1 - ly.
    const int top = r.y + m_Layers.nHeight - r.nHeight;
    return RectI{r.x, top, r.x + r.nWidth - 1, top + r.nHeight - 1};
}

void CDornDoc::ReportTransformRefusal(TransformRefusal why) {
    switch (why) {
        case TransformRefusal::kZoom:
            Host().MessageBox(kMsgZoom);
            break;
        case TransformRefusal::kText:
            Host().MessageBox(kMsgTextCurrent);
            break;
        case TransformRefusal::kShape:
            Host().MessageBox(kMsgShape);
            break;
        case TransformRefusal::kTooLarge:
            Host().MessageBox(kMsgTooLarge);
            break;
        case TransformRefusal::kNone:
        case TransformRefusal::kNoLayer:
        case TransformRefusal::kStopped:
            break;
    }
}

bool CDornDoc::DrawTransformOutline(int layerCoords, int x1, int y1, int x2, int y2, int hx, int hy,
                                    int draw) {
    if (x1 == x2 && y1 == y2) return false;
    const int cur = m_nCurLayer;
    if (!m_pImage || !IsLayerInChain(cur)) return false;
    PointI a{x1, y1}, b{x2, y2};
    if (!layerCoords) {
        // Only the part on the canvas is shown, so only that part may grow the layer.
        const double zoom = m_fZoom > 0.0f ? m_fZoom : 1.0;
        const double maxX = m_Layers.nWidth * zoom - 1.0, maxY = m_Layers.nHeight * zoom - 1.0;
        double ax = x1, ay = y1, bx = x2, by = y2;
        if (hx != -1 && hx >= 0 && hy >= 0 && hx <= maxX && hy <= maxY) {
            PointI h;
            ViewToLayerPoint(h, hx, hy, 1, 0);
        }
        if (!ClipSegment(ax, ay, bx, by, maxX, maxY)) return true;
        const int cx1 = static_cast<int>(std::lround(ax)), cy1 = static_cast<int>(std::lround(ay));
        const int cx2 = static_cast<int>(std::lround(bx)), cy2 = static_cast<int>(std::lround(by));
        ViewToLayerPoint(a, cx1, cy1, 1, 0);
        ViewToLayerPoint(b, cx2, cy2, 1, 0);
        // Growing for the second point may have moved the layer under the first one.
        a = Plaxon::ViewToLayerPoint(true, m_fZoom, m_Layers, cur, cx1, cy1);
    }
    if (draw) {
        RebaseSelectionMask();
        // Outline cells live in the mask only: the layer's pixels are not touched.
        m_pImage->MarkSelectionLine(a.x, a.y, b.x, b.y, m_Layers, cur);
        InvalidateActiveView();
    }
    return true;
}

void CDornDoc::DrawQuadOutline(int grabbed, bool diagonals) {
    const PointI* q = m_pTransformQuad;
    const int hx = grabbed >= 0 && grabbed < 4 ? q[grabbed].x : -1;
    const int hy = grabbed >= 0 && grabbed < 4 ? q[grabbed].y : -1;
    for (int k = 0; k < 4; ++k) {
        const PointI a = q[k], b = q[(k + 1) % 4];
        DrawTransformOutline(0, a.x, a.y, b.x, b.y, hx, hy, 1);
    }
    if (diagonals) {
        DrawTransformOutline(0, q[0].x, q[0].y, q[2].x, q[2].y, -1, -1, 1);
        DrawTransformOutline(0, q[1].x, q[1].y, q[3].x, q[3].y, -1, -1, 1);
    }
}

void CDornDoc::ShowTransformStrip(int strip, std::string_view title) {
    if (!title.empty()) Host().SetStripTitle(strip, title);
    Host().ShowStrip(strip, true);
}

// ---- mode commands -------------------------------------------------------------------------------------

bool CDornDoc::BeginFreeTransform(int tool, bool refuseText) {
    const int cur = m_nCurLayer;
    if (!m_pImage || !IsLayerInChain(cur) || !Host().HasActiveView(*this)) return false;
    FrameValues& f = Frame();
    if (f.m_nCurTool == tool) return false;
    // A text layer holds coverage laid out from its text: a warp would lose the text.
    if (refuseText && m_Layers.rec[cur].nKind == kLayerText) {
        Host().MessageBox(kMsgTextCurrent);
        return false;
    }
    if (!Host().SelectTool(tool)) return false;
    f.m_nCurTool = tool;
    if (m_fZoom != 1.0f) OnZoom100();
    // The selection goes first (a floating part is merged back), so both snapshots hold the layer as the
    // mode finds it and a Cancel gives exactly that back.
    RefreshView();
    StoreCommittedSnapshot(m_nCurLayer);
    StorePreviewSnapshot(m_nCurLayer);
    const RectI bar = Host().ToolBarRect();
    f.m_nPopupY = bar.bottom - (bar.bottom - bar.top) / 3;
    return true;
}

void CDornDoc::OnFreeTransformSize() {
    if (!BeginFreeTransform(ID_FREE_TRANSFORM_SIZE, false)) return;
    const int cur = m_nCurLayer;
    const LayerRecord& r = m_Layers.rec[cur];
    const int W = m_Layers.nWidth, H = m_Layers.nHeight;
    RectI b = LayerBounds(cur);
    // A layer with nothing on it offers its whole rectangle.
    if (b.left > b.right || b.top > b.bottom) b = RectI{0, 0, r.nWidth - 1, r.nHeight - 1};
    auto clampX = [W](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, W - 1)); };
    auto clampY = [H](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, H - 1)); };
    const std::int64_t base = static_cast<std::int64_t>(r.y) + H - 1;
    const int xl = clampX(static_cast<std::int64_t>(r.x) + b.left);
    const int xr = clampX(static_cast<std::int64_t>(r.x) + b.right);
    const int ya = clampY(base - b.top);
    const int yb = clampY(base - b.bottom);
    m_pTransformQuad[0] = PointI{xl, ya};
    m_pTransformQuad[1] = PointI{xr, ya};
    m_pTransformQuad[2] = PointI{xr, yb};
    m_pTransformQuad[3] = PointI{xl, yb};
    m_nTransformHandle = 0;
    DrawQuadOutline(-1, false);
    ShowTransformStrip(kStripFreeTransform, "자유변형(크기조정)");
}

namespace {

void SetCanvasQuad(PointI quad[4], int W, int H) {
    quad[0] = PointI{0, 0};
    quad[1] = PointI{W - 1, 0};
    quad[2] = PointI{W - 1, H - 1};
    quad[3] = PointI{0, H - 1};
}

}  // namespace

void CDornDoc::OnFreeTransformDistort() {
    if (!BeginFreeTransform(ID_FREE_TRANSFORM_DISTORT, true)) return;
    SetCanvasQuad(m_pTransformQuad, m_Layers.nWidth, m_Layers.nHeight);
    m_nTransformHandle = 0;
    DrawQuadOutline(-1, true);
    ShowTransformStrip(kStripFreeTransform, "자유변형(왜곡)");
}

void CDornDoc::OnFreeTransformPerspective() {
    if (!BeginFreeTransform(ID_FREE_TRANSFORM_PERSPECTIVE, true)) return;
    SetCanvasQuad(m_pTransformQuad, m_Layers.nWidth, m_Layers.nHeight);
    std::copy(std::begin(m_pTransformQuad), std::end(m_pTransformQuad), std::begin(m_ptPerspRef));
    m_nTransformHandle = 0;
    DrawQuadOutline(-1, true);
    ShowTransformStrip(kStripFreeTransform, "자유변형(원근)");
}

// ---- drag steps ----------------------------------------------------------------------------------------

int CDornDoc::NearestTransformCorner(int x, int y) {
    int best = 0;
    std::int64_t bestD = 0;
    for (int k = 0; k < 4; ++k) {
        // Corners dragged off the canvas have negative coordinates: the distance is taken plainly.
        const std::int64_t dx = static_cast<std::int64_t>(m_pTransformQuad[k].x) - x;
        const std::int64_t dy = static_cast<std::int64_t>(m_pTransformQuad[k].y) - y;
        const std::int64_t d = dx * dx + dy * dy;
        if (k == 0 || d < bestD) {
            best = k;
            bestD = d;
        }
    }
    return best;
}

void CDornDoc::DragTransformEdge(int x, int y) {
    if (!IsLayerInChain(m_nCurLayer)) return;
    RestorePreviewSnapshot(false, m_nCurLayer);
    RefreshView();
    const int k = std::clamp(m_nTransformHandle, 0, 3);
    const PointI old = m_pTransformQuad[k];
    // Corners sharing the grabbed corner's column follow in x, those sharing its row in y: the quad
    // stays an axis-parallel rectangle.
    for (PointI& c : m_pTransformQuad) {
        if (c.x == old.x) c.x = x;
        if (c.y == old.y) c.y = y;
    }
    DrawQuadOutline(k, false);
}

void CDornDoc::DragTransformCorner(int x, int y) {
    if (!IsLayerInChain(m_nCurLayer)) return;
    RestorePreviewSnapshot(false, m_nCurLayer);
    RefreshView();
    const int k = std::clamp(m_nTransformHandle, 0, 3);
    m_pTransformQuad[k] = PointI{x, y};
    DrawQuadOutline(k, false);
}

void CDornDoc::DragPerspectiveCorner(int x, int y) {
    if (!IsLayerInChain(m_nCurLayer)) return;
    RestorePreviewSnapshot(false, m_nCurLayer);
    RefreshView();
    const int k = std::clamp(m_nTransformHandle, 0, 3);
    const PointI* R = m_ptPerspRef;
    PointI* q = m_pTransformQuad;
    const std::int64_t dx = static_cast<std::int64_t>(x) - R[k].x, dy = static_cast<std::int64_t>(y) - R[k].y;
    auto narrow = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // The edge through the grabbed corner shrinks or grows symmetrically: the quad stays a trapezoid.
    if (std::llabs(dy) < std::llabs(dx)) {
        for (int j = 0; j < 4; ++j)
            if (j != k && R[j].y == q[k].y) q[j].x = narrow(R[j].x - dx);
        q[k] = PointI{x, R[k].y};
    } else {
        for (int j = 0; j < 4; ++j)
            if (j != k && R[j].x == q[k].x) q[j].y = narrow(R[j].y - dy);
        q[k] = PointI{R[k].x, y};
    }
    DrawQuadOutline(k, false);
}

// ---- applies -------------------------------------------------------------------------------------------

bool CDornDoc::ResizeLayerContent(int layer, int w2, int h2, int x, int y) {
    if (!m_pImage || !IsLayerInChain(layer) || w2 < 1 || h2 < 1) return false;
    const RectI b = LayerBounds(layer);
    if (b.left > b.right || b.top > b.bottom) return true;  // nothing shows: nothing to place
    const LayerRecord& r = m_Layers.rec[layer];
    const int W = m_Layers.nWidth, H = m_Layers.nHeight;
    const int cw = b.right - b.left + 1, ch = b.bottom - b.top + 1;
    // Where the content shows now (canvas rows from the top).
    const std::int64_t cl = static_cast<std::int64_t>(r.x) + b.left;
    const std::int64_t ct = static_cast<std::int64_t>(r.y) + H - 1 - b.bottom;
    if (w2 == cw && h2 == ch && x == cl && y == ct) return true;

    // The layer grows to hold both its old rectangle and the new one, so nothing is clipped.
    const RectI lr = LayerCanvasRect(layer);
    const std::int64_t nl = std::min<std::int64_t>(lr.left, x), nt = std::min<std::int64_t>(lr.top, y);
    const std::int64_t nr = std::max<std::int64_t>(lr.right, static_cast<std::int64_t>(x) + w2 - 1);
    const std::int64_t nb = std::max<std::int64_t>(lr.bottom, static_cast<std::int64_t>(y) + h2 - 1);
    const std::int64_t nw = nr - nl + 1, nh = nb - nt + 1;
    const int bits = PixelBits(r, m_Layers.nBpp);
    if (!SizeFits(std::max<std::int64_t>(nw, W), std::max<std::int64_t>(nh, H), bits)) return false;
    const std::int64_t hAct = std::max<std::int64_t>(nh, H);
    const std::int64_t newY = nt - H + hAct;
    if (nl < INT32_MIN || newY < INT32_MIN || newY > INT32_MAX) return false;

    const double sx = static_cast<double>(w2) / cw, sy = static_cast<double>(h2) / ch;
    WaitCursor wait(Host());
    if (ProgressSink* progress = Host().Progress()) progress->SetProgress(0);

    // The content alone as the source, so the samples start at its own corner; the resampled content
    // lands in a table of its own and is then placed.
    ScratchLayer src(m_Layers, layer, r.nKind, cw, ch);
    ScratchLayer dst(m_Layers, layer, r.nKind, w2, h2);
    if (!src.Ok() || !dst.Ok()) return false;
    LayerRecord& s = src.Rec();
    MarkLayerWritten(s);
    for (int i = 0; i < ch; ++i) {
        for (int j = 0; j < cw; ++j)
            CopyPixel(r.pBits, r.nRowSize, b.left + j, b.top + i, s.pBits, s.nRowSize, j, i, bits);
        std::memcpy(s.pTrans + static_cast<std::size_t>(i) * cw,
                    r.pTrans + static_cast<std::size_t>(b.top + i) * r.nWidth + b.left,
                    static_cast<std::size_t>(cw));
    }
    if (!m_pImage->ResampleLayer(src.Table(), dst.Table(), layer, w2, h2, static_cast<float>(cw) / w2,
                                 static_cast<float>(ch) / h2))
        return false;

    DetachedLayer old(m_Layers, layer);
    if (!old.Ok()) {
        old.Restore();
        return false;
    }
    const LayerRecord& o = old.Old();
    NewLayerParams p;
    p.imageType = static_cast<std::uint8_t>(m_Layers.nImageType);
    p.bpp = m_Layers.nBpp;
    p.palColors = m_Layers.nPalColors;
    p.slot = layer;
    p.x = static_cast<int>(nl);
    p.y = static_cast<int>(newY);
    p.width = static_cast<int>(nw);
    p.height = static_cast<int>(nh);
    p.canvasWidth = W;
    p.canvasHeight = H;
    p.resetSelection = 1;
    p.painted = static_cast<std::uint8_t>(o.bPainted);
    p.kind = o.nKind;
    p.link = o.nLink;
    if (!CreateLayer(std::move(p))) {
        old.Restore();
        return false;
    }
    if (!LoadLayerToWorkImage(layer)) {
        old.Restore();
        return false;
    }
    ResizeMeasurePlanes(*this, layer);
    old.GiveTextBack();
    LayerRecord& n = m_Layers.rec[layer];
    const LayerRecord& d = dst.Rec();
    const int bx = static_cast<int>(x - nl);
    const int by =
        static_cast<int>(static_cast<std::int64_t>(n.y) + H - 1 - (static_cast<std::int64_t>(y) + h2 - 1));
    const LayerTable& dt = dst.Table();
    for (int i = 0; i < h2; ++i) {
        for (int j = 0; j < w2; ++j)
            CopyPixel(dt.pWorkBits, d.nRowSize, j, i, m_Layers.pWorkBits, n.nRowSize, bx + j, by + i, bits);
        std::memcpy(m_Layers.pWorkTrans + static_cast<std::size_t>(by + i) * n.nWidth + bx,
                    dt.pWorkTrans + static_cast<std::size_t>(i) * w2, static_cast<std::size_t>(w2));
    }
    if (o.nKind == kLayerText) {
        // The text is laid out again at the scaled size, from where its origin now shows.
        n.nFontSize = std::max(1, static_cast<int>(std::min(sx, sy) * o.nFontSize));
        n.nTextX = bx + Round((o.nTextX - b.left) * sx);
        n.nTextY = by + Round((o.nTextY - b.top) * sy);
    }
    const bool stored = StoreWorkImageToLayer(layer, true);
    RebuildShadow(*this, layer, o);
    Host().UpdateAllViews(*this, kHintGeometry);
    return stored;
}

CDornDoc::TransformRefusal CDornDoc::ApplySizeQuad(int final) {
    const int cur = m_nCurLayer;
    if (!m_pImage || !IsLayerInChain(cur)) return TransformRefusal::kNoLayer;
    RestoreCommittedSnapshot(false, cur);
    if (m_fZoom != 1.0f) OnZoom100();
    WaitCursor wait(Host());
    const PointI* q = m_pTransformQuad;
    const int left = std::min({q[0].x, q[1].x, q[2].x, q[3].x});
    const int top = std::min({q[0].y, q[1].y, q[2].y, q[3].y});
    const std::int64_t w = static_cast<std::int64_t>(std::max({q[0].x, q[1].x, q[2].x, q[3].x})) - left + 1;
    const std::int64_t h = static_cast<std::int64_t>(std::max({q[0].y, q[1].y, q[2].y, q[3].y})) - top + 1;
    bool ok = w <= INT32_MAX && h <= INT32_MAX;
    {
        BusyScope busy(m_bBusy);
        ok = ok && ResizeLayerContent(cur, static_cast<int>(w), static_cast<int>(h), left, top);
    }
    if (!ok) {
        RestoreCommittedSnapshot(true, cur);
        RefreshView();
        DrawQuadOutline(-1, false);
        return TransformRefusal::kTooLarge;
    }
    StorePreviewSnapshot(cur);
    RefreshView();
    if (final) {
        PushUndo(kNameApplied, kUndoPixels, cur);
    } else {
        DrawQuadOutline(-1, false);
    }
    return TransformRefusal::kNone;
}

CDornDoc::TransformRefusal CDornDoc::WarpCurrentLayerToQuad(bool coverage) {
    const int cur = m_nCurLayer;
    const int W = m_Layers.nWidth, H = m_Layers.nHeight;
    PointI q[4];
    std::copy(std::begin(m_pTransformQuad), std::end(m_pTransformQuad), q);
    int bw = 0, bh = 0, ox = 0, oy = 0;
    Plaxon::WarpBounds(q, bw, bh, ox, oy);
    // The quad's corners are pixel positions: the region holds the last column and row too.
    const std::int64_t rw = static_cast<std::int64_t>(bw) + 1, rh = static_cast<std::int64_t>(bh) + 1;
    const LayerRecord& live = m_Layers.rec[cur];
    if (!SizeFits(std::max<std::int64_t>(rw, W), std::max<std::int64_t>(rh, H),
                  PixelBits(live, m_Layers.nBpp)) ||
        rw * rh > kMaxWarpRegion)
        return TransformRefusal::kTooLarge;
    const std::int64_t hAct = std::max<std::int64_t>(rh, H);
    const std::int64_t newY = static_cast<std::int64_t>(oy) - H + hAct;
    if (newY < INT32_MIN || newY > INT32_MAX) return TransformRefusal::kTooLarge;

    BusyScope busy(m_bBusy);
    // The layer as it was (snapshot A's state, restored just before) is the warp's source.
    DetachedLayer old(m_Layers, cur);
    if (!old.Ok()) {
        old.Restore();
        return TransformRefusal::kTooLarge;
    }
    const LayerRecord& o = old.Old();
    NewLayerParams p;
    p.imageType = static_cast<std::uint8_t>(m_Layers.nImageType);
    p.bpp = m_Layers.nBpp;
    p.palColors = m_Layers.nPalColors;
    p.slot = cur;
    p.x = ox;
    p.y = static_cast<int>(newY);
    p.width = static_cast<int>(rw);
    p.height = static_cast<int>(rh);
    p.canvasWidth = W;
    p.canvasHeight = H;
    p.resetSelection = 1;
    p.painted = static_cast<std::uint8_t>(o.bPainted);
    p.kind = o.nKind;
    p.link = o.nLink;
    if (!CreateLayer(std::move(p))) {
        old.Restore();
        return TransformRefusal::kTooLarge;
    }
    if (!LoadLayerToWorkImage(cur)) {
        old.Restore();
        return TransformRefusal::kTooLarge;
    }
    ResizeMeasurePlanes(*this, cur);
    // Esc during the warp stops it; the layer as it was comes back.
    m_pImage->bStopped = false;
    if (ProgressSink* progress = Host().Progress()) progress->ClearStopRequest();
    if (!m_pImage->WarpLayerToQuad(0, 0, static_cast<int>(rw), static_cast<int>(rh), q, old.Table(), m_Layers,
                                   cur, coverage)) {
        old.Restore();
        const bool stopped = m_pImage->bStopped;
        m_pImage->bStopped = false;
        return stopped ? TransformRefusal::kStopped : TransformRefusal::kShape;
    }
    if (!StoreWorkImageToLayer(cur, true)) {
        old.Restore();
        return TransformRefusal::kTooLarge;
    }
    RebuildShadow(*this, cur, o);
    StorePreviewSnapshot(cur);
    return TransformRefusal::kNone;
}

CDornDoc::TransformRefusal CDornDoc::ApplyWarpQuad(int final, bool perspective) {
    const int cur = m_nCurLayer;
    if (!m_pImage || !IsLayerInChain(cur)) return TransformRefusal::kNoLayer;
    RestoreCommittedSnapshot(false, cur);
    if (m_fZoom != 1.0f) {
        // The quad is in canvas points at zoom 1: the user repeats the drag at 100%.
        Host().MessageBox(kMsgZoom);
        OnZoom100();
        return TransformRefusal::kZoom;
    }
    if (m_Layers.rec[cur].nKind == kLayerText) return TransformRefusal::kText;
    WaitCursor wait(Host());
    const TransformRefusal why = WarpCurrentLayerToQuad(final != 0);
    if (why == TransformRefusal::kStopped) {
        // A stopped step leaves the preview the step started from (snapshot B) and its outline.
        RestorePreviewSnapshot(true, cur);
        RefreshView();
        DrawQuadOutline(-1, false);
        return why;
    }
    if (why != TransformRefusal::kNone) {
        RestoreCommittedSnapshot(true, cur);
        RefreshView();
        DrawQuadOutline(-1, false);
        return why;
    }
    RefreshView();
    if (final) {
        PushUndo(perspective ? kNameAppliedPerspective : kNameApplied, kUndoPixels, cur);
    } else {
        DrawQuadOutline(-1, false);
    }
    return TransformRefusal::kNone;
}

void CDornDoc::ApplyFreeTransformSize(int final) {
    const TransformRefusal why = ApplySizeQuad(final);
    if (final) ReportTransformRefusal(why);
}

void CDornDoc::ApplyFreeTransformDistort(int final) {
    const TransformRefusal why = ApplyWarpQuad(final, false);
    // The zoom box was shown already; a quad the warp cannot map shows the layer as it was.
    if (why == TransformRefusal::kText || (final && why != TransformRefusal::kZoom))
        ReportTransformRefusal(why);
}

void CDornDoc::ApplyFreeTransformPerspective(int final) {
    const TransformRefusal why = ApplyWarpQuad(final, true);
    if (why == TransformRefusal::kText || (final && why != TransformRefusal::kZoom))
        ReportTransformRefusal(why);
}

// ---- commit and cancel ---------------------------------------------------------------------------------

void CDornDoc::CommitFreeTransform() {
    FrameValues& f = Frame();
    const int tool = f.m_nCurTool;
    const int cur = m_nCurLayer;
    if (!IsFreeTransformTool(tool) || !m_pImage || !IsLayerInChain(cur)) return;
    if (m_fZoom != 1.0f) {
        ReportTransformRefusal(TransformRefusal::kZoom);
        OnZoom100();
        return;
    }
    // The history keeps the state before the transform: the layers are saved as the mode found them,
    // not as the last preview shows them.
    RestoreCommittedSnapshot(false, cur);
    RefreshView();
    RebaseSelectionMask();
    SaveAllLayersToUndo();
    TransformRefusal why;
    {
        WaitCursor wait(Host());
        why = tool == ID_FREE_TRANSFORM_SIZE ? ApplySizeQuad(1)
                                             : ApplyWarpQuad(1, tool == ID_FREE_TRANSFORM_PERSPECTIVE);
    }
    if (why != TransformRefusal::kNone) {
        // Nothing recorded: the mode stays on with the last preview.
        if (why != TransformRefusal::kZoom) ReportTransformRefusal(why);
        RestorePreviewSnapshot(true, cur);
        RefreshView();
        DrawQuadOutline(-1, false);
        return;
    }
    RestorePreviewSnapshot(true, cur);
    const char* name = tool == ID_FREE_TRANSFORM_SIZE      ? "자유변형_크기"
                       : tool == ID_FREE_TRANSFORM_DISTORT ? "자유변형_왜곡"
                                                           : "자유변형_원근";
    PushUndo(name, kUndoCanvas, -1);
    Host().ShowStrip(kStripFreeTransform, false);
    f.m_nCurTool = -1;
    Host().ResetToolButtons();
}

void CDornDoc::CancelFreeTransform() {
    FrameValues& f = Frame();
    const int tool = f.m_nCurTool;
    if (!IsFreeTransformTool(tool) && tool != ID_LAYER_ROTATE_FREE) return;
    if (IsLayerInChain(m_nCurLayer)) RestoreCommittedSnapshot(true, m_nCurLayer);
    RefreshView();
    Host().ShowStrip(tool == ID_LAYER_ROTATE_FREE ? kStripRotateAngle : kStripFreeTransform, false);
    f.m_nCurTool = -1;
    Host().ResetToolButtons();
}
