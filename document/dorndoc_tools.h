// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
public:
// Until this family defines them, document/pending_hooks.cpp holds stand-ins: ResetToolState sets the
// per-stroke points to -1 as the tools expect, ShowImageInfo does nothing. Define
// QUILL_DORNDOC_HAS_RESET_TOOL_STATE / QUILL_DORNDOC_HAS_SHOW_IMAGE_INFO here when they are defined.
void ResetToolState();
void ShowImageInfo();
