// Feeds arbitrary bytes to the clipboard bitmap reader (bitmaps pasted from other programs); what it
// accepts must be a whole image whose rows were all filled from inside the block.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/plaxon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Plaxon engine(2, 2, 24, 0);
    DibHeaderRec header;
    std::int32_t marker = 0;
    if (!engine.CreateFromGlobalDib(&header, std::span<const std::uint8_t>(data, size), &marker)) {
        if (!engine.HasImage() || engine.Width() != 2) std::abort();  // a refusal keeps the old image
        return 0;
    }
    if (!engine.HasImage() || header.biWidth != engine.Width() || header.biHeight != engine.Height())
        std::abort();
    volatile std::uint32_t sum = 0;
    for (int y = 0; y < engine.Height(); ++y) sum = sum + engine.GetPixelColor(engine.Width() - 1, y);
    return 0;
}
