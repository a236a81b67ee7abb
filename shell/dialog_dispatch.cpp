/*
 * Chooses a modal dialog by request.dialog and answers with kIdOk or kIdCancel. The size and
 * export cases hand over to functions whose answer is returned as it is. The other known ids build
 * their dialog on the stack, call OnInitDialog before RunModal, and lose the dialog on return.
 */
#include "shell/dialog_dispatch.h"

#include "document/dorndoc.h"
#include "measure/ui/dlg_excel.h"
#include "panels/dlg_channel_view.h"
#include "panels/dlg_colour_adjust.h"
#include "panels/dlg_layer_dialogs.h"
#include "panels/dlg_size.h"
#include "shell/mainfrm.h"
#include "shell/ui_services.h"

namespace {

// Every result but Accepted becomes Cancel, so a dialog's own done() code would be lost here.
int Answer(int result) {
    return result == QDialog::Accepted ? kIdOk : kIdCancel;
}

}  // namespace

int RunDocumentDialog(CMainFrame& frame, CDornDoc& doc, DocumentDialogRequest& request) {
    switch (request.dialog) {
        case kDlgImageSize:
        case kDlgCanvasSize:
            return RunSizeDialog(frame, doc, request);
        case kDlgMeasureExport:
            return RunMeasureExportDialog(frame, doc);
        case kDlgRgbColor: {
            CDlg_RGBColor dlg(&frame, &doc, &frame);
            dlg.OnInitDialog();
            return Answer(frame.Ui().RunModal(dlg));
        }
        case kDlgBrightContrast: {
            CDlg_BrightContrast dlg(&frame, &doc, &frame);
            dlg.OnInitDialog();
            return Answer(frame.Ui().RunModal(dlg));
        }
        case kDlgHistogram: {
            CDlg_Histogram dlg(&frame, &doc, &frame);
            // A false OnInitDialog means the dialog is not shown and the command is answered as
            // cancelled.
            if (!dlg.OnInitDialog()) return kIdCancel;
            return Answer(frame.Ui().RunModal(dlg));
        }
        case kDlgChannelView: {
            // Alone among the dialogs built here, this one is given the request as well.
            CDlg_ChannelView dlg(&frame, &doc, request, &frame);
            dlg.OnInitDialog();
            return Answer(frame.Ui().RunModal(dlg));
        }
        case kDlgLayerEffect: {
            CDlg_LayerEffect dlg(&frame, &doc, &frame);
            if (!dlg.OnInitDialog()) return kIdCancel;
            return Answer(frame.Ui().RunModal(dlg));
        }
        case kDlgPhotoFrame: {
            CDlg_PhotoFrame dlg(&frame, &doc, &frame);
            dlg.OnInitDialog();
            return Answer(frame.Ui().RunModal(dlg));
        }
        default:
            return kIdCancel;
    }
}
