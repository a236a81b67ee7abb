// The document view's paint: a 4000 x 3000 picture of 10 layers (partly transparent, several blend
// modes) painted into a 1920 x 1080 view at zoom 1/4, 1 and 4, and one scroll step at zoom 1. Every
// paint at a zoom follows a reported change of the layers and recomposes the visible ones (the worst
// case); the same paints with the layers unchanged (a zoom step or a repaint, after idle time composed
// the rest of the canvas) show kept canvas pixels; paints after a change of the current layer alone show
// the kept layers below and above it; a scroll step paints what it uncovers. Reports
// milliseconds per paint; a steady 60 frames a second needs 16.7 or less.
// QUILL_BENCH_SMALL scales the picture down to 1000 x 750.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "document/dorndoc.h"
#include "document/temp_folder.h"
#include "platform/core/rand15.h"
#include "shell/dornview.h"

namespace {

constexpr int kLayers = 10;

struct Scene {
    QTemporaryDir tmp;
    NullDocumentHost host;
    std::unique_ptr<CDornDoc> doc;
    std::unique_ptr<CDornView> view;
    bool ok = false;

    Scene() {
        const bool small = std::getenv("QUILL_BENCH_SMALL") != nullptr;
        const int w = small ? 1000 : 4000;
        const int h = small ? 750 : 3000;
        SetInstanceTempFolder(tmp.path().toStdString());
        doc = std::make_unique<CDornDoc>(&host);
        if (!doc->CreateBlankImage(w, h, 24, 0)) return;
        Rand15 g(7);
        int slot = doc->m_nHeadLayer;
        for (int i = 1; i < kLayers; ++i) {
            if (!doc->AddLayer(slot)) return;
            slot = doc->m_Layers.rec[slot].nNext;
            LayerRecord& r = doc->m_Layers.rec[slot];
            for (std::int64_t k = 0; k < r.nBitsSize; ++k) r.pBits[k] = static_cast<std::uint8_t>(g.Next());
            // Blocks of coverage: opaque, half and none, so every kind of pixel is composed.
            for (int y = 0; y < r.nHeight; ++y)
                for (int x = 0; x < r.nWidth; ++x)
                    r.pTrans[static_cast<std::size_t>(y) * r.nWidth + x] =
                        static_cast<std::uint8_t>(((x / 64 + y / 64 + i) % 3) * 127);
            r.nBlend = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i % 10);
            r.nTransparency = static_cast<std::uint8_t>(i * 9);
        }
        view = std::make_unique<CDornView>(doc.get(), nullptr);
        view->resize(1920, 1080);
        view->show();
        QApplication::processEvents();
        ok = true;
    }
    ~Scene() {
        view.reset();
        doc.reset();
        SetInstanceTempFolder("");
    }
};

// Built on first use and destroyed before the application object.
std::unique_ptr<Scene> g_scene;
Scene& TheScene() {
    if (!g_scene) g_scene = std::make_unique<Scene>();
    return *g_scene;
}

double PaintOnce(Scene& s, bool changed = true) {
    s.doc->m_bRecompose = 1;
    if (changed) s.view->LayersMayHaveChanged();
    const auto t0 = std::chrono::steady_clock::now();
    s.view->viewport()->repaint();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ViewPaint(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    const float zoom = static_cast<float>(state.range(0)) / 4.0f;
    s.doc->m_fZoom = zoom;
    s.view->OnUpdate(kHintRepaint);
    // The middle of the picture.
    s.view->SetScrollPosition(s.view->horizontalScrollBar()->maximum() / 2,
                              s.view->verticalScrollBar()->maximum() / 2);
    double total = 0;
    for (auto _ : state) total += PaintOnce(s);
    state.counters["ms_per_paint"] = total / static_cast<double>(state.iterations());
    state.counters["zoom_x4"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ViewPaint)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The layers unchanged: each paint follows one at the next zoom, after idle time completed the canvas.
void BM_ViewPaintLayersUnchanged(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    const float zoom = static_cast<float>(state.range(0)) / 4.0f;
    auto showAt = [&s](float z) {
        s.doc->m_fZoom = z;
        s.view->OnUpdate(kHintGeometry);
        s.view->SetScrollPosition(s.view->horizontalScrollBar()->maximum() / 2,
                                  s.view->verticalScrollBar()->maximum() / 2);
    };
    showAt(zoom);
    PaintOnce(s);
    while (s.view->OnIdleCompose()) {
    }
    double total = 0;
    for (auto _ : state) {
        showAt(zoom * 2.0f);
        PaintOnce(s, false);
        showAt(zoom);
        total += PaintOnce(s, false);
    }
    state.counters["ms_per_paint"] = total / static_cast<double>(state.iterations());
    state.counters["zoom_x4"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ViewPaintLayersUnchanged)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Only the current layer changes between paints (its opacity: a filter or colour change of that layer is
// the same to the view); idle time kept the layers below and above it first.
void BM_ViewPaintCurrentLayerChanged(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    CDornDoc& d = *s.doc;
    int cur = d.m_nHeadLayer;
    for (int i = 0; i < kLayers / 2; ++i) cur = d.m_Layers.rec[cur].nNext;
    const int savedCur = d.m_nCurLayer;
    const std::uint8_t saved = d.m_Layers.rec[cur].nTransparency;
    d.m_nCurLayer = cur;
    d.m_fZoom = static_cast<float>(state.range(0)) / 4.0f;
    s.view->OnUpdate(kHintRepaint);
    s.view->SetScrollPosition(s.view->horizontalScrollBar()->maximum() / 2,
                              s.view->verticalScrollBar()->maximum() / 2);
    PaintOnce(s);
    while (s.view->OnIdleCompose()) {
    }
    double total = 0;
    int step = 0;
    for (auto _ : state) {
        d.m_Layers.rec[cur].nTransparency = static_cast<std::uint8_t>((++step * 37) % 200);
        const auto t0 = std::chrono::steady_clock::now();
        s.view->LayerMayHaveChanged(cur);
        s.view->viewport()->repaint();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    d.m_Layers.rec[cur].nTransparency = saved;
    d.m_nCurLayer = savedCur;
    s.view->LayersMayHaveChanged();
    state.counters["ms_per_paint"] = total / static_cast<double>(state.iterations());
    state.counters["zoom_x4"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ViewPaintCurrentLayerChanged)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void BM_ViewScrollStep(benchmark::State& state) {
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    s.doc->m_fZoom = 1.0f;
    s.view->OnUpdate(kHintRepaint);
    QScrollBar* bar = s.view->verticalScrollBar();
    bar->setValue(0);
    double total = 0;
    int step = bar->singleStep();
    for (auto _ : state) {
        // One step of the scroll bar, then the paint it causes.
        if (bar->value() + step > bar->maximum()) step = -step;
        if (bar->value() + step < 0) step = -step;
        const auto t0 = std::chrono::steady_clock::now();
        bar->setValue(bar->value() + step);
        // The paint the scroll asks for: the window system keeps what stays on the screen and only the
        // uncovered strip is painted.
        QApplication::processEvents();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["ms_per_paint"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ViewScrollStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_scene.reset();
    return 0;
}
