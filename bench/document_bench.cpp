// Document figures: one live-preview step on a 12-megapixel layer (restore from snapshot A, an engine
// operation on the work image, store back) and the commit of snapshot A that every history push makes,
// with 1, 10 and 40 layers of 12 megapixels. Each reports the bytes it copies per second and the peak
// resident memory of the process; "floor" is the time of plain copies of the same bytes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "document/dorndoc.h"

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;

// A host whose one document window is active with a view.
class BenchHost : public DocumentHost {
  public:
    bool IsActiveDocument(const CDornDoc&) override { return true; }
};

double PeakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

std::unique_ptr<CDornDoc> MakeDocument(BenchHost& host, int layers) {
    auto doc = std::make_unique<CDornDoc>(&host);
    if (!doc->CreateBlankImage(kW, kH, 24, 0)) return nullptr;
    for (int i = 1; i < layers; ++i)
        if (!doc->AddLayer(doc->LastLayer())) return nullptr;
    doc->StoreCommittedSnapshotAll();
    return doc;
}

// Bytes of one layer's pixels, alpha and shadow.
std::int64_t LayerBytes(const LayerRecord& r) {
    return r.nBitsSize + 2 * static_cast<std::int64_t>(r.nPlaneSize);
}

// Seconds for copying `bytes` once with memcpy (between two warm buffers), the lower bound of a copy.
double CopyFloorSeconds(std::int64_t bytes) {
    std::vector<std::uint8_t> a(static_cast<std::size_t>(bytes), 1), b(static_cast<std::size_t>(bytes), 2);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

bool InvertWork(Plaxon&, LayerTable& t, int) {
    for (std::int32_t i = 0; i < t.nWorkSize; ++i)
        t.pWorkBits[i] = static_cast<std::uint8_t>(~t.pWorkBits[i]);
    return true;
}

void BM_PreviewStep12MP(benchmark::State& state) {
    BenchHost host;
    auto doc = MakeDocument(host, 1);
    if (!doc) {
        state.SkipWithError("could not make the document");
        return;
    }
    const int layer = doc->m_nCurLayer;
    const LayerRecord& r = doc->m_Layers.rec[layer];
    for (auto _ : state) {
        doc->RestoreCommittedSnapshot(false, layer);
        doc->RunLayerCommand(1443, InvertWork, "");
        benchmark::ClobberMemory();
    }
    // Restore copies pixels, alpha and shadow and loads pixels and alpha; the store copies both back.
    const std::int64_t copied = LayerBytes(r) + 2 * (r.nBitsSize + static_cast<std::int64_t>(r.nPlaneSize));
    state.SetBytesProcessed(state.iterations() * copied);
    state.counters["floor_ms"] = CopyFloorSeconds(copied) * 1e3;
    state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_PreviewStep12MP)->Unit(benchmark::kMillisecond);

void BM_CommitSnapshotA(benchmark::State& state) {
    const int layers = static_cast<int>(state.range(0));
    BenchHost host;
    auto doc = MakeDocument(host, layers);
    if (!doc) {
        state.SkipWithError("could not make the document");
        return;
    }
    for (auto _ : state) {
        doc->StoreCommittedSnapshotAll();
        benchmark::ClobberMemory();
    }
    const std::int64_t copied = LayerBytes(doc->m_Layers.rec[0]) * layers;
    state.SetBytesProcessed(state.iterations() * copied);
    state.counters["layers"] = layers;
    state.counters["floor_ms"] = CopyFloorSeconds(LayerBytes(doc->m_Layers.rec[0])) * 1e3 * layers;
    state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_CommitSnapshotA)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
