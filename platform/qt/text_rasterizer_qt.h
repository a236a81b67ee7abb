// The text rasteriser over QPainter: grey-antialiased text on an 8-bit coverage
// image, with the Korean faces the documents name mapped to the Nanum fonts.
#pragma once
#include <QFont>
#include <QString>

#include "platform/core/text_rasterizer.h"

class QtTextRasterizer : public TextRasterizer {
  public:
    bool DrawText(const FontSpec* font, std::u16string_view text, int width, int height, unsigned format,
                  CoverageImage& out) override;
    RectI MeasureText(const FontSpec* font, std::u16string_view text, unsigned format) override;
};

// The family a face is drawn with: the Korean faces map to their Nanum
// stand-ins; other names are passed on (fontconfig resolves them, NanumGothic
// filling in Hangul).
QString ResolveFontFamily(const std::u16string& face);
// The QFont for a font description; null gives the stock GUI font.
QFont MakeQFont(const FontSpec* font);
