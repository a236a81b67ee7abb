/*
 * Makes a small picture of a native file from its flattened composite alone, so no layer record is
 * read. ReadNativePreview gets a checked header and the composite's position from
 * ReadNativeFileStart, loads the composite whole, and samples one source pixel for each preview
 * pixel, using the size and steps that PlaceNativePreview works out.
 */
#include "document/native_preview.h"

#include <algorithm>
#include <memory>
#include <new>

#include "document/native_file_start.h"
#include "engine/image_info.h"

NativePreviewPlacement PlaceNativePreview(int width, int height) {
    NativePreviewPlacement p;
    if (width < 1 || height < 1) return p;
    const double sx = static_cast<double>(width) / kPreviewBoxWidth;
    const double sy = static_cast<double>(height) / kPreviewBoxHeight;
    // One side shorter than the box is enough to turn scaling off: sx and sy keep their defaults
    // and a longer other side is cut to the box. Otherwise each axis gets its own step, so the
    // picture fills the box without keeping its proportions.
    if (sx < 1 || sy < 1) {
        p.width = std::min(width, kPreviewBoxWidth);
        p.height = std::min(height, kPreviewBoxHeight);
    } else {
        p.width = kPreviewBoxWidth;
        p.height = kPreviewBoxHeight;
        p.sx = sx;
        p.sy = sy;
    }
    p.x = (kPreviewBoxWidth - p.width) / 2 + kPreviewBoxMargin;
    p.y = (kPreviewBoxHeight - p.height) / 2 + kPreviewBoxMargin;
    return p;
}

namespace {

// The palette index of pixel x in a row of an indexed canvas.
int IndexAt(const std::uint8_t* row, int bpp, std::int64_t x) {
    switch (bpp) {
        case 8:
            return row[x];
        case 4:
            // The leftmost pixel sits in the high bits: x = 5 takes the low half of byte 2, and at
            // one bit x = 10 takes bit 5 of byte 1.
            return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
        default:
            return (row[x / 8] >> (7 - x % 8)) & 0x01;
    }
}

}  // namespace

bool ReadNativePreview(const std::string& utf8Path, NativePreview& out) {
    // The fields are filled only after the last check, so a false return leaves out in this reset
    // state.
    out = NativePreview{};
    NativeFileSource in(utf8Path);
    if (!in.Open()) return false;
    NativeFileStart start;
    if (ReadNativeFileStart(in, start) != NativeStartResult::kOk) return false;
    // The start checked the header (depth, sizes, data size against the ceiling and the file).
    const LayerTable& h = start.header;
    const std::int64_t rowBytes = DibRowBytes(h.nBpp, h.nWidth);
    if (h.nWidth < 1 || h.nHeight < 1 || rowBytes * h.nHeight != h.nDataSize) return false;
    // ReadNativeFileStart left the reader just after the composite, so it has to go back.
    if (!in.Seek(start.compositeAt)) return false;
    std::unique_ptr<std::uint8_t[]> composite(new (std::nothrow)
                                                  std::uint8_t[static_cast<std::size_t>(h.nDataSize)]);
    if (!composite || !in.Read(composite.get(), h.nDataSize)) return false;

    const NativePreviewPlacement p = PlaceNativePreview(h.nWidth, h.nHeight);
    std::uint32_t grey[256] = {};
    if (h.nBpp != 24) {
        const int n = std::clamp(h.nPalColors, 1, 256);
        for (int i = 0; i < 256; ++i) {
            // The same ramp ReadNativeFile gives an indexed canvas: with 16 colours, index 5
            // becomes 85. Indices past the palette take its last grey.
            const std::uint32_t g =
                n > 1 ? static_cast<std::uint32_t>(std::min(i, n - 1) * 255 / (n - 1)) : 0;
            grey[i] = 0xFF000000u | (g << 16) | (g << 8) | g;
        }
    }
    out.pixels.assign(static_cast<std::size_t>(p.width) * p.height, 0);
    for (int i = 0; i < p.height; ++i) {
        const std::int64_t srcRow =
            std::min<std::int64_t>(static_cast<std::int64_t>(i * p.sy), h.nHeight - 1);
        const std::uint8_t* row = composite.get() + srcRow * rowBytes;
        // Row i counts from the bottom; the image's rows go top first.
        std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(p.height - 1 - i) * p.width;
        for (int j = 0; j < p.width; ++j) {
            const std::int64_t x = std::min<std::int64_t>(static_cast<std::int64_t>(j * p.sx), h.nWidth - 1);
            if (h.nBpp == 24) {
                const std::uint8_t* px = row + 3 * x;
                dst[j] = 0xFF000000u | (static_cast<std::uint32_t>(px[2]) << 16) |
                         (static_cast<std::uint32_t>(px[1]) << 8) | px[0];
            } else {
                dst[j] = grey[IndexAt(row, h.nBpp, x)];
            }
        }
    }
    out.version = start.version;
    out.width = h.nWidth;
    out.height = h.nHeight;
    out.place = p;
    return true;
}
