// Colour passes and geometry on a 6000 x 4000 24-bit layer (600 x 400 with QUILL_BENCH_SMALL), beside a
// plain memory copy of the same bytes. Peers (vips, ImageMagick) are timed by colour_geometry_vs_peers.sh.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_layer.h"

using bench::Layer;

namespace {

// A second table of the rotated or resized shape for the operations that paint into another block.
struct Target : bench::BenchTable {
    Target(int w, int h) : BenchTable(w, h, 0) {}
};

void BM_PlainCopy(benchmark::State& st) {
    LayerRecord& r = Layer().t->rec[0];
    for (auto _ : st) {
        std::memcpy(Layer().t->pWorkBits, r.pBits, static_cast<std::size_t>(r.nBitsSize));
        benchmark::ClobberMemory();
    }
}
void BM_BrightnessContrast(benchmark::State& st) {
    for (auto _ : st) Layer().engine.AdjustContrastBrightness(*Layer().t, 0, 10, 51, 255);
}
void BM_AutoStretch(benchmark::State& st) {
    for (auto _ : st) Layer().engine.StretchHistogram(*Layer().t, 0, 0, -1, 0);
}
void BM_Histograms(benchmark::State& st) {
    std::vector<int> h(1024);
    for (auto _ : st) Layer().engine.ComputeHistograms(*Layer().t, 0, h.data());
}
void BM_ShadowR17(benchmark::State& st) {
    LayerRecord& r = Layer().t->rec[0];
    std::vector<std::uint8_t> keep(r.pTrans, r.pTrans + r.nPlaneSize);
    for (int i = 0; i < r.nPlaneSize; ++i) r.pTrans[i] = (i % 97 == 0) ? 255 : 0;  // mostly transparent
    for (auto _ : st) Layer().engine.MakeShadowEffect(*Layer().t, 0, 17);
    std::memcpy(r.pTrans, keep.data(), keep.size());
}
void BM_Rotate90(benchmark::State& st) {
    Target out(Layer().h, Layer().w);
    for (auto _ : st) Layer().engine.RotateLayer(*Layer().t, *out.t, 0, 90.0f);
}
void BM_Mirror(benchmark::State& st) {
    for (auto _ : st) Layer().engine.MirrorLayer(*Layer().t, 0);
}
void BM_Shrink10(benchmark::State& st) {
    const int w = Layer().w * 9 / 10, h = Layer().h * 9 / 10;
    Target out(w, h);
    for (auto _ : st) Layer().engine.ResampleLayer(*Layer().t, *out.t, 0, w, h, 1.0f / 0.9f, 1.0f / 0.9f);
}
void BM_Enlarge2(benchmark::State& st) {
    const int w = Layer().w * 2, h = Layer().h * 2;
    Target out(w, h);
    for (auto _ : st) Layer().engine.ResampleLayer(*Layer().t, *out.t, 0, w, h, 0.5f, 0.5f);
}
void BM_WarpTrapezoid(benchmark::State& st) {
    const int w = Layer().w, h = Layer().h;
    Target out(w, h);
    const PointI quad[4] = {{w / 5, 0}, {w - w / 5, 0}, {w - 1, h - 1}, {0, h - 1}};
    for (auto _ : st)
        Layer().engine.WarpLayerToQuad(0, 0, w, h, quad, *Layer().t, *out.t, 0, st.range(0) != 0);
}

}  // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrightnessContrast)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutoStretch)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Histograms)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShadowR17)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Mirror)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Shrink10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Enlarge2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WarpTrapezoid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
