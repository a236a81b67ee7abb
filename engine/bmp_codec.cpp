#include "engine/bmp_codec.h"

// Placeholder until the codec lands.
bool PlaxonBmp::Decode(PlaxonStream&) {
    SetLastError("Unsupported operation for this format");
    return false;
}

bool PlaxonBmp::Encode(PlaxonStream&) {
    SetLastError("Unsupported operation for this format");
    return false;
}
