/*
 * Shows a small modal dialog with two ways to export a document's measurements, each writing into
 * the frame's start folder. RunMeasureExportDialog builds the dialog, calls OnInitDialog to create
 * and connect the controls, and then runs it modally. The export functions do the writing and
 * return a result; the handlers here only turn that result into a message box or an opened file.
 */
#include "measure/ui/dlg_excel.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QUrl>

#include "document/dorndoc.h"
#include "measure/model/measure_export.h"
#include "platform/qt/xlsx_writer.h"
#include "shell/mainfrm.h"
#include "shell/ui_services.h"

namespace {

using dlg::ControlKind;

constexpr dlg::ControlRow kRows[] = {
    {IDC_EXCEL_PATH, ControlKind::Edit, 30, 40, 300, 62, ""},
    {IDC_EXPORT_EXCEL, ControlKind::ShadeButton, 30, 90, 120, 110, "엑셀로 변환"},
    {IDC_EXPORT_TEXT, ControlKind::ShadeButton, 140, 90, 230, 110, "텍스트로 출력"},
    {IDC_EXCEL_CLOSE, ControlKind::ShadeButton, 250, 90, 300, 110, "닫기"},
};

}  // namespace

DlgExcel::DlgExcel(CMainFrame& frame, CDornDoc* doc, QWidget* parent)
    : QDialog(parent), m_frame(frame), m_pDoc(doc) {}

// Used only for display in the read-only edit. The export itself gets the bare start folder, and
// the file opened afterwards is the path in its result.
QString DlgExcel::WorkbookPath() const {
    return m_frame.m_szStartDir + QLatin1Char('/') + QString::fromUtf8(kWorkbookFileName);
}

void DlgExcel::OnInitDialog() {
    setWindowTitle(QStringLiteral("엑셀로 변환"));
    resize(330, 130);
    m_controls = dlg::BuildControls(this, kRows);
    if (auto* edit = m_controls.get<QLineEdit>(IDC_EXCEL_PATH)) {
        edit->setReadOnly(true);
        edit->setText(WorkbookPath());
    }
    if (auto* b = m_controls.get<QAbstractButton>(IDC_EXPORT_EXCEL))
        connect(b, &QAbstractButton::clicked, this, [this] { OnExportExcel(); });
    if (auto* b = m_controls.get<QAbstractButton>(IDC_EXPORT_TEXT))
        connect(b, &QAbstractButton::clicked, this, [this] { OnExportText(); });
    if (auto* b = m_controls.get<QAbstractButton>(IDC_EXCEL_CLOSE))
        connect(b, &QAbstractButton::clicked, this, [this] { accept(); });
}

// Success shows no message because the opened workbook is the feedback; only a failure raises a
// box. Without a document nothing happens.
void DlgExcel::OnExportExcel() {
    if (!m_pDoc) return;
    auto writer = MakeXlsxWriter();
    const MeasureExportResult r = ExportMeasureWorkbook(*m_pDoc, *writer, m_frame.m_szStartDir.toStdString());
    if (!r.ok) {
        m_frame.Ui().MessageBox(this, QString::fromStdString(r.message), kMbOk);
        return;
    }
    m_frame.Ui().OpenUrl(QUrl::fromLocalFile(QString::fromStdString(r.path)).toString());
}

// The result's message is shown for success and failure alike, since no file is opened here.
void DlgExcel::OnExportText() {
    if (!m_pDoc) return;
    const MeasureExportResult r = ExportMeasureText(*m_pDoc, m_frame.m_szStartDir.toStdString());
    m_frame.Ui().MessageBox(this, QString::fromStdString(r.message), kMbOk);
}

// The result tells how the dialog was closed, not whether anything was exported: the close button
// accepts and gives kIdOk, while Esc rejects and gives kIdCancel.
int RunMeasureExportDialog(CMainFrame& frame, CDornDoc& doc) {
    DlgExcel dlg(frame, &doc, &frame);
    dlg.OnInitDialog();
    return frame.Ui().RunModal(dlg) == QDialog::Accepted ? kIdOk : kIdCancel;
}
