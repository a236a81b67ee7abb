#include "res/commands_not_built.h"

#include <algorithm>
#include <array>

#include "res/command_ids.h"

namespace {

// One row per command whose handler is not built yet, with a comment saying what is missing; such a
// command shows disabled and never runs. Every command of the tables is built now.
constexpr std::array<int, 0> kNotBuiltYet{};

}  // namespace

std::span<const int> CommandsNotBuiltYet() {
    return kNotBuiltYet;
}

bool IsCommandNotBuiltYet(int id) {
    return std::find(kNotBuiltYet.begin(), kNotBuiltYet.end(), id) != kNotBuiltYet.end();
}
