// The small modal dialogs of the layer commands: the layer name, the drop-shadow effect and the photo
// frame.
#pragma once
#include <QDialog>
#include <QString>

#include "panels/dialog_builder.h"
#include "platform/core/colour.h"

class CDornDoc;
class CMainFrame;
class QCheckBox;
class QLineEdit;
class QSlider;

inline constexpr int IDD_LAYER_NAME = 4015;
inline constexpr int IDC_LAYER_NAME_EDIT = 1153;
inline constexpr int IDC_OPTION_OK = 5331;
inline constexpr int IDC_OPTION_CANCEL = 5332;

inline constexpr int IDD_LAYER_EFFECT = 2096;
inline constexpr int IDC_EFFECT_SIZE_EDIT = 2048;
inline constexpr int IDC_EFFECT_SIZE_SLIDER = 5145;
inline constexpr int IDC_EFFECT_TRANSPARENT = 5146;
inline constexpr int IDC_EFFECT_REMOVE = 5147;

inline constexpr int IDD_PHOTO_FRAME = 3374;
inline constexpr int IDC_FRAME_STYLE1 = 5341;  // 5341..5344
inline constexpr int IDC_FRAME_THICKNESS_EDIT = 3357;
inline constexpr int IDC_FRAME_THICKNESS_SPIN = 3359;

class CDlg_Change_LayerName : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kMaxChars = 15;
    explicit CDlg_Change_LayerName(CMainFrame* frame, QWidget* parent = nullptr);
    void OnInitDialog();
    // "닫기" and Enter: a name of at most kMaxChars characters closes with OK; a longer one is refused
    // with the length message and the dialog stays open.
    void OnOK();

    QString m_strName;
    QLineEdit* Edit() const;
    const dlg::ControlSet& Controls() const { return m_controls; }

  private:
    CMainFrame* m_pFrame;
    dlg::ControlSet m_controls;
};

class CDlg_LayerEffect : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kMaxShadowSize = 17;
    CDlg_LayerEffect(CMainFrame* frame, CDornDoc* doc, QWidget* parent = nullptr);
    // False when there is no active document.
    bool OnInitDialog();
    void OnSliderReleased();
    void OnTransparent();
    void OnRemove();
    // The colour chooser over the swatch.
    void OnSwatch();
    // Writes the effect into the current layer's record (or clears its flag) and closes with OK.
    void OnOK();

    COLORREF m_clrShadow = 0;
    int m_aMemo[3] = {};  // the memo's elements 1..3, carried through
    std::uint8_t m_bTransparent = 0;
    std::uint8_t m_bRemove = 0;
    QLineEdit* SizeEdit() const;
    QSlider* SizeSlider() const;
    QCheckBox* Check(int id) const;
    const dlg::ControlSet& Controls() const { return m_controls; }
    static QRect SwatchRect() { return QRect(80, 45, 30, 20); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    CMainFrame* m_pFrame;
    CDornDoc* m_pDoc;
    dlg::ControlSet m_controls;
};

class CDlg_PhotoFrame : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kMinThickness = 5, kMaxThickness = 300;
    CDlg_PhotoFrame(CMainFrame* frame, CDornDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    void OnStyle(int style);
    void OnThicknessChanged();
    void OnSpin(int delta);
    // A left click at client (x, y): a swatch's colour chooser, then a re-render.
    void OnClick(int x, int y);
    void OnOK();
    // ApplyPhotoFrame with the current colours, style and thickness.
    void Apply();

    COLORREF m_clrMain = 0, m_clrSecond = 0;
    int m_nStyle = 0;
    int m_nThickness = 30;
    QLineEdit* ThicknessEdit() const;
    const dlg::ControlSet& Controls() const { return m_controls; }
    static QRect MainSwatch() { return QRect(15, 130, 30, 20); }
    static QRect SecondSwatch() { return QRect(105, 130, 15, 20); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    CMainFrame* m_pFrame;
    CDornDoc* m_pDoc;
    dlg::ControlSet m_controls;
};
