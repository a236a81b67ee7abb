// Opens the modal dialog a document command asks for, by its template id. Dialogs not built answer
// Cancel, so their commands change nothing.
#pragma once
#include "document/document_host.h"

class CMainFrame;

int RunDocumentDialog(CMainFrame& frame, CDornDoc& doc, DocumentDialogRequest& request);
