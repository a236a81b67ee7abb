#include "engine/jpeg_codec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/codec_reference.h"

using namespace codec_test;

namespace {

std::vector<std::uint8_t> JpegFixture(const char* name) {
    return ReadBytes(Fixture("jpeg", name));
}

// Components of the first start-of-frame marker of a JPEG file, or -1.
int FrameComponents(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) return bytes[i + 9];
    }
    return -1;
}

void FillPattern(Plaxon& image) {
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            image.SetPixelBlock(x, y, MakeQuad((x * 7) & 0xFF, (y * 11) & 0xFF, ((x + y) * 5) & 0xFF), 1);
}

}  // namespace

struct JpegReadCase {
    const char* file;
    int bpp;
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
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, JpegReadTest,
    testing::Values(JpegReadCase{"rgb_baseline.jpg", 24, 2}, JpegReadCase{"rgb_progressive.jpg", 24, 2},
                    JpegReadCase{"pillow_420.jpg", 24, 2}, JpegReadCase{"grey.jpg", 8, 0},
                    JpegReadCase{"pillow_grey.jpg", 8, 0}, JpegReadCase{"cmyk.jpg", 32, 2}));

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
    PlaxonJpg jpg;
    ASSERT_TRUE(jpg.Create(33, 17, 24, 0));  // 99-byte rows: odd widths catch row overruns
    FillPattern(jpg);
    jpg.SetPixelBlock(0, 0, MakeQuad(0, 0, 255), 8);  // pure red block in the bottom-left corner
    jpg.Info.nJpegQuality = 100;
    std::vector<std::uint8_t> saved = EncodeBytes(jpg);
    ASSERT_FALSE(saved.empty()) << jpg.LastError();
    EXPECT_EQ(FrameComponents(saved), 3);
    TempFolder tmp;
    WriteBytes(tmp.File("out.jpg"), saved);
    const Reference ref = ImageMagickDecode(tmp.File("out.jpg"));
    EXPECT_LE(MaxDifference(jpg, ref), 24);
    ASSERT_EQ(ref.height, 17);
    const std::uint8_t* corner = &ref.rgb[(16 * 33 + 2) * 3];  // bottom row, inside the red block
    EXPECT_GT(corner[0], 230);
    EXPECT_LT(corner[2], 40);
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
    EXPECT_EQ(q150, q100);
    EXPECT_LT(q10.size(), q100.size());
}

TEST(JpegCodec, ThirtyTwoBitImagesAreWrittenAsRgb) {
    PlaxonJpg jpg;
    ASSERT_TRUE(jpg.Create(9, 5, 32, 0));
    jpg.SetPixelBlock(0, 0, MakeQuad(10, 200, 30), 5);
    jpg.SetPixelBlock(5, 0, MakeQuad(10, 200, 30), 4);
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
        for (int i = 0; i < n; ++i) jpg.SetPaletteColor(i, c.greyRamp ? i : 255 - i, i, i);
        bool ok = true;
        EXPECT_TRUE(EncodeBytes(jpg, &ok).empty());
        EXPECT_FALSE(ok) << c.bpp;
        EXPECT_STREQ(jpg.LastError(), "JPEG can save only RGB or GreyScale images") << c.bpp;
    }
}

TEST(JpegCodec, WriteFailureIsReported) {
    TempFolder tmp;
    WriteBytes(tmp.File("ro.jpg"), {1, 2, 3});
    std::FILE* file = std::fopen(tmp.File("ro.jpg").c_str(), "rb");  // writes to it fail
    ASSERT_TRUE(file);
    PlaxonStream stream(PlaxonStream::kFile);
    stream.AttachFile(file);
    PlaxonJpg jpg;
    ASSERT_TRUE(jpg.Create(16, 16, 24, 0));
    EXPECT_FALSE(jpg.Encode(stream));
    EXPECT_NE(std::strstr(jpg.LastError(), "write error"), nullptr) << jpg.LastError();
    std::fclose(file);
}

// Truncated and corrupted inputs: each fails with libjpeg's message or decodes what is there.
struct JpegDamageCase {
    const char* name;
    std::vector<std::uint8_t> (*make)(std::vector<std::uint8_t>);
    bool decodes;
    const char* message;  // part of the last error text when decoding fails
};

std::vector<std::uint8_t> Empty(std::vector<std::uint8_t>) {
    return {};
}
std::vector<std::uint8_t> HeaderOnly(std::vector<std::uint8_t> b) {
    return {b.begin(), b.begin() + 20};
}
std::vector<std::uint8_t> HalfData(std::vector<std::uint8_t> b) {
    return {b.begin(), b.begin() + b.size() / 2};
}
std::vector<std::uint8_t> NotJpeg(std::vector<std::uint8_t> b) {
    b[0] = 'B';
    b[1] = 'M';
    return b;
}
std::vector<std::uint8_t> HugeFrame(std::vector<std::uint8_t> b) {
    for (std::size_t i = 2; i + 8 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 5] = b[i + 6] = b[i + 7] = b[i + 8] = 0xFF;  // 65535 x 65535
            break;
        }
    }
    return b;
}
std::vector<std::uint8_t> ZeroWidth(std::vector<std::uint8_t> b) {
    for (std::size_t i = 2; i + 8 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            b[i + 7] = b[i + 8] = 0;
            break;
        }
    }
    return b;
}
std::vector<std::uint8_t> ScrambledData(std::vector<std::uint8_t> b) {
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
    EXPECT_EQ(ok, c.decodes) << jpg.LastError();
    if (!ok) {
        EXPECT_NE(std::strstr(jpg.LastError(), c.message), nullptr) << jpg.LastError();
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, JpegDamageTest,
                         testing::Values(JpegDamageCase{"empty", Empty, false, "Empty input file"},
                                         JpegDamageCase{"header_only", HeaderOnly, false, "no image"},
                                         JpegDamageCase{"half", HalfData, true, ""},
                                         JpegDamageCase{"not_jpeg", NotJpeg, false, "Not a JPEG file"},
                                         JpegDamageCase{"huge", HugeFrame, false, "Image too large"},
                                         JpegDamageCase{"zero_width", ZeroWidth, false, "Empty JPEG image"},
                                         JpegDamageCase{"scrambled", ScrambledData, true, ""}),
                         [](const testing::TestParamInfo<JpegDamageCase>& info) {
                             return std::string(info.param.name);
                         });
