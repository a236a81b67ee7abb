/*
 * Pins exact results of small platform helpers: colour packings, a seeded random sequence,
 * little-endian records, code page conversion and the clipboard mask block. The tests share no
 * state, so their order does not matter. Records, text and mask blocks are taken out and back,
 * then given input that is cut short or does not fit. There the expected answer is a neutral value
 * or a refusal.
 */
#include <gtest/gtest.h>

#include "platform/core/clipboard.h"
#include "platform/core/codepage.h"
#include "platform/core/colour.h"
#include "platform/core/le_io.h"
#include "platform/core/rand15.h"

TEST(Colour, PackingsExchangeRedAndBlue) {
    EXPECT_EQ(ColorRefToQuadValue(RGB(0x11, 0x22, 0x33)), MakeQuad(0x33, 0x22, 0x11));
    // The fourth byte, 0x99, does not survive: the result is the plain three-part colour.
    EXPECT_EQ(QuadToColorRefValue(MakeQuad(0x33, 0x22, 0x11, 0x99)), RGB(0x11, 0x22, 0x33));
}

TEST(Rand15, ClassicSequenceFromSeedOne) {
    Rand15 r;
    // The first values of the classic runtime generator seeded with 1.
    EXPECT_EQ(r.Next(), 41);
    EXPECT_EQ(r.Next(), 18467);
    EXPECT_EQ(r.Next(), 6334);
    EXPECT_EQ(r.Next(), 26500);
}

TEST(LeIo, RecordWriterAndReaderRoundTripAndBounds) {
    LeRecordWriter w(8);
    w.U32(0, 0x04030201);
    w.I16(4, -2);
    // The value would take bytes 6 to 9 of an 8-byte record. Nothing of it is written, so byte 6
    // stays 0 although it lies inside.
    w.U32(6, 0xFFFFFFFF);  // past the end: ignored
    const auto& d = w.Data();
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[3], 4);
    EXPECT_EQ(d[4], 0xFE);
    EXPECT_EQ(d[6], 0);
    LeRecordReader r(d);
    EXPECT_EQ(r.U32(0), 0x04030201u);
    EXPECT_EQ(r.I16(4), -2);
    EXPECT_FALSE(r.Short());
    // A read that runs past the end gives 0 and sets Short, which the two reads inside the record
    // left unset.
    EXPECT_EQ(r.U32(6), 0u);
    EXPECT_TRUE(r.Short());
}

TEST(CodePage, KoreanRoundTripsThroughCp949) {
    const std::u16string text = u"레이어 추가";
    const std::string cp = Utf16ToCp949(text);
    EXPECT_EQ(cp.size(), 2u * 5 + 1);  // two bytes a syllable, one for the space
    EXPECT_EQ(Cp949ToUtf16(cp), text);
    EXPECT_EQ(Utf8ToUtf16("배경영상"), u"배경영상");
    EXPECT_EQ(Utf16ToUtf8(u"배경영상"), "배경영상");
}

TEST(CodePage, BrokenInputIsReplacedNotDropped) {
    const std::u16string r = Cp949ToUtf16(std::string("A\xB0", 2));  // truncated double-byte character
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], u'A');
    EXPECT_EQ(r[1], 0xFFFD);
}

// The mask block beside our own clipboard bitmaps comes from another process: sides whose product
// overflows, or that do not match the bytes there, are refused and leave no mask.
TEST(ClipMaskBlock, RoundTripsAndRefusesSidesThatDoNotMatchTheBytes) {
    ClipboardBitmap b;
    b.mask = {0, 1, 2, 1, 0, 1};
    b.maskWidth = 3;
    b.maskHeight = 2;
    const std::vector<std::uint8_t> block = StoreClipMaskBlock(b);
    // Eight bytes hold the two sides, and 3 x 2 = 6 hold the mask.
    ASSERT_EQ(block.size(), 14u);
    ClipboardBitmap back;
    ASSERT_TRUE(LoadClipMaskBlock(block.data(), block.size(), back));
    EXPECT_EQ(back.mask, b.mask);
    EXPECT_EQ(back.maskWidth, 3);
    EXPECT_EQ(back.maskHeight, 2);

    const auto with = [&](std::uint32_t w, std::uint32_t h, std::size_t bytes) {
        std::vector<std::uint8_t> v(8 + bytes, 1);
        for (int k = 0; k < 4; ++k) {
            v[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(w >> (8 * k));
            v[static_cast<std::size_t>(4 + k)] = static_cast<std::uint8_t>(h >> (8 * k));
        }
        return v;
    };
    // The last two cases fit their byte counts if the product is kept in 32 bits: 0xFFFFFFFF
    // squared leaves 1, with one byte there, and 0x80000000 x 2 leaves 0, with none there.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"short head", std::vector<std::uint8_t>(7, 1)},
        {"zero width", with(0, 2, 0)},
        {"one byte missing", with(3, 2, 5)},
        {"one byte more", with(3, 2, 7)},
        {"sides overflow 64 bits", with(0xFFFFFFFFu, 0xFFFFFFFFu, 1)},
        {"product wraps to the bytes", with(0x80000000u, 2, 0)},
    };
    for (const auto& c : cases) {
        // Starts out holding a mask, so the checks below show that a refusal clears it.
        ClipboardBitmap out = b;
        EXPECT_FALSE(LoadClipMaskBlock(c.bytes.data(), c.bytes.size(), out)) << c.name;
        EXPECT_TRUE(out.mask.empty()) << c.name;
        EXPECT_EQ(out.maskWidth, 0) << c.name;
    }
}
