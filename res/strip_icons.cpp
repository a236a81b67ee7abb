/*
 * Paints the option strips' small icons with QPainter each time one is asked for; no image is
 * loaded and nothing is cached. StripIcon checks the id against Known, then has DrawIcon paint on
 * a transparent pixmap: first a pressed face where one applies, then the glyph on top. The small
 * drawing helpers set their own pen, and their own brush where they fill, so they can follow one
 * another on the same painter. A new id has to be added to both Known and DrawIcon.
 */
#include "res/strip_icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

namespace {

// The coordinates in the drawing code are written for 24 units and do not scale with this value;
// only the pixmap and the pressed face follow it.
constexpr int kSize = 24;
const QColor kInk(40, 40, 40);
const QColor kAnchor(20, 90, 200);
const QColor kPressedFace(150, 180, 225);

// A polyline with square anchors, the guide path's own look.
void DrawPathGlyph(QPainter& p) {
    p.setPen(QPen(kInk, 1.5));
    const QPointF pts[] = {{4, 18}, {10, 7}, {19, 12}};
    p.drawPolyline(pts, 3);
    // The anchors come after the line so that they cover its ends and bend. The point (4, 18)
    // gives a square from (2, 16) to (6, 20).
    p.setPen(Qt::NoPen);
    p.setBrush(kAnchor);
    for (const QPointF& q : pts) p.drawRect(QRectF(q.x() - 2, q.y() - 2, 4, 4));
}

// The arms reach 3 units from c and the pen's default square cap adds 1 more, so c has to stay at
// least 4 units from the icon's edge. With c at (17, 19) the lower arm ends at 23 of 24.
void DrawPlus(QPainter& p, QPointF c, const QColor& colour) {
    p.setPen(QPen(colour, 2));
    p.drawLine(QPointF(c.x() - 3, c.y()), QPointF(c.x() + 3, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 3), QPointF(c.x(), c.y() + 3));
}

void DrawMinus(QPainter& p, QPointF c, const QColor& colour) {
    p.setPen(QPen(colour, 2));
    p.drawLine(QPointF(c.x() - 3, c.y()), QPointF(c.x() + 3, c.y()));
}

// An arrow pointing up-left with its tip at (x, y).
void DrawArrow(QPainter& p, qreal x, qreal y) {
    QPainterPath a;
    a.moveTo(x, y);
    a.lineTo(x, y + 9);
    a.lineTo(x + 2.5, y + 6.5);
    a.lineTo(x + 5, y + 11);
    a.lineTo(x + 6.5, y + 10);
    a.lineTo(x + 4.5, y + 6);
    a.lineTo(x + 8, y + 6);
    a.closeSubpath();
    // The white outline keeps the dark arrow apart from the path glyph it is drawn over.
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(kInk);
    p.drawPath(a);
}

// The colour-range picker: a dropper over a small colour square.
void DrawPicker(QPainter& p, bool add) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(230, 80, 60));
    p.drawRect(QRectF(3, 14, 7, 7));
    p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 15), QPointF(17, 7));
    p.setBrush(kInk);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(18, 6), 3, 3);
    if (add) DrawPlus(p, QPointF(18, 18), QColor(0, 120, 0));
}

void DrawIcon(QPainter& p, int id) {
    switch (id) {
        case IDI_PATH_MAKE_PRESSED:
        case IDI_PATH_MOVE_ANCHOR_PRESSED:
        case IDI_PATH_ADD_ANCHOR_PRESSED:
        case IDI_PATH_REMOVE_ANCHOR_PRESSED:
        case IDI_SIMPIX_STATE1:
        case IDI_SIMPIX_STATE3:
            // Pressed looks sit on a tinted, sunken face.
            p.fillRect(QRect(0, 0, kSize, kSize), kPressedFace);
            p.setPen(QPen(QColor(90, 110, 150), 1));
            // The right and bottom edges run at 23, which keeps their 1-wide stroke inside the
            // pixmap; at 24 half of it would be cut off. No brush is set yet, so the face stays
            // visible.
            p.drawRect(QRect(0, 0, kSize - 1, kSize - 1));
            break;
        default:
            break;
    }
    switch (id) {
        case IDI_PATH_MAKE_AL:
        case IDI_PATH_MAKE_PRESSED:
            DrawPathGlyph(p);
            break;
        case IDI_PATH_MOVE_ANCHOR_AL:
        case IDI_PATH_MOVE_ANCHOR_PRESSED:
            DrawPathGlyph(p);
            DrawArrow(p, 11, 9);
            break;
        case IDI_PATH_ADD_ANCHOR_AL:
        case IDI_PATH_ADD_ANCHOR_PRESSED:
            DrawPathGlyph(p);
            DrawPlus(p, QPointF(17, 19), QColor(0, 120, 0));
            break;
        case IDI_PATH_REMOVE_ANCHOR_AL:
        case IDI_PATH_REMOVE_ANCHOR_PRESSED:
            DrawPathGlyph(p);
            DrawMinus(p, QPointF(17, 19), QColor(190, 0, 0));
            break;
        case IDI_SIMPIX_CLEAR:
            p.setPen(QPen(QColor(190, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case IDI_SIMPIX_PICK:
        case IDI_SIMPIX_STATE1:
            DrawPicker(p, false);
            break;
        case IDI_SIMPIX_PICK_ADD:
        case IDI_SIMPIX_STATE3:
            DrawPicker(p, true);
            break;
        case IDI_GRADIENT_LINEAR: {
            QLinearGradient g(2, 0, 22, 0);
            g.setColorAt(0, Qt::black);
            g.setColorAt(1, Qt::white);
            p.fillRect(QRect(2, 4, 20, 16), g);
            p.setPen(QPen(kInk, 1));
            p.drawRect(QRect(2, 4, 19, 15));
            break;
        }
        case IDI_GRADIENT_NORMAL: {
            // The radius of 10 reaches the middle of each side of the square. The corners lie
            // about 14 from the centre and take the last colour, black.
            QRadialGradient g(12, 12, 10);
            g.setColorAt(0, Qt::white);
            g.setColorAt(1, Qt::black);
            p.fillRect(QRect(2, 2, 20, 20), g);
            p.setPen(QPen(kInk, 1));
            p.drawRect(QRect(2, 2, 19, 19));
            break;
        }
        default:
            break;
    }
}

// An id listed here but missing from DrawIcon would give a blank icon that is not null; one
// handled only there would give a null icon.
bool Known(int id) {
    switch (id) {
        case IDI_PATH_MAKE_AL:
        case IDI_PATH_MOVE_ANCHOR_AL:
        case IDI_PATH_ADD_ANCHOR_AL:
        case IDI_PATH_REMOVE_ANCHOR_AL:
        case IDI_PATH_MAKE_PRESSED:
        case IDI_PATH_MOVE_ANCHOR_PRESSED:
        case IDI_PATH_ADD_ANCHOR_PRESSED:
        case IDI_PATH_REMOVE_ANCHOR_PRESSED:
        case IDI_SIMPIX_CLEAR:
        case IDI_SIMPIX_PICK:
        case IDI_SIMPIX_STATE1:
        case IDI_SIMPIX_PICK_ADD:
        case IDI_SIMPIX_STATE3:
        case IDI_GRADIENT_LINEAR:
        case IDI_GRADIENT_NORMAL:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The ids 4701 to 4707 also number different icons in res/icons.h, so they mean these drawings
// only when passed to this function.
QIcon StripIcon(int id) {
    if (!Known(id)) return QIcon();
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to QIcon.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        DrawIcon(p, id);
    }
    return QIcon(pm);
}
