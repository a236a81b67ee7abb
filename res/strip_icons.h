// The icons of the option strips, drawn by the program itself: the path tools (normal and pressed), the
// colour-range pick states and clear, and the two gradient kinds.
#pragma once
#include <QIcon>

// Path strip: normal icons, then the pressed ones the tool switch shows.
inline constexpr int IDI_PATH_MAKE_AL = 4142;
inline constexpr int IDI_PATH_MOVE_ANCHOR_AL = 4141;
inline constexpr int IDI_PATH_ADD_ANCHOR_AL = 4143;
inline constexpr int IDI_PATH_REMOVE_ANCHOR_AL = 4144;
inline constexpr int IDI_PATH_MAKE_PRESSED = 4140;
inline constexpr int IDI_PATH_MOVE_ANCHOR_PRESSED = 4146;
inline constexpr int IDI_PATH_ADD_ANCHOR_PRESSED = 4147;
inline constexpr int IDI_PATH_REMOVE_ANCHOR_PRESSED = 4148;
// Colour-range strip: pick and add in their normal (PICK, PICK_ADD) and active (STATE1, STATE3) looks.
inline constexpr int IDI_SIMPIX_CLEAR = 4701;
inline constexpr int IDI_SIMPIX_PICK = 4702;
inline constexpr int IDI_SIMPIX_STATE1 = 4703;
inline constexpr int IDI_SIMPIX_PICK_ADD = 4704;
inline constexpr int IDI_SIMPIX_STATE3 = 4705;
// Gradient strip.
inline constexpr int IDI_GRADIENT_LINEAR = 4706;
inline constexpr int IDI_GRADIENT_NORMAL = 4707;

// The icon `id` (24 x 24); a null icon for an id that is not one of the above.
QIcon StripIcon(int id);
