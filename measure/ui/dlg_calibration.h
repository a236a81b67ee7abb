// The calibration dialog: the reference vector in pixels, the real length it stands for and the unit,
// typed or measured by dragging a line with the line tool.
#pragma once
#include <QDialog>

#include "measure/model/measure_calibration.h"
#include "panels/dialog_builder.h"

class CMainFrame;

class Dlg_Calibration : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kTemplateId = 3169;
    enum ControlId : int {
        kUnitName = 3313,
        kUnitChoice = 3316,
        kRefDx = 3321,
        kRefDy = 1154,
        kLength = 3333,
        kAttached = 4602,
        kShowLabel = 2723,
        kDragReference = 5303,
        kNewUnit = 5305,
        kOkButton = 5301,
        kSpareEdit1 = 1153,
        kSpareEdit2 = 1155,
        kSpareButton1 = 5302,
        kSpareButton2 = 5304,
        kCancelButton = 2,
    };

    Dlg_Calibration(CMainFrame& frame, const CalibrationRequest& request);

    // The fields as they stand, and putting fields into the controls (signals blocked).
    CalibrationFields Fields() const;
    void SetFields(const CalibrationFields& fields);
    void OnOK();
    void OnNewUnit();
    void OnStartReferenceDrag();
    void OnShowLabel();
    const dlg::ControlSet& Controls() const { return m_controls; }

  private:
    void Finish(int result, const std::string& error);
    CMainFrame& m_frame;
    dlg::ControlSet m_controls;
};
