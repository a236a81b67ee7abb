// Writes a whole file safely: into a temporary file beside the target, flushed, then renamed over it,
// so a failed save never damages the file that was there. Failures can be injected in tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class SafeFileWriter {
  public:
    explicit SafeFileWriter(std::string path);
    ~SafeFileWriter();  // abandons (removes the temporary file) unless Commit succeeded
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    bool Ok() const { return m_ok; }
    bool Write(const void* data, std::size_t n);
    // Flushes, closes and renames the temporary file over the target. False on any failure.
    bool Commit();
    const std::string& Error() const { return m_error; }

    // Test hook: when set, called before each write with the bytes written so far; returning false
    // makes that write fail as a full disk would.
    static std::function<bool(std::uint64_t written)>& FailureHook();

  private:
    std::string m_path;
    std::string m_tmpPath;
    int m_fd = -1;
    bool m_ok = false;
    bool m_committed = false;
    std::uint64_t m_written = 0;
    std::string m_error;
};
