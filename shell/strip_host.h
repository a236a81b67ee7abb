// The main frame's side of the option strips: which tools an open path strip lets through, the path
// strip's button looks as tools switch, hiding the strips a tool does not use, and showing a strip for
// the document. The tool switch and the button reset call these.
#pragma once

class CMainFrame;

// False while the path strip is shown and `id` is not one of its tools, the polygon selection or zoom.
bool StripsAllowTool(CMainFrame& frame, int id);
// The reset of the buttons for tool `id`: the path strip is hidden unless the tool is one of its own or
// zoom, the gradient strip is hidden, and a shown path strip's buttons get their normal icons.
void ResetStripsForTool(CMainFrame& frame, int id);
// A shown path strip shows the button of tool `id` pressed.
void PressStripToolButton(CMainFrame& frame, int id);
// By StripKind (document/document_host.h); the colour-range strip is made the first time it is shown.
bool IsStripShown(CMainFrame& frame, int kind);
void ShowStripOf(CMainFrame& frame, int kind, bool show);
