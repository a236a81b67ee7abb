// The program's tool cursors, drawn by the program or Qt's shapes: eraser, rotation, zoom, move, colour
// picker, text, size, grab and the default measuring cross (ids as the view and the measurement tools
// name them).
#pragma once
#include <QCursor>

// The cursor with resource id `id`; false in `known` (and the arrow) for an id without one.
QCursor ToolCursorById(int id, bool* known = nullptr);
