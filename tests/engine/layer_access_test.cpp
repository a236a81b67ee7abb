// Layer access: the per-pixel readers and writers, the square dabs, the record geometry and the selection
// helpers (feathering, the rectangle mask, bounds, selection by colour, the magic wand, the outline fill).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

// Writes the committed pixel of a 24-bit layer without checking the position; alpha and the
// painted flag are left alone.
void SetPx(LayerTableFixture& f, int slot, int x, int y, QuadColor c) {
    std::uint8_t* p = f.rec(slot).pBits + f.PixelOffset(slot, x, y);
    p[0] = static_cast<std::uint8_t>(QuadBlue(c));
    p[1] = static_cast<std::uint8_t>(QuadGreen(c));
    p[2] = static_cast<std::uint8_t>(QuadRed(c));
}

void FillLayer(LayerTableFixture& f, int slot, QuadColor c) {
    for (int y = 0; y < f.rec(slot).nHeight; ++y)
        for (int x = 0; x < f.rec(slot).nWidth; ++x) SetPx(f, slot, x, y, c);
}

// Finds the pixel with the layer's own offset, which works because the work image has the layer's
// row layout. It reads three bytes, so it suits 24-bit canvases.
QuadColor WorkPx(LayerTableFixture& f, int slot, int x, int y) {
    const std::uint8_t* p = f.table().pWorkBits + f.PixelOffset(slot, x, y);
    return MakeQuad(p[0], p[1], p[2]);
}

// Gives a reference, so tests both set and read through it. The plane has one byte a pixel and
// rows of nWidth bytes without padding.
std::uint8_t& Trans(LayerTableFixture& f, int slot, int x, int y) {
    return f.rec(slot).pTrans[y * f.rec(slot).nWidth + x];
}
std::uint8_t& WorkTrans(LayerTableFixture& f, int slot, int x, int y) {
    return f.table().pWorkTrans[y * f.rec(slot).nWidth + x];
}
// Rows are nSelW bytes apart, so a test that changes nSelW also changes which byte a given (x, y)
// means.
std::uint8_t& Mask(LayerTableFixture& f, int x, int y) {
    return f.table().pSelMask[y * f.table().nSelW + x];
}

// Clears the nSelW x nSelH cells in force at the call, so a mask that was made smaller first is
// cleared only in that part.
void ClearMask(LayerTableFixture& f) {
    std::memset(f.table().pSelMask, 0, static_cast<std::size_t>(f.table().nSelW) * f.table().nSelH);
}

// A mask written as one line per row, row 0 FIRST (storage order): '.' 0, '1' 1, '2' 2.
void SetMask(LayerTableFixture& f, const std::vector<std::string>& rows) {
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
        for (int x = 0; x < static_cast<int>(rows[y].size()); ++x)
            Mask(f, x, y) = rows[y][x] == '.' ? 0 : static_cast<std::uint8_t>(rows[y][x] - '0');
}
// The reverse of SetMask, so a failed comparison prints both masks as readable pictures.
std::vector<std::string> MaskRows(LayerTableFixture& f) {
    std::vector<std::string> out;
    for (int y = 0; y < f.table().nSelH; ++y) {
        std::string s;
        for (int x = 0; x < f.table().nSelW; ++x)
            s += Mask(f, x, y) == 0 ? '.' : static_cast<char>('0' + Mask(f, x, y));
        out.push_back(s);
    }
    return out;
}

// Turns a slot into a text layer: one coverage byte per pixel, rows of nWidth bytes.
void MakeTextLayer(LayerTableFixture& f, int slot) {
    // The old pixel buffer is freed before the sizes change. The work buffers keep their former
    // size, so tests that compare them clear them first.
    LayerRecord& r = f.rec(slot);
    FreeLayerBuffer(r.pBits);
    r.nKind = kLayerText;
    r.nRowSize = r.nWidth;
    r.nBitsSize = r.nPlaneSize;
    r.pBits = AllocLayerBufferFilled(static_cast<std::size_t>(r.nBitsSize), 0);
}

// Gives a slot a new size and position with fresh buffers (and matching work buffers and mask).
void ResizeSlot(LayerTableFixture& f, int slot, int w, int h, int x, int y) {
    LayerTable& t = f.table();
    LayerRecord& r = f.rec(slot);
    FreeLayerBuffer(r.pBits);
    FreeLayerBuffer(r.pTrans);
    FreeLayerBuffer(r.pShadow);
    // Sets the row, pixel and plane sizes in the record, which the allocations below rely on.
    ASSERT_TRUE(Plaxon::SetRecordGeometry(r, t.nBpp, w, h));
    r.x = x;
    r.y = y;
    // Fill values that a correct load must replace: 0xEE in the pixels and 9 in the shadow.
    // Transparency starts fully opaque at 255.
    r.pBits = AllocLayerBufferFilled(static_cast<std::size_t>(r.nBitsSize), 0xEE);
    r.pTrans = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 255);
    r.pShadow = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 9);
    FreeLayerBuffer(t.pWorkBits);
    FreeLayerBuffer(t.pWorkTrans);
    FreeLayerBuffer(t.pSelMask);
    t.nWorkSize = r.nBitsSize;
    t.pWorkBits = AllocLayerBufferFilled(static_cast<std::size_t>(r.nBitsSize), 0xFF);
    t.pWorkTrans = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 255);
    // The new mask has the layer's size and selects all of it.
    t.pSelMask = AllocLayerBufferFilled(static_cast<std::size_t>(r.nPlaneSize), 1);
    t.nSelW = w;
    t.nSelH = h;
}

}  // namespace

// ---- readers ------------------------------------------------------------------------------------------

TEST(LayerRead, TrueColourPixelsAndTheOutsideRule) {
    LayerTableFixture f(4, 3);
    Plaxon eng;
    // The fourth byte is set on purpose: the reader passes it on with each true-colour pixel, as
    // the first expectation below shows.
    eng.Info.clrBkgnd = MakeQuad(1, 2, 3, 0x80);
    SetPx(f, 0, 2, 1, MakeQuad(10, 20, 30));
    Trans(f, 0, 2, 1) = 77;
    EXPECT_EQ(eng.GetLayerPixelColor(f.table(), 0, 2, 1), MakeQuad(10, 20, 30, 0x80));
    EXPECT_EQ(Plaxon::GetLayerTrans(f.table(), 0, 2, 1), 77);
    EXPECT_EQ(Plaxon::GetLayerPixelIndex(f.table(), 0, 2, 1), 0);  // true colour
    eng.Info.nBkgndIndex = 2;                                      // ignored on a 24-bit canvas
    // Each entry is slot, x, y: one step past each of the four edges, then slot numbers out of
    // range, then slot 5, which holds no layer.
    const int outside[][3] = {{0, 4, 0},  {0, -1, 0}, {0, 0, 3}, {0, 0, -1},
                              {40, 0, 0}, {-1, 0, 0}, {5, 0, 0}};
    for (const auto& c : outside) {
        EXPECT_EQ(eng.GetLayerPixelColor(f.table(), c[0], c[1], c[2]), eng.Info.clrBkgnd);
        EXPECT_EQ(Plaxon::GetLayerTrans(f.table(), c[0], c[1], c[2]), 0);
        EXPECT_FALSE(Plaxon::IsInsideLayer(f.table(), c[0], c[1], c[2]));
    }
    EXPECT_TRUE(Plaxon::IsInsideLayer(f.table(), 0, 3, 2));
}

TEST(LayerRead, IndexedCanvasesAtEveryDepth) {
    // The engine's own palette differs from the canvas's grey one. Outside colours come from the
    // engine's entry nBkgndIndex, inside colours from the canvas palette.
    Plaxon eng(2, 2, 8, 0);
    eng.SetPaletteColor(3, 9, 8, 7);
    eng.Info.nBkgndIndex = 3;
    {
        LayerTableFixture f(5, 2, 8);
        // Row 1 starts after nRowSize bytes, which is 8 for five 8-bit pixels and not 5.
        f.rec(0).pBits[f.rec(0).nRowSize + 4] = 200;
        EXPECT_EQ(Plaxon::GetLayerPixelIndex(f.table(), 0, 4, 1), 200);
        EXPECT_EQ(eng.GetLayerPixelColor(f.table(), 0, 4, 1), MakeQuad(200, 200, 200));
        EXPECT_EQ(eng.GetLayerPixelColor(f.table(), 0, 5, 1), MakeQuad(7, 8, 9));  // own palette entry 3
        EXPECT_EQ(Plaxon::GetLayerPixelIndex(f.table(), 0, 5, 1), 0);
    }
    {
        LayerTableFixture f(3, 1, 4);
        // The left pixel is in the high half of the byte: 0xC4 holds index 12, then 4. In a ramp
        // of 16 greys index 12 is 12 * 17 = 204.
        f.rec(0).pBits[0] = 0xC4;
        EXPECT_EQ(Plaxon::GetLayerPixelIndex(f.table(), 0, 0, 0), 12);
        EXPECT_EQ(Plaxon::GetLayerPixelIndex(f.table(), 0, 1, 0), 4);
        EXPECT_EQ(eng.GetLayerPixelColor(f.table(), 0, 0, 0), MakeQuad(204, 204, 204));
    }
    {
        LayerTableFixture f(10, 1, 1);
        // The leftmost pixel is the top bit, so 0x40 sets pixel 1 of the first byte and, in the
        // second byte, pixel 9.
        f.rec(0).pBits[0] = 0x40;
        f.rec(0).pBits[1] = 0x40;
        EXPECT_EQ(Plaxon::GetLayerPixelIndex(f.table(), 0, 1, 0), 1);
        EXPECT_EQ(Plaxon::GetLayerPixelIndex(f.table(), 0, 0, 0), 0);
        EXPECT_EQ(Plaxon::GetLayerPixelIndex(f.table(), 0, 9, 0), 1);
        EXPECT_EQ(eng.GetLayerPixelColor(f.table(), 0, 1, 0), MakeQuad(255, 255, 255));
    }
}

TEST(LayerRead, TextLayerReadsItsCoverageByte) {
    LayerTableFixture f(4, 2);
    MakeTextLayer(f, 0);
    // Row 1, column 3, in rows of exactly four bytes.
    f.rec(0).pBits[4 + 3] = 90;
    Plaxon eng;
    EXPECT_EQ(eng.GetLayerPixelColor(f.table(), 0, 3, 1), MakeQuad(90, 90, 90));
}

TEST(LayerRead, WorkImageAndSelectionMask) {
    LayerTableFixture f(4, 3);
    Plaxon eng;
    std::uint8_t* w = f.table().pWorkBits + f.PixelOffset(0, 1, 2);
    w[0] = 5;
    w[1] = 6;
    w[2] = 7;
    WorkTrans(f, 0, 1, 2) = 33;
    EXPECT_EQ(eng.GetWorkPixelColor(f.table(), 0, 1, 2), MakeQuad(5, 6, 7));
    EXPECT_EQ(Plaxon::GetWorkTrans(f.table(), 0, 1, 2), 33);
    EXPECT_EQ(Plaxon::GetWorkTrans(f.table(), 0, 4, 2), 0);
    // On an indexed canvas the index still comes from the committed pixels.
    LayerTableFixture g(2, 1, 8);
    g.rec(0).pBits[0] = 10;
    // Set to a different value than the committed byte, so the result shows which of the two
    // buffers was read.
    g.table().pWorkBits[0] = 20;
    EXPECT_EQ(eng.GetWorkPixelColor(g.table(), 0, 0, 0), MakeQuad(10, 10, 10));

    Mask(f, 3, 2) = 2;
    // The mask's raw value comes back, not just 0 or 1, so callers can tell outline cells apart.
    EXPECT_EQ(Plaxon::IsSelected(f.table(), 3, 2), 2);
    EXPECT_EQ(Plaxon::IsSelected(f.table(), 0, 0), 1);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}})
        EXPECT_EQ(Plaxon::IsSelected(f.table(), x, y), 0);
}

// ---- work-image writers ---------------------------------------------------------------------------------

TEST(WorkWrite, SetWorkTransRulesAndSideEffects) {
    LayerTableFixture f(4, 3);
    LayerTable& t = f.table();
    // The last argument makes the writer respect the selection. On this cleared cell it must then
    // refuse, and a refused write may not mark the layer as painted.
    Mask(f, 1, 1) = 0;
    f.rec(0).bPainted = 0;
    EXPECT_FALSE(Plaxon::SetWorkTrans(t, 0, 1, 1, 9, true));
    EXPECT_EQ(WorkTrans(f, 0, 1, 1), 255);
    EXPECT_EQ(f.rec(0).bPainted, 0);
    EXPECT_TRUE(Plaxon::SetWorkTrans(t, 0, 1, 1, 9, false));
    EXPECT_EQ(WorkTrans(f, 0, 1, 1), 9);
    EXPECT_EQ(f.rec(0).bPainted, 1);
    EXPECT_FALSE(Plaxon::SetWorkTrans(t, 0, 4, 0, 9, false));
    EXPECT_FALSE(Plaxon::SetWorkTrans(t, 40, 0, 0, 9, false));
    // Neither the successful write nor the two outside the layer raise this flag on an ordinary
    // layer; the image layer below does.
    EXPECT_EQ(t.bPlaneChanged, 0);

    f.rec(0).nKind = kLayerImage;
    EXPECT_TRUE(Plaxon::SetWorkTrans(t, 0, 0, 0, 1, true));
    EXPECT_EQ(t.bPlaneChanged, 1);

    f.rec(0).nKind = kLayerMeasure;
    // One byte for each of the 4 x 3 pixels. Position (2, 1) is byte 6, and the byte only says
    // whether the alpha written was above zero: 0 gives 0 and 7 gives 1.
    t.pVecTouched = AllocLayerBufferFilled(12, 5);
    t.nVecPlaneBytes = 12;
    EXPECT_TRUE(Plaxon::SetWorkTrans(t, 0, 2, 1, 0, true));
    EXPECT_EQ(t.pVecTouched[6], 0);
    EXPECT_TRUE(Plaxon::SetWorkTrans(t, 0, 3, 1, 7, true));
    EXPECT_EQ(t.pVecTouched[7], 1);
}

TEST(WorkWrite, DabOfTenShadesItsRimRowsTowardsTheLayer) {
    LayerTableFixture f(12, 12);
    const QuadColor layerColour = MakeQuad(101, 250, 0);
    FillLayer(f, 0, layerColour);
    Plaxon eng;
    // The first two numbers are the square's origin, 10 is its side, and the last two arguments
    // turn the selection and the feathering off.
    eng.PaintDab(1, 1, MakeQuad(200, 51, 100), 10, f.table(), 0, false, 0);
    // Rows j = 0 (k = 5) and 1 and 9 (|k| = 4) move 2/5, 1/5 and 1/5 of the way to the layer colour,
    // truncated toward zero: blue 200 -> 101, green 51 -> 250, red 100 -> 0.
    const QuadColor twoFifths = MakeQuad(160, 130, 60), oneFifth = MakeQuad(180, 90, 80);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool in = x >= 1 && x <= 10 && y >= 1 && y <= 10;
            // The distance is measured from j = 5, so the first row is 5 away but the last, j = 9,
            // only 4. That is why the two rims are shaded unequally. Blue at two fifths is 200 -
            // 39.6 = 160.4, stored as 160, and green is 51 + 79.6 = 130.6, stored as 130.
            const int j = y - 1;
            QuadColor want = MakeQuad(255, 255, 255);
            if (in) want = j == 0 ? twoFifths : (j == 1 || j == 9) ? oneFifth : MakeQuad(200, 51, 100);
            EXPECT_EQ(WorkPx(f, 0, x, y), want) << x << "," << y;
            EXPECT_EQ(WorkTrans(f, 0, x, y), 255);
        }
    }
    EXPECT_EQ(f.rec(0).bPainted, 1);
}

TEST(WorkWrite, DabNeverLowersAnOpacityTheLayerHas) {
    LayerTableFixture f(8, 8);
    Plaxon eng;
    // 12 of the 16 cells of the radius-2 window around (4, 4) selected: feather value 128.
    ClearMask(f);
    // Selects rows 2, 3 and 4 of the window and leaves row 5 clear. Half the window is 8 cells, so
    // the value is (12 - 8) * 256 / 8 = 128.
    int n = 0;
    for (int y = 2; y <= 5; ++y)
        for (int x = 2; x <= 5; ++x)
            if (n++ < 12) Mask(f, x, y) = 1;
    ASSERT_EQ(Mask(f, 4, 4), 1);
    ASSERT_EQ(Plaxon::FeatherMaskValue(f.table(), 0, 4, 4, false, 2, false), 128);
    eng.PaintDab(4, 4, MakeQuad(1, 2, 3), 1, f.table(), 0, true, 2);
    EXPECT_EQ(WorkTrans(f, 0, 4, 4), 255);  // committed 255 beats 128
    EXPECT_EQ(WorkPx(f, 0, 4, 4), MakeQuad(1, 2, 3));
    // With a committed alpha of 10 the feather value is the larger of the two, so the same dab now
    // writes 128.
    Trans(f, 0, 4, 4) = 10;
    eng.PaintDab(4, 4, MakeQuad(1, 2, 3), 1, f.table(), 0, true, 2);
    EXPECT_EQ(WorkTrans(f, 0, 4, 4), 128);
    // An unselected (x, y) paints nothing.
    WorkTrans(f, 0, 2, 5) = 0;
    ASSERT_EQ(Mask(f, 2, 5), 0);
    eng.PaintDab(2, 5, MakeQuad(1, 2, 3), 1, f.table(), 0, true, 2);
    EXPECT_EQ(WorkPx(f, 0, 2, 5), MakeQuad(255, 255, 255));
}

TEST(WorkWrite, DabFarCornerAndPartlyOutsideSquares) {
    LayerTableFixture f(5, 4);
    Plaxon eng;
    // The dab is dropped whole when its far corner is outside the layer; nothing of the part
    // inside is painted.
    eng.PaintDab(3, 0, MakeQuad(1, 1, 1), 3, f.table(), 0, false, 0);  // x + 2 = 5 outside
    eng.PaintDab(0, 2, MakeQuad(1, 1, 1), 3, f.table(), 0, false, 0);  // y + 2 = 4 outside
    eng.PaintDab(0, 0, MakeQuad(1, 1, 1), 0, f.table(), 0, false, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(WorkPx(f, 0, x, y), MakeQuad(255, 255, 255));
    // The far corner inside with the origin outside: only the inside part is painted.
    eng.PaintDab(-1, -1, MakeQuad(1, 1, 1), 3, f.table(), 0, false, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(WorkPx(f, 0, x, y), x <= 1 && y <= 1 ? MakeQuad(1, 1, 1) : MakeQuad(255, 255, 255));
}

TEST(WorkWrite, AnUnselectedPixelEndsTheDabInColumnOrder) {
    LayerTableFixture f(5, 5);
    Mask(f, 1, 1) = 0;
    Plaxon eng;
    eng.PaintDab(0, 0, MakeQuad(7, 7, 7), 3, f.table(), 0, true, 0);
    // Columns are the outer loop: column 0 whole, then column 1 up to the unselected (1, 1).
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            // The dab ends at the first unselected cell instead of skipping it, so (1, 2) and
            // column 2 stay unpainted although they are selected.
            const bool painted = (x == 0 && y <= 2) || (x == 1 && y == 0);
            EXPECT_EQ(WorkPx(f, 0, x, y) == MakeQuad(7, 7, 7), painted) << x << "," << y;
        }
    }
}

TEST(WorkWrite, TextAndIndexedDabs) {
    LayerTableFixture f(4, 4);
    MakeTextLayer(f, 0);
    // Both work planes start at 255, the very value the dab writes, so they are cleared to make it
    // visible.
    std::memset(f.table().pWorkBits, 0, static_cast<std::size_t>(f.table().nWorkSize));
    std::memset(f.table().pWorkTrans, 0, 16);
    Plaxon eng;
    eng.PaintDab(1, 1, MakeQuad(0, 0, 0), 3, f.table(), 0, false, 0);
    for (int i = 0; i < 16; ++i) {
        // On a text layer the dab sets one byte, 5 = row 1, column 1, whatever its size. The value
        // is full coverage even though the colour is black.
        EXPECT_EQ(f.table().pWorkBits[i], i == 5 ? 255 : 0) << i;
        EXPECT_EQ(f.table().pWorkTrans[i], i == 5 ? 255 : 0) << i;
    }

    LayerTableFixture g(4, 4, 8);
    std::memset(g.table().pWorkTrans, 0, 16);
    eng.PaintDab(2, 2, MakeQuad(100, 100, 100), 2, g.table(), 0, false, 0);
    const int rowSize = g.rec(0).nRowSize;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool in = x >= 2 && y >= 2;
            // The canvas palette is a grey ramp, so the nearest entry to grey 100 is index 100.
            // The dab writes that index and makes the cell opaque.
            EXPECT_EQ(g.table().pWorkBits[y * rowSize + x], in ? 100 : 255);
            EXPECT_EQ(WorkTrans(g, 0, x, y), in ? 255 : 0);
        }
}

TEST(WorkWrite, SquaresOfTransparency) {
    LayerTableFixture f(4, 4);
    Mask(f, 1, 1) = 0;
    // A value of 300 is cut to 255, and the -5 further down to 0. Unselected cells inside the
    // square are stepped over and do not end it, unlike in PaintDab.
    Plaxon::FillSelectedSquare(0, 0, 300, 2, f.table(), 0);
    EXPECT_EQ(WorkTrans(f, 0, 0, 0), 255);
    WorkTrans(f, 0, 1, 1) = 50;
    Plaxon::FillSelectedSquare(0, 0, -5, 2, f.table(), 0);
    EXPECT_EQ(WorkTrans(f, 0, 0, 0), 0);
    EXPECT_EQ(WorkTrans(f, 0, 1, 0), 0);
    EXPECT_EQ(WorkTrans(f, 0, 1, 1), 50);                  // unselected
    Plaxon::FillSelectedSquare(3, 3, 0, 2, f.table(), 0);  // far corner outside
    EXPECT_EQ(WorkTrans(f, 0, 3, 3), 255);

    Trans(f, 0, 2, 2) = 40;
    // The strength 0.5 gives 255 * 0.5 = 127 as the upper limit. Committed alpha 40 is already
    // below it and stays 40, while (3, 3) falls from 255 to 127. The square reaches past the
    // layer, yet its inside part is still handled.
    Plaxon::EraseSquare(2, 2, 3, 0.5, f.table(), 0, true);  // limit 127
    EXPECT_EQ(WorkTrans(f, 0, 2, 2), 40);
    EXPECT_EQ(WorkTrans(f, 0, 3, 3), 127);
    // With the last argument false the cells go straight to 0 and the strength plays no part.
    Plaxon::EraseSquare(2, 2, 2, 0.5, f.table(), 0, false);
    EXPECT_EQ(WorkTrans(f, 0, 3, 2), 0);

    // Bytes 5 and 10 are the cells (1, 1) and (2, 2) of a 4 x 4 plane; 999 is cut to 255. The
    // later block at (3, 3) has its far corner outside, so it writes nothing.
    Plaxon::SetEffectBlock(1, 1, 999, 2, f.table(), 0);
    EXPECT_EQ(f.rec(0).pShadow[5], 255);
    EXPECT_EQ(f.rec(0).pShadow[10], 255);
    EXPECT_EQ(f.rec(0).pShadow[0], 0);
    Plaxon::SetEffectBlock(3, 3, 5, 2, f.table(), 0);
    EXPECT_EQ(f.rec(0).pShadow[15], 0);
}

// ---- direct layer writers --------------------------------------------------------------------------------

TEST(LayerWrite, PaintLayerPixelByCanvasKind) {
    LayerTableFixture f(3, 2);
    // Made transparent first, so the check shows that painting also makes the pixel opaque.
    Trans(f, 0, 2, 1) = 0;
    Plaxon::PaintLayerPixel(2, 1, MakeQuad(4, 5, 6), f.table(), 0);
    const std::uint8_t* p = f.rec(0).pBits + f.PixelOffset(0, 2, 1);
    EXPECT_EQ(p[0], 4);
    EXPECT_EQ(p[1], 5);
    EXPECT_EQ(p[2], 6);
    EXPECT_EQ(Trans(f, 0, 2, 1), 255);
    Plaxon::PaintLayerPixel(3, 1, MakeQuad(4, 5, 6), f.table(), 0);  // outside: nothing

    LayerTableFixture g(3, 2, 8);
    // On an indexed canvas the same call writes to the work image and its alpha, so these are what
    // the checks look at.
    std::memset(g.table().pWorkTrans, 0, 6);
    Plaxon::PaintLayerPixel(1, 0, MakeQuad(60, 60, 60), g.table(), 0);
    EXPECT_EQ(g.table().pWorkBits[1], 60);
    EXPECT_EQ(WorkTrans(g, 0, 1, 0), 255);
    EXPECT_EQ(g.rec(0).pBits[1], 255);  // committed pixels untouched

    LayerTableFixture t(3, 2);
    MakeTextLayer(t, 0);
    Plaxon::PaintLayerPixel(2, 1, MakeQuad(4, 5, 6), t.table(), 0);
    // A text layer takes full coverage and ignores the colour; byte 5 is row 1, column 2 in rows
    // of three.
    EXPECT_EQ(t.rec(0).pBits[5], 255);
    EXPECT_EQ(t.rec(0).pBits[4], 0);
}

TEST(LayerWrite, PlaneBytesInsideOnly) {
    LayerTableFixture f(3, 2);
    f.rec(0).bPainted = 0;
    EXPECT_TRUE(Plaxon::SetLayerTrans(f.table(), 0, 2, 1, 3));
    EXPECT_EQ(Trans(f, 0, 2, 1), 3);
    EXPECT_EQ(f.rec(0).bPainted, 1);
    // x = 3 is one past the last column; a write outside must report false.
    EXPECT_FALSE(Plaxon::SetLayerTrans(f.table(), 0, 3, 1, 3));
    EXPECT_TRUE(Plaxon::SetEffectPlane(f.table(), 0, 0, 1, 8));
    EXPECT_EQ(f.rec(0).pShadow[3], 8);
    EXPECT_FALSE(Plaxon::SetEffectPlane(f.table(), 0, 0, 2, 8));
    EXPECT_FALSE(Plaxon::SetEffectPlane(f.table(), 7, 0, 0, 8));  // a free slot has no buffers
}

TEST(LayerWrite, LoadRowsPlacesTheCanvasAtTheLayerPosition) {
    LayerTableFixture f(3, 2);
    // The layer is 5 x 4 at (1, 1) and the canvas 3 x 2, so a border of layer pixels lies outside
    // the canvas.
    ResizeSlot(f, 0, 5, 4, 1, 1);
    // Canvas rows of 12 bytes: pixel i of row r = (10r + i, 0, 0).
    std::vector<std::uint8_t> rows(24, 0);
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 3; ++i) rows[r * 12 + 3 * i] = static_cast<std::uint8_t>(10 * r + i + 1);
    ASSERT_TRUE(Plaxon::LoadRowsIntoLayer(f.table(), 0, nullptr, rows.data(), 200));
    Plaxon eng;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool in = x >= 1 && x <= 3 && y >= 1 && y <= 2;
            // Layer pixel (x, y) takes canvas pixel (x - 1, y - 1). The rest must be cleared to
            // black, not left at 0xEE.
            const QuadColor want = in ? MakeQuad(10 * (y - 1) + (x - 1) + 1, 0, 0) : MakeQuad(0, 0, 0);
            EXPECT_EQ(eng.GetLayerPixelColor(f.table(), 0, x, y), want) << x << "," << y;
            // The fill of 200 reaches only the cells under the canvas; the border keeps its alpha,
            // although its pixels are cleared.
            EXPECT_EQ(Trans(f, 0, x, y), in ? 200 : 255);
            EXPECT_EQ(f.rec(0).pShadow[y * 5 + x], 0);
        }
    }
    // The alpha rows have no padding, three bytes each, so the first byte goes to (1, 1) and the
    // sixth to (3, 2).
    const std::vector<std::uint8_t> alpha = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(Plaxon::LoadRowsIntoLayer(f.table(), 0, alpha.data(), rows.data(), -1));
    EXPECT_EQ(Trans(f, 0, 1, 1), 1);
    EXPECT_EQ(Trans(f, 0, 3, 2), 6);
    // No alpha rows and a fill of -1 together mean that the transparency is kept.
    ASSERT_TRUE(Plaxon::LoadRowsIntoLayer(f.table(), 0, nullptr, rows.data(), -1));
    EXPECT_EQ(Trans(f, 0, 3, 2), 6);  // left alone

    // A canvas that does not fit at the layer's position changes nothing.
    f.rec(0).x = 3;
    const std::vector<std::uint8_t> before(f.rec(0).pBits, f.rec(0).pBits + f.rec(0).nBitsSize);
    EXPECT_FALSE(Plaxon::LoadRowsIntoLayer(f.table(), 0, nullptr, rows.data(), 0));
    f.rec(0).x = -1;
    EXPECT_FALSE(Plaxon::LoadRowsIntoLayer(f.table(), 0, nullptr, rows.data(), 0));
    EXPECT_EQ(std::vector<std::uint8_t>(f.rec(0).pBits, f.rec(0).pBits + f.rec(0).nBitsSize), before);
}

// The shadow ends blank whether it was blank already or had one byte set at its first, last or a
// middle cell.
TEST(LayerWrite, LoadRowsLeavesABlankShadow) {
    // The plane has 4 * 5 = 20 bytes, so 19 is the last one; -1 stands for no mark.
    for (int mark : {-1, 0, 7, 19}) {
        LayerTableFixture f(4, 5);
        LayerRecord& r = f.rec(0);
        std::memset(r.pShadow, 0, static_cast<std::size_t>(r.nPlaneSize));
        if (mark >= 0) r.pShadow[mark] = 0x80;
        const std::vector<std::uint8_t> rows(static_cast<std::size_t>(DibRowBytes(24, 4) * 5), 0x21);
        ASSERT_TRUE(Plaxon::LoadRowsIntoLayer(f.table(), 0, nullptr, rows.data(), 255));
        EXPECT_EQ(std::vector<std::uint8_t>(r.pShadow, r.pShadow + r.nPlaneSize),
                  std::vector<std::uint8_t>(20, 0))
            << mark;
    }
}

// Against the plain rule (the layer's pixels cleared, then each canvas row copied in at the layer's
// position), for every depth, odd widths, a layer of the canvas's size at 0, 0 and larger ones placed
// inside them, the layer's old bytes not all zero.
TEST(LayerWrite, LoadRowsMatchesClearingThenCopyingTheRows) {
    struct Case {
        // Canvas width and height, then the layer's, then the layer's position.
        int bpp, cw, ch, lw, lh, x, y;
    };
    // The offsets are whole bytes at each depth, such as 2 pixels at 4 bits or 8 pixels at 1 bit.
    // A shift inside a byte has its own test further down.
    const Case cases[] = {{24, 7, 5, 7, 5, 0, 0},  {24, 1, 1, 1, 1, 0, 0}, {24, 7, 5, 9, 6, 2, 1},
                          {24, 7, 5, 7, 6, 0, 1},  {24, 7, 5, 8, 5, 0, 0}, {8, 5, 3, 5, 3, 0, 0},
                          {8, 5, 3, 6, 4, 1, 0},   {4, 5, 3, 5, 3, 0, 0},  {4, 5, 3, 8, 3, 2, 0},
                          {1, 11, 3, 11, 3, 0, 0}, {1, 11, 3, 19, 3, 8, 0}};
    for (const Case& c : cases) {
        LayerTableFixture f(c.cw, c.ch, c.bpp);
        ResizeSlot(f, 0, c.lw, c.lh, c.x, c.y);
        LayerRecord& r = f.rec(0);
        const std::int64_t srcRow = DibRowBytes(c.bpp, c.cw);
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(srcRow * c.ch));
        // A pattern that also fills the source padding, so the treatment of those bytes is part of
        // the comparison.
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 37 + 11);

        // The plain rule, on a copy of the layer's pixels.
        std::vector<std::uint8_t> want(static_cast<std::size_t>(r.nBitsSize), 0);
        for (int row = 0; row < c.ch; ++row)
            for (int px = 0; px < c.cw; ++px) {
                const std::uint8_t* src = rows.data() + row * srcRow;
                std::uint8_t* dst = want.data() + static_cast<std::size_t>(c.y + row) * r.nRowSize;
                if (c.bpp == 24) {
                    std::memcpy(dst + 3 * (c.x + px), src + 3 * px, 3);
                } else {
                    // Takes an index out of a packed byte, leftmost pixel in the highest bits: at
                    // 4 bits pixel 0 is shifted down by 4 and pixel 1 by 0.
                    const int perByte = 8 / c.bpp;
                    const int v =
                        (src[px / perByte] >> ((perByte - 1 - px % perByte) * c.bpp)) & ((1 << c.bpp) - 1);
                    SetBufferPixelIndex(dst, c.bpp, r.nRowSize, c.x + px, 0, v);
                }
            }
        // Whole-byte rows also carry the canvas row's padding as far as the layer row reaches.
        if (c.bpp * c.x % 8 == 0)
            for (int row = 0; row < c.ch; ++row) {
                const std::int64_t from = c.bpp * c.x / 8;
                // Example: seven 24-bit pixels make a 24-byte source row. In a 9-pixel layer of
                // 28-byte rows at x = 2 the copy starts at byte 6, so 28 - 6 = 22 of those bytes
                // fit.
                const std::int64_t n = std::min<std::int64_t>(srcRow, r.nRowSize - from);
                std::memcpy(want.data() + static_cast<std::size_t>(c.y + row) * r.nRowSize + from,
                            rows.data() + row * srcRow, static_cast<std::size_t>(n));
            }
        // The alpha plane: the canvas's cells get the fill, or the given alpha rows, or stay as they were.
        std::vector<std::uint8_t> alphaRows(static_cast<std::size_t>(c.cw) * c.ch);
        for (std::size_t i = 0; i < alphaRows.size(); ++i)
            alphaRows[i] = static_cast<std::uint8_t>(i * 13 + 5);
        // 0 fills the canvas's cells with 7, 1 copies the alpha rows, 2 passes neither and expects
        // no change.
        for (const int mode : {0, 1, 2}) {
            // Written afresh for each mode, because the previous load changed these cells.
            for (std::int64_t i = 0; i < r.nPlaneSize; ++i)
                r.pTrans[i] = static_cast<std::uint8_t>(i * 7 + 3);
            std::vector<std::uint8_t> wantTrans(r.pTrans, r.pTrans + r.nPlaneSize);
            for (int row = 0; row < c.ch; ++row)
                for (int px = 0; px < c.cw; ++px) {
                    std::uint8_t& cell = wantTrans[static_cast<std::size_t>(c.y + row) * r.nWidth + c.x + px];
                    if (mode == 0) cell = 7;
                    if (mode == 1) cell = alphaRows[static_cast<std::size_t>(row) * c.cw + px];
                }
            // A non-zero background, so pixels that the load fails to clear show up against the
            // zeros in the expected copy.
            std::memset(r.pBits, 0x5C, static_cast<std::size_t>(r.nBitsSize));
            ASSERT_TRUE(Plaxon::LoadRowsIntoLayer(f.table(), 0, mode == 1 ? alphaRows.data() : nullptr,
                                                  rows.data(), mode == 0 ? 7 : -1))
                << c.bpp << " " << c.lw;
            EXPECT_EQ(std::vector<std::uint8_t>(r.pBits, r.pBits + r.nBitsSize), want)
                << c.bpp << " bits, layer " << c.lw << " x " << c.lh << " at " << c.x << ", " << c.y;
            EXPECT_EQ(std::vector<std::uint8_t>(r.pTrans, r.pTrans + r.nPlaneSize), wantTrans)
                << c.bpp << " bits, layer " << c.lw << " x " << c.lh << ", alpha mode " << mode;
            for (std::int64_t i = 0; i < r.nPlaneSize; ++i) ASSERT_EQ(r.pShadow[i], 0);
        }
    }
}

TEST(LayerWrite, LoadRowsAtAnOddFourBitOffsetMovesWholePixels) {
    LayerTableFixture f(3, 1, 4);
    ResizeSlot(f, 0, 5, 1, 1, 0);
    const std::uint8_t rows[4] = {0x12, 0x30, 0xAA, 0xAA};  // indices 1, 2, 3 and padding
    // One pixel is half a byte here, so the indices cannot be copied as bytes: 0x12 0x30 becomes
    // 0x01 0x23. The 0xAA padding must not follow them.
    ASSERT_TRUE(Plaxon::LoadRowsIntoLayer(f.table(), 0, nullptr, rows, 255));
    const std::uint8_t want[4] = {0x01, 0x23, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(f.rec(0).pBits, want, 4), 0);
}

// ---- colour helpers and geometry ----------------------------------------------------------------------

TEST(LayerHelpers, NearestCanvasPaletteIndex) {
    LayerTableFixture rgb(1, 1);
    // A true-colour canvas has no palette to search, and the answer is 0.
    EXPECT_EQ(Plaxon::NearestCanvasPaletteIndex(rgb.table(), MakeQuad(9, 9, 9)), 0);
    LayerTableFixture f(1, 1, 8);
    RGBQUAD* pal = f.table().pPalette;
    for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{200, 200, 200, 0};
    // RGBQUAD lists blue, green, red, so entries 7 and 3 are the reds 10 and 14. Red 12 is 2 away
    // from both, and the lower index wins.
    pal[7] = RGBQUAD{0, 0, 10, 0};
    pal[3] = RGBQUAD{0, 0, 14, 0};
    EXPECT_EQ(Plaxon::NearestCanvasPaletteIndex(f.table(), MakeQuad(0, 0, 12)), 3);  // tie: lower index
    EXPECT_EQ(Plaxon::NearestCanvasPaletteIndex(f.table(), MakeQuad(0, 0, 10)), 7);
    // A COLORREF keeps red in its lowest byte and a quad keeps blue there, so the outer channels
    // change places.
    EXPECT_EQ(Plaxon::ColorRefToQuad(RGB(1, 2, 3)), MakeQuad(3, 2, 1));
}

TEST(LayerHelpers, RecordGeometryAndItsLimits) {
    LayerRecord r;
    ASSERT_TRUE(Plaxon::SetRecordGeometry(r, 24, 5, 3));
    // Five pixels of 24 bits are 15 bytes, rounded up to 16, and three such rows are 48. The alpha
    // plane has no padding: 5 * 3 = 15.
    EXPECT_EQ(r.nRowSize, 16);
    EXPECT_EQ(r.nBitsSize, 48);
    EXPECT_EQ(r.nPlaneSize, 15);
    ASSERT_TRUE(Plaxon::SetRecordGeometry(r, 1, 33, 2));
    // 33 one-bit pixels need 5 bytes, rounded up to 8.
    EXPECT_EQ(r.nRowSize, 8);
    const LayerRecord before = r;
    // 196500 * 21858 is 4,295,097,000 bytes, more than 32 bits can hold.
    EXPECT_FALSE(Plaxon::SetRecordGeometry(r, 24, 65500, 21858));
    EXPECT_FALSE(Plaxon::SetRecordGeometry(r, 8, 70000, 70000));
    EXPECT_FALSE(Plaxon::SetRecordGeometry(r, 24, 0, 5));
    EXPECT_FALSE(Plaxon::SetRecordGeometry(r, 24, 5, -1));
    // Sizes near the int range, as a hostile file can give them, are refused without overflowing.
    EXPECT_FALSE(Plaxon::SetRecordGeometry(r, 32, 0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_FALSE(Plaxon::SetRecordGeometry(r, 0x7FFFFFFF, 0x7FFFFFFF, 2));
    // A refused size must leave the record as it was, because its buffers still have the old size.
    EXPECT_EQ(r.nWidth, before.nWidth);
    EXPECT_EQ(r.nBitsSize, before.nBitsSize);
    LayerTable t;
    t.nBpp = 24;
    t.nWidth = 65500;
    t.nHeight = 21858;
    // The canvas size is computed in 64 bits and returned in full, even for a size that a layer
    // record refuses.
    EXPECT_EQ(Plaxon::CanvasDataSize(t), 196500LL * 21858);
}

TEST(LayerHelpers, ConvertCompositeRows) {
    LayerTableFixture f(3, 2);
    // The composite has four bytes a pixel and no row padding. The 9 in the first pixel's fourth
    // byte must not appear in the output.
    const std::uint32_t comp[6] = {MakeQuad(1, 2, 3, 9), MakeQuad(4, 5, 6),    MakeQuad(7, 8, 9),
                                   MakeQuad(10, 11, 12), MakeQuad(13, 14, 15), MakeQuad(16, 17, 18)};
    // The 0xAA filler shows that the three padding bytes of each 12-byte row are not written.
    std::vector<std::uint8_t> out(24, 0xAA);
    Plaxon::ConvertCompositeRows(f.table(), 24, out.data(), comp);
    const std::vector<std::uint8_t> want = {1,  2,  3,  4,  5,  6,  7,  8,  9,  0xAA, 0xAA, 0xAA,
                                            10, 11, 12, 13, 14, 15, 16, 17, 18, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(out, want);

    LayerTableFixture g(3, 2, 8);
    std::vector<std::uint8_t> idx(8, 0xAA);
    Plaxon::ConvertCompositeRows(g.table(), 8, idx.data(), comp);
    // The nearest grey to (1, 2, 3) is 2. Row 1 starts at byte 4 because three 8-bit pixels are
    // padded to four.
    EXPECT_EQ(idx[0], 2);
    EXPECT_EQ(idx[4], 11);
    EXPECT_EQ(idx[3], 0xAA);
    // Three bytes a pixel do not fit an 8-bit canvas row: nothing is written.
    std::vector<std::uint8_t> untouched(8, 0xAA);
    Plaxon::ConvertCompositeRows(g.table(), 24, untouched.data(), comp);
    Plaxon::ConvertCompositeRows(g.table(), 16, untouched.data(), comp);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(8, 0xAA));
}

TEST(LayerHelpers, BufferAndOwnImageAccess) {
    std::uint8_t buf[8] = {};
    // With rows of 4 bytes, pixel 9 of row 1 is in byte 4 + 1 = 5 at bit 1 from the left, 0x40.
    // The 4-bit write fills the low half of byte 0, and the one at x = -1 is ignored.
    SetBufferPixelIndex(buf, 1, 4, 9, 1, 1);
    SetBufferPixelIndex(buf, 4, 4, 1, 0, 0xB);
    SetBufferPixelIndex(buf, 8, 4, 3, 0, 0x77);
    SetBufferPixelIndex(buf, 8, 4, -1, 0, 0x77);
    const std::uint8_t want[8] = {0x0B, 0, 0, 0x77, 0, 0x40, 0, 0};
    EXPECT_EQ(std::memcmp(buf, want, 8), 0);

    Plaxon eng(2, 2, 8, 0);
    eng.SetPaletteColor(5, 1, 2, 3);
    eng.SetPixelIndex(1, 1, 5);
    // Rows of 6 bytes without padding, so pixel (0, 1) is bytes 6 to 8, which are 0, 0, 7.
    const std::uint8_t rgbRows[12] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 0};
    const PixelBufferDesc d{rgbRows, 2, 2, 6};
    EXPECT_EQ(eng.GetBufferPixelColor(d, false, 0, 1), MakeQuad(0, 0, 7));
    EXPECT_EQ(eng.GetBufferPixelColor(d, false, 1, 0), MakeQuad(4, 5, 6));
    // With the flag set the buffer is ignored and the engine's own image is read: index 5 at (1,
    // 1), red 1, green 2, blue 3.
    EXPECT_EQ(eng.GetBufferPixelColor(d, true, 1, 1), MakeQuad(3, 2, 1));
    EXPECT_EQ(eng.GetBufferPixelColor(d, false, 2, 0), 0u);
    EXPECT_EQ(eng.GetBufferPixelColor(d, false, 0, -1), 0u);

    // The own image is smaller than the layer: positions beyond it give the outside colour.
    LayerTableFixture f(6, 6);
    eng.Info.clrBkgnd = MakeQuad(9, 9, 9);
    EXPECT_EQ(eng.GetPixelColorInLayer(f.table(), 0, 4, 1, 1), MakeQuad(3, 2, 1));
    EXPECT_EQ(eng.GetPixelColorInLayer(f.table(), 0, 4, 5, 5), MakeQuad(9, 9, 9));
    EXPECT_EQ(eng.GetPixelColorInLayer(f.table(), 0, 400, 1, 1), MakeQuad(9, 9, 9));

    Plaxon top(3, 2, 24, 0);
    top.SetPixelFromTop(0, 0, RGB(10, 20, 30));  // the top row is row 1
    EXPECT_EQ(top.GetPixelColor(0, 1), MakeQuad(30, 20, 10));
    // View row 1 of a two-row image is storage row 0, hence the check at y = 0.
    top.SetPixelFromTop(2, 1, RGB(1, 2, 3));
    EXPECT_EQ(top.GetPixelColor(2, 0), MakeQuad(3, 2, 1));
}

TEST(LayerHelpers, ViewToLayerPoint) {
    LayerTableFixture f(100, 100);
    f.rec(0).x = 10;
    f.rec(0).y = 0;
    // The view point is divided by the zoom, cut to whole pixels and moved by the layer's
    // position: 50 / 2 - 10 = 15. With the first argument true, y counts from the other end of the
    // 100 rows: 99 - 20 / 2 = 89.
    EXPECT_EQ(Plaxon::ViewToLayerPoint(true, 2.0, f.table(), 0, 50, 20), (PointI{15, 89}));
    EXPECT_EQ(Plaxon::ViewToLayerPoint(false, 2.0, f.table(), 0, 50, 21), (PointI{15, 10}));
    // 10 / 1.5 = 6.67 is cut to 6 before the layer's x of 10 is taken off, which gives -4.
    EXPECT_EQ(Plaxon::ViewToLayerPoint(false, 1.5, f.table(), 0, 10, 10), (PointI{-4, 6}));
    EXPECT_EQ(Plaxon::ViewToLayerPoint(false, 2.0, f.table(), 0, -3, -3), (PointI{-11, -1}));  // toward zero
    // A zoom of 0 counts as no scaling, so there is no division by zero: 5 - 10 = -5.
    EXPECT_EQ(Plaxon::ViewToLayerPoint(false, 0.0, f.table(), 0, 5, 5), (PointI{-5, 5}));
}

// ---- feathering ----------------------------------------------------------------------------------------

namespace {
// The feather value by the plain formula, visiting the whole window.
int FeatherByFormula(LayerTableFixture& f, int x, int y, bool invert, int r, bool gate) {
    const int trans = Plaxon::GetLayerTrans(f.table(), 0, x, y);
    // Without a radius there is no window: the result is the layer's alpha, or 0 when inverted,
    // and the gate is not looked at.
    if (r <= 0) return invert ? 0 : trans;
    long count = 0;
    // The window is 2r cells wide and reaches one cell further towards the start than towards the
    // end. At the layer's first row and column it therefore runs outside, at the last it does not.
    for (int row = y - r; row <= y + r - 1; ++row)
        for (int col = x - r; col <= x + r - 1; ++col)
            if (col >= 0 && row >= 0 && col < f.table().nSelW && row < f.table().nSelH &&
                Mask(f, col, row) == 1)
                ++count;
    // Half of the window's 4r * r cells. A window half full or less gives 0, and a full one gives
    // 256, which is cut to 255.
    const long half = 2L * r * r;
    long m = (std::max(0L, count - half) * 256) / half;
    if (m > 255) m = 255;
    if (invert) m = 255 - m;
    // The gate lets a value through only on fully opaque pixels; an alpha of 254 already gives 0.
    if (gate) return trans == 255 ? static_cast<int>(m) : 0;
    return static_cast<int>(m);
}

void PatternMask(LayerTableFixture& f, unsigned seed) {
    std::srand(seed);
    for (int y = 0; y < f.table().nSelH; ++y)
        for (int x = 0; x < f.table().nSelW; ++x) {
            const int v = std::rand() % 10;
            // About seven cells in ten are selected, two are clear and one is an outline cell. A
            // fifth of the pixels get alpha 100, which the gate turns to 0.
            Mask(f, x, y) = v < 7 ? 1 : (v < 9 ? 0 : 2);
            Trans(f, 0, x, y) = std::rand() % 5 == 0 ? 100 : 255;
        }
}
}  // namespace

TEST(Feather, MaskValueCases) {
    LayerTableFixture f(8, 8);
    ClearMask(f);
    int n = 0;
    for (int y = 2; y <= 5; ++y)
        for (int x = 2; x <= 5; ++x)
            if (n++ < 12) Mask(f, x, y) = 1;
    const LayerTable& t = f.table();
    EXPECT_EQ(Plaxon::FeatherMaskValue(t, 0, 4, 4, false, 2, false), 128);
    // The inverse of the 128 above: 255 - 128 = 127.
    EXPECT_EQ(Plaxon::FeatherMaskValue(t, 0, 4, 4, true, 2, false), 127);
    EXPECT_EQ(Plaxon::FeatherMaskValue(t, 0, 4, 4, false, 2, true), 128);
    Trans(f, 0, 4, 4) = 254;
    EXPECT_EQ(Plaxon::FeatherMaskValue(t, 0, 4, 4, false, 2, true), 0);
    // Radius 0 returns the alpha, 254, even though the gate that gave 0 just above is still on.
    EXPECT_EQ(Plaxon::FeatherMaskValue(t, 0, 4, 4, false, 0, true), 254);
    EXPECT_EQ(Plaxon::FeatherMaskValue(t, 0, 4, 4, true, -3, false), 0);
    std::memset(f.table().pSelMask, 1, 64);
    EXPECT_EQ(Plaxon::FeatherMaskValue(t, 0, 4, 4, false, 2, false), 255);
    // The window at (1, 1) holds column 0 and row 0: all four cells count.
    EXPECT_EQ(Plaxon::FeatherMaskValue(t, 0, 1, 1, false, 1, false), 255);
    // Three of the four window cells lie outside and count as unselected. One is not more than
    // half of four, so the value is 0.
    EXPECT_EQ(Plaxon::FeatherMaskValue(t, 0, 0, 0, false, 1, false), 0);
    // The square of this radius does not fit in 32 bits; the few selected cells must still come
    // out as 0.
    EXPECT_EQ(Plaxon::FeatherMaskValue(t, 0, 4, 4, false, 1 << 30, false), 0);
    for (int y = 0; y < 4; ++y) Mask(f, 0, y) = 2;  // outline cells do not count
    EXPECT_EQ(Plaxon::FeatherMaskValue(t, 0, 1, 1, false, 1, false), 0);
}

TEST(Feather, SelectionOnAFullMaskOpensOnlyTheFirstRowAndColumn) {
    LayerTableFixture f(4, 4);
    Plaxon eng;
    eng.FeatherSelection(f.table(), 0, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Inside, the windows are full and the inverted value is 0. In row 0 and column 0 at
            // least half the window is outside, so it is 255. The last row and column have full
            // windows, as a window of radius 1 ends at the pixel itself.
            const int want = x == 0 || y == 0 ? 255 : 0;
            EXPECT_EQ(WorkTrans(f, 0, x, y), want) << x << "," << y;
            EXPECT_EQ(f.rec(0).pShadow[y * 4 + x], want);
        }
}

TEST(Feather, SelectionMatchesTheFormulaEverywhere) {
    // Covers radii that do not feather and one of 40, whose window is larger than the whole layer.
    for (const int radius : {-1, 0, 1, 2, 3, 5, 40}) {
        SCOPED_TRACE(radius);
        LayerTableFixture f(13, 11);
        PatternMask(f, 7u + static_cast<unsigned>(radius));
        Plaxon eng;
        eng.FeatherSelection(f.table(), 0, radius);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 13; ++x) {
                // -1 marks an unselected cell, which must keep the fixture's starting values: 255
                // in the work alpha and 0 in the shadow. Outline cells count as selected here,
                // although they do not count inside a window.
                const int want = Mask(f, x, y) ? FeatherByFormula(f, x, y, true, radius, true) : -1;
                EXPECT_EQ(WorkTrans(f, 0, x, y), want < 0 ? 255 : want) << x << "," << y;
                EXPECT_EQ(f.rec(0).pShadow[y * 13 + x], want < 0 ? 0 : want) << x << "," << y;
            }
    }
}

// Feathering the selection against the old walk through the per-pixel writers, at every depth and kind,
// with random masks (outline cells included), a mask narrower and shorter than the layer, radii that do
// and do not feather, and a layer large enough to be split over cores: the same work alpha, shadow and
// flags.
TEST(Feather, SelectionOnRowsMatchesThePerPixelWriters) {
    // The reference: one call for each selected pixel, with squares of side 1, over the part
    // shared by layer and mask.
    auto plain = [](Plaxon& e, LayerTable& t, int radius) {
        const LayerRecord& r = t.rec[0];
        for (int y = 0; y < r.nHeight && y < t.nSelH; ++y)
            for (int x = 0; x < r.nWidth && x < t.nSelW; ++x) {
                if (Plaxon::IsSelected(t, x, y) == 0) continue;
                const int v = radius > 0 ? Plaxon::FeatherMaskValue(t, 0, x, y, true, radius, true) : 0;
                e.FillSelectedSquare(x, y, v, 1, t, 0);
                e.SetEffectBlock(x, y, v, 1, t, 0);
            }
    };
    for (const int bpp : kSceneDepths)
        for (const int kind : kSlotZeroKinds)
            for (const auto& [w, h, smaller] : {std::tuple{13, 9, false}, std::tuple{17, 6, true},
                                                std::tuple{301, 233, false}, std::tuple{299, 241, true}})
                for (const int radius : {-2, 0, 1, 3, 9}) {
                    // The large layers run at two depths only, one true-colour and one indexed.
                    if (w > 100 && (bpp != 24 && bpp != 4)) continue;
                    LayerTableFixture fa(w, h, bpp), fb(w, h, bpp);
                    std::mt19937 g(static_cast<unsigned>(bpp + kind * 7 + w + radius));
                    for (LayerTableFixture* f : {&fa, &fb}) {
                        MakeSlotZeroKind(*f, kind);
                        // Each fixture starts from its own copy of the generator, so both receive
                        // identical bytes.
                        std::mt19937 gg = g;
                        LayerTable& t = f->table();
                        LayerRecord& r = f->rec(0);
                        for (int i = 0; i < r.nPlaneSize; ++i) {
                            r.pTrans[i] = static_cast<std::uint8_t>(gg() % 3 ? 255 : gg());
                            r.pShadow[i] = static_cast<std::uint8_t>(gg());
                            t.pWorkTrans[i] = static_cast<std::uint8_t>(gg());
                            // Large blobs of ones so that windows are partly full, a scatter of outline
                            // cells.
                            const int x = i % w, y = i / w;
                            t.pSelMask[i] = static_cast<std::uint8_t>(((x / 5 + y / 4) % 3 != 0) ? 1
                                                                      : gg() % 4 == 0            ? 2
                                                                                                 : 0);
                        }
                        // The bytes stay where they are and only the row length changes, so the
                        // pattern is sheared, in the same way in both fixtures.
                        if (smaller) {
                            t.nSelW = w - 3;
                            t.nSelH = h - 2;
                        }
                    }
                    // Filling the planes may have set these marks; after this, a mark can come
                    // only from the feathering.
                    for (LayerTableFixture* f : {&fa, &fb}) ClearLayerBufferWritten(f->rec(0).pShadow);
                    Plaxon ea, eb;
                    ea.FeatherSelection(fa.table(), 0, radius);
                    plain(eb, fb.table(), radius);
                    // The shadow is marked for the history wherever the per-pixel writers marked it.
                    EXPECT_TRUE(!LayerBufferWritten(fb.rec(0).pShadow) ||
                                LayerBufferWritten(fa.rec(0).pShadow))
                        << "mark bpp " << bpp << " kind " << kind << " radius " << radius;
                    const std::string where = "bpp " + std::to_string(bpp) + " kind " + std::to_string(kind) +
                                              " " + std::to_string(w) + " x " + std::to_string(h) +
                                              " radius " + std::to_string(radius);
                    const std::size_t n = static_cast<std::size_t>(fa.rec(0).nPlaneSize);
                    EXPECT_EQ(std::memcmp(fa.rec(0).pShadow, fb.rec(0).pShadow, n), 0) << where;
                    EXPECT_TRUE(SlotZeroBytes(fa, false, false) + SlotZeroFlags(fa) ==
                                SlotZeroBytes(fb, false, false) + SlotZeroFlags(fb))
                        << where;
                }
}

TEST(Feather, RectMaskMatchesTheFormulaAndStopsAtTheLayerEdge) {
    for (const int radius : {0, 1, 2, 4}) {
        SCOPED_TRACE(radius);
        LayerTableFixture f(9, 7);
        PatternMask(f, 3u + static_cast<unsigned>(radius));
        // A transparent pixel inside the rectangle, whose mask value must be 0.
        Trans(f, 0, 5, 3) = 0;
        const int w = 6, h = 4, x0 = 5, y0 = 2;  // columns 9 and 10 lie outside the layer
        // Starts as 0xCC, so a cell that is not written, such as one beyond the layer's edge,
        // fails the comparison.
        std::vector<std::uint8_t> out(w * h, 0xCC);
        Plaxon::BuildRectMask(f.table(), 0, out.data(), w, h, x0, y0, radius);
        for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
                const int x = x0 + xx, y = y0 + yy;
                int want = 0;
                // Only the column needs a test: rows 2 to 5 are all inside the 7-row layer, while
                // columns 5 to 10 pass its edge at 9.
                if (x < 9 && Trans(f, 0, x, y) != 0 && Mask(f, x, y) != 0)
                    want = FeatherByFormula(f, x, y, false, radius, true);
                EXPECT_EQ(out[yy * w + xx], want) << x << "," << y;
            }
    }
}

// ---- bounds and selection by colour ------------------------------------------------------------------

TEST(Selection, Bounds) {
    LayerTableFixture f(10, 10);
    ClearMask(f);
    // An empty mask gives -1 in all four fields, which no real rectangle can have.
    EXPECT_EQ(Plaxon::GetSelectionBounds(f.table()), (RectI{-1, -1, -1, -1}));
    Mask(f, 4, 7) = 1;
    EXPECT_EQ(Plaxon::GetSelectionBounds(f.table()), (RectI{4, 7, 4, 7}));
    Mask(f, 8, 2) = 2;
    Mask(f, 1, 9) = 5;
    // Inclusive left, top, right, bottom. Cells of value 2 and 5 extend the bounds too, so it is
    // enough that a cell is not zero.
    EXPECT_EQ(Plaxon::GetSelectionBounds(f.table()), (RectI{1, 2, 8, 9}));
    std::memset(f.rec(0).pTrans, 0, 100);
    EXPECT_EQ(Plaxon::GetLayerMaskBounds(f.table(), 0), (RectI{-1, -1, -1, -1}));
    Trans(f, 0, 0, 3) = 1;
    Trans(f, 0, 6, 5) = 200;
    EXPECT_EQ(Plaxon::GetLayerMaskBounds(f.table(), 0), (RectI{0, 3, 6, 5}));
    // A slot number out of range gives the same answer as an empty plane.
    EXPECT_EQ(Plaxon::GetLayerMaskBounds(f.table(), 40), (RectI{-1, -1, -1, -1}));
}

TEST(Selection, ByColourWithinToleranceAndOpaqueOnly) {
    LayerTableFixture f(4, 2);
    ClearMask(f);
    FillLayer(f, 0, MakeQuad(100, 100, 100));
    SetPx(f, 0, 1, 0, MakeQuad(103, 102, 100));  // distance 5
    SetPx(f, 0, 2, 0, MakeQuad(103, 103, 100));  // distance 6
    Trans(f, 0, 3, 1) = 0;
    Plaxon eng;
    // The distance is the sum of the channel differences, and the tolerance itself still counts.
    // Of 8 pixels, the one at distance 6 and the transparent one drop out, which leaves 6.
    EXPECT_EQ(eng.SelectByColor(MakeQuad(100, 100, 100), 5, f.table(), 0), 6);
    EXPECT_EQ(MaskRows(f), (std::vector<std::string>{"11.1", "111."}));
    // Only cells inside the mask are written.
    f.table().nSelW = 2;
    f.table().nSelH = 1;
    ClearMask(f);
    EXPECT_EQ(eng.SelectByColor(MakeQuad(100, 100, 100), 0, f.table(), 0), 1);
}

// Selecting by colour against the per-pixel rule (opaque pixels within the tolerance are marked, the count
// returned) on random layers at every depth and kind, with a mask narrower and shorter than the layer, odd
// sizes and a layer large enough to be split over cores.
TEST(Selection, ByColourMatchesThePerPixelRuleAtEveryDepthAndKind) {
    for (const int bpp : kSceneDepths)
        for (const int kind : {0, static_cast<int>(kLayerImage), static_cast<int>(kLayerText)})
            for (const auto& [w, h] : {std::pair{13, 7}, std::pair{1, 5}, std::pair{301, 257}})
                for (const int tolerance : {-1, 0, 40, 200, 765}) {
                    LayerTableFixture f(w, h, bpp);
                    MakeSlotZeroKind(f, kind);
                    std::mt19937 g(static_cast<unsigned>(bpp * 5 + kind + w + tolerance));
                    RandomisePalette(f.table(), g, 4);
                    LayerRecord& r = f.rec(0);
                    for (int i = 0; i < r.nBitsSize; ++i)
                        r.pBits[i] = static_cast<std::uint8_t>(g() % 4 * 85);
                    for (int i = 0; i < r.nPlaneSize; ++i)
                        r.pTrans[i] = static_cast<std::uint8_t>(g() % 5 ? g() : 0);
                    ClearMask(f);
                    // A layer one pixel wide keeps its mask width, as the mask would otherwise
                    // have no columns.
                    if (w > 1) f.table().nSelW = w - 1;
                    f.table().nSelH = h - 1;
                    const std::size_t n = static_cast<std::size_t>(r.nPlaneSize);
                    // Old marks of 2 must survive wherever no pixel matches. All n bytes are
                    // filled and compared, although the mask now covers fewer, so a write past its
                    // end is seen.
                    for (std::size_t i = 0; i < n; ++i)
                        f.table().pSelMask[i] = static_cast<std::uint8_t>(g() % 3 == 0 ? 2 : 0);
                    const std::vector<std::uint8_t> before(f.table().pSelMask, f.table().pSelMask + n);
                    Plaxon eng;
                    const QuadColor pick = MakeQuad(85, 170, 85);
                    // The rule, pixel by pixel.
                    std::vector<std::uint8_t> want = before;
                    int wantCount = 0;
                    for (int y = 0; y < std::min(h, f.table().nSelH); ++y)
                        for (int x = 0; x < std::min(w, f.table().nSelW); ++x) {
                            if (Plaxon::GetLayerTrans(f.table(), 0, x, y) == 0) continue;
                            const QuadColor c = eng.GetLayerPixelColor(f.table(), 0, x, y);
                            const int d = std::abs(QuadRed(c) - QuadRed(pick)) +
                                          std::abs(QuadGreen(c) - QuadGreen(pick)) +
                                          std::abs(QuadBlue(c) - QuadBlue(pick));
                            if (d > tolerance) continue;
                            want[static_cast<std::size_t>(y) * f.table().nSelW + x] = 1;
                            ++wantCount;
                        }
                    const std::string where = "bpp " + std::to_string(bpp) + " kind " + std::to_string(kind) +
                                              " " + std::to_string(w) + " x " + std::to_string(h) +
                                              " tolerance " + std::to_string(tolerance);
                    EXPECT_EQ(eng.SelectByColor(pick, tolerance, f.table(), 0), wantCount) << where;
                    EXPECT_EQ(std::vector<std::uint8_t>(f.table().pSelMask, f.table().pSelMask + n), want)
                        << where;
                }
}

// ---- the magic wand ------------------------------------------------------------------------------------

namespace {
// 190 apart in one channel, so the tolerances used below never join the two.
constexpr QuadColor kA = MakeQuad(10, 10, 10), kB = MakeQuad(200, 10, 10);

// Row 0 first; 'A' and 'B' colours, 'T' colour A but transparent.
void Paint(LayerTableFixture& f, const std::vector<std::string>& rows) {
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
        for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
            SetPx(f, 0, x, y, rows[y][x] == 'B' ? kB : kA);
            Trans(f, 0, x, y) = rows[y][x] == 'T' ? 0 : 255;
        }
}

// The wand exactly as a stack of single positions, marking on pop.
void WandByStack(LayerTableFixture& f, int sx, int sy, int tol) {
    Plaxon eng;
    const LayerTable& t = f.table();
    const int w = f.rec(0).nWidth, h = f.rec(0).nHeight;
    const QuadColor seed = eng.GetLayerPixelColor(t, 0, sx, sy);
    std::vector<std::pair<int, int>> stack{{sx, sy}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        // A position can be pushed more than once before it is marked; marking it again changes
        // nothing.
        Mask(f, x, y) = 1;
        const std::pair<int, int> nb[] = {{x, y - 1}, {x - 1, y}, {x + 1, y}, {x, y + 1}};
        for (auto [nx, ny] : nb) {
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            // Transparent and already marked cells stop the spread. The seed does not pass through
            // this test, so it is marked in either case.
            if (Plaxon::GetLayerTrans(t, 0, nx, ny) == 0 || Mask(f, nx, ny) != 0) continue;
            const QuadColor c = eng.GetLayerPixelColor(t, 0, nx, ny);
            const int d = std::abs(QuadRed(c) - QuadRed(seed)) + std::abs(QuadGreen(c) - QuadGreen(seed)) +
                          std::abs(QuadBlue(c) - QuadBlue(seed));
            if (d < tol) stack.emplace_back(nx, ny);
        }
    }
}
}  // namespace

TEST(MagicWand, ExactMaskOnASmallFixture) {
    LayerTableFixture f(6, 4);
    // Column 4 of row 1 is transparent, and the B cells leave row 2 as the only way from the left
    // part to the right.
    Paint(f, {"AABAAA", "ABBATA", "AAAAAB", "BBBBAA"});
    ClearMask(f);
    Plaxon eng;
    eng.FloodSelect(0, 0, f.table(), 0, f.table().pSelMask, 10);
    EXPECT_EQ(MaskRows(f), (std::vector<std::string>{"11.111", "1..1.1", "11111.", "....11"}));

    // Tolerance 0 (the comparison is strict): only the seed.
    ClearMask(f);
    eng.FloodSelect(4, 2, f.table(), 0, f.table().pSelMask, 0);
    EXPECT_EQ(MaskRows(f), (std::vector<std::string>{"......", "......", "....1.", "......"}));

    // Cells already marked block the way (the add mode keeps them as they are).
    ClearMask(f);
    Mask(f, 3, 2) = 2;
    // The 2 at (3, 2) closes that way, so the right part stays empty and the 2 itself is kept.
    eng.FloodSelect(0, 0, f.table(), 0, f.table().pSelMask, 10);
    EXPECT_EQ(MaskRows(f), (std::vector<std::string>{"11....", "1.....", "1112..", "......"}));

    // A transparent seed is marked and the fill spreads from its neighbours.
    ClearMask(f);
    eng.FloodSelect(4, 1, f.table(), 0, f.table().pSelMask, 10);
    EXPECT_EQ(MaskRows(f), (std::vector<std::string>{"11.111", "1..111", "11111.", "....11"}));
}

TEST(MagicWand, RefusesAMaskOfAnotherSizeOrASeedOutside) {
    LayerTableFixture f(4, 4);
    ClearMask(f);
    Plaxon eng;
    // A seed past the right edge, one above the first row, a mask narrower than the layer and then
    // no mask at all: each must return without marking.
    eng.FloodSelect(4, 0, f.table(), 0, f.table().pSelMask, 100);
    eng.FloodSelect(0, -1, f.table(), 0, f.table().pSelMask, 100);
    f.table().nSelW = 3;
    eng.FloodSelect(0, 0, f.table(), 0, f.table().pSelMask, 100);
    f.table().nSelW = 4;
    eng.FloodSelect(0, 0, f.table(), 0, nullptr, 100);
    EXPECT_EQ(MaskRows(f), (std::vector<std::string>{"....", "....", "....", "...."}));
}

TEST(MagicWand, SameResultAsTheSinglePositionStack) {
    std::srand(12345);
    for (int round = 0; round < 60; ++round) {
        const int w = 5 + std::rand() % 20, h = 3 + std::rand() % 15;
        LayerTableFixture a(w, h), b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = std::rand() % 3;
                // The middle colour is 10 + 4 = 14 away from kA. The tolerance runs from 0 to 29
                // and the comparison is strict, so values from 15 up join the two colours and
                // lower ones keep them apart.
                const QuadColor c = v == 0 ? kA : v == 1 ? MakeQuad(20, 14, 10) : kB;
                const int alpha = std::rand() % 8 == 0 ? 0 : 255;
                // About one cell in twelve is marked beforehand and blocks the way. The seed is
                // random as well, so it may fall on a marked or transparent cell.
                const int m = std::rand() % 12 == 0 ? 2 : 0;
                for (LayerTableFixture* f : {&a, &b}) {
                    SetPx(*f, 0, x, y, c);
                    Trans(*f, 0, x, y) = static_cast<std::uint8_t>(alpha);
                    Mask(*f, x, y) = static_cast<std::uint8_t>(m);
                }
            }
        const int sx = std::rand() % w, sy = std::rand() % h, tol = std::rand() % 30;
        Plaxon eng;
        eng.FloodSelect(sx, sy, a.table(), 0, a.table().pSelMask, tol);
        WandByStack(b, sx, sy, tol);
        ASSERT_EQ(MaskRows(a), MaskRows(b)) << "round " << round;
    }
}

TEST(MagicWand, LargeUniformLayerIsSelectedWhole) {
    LayerTableFixture f(1000, 800);
    ClearMask(f);
    Plaxon eng;
    // All 800,000 pixels are one region, which a fill with one nested call for each pixel could
    // hardly finish within the stack.
    eng.FloodSelect(500, 400, f.table(), 0, f.table().pSelMask, 25);
    for (int i = 0; i < 1000 * 800; ++i) ASSERT_EQ(f.table().pSelMask[i], 1) << i;
}

// ---- the outline fill ---------------------------------------------------------------------------------

TEST(OutlineFill, ClosedRectangle) {
    LayerTableFixture f(8, 7);
    // The whole mask around the outline is selected at first, and the fill has to drop those cells
    // and keep the ones inside.
    SetMask(f, {"11111111", "12222221", "12111121", "12111121", "12111121", "12222221", "11111111"});
    Plaxon::FillEnclosedOutline(f.table(), 0);
    EXPECT_EQ(MaskRows(f), (std::vector<std::string>{"........", ".222222.", ".211112.", ".211112.",
                                                     ".211112.", ".222222.", "........"}));
}

TEST(OutlineFill, ConcaveOutlineFillsOnlyItsInside) {
    LayerTableFixture f(10, 8);
    SetMask(f, {"..........", ".22222222.", ".2......2.", ".2.2222.2.", ".2.2..2.2.", ".2.2..2.2.",
                ".222..222.", ".........."});
    Plaxon::FillEnclosedOutline(f.table(), 0);
    // The notch in the middle opens at the bottom, so it counts as outside and stays empty
    // although outline cells stand on three sides of it.
    EXPECT_EQ(MaskRows(f),
              (std::vector<std::string>{"..........", ".22222222.", ".21111112.", ".21222212.", ".212..212.",
                                        ".212..212.", ".222..222.", ".........."}));
}

TEST(OutlineFill, OutlinesThreeColumnsApartFillNothing) {
    LayerTableFixture f(6, 4);
    SetMask(f, {"121121", "121121", "121121", "121121"});
    Plaxon::FillEnclosedOutline(f.table(), 0);
    // The old ones are cleared and no new ones appear, not even between the two lines.
    EXPECT_EQ(MaskRows(f), (std::vector<std::string>{".2..2.", ".2..2.", ".2..2.", ".2..2."}));
}

TEST(OutlineFill, ASeedOnTheOutlineIsNeverTaken) {
    LayerTableFixture f(9, 3);
    // Row 1's pairs give the candidates (2, 1) and (4, 1); the second lies on the vertical bar.
    SetMask(f, {"....2....", "2...2...2", "....2...."});
    Plaxon::FillEnclosedOutline(f.table(), 0);
    // The fill from (2, 1) covers the left half, up to the bar and out to the mask's edges; the
    // right half gets nothing.
    EXPECT_EQ(MaskRows(f), (std::vector<std::string>{"11112....", "21112...2", "11112...."}));
}

TEST(OutlineFill, RefusesAMaskOfAnotherShape) {
    LayerTableFixture f(6, 4);
    SetMask(f, {"222222", "2....2", "2....2", "222222"});
    f.table().nSelH = 3;
    Plaxon::FillEnclosedOutline(f.table(), 0);
    // The true height is put back so that MaskRows shows all four rows, which must be unchanged.
    f.table().nSelH = 4;
    EXPECT_EQ(MaskRows(f), (std::vector<std::string>{"222222", "2....2", "2....2", "222222"}));
}

// The colour cache of the indexed conversion against the search for every pixel, over a picture with few
// and one with many colours (the cache's slots are shared and overwritten).
TEST(LayerHelpers, ConvertCompositeRowsToIndicesMatchesTheSearchForEachPixel) {
    for (const int colours : {5, 100000}) {
        LayerTableFixture g(301, 260, 8);
        std::srand(colours);
        for (int i = 0; i < 256; ++i)
            g.table().pPalette[i] =
                RGBQUAD{static_cast<std::uint8_t>(std::rand()), static_cast<std::uint8_t>(std::rand()),
                        static_cast<std::uint8_t>(std::rand()), 0};
        std::vector<std::uint32_t> pool(static_cast<std::size_t>(colours));
        // The multiplication spreads the random bits over all 32, so the fourth byte is set too
        // and must not affect the index found.
        for (std::uint32_t& c : pool) c = static_cast<std::uint32_t>(std::rand()) * 2654435761u;
        std::vector<std::uint32_t> comp(301 * 260);
        for (std::uint32_t& c : comp) c = pool[static_cast<std::size_t>(std::rand()) % pool.size()];
        // 301 pixels take 304 bytes a row. Both buffers start as 0xAA, so the three padding bytes
        // must be left alone for them to be equal.
        const std::size_t stride = static_cast<std::size_t>(Plaxon::CanvasRowBytes(g.table()));
        std::vector<std::uint8_t> fast(stride * 260, 0xAA);
        Plaxon::ConvertCompositeRows(g.table(), 8, fast.data(), comp.data());
        std::vector<std::uint8_t> plain(stride * 260, 0xAA);
        for (int y = 0; y < 260; ++y)
            for (int x = 0; x < 301; ++x)
                plain[y * stride + x] = static_cast<std::uint8_t>(Plaxon::NearestCanvasPaletteIndex(
                    g.table(), comp[static_cast<std::size_t>(y) * 301 + x]));
        EXPECT_EQ(fast, plain) << colours << " colours";
    }
}
