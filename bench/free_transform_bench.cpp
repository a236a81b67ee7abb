// Free-transform figures on a 4000 x 3000 layer (12 megapixels; 400 x 300 with QUILL_BENCH_SMALL): one
// distort drag step (snapshot B back, the view's selection dropped, the quad's outline drawn into the
// mask), one button-up apply of distort (the layer warped from snapshot A without coverage, snapshot B
// taken), and the warp itself with and without area coverage (the commit's and the button-up's). Each
// reports "vs_copy": its mean time over one plain memory copy of the layer's pixel bytes. Last, the whole
// commit on 24 megapixels against its 2-second bound.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/copy_bound.h"
#include "document/dorndoc.h"

namespace {

bool Small() {
    return std::getenv("QUILL_BENCH_SMALL") != nullptr;
}
int W() {
    return Small() ? 400 : 4000;
}
int H() {
    return Small() ? 300 : 3000;
}

// One active document window whose view's ClearSelection runs the document's half.
class BenchHost : public DocumentHost {
  public:
    CDornDoc* doc = nullptr;
    bool IsActiveDocument(const CDornDoc&) override { return true; }
    void ClearViewSelection(const CDornDoc&) override {
        if (doc) doc->ClearSelectionState();
    }
};

void Report(benchmark::State& state, double totalSeconds, std::int64_t bytes) {
    const double copy = CopySeconds(bytes);
    const double mean = state.iterations() > 0 ? totalSeconds / static_cast<double>(state.iterations()) : 0;
    state.counters["copy_ms"] = copy * 1e3;
    state.counters["vs_copy"] = copy > 0 ? mean / copy : 0;
}

// A picture of gradients in the distort mode, so the warp has colours to mix.
std::unique_ptr<CDornDoc> MakeDocument(BenchHost& host, int w = W(), int h = H()) {
    auto doc = std::make_unique<CDornDoc>(&host);
    host.doc = doc.get();
    if (!doc->CreateBlankImage(w, h, 24, 0)) return nullptr;
    LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p =
                r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x ^ y);
        }
    doc->StoreCommittedSnapshotAll();
    doc->OnFreeTransformDistort();
    return doc;
}

void BM_DistortDragStep(benchmark::State& state) {
    BenchHost host;
    auto doc = MakeDocument(host);
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    doc->m_nTransformHandle = 2;
    int k = 0;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        doc->DragTransformCorner(W() - 1 - 40 - (k % 7), H() - 1 - 30 - (k % 5));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++k;
    }
    Report(state, total, doc->m_Layers.rec[doc->m_nCurLayer].nBitsSize);
}
BENCHMARK(BM_DistortDragStep)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DistortButtonUp(benchmark::State& state) {
    BenchHost host;
    auto doc = MakeDocument(host);
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    const std::int64_t bytes = doc->m_Layers.rec[doc->m_nCurLayer].nBitsSize;
    int k = 0;
    double total = 0;
    for (auto _ : state) {
        doc->m_pTransformQuad[2] = PointI{W() - 1 - W() / 10 - k, H() - 1 - H() / 12};
        const auto t0 = std::chrono::steady_clock::now();
        doc->ApplyFreeTransformDistort(0);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++k;
    }
    Report(state, total, bytes);
}
BENCHMARK(BM_DistortButtonUp)->Unit(benchmark::kMillisecond)->Iterations(2);

// The warp alone, as the commit (coverage) and the button-up (none) run it, into a fresh table.
void BM_DistortWarp(benchmark::State& state) {
    const bool coverage = state.range(0) != 0;
    BenchHost host;
    auto doc = MakeDocument(host);
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    const int cur = doc->m_nCurLayer;
    const std::int64_t bytes = doc->m_Layers.rec[cur].nBitsSize;
    const PointI quad[4] = {{0, 0}, {W() - 1, H() / 20}, {W() - 1 - W() / 10, H() - 1}, {W() / 15, H() - 1}};
    Plaxon engine;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok =
            engine.WarpLayerToQuad(0, 0, W(), H(), quad, doc->m_SnapA, doc->m_Layers, cur, coverage);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(ok);
    }
    Report(state, total, bytes);
}
BENCHMARK(BM_DistortWarp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole commit on a 6000 x 4000 picture (600 x 400 small) of a distort (0), a perspective (1) and a
// size change to 90 % (2): the layers saved for the history, the smoothed warp or the resampling from
// snapshot A, the step recorded. "to_2s" is its time over 2 seconds.
void BM_Commit24MP(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int w = Small() ? 600 : 6000, h = Small() ? 400 : 4000;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchHost host;
        auto doc = MakeDocument(host, w, h);
        if (!doc) {
            state.SkipWithError("no document");
            return;
        }
        if (mode == 1) doc->OnFreeTransformPerspective();
        if (mode == 2) {
            doc->OnFreeTransformSize();
            doc->m_pTransformQuad[1].x = doc->m_pTransformQuad[2].x = w * 9 / 10;
            doc->m_pTransformQuad[2].y = doc->m_pTransformQuad[3].y = h * 9 / 10;
        } else {
            doc->m_pTransformQuad[1] = PointI{w - 1 - w / 9, h / 14};
            doc->m_pTransformQuad[2] = PointI{w - 1 - w / 10, h - 1 - h / 12};
        }
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        doc->CommitFreeTransform();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    if (state.iterations() > 0)
        state.counters["to_2s"] = total / static_cast<double>(state.iterations()) / 2.0;
}
BENCHMARK(BM_Commit24MP)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
