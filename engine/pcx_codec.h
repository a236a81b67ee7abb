// The PCX format object of the codec entry points: reads run-length PCX files of 1 to 4 bit planes,
// 2-, 4- and 8-bit single-plane files with their palettes, and 24-bit three-plane files.
#pragma once
#include <cstdint>

#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"

class PlaxonPcx : public Plaxon {
  public:
    PlaxonPcx() : Plaxon(kFormatPcx) {}
    // Reads a PCX file; false with a text in szLastError on a short, malformed or hostile file.
    bool Decode(PlaxonStream& stream);
    // PCX is read only: false with "Unsupported operation for this format".
    bool Encode(PlaxonStream& stream);

    static constexpr int kHeaderSize = 128;
    // Bytes of image data one byte of run-length input can give at most (a run pair gives 63).
    static constexpr std::int64_t kMaxRunExpansion = 32;
};
