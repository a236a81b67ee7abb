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

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// ImageMagick's flood fill of a uniform 4000 x 3000 picture, less the time of the same command without
// the fill (start-up, reading and writing); measured once per run.
double MagickFillSeconds() {
    static double seconds = [] {
        const std::string dir = "/tmp/quill_paint_bench";
        std::string cmd = "mkdir -p " + dir + " && convert -size 4000x3000 xc:white " + dir + "/in.miff";
        if (std::system(cmd.c_str()) != 0) return -1.0;
        const std::string limits = "convert -limit memory 16GiB -limit map 16GiB -limit disk 16GiB ";
        const std::string plain = limits + dir + "/in.miff " + dir + "/out.miff";
        const std::string fill = limits + dir +
                                 "/in.miff -fill 'rgb(10,20,30)' -draw \"color 1999,1500 floodfill\" " + dir +
                                 "/out.miff";
        double best = 1e9, base = 1e9;
        for (int i = 0; i < 3; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            if (std::system(plain.c_str()) != 0) return -1.0;
            auto t1 = std::chrono::steady_clock::now();
            if (std::system(fill.c_str()) != 0) return -1.0;
            auto t2 = std::chrono::steady_clock::now();
            base = std::min(base, Seconds(t0, t1));
            best = std::min(best, Seconds(t1, t2));
        }
        std::printf("ImageMagick flood fill 4000x3000: %.3f s (command %.3f s, without the fill %.3f s)\n",
                    std::max(1e-6, best - base), best, base);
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
    LayerTableFixture f(kW, kH);
    Plaxon engine;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetWork(f);
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        engine.FloodFillLayer(kW / 2, kH / 2, RGB(10, 20, 30), f.table(), 0, 10, feather);
        total += Seconds(t0, std::chrono::steady_clock::now());
    }
    const double peer = MagickFillSeconds();
    if (peer > 0) state.counters["ratio"] = total / static_cast<double>(state.iterations()) / peer;
}
BENCHMARK(BM_FloodFillUniform)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);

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
