// Assembles one scanned page from the frames a scanner sends (grey, colour, or red, green and blue
// passes; 1, 8 or 16 bits a sample) into a packed 24-bit bitmap. The announced sizes are checked before
// anything is allocated, and rows are taken only as far as the bytes that really came.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class ScanFrameKind : std::uint8_t { Grey, Rgb, Red, Green, Blue };

// What the scanner announces for a frame.
struct ScanFrameFormat {
    ScanFrameKind kind = ScanFrameKind::Grey;
    bool lastFrame = true;
    int bytesPerLine = 0;
    int pixelsPerLine = 0;
    int lines = 0;  // -1: not known in advance (a hand scanner); rows are taken as they come
    int depth = 8;  // 1, 8 or 16
};

// The largest page the program takes, in bytes of its 24-bit rows.
inline constexpr std::int64_t kMaxScanPageBytes = std::int64_t{1} << 30;

class ScanPageAssembler {
  public:
    // Starts a frame. False, with `error` set, for sizes that do not fit together (bytes per line
    // shorter than the pixels need, no pixels, an unknown depth), for a page over kMaxScanPageBytes,
    // or for a pass whose size differs from the page's first pass.
    bool BeginFrame(const ScanFrameFormat& format, std::string* error);
    // Bytes of the current frame as they come; bytes beyond the announced lines are dropped.
    void Append(std::span<const std::uint8_t> bytes);
    // Completed rows of the current frame.
    int RowsReceived() const;
    // The frame's share of the page done, 0..100 (0 while the number of lines is unknown).
    int Percent() const;
    // The page as a packed 24-bit bitmap of the rows every pass delivered; empty when no row came.
    std::vector<std::uint8_t> PackDib() const;

  private:
    void TakeRow(const std::uint8_t* row);
    ScanFrameFormat m_format;
    bool m_bStarted = false;
    int m_nWidth = 0;
    int m_nPlannedLines = 0;  // the first pass's announced lines (-1 unknown)
    int m_nRows = 0;          // rows of the current frame
    int m_nPageRows = -1;     // rows every pass so far delivered (-1 before the first pass ended)
    int m_nPassMask = 0;      // the colour passes of this page begun so far (bit 0 red .. bit 2 blue)
    std::vector<std::uint8_t> m_partial;  // bytes of an unfinished row
    std::vector<std::uint8_t> m_rgb;      // page rows top first, RGB 3 bytes a pixel
};

// Reads one sample of a row: 1-bit grey counts a set bit as black, 16-bit samples (host order) keep
// their high byte.
std::uint8_t ScanSample(const std::uint8_t* row, int index, int depth, bool greyLineart);
