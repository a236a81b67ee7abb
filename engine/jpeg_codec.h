// The JPEG format object of the codec entry points: reads and writes JPEG pictures through libjpeg over a
// PlaxonStream.
#pragma once
#include <cstdint>

#include "engine/layer_table.h"
#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"

class PlaxonJpg : public Plaxon {
  public:
    PlaxonJpg() : Plaxon(kFormatJpeg) {}

    // Reads one JPEG picture from the stream's position: greyscale gives an 8-bit image with a grey palette,
    // colour a 24-bit image, CMYK a 32-bit image. False with libjpeg's message (or "Image too large") in
    // the last error text; the stream stays usable for the next reader.
    bool Decode(PlaxonStream& stream);

    // Writes the image as a baseline JPEG at Info.nJpegQuality (values above 100 act as 100). 24- and
    // 32-bit images are written as RGB, 8-bit grey-ramp images as greyscale; other indexed images fail
    // with "JPEG can save only RGB or GreyScale images".
    bool Encode(PlaxonStream& stream);

    // Ceiling on the bytes a decoded picture may need; lowered by the fuzz targets.
    static inline std::int64_t nDecodeByteLimit = kMaxBufferBytes;
};
