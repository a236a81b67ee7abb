#include "engine/color_quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "engine/image_info.h"

namespace {

using Rgb = std::tuple<int, int, int>;

std::set<Rgb> TableColours(const CColorQuantizer& q, int* count = nullptr) {
    RGBQUAD table[256] = {};
    const int n = q.GetColorTable(table, 256);
    if (count) *count = n;
    std::set<Rgb> out;
    for (int i = 0; i < n; ++i) out.insert({table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue});
    return out;
}

TEST(ColorQuantizer, KeepsUpTo256ColoursExactly) {
    LayerTable table;
    table.nBpp = 24;
    table.nWidth = 21;  // odd width: rows are padded to 4 bytes
    table.nHeight = 12;
    const std::size_t rowBytes = static_cast<std::size_t>(DibRowBytes(24, table.nWidth));
    std::vector<std::uint8_t> bits(rowBytes * table.nHeight, 0xEE);  // padding must not be read as pixels
    std::set<Rgb> want;
    for (int y = 0; y < table.nHeight; ++y)
        for (int x = 0; x < table.nWidth; ++x) {
            const int v = y * table.nWidth + x;  // 252 distinct colours
            std::uint8_t* p = &bits[y * rowBytes + x * 3];
            p[0] = static_cast<std::uint8_t>(v);        // blue
            p[1] = static_cast<std::uint8_t>(255 - v);  // green
            p[2] = static_cast<std::uint8_t>(v * 7);    // red
            want.insert({p[2], p[1], p[0]});
        }
    CColorQuantizer q(256, 8);
    EXPECT_EQ(q.ProcessCanvasBits(table, bits.data(), bits.size()), 1);
    int n = 0;
    EXPECT_EQ(TableColours(q, &n), want);
    EXPECT_EQ(n, 252);
}

TEST(ColorQuantizer, ReadsOneAndFourBitPixelsAsWhatTheyAre) {
    RGBQUAD palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = RGBQUAD{static_cast<std::uint8_t>(i * 16), 1, 2, 0};
    struct Case {
        int bpp;
        std::vector<int> used;  // the indices in the picture
    };
    for (const Case& c :
         {Case{1, {1}}, Case{1, {0, 1}}, Case{4, {3, 12}}, Case{4, {15}}, Case{8, {9, 200}}}) {
        SCOPED_TRACE(c.bpp);
        LayerTable table;
        table.nBpp = c.bpp;
        table.nPalColors = 16;
        table.pPalette = palette;
        LayerRecord& base = table.rec[0];
        base.nWidth = 13;
        base.nHeight = 3;
        const std::size_t rowBytes = static_cast<std::size_t>(DibRowBytes(c.bpp, base.nWidth));
        std::vector<std::uint8_t> bits(rowBytes * base.nHeight);  // exactly the layer: nothing beyond is read
        for (int y = 0; y < base.nHeight; ++y)
            for (int x = 0; x < base.nWidth; ++x) {
                const int index = c.used[static_cast<std::size_t>(x + y) % c.used.size()];
                std::uint8_t* row = &bits[y * rowBytes];
                if (c.bpp == 8) row[x] = static_cast<std::uint8_t>(index);
                if (c.bpp == 4) row[x / 2] |= static_cast<std::uint8_t>(index << ((x & 1) ? 0 : 4));
                if (c.bpp == 1) row[x / 8] |= static_cast<std::uint8_t>(index << (7 - x % 8));
            }
        base.pBits = bits.data();
        base.nBitsSize = static_cast<std::int32_t>(bits.size());
        CColorQuantizer q(256, 8);
        EXPECT_EQ(q.ProcessBaseLayer(table), 1);
        std::set<Rgb> want;
        for (int i : c.used) want.insert(i < 16 ? Rgb{2, 1, i * 16} : Rgb{0, 0, 0});
        EXPECT_EQ(TableColours(q), want);
    }
}

TEST(ColorQuantizer, ShortBuffersAndOtherDepths) {
    LayerTable table;
    table.nBpp = 24;
    table.rec[0].nWidth = 4;
    table.rec[0].nHeight = 100;
    std::vector<std::uint8_t> bits(12 * 2 + 5, 40);  // two whole rows and a piece
    table.rec[0].pBits = bits.data();
    table.rec[0].nBitsSize = static_cast<std::int32_t>(bits.size());
    CColorQuantizer q(256, 8);
    EXPECT_EQ(q.ProcessBaseLayer(table), 1);
    EXPECT_EQ(TableColours(q), (std::set<Rgb>{{40, 40, 40}}));
    table.nBpp = 32;
    EXPECT_EQ(q.ProcessBaseLayer(table), 0);
    table.nBpp = 16;
    EXPECT_EQ(q.ProcessCanvasBits(table, bits.data(), bits.size()), 0);
}

TEST(ColorQuantizer, ReducesTheMostRecentDeepestNode) {
    CColorQuantizer q(2, 8);
    q.AddColor(0, 0, 0);
    q.AddColor(255, 255, 255);
    q.AddColor(254, 254, 254);  // a third leaf: the white pair merges
    EXPECT_EQ(q.LeafCount(), 2u);
    RGBQUAD table[4] = {};
    ASSERT_EQ(q.GetColorTable(table, 4), 2);
    EXPECT_EQ(table[0].rgbRed, 0);
    EXPECT_EQ(table[1].rgbRed, 254);  // (255 + 254) / 2
    EXPECT_EQ(table[1].rgbBlue, 254);
}

TEST(ColorQuantizer, NoiseStaysWithinThePalette) {
    CColorQuantizer q(256, 8);
    std::mt19937 rng(3);
    for (int i = 0; i < 200000; ++i) {
        q.AddColor(static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                   static_cast<std::uint8_t>(rng()));
        ASSERT_LE(q.LeafCount(), 256u);
    }
    int n = 0;
    TableColours(q, &n);
    EXPECT_GT(n, 8);
    EXPECT_LE(n, 256);
    RGBQUAD small[4] = {};
    EXPECT_EQ(q.GetColorTable(small, 4), 4);  // never past the table given
}

}  // namespace
