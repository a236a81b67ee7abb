// Feeds arbitrary bytes to the Unicode text file reader (UTF-16 with a byte-order mark, or 8-bit text)
// line by line, in text and binary mode. It must end, and never hand back more text than the file held.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/memory_file.h"
#include "platform/core/unicode_text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzMemoryFile file(data, size);
    for (const unsigned mode : {unsigned{UnicodeTextFile::kModeRead},
                                unsigned{UnicodeTextFile::kModeRead | UnicodeTextFile::kTypeBinary}}) {
        UnicodeTextFile text;
        if (!text.Open(file.Path(), mode)) continue;
        std::u16string line;
        std::size_t units = 0, lines = 0;
        while (text.ReadString(line)) {
            units += line.size();
            if (units > size || ++lines > size + 1) std::abort();
        }
    }
    return 0;
}
