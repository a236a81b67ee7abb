#include <QApplication>
#include <clocale>

#include "movie/ui/preview_player.h"
#include "platform/core/clipboard.h"
#include "platform/core/text_rasterizer.h"
#include "platform/qt/app_paths.h"
#include "platform/qt/clipboard_qt.h"
#include "platform/qt/qt_translations.h"
#include "platform/qt/text_rasterizer_qt.h"
#include "shell/dornapp.h"
#include "shell/ui_services.h"

int main(int argc, char** argv) {
    // The media back end is chosen when the application object starts.
    ChooseMediaBackend();
    QApplication app(argc, argv);
    // Numbers are written and read without the locale.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName(QLatin1String(kOrganisationName));
    QCoreApplication::setApplicationName(QLatin1String(kApplicationName));
    // Qt's own dialogs speak Korean as the program does (English when the translation is missing).
    InstallQtKoreanTranslator();

    // The engine draws text through the platform's rasteriser, which needs the application object.
    static QtTextRasterizer textRasterizer;
    SetTextRasterizer(&textRasterizer);
    // The document's copy and paste go through the system clipboard.
    static QtClipboard clipboard;
    SetClipboard(&clipboard);

    QtUiServices ui;
    int rc = 0;
    {
        CDornApp dornApp(ui, AppPaths::FromEnvironment());
        // Qt has taken out the options it knows; what is left after the program name are files.
        QStringList args = QCoreApplication::arguments();
        if (!args.isEmpty()) args.removeFirst();
        if (!dornApp.InitInstance(args)) return 0;
        rc = QApplication::exec();
        dornApp.ExitInstance();
    }
    return rc;
}
