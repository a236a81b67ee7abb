// The environment-options dialog: cursor kind and selection tone, the hatch of transparent areas, the
// path colours, the grid colour and spacing, and the start-up and preview flags, on five tabs whose
// controls are shown and hidden by hand. Nothing reaches the main frame before OK.
#pragma once
#include <QDialog>
#include <array>
#include <vector>

#include "panels/dialog_builder.h"
#include "platform/core/colour.h"

class CHoverColorButton;
class CMainFrame;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;

inline constexpr int IDD_OPTIONS = 1130;
inline constexpr int IDC_OPTIONS_TAB = 1247;
inline constexpr int IDC_OPTIONS_OK = 1575;
inline constexpr int IDC_OPT_CURSOR_ICON0 = 5088;  // + kind
inline constexpr int IDC_POINTER_STYLE1 = 5060;    // .. 5064
inline constexpr int IDC_OPT_SEL_TONE = 5089;
inline constexpr int IDC_TRANSP_PICTURE1 = 5026;  // .. 5031
inline constexpr int IDC_TRANSP_PATTERN1 = 5020;  // .. 5025
inline constexpr int IDC_OPT_STATIC = 5000;
inline constexpr int IDC_OPT_SAMPLE = 5001;
inline constexpr int IDC_PALETTE_COLOR1 = 5040;  // .. 5055
inline constexpr int IDC_PATH_POINT_PICK = 5013;
inline constexpr int IDC_PATH_SEGMENT_PICK = 5014;
inline constexpr int IDC_GRID_GAP_EDIT = 1251;
inline constexpr int IDC_GRID_GAP_SPIN = 1173;
inline constexpr int IDC_OPT_RESET_PARAMS = 5010;
inline constexpr int IDC_OPT_UPDATE_CHECK = 3132;
inline constexpr int IDC_OPT_SHOW_OPEN = 5011;
inline constexpr int IDC_OPT_PREVIEW_AUTOCLOSE = 5012;

// The 16 palette colours in id order.
extern const COLORREF kOptionsPalette[16];

class CDlg_Options : public QDialog {
    Q_OBJECT
  public:
    explicit CDlg_Options(CMainFrame* frame, QWidget* parent = nullptr);

    // Reads the working values, builds the controls and shows tab 0.
    void OnInitDialog();
    void OnTabChange(int tab);
    // Palette button `index` (0..15).
    void OnPalette(int index);
    void OnPathPick(bool point);
    void OnCursorBox(int kind);
    void OnHatchBox(int style);
    // A spin click on the grid spacing: up adds one; within 4..40.
    void OnGridSpin(bool up);
    void OnGridGapChanged();
    // Checks the spacing (0..40, else the range message and the dialog stays open), writes every value
    // and closes with OK.
    void OnOK();

    QTabBar* Tabs() const { return m_pTabs; }
    QWidget* Control(int id) const { return m_controls.control(id); }
    std::vector<QWidget*> Controls(int id) const { return m_controls.controls(id); }
    QCheckBox* Check(int id) const;
    QLineEdit* GapEdit() const;
    CHoverColorButton* PointSample() const { return m_pPointSample; }
    CHoverColorButton* SegmentSample() const { return m_pSegmentSample; }
    CHoverColorButton* GridSample() const { return m_pGridSample; }
    CHoverColorButton* PaletteButton(int index) const { return m_palette[index]; }
    // The widgets shown on a tab.
    const std::vector<QWidget*>& TabControls(int tab) const { return m_tabControls[tab]; }

    // Working values.
    int m_nTab = 0;
    int m_nCursorType = 0;
    int m_nTranspHatch = 0;
    COLORREF m_clrPoint = 0, m_clrSegment = 0, m_clrGrid = 0;
    int m_nGridGap = 4;
    bool m_bPickPoint = true;

  private:
    void SetOnlyChecked(int firstId, int count, int chosen);

    CMainFrame* m_pFrame;
    QFont m_font;
    dlg::ControlSet m_controls;
    QTabBar* m_pTabs = nullptr;
    CHoverColorButton* m_pPointSample = nullptr;
    CHoverColorButton* m_pSegmentSample = nullptr;
    CHoverColorButton* m_pGridSample = nullptr;
    std::array<CHoverColorButton*, 16> m_palette{};
    std::array<std::vector<QWidget*>, 5> m_tabControls;
};
