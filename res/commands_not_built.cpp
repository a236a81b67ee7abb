#include "res/commands_not_built.h"

#include <algorithm>

#include "res/command_ids.h"

namespace {

// One row per command; the comment says what is missing. Remove a row when that piece is built.
constexpr int kNotBuiltYet[] = {
    ID_LAYER_ROTATE_FREE,    // free rotation strip
    ID_FREE_TRANSFORM_SIZE,  // free-transform strip
    ID_FREE_TRANSFORM_DISTORT, ID_FREE_TRANSFORM_PERSPECTIVE,
    ID_STRETCH_SQUEEZE,  // stretch/squeeze strip
};

}  // namespace

std::span<const int> CommandsNotBuiltYet() {
    return kNotBuiltYet;
}

bool IsCommandNotBuiltYet(int id) {
    return std::find(std::begin(kNotBuiltYet), std::end(kNotBuiltYet), id) != std::end(kNotBuiltYet);
}
