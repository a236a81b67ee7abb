// The recent-file list of nine entries, kept with the registry stand-in under "Quillmere Applications"
// (group "Recent File List", keys File1 ... File9).
#pragma once
#include <QString>
#include <QStringList>

class RecentFileList {
  public:
    explicit RecentFileList(QString settingsFile, int size = 9);

    void Load();
    void Save() const;
    // Puts the file first (an entry already there moves up); the oldest drops off a full list.
    void Add(const QString& path);
    void Remove(int index);
    const QStringList& Entries() const { return m_entries; }
    int Size() const { return m_nSize; }
    // The menu text of entry `index` ("&1 /path/name.jpg").
    QString MenuText(int index) const;

  private:
    QString m_settingsFile;
    int m_nSize;
    QStringList m_entries;
};
