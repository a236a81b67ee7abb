/*
 * Checks BMP reading and writing from both sides: files made by ImageMagick and Pillow are
 * compared with reference pictures, and byte streams assembled by BmpBuilder cover variants and
 * damage that those files do not. Nearly every read goes through DecodeBytes, which wraps a byte
 * vector in a stream and calls PlaxonBmp::Decode; writes go through EncodeBytes, and its output is
 * read back by the decoder and, where installed, by ImageMagick's convert. The error cases start
 * from a builder that decodes as it stands, so the field changed in each case is what triggers the
 * message. Row 0 is the bottom row throughout, both in the built pixel data and in the coordinates
 * passed to the engine.
 */
#include "engine/bmp_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "platform/core/le_io.h"

using namespace codec_test;

namespace {

// Builds BMP bytes in code for the variants no tool writes (RLE4, broken headers).
struct BmpBuilder {
    // The defaults describe a 4 x 2 picture at 24 bits. Each row takes 4 * 3 = 12 bytes with no
    // padding, so a matching pixels vector holds 24 bytes.
    std::int32_t width = 4;
    std::int32_t height = 2;
    std::uint16_t bits = 24;
    std::uint16_t planes = 1;
    std::uint32_t headerSize = 40;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    // 0 leaves the palette size to be implied by the depth. A nonzero count should match the
    // entries placed in palette unless the mismatch is the point of the test.
    std::uint32_t clrUsed = 0;
    std::int32_t pelsPerMeter = 2835;
    // Written straight after the header whatever compression says, so a test that fills this
    // normally also sets compression to 3.
    std::vector<std::uint32_t> masks;
    std::vector<std::uint8_t> palette;  // 4 bytes an entry
    std::vector<std::uint8_t> pixels;
    bool fileHeader = true;
    std::int64_t offBits = -1;  // -1: right after the palette

    // Writes every field as given and checks none of them, which is what lets tests build
    // contradictory headers. The DIB part is put together first because the file size and the
    // pixel offset both depend on its length.
    std::vector<std::uint8_t> Build() const {
        std::vector<std::uint8_t> dib;
        AppendU32(dib, headerSize);
        AppendU32(dib, static_cast<std::uint32_t>(width));
        AppendU32(dib, static_cast<std::uint32_t>(height));
        AppendU16(dib, planes);
        AppendU16(dib, bits);
        AppendU32(dib, compression);
        AppendU32(dib, sizeImage);
        AppendU32(dib, static_cast<std::uint32_t>(pelsPerMeter));
        AppendU32(dib, static_cast<std::uint32_t>(pelsPerMeter));
        AppendU32(dib, clrUsed);
        // This last field brings the header to exactly 40 bytes. The loop below only adds zeros
        // for a larger headerSize, so 41 gives one extra byte, and a value under 40 would still
        // emit 40.
        AppendU32(dib, 0);
        while (dib.size() < headerSize) dib.push_back(0);
        for (std::uint32_t m : masks) AppendU32(dib, m);
        dib.insert(dib.end(), palette.begin(), palette.end());
        std::vector<std::uint8_t> out;
        if (fileHeader) {
            out = {'B', 'M'};
            AppendU32(out, static_cast<std::uint32_t>(14 + dib.size() + pixels.size()));
            AppendU32(out, 0);
            // An explicit 0 is written as 0 and does not fall back to the computed offset; only a
            // negative value does.
            AppendU32(out, static_cast<std::uint32_t>(offBits >= 0 ? offBits : 14 + dib.size()));
        }
        out.insert(out.end(), dib.begin(), dib.end());
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// Builds n greys spread evenly from 0 to 255, four bytes an entry with the last one zero. With n =
// 16 the step is 17, so entry 1 is 17 and entry 15 is 255. n must be at least 2, since the
// division is by n - 1.
std::vector<std::uint8_t> GreyPalette(int n) {
    std::vector<std::uint8_t> p;
    for (int i = 0; i < n; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 255 / (n - 1));
        p.insert(p.end(), {v, v, v, 0});
    }
    return p;
}

// The stream dies on return while callers go on to inspect bmp, so the decoded image must not
// depend on the stream's memory.
bool DecodeBytes(PlaxonBmp& bmp, const std::vector<std::uint8_t>& bytes) {
    PlaxonStream s;
    FillStream(s, bytes);
    return bmp.Decode(s);
}

// Uses EXPECT rather than ASSERT because a fatal assertion can only return from a void function.
// After a failed encode the caller still gets whatever bytes the stream holds.
std::vector<std::uint8_t> EncodeBytes(Plaxon& image) {
    PlaxonStream s;
    EXPECT_TRUE(image.Encode(s, kFormatBmp)) << image.LastError();
    return std::vector<std::uint8_t>(s.Data(), s.Data() + s.nSize);
}

// Pixels ImageMagick reads from a file, top row first, as red, green, blue.
bool ImageMagickPixels(const std::string& path, std::vector<std::uint8_t>& rgb) {
    // The rgb:- output is raw, three bytes a pixel with no header or row padding, so it can be
    // compared directly. Error text is discarded to keep it out of the test log.
    const std::string cmd = "convert '" + path + "' -depth 8 rgb:- 2>/dev/null";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    std::uint8_t buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) rgb.insert(rgb.end(), buf, buf + n);
    // The exit status decides the result: convert may emit some pixels before failing, and those
    // must not count as a picture. Bytes are appended to rgb, so callers pass an empty vector.
    return pclose(p) == 0;
}

// The process id keeps test processes running at the same time from overwriting each other's
// files. An unset or empty TMPDIR falls back to /tmp.
std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/quill_bmp_" + std::to_string(getpid()) + "_" + name;
}

// ---- files written by ImageMagick and Pillow ---------------------------------------------------------

struct FixtureCase {
    const char* file;
    // Reference pixels in PPM form. Several files share one picture, so different encodings of it
    // must decode alike.
    const char* picture;
    int bpp;  // depth of the engine image it reads into
};

// The last column is the engine's depth, not the file's: 16-bit files widen to 24, and the 32-bit
// file with bit fields also becomes 24, while the plain 32-bit file stays 32. The 16-bit files
// need pictures of their own because widened channels are multiples of 8, or of 4 for six-bit
// green.
const FixtureCase kFixtures[] = {
    {"im_1bit.bmp", "bw.ppm", 1},
    {"pil_1bit.bmp", "bw.ppm", 1},
    {"im_core_1bit.bmp", "bw.ppm", 1},
    {"im_4bit.bmp", "pal16.ppm", 4},
    {"im_core_4bit.bmp", "pal16.ppm", 4},
    {"im_v5_4bit.bmp", "pal16.ppm", 4},
    {"im_topdown_4bit.bmp", "pal16.ppm", 4},
    {"pil_8bit.bmp", "pal16.ppm", 8},
    {"pil_8bit_grey.bmp", "grey.ppm", 8},
    {"pil_topdown_8bit.bmp", "pal16.ppm", 8},
    {"im_rle8.bmp", "rgb.ppm", 8},
    {"im_16bit_565.bmp", "im_16bit_565.ppm", 24},
    {"im_16bit_555.bmp", "im_16bit_555.ppm", 24},
    {"im_24bit.bmp", "rgb.ppm", 24},
    {"im_core_24bit.bmp", "rgb.ppm", 24},
    {"im_v5_24bit.bmp", "rgb.ppm", 24},
    {"im_topdown_24bit.bmp", "rgb.ppm", 24},
    {"pil_24bit.bmp", "rgb.ppm", 24},
    {"im_32bit_bitfields.bmp", "rgb.ppm", 24},
    {"pil_32bit.bmp", "rgb.ppm", 32},
};

TEST(BmpCodecTest, ReadsWhatOtherProgramsWrote) {
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.file);
        PlaxonBmp bmp;
        ASSERT_TRUE(DecodeBytes(bmp, ReadBytes(Fixture("bmp", c.file)))) << bmp.LastError();
        EXPECT_EQ(bmp.Bpp(), c.bpp);
        EXPECT_TRUE(SamePixels(bmp, ReadPpm(Fixture("bmp", c.picture))));
    }
}

TEST(BmpCodecTest, ThirtyTwoBitRowsKeepTheirFourthByte) {
    PlaxonBmp bmp;
    ASSERT_TRUE(DecodeBytes(bmp, ReadBytes(Fixture("bmp", "pil_32bit.bmp"))));
    EXPECT_EQ(QuadFourth(bmp.GetPixelColor(3, 2)), 255);
}

TEST(BmpCodecTest, BareDibReadsLikeTheFile) {
    for (const char* name : {"im_4bit.bmp", "im_24bit.bmp", "im_core_1bit.bmp", "im_16bit_565.bmp"}) {
        SCOPED_TRACE(name);
        auto bytes = ReadBytes(Fixture("bmp", name));
        PlaxonBmp whole, bare;
        ASSERT_TRUE(DecodeBytes(whole, bytes));
        // Drops the 14-byte file header and with it the pixel offset, so the decoder has to find
        // the rows from the DIB header, masks and palette alone.
        bytes.erase(bytes.begin(), bytes.begin() + 14);
        ASSERT_TRUE(DecodeBytes(bare, bytes)) << bare.LastError();
        ASSERT_EQ(whole.GetDibSize(), bare.GetDibSize());
        EXPECT_EQ(0, std::memcmp(whole.pDib, bare.pDib, whole.GetDibSize()));
    }
}

TEST(BmpCodecTest, ResolutionComesFromPelsPerMeter) {
    BmpBuilder b;
    b.width = 1;
    b.height = 1;
    // 11811 * 0.0254 is 299.9994, so the conversion to dpi has to round; truncating would give
    // 299.
    b.pelsPerMeter = 11811;  // 300 dpi
    b.pixels = {1, 2, 3, 0};
    PlaxonBmp bmp;
    ASSERT_TRUE(DecodeBytes(bmp, b.Build()));
    EXPECT_EQ(bmp.Info.nXDpi, 300);
    EXPECT_EQ(bmp.Info.nYDpi, 300);
    // The header keeps the exact value from the file, not one recomputed from the rounded dpi.
    EXPECT_EQ(bmp.DibHeader.biXPelsPerMeter, 11811);
}

// ---- the writer ----------------------------------------------------------------------------------------

TEST(BmpCodecTest, WritesFileHeaderAndDibBlock) {
    Plaxon image(2, 2, 24, 1);
    image.SetPixelBlock(0, 0, MakeQuad(10, 20, 30), 1);
    const auto bytes = EncodeBytes(image);
    // 14 bytes of file header, 40 of DIB header and two rows of 8: two pixels take 6 bytes, padded
    // to a multiple of four.
    ASSERT_EQ(bytes.size(), 70u);
    LeRecordReader r(bytes);
    // The letters B and M read as one little-endian 16-bit number.
    EXPECT_EQ(r.U16(0), 0x4D42);
    EXPECT_EQ(r.U32(2), 70u);
    EXPECT_EQ(r.U32(6), 0u);
    EXPECT_EQ(r.U32(10), 54u);
    EXPECT_EQ(r.U32(14), 40u);
    EXPECT_EQ(r.I32(18), 2);
    EXPECT_EQ(r.I32(22), 2);
    EXPECT_EQ(r.U16(26), 1);
    EXPECT_EQ(r.U16(28), 24);
    EXPECT_EQ(r.U32(34), 16u);
    // MakeQuad takes blue first, which is also the byte order in the file, and the bottom row is
    // stored first, so pixel (0, 0) begins right at offset 54.
    EXPECT_EQ(bytes[54], 10);
    EXPECT_EQ(bytes[55], 20);
    EXPECT_EQ(bytes[56], 30);

    Plaxon pal(3, 1, 8, 1);
    const auto palBytes = EncodeBytes(pal);
    // An 8-bit image is written with its full palette of 256 entries at four bytes each. Its
    // single row of three pixels is padded to four bytes.
    EXPECT_EQ(LeRecordReader(palBytes).U32(10), 54u + 1024u);
    EXPECT_EQ(palBytes.size(), 54u + 1024u + 4u);
}

TEST(BmpCodecTest, RoundTripsEveryDepthThroughItselfAndImageMagick) {
    const char* sources[] = {"im_1bit.bmp", "im_4bit.bmp", "pil_8bit.bmp", "im_24bit.bmp", "pil_32bit.bmp"};
    bool haveConvert = std::system("convert -version >/dev/null 2>&1") == 0;
    for (const char* name : sources) {
        SCOPED_TRACE(name);
        PlaxonBmp original;
        ASSERT_TRUE(DecodeBytes(original, ReadBytes(Fixture("bmp", name))));
        // 150 dpi is 5905.5 pixels per metre, which a whole-number field cannot hold exactly, so
        // the value read back below also depends on rounding.
        original.SetXDpi(150);
        const auto written = EncodeBytes(original);
        PlaxonBmp back;
        ASSERT_TRUE(DecodeBytes(back, written)) << back.LastError();
        ASSERT_EQ(original.GetDibSize(), back.GetDibSize());
        EXPECT_EQ(0, std::memcmp(original.pDib, back.pDib, original.GetDibSize()));
        EXPECT_EQ(back.Info.nXDpi, 150);
        // Without convert, the engine's own round trip is still checked for each depth; only the
        // outside opinion is left out.
        if (!haveConvert) continue;
        const std::string path = TempPath(name);
        WriteBytes(path, written);
        std::vector<std::uint8_t> rgb;
        ASSERT_TRUE(ImageMagickPixels(path, rgb));
        std::remove(path.c_str());
        RgbPicture pic{original.Width(), original.Height(), rgb};
        EXPECT_TRUE(SamePixels(original, pic));
    }
    // Placed after the loop so that a missing convert marks the test as skipped only once the
    // other checks have run.
    if (!haveConvert) GTEST_SKIP() << "ImageMagick's convert is not installed";
}

TEST(BmpCodecTest, EncodeReportsARefusingStream) {
    Plaxon image(4, 4, 24, 1);
    // Room for the 14-byte file header but not for the 40-byte DIB header behind it, so the write
    // cannot complete.
    std::uint8_t small[20];
    PlaxonStream s;
    s.AttachMemory(small, sizeof small);  // a borrowed block cannot grow: the write fails
    EXPECT_FALSE(image.Encode(s, kFormatBmp));
    EXPECT_STREQ(image.LastError(), "Can't write BMP file");
    // This stream can grow, so the failure comes from the image having no picture.
    Plaxon empty;
    PlaxonStream m;
    EXPECT_FALSE(empty.Encode(m, kFormatBmp));
}

// ---- 16-bit and bit fields -----------------------------------------------------------------------------

TEST(BmpCodecTest, SixteenBitPixelsWiden) {
    struct Case {
        std::uint16_t pixel;
        std::vector<std::uint32_t> masks;  // none: 5-5-5
        int red, green, blue;
    };
    // Channels are shifted up to the top of the byte, not stretched to 255: five set bits give 31
    // << 3 = 248, six give 63 << 2 = 252, and the four-bit mask at the end gives 15 << 4 = 240.
    const Case cases[] = {
        {0x7FFF, {}, 248, 248, 248},
        {0x7C00, {}, 248, 0, 0},
        {0x03E0, {}, 0, 248, 0},
        {0x0001, {}, 0, 0, 8},
        {0xFFFF, {0xF800, 0x7E0, 0x1F}, 248, 252, 248},
        {0x07E0, {0xF800, 0x7E0, 0x1F}, 0, 252, 0},
        // Masks in an unusual order and width are taken where they lie.
        {0x000F, {0x000F, 0x00F0, 0x0F00}, 240, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        BmpBuilder b;
        b.width = 1;
        b.height = 1;
        b.bits = 16;
        b.masks = c.masks;
        b.compression = c.masks.empty() ? 0 : 3;
        // The low byte comes first, and two zero bytes pad the single 16-bit pixel to a four-byte
        // row.
        b.pixels = {static_cast<std::uint8_t>(c.pixel), static_cast<std::uint8_t>(c.pixel >> 8), 0, 0};
        PlaxonBmp bmp;
        ASSERT_TRUE(DecodeBytes(bmp, b.Build())) << bmp.LastError();
        const QuadColor q = bmp.GetPixelColor(0, 0);
        EXPECT_EQ(QuadRed(q), c.red);
        EXPECT_EQ(QuadGreen(q), c.green);
        EXPECT_EQ(QuadBlue(q), c.blue);
    }
}

TEST(BmpCodecTest, ExpandBitfieldsWorksInPlaceAndToleratesAnyMask) {
    Plaxon image(3, 2, 24, 1);
    // Six 5-5-5 pixels in 16-bit rows (8 bytes a row) at the start of the image's own rows.
    const std::uint16_t px[2][4] = {{0x001F, 0x03E0, 0x7C00, 0}, {0x7FFF, 0x0000, 0x4210, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // The 16-bit rows are 8 bytes long while the image's 24-bit rows are 12, so source and
            // result overlap at different strides. An expansion that overwrote pixels before
            // reading them would fail the checks below.
            image.pImageBits[y * 8 + 2 * x] = static_cast<std::uint8_t>(px[y][x]);
            image.pImageBits[y * 8 + 2 * x + 1] = static_cast<std::uint8_t>(px[y][x] >> 8);
        }
    // In 0x4210 only the top bit of each five-bit channel is set, so each becomes 16 << 3 = 128.
    image.ExpandBitfieldsTo24(image.pImageBits, 0x7C00, 0x3E0, 0x1F, 16);
    EXPECT_EQ(image.GetPixelColor(0, 0), MakeQuad(248, 0, 0));
    EXPECT_EQ(image.GetPixelColor(1, 0), MakeQuad(0, 248, 0));
    EXPECT_EQ(image.GetPixelColor(2, 0), MakeQuad(0, 0, 248));
    EXPECT_EQ(image.GetPixelColor(0, 1), MakeQuad(248, 248, 248));
    EXPECT_EQ(image.GetPixelColor(1, 1), MakeQuad(0, 0, 0));
    EXPECT_EQ(image.GetPixelColor(2, 1), MakeQuad(128, 128, 128));
    // Zero and one-bit masks must not shift by negative amounts (UBSan watches).
    std::vector<std::uint8_t> src(24, 0xFF);
    // All source bits are set. The empty red mask must yield 0, while the one-bit green and blue
    // masks must land on the top bit, 128, although one sits at bit 0 and the other at bit 15.
    image.ExpandBitfieldsTo24(src.data(), 0, 1, 0x8000, 16);
    EXPECT_EQ(image.GetPixelColor(0, 0), MakeQuad(128, 128, 0));
    image.ExpandBitfieldsTo24(src.data(), 0, 0, 0, 32);  // 32 bits without masks: bytes 0, 1, 2
    EXPECT_EQ(image.GetPixelColor(0, 0), MakeQuad(255, 255, 255));
}

// ---- run-length data built in code (no tool writes RLE4) ---------------------------------------------

struct RleCase {
    const char* name;
    std::vector<std::uint8_t> data;
    std::vector<const char*> rows;  // expected indices as hex digits, bottom row first; '-' skipped
};

// Decodes one stream as a 6 x 4 picture. The palette has 16 entries even at 8 bits, because the
// expected rows spell each index as a single hex digit.
void CheckRle(int bits, const RleCase& c) {
    SCOPED_TRACE(c.name);
    BmpBuilder b;
    b.width = 6;
    b.height = 4;
    b.bits = static_cast<std::uint16_t>(bits);
    b.compression = bits == 8 ? 1 : 2;
    b.palette = GreyPalette(16);
    b.clrUsed = 16;
    b.pixels = c.data;
    b.sizeImage = static_cast<std::uint32_t>(c.data.size());
    PlaxonBmp bmp;
    ASSERT_TRUE(DecodeBytes(bmp, b.Build())) << bmp.LastError();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const char ch = c.rows[static_cast<std::size_t>(y)][x];
            // Pixels no run reached (skipped by a delta, an early end of line or end of bitmap) are
            // index 0, whatever the fill of a new image.
            const int want = ch == '-' ? 0 : std::stoi(std::string(1, ch), nullptr, 16);
            EXPECT_EQ(bmp.GetPixelIndex(x, y), want) << "x " << x << " y " << y;
        }
}

TEST(BmpCodecTest, Rle4StreamsDecode) {
    // A nonzero count repeats the next byte's two nibbles in turn, so 3, 0x34 draws 3 4 3. After a
    // zero, 0 ends the line, 1 ends the bitmap, 2 moves right and up by the next two bytes, and a
    // larger number announces that many literal pixels. In the odd absolute run, five pixels fill
    // three bytes and a fourth pads to an even length; skipping that pad is what lets 1, 0x70 be
    // read as a run. Pixels past the right edge are dropped, not carried into the next row.
    const RleCase cases[] = {
        {"encoded runs and end of line",
         {6, 0x12, 0, 0, 3, 0x34, 0, 1},
         {"121212", "343---", "------", "------"}},
        {"delta moves right and up", {0, 2, 2, 1, 2, 0x56, 0, 1}, {"------", "--56--", "------", "------"}},
        {"odd absolute run is padded",
         {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x70, 0, 1},
         {"123457", "------", "------", "------"}},
        {"run past the right edge is dropped",
         {8, 0x9A, 0, 0, 2, 0xBB, 0, 1},
         {"9A9A9A", "BB----", "------", "------"}},
        {"delta out of the image ends it",
         {0, 2, 255, 255, 4, 0x11, 0, 1},
         {"------", "------", "------", "------"}},
        {"ends after the last row without end mark",
         {1, 0x10, 0, 0, 1, 0x20, 0, 0, 1, 0x30, 0, 0, 1, 0x40, 0, 0},
         {"1-----", "2-----", "3-----", "4-----"}},
    };
    for (const RleCase& c : cases) CheckRle(4, c);
}

TEST(BmpCodecTest, Rle8StreamsDecode) {
    // In the first stream 2, 7 draws 7 7, and the three literals are followed by a pad byte. After
    // the line end the move 3, 0 stays in row 1, so the 9 lands at x = 3. In the second stream all
    // eight literals must be consumed though only six fit, or 7, 8 would be taken for a new run.
    const RleCase cases[] = {
        {"runs, odd absolute run, delta",
         {2, 7, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 3, 0, 1, 9, 0, 1},
         {"77123-", "---9--", "------", "------"}},
        {"absolute run past the edge",
         {0, 8, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1},
         {"123456", "------", "------", "------"}},
    };
    for (const RleCase& c : cases) CheckRle(8, c);
}

// ---- hostile and broken files ----------------------------------------------------------------------

TEST(BmpCodecTest, BrokenFilesGiveTheirErrors) {
    // A picture that decodes as it stands: 24 bytes are exactly the two 12-byte rows of the
    // default header.
    auto base = [] {
        BmpBuilder b;
        b.pixels.assign(24, 0x55);
        return b;
    };
    struct Case {
        const char* name;
        BmpBuilder builder;
        const char* error;
    };
    std::vector<Case> cases;
    // Each call changes a fresh copy of the base, so no case inherits another's damage.
    auto add = [&](const char* name, auto change, const char* error) {
        BmpBuilder b = base();
        change(b);
        cases.push_back({name, b, error});
    };
    add(
        "unknown header size", [](BmpBuilder& b) { b.headerSize = 41; }, "Invalid BMP header");
    add(
        "zero planes", [](BmpBuilder& b) { b.planes = 0; }, "Invalid BMP header");
    add(
        "2 bits a pixel", [](BmpBuilder& b) { b.bits = 2; }, "Invalid BMP header");
    add(
        "18432 bits a pixel", [](BmpBuilder& b) { b.bits = 18432; }, "Invalid BMP header");
    add(
        "zero width", [](BmpBuilder& b) { b.width = 0; }, "Invalid BMP header");
    add(
        "negative width", [](BmpBuilder& b) { b.width = -4; }, "Invalid BMP header");
    add(
        "zero height", [](BmpBuilder& b) { b.height = 0; }, "Invalid BMP header");
    // Four bits can address 16 entries, so 17 is one too many.
    add(
        "palette larger than the depth",
        [](BmpBuilder& b) {
            b.bits = 4;
            b.clrUsed = 17;
        },
        "Invalid BMP header");
    add(
        "RLE8 on a 4-bit image",
        [](BmpBuilder& b) {
            b.bits = 4;
            b.compression = 1;
        },
        "compression type not supported");
    add(
        "RLE4 on an 8-bit image",
        [](BmpBuilder& b) {
            b.bits = 8;
            b.compression = 2;
        },
        "compression type not supported");
    add(
        "JPEG compression on 8 bits",
        [](BmpBuilder& b) {
            b.bits = 8;
            b.compression = 4;
        },
        "compression type not supported");
    // A negative height means the top row comes first. That is accepted for uncompressed rows, as
    // the top-down fixtures show, so only the combination is refused.
    add(
        "top-down run-length data",
        [](BmpBuilder& b) {
            b.bits = 8;
            b.compression = 1;
            b.height = -2;
        },
        "compression type not supported");
    add(
        "24 bits with bit fields", [](BmpBuilder& b) { b.compression = 3; }, "unknown compression");
    add(
        "32 bits with RLE",
        [](BmpBuilder& b) {
            b.bits = 32;
            b.compression = 1;
        },
        "unknown compression");
    // 0xF800 and 0x0FE0 share bit 11.
    add(
        "overlapping masks",
        [](BmpBuilder& b) {
            b.bits = 16;
            b.compression = 3;
            b.masks = {0xF800, 0x0FE0, 0x1F};
        },
        "Invalid BMP bit fields");
    add(
        "zero mask",
        [](BmpBuilder& b) {
            b.bits = 16;
            b.compression = 3;
            b.masks = {0, 0x7E0, 0x1F};
        },
        "Invalid BMP bit fields");
    add(
        "mask wider than the pixel",
        [](BmpBuilder& b) {
            b.bits = 16;
            b.compression = 3;
            b.masks = {0x1F0000, 0x7E0, 0x1F};
        },
        "Invalid BMP bit fields");
    // Three rows need 36 bytes and only 24 are present.
    add(
        "rows missing", [](BmpBuilder& b) { b.height = 3; }, "Truncated BMP file");
    add(
        "huge picture, few bytes",
        [](BmpBuilder& b) {
            b.bits = 8;
            b.width = 20000;
            b.height = 30000;
        },
        "Truncated BMP file");
    // The rows would take about 1.38e19 bytes, more than a signed 64-bit number can hold, so the
    // size check must not rely on a plain product. This must be reported as too large, not as
    // truncated.
    add(
        "size beyond any buffer",
        [](BmpBuilder& b) {
            b.width = 0x7FFFFFFF;
            b.height = 0x7FFFFFFF;
        },
        "Image too large");
    // Read as runs, the 24 bytes give at most twelve runs of 85 pixels, 1020 out of 400 million.
    add(
        "huge run-length picture",
        [](BmpBuilder& b) {
            b.bits = 8;
            b.compression = 1;
            b.width = 20000;
            b.height = 20000;
        },
        "Truncated BMP file");
    add(
        "pixel offset past the end", [](BmpBuilder& b) { b.offBits = 4000; }, "Truncated BMP file");
    // Offset 20 falls inside the 40-byte DIB header that starts at 14.
    add(
        "pixel offset inside the header", [](BmpBuilder& b) { b.offBits = 20; }, "Invalid BMP header");
    add(
        "palette past the end",
        [](BmpBuilder& b) {
            b.bits = 8;
            b.clrUsed = 256;
            b.offBits = 0;  // no offset: the palette is expected before the rows
            b.pixels.resize(40);
        },
        "Truncated BMP file");
    // Ends after the zero that opens an escape, before the byte saying which one.
    add(
        "run-length data cut short",
        [](BmpBuilder& b) {
            b.bits = 8;
            b.compression = 1;
            b.pixels = {2, 1, 0};
        },
        "Truncated BMP file");
    add(
        "absolute run longer than the data",
        [](BmpBuilder& b) {
            b.bits = 8;
            b.compression = 1;
            b.pixels = {0, 200, 1, 2};
        },
        "Truncated BMP file");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaxonBmp bmp;
        EXPECT_FALSE(DecodeBytes(bmp, c.builder.Build()));
        EXPECT_STREQ(bmp.LastError(), c.error);
        // A failed decode must leave no half-filled picture behind, even when the error appears
        // only after the header was accepted.
        EXPECT_FALSE(bmp.HasImage());
    }
    PlaxonBmp shortFile;
    // Kept out of the table because Build cannot produce anything this short: five bytes do not
    // even fill the file header.
    EXPECT_FALSE(DecodeBytes(shortFile, {'B', 'M', 1, 2, 3}));
    EXPECT_STREQ(shortFile.LastError(), "Can't read BMP header");
}

TEST(BmpCodecTest, OversizedImageSizeFieldReadsOnlyTheRows) {
    BmpBuilder b;
    b.pixels.assign(24, 0x42);
    b.sizeImage = 0x7FFFFFF0;  // claims far more than the image and the file hold
    PlaxonBmp bmp;
    ASSERT_TRUE(DecodeBytes(bmp, b.Build())) << bmp.LastError();
    EXPECT_EQ(bmp.GetPixelColor(3, 1), MakeQuad(0x42, 0x42, 0x42));
    // The field is replaced by the computed size, two rows of 12 bytes, so later code does not
    // inherit the false claim.
    EXPECT_EQ(bmp.DibHeader.biSizeImage, 24u);
}

// Pictures whose rows are read from a file in one long read (split over cores) decode as from memory:
// every depth that reads its rows whole, rows with padding, and a file whose last row lacks its padding.
TEST(BmpCodecTest, LargeFilesDecodeAsFromMemory) {
    struct Case {
        std::int32_t width, height;
        std::uint16_t bits;
        std::size_t cut;  // bytes left off the end of the file
    };
    // Widths 2403 at 24 bits and 7001 at 8 bits each leave three padding bytes a row, so a cut of
    // 3 removes exactly the last row's padding and no pixel. Width 1500 at 32 bits has no padding.
    for (const Case c : {Case{2403, 2400, 24, 0}, Case{2403, 2400, 24, 3}, Case{1500, 2900, 32, 0},
                         Case{7001, 2400, 8, 0}, Case{7001, 2401, 8, 3}}) {
        BmpBuilder b;
        b.width = c.width;
        b.height = c.height;
        b.bits = c.bits;
        if (c.bits == 8) {
            b.palette = GreyPalette(256);
            b.clrUsed = 256;
        }
        // Rounds the row up to whole 32-bit units: 2403 * 24 = 57672 bits become 1803 units, or
        // 7212 bytes.
        const std::size_t row = (static_cast<std::size_t>(c.width) * c.bits + 31) / 32 * 4;
        b.pixels.resize(row * static_cast<std::size_t>(c.height));
        std::uint32_t seed = 12345;
        for (std::uint8_t& v : b.pixels) {
            // A fixed seed makes the bytes the same in every run, so a failure can be repeated.
            // Noise also makes a misplaced or swapped block show up in the comparison, which a
            // flat fill would hide.
            seed = seed * 1103515245u + 12345u;
            v = static_cast<std::uint8_t>(seed >> 23);
        }
        auto bytes = b.Build();
        bytes.resize(bytes.size() - c.cut);
        // Holds the table to at least 16 MiB of pixels a picture, since small ones would not
        // exercise the long read. The smallest entry, 7004 * 2400 = 16809600 bytes, is only just
        // above it.
        ASSERT_GE(b.pixels.size(), std::size_t{16} << 20);
        const std::string path = TempPath("large.bmp");
        WriteBytes(path, bytes);
        PlaxonBmp fromMemory;
        ASSERT_TRUE(DecodeBytes(fromMemory, bytes)) << fromMemory.LastError();
        Plaxon fromFile;
        ASSERT_TRUE(fromFile.LoadFile(path.c_str(), kFormatBmp)) << fromFile.LastError();
        std::remove(path.c_str());
        ASSERT_EQ(fromFile.GetDibSize(), fromMemory.GetDibSize()) << c.width << " " << c.bits;
        EXPECT_EQ(std::memcmp(fromFile.pDib, fromMemory.pDib, fromFile.GetDibSize()), 0)
            << c.width << " " << c.bits << " " << c.cut;
    }
}

TEST(BmpCodecTest, EveryTruncationFailsCleanly) {
    for (const FixtureCase& c : kFixtures) {
        const auto bytes = ReadBytes(Fixture("bmp", c.file));
        PlaxonBmp full;
        ASSERT_TRUE(DecodeBytes(full, bytes));
        // Row length minus the bytes that carry pixels, with partial bytes rounded up. It uses the
        // engine's depth, not the depth stored in the file.
        const std::size_t lastRowPad = static_cast<std::size_t>(full.Info.nRowBytes) -
                                       (static_cast<std::size_t>(full.Width()) * c.bpp + 7) / 8;
        // Tries every shorter length, from the empty file to one byte missing. Each file is
        // decoded once per byte it holds, so fixtures should stay small.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            PlaxonBmp bmp;
            const bool ok = DecodeBytes(bmp, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + n));
            if (ok) {
                // Only the padding of the last row, or the end mark of run-length data, may be missing.
                EXPECT_GE(n + std::max<std::size_t>(lastRowPad, 4), bytes.size())
                    << c.file << " cut at " << n;
            } else {
                // A refusal must come with a message; which one depends on where the cut falls.
                EXPECT_NE(bmp.LastError()[0], 0) << c.file << " cut at " << n;
            }
        }
    }
}

}  // namespace
