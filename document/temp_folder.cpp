/*
 * Gives each process its own directory for temporary files, created on first request, and clears
 * away those of processes that have ended. The chosen path and a ready flag are shared under one
 * mutex: setting a path only records it, and the next request creates the directory. The cleaner
 * first asks for its own folder, then goes through the siblings, whose names it reads as process
 * ids.
 */
#include "document/temp_folder.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

std::mutex g_mutex;
std::string g_folder;  // empty: not decided yet
bool g_ready = false;  // g_folder exists (it is made once; nothing removes a running instance's folder)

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
    // Each '/' ends a prefix that is made in turn: /a/b gives mkdir of /a, then of /a/b. Starting
    // at 1 skips the leading slash. EEXIST is accepted for a plain file too, so the final stat has
    // to check for a directory.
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
    if (g_ready) return g_folder;
    if (g_folder.empty()) g_folder = DefaultFolder();
    while (g_folder.size() > 1 && g_folder.back() == '/') g_folder.pop_back();
    g_ready = MakePrivateFolder(g_folder);
    return g_ready ? g_folder : std::string();
}

void SetInstanceTempFolder(std::string path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folder = std::move(path);
    g_ready = false;
}

int CleanStaleInstanceFolders() {
    const std::string own = InstanceTempFolder();
    if (own.empty()) return 0;
    const std::filesystem::path parent = std::filesystem::path(own).parent_path();
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(parent, ec)) {
        const std::string name = entry.path().filename().string();
        long pid = 0;
        // The whole name must parse as a positive number: "123" is taken, "123a" and "0" are
        // skipped.
        const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (err != std::errc() || end != name.data() + name.size() || pid <= 0) continue;
        if (entry.path() == std::filesystem::path(own) || !entry.is_directory(ec)) continue;
        // Still running (or not ours to ask about): keep it.
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        if (std::filesystem::remove_all(entry.path(), ignored) > 0) ++removed;
    }
    return removed;
}
