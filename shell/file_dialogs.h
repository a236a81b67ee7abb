// The picture file dialogs: the filters built from the file-type table, the multi-select Open dialog
// that reports native and PSD files for a preview while the user walks the list, and the Save dialog
// that keeps the typed name's extension in step with the chosen type.
#pragma once
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>

class CMainFrame;
class QLineEdit;

// ---- the file-type table's filters (the rows are document/file_types.h's FileTypeTable) -------------

// The ImageFileType code of the index-th (from 0) open row or save row; -1 when there are fewer.
int FileTypeFromFilterIndex(int index, bool openRows);
// Each open (or save) row's type name, a NUL, its patterns and a NUL, with a further NUL at the end.
std::u16string BuildFileFilter(bool openRows);
// The same rows as the dialogs' name filters: "JPG (*.jpg *.jpeg)".
QStringList BuildNameFilters(bool openRows);
// The 1-based position among the save rows of the row whose type name equals `typeName` without
// regard to case; -1 when none does.
int FilterIndexFromTypeName(std::u16string_view typeName);
// The type name of the open (or save) row at `index` (from 0); empty when there is none.
QString FilterRowTypeName(int index, bool openRows);

// The Save dialog's suggested name for a document's path or title: the file name's extension becomes
// ".jpg" (a name without one, or a leading dot only, gets ".jpg" added). Folders keep their dots;
// an empty name stays empty.
QString SuggestedSaveName(const QString& name);
// The name box after the user picks a type: the file name's extension becomes `typeName` as written
// ("photo.jpg" and "BMP" give "photo.BMP"); an empty box stays empty.
QString NameForFileType(const QString& nameBox, const QString& typeName);

// The kinds of file the Open dialog previews.
enum class PreviewKind { None, Native, Psd };
// By the extension of the file name: "qlm" native, "psd" PSD, anything else none.
PreviewKind PreviewKindOf(const QString& path);

// What a preview of a native or PSD file is shown with. The Open dialog only reports the file: opening
// the chosen files later always reads them afresh.
using FilePreviewHook = std::function<void(QFileDialog& dialog, const QString& path, PreviewKind kind)>;
// The hook the program's Open dialogs start with (unset: no preview is shown).
void SetFilePreviewHook(FilePreviewHook hook);

// Runs a dialog modally and gives its result (UiServices::RunModal in the program, a script in tests).
using DialogRunner = std::function<int(QDialog&)>;

// ---- the Open dialog ---------------------------------------------------------------------------------

class Dlg_QlmFile : public QFileDialog {
    Q_OBJECT
  public:
    explicit Dlg_QlmFile(QWidget* parent = nullptr);

    // The preview step: a native or PSD file other than the one previewed last goes to the hook.
    void PreviewStep(const QString& path);
    // The list's current item changed (previews only while armed); a selection then re-arms.
    void OnItemChanged(const QString& path);
    // The user picked another type: no preview until the next selection, and the name box follows.
    void OnTypeChange(const QString& filter);
    QLineEdit* NameBox() const;

    bool m_bOpenLabel = true;  // the OK button reads "열기" (true) or "저장"
    QString m_strNameText;     // the name box at the last selection change
    QString m_strLastPreview;  // full path of the last file previewed
    bool m_bPreviewArmed = false;
    FilePreviewHook m_previewHook;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    bool m_bInitialised = false;
};

// ---- the Save dialog ---------------------------------------------------------------------------------

class CDlg_PXFile : public QFileDialog {
    Q_OBJECT
  public:
    explicit CDlg_PXFile(QWidget* parent = nullptr);
    // The user picked another type: the name box follows, and a name typed without extension gets
    // that type's.
    void OnTypeChange(const QString& filter);
    QLineEdit* NameBox() const;
    // The save row chosen (from 0).
    int ChosenRow() const;

    QString m_strNameText;

  protected:
    void showEvent(QShowEvent* event) override;
};

// ---- the dialog routines -----------------------------------------------------------------------------

// The Open dialog of the program: runs it (starting in the samples folder the first time after
// start-up) and opens every chosen file as a document of its own.
void OpenImageFilesWithDialog(CMainFrame& frame);
// Chooses the files to open: the Open dialog run by `run`, starting in `startDir` when not empty.
// Empty when cancelled.
QStringList ChooseImageFilesToOpen(QWidget* parent, const QString& startDir, const DialogRunner& run);

// The Save dialog: `name` (in and out) is the document's path or title and receives the chosen path
// (on Cancel it keeps the suggested name); `typeOut` (may be null) receives the chosen row's
// ImageFileType (0, 1, 2, 3, 5 or 8); `startDir`, when not empty, is the folder for a name without one.
// True when the user pressed Save.
bool AskSaveImagePath(QWidget* parent, QString& name, int* typeOut, const QString& startDir,
                      const DialogRunner& run);
// The Save dialog run modally, for a caller that needs only the path; empty on Cancel.
QString ChooseSaveImagePath(QWidget* parent, const QString& suggested);
