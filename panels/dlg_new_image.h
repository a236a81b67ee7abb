// The new-image dialog and the brush picker: two small modal dialogs that only fill the main frame's
// request fields; the application's commands act on them afterwards.
#pragma once
#include <QDialog>
#include <QFont>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "panels/dialog_builder.h"

class CMainFrame;
class CShadeIconButton;
class QComboBox;
class QLineEdit;
class QPushButton;

inline constexpr int IDD_NEW_IMAGE = 1022;
inline constexpr int IDC_NEW_WIDTH = 2041;
inline constexpr int IDC_NEW_WIDTH_SPIN = 2042;
inline constexpr int IDC_NEW_HEIGHT = 1155;
inline constexpr int IDC_NEW_HEIGHT_SPIN = 2043;
inline constexpr int IDC_NEW_NAME_EDIT = 2044;
inline constexpr int IDC_NEW_BACKGROUND = 5250;
inline constexpr int IDC_NEW_FORMAT = 5251;
inline constexpr int IDC_NEW_OK = 5252;
inline constexpr int IDC_NEW_CANCEL = 5253;
inline constexpr int IDC_NEW_STATIC = 5000;
inline constexpr int IDD_BRUSH_PICKER = 1054;

// The sizes the spins keep to, the proposal's cap, and what OK accepts.
inline constexpr int kNewImageSpinMax = 4000;
inline constexpr int kNewImageOkMax = 5000;

// The size a packed bitmap on the clipboard proposes: its width and the magnitude of its height, each
// capped at 4000. Nothing for a header under 40 bytes or a side below 1.
std::optional<std::pair<int, int>> ProposedNewImageSize(const std::vector<std::uint8_t>& dib);

// The message shown when a typed number lies outside [low, high].
QString IntegerRangeMessage(int low, int high);

class CDlg_NewImage : public QDialog {
    Q_OBJECT
  public:
    explicit CDlg_NewImage(CMainFrame* frame, QWidget* parent = nullptr);

    int m_nHeight = 450;
    int m_nWidth = 450;
    QString m_strName = QString::fromUtf8("이름없음");

    // Builds the controls, selects the first entries and proposes the clipboard bitmap's size.
    void OnInitDialog();
    // A spin click: up adds one; the value stays within 1..4000.
    void OnSpin(int spinId, bool up);
    // Checks both sides (1..5000; otherwise the range message once and the dialog stays open), writes
    // the request fields and closes with OK.
    void OnOK();

    QLineEdit* Edit(int id) const;
    QComboBox* Combo(int id) const;
    QPushButton* Button(int id) const;
    std::vector<QWidget*> Controls(int id) const { return m_controls.controls(id); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    int ReadInt(int id) const;
    void WriteInt(int id, int value);

    CMainFrame* m_pFrame;
    dlg::ControlSet m_controls;
};

// Runs the new-image dialog through the frame's UI services; true on OK.
bool RunNewImageDialog(CMainFrame& frame);

// One brush button: its id, tip kind and width, icon, and place (column 0..7, row 0 or 1).
struct BrushButtonSpec {
    int id;
    int tip;
    int width;
    int icon;
    int column;
    int row;
};
extern const BrushButtonSpec kBrushButtons[16];

class CDlg_BrushPicker : public QDialog {
    Q_OBJECT
  public:
    explicit CDlg_BrushPicker(CMainFrame* frame, QWidget* parent = nullptr);

    // Places the strip, makes the buttons and shows the current brush pressed.
    void OnInitDialog();
    // A brush button: writes its tip kind and width and closes with OK.
    void OnBrushButton(int id);
    CShadeIconButton* Button(int id) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CMainFrame* m_pFrame;
    std::vector<CShadeIconButton*> m_buttons;
    // The strip's own face ("굴림체", 11 pixels, fixed pitch); the icon buttons show no text.
    QFont m_font;
};

// Runs the brush picker; true on OK (the frame's brush fields are then written).
bool RunBrushPicker(CMainFrame& frame);
