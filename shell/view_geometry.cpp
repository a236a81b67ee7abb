/*
 * Turns canvas size, zoom and view size into the picture's place, its scroll range and the
 * mappings between client and zoomed pixels. LayoutPicture comes first: it combines ZoomedExtent
 * and CentreOffset for each axis, and its result feeds VisiblePictureRect, ClientToZoomed and
 * ZoomedToClient. ScrollAfterZoom works on the totals before and after a zoom change and limits
 * its result with ScrollMaximum. PrintTargetRect stands apart and works in printer pixels. No
 * state is kept between calls, so the two mappings undo each other only when given the same layout
 * and scroll.
 */
#include "shell/view_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kMaxExtent = 1 << 30;

int ClampInt(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return static_cast<int>(std::clamp(v, lo, hi));
}

}  // namespace

int ZoomedExtent(int canvasExtent, float zoom) {
    // The negated comparison also catches a NaN zoom, which zoom <= 0 would let through.
    if (canvasExtent <= 0 || !(zoom > 0.0f)) return 0;
    const double v = std::trunc(static_cast<float>(canvasExtent) * zoom);
    // The limit is tested while the value is still a double, because casting one outside int's
    // range is undefined.
    return v >= kMaxExtent ? static_cast<int>(kMaxExtent) : static_cast<int>(v);
}

int CentreOffset(int viewExtent, int canvasExtent, float zoom) {
    if (canvasExtent <= 0 || !(zoom > 0.0f)) return 0;
    // The compositor's own expression, so the drawn picture and every mapping agree to the pixel.
    const double v =
        std::trunc((static_cast<float>(viewExtent) - static_cast<float>(canvasExtent) * zoom) * 0.5);
    // A view of 800 with a canvas of 300 at zoom 2 gives (800 - 600) / 2 = 100. A canvas of 500
    // gives -100, so the picture starts at 0 and is scrolled instead.
    if (!(v > 0)) return 0;
    return v >= kMaxExtent ? static_cast<int>(kMaxExtent) : static_cast<int>(v);
}

PictureLayout LayoutPicture(int viewW, int viewH, int canvasW, int canvasH, float zoom, bool fitToView) {
    PictureLayout l;
    if (canvasW <= 0 || canvasH <= 0) return l;
    if (fitToView) {
        const int w = std::max(viewW, 0);
        const int h = std::max(viewH, 0);
        l.picture = RectI{0, 0, w, h};
        l.zoomX = static_cast<float>(w) / static_cast<float>(canvasW);
        l.zoomY = static_cast<float>(h) / static_cast<float>(canvasH);
        return l;
    }
    const int zw = ZoomedExtent(canvasW, zoom);
    const int zh = ZoomedExtent(canvasH, zoom);
    const int ox = CentreOffset(viewW, canvasW, zoom);
    const int oy = CentreOffset(viewH, canvasH, zoom);
    l.picture = RectI{ox, oy, ox + zw, oy + zh};
    l.total = SizeI{zw, zh};
    l.zoomX = l.zoomY = zoom;
    return l;
}

int ScrollMaximum(int total, int viewExtent) {
    return std::max(0, total - std::max(viewExtent, 0));
}

int ClampScroll(int position, int total, int viewExtent) {
    return std::clamp(position, 0, ScrollMaximum(total, viewExtent));
}

RectI VisiblePictureRect(const PictureLayout& layout, PointI scroll, SizeI client) {
    const RectI& p = layout.picture;
    const RectI inClient{p.left - scroll.x, p.top - scroll.y, p.right - scroll.x, p.bottom - scroll.y};
    return inClient.Intersected(RectI{0, 0, client.cx, client.cy});
}

ZoomedPoint ClientToZoomed(PointI client, const PictureLayout& layout, PointI scroll, SizeI clientSize) {
    ZoomedPoint r;
    const RectI vis = VisiblePictureRect(layout, scroll, clientSize);
    PointI p = client;
    if (!vis.IsEmpty()) {
        // The edges are exclusive, so the last visible pixel is right - 1. std::clamp needs its
        // low bound not above its high one, which is why an empty rectangle skips this step; the
        // point is then mapped as it is and clamped stays false.
        const PointI q{std::clamp(p.x, vis.left, vis.right - 1), std::clamp(p.y, vis.top, vis.bottom - 1)};
        r.clamped = !(q == p);
        p = q;
    }
    r.point = PointI{p.x + scroll.x - layout.picture.left, p.y + scroll.y - layout.picture.top};
    return r;
}

PointI ZoomedToClient(PointI zoomed, const PictureLayout& layout, PointI scroll) {
    return PointI{zoomed.x + layout.picture.left - scroll.x, zoomed.y + layout.picture.top - scroll.y};
}

ZoomScroll ScrollAfterZoom(SizeI oldTotal, PointI oldScroll, PointI anchor, SizeI newTotal, SizeI client) {
    ZoomScroll r;
    r.scroll = oldScroll;
    const bool hasAnchor = anchor.x >= 0;
    auto fraction = [](int v, int total) {
        return total > 0 && v > 0 ? static_cast<double>(v) / total : 0.0;
    };
    const double fx = fraction(hasAnchor ? anchor.x : oldScroll.x, oldTotal.cx);
    const double fy = fraction(hasAnchor ? anchor.y : oldScroll.y, oldTotal.cy);
    if (oldTotal.cx <= 0 || oldTotal.cy <= 0) return r;
    r.apply = true;
    auto axis = [&](double f, int total, int view) {
        const int maxPos = ScrollMaximum(total, view);
        const int want = ClampInt(static_cast<std::int64_t>(std::trunc(total * f)), 0, 1 << 30);
        const bool clamped = want > maxPos;
        // With an old total of 1000, an anchor at 500, a new total of 2000 and a view of 600, want
        // is 1000, maxPos is 1400 and the result is 1000 - 300 = 700. An anchor at 900 wants 1800,
        // is cut to 1400 and stays there.
        int pos = std::min(want, maxPos);
        // The anchor goes to the middle of the view, unless the picture already ends there.
        if (hasAnchor && !clamped) pos -= view / 2;
        return std::clamp(pos, 0, maxPos);
    };
    r.scroll = PointI{axis(fx, newTotal.cx, client.cx), axis(fy, newTotal.cy, client.cy)};
    return r;
}

float ZoomStepIn(float zoom) {
    return std::min(zoom * 2.0f, kViewMaxZoom);
}

float ZoomStepOut(float zoom) {
    return std::max(zoom * 0.5f, kViewMinZoom);
}

RectI PrintTargetRect(int imageW, int imageH, int imageDpiX, int imageDpiY, int printerDpiX, int printerDpiY,
                      SizeI page) {
    constexpr int kMargin = 100;
    if (imageW <= 0 || imageH <= 0 || printerDpiX <= 0 || printerDpiY <= 0) return RectI{};
    const std::int64_t dx = imageDpiX >= 1 ? imageDpiX : 72;
    const std::int64_t dy = imageDpiY >= 1 ? imageDpiY : 72;
    double w = static_cast<double>(printerDpiX) * imageW / static_cast<double>(dx);
    double h = static_cast<double>(printerDpiY) * imageH / static_cast<double>(dy);
    const double roomW = page.cx - 2.0 * kMargin;
    const double roomH = page.cy - 2.0 * kMargin;
    if (roomW < 1 || roomH < 1 || !(w > 0) || !(h > 0)) return RectI{};
    // The 1.0 keeps a small picture from being enlarged. A picture 6000 printer pixels wide on a
    // page 4800 wide has room for 4600, so both sides shrink by 4600 / 6000 unless the height asks
    // for more.
    const double scale = std::min({1.0, roomW / w, roomH / h});
    const int outW = std::max(1, static_cast<int>(w * scale));
    const int outH = std::max(1, static_cast<int>(h * scale));
    return RectI{kMargin, kMargin, kMargin + outW, kMargin + outH};
}
