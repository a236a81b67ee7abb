#include "engine/pcx_codec.h"

// Placeholder until the codec lands.
bool PlaxonPcx::Decode(PlaxonStream&) {
    SetLastError("Unsupported operation for this format");
    return false;
}

bool PlaxonPcx::Encode(PlaxonStream&) {
    SetLastError("Unsupported operation for this format");
    return false;
}
