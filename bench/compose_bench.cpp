// Display composition: 1, 10 and 40 visible 4000 x 3000 layers composed into a 1920 x 1080 target at
// zoom 1, 1/4 and 4 (the view's paint), beside one plain copy of a target-sized picture, so the ratio to
// the memory bound shows. Layers alternate normal mode at partial opacity and the replacing modes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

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

void BM_DrawLayers(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const float zoom = static_cast<float>(state.range(1)) / 4.0f;
    LayerTable& table = Layers(count).table();
    Plaxon engine;
    CompositeSurface target(kTargetW, kTargetH);
    // The middle of the canvas, as a scrolled view shows it.
    const int scaledW = static_cast<int>(kCanvasW * zoom);
    const int scaledH = static_cast<int>(kCanvasH * zoom);
    target.SetOrigin(scaledW > kTargetW ? (scaledW - kTargetW) / 2 : 0,
                     scaledH > kTargetH ? (scaledH - kTargetH) / 2 : 0);
    const RectI view{0, 0, kTargetW, kTargetH};
    for (auto _ : state) {
        engine.DrawLayers(table, 0, 0, 0, 0, 0, &target, 0, 0, 0, -1, 0, view, zoom, zoom, 0, 1, 0, 0, 1,
                          nullptr);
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
