// Feeds arbitrary bytes as the settings file that holds the recent-file list. The list keeps at most
// its nine entries, none empty and none twice, whatever the file says. (The file is read by Qt's INI
// reader, so this one target links Qt Core.)
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "fuzz/memory_file.h"
#include "shell/recent_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzMemoryFile file(data, size);
    RecentFileList list(QString::fromStdString(file.Path()));
    list.Load();
    const QStringList& entries = list.Entries();
    if (entries.size() > list.Size()) std::abort();
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].isEmpty() || entries.indexOf(entries[i]) != i) std::abort();
        if (!list.MenuText(i).startsWith(QStringLiteral("&%1 ").arg(i + 1))) std::abort();
    }
    return 0;
}
