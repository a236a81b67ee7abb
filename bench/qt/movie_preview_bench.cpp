// The movie maker's preview: one decoded 800 x 600 frame (planar YUV 4:2:0, as the decoder hands it
// over) turned into an image and painted over the preview rectangle, which is what every shown frame
// costs. Reports milliseconds per frame beside the movie's frame period of 40 ms (25 frames a second);
// ratio_to_period well under 1 means playback keeps up.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <chrono>
#include <cstring>

#include "movie/model/avi_movie_writer.h"
#include "movie/ui/movie_preview.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr double kFramePeriodMs = 1000.0 / kMovieFramesPerSecond;

QVideoFrame DecodedFrame() {
    QVideoFrame frame(QVideoFrameFormat(QSize(kWidth, kHeight), QVideoFrameFormat::Format_YUV420P));
    if (!frame.map(QVideoFrame::WriteOnly)) return QVideoFrame();
    for (int plane = 0; plane < frame.planeCount(); ++plane) {
        const int rows = plane == 0 ? kHeight : kHeight / 2;
        for (int y = 0; y < rows; ++y) {
            uchar* row = frame.bits(plane) + static_cast<std::ptrdiff_t>(y) * frame.bytesPerLine(plane);
            for (int x = 0; x < frame.bytesPerLine(plane); ++x)
                row[x] = static_cast<uchar>((x * 3 + y * 5 + plane * 70) & 0xFF);
        }
    }
    frame.unmap();
    return frame;
}

void BM_PreviewFrame(benchmark::State& state) {
    if (!DecodedFrame().isValid()) {
        state.SkipWithError("no frame");
        return;
    }
    // The preview's size in the dialog.
    MoviePreviewWidget preview;
    preview.resize(279, 234);
    preview.show();
    QApplication::processEvents();
    double total = 0;
    for (auto _ : state) {
        // A new frame each time, as from the decoder (a frame keeps its converted image).
        state.PauseTiming();
        const QVideoFrame frame = DecodedFrame();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        preview.SetFrame(frame.toImage());
        preview.repaint();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    const double ms = total / static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = ms;
    state.counters["frame_period_ms"] = kFramePeriodMs;
    state.counters["ratio_to_period"] = ms / kFramePeriodMs;
}
BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
