// Internal to the GIF codec: its large working tables, kept on the heap.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/gif_codec.h"

struct PlaxonGif::Tables {
    std::uint8_t input[kInputBufferSize + 1] = {};
    std::uint8_t stack[kMaxCodes + 1] = {};
    std::uint8_t suffix[kMaxCodes] = {};
    std::uint16_t prefix[kMaxCodes] = {};
    std::int32_t hash[kHashSize] = {};
    std::uint16_t codes[kHashSize] = {};
    std::vector<std::uint8_t> line;
};
