// Included inside class Plaxon (engine/plaxon.h); do not include elsewhere.
public:
