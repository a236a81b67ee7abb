#include "shell/file_dialogs.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

#include "document/file_types.h"
#include "shell/dornapp.h"
#include "shell/mainfrm.h"
#include "shell/ui_services.h"

namespace {

constexpr int kAllPicturesOpenRow = 7;  // filter index 8 of the Open dialog, from 0

bool RowTaken(const FileTypeRow& row, bool openRows) {
    return openRows ? row.openRow : row.saveRow;
}

QString Text(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

FilePreviewHook& ProgramPreviewHook() {
    static FilePreviewHook hook;
    return hook;
}

// The folder part (with its '/') and the file name of a path or bare name.
std::pair<QString, QString> SplitFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return {path.left(slash + 1), path.mid(slash + 1)};
}

// The visible labels of the platform dialog, in the program's language.
void SetKoreanLabels(QFileDialog& dialog) {
    dialog.setLabelText(QFileDialog::LookIn, QString::fromUtf8("찾는 위치:"));
    dialog.setLabelText(QFileDialog::FileName, QString::fromUtf8("파일 이름:"));
    dialog.setLabelText(QFileDialog::FileType, QString::fromUtf8("파일 형식:"));
    dialog.setLabelText(QFileDialog::Reject, QString::fromUtf8("취소"));
}

void CentreOnScreen(QWidget& w) {
    if (QScreen* screen = w.screen()) w.move(screen->availableGeometry().center() - w.rect().center());
}

// The chosen row. With the filter details hidden the dialog names its filter by the type name alone.
int RowOfFilter(const QFileDialog& dialog) {
    const QString chosen = dialog.selectedNameFilter();
    const QStringList filters = dialog.nameFilters();
    for (int i = 0; i < filters.size(); ++i)
        if (filters[i] == chosen || filters[i].startsWith(chosen + QStringLiteral(" ("))) return i;
    return -1;
}

// A name typed without extension takes the chosen row's, so the path always says the type; the
// all-types row has no single extension.
void SetSuffixForRow(QFileDialog& dialog, int row) {
    const int code = FileTypeFromFilterIndex(row, false);
    dialog.setDefaultSuffix(code >= 0 && code != kFileAllPictures ? FilterRowTypeName(row, false).toLower()
                                                                  : QString());
}

}  // namespace

// ---- the file-type table's filters -------------------------------------------------------------------

int FileTypeFromFilterIndex(int index, bool openRows) {
    if (index < 0) return -1;
    int n = 0;
    for (const FileTypeRow& row : FileTypeTable())
        if (RowTaken(row, openRows) && n++ == index) return row.code;
    return -1;
}

std::u16string BuildFileFilter(bool openRows) {
    std::u16string filter;
    for (const FileTypeRow& row : FileTypeTable()) {
        if (!RowTaken(row, openRows)) continue;
        filter += row.typeName;
        filter += u'\0';
        filter += row.patterns;
        filter += u'\0';
    }
    filter += u'\0';
    return filter;
}

QStringList BuildNameFilters(bool openRows) {
    QStringList filters;
    for (const FileTypeRow& row : FileTypeTable()) {
        if (!RowTaken(row, openRows)) continue;
        QString patterns = Text(row.patterns);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.push_back(Text(row.typeName) + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters;
}

int FilterIndexFromTypeName(std::u16string_view typeName) {
    const QString wanted = Text(typeName);
    int n = 0;
    for (const FileTypeRow& row : FileTypeTable()) {
        if (!row.saveRow) continue;
        ++n;
        if (Text(row.typeName).compare(wanted, Qt::CaseInsensitive) == 0) return n;
    }
    return -1;
}

QString FilterRowTypeName(int index, bool openRows) {
    if (index < 0) return {};
    int n = 0;
    for (const FileTypeRow& row : FileTypeTable())
        if (RowTaken(row, openRows) && n++ == index) return Text(row.typeName);
    return {};
}

QString NameForFileType(const QString& nameBox, const QString& typeName) {
    if (nameBox.isEmpty()) return nameBox;
    // Only the file name's extension changes: folders may hold dots (/home/j.doe/...).
    const auto [folder, file] = SplitFolder(nameBox);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? file.left(dot) : file;
    return folder + stem + QLatin1Char('.') + typeName;
}

QString SuggestedSaveName(const QString& name) {
    return NameForFileType(name, QStringLiteral("jpg"));
}

PreviewKind PreviewKindOf(const QString& path) {
    const QString file = SplitFolder(path).second;
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return PreviewKind::None;
    const QString ext = file.mid(dot + 1).toLower();
    if (ext == QLatin1String("qlm")) return PreviewKind::Native;
    if (ext == QLatin1String("psd")) return PreviewKind::Psd;
    return PreviewKind::None;
}

void SetFilePreviewHook(FilePreviewHook hook) {
    ProgramPreviewHook() = std::move(hook);
}

// ---- the Open dialog ---------------------------------------------------------------------------------

Dlg_QlmFile::Dlg_QlmFile(QWidget* parent) : QFileDialog(parent) {
    setObjectName(QStringLiteral("Dlg_QlmFile"));
    // The program's own dialog on every platform: the preview follows its list.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFiles);
    setWindowTitle(QString::fromUtf8("이미지 열기"));
    SetKoreanLabels(*this);
    const QStringList filters = BuildNameFilters(true);
    setNameFilters(filters);
    selectNameFilter(filters.value(kAllPicturesOpenRow));
    m_previewHook = ProgramPreviewHook();
    connect(this, &QFileDialog::currentChanged, this, &Dlg_QlmFile::OnItemChanged);
    connect(this, &QFileDialog::filterSelected, this, &Dlg_QlmFile::OnTypeChange);
}

QLineEdit* Dlg_QlmFile::NameBox() const {
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

void Dlg_QlmFile::showEvent(QShowEvent* event) {
    if (!m_bInitialised) {
        m_bInitialised = true;
        setLabelText(QFileDialog::Accept, QString::fromUtf8(m_bOpenLabel ? "열기" : "저장"));
        m_bPreviewArmed = true;
        setWindowTitle(QString::fromUtf8("창의 출현, QLM 미리보기창은 [환경설정] 에서 조정"));
        CentreOnScreen(*this);
    }
    QFileDialog::showEvent(event);
}

void Dlg_QlmFile::PreviewStep(const QString& path) {
    if (path.isEmpty() || !SplitFolder(path).second.contains(QLatin1Char('.'))) return;
    // The same file is not previewed twice in a row.
    if (path == m_strLastPreview) return;
    m_strLastPreview = path;
    const PreviewKind kind = PreviewKindOf(path);
    if (kind == PreviewKind::None || QFileInfo(path).isDir()) return;
    if (m_previewHook) m_previewHook(*this, path, kind);
}

void Dlg_QlmFile::OnItemChanged(const QString& path) {
    // The item change comes before the selection change that arms the preview, so after a type change
    // the first new selection shows nothing.
    if (m_bPreviewArmed) PreviewStep(path);
    if (path.isEmpty()) return;
    if (QLineEdit* box = NameBox()) m_strNameText = box->text();
    m_bPreviewArmed = true;
}

void Dlg_QlmFile::OnTypeChange(const QString& filter) {
    (void)filter;
    m_bPreviewArmed = false;
    QLineEdit* box = NameBox();
    // A multiple selection ("a.jpg" "b.jpg") is no name to rewrite.
    if (!box || box->text().isEmpty() || box->text().contains(QLatin1Char('"'))) return;
    const QString typeName = FilterRowTypeName(RowOfFilter(*this), true);
    if (!typeName.isEmpty()) box->setText(NameForFileType(box->text(), typeName));
}

// ---- the Save dialog ---------------------------------------------------------------------------------

CDlg_PXFile::CDlg_PXFile(QWidget* parent) : QFileDialog(parent) {
    setObjectName(QStringLiteral("CDlg_PXFile"));
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setWindowTitle(QString::fromUtf8("이미지 저장"));
    SetKoreanLabels(*this);
    setLabelText(QFileDialog::Accept, QString::fromUtf8("저장"));
    setNameFilters(BuildNameFilters(false));
    connect(this, &QFileDialog::filterSelected, this, &CDlg_PXFile::OnTypeChange);
}

QLineEdit* CDlg_PXFile::NameBox() const {
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

int CDlg_PXFile::ChosenRow() const {
    return RowOfFilter(*this);
}

void CDlg_PXFile::showEvent(QShowEvent* event) {
    CentreOnScreen(*this);
    QFileDialog::showEvent(event);
}

void CDlg_PXFile::OnTypeChange(const QString& filter) {
    (void)filter;
    const int row = ChosenRow();
    SetSuffixForRow(*this, row);
    QLineEdit* box = NameBox();
    if (!box || box->text().isEmpty()) return;
    const QString typeName = FilterRowTypeName(row, false);
    if (!typeName.isEmpty()) box->setText(NameForFileType(box->text(), typeName));
    m_strNameText = box->text();
}

// ---- the dialog routines -----------------------------------------------------------------------------

QStringList ChooseImageFilesToOpen(QWidget* parent, const QString& startDir, const DialogRunner& run) {
    Dlg_QlmFile dialog(parent);
    dialog.m_bOpenLabel = true;
    if (!startDir.isEmpty()) dialog.setDirectory(startDir);
    const int result = run ? run(dialog) : dialog.exec();
    // Both must say OK: a runner that never showed the dialog chose nothing.
    if (result != QDialog::Accepted || dialog.result() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

void OpenImageFilesWithDialog(CMainFrame& frame) {
    const QStringList files = ChooseImageFilesToOpen(&frame, frame.m_strSamplesDir,
                                                     [&frame](QDialog& d) { return frame.Ui().RunModal(d); });
    // Only the first picture dialog after start-up starts in the samples folder.
    frame.m_strSamplesDir.clear();
    CDornApp* app = CDornApp::Instance();
    if (!app) return;
    // Each file becomes a document of its own; one that cannot be opened says so and the rest still open.
    for (const QString& path : files) app->OpenDocumentFile(path);
}

bool AskSaveImagePath(QWidget* parent, QString& name, int* typeOut, const QString& startDir,
                      const DialogRunner& run) {
    CDlg_PXFile dialog(parent);
    const QString suggested = SuggestedSaveName(name);
    const QStringList filters = dialog.nameFilters();
    // The row whose type name is the suggested name's extension (always JPG); the first without one.
    int index = 1;
    if (!suggested.isEmpty()) {
        const QString file = SplitFolder(suggested).second;
        const QString ext = file.mid(file.lastIndexOf(QLatin1Char('.')) + 1);
        index = std::max(1, FilterIndexFromTypeName(ext.toStdU16String()));
    }
    dialog.selectNameFilter(filters.value(index - 1));
    SetSuffixForRow(dialog, index - 1);
    const auto [folder, file] = SplitFolder(suggested);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    else if (!startDir.isEmpty())
        dialog.setDirectory(startDir);
    if (!file.isEmpty()) dialog.selectFile(file);
    dialog.m_strNameText = file;

    const int result = run ? run(dialog) : dialog.exec();
    const QStringList chosen = dialog.selectedFiles();
    if (result != QDialog::Accepted || dialog.result() != QDialog::Accepted || chosen.isEmpty()) {
        name = suggested;
        return false;
    }
    name = chosen.front();
    if (typeOut) *typeOut = FileTypeFromFilterIndex(dialog.ChosenRow(), false);
    return true;
}

QString ChooseSaveImagePath(QWidget* parent, const QString& suggested) {
    QString name = suggested;
    return AskSaveImagePath(parent, name, nullptr, QString(), DialogRunner()) ? name : QString();
}
