// The gradient tool: a linear ramp for vertical and horizontal base lines, otherwise three families of
// strokes perpendicular to the base line, with the gaps between strokes filled from their neighbours.
#include <cmath>
#include <limits>

#include "document/dorndoc.h"

namespace {

constexpr const char* kMsgDragFirst = "클릭이 아닌 드래깅으로 기준선을 먼저 잡으세요";
constexpr const char* kHistGradient = "그라디언트";

// Expects f between 0 and 1, which the ramps keep to; a larger factor could push a channel past
// 255. Fractions are cut off: 255 at 0.5 gives 127.
COLORREF Scaled(COLORREF c, double f) {
    return RGB(static_cast<int>(GetRValue(c) * f), static_cast<int>(GetGValue(c) * f),
               static_cast<int>(GetBValue(c) * f));
}

// The stroke line y = m x + A through (px, py), as an integer intercept; false when it has none.
bool Intercept(double m, int px, int py, int& out) {
    // With m = -2 through (10, 5) the intercept is 5 + 20 = 25. The range is checked while the
    // value is still a double, because converting one that doesn't fit into an int is undefined.
    const double a = std::trunc(py - m * px);
    if (!std::isfinite(a) || a < std::numeric_limits<int>::min() || a > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(a);
    return true;
}

}  // namespace

// Paints into the work image and writes the result back inside the selection at the end. The early
// exits all come before any painting, so they leave no undo step.
void CDornDoc::ApplyGradientTool() {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer) || RefuseTextLayer()) return;
    const int x1 = m_rcRefLine[0], y1 = m_rcRefLine[1], x2 = m_rcRefLine[2], y2 = m_rcRefLine[3];
    if (x1 == x2 && y1 == y2) {
        Host().MessageBox(kMsgDragFirst);
        return;
    }
    const int layer = m_nCurLayer;
    if (!LoadLayerToWorkImage(layer)) return;
    LayerTable& t = m_Layers;
    const int w = t.rec[layer].nWidth, h = t.rec[layer].nHeight;
    const FrameValues& f = Frame();
    const COLORREF fore = f.m_clrFore;

    if (x1 == x2 || y1 == y2) {
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                double k;
                // For h = 4 a downward drag gives 0, 0.25, 0.5, 0.75 from the top row, an upward
                // one 1, 0.75, 0.5, 0.25. The colour fades to black; the background colour plays
                // no part here.
                if (x1 == x2)
                    k = static_cast<double>(y1 < y2 ? r : h - r) / h;
                else
                    k = static_cast<double>(w - c) / w;
                m_pImage->PaintDabRgb(c, r, Scaled(fore, k), 1, t, layer, false, 0);
            }
        }
    } else {
        // In floating point: an integer slope would be 0 for shallow lines.
        const double a = static_cast<double>(y1 - y2) / static_cast<double>(x1 - x2);
        // Neither difference is zero in this branch, so both divisions are defined. A base line
        // from (0, 0) to (100, 50) has slope 0.5 and strokes of slope -2.
        const double m = -1.0 / a;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                if (Plaxon::IsSelected(t, c, r)) Plaxon::SetWorkTrans(t, layer, c, r, 0, true);
        const RectI b = Plaxon::GetSelectionBounds(t);
        // Each stroke runs across the full layer width, from (0, A) to (w - 1, e2). Lines whose
        // ends don't fit an int are skipped.
        auto stroke = [&](int px, int py) {
            int A = 0, e2 = 0;
            if (!Intercept(m, px, py, A)) return;
            const double ey2 = std::trunc(m * (w - 1) + A);
            if (!std::isfinite(ey2) || std::fabs(ey2) > std::numeric_limits<int>::max()) return;
            e2 = static_cast<int>(ey2);
            m_pImage->PaintGradient(b.left, b.top, b.right, b.bottom, x1, y1, x2, y2, px, py, 0, A, w - 1, e2,
                                    fore, f.m_clrBack, t, layer, 1, m_fZoom, A, m, f.m_nGradKind,
                                    f.m_nGradColors);
        };
        // The left edge needs no pass of its own: a slanted line entering there leaves through the
        // top, bottom or right edge.
        for (int c = 0; c < w; ++c) stroke(c, 0);
        for (int c = 0; c < w; ++c) stroke(c, h - 1);
        for (int r = 0; r < h; ++r) stroke(w - 1, r);

        static constexpr int kNeighbours[8][2] = {{1, 0},   {0, 1},  {-1, 0}, {0, -1},
                                                  {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                // The selection was cleared to 0 before the strokes, so a value of 255 marks a
                // pixel that needs no filling.
                if (!Plaxon::IsSelected(t, c, r) || Plaxon::GetWorkTrans(t, layer, c, r) == 255) continue;
                for (const auto& n : kNeighbours) {
                    const int nx = c + n[0], ny = r + n[1];
                    if (!Plaxon::IsInsideLayer(t, layer, nx, ny) || !Plaxon::IsSelected(t, nx, ny) ||
                        Plaxon::GetWorkTrans(t, layer, nx, ny) == 0)
                        continue;
                    m_pImage->PaintDab(c, r, m_pImage->GetWorkPixelColor(t, layer, nx, ny), 1, t, layer,
                                       false, 0);
                    // Marking the pixel at once lets it serve as a source later in the same pass,
                    // so a fill can spread to the right and downwards. A pixel without a usable
                    // neighbour stays as it is.
                    Plaxon::SetWorkTrans(t, layer, c, r, 255, true);
                    break;
                }
            }
        }
    }
    StoreWorkImageInSelection(layer, true);
    StoreCommittedSnapshot(layer);
    PushUndo(kHistGradient, kUndoPixels, layer);
}
