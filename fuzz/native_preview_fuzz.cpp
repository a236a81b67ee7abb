// Feeds arbitrary bytes to the Open dialog's native-file preview reader. Whatever it accepts must give
// a picture inside the 225 x 180 box with one opaque pixel per target pixel.
#include <cstdint>
#include <cstdlib>

#include "document/native_preview.h"
#include "fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzMemoryFile file(data, size);
    NativePreview preview;
    if (!ReadNativePreview(file.Path(), preview)) {
        if (!preview.pixels.empty()) std::abort();
        return 0;
    }
    const NativePreviewPlacement& p = preview.place;
    if (p.width < 1 || p.height < 1 || p.width > kPreviewBoxWidth || p.height > kPreviewBoxHeight)
        std::abort();
    if (p.x < kPreviewBoxMargin || p.y < kPreviewBoxMargin) std::abort();
    if (preview.pixels.size() != static_cast<std::size_t>(p.width) * p.height) std::abort();
    if (preview.width < p.width || preview.height < p.height) std::abort();
    for (std::uint32_t px : preview.pixels)
        if ((px >> 24) != 0xFF) std::abort();
    return 0;
}
