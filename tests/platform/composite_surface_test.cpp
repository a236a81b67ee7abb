// The compositor's 32-bit surface: premultiplied source-over with saturation, logical origin and clip,
// and packed bitmaps drawn nearest-pixel.
#include "platform/core/composite_surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CompositeSurface, SourceOverOfPremultipliedPixels) {
    struct Case {
        std::uint32_t dst, src, out;
    };
    const Case cases[] = {
        {0xFF102030u, 0xFF405060u, 0xFF405060u},  // opaque source replaces
        {0xFF102030u, 0x00000000u, 0xFF102030u},  // transparent source keeps
        {0x00000000u, 0x80404040u, 0x80404040u},  // onto nothing
        // Half alpha over opaque white: 64 + (255 x 127 + 127) / 255 = 64 + 127.
        {0xFFFFFFFFu, 0x80404040u, 0xFFBFBFBFu},
        // A colour above its alpha (the replacing blend modes) saturates instead of wrapping.
        {0xFFFFFFFFu, 0x10F0F0F0u, 0xFFFFFFFFu},
        {0xFF000000u, 0x10F0F0F0u, 0xFFF0F0F0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendPremultipliedPixel(c.dst, c.src), c.out) << std::hex << c.dst << " " << c.src;
}

// The row blend of BlendBottomUp32 gives the bytes of the per-pixel rule for every kind of pixel.
TEST(CompositeSurface, RowBlendMatchesThePixelRule) {
    constexpr int kW = 257;
    constexpr int kH = 9;
    std::vector<std::uint32_t> below(kW * kH);
    std::vector<std::uint32_t> src(kW * kH);
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (std::size_t i = 0; i < below.size(); ++i) {
        below[i] = next() | (next() << 16);
        const std::uint32_t alpha = i % 4 == 0 ? 255u : i % 4 == 1 ? 0u : next() & 0xFFu;
        src[i] = (next() & 0x00FFFFFFu) | (alpha << 24);
    }
    CompositeSurface s(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) s.Row(y)[x] = below[static_cast<std::size_t>(y) * kW + x];
    ASSERT_TRUE(s.BlendBottomUp32(src.data(), kW, kH, 0, 0));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Buffer row 0 is the surface's bottom row.
            const std::size_t at = static_cast<std::size_t>(y) * kW + x;
            const std::size_t from = static_cast<std::size_t>(kH - 1 - y) * kW + x;
            ASSERT_EQ(s.Pixel(x, y), BlendPremultipliedPixel(below[at], src[from])) << x << " " << y;
        }
}

TEST(CompositeSurface, BottomUpBuffersLandAtLogicalPositionsInsideTheClip) {
    CompositeSurface s(4, 3);
    ASSERT_TRUE(s.Valid());
    s.SetOrigin(100, 50);
    EXPECT_EQ(s.ClipBox(), (RectI{100, 50, 104, 53}));
    // A 2 x 2 buffer: row 0 is its bottom row.
    const std::uint32_t bits[4] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
    ASSERT_TRUE(s.BlendBottomUp32(bits, 2, 2, 101, 51));
    EXPECT_EQ(s.Pixel(1, 1), 0xFF000003u);
    EXPECT_EQ(s.Pixel(2, 2), 0xFF000002u);
    EXPECT_EQ(s.Pixel(0, 0), 0u);
    // Clipped to the surface: only the overlapping pixel is drawn.
    s.Fill(0);
    ASSERT_TRUE(s.BlendBottomUp32(bits, 2, 2, 103, 49));
    EXPECT_EQ(s.Pixel(3, 0), 0xFF000001u);  // the buffer's bottom row, left pixel
    // And to a smaller clip box.
    s.Fill(0);
    s.SetClipBox(RectI{101, 51, 102, 52});
    ASSERT_TRUE(s.BlendBottomUp32(bits, 2, 2, 101, 51));
    EXPECT_EQ(s.Pixel(1, 1), 0xFF000003u);
    EXPECT_EQ(s.Pixel(2, 1), 0u);
    EXPECT_FALSE(s.BlendBottomUp32(nullptr, 2, 2, 0, 0));
    EXPECT_FALSE(CompositeSurface(0, 5).Valid());
}

TEST(CompositeSurface, WrapsCallerPixelsWithAStride) {
    std::vector<std::uint32_t> pixels(6 * 2, 7u);
    CompositeSurface s(pixels.data(), 4, 2, 6 * 4);
    ASSERT_TRUE(s.Valid());
    s.Fill(0);
    EXPECT_EQ(pixels[4], 7u);  // outside the surface's width
    const std::uint32_t one = 0xFFABCDEFu;
    s.BlendBottomUp32(&one, 1, 1, 3, 1);
    EXPECT_EQ(pixels[6 + 3], one);
}

TEST(CompositeSurface, PackedBitmapsAreDrawnScaledAndOpaque) {
    // 2 x 1 at 8 bits with a 2-entry palette.
    std::vector<std::uint8_t> dib(40 + 8 + 4, 0);
    dib[0] = 40;
    dib[4] = 2;
    dib[8] = 1;
    dib[12] = 1;
    dib[14] = 8;
    dib[32] = 2;
    dib[40 + 0] = 10;  // entry 0 blue
    dib[40 + 6] = 20;  // entry 1 red
    dib[48] = 0;
    dib[49] = 1;
    CompositeSurface s(4, 2);
    ASSERT_TRUE(s.DrawPackedDib(dib.data(), RectI{0, 0, 4, 2}, nullptr));
    EXPECT_EQ(s.Pixel(1, 1), 0xFF00000Au);
    EXPECT_EQ(s.Pixel(2, 0), 0xFF140000u);
    const RectI clip{0, 0, 1, 1};
    s.Fill(0);
    ASSERT_TRUE(s.DrawPackedDib(dib.data(), RectI{0, 0, 4, 2}, &clip));
    EXPECT_EQ(s.Pixel(1, 0), 0u);
}

}  // namespace
