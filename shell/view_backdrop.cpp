// The document view's backdrop (see shell/view_backdrop.h).
#include "shell/view_backdrop.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

namespace {
constexpr int kPeriod = 8;

// C++'s % keeps the sign of the dividend, so a negative logical coordinate needs the extra period:
// -3 gives (-3 + 8) % 8 = 5, the same phase as 5 or 13.
int Phase(int v) {
    return ((v % kPeriod) + kPeriod) % kPeriod;
}
}  // namespace

Qt::BrushStyle ViewHatchStyle(int style) {
    switch (style) {
        case 0:
            return Qt::HorPattern;
        case 1:
            return Qt::VerPattern;
        case 2:
            return Qt::FDiagPattern;
        case 3:
            return Qt::BDiagPattern;
        case 4:
            return Qt::CrossPattern;
        case 5:
            return Qt::DiagCrossPattern;
        default:
            return Qt::NoBrush;
    }
}

void ViewBackdrop::Paint(QImage& image, QPoint origin, const QRect& picture, int hatchStyle) {
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0) return;
    const QRect under = picture.intersected(QRect(origin, image.size()));
    // Values that draw no hatch are folded into -1, so changing from one of them to another keeps
    // the band. ViewHatchStyle(-1) is NoBrush, which leaves the band plain white.
    const int style = ViewHatchStyle(hatchStyle) != Qt::NoBrush ? hatchStyle : -1;
    // A row's copy starts up to 7 pixels into the band, hence the extra period: 100 visible pixels
    // at phase 7 read columns 7 to 106 of 108. A rebuild never makes the band narrower, so a
    // shrinking view does not cause another one.
    if (!under.isEmpty() &&
        (m_band.isNull() || m_band.width() < under.width() + kPeriod || m_style != style)) {
        // The gaps are white, as an opaque hatch brush leaves them.
        m_band = QImage(std::max(under.width() + kPeriod, m_band.width()), kPeriod, image.format());
        if (!m_band.isNull()) {
            m_band.fill(Qt::white);
            const Qt::BrushStyle brush = ViewHatchStyle(style);
            if (brush != Qt::NoBrush) {
                QPainter p(&m_band);
                p.setBrushOrigin(0, 0);
                p.fillRect(m_band.rect(), QBrush(QColor::fromRgb(kHatchColour), brush));
            }
        }
        m_style = style;
    }
    const bool hatch = !under.isEmpty() && !m_band.isNull();
    const int left = hatch ? under.left() - origin.x() : w;
    const int right = hatch ? left + under.width() : w;
    const int phaseX = Phase(under.left());
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int ly = origin.y() + y;
        // QRect's bottom() is the last row inside the rectangle, so only rows beyond it are plain
        // backdrop. This branch also takes every row when there is no band to copy from.
        if (!hatch || ly < under.top() || ly > under.bottom()) {
            std::fill(row, row + w, kBackdropColour);
            continue;
        }
        std::fill(row, row + left, kBackdropColour);
        const auto* band = reinterpret_cast<const QRgb*>(m_band.constScanLine(Phase(ly)));
        std::memcpy(row + left, band + phaseX, static_cast<std::size_t>(right - left) * sizeof(QRgb));
        std::fill(row + right, row + w, kBackdropColour);
    }
}
