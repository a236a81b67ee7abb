#include <gtest/gtest.h>

#include "platform/core/codepage.h"
#include "platform/core/colour.h"
#include "platform/core/le_io.h"
#include "platform/core/rand15.h"

TEST(Colour, PackingsExchangeRedAndBlue) {
    EXPECT_EQ(ColorRefToQuadValue(RGB(0x11, 0x22, 0x33)), MakeQuad(0x33, 0x22, 0x11));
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
