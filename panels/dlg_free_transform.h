// The free transform's strip: its title (the mode) and OK / Cancel. OK commits the transform on the
// active document, Cancel gives back the state the mode found; either ends the mode.
#pragma once
#include <QDialog>
#include <functional>

#include "panels/dialog_builder.h"

class CDornDoc;
class CMainFrame;
class QAbstractButton;
class QLabel;

inline constexpr int IDD_FREE_TRANSFORM = 3394;
inline constexpr int IDC_FREE_TRANSFORM_OK = 5321;
inline constexpr int IDC_FREE_TRANSFORM_CANCEL = 5322;
inline constexpr int IDC_FREE_TRANSFORM_TITLE = 5000;

class CDlg_FreeTransform : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 35;

    explicit CDlg_FreeTransform(CMainFrame* frame, QWidget* parent = nullptr);
    // Made hidden once at start-up and kept in the main frame's m_pDlgFreeTransform.
    static CDlg_FreeTransform* CreateAtStartup(CMainFrame& frame);

    // Shows the strip at (0, m_nPopupY - 10); the active document goes to zoom 1.0 first.
    void ShowAtPopup();
    void SetTitle(const QString& title);
    QString Title() const;
    // 5321: CDornDoc::CommitFreeTransform; the strip closes when the document ended the mode.
    void OnOk();
    // 5322: the state before the mode comes back, the tool buttons are reset, no tool is current.
    void OnCancel();
    QAbstractButton* Button(int id) const;

    // The document the buttons work on; the frame's active document unless a test sets it.
    std::function<CDornDoc*()> m_activeDoc;

  private:
    CDornDoc* ActiveDoc() const;
    CMainFrame* m_pFrame;
    dlg::ControlSet m_controls;
};
