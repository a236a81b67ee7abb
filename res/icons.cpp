/*
 * Draws the program's icons with QPainter instead of loading pictures, and hands them out by
 * resource id. Table ties an id to a glyph, its pressed state and a few drawing options;
 * LoadIconResource looks the id up, lets DrawGlyph paint it once and keeps the image for later
 * calls. The drawings are laid out on a grid of 20 by 20 units with y growing downwards. Both the
 * table and the image cache are built on demand and live until the program ends.
 */
#include "res/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace {

// The subjects that can be drawn. Several ids may share one, and the numeric values are not used,
// so the order is free. A new entry needs a case in DrawGlyph and a row in Table; without the case
// its icon stays blank.
enum class Glyph {
    New,
    Open,
    Save,
    Acquire,
    Undo,
    Redo,
    RectSelect,
    PolySelect,
    FreeSelect,
    Wand,
    Deselect,
    Move,
    CopyNew,
    Rotate,
    FreeTransform,
    PhotoFrame,
    Stretch,
    Movie,
    Line,
    Brush,
    Fill,
    Gradient,
    Drop,
    Eraser,
    Text,
    ZoomIn,
    ZoomOut,
    Zoom11,
    Web,
    Swap,
    Picker,
    BrushSize,
    PathSettings,
    Brightness,
    ColourAdjust,
    ImageSize,
    TransformSize,
    CanvasSize,
    FilterSettings,
    QuickEdit,
    LayerPanel,
    Flatten,
    LayerEffect,
    Preferences,
    PathMake,
    PathMoveAnchor,
    PathAddAnchor,
    PathRemoveAnchor,
    PathClose,
    LayerAdd,
    LayerDelete,
    MergeUp,
    MergeDown,
    Duplicate,
    Rasterize,
    Visible,
    Hidden,
    FrameStyle,  // size: the style 0..3
    AlignLeft,
    AlignCentre,
    AlignRight,
    RotateCw,
    RotateCcw,
    AutoColour,
    Levels,
    Grey,
    Calendar,
    SaveAs,
};

// What one id draws. The two option fields are read by a few glyphs only, and their meaning
// depends on the glyph.
struct IconEntry {
    Glyph glyph;
    bool pressed;
    int size = 0;  // brush-size icons: the dot's diameter; the soft tip draws a ring
    // Stretch reads this too: it picks a pink fill in place of the green one.
    bool soft = false;
};

// Built on the first call and constant afterwards, so the reference stays valid. The map keeps the
// ids sorted, which is where the order of IconResourceIds comes from.
const std::map<int, IconEntry>& Table() {
    static const std::map<int, IconEntry> table = [] {
        std::map<int, IconEntry> t;
        // Enters a glyph under its normal id and, unless the second id is 0, under its pressed id.
        // Assignment through the index means a later row with the same id replaces the earlier
        // one.
        const auto pair = [&](Glyph g, int normal, int pressed) {
            t[normal] = {g, false};
            if (pressed) t[pressed] = {g, true};
        };
        pair(Glyph::New, 3307, 0);
        pair(Glyph::Open, 2536, 0);
        pair(Glyph::Save, 2535, 0);
        pair(Glyph::Acquire, 2540, 0);
        pair(Glyph::Undo, 2542, 0);
        pair(Glyph::Redo, 2541, 0);
        pair(Glyph::RectSelect, 2543, 4122);
        pair(Glyph::PolySelect, 2567, 4132);
        pair(Glyph::FreeSelect, 2544, 4133);
        pair(Glyph::Wand, 2545, 4131);
        pair(Glyph::Deselect, 3312, 0);
        pair(Glyph::Move, 2546, 3439);
        pair(Glyph::CopyNew, 2586, 0);
        pair(Glyph::Rotate, 2573, 3407);
        pair(Glyph::FreeTransform, 3389, 4137);
        pair(Glyph::PhotoFrame, 3433, 3428);
        pair(Glyph::Stretch, 3481, 3492);
        pair(Glyph::Movie, 4120, 0);
        pair(Glyph::Line, 2562, 4128);
        pair(Glyph::Brush, 2558, 2559);
        pair(Glyph::Fill, 2556, 4123);
        pair(Glyph::Gradient, 2555, 0);
        pair(Glyph::Drop, 2554, 4124);
        pair(Glyph::Eraser, 2551, 4125);
        pair(Glyph::Text, 2550, 3425);
        pair(Glyph::ZoomIn, 2564, 4126);
        pair(Glyph::ZoomOut, 2565, 0);
        pair(Glyph::Zoom11, 2566, 0);
        pair(Glyph::Web, 2570, 0);
        pair(Glyph::Swap, 4154, 0);
        pair(Glyph::Picker, 2547, 4130);
        pair(Glyph::PathSettings, 4151, 0);
        pair(Glyph::Brightness, 2715, 0);
        pair(Glyph::ColourAdjust, 2615, 0);
        pair(Glyph::ImageSize, 2518, 0);
        pair(Glyph::TransformSize, 4601, 0);
        pair(Glyph::CanvasSize, 3468, 0);
        pair(Glyph::FilterSettings, 2114, 0);
        pair(Glyph::QuickEdit, 2519, 0);
        pair(Glyph::LayerPanel, 2569, 0);
        pair(Glyph::Flatten, 2581, 0);
        pair(Glyph::LayerEffect, 2580, 0);
        pair(Glyph::Preferences, 2524, 0);
        // The path strip's tools, normal and pressed, and the stretch/squeeze strip's third button.
        pair(Glyph::PathMake, 4142, 4140);
        pair(Glyph::PathMoveAnchor, 4141, 4146);
        pair(Glyph::PathAddAnchor, 4143, 4147);
        pair(Glyph::PathRemoveAnchor, 4144, 4148);
        pair(Glyph::PathClose, 4139, 4145);
        // Set by hand because pair cannot set the soft flag, which gives this button its different
        // colour.
        t[4149] = {Glyph::Stretch, false, 0, true};
        // Brush sizes: hard tips 1..8 and soft tips 1..8.
        const std::array<int, 8> hard = {2207, 2206, 2205, 2204, 2203, 2202, 2201, 2208};
        const std::array<int, 8> soft = {1077, 1075, 1074, 1073, 1071, 1070, 1076, 3358};
        for (int i = 0; i < 8; ++i) {
            t[hard[static_cast<std::size_t>(i)]] = {Glyph::BrushSize, false, i + 1, false};
            t[soft[static_cast<std::size_t>(i)]] = {Glyph::BrushSize, false, i + 1, true};
        }
        // Glyphs already listed above may appear again under another id; each id gets its own
        // entry and its own cached image.
        pair(Glyph::Undo, IDI_EDIT_UNDO, 0);
        pair(Glyph::Redo, IDI_EDIT_REDO, 0);
        pair(Glyph::LayerAdd, IDI_LAYER_ADD, 0);
        pair(Glyph::LayerDelete, IDI_LAYER_DELETE, 0);
        pair(Glyph::MergeUp, IDI_LAYER_MERGE_UP, 0);
        pair(Glyph::MergeDown, IDI_LAYER_MERGE_DOWN, 0);
        pair(Glyph::Duplicate, IDI_WINDOW_DUPLICATE, 0);
        pair(Glyph::Rasterize, IDI_LAYER_RASTERIZE, 0);
        pair(Glyph::Visible, IDI_LAYER_VISIBLE, 0);
        pair(Glyph::Hidden, IDI_LAYER_HIDDEN, 0);
        // Needs the four frame-style ids to be consecutive, since they are counted up from the
        // first; k becomes the style number that DrawGlyph reads.
        for (int k = 0; k < 4; ++k) t[IDI_FRAME_STYLE1 + k] = {Glyph::FrameStyle, false, k, false};
        // The text dialog's alignment buttons: chosen (pressed) and not chosen.
        pair(Glyph::AlignLeft, 4159, 4155);
        pair(Glyph::AlignCentre, 4160, 4156);
        pair(Glyph::AlignRight, 4158, 4157);
        // The quick-edit panel's buttons the tool bar has no icon for.
        pair(Glyph::Open, 3438, 0);
        pair(Glyph::ImageSize, 3403, 0);
        pair(Glyph::CopyNew, 3423, 0);
        pair(Glyph::RotateCcw, 3417, 0);
        pair(Glyph::RotateCw, 3414, 0);
        pair(Glyph::AutoColour, 3383, 0);
        pair(Glyph::Brightness, 3386, 0);
        pair(Glyph::Levels, 3393, 0);
        pair(Glyph::Grey, 3388, 0);
        pair(Glyph::Calendar, 3426, 0);
        pair(Glyph::SaveAs, 2577, 0);
        return t;
    }();
    return table;
}

// The shared palette. Ink draws most outlines; green and red tell adding from removing in the
// layer and anchor icons.
const QColor kInk(40, 40, 48);
const QColor kBlue(40, 90, 200);
const QColor kRed(200, 50, 40);
const QColor kGreen(40, 150, 60);
const QColor kYellow(235, 190, 40);
// The tile behind a pressed icon.
const QColor kPressedTile(255, 236, 160);

// Sets pen and brush for a dashed outline. Dash lengths count in pen widths, so 2 on and 2 off at
// width 1.2 make dashes and gaps of 2.4 units. The brush is cleared so that a fill set earlier
// does not leak into the shape.
void Dashed(QPainter& p, const QColor& c) {
    QPen pen(c, 1.2, Qt::DashLine);
    pen.setDashPattern({2, 2});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

// Sets pen and brush together. Leaving out the fill clears the brush, so a call without it also
// ends the fill of the previous shape. Round caps and joins keep short strokes and arrow heads
// from looking cut off.
void Solid(QPainter& p, const QColor& c, double w = 1.4, const QBrush& fill = Qt::NoBrush) {
    p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
}

// Draws with the pen that is already set, so the caller chooses the colour first. The head is two
// strokes ending 4 units back along the shaft and 3 to either side: from (10, 2) to (10, 8) they
// end at (7, 4) and (13, 4).
void Arrow(QPainter& p, QPointF from, QPointF to) {
    p.drawLine(from, to);
    const QPointF d = to - from;
    // The lower bound of 1 avoids a division by zero when both points are the same.
    const double len = std::max(1.0, std::hypot(d.x(), d.y()));
    const QPointF u = d / len, n(-u.y(), u.x());
    p.drawLine(to, to - u * 4 + n * 3);
    p.drawLine(to, to - u * 4 - n * 3);
}

// The horizontal stroke is common to both signs; a positive sign adds the vertical one and makes
// it a plus, otherwise it reads as a minus.
void Magnifier(QPainter& p, int sign) {
    Solid(p, kInk, 1.8, QColor(220, 235, 255));
    p.drawEllipse(QRectF(3, 3, 10, 10));
    p.drawLine(QPointF(12, 12), QPointF(17, 17));
    Solid(p, kInk, 1.4);
    p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
    if (sign > 0) p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
}

// A stack of sheets, 3 units apart. It is painted from the lowest sheet up so that the nearer ones
// cover those behind; the top one, index 0, is blue. With a count of 3 the upper corners lie at y
// 10, 7 and 4, painted in that order.
void Layers(QPainter& p, int count) {
    for (int i = count - 1; i >= 0; --i) {
        Solid(p, kInk, 1.0, i == 0 ? QColor(180, 210, 250) : QColor(230, 230, 230));
        p.drawPolygon(QPolygonF({QPointF(10, 4 + 3 * i), QPointF(17, 8 + 3 * i), QPointF(10, 12 + 3 * i),
                                 QPointF(3, 8 + 3 * i)}));
    }
}

// The curve shared by the path icons, from (2, 16) to (18, 4). Halfway it passes about (9.6, 10),
// which is why the anchors of the other icons are put at (10, 10); moving a control point means
// moving them as well.
void PathCurve(QPainter& p) {
    QPainterPath path(QPointF(2, 16));
    path.cubicTo(QPointF(6, 2), QPointF(13, 18), QPointF(18, 4));
    Solid(p, kInk, 1.2);
    p.drawPath(path);
}

// A square of 4 units centred on the point. It leaves its own pen and fill behind, so a caller
// that goes on drawing sets them again.
void Anchor(QPainter& p, QPointF at, const QColor& c) {
    Solid(p, kInk, 1.0, c);
    p.drawRect(QRectF(at.x() - 2, at.y() - 2, 4, 4));
}

// Paints one glyph in grid units on whatever transform the painter has, which is how the pressed
// form gets smaller without a second drawing. A case sets the pen and brush it needs before its
// first shape and relies on nothing from outside. Shapes painted later cover earlier ones, so the
// order inside a case matters. There is no default case.
void DrawGlyph(QPainter& p, const IconEntry& e) {
    switch (e.glyph) {
        case Glyph::New:
            Solid(p, kInk, 1.0, Qt::white);
            p.drawPolygon(
                QPolygonF({QPointF(4, 2), QPointF(12, 2), QPointF(16, 6), QPointF(16, 18), QPointF(4, 18)}));
            p.drawLine(QPointF(12, 2), QPointF(12, 6));
            p.drawLine(QPointF(12, 6), QPointF(16, 6));
            break;
        case Glyph::Open:
            Solid(p, kInk, 1.0, kYellow);
            p.drawPolygon(QPolygonF({QPointF(2, 5), QPointF(7, 5), QPointF(9, 7), QPointF(17, 7),
                                     QPointF(17, 16), QPointF(2, 16)}));
            break;
        case Glyph::Save:
            Solid(p, kInk, 1.0, kBlue);
            p.drawRect(QRectF(3, 3, 14, 14));
            // Only the fill changes; the ink outline set before stays in use for the label and the
            // shutter.
            p.setBrush(Qt::white);
            p.drawRect(QRectF(6, 3, 8, 5));
            p.drawRect(QRectF(5, 11, 10, 6));
            break;
        case Glyph::Acquire:
            Solid(p, kInk, 1.0, QColor(200, 200, 210));
            p.drawRect(QRectF(2, 9, 16, 7));
            p.setBrush(QColor(120, 200, 255));
            p.drawRect(QRectF(4, 11, 12, 2));
            Solid(p, kGreen, 1.6);
            Arrow(p, QPointF(10, 2), QPointF(10, 8));
            break;
        case Glyph::Undo:
        case Glyph::Redo: {
            // One drawing for both: redo is undo mirrored about x = 10, so 15 becomes 5 and 17
            // becomes 3. A change to one side has to be mirrored in the other.
            const bool undo = e.glyph == Glyph::Undo;
            Solid(p, undo ? kBlue : kGreen, 1.8);
            QPainterPath arc;
            arc.moveTo(undo ? QPointF(15, 15) : QPointF(5, 15));
            arc.cubicTo(undo ? QPointF(17, 6) : QPointF(3, 6), undo ? QPointF(9, 4) : QPointF(11, 4),
                        undo ? QPointF(5, 8) : QPointF(15, 8));
            p.drawPath(arc);
            Arrow(p, undo ? QPointF(8, 6.5) : QPointF(12, 6.5), undo ? QPointF(4, 9) : QPointF(16, 9));
            break;
        }
        case Glyph::RectSelect:
            Dashed(p, kInk);
            p.drawRect(QRectF(3, 4, 14, 12));
            break;
        case Glyph::PolySelect:
            Dashed(p, kInk);
            p.drawPolygon(
                QPolygonF({QPointF(3, 15), QPointF(6, 4), QPointF(15, 3), QPointF(17, 12), QPointF(10, 17)}));
            break;
        case Glyph::FreeSelect: {
            Dashed(p, kInk);
            QPainterPath lasso;
            lasso.addEllipse(QRectF(3, 3, 14, 10));
            p.drawPath(lasso);
            Solid(p, kInk, 1.2);
            p.drawLine(QPointF(6, 12), QPointF(5, 18));
            break;
        }
        case Glyph::Wand:
            Solid(p, kInk, 2.0);
            p.drawLine(QPointF(4, 17), QPointF(13, 8));
            Solid(p, kYellow, 1.4);
            p.drawLine(QPointF(15, 2), QPointF(15, 8));
            p.drawLine(QPointF(12, 5), QPointF(18, 5));
            break;
        case Glyph::Deselect:
            Dashed(p, kInk);
            p.drawRect(QRectF(3, 4, 14, 12));
            Solid(p, kRed, 1.8);
            p.drawLine(QPointF(6, 7), QPointF(14, 13));
            p.drawLine(QPointF(14, 7), QPointF(6, 13));
            break;
        case Glyph::Move:
            Solid(p, kInk, 1.4);
            Arrow(p, QPointF(10, 10), QPointF(10, 2));
            Arrow(p, QPointF(10, 10), QPointF(10, 18));
            Arrow(p, QPointF(10, 10), QPointF(2, 10));
            Arrow(p, QPointF(10, 10), QPointF(18, 10));
            break;
        case Glyph::CopyNew:
            Solid(p, kInk, 1.0, QColor(230, 230, 230));
            p.drawRect(QRectF(2, 2, 10, 12));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(8, 6, 10, 12));
            break;
        case Glyph::Rotate:
            Solid(p, kBlue, 1.8);
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock,
            // hence the factor 16. The arc runs from 30 to 310 degrees, and the arrow ends near
            // its start, about (16.1, 6.5).
            p.drawArc(QRectF(3, 3, 14, 14), 30 * 16, 280 * 16);
            Arrow(p, QPointF(13, 3), QPointF(16.5, 6.5));
            break;
        case Glyph::FreeTransform:
            Solid(p, kInk, 1.0);
            p.drawPolygon(QPolygonF({QPointF(3, 5), QPointF(16, 3), QPointF(17, 16), QPointF(5, 17)}));
            // The same four corners as the outline above, so the handles sit on it; they come
            // second to lie over the lines.
            for (QPointF c : {QPointF(3, 5), QPointF(16, 3), QPointF(17, 16), QPointF(5, 17)})
                Anchor(p, c, kBlue);
            break;
        case Glyph::PhotoFrame:
            Solid(p, QColor(120, 70, 30), 1.0, QColor(190, 130, 70));
            p.drawRect(QRectF(2, 2, 16, 16));
            p.setBrush(QColor(140, 200, 240));
            p.drawRect(QRectF(5, 5, 10, 10));
            break;
        case Glyph::FrameStyle: {
            // A picture in a frame drawn as that style's border: plain, double, dotted or rounded.
            const QColor wood(120, 70, 30);
            if (e.size == 3) {
                Solid(p, wood, 2.0);
                p.drawRoundedRect(QRectF(2, 2, 16, 16), 4, 4);
            } else if (e.size == 2) {
                Dashed(p, wood);
                p.drawRect(QRectF(2, 2, 16, 16));
            } else {
                Solid(p, wood, e.size == 1 ? 1.0 : 2.0);
                p.drawRect(QRectF(2, 2, 16, 16));
                if (e.size == 1) p.drawRect(QRectF(4, 4, 12, 12));
            }
            // The picture goes in last, the same for each style, without an outline so that the
            // frame's pen does not draw around it.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(140, 200, 240));
            p.drawRect(QRectF(6, 6, 8, 8));
            break;
        }
        case Glyph::Stretch:
            Solid(p, kInk, 1.2, e.soft ? QColor(250, 200, 200) : QColor(200, 230, 200));
            p.drawEllipse(QRectF(3, 5, 14, 10));
            Solid(p, kInk, 1.2);
            Arrow(p, QPointF(8, 10), QPointF(2, 10));
            Arrow(p, QPointF(12, 10), QPointF(18, 10));
            break;
        case Glyph::Movie:
            Solid(p, kInk, 1.0, QColor(60, 60, 60));
            p.drawRect(QRectF(2, 4, 16, 12));
            p.setBrush(Qt::white);
            // Film holes at x 4, 8, 12 and 16, in a row along the top and another along the
            // bottom.
            for (int x = 4; x < 18; x += 4) {
                p.drawRect(QRectF(x, 5, 2, 2));
                p.drawRect(QRectF(x, 13, 2, 2));
            }
            break;
        case Glyph::Line:
            Solid(p, kInk, 2.0);
            p.drawLine(QPointF(3, 17), QPointF(17, 3));
            break;
        case Glyph::Brush:
            Solid(p, QColor(150, 100, 50), 2.2);
            p.drawLine(QPointF(16, 2), QPointF(9, 11));
            Solid(p, kInk, 1.0, kBlue);
            p.drawEllipse(QRectF(3, 11, 7, 7));
            break;
        case Glyph::Fill:
            Solid(p, kInk, 1.0, QColor(220, 220, 220));
            p.drawPolygon(QPolygonF({QPointF(3, 9), QPointF(9, 3), QPointF(15, 9), QPointF(9, 15)}));
            Solid(p, kBlue, 1.0, kBlue);
            p.drawEllipse(QRectF(14, 12, 4, 6));
            break;
        case Glyph::Gradient: {
            // The gradient runs between the left and right edges of the rectangle below, so the
            // full range from black to white is visible.
            QLinearGradient g(2, 0, 18, 0);
            g.setColorAt(0, Qt::black);
            g.setColorAt(1, Qt::white);
            Solid(p, kInk, 1.0, g);
            p.drawRect(QRectF(2, 4, 16, 12));
            break;
        }
        case Glyph::Drop: {
            // Two curves that mirror each other: down the right side from the tip to the bottom,
            // then back up the left side to the tip.
            QPainterPath drop(QPointF(10, 2));
            drop.cubicTo(QPointF(16, 10), QPointF(16, 17), QPointF(10, 17));
            drop.cubicTo(QPointF(4, 17), QPointF(4, 10), QPointF(10, 2));
            Solid(p, kBlue, 1.0, QColor(120, 180, 250));
            p.drawPath(drop);
            break;
        }
        case Glyph::Eraser:
            Solid(p, kInk, 1.0, QColor(250, 170, 190));
            p.drawPolygon(QPolygonF(
                {QPointF(2, 13), QPointF(10, 5), QPointF(17, 11), QPointF(10, 17), QPointF(6, 17)}));
            break;
        case Glyph::Text: {
            QFont f;
            // A size in pixels keeps the letter in proportion to the icon; a size in points would
            // change with the screen's resolution.
            f.setPixelSize(16);
            f.setBold(true);
            p.setFont(f);
            p.setPen(kInk);
            p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("T"));
            break;
        }
        case Glyph::ZoomIn:
            Magnifier(p, 1);
            break;
        case Glyph::ZoomOut:
            Magnifier(p, -1);
            break;
        case Glyph::Zoom11: {
            QFont f;
            // Smaller than the single letter of the text icon, to fit three characters into the
            // same square.
            f.setPixelSize(10);
            f.setBold(true);
            p.setFont(f);
            p.setPen(kInk);
            p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("1:1"));
            break;
        }
        case Glyph::Web:
            Solid(p, kBlue, 1.2, QColor(200, 230, 255));
            p.drawEllipse(QRectF(2, 2, 16, 16));
            p.drawEllipse(QRectF(6, 2, 8, 16));
            p.drawLine(QPointF(2, 10), QPointF(18, 10));
            break;
        case Glyph::Swap:
            Solid(p, kInk, 1.2);
            Arrow(p, QPointF(3, 6), QPointF(16, 6));
            Arrow(p, QPointF(16, 14), QPointF(3, 14));
            break;
        case Glyph::Picker:
            Solid(p, kInk, 2.0);
            p.drawLine(QPointF(3, 17), QPointF(12, 8));
            Solid(p, kInk, 1.0, kInk);
            p.drawEllipse(QRectF(12, 3, 5, 5));
            break;
        case Glyph::BrushSize: {
            // The diameter is twice the size: size 1 is a dot of 2 units from 9 to 11, and size 8
            // is one of 16 units from 2 to 18.
            const double d = 2.0 * e.size;
            const QRectF r(10 - d / 2, 10 - d / 2, d, d);
            if (e.soft) {
                // The lower bound keeps the radius above zero; the sizes 1 to 8 in the table do
                // not reach it.
                QRadialGradient g(10, 10, std::max(1.0, d / 2));
                g.setColorAt(0, kInk);
                // Ink with no opacity, not plain transparent, so the edge fades out without
                // shifting in colour.
                g.setColorAt(1, QColor(kInk.red(), kInk.green(), kInk.blue(), 0));
                p.setPen(Qt::NoPen);
                p.setBrush(g);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(kInk);
            }
            p.drawEllipse(r);
            break;
        }
        case Glyph::PathSettings:
            PathCurve(p);
            // The two anchors repeat the end points of PathCurve and have to follow them if they
            // move.
            Anchor(p, QPointF(2, 16), kYellow);
            Anchor(p, QPointF(18, 4), kYellow);
            break;
        case Glyph::Brightness:
            Solid(p, kInk, 1.0, Qt::white);
            p.drawEllipse(QRectF(3, 3, 14, 14));
            p.setBrush(kInk);
            // Starts at twelve o'clock and sweeps 180 degrees anticlockwise, so the left half is
            // dark.
            p.drawPie(QRectF(3, 3, 14, 14), 90 * 16, 180 * 16);
            break;
        case Glyph::ColourAdjust:
            p.setPen(Qt::NoPen);
            // The three discs are partly transparent, so the colours mix where they overlap.
            p.setBrush(QColor(255, 0, 0, 170));
            p.drawEllipse(QRectF(2, 2, 10, 10));
            p.setBrush(QColor(0, 200, 0, 170));
            p.drawEllipse(QRectF(8, 2, 10, 10));
            p.setBrush(QColor(0, 0, 255, 170));
            p.drawEllipse(QRectF(5, 8, 10, 10));
            break;
        case Glyph::ImageSize:
            Solid(p, kInk, 1.0, QColor(200, 230, 200));
            p.drawRect(QRectF(2, 6, 10, 10));
            Solid(p, kRed, 1.4);
            Arrow(p, QPointF(9, 11), QPointF(17, 3));
            break;
        case Glyph::TransformSize:
            Solid(p, kInk, 1.0);
            p.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(12, 4), QPointF(13, 16), QPointF(3, 17)}));
            Solid(p, kRed, 1.4);
            Arrow(p, QPointF(9, 11), QPointF(17, 3));
            break;
        case Glyph::CanvasSize:
            Dashed(p, kInk);
            p.drawRect(QRectF(2, 2, 16, 16));
            Solid(p, kInk, 1.0, QColor(200, 230, 200));
            p.drawRect(QRectF(6, 6, 8, 8));
            break;
        case Glyph::FilterSettings:
            Solid(p, kInk, 1.0, QColor(180, 160, 240));
            p.drawPolygon(QPolygonF({QPointF(2, 3), QPointF(18, 3), QPointF(12, 10), QPointF(12, 17),
                                     QPointF(8, 15), QPointF(8, 10)}));
            break;
        case Glyph::QuickEdit:
            Solid(p, kInk, 1.0, QColor(90, 90, 100));
            p.drawRect(QRectF(2, 6, 16, 11));
            p.drawRect(QRectF(6, 3, 6, 3));
            p.setBrush(QColor(160, 210, 250));
            p.drawEllipse(QRectF(6, 8, 8, 8));
            break;
        case Glyph::LayerPanel:
            Layers(p, 3);
            break;
        case Glyph::Flatten:
            Layers(p, 1);
            Solid(p, kRed, 1.4);
            Arrow(p, QPointF(10, 13), QPointF(10, 19));
            break;
        case Glyph::LayerEffect:
            // The shadow is painted first, 4 units down and to the right; the sheet then covers
            // all but its edge.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(100, 100, 100));
            p.drawRect(QRectF(6, 6, 12, 12));
            Solid(p, kInk, 1.0, QColor(250, 220, 120));
            p.drawRect(QRectF(2, 2, 12, 12));
            break;
        case Glyph::Preferences:
            Solid(p, kInk, 3.0);
            // Four bars through the centre, at 0, 45, 90 and 135 degrees, give the eight teeth of
            // a gear. Save and restore keep the turns from adding up and leave the grid unturned
            // for the discs, which then hide the crossing bars.
            for (int a = 0; a < 180; a += 45) {
                p.save();
                p.translate(10, 10);
                p.rotate(a);
                p.drawLine(QPointF(-8, 0), QPointF(8, 0));
                p.restore();
            }
            Solid(p, kInk, 1.0, QColor(200, 200, 200));
            p.drawEllipse(QRectF(5, 5, 10, 10));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(8, 8, 4, 4));
            break;
        case Glyph::PathMake:
            PathCurve(p);
            Solid(p, kGreen, 1.6);
            p.drawLine(QPointF(14, 14), QPointF(19, 14));
            p.drawLine(QPointF(16.5, 11.5), QPointF(16.5, 16.5));
            break;
        case Glyph::PathMoveAnchor:
            PathCurve(p);
            Anchor(p, QPointF(10, 10), kBlue);
            Solid(p, kInk, 1.0);
            Arrow(p, QPointF(10, 10), QPointF(16, 16));
            break;
        case Glyph::PathAddAnchor:
            PathCurve(p);
            Anchor(p, QPointF(10, 10), kGreen);
            break;
        case Glyph::PathRemoveAnchor:
            PathCurve(p);
            Anchor(p, QPointF(10, 10), kRed);
            break;
        case Glyph::PathClose: {
            Solid(p, kInk, 1.2);
            QPainterPath path(QPointF(3, 15));
            path.cubicTo(QPointF(4, 2), QPointF(16, 2), QPointF(17, 15));
            // Adds the straight edge from (17, 15) back to (3, 15), which makes the path a closed
            // one.
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        case Glyph::LayerAdd:
        case Glyph::LayerDelete:
            Layers(p, 2);
            // Both icons get the horizontal stroke; only adding gets the vertical one through its
            // middle at (15, 16), turning a minus into a plus.
            Solid(p, e.glyph == Glyph::LayerAdd ? kGreen : kRed, 2.0);
            p.drawLine(QPointF(12, 16), QPointF(18, 16));
            if (e.glyph == Glyph::LayerAdd) p.drawLine(QPointF(15, 13), QPointF(15, 19));
            break;
        case Glyph::MergeUp:
        case Glyph::MergeDown:
            Layers(p, 2);
            Solid(p, kBlue, 1.6);
            if (e.glyph == Glyph::MergeUp)
                Arrow(p, QPointF(16, 18), QPointF(16, 10));
            else
                Arrow(p, QPointF(16, 10), QPointF(16, 18));
            break;
        case Glyph::Duplicate:
            Solid(p, kInk, 1.0, QColor(200, 220, 250));
            p.drawRect(QRectF(2, 2, 11, 11));
            p.drawRect(QRectF(7, 7, 11, 11));
            break;
        case Glyph::Rasterize:
            p.setPen(Qt::NoPen);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    // The parity of column plus row alternates the two greys, starting light at
                    // the top left; the 16 squares fill the area from 2 to 18.
                    p.setBrush(((x + y) & 1) ? QColor(60, 60, 60) : QColor(200, 200, 200));
                    p.drawRect(QRectF(2 + 4 * x, 2 + 4 * y, 4, 4));
                }
            break;
        case Glyph::Visible:
        case Glyph::Hidden: {
            // Open is white with a pupil; hidden is greyed and struck through, so the two differ
            // in more than colour.
            const bool open = e.glyph == Glyph::Visible;
            Solid(p, kInk, 1.4, open ? QColor(255, 255, 255) : QColor(210, 210, 210));
            p.drawEllipse(QRectF(1.5, 5.5, 17, 9));
            if (open) {
                p.setBrush(kInk);
                p.drawEllipse(QRectF(7, 7, 6, 6));
            } else {
                p.drawLine(QPointF(3, 15), QPointF(17, 5));
            }
            break;
        }
        case Glyph::AlignLeft:
        case Glyph::AlignCentre:
        case Glyph::AlignRight: {
            Solid(p, kInk, 1.6);
            const double widths[4] = {14, 9, 14, 7};
            for (int i = 0; i < 4; ++i) {
                const double w = widths[i];
                // Lines of text placed between x 3 and 17. The second, 9 units long, runs from 3
                // to 12 when left, 5.5 to 14.5 when centred and 8 to 17 when right.
                const double x = e.glyph == Glyph::AlignLeft    ? 3
                                 : e.glyph == Glyph::AlignRight ? 17 - w
                                                                : 10 - w / 2;
                p.drawLine(QPointF(x, 4 + 4 * i), QPointF(x + w, 4 + 4 * i));
            }
            break;
        }
        case Glyph::RotateCw:
        case Glyph::RotateCcw: {
            const bool cw = e.glyph == Glyph::RotateCw;
            Solid(p, kInk, 1.0, QColor(180, 210, 250));
            p.drawRect(QRectF(6, 8, 8, 9));
            Solid(p, kBlue, 1.6);
            // A negative span runs clockwise. Both calls cover the same arc between 20 and 160
            // degrees, so it is the arrow head alone that shows the direction.
            p.drawArc(QRectF(3, 2, 14, 10), cw ? 160 * 16 : 20 * 16, cw ? -140 * 16 : 140 * 16);
            Arrow(p, cw ? QPointF(14, 3) : QPointF(6, 3), cw ? QPointF(17, 7) : QPointF(3, 7));
            break;
        }
        case Glyph::AutoColour:
            // Opaque discs here, unlike the colour-adjust icon: the later ones simply cover the
            // earlier.
            p.setPen(Qt::NoPen);
            p.setBrush(kRed);
            p.drawEllipse(QRectF(2, 3, 9, 9));
            p.setBrush(kGreen);
            p.drawEllipse(QRectF(9, 3, 9, 9));
            p.setBrush(kBlue);
            p.drawEllipse(QRectF(5.5, 9, 9, 9));
            Solid(p, kYellow, 1.8);
            p.drawLine(QPointF(15, 14), QPointF(19, 18));
            break;
        case Glyph::Levels: {
            p.setPen(Qt::NoPen);
            p.setBrush(kInk);
            const double bars[7] = {3, 6, 11, 15, 12, 7, 4};
            // Bars stand on a common base line at y 18, so the start is 18 minus the height: the
            // tallest, 15, begins at y 3.
            for (int i = 0; i < 7; ++i) p.drawRect(QRectF(2 + 2.3 * i, 18 - bars[i], 2, bars[i]));
            break;
        }
        case Glyph::Grey: {
            QLinearGradient g(2, 0, 18, 0);
            g.setColorAt(0, Qt::black);
            g.setColorAt(1, Qt::white);
            Solid(p, kInk, 1.0, g);
            p.drawRect(QRectF(2.5, 4.5, 15, 11));
            break;
        }
        case Glyph::Calendar:
            Solid(p, kInk, 1.0, QColor(255, 255, 255));
            p.drawRect(QRectF(2.5, 3.5, 15, 14));
            // Without the pen, the red header and the day marks keep their exact size and the
            // page's outline stays visible around them.
            p.setPen(Qt::NoPen);
            p.setBrush(kRed);
            p.drawRect(QRectF(3, 4, 14, 3));
            p.setBrush(kInk);
            // Three rows of four day marks; the last one ends at about (15.9, 16.2), inside the
            // page.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) p.drawRect(QRectF(4 + 3.3 * c, 9 + 2.8 * r, 2, 1.6));
            break;
        case Glyph::SaveAs:
            Solid(p, kInk, 1.2, QColor(120, 150, 220));
            p.drawRect(QRectF(2.5, 2.5, 13, 13));
            p.setBrush(QColor(255, 255, 255));
            p.drawRect(QRectF(5.5, 2.5, 7, 5));
            Solid(p, kRed, 1.8);
            p.drawLine(QPointF(11, 18), QPointF(18, 11));
            break;
    }
}

}  // namespace

// Returns a null pixmap for an id that is not in the table, and does so before touching the cache,
// which therefore never holds more images than the table has rows. The cache has no lock, so calls
// belong on the GUI thread, where pixmaps are used, with the application object already created.
QPixmap LoadIconResource(int id) {
    const auto& table = Table();
    const auto it = table.find(id);
    if (it == table.end()) return {};
    // Images, not pixmaps, are kept: they may outlive the application object.
    static std::map<int, QImage> cache;
    // The cache goes by id, not by glyph; the pixmap is made anew from the stored image on each
    // call.
    if (auto c = cache.find(id); c != cache.end()) return QPixmap::fromImage(c->second);
    QImage img(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    // A new image has undefined pixels, so it must be cleared before anything is drawn over it.
    img.fill(Qt::transparent);
    {
        // The painter lives in a block of its own so that drawing has ended before the image is
        // stored and converted.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        if (it->second.pressed) {
            // A pressed icon sits on a lit, inset tile.
            p.setPen(QColor(150, 120, 40));
            p.setBrush(kPressedTile);
            // The half-unit offset centres the one-pixel outline on the border pixels, which keeps
            // it sharp under antialiasing.
            p.drawRect(QRectF(0.5, 0.5, kIconSize - 1, kIconSize - 1));
            // Set after the tile is drawn, so only the glyph shrinks. Coordinate 0 lands on 1, 10
            // stays at 10 and 20 lands on 19, which keeps the drawing centred and off the tile's
            // edge.
            p.translate(1, 1);
            p.scale(0.9, 0.9);
        }
        DrawGlyph(p, it->second);
    }
    cache.emplace(id, img);
    return QPixmap::fromImage(img);
}

// The ids in ascending order, pressed forms included. The list is collected once from the table
// and kept, so the returned span stays valid.
std::span<const int> IconResourceIds() {
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        for (const auto& [id, e] : Table()) v.push_back(id);
        return v;
    }();
    return ids;
}
