// Text drawn with the real fonts through the platform rasteriser, and through
// the engine into a layer.
#include "platform/qt/text_rasterizer_qt.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <cstring>

#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

// QFontInfo reports the family that was really found, not the one asked for, so the Nanum fonts
// must be installed for these checks. Faces ending in "체" go to the fixed-width family, "바탕" and
// "궁서" to the serif one, and a missing font falls back to NanumGothic.
TEST(QtTextRasterizer, KoreanFacesResolveToNanumFamilies) {
    struct Case {
        const char16_t* face;
        const char* family;
    };
    const Case cases[] = {{u"굴림", "NanumGothic"},         {u"돋움", "NanumGothic"},
                          {u"굴림체", "NanumGothicCoding"}, {u"돋움체", "NanumGothicCoding"},
                          {u"바탕", "NanumMyeongjo"},       {u"궁서", "NanumMyeongjo"}};
    for (const Case& c : cases) {
        FontSpec font;
        font.face = c.face;
        font.height = 20;
        EXPECT_EQ(QString::fromLatin1(c.family), QFontInfo(MakeQFont(&font)).family())
            << QString::fromUtf16(c.face).toStdString();
    }
    EXPECT_EQ(QString::fromLatin1("NanumGothic"), QFontInfo(MakeQFont(nullptr)).family());
}

TEST(QtTextRasterizer, HangulCoverageStaysInsideItsMeasuredBox) {
    QtTextRasterizer r;
    FontSpec font;
    font.face = u"굴림";
    font.height = 40;
    const std::u16string text = u"가나다";
    // The box measured for the same text and flags is the limit that the drawing is held to below.
    const RectI box = r.MeasureText(&font, text, kTextLeft);
    ASSERT_GT(box.right, 40);
    ASSERT_GT(box.bottom, 20);
    CoverageImage img;
    ASSERT_TRUE(r.DrawText(&font, text, 300, 100, kTextLeft, img));
    ASSERT_EQ(300, img.width);
    int inside = 0, outside = 0, grey = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x) {
            const int v = img.pixels[static_cast<std::size_t>(y) * 300 + x];
            if (v == 0) continue;
            (x < box.right && y < box.bottom ? inside : outside) += 1;
            // Values strictly between 0 and 255 occur only at softened edges, so a single one
            // proves antialiasing.
            grey += v > 0 && v < 255;
        }
    EXPECT_GT(inside, 300);
    EXPECT_EQ(0, outside);
    EXPECT_GT(grey, 0);  // antialiased

    // Right alignment moves the ink to the right end; '&' is drawn, not taken as
    // a mnemonic.
    CoverageImage right;
    ASSERT_TRUE(r.DrawText(&font, text, 300, 100, kTextRight, right));
    int leftmost = 300;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            if (right.pixels[static_cast<std::size_t>(y) * 300 + x]) leftmost = std::min(leftmost, x);
    // Ink as wide as the box starts at 300 - box.right at the earliest; two pixels of slack are
    // allowed.
    EXPECT_GE(leftmost, 300 - box.right - 2);
    EXPECT_GT(r.MeasureText(&font, u"a&b", kTextLeft).right, r.MeasureText(&font, u"ab", kTextLeft).right);
}

TEST(QtTextRasterizer, EngineWritesTheTextIntoALayer) {
    QtTextRasterizer r;
    FontSpec font;
    font.face = u"굴림";
    font.height = 40;
    LayerTableFixture f(200, 60);
    // Cleared first, so that every non-zero value afterwards comes from this one call.
    std::memset(f.table().pWorkTrans, 0, 200 * 60);
    Plaxon engine;
    const RectI box = engine.RasterizeText(&r, f.table(), 0, 5, 3, u"가나다", MakeQuad(0, 0, 0), &font, 150,
                                           50, 40, 1, kTextLeft, 100);
    // A bottom of -1 is how the call reports failure.
    ASSERT_NE(-1, box.bottom);
    int written = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (f.table().pWorkTrans[y * 200 + x]) {
                ++written;
                // The box is relative to the place passed in, (5, 3), which is added before
                // comparing. Ink may touch the box's far edge but not pass it.
                EXPECT_GE(x, 5 + box.left);
                EXPECT_LE(x, 5 + box.right);
                EXPECT_GE(y, 3 + box.top);
                EXPECT_LE(y, 3 + box.bottom);
            }
    EXPECT_GT(written, 300);
}
