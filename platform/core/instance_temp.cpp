/*
 * Create makes the base folders, then a uniquely named folder with mkdtemp, and holds a flock on a
 * file inside it through m_lockFd. RemoveStale tries that same lock on every folder with the
 * instance prefix and deletes those where it succeeds. Release undoes Create and also runs at the
 * start of each Create, so one object owns at most one locked folder.
 */
#include "platform/core/instance_temp.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Goes down the path one component at a time: "a/b/c" makes a, a/b, then a/b/c. A folder that
// already exists keeps the mode it has.
bool MakeDirs0700(const std::string& path, std::string& error) {
    std::error_code ec;
    fs::path p(path);
    fs::path partial;
    for (const fs::path& part : p) {
        partial /= part;
        if (partial.empty() || partial == partial.root_path()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + partial.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    // mkdir also reports EEXIST for a plain file, so the end result is checked here.
    if (!fs::is_directory(p, ec)) {
        error = path + " is not a folder";
        return false;
    }
    return true;
}

bool IsInstanceName(std::string_view name) {
    return name.size() > std::strlen(kInstancePrefix) &&
           name.substr(0, std::strlen(kInstancePrefix)) == kInstancePrefix;
}

}  // namespace

InstanceFolder::~InstanceFolder() {
    Release();
}

// The folder is deleted while the lock is still held; closing the descriptor then drops the lock.
void InstanceFolder::Release() {
    if (!m_path.empty() && !m_bKeep) {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
    m_path.clear();
}

bool InstanceFolder::Create(const std::string& base) {
    Release();
    m_error.clear();
    if (!MakeDirs0700(base, m_error)) return false;
    // For pid 4321 the pattern ends in "inst-4321-XXXXXX"; mkdtemp replaces the X's in place, so
    // afterwards it holds the real path.
    std::string pattern =
        (fs::path(base) / (std::string(kInstancePrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(pattern.data())) {
        m_error = "cannot create a folder in " + base + ": " + std::strerror(errno);
        return false;
    }
    const std::string lockPath = (fs::path(pattern) / kInstanceLockName).string();
    // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
    // descriptor and keep the folder locked after this process ends.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = "cannot lock " + lockPath + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        std::error_code ec;
        fs::remove_all(pattern, ec);
        return false;
    }
    m_lockFd = fd;
    m_path = pattern;
    return true;
}

std::vector<std::string> InstanceFolder::RemoveStale(const std::string& base) {
    std::vector<std::string> removed;
    std::error_code ec;
    fs::directory_iterator it(base, ec), end;
    if (ec) return removed;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path dir = it->path();
        if (!IsInstanceName(dir.filename().string())) continue;
        std::error_code sec;
        // symlink_status does not follow links, so a link to a folder is skipped.
        if (!fs::is_directory(fs::symlink_status(dir, sec))) continue;
        const std::string lockPath = (dir / kInstanceLockName).string();
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // A folder without its lock file is either being made right now (mkdtemp, then the lock) or
            // was left half made; only an old one can safely go.
            struct stat st {};
            if (::lstat(dir.c_str(), &st) != 0 || ::time(nullptr) - st.st_mtime < 60) continue;
        } else {
            // LOCK_NB makes the attempt return at once instead of waiting for the running instance
            // to end.
            const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (!free) {
                ::close(fd);
                continue;  // a running instance holds it
            }
            ::close(fd);  // our lock goes with it; the folder is removed right away
        }
        std::error_code rec;
        fs::remove_all(dir, rec);
        if (!rec) removed.push_back(dir.string());
    }
    return removed;
}
