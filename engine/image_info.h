// The engine image's information record and its bitmap header.
#pragma once
#include <cstdint>

class Plaxon;

// The fields of a BITMAPINFOHEADER (40 bytes when stored).
struct DibHeaderRec {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};
constexpr std::uint32_t kDibHeaderSize = 40;

// Format codes of the engine (and the document's file type codes 0 to 4).
enum ImageFormatId : int {
    kFormatDetect = -1,
    kFormatJpeg = 0,
    kFormatBmp = 1,
    kFormatGif = 2,
    kFormatTiff = 3,
    kFormatPcx = 4,
    kFormatNone5 = 5,
    kFormatNone6 = 6,
};

struct ImageInfo {
    std::uint32_t nRowBytes = 0;
    Plaxon* pOwner = nullptr;
    std::uint8_t nFormat = 0;
    char szLastError[256] = {};
    std::int32_t nProgress = 0;
    std::int32_t nBkgndIndex = -1;
    std::uint32_t clrBkgnd = 0;  // quad colour
    std::uint8_t nJpegQuality = 150;
    std::int32_t nFrame = 0;
    std::int32_t nFrameCount = 0;
    std::uint32_t nFrameDelay = 0;
    std::int32_t nXDpi = 72;
    std::int32_t nYDpi = 72;
    std::int32_t nXOffset = 0;
    std::int32_t nYOffset = 0;
};

// Row size of a packed bitmap: rows are padded to 32 bits.
constexpr std::int64_t DibRowBytes(std::int64_t bpp, std::int64_t width) {
    return ((bpp * width + 31) / 32) * 4;
}

// A view of 3-byte (blue, green, red) pixel rows that the resamplers read through
// Plaxon::GetBufferPixelColor; row 0 is the first row of `rows`.
struct PixelBufferDesc {
    const std::uint8_t* rows = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t rowBytes = 0;
};
