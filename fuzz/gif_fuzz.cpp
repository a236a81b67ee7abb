// Feeds arbitrary bytes to the GIF reader (first frame and, when there is one, the second); what it
// reads must write, and read back to the same indices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/gif_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<std::uint8_t> bytes(data, data + size);
    for (int frame = 0; frame < 2; ++frame) {
        PlaxonStream in(PlaxonStream::kMemory);
        in.AttachMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        PlaxonGif gif;
        gif.Info.nFrame = frame;
        if (!gif.Decode(in)) break;
        if (static_cast<std::int64_t>(gif.Width()) * gif.Height() <= (1 << 16)) {
            PlaxonStream out(PlaxonStream::kMemory);
            if (!gif.Encode(out)) std::abort();
            out.Seek(0, 0);
            PlaxonGif back;
            if (!back.Decode(out) || back.Width() != gif.Width() || back.Height() != gif.Height())
                std::abort();
            for (int y = 0; y < gif.Height(); ++y)
                for (int x = 0; x < gif.Width(); ++x)
                    if (back.GetPixelIndex(x, y) != gif.GetPixelIndex(x, y)) std::abort();
        }
        if (gif.Info.nFrameCount < 2) break;
    }
    return 0;
}
