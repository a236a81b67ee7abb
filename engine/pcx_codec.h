// The PCX format object of the codec entry points.
#pragma once
#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"

class PlaxonPcx : public Plaxon {
public:
    PlaxonPcx() : Plaxon(kFormatPcx) {}
    bool Decode(PlaxonStream& stream);
    bool Encode(PlaxonStream& stream);
};
