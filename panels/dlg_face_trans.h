// The stretch/squeeze strip: the area is drawn with the rectangle selection, each apply deforms it
// around its centre (stretch or squeeze, at the strength in the first value box), the start-image button
// goes back to the layer as the tool found it, and OK records one "늘리고쭈구리기" when anything was
// applied. Choosing another tool after an apply ends the strip as OK does.
#pragma once
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

#include "document/frame_values.h"
#include "panels/dialog_builder.h"
#include "shell/tool_switch.h"

class CDornDoc;
class CMainFrame;
class QAbstractButton;
class QLineEdit;

inline constexpr int IDD_FACE_TRANS = 3366;
inline constexpr int IDC_FACE_OK = 5351;
inline constexpr int IDC_FACE_SELECT = 1342;
inline constexpr int IDC_FACE_APPLY = 3340;
inline constexpr int IDC_FACE_START_IMAGE = 1508;
inline constexpr int IDC_FACE_HELP = 2074;
inline constexpr int IDC_FACE_STRETCH = 5353;
inline constexpr int IDC_FACE_SQUEEZE = 5354;
inline constexpr int IDC_FACE_STRENGTH = 3484;
inline constexpr int IDC_FACE_SECOND = 3485;
inline constexpr int IDC_FACE_STRENGTH_UP = 3482;
inline constexpr int IDC_FACE_STRENGTH_DOWN = 3486;
inline constexpr int IDC_FACE_SECOND_UP = 3483;
inline constexpr int IDC_FACE_SECOND_DOWN = 3487;

class CDlg_FaceTrans : public QDialog, public ToolButtonStrip {
    Q_OBJECT
  public:
    static constexpr int kWidth = 260;
    static constexpr int kHeight = 180;

    // `values` defaults to the frame's.
    explicit CDlg_FaceTrans(CMainFrame* frame, FrameValues* values = nullptr, QWidget* parent = nullptr);
    static CDlg_FaceTrans* CreateAtStartup(CMainFrame& frame);
    // Shows the strip at (0, m_nPopupY); nothing is applied yet.
    void ShowAtPopup();

    // A value box's text as a number ("abc" gives 0), and the spin step of one box: +0.1 up, -0.1
    // down, kept within 0.0..10.0, shown "%.1f".
    static double TextAsNumber(const QString& text);
    static QString SpinStep(const QString& text, bool up);

    void OnSelectArea();  // 1342
    void OnApply();       // 3340
    void OnStartImage();  // 1508
    void OnMode(int mode);
    void OnValueSpin(int box, bool up);
    void OnOk();  // 5351
    void OnHelp();

    // ToolButtonStrip: the select-area button shows the rectangle tool pressed; any other tool chosen
    // after an apply ends the strip as OK does.
    void ShowToolPressed(int id) override;
    void ResetToolButtons() override;

    QString StrengthText() const;
    QString SecondText() const;
    QLineEdit* Edit(int id) const;
    QAbstractButton* Button(int id) const;

    int nAreaWidth = 0;
    int nAreaHeight = 0;
    std::uint8_t bApplied = 0;

    std::function<CDornDoc*()> m_activeDoc;

  private:
    CDornDoc* ActiveDoc() const;
    bool SwitchTool(CDornDoc* doc, int id);
    void Finish(bool endTool);
    CMainFrame* m_pFrame;
    FrameValues* m_pValues;
    FrameValues m_ownValues;
    dlg::ControlSet m_controls;
    bool m_bOwnSwitch = false;
};
