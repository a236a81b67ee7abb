// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
public:
// Moves the selection mask onto the current layer. Until this family defines it,
// document/pending_hooks.cpp holds a stand-in that does nothing; define
// QUILL_DORNDOC_HAS_REBASE_SELECTION_MASK here when it is defined.
void RebaseSelectionMask();
