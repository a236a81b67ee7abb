#include "engine/tiff_codec.h"

// Placeholder until the codec lands.
bool PlaxonTif::Decode(PlaxonStream&) {
    SetLastError("Unsupported operation for this format");
    return false;
}

bool PlaxonTif::Encode(PlaxonStream&) {
    SetLastError("Unsupported operation for this format");
    return false;
}
