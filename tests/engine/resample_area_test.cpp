// The bilinear and area samplers against a plain transcription on small
// buffers, and the real-valued rectangle they use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/cx_rect2.h"
#include "engine/plaxon.h"

namespace {

// An image of repeatable noise together with the descriptor the samplers take. The descriptor is
// filled from rows.data(), so pixel values may be changed later but rows must not be resized.
struct Buffer {
    int w, h, stride;
    std::vector<std::uint8_t> rows;
    PixelBufferDesc desc;
    // The stride rounds three bytes per pixel up to a multiple of four: a width of 7 needs 21
    // bytes and gets 24.
    Buffer(int width, int height, unsigned seed) : w(width), h(height), stride((width * 3 + 3) & ~3) {
        rows.resize(static_cast<std::size_t>(stride) * h);
        for (auto& b : rows) {
            // Unsigned arithmetic wraps by definition, so a given seed yields the same pixels on
            // each platform with a 32-bit unsigned.
            seed = seed * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(seed >> 16);
        }
        desc = PixelBufferDesc{rows.data(), w, h, stride};
    }
    int C(int x, int y, int ch) const {
        // Pixels outside the image count as 0, which is why samples near the border are darkened.
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return rows[static_cast<std::size_t>(y) * stride + 3 * x + ch];
    }
    // Transcriptions.
    void Bilinear(float x, float y, int out[3]) const {
        // floor is needed because a plain cast rounds towards zero: -0.5 must give cell -1, not 0.
        // Cells from -1 to w - 1 still touch the image; anything further out is white.
        const int bx = static_cast<int>(std::floor(x)), by = static_cast<int>(std::floor(y));
        if (!(bx >= -1 && bx < w && by >= -1 && by < h)) {
            out[0] = out[1] = out[2] = 255;
            return;
        }
        const int fx = static_cast<int>((x - bx) * 256), fy = static_cast<int>((y - by) * 256);
        // The weights are derived from one another so that they add up to exactly 256 despite the
        // truncated product. With fx = 64 and fy = 128 they are w11 = 32, w01 = 96, w10 = 32 and
        // w00 = 96.
        const int w11 = fx * fy / 256, w01 = fy - w11, w10 = fx - w11, w00 = 256 - fx - fy + w11;
        for (int c = 0; c < 3; ++c)
            out[c] = (w00 * C(bx, by, c) + w10 * C(bx + 1, by, c) + w01 * C(bx, by + 1, c) +
                      w11 * C(bx + 1, by + 1, c)) >>
                     8;
    }
    // Averages the box of aw by ah centred on the point, with pixel i covering i - 0.5 to i + 0.5.
    // A box no larger than a pixel both ways is treated as a point sample.
    void Area(float x, float y, float aw, float ah, int out[3]) const {
        if (aw <= 1 && ah <= 1) return Bilinear(x, y, out);
        const float x1 = x - aw / 2, y1 = y - ah / 2, x2 = x + aw / 2, y2 = y + ah / 2;
        // These are the first and last pixels the box touches. For x = 4 and aw = 2.5 it runs from
        // 2.75 to 5.25, giving pixels 3 to 5 with overlaps 0.75, 1 and 0.75.
        const int i0 = static_cast<int>(std::floor(x1 + 0.5f)), i1 = static_cast<int>(std::floor(x2 + 0.5f));
        const int j0 = static_cast<int>(std::floor(y1 + 0.5f)), j1 = static_cast<int>(std::floor(y2 + 0.5f));
        float s[3] = {0, 0, 0};
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const float ox1 = std::max(x1, i - 0.5f), ox2 = std::min(x2, i + 0.5f);
                const float oy1 = std::max(y1, j - 0.5f), oy2 = std::min(y2, j + 0.5f);
                const bool ok = ox1 <= ox2 && oy1 <= oy2;
                const float ow = ok ? ox2 - ox1 : 0, oh = ok ? oy2 - oy1 : 0;
                // A box that is thin one way takes a bilinear sample at the centre of each
                // overlap, so its position inside a pixel still matters.
                if (aw <= 1 || ah <= 1) {
                    int c[3];
                    // Without an overlap the sample is taken at 0, but its weight is 0 as well, so
                    // it adds nothing.
                    Bilinear(ok ? (ox1 + ox2) / 2 : 0, ok ? (oy1 + oy2) / 2 : 0, c);
                    for (int k = 0; k < 3; ++k) s[k] += c[k] * (ow * oh);
                } else {
                    const bool er = j == j0 || j == j1, ec = i == i0 || i == i1;
                    // Inner pixels are covered whole and weigh 1. Edge pixels weigh their overlap
                    // in one direction, corners the product of both.
                    const float wgt = er && ec ? ow * oh : er ? oh : ec ? ow : 1.0f;
                    for (int k = 0; k < 3; ++k) s[k] += C(i, j, k) * wgt;
                }
            }
        // The divisor is the whole box, including any part outside the image.
        const float area = (x2 - x1) * (y2 - y1);
        for (int k = 0; k < 3; ++k) out[k] = static_cast<int>(std::clamp(s[k] / area, 0.0f, 255.0f));
    }
};

// Index 0 is blue, as in the stored rows. The coordinates are printed because the callers loop
// over many points.
void ExpectQuad(const int e[3], QuadColor q, float x, float y) {
    EXPECT_EQ(e[0], QuadBlue(q)) << x << "," << y;
    EXPECT_EQ(e[1], QuadGreen(q)) << x << "," << y;
    EXPECT_EQ(e[2], QuadRed(q)) << x << "," << y;
}

}  // namespace

TEST(Resample, BilinearMatchesTheTranscription) {
    const Buffer b(7, 5, 3);
    for (float y = -2.0f; y <= 6.0f; y += 0.37f)
        for (float x = -2.0f; x <= 8.0f; x += 0.29f) {
            int e[3];
            b.Bilinear(x, y, e);
            ExpectQuad(e, Plaxon::BilinearSample(x, y, nullptr, &b.desc), x, y);
        }
    // At an integer point the pixel itself; just outside it blends with 0;
    // further out white.
    const QuadColor at = Plaxon::BilinearSample(2.0f, 3.0f, nullptr, &b.desc);
    EXPECT_EQ(b.C(2, 3, 0), QuadBlue(at));
    EXPECT_EQ(MakeQuad(255, 255, 255), Plaxon::BilinearSample(-1.5f, 0.0f, nullptr, &b.desc));
}

TEST(Resample, AreaMatchesTheTranscription) {
    const Buffer b(9, 8, 11);
    // The first size takes the point sample, the next two the thin-box path, and the last three
    // the weighted sum.
    const float sizes[][2] = {{1.0f, 1.0f},       {0.5f, 3.0f}, {2.5f, 1.0f},
                              {2.8333f, 2.8333f}, {4.0f, 3.0f}, {1.7f, 6.2f}};
    for (auto [aw, ah] : sizes)
        for (float y = -1.0f; y <= 8.5f; y += 0.61f)
            for (float x = -1.0f; x <= 9.5f; x += 0.53f) {
                int e[3];
                b.Area(x, y, aw, ah, e);
                // Within 1: the sums are kept in double rather than 32-bit floats.
                const QuadColor q = Plaxon::ResampleArea(x, y, aw, ah, nullptr, &b.desc, nullptr);
                ASSERT_NEAR(e[0], QuadBlue(q), 1) << x << "," << y << " " << aw << "x" << ah;
                ASSERT_NEAR(e[1], QuadGreen(q), 1) << x << "," << y;
                ASSERT_NEAR(e[2], QuadRed(q), 1) << x << "," << y;
            }
}

TEST(Resample, UniformAreaGivesExactlyItsValue) {
    // Equality is exact because rounding errors show up here: a mean of 126.9999 cut to an integer
    // would give 126.
    for (int v : {0, 1, 127, 254, 255}) {
        Buffer b(40, 30, 1);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                for (int c = 0; c < 3; ++c)
                    b.rows[static_cast<std::size_t>(y) * b.stride + 3 * x + c] = static_cast<std::uint8_t>(v);
        // The step is the inverse of the scale, so scales above 1 use the point sample. The
        // largest step is 10, and centres from 6 to 32 by 6 to 22 keep that box inside the 40 x 30
        // image.
        for (float scale : {0.9f, 0.5f, 0.1f, 1.5f, 2.0f, 34.0f / 12.0f, 34.0f / 33.0f})
            for (float y = 6.0f; y <= 22.0f; y += 0.77f)
                for (float x = 6.0f; x <= 32.0f; x += 0.91f) {
                    const float s = 1.0f / scale;
                    const QuadColor q = Plaxon::ResampleArea(x, y, s, s, nullptr, &b.desc, nullptr);
                    ASSERT_EQ(MakeQuad(v, v, v), q) << "v " << v << " step " << s << " at " << x << "," << y;
                }
    }
}

TEST(Resample, AreaReadsTheEngineImageWithoutABuffer) {
    Plaxon image(0);
    ASSERT_TRUE(image.Create(6, 4, 32, 0));
    const Buffer b(6, 4, 5);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                image.pImageBits[y * image.Info.nRowBytes + 4 * x + c] =
                    static_cast<std::uint8_t>(b.C(x, y, c));
    for (float y = 0.0f; y <= 3.0f; y += 0.7f)
        for (float x = 0.0f; x <= 5.0f; x += 0.9f) {
            int e[3];
            b.Area(x, y, 2.5f, 2.5f, e);
            ExpectQuad(e, Plaxon::ResampleArea(x, y, 2.5f, 2.5f, nullptr, nullptr, &image), x, y);
        }
}

TEST(Resample, RectangleCrossSection) {
    const CxRect2 a(0, 0, 2, 2);
    // A shared edge counts as an intersection with no width, so its height of 2 is kept, while
    // rectangles that are apart give all zeros.
    EXPECT_FLOAT_EQ(0.0f, a.CrossSection(CxRect2(2, 0, 3, 2)).Surface());  // touching edge
    EXPECT_FLOAT_EQ(2.0f, a.CrossSection(CxRect2(2, 0, 3, 2)).Height());
    const CxRect2 none = a.CrossSection(CxRect2(3, 3, 4, 4));
    EXPECT_FLOAT_EQ(0.0f, none.botLeft.x);
    EXPECT_FLOAT_EQ(0.0f, none.topRight.y);
    // The overlap runs from 1 to 2 across and 0.5 to 1.5 up, one unit each way.
    const CxRect2 o = a.CrossSection(CxRect2(1, 0.5f, 5, 1.5f));
    EXPECT_FLOAT_EQ(1.0f, o.Surface());
    EXPECT_FLOAT_EQ(1.5f, o.Center().x);
    EXPECT_FLOAT_EQ(5.0f, CxPoint2(0, 0).Distance(CxPoint2(3, 4)));
}
