// Opens the modal dialog a document command asks for, by its template id; an unknown id, or a dialog
// that cannot start, answers Cancel, so its command changes nothing.
#pragma once
#include "document/document_host.h"

class CMainFrame;

int RunDocumentDialog(CMainFrame& frame, CDornDoc& doc, DocumentDialogRequest& request);
