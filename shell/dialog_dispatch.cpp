#include "shell/dialog_dispatch.h"

// Each dialog family declares one entry point in its header; a family not built yet leaves its ids to
// the default answer.
#if __has_include("panels/dlg_size.h")
#include "panels/dlg_size.h"
#define QUILL_HAVE_SIZE_DIALOGS 1
#endif
#if __has_include("panels/dlg_colour.h")
#include "panels/dlg_colour.h"
#define QUILL_HAVE_COLOUR_DIALOGS 1
#endif

int RunDocumentDialog(CMainFrame& frame, CDornDoc& doc, DocumentDialogRequest& request) {
    (void)frame;
    (void)doc;
    switch (request.dialog) {
#ifdef QUILL_HAVE_SIZE_DIALOGS
        case kDlgImageSize:
        case kDlgCanvasSize:
            return RunSizeDialog(frame, doc, request);
#endif
#ifdef QUILL_HAVE_COLOUR_DIALOGS
        case kDlgBrightContrast:
        case kDlgRgbColor:
        case kDlgHistogram:
        case kDlgChannelView:
            return RunColourDialog(frame, doc, request);
#endif
        default:
            return kIdCancel;
    }
}
