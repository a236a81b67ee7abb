// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
public:
// Merges `upper` into `lower`. Until this family defines it, document/pending_hooks.cpp holds a stand-in
// that does nothing; define QUILL_DORNDOC_HAS_MERGE_LAYERS here when it is defined.
void MergeLayers(int lower, int upper);
