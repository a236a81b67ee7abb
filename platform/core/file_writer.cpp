#include "platform/core/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

std::function<bool(std::uint64_t)>& SafeFileWriter::FailureHook() {
    static std::function<bool(std::uint64_t)> hook;
    return hook;
}

SafeFileWriter::SafeFileWriter(std::string path) : m_path(std::move(path)) {
    m_tmpPath = m_path + ".XXXXXX";
    m_fd = mkstemp(m_tmpPath.data());
    if (m_fd < 0) {
        m_error = std::strerror(errno);
        m_tmpPath.clear();
        return;
    }
    fchmod(m_fd, 0644);
    m_ok = true;
}

SafeFileWriter::~SafeFileWriter() {
    if (m_fd >= 0) close(m_fd);
    if (!m_committed && !m_tmpPath.empty()) unlink(m_tmpPath.c_str());
}

bool SafeFileWriter::Write(const void* data, std::size_t n) {
    if (!m_ok) return false;
    auto& hook = FailureHook();
    if (hook && !hook(m_written)) {
        m_error = "No space left on device";
        return m_ok = false;
    }
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(m_fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            m_error = std::strerror(errno);
            return m_ok = false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
        m_written += static_cast<std::uint64_t>(w);
    }
    return true;
}

bool SafeFileWriter::Commit() {
    if (!m_ok) return false;
    if (fsync(m_fd) != 0 || close(m_fd) != 0) {
        m_fd = -1;
        m_error = std::strerror(errno);
        return m_ok = false;
    }
    m_fd = -1;
    if (std::rename(m_tmpPath.c_str(), m_path.c_str()) != 0) {
        m_error = std::strerror(errno);
        return m_ok = false;
    }
    m_committed = true;
    return true;
}
