// Soft brush and disc stamps: exact shapes, edge behaviour, the masked painter and the eraser, and a
// byte-for-byte replay against a plain per-pixel model driven by its own generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/plaxon.h"
#include "platform/core/rand15.h"
#include "tests/engine/layer_fixture.h"

namespace {

// Paints brush and disc stamps into the work image of a small test layer and checks them in two
// ways. Flat stamps are checked by painted-pixel counts and positions; blended and soft-erasing
// ones are replayed through Model, which copies the layer's buffers, takes the same stamps and is
// then compared byte by byte. Each visited cell draws a random number, so both generators must
// start from the same seed and visit the cells in the same order. Row 0 is the bottom, so y - 1 is
// the pixel below.
constexpr COLORREF kRed = RGB(200, 10, 20);

// Work image all transparent over an opaque white layer: a painted pixel is one whose work
// transparency became non-zero.
void ClearWork(LayerTableFixture& f) {
    std::memset(f.table().pWorkTrans, 0, static_cast<std::size_t>(f.rec(0).nPlaneSize));
}

int WorkTrans(LayerTableFixture& f, int x, int y) {
    return f.table().pWorkTrans[static_cast<std::size_t>(y) * f.rec(0).nWidth + x];
}

const std::uint8_t* WorkPixel(LayerTableFixture& f, int x, int y) {
    return f.table().pWorkBits + f.PixelOffset(0, x, y);
}

int CountPainted(LayerTableFixture& f) {
    int n = 0;
    for (int i = 0; i < f.rec(0).nPlaneSize; ++i) n += f.table().pWorkTrans[i] != 0;
    return n;
}

// ---- a plain model of the brush over raw buffers -------------------------------------------------------
struct Model {
    int w, h, rowSize;
    std::vector<std::uint8_t> bits, trans, workBits, workTrans, sel;
    // Cells visited by the current stamp, by column and then row from orgX, orgY. With the radius
    // capped at 25 the offsets run from 1 to 49, so 50 x 50 is enough.
    std::uint8_t cells[50][50] = {};
    int orgX = 0, orgY = 0;
    // Starts from 1, the seed the tests give EngineRand(), so a fresh model needs no seeding.
    Rand15 rng{1};

    // Takes its own copies, so a model has to be built once the fixture's picture and selection
    // are final; later changes to the fixture are not seen here.
    explicit Model(LayerTableFixture& f)
        : w(f.rec(0).nWidth), h(f.rec(0).nHeight), rowSize(f.rec(0).nRowSize) {
        const LayerTable& t = f.table();
        bits.assign(f.rec(0).pBits, f.rec(0).pBits + f.rec(0).nBitsSize);
        trans.assign(f.rec(0).pTrans, f.rec(0).pTrans + w * h);
        workBits.assign(t.pWorkBits, t.pWorkBits + f.rec(0).nBitsSize);
        workTrans.assign(t.pWorkTrans, t.pWorkTrans + w * h);
        sel.assign(t.pSelMask, t.pSelMask + w * h);
    }
    bool In(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    bool Sel(int x, int y) const { return In(x, y) && sel[y * w + x] != 0; }
    int WT(int x, int y) const { return In(x, y) ? workTrans[y * w + x] : 0; }
    void WC(int x, int y, int c[3]) const {
        for (int k = 0; k < 3; ++k) c[k] = In(x, y) ? workBits[y * rowSize + 3 * x + k] : 0;
    }
    void Put(int x, int y, const int c[3], int a) {
        if (!Sel(x, y)) return;
        for (int k = 0; k < 3; ++k) workBits[y * rowSize + 3 * x + k] = static_cast<std::uint8_t>(c[k]);
        workTrans[y * w + x] = static_cast<std::uint8_t>(a);
    }
    // Returns true when outside.
    bool Cell(int erase, int x, int y, COLORREF colour, float fraction, int blend) {
        // Drawn before the bounds check, so a cell outside the layer uses up a number too and the
        // two generators stay in step.
        float u = static_cast<float>(rng.Next()) / 32767.0f;
        // hh is the share of the old colour that remains, or the opacity limit when erasing.
        // Fraction 0.5 gives 0.3 to 0.4; ring 1 of radius 25 gives 0.04 - 0.2 plus at most 0.1,
        // which is negative and becomes 0.
        float hh = fraction + 0.1f * u - 0.2f;
        if (hh < 0) hh = 0;
        // Marked even when outside, because the gap filling counts an outside cell as a visited
        // neighbour.
        cells[x - orgX][y - orgY] = 1;
        if (!In(x, y)) return true;
        if (erase) {
            // The minimum keeps a soft stamp from raising the opacity: hh = 0.5 gives a limit of
            // 127, so 200 drops to 127 and 90 stays 90.
            if (Sel(x, y))
                workTrans[y * w + x] = blend ? std::min(WT(x, y), static_cast<int>(hh * 255.0f)) : 0;
            return false;
        }
        int t[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
        int p[3];
        WC(x, y, p);
        // Where the layer itself is fully transparent there is no colour to mix with, so the brush
        // blends with itself and its exact colour comes out.
        if (trans[y * w + x] == 0) std::copy(t, t + 3, p);
        int c[3];
        // A brush value of 200 over 100 with hh = 0.25 gives 200 - 25 = 175; 10 over 110 gives 10
        // + 25 = 35.
        for (int k = 0; k < 3; ++k)
            c[k] = blend ? t[k] - static_cast<int>(hh * static_cast<float>(t[k] - p[k])) : t[k];
        Put(x, y, c, 255);
        return false;
    }
    // Walks rings of radius 1 to r - 1 outwards and stops for good at the first cell outside the
    // layer; a second pass then fills cells the rings missed. The centre is on no ring and is
    // painted only by that pass.
    void Stamp(int erase, int x, int y, COLORREF colour, int r, int blend) {
        r = std::min(r, 25);
        std::memset(cells, 0, sizeof cells);
        orgX = x - r;
        orgY = y - r;
        for (int d = 1; d < r; ++d) {
            // The order of the points matters twice: it decides which cells are painted before an
            // outside one stops the stamp, and which random number each cell gets.
            std::vector<std::pair<int, int>> pts = {{x, y + d}, {x, y - d}, {x + d, y}, {x - d, y}};
            int i = 1;
            // m is the rounded height of the ring at column i. For d = 3 it is 3 at i = 1 and 2 at
            // i = 2, so the ring has 4 axis points, 8 mirrored from (1, 3) and 4 from (2, 2).
            int m = static_cast<int>(std::floor(std::sqrt(d * d - 1.0) + 0.5));
            while (i < m) {
                for (auto [a, b] : {std::pair{i, m}, std::pair{i, -m}, std::pair{-i, m}, std::pair{-i, -m},
                                    std::pair{m, i}, std::pair{m, -i}, std::pair{-m, i}, std::pair{-m, -i}})
                    pts.push_back({x + a, y + b});
                ++i;
                m = static_cast<int>(std::floor(std::sqrt(static_cast<double>(d * d - i * i)) + 0.5));
            }
            if (i == m)
                for (auto [a, b] : {std::pair{i, i}, std::pair{i, -i}, std::pair{-i, i}, std::pair{-i, -i}})
                    pts.push_back({x + a, y + b});
            bool stopped = false;
            for (auto [px, py] : pts)
                if (Cell(erase, px, py, colour, static_cast<float>(d) / static_cast<float>(r), blend)) {
                    stopped = true;
                    break;
                }
            if (stopped) break;
        }
        // Goes up each column: an unvisited cell with visited cells directly below and above takes
        // over the pixel below. Filled cells are not marked, so a gap two cells high stays open.
        // The limits of k keep k - 1 and k + 1 within the visited range of 1 to 2r - 1.
        for (int j = 0; j < 2 * r; ++j)
            for (int k = 2; k <= 2 * r - 2; ++k) {
                if (cells[j][k] || !cells[j][k - 1] || !cells[j][k + 1]) continue;
                const int px = orgX + j, py = orgY + k;
                if (!In(px, py)) continue;
                if (erase) {
                    if (Sel(px, py)) workTrans[py * w + px] = std::min(WT(px, py), WT(px, py - 1));
                    continue;
                }
                if (!In(px, py - 1)) continue;  // the bottom row has nothing below to copy
                int c[3];
                WC(px, py - 1, c);
                Put(px, py, c, WT(px, py - 1));
            }
    }
};

void ExpectMatchesModel(LayerTableFixture& f, const Model& m) {
    const LayerTable& t = f.table();
    ASSERT_EQ(0, std::memcmp(t.pWorkBits, m.workBits.data(), m.workBits.size()));
    ASSERT_EQ(0, std::memcmp(t.pWorkTrans, m.workTrans.data(), m.workTrans.size()));
}

// Fills the layer and the work image with a noisy picture so that blends have something to mix with.
void Scribble(LayerTableFixture& f) {
    LayerRecord& r = f.rec(0);
    // A fixed seed of its own gives two fixtures of the same size equal pictures and leaves
    // EngineRand() untouched.
    Rand15 g(7);
    for (int i = 0; i < r.nBitsSize; ++i)
        r.pBits[i] = f.table().pWorkBits[i] = static_cast<std::uint8_t>(g.Next());
    for (int i = 0; i < r.nPlaneSize; ++i) {
        // Roughly one pixel in five is fully transparent, so the blend's branch for such pixels is
        // exercised too.
        const int a = g.Next() % 5 == 0 ? 0 : 128 + g.Next() % 128;
        r.pTrans[i] = f.table().pWorkTrans[i] = static_cast<std::uint8_t>(a);
    }
}

}  // namespace

TEST(SoftStamp, ShapesAtSmallRadiiAndPixelCounts) {
    struct Case {
        int radius;
        int count;
    };
    // The counts come from rings plus filled gaps. Radius 2: four cells of ring 1 and the centre
    // make 5. Radius 3: ring 2 adds 12 and four diagonal gaps close, making 21. Radius 4: ring 3
    // adds 16, making 37.
    for (Case c :
         {Case{2, 5}, Case{3, 21}, Case{4, 37}, Case{6, 97}, Case{10, 277}, Case{25, 1877}, Case{30, 1877}}) {
        LayerTableFixture f(60, 60);
        ClearWork(f);
        Plaxon engine;
        engine.PaintSoftStamp(0, 30, 30, kRed, c.radius, f.table(), 0, 0);
        EXPECT_EQ(c.count, CountPainted(f)) << "radius " << c.radius;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
                if (WorkTrans(f, x, y)) {
                    ASSERT_EQ(255, WorkTrans(f, x, y));
                    ASSERT_EQ(20, WorkPixel(f, x, y)[0]);
                    ASSERT_EQ(10, WorkPixel(f, x, y)[1]);
                    ASSERT_EQ(200, WorkPixel(f, x, y)[2]);
                }
    }
}

TEST(SoftStamp, RadiusTwoIsAPlusAndThreeASquareWithoutCorners) {
    LayerTableFixture f(9, 9);
    ClearWork(f);
    Plaxon engine;
    engine.PaintSoftStamp(0, 4, 4, kRed, 2, f.table(), 0, 0);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(std::abs(x - 4) + std::abs(y - 4) <= 1, WorkTrans(f, x, y) != 0) << x << "," << y;

    ClearWork(f);
    engine.PaintSoftStamp(0, 4, 4, kRed, 3, f.table(), 0, 0);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            const int ax = std::abs(x - 4), ay = std::abs(y - 4);
            EXPECT_EQ(ax <= 2 && ay <= 2 && !(ax == 2 && ay == 2), WorkTrans(f, x, y) != 0) << x << "," << y;
        }
}

TEST(SoftStamp, RadiusThirtyPaintsAsTwentyFive) {
    LayerTableFixture a(80, 80), b(80, 80);
    Scribble(a);
    Scribble(b);
    Plaxon engine;
    EngineRand().Seed(1);
    engine.PaintSoftStamp(0, 40, 40, kRed, 30, a.table(), 0, 1);
    EngineRand().Seed(1);
    engine.PaintSoftStamp(0, 40, 40, kRed, 25, b.table(), 0, 1);
    EXPECT_EQ(0, std::memcmp(a.table().pWorkBits, b.table().pWorkBits,
                             static_cast<std::size_t>(a.rec(0).nBitsSize)));
    EXPECT_EQ(0, std::memcmp(a.table().pWorkTrans, b.table().pWorkTrans, 80 * 80));
}

TEST(SoftStamp, NearTheEdgeStopsAtTheFirstRingTouchingOutside) {
    LayerTableFixture f(30, 30);
    ClearWork(f);
    Plaxon engine;
    // Rings 1 and 2 fit; ring 3 paints (2, 13), (2, 7), (5, 10) and stops at (-1, 10); ring 4 never runs.
    engine.PaintSoftStamp(0, 2, 10, kRed, 6, f.table(), 0, 0);
    EXPECT_NE(0, WorkTrans(f, 2, 13));
    EXPECT_NE(0, WorkTrans(f, 2, 7));
    EXPECT_NE(0, WorkTrans(f, 5, 10));
    EXPECT_EQ(0, WorkTrans(f, 3, 13));  // later ring-3 points
    EXPECT_EQ(0, WorkTrans(f, 2, 14));  // ring 4
    EXPECT_EQ(0, WorkTrans(f, 6, 10));
    EXPECT_NE(0, WorkTrans(f, 4, 10));  // ring 2
    EXPECT_NE(0, WorkTrans(f, 0, 10));
}

TEST(SoftStamp, BottomRowNeverTakesTheColourReadOutside) {
    for (int radius : {3, 6, 12}) {
        LayerTableFixture f(40, 20);
        Plaxon engine;
        // Neither the white layer, the brush nor a mix of them is black, so a black pixel can only
        // come from a read outside.
        engine.Info.clrBkgnd = 0;  // black outside
        // Centred on row 0, a stamp paints (x, 1) and stops at (x, -1). That leaves (x, 0) as a
        // gap between two visited cells, with the pixel to copy lying outside.
        for (int x = 0; x < 40; x += 3) engine.PaintSoftStamp(0, x, 0, kRed, radius, f.table(), 0, 1);
        for (int x = 0; x < 40; ++x) {
            const std::uint8_t* p = WorkPixel(f, x, 0);
            EXPECT_FALSE(p[0] == 0 && p[1] == 0 && p[2] == 0) << "radius " << radius << " x " << x;
        }
    }
}

TEST(SoftStamp, BlendOverTransparentPixelGivesTheBrushColour) {
    LayerTableFixture f(20, 20);
    std::memset(f.rec(0).pTrans, 0, 400);
    ClearWork(f);
    Plaxon engine;
    engine.PaintSoftStamp(0, 10, 10, kRed, 5, f.table(), 0, 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (WorkTrans(f, x, y)) {
                ASSERT_EQ(20, WorkPixel(f, x, y)[0]);
                ASSERT_EQ(200, WorkPixel(f, x, y)[2]);
            }
    EXPECT_GT(CountPainted(f), 50);
}

TEST(SoftStamp, EraseAtRadiusOneClearsOnlyTheSelectedPixel) {
    LayerTableFixture f(5, 5);
    Plaxon engine;
    engine.PaintSoftStamp(1, 2, 2, kRed, 1, f.table(), 0, 1);
    EXPECT_EQ(0, WorkTrans(f, 2, 2));
    EXPECT_EQ(24, CountPainted(f));
    f.table().pSelMask[3 * 5 + 3] = 0;
    engine.PaintSoftStamp(1, 3, 3, kRed, 1, f.table(), 0, 1);
    EXPECT_EQ(255, WorkTrans(f, 3, 3));
}

TEST(SoftStamp, BlendStampReplaysThePlainModelFromAResetGenerator) {
    for (int radius : {2, 5, 12, 25}) {
        LayerTableFixture f(64, 48);
        Scribble(f);
        f.table().pSelMask[20 * 64 + 30] = 0;  // a hole in the selection
        // Built after the hole is cut. The hole is the centre of the first stamp, so there it is
        // the gap filling that has to respect the selection.
        Model m(f);
        Plaxon engine;
        EngineRand().Seed(1);
        engine.PaintSoftStamp(0, 30, 20, kRed, radius, f.table(), 0, 1);
        m.Stamp(0, 30, 20, kRed, radius, 1);
        ExpectMatchesModel(f, m);
        EXPECT_EQ(m.rng.State(), EngineRand().State()) << "one draw per cell";
        // A stamp clipped by the layer's edge, too.
        EngineRand().Seed(1);
        m.rng.Seed(1);
        // Row 48 is outside, so from radius 5 on the stamp ends at the first point of ring 4, (3,
        // 48).
        engine.PaintSoftStamp(0, 3, 44, kRed, radius, f.table(), 0, 1);
        m.Stamp(0, 3, 44, kRed, radius, 1);
        ExpectMatchesModel(f, m);
        // And by the bottom row, whose gaps have no pixel below them.
        for (auto [x, y] : {std::pair{30, 0}, std::pair{50, 1}, std::pair{63, 0}}) {
            EngineRand().Seed(1);
            m.rng.Seed(1);
            engine.PaintSoftStamp(0, x, y, kRed, radius, f.table(), 0, 1);
            m.Stamp(0, x, y, kRed, radius, 1);
            ExpectMatchesModel(f, m);
        }
    }
}

TEST(SoftStamp, SoftEraseStrokeReplaysThePlainModelAndNeverGivesBackOpacity) {
    LayerTableFixture f(64, 48);
    Scribble(f);
    Model m(f);
    Plaxon engine;
    EngineRand().Seed(1);
    engine.DrawLine(1, 0, 10, 10, 50, 30, kRed, 8, f.table(), 0, 1, 1, 1.0);
    // The same stroke through the model: one stamp per step of the line's walk (dx >= dy here).
    {
        // With dx = 40 and dy = 20, e alternates between 0 and 40, so y rises on every second
        // step: (10, 10), (11, 10), (12, 11) and on to (50, 30), 41 stamps in all.
        int x = 10, y = 10, dx = 40, dy = 20, e = 2 * dy - dx;
        for (int n = 0; n <= dx; ++n) {
            m.Stamp(1, x, y, kRed, 8, 1);
            ++x;
            if (e > 0) {
                ++y;
                e += 2 * dy - 2 * dx;
            } else {
                e += 2 * dy;
            }
        }
    }
    ExpectMatchesModel(f, m);
    // Erasing only ever lowers the opacity, and the colour is left as it was.
    for (int i = 0; i < 64 * 48; ++i) ASSERT_LE(f.table().pWorkTrans[i], f.rec(0).pTrans[i]);
    // Scribble gave the layer and the work image the same colours, so the layer still shows the
    // picture from before the stroke.
    EXPECT_EQ(0,
              std::memcmp(f.table().pWorkBits, f.rec(0).pBits, static_cast<std::size_t>(f.rec(0).nBitsSize)));
}

TEST(SoftStamp, LaterWeakerEraseStampKeepsTheLowerOpacity) {
    LayerTableFixture f(40, 40);
    Plaxon engine;
    engine.PaintSoftStamp(1, 20, 20, kRed, 10, f.table(), 0, 0);  // full erase
    engine.PaintSoftStamp(1, 22, 20, kRed, 10, f.table(), 0, 1);  // soft erase over it
    // This pixel is on ring 2 of the second stamp, where the limit can reach 0.1 x 255, about 25;
    // without the minimum it could rise from 0.
    EXPECT_EQ(0, WorkTrans(f, 20, 20));
    EXPECT_EQ(0, WorkTrans(f, 21, 20));
}

TEST(MaskedPaint, ReadsTheWorkMaskOnlyWhenItFitsTheLayer) {
    LayerTableFixture f(20, 20);
    ClearWork(f);
    Plaxon engine;
    // A mask built for a smaller layer: never read (AddressSanitizer would see a read past its end).
    engine.WorkMask = new std::uint8_t[16];
    std::memset(engine.WorkMask, 1, 16);
    // The size tells whether the mask fits, here 16 against 20 x 20 = 400, so it has to change
    // together with the pointer.
    engine.nWorkMaskSize = 16;
    engine.bMaskedPaint = 1;
    engine.PaintSoftStamp(0, 10, 10, kRed, 5, f.table(), 0, 0);
    const int unmasked = CountPainted(f);
    EXPECT_GT(unmasked, 50);

    // A mask of the layer's size that protects one column.
    delete[] engine.WorkMask;
    engine.WorkMask = new std::uint8_t[400]();
    engine.nWorkMaskSize = 400;
    for (int y = 0; y < 20; ++y) engine.WorkMask[y * 20 + 12] = 1;
    ClearWork(f);
    engine.PaintSoftStamp(0, 10, 10, kRed, 5, f.table(), 0, 0);
    for (int y = 0; y < 20; ++y) EXPECT_EQ(0, WorkTrans(f, 12, y));
    EXPECT_NE(0, WorkTrans(f, 11, 10));
}

TEST(DiscStamp, ClampsItsRadiusAndReusesAMaskOfTheLayersSize) {
    LayerTableFixture f(80, 80);
    ClearWork(f);
    Plaxon engine;
    engine.PaintDiscStamp(40, 40, kRed, 40, f.table(), 0);  // would need 80 x 80 cells
    EXPECT_EQ(1877, CountPainted(f));
    ASSERT_NE(nullptr, engine.WorkMask);
    EXPECT_EQ(6400u, engine.nWorkMaskSize);
    std::uint8_t* first = engine.WorkMask;
    // Filled with ones so that the next stamp has to clear it; the unchanged pointer shows that a
    // buffer of the right size is kept.
    std::memset(engine.WorkMask, 1, 6400);
    engine.PaintDiscStamp(40, 40, kRed, 20, f.table(), 0);
    EXPECT_EQ(first, engine.WorkMask);
    for (int i = 0; i < 6400; ++i) ASSERT_EQ(0, engine.WorkMask[i]);
}

TEST(DiscStamp, MatchesTheBlendingSoftStamp) {
    LayerTableFixture a(50, 50), b(50, 50);
    Scribble(a);
    Scribble(b);
    Plaxon engine;
    EngineRand().Seed(1);
    engine.PaintDiscStamp(25, 25, kRed, 20, a.table(), 0);
    EngineRand().Seed(1);
    engine.PaintSoftStamp(0, 25, 25, kRed, 20, b.table(), 0, 1);
    EXPECT_EQ(0, std::memcmp(a.table().pWorkBits, b.table().pWorkBits,
                             static_cast<std::size_t>(a.rec(0).nBitsSize)));
    EXPECT_EQ(0, std::memcmp(a.table().pWorkTrans, b.table().pWorkTrans, 2500));
}

TEST(SoftStamp, IndexedCanvasGoesThroughTheAccessors) {
    LayerTableFixture f(20, 20, 8);
    ClearWork(f);
    Plaxon engine;
    engine.PaintSoftStamp(0, 10, 10, RGB(128, 128, 128), 3, f.table(), 0, 0);
    EXPECT_EQ(21, CountPainted(f));
    EXPECT_EQ(128, f.table().pWorkBits[10 * f.rec(0).nRowSize + 11]);
    // The gap filling copies the pixel below, whose colour an indexed canvas reads from the layer.
    EXPECT_EQ(0xFF, f.table().pWorkBits[10 * f.rec(0).nRowSize + 10]);
    EXPECT_EQ(255, WorkTrans(f, 10, 10));
    EXPECT_EQ(0xFF, f.table().pWorkBits[10 * f.rec(0).nRowSize + 14]);
    // Soft erasing keeps the lower opacity there too.
    engine.PaintSoftStamp(1, 10, 10, 0, 3, f.table(), 0, 0);
    EXPECT_EQ(0, CountPainted(f));
    engine.PaintSoftStamp(1, 10, 10, 0, 3, f.table(), 0, 1);
    EXPECT_EQ(0, CountPainted(f));
}
