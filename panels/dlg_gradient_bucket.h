// The gradient strip: the gradient kind (linear or from the centre), the colours (foreground only, or
// foreground to background) and the close button. The values live in the main frame.
#pragma once
#include <QDialog>

#include "document/frame_values.h"
#include "panels/dialog_builder.h"

class CMainFrame;
class QAbstractButton;

inline constexpr int IDC_GRADIENT_FG = 5164;
inline constexpr int IDC_GRADIENT_FG_BG = 5165;
inline constexpr int IDC_GRADIENT_NORMAL = 5166;
inline constexpr int IDC_GRADIENT_LINEAR = 5167;
inline constexpr int IDC_GRADIENT_CLOSE = 5331;

class CDlg_GradientBucket : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kWidth = 570;
    static constexpr int kHeight = 37;

    // `values` defaults to the frame's.
    explicit CDlg_GradientBucket(CMainFrame* frame, FrameValues* values = nullptr, QWidget* parent = nullptr);
    // Made hidden once at start-up and kept in the main frame's m_pDlgGradient.
    static CDlg_GradientBucket* CreateAtStartup(CMainFrame& frame);

    void OnInitDialog();
    // Shows the strip at (0, m_nPopupY - 10).
    void ShowAtPopup();
    virtual void OnColoursFore();         // 5164 "전경": m_nGradColors := 1
    virtual void OnColoursForeAndBack();  // 5165 "전경+배경": m_nGradColors := 2
    virtual void OnKindNormal();          // 5166 "정규변화": m_nGradKind := 2
    virtual void OnKindLinear();          // 5167 "선형변화": m_nGradKind := 1
    // 5331: no tool is current, the tool buttons are reset and the strip closes.
    void OnClose();
    QAbstractButton* Button(int id) const;

  private:
    CMainFrame* m_pFrame;
    FrameValues* m_pValues;
    FrameValues m_ownValues;
    dlg::ControlSet m_controls;
    bool m_bInitDone = false;
};
