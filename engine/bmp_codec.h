// The BMP format object of the codec entry points: reads Windows and OS/2 bitmaps (core, info and
// V4/V5 headers; 1, 4, 8, 16, 24 and 32 bits; RLE4, RLE8 and bit fields; bottom-up and top-down) and
// writes the image's DIB block behind a 14-byte file header.
#pragma once
#include <cstdint>

#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"

class PlaxonBmp : public Plaxon {
  public:
    PlaxonBmp() : Plaxon(kFormatBmp) {}

    // Reads a BMP file, or a bare DIB when the stream does not start with "BM". False with a text in
    // szLastError on anything that is not a well-formed bitmap or does not fit in the stream.
    bool Decode(PlaxonStream& stream);
    // Writes "BM", the file header and the DIB block. False (with a text) without an image or when
    // the stream refuses bytes.
    bool Encode(PlaxonStream& stream);

    // Reads an info header (40 bytes) or widens a 12-byte core header into one, leaving the stream
    // at the end of the core header, or after the first 40 bytes of a longer header. A zero
    // biSizeImage becomes the uncompressed size, a zero biClrUsed 2^bits up to 8 bits. False when
    // the header is short or its size is not one of 12, 40, 52, 56, 64, 108, 124; storedSize (when
    // given) receives the size the file gave.
    static bool ReadInfoHeader(PlaxonStream& stream, DibHeaderRec& header,
                               std::uint32_t* storedSize = nullptr);

    // Pixels a run-length stream may describe per byte of data before the reader treats the file as
    // hostile (a real encoder stays far below: a blank row costs about 2 bytes per 255 pixels).
    static constexpr std::int64_t kMaxRleExpansion = 1024;
};
