// The TIFF format object of the codec entry points: reads and writes TIFF pictures through libtiff over a
// PlaxonStream.
#pragma once
#include <cstdint>

#include "engine/layer_table.h"
#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"

struct tiff;  // libtiff's handle (TIFF)

class PlaxonTif : public Plaxon {
  public:
    PlaxonTif() : Plaxon(kFormatTiff) {}

    // Reads page Info.nFrame of the file at the stream's position and sets Info.nFrameCount to the number
    // of pages. Bilevel, 2-, 4-, 8- and 16-bit grey and palette pictures load as indexed images, everything
    // else as 24-bit; the orientation tag is applied. False with the reason in the last error text.
    bool Decode(PlaxonStream& stream);

    // Writes the image as a single-page TIFF: 1 bit with CCITT Group 3, 4 bits uncompressed, 8 bits with
    // PackBits, 24 (and 32) bits as RGB with JPEG at Info.nJpegQuality. False when a write fails.
    bool Encode(PlaxonStream& stream);

    // Writes the image as the current directory of an open handle. multiPage adds the page name, subfile
    // type and page number (page of pageCount). Throws the failure text.
    void WritePage(tiff* handle, bool multiPage, int page, int pageCount);

    // Ceiling on the bytes any one buffer of a decode may need; lowered by the fuzz targets.
    static inline std::int64_t nDecodeByteLimit = kMaxBufferBytes;

  private:
    void DecodePage(tiff* handle);
    void ReadIndexedPixels(tiff* handle, int bitsPerSample, int samplesPerPixel);
    void ReadRgbPixels(tiff* handle);
    void ReadTrueColourPixels(tiff* handle);
    void ApplyOrientation(int orientation);
};
