/*
 * Works out the program's folders as path strings, either from the environment and the
 * executable's place or under one given root. It creates no folder, so a returned path need not
 * exist.
 */
#include "platform/qt/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString XdgDir(const char* variable, const char* fallbackUnderHome) {
    const QString value = qEnvironmentVariable(variable);
    // XDG base directories must be absolute; a relative value is ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return value;
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}

// The data file beside the executable is tested first, so a build tree wins over an installed
// share folder. When neither is found the executable's folder is still returned.
QString ExecutableDataDir() {
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (exeDir.isEmpty()) return QString();
    if (QFileInfo::exists(exeDir + QStringLiteral("/KrStr2JpStr.txt"))) return exeDir;
    const QString installed = QDir::cleanPath(exeDir + QStringLiteral("/../share/quillmere"));
    if (QFileInfo(installed).isDir()) return installed;
    return exeDir;
}

}  // namespace

// Needs the QCoreApplication to exist, since the executable's folder is asked from it.
AppPaths AppPaths::FromEnvironment() {
    AppPaths p;
    const QString org = QLatin1String(kOrganisationName);
    p.configDir = XdgDir("XDG_CONFIG_HOME", ".config") + QLatin1Char('/') + org;
    p.tmpBase = XdgDir("XDG_CACHE_HOME", ".cache") + QLatin1Char('/') + org + QStringLiteral("/tmp");
    p.dataDir = ExecutableDataDir();
    p.startDir = QDir::currentPath();
    return p;
}

AppPaths AppPaths::UnderRoot(const QString& root) {
    AppPaths p;
    p.configDir = root + QStringLiteral("/config");
    p.dataDir = root + QStringLiteral("/data");
    p.tmpBase = root + QStringLiteral("/cache/tmp");
    p.startDir = root + QStringLiteral("/start");
    return p;
}

QString FindDataFile(const AppPaths& paths, const QString& name) {
    // An empty folder would otherwise make the path "/name", at the root of the file system.
    if (paths.dataDir.isEmpty()) return QString();
    const QString path = paths.dataDir + QLatin1Char('/') + name;
    return QFileInfo::exists(path) ? path : QString();
}
