// Reader of the composite (merged) picture of a layered PSD file into a 24-bit bottom-up bitmap.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/plaxon.h"

// The decoded picture: 24-bit bottom-up rows with the file's resolution.
struct PsdBitmap : PlatformBitmap {
    std::int32_t xPelsPerMeter = 3780;
    std::int32_t yPelsPerMeter = 3780;
};

// Pixel helpers of the renderer (exposed for tests). Inks and values as fractions 0..1, L 0..100,
// a and b about -128..127; results are bytes.
void PsdCmykToRgb(double c, double m, double y, double k, std::uint8_t& red, std::uint8_t& green,
                  std::uint8_t& blue);
void PsdLabToRgb(double l, double a, double b, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);
void PsdXyzToRgb(double x, double y, double z, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);
// The unsigned big-endian value of the first n (0..4) bytes.
std::uint32_t PsdBigEndianValue(const std::uint8_t* bytes, int n);

class PsdReader {
  public:
    // Result codes of Load.
    enum Result : int {
        kOk = 0,
        kCannotOpen = -1,
        kBadHeader = -2,
        kBadColorModeData = -3,
        kBadResources = -4,
        kBadLayerSection = -5,
        kBadImageData = -6,
        kNoBitmap = -9,
        kZip = -10,
        kZipPrediction = -11,
        kUnknownCompression = -12,
    };

    PsdReader() { Reset(); }
    ~PsdReader() { Release(); }
    PsdReader(const PsdReader&) = delete;
    PsdReader& operator=(const PsdReader&) = delete;

    // Decodes the file at path (UTF-8). 0 only with a bitmap; otherwise one of the negative codes.
    int Load(const char* path);
    // The same over an open file positioned at the start of the PSD data (not closed here).
    int LoadFile(std::FILE* file);
    // The bitmap, or null; the reader keeps owning it.
    const PsdBitmap* Bitmap() const { return pBitmap.get(); }
    // Hands the bitmap to the caller.
    std::unique_ptr<PsdBitmap> DetachBitmap();

    void Reset();
    void Release();

    // ---- steps (each returns its result code) ----------------------------------------------------------
    int ReadHeader();
    int ReadColorModeData();
    int ReadImageResources();
    int SkipLayerAndMask();
    int ReadImageData();
    int CreateBitmap(std::int64_t width, std::int64_t height);
    void RenderPixels();

    // Header values.
    std::int32_t nChannels = -1;
    std::int64_t nHeight = -1;
    std::int64_t nWidth = -1;
    std::int32_t nDepth = -1;
    std::int32_t nColorMode = -1;
    // Colour mode data (only an indexed picture's 768-byte table is kept).
    std::int64_t nColorDataLength = -1;
    std::vector<std::uint8_t> ColorData;
    // Resources.
    std::int32_t nIndexedColors = -1;
    std::int32_t nTransparentIndex = -1;
    bool bHasResolution = false;
    std::int32_t nXResolution = -1;
    std::int32_t nYResolution = -1;
    std::int16_t ChannelInfo[5] = {-1, -1, -1, -1, -1};
    std::int16_t DisplayInfo[7] = {-1, -1, -1, -1, -1, -1, -1};
    std::uint8_t DisplayFlags[2] = {48, 48};
    std::int32_t nCopyright = -1;
    std::int32_t nGlobalAngle = 30;
    std::int32_t nCompression = -1;

  private:
    bool ReadExact(std::uint8_t* out, std::size_t n);
    bool Skip(std::int64_t n);
    std::int64_t Remaining();
    int ChannelsUsed() const;
    bool DecodePackBits(std::uint8_t* plane, std::size_t planeBytes);

    std::FILE* pFile = nullptr;
    std::int64_t nFileSize = 0;
    std::unique_ptr<PsdBitmap> pBitmap;
    // One plane per channel used, n bytes a sample, rows from the top.
    std::vector<std::vector<std::uint8_t>> Planes;
};
