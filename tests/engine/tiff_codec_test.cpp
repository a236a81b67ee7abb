/*
 * Runs PlaxonTif's reading and writing of TIFF files against outside witnesses: ImageMagick's
 * decoding, the text printed by tiffinfo, and files made directly with libtiff. Most reading tests
 * take a fixture through DecodeFixture, or bytes through DecodeBytes, then compare size, depth,
 * palette or pixels. Writing tests pass an image through EncodeBytes, put the result in a
 * TempFolder and let the other programs read it back. The remaining tests cover refusals, failing
 * output files, damaged input and pages that declare more pixels than their data can hold, and
 * there the text in LastError matters as much as the return value. A page is chosen by setting
 * Info.nFrame before decoding.
 */
#include "engine/tiff_codec.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>

#include "tests/engine/codec_reference.h"

using namespace codec_test;

namespace {

std::string TiffPath(const std::string& name) {
    return Fixture("tiff", name);
}

// An unreadable or empty fixture also gives false, without the decoder being called. Tests that
// expect a refusal therefore check LastError too, since false alone doesn't show that the decoder
// looked at the file.
bool DecodeFixture(PlaxonTif& tif, const std::string& name) {
    std::vector<std::uint8_t> bytes = ReadBytes(TiffPath(name));
    return !bytes.empty() && DecodeBytes(tif, bytes);
}

// Writes a small palette TIFF with libtiff itself: colour map values as given, pixels 0..n-1 in a row.
void WritePaletteTiff(const std::string& path, int bits, const std::vector<std::uint16_t>& map) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    // ASSERT_TRUE returns from this helper alone, which is why the helper must return void. The
    // calling test is marked as failed but carries on after the call.
    ASSERT_TRUE(t);
    const int n = 1 << bits;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    // libtiff reads 1 << bits entries from each of the three pointers, so the vectors need that
    // full length: 4 entries for two bits, 65536 for sixteen.
    std::vector<std::uint16_t> r(n), g(n), b(n);
    // A short map is repeated to fill the table, so with four values entry 5 equals entry 1. The
    // map must not be empty because its size is the divisor. All three channels get the same
    // value, which lets a test check red alone.
    for (int i = 0; i < n; ++i) r[i] = g[i] = b[i] = map[static_cast<std::size_t>(i) % map.size()];
    TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    // Eight bytes hold the widest case, four pixels of sixteen bits. As initialised, the row suits
    // eight bits per pixel; two and sixteen bits replace its content below.
    std::uint8_t row[8] = {0, 1, 2, 3, 0, 0, 0, 0};
    if (bits == 2) row[0] = 0x1B;  // 0, 1, 2, 3 packed two bits each
    if (bits == 16) {
        const std::uint16_t wide[4] = {0, 1, 2, 3};
        // Copied in the machine's own byte order, which is what libtiff expects of scanlines
        // handed to it; it does any swapping for the file itself.
        std::memcpy(row, wide, 8);
    }
    TIFFWriteScanline(t, row, 0, 0);
    TIFFClose(t);
}

}  // namespace

// Colour with alpha opens as the picture's own colours, as BMP and PSD give them: unassociated alpha
// as stored (libtiff's RGBA interface alone would multiply it in), associated alpha divided out.
TEST(TiffAlpha, ExtraAlphaGivesThePicturesOwnColours) {
    const std::vector<std::uint8_t> want = ReadBytes(TiffPath("rgba.rgba"));
    // The reference is a bare dump with no header: 6 x 4 pixels of 4 bytes, 96 in all. Checking
    // the size first keeps the pointer arithmetic below inside the buffer.
    ASSERT_EQ(want.size(), 6u * 4u * 4u);
    for (const char* name : {"rgba_unassoc.tif", "rgba_assoc.tif"}) {
        SCOPED_TRACE(name);
        const bool associated = std::strcmp(name, "rgba_assoc.tif") == 0;
        PlaxonTif tif;
        ASSERT_TRUE(DecodeFixture(tif, name)) << tif.LastError();
        // Alpha doesn't survive into the opened picture: four samples per pixel come out as 24
        // bits.
        ASSERT_EQ(tif.Bpp(), 24);
        ASSERT_EQ(tif.Width(), 6);
        ASSERT_EQ(tif.Height(), 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const std::uint8_t* w = want.data() + 4 * (y * 6 + x);
                const int a = w[3];
                // The reference runs from the top row down, while pImageBits starts at the bottom
                // row and holds blue, green, red. For x = 2, y = 1 the reference offset is 4 * (6
                // + 2) = 32, and the decoded pixel lies in stored row 2 at byte 6.
                const std::uint8_t* got = tif.pImageBits + (3 - y) * tif.Info.nRowBytes + 3 * x;
                const int rgb[3] = {got[2], got[1], got[0]};
                for (int c = 0; c < 3; ++c) {
                    if (!associated) {
                        EXPECT_EQ(rgb[c], w[c]) << x << "," << y << " alpha " << a;
                    } else if (a == 0) {
                        EXPECT_EQ(rgb[c], 0) << x << "," << y;  // nothing of the colour was stored
                    } else if (a >= 77) {
                        // Storing c x a / 255 in whole numbers loses up to half a step of 255 / a.
                        EXPECT_NEAR(rgb[c], w[c], 255.0 / (2 * a) + 1) << x << "," << y << " alpha " << a;
                    }
                }
            }
    }
}

struct TiffReadCase {
    const char* file;
    // Depth of the opened picture, which can differ from the file's: two-bit grey opens as 8 and
    // sixteen-bit samples are reduced to eight.
    int bpp;
    int tolerance;  // against ImageMagick's decoding, turned upright by the orientation tag
};

class TiffReadTest : public testing::TestWithParam<TiffReadCase> {};

// Runs once for each entry of both lists below. A new fixture needs only a new entry with its
// expected depth and tolerance.
TEST_P(TiffReadTest, DecodesLikeImageMagick) {
    const TiffReadCase& c = GetParam();
    PlaxonTif tif;
    ASSERT_TRUE(DecodeFixture(tif, c.file)) << tif.LastError();
    EXPECT_EQ(tif.Bpp(), c.bpp);
    EXPECT_EQ(tif.Info.nFrameCount, 1);
    const int diff = MaxDifference(tif, ImageMagickDecode(TiffPath(c.file)));
    // A negative result stands for pictures of different size. It needs its own check because it
    // would slip through the upper bound that follows.
    EXPECT_GE(diff, 0) << "size differs: " << tif.Width() << "x" << tif.Height();
    EXPECT_LE(diff, c.tolerance);
}

// Lossless files must match exactly. Only the JPEG file, where two decoders may round differently,
// and the two sixteen-bit files, where samples shrink to eight bits, are allowed a difference.
INSTANTIATE_TEST_SUITE_P(
    Codecs, TiffReadTest,
    testing::Values(TiffReadCase{"rgb_none.tif", 24, 0}, TiffReadCase{"rgb_lzw.tif", 24, 0},
                    TiffReadCase{"rgb_packbits.tif", 24, 0}, TiffReadCase{"rgb_deflate.tif", 24, 0},
                    TiffReadCase{"rgb_jpeg.tif", 24, 3}, TiffReadCase{"rgb_tiled.tif", 24, 0},
                    TiffReadCase{"rgb16.tif", 24, 1}, TiffReadCase{"bilevel_g3.tif", 1, 0},
                    TiffReadCase{"bilevel_g4.tif", 1, 0}, TiffReadCase{"bilevel_minblack.tif", 1, 0},
                    TiffReadCase{"grey2.tif", 8, 0}, TiffReadCase{"grey4.tif", 4, 0},
                    TiffReadCase{"grey8.tif", 8, 0}, TiffReadCase{"grey8_tiled.tif", 8, 0},
                    TiffReadCase{"grey16.tif", 8, 1}, TiffReadCase{"grey_alpha.tif", 8, 0},
                    TiffReadCase{"palette4.tif", 4, 0}, TiffReadCase{"palette8.tif", 8, 0}));

// All eight values of the orientation tag, once in grey and once in colour. The four names that
// begin with Left or Right also exchange rows and columns, so width and height swap as well as the
// pixels moving.
INSTANTIATE_TEST_SUITE_P(
    Orientations, TiffReadTest,
    testing::Values(
        TiffReadCase{"orient_grey_TopLeft.tif", 8, 0}, TiffReadCase{"orient_grey_TopRight.tif", 8, 0},
        TiffReadCase{"orient_grey_BottomRight.tif", 8, 0}, TiffReadCase{"orient_grey_BottomLeft.tif", 8, 0},
        TiffReadCase{"orient_grey_LeftTop.tif", 8, 0}, TiffReadCase{"orient_grey_RightTop.tif", 8, 0},
        TiffReadCase{"orient_grey_RightBottom.tif", 8, 0}, TiffReadCase{"orient_grey_LeftBottom.tif", 8, 0},
        TiffReadCase{"orient_rgb_TopLeft.tif", 24, 0}, TiffReadCase{"orient_rgb_TopRight.tif", 24, 0},
        TiffReadCase{"orient_rgb_BottomRight.tif", 24, 0}, TiffReadCase{"orient_rgb_BottomLeft.tif", 24, 0},
        TiffReadCase{"orient_rgb_LeftTop.tif", 24, 0}, TiffReadCase{"orient_rgb_RightTop.tif", 24, 0},
        TiffReadCase{"orient_rgb_RightBottom.tif", 24, 0}, TiffReadCase{"orient_rgb_LeftBottom.tif", 24, 0}));

TEST(TiffCodec, PagesAreSelectedAndCounted) {
    PlaxonTif second;
    // Frames count from zero, so 1 selects the second page. It has to be set before decoding; the
    // ImageMagick call below uses the same index.
    second.Info.nFrame = 1;
    ASSERT_TRUE(DecodeFixture(second, "multipage.tif")) << second.LastError();
    // The count covers the whole file and not just the page that was opened.
    EXPECT_EQ(second.Info.nFrameCount, 3);
    EXPECT_EQ(second.Width(), 20);
    EXPECT_EQ(second.Height(), 11);
    EXPECT_EQ(MaxDifference(second, ImageMagickDecode(TiffPath("multipage.tif"), 1)), 0);

    // With three pages the valid indices are 0 to 2, so these are the first index past the end and
    // one below the start.
    for (int page : {3, -1}) {
        PlaxonTif missing;
        missing.Info.nFrame = page;
        EXPECT_FALSE(DecodeFixture(missing, "multipage.tif"));
        EXPECT_STREQ(missing.LastError(), "Error: page not present in TIFF file");
        // The page count is filled in even when the requested page is missing, so a caller can
        // learn the valid range from a failed attempt.
        EXPECT_EQ(missing.Info.nFrameCount, 3);
    }
}

TEST(TiffCodec, BilevelPaletteFollowsPhotometricAndIsWrittenBack) {
    struct Case {
        const char* file;
        // Palette entry 0. White goes with a file where zero means white, black with one where
        // zero means black.
        QuadColor first;
        const char* written;
    };
    for (const Case c : {Case{"bilevel_g4.tif", MakeQuad(255, 255, 255), "min-is-white"},
                         Case{"bilevel_minblack.tif", MakeQuad(0, 0, 0), "min-is-black"}}) {
        PlaxonTif tif;
        ASSERT_TRUE(DecodeFixture(tif, c.file));
        EXPECT_EQ(tif.GetPaletteColor(0), c.first) << c.file;
        // The exclusive or flips the three colour bytes and leaves the top byte alone: white
        // 0x00FFFFFF becomes 0 and black becomes white, so entry 1 must be the exact opposite of
        // entry 0.
        EXPECT_EQ(tif.GetPaletteColor(1), c.first ^ 0x00FFFFFFu) << c.file;
        TempFolder tmp;
        WriteBytes(tmp.File("out.tif"), EncodeBytes(tif));
        // The redirection adds tiffinfo's error output to the text, so a complaint about the file
        // shows up in the failure message.
        const std::string info = RunCommand("tiffinfo " + tmp.File("out.tif") + " 2>&1");
        EXPECT_NE(info.find(c.written), std::string::npos) << info;
        // Holds for the Group 4 fixture as well: the writer picks its own compression and doesn't
        // carry over the one that was read.
        EXPECT_NE(info.find("CCITT Group 3"), std::string::npos) << info;
        EXPECT_EQ(MaxDifference(tif, ImageMagickDecode(tmp.File("out.tif"))), 0);
    }
}

TEST(TiffCodec, ColourMapBelow256IsUsedAsBytesOtherwiseScaled) {
    TempFolder tmp;
    struct Case {
        std::vector<std::uint16_t> map;
        int expect[4];
    };
    // The first map peaks at 255 and is taken as it stands. The second goes above that, so every
    // entry becomes v * 255 / 65535 cut to a whole number: 256 gives 0.996 and thus 0, 32768 gives
    // 127.5 and thus 127. Merely dropping the low byte would give 1 and 128, so these values tell
    // the two methods apart.
    for (const Case& c :
         {Case{{0, 10, 200, 255}, {0, 10, 200, 255}}, Case{{0, 256, 32768, 65535}, {0, 0, 127, 255}}}) {
        WritePaletteTiff(tmp.File("map.tif"), 2, c.map);
        PlaxonTif tif;
        std::vector<std::uint8_t> bytes = ReadBytes(tmp.File("map.tif"));
        ASSERT_TRUE(DecodeBytes(tif, bytes)) << tif.LastError();
        // Pixel x holds index x, so its colour is entry x of the map. The picture has a single
        // row, so the bottom-up order plays no part.
        for (int x = 0; x < 4; ++x) EXPECT_EQ(QuadRed(tif.GetPixelColor(x, 0)), c.expect[x]) << x;
    }
}

TEST(TiffCodec, SixteenBitPaletteIsRefused) {
    TempFolder tmp;
    // The file itself is well formed, with a full table of 65536 entries, so the refusal comes
    // from the pixel layout and not from damage.
    WritePaletteTiff(tmp.File("wide.tif"), 16, {0, 100, 200, 300});
    PlaxonTif tif;
    std::vector<std::uint8_t> bytes = ReadBytes(tmp.File("wide.tif"));
    EXPECT_FALSE(DecodeBytes(tif, bytes));
    EXPECT_STREQ(tif.LastError(), "Unsupported TIFF pixel layout");
}

TEST(TiffCodec, ResolutionHonoursCentimetresAndAMissingOneKeepsTheDefault) {
    PlaxonTif cm;
    ASSERT_TRUE(DecodeFixture(cm, "res_cm.tif"));
    // A resolution stored per centimetre has to be multiplied by 2.54 to become dots per inch; 300
    // dpi is about 118.1 per centimetre.
    EXPECT_EQ(cm.Info.nXDpi, 300);
    EXPECT_EQ(cm.Info.nYDpi, 300);

    PlaxonTif none;
    ASSERT_TRUE(DecodeFixture(none, "res_none.tif"));
    EXPECT_EQ(none.Info.nXDpi, 72);
    TempFolder tmp;
    WriteBytes(tmp.File("out.tif"), EncodeBytes(none));
    const std::string info = RunCommand("tiffinfo " + tmp.File("out.tif") + " 2>&1");
    // The default is written out as a real resolution, so a file that came in without one leaves
    // with 72.
    EXPECT_NE(info.find("Resolution: 72, 72 pixels/inch"), std::string::npos) << info;
}

TEST(TiffCodec, RefusesOldJpegAndPixarLog) {
    for (const char* file : {"oldjpeg.tif", "pixarlog.tif"}) {
        PlaxonTif tif;
        EXPECT_FALSE(DecodeFixture(tif, file));
        // Checking the text proves that the compression was the reason, as a missing fixture would
        // also give false.
        EXPECT_STREQ(tif.LastError(), "Unsupported TIFF compression") << file;
    }
}

// What the writer produces for each depth, as tiffinfo and ImageMagick see it.
struct TiffWriteCase {
    const char* source;  // fixture decoded first
    // Pieces of tiffinfo's output, all of which must occur somewhere in it.
    const char* tags[3];
    // Largest difference allowed between the image in memory and what ImageMagick reads from the
    // written file.
    int tolerance;
};

class TiffWriteTest : public testing::TestWithParam<TiffWriteCase> {};

TEST_P(TiffWriteTest, OtherProgramsReadWhatWeWrite) {
    const TiffWriteCase& c = GetParam();
    PlaxonTif tif;
    ASSERT_TRUE(DecodeFixture(tif, c.source)) << tif.LastError();
    // The two values differ so that swapped axes would show, both in tiffinfo's text and when the
    // file is read back.
    tif.SetXDpi(150);
    tif.SetYDpi(200);
    bool ok = false;
    std::vector<std::uint8_t> bytes = EncodeBytes(tif, &ok);
    ASSERT_TRUE(ok) << tif.LastError();
    TempFolder tmp;
    WriteBytes(tmp.File("out.tif"), bytes);
    const std::string info = RunCommand("tiffinfo " + tmp.File("out.tif") + " 2>&1");
    for (const char* tag : c.tags) EXPECT_NE(info.find(tag), std::string::npos) << tag << "\n" << info;
    EXPECT_NE(info.find("Resolution: 150, 200 pixels/inch"), std::string::npos) << info;
    // tiffinfo still prints its report for a file that libtiff finds odd, so a warning has to be
    // looked for separately.
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    // The comparison is with the image that was encoded, not with the original fixture, so only
    // losses made by the writer count.
    const int diff = MaxDifference(tif, ImageMagickDecode(tmp.File("out.tif")));
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, c.tolerance);

    // The same bytes go back through the engine's own reader, which must agree with the outside
    // programs on depth and resolution.
    PlaxonTif back;
    ASSERT_TRUE(DecodeBytes(back, bytes)) << back.LastError();
    EXPECT_EQ(back.Bpp(), tif.Bpp());
    EXPECT_EQ(back.Info.nXDpi, 150);
    EXPECT_EQ(back.Info.nYDpi, 200);
}

// One entry for each kind of image. Only 24-bit colour goes through lossy JPEG and gets a
// tolerance; its strips of 8 rows fit JPEG's blocks of 8 x 8. The other depths must come back
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Depths, TiffWriteTest,
    testing::Values(
        TiffWriteCase{"rgb_lzw.tif", {"Compression Scheme: JPEG", "Rows/Strip: 8", "RGB color"}, 4},
        TiffWriteCase{"grey8.tif", {"PackBits", "min-is-black", "Rows/Strip: 1"}, 0},
        TiffWriteCase{"palette8.tif", {"PackBits", "palette color", "Bits/Sample: 8"}, 0},
        TiffWriteCase{"palette4.tif", {"Compression Scheme: None", "palette color", "Bits/Sample: 4"}, 0},
        TiffWriteCase{"bilevel_g3.tif", {"CCITT Group 3", "min-is-white", "Rows/Strip: 1"}, 0}));

TEST(TiffCodec, WritesOddWidthsAndThirtyTwoBitImages) {
    for (int bpp : {24, 32}) {
        PlaxonTif tif;
        ASSERT_TRUE(tif.Create(5, 9, bpp, 3));  // 15-byte rows: the red-blue swap must stay inside them
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 5; ++x) {
                // Rows are reached through nRowBytes and not as width times pixel size, since a
                // stored row may be longer than its pixels.
                std::uint8_t* p = tif.pImageBits + y * tif.Info.nRowBytes + x * (bpp / 8);
                // Blue 20, green rising by 25 a row up to 200, red 220. Unequal red and blue
                // expose a missing swap, and the green ramp exposes a picture written upside down.
                // In the 32-bit case the fourth byte is left as Create made it.
                p[0] = 20, p[1] = static_cast<std::uint8_t>(y * 25), p[2] = 220;
            }
        // The highest quality keeps the JPEG loss within the tolerance of 6 used below.
        tif.Info.nJpegQuality = 100;
        std::vector<std::uint8_t> bytes = EncodeBytes(tif);
        PlaxonTif back;
        ASSERT_TRUE(DecodeBytes(back, bytes)) << back.LastError();
        EXPECT_EQ(back.Bpp(), 24);
        EXPECT_LE(MaxDifference(back,
                                [&] {
                                    // The reference runs from the top down in red, green, blue
                                    // order, so its row 0 carries the green of stored row 8, which
                                    // is 200.
                                    Reference r{5, 9, {}};
                                    for (int y = 0; y < 9; ++y)
                                        for (int x = 0; x < 5; ++x)
                                            r.rgb.insert(r.rgb.end(), {220, std::uint8_t((8 - y) * 25), 20});
                                    return r;
                                }()),
                  6);
    }
}

TEST(TiffCodec, JpegQualityReachesTheWriter) {
    PlaxonTif tif;
    ASSERT_TRUE(DecodeFixture(tif, "rgb_lzw.tif"));
    tif.Info.nJpegQuality = 10;
    const std::size_t low = EncodeBytes(tif).size();
    tif.Info.nJpegQuality = 150;  // acts as 100
    const std::size_t high = EncodeBytes(tif).size();
    // A failed encoding could give an empty result, and zero would satisfy the comparison that
    // follows, so this check has to come with it.
    EXPECT_GT(low, 0u);
    EXPECT_LT(low * 2, high);
}

TEST(TiffCodec, MultiPageWritesNameSubfileTypeAndPageNumber) {
    TempFolder tmp;
    TIFF* handle = TIFFOpen(tmp.File("pages.tif").c_str(), "w");
    ASSERT_TRUE(handle);
    for (int page = 0; page < 2; ++page) {
        PlaxonTif tif;
        // The pages are 8 and 9 pixels wide, so the width alone tells which one was read back.
        ASSERT_TRUE(tif.Create(8 + page, 4, 8, 3));
        tif.MakeGreyPalette();
        tif.WritePage(handle, true, page, 2);
        // WritePage fills in one page of the open handle; this call ends that page, so that the
        // next round starts a new one.
        ASSERT_TRUE(TIFFWriteDirectory(handle));
    }
    // Must come before tiffinfo and ReadBytes open the path, because closing is what completes the
    // file.
    TIFFClose(handle);
    const std::string info = RunCommand("tiffinfo " + tmp.File("pages.tif") + " 2>&1");
    // The text covers both pages, so each of these searches is satisfied by a match on either one.
    EXPECT_NE(info.find("PageName: Page 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Page Number: 1-2"), std::string::npos) << info;
    EXPECT_NE(info.find("Subfile Type: multi-page document"), std::string::npos) << info;
    PlaxonTif back;
    back.Info.nFrame = 1;
    std::vector<std::uint8_t> bytes = ReadBytes(tmp.File("pages.tif"));
    ASSERT_TRUE(DecodeBytes(back, bytes));
    EXPECT_EQ(back.Info.nFrameCount, 2);
    EXPECT_EQ(back.Width(), 9);
}

TEST(TiffCodec, AFileStreamWithoutAFileIsRefused) {
    PlaxonTif tif;
    ASSERT_TRUE(tif.Create(4, 4, 24, 3));
    // The stream is of the file kind, but AttachFile isn't called, so there is no FILE behind it
    // when Encode starts.
    PlaxonStream none(PlaxonStream::kFile);
    EXPECT_FALSE(tif.Encode(none));
    EXPECT_STREQ(tif.LastError(), "invalid file pointer");
}

// A C file whose writes fail once `limit` bytes have gone through.
struct FailingFile {
    // Total number of bytes over the life of the file, not per write.
    std::size_t limit;
    std::size_t written = 0;
    static ssize_t Write(void* cookie, const char* data, std::size_t n) {
        auto* self = static_cast<FailingFile*>(cookie);
        // A write that would cross the limit is refused whole and not counted: with limit 100 and
        // 8 bytes written, 93 more fail and `written` stays 8, while a later write of 92 would
        // still fit.
        if (self->written + n > self->limit) return -1;
        self->written += n;
        (void)data;
        return static_cast<ssize_t>(n);
    }
    // The FILE keeps a pointer to this object, so the object must outlive it, including the flush
    // inside fclose. Only the write hook is set, so the stream can't seek.
    std::FILE* Open(bool buffered) {
        cookie_io_functions_t io{};
        io.write = Write;
        std::FILE* file = fopencookie(this, "wb", io);
        // The buffering mode has to be set before the first operation on the stream, which is why
        // it happens here and not in the tests.
        if (file && !buffered) std::setvbuf(file, nullptr, _IONBF, 0);
        return file;
    }
};

TEST(TiffCodec, FailedScanlineAndCloseWritesAreReported) {
    PlaxonTif tif;
    ASSERT_TRUE(tif.Create(64, 64, 8, 3));
    tif.MakeGreyPalette();
    // With stdio's buffer on, a write can appear to succeed and fail only once the buffer is
    // flushed. Running both modes reaches errors that show at once and errors that show late.
    for (const bool buffered : {false, true}) {
        for (const std::size_t limit : {std::size_t{0}, std::size_t{100}, std::size_t{2000}}) {
            FailingFile sink{limit};
            std::FILE* file = sink.Open(buffered);
            ASSERT_TRUE(file);
            PlaxonStream stream(PlaxonStream::kFile);
            stream.AttachFile(file);
            EXPECT_FALSE(tif.Encode(stream)) << limit << " " << buffered;
            EXPECT_STRNE(tif.LastError(), "") << limit;
            // Encode must leave the attached file open, since the test closes it here. The sink is
            // still alive at this point, as closing may flush into it.
            std::fclose(file);
        }
    }
    // Unbuffered, the header goes through and a strip write fails.
    FailingFile sink{100};
    std::FILE* file = sink.Open(false);
    PlaxonStream stream(PlaxonStream::kFile);
    stream.AttachFile(file);
    EXPECT_FALSE(tif.Encode(stream));
    EXPECT_STREQ(tif.LastError(), "Error saving TIFF file");
    std::fclose(file);
}

TEST(TiffCodec, NotATiffFailsToOpenWithoutTouchingTheStream) {
    std::vector<std::uint8_t> bytes = ReadBytes(Fixture("jpeg", "grey.jpg"));
    PlaxonStream stream(PlaxonStream::kMemory);
    // The stream works on the vector's memory, so `bytes` has to stay unchanged and alive until
    // the last read below.
    stream.AttachMemory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    PlaxonTif tif;
    EXPECT_FALSE(tif.Decode(stream));
    EXPECT_STREQ(tif.LastError(), "Error encountered while opening TIFF file");
    // The caller's stream is still open for the next reader.
    EXPECT_EQ(stream.Seek(0, 0), 0);
    std::uint8_t first[2] = {};
    EXPECT_EQ(stream.Read(first, 1, 2), 2u);
    // A JPEG file starts with the byte 0xFF, so this shows that the seek reached the true start of
    // the data.
    EXPECT_EQ(first[0], 0xFF);
}

// Damaged files: a failure with a text, or a picture, never a sanitizer report.
class TiffDamageTest : public testing::TestWithParam<const char*> {};

TEST_P(TiffDamageTest, TruncatedAndCorruptedFilesFailCleanly) {
    const std::vector<std::uint8_t> whole = ReadBytes(TiffPath(GetParam()));
    ASSERT_FALSE(whole.empty());
    std::vector<std::vector<std::uint8_t>> variants;
    // The short cuts leave nothing, then the byte order mark and version number, then the complete
    // 8-byte header with no directory behind it. The longer ones end inside or near the end of the
    // file's content.
    for (std::size_t cut : {std::size_t{0}, std::size_t{4}, std::size_t{8}, whole.size() / 3,
                            whole.size() / 2, whole.size() - 9})
        variants.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    // Makes 24 altered copies in addition to the 6 cuts. The bytes come from a fixed generator, so
    // a failing seed gives the same damage on every run.
    for (int seed = 1; seed <= 24; ++seed) {
        std::vector<std::uint8_t> v = whole;
        std::uint32_t x = static_cast<std::uint32_t>(seed) * 2654435761u;
        for (int k = 0; k < 6; ++k) {
            x = x * 1103515245u + 12345u;
            // Position and value are taken from different bits of the same number. Positions may
            // repeat and a value may equal the old byte, so up to six bytes change.
            v[(x >> 8) % v.size()] = static_cast<std::uint8_t>(x >> 24);
        }
        variants.push_back(std::move(v));
    }
    int failures = 0;
    for (auto& v : variants) {
        PlaxonTif tif;
        if (!DecodeBytes(tif, v)) {
            ++failures;
            EXPECT_STRNE(tif.LastError(), "");
        } else {
            // Damage confined to pixel data can still leave a readable picture, so success is
            // accepted as long as there is an image with a width.
            EXPECT_GT(tif.Width(), 0);
        }
    }
    EXPECT_GE(failures, 3);  // at least the empty and header-only cuts
    PlaxonTif empty;
    std::vector<std::uint8_t> nothing;
    EXPECT_FALSE(DecodeBytes(empty, nothing));
    EXPECT_STREQ(empty.LastError(), "Error encountered while opening TIFF file");
}

// The files spread the damage over different reading paths: JPEG, LZW, Group 4, tiles, sixteen-bit
// samples, palettes, several pages, alpha and a turned orientation.
INSTANTIATE_TEST_SUITE_P(Files, TiffDamageTest,
                         testing::Values("rgb_jpeg.tif", "rgb_lzw.tif", "rgb_tiled.tif", "grey8_tiled.tif",
                                         "grey16.tif", "bilevel_g4.tif", "palette4.tif", "multipage.tif",
                                         "grey_alpha.tif", "orient_grey_RightTop.tif"));

namespace {

// A flat grey page in one strip with libtiff itself: the best ratio each compression reaches.
void WriteFlatTiff(const std::string& path, int width, int height, std::uint16_t compression) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // A strip as tall as the page puts all the data into one strip, so the compressor isn't
    // restarted part of the way down.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width), 0x80);
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y)), 1);
    TIFFClose(t);
}

// Low byte first, to match the 'II' mark of the file built below: 20000, or 0x4E20, becomes 20 4E.
void Put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// A few hundred bytes declaring a 20000 x 20000 page of `compression` whose one strip is `data`.
std::vector<std::uint8_t> HostileTiff(std::uint16_t compression, const std::vector<std::uint8_t>& data) {
    struct Entry {
        unsigned tag, type;
        std::uint32_t value;
    };
    const Entry entries[] = {
        {256, 4, 20000},       {257, 4, 20000}, {258, 3, 8},
        {259, 3, compression}, {262, 3, 1},     {273, 4, 0},
        {277, 3, 1},           {278, 4, 20000}, {279, 4, static_cast<std::uint32_t>(data.size())}};
    // Header 8, entry count 2, nine entries of 12 bytes and a 4-byte link to the next directory
    // put the data at byte 122. The 9 here, the count written below and the length of `entries`
    // must change together.
    const std::uint32_t dataAt = 8 + 2 + 9 * 12 + 4;
    std::vector<std::uint8_t> b = {'I', 'I', 42, 0};
    Put32(b, 8);
    Put16(b, 9);
    for (const Entry& e : entries) {
        Put16(b, e.tag);
        Put16(b, e.type);
        Put32(b, 1);
        // Tag 273 holds the position of the strip, so the 0 in the table is only a placeholder for
        // dataAt.
        const std::uint32_t v = e.tag == 273 ? dataAt : e.value;
        // Type 3 is a 16-bit value. It takes the first two bytes of the 4-byte value field, and
        // the rest is filled with zeros so that each entry keeps its 12 bytes.
        if (e.type == 3) {
            Put16(b, v);
            Put16(b, 0);
        } else {
            Put32(b, v);
        }
    }
    // A link of zero ends the chain of directories, so the file has one page.
    Put32(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

}  // namespace

// The file must be able to hold the page it declares: a small hostile file is refused before its
// picture is made, while the most compressed real pages still open.
TEST(TiffCodec, DeclaredSizeMustFitTheData) {
    const std::vector<std::uint8_t> deflated = {0x78, 0xDA, 0xED, 0xC1, 0x01, 0x0D, 0x00, 0x00, 0x00,
                                                0xC2, 0xA0, 0xF7, 0x4F, 0x6D, 0x0E, 0x37, 0xA0, 0x00};
    for (const std::uint16_t compression :
         {std::uint16_t{COMPRESSION_NONE}, std::uint16_t{COMPRESSION_PACKBITS},
          std::uint16_t{COMPRESSION_LZW}, std::uint16_t{COMPRESSION_ADOBE_DEFLATE}}) {
        // The page would need 400,000,000 bytes, while the whole file has 122 + 18 = 140. Even
        // deflate, at its limit of roughly 1032 to 1, could get only about 18,600 bytes out of 18.
        std::vector<std::uint8_t> hostile = HostileTiff(compression, deflated);
        ASSERT_LT(hostile.size(), 200u);
        PlaxonTif tif;
        EXPECT_FALSE(DecodeBytes(tif, hostile)) << compression;
        EXPECT_STREQ(tif.LastError(), "Corrupted TIFF file!") << compression;
        // No picture may exist after the refusal, which shows that the size check came before the
        // large allocation.
        EXPECT_FALSE(tif.HasImage()) << compression;
    }

    TempFolder tmp;
    for (const std::uint16_t compression :
         {std::uint16_t{COMPRESSION_NONE}, std::uint16_t{COMPRESSION_PACKBITS},
          std::uint16_t{COMPRESSION_LZW}, std::uint16_t{COMPRESSION_ADOBE_DEFLATE},
          std::uint16_t{COMPRESSION_JPEG}}) {
        const std::string path = tmp.File("flat.tif");
        // Three million equal bytes compress about as well as real data can, so this guards the
        // size check against being made too strict.
        WriteFlatTiff(path, 3000, 1000, compression);
        std::vector<std::uint8_t> bytes = ReadBytes(path);
        PlaxonTif tif;
        ASSERT_TRUE(DecodeBytes(tif, bytes)) << compression << " " << tif.LastError();
        EXPECT_EQ(tif.Width(), 3000);
        EXPECT_EQ(tif.Height(), 1000);
    }
}
