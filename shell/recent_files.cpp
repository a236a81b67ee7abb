/*
 * Keeps a list of file paths, newest first and without duplicates, and moves it between memory and
 * an INI file. Add and Remove change only the list in memory, so Save must follow for a change to
 * last.
 */
#include "shell/recent_files.h"

#include <QFileInfo>
#include <QSettings>

namespace {
constexpr const char* kGroup = "Recent File List";
}

RecentFileList::RecentFileList(QString settingsFile, int size)
    : m_settingsFile(std::move(settingsFile)), m_nSize(size) {}

void RecentFileList::Load() {
    m_entries.clear();
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    for (int i = 1; i <= m_nSize; ++i) {
        const QString v = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!v.isEmpty() && !m_entries.contains(v)) m_entries.push_back(v);
    }
}

void RecentFileList::Save() const {
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    // An empty key removes the whole group, so a shorter list leaves no old entries behind.
    settings.remove(QString());
    for (int i = 0; i < m_entries.size(); ++i)
        settings.setValue(QStringLiteral("File%1").arg(i + 1), m_entries[i]);
    settings.endGroup();
    settings.sync();
}

void RecentFileList::Add(const QString& path) {
    if (path.isEmpty()) return;
    const QString full = QFileInfo(path).absoluteFilePath();
    m_entries.removeAll(full);
    m_entries.push_front(full);
    while (m_entries.size() > m_nSize) m_entries.pop_back();
}

void RecentFileList::Remove(int index) {
    if (index >= 0 && index < m_entries.size()) m_entries.removeAt(index);
}

QString RecentFileList::MenuText(int index) const {
    if (index < 0 || index >= m_entries.size()) return QString();
    QString name = m_entries[index];
    name.replace(QLatin1Char('&'), QLatin1String("&&"));
    // The name goes in last, so a % in it is not taken for a placeholder. An entry a&b.jpg at
    // index 0 gives "&1 a&&b.jpg".
    return QStringLiteral("&%1 %2").arg(index + 1).arg(name);
}
