// The engine image object: creation and its limits, pixel access at every depth against the DIB bytes,
// palettes, resolution, ownership of the block and drawing.
#include "engine/plaxon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/draw_target.h"

namespace {

// Builds the value byte by byte, so the result is little-endian whatever the host's byte order and
// the pointer needs no alignment. Each byte is widened before its shift; without that, p[3] << 24
// would be done in a signed int and could reach the sign bit.
std::uint32_t U32At(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Takes a snapshot of biSizeImage bytes, row padding included, so comparing two results also
// catches stray writes into the padding. The image must have a block.
std::vector<std::uint8_t> Pixels(const Plaxon& img) {
    return std::vector<std::uint8_t>(img.pImageBits, img.pImageBits + img.DibHeader.biSizeImage);
}

}  // namespace

// ---- creation -------------------------------------------------------------------------------------------

TEST(PlaxonCreate, DepthRoundingAndLayoutTable) {
    // bpp is the depth asked for and depth the one the image ends up with; colours and rowBytes
    // follow from the latter.
    struct Case {
        int width, height, bpp;
        int depth;
        std::uint32_t colours, rowBytes;
    };
    // Requests round up to the next of 1, 4, 8, 24 and 32 bits, with 0 taken as 1 and 33 as 32.
    // Rows are padded to whole 32-bit words: 33 pixels at 1 bit need two words, so 8 bytes; 5
    // pixels at 24 bits need 15 bytes, so 16.
    const Case cases[] = {
        {5, 3, 0, 1, 2, 4},    {5, 3, 1, 1, 2, 4},    {33, 2, 1, 1, 2, 8},   {5, 3, 2, 4, 16, 4},
        {9, 3, 4, 4, 16, 8},   {5, 3, 5, 8, 256, 8},  {5, 3, 8, 8, 256, 8},  {5, 3, 9, 24, 0, 16},
        {5, 3, 16, 24, 0, 16}, {5, 3, 24, 24, 0, 16}, {5, 3, 25, 32, 0, 20}, {5, 3, 32, 32, 0, 20},
        {5, 3, 33, 32, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bpp " << c.bpp);
        Plaxon img;
        ASSERT_NE(img.Create(c.width, c.height, c.bpp, kFormatBmp), nullptr);
        EXPECT_EQ(img.Bpp(), c.depth);
        EXPECT_EQ(img.DibHeader.biClrUsed, c.colours);
        EXPECT_EQ(img.Info.nRowBytes, c.rowBytes);
        EXPECT_EQ(img.DibHeader.biSizeImage, c.rowBytes * c.height);
        // The block is a 40-byte header, 4 bytes per palette entry and the rows. For 5 x 3 at 8
        // bits that is 40 + 1024 + 24 = 1088 bytes.
        EXPECT_EQ(img.GetDibSize(), 40 + 4 * c.colours + c.rowBytes * c.height);
        EXPECT_EQ(img.GetBits(), img.pImageBits);
        EXPECT_EQ(img.pImageBits, img.pDib + 40 + 4 * c.colours);
        // The header is stored at the start of the block, little-endian.
        EXPECT_EQ(U32At(img.pDib), 40u);
        // The offsets are those of BITMAPINFOHEADER: width at 4, height at 8, planes at 12, bit
        // count at 14, image size at 20, horizontal resolution at 24 and colours used at 32. The
        // two 16-bit fields are put together by hand because U32At would read both at once.
        EXPECT_EQ(U32At(img.pDib + 4), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(U32At(img.pDib + 8), static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(img.pDib[12] | (img.pDib[13] << 8), 1);
        EXPECT_EQ(img.pDib[14] | (img.pDib[15] << 8), c.depth);
        EXPECT_EQ(U32At(img.pDib + 20), c.rowBytes * c.height);
        // 72 dots per inch divided by 0.0254 metres per inch is 2834.6, rounded to 2835.
        EXPECT_EQ(U32At(img.pDib + 24), 2835u);
        EXPECT_EQ(U32At(img.pDib + 32), c.colours);
        // A new palette is zeroed while the pixel bytes are set to 0xFF. ASSERT stops at the first
        // wrong byte instead of reporting hundreds.
        for (std::uint32_t i = 0; i < 4 * c.colours; ++i) ASSERT_EQ(img.pDib[40 + i], 0) << i;
        for (std::uint8_t b : Pixels(img)) ASSERT_EQ(b, 0xFF);
        EXPECT_EQ(img.Info.nFormat, kFormatBmp);
    }
}

// The request for 2 bits becomes 4, and the 0xFF fill then reads as 15 in both nibbles. As the
// palette starts out black, a new indexed image shows black until a palette is set, although its
// pixels hold the highest index.
TEST(PlaxonCreate, FourBitImageReadsHighestIndexAndBlackPalette) {
    Plaxon img;
    ASSERT_NE(img.Create(5, 3, 2, 0), nullptr);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(img.GetPixelIndex(x, y), 15);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(img.GetPaletteColor(i), 0u);
}

// A zero width or height is turned down before the current block is released, so the same pointer
// is still there afterwards. Negative and oversized requests behave differently: they leave the
// object empty.
TEST(PlaxonCreate, ZeroSizeKeepsTheImage) {
    Plaxon img(4, 4, 24, 0);
    std::uint8_t* block = img.pDib;
    EXPECT_EQ(img.Create(0, 10, 24, 0), nullptr);
    EXPECT_EQ(img.Create(10, 0, 24, 0), nullptr);
    EXPECT_EQ(img.pDib, block);
    EXPECT_EQ(img.Width(), 4);
    EXPECT_EQ(img.Height(), 4);
}

// Each refusal must also drop the 8 x 8 image held before and leave an error text. In the first
// case a row is 65500 x 3 = 196,500 bytes and the total 4,295,097,000; taken modulo 2^32 it looks
// small, so the size has to be checked in wider arithmetic before allocating.
TEST(PlaxonCreate, RefusesSizesThatOverflowOrExceedTheLimit) {
    struct Case {
        int width, height, bpp;
    };
    // 65500 x 21858 at 24 bits wraps to 129,704 bytes in 32 bits; the others overflow bpp x width or
    // pass 2^31 bytes.
    const Case cases[] = {{65500, 21858, 24},  {0x7FFFFFFF, 1, 32}, {46341, 46341, 8},
                          {1, 0x7FFFFFFF, 24}, {-5, 3, 24},         {5, -3, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bpp " << c.bpp);
        Plaxon img(8, 8, 24, 0);
        EXPECT_EQ(img.Create(c.width, c.height, c.bpp, 0), nullptr);
        EXPECT_FALSE(img.HasImage());
        EXPECT_EQ(img.pDib, nullptr);
        EXPECT_EQ(img.Width(), 0);
        EXPECT_EQ(img.Height(), 0);
        EXPECT_STRNE(img.LastError(), "");
        EXPECT_FALSE(img.IsInside(0, 0));
        // With no block left, a read must fall back to the background colour instead of following
        // the null pointer.
        EXPECT_EQ(img.GetPixelColor(0, 0), img.Info.clrBkgnd);
    }
}

TEST(PlaxonCreate, FourArgumentConstructorAndResetDefaults) {
    Plaxon img(3, 2, 8, kFormatGif);
    EXPECT_TRUE(img.HasImage());
    EXPECT_EQ(img.Info.nFormat, kFormatGif);
    EXPECT_EQ(img.Info.nJpegQuality, 150);
    // -1 stands for no background index; an index read outside the image then gives 0.
    EXPECT_EQ(img.Info.nBkgndIndex, -1);
    EXPECT_EQ(img.Info.nXDpi, 72);
    EXPECT_EQ(img.Info.nYDpi, 72);
    EXPECT_EQ(img.DibHeader.biYPelsPerMeter, 2835);
    EXPECT_EQ(img.nOverlayWidth, -1);
    EXPECT_EQ(img.Info.pOwner, nullptr);
    // The one-argument constructor sets the format but makes no block, so the bits and palette
    // accessors have nothing to point at and return null.
    Plaxon empty(kFormatTiff);
    EXPECT_FALSE(empty.HasImage());
    EXPECT_EQ(empty.Info.nFormat, kFormatTiff);
    EXPECT_EQ(empty.GetBits(), nullptr);
    EXPECT_EQ(empty.GetPalette(), nullptr);
}

// ---- pixels against DIB bytes ---------------------------------------------------------------------

TEST(PlaxonPixels, OneBitPacksMostSignificantBitFirst) {
    Plaxon img(10, 2, 1, 0);  // rows of 4 bytes
    ASSERT_EQ(img.Info.nRowBytes, 4u);
    img.SetPixelIndex(0, 0, 0);
    img.SetPixelIndex(9, 0, 0);
    img.SetPixelIndex(3, 1, 0);
    img.SetPixelIndex(4, 1, 1);  // already 1: unchanged
    // Traced from the 0xFF fill: x = 0 clears bit 7 of byte 0, giving 0x7F; x = 9 clears bit 6 of
    // byte 1, giving 0xBF; x = 3 in row 1 clears bit 4 of byte 4, giving 0xEF.
    const std::vector<std::uint8_t> want = {0x7F, 0xBF, 0xFF, 0xFF, 0xEF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Pixels(img), want);
    // Reading from bytes set by hand: x = 9 is bit 6 of the second byte.
    img.pImageBits[1] = 0x40;
    EXPECT_EQ(img.GetPixelIndex(9, 0), 1);
    EXPECT_EQ(img.GetPixelIndex(8, 0), 0);
    EXPECT_EQ(img.GetPixelIndex(10, 0), 0);  // outside, no background index
}

TEST(PlaxonPixels, FourBitLeftPixelIsTheHighNibble) {
    Plaxon img(3, 2, 4, 0);  // rows of 4 bytes
    img.SetPixelIndex(0, 0, 0x3);
    img.SetPixelIndex(1, 0, 0xA);
    img.SetPixelIndex(2, 0, 0x5);
    img.SetPixelIndex(1, 1, 0x17);  // only the low nibble is stored
    // Indices 3 and 0xA share byte 0 as 0x3A. Index 5 goes to the high nibble of byte 1, whose low
    // nibble lies past the width and keeps its fill, giving 0x5F. In row 1, 0x17 is cut to 7 and
    // the left neighbour's F must survive, giving 0xF7.
    const std::vector<std::uint8_t> want = {0x3A, 0x5F, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Pixels(img), want);
    img.pImageBits[0] = 0xC4;
    EXPECT_EQ(img.GetPixelIndex(0, 0), 0xC);
    EXPECT_EQ(img.GetPixelIndex(1, 0), 0x4);
}

TEST(PlaxonPixels, EightBitIndicesAndPaletteColours) {
    Plaxon img(3, 2, 8, 0);
    // The arguments here run red, green, blue, fourth, whereas MakeQuad takes blue first. The same
    // colour is therefore written as 10, 20, 30 here and as 30, 20, 10 below.
    img.SetPaletteColor(7, 10, 20, 30, 40);
    img.SetPixelIndex(2, 1, 7);
    // Three 8-bit pixels are padded to a 4-byte row, so row 1 starts at byte 4.
    EXPECT_EQ(img.pImageBits[4 + 2], 7);
    EXPECT_EQ(img.GetPixelIndex(2, 1), 7);
    EXPECT_EQ(img.GetPixelColor(2, 1), MakeQuad(30, 20, 10, 40));
    // Palette entry bytes are blue, green, red, fourth.
    const std::uint8_t* entry = img.pDib + 40 + 7 * 4;
    EXPECT_EQ(entry[0], 30);
    EXPECT_EQ(entry[1], 20);
    EXPECT_EQ(entry[2], 10);
    EXPECT_EQ(entry[3], 40);
}

TEST(PlaxonPixels, TrueColourBytesAreBlueGreenRed) {
    Plaxon img(5, 2, 24, 0);  // rows of 16 bytes
    img.SetPixelBlock(4, 1, MakeQuad(1, 2, 3, 99), 1);
    // Row 1 starts at byte 16 and pixel 4 at 4 x 3 = 12 within it. It fills bytes 12 to 14,
    // leaving one padding byte.
    const std::uint8_t* p = img.pImageBits + 16 + 12;
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 3);
    EXPECT_EQ(img.pImageBits[16 + 15], 0xFF);  // padding untouched
    // The 99 has no place in a 24-bit pixel, so the colour reads back with a fourth byte of 0.
    EXPECT_EQ(img.GetPixelColor(4, 1), MakeQuad(1, 2, 3, 0));

    Plaxon img32(2, 2, 32, 0);
    img32.SetPixelBlock(1, 1, MakeQuad(4, 5, 6, 7), 1);
    const std::uint8_t* q = img32.pImageBits + 8 + 4;
    EXPECT_EQ(q[0], 4);
    EXPECT_EQ(q[1], 5);
    EXPECT_EQ(q[2], 6);
    EXPECT_EQ(q[3], 0xFF);  // the fourth byte is not written
    // At 32 bits the fourth byte is read from the block, so it shows the 0xFF of the creation fill
    // and not the 7 that was passed.
    EXPECT_EQ(img32.GetPixelColor(1, 1), MakeQuad(4, 5, 6, 0xFF));
}

TEST(PlaxonPixels, IndexedBlockTakesNearestEntryAndRefusesWhatDoesNotFit) {
    Plaxon img(4, 4, 8, 0);
    img.MakeGreyPalette();
    // Grey 100 differs from this colour by 1 in red alone, while grey 101 differs by 1 in both
    // blue and green, so index 100 is the nearest. The 2 x 2 block covers x and y from 1 to 2.
    img.SetPixelBlock(1, 1, MakeQuad(100, 100, 101), 2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool in = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            EXPECT_EQ(img.GetPixelIndex(x, y), in ? 100 : 255) << x << "," << y;
        }
    // A block that does not fit is refused whole, not clipped: size 2 at x = 3 would cover columns
    // 3 and 4 of a 4-pixel row, and column 3 stays unchanged too. Colour 0 matches grey entry 0,
    // so a stray write would show against the 255 and 100 already there.
    const auto before = Pixels(img);
    img.SetPixelBlock(3, 0, 0, 2);   // past the right edge
    img.SetPixelBlock(0, 3, 0, 2);   // past the top
    img.SetPixelBlock(-1, 0, 0, 1);  // negative positions
    img.SetPixelBlock(0, -1, 0, 1);
    img.SetPixelBlock(0, 0, 0, 0);
    EXPECT_EQ(Pixels(img), before);
}

TEST(PlaxonPixels, OutsideReadsGiveTheBackground) {
    Plaxon img(4, 4, 8, 0);
    img.SetPaletteColor(3, 9, 8, 7);
    EXPECT_EQ(img.GetPixelIndex(-1, 0), 0);
    img.Info.nBkgndIndex = 7;
    EXPECT_EQ(img.GetPixelIndex(-1, 0), 7);
    img.Info.nBkgndIndex = 3;
    img.Info.clrBkgnd = MakeQuad(1, 1, 1);
    // When the image has a palette and a background index, the palette entry wins over clrBkgnd.
    // Entry 3 was set as red 9, green 8, blue 7, hence 7, 8, 9 in MakeQuad order.
    EXPECT_EQ(img.GetPixelColor(4, 0), MakeQuad(7, 8, 9));
    img.SetPixelIndex(4, 0, 1);  // ignored
    Plaxon rgb(4, 4, 24, 0);
    rgb.Info.nBkgndIndex = 3;
    rgb.Info.clrBkgnd = MakeQuad(5, 6, 7);
    // The background index means nothing without a palette, so the true-colour image falls back to
    // clrBkgnd.
    EXPECT_EQ(rgb.GetPixelColor(0, 4), MakeQuad(5, 6, 7));
    EXPECT_EQ(rgb.GetPixelIndex(0, 0), 0);  // no palette
}

TEST(PlaxonPixels, SwapRowRedBlueNeverWritesPastItsLength) {
    Plaxon img(5, 1, 24, 0);  // row of 16 bytes
    std::vector<std::uint8_t> buf(32);
    for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<std::uint8_t>(i);
    // Swaps in a fresh copy of buf on each call, so the results do not build on one another. The
    // buffer is longer than the image row, which lets the test see writes beyond the permitted
    // length.
    auto swapped = [&](std::uint32_t len) {
        std::vector<std::uint8_t> b = buf;
        img.SwapRowRedBlue(b.data(), len);
        return b;
    };
    std::vector<std::uint8_t> want = buf;
    std::swap(want[0], want[2]);
    EXPECT_EQ(swapped(4), want);  // the group 3..5 does not fit in 4 bytes
    std::swap(want[3], want[5]);
    EXPECT_EQ(swapped(6), want);
    // Cut to the row size (16): five whole groups, bytes 15 onwards untouched.
    want = buf;
    // A 16-byte row holds 16 / 3 = 5 whole groups, ending at byte 14. A sixth group would start in
    // the padding and run past the row.
    for (int g = 0; g < 5; ++g) std::swap(want[3 * g], want[3 * g + 2]);
    EXPECT_EQ(swapped(32), want);
    EXPECT_EQ(swapped(0), buf);
    // At 8 bits the bytes are palette indices, not colour channels; swapping them would move
    // pixels, so the call must do nothing.
    Plaxon indexed(5, 1, 8, 0);
    std::vector<std::uint8_t> b = buf;
    indexed.SwapRowRedBlue(b.data(), 6);
    EXPECT_EQ(b, buf);
}

// ---- palette ------------------------------------------------------------------------------------------

TEST(PlaxonPalette, GreyPalettesAndChannels) {
    Plaxon img(2, 2, 4, 0);
    img.MakeGreyPalette();
    // The 16 entries are spread evenly from 0 to 255, so the step is 255 / 15 = 17. With two
    // entries the step is 255, which gives black and white.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(img.GetPaletteColor(i), MakeQuad(17 * i, 17 * i, 17 * i)) << i;
    EXPECT_FALSE(img.HasGreyPalette());  // entry 1 is 17, not 1
    Plaxon mono(2, 2, 1, 0);
    mono.MakeGreyPalette();
    EXPECT_EQ(mono.GetPaletteColor(1), MakeQuad(255, 255, 255));

    Plaxon img8(2, 2, 8, 0);
    // The grey check wants entry i to hold i in its three colour channels. A new, all-zero palette
    // fits at entry 0 and fails at entry 1.
    EXPECT_FALSE(img8.HasGreyPalette());  // all black
    img8.MakeGreyPalette();
    EXPECT_TRUE(img8.HasGreyPalette());
    img8.SetPaletteColor(5, 5, 5, 5, 77);  // the fourth byte is ignored
    EXPECT_TRUE(img8.HasGreyPalette());

    std::uint8_t red[3] = {10, 20, 30}, green[3] = {40, 50, 60};
    img8.SetPaletteChannels(3, red, green, nullptr);  // blue takes green
    // Entry 1 takes red 20 and green 50, and the missing blue channel repeats the green. Just the
    // first 3 entries are written, so entry 5 keeps its colour and its fourth byte of 77.
    EXPECT_EQ(img8.GetPaletteColor(1), MakeQuad(50, 50, 20, 0));
    EXPECT_EQ(img8.GetPaletteColor(5), MakeQuad(5, 5, 5, 77));
    img8.SetPaletteChannels(2, red, nullptr, nullptr);
    // With green missing as well, it falls back to red and blue follows, so a single channel array
    // yields greys.
    EXPECT_EQ(img8.GetPaletteColor(1), MakeQuad(20, 20, 20, 0));

    Plaxon rgb(2, 2, 24, 0);
    EXPECT_FALSE(rgb.HasGreyPalette());
    EXPECT_EQ(rgb.GetPaletteColor(0), 0u);
    rgb.SetPaletteColor(0, 1, 2, 3);  // no palette: nothing
    EXPECT_EQ(rgb.NearestPaletteIndex(MakeQuad(1, 2, 3)), 0);
}

TEST(PlaxonPalette, IndexIsAByteAndLimitedToTheColourCount) {
    Plaxon img(2, 2, 1, 0);
    img.SetPaletteColor(1, 1, 2, 3);
    img.SetPaletteColor(2, 9, 9, 9);  // beyond the 2 entries
    // Entry 2 lies outside a 1-bit palette, so the write before is dropped and the read gives 0.
    // Without the check the write would land in the pixel bytes that follow the palette.
    EXPECT_EQ(img.GetPaletteColor(2), 0u);
    // The index is narrowed to a byte before it is compared with the colour count: 257 modulo 256
    // is 1, which is in range.
    EXPECT_EQ(img.GetPaletteColor(257), MakeQuad(3, 2, 1));  // 257 taken as the byte 1
    RGBQUAD entries[4] = {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}, {4, 4, 4, 0}};
    img.SetPalette(entries, 4);  // at most the palette's size
    EXPECT_EQ(img.GetPaletteColor(1), MakeQuad(2, 2, 2));
}

TEST(PlaxonPalette, NearestIndexTieKeepsTheLowerEntry) {
    Plaxon img(1, 1, 8, 0);
    img.SetPaletteColor(4, 10, 0, 0);
    img.SetPaletteColor(9, 10, 0, 0);
    for (int i = 0; i < 256; ++i)
        if (i != 4 && i != 9) img.SetPaletteColor(i, 200, 200, 200);
    // Entries 4 and 9 hold the same red of 10, both 2 away from the wanted 12, and the others are
    // far off. The lower index has to win so that equal colours map to the same entry.
    EXPECT_EQ(img.NearestPaletteIndex(MakeQuad(0, 0, 12)), 4);
    img.SetPaletteColor(2, 11, 0, 0);  // equal distance 1 from 12 as 11 is nearer than 10
    EXPECT_EQ(img.NearestPaletteIndex(MakeQuad(0, 0, 12)), 2);
    // Entry 2 is now only 1 away but entry 4 matches exactly, so a lower index does not beat a
    // smaller distance.
    EXPECT_EQ(img.NearestPaletteIndex(MakeQuad(0, 0, 10)), 4);
}

TEST(PlaxonPalette, CanvasPaletteColour) {
    LayerTable table;
    RGBQUAD pal[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    EXPECT_EQ(Plaxon::GetCanvasPaletteColor(table, 0), 0u);
    table.pPalette = pal;
    table.nPalColors = 2;
    EXPECT_EQ(Plaxon::GetCanvasPaletteColor(table, 1), MakeQuad(5, 6, 7, 8));
    EXPECT_EQ(Plaxon::GetCanvasPaletteColor(table, 2), 0u);
    // pal is declared after table and goes out of scope first, so the pointer is cleared while the
    // array still exists.
    table.pPalette = nullptr;
}

// ---- resolution and geometry --------------------------------------------------------------------

TEST(PlaxonResolution, DotsPerInchToPixelsPerMetre) {
    Plaxon img(2, 2, 24, 0);
    // The factor is 1 / 0.0254: 96 dpi gives 3779.5, rounded up to 3780, and 300 gives 11811.02,
    // rounded down. Zero is accepted and stays zero.
    const std::pair<int, int> cases[] = {{72, 2835}, {96, 3780}, {300, 11811}, {0, 0}};
    for (auto [dpi, ppm] : cases) {
        img.SetXDpi(dpi);
        img.SetYDpi(dpi);
        EXPECT_EQ(img.Info.nXDpi, dpi);
        EXPECT_EQ(img.DibHeader.biXPelsPerMeter, ppm);
        EXPECT_EQ(img.DibHeader.biYPelsPerMeter, ppm);
        // The header exists twice, as DibHeader and as the bytes at the start of the block. A
        // setter that updated just one would let them disagree.
        EXPECT_EQ(U32At(img.pDib + 24), static_cast<std::uint32_t>(ppm));  // the stored header follows
        EXPECT_EQ(U32At(img.pDib + 28), static_cast<std::uint32_t>(ppm));
    }
}

TEST(PlaxonGeometry, CornersAndInside) {
    PointI lo, hi;
    // Each axis is sorted on its own, so the results need not be either of the points passed in:
    // (5, 1) and (2, 7) give (2, 1) and (5, 7).
    Plaxon::OrderCorners(5, 1, 2, 7, lo, hi);
    EXPECT_EQ(lo, (PointI{2, 1}));
    EXPECT_EQ(hi, (PointI{5, 7}));
    Plaxon img(3, 2, 24, 0);
    EXPECT_TRUE(img.IsInside(2, 1));
    EXPECT_FALSE(img.IsInside(3, 0));
    EXPECT_FALSE(img.IsInside(0, 2));
    EXPECT_FALSE(img.IsInside(-1, 0));
    EXPECT_EQ(Plaxon::RowBytes32(7), 28u);
    LayerTable t;
    t.nBpp = 4;
    t.nWidth = 9;
    // Nine pixels at 4 bits are 36 bits, which take two 32-bit words, so 8 bytes.
    EXPECT_EQ(Plaxon::CanvasRowBytes(t), 8);
}

// ---- ownership ------------------------------------------------------------------------------------------

namespace {
// Writes a pattern through the whole pixel area, padding included. As 7 is odd, i * 7 modulo 256
// does not repeat within 256 bytes, so a shifted or partly copied block shows up in a comparison.
void Fill(Plaxon& img) {
    for (std::uint32_t i = 0; i < img.DibHeader.biSizeImage; ++i)
        img.pImageBits[i] = static_cast<std::uint8_t>(i * 7);
}
}  // namespace

TEST(PlaxonOwnership, TakeImageFromMovesEverythingAndEmptiesTheSource) {
    Plaxon src(5, 3, 8, kFormatGif);
    src.MakeGreyPalette();
    Fill(src);
    src.Info.nFrameCount = 4;
    src.SetXDpi(300);
    const auto pixels = Pixels(src);
    Plaxon dst(2, 2, 24, 0);
    // The target differs from the source in size, depth and palette, so the depth, palette,
    // resolution and Info must all come across with the pixels.
    dst.TakeImageFrom(src);
    EXPECT_FALSE(src.HasImage());
    EXPECT_EQ(src.Width(), 0);
    EXPECT_EQ(src.Height(), 0);
    ASSERT_TRUE(dst.HasImage());
    EXPECT_EQ(dst.Width(), 5);
    EXPECT_EQ(dst.Bpp(), 8);
    EXPECT_EQ(Pixels(dst), pixels);
    EXPECT_TRUE(dst.HasGreyPalette());
    EXPECT_EQ(dst.Info.nFrameCount, 4);
    EXPECT_EQ(dst.DibHeader.biXPelsPerMeter, 11811);
    EXPECT_EQ(dst.Info.nFormat, kFormatGif);
    EXPECT_EQ(dst.Info.pOwner, nullptr);
}

TEST(PlaxonOwnership, BorrowerNeverFreesTheOwnersBlock) {
    Plaxon owner(4, 4, 24, 0);
    Fill(owner);
    const auto pixels = Pixels(owner);
    {
        Plaxon borrower(kFormatBmp);
        borrower.ShareImageOf(&owner);
        EXPECT_EQ(borrower.pDib, owner.pDib);
        EXPECT_EQ(borrower.pImageBits, owner.pImageBits);
        EXPECT_EQ(borrower.Info.pOwner, &owner);
        // A null argument leaves the present borrowing as it is and does not empty the borrower.
        borrower.ShareImageOf(nullptr);  // nothing
        EXPECT_EQ(borrower.pDib, owner.pDib);
    }
    // The borrower's destructor has just run. The owner's bytes are read through its own pointer,
    // which would be dangling had the borrower freed the block.
    EXPECT_EQ(Pixels(owner), pixels);
    {
        // Replacing a borrower's image (copy, move, create) forgets the borrowed block.
        Plaxon other(2, 2, 8, 0);
        Plaxon b1(kFormatBmp), b2(kFormatBmp), b3(kFormatBmp);
        b1.ShareImageOf(&owner);
        // The copy has to come before b2 takes the image, since that call leaves other empty.
        b1.Copy(other, false);
        b2.ShareImageOf(&owner);
        b2.TakeImageFrom(other);
        b3.ShareImageOf(&owner);
        b3.Create(3, 3, 24, 0);
        EXPECT_EQ(b1.Info.pOwner, nullptr);
        EXPECT_EQ(b2.Info.pOwner, nullptr);
        EXPECT_EQ(b3.Info.pOwner, nullptr);
        EXPECT_NE(b1.pDib, owner.pDib);
    }
    EXPECT_EQ(Pixels(owner), pixels);
}

TEST(PlaxonOwnership, CopyOfABorrowerOwnsItsBlock) {
    Plaxon owner(3, 3, 24, 0);
    Fill(owner);
    Plaxon borrower(kFormatBmp);
    borrower.ShareImageOf(&owner);
    for (bool whole : {false, true}) {
        Plaxon copy(borrower, whole);
        EXPECT_EQ(copy.Info.pOwner, nullptr);
        EXPECT_NE(copy.pDib, owner.pDib);
        EXPECT_EQ(Pixels(copy), Pixels(owner));
    }
    Plaxon moved(kFormatBmp);
    // The borrower has no right to give the block away, so the taker gets a copy of it and the
    // owner stays as it was.
    moved.TakeImageFrom(borrower);
    EXPECT_EQ(moved.Info.pOwner, nullptr);
    EXPECT_TRUE(owner.HasImage());  // the owner keeps its image
    EXPECT_EQ(Pixels(moved), Pixels(owner));
}

TEST(PlaxonOwnership, OwnerTakingBackFromItsBorrowerKeepsItsImage) {
    Plaxon owner(3, 3, 24, 0);
    Fill(owner);
    const auto pixels = Pixels(owner);
    Plaxon borrower(kFormatBmp);
    borrower.ShareImageOf(&owner);
    // Source and target point at the same block here. If the target freed its old image before
    // reading the source, it would copy from freed memory; the same danger holds for TakeImageFrom
    // below.
    owner.Copy(borrower, true);
    EXPECT_EQ(Pixels(owner), pixels);
    owner.TakeImageFrom(borrower);
    EXPECT_FALSE(borrower.HasImage());
    EXPECT_EQ(Pixels(owner), pixels);
}

TEST(PlaxonOwnership, CopyWithAndWithoutTheWholeBlock) {
    Plaxon src(3, 2, 8, kFormatTiff);
    src.MakeGreyPalette();
    Fill(src);
    src.SetXDpi(300);
    src.Info.nJpegQuality = 80;
    Plaxon whole(src, true);
    // A whole copy matches byte for byte over the header, palette and pixels, so it carries the
    // 300 dpi resolution along. The partial copy takes pixels, palette and Info but keeps a newly
    // made header.
    EXPECT_EQ(std::memcmp(whole.pDib, src.pDib, src.GetDibSize()), 0);
    EXPECT_EQ(whole.DibHeader.biXPelsPerMeter, 11811);
    Plaxon part(src, false);
    EXPECT_EQ(Pixels(part), Pixels(src));
    EXPECT_TRUE(part.HasGreyPalette());
    EXPECT_EQ(part.Info.nJpegQuality, 80);
    EXPECT_EQ(part.Info.nFormat, kFormatTiff);
    EXPECT_EQ(part.DibHeader.biXPelsPerMeter, 2835);  // the header's resolution stays its own

    Plaxon empty(kFormatBmp);
    Plaxon copyOfEmpty(empty, true);
    EXPECT_FALSE(copyOfEmpty.HasImage());
    Plaxon target(4, 4, 24, 0);
    // Copying from an empty image is not ignored: the target's own 4 x 4 image is dropped.
    target.Copy(empty, false);
    EXPECT_FALSE(target.HasImage());
    EXPECT_EQ(target.Width(), 0);
}

TEST(PlaxonOwnership, FreeBuffersAndDestroyLeaveNoImage) {
    Plaxon img(4, 4, 24, 0);
    // Both arrays are handed over to the object: the test keeps no pointer and never deletes them.
    // They must come from new[] with these element types.
    img.WorkMask = new std::uint8_t[16];
    img.CompositeCache = new std::uint32_t[16];
    img.FreeBuffers();
    EXPECT_FALSE(img.HasImage());
    EXPECT_EQ(img.Width(), 0);
    EXPECT_EQ(img.Height(), 0);
    // What remains is the 40-byte header, as there are no palette entries and no pixel bytes to
    // add.
    EXPECT_EQ(img.GetDibSize(), 40u);
    EXPECT_EQ(img.WorkMask, nullptr);
    EXPECT_EQ(img.CompositeCache, nullptr);
    EXPECT_FALSE(img.IsInside(0, 0));
    img.SetPixelBlock(0, 0, 0, 1);  // ignored, no crash
    img.Destroy();
    img.Destroy();  // twice is harmless; the destructor runs it once more
}

TEST(PlaxonOwnership, CopyInfoBlockOnlyWithoutABlock) {
    Plaxon src(2, 2, 24, kFormatJpeg);
    src.Info.nFrame = 3;
    Plaxon empty(kFormatBmp);
    empty.CopyInfoBlock(src);
    EXPECT_EQ(empty.Info.nFrame, 3);
    Plaxon full(2, 2, 24, kFormatBmp);
    full.CopyInfoBlock(src);
    // Info also holds nRowBytes, which has to agree with the block, so an object that already has
    // a block keeps its own values.
    EXPECT_EQ(full.Info.nFrame, 0);
}

TEST(PlaxonOwnership, CreateFromBitmap) {
    PlatformBitmap bmp;
    bmp.width = 2;
    bmp.height = 2;
    bmp.bpp = 24;
    // Two 24-bit pixels take 6 bytes and 2 of padding, so row 1 starts at index 8 and pixel (1, 1)
    // at index 11, which holds 10, 11, 12.
    bmp.rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    Plaxon img(kFormatBmp);
    EXPECT_TRUE(img.CreateFromBitmap(&bmp));
    EXPECT_EQ(img.GetPixelColor(1, 1), MakeQuad(10, 11, 12));
    // Leaves 8 bytes, one row of the two that the height still announces, so reading the rows
    // fails.
    bmp.rows.resize(8);
    Plaxon shortRows(kFormatBmp);
    EXPECT_FALSE(shortRows.CreateFromBitmap(&bmp));
    EXPECT_STREQ(shortRows.LastError(), "GetDIBits failed");
    EXPECT_EQ(shortRows.GetPixelColor(1, 1), MakeQuad(255, 255, 255));
    EXPECT_FALSE(shortRows.CreateFromBitmap(nullptr));
    EXPECT_FALSE(shortRows.HasImage());
}

TEST(PlaxonError, LastErrorIsCutTo255Characters) {
    Plaxon img;
    const std::string longText(400, 'x');
    img.SetLastError(longText.c_str());
    EXPECT_EQ(std::strlen(img.LastError()), 255u);
}

// ---- drawing ----------------------------------------------------------------------------------------------

namespace {
// Stands in for a real drawing surface: it stores the rectangles of each call in order and ignores
// the pixel data. It reports success, so a false result in these tests comes from the image's own
// checks.
class RecordingTarget : public DrawTarget {
  public:
    struct Call {
        RectI dest;
        bool clipped;
        RectI clip;
    };
    bool DrawPackedDib(const std::uint8_t*, const RectI& dest, const RectI* clip) override {
        // The clip is copied because its pointer need not outlive the call. The flag is kept apart
        // since a null clip is stored as a default rectangle, which could not be told from one
        // really passed.
        calls.push_back(Call{dest, clip != nullptr, clip ? *clip : RectI{}});
        return true;
    }
    std::vector<Call> calls;
};
}  // namespace

TEST(PlaxonDraw, TilesCoverTheRectangleCutAtTheEdges) {
    Plaxon img(4, 3, 24, 0);
    RecordingTarget t;
    // Tiles 4 wide and 3 high start at x = 1, 5, 9 and y = 2, 5, 8, giving 3 x 3 calls, row by
    // row. Each keeps its full size and just the clip is cut: the last column is drawn at 9 to 13
    // but clipped at 11.
    img.DrawTiled(&t, RectI{1, 2, 11, 9});  // 10 x 7
    ASSERT_EQ(t.calls.size(), 9u);
    const RectI clips[] = {{1, 2, 5, 5},  {5, 2, 9, 5}, {9, 2, 11, 5}, {1, 5, 5, 8}, {5, 5, 9, 8},
                           {9, 5, 11, 8}, {1, 8, 5, 9}, {5, 8, 9, 9},  {9, 8, 11, 9}};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(t.calls[i].clip, clips[i]) << i;
        EXPECT_EQ(t.calls[i].dest.Width(), 4);
        EXPECT_EQ(t.calls[i].dest.Height(), 3);
        EXPECT_EQ(t.calls[i].dest.left, clips[i].left);
        EXPECT_EQ(t.calls[i].dest.top, clips[i].top);
    }
}

TEST(PlaxonDraw, ClippedAndStretchedResults) {
    Plaxon img(4, 3, 24, 0);
    RecordingTarget t;
    // A size of -1 by -1 stands for the image's own size. A different positive size counts as
    // success without a call to the target, while a zero width or a null target is a failure.
    EXPECT_TRUE(img.DrawClipped(&t, 0, 0, -1, -1, nullptr));
    EXPECT_EQ(t.calls.size(), 1u);
    EXPECT_TRUE(img.DrawClipped(&t, 0, 0, 5, 3, nullptr));  // other size: nothing drawn
    EXPECT_EQ(t.calls.size(), 1u);
    EXPECT_FALSE(img.DrawClipped(&t, 0, 0, 0, 3, nullptr));
    EXPECT_FALSE(img.DrawClipped(nullptr, 0, 0, -1, -1, nullptr));
    EXPECT_TRUE(img.DrawStretched(&t, 1, 1, 8, 6));
    // The arguments are position and size but the target gets edges: 1 + 8 = 9 and 1 + 6 = 7.
    EXPECT_EQ(t.calls.back().dest, (RectI{1, 1, 9, 7}));
    Plaxon empty;
    EXPECT_FALSE(empty.DrawStretched(&t, 0, 0, 1, 1));
    EXPECT_FALSE(empty.DrawClipped(&t, 0, 0, 1, 1, nullptr));
}

TEST(PlaxonBlock, CreateForDecodeSetsOnlyTheRowPadding) {
    for (const int bpp : {1, 4, 8, 24, 32}) {
        Plaxon image;
        ASSERT_TRUE(image.CreateForDecode(7, 3, bpp, 0));
        // Bytes that hold pixels, rounded up. For 7 pixels that is 1 of 4 at 1 bit, 7 of 8 at 8
        // bits and 21 of 24 at 24 bits; at 4 and 32 bits the row has no padding and the inner loop
        // does not run. Pixel bytes are not checked, as the decoder is to write them.
        const std::size_t used = (7 * static_cast<std::size_t>(image.Bpp()) + 7) / 8;
        for (int y = 0; y < 3; ++y)
            for (std::size_t i = used; i < image.Info.nRowBytes; ++i)
                EXPECT_EQ(image.pImageBits[y * image.Info.nRowBytes + i], 0xFF) << bpp << " bits, row " << y;
    }
}

TEST(PlaxonBlock, TakeImageFromHandsAnOwnedBlockOverAndCopiesABorrowedOne) {
    Plaxon source(5, 4, 24, 0);
    source.pImageBits[3] = 42;
    const std::uint8_t* block = source.pDib;
    Plaxon target;
    target.TakeImageFrom(source);
    // The equal address shows that an owned block changes hands without its pixels being copied.
    EXPECT_EQ(target.pDib, block);
    EXPECT_EQ(target.pImageBits[3], 42);
    EXPECT_FALSE(source.HasImage());
    EXPECT_EQ(source.Width(), 0);

    Plaxon lender(3, 2, 8, 0);
    lender.pImageBits[1] = 7;
    Plaxon borrower;
    borrower.ShareImageOf(&lender);
    Plaxon taker;
    taker.TakeImageFrom(borrower);
    ASSERT_TRUE(taker.HasImage());
    EXPECT_NE(taker.pDib, lender.pDib);
    EXPECT_EQ(taker.pImageBits[1], 7);
    EXPECT_TRUE(lender.HasImage());
    EXPECT_EQ(lender.pImageBits[1], 7);
}

TEST(PlaxonBlock, CreateForDecodeFromTakesTheDonorsBlockOnlyWhenItsLayoutIsTheSame) {
    struct Case {
        int donorW, donorH, donorBpp, w, h, bpp;
        bool reused;
    };
    // Equal byte counts are not enough: 8 x 3 and 7 x 3 at 24 bits both have 24-byte rows, yet the
    // widths differ. The depth is compared after rounding, so a request for 21 bits becomes 24 and
    // can reuse a 24-bit donor.
    const Case cases[] = {
        {7, 3, 24, 7, 3, 24, true},  {7, 3, 8, 7, 3, 8, true},    {9, 5, 1, 9, 5, 1, true},
        {7, 3, 32, 7, 3, 32, true},  {7, 3, 24, 7, 3, 8, false},  {7, 3, 8, 7, 3, 24, false},
        {7, 3, 24, 3, 7, 24, false}, {8, 3, 24, 7, 3, 24, false}, {7, 3, 24, 7, 4, 24, false},
        {7, 3, 4, 7, 3, 8, false},   {6, 3, 24, 6, 3, 21, true},
    };
    for (const Case& c : cases) {
        Plaxon donor(c.donorW, c.donorH, c.donorBpp, 0);
        ASSERT_TRUE(donor.HasImage());
        // Marks the donor's padding as well, so that a reused block whose padding was not set
        // again fails the 0xFF check at the end.
        std::memset(donor.pImageBits, 0x5A, donor.DibHeader.biSizeImage);
        const std::uint8_t* block = donor.pDib;
        Plaxon image(3), fresh(3);
        ASSERT_TRUE(image.CreateForDecodeFrom(donor, c.w, c.h, c.bpp, 2))
            << c.w << "x" << c.h << "x" << c.bpp;
        ASSERT_TRUE(fresh.CreateForDecode(c.w, c.h, c.bpp, 2));
        // A block freed and allocated again may come back at the same address, so only the taking is
        // told by the address.
        if (c.reused) {
            EXPECT_EQ(image.pDib, block) << c.donorBpp << " -> " << c.bpp;
        }
        // The donor ends up empty whether its block was reused or not, so a caller cannot count on
        // its image after the call.
        EXPECT_FALSE(donor.HasImage());
        // The same header, palette room and row padding as a block made afresh.
        ASSERT_EQ(image.GetDibSize(), fresh.GetDibSize());
        ASSERT_EQ(image.pImageBits - image.pDib, fresh.pImageBits - fresh.pDib);
        EXPECT_EQ(
            std::memcmp(image.pDib, fresh.pDib, static_cast<std::size_t>(fresh.pImageBits - fresh.pDib)), 0);
        EXPECT_EQ(std::memcmp(&image.DibHeader, &fresh.DibHeader, sizeof fresh.DibHeader), 0);
        EXPECT_EQ(image.Info.nRowBytes, fresh.Info.nRowBytes);
        EXPECT_EQ(image.Info.nFormat, 2);
        const std::size_t used =
            (static_cast<std::size_t>(c.w) * static_cast<std::size_t>(image.Bpp()) + 7) / 8;
        for (int y = 0; y < c.h; ++y)
            for (std::size_t i = used; i < image.Info.nRowBytes; ++i)
                EXPECT_EQ(image.pImageBits[y * image.Info.nRowBytes + i], 0xFF)
                    << c.bpp << " bits, row " << y;
    }
}

TEST(PlaxonBlock, CreateForDecodeFromLeavesABorrowedBlockToItsOwner) {
    Plaxon lender(5, 4, 24, 0);
    lender.pImageBits[2] = 9;
    Plaxon borrower;
    borrower.ShareImageOf(&lender);
    Plaxon image;
    // The size and depth match the borrowed block exactly, so ownership alone decides here: a new
    // block is made, and the lender's byte must still be 9 afterwards.
    ASSERT_TRUE(image.CreateForDecodeFrom(borrower, 5, 4, 24, 0));
    EXPECT_NE(image.pDib, lender.pDib);
    EXPECT_FALSE(borrower.HasImage());
    ASSERT_TRUE(lender.HasImage());
    EXPECT_EQ(lender.pImageBits[2], 9);

    // A refused size keeps nothing: the donor's block is gone either way.
    Plaxon donor(5, 4, 24, 0);
    Plaxon refused;
    EXPECT_FALSE(refused.CreateForDecodeFrom(donor, -5, 4, 24, 0));
    EXPECT_FALSE(refused.HasImage());
    EXPECT_FALSE(donor.HasImage());
}
