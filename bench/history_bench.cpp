// History figures: the latency of one push against the layer count (1, 10, 40) and the picture size
// (1, 12 and 48 megapixels), 30 pushes in a row (past the 20-record limit), an undo-redo ping-pong, and
// the peak resident memory. "x_write" is a push's time over that of a plain write of the bytes it
// writes (one layer's file) into the same folder, the two alternating (one plain write after each push),
// so that both meet the same backlog of files the system is still writing out; "x_write_start" uses the
// best of three plain writes made before the document exists instead. BM_PushComparingAll is the
// same push with every layer marked as written, so that it compares every layer with its committed copy
// (the cost of a push that cannot tell which layers were written); "x_marked" is its time over BM_Push's,
// each measured in the same run. 40 layers of 48 megapixels would need about 20 GB for the layers and their
// committed copies, more than the 24 GB machine leaves beside the rest, so that size runs with 10 layers at
// most and says so. Files go to a private folder under /tmp (or QUILL_HISTORY_BENCH_DIR), removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/dorndoc.h"
#include "document/temp_folder.h"

namespace {

class BenchHost : public DocumentHost {
  public:
    bool IsActiveDocument(const CDornDoc&) override { return true; }
};

double PeakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// QUILL_HISTORY_BENCH_DIR puts the files elsewhere (a memory file system such as /dev/shm shows the
// push's own cost apart from the disk's).
std::string BaseFolder() {
    const char* dir = std::getenv("QUILL_HISTORY_BENCH_DIR");
    return dir && *dir ? dir : "/tmp";
}

struct Folder {
    std::string path = BaseFolder() + "/quill_history_bench." + std::to_string(static_cast<long>(getpid()));
    Folder() { SetInstanceTempFolder(path); }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
Folder& BenchFolder() {
    static Folder folder;
    return folder;
}

void SizeFor(int megapixels, int& w, int& h) {
    switch (megapixels) {
        case 1:
            w = 1152, h = 868;
            break;
        case 12:
            w = 4000, h = 3000;
            break;
        default:
            w = 8000, h = 6000;
            break;
    }
}

std::unique_ptr<CDornDoc> MakeDocument(BenchHost& host, int layers, int megapixels) {
    BenchFolder();
    int w = 0, h = 0;
    SizeFor(megapixels, w, h);
    auto doc = std::make_unique<CDornDoc>(&host);
    if (!doc->CreateBlankImage(w, h, 24, 0)) return nullptr;
    for (int i = 1; i < layers; ++i)
        if (!doc->AddLayer(doc->LastLayer())) return nullptr;
    doc->PushUndo("Opening....", kUndoPixels, -1);
    return doc;
}

// The best of `tries` plain writes of `block` into a new file of the history's folder.
double PlainWriteSeconds(const std::vector<std::uint8_t>& block, int tries) {
    const std::string path = BenchFolder().path + "/plain_write";
    double best = 1e9;
    for (int i = 0; i < tries; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return 0;
        std::size_t done = 0;
        while (done < block.size()) {
            const ssize_t n = ::write(fd, block.data() + done, block.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        std::remove(path.c_str());
    }
    return best;
}

// One painted pixel and a push, as after a brush stroke.
void PaintAndPush(CDornDoc& doc, int k) {
    LayerRecord& r = doc.m_Layers.rec[doc.m_nCurLayer];
    MarkLayerWritten(r);
    r.pBits[static_cast<std::size_t>(k * 7919) % static_cast<std::size_t>(r.nBitsSize)] ^= 0x5A;
    doc.PushUndo("붓", kUndoPixels, -1);
}

struct PushTimes {
    double pushes = 0;
    double plains = 0;  // one plain write of `block` after each push
};

// `markAll`: every layer is marked as written before each push, so the push compares them all.
PushTimes TimePushes(benchmark::State* state, CDornDoc& doc, bool markAll, int& k, int count,
                     const std::vector<std::uint8_t>& block) {
    PushTimes times;
    auto one = [&] {
        if (markAll) MarkAllLayersWritten(doc.m_Layers);
        const auto t0 = std::chrono::steady_clock::now();
        PaintAndPush(doc, ++k);
        times.pushes += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        times.plains += PlainWriteSeconds(block, 1);
    };
    if (state) {
        for (auto _ : *state) one();
    } else {
        for (int i = 0; i < count; ++i) one();
    }
    return times;
}

void PushBench(benchmark::State& state, bool markAll) {
    const int layers = static_cast<int>(state.range(0));
    const int mp = static_cast<int>(state.range(1));
    BenchHost host;
    auto doc = MakeDocument(host, layers, mp);
    if (!doc) {
        state.SkipWithError("could not make the document");
        return;
    }
    const LayerRecord& cur = doc->m_Layers.rec[doc->m_nCurLayer];
    const std::int64_t fileBytes = static_cast<std::int64_t>(cur.nBitsSize) + 3LL * cur.nPlaneSize + 4;
    const std::vector<std::uint8_t> block(static_cast<std::size_t>(fileBytes), 0x5A);
    const double plain = PlainWriteSeconds(block, 3);
    // The first change also writes the opened state's list: the pushes timed are the ones after it.
    PaintAndPush(*doc, 0);
    int k = 0;
    const PushTimes times = TimePushes(&state, *doc, markAll, k, 0, block);
    const double each = times.pushes / static_cast<double>(state.iterations());
    if (times.plains > 0) state.counters["x_write"] = times.pushes / times.plains;
    // The benchmark's own time includes the plain writes: these are the push and the write alone.
    state.counters["push_ms"] = 1000 * each;
    state.counters["plain_ms"] = 1000 * times.plains / static_cast<double>(state.iterations());
    if (plain > 0) state.counters["x_write_start"] = each / plain;
    if (markAll) {
        // Pushes of marked layers only on the same document, as many, for the ratio between the two.
        const PushTimes marked =
            TimePushes(nullptr, *doc, false, k, static_cast<int>(state.iterations()), block);
        if (marked.pushes > 0) state.counters["x_marked"] = times.pushes / marked.pushes;
    }
    state.counters["layers"] = layers;
    state.counters["MP"] = mp;
    state.counters["peak_MiB"] = PeakMiB();
}

void BM_Push(benchmark::State& state) {
    PushBench(state, false);
}

void BM_PushComparingAll(benchmark::State& state) {
    PushBench(state, true);
}

BENCHMARK(BM_Push)
    ->Args({1, 1})
    ->Args({10, 1})
    ->Args({40, 1})
    ->Args({1, 12})
    ->Args({10, 12})
    ->Args({40, 12})
    ->Args({1, 48})
    ->Args({10, 48})  // 40 x 48 MP does not fit in memory (see the top of the file)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_PushComparingAll)
    ->Args({1, 12})
    ->Args({10, 12})
    ->Args({40, 12})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_ThirtyPushes(benchmark::State& state) {
    BenchHost host;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = MakeDocument(host, 10, 12);
        state.ResumeTiming();
        for (int k = 0; k < 30; ++k) PaintAndPush(*doc, k);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_ThirtyPushes)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_UndoRedoPingPong(benchmark::State& state) {
    BenchHost host;
    auto doc = MakeDocument(host, 10, 12);
    if (!doc) {
        state.SkipWithError("could not make the document");
        return;
    }
    for (int k = 0; k < 3; ++k) PaintAndPush(*doc, k);
    for (auto _ : state) {
        doc->OnEditUndo();
        doc->OnEditRedo();
    }
    state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_UndoRedoPingPong)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
