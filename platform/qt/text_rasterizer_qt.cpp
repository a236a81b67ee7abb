/*
 * Draws text in white on a black 32-bit image and keeps one colour channel as 8-bit coverage;
 * measuring uses font metrics alone. Both paths build their font through MakeQFont and clean line
 * ends through ToQString, so a size measured for a text fits what is later drawn with the same
 * font description. MakeQFont in turn resolves the face name and converts the height, whose sign
 * decides how it is read.
 */
#include "platform/qt/text_rasterizer_qt.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

struct FaceMapping {
    const char16_t* face;
    const char* family;
};

// The faces of the original system and their stand-ins from the Nanum
// collection.
constexpr FaceMapping kKoreanFaces[] = {
    {u"굴림", "NanumGothic"},           {u"돋움", "NanumGothic"},           {u"Gulim", "NanumGothic"},
    {u"Dotum", "NanumGothic"},          {u"굴림체", "NanumGothicCoding"},   {u"돋움체", "NanumGothicCoding"},
    {u"GulimChe", "NanumGothicCoding"}, {u"DotumChe", "NanumGothicCoding"}, {u"바탕", "NanumMyeongjo"},
    {u"바탕체", "NanumMyeongjo"},       {u"궁서", "NanumMyeongjo"},         {u"궁서체", "NanumMyeongjo"},
    {u"Batang", "NanumMyeongjo"},       {u"Gungsuh", "NanumMyeongjo"},
};

constexpr const char* kHangulFallback = "NanumGothic";
constexpr int kGuiFontPixels = 12;

// Zero or less means no weight was asked for and gives Normal; other values are held to Qt's
// range, so 1000 becomes 900.
int QtWeight(int weight) {
    if (weight <= 0) return QFont::Normal;
    return std::clamp(weight, 100, 900);
}

// Centre wins when both the centre and right bits are set; text starts at the top in every case.
int Alignment(unsigned format) {
    int flags = Qt::AlignTop;
    if (format & kTextCenter)
        flags |= Qt::AlignHCenter;
    else if (format & kTextRight)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    return flags;
}

// Lines stored with "\r\n" between them are drawn and measured as with "\n"; a carriage return that
// ends the text is the rest of a pair whose line feed the caller split off.
QString ToQString(std::u16string_view text) {
    // "a\r\nb\r" becomes "a\nb"; a carriage return followed by other text is kept.
    QString s;
    s.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] == u'\n')) continue;
        s.push_back(QChar(text[i]));
    }
    return s;
}

}  // namespace

QString ResolveFontFamily(const std::u16string& face) {
    // The whole name must match, case included, so a "Che" face cannot be taken for the shorter
    // name it begins with.
    for (const FaceMapping& m : kKoreanFaces)
        if (face == m.face) return QString::fromLatin1(m.family);
    if (face.empty()) return QString::fromLatin1(kHangulFallback);
    return QString::fromUtf16(face.data(), static_cast<qsizetype>(face.size()));
}

QFont MakeQFont(const FontSpec* font) {
    QFont f;
    if (!font) {
        f.setFamilies({QString::fromLatin1(kHangulFallback)});
        f.setPixelSize(kGuiFontPixels);
    } else {
        const QString family = ResolveFontFamily(font->face);
        f.setFamilies({family, QString::fromLatin1(kHangulFallback)});
        f.setWeight(static_cast<QFont::Weight>(QtWeight(font->weight)));
        f.setItalic(font->italic);
        f.setUnderline(font->underline);
        f.setStrikeOut(font->strikeOut);
        if (font->height < 0) {
            f.setPixelSize(std::max(1, -font->height));  // the character height
        } else if (font->height > 0) {
            // A cell height: pick the pixel size whose line height matches it.
            f.setPixelSize(font->height);
            // Line height grows roughly in proportion to pixel size, so one scaling step suffices:
            // for a height of 16 whose first try measures 19, 16 * 16 / 19 rounds to 13 pixels.
            const int cell = QFontMetrics(f).height();
            if (cell > 0 && cell != font->height)
                f.setPixelSize(
                    std::max(1, static_cast<int>(std::lround(font->height * double(font->height) / cell))));
        } else {
            f.setPixelSize(kGuiFontPixels);
        }
    }
    // Subpixel antialiasing would give the colour channels different values, and DrawText reads
    // just one of them.
    f.setStyleStrategy(
        static_cast<QFont::StyleStrategy>(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

bool QtTextRasterizer::DrawText(const FontSpec* font, std::u16string_view text, int width, int height,
                                unsigned format, CoverageImage& out) {
    if (width <= 0 || height <= 0) return false;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return false;
    image.fill(Qt::black);
    {
        // The painter's scope closes before the pixels are read, so drawing has ended by then.
        // Every failure returns before `out` is touched.
        QPainter painter(&image);
        if (!painter.isActive()) return false;
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(MakeQFont(font));
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, width, height), Alignment(format), ToQString(text));
    }
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        // White on black with grey antialiasing makes red, green and blue equal, so green alone is
        // the coverage: 0 outside a glyph, 255 fully inside.
        for (int x = 0; x < width; ++x) dst[x] = static_cast<std::uint8_t>(qGreen(row[x]));
    }
    return true;
}

RectI QtTextRasterizer::MeasureText(const FontSpec* font, std::u16string_view text, unsigned format) {
    const QFontMetrics fm(MakeQFont(font));
    // The rectangle is about a million pixels each way, so it does not limit the text. The centre
    // and right bits are removed because only the extent is returned, with its origin at zero.
    const QRect r = fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20),
                                    Alignment(format & ~static_cast<unsigned>(kTextCenter | kTextRight)),
                                    ToQString(text));
    return RectI{0, 0, r.width(), r.height()};
}
