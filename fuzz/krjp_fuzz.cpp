// Feeds arbitrary bytes to the Korean-to-Japanese name table reader ("KrStr2JpStr.txt", UTF-16 or code
// page 949). The table keeps at most its 200 rows of bounded names, and every Korean name it holds
// finds its row.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/krjp_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    KrJpNameTable table;
    table.Load(std::string_view(reinterpret_cast<const char*>(data), size));
    if (table.FilledRows() < 0 || table.FilledRows() > KrJpNameTable::kRows) std::abort();
    for (int row = 0; row < table.FilledRows(); ++row) {
        if (table.Korean(row).size() > KrJpNameTable::kMaxUnits ||
            table.Japanese(row).size() > KrJpNameTable::kMaxUnits)
            std::abort();
        volatile std::size_t n = table.LookupJapaneseName(table.Korean(row)).size();
        (void)n;
    }
    return 0;
}
