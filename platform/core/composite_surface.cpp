/*
 * Draws premultiplied buffers and packed bitmaps onto a 32-bit pixel surface that either owns its
 * memory or borrows the caller's. Both drawing methods work in logical coordinates: they cut the
 * target area down to the clip box, then subtract the origin to reach surface pixels. The loops do
 * no bounds checks of their own, so they depend on the clip box staying inside the surface.
 * Setting the origin resets that box, so the origin comes first and the clip second.
 */
#include "platform/core/composite_surface.h"

#include <cstdint>
#include <new>

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// BlendPremultipliedPixel over a row, written without branches so the compiler can vectorise it (an
// opaque source gives (d x 0 + 127) / 255 = 0 below it, the same bytes as the shortcut).
[[gnu::target_clones("avx2", "default")]] void BlendPremultipliedRow(std::uint32_t* __restrict dst,
                                                                     const std::uint32_t* __restrict src,
                                                                     int n) {
    for (int i = 0; i < n; ++i) {
        const std::uint32_t s = src[i];
        const std::uint32_t d = dst[i];
        // For a source channel of 100 with alpha 128 over 200, inv is 127 and the sum is 100 +
        // (200 x 127 + 127) / 255 = 200.
        const std::uint32_t inv = 255u - (s >> 24);
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const std::uint32_t v = ((s >> shift) & 0xFFu) + (((d >> shift) & 0xFFu) * inv + 127u) / 255u;
            // Clamping before the shift keeps a sum above 255 from carrying into the next channel.
            out |= (v > 255u ? 255u : v) << shift;
        }
        dst[i] = out;
    }
}

}  // namespace

CompositeSurface::CompositeSurface(int width, int height) {
    if (width <= 0 || height <= 0) return;
    const std::int64_t count = static_cast<std::int64_t>(width) * height;
    // Caps an owned surface at 2 GiB, which is 2^29 pixels of four bytes; the count is formed in
    // 64 bits so that the product cannot overflow first.
    if (count > (std::int64_t{1} << 31) / 4) return;
    try {
        m_own.assign(static_cast<std::size_t>(count), 0u);
    } catch (const std::bad_alloc&) {
        return;
    }
    // The members are set only once the pixels exist, so a failed construction leaves a null
    // pointer and a size of 0 x 0.
    m_pixels = m_own.data();
    m_width = width;
    m_height = height;
    m_stride = static_cast<std::ptrdiff_t>(width) * 4;
    m_clip = RectI{0, 0, width, height};
}

CompositeSurface::CompositeSurface(std::uint32_t* pixels, int width, int height, int strideBytes) {
    if (!pixels || width <= 0 || height <= 0 || strideBytes < 4 * width) return;
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    m_stride = strideBytes;
    m_clip = RectI{0, 0, width, height};
}

// Ignores the clip box and covers the whole surface, going row by row so that padding between
// borrowed rows is left alone.
void CompositeSurface::Fill(std::uint32_t value) {
    for (int y = 0; y < m_height; ++y) {
        std::uint32_t* row = Row(y);
        for (int x = 0; x < m_width; ++x) row[x] = value;
    }
}

void CompositeSurface::SetClipBox(const RectI& clip) {
    // The surface's bounds are shifted by the origin before the cut: a 100 x 50 surface at origin
    // (20, 30) turns a clip of (0, 0, 60, 60) into (20, 30, 60, 60).
    m_clip = clip.Intersected(RectI{m_orgX, m_orgY, m_orgX + m_width, m_orgY + m_height});
}

void CompositeSurface::SetOrigin(int x, int y) {
    m_orgX = x;
    m_orgY = y;
    // An earlier clip box is dropped here, because it was cut to the bounds of the old origin.
    m_clip = RectI{x, y, x + m_width, y + m_height};
}

bool CompositeSurface::BlendBottomUp32(const std::uint32_t* bits, int width, int height, int x, int y) {
    if (!Valid() || !bits || width <= 0 || height <= 0) return false;
    const RectI area = RectI{x, y, x + width, y + height}.Intersected(m_clip);
    // Being wholly clipped away counts as success, not as a failure to draw.
    if (area.IsEmpty()) return true;
    for (int sy = area.top; sy < area.bottom; ++sy) {
        const std::uint32_t* src =
            bits + static_cast<std::ptrdiff_t>(height - 1 - (sy - y)) * width + (area.left - x);
        std::uint32_t* dst = Row(sy - m_orgY) + (area.left - m_orgX);
        BlendPremultipliedRow(dst, src, area.Width());
    }
    return true;
}

// No length is passed, so the caller must supply a complete bitmap: header, palette and all rows.
// Fields are read byte by byte, so dib needs no alignment.
bool CompositeSurface::DrawPackedDib(const std::uint8_t* dib, const RectI& dest, const RectI* clip) {
    if (!Valid() || !dib) return false;
    const std::uint32_t headerSize = Le32(dib);
    const std::int32_t w = static_cast<std::int32_t>(Le32(dib + 4));
    const std::int32_t h = static_cast<std::int32_t>(Le32(dib + 8));
    const int bpp = Le16(dib + 14);
    const std::uint32_t compression = Le32(dib + 16);
    std::uint32_t colours = Le32(dib + 32);
    // A negative height, which marks a top-down bitmap, is refused because the row lookup below
    // assumes bottom-up rows.
    if (headerSize < 40 || w <= 0 || h <= 0 || compression != 0) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    // A count of 0 stands for the full palette, 256 entries at 8 bits. The count also decides
    // where the rows begin.
    if (bpp <= 8 && (colours == 0 || colours > (1u << bpp))) colours = 1u << bpp;
    if (bpp > 8) colours = 0;
    const std::uint8_t* palette = dib + headerSize;
    const std::uint8_t* rows = palette + colours * 4;
    // Rows are padded to a multiple of four bytes: five 24-bit pixels need 15 bytes and take 16.
    const std::int64_t rowBytes = ((static_cast<std::int64_t>(bpp) * w + 31) / 32) * 4;
    if (dest.IsEmpty()) return true;
    // Clipping narrows only the area visited; the scale still comes from dest, so a partial
    // repaint picks the same source pixels as a full one.
    RectI area = dest.Intersected(m_clip);
    if (clip) area = area.Intersected(*clip);
    if (area.IsEmpty()) return true;
    const std::int64_t dw = dest.Width();
    const std::int64_t dh = dest.Height();
    for (int y = area.top; y < area.bottom; ++y) {
        // The offset is below dh, so the result stays below h: for 4 rows drawn 10 high, offset 9
        // gives 36 / 10 = 3.
        const std::int64_t fromTop = (static_cast<std::int64_t>(y - dest.top) * h) / dh;
        const std::uint8_t* src = rows + (h - 1 - fromTop) * rowBytes;
        std::uint32_t* dst = Row(y - m_orgY);
        for (int x = area.left; x < area.right; ++x) {
            const std::int64_t sx = (static_cast<std::int64_t>(x - dest.left) * w) / dw;
            std::uint32_t b = 0, g = 0, r = 0;
            if (bpp >= 24) {
                const std::uint8_t* p = src + sx * (bpp / 8);
                b = p[0];
                g = p[1];
                r = p[2];
            } else {
                unsigned index = 0;
                if (bpp == 8) {
                    index = src[sx];
                } else if (bpp == 4) {
                    // The high half of a byte is the left pixel: sx = 3 reads the low half of byte
                    // 1.
                    index = (src[sx / 2] >> ((sx & 1) ? 0 : 4)) & 0x0F;
                } else {
                    // The top bit is the leftmost pixel: sx = 10 reads byte 1 shifted right by 5.
                    index = (src[sx / 8] >> (7 - (sx & 7))) & 1;
                }
                // An index past the palette stays black instead of reading row data as a colour.
                if (index < colours) {
                    b = palette[index * 4];
                    g = palette[index * 4 + 1];
                    r = palette[index * 4 + 2];
                }
            }
            // Alpha is forced to 255, so the fourth byte of a 32-bit source is ignored.
            dst[x - m_orgX] = b | (g << 8) | (r << 16) | 0xFF000000u;
        }
    }
    return true;
}
