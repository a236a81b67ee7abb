// Gradient-tool strokes and water-drop steps. Each benchmark reports a "ratio" counter: its time over one
// plain copy of the pixels it paints, measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double PlainCopySeconds(std::size_t pixels) {
    std::vector<std::uint8_t> a(pixels * 4, 1), b(pixels * 4);
    double best = 1e9;
    for (int i = 0; i < 10; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        best = std::min(best, Seconds(t0, std::chrono::steady_clock::now()));
    }
    return std::max(best, 1e-9);
}

// The three stroke families of the gradient tool over a w x h selection (zoom 1, the layer filling the
// canvas): one stroke through (c, 0) and one through (c, h - 1) for every column, one through (w - 1, r)
// for every row, perpendicular to a diagonal base line.
void BM_GradientToolStrokes(benchmark::State& state) {
    const int w = 4000, h = 3000;
    LayerTableFixture f(w, h);
    Plaxon engine;
    const int x1 = 100, y1 = 200, x2 = 3900, y2 = 2700;
    const double a = static_cast<double>(y1 - y2) / (x1 - x2);
    const double m = -1.0 / a;
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto stroke = [&](int ax, int ay) {
            const int A = static_cast<int>(ay - m * ax);
            engine.PaintGradient(0, 0, w - 1, h - 1, x1, y1, x2, y2, ax, ay, 0, A, w - 1,
                                 static_cast<int>((w - 1) * m + A), RGB(255, 0, 0), RGB(0, 0, 255), f.table(),
                                 0, 1, 1.0, A, m, 1, 2);
        };
        for (int c = 0; c < w; ++c) stroke(c, 0);
        for (int c = 0; c < w; ++c) stroke(c, h - 1);
        for (int r = 0; r < h; ++r) stroke(w - 1, r);
        total += Seconds(t0, std::chrono::steady_clock::now());
    }
    state.counters["ratio"] = total / static_cast<double>(state.iterations()) /
                              PlainCopySeconds(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
}
BENCHMARK(BM_GradientToolStrokes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WaterDropSteps(benchmark::State& state) {
    LayerTableFixture f(1000, 1000);
    Plaxon engine;
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) engine.PaintWaterDropStroke(0, 0, 300 + 4 * i, 500, 8, f.table(), 0);
        total += Seconds(t0, std::chrono::steady_clock::now());
    }
    state.counters["ratio"] =
        total / static_cast<double>(state.iterations()) / (100 * PlainCopySeconds(32 * 32));
}
BENCHMARK(BM_WaterDropSteps)->Unit(benchmark::kMillisecond);

}  // namespace
