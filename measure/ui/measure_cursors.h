// The cursors the measurement tools ask for, drawn by the program: the default measuring cursor (1110),
// the grab hand over a control point (2049), the text beam inside a text item (1404) and the picker of
// the pattern tool (3353).
#pragma once
#include <QCursor>

// The cursor with resource id `id`; false in `known` (and the arrow) for another id.
QCursor MeasureCursor(int id, bool* known = nullptr);
