// The private temporary folder of one running instance (the undo history's files live there), and the
// removal of folders that instances no longer running left behind.
//
// Each instance makes base/inst-<pid>-XXXXXX (mode 0700) and holds an exclusive lock on the ".lock" file
// inside it for as long as it runs; the lock goes away with the process however it ends. A folder whose
// lock can be taken belongs to no running instance and is removed; a locked folder is never touched.
#pragma once
#include <string>
#include <vector>

class InstanceFolder {
  public:
    InstanceFolder() = default;
    ~InstanceFolder();  // releases the lock and removes the folder
    InstanceFolder(const InstanceFolder&) = delete;
    InstanceFolder& operator=(const InstanceFolder&) = delete;

    // Creates `base` (mode 0700, parents as needed) and this instance's folder in it, and takes its lock.
    // False (and no folder) when that fails; Error() says why.
    bool Create(const std::string& base);
    // Keeps the folder on disk at destruction (the lock still goes).
    void KeepOnExit() { m_bKeep = true; }

    const std::string& Path() const { return m_path; }
    bool IsOpen() const { return m_lockFd >= 0; }
    const std::string& Error() const { return m_error; }

    // Removes every instance folder under `base` that no running instance holds. Entries that are not
    // instance folders (other names, files, symbolic links) are left alone. Returns the removed paths.
    static std::vector<std::string> RemoveStale(const std::string& base);

  private:
    void Release();
    std::string m_path;
    std::string m_error;
    int m_lockFd = -1;
    bool m_bKeep = false;
};

inline constexpr const char* kInstanceLockName = ".lock";
inline constexpr const char* kInstancePrefix = "inst-";
