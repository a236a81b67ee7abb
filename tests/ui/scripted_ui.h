// UI services for tests: answers come from a script, every question is recorded, nothing waits.
#pragma once
#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>

#include "shell/ui_services.h"

class ScriptedUi : public UiServices {
  public:
    struct Box {
        QString text;
        int buttons;
    };
    struct ColourRequest {
        COLORREF initial;
        QString title;
        QPoint pos;
    };

    std::deque<int> answers;  // message-box answers, first first; empty gives the default
    std::vector<Box> boxes;
    std::vector<QString> dialogs;  // class names of the dialogs run
    int modalResult = QDialog::Accepted;
    std::function<void(QDialog&)> onModal;
    QStringList openFiles;
    int openCalls = 0;
    QString saveAnswer;  // empty: the save dialog is cancelled
    QStringList saveRequests;
    std::optional<COLORREF> colourAnswer;
    std::vector<ColourRequest> colourRequests;
    QStringList urls;

    int MessageBox(QWidget*, const QString& text, int buttons) override {
        boxes.push_back({text, buttons});
        if (answers.empty()) return buttons == kMbOk ? kIdOk : kIdCancel;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    int RunModal(QDialog& dialog) override {
        dialogs.push_back(QString::fromLatin1(dialog.metaObject()->className()));
        if (onModal) onModal(dialog);
        return modalResult;
    }
    QStringList ChooseOpenFiles(QWidget*, const QString&) override {
        ++openCalls;
        return openFiles;
    }
    QString ChooseSaveFile(QWidget*, const QString& suggested) override {
        saveRequests.push_back(suggested);
        return saveAnswer;
    }
    std::optional<COLORREF> ChooseColor(QWidget*, COLORREF initial, const QString& title,
                                        QPoint pos) override {
        colourRequests.push_back({initial, title, pos});
        return colourAnswer;
    }
    void OpenUrl(const QString& url) override { urls.push_back(url); }

    // Single-file choosers: answers first first (an empty answer or none cancels); requests recorded.
    std::deque<QString> fileAnswers;
    std::vector<FileChooserRequest> fileRequests;
    QString ChooseFile(QWidget*, const FileChooserRequest& request) override {
        fileRequests.push_back(request);
        if (fileAnswers.empty()) return QString();
        QString a = fileAnswers.front();
        fileAnswers.pop_front();
        return a;
    }
};
