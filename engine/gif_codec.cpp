#include "engine/gif_codec.h"

// Placeholder until the codec lands.
bool PlaxonGif::Decode(PlaxonStream&) {
    SetLastError("Unsupported operation for this format");
    return false;
}

bool PlaxonGif::Encode(PlaxonStream&) {
    SetLastError("Unsupported operation for this format");
    return false;
}
