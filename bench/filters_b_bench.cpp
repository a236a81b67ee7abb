// Artistic filters at the dialog's defaults on a 6000 x 4000 24-bit layer, beside one plain pass over
// the picture. The to_2s column is each filter's time over the 2 seconds it may take on 24 MP (under
// 1 meets it). ImageMagick's nearest equivalents are timed by filters_b_vs_peers.sh. The watercolour, the
// frosted glass, the lens, the region spread, the line colouring, the oil paint, the dalmatian, the drop
// colouring and the paper are also timed on an 8-bit indexed canvas and a text layer of the same size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/bench_layer.h"

using bench::FormatLayer;
using bench::Indexed;
using bench::Layer;
using bench::Text;

namespace {

std::vector<float>& Field() {
    static std::vector<float> field = [] {
        std::vector<float> f(static_cast<std::size_t>(Layer().w) * Layer().h);
        Layer().engine.ComputeDirectionField(*Layer().t, 0, f.data());
        return f;
    }();
    return field;
}

// Runs `op` once per iteration and reports its mean time against the 2-second bound.
template <class Op>
void AgainstTwoSeconds(benchmark::State& st, Op op) {
    Layer();  // the shared layer is made outside the timing
    double seconds = 0.0;
    for (auto _ : st) {
        const auto t0 = std::chrono::steady_clock::now();
        op();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    if (st.iterations() > 0) st.counters["to_2s"] = seconds / static_cast<double>(st.iterations()) / 2.0;
}

void BM_PlainPass(benchmark::State& st) {
    for (auto _ : st) {
        LayerRecord& r = Layer().t->rec[0];
        std::memcpy(Layer().t->pWorkBits, r.pBits, static_cast<std::size_t>(r.nBitsSize));
        benchmark::ClobberMemory();
    }
}
void BM_Watercolor(benchmark::State& st) {
    AgainstTwoSeconds(st, [] { Layer().engine.FilterWatercolor(*Layer().t, 0); });
}
void BM_Hanji(benchmark::State& st) {
    AgainstTwoSeconds(st, [] { Layer().engine.FilterHanjiPaper(*Layer().t, 0); });
}
void BM_FrostedGlass1(benchmark::State& st) {
    AgainstTwoSeconds(st, [] { Layer().engine.FilterFrostedGlass(*Layer().t, 0, 1); });
}
void BM_FrostedGlass15(benchmark::State& st) {
    AgainstTwoSeconds(st, [] { Layer().engine.FilterFrostedGlass(*Layer().t, 0, 15); });
}
template <FormatLayer& (*L)()>
void BM_WatercolorOn(benchmark::State& st) {
    L();  // made outside the timing
    AgainstTwoSeconds(st, [] { L().engine.FilterWatercolor(*L().t, 0); });
}
template <FormatLayer& (*L)()>
void BM_LensOn(benchmark::State& st) {
    L();  // made outside the timing
    AgainstTwoSeconds(st, [] { L().engine.FilterLens(*L().t, 0, 0, false, 0.0, 0, 0, L().w, 0, L().h); });
}
template <FormatLayer& (*L)()>
void BM_RegionExpandOn(benchmark::State& st) {
    L();  // made outside the timing
    AgainstTwoSeconds(st, [] {
        L().engine.BuildBrightnessMask(*L().t, 0, 0);
        L().engine.FilterRegionExpand(*L().t, 0, 30);
    });
}
template <FormatLayer& (*L)()>
void BM_LineColoringOn(benchmark::State& st) {
    static std::vector<float> field = [] {
        std::vector<float> f(static_cast<std::size_t>(L().w) * L().h);
        L().engine.ComputeDirectionField(*L().t, 0, f.data());
        return f;
    }();
    AgainstTwoSeconds(st, [] { L().engine.FilterLineColoring(*L().t, 0, field.data(), 5, 1); });
}
template <FormatLayer& (*L)()>
void BM_OilPaintOn(benchmark::State& st) {
    static std::vector<float> field = [] {
        std::vector<float> f(static_cast<std::size_t>(L().w) * L().h);
        L().engine.ComputeDirectionField(*L().t, 0, f.data());
        return f;
    }();
    AgainstTwoSeconds(st, [] { L().engine.FilterOilPaint(*L().t, 0, field.data(), 5); });
}
template <FormatLayer& (*L)()>
void BM_DalmatianOn(benchmark::State& st) {
    L();  // made outside the timing
    AgainstTwoSeconds(st, [] { L().engine.FilterDalmatian(*L().t, 0, 40, 50); });
}
template <FormatLayer& (*L)()>
void BM_FrostedGlass15On(benchmark::State& st) {
    L();  // made outside the timing
    AgainstTwoSeconds(st, [] { L().engine.FilterFrostedGlass(*L().t, 0, 15); });
}
void BM_Dalmatian(benchmark::State& st) {
    AgainstTwoSeconds(st, [] { Layer().engine.FilterDalmatian(*Layer().t, 0, 40, 50); });
}
void BM_Raindrops(benchmark::State& st) {
    AgainstTwoSeconds(st, [] { Layer().engine.FilterRaindrops(*Layer().t, 0, 40, 100); });
}
void BM_Lens(benchmark::State& st) {
    AgainstTwoSeconds(
        st, [] { Layer().engine.FilterLens(*Layer().t, 0, 0, false, 0.0, 0, 0, Layer().w, 0, Layer().h); });
}
void BM_LineColoring(benchmark::State& st) {
    Field();
    AgainstTwoSeconds(st, [] { Layer().engine.FilterLineColoring(*Layer().t, 0, Field().data(), 5, 1); });
}
void BM_OilPaint(benchmark::State& st) {
    Field();
    AgainstTwoSeconds(st, [] { Layer().engine.FilterOilPaint(*Layer().t, 0, Field().data(), 5); });
}
void BM_DropColoring(benchmark::State& st) {
    AgainstTwoSeconds(st, [] { Layer().engine.FilterDropColoring(*Layer().t, 0, 7); });
}
template <auto& L>
void BM_DropColoringOn(benchmark::State& st) {
    L();  // made outside the timing
    AgainstTwoSeconds(st, [] { L().engine.FilterDropColoring(*L().t, 0, 7); });
}
// The paper on the indexed canvas with an engine picture that has a palette (its dabs take palette entries).
void BM_HanjiPaletteEngine(benchmark::State& st) {
    Indexed();
    static Plaxon engine{8, 8, 8, 0};
    AgainstTwoSeconds(st, [] { engine.FilterHanjiPaper(*Indexed().t, 0); });
}
// The paper on an indexed canvas and a text layer (a true-colour engine picture).
template <FormatLayer& (*L)()>
void BM_HanjiOn(benchmark::State& st) {
    L();  // made outside the timing
    AgainstTwoSeconds(st, [] { L().engine.FilterHanjiPaper(*L().t, 0); });
}
// The paper on a true-colour layer with an engine picture that has a palette (only transparency changes).
void BM_HanjiPaletteEngineTrueColour(benchmark::State& st) {
    static Plaxon engine{8, 8, 8, 0};
    AgainstTwoSeconds(st, [] { engine.FilterHanjiPaper(*Layer().t, 0); });
}
void BM_RegionExpand(benchmark::State& st) {
    AgainstTwoSeconds(st, [] {
        Layer().engine.BuildBrightnessMask(*Layer().t, 0, 0);
        Layer().engine.FilterRegionExpand(*Layer().t, 0, 30);
    });
}

}  // namespace

BENCHMARK(BM_PlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Watercolor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Hanji)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FrostedGlass1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FrostedGlass15)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WatercolorOn<Indexed>)
    ->Name("BM_WatercolorIndexed")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_WatercolorOn<Text>)->Name("BM_WatercolorText")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FrostedGlass15On<Indexed>)
    ->Name("BM_FrostedGlass15Indexed")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_FrostedGlass15On<Text>)
    ->Name("BM_FrostedGlass15Text")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LensOn<Indexed>)->Name("BM_LensIndexed")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LensOn<Text>)->Name("BM_LensText")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RegionExpandOn<Indexed>)
    ->Name("BM_RegionExpandIndexed")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_RegionExpandOn<Text>)->Name("BM_RegionExpandText")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LineColoringOn<Indexed>)
    ->Name("BM_LineColoringIndexed")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LineColoringOn<Text>)->Name("BM_LineColoringText")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DalmatianOn<Indexed>)->Name("BM_DalmatianIndexed")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DalmatianOn<Text>)->Name("BM_DalmatianText")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Dalmatian)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Raindrops)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Lens)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LineColoring)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OilPaint)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OilPaintOn<Indexed>)->Name("BM_OilPaintIndexed")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OilPaintOn<Text>)->Name("BM_OilPaintText")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DropColoring)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HanjiPaletteEngine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HanjiPaletteEngineTrueColour)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HanjiOn<Indexed>)->Name("BM_HanjiIndexed")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HanjiOn<Text>)->Name("BM_HanjiText")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DropColoringOn<Indexed>)
    ->Name("BM_DropColoringIndexed")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_DropColoringOn<Text>)->Name("BM_DropColoringText")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RegionExpand)->Unit(benchmark::kMillisecond)->Iterations(1);
