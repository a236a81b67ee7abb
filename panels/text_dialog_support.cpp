/*
 * Helpers without state of their own, apart from the replaceable family source s_fontFamilies.
 * They turn dialog choices into font specs, read typed numbers within bounds, and convert text
 * between the "\n" of the edits and the stored "\r\n".
 */
#include "panels/text_dialog_support.h"

#include <QFontDatabase>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <climits>

namespace textdlg {

QStringList ScalableFacesDescending() {
    QStringList faces;
    // A replacement list is sorted like the system's but isn't filtered for scalable families.
    if (s_fontFamilies) {
        faces = s_fontFamilies();
    } else {
        for (const QString& family : QFontDatabase::families())
            if (QFontDatabase::isScalable(family)) faces.push_back(family);
    }
    // QString's ordering compares UTF-16 code units.
    std::sort(faces.begin(), faces.end(), [](const QString& a, const QString& b) { return b < a; });
    return faces;
}

bool StyleIsBold(const QString& style) {
    return style == QLatin1String("Bold") || style == QLatin1String("Bold Italic");
}

bool StyleIsItalic(const QString& style) {
    return style == QLatin1String("Italic") || style == QLatin1String("Bold Italic");
}

FontSpec TextPreviewFont(const QString& face, const QString& style, long long size, bool strikeOut,
                         bool underline) {
    FontSpec f;
    f.face = face.toStdU16String();
    // The inner clamp keeps the doubling from overflowing for huge sizes. Size 12 gives 24, raised
    // to 34; 100 gives 200; 600 gives 1200, cut to 1000.
    f.height = static_cast<int>(std::clamp(2 * std::clamp(size, -(1LL << 40), 1LL << 40), 34LL, 1000LL));
    f.weight = StyleIsBold(style) ? 700 : 400;
    f.italic = StyleIsItalic(style);
    f.strikeOut = strikeOut;
    f.underline = underline;
    return f;
}

int CalendarFontHeight(long long size) {
    // Size 0 gives 8, raised to 10; size 20 gives 28. CalendarFont bounds the size first, so the
    // addition can't overflow there.
    return static_cast<int>(std::clamp(size + 8, 10LL, static_cast<long long>(INT_MAX)));
}

FontSpec CalendarFont(const QString& face, const QString& style, long long size) {
    FontSpec f;
    f.face = face.toStdU16String();
    f.height = CalendarFontHeight(std::clamp(size, -(1LL << 40), 1LL << 40));
    f.weight = StyleIsBold(style) ? 700 : 400;
    f.italic = StyleIsItalic(style);
    return f;
}

// Reading stops at the first character that isn't a digit: " -12pt" gives -12, and "-" alone gives
// 0.
long long ParseLeadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    // Capped at INT_MAX after each digit, so v * 10 stays far inside 64 bits however many digits
    // follow.
    long long v = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        v = std::min(v * 10 + (text[i].unicode() - u'0'), static_cast<long long>(INT_MAX));
    return negative ? -v : v;
}

void DrawSwatch(QPainter& p, const QWidget& w, const QRect& r, COLORREF colour) {
    p.save();
    p.setPen(QPen(w.palette().color(QPalette::Dark), 1));
    p.setBrush(ToQColor(colour));
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height;
    // shrinking by one keeps the frame inside r.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

std::u16string ToCrLf(const QString& editText) {
    std::u16string out;
    out.reserve(static_cast<std::size_t>(editText.size()) + 16);
    for (QChar c : editText) {
        if (c == QLatin1Char('\n'))
            out += u"\r\n";
        else
            out.push_back(c.unicode());
    }
    return out;
}

// "a\r\nb\rc" becomes "a\nb\nc"; a lone "\n" passes through unchanged.
QString FromCrLf(std::u16string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r') {
            // "\r\n" and a lone "\r" both break the line.
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out.push_back(QLatin1Char('\n'));
        } else {
            out.push_back(QChar(c));
        }
    }
    return out;
}

qsizetype CrLfLength(const QString& editText) {
    // Each "\n" grows by one unit in ToCrLf, so "a\nb" counts 3 + 1 = 4 without building the
    // converted text.
    return editText.size() + editText.count(QLatin1Char('\n'));
}

}  // namespace textdlg
