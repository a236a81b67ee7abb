// The commands whose dialog, strip or tool is not built yet. They show disabled and do nothing, even
// where a document handler exists, so no menu item, key or button silently does nothing. When the
// missing piece lands, its ids leave the list (res/commands_not_built.cpp) and nothing else changes.
#pragma once
#include <span>

// The ids, in the order of the menus.
std::span<const int> CommandsNotBuiltYet();
// Whether the id is on that list.
bool IsCommandNotBuiltYet(int id);
