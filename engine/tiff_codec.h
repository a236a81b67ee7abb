// The TIFF format object of the codec entry points.
#pragma once
#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"

class PlaxonTif : public Plaxon {
public:
    PlaxonTif() : Plaxon(kFormatTiff) {}
    bool Decode(PlaxonStream& stream);
    bool Encode(PlaxonStream& stream);
};
