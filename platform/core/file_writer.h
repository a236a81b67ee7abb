// Writes a whole file safely: into a temporary file beside the target, flushed, then renamed over it,
// so a failed save never damages the file that was there. Failures can be injected in tests.
//
// Saving over a file keeps what that file was: its permission bits and, where the user may, its owner
// and group. Saving over a symbolic link writes the file the link points to and leaves the link. The
// temporary file is a hidden name with a fixed mark (".<name>.qmsave-<hash>.<6 letters>", the name cut
// so the whole fits the file system's 255 bytes); leftovers of a crash with the same target are removed
// by the next save of that target.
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
    // Writes at `offset` of the temporary file, leaving where Write appends as it was: for a writer that
    // seeks back to patch what it wrote first. A gap before `offset` reads as zeros.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t n);
    // Flushes, closes and renames the temporary file over the target. False on any failure.
    bool Commit();
    // Why the writer failed, in Korean (see FileErrorText); empty while it has not.
    const std::string& Error() const { return m_error; }
    // The errno of the failure, 0 while there was none.
    int ErrorNumber() const { return m_errno; }
    // The file that is written: the path given, or the file its symbolic links lead to.
    const std::string& TargetPath() const { return m_path; }
    const std::string& TemporaryPath() const { return m_tmpPath; }

    // The temporary name used for saves into `target` without its random tail, for tests and cleanup:
    // ".<cut name>.qmsave-<8 hex digits>." in the target's folder.
    static std::string TemporaryPrefix(const std::string& target);

    // Test hook: when set, called before each write with the bytes written so far; returning false
    // makes that write fail as a full disk would.
    static std::function<bool(std::uint64_t written)>& FailureHook();

  private:
    bool Fail(int err);
    void StartWriteBack();

    std::string m_path;
    std::string m_tmpPath;
    int m_fd = -1;
    bool m_ok = false;
    bool m_committed = false;
    std::uint64_t m_written = 0;
    std::uint64_t m_writeBackAt = 0;  // m_written when the disk was last asked to take the bytes so far
    std::string m_error;
    int m_errno = 0;
};

// The reason of a failed file operation in Korean, for messages: "디스크 공간이 부족합니다." for
// ENOSPC and so on; an errno without its own text gives the system's text with its number.
std::string FileErrorText(int err);
