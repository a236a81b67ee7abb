// Feeds arbitrary bytes to the PCX reader.
#include <cstdint>
#include <cstdlib>

#include "engine/pcx_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PlaxonStream in;
    in.AttachMemory(const_cast<std::uint8_t*>(data), static_cast<std::int32_t>(size));
    PlaxonPcx pcx;
    if (!pcx.Decode(in)) {
        if (pcx.LastError()[0] == 0) std::abort();
        return 0;
    }
    // A decoded image is whole: touch every pixel so a short buffer would show.
    volatile unsigned sum = 0;
    for (int y = 0; y < pcx.Height(); ++y)
        for (int x = 0; x < pcx.Width(); ++x) sum = sum + pcx.GetPixelColor(x, y);
    return 0;
}
