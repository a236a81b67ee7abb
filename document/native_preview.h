// The Open dialog's thumbnail of a native layered file: the stored composite read through the same
// checked start as the open, placed in the 225 x 180 box and sampled into 32-bit pixels. Anything
// that is not a sound file gives no picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kPreviewBoxWidth = 225;
inline constexpr int kPreviewBoxHeight = 180;
inline constexpr int kPreviewBoxMargin = 3;

// Where a picture of width x height goes in the box: a picture with a side shorter than the box is
// shown at its own scale (larger sides cut), a larger one stretched to the whole box.
struct NativePreviewPlacement {
    int width = 0, height = 0;  // target size
    int x = 0, y = 0;           // its top-left corner in the window
    double sx = 1, sy = 1;      // source pixels per target pixel
};
NativePreviewPlacement PlaceNativePreview(int width, int height);

struct NativePreview {
    int version = 0;
    int width = 0, height = 0;  // the canvas's, for the caption
    NativePreviewPlacement place;
    // place.width x place.height pixels 0xAARRGGBB, top row first, alpha 255.
    std::vector<std::uint32_t> pixels;
};

// Reads the file's start and composite and samples it (target row i from the bottom takes the
// composite's row trunc(i x sy) from the bottom). An indexed canvas shows through the grey ramp the
// open gives it. False, with `out` empty, for a missing, foreign, older (below 31), cut or hostile file.
bool ReadNativePreview(const std::string& utf8Path, NativePreview& out);
