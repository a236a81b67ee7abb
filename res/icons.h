// The program's icons: our own drawings, made in code and looked up by resource id.
#pragma once
#include <QPixmap>
#include <span>

// Icons of the layers panel that the panel's tables name but give no number.
enum IconId : int {
    IDI_EDIT_UNDO = 4701,
    IDI_EDIT_REDO = 4702,
    IDI_LAYER_ADD = 4703,
    IDI_LAYER_DELETE = 4704,
    IDI_LAYER_MERGE_UP = 4705,
    IDI_LAYER_MERGE_DOWN = 4706,
    IDI_WINDOW_DUPLICATE = 4707,
    IDI_LAYER_RASTERIZE = 4708,
    IDI_LAYER_VISIBLE = 4709,
    IDI_LAYER_HIDDEN = 4710,
    // The photo-frame dialog's four frame styles.
    IDI_FRAME_STYLE1 = 4711,
    IDI_FRAME_STYLE2 = 4712,
    IDI_FRAME_STYLE3 = 4713,
    IDI_FRAME_STYLE4 = 4714,
};

// Every icon is this size (its hot spot is the centre).
inline constexpr int kIconSize = 20;

// The icon with resource id `id`; a null pixmap when the program has none.
QPixmap LoadIconResource(int id);
// Every id that has a drawing (for tests).
std::span<const int> IconResourceIds();
