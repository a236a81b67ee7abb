// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
public:
// Converts every layer to 24 bits per pixel. Until this family defines it, document/pending_hooks.cpp
// holds a stand-in that does nothing; define QUILL_DORNDOC_HAS_CONVERT_TO_RGB here when it is defined.
void OnConvertToRgb();
