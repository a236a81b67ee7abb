// The colour adjustment dialogs of the current layer: the RGB/HSL shift, brightness and contrast, and
// the levels on a histogram. Every change restarts from the committed layer, applies the adjustment and
// keeps the result as the preview; the opening command keeps or drops the preview when they close.
#pragma once
#include <QDialog>
#include <array>

#include "panels/dialog_builder.h"

class CDornDoc;
class CMainFrame;
class QLabel;
class QLineEdit;
class QSlider;

inline constexpr int IDD_RGB_COLOR = 4009;
inline constexpr int IDC_RGB_OK = 5101;
inline constexpr int IDC_RGB_CANCEL = 5102;
inline constexpr int IDC_RGB_SLIDER1 = 5111;
inline constexpr int IDC_RGB_SLIDER2 = 5112;
inline constexpr int IDC_RGB_SLIDER3 = 5113;
inline constexpr int IDC_RGB_MODE_RGB = 5115;
inline constexpr int IDC_RGB_MODE_HSL = 5116;
inline constexpr int IDC_RGB_EDIT1 = 2004;
inline constexpr int IDC_RGB_EDIT2 = 2007;
inline constexpr int IDC_RGB_EDIT3 = 2010;
inline constexpr int IDC_RGB_LABEL1 = 5117;  // the row labels
inline constexpr int IDC_RGB_LABEL2 = 5118;
inline constexpr int IDC_RGB_LABEL3 = 5119;

inline constexpr int IDD_BRIGHT_CONTRAST = 2089;
inline constexpr int IDC_BC_BRIGHTNESS_SLIDER = 5125;
inline constexpr int IDC_BC_CONTRAST_SLIDER = 5126;
inline constexpr int IDC_BC_OK = 5127;
inline constexpr int IDC_BC_CANCEL = 5128;
inline constexpr int IDC_BC_BRIGHTNESS_EDIT = 2046;
inline constexpr int IDC_BC_CONTRAST_EDIT = 2047;

inline constexpr int IDD_HISTOGRAM = 4011;
inline constexpr int IDC_HIST_OK = 5261;
inline constexpr int IDC_HIST_CANCEL = 5262;
inline constexpr int IDC_HIST_RGB = 5263;
inline constexpr int IDC_HIST_R = 5264;
inline constexpr int IDC_HIST_G = 5265;
inline constexpr int IDC_HIST_B = 5266;
inline constexpr int IDC_HIST_MAX_VALUE = 5267;
inline constexpr int IDC_HIST_RANGE_VALUE = 5268;
inline constexpr int IDC_HIST_LOW_MARKER = 5269;
inline constexpr int IDC_HIST_HIGH_MARKER = 5270;
inline constexpr int IDC_HIST_LOW_VALUE = 5271;
inline constexpr int IDC_HIST_HIGH_VALUE = 5272;

class CDlg_RGBColor : public QDialog {
    Q_OBJECT
  public:
    CDlg_RGBColor(CMainFrame* frame, CDornDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    // The shift of A, B and C in the current mode, from the committed layer.
    virtual void ApplyColorShift();
    virtual void OnRgbMode();
    virtual void OnHslMode();
    // Row 0..2's edit changed / slider let go.
    void OnEditChanged(int row);
    void OnSliderReleased(int row);

    int m_nA = 0, m_nB = 0, m_nC = 0;
    bool m_bRgbMode = true;
    const dlg::ControlSet& Controls() const { return m_controls; }
    QLineEdit* Edit(int row) const;
    QSlider* Slider(int row) const;
    QLabel* RowLabel(int row) const;

  private:
    int& Field(int row);
    CMainFrame* m_pFrame;
    CDornDoc* m_pDoc;
    dlg::ControlSet m_controls;
};

class CDlg_BrightContrast : public QDialog {
    Q_OBJECT
  public:
    CDlg_BrightContrast(CMainFrame* frame, CDornDoc* doc, QWidget* parent = nullptr);
    void OnInitDialog();
    void ApplyPreview();
    // Row 0 brightness, 1 contrast.
    void OnEditChanged(int row);
    void OnSliderReleased(int row);

    int m_nBrightness = 0, m_nContrast = 0;
    const dlg::ControlSet& Controls() const { return m_controls; }
    QLineEdit* Edit(int row) const;
    QSlider* Slider(int row) const;

  private:
    CMainFrame* m_pFrame;
    CDornDoc* m_pDoc;
    dlg::ControlSet m_controls;
};

// The histogram's plain arithmetic, apart from the widgets.
namespace histogram {

inline constexpr int kLeft = 10, kRight = 266, kTop = 10, kBottom = 130;
inline constexpr int kBandTop = 145, kBandBottom = 155;

struct ChannelStats {
    int largest = 0;
    int lowest = 255;  // lowest and highest level whose count is above 0 (255 and 0 when none)
    int highest = 0;
};
ChannelStats StatsOf(const int* counts);
// Height in pixels of the bar of `count` when the largest count is `largest`: trunc(count x s) with
// s = min(1, 119 / largest); 0 for an empty channel.
int BarHeight(int count, int largest);
// A press or drag at client x on the marker band: the nearer marker (by its left edge, ties to the high
// one) moves to the level under x (clamped to 0..255); both stay when the move would not keep
// low < high. True when a marker moved.
bool MoveNearerMarker(int x, int& low, int& high);
// True when (x, y) lies on the marker band.
bool InBand(int x, int y);

}  // namespace histogram

class CDlg_Histogram : public QDialog {
    Q_OBJECT
  public:
    CDlg_Histogram(CMainFrame* frame, CDornDoc* doc, QWidget* parent = nullptr);
    // False when there is no active document (the controls are made all the same).
    bool OnInitDialog();
    void PlaceMarkers();
    void OnChannelButton(int channel);
    // The levels preview from the committed layer with the shown channel and markers.
    void ApplyLevels();

    std::array<std::array<int, 256>, 4> m_histograms{};
    std::array<histogram::ChannelStats, 4> m_stats{};
    int m_nChannel = 0;
    int m_nLow = 0, m_nHigh = 255;
    const dlg::ControlSet& Controls() const { return m_controls; }
    QLabel* Label(int id) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void ShowChannelValues();
    CMainFrame* m_pFrame;
    CDornDoc* m_pDoc;
    dlg::ControlSet m_controls;
    bool m_bDragging = false;
};
