// Feeds arbitrary bytes to the BMP reader; what it reads must write and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/bmp_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PlaxonStream in;
    in.AttachMemory(const_cast<std::uint8_t*>(data), static_cast<std::int32_t>(size));
    PlaxonBmp bmp;
    if (!bmp.Decode(in)) {
        if (bmp.LastError()[0] == 0) std::abort();  // every refusal says why
        return 0;
    }
    PlaxonStream out;
    if (!bmp.Encode(out)) std::abort();
    out.Seek(0, 0);
    PlaxonBmp back;
    if (!back.Decode(out) || back.GetDibSize() != bmp.GetDibSize() ||
        std::memcmp(back.pDib, bmp.pDib, bmp.GetDibSize()) != 0)
        std::abort();
    return 0;
}
