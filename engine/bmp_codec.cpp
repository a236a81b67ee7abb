/*
 * Turns a BMP or bare DIB stream into the object's image, and writes that image back out as a BMP.
 * Decode parses the header, checks the geometry and lengths against the stream size, and only then
 * allocates and fills pixels. Helpers signal failure by throwing a private error, which Decode
 * catches to free the buffers and leave a text behind, so its callers see a bool. Rows end up
 * bottom-up in pImageBits; 16-bit and bit-field pixels are widened to 24 bits on the way. Encode
 * does not use exceptions: it builds a fresh header and then writes the palette and rows straight
 * from the stored block.
 */
#include "engine/bmp_codec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr char kHeaderShort[] = "Can't read BMP header";
constexpr char kBadHeader[] = "Invalid BMP header";
constexpr char kTruncated[] = "Truncated BMP file";
constexpr char kBadMasks[] = "Invalid BMP bit fields";
constexpr char kCompressionNotSupported[] = "compression type not supported";
constexpr char kUnknownCompression[] = "unknown compression";
constexpr char kNoMemory[] = "can't allocate memory";
constexpr char kWriteFailed[] = "Can't write BMP file";

// Values of biCompression as they stand in the file; Decode matches each against the bit depth
// before using it.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr int kFileHeaderSize = 14;
constexpr int kCoreHeaderSize = 12;

// Holds its own copy of the text, because Decode may pass LastError() to Fail and then frees
// buffers before setting the error again.
struct BmpError {
    std::string text;
};
// Usable only beneath a handler for BmpError; in this code that is the one in Decode.
[[noreturn]] void Fail(const char* text) {
    throw BmpError{text};
}

// Assembles bytes low end first, so the result does not depend on the host's byte order or on the
// alignment of p.
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened to unsigned before the shift; a top byte of 0x80 or more shifted by 24 as a
// plain int would run into the sign bit.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The size is the first field of the header and decides how the rest is laid out, so an unlisted
// value stops parsing before another field is read.
bool KnownHeaderSize(std::uint32_t size) {
    switch (size) {
        case 12:
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            return true;
        default:
            return false;
    }
}

// One colour channel of a bit-field layout: where its bits lie and how to scale them to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int width = 0;
};
// For 0x7C00 this gives shift 10 and width 5. A zero mask returns early with width 0, since
// countr_zero would yield 32 and a shift by that much is undefined.
Channel MakeChannel(std::uint32_t mask) {
    Channel c;
    if (!mask) return c;
    c.mask = mask;
    c.shift = std::countr_zero(mask);
    c.width = std::bit_width(mask >> c.shift);
    return c;
}
// Narrow channels are moved up with zeros below, so a 5-bit 31 becomes 248 and a 6-bit 63 becomes
// 252. Wider ones lose their low bits: a 10-bit 1023 becomes 255. An absent channel reads as 0.
inline std::uint8_t Extract(std::uint32_t v, const Channel& c) {
    if (!c.mask) return 0;
    const std::uint32_t x = (v & c.mask) >> c.shift;
    return static_cast<std::uint8_t>(c.width > 8 ? x >> (c.width - 8) : x << (8 - c.width));
}

// Masks from a file must each be one unbroken run of bits, fit the pixel and not overlap.
bool MasksUsable(std::uint32_t r, std::uint32_t g, std::uint32_t b, int bits) {
    // The shift is done in 64 bits and 32 is handled apart; 16 bits give a limit of 0xFFFF.
    const std::uint64_t limit = bits >= 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1);
    for (std::uint32_t m : {r, g, b}) {
        if (m == 0 || m > limit) return false;
        // Moved down to bit 0, an unbroken run is one less than a power of two, so adding 1 shares
        // no bits with it: 0x1F & 0x20 is 0, while a broken 5 & 6 leaves 4. A full 32-bit mask
        // wraps to 0 and passes.
        const std::uint32_t run = m >> std::countr_zero(m);
        if ((run & (run + 1)) != 0) return false;
    }
    return (r & g) == 0 && (r & b) == 0 && (g & b) == 0;
}

// Decodes RLE8 (bits 8) or RLE4 (bits 4) data into bottom-up rows. Runs and deltas that leave the
// image are dropped; every write is checked against the row and the image.
void DecodeRle(const std::uint8_t* data, std::size_t size, int bits, std::uint8_t* image,
               std::int64_t rowBytes, std::int64_t width, std::int64_t height) {
    // The position is 64 bits wide because deltas and long runs may carry it well past the image;
    // it is compared with the bounds before being used as an offset.
    std::int64_t x = 0, y = 0;
    std::size_t i = 0;
    auto put = [&](std::uint8_t value) {
        if (x < width && y < height) {
            std::uint8_t* row = image + y * rowBytes;
            if (bits == 8) {
                row[x] = value;
            } else {
                // Two pixels share a byte, the even one in the high half. Only that half is
                // replaced: x = 3 changes the low four bits of byte 1 and keeps pixel 2.
                std::uint8_t& b = row[x >> 1];
                b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (value & 0x0F))
                            : static_cast<std::uint8_t>((b & 0x0F) | (value << 4));
            }
        }
        // Advances even when the pixel was dropped, so later codes on the line keep their place.
        ++x;
    };
    // Reaching the top of the image ends decoding even without an end-of-bitmap code; data that
    // runs out before that is an error.
    while (y < height) {
        // i never passes size, which keeps this unsigned subtraction from wrapping. Every step
        // that advances i has to preserve that.
        if (size - i < 2) Fail(kTruncated);
        const std::uint8_t count = data[i], value = data[i + 1];
        i += 2;
        if (count > 0) {
            int k = 0;
            // In RLE4 the value byte holds two colours used in turn, high half first: 0x12 with a
            // count of 3 gives 1, 2, 1.
            for (; k < count && x < width; ++k)
                put(bits == 8 ? value : ((k & 1) ? (value & 0x0F) : (value >> 4)));
            x += count - k;  // the rest of a run past the right edge is dropped
            continue;
        }
        switch (value) {
            case 0:  // end of line
                // This is the one place where x goes back to 0; a run that reaches the right edge
                // does not wrap to the next row.
                x = 0;
                ++y;
                break;
            case 1:  // end of bitmap
                return;
            case 2:  // delta
                if (size - i < 2) Fail(kTruncated);
                // Deltas only move right and up, so x and y never become negative.
                x += data[i];
                y += data[i + 1];
                i += 2;
                break;
            default: {  // absolute run, padded to 16 bits
                // Five RLE4 pixels take (5 + 1) / 2 = 3 bytes, and a pad byte makes it 4.
                const std::size_t bytes = bits == 8 ? value : (value + 1u) / 2u;
                if (size - i < bytes) Fail(kTruncated);
                for (int k = 0; k < value; ++k) {
                    const std::uint8_t b = data[i + (bits == 8 ? k : k / 2)];
                    put(bits == 8 ? b : ((k & 1) ? (b & 0x0F) : (b >> 4)));
                }
                i += bytes;
                // A missing pad byte at the very end is tolerated, and i stays within size.
                if ((bytes & 1) && i < size) ++i;
                break;
            }
        }
    }
}

// Reads `n` bytes at `pos` into out, failing with kTruncated unless all of them are there.
void ReadAt(PlaxonStream& stream, std::int64_t pos, void* out, std::size_t n) {
    // Seeks to an absolute position first, so callers need not care where an earlier read left the
    // stream.
    if (stream.Seek(pos, 0) != 0 || stream.Read(out, 1, n) != n) Fail(kTruncated);
}

}  // namespace

// Works on a local record and assigns it to header only at the end, so a false return leaves the
// caller's header as it was. storedSize, however, is set as soon as the size is recognised.
bool PlaxonBmp::ReadInfoHeader(PlaxonStream& stream, DibHeaderRec& header, std::uint32_t* storedSize) {
    const std::int64_t start = stream.Tell();
    std::uint8_t b[40] = {};
    // Asks for 40 bytes whatever the header's size; a core header may be followed by less than
    // that, so a short read is judged later against the size found.
    const std::size_t got = stream.Read(b, 1, sizeof b);
    if (got < 4) return false;
    const std::uint32_t size = U32(b);
    if (!KnownHeaderSize(size)) return false;
    if (storedSize) *storedSize = size;
    DibHeaderRec h;
    if (size == kCoreHeaderSize) {
        if (got < kCoreHeaderSize) return false;
        h.biSize = kDibHeaderSize;
        h.biWidth = U16(b + 4);
        // Core dimensions are unsigned 16-bit numbers, so such a header cannot describe a top-down
        // image.
        h.biHeight = U16(b + 6);
        h.biPlanes = U16(b + 8);
        h.biBitCount = U16(b + 10);
        h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
        // The read above may have gone past the 12 bytes into the palette or pixels, so the stream
        // is put back.
        if (stream.Seek(start + kCoreHeaderSize, 0) != 0) return false;
    } else {
        if (got < 40) return false;
        h.biSize = size;
        h.biWidth = static_cast<std::int32_t>(U32(b + 4));
        h.biHeight = static_cast<std::int32_t>(U32(b + 8));
        h.biPlanes = U16(b + 12);
        h.biBitCount = U16(b + 14);
        h.biCompression = U32(b + 16);
        h.biSizeImage = U32(b + 20);
        h.biXPelsPerMeter = static_cast<std::int32_t>(U32(b + 24));
        h.biYPelsPerMeter = static_cast<std::int32_t>(U32(b + 28));
        h.biClrUsed = U32(b + 32);
        h.biClrImportant = U32(b + 36);
    }
    if (h.biSizeImage == 0) {
        // Widened before abs, because the lowest 32-bit height has no positive counterpart in 32
        // bits.
        const std::int64_t height = std::abs(static_cast<std::int64_t>(h.biHeight));
        const std::int64_t row = DibRowBytes(h.biBitCount, std::max<std::int64_t>(h.biWidth, 0));
        // Saturates: a header this large is refused by the caller, it must not overflow here.
        const std::int64_t bytes = (row > 0 && height > 0xFFFFFFFFll / row) ? 0xFFFFFFFFll : row * height;
        h.biSizeImage = static_cast<std::uint32_t>(bytes);
    }
    // A 4-bit image thus gets 16 entries. The depth is not yet validated here, and the test for 8
    // or less also keeps the shift in range.
    if (h.biClrUsed == 0) h.biClrUsed = h.biBitCount <= 8 ? (1u << h.biBitCount) : 0u;
    header = h;
    return true;
}

bool PlaxonBmp::Decode(PlaxonStream& stream) {
    // Declared outside the try block so that the handler can release it too.
    std::uint8_t* temp = nullptr;
    try {
        const std::int64_t start = stream.Tell();
        const std::int64_t total = stream.Size();
        if (start < 0 || total < 0) Fail(kHeaderShort);
        std::uint8_t fh[kFileHeaderSize];
        if (stream.Read(fh, 1, sizeof fh) != sizeof fh) Fail(kHeaderShort);
        const bool hasFileHeader = fh[0] == 'B' && fh[1] == 'M';
        const std::uint32_t offBits = hasFileHeader ? U32(fh + 10) : 0;
        const std::int64_t dibStart = hasFileHeader ? start + kFileHeaderSize : start;
        // Without the signature these 14 bytes were already part of the info header, so they have
        // to be read again.
        if (!hasFileHeader && stream.Seek(start, 0) != 0) Fail(kHeaderShort);

        DibHeaderRec h;
        std::uint32_t storedSize = 0;
        if (!ReadInfoHeader(stream, h, &storedSize)) Fail(hasFileHeader ? kBadHeader : kHeaderShort);
        const bool core = storedSize == kCoreHeaderSize;
        const int bits = h.biBitCount;
        const std::uint32_t comp = h.biCompression;

        // The header must describe a picture this reader can hold before anything is allocated.
        if (h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 ||
            h.biHeight == std::numeric_limits<std::int32_t>::min())
            Fail(kBadHeader);
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Fail(kBadHeader);
        const bool topDown = h.biHeight < 0;
        const std::int64_t width = h.biWidth;
        // Negated in 64 bits; the header check above has already refused the one height that would
        // not fit back into 32.
        const std::int64_t height = topDown ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
        if (bits <= 8) {
            const bool rleOk = (comp == kBiRle8 && bits == 8) || (comp == kBiRle4 && bits == 4);
            if (comp != kBiRgb && !rleOk) Fail(kCompressionNotSupported);
            if (comp != kBiRgb && topDown) Fail(kCompressionNotSupported);
            // Keeps the palette indices passed to SetPaletteColor below 2^bits.
            if (h.biClrUsed > (1u << bits)) Fail(kBadHeader);
        } else if (bits == 24) {
            if (comp != kBiRgb) Fail(kUnknownCompression);
        } else {
            if (comp != kBiRgb && comp != kBiBitfields) Fail(kUnknownCompression);
            if (comp == kBiBitfields && storedSize == 64) Fail(kUnknownCompression);  // OS/2 Huffman
        }

        // Where things lie: bit-field masks at byte 40 of the header (inside V4/V5 headers, behind a
        // 40-byte one), then the palette, then the rows at bfOffBits.
        const bool masksBehind = comp == kBiBitfields && storedSize == kDibHeaderSize;
        // For a file at position 0 with a 40-byte header and bit fields, this is 14 + 40 + 12 =
        // 66.
        const std::int64_t paletteStart = dibStart + storedSize + (masksBehind ? 12 : 0);
        const int entrySize = core ? 3 : 4;
        std::int64_t entries = bits <= 8 ? h.biClrUsed : 0;
        std::int64_t pixelStart = 0;
        if (hasFileHeader && offBits != 0) {
            pixelStart = start + offBits;
            if (pixelStart < paletteStart) Fail(kBadHeader);
            // A declared palette larger than the gap before the pixels is cut to what fits: a gap
            // of 64 bytes holds 16 four-byte entries even if the header says 256.
            entries = std::min<std::int64_t>(entries, (pixelStart - paletteStart) / entrySize);
        } else {
            // With no usable offset the rows are taken to follow the palette directly. Above 8
            // bits a colour table may still be present; it is stepped over but not loaded.
            const std::int64_t table =
                bits <= 8 ? entries * entrySize : static_cast<std::int64_t>(h.biClrUsed) * 4;
            pixelStart = paletteStart + table;
        }
        if (pixelStart > total || paletteStart > total) Fail(kTruncated);
        const std::int64_t available = total - pixelStart;
        const std::int64_t fileRowBytes = DibRowBytes(bits, width);
        const bool rle = comp == kBiRle8 || comp == kBiRle4;
        // The row is tested first so that the product is formed only from a bounded value; a
        // 32-bit row of nearly 2^31 pixels times a similar height would overflow 64 bits.
        if (fileRowBytes > kMaxBufferBytes || fileRowBytes * height > kMaxBufferBytes)
            Fail("Image too large");
        if (rle) {
            // Compressed data cannot be checked by exact length, so its claimed output is bounded
            // instead. With 2048 bytes left, up to 2048 * 1024 + 1048576 = 3145728 bytes are
            // accepted; the constant part leaves room for small images with very little data.
            if (fileRowBytes * height > available * kMaxRleExpansion + (1 << 20)) Fail(kTruncated);
        } else {
            // The last row may lack its padding; everything before it must be there.
            const std::int64_t minimum = fileRowBytes * (height - 1) + (width * bits + 7) / 8;
            // A 24-bit image 3 pixels wide and 2 high has 12-byte rows but needs only 12 + 9 = 21
            // bytes.
            if (available < minimum) Fail(kTruncated);
        }

        const bool toTrueColour = bits == 16 || (bits == 32 && comp == kBiBitfields);
        // 16-bit rows are widened in place and leave their bytes in the rows' padding; every other
        // layout writes each pixel byte, so only what a short file leaves out is made white below.
        const bool filled =
            bits == 16 ? Create(static_cast<int>(width), static_cast<int>(height), 24, kFormatBmp) != nullptr
                       : CreateForDecode(static_cast<int>(width), static_cast<int>(height),
                                         toTrueColour ? 24 : bits, kFormatBmp) != nullptr;
        if (!filled) Fail(LastError()[0] ? LastError() : "Image too large");

        // Both the record and the raw header inside the block are updated, so the two copies
        // agree. 2835 pixels per metre becomes 72 dpi after rounding. If either value is not
        // positive, the resolution set at creation stays.
        if (h.biXPelsPerMeter > 0 && h.biYPelsPerMeter > 0) {
            DibHeader.biXPelsPerMeter = h.biXPelsPerMeter;
            DibHeader.biYPelsPerMeter = h.biYPelsPerMeter;
            Put32(pDib + 24, static_cast<std::uint32_t>(h.biXPelsPerMeter));
            Put32(pDib + 28, static_cast<std::uint32_t>(h.biYPelsPerMeter));
            Info.nXDpi = static_cast<std::int32_t>(std::floor(h.biXPelsPerMeter * 0.0254 + 0.5));
            Info.nYDpi = static_cast<std::int32_t>(std::floor(h.biYPelsPerMeter * 0.0254 + 0.5));
        }

        if (bits <= 8 && entries > 0) {
            std::vector<std::uint8_t> pal(static_cast<std::size_t>(entries * entrySize));
            ReadAt(stream, paletteStart, pal.data(), pal.size());
            for (std::int64_t i = 0; i < entries; ++i) {
                // Entries are stored blue, green, red, with a fourth byte in the larger form,
                // hence the reversed indices.
                const std::uint8_t* e = pal.data() + i * entrySize;
                SetPaletteColor(static_cast<int>(i), e[2], e[1], e[0], 0);
            }
        }

        const std::int64_t dstRowBytes = Info.nRowBytes;
        // whiten: bytes the file does not hold are 0xFF (the image's rows were not filled beforehand).
        auto readRows = [&](std::uint8_t* into, std::int64_t rowBytes, bool whiten) {
            if (stream.Seek(pixelStart, 0) != 0) Fail(kTruncated);
            // Bottom-up files already have the rows in memory order, so one read covers them all,
            // cut short if the last padding is missing.
            if (!topDown) {
                const std::int64_t all = rowBytes * height;
                const std::int64_t want = std::min(all, available);
                const std::size_t got = stream.Read(into, 1, static_cast<std::size_t>(want));
                if (whiten && static_cast<std::int64_t>(got) < all)
                    std::memset(into + got, 0xFF, static_cast<std::size_t>(all) - got);
                return;
            }
            // Top-down rows come in file order but are stored from the far end: with a height of
            // 3, file row 0 goes to row 2. The wanted length is clamped at 0 because the data may
            // end before a row begins.
            for (std::int64_t r = 0; r < height; ++r) {
                const std::int64_t want =
                    std::max<std::int64_t>(0, std::min(rowBytes, available - r * rowBytes));
                std::uint8_t* row = into + (height - 1 - r) * rowBytes;
                const std::size_t got = want > 0 ? stream.Read(row, 1, static_cast<std::size_t>(want)) : 0;
                if (whiten && static_cast<std::int64_t>(got) < rowBytes)
                    std::memset(row + got, 0xFF, static_cast<std::size_t>(rowBytes) - got);
            }
        };

        if (rle) {
            // biSizeImage comes from the file, so it is limited to the bytes present before it
            // sizes the buffer.
            const std::int64_t length = std::min<std::int64_t>(h.biSizeImage, available);
            std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
            if (length > 0) ReadAt(stream, pixelStart, data.data(), data.size());
            // Pixels the runs skip (deltas, early ends of line or of the bitmap) are index 0.
            std::memset(pImageBits, 0, static_cast<std::size_t>(dstRowBytes * height));
            DecodeRle(data.data(), data.size(), bits, pImageBits, dstRowBytes, width, height);
        } else if (bits == 16) {
            std::uint32_t r = 0x7C00, g = 0x3E0, b = 0x1F;
            if (comp == kBiBitfields) {
                std::uint8_t m[12];
                // One position serves both layouts, since masks behind a 40-byte header and masks
                // inside a longer one start at the same byte.
                ReadAt(stream, dibStart + kDibHeaderSize, m, sizeof m);
                r = U32(m), g = U32(m + 4), b = U32(m + 8);
                if (!MasksUsable(r, g, b, 16)) Fail(kBadMasks);
            }
            // 16-bit rows fit inside the 24-bit image and are widened in place.
            readRows(pImageBits, fileRowBytes, false);
            ExpandBitfieldsTo24(pImageBits, r, g, b, 16);
        } else if (bits == 32 && comp == kBiBitfields) {
            std::uint8_t m[12];
            ReadAt(stream, dibStart + kDibHeaderSize, m, sizeof m);
            const std::uint32_t r = U32(m), g = U32(m + 4), b = U32(m + 8);
            if (!MasksUsable(r, g, b, 32)) Fail(kBadMasks);
            const std::size_t bytes = static_cast<std::size_t>(fileRowBytes * height);
            // Four-byte source pixels take more room than the 24-bit image has, so unlike 16-bit
            // rows they need a separate buffer.
            temp = new (std::nothrow) std::uint8_t[bytes];
            if (!temp) Fail(kNoMemory);
            std::memset(temp, 0, bytes);
            readRows(temp, fileRowBytes, false);
            ExpandBitfieldsTo24(temp, r, g, b, 32);
        } else {
            // Source and image have the same depth here, so the image's row length also describes
            // the file's rows.
            readRows(pImageBits, dstRowBytes, true);
        }
        delete[] temp;
        return true;
    } catch (const BmpError& e) {
        delete[] temp;
        // Drops the partly filled image, so a failed read does not leave half a picture in the
        // object.
        FreeBuffers();
        SetLastError(e.text.c_str());
        return false;
    }
}

bool PlaxonBmp::Encode(PlaxonStream& stream) {
    if (!pDib || !pImageBits) {
        SetLastError("No image to write");
        return false;
    }
    const std::uint32_t palette = GetPaletteSize();
    const std::uint32_t dibSize = GetDibSize();
    std::uint8_t head[kFileHeaderSize + kDibHeaderSize] = {};
    head[0] = 'B';
    head[1] = 'M';
    Put32(head + 2, kFileHeaderSize + dibSize);
    // With a 1024-byte palette the rows start at 14 + 40 + 1024 = 1078.
    Put32(head + 10, kFileHeaderSize + kDibHeaderSize + palette);
    std::uint8_t* info = head + kFileHeaderSize;
    Put32(info + 0, kDibHeaderSize);
    Put32(info + 4, static_cast<std::uint32_t>(DibHeader.biWidth));
    Put32(info + 8, static_cast<std::uint32_t>(DibHeader.biHeight));
    Put16(info + 12, DibHeader.biPlanes);
    Put16(info + 14, DibHeader.biBitCount);
    Put32(info + 16, DibHeader.biCompression);
    Put32(info + 20, DibHeader.biSizeImage);
    Put32(info + 24, static_cast<std::uint32_t>(DibHeader.biXPelsPerMeter));
    Put32(info + 28, static_cast<std::uint32_t>(DibHeader.biYPelsPerMeter));
    Put32(info + 32, DibHeader.biClrUsed);
    Put32(info + 36, DibHeader.biClrImportant);
    // The block keeps the header it was created with; palette and rows follow it.
    const std::uint8_t* body = pDib + U32(pDib);
    bool ok = stream.Write(head, 1, sizeof head) == sizeof head &&
              (!palette || stream.Write(body, 1, palette) == palette);
    // The rows go in runs, each once the saver has it ready (see AwaitEncodeRows); the stream hands its
    // sink the same chunks however the writes are cut.
    const std::size_t rowBytes = Info.nRowBytes;
    const int height = Height();
    const std::uint8_t* rows = body + palette;
    std::size_t left = DibHeader.biSizeImage;
    constexpr int kRunRows = 128;
    // A height of 300 gives runs of 128, 128 and 44 rows. The last run takes everything left,
    // which ends the loop.
    for (int y = 0; ok && left > 0; y += kRunRows) {
        const int count = std::min(kRunRows, height - y);
        std::size_t bytes = count > 0 ? static_cast<std::size_t>(count) * rowBytes : left;
        // What the header counts past the rows (none in a block this codec made) follows the last run.
        if (bytes > left || count == height - y) bytes = left;
        // Must come before the write, which reads these rows from the block.
        AwaitEncodeRows(y, count);
        ok = stream.Write(rows, 1, bytes) == bytes;
        rows += bytes;
        left -= bytes;
    }
    if (!ok || stream.Error()) {
        SetLastError(kWriteFailed);
        return false;
    }
    return true;
}

void Plaxon::ExpandBitfieldsTo24(const std::uint8_t* source, std::uint32_t redMask, std::uint32_t greenMask,
                                 std::uint32_t blueMask, int bits) {
    // Returns without a message if the image is not 24-bit, so the caller has to create it at that
    // depth first.
    if (!source || !pImageBits || Bpp() != 24 || (bits != 16 && bits != 32)) return;
    // All-zero 32-bit masks select the usual blue, green, red byte order. At 16 bits there is no
    // such default, and zero masks produce black.
    if (bits == 32 && !redMask && !greenMask && !blueMask) {
        redMask = 0xFF0000;
        greenMask = 0xFF00;
        blueMask = 0xFF;
    }
    const Channel r = MakeChannel(redMask), g = MakeChannel(greenMask), b = MakeChannel(blueMask);
    const std::int64_t width = Width(), height = Height();
    const std::int64_t srcRow = DibRowBytes(bits, width), dstRow = Info.nRowBytes;
    const int step = bits / 8;
    // Backwards, so that each 3-byte pixel lands at or after the source bytes still to be read.
    for (std::int64_t y = height - 1; y >= 0; --y) {
        const std::uint8_t* s = source + y * srcRow;
        std::uint8_t* d = pImageBits + y * dstRow;
        for (std::int64_t x = width - 1; x >= 0; --x) {
            const std::uint8_t* p = s + x * step;
            const std::uint32_t v = bits == 16 ? U16(p) : U32(p);
            // All three channels are taken from v before anything is stored. When source and image
            // are the same memory, the stores for pixel 0 cover bytes 0 to 2, including the two it
            // was read from.
            const std::uint8_t blue = Extract(v, b), green = Extract(v, g), red = Extract(v, r);
            d[3 * x] = blue;
            d[3 * x + 1] = green;
            d[3 * x + 2] = red;
        }
    }
}
