// A 32-bit surface the compositor draws onto: premultiplied blue, green, red, alpha per pixel, rows
// top-down. On a little-endian machine this is the memory layout of a premultiplied ARGB image, so the
// view can hand the pixels to its painter without converting them.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/core/draw_target.h"
#include "platform/core/geometry.h"

// Source-over of one premultiplied pixel onto another. Colour channels may exceed the source alpha
// (the blend modes replace colours outright while alpha follows coverage): such a channel is taken as it
// is and the sum saturates at 255, so nothing wraps around.
//   out = min(255, src + (dst x (255 - srcAlpha) + 127) / 255) for each of the four bytes.
inline std::uint32_t BlendPremultipliedPixel(std::uint32_t dst, std::uint32_t src) {
    const std::uint32_t inv = 255u - (src >> 24);
    if (inv == 0) return src;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t s = (src >> shift) & 0xFFu;
        const std::uint32_t d = (dst >> shift) & 0xFFu;
        std::uint32_t v = s + (d * inv + 127u) / 255u;
        if (v > 255u) v = 255u;
        out |= v << shift;
    }
    return out;
}

class CompositeSurface : public DrawTarget {
  public:
    // An owned surface of width x height transparent-black pixels; Valid() is false when the size is
    // not positive or the pixels could not be allocated.
    CompositeSurface(int width, int height);
    // A surface over pixels owned by the caller (for example the view's paint image); strideBytes is
    // the distance between rows and must be at least 4 x width.
    CompositeSurface(std::uint32_t* pixels, int width, int height, int strideBytes);

    bool Valid() const { return m_pixels != nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::uint32_t* Row(int y) const {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(m_pixels) +
                                                static_cast<std::ptrdiff_t>(y) * m_stride);
    }
    std::uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
    void Fill(std::uint32_t value);

    // Drawing positions are logical: the surface's pixel (0, 0) shows the logical point `Origin()`, so a
    // surface covering only the visible part of a scrolled view is drawn into with the view's own
    // coordinates. (0, 0) unless set. Row() and Pixel() take surface pixels.
    PointI Origin() const { return PointI{m_orgX, m_orgY}; }
    void SetOrigin(int x, int y);
    // The logical region drawing is limited to (the paint's clip box); the whole surface unless set. It is
    // always kept inside the surface.
    RectI ClipBox() const { return m_clip; }
    void SetClipBox(const RectI& clip);

    // Blends a bottom-up 32-bit premultiplied buffer of width x height pixels with its top-left corner at
    // (x, y), per-pixel alpha, limited to the clip box. False for a null buffer or a bad size.
    bool BlendBottomUp32(const std::uint32_t* bits, int width, int height, int x, int y);

    // Copies a packed bitmap (1, 4, 8, 24 or 32 bits, uncompressed) scaled nearest-pixel into dest,
    // opaque, limited to the clip box and to `clip` when given.
    bool DrawPackedDib(const std::uint8_t* dib, const RectI& dest, const RectI* clip) override;

  private:
    std::vector<std::uint32_t> m_own;
    std::uint32_t* m_pixels = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::ptrdiff_t m_stride = 0;
    int m_orgX = 0;
    int m_orgY = 0;
    RectI m_clip{};
};
