// Stand-ins for the drawing routines of each measurement kind and for the measurement tool commands,
// until their families define them (and QUILL_DORNDOC_HAS_MEASURE_DRAWING or
// QUILL_DORNDOC_HAS_MEASURE_TOOLS with them). The line is drawn by the stroke routine already.
#include <limits>

#include "document/dorndoc.h"

// A stand-in measures nothing: its value is NaN, and a recompute keeps the value the item has.
#ifndef QUILL_DORNDOC_HAS_MEASURE_DRAWING
void CDornDoc::MeasurePointMark(int, int, int, int, int, int) {}
double CDornDoc::MeasureCircle(int, int, int, int, int, int, int, int) {
    return std::numeric_limits<double>::quiet_NaN();
}
double CDornDoc::MeasureRectangle(int, int, int, int) {
    return std::numeric_limits<double>::quiet_NaN();
}
double CDornDoc::MeasureAngle(int, int, int, int) {
    return std::numeric_limits<double>::quiet_NaN();
}
void CDornDoc::MeasurePolyline(int, int, int) {}
void CDornDoc::MeasurePolygon(int, int, int) {}
void CDornDoc::MeasureText(int, int, int, std::u16string*, int) {}
RectI CDornDoc::DrawMeasureLabel(int, int, std::u16string_view, COLORREF, int, std::u16string_view, int, int,
                                 int) {
    return RectI{0, 0, 0, -1};
}
#endif

#ifndef QUILL_DORNDOC_HAS_MEASURE_TOOLS
// Only the tool switch that every measurement tool command makes.
void CDornDoc::OnMeasureSelect() {
    FrameValues& f = Frame();
    f.m_nPrevTool = f.m_nCurTool;
    f.m_nCurTool = kToolMeasureSelect;
    FinishPendingShape();
    Host().SelectTool(kToolMeasureSelect);
}
void CDornDoc::OnMeasureLine() {
    FrameValues& f = Frame();
    f.m_Calibration.m_bCalibDragging = 0;
    f.m_nPrevTool = f.m_nCurTool;
    f.m_nCurTool = kToolMeasureLine;
    FinishPendingShape();
    Host().SelectTool(kToolMeasureLine);
}
#endif
