/*
 * Draws the movie dialog's background tile and help icon in code, building a new picture on each
 * call.
 */
#include "movie/ui/movie_resources.h"

#include <QPainter>
#include <QPixmap>

QImage MovieBackgroundBitmap() {
    // A quiet film-strip tile: pale green paper with a faint perforation row along the top.
    QImage tile(64, 64, QImage::Format_RGB32);
    tile.fill(QColor(232, 240, 232));
    QPainter p(&tile);
    p.setPen(Qt::NoPen);
    // Scatters faint specks: the start column shifts with the row, then the modulo 11 test thins
    // them out. Row 1 starts at x = 2, where 26 + 29 = 55 divides by 11, so that pixel is tinted.
    for (int y = 0; y < 64; ++y)
        for (int x = (y * 7) % 5; x < 64; x += 5)
            if ((x * 13 + y * 29) % 11 == 0) tile.setPixel(x, y, qRgb(224, 234, 224));
    p.setBrush(QColor(214, 226, 214));
    p.drawRect(0, 0, 64, 6);
    p.setBrush(QColor(244, 248, 244));
    // Holes start at 4, 20, 36 and 52. The last ends at 60, so the 8-pixel gap also holds across
    // the seam when the tile repeats.
    for (int x = 4; x < 64; x += 16) p.drawRect(x, 1, 8, 4);
    return tile;
}

QIcon MovieHelpIcon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 90, 40), 1.2));
    p.setBrush(QColor(250, 252, 250));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
    return QIcon(pm);
}
