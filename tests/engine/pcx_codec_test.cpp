/*
 * Checks the PCX decoder against fixture files and against small files assembled in memory, so
 * that one header field or data byte can be varied at a time. PcxBuilder::Build turns its fields
 * into a complete file image, Literal supplies run-length data where raw bytes need escaping, and
 * DecodeBytes passes the result through a stream into a PlaxonPcx. The tests then read back depth,
 * pixels, palette or error text from that decoder. No state is shared between tests, and nearly
 * every decode gets its own PlaxonPcx, so an earlier image or error cannot hide a failure.
 */
#include "engine/pcx_codec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "platform/core/le_io.h"

using namespace codec_test;

namespace {

// Builds PCX bytes in code: a 128-byte header, the run-length data given, an optional colour map.
struct PcxBuilder {
    // The defaults describe a valid header for a one-row, three-pixel, 8-bit picture; data is the
    // one part a test has to supply to get a file that decodes.
    int width = 3;
    int height = 1;
    int bits = 8;
    int planes = 1;
    int bytesPerLine = -1;  // -1: the row's bytes rounded up to even
    int manufacturer = 10;
    int encoding = 1;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> headerPalette;  // up to 48 bytes
    bool colourMap = true;                    // 8-bit single plane: 12 and 768 bytes
    std::uint8_t mapSignature = 12;
    std::vector<std::uint8_t> padding;  // between the data and the map

    // Nothing is validated or cut to fit here, so a test can describe an inconsistent file and
    // have it written as asked.
    std::vector<std::uint8_t> Build() const {
        LeRecordWriter h(128);
        h.U8(0, static_cast<std::uint8_t>(manufacturer));
        h.U8(1, 5);
        h.U8(2, static_cast<std::uint8_t>(encoding));
        h.U8(3, static_cast<std::uint8_t>(bits));
        h.U16(4, 0);
        h.U16(6, 0);
        // The header holds inclusive corners, not sizes: with the minimum at 0, a width of 3 is
        // stored as 2.
        h.U16(8, static_cast<std::uint16_t>(width - 1));
        h.U16(10, static_cast<std::uint16_t>(height - 1));
        if (!headerPalette.empty()) h.Bytes(16, headerPalette.data(), headerPalette.size());
        h.U8(65, static_cast<std::uint8_t>(planes));
        // Bits are rounded up to whole bytes, then to an even count: 3 pixels of 8 bits give 3 and
        // then 4, while 5 pixels of 4 bits give 3 and then 4. An explicit 0 is kept, since only
        // negative values ask for this.
        const int bpl = bytesPerLine >= 0 ? bytesPerLine : ((width * bits + 7) / 8 + 1) / 2 * 2;
        h.U16(66, static_cast<std::uint16_t>(bpl));
        std::vector<std::uint8_t> out;
        // 769 is the signature byte plus 256 colours of three bytes.
        out.reserve(128 + data.size() + padding.size() + 769);
        for (std::uint8_t v : h.Data()) out.push_back(v);
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), padding.begin(), padding.end());
        // The map goes last, after any padding, because it is located from the end of the file.
        // Other depths and plane counts get none even when colourMap is set.
        if (bits == 8 && planes == 1 && colourMap) {
            out.push_back(mapSignature);
            for (int i = 0; i < 256; ++i)
                out.insert(out.end(), {static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(255 - i)});
        }
        return out;
    }
};

// Run-length codes for raw bytes: a byte above 191 has to go as a run of one.
std::vector<std::uint8_t> Literal(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t v : raw) {
        // Bytes with both top bits set are read as run counts, so 0xF0 must be written as 0xC1
        // 0xF0, whereas 0x12 can stand for itself.
        if (v > 191) out.push_back(0xC1);
        out.push_back(v);
    }
    return out;
}

// The stream ends with this call, so callers inspect only what the decoder itself keeps.
bool DecodeBytes(PlaxonPcx& pcx, const std::vector<std::uint8_t>& bytes) {
    PlaxonStream s;
    FillStream(s, bytes);
    return pcx.Decode(s);
}

TEST(PcxCodecTest, ReadsWhatOtherProgramsWrote) {
    struct Case {
        const char* file;
        const char* picture;
        int bpp;
    };
    const Case cases[] = {
        {"pil_1bit.pcx", "bw.ppm", 1},        {"im_8bit.pcx", "rgb.ppm", 8},
        {"pil_8bit_grey.pcx", "grey.ppm", 8}, {"im_24bit.pcx", "rgb.ppm", 24},
        {"pil_24bit.pcx", "rgb.ppm", 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PlaxonPcx pcx;
        // The assertion leaves the whole test on a failed decode, so the pixel checks below run
        // only on a decoded picture.
        ASSERT_TRUE(DecodeBytes(pcx, ReadBytes(Fixture("pcx", c.file)))) << pcx.LastError();
        EXPECT_EQ(pcx.Bpp(), c.bpp);
        EXPECT_TRUE(SamePixels(pcx, ReadPpm(Fixture("pcx", c.picture))));
    }
}

TEST(PcxCodecTest, RunsRowsAndPalettes) {
    // A run byte 0xC3 then 7 gives three bytes 7; the colour map gives index i = (i, 0, 255 - i).
    PcxBuilder b;
    b.width = 3;
    b.height = 2;
    // One byte more than the width, so each row carries a pad byte that must be consumed but not
    // shown; otherwise the second row would start one pixel early.
    b.bytesPerLine = 4;
    b.data = {0xC3, 0x07, 0x01, 1, 2, 3, 0};  // top row 7 7 7 (+pad), bottom row 1 2 3 (+pad)
    PlaxonPcx pcx;
    ASSERT_TRUE(DecodeBytes(pcx, b.Build())) << pcx.LastError();
    EXPECT_EQ(pcx.Bpp(), 8);
    for (int x = 0; x < 3; ++x) {
        // Row numbers count from the bottom, so y = 1 is the upper row of this two-row picture.
        EXPECT_EQ(pcx.GetPixelIndex(x, 1), 7);  // the file's first row is the top
        EXPECT_EQ(pcx.GetPixelIndex(x, 0), x + 1);
    }
    // MakeQuad takes blue first: map entry 7 is red 7, green 0, blue 248.
    EXPECT_EQ(pcx.GetPaletteColor(7), MakeQuad(248, 0, 7));

    // A writer that pads after the data: the map is found at the end of the file.
    b.padding = {0, 0, 0, 0, 0};
    // The builder keeps its pixel data, so only the five padding bytes differ from the first
    // decode.
    PlaxonPcx padded;
    ASSERT_TRUE(DecodeBytes(padded, b.Build())) << padded.LastError();
    EXPECT_EQ(padded.GetPaletteColor(2), MakeQuad(253, 0, 2));
}

TEST(PcxCodecTest, BitPlanesCombineIntoIndices) {
    // Red is 16 times the index and green is the index itself, so a swapped channel or a wrong
    // entry shows up in the value.
    std::vector<std::uint8_t> pal16;
    for (int i = 0; i < 16; ++i)
        pal16.insert(pal16.end(), {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(i), 0});
    // 8 pixels a plane line; plane p holds bit p of each index.
    const std::uint8_t plane0 = 0b01010101, plane1 = 0b00110011, plane2 = 0b00001111, plane3 = 0b11111111;
    struct Case {
        int planes;
        int bpp;
        std::vector<int> indices;  // pixels 0..7
    };
    const Case cases[] = {
        {2, 4, {0, 1, 2, 3, 0, 1, 2, 3}},  // four colours of the header palette
        {4, 4, {8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planes);
        PcxBuilder b;
        b.width = 8;
        b.bits = 1;
        b.planes = c.planes;
        b.bytesPerLine = 2;
        b.headerPalette = pal16;
        // The leftmost pixel is the high bit. Pixel 5 has bits 1, 0, 1 in planes 0 to 2, giving 1
        // + 4 = 5; plane 3 is all ones and adds 8, giving 13.
        const std::uint8_t planes[4] = {plane0, plane1, plane2, plane3};
        for (int p = 0; p < c.planes; ++p) {
            // Each plane line is one byte of pixels and one pad byte. Plane 3 is 0xFF, so it needs
            // the escape that Literal adds.
            const auto line = Literal({planes[p], 0});
            b.data.insert(b.data.end(), line.begin(), line.end());
        }
        PlaxonPcx pcx;
        ASSERT_TRUE(DecodeBytes(pcx, b.Build())) << pcx.LastError();
        EXPECT_EQ(pcx.Bpp(), c.bpp);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pcx.GetPixelIndex(x, 0), c.indices[static_cast<std::size_t>(x)]) << x;
        // The last pixel has the highest index: 3 with two planes, expecting red 48 and green 3,
        // or 15 with four, expecting red 240 and green 15.
        const int top = c.indices.back();
        EXPECT_EQ(pcx.GetPaletteColor(top),
                  MakeQuad(0, static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(top * 16)));
    }

    // Three bit planes make a true-colour image whose pixels take the header's colours.
    PcxBuilder b;
    b.width = 8;
    b.bits = 1;
    b.planes = 3;
    b.bytesPerLine = 2;
    b.headerPalette = pal16;
    // These plane bytes are all below 192, so they can be stored without Literal.
    b.data = {plane0, 0, plane1, 0, plane2, 0};
    PlaxonPcx pcx;
    ASSERT_TRUE(DecodeBytes(pcx, b.Build())) << pcx.LastError();
    EXPECT_EQ(pcx.Bpp(), 24);
    EXPECT_EQ(pcx.GetPixelColor(0, 0), MakeQuad(0, 0, 0));    // index 0
    EXPECT_EQ(pcx.GetPixelColor(7, 0), MakeQuad(0, 7, 112));  // index 7
    EXPECT_EQ(pcx.GetPixelColor(5, 0), MakeQuad(0, 5, 80));   // index 5
}

TEST(PcxCodecTest, PackedPixelsUnpack) {
    // 2 bits (four a byte) and 4 bits (two a byte, high nibble first) take the header palette.
    std::vector<std::uint8_t> pal16;
    for (int i = 0; i < 16; ++i) pal16.insert(pal16.end(), {static_cast<std::uint8_t>(i), 0, 0});
    struct Case {
        int bits;
        std::vector<std::uint8_t> line;
        std::vector<int> indices;
    };
    // 0b00011011 splits into 0, 1, 2, 3 from the high bits down, and the fifth pixel is the top
    // pair of the next byte. The 4-bit line needs 3 bytes and has a fourth as padding.
    const Case cases[] = {{2, {0b00011011, 0b11000000}, {0, 1, 2, 3, 3}},
                          {4, {0x12, 0xF0, 0x50, 0}, {1, 2, 15, 0, 5}}};
    for (const Case& c : cases) {
        PcxBuilder b;
        b.width = 5;
        b.bits = c.bits;
        b.bytesPerLine = static_cast<int>(c.line.size());
        b.headerPalette = pal16;
        b.data = Literal(c.line);
        PlaxonPcx pcx;
        ASSERT_TRUE(DecodeBytes(pcx, b.Build())) << pcx.LastError();
        // Two-bit pixels are widened too: both cases end up as 4-bit images.
        EXPECT_EQ(pcx.Bpp(), 4);
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(pcx.GetPixelIndex(x, 0), c.indices[static_cast<std::size_t>(x)]);
        EXPECT_EQ(QuadRed(pcx.GetPaletteColor(3)), 3);
    }
}

TEST(PcxCodecTest, BrokenFilesGiveTheirErrors) {
    struct Case {
        const char* name;
        std::function<void(PcxBuilder&)> change;
        const char* error;
    };
    // Each entry spoils a file that would otherwise decode, and the exact text shows which check
    // rejected it.
    const std::vector<Case> cases = {
        {"not a PCX file", [](PcxBuilder& b) { b.manufacturer = 9; }, "Error: Not a PCX file"},
        {"unknown encoding", [](PcxBuilder& b) { b.encoding = 0; }, "PCX file has unknown encoding scheme"},
        {"five bit planes",
         [](PcxBuilder& b) {
             b.bits = 1;
             b.planes = 5;
         },
         "Can't handle image with more than 4 planes"},
        {"3 bits a pixel", [](PcxBuilder& b) { b.bits = 3; },
         "Can't handle bits per pixel image with planes."},
        {"8 bits in 2 planes", [](PcxBuilder& b) { b.planes = 2; },
         "Can't handle bits per pixel image with planes."},
        {"8 bits in 4 planes", [](PcxBuilder& b) { b.planes = 4; },
         "Can't handle bits per pixel image with planes."},
        {"no planes",
         [](PcxBuilder& b) {
             b.bits = 1;
             b.planes = 0;
         },
         "Can't handle bits per pixel image with planes."},
        {"4 bits in 3 planes",
         [](PcxBuilder& b) {
             b.bits = 4;
             b.planes = 3;
         },
         "Can't handle packed pixels with more than 1 plane."},
        {"data cut short",
         [](PcxBuilder& b) {
             // The row needs four bytes. Leaving out the map means nothing follows the two that
             // are present.
             b.data = {1, 2};
             b.colourMap = false;
         },
         "corrupted PCX"},
        {"run byte at the end",
         [](PcxBuilder& b) {
             // 0xC2 announces two copies, but the file ends before the value to repeat.
             b.data = {1, 2, 0xC2};
             b.colourMap = false;
         },
         "corrupted PCX"},
        {"run past the image",
         [](PcxBuilder& b) {
             // A run of five in a picture that holds only one four-byte row.
             b.data = {0xC5, 1};
         },
         "repeat count spans end of image"},
        {"bad colour map signature", [](PcxBuilder& b) { b.mapSignature = 11; }, "bad color map signature"},
        {"no colour map", [](PcxBuilder& b) { b.colourMap = false; }, "bad color map signature"},
        {"line shorter than the width",
         [](PcxBuilder& b) {
             // Forty 8-bit pixels need 40 bytes, ten times what the header declares.
             b.width = 40;
             b.bytesPerLine = 4;
         },
         "PCX bytes per line too small for the width"},
        {"huge picture, few bytes",
         [](PcxBuilder& b) {
             // The header promises 400 million bytes, while the file holds four bytes of data and
             // the map.
             b.width = 20000;
             b.height = 20000;
             b.bytesPerLine = 20000;
         },
         "corrupted PCX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcxBuilder b;
        // Set before the change is applied, so a case can replace the data as well as the header
        // fields.
        b.data = {1, 2, 3, 0};
        c.change(b);
        PlaxonPcx pcx;
        EXPECT_FALSE(DecodeBytes(pcx, b.Build()));
        EXPECT_STREQ(pcx.LastError(), c.error);
        EXPECT_FALSE(pcx.HasImage());
    }
    PlaxonPcx reversed;
    PcxBuilder plain;
    plain.data = {1, 2, 3, 0};
    auto bytes = plain.Build();
    // Offset 4 is the low byte of xmin, which the builder always writes as 0, so this case has to
    // patch the finished bytes.
    bytes[4] = 9;  // xmin 9 beyond xmax 2
    EXPECT_FALSE(DecodeBytes(reversed, bytes));
    EXPECT_STREQ(reversed.LastError(), "Invalid PCX image size");
    PlaxonPcx shortHeader;
    // One byte short of a full header; the filler value 10 is also a valid first byte, so the
    // length is what is wrong.
    EXPECT_FALSE(DecodeBytes(shortHeader, std::vector<std::uint8_t>(127, 10)));
    EXPECT_STREQ(shortHeader.LastError(), "Can't read PCX image");
}

TEST(PcxCodecTest, EveryTruncationFailsCleanly) {
    for (const char* name :
         {"pil_1bit.pcx", "im_8bit.pcx", "pil_8bit_grey.pcx", "im_24bit.pcx", "pil_24bit.pcx"}) {
        const auto bytes = ReadBytes(Fixture("pcx", name));
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            PlaxonPcx pcx;
            // A shortened file is allowed to decode. What is required is that a refusal leaves a
            // non-empty message, at each length from 0 to one byte below the full size.
            if (!DecodeBytes(pcx, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + n))) {
                EXPECT_NE(pcx.LastError()[0], 0) << name << " cut at " << n;
            }
        }
    }
}

TEST(PcxCodecTest, EncodeIsNotOffered) {
    PlaxonPcx pcx;
    PlaxonStream s;
    EXPECT_FALSE(pcx.Encode(s));
    EXPECT_STREQ(pcx.LastError(), "Unsupported operation for this format");
}

}  // namespace
