/*
 * Turns a list of picture lines into a stream of equally sized frames. For each line
 * LoadSlidePicture yields the full picture and a copy scaled to the frame; the composer writes the
 * transition from the previous picture, then the line's own hold, pan or zoom. Frames go to a
 * sink, which ConvertSlideShow binds to the AVI writer. Images hold 4 bytes per pixel with row 0
 * at the bottom, and the first failed write stops the whole show.
 */
#include "movie/model/slide_show.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/layer_table.h"
#include "engine/plaxon.h"
#include "movie/model/avi_movie_writer.h"
#include "movie/model/movie_host.h"

namespace {

bool StartsWithZoom(std::string_view symbol) {
    return !symbol.empty() && symbol.front() == 'z';
}

// A zoom fraction made safe: NaN and values outside the pad become its nearest edge.
double ClampFraction(float f) {
    if (!(f > 0.0f)) return 0.0;
    return f < 1.0f ? static_cast<double>(f) : 1.0;
}

}  // namespace

// The texts must match byte for byte. The sign between the numbers is not the letter x, so a typed
// "320x240" gets the 640 by 480 default like other unknown texts.
void FrameSizeFromText(std::string_view text, int& width, int& height) {
    if (text == "320ⅹ240") {
        width = 320, height = 240;
    } else if (text == "800ⅹ600") {
        width = 800, height = 600;
    } else if (text == "240ⅹ180") {
        width = 240, height = 180;
    } else {
        width = 640, height = 480;
    }
}

int PanStep(int frameSpeed) {
    // A clamped speed below 20 would divide to 0 and Pan's loops would never advance, so the step
    // is at least 1.
    return std::max(1, std::clamp(frameSpeed, kFrameSpeedMin, kFrameSpeedMax) / 20);
}
// A count of frames, so the setting that makes pans faster makes still pictures stay longer: 45,
// if within the limits, gives 4 frames.
int HoldLength(int frameSpeed) {
    return std::clamp(frameSpeed, kFrameSpeedMin, kFrameSpeedMax) / 10;
}
int TransitionStep(int transitionSpeed) {
    // The clamp keeps the step positive, so a transition always ends.
    return std::clamp(transitionSpeed, kTransitionSpeedMin, kTransitionSpeedMax) / 4;
}

bool MovieImage::Allocate(int w, int h) {
    pixels.clear();
    width = height = 0;
    // The product is taken in 64 bits so that it cannot overflow before the test. A refused size
    // leaves the image empty, which is also how callers clear one, with 0 by 0.
    if (w <= 0 || h <= 0 || static_cast<std::int64_t>(w) * h > kMaxBufferBytes / 4) return false;
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u, 0);
    width = w;
    height = h;
    return true;
}

std::uint32_t MovieImage::Pixel(int x, int y) const {
    const std::uint8_t* p = Row(y) + 4 * static_cast<std::size_t>(x);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16;
}

// Nearest-sample scaling: target pixel x reads source column `column` + trunc(sx * x), held inside
// the source. With a 100 wide source, column 90 and sx 1.5, x = 10 asks for 105 and gets 99. Steps
// under 1 enlarge, larger ones shrink.
void ScaleFrame(const MovieImage& source, int rowOffset, MovieImage& target, double sx, double sy,
                int column) {
    if (source.width <= 0 || source.height <= 0) return;
    std::vector<int> columns(static_cast<std::size_t>(target.width));
    for (int x = 0; x < target.width; ++x) {
        const double v = static_cast<double>(column) + std::trunc(sx * x);
        columns[static_cast<std::size_t>(x)] = static_cast<int>(std::clamp(v, 0.0, source.width - 1.0));
    }
    for (int y = 0; y < target.height; ++y) {
        const double v = static_cast<double>(rowOffset) + std::trunc(sy * y);
        const auto* from = reinterpret_cast<const std::uint32_t*>(
            source.Row(static_cast<int>(std::clamp(v, 0.0, source.height - 1.0))));
        std::uint8_t* to = target.Row(y);
        for (int x = 0; x < target.width; ++x)
            std::memcpy(to + 4 * static_cast<std::size_t>(x), from + columns[static_cast<std::size_t>(x)], 4);
    }
}

bool LoadSlidePicture(const std::string& path, int width, int height, MovieImage& picture, MovieImage& frame,
                      MovieHost* host) {
    picture.Allocate(0, 0);
    frame.Allocate(0, 0);
    Plaxon image;
    if (path.empty() || !image.LoadFile(path.c_str(), kFormatDetect) || !image.HasImage()) return false;
    // Comes before the size check, so a picture that is then refused as too small has been shown
    // too.
    if (host) host->ShowPreview(image);
    const int W = image.Width();
    const int H = image.Height();
    const int bpp = image.Bpp();
    if (W < width || H < height || W <= 0 || H <= 0) return false;
    if ((bpp != 24 && bpp != 32 && image.ColorCount() == 0) || !picture.Allocate(W, H)) return false;

    const std::size_t rowBytes = static_cast<std::size_t>(DibRowBytes(bpp, W));
    for (int y = 0; y < H; ++y) {
        std::uint8_t* to = picture.Row(y);
        const std::uint8_t* from = image.GetBits() + static_cast<std::size_t>(y) * rowBytes;
        if (image.ColorCount() != 0) {
            for (int x = 0; x < W; ++x, to += 4) {
                const QuadColor q = image.GetPixelColor(x, y);
                to[0] = static_cast<std::uint8_t>(QuadBlue(q));
                to[1] = static_cast<std::uint8_t>(QuadGreen(q));
                to[2] = static_cast<std::uint8_t>(QuadRed(q));
            }
        } else {
            const int step = bpp / 8;
            for (int x = 0; x < W; ++x, to += 4, from += step) std::memcpy(to, from, 3);
        }
    }

    // The frame copy in exact integer arithmetic, so no ratio rounding moves a sample.
    if (!frame.Allocate(width, height)) return false;
    std::vector<int> columns(static_cast<std::size_t>(width));
    // x < width keeps the result below W: for W = 1000 and width = 320 the last column, 319, reads
    // 996.
    for (int x = 0; x < width; ++x)
        columns[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<std::int64_t>(x) * W / width);
    for (int y = 0; y < height; ++y) {
        const auto* from = picture.Row(static_cast<int>(static_cast<std::int64_t>(y) * H / height));
        std::uint8_t* to = frame.Row(y);
        for (int x = 0; x < width; ++x)
            std::memcpy(to + 4 * static_cast<std::size_t>(x), from + 4 * static_cast<std::size_t>(columns[x]),
                        4);
    }
    return true;
}

SlideShowComposer::SlideShowComposer(const SlideShowSettings& settings, MovieFrameSink& sink)
    : m_width(settings.width),
      m_height(settings.height),
      m_panStep(PanStep(settings.frameSpeed)),
      m_hold(HoldLength(settings.frameSpeed)),
      m_q(TransitionStep(settings.transitionSpeed)),
      m_sink(sink) {
    // The constructor cannot return a failure, so it is kept here and every later call answers
    // false.
    if (!m_work.Allocate(m_width, m_height)) m_failed = true;
}

// The first refused frame sets m_failed for good, so the sink is not called again and the count
// holds accepted frames only.
bool SlideShowComposer::Write(const MovieImage& frame) {
    if (m_failed) return false;
    if (m_sink.AppendFrame(frame.width, frame.height, frame.pixels.data(), 32) != kMovieOk) {
        m_failed = true;
        return false;
    }
    ++m_frames;
    return true;
}

// Order matters: the transition needs the old m_previous and the new picture's whole view in
// m_next, and only then may Pan overwrite m_next.
bool SlideShowComposer::AddPicture(const MovieImage& picture, const MovieImage& frame,
                                   std::string_view frameSymbol, std::string_view transitionSymbol,
                                   const ZoomCentre& zoom) {
    if (m_failed) return false;
    // Only pictures that cover the frame take part; the loader refuses the others.
    if (frame.width != m_width || frame.height != m_height || picture.width < m_width ||
        picture.height < m_height)
        return true;
    m_next = frame;
    if (m_hasPrevious && !Transition(transitionSymbol)) return false;

    bool ok = true;
    using namespace slide_symbol;
    if (frameSymbol == kUp || frameSymbol == kDown || frameSymbol == kLeft || frameSymbol == kRight) {
        ok = Pan(picture, frameSymbol);
    } else if (StartsWithZoom(frameSymbol)) {
        ok = Zoom(picture, zoom);
    } else {
        for (int i = 0; ok && i < m_hold; ++i) ok = Write(m_next);
    }
    if (!ok) return false;
    // After a pan m_next holds the last window shown, so the next transition starts from there;
    // after a hold or zoom it is the whole view.
    m_previous = m_next;
    m_hasPrevious = true;
    return true;
}

// Builds each step in m_work from parts of both pictures, moving the border by m_q. The loops may
// end before the new picture is complete; its own frames follow. An unknown symbol writes nothing,
// which makes a hard cut.
bool SlideShowComposer::Transition(std::string_view symbol) {
    const int w = m_width, h = m_height, q = m_q;
    const std::size_t rowBytes = 4u * static_cast<std::size_t>(w);
    const MovieImage& P = m_previous;
    const MovieImage& N = m_next;
    using namespace slide_symbol;
    if (symbol == kUp) {
        // The previous picture slides up; the new one is uncovered from the bottom.
        for (int t = 0; t < h; t += q) {
            // Rows lie back to back, so one copy moves t whole rows. With h = 240 and a step of
            // 10, t runs from 0 to 230 and gives 24 frames.
            std::memcpy(m_work.Row(0), N.Row(0), rowBytes * t);
            std::memcpy(m_work.Row(t), P.Row(0), rowBytes * (h - t));
            if (!Write(m_work)) return false;
        }
    } else if (symbol == kDown) {
        // The new picture slides down from the top.
        for (int t = h - 1; t >= 0; t -= q) {
            std::memcpy(m_work.Row(0), P.Row(0), rowBytes * t);
            std::memcpy(m_work.Row(t), N.Row(0), rowBytes * (h - t));
            if (!Write(m_work)) return false;
        }
    } else if (symbol == kLeft) {
        // The new picture slides in from the right.
        for (int d = w - 1; d >= 0; d -= q) {
            for (int y = 0; y < h; ++y) {
                std::memcpy(m_work.Row(y), P.Row(y), 4u * d);
                std::memcpy(m_work.Row(y) + 4u * d, N.Row(y), 4u * (w - d));
            }
            if (!Write(m_work)) return false;
        }
    } else if (symbol == kRight) {
        // The previous picture slides out to the right.
        for (int o = 0; o < w; o += q) {
            for (int y = 0; y < h; ++y) {
                std::memcpy(m_work.Row(y), N.Row(y), 4u * o);
                std::memcpy(m_work.Row(y) + 4u * o, P.Row(y), 4u * (w - o));
            }
            if (!Write(m_work)) return false;
        }
    }
    return true;
}

// Moves a frame-sized window over the picture at full size. With H = 600, h = 480 and a step of
// 50, up starts at rows 0, 50 and 100, and down at 120, 70 and 20. A picture with no spare length
// in that direction adds no frames.
bool SlideShowComposer::Pan(const MovieImage& picture, std::string_view symbol) {
    const int w = m_width, h = m_height, W = picture.width, H = picture.height, s = m_panStep;
    auto window = [&](int column, int row) {
        for (int y = 0; y < h; ++y)
            std::memcpy(m_next.Row(y), picture.Row(row + y) + 4u * static_cast<std::size_t>(column), 4u * w);
        return Write(m_next);
    };
    using namespace slide_symbol;
    if (symbol == kUp) {
        for (int r = 0; r < H - h; r += s)
            if (!window(0, r)) return false;
    } else if (symbol == kDown) {
        for (int r = H - h; r > 0; r -= s)
            if (!window(0, r)) return false;
    } else if (symbol == kLeft) {
        for (int c = 0; c < W - w; c += s)
            if (!window(c, 0)) return false;
    } else {
        for (int c = W - w; c > 0; c -= s)
            if (!window(c, 0)) return false;
    }
    return true;
}

bool SlideShowComposer::Zoom(const MovieImage& picture, const ZoomCentre& zoom) {
    const int w = m_width, h = m_height, W = picture.width, H = picture.height;
    const double ratioX = static_cast<double>(W) / w;
    const double ratioY = static_cast<double>(H) / h;
    const double V = std::min(ratioX, ratioY);
    // At a ratio of 2, Z is 9; at 1, the least AddPicture lets through, it is 4.
    const int Z = static_cast<int>(std::trunc(5.0 * V)) - 1;

    // The pad measures from its top, the picture's rows from its bottom: a clicked centre is turned
    // over so that the zoom goes where the user pointed. An unclicked line zooms to the bottom left.
    const double fx = zoom.stored ? ClampFraction(zoom.fx) : 0.0;
    const double fy = zoom.stored ? 1.0 - ClampFraction(zoom.fy) : 0.0;
    int x0 = static_cast<int>(std::trunc(W * fx));
    int a = W - x0;
    // Too close to the edge, the start moves back so a full frame fits. With W = 1280, w = 640 and
    // fx = 0.75, x0 goes from 960 to 640; with fx = 0.25 it stays 320 and a / w is 1.5.
    if (a < w) x0 = W - w, a = w;
    int y0 = static_cast<int>(std::trunc(H * fy));
    int b = H - y0;
    if (b < h) y0 = H - h, b = h;
    const double s0 = std::min(static_cast<double>(b) / h, static_cast<double>(a) / w);

    bool haveLast = false;
    for (int j = 0; j < Z; ++j) {
        const double s = s0 - 0.1 * j;
        // Z follows the picture's ratio but s0 the room beyond the centre: at ratio 4, Z is 19
        // while s0 can be 1, and j = 11 would give -0.1.
        if (s <= 0.0) continue;
        ScaleFrame(picture, y0, m_work, s, s, x0);
        for (int k = 0; k < 4; ++k)
            if (!Write(m_work)) return false;
        haveLast = true;
    }
    for (int k = 0; haveLast && k < 6; ++k)
        if (!Write(m_work)) return false;
    for (int m = Z; m >= 1; --m) {
        // The way back starts at the picture's origin, not at the centre, and each axis keeps its
        // own ratio. The last step is 0.1 short of the whole view.
        const double sx = ratioX - 0.1 * m, sy = ratioY - 0.1 * m;
        if (sx <= 0.0 || sy <= 0.0) continue;
        ScaleFrame(picture, 0, m_work, sx, sy, 0);
        for (int k = 0; k < 4; ++k)
            if (!Write(m_work)) return false;
    }
    return true;
}

namespace {

// Lets the composer write to the AVI writer, whose status codes pass through unchanged. It holds a
// reference, so the writer must live longer.
class WriterSink : public MovieFrameSink {
  public:
    explicit WriterSink(AviMovieWriter& writer) : m_writer(writer) {}
    std::int32_t AppendFrame(int width, int height, const std::uint8_t* rows, int bitsPerPixel) override {
        return m_writer.AppendFrame(width, height, rows, bitsPerPixel);
    }

  private:
    AviMovieWriter& m_writer;
};

}  // namespace

SlideShowResult ComposeSlideShow(const std::vector<SlideShowLine>& lines, const SlideShowSettings& settings,
                                 MovieFrameSink& sink, MovieHost* host) {
    SlideShowResult result;
    MovieImage probe;
    // Tests the frame size before any picture is loaded or message shown.
    if (!probe.Allocate(settings.width, settings.height)) return result;
    probe.Allocate(0, 0);
    SlideShowComposer composer(settings, sink);
    MovieImage picture, frame;
    result.ok = true;
    for (const SlideShowLine& line : lines) {
        if (!LoadSlidePicture(line.path, settings.width, settings.height, picture, frame, host)) {
            ++result.picturesRefused;
            if (host) host->MessageBox(slide_text::kPictureRefused, kMbOk);
            continue;
        }
        ++result.picturesUsed;
        if (!composer.AddPicture(picture, frame, line.frameSymbol, line.transitionSymbol, line.zoom)) {
            result.ok = false;
            break;
        }
    }
    result.framesWritten = composer.FramesWritten();
    // Nothing was composed when every picture was refused: that is no movie.
    if (result.picturesUsed == 0) result.ok = false;
    return result;
}

SlideShowResult ConvertSlideShow(const std::vector<SlideShowLine>& lines, const SlideShowSettings& settings,
                                 const std::string& outputPath, MovieHost* host) {
    if (lines.empty()) return SlideShowResult{};
    AviMovieWriter writer(outputPath, kFourCCXvid, host);
    WriterSink sink(writer);
    SlideShowResult result = ComposeSlideShow(lines, settings, sink, host);
    const bool closed = writer.Close() == kMovieOk;
    // Both are needed: after a failed frame the writer has already let go of the file, and Close
    // then reports kMovieOk.
    result.ok = result.ok && closed;
    if (result.ok && host) host->SetStatusText(slide_text::kConverted);
    return result;
}
