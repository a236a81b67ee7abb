// The BMP format object of the codec entry points.
#pragma once
#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"

class PlaxonBmp : public Plaxon {
public:
    PlaxonBmp() : Plaxon(kFormatBmp) {}
    bool Decode(PlaxonStream& stream);
    bool Encode(PlaxonStream& stream);
};
