// Stand-ins for operations of document families that are not built yet: each is declared in its
// family's header and defined here as doing nothing, until the family's own source defines it and the
// stand-in goes.
#include "document/dorndoc.h"

// ---- the measurement tools' mouse steps --------------------------------------------------------------
bool CDornDoc::MeasureToolButtonDown(int, int, int) {
    return false;
}
bool CDornDoc::MeasureToolDragStep(int, int, int) {
    return false;
}
bool CDornDoc::MeasureToolButtonUp(int, int, int) {
    return false;
}
int CDornDoc::MeasureToolCursor(int, int, int) {
    return 0;
}
double CDornDoc::MeasureParallelDistance(int, int, int) {
    return 0.0;
}
