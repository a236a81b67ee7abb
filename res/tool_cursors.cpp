/*
 * Turns a numeric cursor id into a QCursor, either one of Qt's standard shapes or a drawing made
 * on the spot. Each drawn cursor starts from a transparent pixmap from Blank, builds its shape as
 * a painter path, outlines it through Stroke and names the hot spot, the pixel that counts as the
 * mouse position. The hot spot is written by hand to match the path, so the two have to be changed
 * together.
 */
#include "res/tool_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSize = 32;

// A black line with a white edge, so the cursor shows on any picture.
void Stroke(QPainter& p, const QPainterPath& path, qreal width = 1.5) {
    // The white pass is 2 wider, which leaves a 1-unit edge on both sides of the black. Each pass
    // draws the whole path, so where lines of one path cross, the white does not cut through the
    // black.
    p.setPen(QPen(Qt::white, width + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QPixmap Blank() {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    return pm;
}

QCursor Eraser() {
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRect(QRectF(4.5, 4.5, 12, 12));
    // Stroke draws outlines only, so without this fill the picture would show through the body. It
    // comes first so as not to cover the inner half of the outline.
    p.fillPath(body, Qt::white);
    Stroke(p, body, 1.0);
    return QCursor(pm, 4, 4);
}

QCursor Rotate() {
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arc;
    // Without this move, arcTo would join the arc to the path's origin with a straight line. The
    // arc then runs 270 degrees counter-clockwise from the top, (16, 6), to the right side, (26,
    // 16).
    arc.arcMoveTo(QRectF(6, 6, 20, 20), 90);
    arc.arcTo(QRectF(6, 6, 20, 20), 90, 270);
    arc.moveTo(16, 6);
    arc.lineTo(20, 3);
    arc.moveTo(16, 6);
    arc.lineTo(20, 9);
    Stroke(p, arc);
    return QCursor(pm, 16, 16);
}

QCursor Zoom() {
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath glass;
    glass.addEllipse(QRectF(3, 3, 16, 16));
    glass.moveTo(17, 17);
    glass.lineTo(27, 27);
    glass.moveTo(7, 11);
    glass.lineTo(15, 11);
    glass.moveTo(11, 7);
    glass.lineTo(11, 15);
    Stroke(p, glass, 2.0);
    return QCursor(pm, 11, 11);
}

QCursor Default() {
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath cross;
    // The lines run at 15.5, the middle of pixel 15, so a 1-wide stroke fills that pixel exactly
    // and the hot spot (15, 15) lies on the crossing.
    cross.moveTo(15.5, 2), cross.lineTo(15.5, 29), cross.moveTo(2, 15.5), cross.lineTo(29, 15.5);
    Stroke(p, cross, 1.0);
    QPainterPath ring;
    ring.addEllipse(QPointF(15.5, 15.5), 5, 5);
    Stroke(p, ring, 1.0);
    return QCursor(pm, 15, 15);
}

QCursor Grab() {
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    hand.addRoundedRect(QRectF(8, 12, 14, 12), 4, 4);
    // The fingers are 3 wide and 3.5 apart: the first starts at 8.5 and the last ends at 22, level
    // with the palm's right side.
    for (int i = 0; i < 4; ++i) hand.addRoundedRect(QRectF(8.5 + 3.5 * i, 7, 3, 8), 1.5, 1.5);
    p.fillPath(hand, Qt::white);
    Stroke(p, hand, 1.0);
    return QCursor(pm, 15, 15);
}

QCursor TextBeam() {
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath beam;
    beam.moveTo(12, 6), beam.lineTo(20, 6), beam.moveTo(16, 6), beam.lineTo(16, 26), beam.moveTo(12, 26),
        beam.lineTo(20, 26);
    Stroke(p, beam, 1.2);
    return QCursor(pm, 16, 16);
}

QCursor Picker() {
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath dropper;
    dropper.moveTo(2, 29);
    dropper.lineTo(5, 26);
    dropper.lineTo(18, 13);
    dropper.moveTo(16, 9);
    dropper.lineTo(22, 15);
    dropper.moveTo(19, 12);
    dropper.lineTo(25, 6);
    Stroke(p, dropper, 2.0);
    // The hot spot is the dropper's tip, where the path starts.
    return QCursor(pm, 2, 29);
}

}  // namespace

// An unlisted id gives the arrow and sets *known to false; known may be null when the caller does
// not need to tell.
QCursor ToolCursorById(int id, bool* known) {
    if (known) *known = true;
    switch (id) {
        case 4153:
            return Eraser();
        case 3444:
            return Rotate();
        case 4012:
            return Zoom();
        case 2050:
            return QCursor(Qt::SizeAllCursor);
        case 3353:
            return Picker();
        case 1110:
            return Default();
        case 1404:
            return TextBeam();
        case 4600:
            return QCursor(Qt::SizeFDiagCursor);
        case 2049:
            return Grab();
        default:
            if (known) *known = false;
            return QCursor(Qt::ArrowCursor);
    }
}
