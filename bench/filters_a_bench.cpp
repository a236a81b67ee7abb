// Neighbourhood filters on a 6000 x 4000 24-bit layer (a smaller size with QUILL_BENCH_SMALL set): random
// pixels, and for noise removal also a smooth picture with a fine grain (as the peers' plasma picture),
// on which nearly every pixel starts uniform windows. Peers (libvips, ImageMagick) are timed by
// bench/filters_a_vs_peers.sh on a picture of the same size. Emphasis, soften, erosion, edge emphasis and
// noise removal are also timed on an 8-bit indexed canvas (random palette of 256 entries, random indices;
// for noise removal few indices in blocks, so that windows match) and on a text layer (random coverage
// bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/bench_layer.h"

using bench::FormatLayer;
using bench::Indexed;
using bench::IndexedBlocks;
using bench::Layer;
using bench::Text;

namespace {

// Octaves of smoothly joined random values per channel, plus a grain of a few levels.
struct SmoothLayer : bench::BenchTable {
    SmoothLayer()
        : BenchTable(bench::BigLayer::Small() ? 600 : 6000, bench::BigLayer::Small() ? 400 : 4000, 0) {
        LayerRecord& r = t->rec[0];
        Rand15 g(11);
        static constexpr int kCell[4] = {512, 128, 32, 8};
        static constexpr int kAmplitude[4] = {150, 60, 24, 10};
        std::vector<float> value(static_cast<std::size_t>(w) * 3, 0.0f);
        for (int octave = 0; octave < 4; ++octave) {
            const int cell = kCell[octave];
            const int cw = w / cell + 2, ch = h / cell + 2;
            std::vector<float> lattice(static_cast<std::size_t>(cw) * ch * 3);
            for (float& v : lattice) v = static_cast<float>(g.Next() % 1000) / 1000.0f * kAmplitude[octave];
            lattices.push_back(std::move(lattice));
        }
        for (int y = 0; y < h; ++y) {
            std::fill(value.begin(), value.end(), 0.0f);
            for (int octave = 0; octave < 4; ++octave) {
                const int cell = kCell[octave], cw = w / cell + 2;
                const std::vector<float>& l = lattices[static_cast<std::size_t>(octave)];
                const int cy = y / cell;
                const float fy = static_cast<float>(y % cell) / cell;
                for (int x = 0; x < w; ++x) {
                    const int cx = x / cell;
                    const float fx = static_cast<float>(x % cell) / cell;
                    for (int c = 0; c < 3; ++c) {
                        auto at = [&](int i, int j) {
                            return l[(static_cast<std::size_t>(j) * cw + static_cast<std::size_t>(i)) * 3 +
                                     c];
                        };
                        const float top = at(cx, cy) + (at(cx + 1, cy) - at(cx, cy)) * fx;
                        const float bottom = at(cx, cy + 1) + (at(cx + 1, cy + 1) - at(cx, cy + 1)) * fx;
                        value[static_cast<std::size_t>(x) * 3 + c] += top + (bottom - top) * fy;
                    }
                }
            }
            std::uint8_t* row = r.pBits + static_cast<std::size_t>(y) * r.nRowSize;
            for (int i = 0; i < 3 * w; ++i)
                row[i] = static_cast<std::uint8_t>(
                    std::clamp(static_cast<int>(value[i]) + g.Next() % 7 - 3, 0, 255));
        }
        lattices.clear();
    }
    std::vector<std::vector<float>> lattices;
    Plaxon engine{8, 8, 24, 0};
};

SmoothLayer& Smooth() {
    static SmoothLayer layer;
    return layer;
}

constexpr int kEmphasis[9] = {-1, -1, -1, -1, 12, -1, -1, -1, -1};

template <FormatLayer& (*L)()>
void BM_EmphasisOn(benchmark::State& st) {
    L();  // made outside the timing
    for (auto _ : st) L().engine.ConvolveLayer(*L().t, 0, 1, kEmphasis, 3);
}
template <FormatLayer& (*L)()>
void BM_EdgeEnhanceOn(benchmark::State& st) {
    L();  // made outside the timing
    for (auto _ : st) L().engine.FilterEdgeEnhance(*L().t, 0, 1, 1);
}
template <FormatLayer& (*L)()>
void BM_Blur9On(benchmark::State& st) {
    L();  // made outside the timing
    for (auto _ : st) L().engine.FilterSoften(*L().t, 0, 9, 1);
}
template <FormatLayer& (*L)()>
void BM_Erode20On(benchmark::State& st) {
    L();  // made outside the timing
    for (auto _ : st) L().engine.FilterErode(*L().t, 0, 20);
}
template <FormatLayer& (*L)()>
void BM_Noise5On(benchmark::State& st) {
    L();  // made outside the timing
    for (auto _ : st) L().engine.FilterRemoveNoise(*L().t, 0, 5, 4);
}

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
void BM_Noise5Smooth(benchmark::State& st) {
    Smooth();  // made outside the timing
    for (auto _ : st) Smooth().engine.FilterRemoveNoise(*Smooth().t, 0, 5, 4);
}
// Windows wider than the dialog offers (the engine takes any size): st.range(0) pixels across, on the random
// and the smooth picture.
void BM_NoiseWide(benchmark::State& st) {
    Layer();  // made outside the timing
    const int n = static_cast<int>(st.range(0));
    for (auto _ : st) Layer().engine.FilterRemoveNoise(*Layer().t, 0, n, 4);
}
void BM_NoiseWideSmooth(benchmark::State& st) {
    Smooth();  // made outside the timing
    const int n = static_cast<int>(st.range(0));
    for (auto _ : st) Smooth().engine.FilterRemoveNoise(*Smooth().t, 0, n, 4);
}
void BM_EdgeEnhance(benchmark::State& st) {
    Layer();  // made outside the timing
    for (auto _ : st) Layer().engine.FilterEdgeEnhance(*Layer().t, 0, 1, 1);
}
void BM_Stamp(benchmark::State& st) {
    Layer();  // made outside the timing
    for (auto _ : st) Layer().engine.FilterStamp(*Layer().t, 0, 3, 1);
}
// The longest strokes the dialog offers.
void BM_Stamp30(benchmark::State& st) {
    Layer();  // made outside the timing
    for (auto _ : st) Layer().engine.FilterStamp(*Layer().t, 0, 30, 1);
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
BENCHMARK(BM_Noise5Smooth)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NoiseWide)->Arg(16)->Arg(25)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NoiseWideSmooth)->Arg(16)->Arg(25)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EdgeEnhance)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Stamp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Stamp30)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BrightnessMask)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ThresholdLevel)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EmphasisOn<Indexed>)->Name("BM_EmphasisIndexed")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EmphasisOn<Text>)->Name("BM_EmphasisText")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EdgeEnhanceOn<Indexed>)
    ->Name("BM_EdgeEnhanceIndexed")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_EdgeEnhanceOn<Text>)->Name("BM_EdgeEnhanceText")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Noise5On<IndexedBlocks>)->Name("BM_Noise5Indexed")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Noise5On<Text>)->Name("BM_Noise5Text")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Blur9On<Indexed>)->Name("BM_Blur9Indexed")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Blur9On<Text>)->Name("BM_Blur9Text")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Erode20On<Indexed>)->Name("BM_Erode20Indexed")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Erode20On<Text>)->Name("BM_Erode20Text")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ErrorDiffusion)->Unit(benchmark::kMillisecond)->Iterations(1);
