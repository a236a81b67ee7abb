// The export dialog of the measurement items: a workbook of the table with a picture of the document
// ("엑셀로 변환"), or the text file ("텍스트로 출력"), both in the start folder.
#pragma once
#include <QDialog>
#include <QString>

#include "panels/dialog_builder.h"

class CDornDoc;
class CMainFrame;

inline constexpr int IDD_EXCEL_EXPORT = 3168;
inline constexpr int IDC_EXCEL_PATH = 1205;
inline constexpr int IDC_EXPORT_EXCEL = 5157;
inline constexpr int IDC_EXPORT_TEXT = 5158;
inline constexpr int IDC_EXCEL_CLOSE = 5155;

// Runs the dialog modally over `doc` through the frame's UI services; kIdOk or kIdCancel.
int RunMeasureExportDialog(CMainFrame& frame, CDornDoc& doc);

class DlgExcel : public QDialog {
    Q_OBJECT
  public:
    DlgExcel(CMainFrame& frame, CDornDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    // Button 5157: the workbook, then opened for the user.
    void OnExportExcel();
    // Button 5158: the text file.
    void OnExportText();
    const dlg::ControlSet& Controls() const { return m_controls; }
    QString WorkbookPath() const;

  private:
    CMainFrame& m_frame;
    CDornDoc* m_pDoc;
    dlg::ControlSet m_controls;
};
