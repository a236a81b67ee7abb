// How strips and panels take part in tool switching: each one whose buttons show the current tool
// implements this, and the main frame calls it while the window is visible.
#pragma once
#include <span>

class ToolButtonStrip {
  public:
    virtual ~ToolButtonStrip() = default;
    // Shows the strip's button of tool `id` pressed (nothing when it has none).
    virtual void ShowToolPressed(int id) = 0;
    // Gives every tool button of the strip its normal look back.
    virtual void ResetToolButtons() = 0;
};

// A tool button's icons: the normal one and the one shown while the tool is chosen (0: none).
struct ToolIconRow {
    int tool;
    int normalIcon;
    int pressedIcon;
};

// The tool buttons of the tool bar with their icons.
std::span<const ToolIconRow> ToolIconTable();
// The tools whose pressed icon the frame re-applies whenever tools or buttons change.
bool KeepsPressedIcon(int tool);
// The tools a visible path strip lets through, and those a visible free-transform strip lets through.
bool PathStripAllows(int id);
bool FreeTransformStripAllows(int id);
