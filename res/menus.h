// Menu trees and the accelerator table as data. The shell turns them into QActions; texts are the
// captions exactly as shown, shortcut texts are what the menu prints after the caption.
#pragma once
#include <cstdint>
#include <span>

enum class MenuRowKind : std::uint8_t { Item, Separator, Popup, EndPopup };

// The class whose handler takes a command (the routing target the command belongs to).
enum class CommandOwner : std::uint8_t { None, App, Frame, Doc, View };

struct MenuRow {
    MenuRowKind kind = MenuRowKind::Item;
    const char* text = "";      // UTF-8 caption (popup title for Popup rows)
    const char* shortcut = "";  // shortcut text shown after a tab, empty when none
    int id = 0;
    CommandOwner owner = CommandOwner::None;
};

// Main menu (IDR_MAINFRAME), the view's context menu and the layers panel's context menu. Each is a
// sequence of rows in which Popup opens a submenu and EndPopup closes it.
std::span<const MenuRow> MainMenuRows();
std::span<const MenuRow> ViewContextMenuRows();
std::span<const MenuRow> LayerContextMenuRows();
// The view's context menu while a measurement tool is current: item-level undo and redo.
std::span<const MenuRow> MeasureContextMenuRows();

// One accelerator key: the key in Qt's portable text ("Ctrl+Shift+E", "Del", "Ctrl+=") and its command.
struct AccelRow {
    const char* keys;
    int id;
};
std::span<const AccelRow> AcceleratorRows();
