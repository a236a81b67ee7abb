// The view's backdrop painted from its kept band of hatch rows against the painter fills it replaces:
// every hatch style, origins of every phase (negative ones too), pictures inside, across and outside the
// area, odd sizes, and a band reused after a wider or a different style.
#include "shell/view_backdrop.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <string>

#include "tests/ui/image_compare.h"

namespace {

// The backdrop as whole-area painter fills draw it.
QImage Reference(QSize size, QPoint origin, const QRect& picture, int hatchStyle) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(QRect(QPoint(0, 0), size), QColor(120, 120, 120));
    const QRect area(origin, size);
    const QRect under = picture.intersected(area).translated(-origin);
    if (!under.isEmpty()) {
        p.fillRect(under, Qt::white);
        const Qt::BrushStyle style = ViewHatchStyle(hatchStyle);
        if (style != Qt::NoBrush) {
            p.setBrushOrigin(-origin);
            p.fillRect(under, QBrush(QColor(191, 191, 191), style));
        }
    }
    p.end();
    return image;
}

TEST(ViewBackdrop, EqualsThePainterFillsForEveryStylePhaseAndPicture) {
    struct Case {
        QSize size;
        QRect picture;
    };
    const Case cases[] = {
        {{37, 23}, QRect(5, 3, 20, 11)},       // inside, odd sizes
        {{61, 40}, QRect(-30, -7, 200, 300)},  // covers the area
        {{50, 29}, QRect(40, 20, 33, 17)},     // across the bottom-right corner
        {{19, 45}, QRect(-100, 8, 90, 9)},     // beside the area: grey only
        {{64, 9}, QRect()},                    // no picture
        {{1, 1}, QRect(0, 0, 1, 1)},
    };
    ViewBackdrop backdrop;  // one band for every case, as the view keeps it
    for (int style = -1; style <= 6; ++style)
        for (const Case& c : cases)
            for (const QPoint origin : {QPoint(0, 0), QPoint(3, 5), QPoint(-7, -1), QPoint(13, -18),
                                        QPoint(1001, 8191), QPoint(-4099, 77)}) {
                QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
                image.fill(0x12345678u);
                backdrop.Paint(image, origin, c.picture.translated(origin), style);
                EXPECT_EQ(
                    FirstDifference(image, Reference(c.size, origin, c.picture.translated(origin), style)),
                    "")
                    << "style " << style << " size " << c.size.width() << "x" << c.size.height() << " origin "
                    << origin.x() << "," << origin.y();
            }
}

}  // namespace
