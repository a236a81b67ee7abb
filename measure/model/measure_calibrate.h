// What the calibration dialog's buttons compute; the dialog itself only shows fields and calls these.
#pragma once
#include <string>

#include "measure/model/measure_calibration.h"

class CDornDoc;
struct FrameValues;

enum class CalibrationOkResult {
    kClose,     // stored, the active document's items recomputed: close with OK
    kStayOpen,  // stored, but no document is active: the dialog stays open
    kRefused,   // nothing stored; the message is in `error`
};

// The dialog's OK (also buttons 5301 and 5303): stores the fields into the frame's calibration and
// recomputes the items of `activeDoc` (null: none), keeping the current tool. Malformed fields are
// refused with the message in `error` (UTF-8) and change nothing.
CalibrationOkResult CalibrationDialogOk(FrameValues& frame, const CalibrationFields& fields,
                                        CDornDoc* activeDoc, std::string* error);
// Button 5303: with an active document, its line tool is chosen, a reference drag starts and the dialog
// ends through OK. kStayOpen (nothing done) without an active document.
CalibrationOkResult CalibrationStartReferenceDrag(FrameValues& frame, const CalibrationFields& fields,
                                                  CDornDoc* activeDoc, std::string* error);
// Check box 2723.
void CalibrationShowLabel(FrameValues& frame, bool checked);
