// The full-angle line vote of the automatic calibration on a 4000 x 3000 picture of which a tenth is
// dark, sequential and with the angles split over cores. Counters: vote_ms per detection and its ratio
// to the one-second bound (bound_ratio below 1 is inside it).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_layer.h"
#include "measure/model/hough_vote.h"

namespace {

// White, with dark vertical bands covering a tenth of the picture.
bench::BenchTable& Picture() {
    static bench::BenchTable t(bench::BigLayer::Small() ? 400 : 4000, bench::BigLayer::Small() ? 300 : 3000,
                               0);
    static const bool drawn = [] {
        LayerRecord& r = t.t->rec[0];
        for (int y = 0; y < t.h; ++y)
            for (int x = 0; x < t.w; ++x) {
                const std::uint8_t v = (x % 100) < 10 ? 20 : 255;
                std::uint8_t* p = r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * x;
                p[0] = p[1] = p[2] = v;
            }
        return true;
    }();
    (void)drawn;
    return t;
}

void Vote(benchmark::State& state, bool split) {
    bench::BenchTable& t = Picture();
    Plaxon engine(8, 8, 24, 0);
    HoughAccumulator acc;
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        HoughVoteLayer(acc, engine, *t.t, 0, false, split, nullptr);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        ++runs;
        benchmark::DoNotOptimize(acc.cells.data());
    }
    state.counters["vote_ms"] = 1000 * total / runs;
    state.counters["bound_ratio"] = total / runs / 1.0;
}

void BM_LineVoteSequential(benchmark::State& state) {
    Vote(state, false);
}
void BM_LineVoteSplit(benchmark::State& state) {
    Vote(state, true);
}

}  // namespace

BENCHMARK(BM_LineVoteSequential)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LineVoteSplit)->Unit(benchmark::kMillisecond)->Iterations(3);
