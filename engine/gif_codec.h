// The GIF format object of the codec entry points.
#pragma once
#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"

class PlaxonGif : public Plaxon {
public:
    PlaxonGif() : Plaxon(kFormatGif) {}
    bool Decode(PlaxonStream& stream);
    bool Encode(PlaxonStream& stream);
};
