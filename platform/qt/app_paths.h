// Where the program keeps its files: settings beside the registry stand-in in the per-user configuration
// folder, read-only data beside the executable (build tree) or in share/quillmere (installed), the
// temporary history files under the per-user cache folder. Nothing goes into the program's folder and
// the current directory is never changed.
#pragma once
#include <QString>

inline constexpr const char* kOrganisationName = "Quillmere Applications";
inline constexpr const char* kApplicationName = "Quillmere";

struct AppPaths {
    QString configDir;  // settings files ("Veltmar_370.ini", "FirstShow.ini", the recent-file list)
    QString dataDir;    // read-only data ("KrStr2JpStr.txt")
    QString tmpBase;    // parent of the per-instance temporary folders
    QString startDir;   // the current folder at start

    // $XDG_CONFIG_HOME (default ~/.config) and $XDG_CACHE_HOME (default ~/.cache), each followed by
    // "Quillmere Applications"; the data folder from the executable's location.
    static AppPaths FromEnvironment();
    // Every folder under `root` (tests).
    static AppPaths UnderRoot(const QString& root);
};

// The data file `name` in the data folder, or empty when it is not there.
QString FindDataFile(const AppPaths& paths, const QString& name);
