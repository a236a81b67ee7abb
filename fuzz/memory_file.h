// The fuzz input as a file the readers can open by name (an anonymous memory file, no disk).
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

class FuzzMemoryFile {
  public:
    FuzzMemoryFile(const std::uint8_t* data, std::size_t size) {
        m_fd = memfd_create("fuzz_input", 0);
        if (m_fd < 0) std::abort();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = write(m_fd, data + done, size - done);
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~FuzzMemoryFile() { close(m_fd); }
    FuzzMemoryFile(const FuzzMemoryFile&) = delete;
    FuzzMemoryFile& operator=(const FuzzMemoryFile&) = delete;
    const std::string& Path() const { return m_path; }

  private:
    int m_fd = -1;
    std::string m_path;
};
