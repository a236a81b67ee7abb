// Photo frames: the band layout, the order of the sides, the caps and the
// one-pixel bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

struct Px {
    int r, g, b, a;
};

// Colour is stored as blue, green, red, and alpha comes from a separate plane with one byte per
// pixel and no row padding.
Px At(LayerTableFixture& f, int x, int y) {
    const std::uint8_t* p = f.table().pWorkBits + f.PixelOffset(0, x, y);
    return Px{p[2], p[1], p[0], f.table().pWorkTrans[y * f.rec(0).nWidth + x]};
}

// Zero alpha marks a pixel as unpainted, so this must run before drawing for the later alpha
// checks to mean anything.
void ClearWork(LayerTableFixture& f) {
    std::memset(f.table().pWorkBits, 0x11, static_cast<std::size_t>(f.rec(0).nBitsSize));
    std::memset(f.table().pWorkTrans, 0, static_cast<std::size_t>(f.rec(0).nPlaneSize));
    std::memset(f.rec(0).pTrans, 0, static_cast<std::size_t>(f.rec(0).nPlaneSize));
}

// A plain transcription of the style table, painted in the given side order
// into a colour array.
std::vector<COLORREF> Model(int style, int n, COLORREF c1, COLORREF c2, int W, int H) {
    // RGB leaves the top byte zero, so this filler can never equal a painted colour.
    std::vector<COLORREF> out(static_cast<std::size_t>(W) * H, 0xFFFFFFFF);
    auto sc = [](COLORREF c, double g, bool cap) {
        auto ch = [&](int v) {
            // The product is truncated, not rounded. Without the cap, a value above 255 would lose
            // its high bits in RGB: 331 would become 75.
            int s = static_cast<int>(g * v);
            return cap ? std::min(s, 255) : s;
        };
        return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
    };
    auto mid = [](int L, int i, int k) {
        // The result is 1 at the start of a band and 0 at its middle. For L = 37 and i = 0, h is
        // 18, so k = 0 gives 1, k = 9 gives 0.5 and k = 18 gives 0. A one-pixel band has h = 0 and
        // must skip the division.
        const int h = (L - 2 * i) / 2;
        return h == 0 ? 0.0 : std::abs(h - k) / static_cast<double>(h);
    };
    auto colourOf = [&](int side, int i, int k, int x) -> COLORREF {
        const int L = side < 2 ? W : H;
        const bool right = side == 3;
        const double fi = static_cast<double>(i) / n;
        if (style == 0) return sc(c1, fi, false);
        // Half brightness at the ends, full once mid is 0.5 or less.
        if (style == 3) return sc(c1, std::min(1.0, 1.5 - mid(L, i, k)), right);
        if (style == 2 && i % 2 == 1) return sc(c2, 1.0 - mid(L, i, k), right);
        // The ramp follows the column, not the distance along the band: with W = 37 and i = 0 it
        // starts at 0.2 and reaches full colour at x = 30.
        if (side < 2) return sc(c1, std::min(1.0, x / static_cast<double>(W - i) + 0.2), false);
        if (side == 2) return sc(c1, style == 2 ? fi : std::max(0.0, fi - 0.2), false);
        // The factor is 1.8 in the outermost band, which is why this side needs the cap; style 1
        // also limits it to 1.3.
        const double g = (n - i) / static_cast<double>(n) + 0.8;
        return sc(c1, style == 2 ? g : std::min(1.3, g), true);
    };
    auto band = [&](int side, int i) {
        const int L = side < 2 ? W : H;
        // Band i runs from pixel i to L - 1 - i inclusive, so it shortens by two per step and is
        // empty once i passes the middle.
        for (int k = 0; i + k <= L - 1 - i; ++k) {
            const int a = i + k;
            const int x = side == 0 || side == 1 ? a : (side == 2 ? i : W - 1 - i);
            const int y = side == 0 ? i : (side == 1 ? H - 1 - i : a);
            out[static_cast<std::size_t>(y) * W + x] = colourOf(side, i, k, x);
        }
    };
    // Sides overlap near the corners and the later one wins, so sides 2 and 3 overwrite 0 and 1.
    // Bands of one side never share a pixel, so their own order does not change the result.
    for (int side = 0; side < 4; ++side) {
        if (style == 2) {
            for (int i = 0; i < n; i += 2) band(side, i);
            for (int i = 1; i < n; i += 2) band(side, i);
        } else {
            for (int i = 0; i < n; ++i) band(side, i);
        }
    }
    return out;
}

void ExpectModel(LayerTableFixture& f, int style, int n, COLORREF c1, COLORREF c2) {
    const int W = f.rec(0).nWidth, H = f.rec(0).nHeight;
    const std::vector<COLORREF> m = Model(style, n, c1, c2, W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Px p = At(f, x, y);
            const COLORREF e = m[static_cast<std::size_t>(y) * W + x];
            // Pixels outside every band must keep the alpha that ClearWork left.
            if (e == 0xFFFFFFFF) {
                ASSERT_EQ(0, p.a) << x << "," << y;
            } else {
                ASSERT_EQ(255, p.a) << x << "," << y;
                ASSERT_EQ(e, RGB(p.r, p.g, p.b)) << "style " << style << " at " << x << "," << y;
            }
        }
}

}  // namespace

TEST(PhotoFrame, StyleZeroFadesFromBlackAtTheEdge) {
    LayerTableFixture f(100, 80);
    ClearWork(f);
    Plaxon engine;
    engine.DrawPhotoFrame(0, 4, RGB(200, 100, 40), 0, f.table(), 0);
    // Columns 4 to 95 lie clear of the left and right bands. Band i has factor i / 4, so band 1
    // turns red 200 into 50 and band 3 turns blue 40 into 30.
    for (int x = 4; x < 96; ++x) {
        EXPECT_EQ(0, At(f, x, 0).r);
        EXPECT_EQ(0, At(f, x, 79).r);
        EXPECT_EQ(50, At(f, x, 1).r);
        EXPECT_EQ(25, At(f, x, 78).g);
        EXPECT_EQ(150, At(f, x, 3).r);
        EXPECT_EQ(30, At(f, x, 76).b);
        for (int y = 4; y <= 75; ++y) ASSERT_EQ(0, At(f, x, y).a) << x << "," << y;
    }
    // The corners belong to the side bands: (1, 1) is painted by left band 1
    // after bottom band 1.
    EXPECT_EQ(0, At(f, 0, 0).r);
    EXPECT_EQ(50, At(f, 1, 1).r);
    EXPECT_EQ(255, At(f, 2, 40).a);
}

TEST(PhotoFrame, OtherStylesDrawNothing) {
    LayerTableFixture f(20, 20);
    ClearWork(f);
    Plaxon engine;
    // -1 and 4 are the values just outside the valid range of 0 to 3.
    for (int style : {-1, 4, 7}) engine.DrawPhotoFrame(style, 3, RGB(255, 255, 255), 0, f.table(), 0);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(0, f.table().pWorkTrans[i]);
}

TEST(PhotoFrame, StyleOneRightBandIsCappedWithWhite) {
    LayerTableFixture f(40, 30);
    ClearWork(f);
    Plaxon engine;
    engine.DrawPhotoFrame(1, 5, RGB(255, 255, 255), 0, f.table(), 0);
    // The factors for i = 0 to 4 are 1.3, 1.3, 1.3, 1.2 and 1.0, so white gives 255 in all five
    // bands.
    for (int i = 0; i < 5; ++i) {
        const Px p = At(f, 39 - i, 15);
        EXPECT_EQ(255, p.r);  // g up to 1.3 would give 331
        EXPECT_EQ(255, p.b);
    }
    EXPECT_EQ(0, At(f, 0, 15).r);  // left band 0: max(0, 0 - 0.2)
}

TEST(PhotoFrame, StylesOneToThreeMatchTheTable) {
    // Style 0 is compared as well. The 37 by 26 picture has one odd and one even side, covering
    // both ways a band's middle can fall, and keeps an unpainted centre.
    for (int style : {0, 1, 2, 3}) {
        LayerTableFixture f(37, 26);
        ClearWork(f);
        Plaxon engine;
        engine.DrawPhotoFrame(style, 6, RGB(230, 120, 60), RGB(20, 200, 250), f.table(), 0);
        ExpectModel(f, style, 6, RGB(230, 120, 60), RGB(20, 200, 250));
    }
}

TEST(PhotoFrame, OnePixelBandsInEveryStyle) {
    // An odd side of at most 2n - 1: the middle band of the 79 rows is one pixel
    // long (h = 0).
    for (int style : {0, 1, 2, 3}) {
        LayerTableFixture f(100, 79);
        ClearWork(f);
        Plaxon engine;
        // Left and right band 39 cover only row 39. Forty bands a side leave no pixel unpainted,
        // so overlaps between sides are compared across the whole picture.
        engine.DrawPhotoFrame(style, 40, RGB(230, 120, 60), RGB(20, 200, 250), f.table(), 0);
        ExpectModel(f, style, 40, RGB(230, 120, 60), RGB(20, 200, 250));
    }
}
