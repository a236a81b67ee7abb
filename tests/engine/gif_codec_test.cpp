/*
 * Exercises GIF reading and writing through PlaxonGif, and through Plaxon's format entry points.
 * Fixture files are decoded and compared with stored pixels. For the rest, images with seeded
 * random content are encoded to bytes, sometimes patched or spliced at offsets worked out from the
 * writer's fixed layout, and decoded again. Results are compared by palette index, or as plain RGB
 * bytes when the palette matters too. The offsets hold only while the writer emits a 13-byte
 * header, the colour table, an 8-byte control block, a 10-byte image descriptor and the code size
 * byte, in that order.
 */
#include "engine/gif_codec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty vector, not an error, so a caller that needs the
    // file has to check for that.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Fixture(const std::string& name) {
    return std::string(QUILL_FIXTURES) + "/gif/" + name;
}

// Decodes frame `frame` of the bytes; the copy keeps the caller's bytes as they are.
bool DecodeBytes(Bytes bytes, PlaxonGif& gif, int frame = 0) {
    PlaxonStream stream(PlaxonStream::kMemory);
    // The stream gets a pointer to the parameter's own buffer, which stays alive until Decode has
    // returned.
    stream.AttachMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    // The frame number counts from 0 and must be set before Decode, which takes it from Info.
    gif.Info.nFrame = frame;
    return gif.Decode(stream);
}

Bytes EncodeImage(PlaxonGif& gif) {
    PlaxonStream stream(PlaxonStream::kMemory);
    // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile in a
    // function that returns Bytes. After a failure the test goes on with whatever the stream
    // holds.
    EXPECT_TRUE(gif.Encode(stream));
    return Bytes(stream.Data(), stream.Data() + stream.nSize);
}

// The picture as red, green, blue bytes, top row first.
Bytes ToRgb(const Plaxon& image) {
    Bytes out;
    // Pixel row 0 is the bottom of the picture, so the walk starts at Height() - 1 to put the top
    // row first.
    for (int y = image.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.Width(); ++x) {
            // Going through the palette makes the result independent of index values and depth, so
            // it can be compared with the output of other decoders.
            const QuadColor q = image.GetPaletteColor(image.GetPixelIndex(x, y));
            out.push_back(static_cast<std::uint8_t>(QuadRed(q)));
            out.push_back(static_cast<std::uint8_t>(QuadGreen(q)));
            out.push_back(static_cast<std::uint8_t>(QuadBlue(q)));
        }
    }
    return out;
}

// Fills an indexed image with random indices and a random palette.
void MakeRandomImage(PlaxonGif& gif, int width, int height, int bpp, unsigned seed) {
    // A fatal failure here leaves only this helper; the calling test still runs on.
    ASSERT_TRUE(gif.Create(width, height, bpp, kFormatGif));
    std::mt19937 rng(seed);
    // The palette is drawn before the pixels. Two images with the same seed and depth therefore
    // get the same palette whatever their sizes, which the tests using SpliceFrames rely on.
    for (int i = 0; i < (1 << bpp); ++i) gif.SetPaletteColor(i, rng() & 0xFF, rng() & 0xFF, rng() & 0xFF);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) gif.SetPixelIndex(x, y, static_cast<int>(rng() % (1u << bpp)));
}

std::string TempPath(const std::string& name) {
    // The process id keeps test processes that run at the same time from sharing a file.
    return (std::filesystem::temp_directory_path() / ("quill_gif_" + std::to_string(getpid()) + "_" + name))
        .string();
}

bool HaveTool(const char* check) {
    return std::system(check) == 0;
}

// Runs a command and returns what it printed.
Bytes RunCapture(const std::string& command) {
    Bytes out;
    FILE* pipe = popen(command.c_str(), "r");
    // If the pipe cannot be opened the result is empty, which the caller sees as a picture that
    // does not match.
    if (!pipe) return out;
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
    pclose(pipe);
    return out;
}

// ---- files written by other programs ---------------------------------------------------------------

struct FrameExpect {
    // The members follow the order of the numbers in expected.txt. transparent is compared with
    // Info.nBkgndIndex, which is -1 when a frame has no transparent index.
    int width, height, delay, transparent;
};

TEST(GifCodecFixtures, ReadsTheFramesOtherProgramsDecode) {
    std::ifstream list(Fixture("expected.txt"));
    ASSERT_TRUE(list.good());
    std::string line;
    int files = 0;
    while (std::getline(list, line)) {
        // One line describes one file: its name without extension, the number of frames, then four
        // numbers for each frame.
        std::istringstream fields(line);
        std::string name;
        int frames = 0;
        fields >> name >> frames;
        std::vector<FrameExpect> expect(static_cast<std::size_t>(frames));
        for (auto& f : expect) fields >> f.width >> f.height >> f.delay >> f.transparent;
        const Bytes file = ReadFile(Fixture(name + ".gif"));
        ASSERT_FALSE(file.empty()) << name;
        for (int f = 0; f < frames; ++f) {
            SCOPED_TRACE(name + " frame " + std::to_string(f));
            // A new object for each frame, so that no value left by an earlier decode can satisfy
            // the checks.
            PlaxonGif gif;
            ASSERT_TRUE(DecodeBytes(file, gif, f)) << gif.LastError();
            EXPECT_EQ(gif.Info.nFrameCount, frames);
            EXPECT_EQ(gif.Width(), expect[f].width);
            EXPECT_EQ(gif.Height(), expect[f].height);
            EXPECT_EQ(static_cast<int>(gif.Info.nFrameDelay), expect[f].delay);
            EXPECT_EQ(gif.Info.nBkgndIndex, expect[f].transparent);
            EXPECT_EQ(ToRgb(gif), ReadFile(Fixture(name + "." + std::to_string(f) + ".rgb")));
        }
        // Frame numbers end at frames - 1, so asking for number `frames` is one too far. That
        // gives false with an empty error text, unlike a damaged file, which gets a message.
        PlaxonGif past;
        EXPECT_FALSE(DecodeBytes(file, past, frames));
        EXPECT_STREQ(past.LastError(), "");
        ++files;
    }
    // Without a lower bound, an empty list would run the loop zero times and pass.
    EXPECT_GE(files, 10);
}

TEST(GifCodecFixtures, TableSizeGivesDepthAndTransparencyPadsWithWhite) {
    PlaxonGif two;  // ImageMagick wrote a 2-entry table
    ASSERT_TRUE(DecodeBytes(ReadFile(Fixture("im_1bit.gif")), two));
    EXPECT_EQ(two.Bpp(), 1);
    PlaxonGif four;  // Pillow wrote a 4-entry table
    ASSERT_TRUE(DecodeBytes(ReadFile(Fixture("pil_1bit.gif")), four));
    // Four entries need two bits, and the image is given 4 bits per pixel to hold them.
    EXPECT_EQ(four.Bpp(), 4);
    PlaxonGif eight;  // 16 entries, transparent index 8, no white entry
    ASSERT_TRUE(DecodeBytes(ReadFile(Fixture("im_transparent.gif")), eight));
    EXPECT_EQ(eight.Bpp(), 4);
    EXPECT_EQ(eight.Info.nBkgndIndex, 8);
    PlaxonGif full;  // 256 entries without white and a transparent index: entry 255 becomes white
    MakeRandomImage(full, 20, 20, 8, 5);
    // Red is at most 255 / 2 = 127 here, so no entry is white and the reader has to supply one.
    for (int i = 0; i < 256; ++i) full.SetPaletteColor(i, i / 2, 10, 20);
    full.Info.nBkgndIndex = 7;
    PlaxonGif back;
    ASSERT_TRUE(DecodeBytes(EncodeImage(full), back));
    EXPECT_EQ(back.GetPaletteColor(255), MakeQuad(255, 255, 255));
    // Entry 254 keeps its colour: 254 / 2 = 127. MakeQuad takes the channels in the opposite order
    // to SetPaletteColor, so the 127 comes last.
    EXPECT_EQ(back.GetPaletteColor(254), MakeQuad(20, 10, 127));
}

// ---- the writer's fixed bytes -----------------------------------------------------------------------

TEST(GifCodecWriter, WritesTheFixedLayout) {
    struct Case {
        int bpp;
        std::uint8_t packed;
        int minCodeSize;
    };
    // In the packed byte, bit 7 announces the colour table and the low three bits hold its size as
    // a power of two less one: 0xE3 ends in 3, giving 2^4 = 16 entries, and 0xE7 ends in 7, giving
    // 256. The minimum code size equals the depth except at 1 bit, where GIF requires at least 2.
    for (const Case c : {Case{1, 0x80, 2}, Case{4, 0xE3, 4}, Case{8, 0xE7, 8}}) {
        SCOPED_TRACE(c.bpp);
        PlaxonGif gif;
        MakeRandomImage(gif, 3, 2, c.bpp, 9);
        // Two different bytes, so that the check for 0x34, 0x12 below also proves the low byte is
        // written first.
        gif.Info.nFrameDelay = 0x1234;
        gif.Info.nBkgndIndex = 1;
        gif.Info.nXOffset = 5;
        gif.Info.nYOffset = 6;
        const Bytes out = EncodeImage(gif);
        // Three bytes an entry: 6, 48 or 768 bytes for 1, 4 or 8 bits.
        const std::size_t table = 3u << c.bpp;
        ASSERT_GT(out.size(), 13 + table + 8 + 10 + 1);
        EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF87a");
        // Width 3 and height 2 as 16-bit values, low byte first, then the packed byte, the
        // background index and the aspect ratio.
        EXPECT_EQ(Bytes(out.begin() + 6, out.begin() + 13), (Bytes{3, 0, 2, 0, c.packed, 0, 0}));
        const QuadColor q = gif.GetPaletteColor(1);
        // Entry 1 starts three bytes into the table; its red comes first and its blue last.
        EXPECT_EQ(out[13 + 3], QuadRed(q));
        EXPECT_EQ(out[13 + 5], QuadBlue(q));
        const std::size_t gce = 13 + table;
        EXPECT_EQ(Bytes(out.begin() + gce, out.begin() + gce + 8),
                  (Bytes{0x21, 0xF9, 4, 1, 0x34, 0x12, 1, 0}));
        // Eleven bytes: the ten of the image descriptor, with the offsets 5 and 6 set above, and
        // the code size that follows it.
        EXPECT_EQ(Bytes(out.begin() + gce + 8, out.begin() + gce + 19),
                  (Bytes{0x2C, 5, 0, 6, 0, 3, 0, 2, 0, 0, static_cast<std::uint8_t>(c.minCodeSize)}));
        EXPECT_EQ(out.back(), 0x3B);
        EXPECT_EQ(out[out.size() - 2], 0);  // data terminator, no comment
    }
}

TEST(GifCodecWriter, KnownCodeStreamsAndOpaqueControlBlock) {
    // 1 bit, 2 x 1, indices 1 0: codes clear 4, 1, 0, end 5 at 3 bits = 0x4C 0x0A.
    PlaxonGif gif;
    ASSERT_TRUE(gif.Create(2, 1, 1, kFormatGif));
    gif.SetPixelIndex(0, 0, 1);
    gif.SetPixelIndex(1, 0, 0);
    gif.SetDisposal(2);
    const Bytes out = EncodeImage(gif);
    // The last 24 bytes are the control block (8), descriptor (10), code size (1), block length
    // (1), two code bytes, terminator and trailer. Codes are packed from the low bit up: 4 + 1 * 8
    // + 0 * 64 + 5 * 512 = 0x0A0C, stored as 0x0C, 0x0A.
    const Bytes tail(out.end() - 24, out.end());
    // Disposal 2 gives packed 8; the transparent index -1 is written as its low byte.
    EXPECT_EQ(tail, (Bytes{0x21, 0xF9, 4, 8, 0, 0, 0xFF, 0, 0x2C, 0,    0, 0,
                           0,    2,    0, 1, 0, 0, 2,    2, 0x0C, 0x0A, 0, 0x3B}));
}

// The format entry points write what was set on the caller's own GIF object.
TEST(GifCodecWriter, EntryPointsKeepCommentDelayAndDisposal) {
    PlaxonGif gif;
    MakeRandomImage(gif, 3, 2, 8, 5);
    gif.SetComment("quill");
    gif.SetDisposal(2);
    gif.Info.nFrameDelay = 42;
    PlaxonStream out(PlaxonStream::kMemory);
    // The cast selects the base class call that takes a format. It has to reach this very object,
    // because a plain copy of the picture would lose the comment and the disposal.
    ASSERT_TRUE(static_cast<Plaxon&>(gif).Encode(out, kFormatGif));
    const Bytes bytes(out.Data(), out.Data() + out.nSize);
    EXPECT_EQ(bytes, EncodeImage(gif));
    // The comment block follows the image, before the trailer.
    const Bytes comment = {0x21, 0xFE, 5, 'q', 'u', 'i', 'l', 'l', 0, 0x3B};
    ASSERT_GT(bytes.size(), comment.size());
    EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(comment.size()), bytes.end()), comment);
    PlaxonGif back;
    ASSERT_TRUE(DecodeBytes(bytes, back));
    EXPECT_EQ(back.Disposal(), 2);
    EXPECT_EQ(back.Info.nFrameDelay, 42u);
}

TEST(GifCodecWriter, CommentIsCappedAt255Bytes) {
    PlaxonGif gif;
    MakeRandomImage(gif, 4, 4, 8, 3);
    // A data block stores its length in one byte, so 255 characters is the most a single block can
    // carry.
    gif.SetComment(std::string(300, 'q').c_str());
    EXPECT_EQ(std::strlen(gif.Comment()), 255u);
    const Bytes out = EncodeImage(gif);
    ASSERT_GT(out.size(), 260u);
    // Counted back from the end: trailer, terminator, 255 characters of text and the three bytes
    // that open the comment block.
    const std::size_t c = out.size() - 1 - 1 - 255 - 3;
    EXPECT_EQ(out[c], 0x21);
    EXPECT_EQ(out[c + 1], 0xFE);
    EXPECT_EQ(out[c + 2], 255);
    EXPECT_EQ(out[out.size() - 2], 0);
    PlaxonGif back;
    EXPECT_EQ(std::string(out.end() - 257, out.end() - 2), std::string(255, 'q'));
    EXPECT_TRUE(DecodeBytes(out, back));
}

TEST(GifCodecWriter, RefusesDeepImagesAndReportsWriteErrors) {
    PlaxonGif deep;
    ASSERT_TRUE(deep.Create(4, 4, 24, 0));
    PlaxonStream memory(PlaxonStream::kMemory);
    // GIF pixels are palette indices of at most 8 bits, so 24 bits are refused. Only the return
    // value tells, as the error text stays empty.
    EXPECT_FALSE(deep.Encode(memory));
    EXPECT_STREQ(deep.LastError(), "");

    // A file opened for reading refuses every write.
    const std::string path = TempPath("ro.gif");
    { std::ofstream(path) << "x"; }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    PlaxonGif gif;
    MakeRandomImage(gif, 8, 8, 8, 1);
    PlaxonStream stream(PlaxonStream::kFile);
    stream.AttachFile(file);
    EXPECT_FALSE(gif.Encode(stream));
    EXPECT_STREQ(gif.LastError(), "Write Error in GIF file");
    // The test opened the file, so it also closes it; it does so only after the last use of the
    // stream.
    std::fclose(file);
    std::filesystem::remove(path);
}

// ---- round trips --------------------------------------------------------------------------------------

struct RoundTripCase {
    // Several widths end a row in the middle of a byte: 13 pixels at 1 bit, or 9 pixels at 4 bits,
    // which make 36 bits.
    int width, height, bpp;
    unsigned seed;
};
// The last two are noise large enough to fill the code table many times over.
const RoundTripCase kRoundTrips[] = {{1, 1, 1, 1},     {13, 7, 1, 2},     {9, 5, 4, 3},   {31, 17, 4, 4},
                                     {1, 40, 8, 5},    {61, 43, 8, 6},    {256, 3, 8, 7}, {300, 200, 4, 8},
                                     {700, 500, 8, 9}, {1025, 611, 1, 10}};

TEST(GifCodecRoundTrip, OwnDecoderGivesBackTheIndices) {
    for (const auto& c : kRoundTrips) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.bpp));
        PlaxonGif gif;
        MakeRandomImage(gif, c.width, c.height, c.bpp, c.seed);
        PlaxonGif back;
        ASSERT_TRUE(DecodeBytes(EncodeImage(gif), back)) << back.LastError();
        // These are fatal, as is the pixel check below, so that one wrong decode stops at its
        // first difference and does not report up to 350000 pixels.
        ASSERT_EQ(back.Bpp(), c.bpp);
        ASSERT_EQ(back.Width(), c.width);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(back.GetPixelIndex(x, y), gif.GetPixelIndex(x, y)) << x << "," << y;
        // Equal indices say nothing about the colour table; this compares the palette entries the
        // picture uses.
        EXPECT_EQ(ToRgb(back), ToRgb(gif));
    }
}

TEST(GifCodecRoundTrip, ImageMagickAndPillowDecodeOurFiles) {
    const bool magick = HaveTool("convert -version >/dev/null 2>&1");
    const bool pillow = HaveTool("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1");
    // One tool is enough to run the test; it is skipped only when both are absent.
    if (!magick && !pillow) GTEST_SKIP() << "neither ImageMagick nor Pillow installed";
    for (const auto& c : kRoundTrips) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.bpp));
        PlaxonGif gif;
        MakeRandomImage(gif, c.width, c.height, c.bpp, c.seed);
        const Bytes out = EncodeImage(gif);
        const std::string path = TempPath("rt.gif");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before another program opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        const Bytes expect = ToRgb(gif);
        if (magick) {
            // Writes raw 8-bit red, green, blue to standard output, top row first, which is the
            // layout ToRgb produces.
            EXPECT_EQ(RunCapture("convert '" + path + "' -depth 8 rgb:-"), expect) << "ImageMagick";
        }
        if (pillow) {
            EXPECT_EQ(
                RunCapture("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                           "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" '" +
                           path + "'"),
                expect)
                << "Pillow";
        }
        // Reached after a mismatch too, since the comparisons above are not fatal; the next case
        // uses the same name again.
        std::filesystem::remove(path);
    }
}

// ---- reader placement and frames -----------------------------------------------------------------

// The file row that each image row (from the top) receives when interlaced.
std::vector<int> InterlaceOrder(int height) {
    std::vector<int> order;
    // Entry k of the result is the image row, from the top, where line k of the data belongs.
    // Height 10 gives 0 8, then 4, then 2 6, then 1 3 5 7 9. A pass whose first row lies past the
    // height adds nothing, so height 3 gives 0 2 1.
    const int first[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
        for (int y = first[p]; y < height; y += step[p]) order.push_back(y);
    return order;
}

TEST(GifCodecReader, InterlacedLinesGoToTheirPasses) {
    // Small heights leave some passes empty; 9 and 17 start a new group of eight rows with a
    // single row.
    for (int height = 1; height <= 17; ++height) {
        SCOPED_TRACE(height);
        PlaxonGif gif;
        ASSERT_TRUE(gif.Create(3, height, 8, kFormatGif));
        for (int i = 0; i < 256; ++i) gif.SetPaletteColor(i, i, i, i);
        // Each line is filled with its own number, counted from the top, so a decoded pixel tells
        // which line of the data it came from.
        for (int line = 0; line < height; ++line)
            for (int x = 0; x < 3; ++x) gif.SetPixelIndex(x, height - 1 - line, line);
        Bytes out = EncodeImage(gif);
        out[13 + 768 + 8 + 9] |= 0x40;  // set the interlace flag of the descriptor
        PlaxonGif back;
        ASSERT_TRUE(DecodeBytes(out, back));
        const std::vector<int> order = InterlaceOrder(height);
        for (int fileLine = 0; fileLine < height; ++fileLine)
            EXPECT_EQ(back.GetPixelIndex(1, height - 1 - order[fileLine]), fileLine);
        if (height == 3) {
            EXPECT_EQ(order, (std::vector<int>{0, 2, 1}));
        }
    }
}

TEST(GifCodecReader, LinesPastTheImageAreDropped) {
    for (const bool interlaced : {false, true}) {
        PlaxonGif gif;
        MakeRandomImage(gif, 5, 12, 8, 11);
        Bytes out = EncodeImage(gif);
        const std::size_t desc = 13 + 768 + 8;
        // Only the low byte needs changing, as the high byte of 12 is already zero.
        out[desc + 7] = 4;  // height 12 -> 4: the data hold 8 lines more
        if (interlaced) out[desc + 9] |= 0x40;
        // The low byte of the screen height in the file header, kept in step with the frame.
        out[8] = 4;
        PlaxonGif back;
        ASSERT_TRUE(DecodeBytes(out, back));
        ASSERT_EQ(back.Height(), 4);
        // The passes follow the patched height, not the 12 lines in the data: with 4 rows the
        // first four lines go to rows 0, 2, 1, 3 and the others are dropped.
        const std::vector<int> order = interlaced ? InterlaceOrder(4) : std::vector<int>{0, 1, 2, 3};
        for (int line = 0; line < 4; ++line)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(back.GetPixelIndex(x, 3 - order[line]), gif.GetPixelIndex(x, 11 - line))
                    << interlaced << " line " << line;
    }
}

// 16 x 16 pixels followed by some 64 KB of codes whose strings grow to thousands of bytes: decoding
// stops at the last row, steps over the rest and still finds the second frame.
TEST(GifCodecReader, DecodingStopsAtTheLastRow) {
    const Bytes file = ReadFile(Fixture("long_data.gif"));
    ASSERT_GT(file.size(), 60000u);
    std::ifstream expected(Fixture("long_data.txt"));
    PlaxonGif gif;
    ASSERT_TRUE(DecodeBytes(file, gif));
    ASSERT_EQ(gif.Width(), 16);
    ASSERT_EQ(gif.Height(), 16);
    // The count includes the second frame although decoding of the first ended early.
    EXPECT_EQ(gif.Info.nFrameCount, 2);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // If the list of expected values runs out, index stays -1 and the pixel is reported as
            // different.
            int index = -1;
            expected >> index;
            EXPECT_EQ(gif.GetPixelIndex(x, 15 - y), index) << x << "," << y;
        }
    // One code a pixel and the clear code: nothing of the tail was decoded.
    EXPECT_LE(gif.CodesDecoded(), 16 * 16 + 1);

    PlaxonGif second;
    ASSERT_TRUE(DecodeBytes(file, second, 1));
    EXPECT_EQ(second.Width(), 4);
    EXPECT_EQ(second.Height(), 2);
    // Row 1 of a picture two rows high is the top one, so this is the last pixel of the first
    // line.
    EXPECT_EQ(second.GetPixelIndex(3, 1), 3);
}

// Two frames of our own writer spliced into one file: header and table of the first, both frames.
Bytes SpliceFrames(const Bytes& a, const Bytes& b, std::size_t tableBytes) {
    const std::size_t start = 13 + tableBytes;
    // Leaves out the trailer of a, since a reader would stop there. The trailer of b closes the
    // result. b loses its header and table, so both images need the same palette and a table of
    // tableBytes bytes.
    Bytes out(a.begin(), a.end() - 1);
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(start), b.end());
    return out;
}

TEST(GifCodecReader, LaterFramesDoNotLeakIntoTheFrameRead) {
    PlaxonGif first, second;
    MakeRandomImage(first, 6, 4, 8, 21);
    MakeRandomImage(second, 3, 7, 8, 21);  // same seed: same palette
    first.Info.nFrameDelay = 0;
    second.Info.nBkgndIndex = 9;
    second.Info.nFrameDelay = 55;
    const Bytes file = SpliceFrames(EncodeImage(first), EncodeImage(second), 768);

    PlaxonGif f0;
    ASSERT_TRUE(DecodeBytes(file, f0, 0));
    EXPECT_EQ(f0.Info.nFrameCount, 2);
    // The second frame's control block holds index 9 and delay 55; counting that frame must not
    // carry them over to this one.
    EXPECT_EQ(f0.Info.nBkgndIndex, -1);
    EXPECT_EQ(f0.Info.nFrameDelay, 0u);
    EXPECT_EQ(f0.Width(), 6);
    EXPECT_EQ(ToRgb(f0), ToRgb(first));

    PlaxonGif f1;
    ASSERT_TRUE(DecodeBytes(file, f1, 1));
    EXPECT_EQ(f1.Info.nBkgndIndex, 9);
    EXPECT_EQ(f1.Info.nFrameDelay, 55u);
    // Seven rows, though the header kept from the first image gives a screen height of 4: the size
    // comes from the frame's own descriptor.
    EXPECT_EQ(f1.Height(), 7);
    EXPECT_EQ(ToRgb(f1), ToRgb(second));
}

TEST(GifCodecReader, FileStreamAcrossBufferRefills) {
    // Frames far larger than the 16 KB input buffer, read through a C file.
    PlaxonGif first, second;
    MakeRandomImage(first, 300, 200, 8, 61);
    MakeRandomImage(second, 250, 190, 8, 61);
    second.Info.nBkgndIndex = 4;
    // The spliced file carries the table of `first`. For a frame with a transparent index the
    // reader sets entry 255 to white if the table has no white, so `second` needs white there to
    // compare equal.
    second.SetPaletteColor(255, 255, 255, 255);  // a white entry: the palette is taken as it is
    const Bytes file = SpliceFrames(EncodeImage(first), EncodeImage(second), 768);
    const std::string path = TempPath("two.gif");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    for (int frame = 0; frame < 2; ++frame) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        PlaxonStream stream(PlaxonStream::kFile);
        stream.AttachFile(f);
        PlaxonGif back;
        back.Info.nFrame = frame;
        ASSERT_TRUE(back.Decode(stream)) << back.LastError();
        EXPECT_EQ(back.Info.nFrameCount, 2);
        EXPECT_EQ(ToRgb(back), ToRgb(frame == 0 ? first : second));
        EXPECT_EQ(back.Info.nBkgndIndex, frame == 0 ? -1 : 4);
        // The stream is left just after the frame's data: the next frame's control block, or the trailer.
        const std::int64_t next = frame == 0 ? static_cast<std::int64_t>(EncodeImage(first).size()) - 1
                                             : static_cast<std::int64_t>(file.size()) - 1;
        // Decode reports two frames even when asked for frame 0, so the position must not be left
        // where the counting ended. For frame 0 it is the encoded size less the trailer byte that
        // the splice removed.
        EXPECT_EQ(stream.Tell(), next);
        std::fclose(f);
    }
    std::filesystem::remove(path);
}

TEST(GifCodecReader, MalformedExtensionsArePassedOver) {
    PlaxonGif gif;
    MakeRandomImage(gif, 7, 5, 8, 71);
    gif.Info.nBkgndIndex = 3;
    const Bytes good = EncodeImage(gif);
    const std::size_t gce = 13 + 768;
    // A control block of the wrong size is not taken (no transparency), the frame is still read.
    Bytes odd(good.begin(), good.begin() + gce);
    // Sets the transparency flag and names index 3, but gives its length as 5 where a control
    // block has 4. Taking it anyway would make nBkgndIndex 3.
    const Bytes gce5 = {0x21, 0xF9, 5, 1, 0, 0, 3, 0, 0};
    // The looping extension: an 11-byte identifier, then a 3-byte block with the value 1 and the
    // loop count, low byte first, here 5.
    const Bytes app = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 5, 0, 0};
    const Bytes unknown = {0x21, 0x01, 2, 0x2C, 0x21, 0};  // block bytes inside data must not be parsed
    odd.insert(odd.end(), gce5.begin(), gce5.end());
    odd.insert(odd.end(), app.begin(), app.end());
    odd.insert(odd.end(), unknown.begin(), unknown.end());
    // Skips the 8 bytes of the good control block, so the image descriptor follows straight after
    // the odd extensions.
    odd.insert(odd.end(), good.begin() + gce + 8, good.end());
    PlaxonGif back;
    ASSERT_TRUE(DecodeBytes(odd, back)) << back.LastError();
    // 0x2C, the byte that opens an image, also stands inside the unknown extension; counting it
    // there would give 2.
    EXPECT_EQ(back.Info.nFrameCount, 1);
    EXPECT_EQ(back.Info.nBkgndIndex, -1);
    EXPECT_EQ(back.LoopCount(), 5);
    EXPECT_EQ(ToRgb(back), ToRgb(gif));
}

TEST(GifCodecReader, ThroughTheFormatDispatch) {
    PlaxonGif first, second;
    MakeRandomImage(first, 9, 4, 4, 81);
    MakeRandomImage(second, 5, 6, 4, 81);
    Bytes file = SpliceFrames(EncodeImage(first), EncodeImage(second), 48);
    Plaxon picture;
    // The frame is chosen on a plain Plaxon, so the dispatch has to hand the number to the GIF
    // reader and bring the frame count back.
    picture.Info.nFrame = 1;
    PlaxonStream in(PlaxonStream::kMemory);
    in.AttachMemory(file.data(), static_cast<std::int32_t>(file.size()));
    ASSERT_TRUE(picture.Decode(in, kFormatGif)) << picture.LastError();
    EXPECT_EQ(picture.Info.nFrameCount, 2);
    EXPECT_EQ(ToRgb(picture), ToRgb(second));
    // Decode leaves the stream after the frame it read, so it must be rewound before the format
    // can be detected from the first bytes.
    in.Seek(0, 0);
    Plaxon detected;
    ASSERT_TRUE(detected.Decode(in, kFormatDetect));
    EXPECT_EQ(ToRgb(detected), ToRgb(first));

    PlaxonStream out(PlaxonStream::kMemory);
    ASSERT_TRUE(picture.Encode(out, kFormatGif));
    out.Seek(0, 0);
    Plaxon back;
    ASSERT_TRUE(back.Decode(out, kFormatGif));
    EXPECT_EQ(ToRgb(back), ToRgb(second));
}

// ---- hostile input ---------------------------------------------------------------------------------

TEST(GifCodecHostile, BadFilesGiveErrors) {
    PlaxonGif gif;
    MakeRandomImage(gif, 40, 30, 8, 31);
    const Bytes good = EncodeImage(gif);
    const std::size_t desc = 13 + 768 + 8;
    // The code size byte comes right after the ten bytes of the descriptor.
    const std::size_t codeSize = desc + 10;

    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* text;  // nullptr: any text or none
    };
    // Each entry damages one thing in a fresh copy. The table covers bytes 13 to 780, so a cut at
    // 300 falls inside it. Cutting at desc leaves header, table and control block whole but no
    // frame, which is refused without a message, just like a file that is not a GIF.
    const std::vector<Case> cases = {
        {"not GIF8", [](Bytes& b) { b[3] = '7'; }, ""},
        {"code size 1", [&](Bytes& b) { b[codeSize] = 1; }, "Bad LZW code size in GIF file"},
        {"code size 10", [&](Bytes& b) { b[codeSize] = 10; }, "Bad LZW code size in GIF file"},
        {"code size 255", [&](Bytes& b) { b[codeSize] = 255; }, "Bad LZW code size in GIF file"},
        {"zero width", [&](Bytes& b) { b[desc + 5] = b[desc + 6] = 0; },
         "GIF frame has zero width or height"},
        {"zero height", [&](Bytes& b) { b[desc + 7] = b[desc + 8] = 0; },
         "GIF frame has zero width or height"},
        {"cut in data", [&](Bytes& b) { b.resize(codeSize + 40); }, "Corrupted or truncated GIF file"},
        {"cut in table", [](Bytes& b) { b.resize(300); }, "Corrupted or truncated GIF file"},
        {"cut in descriptor", [&](Bytes& b) { b.resize(desc + 4); }, "Corrupted or truncated GIF file"},
        {"no image", [&](Bytes& b) { b.resize(desc); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        c.damage(bad);
        PlaxonGif back;
        EXPECT_FALSE(DecodeBytes(bad, back));
        if (c.text) {
            EXPECT_STREQ(back.LastError(), c.text);
        }
    }
}

TEST(GifCodecHostile, EveryTruncationIsRefusedUntilTheDataAreComplete) {
    PlaxonGif gif;
    MakeRandomImage(gif, 23, 19, 4, 41);
    gif.SetComment("tail");
    const Bytes good = EncodeImage(gif);
    // The comment block takes 3 + 4 + 1 = 8 bytes and the trailer one. What remains ends with the
    // terminator of the image data.
    const std::size_t dataEnd = good.size() - 1 - 8;  // before the comment and the trailer
    for (std::size_t n = 0; n < good.size(); ++n) {
        PlaxonGif back;
        const bool ok = DecodeBytes(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), back);
        // From dataEnd on, the picture is complete and only the comment or trailer is cut. Either
        // result is accepted there, but a success must give the whole picture.
        if (n < dataEnd) {
            EXPECT_FALSE(ok) << n;
        }
        if (ok) {
            EXPECT_EQ(ToRgb(back), ToRgb(gif)) << n;
        }
    }
}

TEST(GifCodecHostile, CorruptCodesAndHugeSizesStayInBounds) {
    PlaxonGif gif;
    MakeRandomImage(gif, 64, 64, 8, 51);
    const Bytes good = EncodeImage(gif);
    // A fixed seed makes the same damage in each run, so a failing round can be repeated.
    std::mt19937 rng(77);
    for (int round = 0; round < 300; ++round) {
        Bytes bad = good;
        const int flips = 1 + static_cast<int>(rng() % 8);
        // The 19 bytes stepped over after the table are the control block, descriptor and code
        // size. The flips thus hit block lengths, codes, the terminator or the trailer, never the
        // dimensions.
        for (int i = 0; i < flips; ++i)
            bad[13 + 768 + 19 + rng() % (bad.size() - 13 - 768 - 19)] ^= 1u << (rng() % 8);
        PlaxonGif back;
        DecodeBytes(bad, back);  // any result, but no sanitizer report and no hang
    }
    // A 65535 x 65535 frame cannot come from a few bytes of data: refused before anything is allocated.
    Bytes huge = good;
    const std::size_t desc = 13 + 768 + 8;
    huge[desc + 5] = huge[desc + 6] = huge[desc + 7] = huge[desc + 8] = 0xFF;
    PlaxonGif back;
    EXPECT_FALSE(DecodeBytes(huge, back));
    EXPECT_STREQ(back.LastError(), "Corrupted or truncated GIF file");
    EXPECT_FALSE(back.HasImage());
    // A blank 3000 x 3000 picture compresses well and is still read.
    PlaxonGif blank;
    ASSERT_TRUE(blank.Create(3000, 3000, 8, kFormatGif));
    // At 8 bits a pixel is one byte, so filling the buffer gives each pixel index 7.
    std::memset(blank.pImageBits, 7, blank.DibHeader.biSizeImage);
    const Bytes small = EncodeImage(blank);
    // Nine million pixels in under 40000 bytes is more than 225 pixels a byte, so the size check
    // that refuses the huge frame must still allow this ratio.
    EXPECT_LT(small.size(), 40000u);
    PlaxonGif blankBack;
    ASSERT_TRUE(DecodeBytes(small, blankBack)) << blankBack.LastError();
    // The right end of the bottom row is the last pixel in the data, so a correct value shows that
    // decoding reached the end.
    EXPECT_EQ(blankBack.GetPixelIndex(2999, 0), 7);
}

}  // namespace
