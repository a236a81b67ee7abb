// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
public:
