// A surface the engine draws packed bitmaps onto (a window's paint buffer, a printer page).
#pragma once
#include <cstdint>

#include "platform/core/geometry.h"

class DrawTarget {
  public:
    virtual ~DrawTarget() = default;
    // Draws a packed device-independent bitmap (40-byte header, palette, bottom-up rows) scaled
    // nearest-pixel into the destination rectangle, limited to `clip` when given. False when it
    // cannot draw.
    virtual bool DrawPackedDib(const std::uint8_t* dib, const RectI& dest, const RectI* clip) = 0;
};
