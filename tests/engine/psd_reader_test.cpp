/*
 * A PSD decoder is tested here with files from disk and with byte strings put together in memory.
 * PsdBuilder and Resource write the fields in file order, LoadBytes passes the bytes to the reader
 * through a memory stream, and ToRgb turns the resulting bitmap into plain RGB that can be
 * compared as one vector. The failure tests start from a valid file and alter a few bytes or
 * fields, so a changed result code can be traced to that edit. Besides the code they check that a
 * bitmap exists after success and is absent after failure.
 */
#include "engine/psd_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector instead of an error, so callers check the
// size or emptiness before they use the bytes.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Fixture(const std::string& name) {
    return std::string(QUILL_FIXTURES) + "/psd/" + name;
}

// The bytes are taken by value because the stream reads straight from this buffer, which must live
// until fclose. The stream is closed here, so a reader must have taken all it needs when LoadFile
// returns. The value 99 is none of the codes the tests expect, so a failed fmemopen cannot pass
// for a reader result.
int LoadBytes(PsdReader& reader, Bytes bytes) {
    if (bytes.empty()) bytes.push_back(0);  // fmemopen needs a block; a lone byte is no header either
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file) return 99;
    const int result = reader.LoadFile(file);
    std::fclose(file);
    return result;
}

// The bitmap as red, green, blue bytes, top row first.
Bytes ToRgb(const PsdBitmap& bitmap) {
    Bytes out;
    // Rows are padded to a multiple of four bytes. A width of 23 needs 69 bytes and gets (552 +
    // 31) / 32 * 4 = 72; a width of 2 needs 6 and gets 8.
    const std::size_t rowBytes = static_cast<std::size_t>((24 * bitmap.width + 31) / 32 * 4);
    // Rows are stored bottom up, so the walk starts at the last stored row to put the top one
    // first.
    for (int y = bitmap.height - 1; y >= 0; --y) {
        const std::uint8_t* row = bitmap.rows.data() + static_cast<std::size_t>(y) * rowBytes;
        for (int x = 0; x < bitmap.width; ++x) {
            // Each stored pixel is blue, green, red; reading offsets 2, 1, 0 turns it round and
            // leaves the row padding out.
            out.push_back(row[x * 3 + 2]);
            out.push_back(row[x * 3 + 1]);
            out.push_back(row[x * 3]);
        }
    }
    return out;
}

// PSD numbers are big-endian, so the high byte goes first. Bits above the low sixteen are dropped
// by the casts.
void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v >> 16);
    Put16(b, v & 0xFFFF);
}

// A PSD file built field by field.
struct PsdBuilder {
    // These defaults describe an uncompressed 8-bit RGB file of 2 x 2 pixels, and a test overrides
    // just the fields it is about. Nothing checks that they agree with the data, which is what
    // lets the failure cases describe impossible files.
    unsigned version = 1, channels = 3, depth = 8, mode = 3, compression = 0;
    std::uint32_t width = 2, height = 2;
    Bytes colorData, resources, layers, data;
    bool hasColorLength = true;

    // The three section lengths are taken from the vectors, so a file built here is consistent
    // about them; a wrong length has to be patched in afterwards. With empty sections the lengths
    // sit at offsets 26, 30 and 34, the compression field at 38 and the image data at 40.
    Bytes Build() const {
        Bytes b = {'8', 'B', 'P', 'S'};
        Put16(b, version);
        b.insert(b.end(), 6, 0);
        Put16(b, channels);
        // Height comes before width in the header. The square default would hide a swap, but the 3
        // x 1 PackBits test would not.
        Put32(b, height);
        Put32(b, width);
        Put16(b, depth);
        Put16(b, mode);
        Put32(b, static_cast<std::uint32_t>(colorData.size()));
        b.insert(b.end(), colorData.begin(), colorData.end());
        Put32(b, static_cast<std::uint32_t>(resources.size()));
        b.insert(b.end(), resources.begin(), resources.end());
        Put32(b, static_cast<std::uint32_t>(layers.size()));
        b.insert(b.end(), layers.begin(), layers.end());
        Put16(b, compression);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
};

// The block is a 12-byte head, the payload and a zero byte when the payload is odd. The size field
// leaves that padding out: 5 bytes are stored as size 5 but take up 6.
Bytes Resource(unsigned id, const Bytes& payload) {
    Bytes b = {'8', 'B', 'I', 'M'};
    Put16(b, id);
    b.push_back(0);  // empty name, padded
    b.push_back(0);
    Put32(b, static_cast<std::uint32_t>(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    if (payload.size() % 2) b.push_back(0);
    return b;
}

// A raw 2 x 2 RGB file: red, green / blue, white.
PsdBuilder SmallRgb() {
    PsdBuilder p;
    // Samples are planar: four reds, then four greens, then four blues. The first pixel takes
    // entries 0, 4 and 8, which are 255, 0, 0; the last takes 3, 7 and 11, all 255.
    p.data = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    return p;
}

// ---- files written by ImageMagick -----------------------------------------------------------------

TEST(PsdReaderFixtures, CompositesMatchImageMagick) {
    struct Case {
        const char* name;
        // Colour conversions, and 16-bit samples (the high byte is taken), may differ by one step.
        int tolerance;
    };
    const Case cases[] = {{"rgb8_raw", 0},  {"rgb8_rle", 0},   {"rgb16_raw", 0},  {"rgb16_rle", 0},
                          {"grey8_raw", 0}, {"grey8_rle", 0},  {"grey16_rle", 1}, {"cmyk8_raw", 1},
                          {"cmyk8_rle", 1}, {"cmyk16_raw", 1}, {"rgba8_rle", 0},  {"rgb8_300dpi", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PsdReader reader;
        ASSERT_EQ(reader.Load(Fixture(std::string(c.name) + ".psd").c_str()), 0);
        ASSERT_NE(reader.Bitmap(), nullptr);
        EXPECT_EQ(reader.Bitmap()->width, 23);
        EXPECT_EQ(reader.Bitmap()->height, 17);
        EXPECT_EQ(reader.Bitmap()->bpp, 24);
        const Bytes got = ToRgb(*reader.Bitmap());
        const Bytes want = ReadFile(Fixture(std::string(c.name) + ".rgb"));
        // The sizes must match before the loop below indexes both vectors. For 23 x 17 pixels that
        // is 1173 bytes.
        ASSERT_EQ(got.size(), want.size());
        int worst = 0;
        // The bytes are promoted to int before the subtraction, so a negative difference survives
        // until abs.
        for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(PsdReaderFixtures, ResolutionAndDetach) {
    PsdReader reader;
    ASSERT_EQ(reader.Load(Fixture("rgb8_300dpi.psd").c_str()), 0);
    // 300 dots per inch divided by 0.0254 metres per inch is 11811.02, stored as a whole number.
    EXPECT_EQ(reader.Bitmap()->xPelsPerMeter, 11811);
    EXPECT_EQ(reader.Bitmap()->yPelsPerMeter, 11811);
    // Detaching hands ownership to the caller and leaves the reader with no bitmap, so the Release
    // below has nothing of the caller's to free.
    std::unique_ptr<PsdBitmap> mine = reader.DetachBitmap();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(reader.Bitmap(), nullptr);
    reader.Release();  // leaves the handed-out bitmap alone
    // 72 is the padded row size for 23 pixels, so the padding is part of the stored rows.
    EXPECT_EQ(mine->rows.size(), static_cast<std::size_t>(72 * 17));

    // Without a resolution resource the bitmap gets 3780 both ways.
    PsdReader plain;
    ASSERT_EQ(LoadBytes(plain, SmallRgb().Build()), 0);
    EXPECT_EQ(plain.Bitmap()->xPelsPerMeter, 3780);
    EXPECT_EQ(ToRgb(*plain.Bitmap()), (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
}

// ---- colour modes built in the test -------------------------------------------------------------

TEST(PsdReaderModes, IndexedCmykLabAndMultichannel) {
    {
        PsdBuilder p;
        p.mode = 2;
        p.channels = 1;
        // The palette is planar too: 256 reds, 256 greens and 256 blues. Entry 5 is therefore
        // spread over offsets 5, 261 and 517.
        p.colorData.assign(768, 0);
        p.colorData[5] = 10;        // red of entry 5
        p.colorData[256 + 5] = 20;  // green
        p.colorData[512 + 5] = 30;  // blue
        p.data = {5, 0, 0, 5};
        PsdReader without;
        ASSERT_EQ(LoadBytes(without, p.Build()), 0);
        // No colour-count resource: the whole table of 256 is in use.
        EXPECT_EQ(ToRgb(*without.Bitmap()), (Bytes{10, 20, 30, 0, 0, 0, 0, 0, 0, 10, 20, 30}));
        Bytes count;
        Put16(count, 256);
        p.resources = Resource(1046, count);
        PsdReader with;
        ASSERT_EQ(LoadBytes(with, p.Build()), 0);
        EXPECT_EQ(with.nIndexedColors, 256);
        EXPECT_EQ(ToRgb(*with.Bitmap()), (Bytes{10, 20, 30, 0, 0, 0, 0, 0, 0, 10, 20, 30}));
    }
    {
        // CMYK samples hold the paper left: 255 everywhere is white, 0 everywhere is black.
        PsdBuilder p;
        p.mode = 4;
        p.channels = 4;
        // Each group of four is one ink plane. The second pixel has 0 in all four planes, full ink
        // everywhere, and comes out black.
        p.data = {255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255};
        PsdReader reader;
        ASSERT_EQ(LoadBytes(reader, p.Build()), 0);
        EXPECT_EQ(ToRgb(*reader.Bitmap()), (Bytes{255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255}));
    }
    {
        // Lab: L 255 with neutral a, b is white; L 0 is black.
        PsdBuilder p;
        p.mode = 9;
        // The three planes are L, a and b; a byte of 128 is the neutral value for a and b.
        p.data = {255, 0, 255, 255, 128, 128, 128, 128, 128, 128, 128, 128};
        PsdReader reader;
        ASSERT_EQ(LoadBytes(reader, p.Build()), 0);
        EXPECT_EQ(ToRgb(*reader.Bitmap()), (Bytes{255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255}));
    }
    {
        // Multichannel: the first three as cyan, magenta, yellow, no black channel.
        PsdBuilder p;
        p.mode = 7;
        p.channels = 3;
        // Only the first pixel has ink: its cyan sample is 0, so red becomes 0 while green and
        // blue stay at 255.
        p.data = {0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        PsdReader reader;
        ASSERT_EQ(LoadBytes(reader, p.Build()), 0);
        EXPECT_EQ(ToRgb(*reader.Bitmap()), (Bytes{0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
    }
}

TEST(PsdReaderModes, ColourHelpers) {
    std::uint8_t r, g, b;
    // The helper takes real Lab values with L from 0 to 100, not the 0 to 255 bytes stored in a
    // file.
    PsdLabToRgb(100, 0, 0, r, g, b);
    EXPECT_EQ((Bytes{r, g, b}), (Bytes{255, 255, 255}));
    PsdLabToRgb(0, 0, 0, r, g, b);
    EXPECT_EQ((Bytes{r, g, b}), (Bytes{0, 0, 0}));
    PsdLabToRgb(53.24, 80.09, 67.20, r, g, b);  // sRGB red
    EXPECT_GE(r, 254);
    EXPECT_LE(g, 2);
    EXPECT_LE(b, 2);
    PsdCmykToRgb(0, 0, 0, 0, r, g, b);
    EXPECT_EQ((Bytes{r, g, b}), (Bytes{255, 255, 255}));
    PsdCmykToRgb(1, 0.5, 0, 0.2, r, g, b);
    // Green has 0.5 ink, so 0.2 + 0.8 * 0.5 = 0.6 is covered and 0.4 * 255 = 102 is left. Blue has
    // no ink of its own and keeps 0.8 * 255 = 204.
    EXPECT_EQ((Bytes{r, g, b}), (Bytes{0, 102, 204}));  // floor((1 - (0.2 + 0.8 ink)) 255 + 0.5)
    const std::uint8_t be[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(PsdBigEndianValue(be, 2), 0x1234u);
    EXPECT_EQ(PsdBigEndianValue(be, 4), 0x12345678u);
}

TEST(PsdReaderModes, PackBitsRunsAndSixteenBitPlanes) {
    // 16-bit greyscale, 3 x 1, PackBits: one plane of 6 bytes.
    PsdBuilder p;
    p.mode = 1;
    p.channels = 1;
    p.depth = 16;
    p.width = 3;
    p.height = 1;
    p.compression = 1;
    Put16(p.data, 5);                                             // row byte count
    // A PackBits head is a signed byte. 0xFD is -3 and repeats the next byte 1 + 3 times, while
    // 0x03 below copies the next 3 + 1 bytes. The plane becomes 40 40 40 40 90 00, and the high
    // bytes of its three samples are 40, 40 and 90.
    p.data.insert(p.data.end(), {0xFD, 0x40});                    // 0x40 four times
    p.data.insert(p.data.end(), {0x80});                          // ignored
    p.data.insert(p.data.end(), {0x03, 0x90, 0x00, 0xAA, 0xBB});  // 4 literals, the last two past the end
    PsdReader reader;
    ASSERT_EQ(LoadBytes(reader, p.Build()), 0);
    EXPECT_EQ(ToRgb(*reader.Bitmap()), (Bytes{0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x90, 0x90, 0x90}));

    // A repeat run longer than the plane is clamped to it.
    PsdBuilder q = p;
    q.data.clear();
    Put16(q.data, 2);
    q.data.insert(q.data.end(), {0x81, 0x77});  // 128 copies into a 6-byte plane
    PsdReader clamped;
    ASSERT_EQ(LoadBytes(clamped, q.Build()), 0);
    EXPECT_EQ(ToRgb(*clamped.Bitmap()), Bytes(9, 0x77));
}

// ---- result codes and hostile input -------------------------------------------------------------

TEST(PsdReaderHostile, ResultCodes) {
    struct Case {
        const char* name;
        // Each change edits a fresh SmallRgb builder before Build runs, so no case can affect the
        // next.
        std::function<void(PsdBuilder&)> change;
        int code;
    };
    const std::vector<Case> cases = {
        {"valid", [](PsdBuilder&) {}, 0},
        {"version 2", [](PsdBuilder& p) { p.version = 2; }, -2},
        {"no channels", [](PsdBuilder& p) { p.channels = 0; }, -2},
        {"RGB with one channel", [](PsdBuilder& p) { p.channels = 1; }, -2},
        {"CMYK with three channels", [](PsdBuilder& p) { p.mode = 4; }, -2},
        {"zero width", [](PsdBuilder& p) { p.width = 0; }, -2},
        {"huge height", [](PsdBuilder& p) { p.height = 0xFFFFFFFF; }, -2},
        {"depth 1", [](PsdBuilder& p) { p.depth = 1; }, -9},
        {"depth 32", [](PsdBuilder& p) { p.depth = 32; }, -9},
        {"ZIP", [](PsdBuilder& p) { p.compression = 2; }, -10},
        {"ZIP with prediction", [](PsdBuilder& p) { p.compression = 3; }, -11},
        {"compression 7", [](PsdBuilder& p) { p.compression = 7; }, -12},
        {"raw data short", [](PsdBuilder& p) { p.data.resize(7); }, -6},
        {"no image data", [](PsdBuilder& p) { p.data.clear(); }, -6},
        {"PackBits data short",
         [](PsdBuilder& p) {
             // Three channels of two rows need six row counts, or 12 bytes. Only 10 bytes are
             // written, so the data end inside the count table.
             p.compression = 1;
             p.data.assign(8, 0);
             p.data.insert(p.data.end(), {0xFD, 1});
         },
         -6},
        {"big plane from little data",
         [](PsdBuilder& p) {
             // The header claims a plane of 900 million bytes. Behind the 60000 bytes of row
             // counts come 32 run pairs of 128 copies each, which is 4096 bytes of output.
             p.width = p.height = 30000;
             p.mode = 1;
             p.channels = 1;
             p.compression = 1;
             p.data.assign(30000 * 2, 0);
             p.data.insert(p.data.end(), 64, 0x81);
         },
         -6},
        {"resource beyond its section",
         [](PsdBuilder& p) {
             p.resources = Resource(1005, Bytes(16, 0));
             // Byte 11 is the low byte of the big-endian payload size. The block then claims 200
             // bytes, while its section holds 28 in all.
             p.resources[11] = 200;
         },
         -4},
        {"short thumbnail", [](PsdBuilder& p) { p.resources = Resource(1036, Bytes(6, 1)); }, 0},
        {"short resolution", [](PsdBuilder& p) { p.resources = Resource(1005, Bytes(4, 1)); }, 0},
        {"foreign resource signature",
         [](PsdBuilder& p) {
             p.resources = {'A', 'B', 'C', 'D'};
         },
         0},
        {"resource section cut",
         [](PsdBuilder& p) {
             p.resources = Resource(1037, Bytes(4, 0));
             // Ten bytes end the section in the middle of the size field, which occupies bytes 8
             // to 11.
             p.resources.resize(10);
         },
         -4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PsdBuilder p = SmallRgb();
        c.change(p);
        PsdReader reader;
        EXPECT_EQ(LoadBytes(reader, p.Build()), c.code);
        EXPECT_EQ(reader.Bitmap() != nullptr, c.code == 0);
    }

    // Lengths in the file that point past its end.
    struct Patch {
        std::size_t offset;
        int code;
    };
    const Bytes good = SmallRgb().Build();
    for (const Patch patch : {Patch{26, -3}, Patch{30, -4}, Patch{34, -5}}) {
        Bytes bad = good;
        // The other two bytes of the length are 0, so the field becomes 0x7FFF0000. It is still
        // positive as a signed 32-bit number, so a test for negative lengths would not catch it.
        bad[patch.offset] = 0x7F;
        bad[patch.offset + 1] = 0xFF;
        PsdReader reader;
        EXPECT_EQ(LoadBytes(reader, bad), patch.code) << patch.offset;
    }
    Bytes badSig = good;
    badSig[0] = 'X';
    PsdReader reader;
    EXPECT_EQ(LoadBytes(reader, badSig), -2);
    Bytes badReserved = good;
    // Byte 9 is one of the six reserved bytes at offsets 6 to 11, which must be zero.
    badReserved[9] = 1;
    EXPECT_EQ(LoadBytes(reader, badReserved), -2);
    EXPECT_EQ(reader.Load("/nonexistent/file.psd"), -1);
}

TEST(PsdReaderHostile, TruncatedAndCorruptedFixtures) {
    for (const char* name : {"rgb8_rle.psd", "cmyk16_raw.psd", "grey16_rle.psd"}) {
        SCOPED_TRACE(name);
        const Bytes good = ReadFile(Fixture(name));
        ASSERT_FALSE(good.empty());
        // The step grows with the length: each cut below 64 bytes is tried, while near 6400 the
        // step is 101. The full length is never reached, so each prefix must fail.
        for (std::size_t n = 0; n < good.size(); n += 1 + n / 64) {
            PsdReader reader;
            const int code =
                LoadBytes(reader, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
            EXPECT_NE(code, 0) << n;
            EXPECT_EQ(reader.Bitmap(), nullptr) << n;
        }
        // The fixed seed gives the same corruptions on each run, so a failure can be repeated.
        std::mt19937 rng(5);
        for (int round = 0; round < 200; ++round) {
            Bytes bad = good;
            for (int i = 0; i < 4; ++i)
                bad[rng() % bad.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            PsdReader reader;
            const int code = LoadBytes(reader, bad);
            // Four flipped bits may land in pixel data and leave a loadable file, so no particular
            // code is expected, just that code and bitmap agree.
            EXPECT_EQ(reader.Bitmap() != nullptr, code == 0);
        }
    }
}

}  // namespace
