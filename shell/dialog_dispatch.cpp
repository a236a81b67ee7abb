#include "shell/dialog_dispatch.h"

#include "panels/dlg_size.h"

int RunDocumentDialog(CMainFrame& frame, CDornDoc& doc, DocumentDialogRequest& request) {
    switch (request.dialog) {
        case kDlgImageSize:
        case kDlgCanvasSize:
            return RunSizeDialog(frame, doc, request);
        default:
            // The colour, histogram, channel, layer-effect and photo-frame dialogs are not built yet.
            return kIdCancel;
    }
}
