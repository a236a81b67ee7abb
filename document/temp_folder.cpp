#include "document/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_mutex;
std::string g_folder;  // empty: not decided yet

std::string DefaultFolder() {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.cache";
    } else {
        base = "/tmp";
    }
    return base + "/Quillmere Applications/tmp/" + std::to_string(static_cast<long>(getpid()));
}

}  // namespace

bool MakePrivateFolder(const std::string& path) {
    if (path.empty()) return false;
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string InstanceTempFolder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_folder.empty()) g_folder = DefaultFolder();
    while (g_folder.size() > 1 && g_folder.back() == '/') g_folder.pop_back();
    return MakePrivateFolder(g_folder) ? g_folder : std::string();
}

void SetInstanceTempFolder(std::string path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folder = std::move(path);
}
