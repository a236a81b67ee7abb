/*
 * Paints the tool cursors in code on transparent 32 by 32 pixmaps and picks one by resource id.
 * Each builder lays its shape out as a path, strokes the lines black over white, and returns the
 * cursor with a hot spot in pixmap pixels.
 */
#include "measure/ui/measure_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSize = 32;

QPixmap Blank() {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    return pm;
}

// A black line with a white edge, so the cursor shows on any picture.
void Stroke(QPainter& p, const QPainterPath& path, qreal width = 1.5) {
    // The white pass is 2 wider and must come first: at width 1.0 a 3 pixel white line goes under
    // a 1 pixel black one, leaving 1 pixel of white on either side.
    p.setPen(QPen(Qt::white, width + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QCursor Default() {
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath cross;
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
    // The fingers start at 8.5, 12, 15.5 and 19, so the last one ends at 22, the palm's right
    // edge.
    for (int i = 0; i < 4; ++i) hand.addRoundedRect(QRectF(8.5 + 3.5 * i, 7, 3, 8), 1.5, 1.5);
    // The outline alone would leave the hand hollow.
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
    QPainterPath pipette;
    pipette.moveTo(3, 28), pipette.lineTo(18, 13), pipette.moveTo(16, 11), pipette.lineTo(21, 16);
    Stroke(p, pipette, 2.0);
    QPainterPath bulb;
    bulb.addEllipse(QPointF(23, 8), 4, 4);
    p.fillPath(bulb, Qt::black);
    // The hot spot is the tip of the line, where the path starts, not the middle.
    return QCursor(pm, 3, 28);
}

}  // namespace

QCursor MeasureCursor(int id, bool* known) {
    if (known) *known = true;
    switch (id) {
        case 1110:
            return Default();
        case 2049:
            return Grab();
        case 1404:
            return TextBeam();
        case 3353:
            return Picker();
        default:
            if (known) *known = false;
            return QCursor(Qt::ArrowCursor);
    }
}
