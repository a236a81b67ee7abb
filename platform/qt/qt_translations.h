// Qt's own texts (file chooser columns and buttons, print dialog, standard buttons) in Korean, to match
// the program's interface whatever the user's locale.
#pragma once
#include <QString>

class QTranslator;

// Loads Qt's Korean translation ("qtbase_ko.qm") from `folder`, or from Qt's translation folder when
// `folder` is empty, and installs it on the application. The translator belongs to the application
// object. Null when no translation file was found (Qt then speaks English).
QTranslator* InstallQtKoreanTranslator(const QString& folder = QString());
