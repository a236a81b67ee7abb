// Feeds arbitrary bytes to format detection, which tries every reader in turn, and saves what it
// reads as a BMP.
#include <cstdint>
#include <cstdlib>

#include "engine/plaxon.h"
#include "engine/plaxon_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PlaxonStream in;
    in.AttachMemory(const_cast<std::uint8_t*>(data), static_cast<std::int32_t>(size));
    Plaxon image;
    if (!image.Decode(in, kFormatDetect)) {
        if (image.HasImage()) std::abort();  // a failed detection leaves no picture behind
        return 0;
    }
    PlaxonStream out;
    if (!image.Encode(out, kFormatBmp)) std::abort();
    return 0;
}
