// Feeds arbitrary bytes to the JPEG reader and re-encodes small pictures it read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/jpeg_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    // Pictures of a few megapixels exercise every path; larger ones only measure the allocator.
    PlaxonJpg::nDecodeByteLimit = 64 << 20;
    std::vector<std::uint8_t> bytes(data, data + size);
    PlaxonStream stream(PlaxonStream::kMemory);
    stream.AttachMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    PlaxonJpg jpg;
    if (!jpg.Decode(stream)) return 0;
    if (jpg.Width() <= 0 || jpg.Height() <= 0 || !jpg.HasImage()) __builtin_trap();
    if (static_cast<std::int64_t>(jpg.Width()) * jpg.Height() <= (1 << 16)) {
        PlaxonStream out(PlaxonStream::kMemory);
        jpg.Encode(out);
    }
    return 0;
}
