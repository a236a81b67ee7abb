#include "engine/pcx_codec.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct PcxError {
    std::string text;
};
[[noreturn]] void Fail(const char* text) {
    throw PcxError{text};
}

constexpr char kBadPlanes[] = "Can't handle bits per pixel image with planes.";

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Value of pixel x of a packed single-plane line (high bits first).
inline int UnpackPixel(const std::uint8_t* line, std::int64_t x, int bits) {
    switch (bits) {
        case 8:
            return line[x];
        case 4:
            return (line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
        case 2:
            return (line[x >> 2] >> (6 - 2 * (x & 3))) & 0x03;
        default:
            return (line[x >> 3] >> (7 - (x & 7))) & 0x01;
    }
}

}  // namespace

bool PlaxonPcx::Decode(PlaxonStream& stream) {
    try {
        const std::int64_t start = stream.Tell();
        const std::int64_t total = stream.Size();
        std::uint8_t hdr[kHeaderSize];
        if (start < 0 || total < 0 || stream.Read(hdr, 1, sizeof hdr) != sizeof hdr)
            Fail("Can't read PCX image");
        if (hdr[0] != 10) Fail("Error: Not a PCX file");
        if (hdr[2] != 1) Fail("PCX file has unknown encoding scheme");
        const int xmin = U16(hdr + 4), ymin = U16(hdr + 6), xmax = U16(hdr + 8), ymax = U16(hdr + 10);
        if (xmax < xmin || ymax < ymin) Fail("Invalid PCX image size");
        const std::int64_t width = xmax - xmin + 1, height = ymax - ymin + 1;
        const int bits = hdr[3];
        const int planes = hdr[65];
        const std::int64_t bytesPerLine = U16(hdr + 66);

        int depth = 0;
        if (bits == 1) {
            if (planes > 4) Fail("Can't handle image with more than 4 planes");
            if (planes == 0) Fail(kBadPlanes);
            // Two or four planes of one bit index 4 or 16 colours of the header palette.
            depth = planes == 3 ? 24 : planes == 1 ? 1 : 4;
        } else if (bits == 2 || bits == 4 || bits == 8) {
            if (planes == 1)
                depth = bits;
            else if (planes == 3)
                depth = 24;
            else
                Fail(kBadPlanes);
            if (planes == 3 && bits != 8) Fail("Can't handle packed pixels with more than 1 plane.");
        } else {
            Fail(kBadPlanes);
        }
        // Every plane line must hold the row's pixels, or unpacking would run past it.
        if (bytesPerLine < (width * bits + 7) / 8) Fail("PCX bytes per line too small for the width");

        const std::int64_t lineBytes = bytesPerLine * planes;
        const std::int64_t expected = lineBytes * height;
        const std::int64_t dataStart = start + kHeaderSize;
        const std::int64_t available = total - dataStart;
        if (expected > kMaxBufferBytes) Fail("Image too large");
        if (expected > available * kMaxRunExpansion) Fail("corrupted PCX");

        // True colour and 8-bit rows get every pixel byte below; packed indices keep the bits around
        // them, which start white.
        const bool everyByte = depth == 24 || (planes == 1 && bits == 8);
        const int w = static_cast<int>(width), h = static_cast<int>(height);
        if (!(everyByte ? CreateForDecode(w, h, depth, kFormatPcx) : Create(w, h, depth, kFormatPcx)))
            Fail(LastError()[0] ? LastError() : "Image too large");

        // Each image byte takes at most two bytes of input (a run of one), so no more is read.
        std::vector<std::uint8_t> input(static_cast<std::size_t>(std::min(available, 2 * expected)));
        if (available > 0 && stream.Read(input.data(), 1, input.size()) != input.size())
            Fail("corrupted PCX");
        std::vector<std::uint8_t> data(static_cast<std::size_t>(expected));
        std::size_t in = 0, out = 0;
        const std::size_t want = data.size();
        while (out < want) {
            if (in >= input.size()) Fail("corrupted PCX");
            const std::uint8_t c = input[in++];
            if (c > 191) {
                const std::size_t count = c & 0x3F;
                if (in >= input.size()) Fail("corrupted PCX");
                const std::uint8_t v = input[in++];
                if (count > want - out) Fail("repeat count spans end of image");
                std::memset(data.data() + out, v, count);
                out += count;
            } else {
                data[out++] = c;
            }
        }

        // Palette: the header's 16 entries; 8-bit files carry 256 more at the end behind a byte 12.
        std::uint8_t palette[256 * 3] = {};
        std::memcpy(palette, hdr + 16, 48);
        if (bits == 8 && planes == 1) {
            // The map sits at the end of the file; a writer that pads after the data still finds it,
            // and one that appends after the map has it right behind the data.
            const std::int64_t dataEnd = dataStart + static_cast<std::int64_t>(in);
            std::uint8_t map[769];
            bool found = false;
            for (const std::int64_t at : {total - 769, dataEnd}) {
                if (at < dataEnd || stream.Seek(at, 0) != 0 || stream.Read(map, 1, sizeof map) != sizeof map)
                    continue;
                if (map[0] == 12) {
                    found = true;
                    break;
                }
            }
            if (!found) Fail("bad color map signature");
            std::memcpy(palette, map + 1, 768);
        } else if (bits == 1 && planes == 1) {
            std::memset(palette, 0, 6);
            std::memset(palette + 3, 255, 3);
        }
        for (int i = 0; i < ColorCount(); ++i)
            SetPaletteColor(i, palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 0);

        for (std::int64_t i = 0; i < height; ++i) {
            const std::uint8_t* line = data.data() + i * lineBytes;
            const int y = static_cast<int>(height - 1 - i);  // file rows run from the top
            std::uint8_t* row = pImageBits + static_cast<std::size_t>(y) * Info.nRowBytes;
            if (planes == 3 && bits == 8) {
                const std::uint8_t *r = line, *g = line + bytesPerLine, *b = line + 2 * bytesPerLine;
                for (std::int64_t x = 0; x < width; ++x) {
                    row[3 * x] = b[x];
                    row[3 * x + 1] = g[x];
                    row[3 * x + 2] = r[x];
                }
            } else if (planes == 1) {
                if (bits == 8) {
                    std::memcpy(row, line, static_cast<std::size_t>(width));
                } else {
                    for (std::int64_t x = 0; x < width; ++x)
                        SetPixelIndex(static_cast<int>(x), y, UnpackPixel(line, x, bits));
                }
            } else {
                for (std::int64_t x = 0; x < width; ++x) {
                    int index = 0;
                    for (int p = 0; p < planes; ++p) index |= UnpackPixel(line + p * bytesPerLine, x, 1) << p;
                    if (depth == 24) {
                        // Three bit planes index the header's eight colours of a true-colour image.
                        row[3 * x] = palette[3 * index + 2];
                        row[3 * x + 1] = palette[3 * index + 1];
                        row[3 * x + 2] = palette[3 * index];
                    } else {
                        SetPixelIndex(static_cast<int>(x), y, index);
                    }
                }
            }
        }
        return true;
    } catch (const PcxError& e) {
        FreeBuffers();
        SetLastError(e.text.c_str());
        return false;
    }
}

bool PlaxonPcx::Encode(PlaxonStream&) {
    SetLastError("Unsupported operation for this format");
    return false;
}
