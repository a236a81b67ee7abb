// Clipboard bitmaps: layers out with the -2 / -3 markers and back, bitmaps written by other programs,
// and malformed blocks that must be refused without reading past them.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

// Copies layers out as packed bitmaps, pastes them back, and feeds hand-made blocks to the same
// reader. Blocks are byte vectors with little-endian fields: header size at offset 0, width at 4,
// height at 8, bit count at 14, compression at 16 and horizontal resolution at 24, which also
// carries the -2 or -3 marker. Palette or masks follow the header, then rows padded to four bytes,
// bottom row first unless the height is negative. Blocks to be read go through ReadBlock, which
// hands them to CreateFromGlobalDib.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t off) {
    // The top byte is widened before its shift, since 128 or more moved up 24 places does not fit
    // a signed int; the marker -2, stored as FE FF FF FF, has such a byte.
    return static_cast<std::uint32_t>(b[off] | (b[off + 1] << 8) | (b[off + 2] << 16)) |
           (static_cast<std::uint32_t>(b[off + 3]) << 24);
}
// Writes in place, low byte first; the vector must already reach off + 4.
void PutU32(std::vector<std::uint8_t>& b, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Needed for two-byte fields: a four-byte write of the bit count at 14 would also overwrite the
// compression at 16.
void PutU16(std::vector<std::uint8_t>& b, std::size_t off, std::uint16_t v) {
    b[off] = static_cast<std::uint8_t>(v);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Hands the reader a heap block of exactly the bytes given, so the sanitizer sees any read past it.
bool ReadBlock(Plaxon& engine, const std::vector<std::uint8_t>& bytes, std::int32_t* marker = nullptr,
               DibHeaderRec* header = nullptr) {
    // An empty block still gets one byte to point at, while the span passed on says 0.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    DibHeaderRec h;
    std::int32_t m = 0;
    const bool ok = engine.CreateFromGlobalDib(
        header ? header : &h, std::span<const std::uint8_t>(exact.get(), bytes.size()), marker ? marker : &m);
    return ok;
}

// A packed bitmap with a 40-byte header; rows must hold DibRowBytes(bpp, w) x h bytes.
std::vector<std::uint8_t> MakeDib(int w, int h, int bpp, std::uint32_t compression, std::int32_t xPels,
                                  const std::vector<std::uint8_t>& extra,
                                  const std::vector<std::uint8_t>& rows, std::uint32_t clrUsed = 0) {
    // Nothing here checks that rows or extra fit the header, so a test can declare one size and
    // supply another. extra holds the palette or the masks.
    std::vector<std::uint8_t> b(40 + extra.size() + rows.size(), 0);
    PutU32(b, 0, 40);
    PutU32(b, 4, static_cast<std::uint32_t>(w));
    PutU32(b, 8, static_cast<std::uint32_t>(h));
    PutU16(b, 12, 1);
    PutU16(b, 14, static_cast<std::uint16_t>(bpp));
    PutU32(b, 16, compression);
    PutU32(b, 20, static_cast<std::uint32_t>(rows.size()));
    PutU32(b, 24, static_cast<std::uint32_t>(xPels));
    PutU32(b, 28, 2835);
    PutU32(b, 32, clrUsed);
    for (std::size_t i = 0; i < extra.size(); ++i) b[40 + i] = extra[i];
    for (std::size_t i = 0; i < rows.size(); ++i) b[40 + extra.size() + i] = rows[i];
    return b;
}

// A missing or too short file gives an empty vector. The 14-byte file header is dropped because a
// clipboard block starts with the bitmap header.
std::vector<std::uint8_t> FixtureDib(const char* name) {
    std::ifstream in(std::string(QUILL_FIXTURES) + "/clipboard/" + name, std::ios::binary);
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 14) return {};
    return std::vector<std::uint8_t>(file.begin() + 14, file.end());  // without the file header
}

TEST(ClipboardBitmap, WholeLayerWithAlphaRoundTrips) {
    LayerTableFixture fx(3, 2);
    LayerRecord& r = fx.rec(fx.head());
    // Each pixel gets its own colour and an opacity from 0 to 250 in steps of 50, so a swapped
    // row, channel or pixel shows up.
    for (int i = 0; i < 6; ++i) {
        std::uint8_t* p = r.pBits + fx.PixelOffset(fx.head(), i % 3, i / 3);
        p[0] = static_cast<std::uint8_t>(10 + i);
        p[1] = static_cast<std::uint8_t>(20 + i);
        p[2] = static_cast<std::uint8_t>(30 + i);
        r.pTrans[i] = static_cast<std::uint8_t>(i * 50);
    }
    Plaxon engine;
    const std::vector<std::uint8_t> block = engine.CopyLayerToClipboard(fx.table(), fx.head(), {});
    ASSERT_EQ(block.size(), 64u);
    EXPECT_EQ(U32At(block, 0), 40u);
    EXPECT_EQ(block[14], 32);
    EXPECT_EQ(U32At(block, 20), 24u);  // biSizeImage
    EXPECT_EQ(static_cast<std::int32_t>(U32At(block, 24)), -2);
    EXPECT_EQ(U32At(block, 28), 2835u);
    EXPECT_EQ(U32At(block, 32), 0u);  // biClrUsed
    // Pixel 4 is (1, 1): blue is 10 + 4 = 14 and alpha 4 x 50 = 200.
    EXPECT_EQ(block[40 + 4 * 4 + 0], 14);
    EXPECT_EQ(block[40 + 4 * 4 + 3], 200);

    Plaxon pasted;
    std::int32_t marker = 0;
    DibHeaderRec header;
    ASSERT_TRUE(ReadBlock(pasted, block, &marker, &header));
    EXPECT_EQ(marker, -2);
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(header.biXPelsPerMeter, -2);
    ASSERT_EQ(pasted.Width(), 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pasted.GetPixelColor(i % 3, i / 3), MakeQuad(10 + i, 20 + i, 30 + i, i * 50)) << i;

    // A text layer gives black with its coverage as alpha.
    r.nKind = kLayerText;
    r.nRowSize = 3;
    const std::vector<std::uint8_t> text = engine.CopyLayerToClipboard(fx.table(), fx.head(), {});
    ASSERT_EQ(text.size(), 64u);
    // Pixel 5 has transparency 5 x 50 = 250, and its colour bytes are 0 although pBits still holds
    // the old colours.
    EXPECT_EQ(U32At(text, 40 + 4 * 5), 250u << 24);
}

TEST(ClipboardBitmap, IndexedLayerCarriesPaletteRowsAndPlane) {
    LayerTableFixture fx(5, 2, 8);
    LayerRecord& r = fx.rec(fx.head());
    for (int i = 0; i < 10; ++i) {
        r.pBits[(i / 5) * r.nRowSize + i % 5] = static_cast<std::uint8_t>(i * 20);
        r.pTrans[i] = static_cast<std::uint8_t>(255 - i);
    }
    Plaxon engine;
    std::vector<std::uint8_t> plane(10, 0);
    const std::vector<std::uint8_t> block = engine.CopyLayerToClipboard(fx.table(), fx.head(), plane);
    // 256 palette entries of 4 bytes, then two rows of 5 bytes padded to 8.
    ASSERT_EQ(block.size(), 40u + 1024u + 16u);
    EXPECT_EQ(static_cast<std::int32_t>(U32At(block, 24)), -3);
    EXPECT_EQ(block[40 + 4 * 7], 7);           // grey palette
    EXPECT_EQ(block[40 + 1024 + 8 + 2], 140);  // row 1, pixel 2 -> index 7 x 20
    // An 8-bit index leaves no room for alpha, so the transparency goes to the caller's plane
    // instead: 255 - 9 = 246.
    EXPECT_EQ(plane[9], 246);
    // A plane too small for the layer is left alone.
    std::vector<std::uint8_t> small(9, 1);
    engine.CopyLayerToClipboard(fx.table(), fx.head(), small);
    EXPECT_EQ(small[0], 1);

    Plaxon pasted;
    std::int32_t marker = 0;
    ASSERT_TRUE(ReadBlock(pasted, block, &marker));
    EXPECT_EQ(marker, -3);
    EXPECT_EQ(pasted.Bpp(), 8);
    EXPECT_EQ(pasted.GetPixelIndex(2, 1), 140);
    EXPECT_EQ(pasted.GetPaletteColor(140), MakeQuad(140, 140, 140));
}

TEST(ClipboardBitmap, RectanglesTakeTheirPixelsAtAnyDepth) {
    LayerTableFixture fx(4, 3);
    LayerRecord& r = fx.rec(fx.head());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = r.pBits + fx.PixelOffset(fx.head(), x, y);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 9;
        }
    Plaxon engine;
    const std::vector<std::uint8_t> block = engine.CopyLayerToGlobal(fx.table(), fx.head(), {}, 1, 1, 2, 2);
    // Both corners are included, so (1, 1) to (2, 2) is 2 x 2 pixels; each row of 6 bytes is
    // padded to 8.
    ASSERT_EQ(block.size(), 40u + 16u);
    EXPECT_EQ(static_cast<std::int32_t>(U32At(block, 24)), -3);
    EXPECT_EQ(block[14], 24);
    EXPECT_EQ(block[40 + 0], 1);      // (1, 1)
    EXPECT_EQ(block[40 + 3], 2);      // (2, 1)
    EXPECT_EQ(block[40 + 8 + 1], 2);  // (1, 2)
    // A right edge before the left one gives an empty block, and so does right edge 4 below, since
    // the columns end at 3.
    EXPECT_TRUE(engine.CopyLayerToGlobal(fx.table(), fx.head(), {}, 2, 0, 1, 0).empty());
    EXPECT_TRUE(engine.CopyLayerToGlobal(fx.table(), fx.head(), {}, 0, 0, 4, 0).empty());

    // On a 4-bit canvas a rectangle starting at an odd column still takes the right pixels.
    LayerTableFixture f4(5, 1, 4);
    std::uint8_t* row = f4.rec(f4.head()).pBits;
    row[0] = 0x12;
    row[1] = 0x34;
    row[2] = 0x50;
    // Pixels 1 to 3 hold 2, 3 and 4 and start in the low half of a byte, so the row has to be
    // shifted by four bits; copying whole bytes would give 0x12 first.
    const std::vector<std::uint8_t> nib = engine.CopyLayerToGlobal(f4.table(), f4.head(), {}, 1, 0, 3, 0);
    ASSERT_EQ(nib.size(), 40u + 64u + 4u);
    EXPECT_EQ(nib[40 + 64], 0x23);
    // Three pixels fill one and a half bytes; the low half of the second is padding and is masked
    // off.
    EXPECT_EQ(nib[40 + 64 + 1] & 0xF0, 0x40);
}

TEST(ClipboardBitmap, ForeignBitmapsAreRead) {
    Plaxon engine;
    // 96 dots per inch from 3780 pixels per metre.
    const std::vector<std::uint8_t> rows24{1, 2, 3, 0};
    // 3780 x 0.0254 = 96.01, which becomes 96. MakeDib sets the vertical value to 2835, so that is
    // overwritten next.
    std::vector<std::uint8_t> dpi96 = MakeDib(1, 1, 24, 0, 3780, {}, rows24);
    PutU32(dpi96, 28, 3780);
    ASSERT_TRUE(ReadBlock(engine, dpi96));
    EXPECT_EQ(engine.Info.nXDpi, 96);
    EXPECT_EQ(engine.Info.nYDpi, 96);
    EXPECT_EQ(engine.GetPixelColor(0, 0), MakeQuad(1, 2, 3));

    // ImageMagick's 32-bit bitmap with a V5 header and masks; the first file row is the bottom one.
    const std::vector<std::uint8_t> v5 = FixtureDib("rgba_v5.bmp");
    ASSERT_EQ(U32At(v5, 0), 124u);
    std::int32_t marker = 1;
    ASSERT_TRUE(ReadBlock(engine, v5, &marker));
    EXPECT_EQ(marker, static_cast<std::int32_t>(U32At(v5, 24)));
    EXPECT_EQ(engine.Bpp(), 32);
    EXPECT_EQ(engine.GetPixelColor(0, 1), MakeQuad(0, 0, 255, 127));
    EXPECT_EQ(engine.GetPixelColor(1, 1), MakeQuad(0, 255, 0, 255));
    EXPECT_EQ(engine.GetPixelColor(2, 0), MakeQuad(255, 0, 0, 255));
    EXPECT_EQ(engine.GetPixelColor(2, 1), 0u);

    const std::vector<std::uint8_t> pal = FixtureDib("pal1.bmp");
    ASSERT_TRUE(ReadBlock(engine, pal));
    EXPECT_EQ(engine.Bpp(), 1);
    EXPECT_EQ(engine.GetPixelColor(0, 1), MakeQuad(30, 20, 10));
    EXPECT_EQ(engine.GetPixelColor(1, 1), MakeQuad(255, 255, 255));

    // 16 bits: 5-6-5 bit fields after a 40-byte header, and the 5-5-5 default; read as 24 bits.
    std::vector<std::uint8_t> masks(12, 0);
    PutU32(masks, 0, 0xF800);
    PutU32(masks, 4, 0x07E0);
    PutU32(masks, 8, 0x001F);
    // The pixels are little-endian: 0xF800 is full red and 0x001F full blue, and 31 of 31 is
    // stretched to 255.
    ASSERT_TRUE(ReadBlock(engine, MakeDib(2, 1, 16, 3, 0, masks, {0x00, 0xF8, 0x1F, 0x00})));
    EXPECT_EQ(engine.Bpp(), 24);
    EXPECT_EQ(engine.GetPixelColor(0, 0), MakeQuad(0, 0, 255));
    EXPECT_EQ(engine.GetPixelColor(1, 0), MakeQuad(255, 0, 0));
    // 0x03E0 fills the five green bits of 5-5-5. Read as 5-6-5 it would be 31 of 63, about half,
    // so 255 shows that the default layout was used.
    ASSERT_TRUE(ReadBlock(engine, MakeDib(1, 1, 16, 0, 0, {}, {0xE0, 0x03, 0, 0})));
    EXPECT_EQ(engine.GetPixelColor(0, 0), MakeQuad(0, 255, 0));

    // A top-down bitmap (negative height) is turned the right way up.
    std::vector<std::uint8_t> topDown = MakeDib(1, 2, 24, 0, 0, {}, {9, 9, 9, 0, 7, 7, 7, 0});
    PutU32(topDown, 8, static_cast<std::uint32_t>(-2));
    ASSERT_TRUE(ReadBlock(engine, topDown));
    EXPECT_EQ(engine.GetPixelColor(0, 1), MakeQuad(9, 9, 9));
    EXPECT_EQ(engine.GetPixelColor(0, 0), MakeQuad(7, 7, 7));
}

TEST(ClipboardBitmap, MalformedBlocksAreRefusedAndTheImageKept) {
    const std::vector<std::uint8_t> rows8(8, 1);
    const std::vector<std::uint8_t> pal2(8, 0);
    std::vector<std::uint8_t> masks(12, 0);
    PutU32(masks, 0, 0xF800);
    PutU32(masks, 4, 0x07E0);
    PutU32(masks, 8, 0x001F);
    // The valid starting point: 256 palette entries and two rows of 2 pixels padded to 4 bytes.
    // Cases made from it by changing one field are refused because of that field alone.
    const std::vector<std::uint8_t> good8 = MakeDib(2, 2, 8, 0, 0, std::vector<std::uint8_t>(1024, 0), rows8);
    struct Bad {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // b is a copy, so good8 stays valid for the next case and for the last check.
    auto with = [](std::vector<std::uint8_t> b, std::size_t off, std::uint32_t v) {
        PutU32(b, off, v);
        return b;
    };
    auto with16 = [](std::vector<std::uint8_t> b, std::size_t off, std::uint16_t v) {
        PutU16(b, off, v);
        return b;
    };
    auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    std::vector<std::uint8_t> nonContiguous = masks;
    // 0xF0F0 has two separate runs of bits, so one shift cannot bring the channel together.
    PutU32(nonContiguous, 0, 0xF0F0);
    // Some sizes worked out: 2000 palette entries need 8000 bytes, but the whole block has 1072.
    // Three 16-bit pixels pad to 8 bytes, so two rows need 16, not 15. Two 1-bit palette entries
    // need 8 bytes, not 4. 100000 rows of 300000 bytes are 30000000000, past 32 bits, where a
    // wrapped product could pass for a small size.
    const Bad cases[] = {
        {"empty", {}},
        {"shorter than a header", std::vector<std::uint8_t>(good8.begin(), good8.begin() + 39)},
        {"core header", with(good8, 0, 12)},
        {"header past the block", with(good8, 0, 5000)},
        {"zero width", with(good8, 4, 0)},
        {"negative width", with(good8, 4, static_cast<std::uint32_t>(-2))},
        {"zero height", with(good8, 8, 0)},
        {"most negative height", with(good8, 8, 0x80000000u)},
        {"2 bits", with16(good8, 14, 2)},
        {"64 bits", with16(good8, 14, 64)},
        {"run-length compressed", with(good8, 16, 1)},
        {"PNG inside", with(good8, 16, 5)},
        {"rows one byte short", cut(good8, 1)},
        {"palette longer than the block", with(good8, 32, 2000)},
        {"absurd palette count", with(good8, 32, 0xFFFFFFFFu)},
        {"bit fields on 24 bits", MakeDib(1, 1, 24, 3, 0, masks, {0, 0, 0, 0})},
        {"bit fields without masks", MakeDib(1, 1, 16, 3, 0, std::vector<std::uint8_t>(12, 0), {0, 0, 0, 0})},
        {"scattered mask", MakeDib(1, 1, 16, 3, 0, nonContiguous, {0, 0, 0, 0})},
        {"masks cut off", MakeDib(1, 1, 16, 3, 0, {}, {})},
        {"16-bit rows short", MakeDib(3, 2, 16, 0, 0, {}, std::vector<std::uint8_t>(15, 0))},
        {"1-bit palette cut", MakeDib(8, 1, 1, 0, 0, std::vector<std::uint8_t>(4, 0), {0, 0, 0, 0})},
        {"huge size, tiny block", MakeDib(100000, 100000, 24, 0, 0, {}, rows8)},
        {"huge width", MakeDib(0x7FFFFFFF, 1, 32, 0, 0, {}, rows8)},
    };
    (void)pal2;
    for (const Bad& c : cases) {
        // A new 5 x 4 image for each case, so the checks below show that a refused block leaves it
        // in place.
        Plaxon engine(5, 4, 24, 0);
        EXPECT_FALSE(ReadBlock(engine, c.bytes)) << c.what;
        EXPECT_EQ(engine.Width(), 5) << c.what;
        EXPECT_TRUE(engine.HasImage()) << c.what;
    }
    Plaxon engine;
    // The unchanged block is accepted, so the refusals above are not caused by the base itself.
    EXPECT_TRUE(ReadBlock(engine, good8));
}

}  // namespace
