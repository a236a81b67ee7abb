#include "engine/jpeg_codec.h"

// Placeholder until the codec lands.
bool PlaxonJpg::Decode(PlaxonStream&) {
    SetLastError("Unsupported operation for this format");
    return false;
}

bool PlaxonJpg::Encode(PlaxonStream&) {
    SetLastError("Unsupported operation for this format");
    return false;
}
