// The filter parameter strip: up to three value rows (edit, slider, caption with the range), the
// method list of the black-and-white conversion, and the buttons that run the filter on the current
// layer, show the starting image, and accept. Every run starts again from the committed layer, so the
// preview never piles up; the opener records the history step on accept and restores on cancel.
#pragma once
#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "engine/filter_params.h"
#include "panels/dialog_builder.h"

class CDornDoc;
class CMainFrame;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// Resource ids of the strip and its controls.
inline constexpr int IDD_FILTER_PARAMS = 1020;
inline constexpr int IDC_FILTER_CLOSE = 5122;
inline constexpr int ID_FILTER_CANCEL = 5123;
inline constexpr int ID_FILTER_RUN = 1507;
inline constexpr int IDC_DITHER_METHOD_COMBO = 1390;
inline constexpr int ID_VIEW_ORIGINAL = 1508;
inline constexpr int IDC_PARAM_FRAME = 1562;
inline constexpr int IDC_PARAM1_EDIT = 1153;
inline constexpr int IDC_PARAM2_EDIT = 1155;
inline constexpr int IDC_PARAM3_EDIT = 1161;
inline constexpr int IDC_PARAM1_SLIDER = 1556;
inline constexpr int IDC_PARAM2_SLIDER = 1560;
inline constexpr int IDC_PARAM3_SLIDER = 1561;
inline constexpr int IDC_PARAM1_CAPTION = 1562;  // shares its id with the row frame, as in the template
inline constexpr int IDC_PARAM2_CAPTION = 1563;
inline constexpr int IDC_PARAM3_CAPTION = 1564;

// The leading integer of a text as the C runtime's wide atoi reads it: leading white space, an optional
// sign, then digits; 0 when there are none. Values beyond int saturate.
int ParseLeadingInt(const QString& text);

// The Korean name a dialog's filter name stands for: the name itself when it is one of the filters (or
// the black-and-white conversion), otherwise the first filter whose Japanese name it is. Empty when it
// is neither. `japaneseOf` gives a Korean name's Japanese name ("........" or empty when it has none).
std::string ResolveFilterName(std::string_view name,
                              const std::function<std::u16string(std::u16string_view)>& japaneseOf);

class CDlg_FilterParams : public QDialog {
    Q_OBJECT
  public:
    // `doc` is the document the filter runs on; null takes the main frame's active document.
    explicit CDlg_FilterParams(CMainFrame* frame, CDornDoc* doc = nullptr, QWidget* parent = nullptr);
    ~CDlg_FilterParams() override;

    // Set by the opener before the dialog is shown.
    QString m_strFilterName;
    QString m_strMethodName;

    // Builds the buttons and rows and lays them out for the filter; runs once (showing the dialog runs
    // it too when the opener did not). Does not run the filter.
    void OnInitDialog();
    void CreateControls();
    // Builds row `row` (0..2) at the given x positions and widths.
    void CreateParamRow(int row, int editX, int editWidth, int sliderX, int sliderWidth, int captionX,
                        int captionWidth);
    // The rows of the current filter and method, values reset to their defaults.
    void LayoutForFilter();
    void SetParameterRows(int n, const std::array<FilterParamRow, 3>& rows);
    // The method list's choice becomes the method name; the rows follow it.
    void OnMethodChanged();
    // "실행": the current layer from its committed state, then the filter `name` with the current values.
    void ApplyFilter(const QString& name);
    // "닫기": accept. Command 5123: the layer back to its committed state, then cancel.
    void OnCloseButton();
    void OnCancelCommand();
    // The compare button: the starting image until the next run.
    void OnViewOriginal();

    // The three values (p1, p2, p3) as typed or slid; unused rows hold -1.
    const FilterParams& Values() const { return m_values; }
    int StripWidth() const { return m_nStripWidth; }
    const dlg::ControlSet& Controls() const { return m_controls; }
    QLineEdit* RowEdit(int row) const { return m_rows[static_cast<std::size_t>(row)].edit; }
    QSlider* RowSlider(int row) const { return m_rows[static_cast<std::size_t>(row)].slider; }
    QLabel* RowCaption(int row) const { return m_rows[static_cast<std::size_t>(row)].caption; }
    QComboBox* MethodCombo() const { return m_pMethod; }
    QPushButton* RunButton() const { return m_pRun; }
    QPushButton* CloseButton() const { return m_pClose; }
    QPushButton* CompareButton() const { return m_pCompare; }
    QFrame* RowFrame() const { return m_pFrameBox; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Row {
        QLineEdit* edit = nullptr;
        QSlider* slider = nullptr;
        QLabel* caption = nullptr;
    };
    int& Value(int row);
    void OnEditChanged(int row);
    void OnSliderChanged(int row);
    void WriteEdit(int row, int value);
    void ResetProgress();
    // This document when its window is the active one with a view; null otherwise.
    CDornDoc* ActiveDocument() const;

    CMainFrame* m_pFrame;
    CDornDoc* m_pDoc;
    FilterParams m_values;
    std::array<Row, 3> m_rows{};
    dlg::ControlSet m_controls;
    QComboBox* m_pMethod = nullptr;
    QPushButton* m_pClose = nullptr;
    QPushButton* m_pRun = nullptr;
    QPushButton* m_pCompare = nullptr;
    QFrame* m_pFrameBox = nullptr;
    int m_nStripWidth = 0;
    bool m_bInitDone = false;
};
