// Feeds a scanner's frames to the page assembler: each frame is 12 bytes of announced format (kind,
// last-frame flag, depth code, then bytes per line, pixels per line and lines as 24-bit values, lines
// 0xFFFFFF meaning unknown), a 16-bit count and that many bytes, sent in reads of varying size. A page it
// packs must hold exactly the rows it says.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/core/scan_page.h"

namespace {

int U24(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScanPageAssembler page;
    std::size_t at = 0;
    for (int frames = 0; frames < 8 && at + 14 <= size; ++frames) {
        const std::uint8_t* h = data + at;
        ScanFrameFormat f;
        f.kind = static_cast<ScanFrameKind>(h[0] % 5);
        f.lastFrame = h[1] & 1;
        static constexpr int kDepths[4] = {1, 8, 16, 4};
        f.depth = kDepths[h[2] % 4];
        f.bytesPerLine = U24(h + 3) % 4096;
        f.pixelsPerLine = U24(h + 6) % 2048;
        f.lines = U24(h + 9) == 0xFFFFFF ? -1 : U24(h + 9) % 512;
        const std::size_t count = std::min<std::size_t>(h[12] | (h[13] << 8), size - at - 14);
        at += 14;
        if (!page.BeginFrame(f, nullptr)) {
            at += count;
            continue;
        }
        std::size_t sent = 0;
        for (std::size_t step = 1; sent < count; step = step * 3 + 1) {
            const std::size_t n = std::min(step % 97 + 1, count - sent);
            page.Append(std::span<const std::uint8_t>(data + at + sent, n));
            sent += n;
        }
        at += count;
    }
    const std::vector<std::uint8_t> dib = page.PackDib();
    if (dib.empty()) return 0;
    if (dib.size() < 40) std::abort();
    const std::uint32_t w =
        dib[4] | (dib[5] << 8) | (dib[6] << 16) | (static_cast<std::uint32_t>(dib[7]) << 24);
    const std::uint32_t rows =
        dib[8] | (dib[9] << 8) | (dib[10] << 16) | (static_cast<std::uint32_t>(dib[11]) << 24);
    const std::size_t rowBytes = (static_cast<std::size_t>(w) * 3 + 3) & ~std::size_t{3};
    if (w == 0 || rows == 0 || dib.size() != 40 + rowBytes * rows) std::abort();
    return 0;
}
