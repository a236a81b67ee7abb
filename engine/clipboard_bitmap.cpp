// Layers to and from clipboard bitmaps: packed device-independent bitmaps whose horizontal resolution
// field carries a marker (-2 a whole layer with its alpha, -3 a layer of an indexed canvas or a
// rectangle). Bitmaps from other programs are read too, and checked against their block's size first.
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/compose_maps.h"
#include "engine/plaxon.h"
#include "platform/core/le_io.h"

namespace {

constexpr std::int32_t kMarkerLayerWithAlpha = -2;
constexpr std::int32_t kMarkerLayerRows = -3;
// 72 dots per inch: 72 / 0.0254 is 2834.6, rounded up. Only the horizontal field carries a marker,
// so the vertical one can hold a plain resolution.
constexpr std::int32_t kDefaultPelsPerMeter = 2835;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

// Header field offsets of a BITMAPINFOHEADER and of the masks of its V4/V5 extensions.
constexpr std::size_t kOffSize = 0, kOffWidth = 4, kOffHeight = 8, kOffPlanes = 12, kOffBitCount = 14,
                      kOffCompression = 16, kOffSizeImage = 20, kOffXPels = 24, kOffYPels = 28,
                      kOffClrUsed = 32, kOffClrImportant = 36, kOffRedMask = 40, kOffGreenMask = 44,
                      kOffBlueMask = 48, kOffAlphaMask = 52;

// Returns a zeroed block of header, colour table and image with the header filled in. An empty
// vector means that the total passes kMaxBufferBytes or that memory ran out, so callers test for
// empty before they write. The callers pass a positive height, which marks the rows as bottom-up.
std::vector<std::uint8_t> StartBlock(int width, int height, int bpp, std::int32_t marker, int colours,
                                     std::int64_t imageBytes) {
    std::vector<std::uint8_t> block;
    const std::int64_t total = kDibHeaderSize + static_cast<std::int64_t>(colours) * 4 + imageBytes;
    if (total > kMaxBufferBytes) return block;
    try {
        block.assign(static_cast<std::size_t>(total), 0);
    } catch (const std::bad_alloc&) {
        block.clear();
        return block;
    }
    LeRecordWriter h(kDibHeaderSize);
    h.U32(kOffSize, kDibHeaderSize);
    h.I32(kOffWidth, width);
    h.I32(kOffHeight, height);
    h.U16(kOffPlanes, 1);
    h.U16(kOffBitCount, static_cast<std::uint16_t>(bpp));
    h.U32(kOffCompression, kBiRgb);
    h.U32(kOffSizeImage, static_cast<std::uint32_t>(imageBytes));
    h.I32(kOffXPels, marker);
    h.I32(kOffYPels, kDefaultPelsPerMeter);
    h.U32(kOffClrUsed, static_cast<std::uint32_t>(colours));
    h.U32(kOffClrImportant, 0);
    std::memcpy(block.data(), h.Data().data(), kDibHeaderSize);
    return block;
}

// Entries beyond the canvas palette keep the zeros from StartBlock, so a 16-entry table with 10
// palette colours ends in six black ones.
void PutPalette(std::uint8_t* out, const LayerTable& table, int colours) {
    for (int i = 0; i < colours && table.pPalette && i < table.nPalColors; ++i) {
        out[4 * i] = table.pPalette[i].rgbBlue;
        out[4 * i + 1] = table.pPalette[i].rgbGreen;
        out[4 * i + 2] = table.pPalette[i].rgbRed;
        out[4 * i + 3] = table.pPalette[i].rgbReserved;
    }
}

// Bits of a pixel of the layer's rows: coverage bytes for text, palette indices or 3-byte colours.
int LayerPixelBits(const LayerTable& table, const LayerRecord& r) {
    // Text is tested first because its rows hold coverage bytes on an indexed canvas as well.
    if (r.nKind == kLayerText) return 8;
    return table.nPalColors != 0 ? table.nBpp : 24;
}

// One channel described by a bit-field mask.
struct MaskChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    // Takes a mask apart into shift and width, and returns false when its set bits have gaps.
    // 0x03E0 gives shift 5 and 5 bits.
    bool Set(std::uint32_t m) {
        mask = m;
        if (m == 0) return true;  // channel absent
        shift = std::countr_zero(m);
        const std::uint32_t v = m >> shift;
        bits = std::popcount(v);
        // A run of ones plus one shares no bit with itself: 0x1F & 0x20 is 0, while 101b & 110b
        // leaves 100b. A full 32-bit mask wraps to 0 and passes too.
        return (v & (v + 1)) == 0;  // contiguous
    }
    // Scales the channel to 0..255, or gives 0 for an absent one.
    int Get(std::uint32_t pixel) const {
        if (mask == 0) return 0;
        const std::uint32_t v = (pixel & mask) >> shift;
        // Wider channels keep their top eight bits. This branch also keeps the shift below under
        // 32.
        if (bits >= 8) return static_cast<int>(v >> (bits - 8));
        const std::uint32_t max = (1u << bits) - 1;
        // Half of max is added for rounding: with 5 bits, 16 gives (4080 + 15) / 31 = 132 and 31
        // gives 255.
        return static_cast<int>((v * 255 + max / 2) / max);
    }
};

}  // namespace

// Copies layer rows y0 to y1, both included, into consecutive rows of rowBytes each. Whatever lies
// outside the layer comes out as zero, and so does everything when the layer's buffers are not
// usable. Copying stops at the first row that no longer fits into out.
void Plaxon::CopyLayerRows(std::span<std::uint8_t> out, const LayerTable& table, int layer, int x0, int y0,
                           int y1, int rowBytes) {
    const LayerRecord* rp = LayerAt(table, layer);
    if (!rp || y1 < y0 || rowBytes <= 0) return;
    const LayerRecord& r = *rp;
    const int pb = LayerPixelBits(table, r);
    const bool usable = LayerBuffersUsable(table, r);
    const std::int64_t rows = static_cast<std::int64_t>(y1) - y0 + 1;
    for (std::int64_t k = 0; k < rows; ++k) {
        const std::size_t at = static_cast<std::size_t>(k) * static_cast<std::size_t>(rowBytes);
        if (at + static_cast<std::size_t>(rowBytes) > out.size()) return;
        std::uint8_t* dst = out.data() + at;
        // Cleared before the range tests, so a row that is skipped below still has defined
        // content.
        std::memset(dst, 0, static_cast<std::size_t>(rowBytes));
        const std::int64_t ly = y0 + k;
        if (!usable || ly < 0 || ly >= r.nHeight) continue;
        const std::uint8_t* src = r.pBits + ly * r.nRowSize;
        // Whole pixels only, and only those the layer has: nothing is read past a row's pixels.
        const std::int64_t perRow = static_cast<std::int64_t>(rowBytes) * 8 / pb;
        // Output pixels first to last - 1 are those the layer can supply. With x0 = -2, a layer 10
        // wide and 24-byte rows at 24 bits, perRow is 8, first is 2 and last is min(8, 12) = 8, so
        // layer pixels 0..5 land in output pixels 2..7.
        const std::int64_t first = x0 < 0 ? -static_cast<std::int64_t>(x0) : 0;
        const std::int64_t last = std::min<std::int64_t>(perRow, static_cast<std::int64_t>(r.nWidth) - x0);
        if (last <= first) continue;
        if (pb >= 8) {
            const int bytes = pb / 8;
            std::memcpy(dst + first * bytes, src + (x0 + first) * bytes,
                        static_cast<std::size_t>((last - first) * bytes));
        } else {
            // Pixels smaller than a byte go one at a time, because x0 may put them at another bit
            // position in the source than in the output.
            for (std::int64_t i = first; i < last; ++i)
                SetBufferPixelIndex(dst, pb, rowBytes, static_cast<int>(i), 0,
                                    ReadPackedIndex(src, pb, static_cast<int>(x0 + i)));
        }
    }
}

// Builds the clipboard block in one of three forms. A negative x0 asks for the whole layer and the
// other coordinates are then ignored: 32 bits with alpha on a true-colour canvas, or indexed rows
// plus a separate transparency plane. Otherwise the rectangle x0..x1, y0..y1 is taken, edges
// included. An empty vector means failure.
std::vector<std::uint8_t> Plaxon::CopyLayerToGlobal(const LayerTable& table, int layer,
                                                    std::span<std::uint8_t> transparencyOut, int x0, int y0,
                                                    int x1, int y1) const {
    std::vector<std::uint8_t> block;
    const LayerRecord* rp = LayerAt(table, layer);
    if (!rp || table.nWidth <= 0 || table.nHeight <= 0 || !LayerBuffersUsable(table, *rp)) return block;
    const LayerRecord& r = *rp;
    const bool indexed = table.nPalColors != 0;
    // The colour table has the full size for the depth, 16 entries at 4 bits, however many colours
    // the canvas uses.
    const int colours = indexed ? (1 << table.nBpp) : 0;
    const int depth = indexed ? table.nBpp : 24;

    if (x0 < 0 && !indexed) {
        // The whole layer with its alpha as the fourth byte.
        const std::int64_t imageBytes = 4 * static_cast<std::int64_t>(r.nWidth) * r.nHeight;
        block = StartBlock(r.nWidth, r.nHeight, 32, kMarkerLayerWithAlpha, 0, imageBytes);
        if (block.empty()) return block;
        std::uint8_t* px = block.data() + kDibHeaderSize;
        const bool text = r.nKind == kLayerText;
        for (int y = 0; y < r.nHeight; ++y) {
            const std::uint8_t* src =
                r.pBits + static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nRowSize);
            const std::uint8_t* alpha = r.pTrans + PlaneIndex(r, 0, y);
            for (int x = 0; x < r.nWidth; ++x, px += 4) {
                // A text layer has one coverage byte per pixel and no colours in its rows, so its
                // colour bytes stay zero and only the alpha is filled in.
                if (!text) {
                    px[0] = src[3 * x];
                    px[1] = src[3 * x + 1];
                    px[2] = src[3 * x + 2];
                }
                px[3] = alpha[x];
            }
        }
        return block;
    }

    int width = r.nWidth;
    int height = r.nHeight;
    int fromX = 0;
    int fromY = 0;
    if (x0 >= 0) {
        if (x1 < x0 || y1 < y0 || y0 < 0) return block;
        const std::int64_t w = static_cast<std::int64_t>(x1) - x0 + 1;
        const std::int64_t h = static_cast<std::int64_t>(y1) - y0 + 1;
        // Only the size is held against the layer, not the position. On a layer 10 wide, x0 = 6
        // and x1 = 12 pass with w = 7; CopyLayerRows then fills columns 6 to 9 and leaves the rest
        // zero.
        if (w > r.nWidth || h > r.nHeight) return block;
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        fromX = x0;
        fromY = y0;
    }
    const std::int64_t rowBytes = DibRowBytes(depth, width);
    block = StartBlock(width, height, depth, kMarkerLayerRows, colours, rowBytes * height);
    if (block.empty()) return block;
    if (indexed) PutPalette(block.data() + kDibHeaderSize, table, colours);
    std::uint8_t* rows = block.data() + kDibHeaderSize + static_cast<std::size_t>(colours) * 4;
    CopyLayerRows(std::span<std::uint8_t>(rows, static_cast<std::size_t>(rowBytes * height)), table, layer,
                  fromX, fromY, fromY + height - 1, static_cast<int>(rowBytes));
    if (x0 < 0) {
        // The indexed whole-layer form hands the transparency plane back separately.
        const std::size_t plane = static_cast<std::size_t>(r.nWidth) * static_cast<std::size_t>(r.nHeight);
        // A span that is too small is left untouched and the block is still returned, so the
        // caller has to size it to width x height beforehand.
        if (transparencyOut.size() >= plane) std::memcpy(transparencyOut.data(), r.pTrans, plane);
    }
    return block;
}

// Replaces this image with the bitmap in the block. The header, masks, colour table and pixel
// range are all checked first, so a refused block leaves the current image alone. 16-bit pixels
// are widened to 24 bits; the other depths are kept.
bool Plaxon::CreateFromGlobalDib(DibHeaderRec* headerOut, std::span<const std::uint8_t> block,
                                 std::int32_t* markerOut) {
    const LeRecordReader in(block);
    if (block.size() < kDibHeaderSize) return false;
    const std::uint32_t headerSize = in.U32(kOffSize);
    const std::int32_t width = in.I32(kOffWidth);
    const std::int32_t rawHeight = in.I32(kOffHeight);
    const int bpp = in.U16(kOffBitCount);
    const std::uint32_t compression = in.U32(kOffCompression);
    const std::int32_t xPels = in.I32(kOffXPels);
    const std::int32_t yPels = in.I32(kOffYPels);
    const std::uint32_t clrUsed = in.U32(kOffClrUsed);
    // Core headers (12 bytes) and headers longer than the block are refused.
    if (headerSize < kDibHeaderSize || headerSize > block.size()) return false;
    // INT32_MIN has no positive counterpart, so negating it for a top-down bitmap would overflow.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    const bool topDown = rawHeight < 0;
    const std::int32_t height = topDown ? -rawHeight : rawHeight;
    const bool bitfields = compression == kBiBitfields;
    if (compression != kBiRgb && !(bitfields && (bpp == 16 || bpp == 32))) return false;

    // Bit-field masks sit in a V4/V5 header, or as three words after a plain 40-byte one.
    std::int64_t paletteAt = headerSize;
    MaskChannel red, green, blue, alpha;
    if (bitfields) {
        std::uint32_t m[4] = {};
        if (headerSize >= kOffBlueMask + 4) {
            m[0] = in.U32(kOffRedMask);
            m[1] = in.U32(kOffGreenMask);
            m[2] = in.U32(kOffBlueMask);
            if (headerSize >= kOffAlphaMask + 4) m[3] = in.U32(kOffAlphaMask);
        } else {
            if (block.size() < kDibHeaderSize + 12) return false;
            m[0] = in.U32(kDibHeaderSize);
            m[1] = in.U32(kDibHeaderSize + 4);
            m[2] = in.U32(kDibHeaderSize + 8);
            paletteAt += 12;
        }
        if (!red.Set(m[0]) || !green.Set(m[1]) || !blue.Set(m[2]) || !alpha.Set(m[3])) return false;
        if (m[0] == 0 && m[1] == 0 && m[2] == 0) return false;
    } else if (bpp == 16) {
        // Without masks, 16-bit pixels hold five bits per channel with the top bit unused.
        red.Set(0x7C00);
        green.Set(0x03E0);
        blue.Set(0x001F);
    }
    const std::int64_t maxColours = bpp <= 8 ? (std::int64_t{1} << bpp) : 0;
    // The count also matters above 8 bits: such a bitmap may carry a colour table, which is not
    // read but has to be stepped over to reach the pixels.
    std::int64_t tableEntries = clrUsed;
    if (bpp <= 8 && tableEntries == 0) tableEntries = maxColours;
    if (tableEntries > 65536) return false;
    // An 8-bit bitmap with a plain header and a colour count of 0 has 256 entries, so its pixels
    // start at 40 + 1024 = 1064.
    const std::int64_t pixelsAt = paletteAt + tableEntries * 4;
    const std::int64_t srcRow = DibRowBytes(bpp, width);
    // The row is tested by itself first, so an enormous row never reaches the multiplication by
    // the height.
    if (srcRow > kMaxBufferBytes || srcRow * height > kMaxBufferBytes) return false;
    if (pixelsAt + srcRow * height > static_cast<std::int64_t>(block.size())) return false;
    const int depth = bpp == 16 ? 24 : bpp;
    const std::int64_t dstRow = DibRowBytes(depth, width);
    if (dstRow * height + maxColours * 4 + kDibHeaderSize > kMaxBufferBytes) return false;

    // Everything is checked: the old image may go now.
    DibHeader.biXPelsPerMeter = xPels;
    DibHeader.biYPelsPerMeter = yPels;
    if (!Create(width, height, depth, 0)) return false;
    // The negative markers fail this test and are not taken for a resolution. 3780 pixels per
    // metre give 96.01, so 96 dots per inch.
    if (xPels > 0) {
        SetXDpi(static_cast<int>(std::floor(xPels * 0.0254 + 0.5)));
        if (yPels > 0) SetYDpi(static_cast<int>(std::floor(yPels * 0.0254 + 0.5)));
    }
    if (bpp <= 8) {
        RGBQUAD* pal = GetPalette();
        // A table longer than the depth can address is cut here, although pixelsAt counted all its
        // entries.
        const std::int64_t n = std::min(tableEntries, maxColours);
        for (std::int64_t i = 0; pal && i < n; ++i) {
            const std::uint8_t* e = block.data() + paletteAt + 4 * i;
            pal[i] = RGBQUAD{e[0], e[1], e[2], e[3]};
        }
    }
    const std::uint8_t* src0 = block.data() + pixelsAt;
    for (std::int32_t y = 0; y < height; ++y) {
        // Image rows are stored bottom-up. For a top-down bitmap of height 3, row 0 is read from
        // source row 2.
        const std::uint8_t* src = src0 + (topDown ? height - 1 - y : y) * srcRow;
        std::uint8_t* dst = pImageBits + static_cast<std::size_t>(y) * static_cast<std::size_t>(dstRow);
        if (!bitfields && bpp != 16) {
            // Here the depth is unchanged, so source and destination rows have the same length,
            // padding included.
            std::memcpy(dst, src, static_cast<std::size_t>(srcRow));
            continue;
        }
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t p = 0;
            if (bpp == 16) {
                p = static_cast<std::uint32_t>(src[2 * x] | (src[2 * x + 1] << 8));
                std::uint8_t* d = dst + 3 * x;
                d[0] = static_cast<std::uint8_t>(blue.Get(p));
                d[1] = static_cast<std::uint8_t>(green.Get(p));
                d[2] = static_cast<std::uint8_t>(red.Get(p));
            } else {
                const std::uint8_t* s = src + 4 * x;
                p = static_cast<std::uint32_t>(s[0]) | (static_cast<std::uint32_t>(s[1]) << 8) |
                    (static_cast<std::uint32_t>(s[2]) << 16) | (static_cast<std::uint32_t>(s[3]) << 24);
                std::uint8_t* d = dst + 4 * x;
                d[0] = static_cast<std::uint8_t>(blue.Get(p));
                d[1] = static_cast<std::uint8_t>(green.Get(p));
                d[2] = static_cast<std::uint8_t>(red.Get(p));
                // Without an alpha mask, Get returns 0 and the fourth byte becomes 0.
                d[3] = static_cast<std::uint8_t>(alpha.Get(p));
            }
        }
    }
    if (headerOut) *headerOut = DibHeader;
    // The raw horizontal field goes back to the caller, who can tell -2 and -3 from an ordinary
    // resolution.
    if (markerOut) *markerOut = xPels;
    return true;
}
