#include "shell/dialog_dispatch.h"

#include "measure/ui/dlg_excel.h"
#include "panels/dlg_size.h"

int RunDocumentDialog(CMainFrame& frame, CDornDoc& doc, DocumentDialogRequest& request) {
    switch (request.dialog) {
        case kDlgImageSize:
        case kDlgCanvasSize:
            return RunSizeDialog(frame, doc, request);
        case kDlgMeasureExport:
            return RunMeasureExportDialog(frame, doc);
        default:
            // The colour, histogram, channel, layer-effect and photo-frame dialogs are not built yet.
            return kIdCancel;
    }
}
