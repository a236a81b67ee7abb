// The main tool bar: two rows of icon buttons, the two option groups the tools configure, the filter
// list, the colour swatches, the layer label and the progress bar of long operations.
#pragma once
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/progress.h"

class CMainFrame;
class CommandRouter;
class CShadeIconButton;
class QComboBox;
class QProgressBar;

inline constexpr int IDD_TOOL_BAR = 1112;
inline constexpr int IDC_VALUE1_SLIDER = 5003;
inline constexpr int IDC_VALUE1_COMBO = 5004;
inline constexpr int IDC_VALUE2_SLIDER = 5005;
inline constexpr int IDC_VALUE2_COMBO = 5006;
inline constexpr int IDC_TOOLBAR_PROGRESS = 1253;
inline constexpr int IDC_TOOLBAR_SEPARATOR = 5000;

// A slider that reports the end of every mouse action on it, a page click on the groove included.
class ReleaseSlider : public QSlider {
    Q_OBJECT
  public:
    using QSlider::QSlider;
  signals:
    void captureReleased();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class CToolDialogBar : public QWidget, public ProgressSink {
    Q_OBJECT
  public:
    // Size of the bar's template, 984 x 50 dialog units.
    static constexpr int kWidthDu = 984, kHeightDu = 50;

    CToolDialogBar(CMainFrame& frame, QWidget* parent);
    ~CToolDialogBar() override;

    // Creates every control; false when the filter list cannot be made (the controls after it are then
    // not created).
    bool Build();
    void FillFilterCombo();

    // ---- what the frame asks for -----------------------------------------------------------------------
    // The tool button of a command id (row 1 and row 2 icon buttons), or null.
    CShadeIconButton* Button(int id) const;
    const std::vector<int>& ButtonIds() const { return m_buttonOrder; }
    CShadeIconButton* ForegroundSwatch() const { return Button(1384); }
    CShadeIconButton* BackgroundSwatch() const { return Button(1385); }
    QComboBox* ValueBox(int group) const { return m_pValueBox[group]; }
    ReleaseSlider* Slider(int group) const { return m_pSlider[group]; }
    QLabel* Caption(int group) const { return m_pCaption[group]; }
    QComboBox* FilterList() const { return m_pFilterList; }
    QLabel* LayerLabel() const { return m_pLayerLabel; }
    QProgressBar* ProgressBar() const { return m_pProgress; }
    const std::vector<QWidget*>& Separators() const { return m_separators; }

    // Repaints the swatches with the frame's current colours.
    void PaintSwatches();
    // Shows the frame's option groups when their settings changed since the last call.
    void SyncOptionGroups(bool force = false);
    void ShowLayerNumber(int n);
    // Enables each button, the filter list and the layer label as the command chain says (a command
    // nobody handles is disabled).
    void UpdateControlStates(const CommandRouter& router);

    // The caption the option toggle command flips.
    std::u16string m_strToggleCaption;

    // ---- handlers --------------------------------------------------------------------------------------
    void OnValueEdited(int group, const QString& text);
    void OnSliderReleased(int group);
    // A user's choice in the filter list runs the listed filter on the active document.
    void OnFilterSelChange();

    // ProgressSink: the progress bar. Once an operation has run for half a second, each report (at most
    // every 30 ms) lets the waiting paint, timer and window events through so that the window and the bar
    // are drawn; input events are held for after the operation, except Esc, which asks the operation to
    // stop.
    void SetProgress(int percent) override;
    bool StopRequested() const override { return m_bStopRequested; }
    void ClearStopRequest() override { m_bStopRequested = false; }
    // Milliseconds of a steady clock; tests replace it to step time by hand.
    static std::function<std::int64_t()>& ProgressClock();
    static constexpr std::int64_t kPaintAfterMs = 500, kPaintEveryMs = 30;
    // A report after this long a pause belongs to a new operation.
    static constexpr std::int64_t kNewOperationAfterMs = 1000;
    int ProgressPumps() const { return m_nProgressPumps; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    // While a report lets events through: Esc becomes a stop request, other input is held.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The held input goes out, in order, once no operation is running.
    bool event(QEvent* event) override;
    static QEvent::Type HeldInputEvent();

  private:
    CMainFrame& m_frame;
    std::map<int, CShadeIconButton*> m_buttons;
    std::vector<int> m_buttonOrder;
    std::vector<QWidget*> m_separators;
    QComboBox* m_pValueBox[2] = {nullptr, nullptr};
    ReleaseSlider* m_pSlider[2] = {nullptr, nullptr};
    QLabel* m_pCaption[2] = {nullptr, nullptr};
    QComboBox* m_pFilterList = nullptr;
    QLabel* m_pLayerLabel = nullptr;
    QProgressBar* m_pProgress = nullptr;
    int m_nShownSerial = -1;
    std::int64_t m_nOperationStart = -1;  // when the running operation first reported, -1 before any
    std::int64_t m_nLastReport = 0;
    std::int64_t m_nLastPump = 0;
    bool m_bPumping = false;
    int m_nProgressPumps = 0;
    bool m_bStopRequested = false;
    bool m_bReleasePosted = false;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_heldInput;
};

// The 22 filter names of the list, in order.
const std::vector<QString>& ToolBarFilterNames();
