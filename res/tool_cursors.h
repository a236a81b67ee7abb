// The program's tool cursors, drawn by the program: eraser, rotation, zoom, move, colour picker, text,
// size and grab (ids as the view names them).
#pragma once
#include <QCursor>

// The cursor with resource id `id`; false in `known` (and the arrow) for an id without one.
QCursor ToolCursorById(int id, bool* known = nullptr);
