// The measurement palette: a tool window with a page of measurement tools, calibration and export, and a
// page of image-editing commands. Its buttons send ordinary command ids; the ones below it handles
// itself, the rest go through the main frame's router.
#pragma once
#include <QDialog>
#include <QString>
#include <vector>

class CMainFrame;
class CShadeIconButton;
class QLabel;
class QTabBar;

class CDlg_MicroTools : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kTemplateId = 2595;  // IDD_MEASURE_TOOLS
    static constexpr int kTabId = 3324;       // IDC_PANEL_TAB

    explicit CDlg_MicroTools(CMainFrame& frame);

    // Command 2531: hides a visible palette, shows a hidden one, or creates it (page 0 shown).
    static void Toggle(CMainFrame& frame);
    // The palette of `frame`, or null when it was never created.
    static CDlg_MicroTools* Of(CMainFrame& frame);

    // Shows or hides the 18 measurement buttons (the two hints are always hidden) or the 13 editing buttons.
    void ShowMeasurePage(bool show);
    void ShowEditPage(bool show);
    void OnTabChange(int page);
    void ShowCalibration(const QString& text);
    void ShowRegisterHints(const QString& first, const QString& second);
    void EnableTabs(bool enable);
    // A button's command: the palette's own, or sent through the main frame.
    void OnCommand(int id);
    // The palette's OK hides it.
    void accept() override { hide(); }

    int Page() const { return m_nPage; }
    QTabBar* Tabs() const { return m_pTab; }
    CShadeIconButton* Button(int id) const;
    const std::vector<CShadeIconButton*>& MeasureButtons() const { return m_measure; }
    const std::vector<CShadeIconButton*>& EditButtons() const { return m_edit; }
    QLabel* Hint(int i) const { return m_pHint[i]; }
    QLabel* CalibrationLabel() const { return m_pCalibLabel; }

  private:
    CMainFrame& m_frame;
    QTabBar* m_pTab = nullptr;
    QLabel* m_pHint[2] = {};
    QLabel* m_pCalibLabel = nullptr;
    std::vector<CShadeIconButton*> m_measure, m_edit;
    int m_nPage = 0;
};
