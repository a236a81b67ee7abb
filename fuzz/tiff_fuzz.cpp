// Feeds arbitrary bytes to the TIFF reader (first page and, when there is one, the second), and
// re-encodes small pictures it read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/tiff_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    // Pictures of a few megapixels exercise every path; larger ones only measure the allocator.
    PlaxonTif::nDecodeByteLimit = 64 << 20;
    std::vector<std::uint8_t> bytes(data, data + size);
    for (int page = 0; page < 2; ++page) {
        PlaxonStream stream(PlaxonStream::kMemory);
        stream.AttachMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        PlaxonTif tif;
        tif.Info.nFrame = page;
        if (!tif.Decode(stream)) break;
        if (tif.Width() <= 0 || tif.Height() <= 0 || !tif.HasImage()) __builtin_trap();
        if (static_cast<std::int64_t>(tif.Width()) * tif.Height() <= (1 << 16)) {
            PlaxonStream out(PlaxonStream::kMemory);
            tif.Encode(out);
        }
        if (tif.Info.nFrameCount < 2) break;
    }
    return 0;
}
