// Which icon each menu command shows: the command's entry in the table, or its own id.
#pragma once
#include <span>

struct MenuIconRow {
    int command;
    int icon;
};
std::span<const MenuIconRow> MenuIconTable();
// The icon id of a command (its own id when the table does not list it).
int MenuIconId(int command);
