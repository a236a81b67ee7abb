// The cursors the measurement tools ask for: the default measuring cursor (1110), the grab hand over a
// control point (2049), the text beam inside a text item (1404) and the picker of the pattern tool
// (3353); they are the program's tool cursors.
#pragma once
#include <QCursor>

#include "res/tool_cursors.h"

// The cursor with resource id `id`; false in `known` (and the arrow) for another id.
inline QCursor MeasureCursor(int id, bool* known = nullptr) {
    return ToolCursorById(id, known);
}
