// The JPEG format object of the codec entry points.
#pragma once
#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"

class PlaxonJpg : public Plaxon {
public:
    PlaxonJpg() : Plaxon(kFormatJpeg) {}
    bool Decode(PlaxonStream& stream);
    bool Encode(PlaxonStream& stream);
};
