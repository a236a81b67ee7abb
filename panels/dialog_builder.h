// Dialog layouts as data: a dialog lists its controls as constexpr rows (id, kind, rectangle, text,
// tooltip, style, font) and one builder turns them into widgets. Behaviour stays in the dialog's code.
#pragma once
#include <QFont>
#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "platform/core/colour.h"

class QObject;
class QWidget;

namespace dlg {

enum class ControlKind : std::uint8_t {
    Button,       // a plain push button
    ShadeButton,  // the shaded face button of the panels and dialogs (shade style 4, grey face)
    Label,
    Edit,    // single-line edit
    Combo,   // drop-down list (not editable)
    Slider,  // horizontal track bar
    Frame,   // a plain rectangle frame drawn behind other controls
    Check,   // a check box with its text
    Radio,   // a radio button; code keeps a group exclusive (autoExclusive is off)
    // Two stacked arrow buttons in the rectangle, both under the row's id: the upper one counts up, the
    // lower one down (see ConnectSpin).
    SpinPair,
    GroupBox,          // a titled group frame drawn behind other controls
    ShadeIconButton,   // a shaded face button showing the row's icon (shade.icon) and tooltip
    HoverColorButton,  // a colour swatch button with hover face (shade.colour)
    // A combo box whose text can be typed.
    EditCombo,
    // A multi-line plain-text edit that takes Return, with a vertical scroll bar.
    MultiLineEdit,
};

// Style flags of a row.
enum ControlStyle : std::uint32_t {
    kStyleNone = 0,
    kHidden = 1u << 0,
    kDisabled = 1u << 1,
    kCentred = 1u << 2,    // labels: centred text
    kAutoTicks = 1u << 3,  // sliders: tick marks below
    kTabStop = 1u << 4,
    kShadeCheck = 1u << 5,     // shade buttons: an automatic check box (push-like)
    kShadeRadio = 1u << 6,     // shade buttons: an automatic radio button (push-like)
    kRightAligned = 1u << 12,  // labels: text to the right
    kReadOnly = 1u << 13,      // edits: shown, not typed into
};

// Which font a control takes: the dialog's own or one of the main frame's.
enum class FontRole : std::uint8_t { Dialog, FrameUi, FrameUi2, FrameMid };

// Face of the shaded buttons.
inline constexpr int kShadeStyle = 4;
inline constexpr int kShadeFaceRed = 200, kShadeFaceGreen = 200, kShadeFaceBlue = 200;

// How a ShadeButton row's face is generated (the shade button's style, granularity, highlight and
// colouring percent, and colour) and which icon it shows (0 none; centred). The defaults are the OK
// and Cancel face of the dialogs.
struct ShadeFace {
    int style = kShadeStyle;
    int granularity = 1;
    int highlight = 1;
    int colouring = 0;
    COLORREF colour = RGB(kShadeFaceRed, kShadeFaceGreen, kShadeFaceBlue);
    int icon = 0;
};

// Rectangles are left, top, right, bottom. For a combo the rectangle includes its open list, as the
// templates give it; the closed box is kComboClosedHeight tall.
struct ControlRow {
    int id;
    ControlKind kind;
    int left, top, right, bottom;
    const char* text = "";     // UTF-8, passed through LocalizeText
    const char* tooltip = "";  // UTF-8; empty for none
    std::uint32_t style = kStyleNone;
    FontRole font = FontRole::Dialog;
    ShadeFace shade = {};  // ShadeButton rows only
};

enum class Units : std::uint8_t { Pixels, DialogUnits };

// Dialog units convert with fixed base units (those of the dialogs' 9-point face), never measured from
// a font at run time, so layouts do not move with the installed fonts: x px = du * 6 / 4,
// y px = du * 12 / 8.
inline constexpr int kDialogBaseUnitX = 6;
inline constexpr int kDialogBaseUnitY = 12;
inline constexpr int kComboClosedHeight = 20;
constexpr int DialogUnitsToPixelsX(int du) {
    return du * kDialogBaseUnitX / 4;
}
constexpr int DialogUnitsToPixelsY(int du) {
    return du * kDialogBaseUnitY / 8;
}

// The fonts the rows may ask for; a role without a font keeps the parent's.
struct DialogFonts {
    const QFont* ui = nullptr;
    const QFont* ui2 = nullptr;
    const QFont* mid = nullptr;
};

// The widgets made from a table, in row order. Several rows may share an id.
class ControlSet {
  public:
    // The first widget with the id, or null.
    QWidget* control(int id) const;
    // Every widget with the id, in row order.
    std::vector<QWidget*> controls(int id) const;
    template <class T>
    T* get(int id) const {
        return qobject_cast<T*>(control(id));
    }
    void Append(const ControlSet& other);
    void Add(int id, QWidget* widget) { m_items.emplace_back(id, widget); }
    std::size_t size() const { return m_items.size(); }
    // The i-th widget made and its id, in row order.
    QWidget* at(std::size_t i) const { return m_items[i].second; }
    int idAt(std::size_t i) const { return m_items[i].first; }

  private:
    std::vector<std::pair<int, QWidget*>> m_items;
};

// Creates one child of `parent` per row (children are owned by `parent`), places it at the row's
// rectangle, sets its text, tooltip, font and style. The id is kept in the widget's "quillControlId"
// property.
ControlSet BuildControls(QWidget* parent, std::span<const ControlRow> rows, const DialogFonts& fonts = {},
                         Units units = Units::Pixels);

// Connects the buttons of a spin (a SpinPair row, or two Button rows sharing the id, upper first) to
// `onSpin` with the delta the up-down control notifies: -1 for the upper button, 1 for the lower one.
// The buttons take no focus and are never the default button.
void ConnectSpin(const ControlSet& set, int spinId, QObject* context, std::function<void(int delta)> onSpin);

}  // namespace dlg
