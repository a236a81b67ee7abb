// The frame-by-frame composition of a slide-show movie: each picture of the list is scaled to the frame,
// brought in by its transition from the previous picture, then shown by its frame symbol (pan, zoom or
// hold). Frames are 32-bit bottom-up rows (B, G, R, 0) of the frame size; they go to a frame sink, which
// is the AVI writer in the program and a recorder in tests.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class MovieHost;

// The frame and transition symbols of the list lines.
namespace slide_symbol {
inline constexpr std::string_view kUp = "↑";
inline constexpr std::string_view kDown = "↓";
inline constexpr std::string_view kLeft = "←";
inline constexpr std::string_view kRight = "→";
inline constexpr std::string_view kHold = "=";
inline constexpr std::string_view kZoom = "z";
}  // namespace slide_symbol

namespace slide_text {
inline constexpr const char* kPictureRefused =
    "영상크기가 출력 무비의 크기보다 작거나 혹은 다른 이유로 제외됨";
inline constexpr const char* kConverted = "사진변환완료";
}  // namespace slide_text

// A zoom centre chosen on the zoom pad: fractions of the pad's width and height, measured from its
// top-left corner. `stored` is false until the pad was clicked for the line.
struct ZoomCentre {
    float fx = 0.0f;
    float fy = 0.0f;
    bool stored = false;
};

// One line of the picture list.
struct SlideShowLine {
    std::string path;  // UTF-8
    std::string frameSymbol;
    std::string transitionSymbol;
    ZoomCentre zoom;
};

// The conversion's settings: frame size and the two trackbar positions (frame 15..100, transition 5..40;
// positions outside are clamped).
struct SlideShowSettings {
    int width = 320;
    int height = 240;
    int frameSpeed = 30;
    int transitionSpeed = 20;
};

constexpr int kFrameSpeedMin = 15, kFrameSpeedMax = 100, kFrameSpeedStart = 30;
constexpr int kTransitionSpeedMin = 5, kTransitionSpeedMax = 40, kTransitionSpeedStart = 20;

// Frame size from the size combo's text: "320ⅹ240", "800ⅹ600", "240ⅹ180"; anything else 640 x 480.
void FrameSizeFromText(std::string_view text, int& width, int& height);
int PanStep(int frameSpeed);              // frame position / 20, at least 1
int HoldLength(int frameSpeed);           // frame position / 10 frames
int TransitionStep(int transitionSpeed);  // transition position / 4

// A picture or frame: 32-bit bottom-up rows of width x height pixels, 4 x width bytes each.
struct MovieImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool Allocate(int w, int h);  // false (and empty) when the size is not positive or too large
    std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * 4u * width; }
    const std::uint8_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * 4u * width; }
    std::uint32_t Pixel(int x, int y) const;  // B | G << 8 | R << 16 (byte 3 is 0)
};

// Target pixel (x, y) = source pixel (column + trunc(sx x), rowOffset + trunc(sy y)); source positions
// outside the picture are clamped to its edge (the composition's ratios never reach them).
void ScaleFrame(const MovieImage& source, int rowOffset, MovieImage& target, double sx, double sy,
                int column);

// Where frames go. AppendFrame returns 0 on success (the AVI writer's results).
class MovieFrameSink {
  public:
    virtual ~MovieFrameSink() = default;
    virtual std::int32_t AppendFrame(int width, int height, const std::uint8_t* rows, int bitsPerPixel) = 0;
};

// Loads a picture file for the movie: reads it through the engine (any format it reads, palettes
// expanded), shows it on the host's preview, and returns false when it cannot be read, is too large or
// is smaller than the frame in either dimension. `picture` gets the whole picture, `frame` its
// nearest-neighbour copy at the frame size: frame (x, y) = picture (trunc(x W / w), trunc(y H / h)).
bool LoadSlidePicture(const std::string& path, int width, int height, MovieImage& picture, MovieImage& frame,
                      MovieHost* host);

// Composes the frames picture by picture. The first picture added has no transition; a picture that was
// refused is simply never added, so the next transition starts from the picture before it.
class SlideShowComposer {
  public:
    SlideShowComposer(const SlideShowSettings& settings, MovieFrameSink& sink);

    // Writes the transition from the previous picture and then the frames of the frame symbol.
    // False as soon as the sink fails (the conversion stops).
    bool AddPicture(const MovieImage& picture, const MovieImage& frame, std::string_view frameSymbol,
                    std::string_view transitionSymbol, const ZoomCentre& zoom);

    std::int64_t FramesWritten() const { return m_frames; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

  private:
    bool Write(const MovieImage& frame);
    bool Transition(std::string_view symbol);
    bool Pan(const MovieImage& picture, std::string_view symbol);
    bool Zoom(const MovieImage& picture, const ZoomCentre& zoom);

    int m_width;
    int m_height;
    int m_panStep;
    int m_hold;
    int m_q;
    MovieFrameSink& m_sink;
    bool m_hasPrevious = false;
    bool m_failed = false;
    std::int64_t m_frames = 0;
    MovieImage m_previous;  // P
    MovieImage m_next;      // N
    MovieImage m_work;
};

struct SlideShowResult {
    bool ok = false;  // false when the writer failed (its message has been shown)
    int picturesUsed = 0;
    int picturesRefused = 0;
    std::int64_t framesWritten = 0;
};

// Composes the lines' pictures into `sink`: each picture is loaded for the frame size, a refused one is
// reported ("영상크기가 출력 무비의 크기보다 작거나 혹은 다른 이유로 제외됨") and skipped, and a sink failure
// ends the composition (result not ok). With every picture refused the result is not ok either.
SlideShowResult ComposeSlideShow(const std::vector<SlideShowLine>& lines, const SlideShowSettings& settings,
                                 MovieFrameSink& sink, MovieHost* host);

// The whole conversion: writes the lines' pictures into the AVI file `outputPath` (XVID, 25 frames per
// second). Refused pictures are reported one by one and skipped; a writer failure ends the conversion.
// On success the host's status text becomes "사진변환완료". The file is replaced only once the first frame
// is written, so when every picture is refused the result is not ok and an old file stays as it was.
SlideShowResult ConvertSlideShow(const std::vector<SlideShowLine>& lines, const SlideShowSettings& settings,
                                 const std::string& outputPath, MovieHost* host);
