// Neighbourhood filters on a 6000 x 4000 24-bit layer (a smaller size with QUILL_BENCH_SMALL set).
// Peers (libvips, ImageMagick) are timed by bench/filters_a_vs_peers.sh on the same picture.
#include <benchmark/benchmark.h>

#include "bench/bench_layer.h"

using bench::Layer;

namespace {

void BM_Emphasis(benchmark::State& st) {
    const int k[9] = {-1, -1, -1, -1, 12, -1, -1, -1, -1};
    Layer();  // made outside the timing
    for (auto _ : st) Layer().engine.ConvolveLayer(*Layer().t, 0, 1, k, 3);
}
void BM_Blur9(benchmark::State& st) {
    Layer();  // made outside the timing
    for (auto _ : st) Layer().engine.FilterSoften(*Layer().t, 0, 9, 1);
}
void BM_Erode20(benchmark::State& st) {
    Layer();  // made outside the timing
    for (auto _ : st) Layer().engine.FilterErode(*Layer().t, 0, 20);
}
void BM_Dilate20(benchmark::State& st) {
    Layer();  // made outside the timing
    for (auto _ : st) Layer().engine.FilterDilate(*Layer().t, 0, 20);
}
void BM_Noise5(benchmark::State& st) {
    Layer();  // made outside the timing
    for (auto _ : st) Layer().engine.FilterRemoveNoise(*Layer().t, 0, 5, 4);
}
void BM_EdgeEnhance(benchmark::State& st) {
    Layer();  // made outside the timing
    for (auto _ : st) Layer().engine.FilterEdgeEnhance(*Layer().t, 0, 1, 1);
}
void BM_Stamp(benchmark::State& st) {
    Layer();  // made outside the timing
    for (auto _ : st) Layer().engine.FilterStamp(*Layer().t, 0, 3, 1);
}
void BM_BrightnessMask(benchmark::State& st) {
    Layer();  // made outside the timing
    for (auto _ : st) Layer().engine.BuildBrightnessMask(*Layer().t, 0, 380);
}
void BM_ThresholdLevel(benchmark::State& st) {
    Layer();  // made outside the timing
    for (auto _ : st) Layer().engine.ThresholdByLevel(*Layer().t, 0, 128);
}
// Writes the diffused greys into the layer itself, so it runs last.
void BM_ErrorDiffusion(benchmark::State& st) {
    Layer();  // made outside the timing
    for (auto _ : st) Layer().engine.ThresholdErrorDiffusion(*Layer().t, 0, 128);
}

}  // namespace

BENCHMARK(BM_Emphasis)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Blur9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Erode20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Dilate20)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Noise5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EdgeEnhance)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Stamp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BrightnessMask)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ThresholdLevel)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ErrorDiffusion)->Unit(benchmark::kMillisecond)->Iterations(1);
