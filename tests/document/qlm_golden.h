// Builds native layered files byte for byte from the stored layout (offsets written out here, not
// taken from the program's own record writer), so tests can compare the program's reader and writer
// with an independent account of the format.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qlm_golden {

// The layer line carries the record's text size.
constexpr std::int64_t kTextBytesInLine = INT64_MIN;

// The sizes and the byte vectors are set apart: Record stores planeSize, bitsSize, rowSize and
// textBytes as given, and Build appends each vector at its own length. Nothing compares the two,
// so a test that fills the vectors sets the sizes as well, as RasterLayer does.
struct Layer {
    int slot = 0;
    std::int32_t used = 1;
    std::int32_t painted = 0;
    // At most 100 UTF-16 units: the field is bytes 8 to 207 of the record and the kind follows at
    // 208.
    std::u16string name;
    std::uint8_t kind = 0;
    std::uint8_t blend = 0;
    // -1 is stored as the two bytes FF FF, through the cast to an unsigned 16-bit value in Record.
    std::int16_t prev = -1;
    std::int16_t next = -1;
    std::int16_t link = -1;
    std::uint8_t effect = 0;
    std::uint8_t shadowSize = 0;
    std::uint32_t shadowColour = 0;
    std::int32_t knockout = 0;
    std::uint32_t textColour = 0;
    std::uint8_t transparency = 0;
    std::int32_t visible = 1;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t planeSize = 0;
    std::int32_t bitsSize = 0;
    std::int32_t rowSize = 0;
    std::int32_t textBytes = 0;
    std::int32_t textX = 0;
    std::int32_t textY = 0;
    std::int32_t fontSize = 0;
    // At most 50 UTF-16 units, bytes 284 to 383 of the record.
    std::u16string face;
    std::int32_t lineSpacing10 = 10;
    std::int32_t widthRatio = 100;
    std::int32_t align = 0;
    std::vector<std::uint8_t> bits, alpha, shadow;
    std::vector<std::uint8_t> textBlock;           // written only for kind 2
    // Left at kTextBytesInLine, the line repeats textBytes. Another value, 0 and -1 included, is
    // written as it stands, so a test can make the line and the record disagree.
    std::int64_t lineTextSize = kTextBytesInLine;  // the number in the layer's line
};

// The version, head and current go into the text line that opens the file, the fields from
// canvasName to fileMark into the 256-byte header. The sizes are not worked out from the composite
// or the layers.
struct File {
    int version = 362;
    int head = 0;
    int current = 0;
    std::u16string canvasName;
    std::int32_t height = 0, width = 0, orgX = 0, orgY = 0, imageType = 0, palColors = 0, bpp = 24;
    std::int32_t dataSize = 0, planeSize = 0, workSize = 0;
    std::uint8_t planeChanged = 0;
    std::int32_t fileMark = 0;
    std::vector<std::uint8_t> composite;
    std::vector<Layer> layers;  // in file order
};

// Low byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01, and a negative
// argument arrives as its two's complement. The caller makes sure that off + 4 lies within the
// buffer.
inline void Put32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Put16(std::vector<std::uint8_t>& b, std::size_t off, std::uint16_t v) {
    b[off] = static_cast<std::uint8_t>(v);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes neither a length nor an ending zero. The rest of the field stays zero only because the
// buffer starts zeroed, and a text that fills its field has no zero after it.
inline void PutText(std::vector<std::uint8_t>& b, std::size_t off, const std::u16string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) Put16(b, off + 2 * i, s[i]);
}
inline void Append(std::vector<std::uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
}
inline void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& v) {
    out.insert(out.end(), v.begin(), v.end());
}

// The 396-byte record of the current version.
inline std::vector<std::uint8_t> Record(const Layer& l) {
    // Zeros from the start, so the gaps at 222 to 223 and 233 to 235 and the tails of the two
    // texts need no writing.
    std::vector<std::uint8_t> r(396, 0);
    Put32(r, 0, l.used);
    Put32(r, 4, l.painted);
    PutText(r, 8, l.name);
    r[208] = l.kind;
    r[209] = l.blend;
    Put16(r, 210, static_cast<std::uint16_t>(l.prev));
    Put16(r, 212, static_cast<std::uint16_t>(l.next));
    Put16(r, 214, static_cast<std::uint16_t>(l.link));
    r[216] = l.effect;
    r[217] = l.shadowSize;
    // Follows the shadow size directly, at an offset that is not a multiple of four.
    Put32(r, 218, l.shadowColour);
    Put32(r, 224, l.knockout);
    Put32(r, 228, l.textColour);
    r[232] = l.transparency;
    Put32(r, 236, l.visible);
    Put32(r, 240, l.x);
    Put32(r, 244, l.y);
    Put32(r, 248, l.height);
    Put32(r, 252, l.width);
    Put32(r, 256, l.planeSize);
    Put32(r, 260, l.bitsSize);
    Put32(r, 264, l.rowSize);
    Put32(r, 268, l.textBytes);
    Put32(r, 272, l.textX);
    Put32(r, 276, l.textY);
    Put32(r, 280, l.fontSize);
    PutText(r, 284, l.face);
    // The last three fields start at 384, the length to which Build cuts the record for version
    // 36.
    Put32(r, 384, l.lineSpacing10);
    Put32(r, 388, l.widthRatio);
    Put32(r, 392, l.align);
    return r;
}

// The name has bytes 0 to 199, again 100 units at most, and the last field ends exactly at 256.
inline std::vector<std::uint8_t> Header(const File& f) {
    std::vector<std::uint8_t> h(256, 0);
    PutText(h, 0, f.canvasName);
    Put32(h, 200, f.height);
    Put32(h, 204, f.width);
    Put32(h, 208, f.orgX);
    Put32(h, 212, f.orgY);
    Put32(h, 216, f.imageType);
    Put32(h, 220, f.palColors);
    Put32(h, 224, f.bpp);
    Put32(h, 228, f.dataSize);
    Put32(h, 232, f.planeSize);
    Put32(h, 236, f.workSize);
    // 240..247: the work buffer pointers, meaningless in a file
    h[248] = f.planeChanged;
    Put32(h, 252, f.fileMark);
    return h;
}

// Nothing separates the opening line from the header: the defaults give "\n362 0 0" and the
// header's first byte comes straight after the last digit. The same holds for each layer's line
// and its record.
inline std::vector<std::uint8_t> Build(const File& f) {
    std::vector<std::uint8_t> out;
    Append(out,
           "\n" + std::to_string(f.version) + " " + std::to_string(f.head) + " " + std::to_string(f.current));
    Append(out, Header(f));
    Append(out, f.composite);
    for (const Layer& l : f.layers) {
        const std::int64_t lineSize = l.lineTextSize == kTextBytesInLine ? l.textBytes : l.lineTextSize;
        Append(out, "\n " + std::to_string(l.slot) + " " + std::to_string(lineSize));
        std::vector<std::uint8_t> r = Record(l);
        if (f.version == 36) r.resize(384);      // ends after the face name
        if (f.version == 31) r.push_back(0xEE);  // one byte more, skipped by readers
        Append(out, r);
        // No lengths stand between the planes; a reader has to take them from the record, so this
        // order is part of the format. An empty vector adds nothing.
        Append(out, l.bits);
        Append(out, l.alpha);
        Append(out, l.shadow);
        if (l.kind == 2) Append(out, l.textBlock);
    }
    return out;
}

// Rounds a row up to whole 32-bit words: 7 pixels at 24 bits are 168 bits, (168 + 31) / 32 = 6
// words, so 24 bytes for 21 bytes of pixels.
inline std::int32_t RowBytes(int bpp, int width) {
    return ((bpp * width + 31) / 32) * 4;
}

// A raster layer of width x height with pixel bytes p(i) and alpha a(i).
inline Layer RasterLayer(int slot, int width, int height, std::uint8_t seed, std::uint8_t alpha) {
    Layer l;
    l.slot = slot;
    l.width = width;
    l.height = height;
    l.rowSize = RowBytes(24, width);
    l.bitsSize = l.rowSize * height;
    l.planeSize = width * height;
    // The pattern wraps at 256 and fills the row padding too, so padding that is lost or cleared
    // on the way shows up in a comparison.
    for (int i = 0; i < l.bitsSize; ++i) l.bits.push_back(static_cast<std::uint8_t>(seed + 7 * i));
    l.alpha.assign(static_cast<std::size_t>(l.planeSize), alpha);
    for (int i = 0; i < l.planeSize; ++i) l.shadow.push_back(static_cast<std::uint8_t>(i * 3));
    return l;
}

}  // namespace qlm_golden
