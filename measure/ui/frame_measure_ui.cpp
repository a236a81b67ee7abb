/*
 * Carries out the measurement code's window requests on the main frame. The object installs itself
 * as the active measurement UI, and the palette calls look the micro tools palette up afresh each
 * time, doing nothing while there is none. The two dialog calls answer kIdOk or kIdCancel.
 */
#include "measure/ui/frame_measure_ui.h"

#include "document/dorndoc.h"
#include "measure/ui/dlg_calibration.h"
#include "measure/ui/dlg_micro_tools.h"
#include "shell/mainfrm.h"
#include "shell/ui_services.h"

namespace {

QString Q(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

FrameMeasureUi::FrameMeasureUi(CMainFrame& frame) : QObject(&frame), m_frame(frame) {
    InstallMeasureUi(this);
}

FrameMeasureUi::~FrameMeasureUi() {
    // A newer instance may have been installed since, and its registration must survive this one
    // going.
    if (&ActiveMeasureUi() == this) InstallMeasureUi(nullptr);
}

bool FrameMeasureUi::HasPalette() {
    return CDlg_MicroTools::Of(m_frame) != nullptr;
}

void FrameMeasureUi::ShowCalibration(std::u16string_view text) {
    if (CDlg_MicroTools* p = CDlg_MicroTools::Of(m_frame)) p->ShowCalibration(Q(text));
}

int FrameMeasureUi::RunCalibrationDialog(CDornDoc&, const CalibrationRequest& request) {
    Dlg_Calibration dialog(m_frame, request);
    m_frame.Ui().RunModal(dialog);
    // Every way of closing other than accepting counts as a cancel.
    return dialog.result() == QDialog::Accepted ? kIdOk : kIdCancel;
}

void FrameMeasureUi::ShowRegisterHints(std::u16string_view first, std::u16string_view second) {
    if (CDlg_MicroTools* p = CDlg_MicroTools::Of(m_frame)) p->ShowRegisterHints(Q(first), Q(second));
}

void FrameMeasureUi::EnablePaletteTabs(bool enable) {
    if (CDlg_MicroTools* p = CDlg_MicroTools::Of(m_frame)) p->EnableTabs(enable);
}

void CMainFrame::OnToggleMeasureTools() {
    CDlg_MicroTools::Toggle(*this);
}

// A text item is entered in the text tool's own dialog.
int FrameMeasureUi::RunTextEntry(MeasureTextEntry& entry) {
    CDornDoc* doc = m_frame.GetActiveDoc();
    // The text dialog is a hook, so with none set, or with no active document, the entry is
    // cancelled untouched.
    const auto& run = CDornDoc::TextHooks().runTextDialog;
    if (!doc || !run) return kIdCancel;
    CDornDoc::TextDialogRequest request;
    request.colour = m_frame.Values().m_clrText;
    request.text = entry.text;
    request.size = entry.size;
    request.face = entry.face;
    request.style = entry.style;
    request.strikeOut = entry.strikeOut;
    request.underline = entry.underline;
    request.imageWidth = doc->m_Layers.nWidth;
    request.imageHeight = doc->m_Layers.nHeight;
    // The request is a copy, so edits reach the entry only after the dialog accepts.
    if (!run(*doc, request)) return kIdCancel;
    entry.text = request.text;
    entry.size = request.size;
    entry.face = request.face;
    entry.style = request.style;
    entry.strikeOut = request.strikeOut;
    entry.underline = request.underline;
    return kIdOk;
}
