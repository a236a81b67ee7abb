// Where the zoomed picture lies in a document view, and the mappings between the view's client
// coordinates, the scrolled ("logical") coordinates and the zoomed picture. Plain functions of numbers,
// so painting, the backdrop, the mouse tools and printing all use the same rules.
//
// Coordinates: client = pixels of the view's viewport; logical = client + scroll position, the space the
// compositor draws in; zoomed picture = logical - the centring offset (0 .. zoomed size - 1).
#pragma once
#include "platform/core/geometry.h"

constexpr float kViewMinZoom = 0.0625f;
constexpr float kViewMaxZoom = 16.0f;

struct SizeI {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const SizeI&, const SizeI&) = default;
};

// trunc(canvas x zoom) in single precision, as the compositor computes it; 0 for an empty canvas or a
// zoom that is not positive, and never more than 2^30.
int ZoomedExtent(int canvasExtent, float zoom);

// Where the zoomed picture starts along one axis of a view: centred while it is narrower than the view
// (trunc((view - canvas x zoom) / 2), as the compositor centres it), else 0.
int CentreOffset(int viewExtent, int canvasExtent, float zoom);

// The picture in a view of viewW x viewH: its rectangle in logical coordinates and the scroll view's
// total size. With fitToView the picture is stretched over the whole view and nothing scrolls.
struct PictureLayout {
    RectI picture;  // logical; right and bottom exclusive
    SizeI total;    // scroll sizes (0 x 0 with fitToView)
    float zoomX = 1.0f;
    float zoomY = 1.0f;
};
PictureLayout LayoutPicture(int viewW, int viewH, int canvasW, int canvasH, float zoom, bool fitToView);

// The largest scroll position along one axis, and a position kept inside 0 .. that.
int ScrollMaximum(int total, int viewExtent);
int ClampScroll(int position, int total, int viewExtent);

// The part of the picture the client area shows, in client coordinates (exclusive edges); empty when
// none of it shows.
RectI VisiblePictureRect(const PictureLayout& layout, PointI scroll, SizeI client);

// A client point as a point of the zoomed picture. A point outside the visible picture is first moved to
// its nearest visible pixel, and `clamped` says so.
struct ZoomedPoint {
    PointI point;
    bool clamped = false;
};
ZoomedPoint ClientToZoomed(PointI client, const PictureLayout& layout, PointI scroll, SizeI clientSize);
// The client position of a zoomed-picture pixel (the inverse of ClientToZoomed inside the picture).
PointI ZoomedToClient(PointI zoomed, const PictureLayout& layout, PointI scroll);

// The scroll position after a zoom change: the same relative position as before, or with an anchor (a
// point of the old zoomed picture, x < 0 for none) that point brought to the middle of the client area
// where the scroll range allows. oldTotal and oldScroll are the sizes and positions before the change.
// `apply` is false when the old total was empty (the positions are then left as they are).
struct ZoomScroll {
    PointI scroll;
    bool apply = false;
};
ZoomScroll ScrollAfterZoom(SizeI oldTotal, PointI oldScroll, PointI anchor, SizeI newTotal, SizeI client);

// The next zoom step: doubled or halved, kept inside kViewMinZoom .. kViewMaxZoom.
float ZoomStepIn(float zoom);
float ZoomStepOut(float zoom);

// The printed picture's rectangle in printer pixels: 100 pixels in from the page's top-left corner at
// the size the picture's resolution gives it on paper (a resolution below 1 counts as 72 dots per
// inch), scaled down, keeping its proportions, when it would run past the page. Empty when nothing fits.
RectI PrintTargetRect(int imageW, int imageH, int imageDpiX, int imageDpiY, int printerDpiX, int printerDpiY,
                      SizeI page);
