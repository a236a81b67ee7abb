#include "res/commands_not_built.h"

#include <algorithm>

#include "res/command_ids.h"

namespace {

// One row per command; the comment says what is missing. Remove a row when that piece is built.
constexpr int kNotBuiltYet[] = {
    ID_FILE_SELECT_SOURCE,          // scanner source dialog
    ID_FILE_ACQUIRE,                // scanner input
    ID_TOOL_BRUSH_SIZE,             // brush picker
    ID_PREFERENCES,                 // options dialog
    ID_ADJUST_BRIGHTNESS_CONTRAST,  // brightness and contrast dialog
    ID_ADJUST_RGB,                  // RGB colour dialog
    ID_ADJUST_LEVELS,               // pixel distribution (histogram) dialog
    ID_LAYER_EFFECT,                // layer-effect dialog (also Ctrl+Shift+L)
    ID_LAYER_RENAME,                // layer name dialog
    ID_INSERT_CALENDAR,             // calendar dialog
    ID_INSERT_PHOTO_FRAME,          // photo-frame dialog
    ID_VIEW_QUICK_EDIT,             // quick photo-edit panel
    ID_CHANNEL_VIEW_RGB,            // channel view dialog
};

}  // namespace

std::span<const int> CommandsNotBuiltYet() {
    return kNotBuiltYet;
}

bool IsCommandNotBuiltYet(int id) {
    return std::find(std::begin(kNotBuiltYet), std::end(kNotBuiltYet), id) != std::end(kNotBuiltYet);
}
