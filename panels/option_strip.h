// What the option strips under the tool bar share: their window kind, the placement at the main
// frame's popup point, and the icon and shade look of their buttons.
#pragma once
#include <QDialog>

class CMainFrame;
class QWidget;

namespace strip {

// The empty template the path and gradient strips are made from.
inline constexpr int IDD_TOOL_STRIP = 3369;

// A frameless tool window above the main frame (no task-bar entry), hidden until its owner shows it.
void MakeStripWindow(QDialog& dialog, CMainFrame* frame, bool withCaption);
// Moves a strip so its corner sits at (x, y) in the main frame's client coordinates.
void PlaceAt(QWidget& strip, CMainFrame* frame, int x, int y);
// Gives a button the strip icon `iconId` (centred); the id is kept in the "quillIconId" property.
void SetButtonIcon(QWidget* button, int iconId);
// The icon id a button shows (0 when none).
int ButtonIconId(const QWidget* button);
// The face style of a shaded button: 0 flat with an icon, 4 the grey face of the panels' buttons.
void SetShadeStyle(QWidget* button, int style);

}  // namespace strip
