/*
 * Converts an engine picture to a QImage and paints two widgets from the state they hold. The
 * setters only store the new frame or text and call update(), so drawing happens later, when Qt
 * delivers the paint event. The zoom pad knows nothing about the selected line: it asks its owner
 * through the markAt and clicked callbacks, and either may be left unset.
 */
#include "movie/ui/movie_preview.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstring>

#include "engine/plaxon.h"
#include "movie/model/slide_show_list.h"

QImage PlaxonToImage(const Plaxon& picture) {
    if (!picture.HasImage()) return QImage();
    const int w = picture.Width(), h = picture.Height(), bpp = picture.Bpp();
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) return QImage();
    // Raw bytes are read only for 24 and 32 bpp pictures without a colour table; every other
    // format goes through GetPixelColor pixel by pixel, which is slower but resolves palettes.
    const bool direct = picture.ColorCount() == 0 && (bpp == 24 || bpp == 32);
    const std::size_t rowBytes = static_cast<std::size_t>(DibRowBytes(bpp, w));
    for (int y = 0; y < h; ++y) {
        // Engine rows run bottom-up.
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(h - 1 - y));
        if (direct) {
            const std::uint8_t* from = picture.GetBits() + static_cast<std::size_t>(y) * rowBytes;
            const int step = bpp / 8;
            // The source bytes lie in the order blue, green, red. At 32 bpp the step of 4 skips
            // the fourth byte, and qRgb makes each pixel opaque.
            for (int x = 0; x < w; ++x, from += step) to[x] = qRgb(from[2], from[1], from[0]);
        } else {
            for (int x = 0; x < w; ++x) {
                const QuadColor q = picture.GetPixelColor(x, y);
                to[x] = qRgb(QuadRed(q), QuadGreen(q), QuadBlue(q));
            }
        }
    }
    return image;
}

MoviePreviewWidget::MoviePreviewWidget(QWidget* parent) : QWidget(parent) {
    // Qt no longer erases the background before painting, so both branches of paintEvent have to
    // cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MoviePreviewWidget::SetFrame(const QImage& frame) {
    m_frame = frame;
    update();
    // Sent before the frame is on screen, because update() only schedules the repaint; Frame()
    // already returns the new image here.
    emit frameShown();
}

void MoviePreviewWidget::Clear() {
    m_frame = QImage();
    update();
}

void MoviePreviewWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (m_frame.isNull()) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    p.drawImage(rect(), m_frame);
}

ZoomPadWidget::ZoomPadWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZoomPadWidget::SetStatusText(const QString& text) {
    m_status = text;
    update();
}

void ZoomPadWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(128, 128, 128));
    p.drawText(rect().adjusted(3, 2, -3, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_status);
    if (!markAt) return;
    if (const std::optional<QPoint> at = markAt(width(), height())) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(at->x(), at->y(), kZoomMarkSize, kZoomMarkSize));
    }
}

void ZoomPadWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && clicked) clicked();
}
