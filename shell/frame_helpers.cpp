/*
 * Gives other frame code four small results: a path's extension, a vector's whole-number length, a
 * rectangle built from its edges and a cursor for a numeric kind.
 */
#include "shell/frame_helpers.h"

#include <QPainter>
#include <QPixmap>
#include <cmath>

QString GetFileExtension(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name ("/home/j.doe/x") is no extension.
    if (dot < 0 || dot < slash) return QString();
    return path.mid(dot + 1);
}

double IntVectorLength(int dx, int dy) {
    // Widening to double first keeps the squares from overflowing int; (1, 2) gives 2.
    const double x = dx, y = dy;
    return std::trunc(std::sqrt(x * x + y * y));
}

RectI MakeRectFromEdges(RectI& out, int top, int bottom, int left, int right) {
    // The edges arrive as top, bottom, left, right, but RectI takes left, top, right, bottom.
    out = RectI{left, top, right, bottom};
    return out;
}

namespace {

// Cursor 1110: a small cross with a dot, drawn by the program.
QCursor ProgramCursor() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // The wide white strokes go first, so an edge of them stays visible around the black ones on
    // dark pictures.
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(16, 4, 16, 28);
    p.drawLine(4, 16, 28, 16);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(16, 4, 16, 28);
    p.drawLine(4, 16, 28, 16);
    p.fillRect(15, 15, 3, 3, Qt::red);
    // The hot spot is the middle of the red square.
    return QCursor(pm, 16, 16);
}

}  // namespace

QCursor LoadCursorByType(int kind) {
    switch (kind) {
        case 1:
            return QCursor(Qt::ArrowCursor);
        case 2:
            return QCursor(Qt::UpArrowCursor);
        case 3:
            return ProgramCursor();
        case 4:
            return QCursor(Qt::IBeamCursor);
        default:
            return QCursor(Qt::CrossCursor);
    }
}
