// What the user interface asks of the user: message boxes with the system's texts and buttons, modal
// dialogs, colour and file choosers, opening a web address. The program installs QtUiServices; tests
// install a scripted version that answers and records, so nothing ever waits for a person.
#pragma once
#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "document/document_host.h"
#include "platform/core/colour.h"

class QDialog;
class QWidget;

// One file asked for with the caller's own filters and title (the movie maker's choosers).
struct FileChooserRequest {
    struct Filter {
        QString text;      // what the row shows, e.g. "이미지파일(*.jpg,*.bmp)"
        QString patterns;  // ';'-separated, e.g. "*.jpg;*.bmp"
    };
    bool save = false;
    QString title;
    std::vector<Filter> filters;
    QString start;  // the folder, or for a save the suggested path
};

class UiServices {
  public:
    virtual ~UiServices() = default;
    // `buttons` is a MessageBoxButtons value; the result a MessageBoxAnswer.
    virtual int MessageBox(QWidget* parent, const QString& text, int buttons) = 0;
    // Runs a dialog modally; its result (QDialog::Accepted or Rejected).
    virtual int RunModal(QDialog& dialog) = 0;
    // Files to open; empty when the user cancels.
    virtual QStringList ChooseOpenFiles(QWidget* parent, const QString& startDir) = 0;
    // Where to save a picture, starting from `suggested`; empty when the user cancels.
    virtual QString ChooseSaveFile(QWidget* parent, const QString& suggested) = 0;
    // A colour, starting from `initial`; nothing when the user cancels.
    virtual std::optional<COLORREF> ChooseColor(QWidget* parent, COLORREF initial, const QString& title,
                                                QPoint pos) = 0;
    virtual void OpenUrl(const QString& url) = 0;
    // One file to open or save as the request says; empty when the user cancels.
    virtual QString ChooseFile(QWidget* parent, const FileChooserRequest& request);
};

// Message-box caption of the program.
QString MessageBoxCaption();

class QtUiServices : public UiServices {
  public:
    int MessageBox(QWidget* parent, const QString& text, int buttons) override;
    int RunModal(QDialog& dialog) override;
    QStringList ChooseOpenFiles(QWidget* parent, const QString& startDir) override;
    QString ChooseSaveFile(QWidget* parent, const QString& suggested) override;
    std::optional<COLORREF> ChooseColor(QWidget* parent, COLORREF initial, const QString& title,
                                        QPoint pos) override;
    void OpenUrl(const QString& url) override;
    QString ChooseFile(QWidget* parent, const FileChooserRequest& request) override;
};
