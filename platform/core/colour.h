// The two 32-bit colour packings used everywhere.
//   quad colour: byte 0 blue, byte 1 green, byte 2 red, byte 3 alpha or reserved (pixels, palettes)
//   COLORREF:    byte 0 red, byte 1 green, byte 2 blue, byte 3 zero (settings and dialogs)
#pragma once
#include <cstdint>

using COLORREF = std::uint32_t;
using QuadColor = std::uint32_t;

// RGBQUAD as stored in palettes: blue, green, red, reserved.
struct RGBQUAD {
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
};
static_assert(sizeof(RGBQUAD) == 4);

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

constexpr QuadColor MakeQuad(int blue, int green, int red, int fourth = 0) {
    return static_cast<QuadColor>((blue & 0xFF) | ((green & 0xFF) << 8) | ((red & 0xFF) << 16) |
                                  (static_cast<std::uint32_t>(fourth & 0xFF) << 24));
}
constexpr int QuadBlue(QuadColor q) {
    return static_cast<int>(q & 0xFF);
}
constexpr int QuadGreen(QuadColor q) {
    return static_cast<int>((q >> 8) & 0xFF);
}
constexpr int QuadRed(QuadColor q) {
    return static_cast<int>((q >> 16) & 0xFF);
}
constexpr int QuadFourth(QuadColor q) {
    return static_cast<int>((q >> 24) & 0xFF);
}

// Exchanges bytes 0 and 2 and clears byte 3: the conversion is its own inverse apart from byte 3.
constexpr COLORREF QuadToColorRefValue(QuadColor q) {
    return static_cast<COLORREF>(((q & 0xFF) << 16) | (q & 0xFF00) | ((q >> 16) & 0xFF));
}
constexpr QuadColor ColorRefToQuadValue(COLORREF c) {
    return static_cast<QuadColor>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

inline QuadColor QuadFromRgbQuad(const RGBQUAD& q) {
    return MakeQuad(q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved);
}
inline RGBQUAD RgbQuadFromQuad(QuadColor c) {
    return RGBQUAD{static_cast<std::uint8_t>(QuadBlue(c)), static_cast<std::uint8_t>(QuadGreen(c)),
                   static_cast<std::uint8_t>(QuadRed(c)), static_cast<std::uint8_t>(QuadFourth(c))};
}
