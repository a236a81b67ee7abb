/*
 * Paints one stored bitmap behind a dialog's controls, repeated, centred or stretched by the
 * current mode, each time the window is painted. A subclass keeps a region out by overriding
 * BackgroundExclusion.
 */
#include "movie/ui/bitmap_background_dialog.h"

#include <QPainter>

BitmapBackgroundDialog::BitmapBackgroundDialog(int templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId) {}

void BitmapBackgroundDialog::SetBackgroundMode(int mode) {
    if (mode >= kTiled && mode <= kStretched) m_mode = mode;
}

void BitmapBackgroundDialog::SetBackgroundBitmap(const QImage& bitmap) {
    m_bitmap = bitmap;
    update();
}

void BitmapBackgroundDialog::paintEvent(QPaintEvent* event) {
    // The window's own background has been filled already; the bitmap goes over it.
    QDialog::paintEvent(event);
    // Past this point the bitmap is at least 1 x 1, so the tiling loops below advance and end.
    if (m_bitmap.isNull()) return;
    QPainter p(this);
    const QRect client = rect();
    const QRegion excluded = BackgroundExclusion();
    if (!excluded.isEmpty()) p.setClipRegion(QRegion(client).subtracted(excluded));
    const int bw = m_bitmap.width(), bh = m_bitmap.height();
    switch (m_mode) {
        case kTiled:
            // Every copy starts at the bitmap's own origin, row by row from (0, 0).
            for (int y = 0; y < client.height(); y += bh)
                for (int x = 0; x < client.width(); x += bw) p.drawImage(QPoint(x, y), m_bitmap);
            break;
        case kCentred: {
            // A bitmap 100 wide in a client area 300 wide starts at x 100; a wider one than the
            // client starts at 0 and is cut on the right.
            const int x = bw < client.width() ? (client.width() - bw) / 2 : 0;
            const int y = bh < client.height() ? (client.height() - bh) / 2 : 0;
            p.drawImage(QPoint(x, y), m_bitmap);
            break;
        }
        case kStretched:
            p.drawImage(client, m_bitmap);
            break;
    }
}
