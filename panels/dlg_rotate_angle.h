// The free rotation's dial strip: an angle box with its spin and a dial whose needle shows the angle.
// Its angle is the offset the document adds to dragged angles; a dial drag previews and turns the layer
// on release, OK records the turn, Cancel gives back the state the tool found.
#pragma once
#include <QDialog>
#include <QString>
#include <functional>

#include "panels/dialog_builder.h"
#include "platform/core/geometry.h"

class CDornDoc;
class CMainFrame;
class QAbstractButton;
class QLineEdit;

inline constexpr int IDD_ROTATE_ANGLE = 1006;
inline constexpr int IDC_ROTATE_ANGLE_EDIT = 1153;
inline constexpr int IDC_ROTATE_ANGLE_SPIN_UP = 1173;
inline constexpr int IDC_ROTATE_ANGLE_SPIN_DOWN = 1174;
inline constexpr int IDC_ROTATE_OK = 1;
inline constexpr int IDC_ROTATE_CANCEL = 2;

class CDlg_RotateAngle : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kWidth = 235;
    static constexpr int kHeight = 110;
    // The dial: centre and the radius a press must fall within.
    static constexpr int kDialX = 50, kDialY = 40, kDialRadius = 25;

    explicit CDlg_RotateAngle(CMainFrame* frame, QWidget* parent = nullptr);
    static CDlg_RotateAngle* CreateAtStartup(CMainFrame& frame);
    void ShowAtPopup();

    // ---- the dial as plain functions ---------------------------------------------------------------
    // The angle a dial point (strip pixels) stands for: 0 to the right, 89 straight up (the dial's
    // constant is 180 / 3.14), truncated.
    static int DialAngle(int x, int y);
    // The needle's end for angle a (degrees; negative counts from 360).
    static PointI NeedlePoint(double a);
    // A text as an integer ("abc" and empty give 0; "12.7" gives 12).
    static int TextAsInteger(const QString& text);

    // ---- steps -------------------------------------------------------------------------------------
    // Reads the box: fAngle := its integer, limited to -359..359 (the box then shows the limit), needle
    // moved, repainted.
    void OnAngleChanged();
    // The spin: the up arrow adds 1, the down arrow takes 1, wrapping within 0..359; "%.1f".
    void OnSpin(bool up);
    // The dial: a press inside its circle starts a drag, moves follow it, the release that ends it
    // previews and turns the layer on the active document.
    void DialPress(int x, int y);
    void DialMove(int x, int y);
    void DialRelease();
    // OK: the turn is recorded (CDornDoc::ApplyFreeRotate) and the strip closes.
    void OnOk();
    // Cancel: the state the tool found comes back and the strip closes.
    void OnCancel();
    // The document's drag: the box shows `text` and the needle that angle (fAngle stays the offset).
    void ShowDraggedAngle(const QString& text);

    QString AngleText() const;
    void SetAngleText(const QString& text);
    QAbstractButton* Button(int id) const;
    QLineEdit* Edit() const;

    float fAngle = 0.0f;
    std::uint8_t bHighlight = 0;
    PointI ptNeedle{75, 40};
    bool bDialDrag = false;

    std::function<CDornDoc*()> m_activeDoc;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    CDornDoc* ActiveDoc() const;
    void DialStep(int x, int y);
    CMainFrame* m_pFrame;
    dlg::ControlSet m_controls;
};
