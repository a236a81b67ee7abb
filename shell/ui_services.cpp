#include "shell/ui_services.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "shell/file_dialogs.h"

QString MessageBoxCaption() {
    return QStringLiteral("Quillmere");
}

int QtUiServices::MessageBox(QWidget* parent, const QString& text, int buttons) {
    QMessageBox box(parent);
    box.setWindowTitle(MessageBoxCaption());
    box.setText(text);
    box.setIcon(buttons == kMbOk ? QMessageBox::Warning : QMessageBox::Question);
    struct Choice {
        const char* text;
        QMessageBox::ButtonRole role;
        int answer;
    };
    std::vector<Choice> choices;
    switch (buttons) {
        case kMbOkCancel:
            choices = {{"확인", QMessageBox::AcceptRole, kIdOk},
                       {"취소", QMessageBox::RejectRole, kIdCancel}};
            break;
        case kMbYesNoCancel:
            choices = {{"예(&Y)", QMessageBox::YesRole, kIdYes},
                       {"아니요(&N)", QMessageBox::NoRole, kIdNo},
                       {"취소", QMessageBox::RejectRole, kIdCancel}};
            break;
        case kMbYesNo:
            choices = {{"예(&Y)", QMessageBox::YesRole, kIdYes}, {"아니요(&N)", QMessageBox::NoRole, kIdNo}};
            break;
        default:
            choices = {{"확인", QMessageBox::AcceptRole, kIdOk}};
            break;
    }
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (const Choice& c : choices)
        made.emplace_back(box.addButton(QString::fromUtf8(c.text), c.role), c.answer);
    box.setDefaultButton(static_cast<QPushButton*>(made.front().first));
    box.exec();
    for (const auto& [button, answer] : made)
        if (box.clickedButton() == button) return answer;
    // Closed by Escape or the close box: Cancel where there is one, otherwise the only answer.
    return buttons == kMbYesNo ? kIdNo : (buttons == kMbOk ? kIdOk : kIdCancel);
}

int QtUiServices::RunModal(QDialog& dialog) {
    return dialog.exec();
}

QStringList QtUiServices::ChooseOpenFiles(QWidget* parent, const QString& startDir) {
    return QFileDialog::getOpenFileNames(parent, QString(), startDir);
}

QString QtUiServices::ChooseSaveFile(QWidget* parent, const QString& suggested) {
    // The picture Save dialog: its type rows, the suggested name and the name box following the type.
    return ChooseSaveImagePath(parent, suggested);
}

std::optional<COLORREF> QtUiServices::ChooseColor(QWidget* parent, COLORREF initial, const QString& title,
                                                  QPoint pos) {
    QColorDialog dlg(QColor(GetRValue(initial), GetGValue(initial), GetBValue(initial)), parent);
    dlg.setWindowTitle(title);
    dlg.setOption(QColorDialog::DontUseNativeDialog, true);
    dlg.setGeometry(pos.x(), pos.y(), 330, 370);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    const QColor c = dlg.selectedColor();
    return RGB(c.red(), c.green(), c.blue());
}

void QtUiServices::OpenUrl(const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
}

QString UiServices::ChooseFile(QWidget*, const FileChooserRequest&) {
    return QString();
}

QString QtUiServices::ChooseFile(QWidget* parent, const FileChooserRequest& request) {
    QStringList rows;
    for (const FileChooserRequest::Filter& f : request.filters) {
        QString patterns = f.patterns;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // "*.*" of the system means every file; here names need not have a dot.
        if (patterns == QStringLiteral("*.*")) patterns = QStringLiteral("*");
        rows.push_back(f.text + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    const QString filter = rows.join(QStringLiteral(";;"));
    return request.save ? QFileDialog::getSaveFileName(parent, request.title, request.start, filter)
                        : QFileDialog::getOpenFileName(parent, request.title, request.start, filter);
}
