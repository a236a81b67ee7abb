// Small helpers of the main frame that dialogs, panels and tools call.
#pragma once
#include <QCursor>
#include <QString>

#include "platform/core/geometry.h"

// The text after the last '.' of the path's file name; empty when there is none.
QString GetFileExtension(const QString& path);
// Caption and label texts pass through here; the texts stay as they are.
inline const QString& LocalizeText(const QString& text) {
    return text;
}
// The length of (dx, dy) truncated toward zero.
double IntVectorLength(int dx, int dy);
RectI MakeRectFromEdges(RectI& out, int top, int bottom, int left, int right);
// 1 arrow, 2 up-arrow, 3 the program's own cursor, 4 I-beam, anything else cross.
QCursor LoadCursorByType(int kind);
