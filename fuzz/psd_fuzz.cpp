// Feeds arbitrary bytes to the PSD composite reader through a memory-backed C file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/psd_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // PackBits lets a file describe pictures about 1500 times its size: 64 KiB keeps them within the
    // fuzzer's memory limit.
    if (size == 0 || size > (1u << 16)) return 0;
    std::vector<std::uint8_t> bytes(data, data + size);
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file) return 0;
    PsdReader reader;
    const int result = reader.LoadFile(file);
    std::fclose(file);
    // A success always carries a picture of the header's size.
    if ((result == 0) != (reader.Bitmap() != nullptr)) __builtin_trap();
    return 0;
}
