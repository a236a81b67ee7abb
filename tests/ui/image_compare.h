// Pixel-exact comparison of two images for the view tests, naming the first pixel that differs.
#pragma once

#include <QImage>
#include <QString>
#include <string>

// The first differing pixel, or "" when the images are equal.
inline std::string FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       QString::number(a.pixel(x, y), 16).toStdString() + " vs " +
                       QString::number(b.pixel(x, y), 16).toStdString();
    return "";
}
