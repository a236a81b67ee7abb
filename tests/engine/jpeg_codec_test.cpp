/*
 * Tests how PlaxonJpg reads and writes JPEG files, judged by ImageMagick's decoding and by libjpeg
 * called directly. Fixtures are loaded as bytes and go through the shared DecodeBytes and
 * EncodeBytes helpers; parameterised suites cover whole and damaged files. The engine stores rows
 * bottom first with blue before red, so the comparison helpers turn the rows over and swap the
 * colours. Further tests cover quality limits, refused palettes, failing writes and files that
 * declare more picture than their data can hold.
 */
#include "engine/jpeg_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "tests/engine/codec_reference.h"

using namespace codec_test;

namespace {

std::vector<std::uint8_t> JpegFixture(const char* name) {
    return ReadBytes(Fixture("jpeg", name));
}

// Components of the first start-of-frame marker of a JPEG file, or -1.
int FrameComponents(const std::vector<std::uint8_t>& bytes) {
    // The count sits 9 bytes after the marker's FF: marker 2, length 2, precision 1, height 2,
    // width 2. The search goes byte by byte and knows only the baseline (C0) and progressive (C2)
    // frames.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) return bytes[i + 9];
    }
    return -1;
}

// Fills a rectangle of a 24- or 32-bit image (storage rows) with one colour.
void FillRect(Plaxon& image, int x0, int y0, int w, int h, int r, int g, int b) {
    // 3 or 4 bytes a pixel; in a 32-bit image the fourth byte is left as it was.
    const int step = image.Bpp() / 8;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            // Row 0 is the bottom of the picture. Nothing is clipped, so the rectangle must lie
            // inside the image.
            std::uint8_t* p =
                image.pImageBits + static_cast<std::size_t>(y) * image.Info.nRowBytes + x * step;
            p[0] = static_cast<std::uint8_t>(b);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(r);
        }
    }
}

void FillPattern(Plaxon& image) {
    // Red climbs by 7 a column and wraps (column 37 gives 259, stored as 3), green climbs by 5 a
    // row and blue is fixed, so swapped channels or turned rows change the picture.
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            FillRect(image, x, y, 1, 1, (x * 7) & 0xFF, (y * 5) & 0xFF, 128);
}

}  // namespace

struct JpegReadCase {
    const char* file;
    int bpp;
    // Grey files use 0, since they have no colour conversion or chroma upsampling in which two
    // decoders could round differently.
    int tolerance;  // against ImageMagick's decoding of the same file
};

class JpegReadTest : public testing::TestWithParam<JpegReadCase> {};

TEST_P(JpegReadTest, DecodesLikeImageMagick) {
    const JpegReadCase& c = GetParam();
    std::vector<std::uint8_t> bytes = JpegFixture(c.file);
    ASSERT_FALSE(bytes.empty());
    PlaxonJpg jpg;
    ASSERT_TRUE(DecodeBytes(jpg, bytes)) << jpg.LastError();
    EXPECT_EQ(jpg.Bpp(), c.bpp);
    const int diff = MaxDifference(jpg, ImageMagickDecode(Fixture("jpeg", c.file)));
    // A negative result would slip under the tolerance check below, so it is ruled out first.
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, JpegReadTest,
    testing::Values(JpegReadCase{"rgb_baseline.jpg", 24, 2}, JpegReadCase{"rgb_progressive.jpg", 24, 2},
                    JpegReadCase{"pillow_420.jpg", 24, 2}, JpegReadCase{"grey.jpg", 8, 0},
                    JpegReadCase{"pillow_grey.jpg", 8, 0}, JpegReadCase{"cmyk.jpg", 32, 2}));

// A one-component file must come in with 256 greys and go out as one component again, not as three
// equal ones.
TEST(JpegCodec, GreyLoadsWithGreyPaletteAndSavesOneComponent) {
    std::vector<std::uint8_t> bytes = JpegFixture("grey.jpg");
    PlaxonJpg jpg;
    ASSERT_TRUE(DecodeBytes(jpg, bytes));
    ASSERT_EQ(jpg.ColorCount(), 256);
    EXPECT_TRUE(jpg.HasGreyPalette());
    std::vector<std::uint8_t> saved = EncodeBytes(jpg);
    ASSERT_FALSE(saved.empty()) << jpg.LastError();
    EXPECT_EQ(FrameComponents(saved), 1);
    PlaxonJpg back;
    ASSERT_TRUE(DecodeBytes(back, saved));
    EXPECT_EQ(back.Bpp(), 8);
}

TEST(JpegCodec, WrittenColourIsReadByImageMagickInTheSameOrder) {
    TempFolder tmp;
    PlaxonJpg jpg;
    ASSERT_TRUE(jpg.Create(33, 17, 24, 0));  // 99-byte rows: odd widths catch row overruns
    FillPattern(jpg);
    // The highest quality keeps the coding loss small enough for the limit of 8 used below.
    jpg.Info.nJpegQuality = 100;
    std::vector<std::uint8_t> saved = EncodeBytes(jpg);
    ASSERT_FALSE(saved.empty()) << jpg.LastError();
    EXPECT_EQ(FrameComponents(saved), 3);
    WriteBytes(tmp.File("pattern.jpg"), saved);
    EXPECT_LE(MaxDifference(jpg, ImageMagickDecode(tmp.File("pattern.jpg"))), 8);

    // Red in the engine's bottom rows is red at the bottom of the file.
    FillRect(jpg, 0, 0, 33, 8, 255, 0, 0);
    WriteBytes(tmp.File("red.jpg"), EncodeBytes(jpg));
    const Reference ref = ImageMagickDecode(tmp.File("red.jpg"));
    // Fatal on purpose, as the next line indexes row 16 of the reference.
    ASSERT_EQ(ref.height, 17);
    // The reference has its top row first and red before blue. Row 16 is the last of 17, so column
    // 2 of it starts at byte (16 * 33 + 2) * 3 = 1590.
    const std::uint8_t* corner = &ref.rgb[(16 * 33 + 2) * 3];
    EXPECT_GT(corner[0], 240);
    EXPECT_LT(corner[2], 16);
}

TEST(JpegCodec, QualityAboveHundredActsAsHundred) {
    PlaxonJpg jpg;
    ASSERT_TRUE(jpg.Create(40, 24, 24, 0));
    FillPattern(jpg);
    jpg.Info.nJpegQuality = 150;
    const std::vector<std::uint8_t> q150 = EncodeBytes(jpg);
    jpg.Info.nJpegQuality = 100;
    const std::vector<std::uint8_t> q100 = EncodeBytes(jpg);
    jpg.Info.nJpegQuality = 10;
    const std::vector<std::uint8_t> q10 = EncodeBytes(jpg);
    ASSERT_FALSE(q150.empty());
    // Equal bytes mean that 150 was cut to 100 before the tables were made; the smaller file at 10
    // shows that the setting has an effect at all.
    EXPECT_EQ(q150, q100);
    EXPECT_LT(q10.size(), q100.size());
}

TEST(JpegCodec, ThirtyTwoBitImagesAreWrittenAsRgb) {
    PlaxonJpg jpg;
    ASSERT_TRUE(jpg.Create(9, 5, 32, 0));
    // One flat colour survives the coding almost unchanged, which is why a tolerance of 4 is
    // enough.
    FillRect(jpg, 0, 0, 9, 5, 30, 200, 10);
    jpg.Info.nJpegQuality = 100;
    std::vector<std::uint8_t> saved = EncodeBytes(jpg);
    PlaxonJpg back;
    ASSERT_TRUE(DecodeBytes(back, saved)) << back.LastError();
    const QuadColor q = back.GetPixelColor(4, 2);
    EXPECT_NEAR(QuadGreen(q), 200, 4);
    EXPECT_NEAR(QuadRed(q), 30, 4);
}

TEST(JpegCodec, RefusesIndexedImagesThatAreNotAnEightBitGreyRamp) {
    struct Case {
        int bpp;
        bool greyRamp;
    };
    for (const Case c : {Case{8, false}, Case{1, true}, Case{4, true}, Case{4, false}}) {
        PlaxonJpg jpg;
        ASSERT_TRUE(jpg.Create(8, 8, c.bpp, 0));
        const int n = jpg.ColorCount();
        // Without the ramp the red runs backwards, so entry 0 is (255, 0, 0). At 1 and 4 bits even
        // a true ramp must be refused, since the depth alone rules the image out.
        for (int i = 0; i < n; ++i) jpg.SetPaletteColor(i, c.greyRamp ? i : 255 - i, i, i);
        // Starts as true, so the check below shows that EncodeBytes reported the refusal itself.
        bool ok = true;
        EXPECT_TRUE(EncodeBytes(jpg, &ok).empty());
        EXPECT_FALSE(ok) << c.bpp;
        EXPECT_STREQ(jpg.LastError(), "JPEG can save only RGB or GreyScale images") << c.bpp;
    }
}

TEST(JpegCodec, AWriteFailureAtAnyPointIsReported) {
    // Takes bytes up to a limit and counts them in written; a piece that would pass the limit is
    // refused whole.
    struct Sink {
        std::size_t limit;
        std::size_t written = 0;
        static ssize_t Write(void* cookie, const char*, std::size_t n) {
            auto* self = static_cast<Sink*>(cookie);
            if (self->written + n > self->limit) return -1;
            self->written += n;
            return static_cast<ssize_t>(n);
        }
    };
    PlaxonJpg jpg;
    ASSERT_TRUE(jpg.Create(200, 120, 24, 0));
    FillPattern(jpg);
    jpg.Info.nJpegQuality = 100;
    // The coded picture has to be longer than the largest limit, or that round would succeed and
    // the test would fail.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{100}, std::size_t{5000}, std::size_t{9000}}) {
        Sink sink{limit};
        cookie_io_functions_t io{};
        io.write = Sink::Write;
        // The C library buffers in front of the sink, so a refused piece may come to light only at
        // a later write or flush.
        std::FILE* file = fopencookie(&sink, "wb", io);
        ASSERT_TRUE(file);
        PlaxonStream stream(PlaxonStream::kFile);
        stream.AttachFile(file);
        EXPECT_FALSE(jpg.Encode(stream)) << limit;
        EXPECT_NE(std::strstr(jpg.LastError(), "write error"), nullptr) << jpg.LastError();
        std::fclose(file);
    }
}

// Truncated and corrupted inputs: each fails with libjpeg's message or decodes what is there.
struct JpegDamageCase {
    const char* name;
    std::vector<std::uint8_t> (*make)(std::vector<std::uint8_t>);
    // With -1 the success check is skipped; the message is then empty, which strstr finds in any
    // text.
    int decodes;          // 1 decodes, 0 fails, -1 either (what the library makes of scrambled data)
    const char* message;  // part of the last error text when decoding fails
};

std::vector<std::uint8_t> Empty(std::vector<std::uint8_t>) {
    return {};
}
std::vector<std::uint8_t> HeaderOnly(std::vector<std::uint8_t> b) {
    return {b.begin(), b.begin() + 20};
}
// The fixture is progressive: its early scans cover the whole picture, so half the file still
// decodes at full size.
std::vector<std::uint8_t> HalfData(std::vector<std::uint8_t> b) {
    return {b.begin(), b.begin() + b.size() / 2};
}
// A JPEG must start with FF D8, so replacing these two bytes fails the first check of the header.
std::vector<std::uint8_t> NotJpeg(std::vector<std::uint8_t> b) {
    b[0] = 'B';
    b[1] = 'M';
    return b;
}
std::vector<std::uint8_t> HugeFrame(std::vector<std::uint8_t> b) {
    for (std::size_t i = 2; i + 8 < b.size(); ++i) {
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            // Height is at offsets 5 and 6 from the marker, width at 7 and 8, high byte first;
            // 0xFFDC is 65500.
            b[i + 5] = b[i + 7] = 0xFF;  // 65500 x 65500, the library's largest
            b[i + 6] = b[i + 8] = 0xDC;
            break;
        }
    }
    return b;
}
std::vector<std::uint8_t> ZeroWidth(std::vector<std::uint8_t> b) {
    for (std::size_t i = 2; i + 8 < b.size(); ++i) {
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            b[i + 7] = b[i + 8] = 0;
            break;
        }
    }
    return b;
}
std::vector<std::uint8_t> ScrambledData(std::vector<std::uint8_t> b) {
    // Changes each seventh byte from the middle on and keeps the last two, so the end-of-image
    // marker is still there.
    for (std::size_t i = b.size() / 2; i + 2 < b.size(); i += 7)
        b[i] = static_cast<std::uint8_t>(b[i] * 31 + 7);
    return b;
}

class JpegDamageTest : public testing::TestWithParam<JpegDamageCase> {};

TEST_P(JpegDamageTest, FailsCleanlyOrDecodesWhatIsThere) {
    const JpegDamageCase& c = GetParam();
    std::vector<std::uint8_t> bytes = c.make(JpegFixture("rgb_progressive.jpg"));
    PlaxonJpg jpg;
    const bool ok = DecodeBytes(jpg, bytes);
    if (c.decodes >= 0) {
        EXPECT_EQ(ok, c.decodes == 1) << jpg.LastError();
    }
    if (!ok) {
        EXPECT_NE(std::strstr(jpg.LastError(), c.message), nullptr) << jpg.LastError();
    } else {
        // The fixture's own width: damage to the coded data must not change the size read from the
        // header.
        EXPECT_EQ(jpg.Width(), 37);
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, JpegDamageTest,
                         testing::Values(JpegDamageCase{"empty", Empty, 0, "Empty input file"},
                                         JpegDamageCase{"header_only", HeaderOnly, 0, "no image"},
                                         JpegDamageCase{"half", HalfData, 1, ""},
                                         JpegDamageCase{"not_jpeg", NotJpeg, 0, "Not a JPEG file"},
                                         JpegDamageCase{"huge", HugeFrame, 0, "Image too large"},
                                         JpegDamageCase{"zero_width", ZeroWidth, 0, "Empty JPEG image"},
                                         JpegDamageCase{"scrambled", ScrambledData, -1, ""}),
                         [](const testing::TestParamInfo<JpegDamageCase>& info) {
                             // Becomes the last part of the test's name, so it must be unique and
                             // hold nothing but letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// A few hundred bytes declaring 65396 x 187 CMYK are refused from the header, before any picture is
// made; flat pictures, the tightest real coding, of the same kind of size still open.
TEST(JpegCodec, DeclaredSizeMustFitTheData) {
    // At four bytes a pixel the declared size would need 65396 * 187 * 4 = 48,916,208 bytes,
    // against a file of under 1000.
    std::vector<std::uint8_t> hostile = JpegFixture("huge_cmyk.jpg");
    ASSERT_LT(hostile.size(), 1000u);
    PlaxonJpg jpg;
    EXPECT_FALSE(DecodeBytes(jpg, hostile));
    EXPECT_NE(std::strstr(jpg.LastError(), "Premature end of JPEG file"), nullptr) << jpg.LastError();
    EXPECT_FALSE(jpg.HasImage());

    for (const int bpp : {8, 24}) {
        PlaxonJpg flat;
        ASSERT_TRUE(flat.Create(4096, 187, bpp, 0));
        // Needed before saving, because 8-bit images without a grey ramp are refused.
        if (bpp == 8) flat.MakeGreyPalette();
        std::memset(flat.pImageBits, 0x80, flat.DibHeader.biSizeImage);
        std::vector<std::uint8_t> coded = EncodeBytes(flat);
        PlaxonJpg back;
        ASSERT_TRUE(DecodeBytes(back, coded)) << bpp << " " << back.LastError();
        EXPECT_EQ(back.Width(), 4096);
        EXPECT_EQ(back.Height(), 187);
    }
}

// ---- rows handed to the library directly, against the library fed rows swapped to red, green, blue ----

namespace {

// The reference encoder: libjpeg with its defaults, fed ordinary red, green, blue rows. Byte
// equality with the engine holds only while the engine uses the same defaults, sampling included.
std::vector<std::uint8_t> PlainRgbEncode(const Plaxon& image, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.Width());
    cinfo.image_height = static_cast<JDIMENSION>(image.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const int step = image.Bpp() / 8;
    std::vector<JSAMPLE> row(static_cast<std::size_t>(image.Width()) * 3);
    // Counts down because the last stored row is the top of the picture, which JPEG wants first.
    for (int y = image.Height() - 1; y >= 0; --y) {
        const std::uint8_t* in = image.pImageBits + static_cast<std::size_t>(y) * image.Info.nRowBytes;
        for (int x = 0; x < image.Width(); ++x) {
            row[3 * x] = in[x * step + 2];
            row[3 * x + 1] = in[x * step + 1];
            row[3 * x + 2] = in[x * step];
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// The plain decoding: red, green, blue rows from the library, swapped by hand, bottom row first.
std::vector<std::uint8_t> PlainRgbDecode(const std::vector<std::uint8_t>& file, int& width, int& height) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header sets a default here, so the choice must come after it and before
    // jpeg_start_decompress.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    width = static_cast<int>(cinfo.output_width);
    height = static_cast<int>(cinfo.output_height);
    // Rows are rounded up to 4 bytes: 37 pixels take 111 bytes, stored as 112.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    // The fill stays in the padding bytes, and the caller compares whole rows, so the engine's
    // padding has to be 0xFF too.
    std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(height), 0xFF);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Worked out before the read, which advances output_scanline; the first line read goes to
        // the last stored row.
        const std::size_t y = static_cast<std::size_t>(height) - 1 - cinfo.output_scanline;
        JSAMPROW p = row.data();
        jpeg_read_scanlines(&cinfo, &p, 1);
        for (int x = 0; x < width; ++x) {
            rows[y * rowBytes + 3 * x] = row[3 * x + 2];
            rows[y * rowBytes + 3 * x + 1] = row[3 * x + 1];
            rows[y * rowBytes + 3 * x + 2] = row[3 * x];
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return rows;
}

}  // namespace

TEST(JpegCodec, SavesTheSameBytesAsRowsSwappedToRgb) {
    for (const int bpp : {24, 32}) {
        for (const int width : {1, 33, 64}) {
            PlaxonJpg jpg;
            ASSERT_TRUE(jpg.Create(width, 19, bpp, 0));
            std::srand(width * 7 + bpp);
            // Random values also go into the row padding and the fourth byte of 32-bit pixels, so
            // either leaking into the coded file would break the equality.
            for (std::uint32_t i = 0; i < jpg.DibHeader.biSizeImage; ++i)
                jpg.pImageBits[i] = static_cast<std::uint8_t>(std::rand());
            for (const int quality : {100, 75}) {
                jpg.Info.nJpegQuality = quality;
                SCOPED_TRACE(testing::Message()
                             << bpp << " bits, width " << width << ", quality " << quality);
                EXPECT_EQ(EncodeBytes(jpg), PlainRgbEncode(jpg, quality));
            }
        }
    }
}

TEST(JpegCodec, DecodesTheSameRowsAsPlainRgbSwapped) {
    for (const char* name : {"rgb_baseline.jpg", "rgb_progressive.jpg", "pillow_420.jpg"}) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> file = JpegFixture(name);
        int width = 0, height = 0;
        const std::vector<std::uint8_t> want = PlainRgbDecode(file, width, height);
        PlaxonJpg jpg;
        ASSERT_TRUE(DecodeBytes(jpg, file)) << jpg.LastError();
        ASSERT_EQ(jpg.Width(), width);
        ASSERT_EQ(jpg.Height(), height);
        // Equal sizes first, or memcmp could run past the shorter of the two.
        ASSERT_EQ(jpg.DibHeader.biSizeImage, want.size());
        EXPECT_EQ(std::memcmp(jpg.pImageBits, want.data(), want.size()), 0);
    }
}
