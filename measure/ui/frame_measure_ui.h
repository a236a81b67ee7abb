// The measurement family's window services over the main frame: the palette and the calibration dialog.
#pragma once
#include <QObject>

#include "measure/model/measure_ui.h"

class CMainFrame;

class FrameMeasureUi : public QObject, public MeasureUi {
    Q_OBJECT
  public:
    // Installs itself as the active measurement UI; a child of `frame`, uninstalled when it goes.
    explicit FrameMeasureUi(CMainFrame& frame);
    ~FrameMeasureUi() override;

    bool HasPalette() override;
    void ShowCalibration(std::u16string_view text) override;
    int RunCalibrationDialog(CDornDoc& doc, const CalibrationRequest& request) override;
    void ShowRegisterHints(std::u16string_view first, std::u16string_view second) override;
    void EnablePaletteTabs(bool enable) override;
    int RunTextEntry(MeasureTextEntry& entry) override;

  private:
    CMainFrame& m_frame;
};
