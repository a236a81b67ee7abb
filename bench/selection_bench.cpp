// Selection figures on a 4000 x 3000 layer: re-basing the mask after the layer moved by one pixel, and a
// colour-range pick (the whole pick: snapshot B restored, the mask cleared, every pixel compared, the
// work image stored back and snapshot B taken again). Each reports "vs_copy": its time over the time of
// one plain copy of the bytes it touches (the mask for the re-base; pixels, alpha, shadow and mask for
// the pick). Selecting by colour and feathering a selection in the engine alone are timed on the shared
// 6000 x 4000 true-colour layer, an 8-bit indexed canvas and a text layer of the same size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_layer.h"
#include "bench/copy_bound.h"
#include "document/dorndoc.h"

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;
constexpr int kToolColorRangePick = 3344;

// A host whose one document window is active and has a colour-range strip.
class BenchHost : public DocumentHost {
  public:
    bool IsActiveDocument(const CDornDoc&) override { return true; }
    bool HasColorRangeStrip() override { return true; }
    int ColorRangeTolerance() override { return 30; }
};

// The operation's mean time against one copy of `bytes`.
void Report(benchmark::State& state, double totalSeconds, std::int64_t bytes) {
    const double copy = CopySeconds(bytes);
    const double mean = state.iterations() > 0 ? totalSeconds / static_cast<double>(state.iterations()) : 0;
    state.counters["copy_ms"] = copy * 1e3;
    state.counters["vs_copy"] = copy > 0 ? mean / copy : 0;
    state.counters["MB_touched"] = static_cast<double>(bytes) / 1e6;
}

std::unique_ptr<CDornDoc> MakeDocument(BenchHost& host) {
    auto doc = std::make_unique<CDornDoc>(&host);
    if (!doc->CreateBlankImage(kW, kH, 24, 0)) return nullptr;
    LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
    // A picture of stripes, so a pick marks some cells and leaves others.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::uint8_t* p =
                r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>((x / 16) % 2 ? 40 : 200);
        }
    doc->StoreCommittedSnapshotAll();
    return doc;
}

void BM_RebaseMaskAfterAMove(benchmark::State& state) {
    BenchHost host;
    auto doc = MakeDocument(host);
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
    doc->m_bSelection = 1;
    int step = 1;
    double total = 0;
    for (auto _ : state) {
        r.x += step;
        step = -step;
        const auto t0 = std::chrono::steady_clock::now();
        doc->RebaseSelectionMask();
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total, static_cast<std::int64_t>(kW) * kH);
}
BENCHMARK(BM_RebaseMaskAfterAMove)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ColourRangePick(benchmark::State& state) {
    BenchHost host;
    auto doc = MakeDocument(host);
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    doc->Frame().m_nCurTool = kToolColorRangePick;
    doc->StorePreviewSnapshot(doc->m_nCurLayer);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        doc->ShowPixelCount(10, 10);
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
    Report(state, total, r.nBitsSize + 3 * static_cast<std::int64_t>(r.nPlaneSize));
}
BENCHMARK(BM_ColourRangePick)->Unit(benchmark::kMillisecond)->MinTime(1.0);

template <class L>
void SelectByColourOn(benchmark::State& state, L& layer) {
    for (auto _ : state) {
        std::memset(layer.t->pSelMask, 0, static_cast<std::size_t>(layer.w) * layer.h);
        benchmark::DoNotOptimize(layer.engine.SelectByColor(MakeQuad(90, 140, 200), 120, *layer.t, 0));
    }
}
void BM_SelectByColourTrueColour(benchmark::State& state) {
    SelectByColourOn(state, bench::Layer());
}
void BM_SelectByColourIndexed(benchmark::State& state) {
    SelectByColourOn(state, bench::Indexed());
}
void BM_SelectByColourText(benchmark::State& state) {
    SelectByColourOn(state, bench::Text());
}
// Feathering a selection of large blobs by 8 pixels (the work alpha and the shadow of every selected pixel).
template <class L>
void FeatherOn(benchmark::State& state, L& layer) {
    const std::size_t n = static_cast<std::size_t>(layer.w) * layer.h;
    for (std::size_t i = 0; i < n; ++i)
        layer.t->pSelMask[i] = ((i % layer.w) / 97 + (i / layer.w) / 89) % 3 != 0 ? 1 : 0;
    for (auto _ : state) layer.engine.FeatherSelection(*layer.t, 0, 8);
    std::memset(layer.t->pSelMask, 1, n);
}
void BM_FeatherTrueColour(benchmark::State& state) {
    FeatherOn(state, bench::Layer());
}
void BM_FeatherIndexed(benchmark::State& state) {
    FeatherOn(state, bench::Indexed());
}
void BM_FeatherText(benchmark::State& state) {
    FeatherOn(state, bench::Text());
}
BENCHMARK(BM_FeatherTrueColour)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FeatherIndexed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FeatherText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectByColourTrueColour)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectByColourIndexed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectByColourText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
