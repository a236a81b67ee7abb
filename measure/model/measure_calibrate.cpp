// The calibration command of the document and the computations behind the calibration dialog.
#include "measure/model/measure_calibrate.h"

#include "document/dorndoc.h"
#include "measure/model/measure_ui.h"

CalibrationOkResult CalibrationDialogOk(FrameValues& frame, const CalibrationFields& fields,
                                        CDornDoc* activeDoc, std::string* error) {
    const auto cal = CalibrationFromFields(frame.m_Calibration, fields, error);
    if (!cal) return CalibrationOkResult::kRefused;
    frame.m_Calibration = *cal;
    if (!activeDoc) return CalibrationOkResult::kStayOpen;
    // The tool in force on entry is put back after the recompute. CalibrationStartReferenceDrag
    // relies on this, since it picks the line tool just before coming here.
    const int tool = frame.m_nCurTool;
    activeDoc->RecomputeAllMeasurements();
    frame.m_nCurTool = tool;
    return CalibrationOkResult::kClose;
}

CalibrationOkResult CalibrationStartReferenceDrag(FrameValues& frame, const CalibrationFields& fields,
                                                  CDornDoc* activeDoc, std::string* error) {
    if (!activeDoc) return CalibrationOkResult::kStayOpen;
    activeDoc->OnMeasureLine();
    // Must be set before the OK: CalibrationFromFields starts from a copy of the current
    // calibration, so the flag survives when the whole struct is replaced.
    frame.m_Calibration.m_bCalibDragging = 1;
    const CalibrationOkResult result = CalibrationDialogOk(frame, fields, activeDoc, error);
    // A refused OK leaves the dialog open: no drag is running then.
    if (result == CalibrationOkResult::kRefused) frame.m_Calibration.m_bCalibDragging = 0;
    return result;
}

void CalibrationShowLabel(FrameValues& frame, bool checked) {
    frame.m_Calibration.m_bCalibLabel = checked ? 1 : 0;
}

// Runs the dialog with the tool switched to calibration, the tool before it being kept in
// m_nPrevTool. A pending drag result, such as the tick spacing OnAutoCalibrate leaves with dy 0,
// fills the reference fields in place of the stored vector.
int CDornDoc::OnMeasureCalibrate() {
    FrameValues& f = Frame();
    f.m_nPrevTool = f.m_nCurTool;
    f.m_nCurTool = kCmdMeasureCalibrate;
    FinishPendingShape();
    Host().SelectTool(kCmdMeasureCalibrate);
    CalibrationRequest request;
    request.hasDragResult = m_bCalibDrag != 0;
    request.dragDx = m_nCalibDragDx;
    request.dragDy = m_nCalibDragDy;
    const int answer = ActiveMeasureUi().RunCalibrationDialog(*this, request);
    if (answer == kIdOk) UpdateCalibrationLabel();
    // Cleared whatever the answer, so a drag result fills one dialog only and the next opens with
    // the stored reference.
    m_bCalibDrag = 0;
    return answer;
}

void CDornDoc::UpdateCalibrationLabel() {
    MeasureUi& ui = ActiveMeasureUi();
    const MeasureCalibration& cal = Frame().m_Calibration;
    if (cal.m_bCalibLabel && ui.HasPalette()) ui.ShowCalibration(CalibrationLabelText(cal));
}
