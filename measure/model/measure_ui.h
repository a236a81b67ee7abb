// What the measurement family asks of the windows above the document: the measurement palette and the
// calibration dialog. The user interface installs its implementation at start; until then (and in tests
// that install nothing) there is no palette and the dialog answers Cancel.
#pragma once
#include <string_view>

#include "document/document_host.h"
#include "measure/model/measure_calibration.h"

class CDornDoc;

class MeasureUi {
  public:
    virtual ~MeasureUi() = default;
    // True when the measurement palette window exists.
    virtual bool HasPalette() { return false; }
    // Sets the palette's calibration label.
    virtual void ShowCalibration(std::u16string_view /*text*/) {}
    // Runs the calibration dialog modally over `doc` and returns kIdOk or kIdCancel. The dialog's OK
    // goes through CalibrationDialogOk.
    virtual int RunCalibrationDialog(CDornDoc& /*doc*/, const CalibrationRequest& /*request*/) {
        return kIdCancel;
    }
};

// The installed implementation (a default that does nothing when none is installed).
MeasureUi& ActiveMeasureUi();
// Installs `ui` (null: the default). The caller keeps it alive while installed.
void InstallMeasureUi(MeasureUi* ui);
