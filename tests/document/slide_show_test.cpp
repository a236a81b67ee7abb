// The slide-show composition: transitions, pans, zooms and holds against the exact frame pixels the
// movie maker defines, the picture loading and the picture list.
#include "movie/model/slide_show.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/image_info.h"
#include "engine/plaxon.h"
#include "movie/model/avi_movie_writer.h"
#include "movie/model/slide_show_list.h"
#include "tests/document/movie_test_util.h"

using namespace movie_test;

namespace {

// A picture whose pixel (x, y) holds B = x, G = y, R = tag, so every frame pixel names its source.
MovieImage Pattern(int w, int h, int tag) {
    // Coordinates are cut to eight bits, so a pixel is unique only while width and height stay at
    // 256 or less; the largest pattern here is 250 wide. The fourth byte is not written and keeps
    // whatever Allocate left there.
    MovieImage image;
    image.Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image.Row(y) + 4 * x;
            p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y),
            p[2] = static_cast<std::uint8_t>(tag);
        }
    return image;
}
// Packs the bytes in the order Pattern writes them, blue lowest. Nothing is masked, so an x above
// 255 would spill into the green byte and name the wrong source.
std::uint32_t Px(int x, int y, int tag) {
    return static_cast<std::uint32_t>(x) | static_cast<std::uint32_t>(y) << 8 |
           static_cast<std::uint32_t>(tag) << 16;
}

// The frame copy of the movie maker: frame (x, y) = picture (trunc(x W / w), trunc(y H / h)).
MovieImage FrameCopy(const MovieImage& picture, int w, int h) {
    // Multiplying before the integer division gives the truncation, and since x < w the result
    // stays below the picture's width. From 13 columns to 8, frame column 7 reads 7 * 13 / 8 = 11.
    MovieImage frame;
    frame.Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::memcpy(frame.Row(y) + 4 * x,
                        picture.Row(y * picture.height / h) + 4 * (x * picture.width / w), 4);
    return frame;
}

// Stands in for the movie writer: it keeps a deep copy of each accepted frame, so tests can
// compare frames after the caller has moved on to other buffers.
class RecordingSink : public MovieFrameSink {
  public:
    std::vector<MovieImage> frames;
    int calls = 0;
    // The default of -1 matches no call, because the count starts at 0.
    int failAt = -1;  // the call (0-based) that fails
    std::int32_t AppendFrame(int width, int height, const std::uint8_t* rows, int bitsPerPixel) override {
        EXPECT_EQ(bitsPerPixel, 32);
        // The counter moves on for the failing call too, so with failAt = 2 it ends at 3 while
        // only two frames are recorded.
        if (calls++ == failAt) return kMovieFail;
        MovieImage f;
        f.Allocate(width, height);
        // The byte count comes from the image just allocated, so the incoming rows must lie one
        // after another in the same layout as MovieImage.
        std::memcpy(f.pixels.data(), rows, f.pixels.size());
        frames.push_back(std::move(f));
        return kMovieOk;
    }
};

// The frame speed governs both the pan step and the hold length, the transition speed only the
// step Q. Both are trackbar positions, not frame counts.
SlideShowSettings Settings(int w, int h, int frameSpeed, int transitionSpeed) {
    SlideShowSettings s;
    s.width = w, s.height = h, s.frameSpeed = frameSpeed, s.transitionSpeed = transitionSpeed;
    return s;
}

// Checks every pixel of `frame` against `expected(x, y)`.
void ExpectFrame(const MovieImage& frame, const std::function<std::uint32_t(int, int)>& expected,
                 const std::string& what) {
    // The counter rises only on a mismatch, because && evaluates it last, and it limits the output
    // to three failures per frame. The loops run over the frame's own size, so the size itself is
    // not compared.
    int wrong = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (frame.Pixel(x, y) != expected(x, y) && wrong++ < 3)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex
                              << frame.Pixel(x, y) << ", expected " << expected(x, y);
}

// Saves a picture for the loader: 24-bit BMP of the pattern, or 8-bit with a grey palette.
bool SaveBmp(const std::string& path, int w, int h, int tag, int bpp = 24) {
    Plaxon image(w, h, bpp, kFormatBmp);
    if (!image.HasImage()) return false;
    if (bpp == 8) {
        // With a grey palette an index turns into the grey level of the same value, which is what
        // the load test expects in all three colour bytes.
        image.MakeGreyPalette();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.SetPixelIndex(x, y, (x * 16 + y) & 0xFF);
    } else {
        // Bitmap rows are padded to a multiple of four bytes: 13 pixels take 39 bytes but the next
        // row starts at 40. Stepping by 3 * w would shear the pattern.
        const auto rowBytes = static_cast<std::size_t>(DibRowBytes(24, w));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = image.GetBits() + rowBytes * y + 3 * x;
                p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y),
                p[2] = static_cast<std::uint8_t>(tag);
            }
    }
    return image.SaveFile(path.c_str(), kFormatBmp);
}

}  // namespace

TEST(SlideShowSettingsTest, FrameSizesAndSpeeds) {
    struct Size {
        const char* text;
        int w, h;
    };
    // The recognised texts contain the single Unicode character "ⅹ", not the Latin letter.
    // "320x240" typed with a plain x is therefore not recognised and is expected to give 640 by
    // 480.
    for (const Size s : {Size{"320ⅹ240", 320, 240}, Size{"640ⅹ480", 640, 480}, Size{"800ⅹ600", 800, 600},
                         Size{"240ⅹ180", 240, 180}, Size{"320x240", 640, 480}, Size{"", 640, 480}}) {
        int w = 0, h = 0;
        FrameSizeFromText(s.text, w, h);
        EXPECT_EQ(w, s.w) << s.text;
        EXPECT_EQ(h, s.h) << s.text;
    }
    struct Speed {
        int position, pan, hold;
    };
    // Positions outside the trackbar's 15..100 are clamped.
    for (const Speed s : {Speed{15, 1, 1}, Speed{30, 1, 3}, Speed{39, 1, 3}, Speed{40, 2, 4},
                          Speed{100, 5, 10}, Speed{0, 1, 1}, Speed{-7, 1, 1}, Speed{100000, 5, 10}}) {
        // The table fits position / 20 for the pan, raised to at least 1, and position / 10 for
        // the hold. So 39 still pans by 1 and 40 is the first position that pans by 2.
        EXPECT_EQ(PanStep(s.position), s.pan) << s.position;
        EXPECT_EQ(HoldLength(s.position), s.hold) << s.position;
    }
    // Transition 5..40: Q = position / 4, never 0, so a transition always ends.
    for (const auto& [position, q] : std::vector<std::pair<int, int>>{
             {5, 1}, {8, 2}, {20, 5}, {40, 10}, {0, 1}, {-3, 1}, {std::numeric_limits<int>::max(), 10}})
        EXPECT_EQ(TransitionStep(position), q) << position;
}

TEST(SlideShowComposerTest, TransitionsMoveRowsAndColumnsOfBothPictures) {
    // The sizes differ so that a mix-up of rows and columns shows in the frame count: 8 rows in
    // steps of 2 make 4 frames, 10 columns make 5.
    const int w = 10, h = 8;  // transition speed 8: Q = 2
    const MovieImage P = Pattern(w, h, 1), N = Pattern(w, h, 2);
    struct Case {
        const char* symbol;
        int frames;
        // The source of pixel (x, y) in transition frame k.
        std::function<std::uint32_t(int k, int x, int y)> source;
    };
    // With "↑" and "→" the old picture slides away and uncovers the new one, which stays in place.
    // With "↓" and "←" the new picture slides in over the old one, which stays in place. The
    // symbols with 0 frames cut straight to the new picture; their null source is never called
    // because the frame loop does not run.
    const std::vector<Case> cases = {
        {"↑", 4,
         [](int k, int x, int y) {
             // At k = 0 the offset is 0, so the first frame repeats the old picture. At k = 3 it
             // is 6, so rows 6 and 7 still show the old picture's rows 0 and 1; the hold then
             // completes the change.
             const int t = 2 * k;
             return y < t ? Px(x, y, 2) : Px(x, y - t, 1);
         }},
        {"↓", 4,
         [](int k, int x, int y) {
             // Counting down from the last row means the first frame already shows one row of the
             // new picture. The offsets are 7, 5, 3, 1, so row 0 of the old picture is still
             // visible in the last frame.
             const int t = 7 - 2 * k;
             return y < t ? Px(x, y, 1) : Px(x, y - t, 2);
         }},
        {"←", 5,
         [](int k, int x, int y) {
             const int d = 9 - 2 * k;
             return x < d ? Px(x, y, 1) : Px(x - d, y, 2);
         }},
        {"→", 5,
         [](int k, int x, int y) {
             const int o = 2 * k;
             return x < o ? Px(x, y, 2) : Px(x - o, y, 1);
         }},
        {"=", 0, nullptr},
        {"z", 0, nullptr},
        {"anything", 0, nullptr},
    };
    for (const Case& c : cases) {
        // The composer remembers the previous picture, so each case needs a fresh composer and
        // sink; otherwise the ignored first transition would run.
        RecordingSink sink;
        SlideShowComposer composer(Settings(w, h, 15, 8), sink);  // hold 1
        ASSERT_TRUE(composer.AddPicture(P, P, "=", "↑", {}));     // the first picture's transition is ignored
        ASSERT_EQ(sink.frames.size(), 1u);
        ASSERT_TRUE(composer.AddPicture(N, N, "=", c.symbol, {}));
        // One hold frame of P, the transition frames, then one hold frame of N.
        ASSERT_EQ(sink.frames.size(), static_cast<std::size_t>(1 + c.frames + 1)) << c.symbol;
        for (int k = 0; k < c.frames; ++k)
            ExpectFrame(
                sink.frames[1 + k], [&](int x, int y) { return c.source(k, x, y); },
                std::string(c.symbol) + " frame " + std::to_string(k));
        ExpectFrame(
            sink.frames.back(), [](int x, int y) { return Px(x, y, 2); }, "hold");
        EXPECT_EQ(composer.FramesWritten(), static_cast<std::int64_t>(sink.frames.size()));
    }
}

TEST(SlideShowComposerTest, UpwardTransitionOf240RowsAtSpeed20Writes48Frames) {
    RecordingSink sink;
    // Speed 20 gives Q = 5, and 240 rows / 5 = 48 frames. Position 15 keeps each hold to a single
    // frame.
    SlideShowComposer composer(Settings(4, 240, 15, 20), sink);
    const MovieImage P = Pattern(4, 240, 1), N = Pattern(4, 240, 2);
    ASSERT_TRUE(composer.AddPicture(P, P, "=", "=", {}));
    ASSERT_TRUE(composer.AddPicture(N, N, "=", "↑", {}));
    ASSERT_EQ(sink.frames.size(), 1u + 48u + 1u);
    // Frame 47 (t = 235): rows 0 .. 234 from N, rows 235 .. 239 from P's rows 0 .. 4.
    const MovieImage& f = sink.frames[48];
    EXPECT_EQ(f.Pixel(3, 234), Px(3, 234, 2));
    EXPECT_EQ(f.Pixel(3, 235), Px(3, 0, 1));
    EXPECT_EQ(f.Pixel(0, 239), Px(0, 4, 1));
}

TEST(SlideShowComposerTest, PansStepAWindowAcrossThePicture) {
    // A pan shows the picture unscaled through a window of the frame's size. The window moves
    // along one axis only and stays at 0 on the other.
    const int w = 8, h = 6, W = 14, H = 11;  // H - h = 5 rows and W - w = 6 columns to pan over
    const MovieImage picture = Pattern(W, H, 3);
    const MovieImage frame = FrameCopy(picture, w, h);
    struct Case {
        const char* symbol;
        int speed;
        std::vector<int> offsets;  // window rows (vertical pans) or columns (horizontal pans), in order
        bool vertical;
    };
    // A pan leaves out its far end. "↑" and "←" start at 0 and stop before the limit, so step 2
    // over 5 rows gives 0, 2, 4. "↓" and "→" start at the limit and stop before 0, so step 5 over
    // 6 columns gives 6, 1.
    for (const Case& c : {Case{"↑", 30, {0, 1, 2, 3, 4}, true}, Case{"↑", 40, {0, 2, 4}, true},
                          Case{"↓", 30, {5, 4, 3, 2, 1}, true}, Case{"↓", 100, {5}, true},
                          Case{"←", 30, {0, 1, 2, 3, 4, 5}, false}, Case{"←", 40, {0, 2, 4}, false},
                          Case{"→", 30, {6, 5, 4, 3, 2, 1}, false}, Case{"→", 100, {6, 1}, false}}) {
        RecordingSink sink;
        SlideShowComposer composer(Settings(w, h, c.speed, 8), sink);
        ASSERT_TRUE(composer.AddPicture(picture, frame, c.symbol, "=", {}));
        // The exact count also proves that a panned picture gets no hold frames.
        ASSERT_EQ(sink.frames.size(), c.offsets.size()) << c.symbol << " speed " << c.speed;
        for (std::size_t k = 0; k < c.offsets.size(); ++k) {
            const int o = c.offsets[k];
            ExpectFrame(
                sink.frames[k], [&](int x, int y) { return c.vertical ? Px(x, o + y, 3) : Px(o + x, y, 3); },
                std::string(c.symbol) + " window " + std::to_string(k));
        }
        // The last window is the previous picture of the next transition ("→": its first frame is all P).
        const MovieImage next = Pattern(w, h, 4);
        // The remembered picture must be the last window written, not the scaled frame copy, or
        // the movie would jump when the transition begins.
        ASSERT_TRUE(composer.AddPicture(next, next, "=", "→", {}));
        const int o = c.offsets.back();
        ExpectFrame(
            sink.frames[c.offsets.size()],
            [&](int x, int y) { return c.vertical ? Px(x, o + y, 3) : Px(o + x, y, 3); }, "previous");
    }
}

TEST(SlideShowComposerTest, APictureOfTheFrameSizeWritesNoPanFrames) {
    RecordingSink sink;
    SlideShowComposer composer(Settings(8, 6, 30, 8), sink);
    const MovieImage a = Pattern(8, 6, 1), b = Pattern(8, 6, 2);
    // With no spare rows or columns a pan has no offsets, so it writes nothing, and no hold takes
    // its place.
    for (const char* pan : {"↑", "↓", "←", "→"}) ASSERT_TRUE(composer.AddPicture(a, a, pan, "=", {}));
    EXPECT_TRUE(sink.frames.empty());
    // The transition runs although no frame of the first picture was ever written, so the previous
    // picture is remembered even when its pan is empty. The "↑" pan of the second picture adds
    // nothing either.
    ASSERT_TRUE(composer.AddPicture(b, b, "↑", "↓", {}));
    EXPECT_EQ(sink.frames.size(), 3u);  // only the transition: t = 5, 3, 1
}

TEST(SlideShowComposerTest, HoldWritesTheFrameCopyHoldLengthTimes) {
    const MovieImage picture = Pattern(13, 11, 5);
    // The scaled copy differs in size from the picture, so a hold that wrote the picture itself
    // would fail the byte comparison.
    const MovieImage frame = FrameCopy(picture, 8, 6);
    for (const auto& [speed, count] : std::vector<std::pair<int, int>>{{15, 1}, {30, 3}, {100, 10}}) {
        RecordingSink sink;
        SlideShowComposer composer(Settings(8, 6, speed, 8), sink);
        ASSERT_TRUE(composer.AddPicture(picture, frame, "=", "=", {}));
        ASSERT_EQ(sink.frames.size(), static_cast<std::size_t>(count));
        for (const MovieImage& f : sink.frames) EXPECT_EQ(f.pixels, frame.pixels);
    }
}

// A plain transcription of the zoom: zoom in towards the anchor, hold, zoom out over the whole picture.
std::vector<MovieImage> ExpectedZoom(const MovieImage& pic, int w, int h, double fx, double fyFromBottom) {
    const int W = pic.width, H = pic.height;
    // V is the smaller of the two ratios and sets the number of zoom steps. A picture at least as
    // large as the frame has V >= 1, hence Z >= 4.
    const double V = std::min(double(W) / w, double(H) / h);
    const int Z = int(std::trunc(5 * V)) - 1;
    // The anchor becomes the frame's lower left corner, and a and b are what remains right of it
    // and above it. If less than a frame remains, the anchor moves back until exactly one frame
    // fits. In a picture 40 wide, fx = 1 gives x0 = 40 and a = 0, corrected to x0 = 32 and a = 8.
    int x0 = int(std::trunc(W * fx)), a = W - x0;
    if (a < w) x0 = W - w, a = w;
    int y0 = int(std::trunc(H * fyFromBottom)), b = H - y0;
    if (b < h) y0 = H - h, b = h;
    // The smaller ratio keeps the sampled window inside the picture on both axes and, with the
    // correction above, is never below 1.
    const double s0 = std::min(double(b) / h, double(a) / w);
    std::vector<MovieImage> frames;
    auto scaled = [&](double sx, double sy, int cx, int cy) {
        MovieImage f;
        f.Allocate(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(f.Row(y) + 4 * x,
                            pic.Row(cy + int(std::trunc(sy * y))) + 4 * (cx + int(std::trunc(sx * x))), 4);
        return f;
    };
    for (int j = 0; j < Z; ++j) {
        // One scale serves both axes, so the zoom in keeps the picture's proportions. It drops by
        // 0.1 per step and can reach 0 before Z steps are done; those steps are left out.
        const double s = s0 - 0.1 * j;
        if (s > 0)
            for (int k = 0; k < 4; ++k) frames.push_back(scaled(s, s, x0, y0));
    }
    // Step j = 0 has a scale of at least 1, so there is a frame to take. It is copied because the
    // pushes below may move the vector's storage and leave a reference dangling.
    const MovieImage last = frames.back();
    for (int k = 0; k < 6; ++k) frames.push_back(last);
    // Here each axis has its own ratio, so the window widens towards the whole picture, ending one
    // step short of it. No check for a positive scale is needed: 0.1 * Z is less than half of V.
    // With V = 2 the ratios run from 1.1 to 1.9.
    for (int m = Z; m >= 1; --m)
        for (int k = 0; k < 4; ++k)
            frames.push_back(scaled(double(W) / w - 0.1 * m, double(H) / h - 0.1 * m, 0, 0));
    return frames;
}

TEST(SlideShowComposerTest, ZoomNeverClickedGoesToTheBottomLeftCorner) {
    const MovieImage picture = Pattern(16, 12, 6);  // V = 2, Z = 9, s0 = 2
    RecordingSink sink;
    SlideShowComposer composer(Settings(8, 6, 30, 8), sink);
    ASSERT_TRUE(composer.AddPicture(picture, FrameCopy(picture, 8, 6), "z", "=", {}));
    // Nine zoom steps of four frames, six hold frames and nine steps of four frames back out.
    ASSERT_EQ(sink.frames.size(), 36u + 6u + 36u);
    // Values worked by hand: s = 2 samples every second pixel from the bottom-left corner.
    EXPECT_EQ(sink.frames[0].Pixel(7, 5), Px(14, 10, 6));
    EXPECT_EQ(sink.frames[0].Pixel(0, 0), Px(0, 0, 6));
    // Each step lasts four frames, so index 20 opens step j = 5. With s = 2 - 0.5 = 1.5, column 7
    // reads 10.5 cut to 10 and row 5 reads 7.5 cut to 7.
    EXPECT_EQ(sink.frames[20].Pixel(7, 5), Px(10, 7, 6));       // j = 5: s = 1.5
    EXPECT_EQ(sink.frames[41].pixels, sink.frames[35].pixels);  // hold of the last zoom step (s = 1.2)
    EXPECT_EQ(sink.frames[42].Pixel(7, 5), Px(7, 5, 6));        // zoom out m = 9: ratios 1.1
    EXPECT_EQ(sink.frames[77].Pixel(7, 5), Px(13, 9, 6));       // m = 1: ratios 1.9
    // The hand-worked values above guard against a mistake shared by the composer and the
    // transcription; this comparison then covers the remaining pixels.
    const auto expected = ExpectedZoom(picture, 8, 6, 0.0, 0.0);
    ASSERT_EQ(expected.size(), sink.frames.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(sink.frames[i].pixels, expected[i].pixels) << i;
}

TEST(SlideShowComposerTest, ZoomGoesWhereThePadWasClicked) {
    const MovieImage picture = Pattern(16, 12, 7);
    // Clicked at half the pad's width and a quarter of its height from the top: the upper half of the
    // picture (rows counted from the bottom), anchored at column 8 and row 6.
    const ZoomCentre centre{0.5f, 0.25f, true};
    RecordingSink sink;
    SlideShowComposer composer(Settings(8, 6, 30, 8), sink);
    // The symbol here is "zoom" where the other tests pass "z"; both must zoom.
    ASSERT_TRUE(composer.AddPicture(picture, FrameCopy(picture, 8, 6), "zoom", "=", centre));
    ASSERT_EQ(sink.frames.size(), 78u);
    // Exactly 8 columns and 6 rows remain beyond the anchor, so s0 = 1 and the first frame is an
    // unscaled cut-out that ends at the picture's last pixel.
    EXPECT_EQ(sink.frames[0].Pixel(0, 0), Px(8, 6, 7));
    EXPECT_EQ(sink.frames[0].Pixel(7, 5), Px(15, 11, 7));
    const auto expected = ExpectedZoom(picture, 8, 6, 0.5, 0.75);
    ASSERT_EQ(expected.size(), sink.frames.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(sink.frames[i].pixels, expected[i].pixels) << i;
}

TEST(SlideShowComposerTest, ZoomStepsWithoutScaleAreLeftOutAndCentresAreClamped) {
    const MovieImage picture = Pattern(40, 30, 8);  // V = 5, Z = 24
    // The top-right corner: s0 = 1, so only j = 0 .. 9 have a positive scale.
    {
        RecordingSink sink;
        SlideShowComposer composer(Settings(8, 6, 30, 8), sink);
        ASSERT_TRUE(
            composer.AddPicture(picture, FrameCopy(picture, 8, 6), "z", "=", ZoomCentre{1.0f, 0.0f, true}));
        // Ten of the 24 steps in have a positive scale, which makes 40 frames. The zoom out does
        // not depend on the anchor and keeps all 24 steps, 96 frames.
        EXPECT_EQ(sink.frames.size(), 40u + 6u + 96u);
        EXPECT_EQ(sink.frames[0].Pixel(0, 0), Px(32, 24, 8));
    }
    // Centres from outside the pad (or not numbers) never read outside the picture.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting a NaN or 1e30 to int is undefined in C++, so such centres have to be caught
    // before an anchor is computed from them.
    for (const ZoomCentre c :
         {ZoomCentre{nan, nan, true}, ZoomCentre{-5.0f, 7.0f, true}, ZoomCentre{1e30f, -1e30f, true}}) {
        RecordingSink sink;
        SlideShowComposer composer(Settings(8, 6, 30, 8), sink);
        ASSERT_TRUE(composer.AddPicture(picture, FrameCopy(picture, 8, 6), "z", "=", c));
        // Only a lower bound is checked, since the count depends on where clamping puts the
        // anchor: ten steps of four frames at the smallest starting scale of 1, plus six hold
        // frames.
        EXPECT_GE(sink.frames.size(), 46u);
    }
}

TEST(SlideShowComposerTest, ASinkFailureStopsTheComposition) {
    RecordingSink sink;
    sink.failAt = 2;
    SlideShowComposer composer(Settings(8, 6, 30, 8), sink);
    // A picture 200 rows high would give 194 pan frames, so a stop after the third call can only
    // come from the failure.
    const MovieImage picture = Pattern(8, 200, 1);
    EXPECT_FALSE(composer.AddPicture(picture, FrameCopy(picture, 8, 6), "↑", "=", {}));
    EXPECT_EQ(sink.calls, 3);
    // The failure sticks: a later picture is refused without another call to the sink.
    EXPECT_FALSE(composer.AddPicture(picture, FrameCopy(picture, 8, 6), "=", "=", {}));
    EXPECT_EQ(sink.calls, 3);
}

TEST(SlideShowLoadTest, PicturesAreLoadedScaledAndRefusedWhenSmallOrUnreadable) {
    ScratchDir dir;
    ASSERT_TRUE(SaveBmp(dir.File("big.bmp"), 13, 11, 9));
    ASSERT_TRUE(SaveBmp(dir.File("grey.bmp"), 9, 7, 0, 8));
    // Against the 8 by 6 frame, this picture lacks one column and the next one lacks one row, so
    // each side's limit is tested separately.
    ASSERT_TRUE(SaveBmp(dir.File("narrow.bmp"), 7, 20, 9));
    ASSERT_TRUE(SaveBmp(dir.File("low.bmp"), 20, 5, 9));
    std::ofstream(dir.File("garbage.bmp"), std::ios::binary) << "BM this is not a picture";
    {
        // A bitmap header that claims no pixels at all.
        std::ofstream f(dir.File("empty.bmp"), std::ios::binary);
        const unsigned char header[54] = {'B', 'M', 54, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                                          0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  1, 0, 24, 0};
        f.write(reinterpret_cast<const char*>(header), sizeof header);
    }
    RecordingHost host;
    MovieImage picture, frame;
    ASSERT_TRUE(LoadSlidePicture(dir.File("big.bmp"), 8, 6, picture, frame, &host));
    EXPECT_EQ(host.previews, 1);
    ASSERT_EQ(picture.width, 13);
    ASSERT_EQ(picture.height, 11);
    // The far corner is right only if row padding and row order both survive saving and loading.
    EXPECT_EQ(picture.Pixel(12, 10), Px(12, 10, 9));
    ExpectFrame(
        frame, [](int x, int y) { return Px(x * 13 / 8, y * 11 / 6, 9); }, "frame copy");
    EXPECT_EQ(frame.Row(0)[3], 0);

    // The same two images are passed again, so the load has to replace the earlier 13 by 11
    // content.
    ASSERT_TRUE(LoadSlidePicture(dir.File("grey.bmp"), 8, 6, picture, frame, &host));
    const auto grey = [](int x, int y) {
        const std::uint32_t v = static_cast<std::uint32_t>((x * 16 + y) & 0xFF);
        return v | v << 8 | v << 16;
    };
    ExpectFrame(picture, grey, "palette picture");

    for (const char* name : {"narrow.bmp", "low.bmp", "garbage.bmp", "empty.bmp", "missing.bmp"}) {
        EXPECT_FALSE(LoadSlidePicture(dir.File(name), 8, 6, picture, frame, &host)) << name;
        // A refused load must also empty the frame left by the earlier success, or a caller could
        // show the previous picture again.
        EXPECT_EQ(frame.width, 0) << name;
    }
    EXPECT_FALSE(LoadSlidePicture(dir.File("big.bmp"), 0, 6, picture, frame, &host));
    EXPECT_FALSE(LoadSlidePicture("", 8, 6, picture, frame, &host));
}

TEST(SlideShowLoadTest, RefusedPicturesAreSkippedAndTheFirstTransitionIgnored) {
    ScratchDir dir;
    ASSERT_TRUE(SaveBmp(dir.File("a.bmp"), 8, 6, 1));
    ASSERT_TRUE(SaveBmp(dir.File("b.bmp"), 8, 6, 2));
    ASSERT_TRUE(SaveBmp(dir.File("small.bmp"), 7, 6, 3));
    const std::vector<SlideShowLine> lines = {
        {dir.File("small.bmp"), "=", "↑", {}},    // refused: nothing before A
        {dir.File("a.bmp"), "=", "↑", {}},        // first picture: its transition is ignored
        {dir.File("missing.bmp"), "=", "↑", {}},  // refused
        {dir.File("b.bmp"), "=", "↑", {}},        // its transition starts from A
    };
    RecordingHost host;
    RecordingSink sink;
    // Refused lines do not make the result fail as long as some picture was used. Each refused
    // line brings one message.
    const SlideShowResult result = ComposeSlideShow(lines, Settings(8, 6, 30, 20), sink, &host);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.picturesUsed, 2);
    EXPECT_EQ(result.picturesRefused, 2);
    EXPECT_EQ(host.messages, std::vector<std::string>(2, slide_text::kPictureRefused));
    // A: hold 3; B: "↑" with Q = 5 over 6 rows (t = 0, 5), then hold 3.
    ASSERT_EQ(sink.frames.size(), 3u + 2u + 3u);
    EXPECT_EQ(result.framesWritten, 8);
    ExpectFrame(
        sink.frames[3], [](int x, int y) { return Px(x, y, 1); }, "transition t=0");
    ExpectFrame(
        sink.frames[4], [](int x, int y) { return y < 5 ? Px(x, y, 2) : Px(x, y - 5, 1); }, "t=5");
}

TEST(SlideShowLoadTest, HostileSettingsAreRefusedWithoutWork) {
    ScratchDir dir;
    ASSERT_TRUE(SaveBmp(dir.File("a.bmp"), 8, 6, 1));
    const std::vector<SlideShowLine> lines(3, SlideShowLine{dir.File("a.bmp"), "=", "=", {}});
    // The sizes are zero, negative, or so large that the pixel count overflows: 100000 * 100000
    // does not fit in 32 bits, and four bytes per pixel at the largest int exceed a signed 64-bit
    // number.
    for (const SlideShowSettings s :
         {Settings(0, 6, 30, 20), Settings(8, -6, 30, 20), Settings(100000, 100000, 30, 20),
          Settings(2147483647, 2147483647, 30, 20)}) {
        RecordingSink sink;
        RecordingHost host;
        const SlideShowResult r = ComposeSlideShow(lines, s, sink, &host);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(sink.calls, 0);
    }
}

// With every picture refused there is no movie: no "done" status, and an old file keeps its bytes.
TEST(SlideShowConvertTest, EveryPictureRefusedFailsAndWritesNothing) {
    ScratchDir dir;
    ASSERT_TRUE(SaveBmp(dir.File("small.bmp"), 7, 6, 3));
    const std::vector<SlideShowLine> lines = {{dir.File("small.bmp"), "=", "↑", {}},
                                              {dir.File("missing.bmp"), "=", "↑", {}}};
    const std::string movie = dir.File("old.avi");
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the conversion starts.
    std::ofstream(movie, std::ios::binary) << "the old movie";
    RecordingHost host;
    const SlideShowResult result = ConvertSlideShow(lines, Settings(8, 6, 30, 20), movie, &host);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.picturesUsed, 0);
    EXPECT_EQ(result.picturesRefused, 2);
    EXPECT_EQ(result.framesWritten, 0);
    EXPECT_EQ(host.messages, std::vector<std::string>(2, slide_text::kPictureRefused));
    EXPECT_TRUE(host.statuses.empty());
    // The old bytes survive only if the movie file is not opened for writing before the first
    // usable picture has been found.
    std::ifstream in(movie, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "the old movie");
}

TEST(SlideShowConvertTest, ConversionWritesTheComposedFramesAsAMovie) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe is needed";
    ScratchDir dir;
    ASSERT_TRUE(SaveBmp(dir.File("a.bmp"), 240, 200, 1));
    ASSERT_TRUE(SaveBmp(dir.File("b.bmp"), 250, 180, 2));
    const std::vector<SlideShowLine> lines = {{dir.File("a.bmp"), "↑", "→", {}},
                                              {dir.File("b.bmp"), "←", "↓", {}}};
    RecordingHost host;
    const std::string movie = dir.File("show.avi");
    // Position 30 pans by 1: 200 - 180 = 20 rows for A and 250 - 240 = 10 columns for B. Position
    // 40 gives Q = 10. A's own "→" is ignored because it comes first.
    const SlideShowResult result = ConvertSlideShow(lines, Settings(240, 180, 30, 40), movie, &host);
    ASSERT_TRUE(result.ok);
    // A: 20 pan frames; B: "↓" t = 179, 169, ..., 9 (18 frames), then 10 pan frames.
    EXPECT_EQ(result.framesWritten, 20 + 18 + 10);
    EXPECT_EQ(host.statuses, std::vector<std::string>{slide_text::kConverted});
    const std::string probe = ProbeStream(movie);
    // The newline belongs to the search text; without it a count such as 480 would match as well.
    EXPECT_NE(probe.find("nb_read_frames=48\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_tag_string=XVID\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=240\nheight=180\n"), std::string::npos) << probe;

    // A writer failure ends the conversion with its message and no "done" status.
    RecordingHost failing;
    const SlideShowResult bad =
        ConvertSlideShow(lines, Settings(240, 180, 30, 40), dir.File("no/such/dir.avi"), &failing);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(failing.messages, std::vector<std::string>{movie_text::kFileInUse});
    EXPECT_TRUE(failing.statuses.empty());
    // An empty list does nothing at all.
    RecordingHost idle;
    EXPECT_FALSE(ConvertSlideShow({}, Settings(240, 180, 30, 40), dir.File("none.avi"), &idle).ok);
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.avi")));
}

TEST(SlideShowListTest, LinesAreAddedClearedAndDeletedTogether) {
    RecordingHost host;
    SlideShowList list(&host);
    list.AddPicture("/p/a.jpg");
    list.AddPicture("/p/b.bmp");
    list.AddPicture("/p/c.bmp");
    // A new line starts with "↑" as its frame symbol and "→" as its transition, so the three lists
    // grow together.
    EXPECT_EQ(list.FrameSymbols(), (std::vector<std::string>{"↑", "↑", "↑"}));
    EXPECT_EQ(list.TransitionSymbols(), (std::vector<std::string>{"→", "→", "→"}));
    // Deleting removes the last line, whatever is selected.
    list.Select(0);
    list.DeleteLastLine();
    EXPECT_EQ(list.Paths(), (std::vector<std::string>{"/p/a.jpg", "/p/b.bmp"}));
    EXPECT_EQ(list.FrameSymbols().size(), 2u);
    EXPECT_EQ(list.TransitionSymbols().size(), 2u);
    EXPECT_EQ(list.Selected(), 0);
    // Clearing asks first; Cancel keeps everything.
    host.answers = {kIdCancel, kIdOk};
    EXPECT_FALSE(list.ClearAll());
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.ClearAll());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(host.messages, std::vector<std::string>(2, slide_text::kAskClearAll));
    list.DeleteLastLine();  // nothing left: nothing happens
    EXPECT_EQ(list.Selected(), -1);
}

TEST(SlideShowListTest, SymbolButtonsWriteIntoTheListThatHadTheFocus) {
    RecordingHost host;
    SlideShowList list(&host);
    for (int i = 0; i < 3; ++i) list.AddPicture("/p/" + std::to_string(i));

    // No list chosen yet.
    list.Set_DirSymbol("↓", "아래쪽으로");
    // The button's hint is shown first, even when there is no target list and the request to click
    // a list follows.
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"아래쪽으로", slide_text::kClickListFirst}));
    EXPECT_EQ(list.FrameSymbols(), (std::vector<std::string>{"↑", "↑", "↑"}));

    list.Select(1);
    list.FocusList(SlideShowList::kFrameListBox);
    list.Set_DirSymbol("↓", "아래쪽으로");
    EXPECT_EQ(list.FrameSymbols(), (std::vector<std::string>{"↑", "↓", "↑"}));
    EXPECT_EQ(host.captions, std::vector<std::string>{"Set_DirSymbol m_CurListBox 1"});
    // Writing a symbol uses up the target, so a list must get the focus again before the next
    // symbol button has an effect.
    EXPECT_EQ(list.CurListBox(), SlideShowList::kNoList);

    list.Select(2);
    list.FocusList(SlideShowList::kTransitionListBox);
    list.Set_DirSymbol("=", "전환패닝없음");
    EXPECT_EQ(list.TransitionSymbols(), (std::vector<std::string>{"→", "→", "="}));
    EXPECT_EQ(host.captions.back(), "Set_DirSymbol m_CurListBox 2");

    // With no line selected nothing is inserted, so the three lists keep one length.
    list.Select(-1);
    list.FocusList(SlideShowList::kFrameListBox);
    list.Set_DirSymbol("←", "왼쪽으로");
    EXPECT_EQ(list.FrameSymbols().size(), 3u);
    EXPECT_EQ(list.FrameSymbols(), (std::vector<std::string>{"↑", "↓", "↑"}));

    // The path list clears the target; the zoom button wants the frame list.
    list.Select(0);
    list.FocusList(SlideShowList::kPathListBox);
    list.ZoomSymbol();
    EXPECT_EQ(host.statuses.back(), slide_text::kClickFrameListFirst);
    list.FocusList(SlideShowList::kTransitionListBox);
    // The selection is valid here, but the target is the transition list, so the zoom symbol must
    // not reach the frame list.
    list.ZoomSymbol();
    EXPECT_EQ(list.FrameSymbols()[0], "↑");
    list.FocusList(SlideShowList::kFrameListBox);
    list.ZoomSymbol();
    EXPECT_EQ(list.FrameSymbols()[0], "z");
    EXPECT_EQ(list.Selected(), 0);
    // Unlike Set_DirSymbol, the zoom button leaves the frame list as the target, so another symbol
    // can follow without a new click on the list.
    EXPECT_EQ(list.CurListBox(), SlideShowList::kFrameList);  // the frame list has the focus again
}

TEST(SlideShowListTest, ZoomPadStoresTheCentreOfTheSelectedZoomLine) {
    RecordingHost host;
    SlideShowList list(&host);
    // 102 lines reach past the 100 that can hold a zoom centre.
    for (int i = 0; i < 102; ++i) list.AddPicture("/p/" + std::to_string(i));
    const RectI pad{100, 50, 300, 150};  // 200 x 100 on the screen

    list.ZoomPadClick(pad);  // no selection: nothing
    EXPECT_TRUE(host.messages.empty());
    list.Select(4);
    // The selected line still has its "↑", so the click brings a message and stores no centre.
    list.ZoomPadClick(pad);
    EXPECT_EQ(host.messages, std::vector<std::string>{slide_text::kNotZoomLine});
    EXPECT_FALSE(list.ZoomMark(200, 100).has_value());

    list.ZoomSymbol();  // the pad click gave the frame list the focus
    EXPECT_EQ(list.FrameSymbols()[4], "z");
    // Never clicked: the mark sits where the zoom goes, the bottom-left corner.
    EXPECT_EQ(list.ZoomMark(200, 100)->x, 0);
    EXPECT_EQ(list.ZoomMark(200, 100)->y, 90);
    // The press is in screen coordinates and has to be set before the click is handled. (150 -
    // 100) / 200 and (75 - 50) / 100 both give 0.25, which the mark turns back into 50 and 25 on a
    // 200 by 100 pad.
    list.SetLastPress(PointI{150, 75});
    list.ZoomPadClick(pad);
    const ZoomCentre c = list.ZoomEntry(4);
    EXPECT_TRUE(c.stored);
    EXPECT_FLOAT_EQ(c.fx, 0.25f);
    EXPECT_FLOAT_EQ(c.fy, 0.25f);
    ASSERT_TRUE(list.ZoomMark(200, 100).has_value());
    EXPECT_EQ(list.ZoomMark(200, 100)->x, 50);
    EXPECT_EQ(list.ZoomMark(200, 100)->y, 25);
    // The centre must also travel with the lines handed to the composer, otherwise the zoom would
    // go to the default corner.
    EXPECT_EQ(list.Lines()[4].zoom.fx, 0.25f);

    // Lines beyond the 100th have no entry.
    list.Select(101);
    list.FocusList(SlideShowList::kFrameListBox);
    list.ZoomSymbol();
    list.ZoomPadClick(pad);
    EXPECT_FALSE(list.ZoomEntry(101).stored);
    EXPECT_FALSE(list.ZoomMark(200, 100).has_value());
    EXPECT_FALSE(list.Lines()[101].zoom.stored);

    // A deleted line takes its centre with it.
    while (list.Count() > 4) list.DeleteLastLine();
    list.AddPicture("/p/again");
    EXPECT_FALSE(list.ZoomEntry(4).stored);
}
