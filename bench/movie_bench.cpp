// Movie figures: composing frames (an upward pan at pan step 1, which writes one frame per picture row,
// and a zoom) into a sink that drops them, and encoding frames of each movie size into an AVI file in a
// private folder under /tmp (removed at the end). Frames per second are the figures to read.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "movie/model/avi_movie_writer.h"
#include "movie/model/slide_show.h"

namespace {

class DropSink : public MovieFrameSink {
  public:
    std::int32_t AppendFrame(int, int, const std::uint8_t* rows, int) override {
        // Makes the compiler treat the row pointer as used, although the sink never reads the
        // pixels.
        benchmark::DoNotOptimize(rows);
        return kMovieOk;
    }
};

MovieImage Picture(int w, int h) {
    MovieImage image;
    image.Allocate(w, h);
    // The cast keeps the low eight bits, so the bytes run 0, 7, 14 and so on, wrapping at i = 37
    // (259 becomes 3). The pattern repeats after 256 bytes.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i * 7);
    return image;
}

SlideShowSettings Frame(int w, int h) {
    SlideShowSettings s;
    s.width = w;
    s.height = h;
    return s;
}

void BM_ComposePanUp(benchmark::State& state) {
    // Frames are 4:3, so 320 gives 240 rows. The picture is twice the frame each way, 640 x 480
    // here, which leaves room to pan.
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    const MovieImage picture = Picture(w * 2, h * 2);
    MovieImage frame;
    // Allocated once outside the loop, so the timing leaves this allocation out.
    frame.Allocate(w, h);
    std::int64_t frames = 0;
    for (auto _ : state) {
        DropSink sink;
        // A new composer per iteration makes FramesWritten count that iteration alone, so the sum
        // below does not count frames twice. The sink is declared first and so outlives the
        // composer that uses it.
        SlideShowComposer composer(Frame(w, h), sink);
        composer.AddPicture(picture, frame, "↑", "=", {});
        frames += composer.FramesWritten();
    }
    // kIsRate divides the total by the measured time, turning the frame count into frames per
    // second.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComposePanUp)->Arg(320)->Arg(640)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_ComposeZoom(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    const MovieImage picture = Picture(w * 3, h * 3);
    MovieImage frame;
    frame.Allocate(w, h);
    std::int64_t frames = 0;
    for (auto _ : state) {
        DropSink sink;
        SlideShowComposer composer(Frame(w, h), sink);
        composer.AddPicture(picture, frame, "z", "=", ZoomCentre{0.5f, 0.5f, true});
        frames += composer.FramesWritten();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComposeZoom)->Arg(320)->Arg(640)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_EncodeFrames(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    std::string folder = (std::filesystem::temp_directory_path() / "quill_movie_bench_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer; folder then holds the real name.
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const MovieImage picture = Picture(w, h);
    constexpr int kFrames = 50;
    for (auto _ : state) {
        // Opening and closing the file are timed along with the 50 frames, and each iteration
        // writes to the same path, so the files do not pile up.
        AviMovieWriter writer(folder + "/bench.avi", kFourCCXvid);
        for (int i = 0; i < kFrames; ++i) writer.AppendFrame(w, h, picture.pixels.data(), 32);
        writer.Close();
    }
    // Four iterations, for example, count as 4 * 50 = 200 frames before the division by time.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_EncodeFrames)->Arg(240)->Arg(320)->Arg(640)->Arg(800)->Unit(benchmark::kMillisecond);

}  // namespace
