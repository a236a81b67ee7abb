// The measurement palette's icons: our own drawings, by resource id.
#pragma once
#include <QPixmap>
#include <span>

// The palette icon with resource id `id`; a null pixmap for an id the palette does not use.
QPixmap LoadMeasureIcon(int id);
// Every id the palette draws (for tests).
std::span<const int> MeasureIconIds();
