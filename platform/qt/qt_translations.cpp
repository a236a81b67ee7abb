#include "platform/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>

QTranslator* InstallQtKoreanTranslator(const QString& folder) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    QStringList folders;
    if (!folder.isEmpty()) {
        folders << folder;
    } else {
        // Qt's own folder first; Debian's package puts the files there, the fixed path covers a Qt
        // built elsewhere running on Debian.
        folders << QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                << QStringLiteral("/usr/share/qt6/translations");
    }
    auto* translator = new QTranslator(app);
    for (const QString& dir : folders) {
        if (translator->load(QStringLiteral("qtbase_ko"), dir) &&
            QCoreApplication::installTranslator(translator))
            return translator;
    }
    delete translator;
    return nullptr;
}
