// Magic wand and selection feathering on a uniform 4000 x 3000 layer: time per call and peak memory.
// "peak_rss_MB" is the process's peak resident size after the runs; "growth_MB" how much the runs raised
// it above the peak reached once the layer, its work image and mask existed (what the operation itself
// needed at most).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>

#include "engine/plaxon.h"
#include "tests/engine/layer_fixture.h"

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;

double PeakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Touches every buffer so that the fixture's pages count in the peak before the timed runs.
void Touch(LayerTableFixture& f) {
    LayerTable& t = f.table();
    std::memset(t.pWorkBits, 0xFF, static_cast<std::size_t>(t.nWorkSize));
    std::memset(t.pWorkTrans, 255, static_cast<std::size_t>(f.rec(0).nPlaneSize));
    std::memset(t.pSelMask, 1, static_cast<std::size_t>(f.rec(0).nPlaneSize));
}

void BM_MagicWandUniform(benchmark::State& state) {
    LayerTableFixture f(kW, kH);
    Touch(f);
    Plaxon eng;
    const double before = PeakRssMB();
    long marked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(f.table().pSelMask, 0, static_cast<std::size_t>(kW) * kH);
        state.ResumeTiming();
        eng.FloodSelect(kW / 2, kH / 2, f.table(), 0, f.table().pSelMask, 25);
        benchmark::ClobberMemory();
    }
    for (int i = 0; i < kW * kH; ++i) marked += f.table().pSelMask[i];
    const double after = PeakRssMB();
    state.counters["marked_px"] = static_cast<double>(marked);
    state.counters["peak_rss_MB"] = after;
    state.counters["growth_MB"] = after - before;
}
BENCHMARK(BM_MagicWandUniform)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The wand and the bucket fill on an 8-bit indexed canvas (argument 8) and on a text layer (argument 0),
// uniform, from the middle: the fill takes the whole layer.
void MakeCanvas(LayerTableFixture& f, int arg) {
    if (arg == 0) MakeSlotZeroKind(f, kLayerText);
    Touch(f);
    if (arg == 0) std::memset(f.rec(0).pBits, 200, static_cast<std::size_t>(f.rec(0).nBitsSize));
}

void BM_MagicWandOther(benchmark::State& state) {
    const int arg = static_cast<int>(state.range(0));
    LayerTableFixture f(kW, kH, arg == 0 ? 24 : arg);
    MakeCanvas(f, arg);
    Plaxon eng;
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(f.table().pSelMask, 0, static_cast<std::size_t>(kW) * kH);
        state.ResumeTiming();
        eng.FloodSelect(kW / 2, kH / 2, f.table(), 0, f.table().pSelMask, 25);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MagicWandOther)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BucketFillOther(benchmark::State& state) {
    const int arg = static_cast<int>(state.range(0));
    const int feather = static_cast<int>(state.range(1));
    LayerTableFixture f(kW, kH, arg == 0 ? 24 : arg);
    MakeCanvas(f, arg);
    Plaxon eng;
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(f.rec(0).pTrans, 255, static_cast<std::size_t>(f.rec(0).nPlaneSize));
        state.ResumeTiming();
        eng.FloodFillLayer(kW / 2, kH / 2, RGB(10, 20, 30), f.table(), 0, 10, feather);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BucketFillOther)
    ->Args({8, 0})
    ->Args({8, 3})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_FeatherSelectionRadius10(benchmark::State& state) {
    LayerTableFixture f(kW, kH);
    Touch(f);
    // A selected rectangle with a margin, so that the edges are really feathered.
    std::memset(f.table().pSelMask, 0, static_cast<std::size_t>(kW) * kH);
    for (int y = 300; y < kH - 300; ++y)
        std::memset(f.table().pSelMask + static_cast<std::size_t>(y) * kW + 400, 1, kW - 800);
    Plaxon eng;
    const double before = PeakRssMB();
    for (auto _ : state) {
        eng.FeatherSelection(f.table(), 0, 10);
        benchmark::ClobberMemory();
    }
    const double after = PeakRssMB();
    state.counters["peak_rss_MB"] = after;
    state.counters["growth_MB"] = after - before;
}
BENCHMARK(BM_FeatherSelectionRadius10)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
