// The quick photo-edit panel: a small tool window with three pages of icon buttons for the commands most
// used on photographs. Each button runs a command of the active document through the main frame; the
// frame keeps its tool buttons and its undo and redo enablement current.
#pragma once
#include <QWidget>
#include <array>

#include "panels/dialog_builder.h"
#include "shell/tool_switch.h"

class CMainFrame;
class CShadeIconButton;
class QTabBar;

inline constexpr int IDD_QUICK_EDIT = 1101;
inline constexpr int IDC_QUICK_EDIT_TAB = 3324;
inline constexpr int IDC_QUICK_EDIT_STATIC = 5000;

class CQuickEditPanel : public QWidget, public ToolButtonStrip {
    Q_OBJECT
  public:
    // 165 x 156 dialog units.
    static constexpr int kWidth = dlg::DialogUnitsToPixelsX(165), kHeight = dlg::DialogUnitsToPixelsY(156);
    // The buttons shown pushed while their tool is current.
    static constexpr std::array<int, 4> kToolButtons = {1570, 1382, 1354, 1342};

    explicit CQuickEditPanel(CMainFrame& frame);

    // The shown page (0 size and selection, 1 colour, 2 finishing and saving).
    int Page() const { return m_nPage; }
    void ShowPage(int page);
    // Runs the command of a button (what clicking it does).
    void OnButton(int id);
    // Hides the panel; the frame has recorded its rectangle.
    void ClosePanel();
    // The pushed buttons follow the current tool; undo and redo follow their enable rules.
    void RefreshState();

    void ShowToolPressed(int id) override;
    void ResetToolButtons() override;

    CShadeIconButton* Button(int id) const;
    QTabBar* Tabs() const { return m_pTabs; }
    // The controls of a page (-1: those shown on every page).
    const dlg::ControlSet& PageControls(int page) const;

    // Made hidden at start-up, as the frame's toggle makes it.
    static CQuickEditPanel* CreateAtStartup(CMainFrame& frame);

  protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void RememberRect();

    CMainFrame& m_frame;
    QTabBar* m_pTabs = nullptr;
    dlg::ControlSet m_always;
    std::array<dlg::ControlSet, 3> m_pages;
    int m_nPage = 0;
};
