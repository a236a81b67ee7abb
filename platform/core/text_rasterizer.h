// Text output for the engine: a string drawn into an 8-bit coverage image. The
// engine reaches the platform's fonts only through this interface; the program
// installs an implementation at start-up.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/geometry.h"

// A font as the callers describe it. height > 0 is a cell height, < 0 a
// character height (both in pixels), 0 a default size.
struct FontSpec {
    std::u16string face;
    int height = 0;
    int weight = 400;  // 100 .. 900, 0 = normal
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

// Format flags, with the values the callers store.
enum TextFormat : unsigned {
    kTextLeft = 0x0,
    kTextCenter = 0x1,
    kTextRight = 0x2,
    kTextCalcRect = 0x400,
};

// Coverage values 0 .. 255, width x height bytes, row 0 at the top.
struct CoverageImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

class TextRasterizer {
  public:
    virtual ~TextRasterizer() = default;
    // Draws text (line feeds break lines; '&' is drawn as it stands) into a width
    // x height image, grey antialiased, aligned within the width as the format
    // says. A null font means the stock GUI font. False when the image cannot be
    // made.
    virtual bool DrawText(const FontSpec* font, std::u16string_view text, int width, int height,
                          unsigned format, CoverageImage& out) = 0;
    // The rectangle the text takes from (0, 0): right is its width, bottom its
    // height.
    virtual RectI MeasureText(const FontSpec* font, std::u16string_view text, unsigned format) = 0;
};

// The installed rasteriser, or null when none is (the engine then draws no
// text).
TextRasterizer* GetTextRasterizer();
// Installs r (not owned; null removes it) and returns the previous one.
TextRasterizer* SetTextRasterizer(TextRasterizer* r);
