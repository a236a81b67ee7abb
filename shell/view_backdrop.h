// The document view's backdrop: a grey field, and under the picture white with a hatch that shows through
// transparent pixels. The hatch's phase is tied to the picture, so it does not move while scrolling.
#pragma once
#include <QImage>
#include <QPoint>
#include <QRect>

// Hatch styles 0..5 in the order the settings file numbers them; other values draw no hatch.
Qt::BrushStyle ViewHatchStyle(int style);

// Paints backdrops from one kept band of hatch rows: Qt's hatch patterns repeat every 8 pixels, so each
// row under the picture is a copy out of the band instead of a pattern fill of the whole area.
class ViewBackdrop {
  public:
    static constexpr QRgb kBackdropColour = 0xFF787878u;
    static constexpr QRgb kHatchColour = 0xFFBFBFBFu;

    // Paints the backdrop of the logical rectangle (origin, image's size) into `image`
    // (Format_ARGB32_Premultiplied); `picture` is the picture's logical rectangle (may be empty).
    void Paint(QImage& image, QPoint origin, const QRect& picture, int hatchStyle);

  private:
    QImage m_band;  // 8 rows, columns 0.. at phase 0
    int m_style = -1000;
};
