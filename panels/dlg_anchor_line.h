// The path strip: the four guide-path tools, the conversion into a selection, the stroke along the path
// and the close button. It keeps no state of its own; every button acts on the active document.
#pragma once
#include <QDialog>
#include <functional>

#include "panels/dialog_builder.h"

class CDornDoc;
class CMainFrame;
class QAbstractButton;

class CDlg_AnchorLine : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kX = 349;
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 35;

    explicit CDlg_AnchorLine(CMainFrame* frame, QWidget* parent = nullptr);
    // Made hidden once at start-up and kept in the main frame's m_pDlgAnchorLine.
    static CDlg_AnchorLine* CreateAtStartup(CMainFrame& frame);

    // The document the buttons act on; the main frame's active document unless set.
    std::function<CDornDoc*()> m_activeDoc;

    // Places the strip and creates its seven buttons (once).
    void OnInitDialog();
    // Shows the strip at (349, m_nPopupY - 10).
    void ShowAtPopup();
    // The buttons' commands: 5615, 5616, 5620, 5621, 5623, 5625, 1509, and 5622, which no button sends.
    void OnCommand(int id);
    // The tool switch shows the button of a path tool pressed; the reset gives all four their normal icons.
    void SetToolPressed(int id);
    void ReleaseToolButtons();
    QAbstractButton* Button(int id) const;

  private:
    CDornDoc* Doc() const;
    CMainFrame* m_pFrame;
    dlg::ControlSet m_controls;
    bool m_bInitDone = false;
};
