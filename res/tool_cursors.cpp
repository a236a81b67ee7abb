#include "res/tool_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSize = 32;

// A black line with a white edge, so the cursor shows on any picture.
void Stroke(QPainter& p, const QPainterPath& path, qreal width = 1.5) {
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
    p.fillPath(body, Qt::white);
    Stroke(p, body, 1.0);
    return QCursor(pm, 4, 4);
}

QCursor Rotate() {
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arc;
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
    return QCursor(pm, 2, 29);
}

}  // namespace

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
        case 1404:
            return QCursor(Qt::IBeamCursor);
        case 4600:
            return QCursor(Qt::SizeFDiagCursor);
        case 2049:
            return QCursor(Qt::OpenHandCursor);
        default:
            if (known) *known = false;
            return QCursor(Qt::ArrowCursor);
    }
}
