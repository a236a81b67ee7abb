// The view's geometry: zoomed sizes and centring (checked against where the compositor really puts the
// picture), client-to-picture mapping, scroll positions after a zoom step, and the printed rectangle.
#include "shell/view_geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/plaxon.h"
#include "platform/core/composite_surface.h"
#include "tests/engine/layer_fixture.h"

namespace {

struct CentreCase {
    int view;
    int canvas;
    float zoom;
    int zoomed;
    int offset;
};

// Odd and even view and canvas sizes at every zoom from 1/16 to 16.
const CentreCase kCentreCases[] = {
    {100, 7, 1.0f, 7, 46},     {101, 7, 1.0f, 7, 47},    {100, 7, 16.0f, 112, 0}, {100, 7, 0.0625f, 0, 49},
    {100, 33, 0.0625f, 2, 48}, {100, 33, 0.125f, 4, 47}, {100, 33, 0.25f, 8, 45}, {100, 33, 0.5f, 16, 41},
    {100, 33, 2.0f, 66, 17},   {99, 33, 2.0f, 66, 16},   {100, 33, 4.0f, 132, 0}, {100, 1, 16.0f, 16, 42},
    {64, 4, 16.0f, 64, 0},     {63, 4, 16.0f, 64, 0},    {41, 5, 8.0f, 40, 0},    {43, 5, 8.0f, 40, 1},
    {200, 64, 0.0625f, 4, 98}, {201, 63, 0.5f, 31, 84},
};

TEST(ViewGeometry, ZoomedSizeAndCentringTable) {
    for (const CentreCase& c : kCentreCases) {
        EXPECT_EQ(ZoomedExtent(c.canvas, c.zoom), c.zoomed) << c.view << " " << c.canvas << " " << c.zoom;
        EXPECT_EQ(CentreOffset(c.view, c.canvas, c.zoom), c.offset)
            << c.view << " " << c.canvas << " " << c.zoom;
        const PictureLayout l = LayoutPicture(c.view, c.view + 1, c.canvas, c.canvas, c.zoom, false);
        EXPECT_EQ(l.picture, (RectI{c.offset, CentreOffset(c.view + 1, c.canvas, c.zoom), c.offset + c.zoomed,
                                    CentreOffset(c.view + 1, c.canvas, c.zoom) + c.zoomed}));
        EXPECT_EQ(l.total, (SizeI{c.zoomed, c.zoomed}));
    }
    // Empty canvases and zooms that are not positive lay nothing out.
    EXPECT_EQ(ZoomedExtent(0, 2.0f), 0);
    EXPECT_EQ(ZoomedExtent(10, 0.0f), 0);
    EXPECT_EQ(CentreOffset(100, 10, -1.0f), 0);
    EXPECT_TRUE(LayoutPicture(100, 100, 0, 5, 1.0f, false).picture.IsEmpty());
}

// The mouse mapping's centring is the one the compositor draws with: an opaque canvas drawn by the
// engine into a view-sized surface starts exactly at the layout's corner, for every case of the table.
TEST(ViewGeometry, CompositorDrawsWhereTheLayoutSays) {
    for (const CentreCase& c : kCentreCases) {
        if (c.zoomed < 1) continue;
        LayerTableFixture f(c.canvas, c.canvas + 2);
        Plaxon engine;
        CompositeSurface surface(c.view, c.view + 3);
        ASSERT_TRUE(surface.Valid());
        const RectI viewRect{0, 0, c.view, c.view + 3};
        ASSERT_TRUE(engine.DrawLayers(f.table(), f.head(), f.head(), 0, 0, -1, &surface, 0, 0, 0, -1, 0,
                                      viewRect, c.zoom, c.zoom, 0, 1, 0, f.head(), 1, nullptr));
        const PictureLayout l = LayoutPicture(c.view, c.view + 3, c.canvas, c.canvas + 2, c.zoom, false);
        RectI drawn{c.view, c.view + 3, 0, 0};
        for (int y = 0; y < surface.Height(); ++y)
            for (int x = 0; x < surface.Width(); ++x)
                if (surface.Pixel(x, y) != 0) {
                    drawn.left = std::min(drawn.left, x);
                    drawn.top = std::min(drawn.top, y);
                    drawn.right = std::max(drawn.right, x + 1);
                    drawn.bottom = std::max(drawn.bottom, y + 1);
                }
        EXPECT_EQ(drawn, l.picture.Intersected(viewRect)) << c.view << " " << c.canvas << " " << c.zoom;
    }
}

TEST(ViewGeometry, FitToViewStretchesWithoutScrolling) {
    const PictureLayout l = LayoutPicture(300, 200, 30, 40, 4.0f, true);
    EXPECT_EQ(l.picture, (RectI{0, 0, 300, 200}));
    EXPECT_EQ(l.total, (SizeI{0, 0}));
    EXPECT_FLOAT_EQ(l.zoomX, 10.0f);
    EXPECT_FLOAT_EQ(l.zoomY, 5.0f);
}

TEST(ViewGeometry, ClientPointsMapIntoTheZoomedPictureAndBack) {
    struct Case {
        int viewW, viewH, canvasW, canvasH;
        float zoom;
        PointI scroll, client, zoomed;
        bool clamped;
    };
    const Case cases[] = {
        // Centred picture (7 x 5 at zoom 2 in 100 x 51: offsets 43 and 20).
        {100, 51, 7, 5, 2.0f, {0, 0}, {43, 20}, {0, 0}, false},
        {100, 51, 7, 5, 2.0f, {0, 0}, {56, 29}, {13, 9}, false},
        {100, 51, 7, 5, 2.0f, {0, 0}, {0, 0}, {0, 0}, true},
        {100, 51, 7, 5, 2.0f, {0, 0}, {99, 50}, {13, 9}, true},
        {100, 51, 7, 5, 2.0f, {0, 0}, {50, 60}, {7, 9}, true},
        // Larger than the view and scrolled: the scroll position adds, the visible part clamps.
        {100, 80, 33, 21, 16.0f, {200, 40}, {0, 0}, {200, 40}, false},
        {100, 80, 33, 21, 16.0f, {200, 40}, {99, 79}, {299, 119}, false},
        {100, 80, 33, 21, 16.0f, {200, 40}, {150, -5}, {299, 40}, true},
        // Narrower than the view but taller: centred across, scrolled down.
        {301, 50, 9, 9, 16.0f, {0, 30}, {78, 0}, {0, 30}, false},
        {301, 50, 9, 9, 16.0f, {0, 30}, {77, 10}, {0, 40}, true},
        // At 1/16 a 33 x 33 canvas is a 2 x 2 picture at (48, 48) of a 100 x 100 view.
        {100, 100, 33, 33, 0.0625f, {0, 0}, {49, 49}, {1, 1}, false},
        {100, 100, 33, 33, 0.0625f, {0, 0}, {51, 48}, {1, 0}, true},
    };
    for (const Case& c : cases) {
        const PictureLayout l = LayoutPicture(c.viewW, c.viewH, c.canvasW, c.canvasH, c.zoom, false);
        const SizeI client{c.viewW, c.viewH};
        const ZoomedPoint z = ClientToZoomed(c.client, l, c.scroll, client);
        EXPECT_EQ(z.point, c.zoomed) << c.client.x << "," << c.client.y << " zoom " << c.zoom;
        EXPECT_EQ(z.clamped, c.clamped) << c.client.x << "," << c.client.y << " zoom " << c.zoom;
        if (!c.clamped) {
            EXPECT_EQ(ZoomedToClient(z.point, l, c.scroll), c.client);
        }
    }
}

TEST(ViewGeometry, VisibleRectAndScrollRanges) {
    const PictureLayout l = LayoutPicture(100, 80, 33, 21, 16.0f, false);  // 528 x 336
    EXPECT_EQ(ScrollMaximum(l.total.cx, 100), 428);
    EXPECT_EQ(ScrollMaximum(l.total.cy, 80), 256);
    EXPECT_EQ(ScrollMaximum(50, 100), 0);
    EXPECT_EQ(ClampScroll(500, l.total.cx, 100), 428);
    EXPECT_EQ(ClampScroll(-3, l.total.cx, 100), 0);
    EXPECT_EQ(VisiblePictureRect(l, {428, 256}, {100, 80}), (RectI{0, 0, 100, 80}));
    const PictureLayout small = LayoutPicture(100, 80, 10, 10, 1.0f, false);
    EXPECT_EQ(VisiblePictureRect(small, {0, 0}, {100, 80}), (RectI{45, 35, 55, 45}));
    // A 1 x 1 canvas at zoom 16 is a 16 x 16 picture centred in the view.
    const PictureLayout one = LayoutPicture(100, 81, 1, 1, 16.0f, false);
    EXPECT_EQ(one.total, (SizeI{16, 16}));
    EXPECT_EQ(one.picture, (RectI{42, 32, 58, 48}));
}

TEST(ViewGeometry, ScrollAfterZoomKeepsPlaceOrCentresTheAnchor) {
    struct Case {
        SizeI oldTotal;
        PointI oldScroll, anchor;
        SizeI newTotal, client;
        PointI scroll;
        bool apply;
    };
    const Case cases[] = {
        // No anchor: the same relative position.
        {{200, 100}, {50, 25}, {-1, -1}, {400, 200}, {100, 100}, {100, 50}, true},
        // Zooming out clamps to the smaller range.
        {{400, 200}, {300, 100}, {-1, -1}, {200, 100}, {100, 100}, {100, 0}, true},
        // The anchor goes to the middle.
        {{200, 100}, {0, 0}, {100, 50}, {400, 200}, {100, 100}, {150, 50}, true},
        // Near the far edge the picture's end stays in view instead.
        {{200, 100}, {0, 0}, {190, 10}, {400, 200}, {100, 100}, {300, 0}, true},
        // An odd client: half of 101 is 50; down the range ends at 99.
        {{200, 100}, {0, 0}, {100, 50}, {400, 200}, {101, 101}, {150, 99}, true},
        // Nothing was laid out before: the positions are not touched.
        {{0, 0}, {7, 7}, {-1, -1}, {400, 200}, {100, 100}, {7, 7}, false},
    };
    for (const Case& c : cases) {
        const ZoomScroll z = ScrollAfterZoom(c.oldTotal, c.oldScroll, c.anchor, c.newTotal, c.client);
        EXPECT_EQ(z.apply, c.apply);
        EXPECT_EQ(z.scroll, c.scroll) << c.anchor.x << "," << c.anchor.y;
    }
}

TEST(ViewGeometry, ZoomStepsStayBetweenOneSixteenthAndSixteen) {
    EXPECT_FLOAT_EQ(ZoomStepIn(1.0f), 2.0f);
    EXPECT_FLOAT_EQ(ZoomStepIn(16.0f), 16.0f);
    EXPECT_FLOAT_EQ(ZoomStepOut(1.0f), 0.5f);
    EXPECT_FLOAT_EQ(ZoomStepOut(0.0625f), 0.0625f);
    float z = 1.0f;
    for (int i = 0; i < 10; ++i) z = ZoomStepIn(z);
    EXPECT_FLOAT_EQ(z, kViewMaxZoom);
    for (int i = 0; i < 20; ++i) z = ZoomStepOut(z);
    EXPECT_FLOAT_EQ(z, kViewMinZoom);
}

TEST(ViewGeometry, PrintedRectangle) {
    struct Case {
        int w, h, dpiX, dpiY, printerDpi;
        SizeI page;
        RectI rect;
    };
    const Case cases[] = {
        // 300 x 200 at 72 dpi on a 600 dpi page: 2500 x 1666 printer pixels, 100 in from the corner.
        {300, 200, 72, 72, 600, {5000, 7000}, {100, 100, 2600, 1766}},
        // No resolution counts as 72 dots per inch (no division by zero).
        {300, 200, 0, -5, 600, {5000, 7000}, {100, 100, 2600, 1766}},
        {300, 200, 300, 150, 300, {5000, 7000}, {100, 100, 400, 500}},
        // Too big for the page: scaled down to fit, proportions kept.
        {3000, 2000, 72, 72, 600, {5000, 7000}, {100, 100, 4900, 3300}},
        // A tiny picture still prints as at least one pixel.
        {1, 1, 300, 300, 72, {600, 800}, {100, 100, 101, 101}},
        // A page with no room left.
        {10, 10, 72, 72, 300, {150, 150}, {}},
        {0, 10, 72, 72, 300, {5000, 5000}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintTargetRect(c.w, c.h, c.dpiX, c.dpiY, c.printerDpi, c.printerDpi, c.page), c.rect)
            << c.w << "x" << c.h << " at " << c.dpiX;
}

}  // namespace
