// Feeds arbitrary bytes to the JPEG reader and re-encodes small pictures it read; reads them again in
// bands, which must give the same answer, text and rows as one decoder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/jpeg_bands.h"
#include "engine/jpeg_codec.h"

namespace {

// Reads the bytes again in three bands and stops the run when anything differs from `once`.
void ExpectSameInBands(std::vector<std::uint8_t>& bytes, bool ok, const PlaxonJpg& once) {
    ForceJpgBands(3);
    PlaxonStream stream(PlaxonStream::kMemory);
    stream.AttachMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    PlaxonJpg banded;
    const bool again = banded.Decode(stream);
    ForceJpgBands(0);
    if (again != ok || std::strcmp(banded.LastError(), once.LastError()) != 0) __builtin_trap();
    if (!ok) return;
    if (banded.DibHeader.biSizeImage != once.DibHeader.biSizeImage ||
        std::memcmp(banded.pImageBits, once.pImageBits, once.DibHeader.biSizeImage) != 0)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    // Pictures of a few megapixels exercise every path; larger ones only measure the allocator.
    PlaxonJpg::nDecodeByteLimit = 64 << 20;
    std::vector<std::uint8_t> bytes(data, data + size);
    PlaxonStream stream(PlaxonStream::kMemory);
    stream.AttachMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    PlaxonJpg jpg;
    ForceJpgBands(1);
    const bool ok = jpg.Decode(stream);
    ForceJpgBands(0);
    ExpectSameInBands(bytes, ok, jpg);
    if (!ok) return 0;
    if (jpg.Width() <= 0 || jpg.Height() <= 0 || !jpg.HasImage()) __builtin_trap();
    if (static_cast<std::int64_t>(jpg.Width()) * jpg.Height() <= (1 << 16)) {
        PlaxonStream out(PlaxonStream::kMemory);
        jpg.Encode(out);
    }
    return 0;
}
