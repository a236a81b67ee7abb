// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
public:
// Moves the selection mask onto the current layer. Until this family defines it,
// document/pending_hooks.cpp holds a stand-in that does nothing; define
// QUILL_DORNDOC_HAS_REBASE_SELECTION_MASK here when it is defined.
void RebaseSelectionMask();

// ---- stand-ins of the selection family, defined in document/pending_hooks.cpp until it lands ----------
// The guide path and the colour-range strip call these; the selection family's own declarations and
// definitions replace this block and the matching block of stand-ins.
// Drops the view's selection, invalidates the view and asks for a recomposition.
void RefreshView();
// Command 2058: ends the selection.
void OnDeselect();
// The colour-range pick at view point (x, y); (-1, -1) picks again at the last point.
void ShowPixelCount(int x, int y);
// One step of the outline animation; with fillPending and allow an enclosed outline is filled first.
void StepOutlineAnimation(int fillPending, int allow);
