// What the measurement family asks of the windows above the document: the measurement palette and the
// calibration dialog. The user interface installs its implementation at start; until then (and in tests
// that install nothing) there is no palette and the dialog answers Cancel.
#pragma once
#include <string>
#include <string_view>

#include "document/document_host.h"
#include "measure/model/measure_calibration.h"

class CDornDoc;

// What the text entry of a text item shows and answers: the text and the font choices.
struct MeasureTextEntry {
    std::u16string text;
    int size = 10;  // the dialog's size value (the text tool's size is twice it)
    std::u16string face;
    std::u16string style;
    int strikeOut = 0;
    int underline = 0;
};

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
    // While a polygon or polyline is pending: the palette's register hints, and its tab control.
    virtual void ShowRegisterHints(std::u16string_view /*first*/, std::u16string_view /*second*/) {}
    virtual void EnablePaletteTabs(bool /*enable*/) {}
    // The text entry of a text item, modal; kIdOk with the entry changed, or kIdCancel.
    virtual int RunTextEntry(MeasureTextEntry& /*entry*/) { return kIdCancel; }
};

// The installed implementation (a default that does nothing when none is installed).
MeasureUi& ActiveMeasureUi();
// Installs `ui` (null: the default). The caller keeps it alive while installed.
void InstallMeasureUi(MeasureUi* ui);
