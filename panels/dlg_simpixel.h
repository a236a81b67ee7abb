// The colour-range strip " 색상범위 영역지정": the tolerance slider with its text display, the pick and
// add modes, clear, the picked and the foreground colour swatches, OK and Cancel. The document's
// colour-range pick reads its tolerance and mode and writes its count label.
#pragma once
#include <QDialog>
#include <QRect>
#include <functional>

#include "document/frame_values.h"
#include "panels/dialog_builder.h"

class CDornDoc;
class CMainFrame;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QSlider;
class UiServices;

inline constexpr int IDD_FIND_SIMPIXEL = 3337;
inline constexpr int IDC_TEXT_OK = 5135;
inline constexpr int IDC_TEXT_CANCEL = 5136;
inline constexpr int IDC_SIMPIX_CLEAR = 5137;
inline constexpr int IDC_SIMPIX_TOLERANCE_SLIDER = 5117;
inline constexpr int IDC_SIMPIX_TOLERANCE_BOX = 5006;
inline constexpr int IDC_SIMPIX_PICK = 5118;
inline constexpr int IDC_SIMPIX_PICK_ADD = 5119;
inline constexpr int IDC_SIMPIX_COUNT = 5120;

class CDlg_Find_SimPixelArea : public QDialog {
    Q_OBJECT
  public:
    // Sized to hold the controls (the template's own size is not known).
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 140;
    // The picked colour's swatch, which opens the colour dialog, and the foreground colour's.
    static constexpr QRect kPickSwatch{20, 15, 20, 20};
    static constexpr QRect kForeSwatch{20, 45, 20, 20};

    // `ui` and `values` default to the frame's.
    explicit CDlg_Find_SimPixelArea(CMainFrame* frame, UiServices* ui = nullptr,
                                    FrameValues* values = nullptr, QWidget* parent = nullptr);
    // The strip of the main frame (m_pDlgSimPixel), made on first use and then kept; shown at
    // (0, m_nPopupY).
    static CDlg_Find_SimPixelArea* Open(CMainFrame& frame);

    // The document the strip acts on; the main frame's active document unless set.
    std::function<CDornDoc*()> m_activeDoc;
    // The pick run again at the last point when the slider is released.
    std::function<void(CDornDoc&)> m_pickAgain;

    int m_nAddMode = 0;  // 0 a new pick replaces the selection, 1 it adds to it

    void OnInitDialog();
    void OnPickMode();
    void OnAddMode();
    // The slider was released: the box shows its position and the pick runs again.
    void OnToleranceReleased();
    // 5137, and the document's pick before a new pick in replace mode: the committed layer back, the
    // selection ended and the mask zeroed.
    void ClearRangeSelection();
    void OnOk();
    void OnCancel();
    // The colour dialog for the picked colour (a click in its swatch).
    void ChoosePickColour();

    int Tolerance() const;
    int AddMode() const { return m_nAddMode; }
    void SetPixelCountText(const QString& text);
    QString PixelCountText() const;
    QString ToleranceText() const;
    QSlider* Slider() const { return m_pSlider; }
    QAbstractButton* Button(int id) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    CDornDoc* Doc() const;
    void ApplyMode();
    CMainFrame* m_pFrame;
    UiServices* m_pUi;
    FrameValues* m_pValues;
    FrameValues m_ownValues;
    dlg::ControlSet m_controls;
    QSlider* m_pSlider = nullptr;
    QLineEdit* m_pBox = nullptr;
    QLabel* m_pCount = nullptr;
    bool m_bInitDone = false;
};
