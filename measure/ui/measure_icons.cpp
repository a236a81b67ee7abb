/*
 * Draws the measurement palette's icons with QPainter instead of loading pictures. One table maps
 * a resource id to a shape; LoadMeasureIcon looks the id up, paints the shape on a transparent
 * image and hands it back as a pixmap, and MeasureIconIds lists the keys of the same table, so the
 * two cannot disagree. A new icon needs a shape, a table entry and a case in the drawing switch.
 */
#include "measure/ui/measure_icons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <map>
#include <vector>

#include "res/icons.h"

namespace {

enum class Shape {
    Select,
    Point,
    Line,
    Parallel,
    Rect,
    SegmentDistance,
    Circle,
    Angle,
    Polygon,
    Polyline,
    AddNode,
    RemoveNode,
    EndContinuous,
    Pattern,
    Straighten,
    Calibrate,
    AutoCalibrate,
    Redraw,
    RotateRight,
    RotateLeft,
    Rotate180,
    RotateFree,
    Path,
    ImageSize,
    RectSelect,
    CopyNew,
    CanvasSize,
    Text,
    FocusStack,
    Settings,
    Excel,
};

// Built on the first call and shared afterwards. Being a std::map, it also fixes the ascending
// order in which MeasureIconIds lists the ids.
const std::map<int, Shape>& Table() {
    static const std::map<int, Shape> t = {
        {2610, Shape::Select},        {2596, Shape::Point},         {2609, Shape::Line},
        {2604, Shape::Parallel},      {2598, Shape::Rect},          {2606, Shape::SegmentDistance},
        {2601, Shape::Circle},        {2605, Shape::Angle},         {2599, Shape::Polygon},
        {2600, Shape::Polyline},      {3300, Shape::AddNode},       {3301, Shape::RemoveNode},
        {2721, Shape::EndContinuous}, {3325, Shape::Pattern},       {3322, Shape::Straighten},
        {2611, Shape::Calibrate},     {3171, Shape::AutoCalibrate}, {3317, Shape::Redraw},
        {3414, Shape::RotateRight},   {3417, Shape::RotateLeft},    {3454, Shape::Rotate180},
        {3406, Shape::RotateFree},    {4172, Shape::Path},          {3403, Shape::ImageSize},
        {4171, Shape::RectSelect},    {2617, Shape::CopyNew},       {3456, Shape::CanvasSize},
        {2550, Shape::Text},          {3314, Shape::FocusStack},    {3172, Shape::Settings},
        {2618, Shape::Excel},
    };
    return t;
}

// Fills with the colour of the current pen, so a case that wants a coloured dot sets its pen
// first. The save and restore put the empty brush back for whatever is drawn next.
void Dot(QPainter& p, QPointF c, qreal r = 1.8) {
    p.save();
    p.setBrush(p.pen().color());
    p.drawEllipse(c, r, r);
    p.restore();
}

// Coordinates are laid out for a square of 20 units and nothing here scales them to kIconSize.
// Each case starts from the ink pen and an empty brush; a pen change lasts to the end of that
// case, so the order of the drawing calls decides the colours.
void Draw(QPainter& p, Shape s) {
    const QColor ink(40, 40, 120), red(200, 30, 30), green(30, 140, 60);
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Drawn closed it is the polygon, drawn open the polyline; the node and end icons reuse it
    // under their marks.
    const QPolygonF poly{{3, 15}, {8, 4}, {17, 7}, {15, 16}};
    switch (s) {
        case Shape::Select: {
            QPainterPath a;
            a.moveTo(4, 3), a.lineTo(4, 16), a.lineTo(8, 12), a.lineTo(11, 17), a.lineTo(13, 16),
                a.lineTo(10, 11), a.lineTo(15, 11), a.closeSubpath();
            p.setBrush(Qt::white);
            p.drawPath(a);
            break;
        }
        case Shape::Point:
            p.setPen(QPen(red, 1.4));
            p.drawEllipse(QPointF(10, 10), 4, 4);
            Dot(p, {10, 10});
            break;
        case Shape::Line:
            p.drawLine(QPointF(3, 16), QPointF(17, 4));
            Dot(p, {3, 16});
            Dot(p, {17, 4});
            break;
        case Shape::Parallel:
            p.drawLine(QPointF(2, 12), QPointF(12, 2));
            p.drawLine(QPointF(8, 18), QPointF(18, 8));
            break;
        case Shape::Rect:
            p.drawRect(QRectF(3.5, 5.5, 13, 9));
            break;
        case Shape::SegmentDistance:
            p.drawLine(QPointF(2, 16), QPointF(18, 16));
            // Set after the base line, which therefore stays solid and ink coloured.
            p.setPen(QPen(red, 1.2, Qt::DashLine));
            p.drawLine(QPointF(10, 3), QPointF(10, 16));
            break;
        case Shape::Circle:
            p.drawEllipse(QPointF(10, 10), 7, 7);
            p.drawLine(QPointF(10, 10), QPointF(15, 5));
            break;
        case Shape::Angle:
            p.drawLine(QPointF(3, 16), QPointF(17, 16));
            p.drawLine(QPointF(3, 16), QPointF(14, 4));
            // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock.
            // The rectangle is centred on the corner at (3, 16), and 48 degrees matches the upper
            // arm, which rises 12 over 11, about 47.5 degrees.
            p.drawArc(QRectF(-3, 10, 12, 12), 0, 48 * 16);
            break;
        case Shape::Polygon:
            p.drawPolygon(poly);
            break;
        case Shape::Polyline:
            p.drawPolyline(poly);
            break;
        case Shape::AddNode:
        case Shape::RemoveNode:
            p.drawPolygon(poly);
            p.setPen(QPen(s == Shape::AddNode ? green : red, 2));
            p.drawLine(QPointF(12, 14), QPointF(18, 14));
            // Both icons have the horizontal bar; the upright turns the minus into a plus.
            if (s == Shape::AddNode) p.drawLine(QPointF(15, 11), QPointF(15, 17));
            break;
        case Shape::EndContinuous:
            p.drawPolyline(poly);
            p.setPen(QPen(red, 2));
            p.drawLine(QPointF(4, 4), QPointF(16, 16));
            break;
        case Shape::Pattern:
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) p.drawRect(QRectF(3.5 + 5 * i, 3.5 + 5 * j, 3, 3));
            break;
        case Shape::Straighten:
            p.drawRect(QRectF(5.5, 3.5, 9, 13));
            p.drawLine(QPointF(2, 18), QPointF(18, 18));
            break;
        case Shape::Calibrate:
        case Shape::AutoCalibrate:
            p.drawLine(QPointF(2, 12), QPointF(18, 12));
            // Ticks fall at 2, 6, 10, 14 and 18. The remainder by 8 is 2 for 2, 10 and 18, which
            // get the long tick of 6 units; the other two get 3.
            for (int x = 2; x <= 18; x += 4) p.drawLine(QPointF(x, 12), QPointF(x, x % 8 == 2 ? 6 : 9));
            if (s == Shape::AutoCalibrate) {
                p.setPen(QPen(green, 1.6));
                p.drawText(QRectF(2, 12, 16, 8), Qt::AlignCenter, QStringLiteral("A"));
            }
            break;
        case Shape::Redraw:
            // Runs from 30 to 330 degrees, leaving a 60 degree gap on the right with the dot near
            // its upper end.
            p.drawArc(QRectF(4, 4, 12, 12), 30 * 16, 300 * 16);
            Dot(p, {15, 6});
            break;
        case Shape::RotateRight:
        case Shape::RotateLeft:
        case Shape::Rotate180:
        case Shape::RotateFree: {
            p.drawRect(QRectF(6.5, 6.5, 7, 7));
            const int span = s == Shape::Rotate180 ? 180 : s == Shape::RotateFree ? 300 : 90;
            p.setPen(QPen(green, 1.4));
            // The arc starts at the top. A positive span runs anticlockwise, so only the left turn
            // keeps the sign: a right turn gives -90 * 16 = -1440 and ends at three o'clock.
            p.drawArc(QRectF(2, 2, 16, 16), 90 * 16, (s == Shape::RotateLeft ? span : -span) * 16);
            break;
        }
        case Shape::Path: {
            QPainterPath c;
            c.moveTo(3, 15), c.cubicTo(6, 2, 14, 18, 17, 5);
            p.drawPath(c);
            Dot(p, {3, 15}), Dot(p, {17, 5});
            break;
        }
        case Shape::ImageSize:
            p.drawRect(QRectF(3.5, 7.5, 8, 8));
            p.drawRect(QRectF(3.5, 3.5, 13, 12));
            break;
        case Shape::RectSelect:
            p.setPen(QPen(ink, 1.2, Qt::DashLine));
            p.drawRect(QRectF(3.5, 4.5, 13, 11));
            break;
        case Shape::CopyNew:
            p.drawRect(QRectF(3.5, 3.5, 9, 9));
            p.drawRect(QRectF(7.5, 7.5, 9, 9));
            break;
        case Shape::CanvasSize:
            p.drawRect(QRectF(6.5, 6.5, 7, 7));
            p.setPen(QPen(ink, 1.0, Qt::DotLine));
            p.drawRect(QRectF(2.5, 2.5, 15, 15));
            break;
        case Shape::Text:
            p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("T"));
            break;
        case Shape::FocusStack:
            for (int i = 0; i < 3; ++i) p.drawRect(QRectF(3.5 + 2 * i, 3.5 + 2 * i, 10, 10));
            break;
        case Shape::Settings:
            p.drawEllipse(QPointF(10, 10), 6, 6);
            p.drawEllipse(QPointF(10, 10), 2, 2);
            break;
        case Shape::Excel:
            p.drawRect(QRectF(3.5, 3.5, 13, 13));
            p.drawLine(QPointF(3.5, 8), QPointF(16.5, 8));
            p.drawLine(QPointF(8, 3.5), QPointF(8, 16.5));
            p.setPen(QPen(green, 1.6));
            p.drawLine(QPointF(10, 10), QPointF(15, 15)), p.drawLine(QPointF(15, 10), QPointF(10, 15));
            break;
    }
}

}  // namespace

QPixmap LoadMeasureIcon(int id) {
    const auto it = Table().find(id);
    if (it == Table().end()) return {};
    QImage img(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The painter must be gone before the image is converted, hence the inner block.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        Draw(p, it->second);
    }
    return QPixmap::fromImage(img);
}

std::span<const int> MeasureIconIds() {
    // Static because the returned span only points at the ids; a local vector would leave it
    // dangling.
    static const std::vector<int> ids = [] {
        std::vector<int> v;
        for (const auto& [id, s] : Table()) v.push_back(id);
        return v;
    }();
    return ids;
}
