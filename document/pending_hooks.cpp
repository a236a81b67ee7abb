// Stand-ins for operations of document families that are not built yet: each is declared in its
// family's header and defined here as doing nothing, until the family's own source defines it and the
// stand-in goes.
#include "document/dorndoc.h"

// ---- free transform and free rotation --------------------------------------------------------------------
int CDornDoc::NearestTransformCorner(int, int) {
    return 0;
}
void CDornDoc::DragTransformEdge(int, int) {}
void CDornDoc::DragTransformCorner(int, int) {}
void CDornDoc::DragPerspectiveCorner(int, int) {}
void CDornDoc::ApplyFreeTransformSize(int) {}
void CDornDoc::ApplyFreeTransformDistort(int) {}
void CDornDoc::ApplyFreeTransformPerspective(int) {}
void CDornDoc::PreviewRotation(int, int, double) {}
void CDornDoc::CommitRotation(int) {}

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
