// The measurement work-environment dialog ("작업 환경 설정"): the drawing settings of the measurements
// and the grid, transparency hatch, cursor and selection-tone settings, on four tabs.
#pragma once
#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/core/colour.h"

class CMainFrame;
class QAbstractButton;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabBar;
class QWidget;

inline constexpr int IDD_MEASURE_OPTIONS = 3190;
inline constexpr int IDC_MOPT_TAB = 1247;
inline constexpr int IDC_MOPT_OK = 1575;
inline constexpr int IDC_MOPT_CANCEL = 1576;
inline constexpr int IDC_MOPT_LINE_COLOUR = 5314;
inline constexpr int IDC_MOPT_HILITE_COLOUR = 5315;
inline constexpr int IDC_MOPT_TEXT_COLOUR = 5313;
inline constexpr int IDC_MOPT_LINE_WIDTH = 2730;
inline constexpr int IDC_MOPT_FONT_SIZE = 3134;
inline constexpr int IDC_MOPT_FONT_FACE = 1209;
// Must be directly followed by IDC_MOPT_TWO_DECIMALS, because the pair is handled as a group of
// consecutive ids.
inline constexpr int IDC_MOPT_ONE_DECIMAL = 3335;
inline constexpr int IDC_MOPT_TWO_DECIMALS = 3336;
inline constexpr int IDC_MOPT_LABELS = 2726;
inline constexpr int IDC_MOPT_POINT_SHAPE0 = 5070;  // .. 5075
inline constexpr int IDC_MOPT_REDRAW_ALL = 3133;
inline constexpr int IDC_MOPT_UPDATE_CHECK = 3132;
inline constexpr int IDC_MOPT_RESET_PARAMS = 5010;
inline constexpr int IDC_MOPT_GRID_GAP = 1251;
inline constexpr int IDC_MOPT_GRID_SPIN = 1173;
inline constexpr int IDC_MOPT_SWATCH0 = 5040;  // .. 5055
inline constexpr int IDC_MOPT_HATCH0 = 5020;   // .. 5025
inline constexpr int IDC_MOPT_CURSOR0 = 5060;  // .. 5064
inline constexpr int IDC_MOPT_SEL_TONE = 5089;

// The grid swatches' colours, 5040 + 4c + r.
extern const std::array<COLORREF, 16> kGridSwatchColours;

// Call OnInitDialog after construction and before running the dialog. The public members are
// working copies: they are filled from the frame there and reach it again only through OnConfirm.
class CDlg_MeasureOptions : public QDialog {
    Q_OBJECT
  public:
    explicit CDlg_MeasureOptions(CMainFrame& frame, QWidget* parent = nullptr);
    void OnInitDialog();
    void ShowPage(int page);
    void OnTabChange(int page);
    void OnGridGapSpin(int delta);
    void OnRedrawAllCheck(bool checked);
    // Button 1575: false (dialog still open, nothing stored) when the gap is refused.
    bool OnConfirm();
    QWidget* Control(int id) const;
    int Page(int id) const;

    // The dialog's copies.
    COLORREF m_clrLine = 0, m_clrHilite = 0, m_clrText = 0;
    // Kept as text, exactly as the combos show them; nothing in the dialog converts the width or
    // size to a number.
    QString m_strWidth, m_strSize, m_strFace;
    // Non-zero selects one decimal ("0.0"), zero selects two ("0.00").
    int m_bOneDecimal = 0;
    int m_bLabels = 0;
    int m_bUpdateCheck = 0;
    // The size of the gap without its sign, from 4 to 40 once OnInitDialog has run.
    std::uint8_t m_nGridGap = 10;
    COLORREF m_clrGrid = 0;
    // Zero-based, while the button captions count from 1: hatch 0 is the button labelled 1. The
    // cursor index below works the same way.
    int m_nHatch = 0;
    int m_nCursor = 0;
    int m_nPointShape = 0;
    int m_bSelTone = 0;

  private:
    void Add(int id, int page, QWidget* w);
    void CheckGroup(int first, int count, int index);
    void ChooseColour(int id, COLORREF& colour);
    void FillPage0Combos();

    CMainFrame& m_frame;
    // The widget pointers stay null until OnInitDialog creates the controls as children of the
    // dialog, which deletes them.
    QTabBar* m_pTab = nullptr;
    QLineEdit* m_pGap = nullptr;
    QSpinBox* m_pSpin = nullptr;
    QComboBox* m_pWidth = nullptr;
    QComboBox* m_pSize = nullptr;
    QComboBox* m_pFace = nullptr;
    // Ties a control id to its widget and to the tab, 0 to 3, on which it is visible.
    struct Entry {
        int id;
        int page;  // -1 on every page
        QWidget* w;
    };
    std::vector<Entry> m_entries;
};
