#include "platform/core/file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <system_error>
#include <thread>

namespace {

constexpr const char* kMark = ".qmsave-";
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kRandomLetters = 6;
constexpr int kMaxLinks = 40;  // as the kernel's own limit on a chain of symbolic links

// A replaced file of at least this size is let go of on a thread of its own.
constexpr off_t kReleaseApartBytes = 4 << 20;

// Opens the file a rename is about to replace when dropping it will take a while: its last name going
// makes the system free its cached pages and its blocks on the spot, tens of milliseconds for a large
// picture. Holding it open moves that work to the moment the descriptor is closed. -1 otherwise.
int HoldReplacedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size < kReleaseApartBytes) {
        close(fd);
        return -1;
    }
    return fd;
}

// Closes a held replaced file on a thread of its own, so the save does not wait for its pages to go.
void ReleaseReplacedFile(int fd) {
    if (fd < 0) return;
    try {
        std::thread([fd] { close(fd); }).detach();
    } catch (const std::system_error&) {
        close(fd);
    }
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// FNV-1a of the whole name: names cut to the same beginning still get their own temporary names.
std::uint32_t NameHash(const std::string& name) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// The file a chain of symbolic links ends at (the path itself when it is none). A dangling link gives
// the file it names, which the save then creates; a loop gives ELOOP.
bool ResolveLinks(std::string& path, int& err) {
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0) {
            err = errno;
            return false;
        }
        target.resize(static_cast<std::size_t>(n));
        if (target.empty() || target[0] != '/') target = FolderOf(path) + "/" + target;
        path = std::move(target);
    }
    err = ELOOP;
    return false;
}

// Removes temporary files a crashed save into the same target left behind.
void RemoveLeftovers(const std::string& prefix) {
    const std::string folder = FolderOf(prefix);
    const std::string start = NameOf(prefix);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() != start.size() + kRandomLetters || name.compare(0, start.size(), start) != 0)
            continue;
        unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

std::string RandomLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 rng(std::random_device{}());
    std::string out;
    for (std::size_t i = 0; i < kRandomLetters; ++i) out.push_back(kLetters[rng() % (sizeof kLetters - 1)]);
    return out;
}

}  // namespace

std::string FileErrorText(int err) {
    switch (err) {
        case ENOSPC:
            return "디스크 공간이 부족합니다.";
        case EDQUOT:
            return "디스크 사용 한도를 넘었습니다.";
        case EACCES:
        case EPERM:
            return "파일을 쓸 권한이 없습니다.";
        case EROFS:
            return "읽기 전용 파일 시스템입니다.";
        case ENOENT:
            return "폴더가 없습니다.";
        case ENOTDIR:
            return "경로에 폴더가 아닌 것이 있습니다.";
        case ENAMETOOLONG:
            return "파일 이름이 너무 깁니다.";
        case EISDIR:
            return "같은 이름의 폴더가 있습니다.";
        case ELOOP:
            return "바로 가기 링크가 너무 많이 이어집니다.";
        case EIO:
            return "디스크 입출력 오류가 생겼습니다.";
        case EFBIG:
            return "파일이 너무 큽니다.";
        case EMFILE:
        case ENFILE:
            return "열린 파일이 너무 많습니다.";
        case EBUSY:
        case ETXTBSY:
            return "파일이 사용 중입니다.";
        case EINVAL:
            return "파일 이름이나 저장할 곳이 올바르지 않습니다.";
        case EXDEV:
            return "다른 파일 시스템으로 옮길 수 없습니다.";
        default:
            return "알 수 없는 오류입니다. (" + std::to_string(err) + ": " + std::strerror(err) + ")";
    }
}

std::function<bool(std::uint64_t)>& SafeFileWriter::FailureHook() {
    static std::function<bool(std::uint64_t)> hook;
    return hook;
}

std::string SafeFileWriter::TemporaryPrefix(const std::string& target) {
    const std::string name = NameOf(target);
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x.", NameHash(name));
    // "." + cut name + mark + 8 hex digits + "." + random letters must fit one file name.
    const std::size_t room = kMaxNameBytes - 1 - std::strlen(kMark) - 9 - kRandomLetters;
    std::size_t keep = std::min(name.size(), room);
    // Cut at a character's start, so the name stays valid UTF-8.
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    const std::string folder = target.find('/') == std::string::npos ? std::string() : FolderOf(target) + "/";
    return folder + "." + name.substr(0, keep) + kMark + hash;
}

SafeFileWriter::SafeFileWriter(std::string path) : m_path(std::move(path)) {
    int err = 0;
    if (m_path.empty()) {
        Fail(ENOENT);
        return;
    }
    if (!ResolveLinks(m_path, err)) {
        Fail(err);
        return;
    }
    struct stat old {};
    const bool exists = stat(m_path.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        Fail(EISDIR);
        return;
    }
    // A device, pipe or socket would be replaced by a plain file by the rename: never saved over.
    if (exists && !S_ISREG(old.st_mode)) {
        Fail(EINVAL);
        return;
    }
    if (NameOf(m_path).size() > kMaxNameBytes) {
        Fail(ENAMETOOLONG);
        return;
    }
    const std::string prefix = TemporaryPrefix(m_path);
    RemoveLeftovers(prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_tmpPath = prefix + RandomLetters();
        // A new file gets what any new file gets (0666 less the umask); an existing one keeps its mode.
        m_fd = ::open(m_tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0 || errno != EEXIST) break;
    }
    if (m_fd < 0) {
        const int openErr = errno;
        m_tmpPath.clear();
        Fail(openErr);
        return;
    }
    if (exists) {
        // Owner first: a change of owner clears the set-id bits that the mode then restores. Each part
        // is kept where the user may; a group the user is not in leaves the group the folder gives.
        if (fchown(m_fd, old.st_uid, old.st_gid) != 0) {
            [[maybe_unused]] const int groupKept = fchown(m_fd, static_cast<uid_t>(-1), old.st_gid);
        }
        [[maybe_unused]] const int modeKept = fchmod(m_fd, old.st_mode & 07777);
    }
    m_ok = true;
}

SafeFileWriter::~SafeFileWriter() {
    if (m_fd >= 0) close(m_fd);
    if (!m_committed && !m_tmpPath.empty()) unlink(m_tmpPath.c_str());
}

void SafeFileWriter::StartWriteBack() {
    // A large file is handed to the disk while it is still being written, so the flush that the commit
    // waits for has little left to do. Only a start: nothing waits here, and a refusal changes nothing.
    constexpr std::uint64_t kWriteBackStep = 8u << 20;
    if (m_written - m_writeBackAt < kWriteBackStep) return;
    m_writeBackAt = m_written;
    [[maybe_unused]] const int started = sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool SafeFileWriter::Fail(int err) {
    m_errno = err;
    m_error = FileErrorText(err);
    m_ok = false;
    return false;
}

bool SafeFileWriter::Write(const void* data, std::size_t n) {
    if (!m_ok) return false;
    auto& hook = FailureHook();
    if (hook && !hook(m_written)) return Fail(ENOSPC);
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(m_fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
        m_written += static_cast<std::uint64_t>(w);
    }
    StartWriteBack();
    return true;
}

bool SafeFileWriter::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
    if (!m_ok) return false;
    auto& hook = FailureHook();
    if (hook && !hook(m_written)) return Fail(ENOSPC);
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return Fail(EFBIG);
        ssize_t w = ::pwrite(m_fd, p, n, static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
        offset += static_cast<std::uint64_t>(w);
        m_written += static_cast<std::uint64_t>(w);
    }
    StartWriteBack();
    return true;
}

bool SafeFileWriter::Commit() {
    if (!m_ok) return false;
    if (fsync(m_fd) != 0) {
        const int err = errno;
        close(m_fd);
        m_fd = -1;
        return Fail(err);
    }
    const int closed = close(m_fd);
    m_fd = -1;
    if (closed != 0) return Fail(errno);
    const int replaced = HoldReplacedFile(m_path);
    if (std::rename(m_tmpPath.c_str(), m_path.c_str()) != 0) {
        const int err = errno;
        if (replaced >= 0) close(replaced);
        return Fail(err);
    }
    m_committed = true;
    ReleaseReplacedFile(replaced);
    // The rename itself reaches the disk with its folder.
    const int dir = ::open(FolderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
