// Native layered file figures: saving and opening a 4000 x 3000 document of 1, 10 and 40 layers. A save
// composes the canvas and writes every layer (about 5 bytes per pixel per layer plus the composite); an
// open reads everything, keeps a snapshot of each layer and writes the opened state into the history.
// Each reports the file's bytes per second and the peak resident memory; an open also reports "x_cp",
// its time over that of `cp` copying the same file in the same run (best of three). QUILL_BENCH_SMALL
// scales the canvas down to 400 x 300.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "document/dorndoc.h"
#include "document/temp_folder.h"
#include "platform/core/codepage.h"

namespace {

bool Small() {
    return std::getenv("QUILL_BENCH_SMALL") != nullptr;
}
int Width() {
    return Small() ? 400 : 4000;
}
int Height() {
    return Small() ? 300 : 3000;
}

double PeakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

class BenchHost : public DocumentHost {
  public:
    bool IsActiveDocument(const CDornDoc&) override { return true; }
};

// A scratch folder for the files and the history, removed at the end.
struct Scratch {
    std::string path;
    Scratch() {
        char pattern[] = "/var/tmp/quill_qlm_bench.XXXXXX";
        if (mkdtemp(pattern)) path = pattern;
        SetInstanceTempFolder(path + "/history");
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::unique_ptr<CDornDoc> MakeDocument(BenchHost& host, int layers) {
    auto doc = std::make_unique<CDornDoc>(&host);
    if (!doc->CreateBlankImage(Width(), Height(), 24, 0)) return nullptr;
    for (int i = 1; i < layers; ++i)
        if (!doc->AddLayer(doc->LastLayer())) return nullptr;
    // Pixels that differ between layers, and half-transparent upper layers, so composing has work to do.
    int k = 0;
    for (int slot = doc->m_nHeadLayer; slot != -1; slot = doc->m_Layers.rec[slot].nNext, ++k) {
        LayerRecord& r = doc->m_Layers.rec[slot];
        for (std::int32_t i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(i * (k + 1));
        if (k > 0)
            for (std::int32_t i = 0; i < r.nPlaneSize; ++i) r.pTrans[i] = static_cast<std::uint8_t>(i >> 4);
    }
    return doc;
}

void BM_SaveQlm(benchmark::State& state) {
    Scratch scratch;
    BenchHost host;
    auto doc = MakeDocument(host, static_cast<int>(state.range(0)));
    if (!doc) return state.SkipWithError("the document cannot be made");
    const std::u16string path = Utf8ToUtf16(scratch.path + "/bench.qlm");
    for (auto _ : state)
        if (!doc->OnSaveDocument(path)) return state.SkipWithError("save failed");
    const auto bytes = std::filesystem::file_size(scratch.path + "/bench.qlm");
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["file_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["peak_MiB"] = PeakMiB();
}

// The best of three runs of cp copying `file` beside itself.
double CpSeconds(const std::string& file) {
    const std::string command = "cp '" + file + "' '" + file + ".copy'";
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return 0;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        std::remove((file + ".copy").c_str());
    }
    return best;
}

void BM_OpenQlm(benchmark::State& state) {
    Scratch scratch;
    BenchHost host;
    const std::string file = scratch.path + "/bench.qlm";
    {
        auto doc = MakeDocument(host, static_cast<int>(state.range(0)));
        if (!doc || !doc->OnSaveDocument(Utf8ToUtf16(file)))
            return state.SkipWithError("the file cannot be made");
    }
    const double cp = CpSeconds(file);
    double opens = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        {
            CDornDoc doc(&host);
            if (!doc.OnOpenDocument(Utf8ToUtf16(file))) return state.SkipWithError("open failed");
            benchmark::DoNotOptimize(doc.m_Layers.rec[0].pBits);
        }
        opens += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    if (cp > 0) state.counters["x_cp"] = opens / static_cast<double>(state.iterations()) / cp;
    const auto bytes = std::filesystem::file_size(file);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["file_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["peak_MiB"] = PeakMiB();
}

}  // namespace

BENCHMARK(BM_SaveQlm)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_OpenQlm)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(2);
