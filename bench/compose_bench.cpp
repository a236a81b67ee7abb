// Display composition: 1, 10 and 40 visible 4000 x 3000 layers composed into a 1920 x 1080 target at
// zoom 1, 1/4 and 4 (the view's paint), beside one plain copy of a target-sized picture, so the ratio to
// the memory bound shows. Layers alternate normal mode at partial opacity and the replacing modes.
// Then the view's frame budget: 40 layers at every zoom from 1/16 to 16, a scroll step (the view moves
// what it shows and composes the uncovered strip) and a brush stroke's frame (the layers below and above
// the current one kept), each printed in milliseconds beside the 16.7 ms of a 60 Hz frame; each first
// paint beside the time of only reading the bytes it samples (its memory floor), read in turn with the
// paints, and the time of only reading the layer bytes a zoom-1 frame samples.
// Then the same zooms with the layers unchanged since the last paint (a zoom step or a repaint: the
// canvas rows idle time composed and kept at canvas scale are shown), the same zooms after a change of
// the current layer alone (the planes below and above it kept at canvas scale), and the idle time that
// takes, in steps of 64 canvas rows. Last, two other kinds of 40-layer document, patches on clear layers
// (first paint, and after a change of the current layer alone) and a stack of opaque pictures (first
// paint), each beside the same paint walking every layer row, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "engine/compose_view.h"
#include "engine/plaxon.h"
#include "platform/core/composite_surface.h"

namespace {

constexpr int kCanvasW = 4000;
constexpr int kCanvasH = 3000;
constexpr int kTargetW = 1920;
constexpr int kTargetH = 1080;

// A table of up to 40 canvas-sized layers with their own pixel and transparency buffers (1.9 GB for 40).
class BenchLayers {
  public:
    explicit BenchLayers(int count) : m_table(std::make_unique<LayerTable>()) {
        LayerTable& t = *m_table;
        t.nWidth = kCanvasW;
        t.nHeight = kCanvasH;
        t.nBpp = 24;
        for (int i = 0; i < count; ++i) {
            LayerRecord& r = t.rec[i];
            r.bUsed = 1;
            r.bVisible = 1;
            r.nPrev = static_cast<std::int16_t>(i - 1);
            r.nNext = static_cast<std::int16_t>(i + 1 < count ? i + 1 : -1);
            Plaxon::SetRecordGeometry(r, 24, kCanvasW, kCanvasH);
            r.pBits = AllocLayerBuffer(static_cast<std::size_t>(r.nBitsSize));
            r.pTrans = AllocLayerBuffer(static_cast<std::size_t>(r.nPlaneSize));
            if (!r.pBits || !r.pTrans) continue;
            for (std::int64_t k = 0; k < r.nBitsSize; ++k)
                r.pBits[k] = static_cast<std::uint8_t>(k * 7 + i * 31);
            for (std::int64_t k = 0; k < r.nPlaneSize; ++k)
                r.pTrans[k] = static_cast<std::uint8_t>(k % 5 ? 255 : k + i);
            r.nBlend = static_cast<std::uint8_t>(i % 3 == 2 ? 2 + i % 8 : 0);
            r.nTransparency = static_cast<std::uint8_t>(i % 3 == 1 ? 60 : 0);
        }
    }
    ~BenchLayers() {
        for (LayerRecord& r : m_table->rec) {
            FreeLayerBuffer(r.pBits);
            FreeLayerBuffer(r.pTrans);
        }
    }
    LayerTable& table() { return *m_table; }

  private:
    std::unique_ptr<LayerTable> m_table;
};

BenchLayers& Layers(int count) {
    static std::unique_ptr<BenchLayers> held;
    static int heldCount = 0;
    if (heldCount != count) {
        held.reset();
        held = std::make_unique<BenchLayers>(count);
        heldCount = count;
    }
    return *held;
}

// Milliseconds since `t0`.
double MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The middle of the zoomed canvas in a target of the view's size.
void CentreTarget(CompositeSurface& target, float zoom) {
    const int scaledW = static_cast<int>(kCanvasW * zoom);
    const int scaledH = static_cast<int>(kCanvasH * zoom);
    target.SetOrigin(scaledW > kTargetW ? (scaledW - kTargetW) / 2 : 0,
                     scaledH > kTargetH ? (scaledH - kTargetH) / 2 : 0);
}

// One paint of the whole view at `zoom`, `current` the current layer.
void DrawFrame(Plaxon& engine, LayerTable& table, CompositeSurface& target, float zoom, int current = 20) {
    engine.DrawLayers(table, 0, current, 0, 0, 0, &target, 0, 0, 0, -1, 0, RectI{0, 0, kTargetW, kTargetH},
                      zoom, zoom, 0, 1, 0, 0, 1, nullptr);
}

// Zoom x 16 from 1/16 to 16, doubling.
void EveryZoom(benchmark::internal::Benchmark* b) {
    for (int arg = 1; arg <= 256; arg *= 2) b->Arg(arg);
}

void BM_DrawLayers(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const float zoom = static_cast<float>(state.range(1)) / 4.0f;
    LayerTable& table = Layers(count).table();
    Plaxon engine;
    CompositeSurface target(kTargetW, kTargetH);
    CentreTarget(target, zoom);  // as a scrolled view shows it
    for (auto _ : state) {
        DrawFrame(engine, table, target, zoom, 0);
        benchmark::DoNotOptimize(target.Row(0));
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(count) + " layers, zoom " + std::to_string(zoom));
}
BENCHMARK(BM_DrawLayers)
    ->ArgsProduct({{1, 10, 40}, {4, 1, 16}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The selection outline over one layer at zoom 16, the view scrolled to the canvas's right end (the dash
// counter is carried in from the left edge). Arg 1: rebuild every paint (after a scroll or an edit); 0:
// the blink repaint, which reuses the composite cache and the outline overlay.
void BM_OutlineAtZoom16(benchmark::State& state) {
    const bool rebuild = state.range(0) != 0;
    LayerTable& table = Layers(1).table();
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(kCanvasW) * kCanvasH, 0);
    for (int y = 1000; y < 2000; ++y)
        for (int x = 500; x < 3990; ++x) mask[static_cast<std::size_t>(y) * kCanvasW + x] = 1;
    table.pSelMask = mask.data();
    table.nSelW = kCanvasW;
    table.nSelH = kCanvasH;
    Plaxon engine;
    CompositeSurface target(kTargetW, kTargetH);
    target.SetOrigin(kCanvasW * 16 - kTargetW, 1500 * 16 - kTargetH / 2);
    const RectI view{0, 0, kTargetW, kTargetH};
    int blink = 0;
    engine.DrawLayers(table, 0, 0, 1, blink, 0, &target, 0, RGB(255, 0, 0), 0, -1, 1, view, 16.0f, 16.0f, 0,
                      1, 0, 0, 1, nullptr);
    for (auto _ : state) {
        blink ^= 1;
        engine.DrawLayers(table, 0, 0, 1, blink, 0, &target, 0, RGB(255, 0, 0), 0, -1, 1, view, 16.0f, 16.0f,
                          0, 1, 0, 0, rebuild ? 1 : 0, nullptr);
        benchmark::DoNotOptimize(target.Row(0));
    }
    table.pSelMask = nullptr;
    state.SetLabel(rebuild ? "rebuilt each paint" : "blink repaint");
}
BENCHMARK(BM_OutlineAtZoom16)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr double kFrameMs = 1000.0 / 60.0;

void ReportFrame(benchmark::State& state, double totalMs) {
    const double ms = totalMs / static_cast<double>(state.iterations());
    state.counters["ms_per_frame"] = ms;
    state.counters["frame_16_7ms"] = kFrameMs;
    state.counters["ratio_to_frame"] = ms / kFrameMs;
}

// Only reading, over every core, one colour byte and one transparency byte of each sample a first paint
// of the centred view at `zoom` takes from each of the 40 layers: the memory floor of that paint. The
// canvas rows and columns are the view's own (see CentreTarget); returns a sum so nothing is left out.
std::uint64_t ReadViewSamples(const LayerTable& table, float zoom) {
    const int scaledW = static_cast<int>(kCanvasW * zoom);
    const int scaledH = static_cast<int>(kCanvasH * zoom);
    const int originX = scaledW > kTargetW ? (scaledW - kTargetW) / 2 : 0;
    const int originY = scaledH > kTargetH ? (scaledH - kTargetH) / 2 : 0;
    auto canvasOf = [zoom](int screen, int limit) {
        return std::min(limit - 1, static_cast<int>(std::floor(static_cast<float>(screen) / zoom)));
    };
    std::vector<int> rows;
    std::vector<int> columns;
    for (int y = 0; y < std::min(kTargetH, scaledH); ++y) {
        const int r = canvasOf(y + originY, kCanvasH);
        if (rows.empty() || rows.back() != r) rows.push_back(r);
    }
    for (int x = 0; x < std::min(kTargetW, scaledW); ++x) {
        const int c = canvasOf(x + originX, kCanvasW);
        if (columns.empty() || columns.back() != c) columns.push_back(c);
    }
    const int rowCount = static_cast<int>(rows.size());
    const int columnCount = static_cast<int>(columns.size());
    std::uint64_t sum = 0;
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 2) reduction(+ : sum)
#endif
    for (int k = 0; k < rowCount; ++k) {
        std::uint32_t v = 0;
        for (int l = 0; l < 40; ++l) {
            const LayerRecord& r = table.rec[l];
            const std::uint8_t* c = r.pBits + static_cast<std::size_t>(rows[k]) * r.nRowSize;
            const std::uint8_t* t = r.pTrans + static_cast<std::size_t>(rows[k]) * r.nWidth;
            for (int i = 0; i < columnCount; ++i) v += c[3 * columns[i]] + t[columns[i]];
        }
        sum += v;
    }
    return sum;
}

// Times whole first paints of the table (nothing kept between them) into a centred 1920 x 1080 target.
// With `floor`, each paint alternates with a read of the bytes it samples, and the ratio to that read
// shows how far the paint is from the memory bound in the same run.
void TimeFirstPaints(benchmark::State& state, LayerTable& table, float zoom, bool floor = false) {
    Plaxon engine;
    CompositeSurface target(kTargetW, kTargetH);
    CentreTarget(target, zoom);
    double total = 0;
    double floorTotal = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        DrawFrame(engine, table, target, zoom);
        total += MsSince(t0);
        benchmark::DoNotOptimize(target.Row(0));
        if (floor) {
            const auto f0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(ReadViewSamples(table, zoom));
            floorTotal += MsSince(f0);
        }
    }
    ReportFrame(state, total);
    if (floor) {
        state.counters["floor_ms"] = floorTotal / static_cast<double>(state.iterations());
        state.counters["ratio_to_floor"] = total / floorTotal;
    }
}

// Arg: zoom x 16 (1 = 1/16 .. 256 = 16). Every frame recomposes all 40 layers.
void BM_View40Layers(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0)) / 16.0f;
    LayerTable& table = Layers(40).table();
    TimeFirstPaints(state, table, zoom, true);
    state.SetLabel("zoom " + std::to_string(zoom));
}
BENCHMARK(BM_View40Layers)->Apply(EveryZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of the vertical scroll bar at zoom 1 (its step is a hundredth of the picture, 30 pixels): the
// pixels on the screen move up and the strip they uncover is composed, as the view does.
void BM_View40LayersScrollStep(benchmark::State& state) {
    LayerTable& table = Layers(40).table();
    Plaxon engine;
    CompositeSurface target(kTargetW, kTargetH);
    const int step = kCanvasH / 100;
    int y = 0;
    int dir = step;
    target.SetOrigin(1000, y);
    DrawFrame(engine, table, target, 1.0f);
    double total = 0;
    for (auto _ : state) {
        if (y + dir < 0 || y + dir + kTargetH > kCanvasH) dir = -dir;
        const auto t0 = std::chrono::steady_clock::now();
        y += dir;
        // The window system's copy of what stays on the screen.
        const std::size_t rowBytes = static_cast<std::size_t>(kTargetW) * 4;
        if (dir > 0) {
            for (int r = 0; r + dir < kTargetH; ++r)
                std::memcpy(target.Row(r), target.Row(r + dir), rowBytes);
        } else {
            for (int r = kTargetH - 1; r + dir >= 0; --r)
                std::memcpy(target.Row(r), target.Row(r + dir), rowBytes);
        }
        target.SetOrigin(1000, y);
        const RectI strip = dir > 0 ? RectI{1000, y + kTargetH - dir, 1000 + kTargetW, y + kTargetH}
                                    : RectI{1000, y, 1000 + kTargetW, y - dir};
        target.SetClipBox(strip);
        DrawFrame(engine, table, target, 1.0f);
        total += MsSince(t0);
        benchmark::DoNotOptimize(target.Row(0));
    }
    ReportFrame(state, total);
    state.SetLabel("30-pixel step, zoom 1");
}
BENCHMARK(BM_View40LayersScrollStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// A brush stroke on layer 20 of 40 at zoom 1: each frame a 60 x 60 dab changes the current layer and the
// view composes it between the kept layers below and above. Restores the layer's pixels afterwards.
void BM_View40LayersStrokeFrame(benchmark::State& state) {
    LayerTable& table = Layers(40).table();
    LayerRecord& cur = table.rec[20];
    std::vector<std::uint8_t> saved(cur.pBits, cur.pBits + cur.nBitsSize);
    Plaxon engine;
    CompositeSurface target(kTargetW, kTargetH);
    CentreTarget(target, 1.0f);
    DrawFrame(engine, table, target, 1.0f);
    double total = 0;
    int x = 1100;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int row = 1400; row < 1460; ++row)
            std::memset(cur.pBits + static_cast<std::size_t>(row) * cur.nRowSize + 3 * x, x & 0xFF, 180);
        x = x + 7 < 2900 ? x + 7 : 1100;
        engine.NoteOnlyLayerChanged(20);
        DrawFrame(engine, table, target, 1.0f);
        total += MsSince(t0);
        benchmark::DoNotOptimize(target.Row(0));
    }
    std::memcpy(cur.pBits, saved.data(), saved.size());
    ReportFrame(state, total);
    state.SetLabel("dab on layer 20 of 40, zoom 1");
}
BENCHMARK(BM_View40LayersStrokeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only reading the bytes a zoom-1 frame of 40 layers samples (1920 x 1080 colour and transparency bytes
// of each layer), over all cores: no composition can be faster than this on the machine.
void BM_View40LayersMemoryFloor(benchmark::State& state) {
    LayerTable& table = Layers(40).table();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // One band of adjacent rows per hardware thread.
        const int threads = std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::uint64_t> sums(static_cast<std::size_t>(threads), 0);
        std::vector<std::thread> pool;
        for (int k = 0; k < threads; ++k) {
            pool.emplace_back([&table, &sums, k, threads] {
                std::uint64_t s = 0;
                const int band = (kTargetH + threads - 1) / threads;
                const int end = std::min(kTargetH, (k + 1) * band);
                for (int row = 960 + k * band; row < 960 + end; ++row) {
                    for (int l = 0; l < 40; ++l) {
                        const LayerRecord& r = table.rec[l];
                        const std::uint8_t* c =
                            r.pBits + static_cast<std::size_t>(row) * r.nRowSize + 3 * 1040;
                        const std::uint8_t* t = r.pTrans + static_cast<std::size_t>(row) * r.nWidth + 1040;
                        std::uint64_t v = 0;
                        for (int i = 0; i < kTargetW * 3; i += 8) {
                            std::uint64_t w;
                            std::memcpy(&w, c + i, 8);
                            v += w;
                        }
                        for (int i = 0; i < kTargetW; i += 8) {
                            std::uint64_t w;
                            std::memcpy(&w, t + i, 8);
                            v += w;
                        }
                        s += v;
                    }
                }
                sums[static_cast<std::size_t>(k)] = s;
            });
        }
        for (std::thread& th : pool) th.join();
        const std::uint64_t sum = std::accumulate(sums.begin(), sums.end(), std::uint64_t{0});
        benchmark::DoNotOptimize(sum);
        total += MsSince(t0);
    }
    ReportFrame(state, total);
    state.SetLabel("read 40 x 1920 x 1080 x 4 bytes");
}
BENCHMARK(BM_View40LayersMemoryFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: zoom x 16. The layers do not change between frames, and each frame follows one at the next zoom
// (a zoom step), so no frame repeats the one before. Idle time completed the kept canvas first.
void BM_View40LayersUnchanged(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0)) / 16.0f;
    const float other = zoom < 16.0f ? zoom * 2.0f : zoom / 2.0f;
    LayerTable& table = Layers(40).table();
    Plaxon engine;
    CompositeSurface target(kTargetW, kTargetH);
    CentreTarget(target, zoom);
    DrawFrame(engine, table, target, zoom);
    while (engine.ComposeMissingCanvasRows(table, 64)) {
    }
    double total = 0;
    for (auto _ : state) {
        for (const float z : {other, zoom}) {
            CentreTarget(target, z);
            const auto t0 = std::chrono::steady_clock::now();
            engine.NoteLayersUnchanged();
            DrawFrame(engine, table, target, z);
            if (z == zoom) total += MsSince(t0);
        }
        benchmark::DoNotOptimize(target.Row(0));
    }
    ReportFrame(state, total);
    state.SetLabel("zoom " + std::to_string(zoom) + ", layers unchanged");
}
BENCHMARK(BM_View40LayersUnchanged)->Apply(EveryZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: zoom x 16. Only the current layer (20 of 40) changes between frames, its opacity here (a filter
// or a colour change of that layer is the same to the view): idle time kept the layers below and above it
// at canvas scale first, so a frame composes those planes and the one layer.
void BM_View40LayersCurrentLayerChanged(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0)) / 16.0f;
    LayerTable& table = Layers(40).table();
    LayerRecord& cur = table.rec[20];
    const std::uint8_t saved = cur.nTransparency;
    Plaxon engine;
    CompositeSurface target(kTargetW, kTargetH);
    const RectI view{0, 0, kTargetW, kTargetH};
    CentreTarget(target, zoom);
    engine.DrawLayers(table, 0, 20, 0, 0, 0, &target, 0, 0, 0, -1, 0, view, zoom, zoom, 0, 1, 0, 0, 1,
                      nullptr);
    while (engine.ComposeMissingCanvasRows(table, 64)) {
    }
    double total = 0;
    int step = 0;
    for (auto _ : state) {
        cur.nTransparency = static_cast<std::uint8_t>((++step * 37) % 200);
        const auto t0 = std::chrono::steady_clock::now();
        engine.NoteLayerChanged(20);
        engine.DrawLayers(table, 0, 20, 0, 0, 0, &target, 0, 0, 0, -1, 0, view, zoom, zoom, 0, 1, 0, 0, 1,
                          nullptr);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(target.Row(0));
    }
    cur.nTransparency = saved;
    ReportFrame(state, total);
    state.SetLabel("zoom " + std::to_string(zoom) + ", only layer 20 changed");
}
BENCHMARK(BM_View40LayersCurrentLayerChanged)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The 40 layers made into another kind of document for the length of a benchmark, given back after.
class SceneChange {
  public:
    explicit SceneChange(LayerTable& table) : m_table(table) {
        for (int i = 0; i < 40; ++i) {
            const LayerRecord& r = table.rec[i];
            m_trans.emplace_back(r.pTrans, r.pTrans + r.nPlaneSize);
            m_blend.push_back(r.nBlend);
            m_opacity.push_back(r.nTransparency);
        }
    }
    ~SceneChange() {
        for (int i = 0; i < 40; ++i) {
            LayerRecord& r = m_table.rec[i];
            std::memcpy(r.pTrans, m_trans[static_cast<std::size_t>(i)].data(),
                        static_cast<std::size_t>(r.nPlaneSize));
            r.nBlend = m_blend[static_cast<std::size_t>(i)];
            r.nTransparency = m_opacity[static_cast<std::size_t>(i)];
        }
    }
    SceneChange(const SceneChange&) = delete;
    SceneChange& operator=(const SceneChange&) = delete;

  private:
    LayerTable& m_table;
    std::vector<std::vector<std::uint8_t>> m_trans;
    std::vector<std::uint8_t> m_blend;
    std::vector<std::uint8_t> m_opacity;
};

// With the second argument 0 every layer row is walked, as before rows that cannot show were left out
// (the same bytes), for the ratio in the same run.
class PlainWalk {
  public:
    explicit PlainWalk(bool plain) { ViewComposer::s_bSkipHiddenRows = !plain; }
    ~PlainWalk() { ViewComposer::s_bSkipHiddenRows = true; }
    PlainWalk(const PlainWalk&) = delete;
    PlainWalk& operator=(const PlainWalk&) = delete;
    static std::string Label(const benchmark::State& state) {
        return state.range(1) == 0 ? ", every row walked" : ", rows left out";
    }
};

// Above an opaque background, each layer clear but for a 700 x 500 patch of its own.
void MakePatches(LayerTable& table) {
    std::memset(table.rec[0].pTrans, 255, static_cast<std::size_t>(table.rec[0].nPlaneSize));
    for (int i = 1; i < 40; ++i) {
        LayerRecord& r = table.rec[i];
        const std::vector<std::uint8_t> t(r.pTrans, r.pTrans + r.nPlaneSize);
        std::memset(r.pTrans, 0, static_cast<std::size_t>(r.nPlaneSize));
        const int x0 = (i * 331) % (kCanvasW - 700);
        const int y0 = (i * 197) % (kCanvasH - 500);
        for (int y = y0; y < y0 + 500; ++y)
            std::memcpy(r.pTrans + static_cast<std::size_t>(y) * r.nWidth + x0,
                        t.data() + static_cast<std::size_t>(y) * r.nWidth + x0, 700);
    }
}

// Args: zoom x 16, rows left out; every frame the first paint after a change of every layer (no note). Above
// an opaque background, each layer is clear but for a 700 x 500 patch of its own (cut-outs and strokes on
// their own layers): rows of a layer that are clear there are left out.
void BM_View40LayersPatchesFirstPaint(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0)) / 16.0f;
    LayerTable& table = Layers(40).table();
    const SceneChange keep(table);
    const PlainWalk plain(state.range(1) == 0);
    MakePatches(table);
    TimeFirstPaints(state, table, zoom);
    state.SetLabel("zoom " + std::to_string(zoom) + ", patches on clear layers" + PlainWalk::Label(state));
}
BENCHMARK(BM_View40LayersPatchesFirstPaint)
    ->ArgsProduct({{1, 2, 4, 8, 16, 32, 64, 128, 256}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Args: zoom x 16, rows left out; the patch document after a change of the current layer alone (20 of
// 40, its opacity), the planes below and above it kept by idle time first: only the columns where a patch
// above lets the current layer show through in part need the layers above again.
void BM_View40LayersPatchesCurrentLayerChanged(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0)) / 16.0f;
    LayerTable& table = Layers(40).table();
    const SceneChange keep(table);
    const PlainWalk plain(state.range(1) == 0);
    MakePatches(table);
    LayerRecord& cur = table.rec[20];
    Plaxon engine;
    CompositeSurface target(kTargetW, kTargetH);
    CentreTarget(target, zoom);
    DrawFrame(engine, table, target, zoom);
    while (engine.ComposeMissingCanvasRows(table, 64)) {
    }
    double total = 0;
    int step = 0;
    for (auto _ : state) {
        cur.nTransparency = static_cast<std::uint8_t>((++step * 37) % 200);
        const auto t0 = std::chrono::steady_clock::now();
        engine.NoteLayerChanged(20);
        DrawFrame(engine, table, target, zoom);
        total += MsSince(t0);
        benchmark::DoNotOptimize(target.Row(0));
    }
    ReportFrame(state, total);
    state.SetLabel("zoom " + std::to_string(zoom) + ", patches, only layer 20 changed" +
                   PlainWalk::Label(state));
}
BENCHMARK(BM_View40LayersPatchesCurrentLayerChanged)
    ->ArgsProduct({{1, 2, 4, 8, 16, 32, 64, 128, 256}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Args: zoom x 16, rows left out; the first paint after a change when every layer is an opaque picture in
// normal mode (a stack of photographs): only the top one shows, and the layers under it are left out.
void BM_View40LayersOpaqueFirstPaint(benchmark::State& state) {
    const float zoom = static_cast<float>(state.range(0)) / 16.0f;
    LayerTable& table = Layers(40).table();
    const SceneChange keep(table);
    const PlainWalk plain(state.range(1) == 0);
    for (int i = 0; i < 40; ++i) {
        LayerRecord& r = table.rec[i];
        std::memset(r.pTrans, 255, static_cast<std::size_t>(r.nPlaneSize));
        r.nBlend = 0;
        r.nTransparency = 0;
    }
    TimeFirstPaints(state, table, zoom);
    state.SetLabel("zoom " + std::to_string(zoom) + ", opaque normal layers" + PlainWalk::Label(state));
}
BENCHMARK(BM_View40LayersOpaqueFirstPaint)
    ->ArgsProduct({{1, 2, 4, 8, 16, 32, 64, 128, 256}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Idle time after a zoom-1 paint: the canvas rows no paint composed, 64 at a time, until all are kept.
// Reports the whole and the longest single step (what an idle step can delay input by).
void BM_View40LayersIdleCompletion(benchmark::State& state) {
    LayerTable& table = Layers(40).table();
    Plaxon engine;
    CompositeSurface target(kTargetW, kTargetH);
    CentreTarget(target, 1.0f);
    double total = 0;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine.ForgetComposedCanvas();
        DrawFrame(engine, table, target, 1.0f);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        bool more = true;
        while (more) {
            const auto s0 = std::chrono::steady_clock::now();
            more = engine.ComposeMissingCanvasRows(table, 64);
            longest = std::max(longest, MsSince(s0));
        }
        total += MsSince(t0);
    }
    state.counters["ms_whole"] = total / static_cast<double>(state.iterations());
    state.counters["ms_longest_step"] = longest;
    state.counters["frame_16_7ms"] = kFrameMs;
    state.SetLabel("40 layers, 64 rows a step");
}
BENCHMARK(BM_View40LayersIdleCompletion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainCopyOfTarget(benchmark::State& state) {
    std::vector<std::uint32_t> from(static_cast<std::size_t>(kTargetW) * kTargetH, 0x12345678u);
    std::vector<std::uint32_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("1920 x 1080 x 4 bytes");
}
BENCHMARK(BM_PlainCopyOfTarget)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
