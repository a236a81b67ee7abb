// Feeds arbitrary bytes to the GIF reader (first frame and, when there is one, the second), and
// re-encodes what it read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gif_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<std::uint8_t> bytes(data, data + size);
    for (int frame = 0; frame < 2; ++frame) {
        PlaxonStream stream(PlaxonStream::kMemory);
        stream.AttachMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        PlaxonGif gif;
        gif.Info.nFrame = frame;
        if (!gif.Decode(stream)) break;
        if (static_cast<std::int64_t>(gif.Width()) * gif.Height() <= (1 << 16)) {
            PlaxonStream out(PlaxonStream::kMemory);
            gif.Encode(out);
        }
        if (gif.Info.nFrameCount < 2) break;
    }
    return 0;
}
