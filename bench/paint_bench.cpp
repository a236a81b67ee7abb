// Brush, spray and bucket-fill figures. Each benchmark reports a "ratio" counter: its time over a peer
// measured in the same run (ImageMagick's flood fill for the fill, one plain copy of the pixels touched
// for the brush line and the spray step).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;
// The fill's picture: 24 MP, as the peer fills.
constexpr int kFillW = 6000;
constexpr int kFillH = 4000;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// ImageMagick's flood fill of a uniform 6000 x 4000 picture from its middle, less the time of the same
// command without the fill (start-up, reading and writing); measured once per run. Exits on a failing
// command, so a ratio is never taken against an error.
double MagickFillSeconds() {
    static double seconds = [] {
        const std::string dir = "/tmp/quill_paint_bench";
        std::string cmd = "mkdir -p " + dir + " && convert -size " + std::to_string(kFillW) + "x" +
                          std::to_string(kFillH) + " xc:white " + dir + "/in.miff";
        auto run = [](const std::string& c) {
            if (std::system(c.c_str()) == 0) return;
            std::fprintf(stderr, "paint_bench: failed: %s\n", c.c_str());
            std::exit(1);
        };
        run(cmd);
        // Debian's policy caps memory below what the fill of a 24 MP picture needs (the peer would then
        // spill to disk), and -limit cannot go above a policy's cap: a policy of our own, read first,
        // raises the caps.
        run("mkdir -p " + dir +
            "/magick && printf '%s' '<policymap><policy domain=\"resource\" "
            "name=\"memory\" value=\"16GiB\"/><policy domain=\"resource\" name=\"map\" "
            "value=\"16GiB\"/><policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/><policy "
            "domain=\"resource\" name=\"area\" value=\"16GP\"/></policymap>' > " +
            dir + "/magick/policy.xml");
        const std::string limits = "MAGICK_CONFIGURE_PATH=" + dir +
                                   "/magick convert -limit memory 16GiB -limit map 16GiB -limit disk 16GiB ";
        const std::string plain = limits + dir + "/in.miff " + dir + "/out.miff";
        const std::string fill = limits + dir + "/in.miff -fill 'rgb(10,20,30)' -draw \"color " +
                                 std::to_string(kFillW / 2) + "," + std::to_string(kFillH / 2) +
                                 " floodfill\" " + dir + "/out.miff";
        double best = 1e9, base = 1e9;
        for (int i = 0; i < 3; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            run(plain);
            auto t1 = std::chrono::steady_clock::now();
            run(fill);
            auto t2 = std::chrono::steady_clock::now();
            base = std::min(base, Seconds(t0, t1));
            best = std::min(best, Seconds(t1, t2));
        }
        std::printf("ImageMagick flood fill %dx%d: %.3f s (command %.3f s, without the fill %.3f s)\n",
                    kFillW, kFillH, std::max(1e-6, best - base), best, base);
        return std::max(1e-6, best - base);
    }();
    return seconds;
}

void ResetWork(LayerTableFixture& f) {
    std::memset(f.table().pWorkBits, 0xFF, static_cast<std::size_t>(f.rec(0).nBitsSize));
    std::memset(f.table().pWorkTrans, 255, static_cast<std::size_t>(f.rec(0).nPlaneSize));
    std::memset(f.rec(0).pTrans, 255, static_cast<std::size_t>(f.rec(0).nPlaneSize));
}

void BM_FloodFillUniform(benchmark::State& state) {
    const int feather = static_cast<int>(state.range(0));
    LayerTableFixture f(kFillW, kFillH);
    Plaxon engine;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetWork(f);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        engine.FloodFillLayer(kFillW / 2, kFillH / 2, RGB(10, 20, 30), f.table(), 0, 10, feather);
        total += Seconds(t0, std::chrono::steady_clock::now());
    }
    const double peer = MagickFillSeconds();
    if (peer > 0) state.counters["ratio"] = total / static_cast<double>(state.iterations()) / peer;
}
BENCHMARK(BM_FloodFillUniform)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);

// Fills the fill's scenes without a peer doing the same walk: 0 a picture of many small regions (cells of
// 3 x 3 in four colours, tolerance 1: a few cells are taken), 1 the same cells with a tolerance that
// crosses every border, 2 a maze of one-pixel corridors taken whole, 3 a smooth ramp followed to its
// end. "pixels" counts the pixels filled; no peer walks the same way.
void BM_FloodFillScene(benchmark::State& state) {
    const int scene = static_cast<int>(state.range(0));
    LayerTableFixture f(kFillW, kFillH);
    LayerRecord& r = f.rec(0);
    auto put = [&](int x, int y, int v) {
        std::uint8_t* c =
            r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
        c[0] = static_cast<std::uint8_t>(v);
        c[1] = static_cast<std::uint8_t>(v / 2);
        c[2] = static_cast<std::uint8_t>(255 - v);
    };
    std::uint32_t seed = 12345;
    auto draw = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int y = 0; y < kFillH; ++y)
        for (int x = 0; x < kFillW; ++x) {
            if (scene <= 1) {
                put(x, y, static_cast<int>((x / 3 * 7 + y / 3 * 13) % 4 * 60));
            } else if (scene == 2) {
                // Walls on the odd rows and columns, each cell opened to its right or below.
                const bool cell = x % 2 == 0 && y % 2 == 0;
                const bool open = (x % 2 == 1 && y % 2 == 0 && draw() % 2 == 0) ||
                                  (x % 2 == 0 && y % 2 == 1 && draw() % 2 == 0) || (y == 0) || (x == 0);
                put(x, y, cell || open ? 250 : 0);
            } else {
                put(x, y, (x / 40 + y / 40) % 256);
            }
        }
    const int tolerance = scene == 0 ? 1 : scene == 1 ? 1000 : 10;
    std::int64_t filled = 0;
    Plaxon engine;
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(r.pTrans, 255, static_cast<std::size_t>(r.nPlaneSize));
        std::memset(f.table().pWorkTrans, 0, static_cast<std::size_t>(r.nPlaneSize));
        state.ResumeTiming();
        engine.FloodFillLayer(kFillW / 2, kFillH / 2, RGB(10, 20, 30), f.table(), 0, tolerance, 0);
    }
    for (std::int64_t i = 0; i < r.nPlaneSize; ++i) filled += f.table().pWorkTrans[i] != 0;
    state.counters["pixels"] = static_cast<double>(filled);
}
BENCHMARK(BM_FloodFillScene)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

// One plain copy of n pixels (3 colour bytes and a transparency byte each), the least any painter
// touching them must do.
double PlainCopySeconds(std::size_t pixels) {
    std::vector<std::uint8_t> a(pixels * 4, 1), b(pixels * 4);
    double best = 1e9;
    for (int i = 0; i < 20; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        best = std::min(best, Seconds(t0, std::chrono::steady_clock::now()));
    }
    return std::max(best, 1e-9);
}

void BM_BrushLineRadius25(benchmark::State& state) {
    LayerTableFixture f(kW, kH);
    Plaxon engine;
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        engine.DrawLine(0, 0, 0, kH / 2, kW - 1, kH / 2, RGB(200, 10, 20), 25, f.table(), 0, 1, 1, 1.0);
        total += Seconds(t0, std::chrono::steady_clock::now());
    }
    const double copy = PlainCopySeconds(static_cast<std::size_t>(kW) * 50);
    state.counters["ratio"] = total / static_cast<double>(state.iterations()) / copy;
}
BENCHMARK(BM_BrushLineRadius25)->Unit(benchmark::kMillisecond);

void BM_SprayStep12MP(benchmark::State& state) {
    LayerTableFixture f(kW, kH);
    Plaxon engine;
    double total = 0;
    int i = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        engine.PaintDiscStamp(100 + (i++ % 3800), kH / 2, RGB(200, 10, 20), 20, f.table(), 0);
        total += Seconds(t0, std::chrono::steady_clock::now());
    }
    const double copy = PlainCopySeconds(40 * 40);
    state.counters["ratio"] = total / static_cast<double>(state.iterations()) / copy;
}
BENCHMARK(BM_SprayStep12MP)->Unit(benchmark::kMicrosecond);

}  // namespace
