// Measurement figures on a 4000 x 3000 measurement layer: one preview step of each kind as the view's drag
// (or click) runs it, one select-drag step of a selected line, and redrawing 700 items. Each reports its
// milliseconds beside a budget: the 16.7 ms of one frame for a step, 2 seconds for the redraw.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "document/dorndoc.h"

namespace {

constexpr int kW = 4000;
constexpr int kH = 3000;
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr double kRedrawBudgetMs = 2000.0;

class BenchHost : public DocumentHost {
  public:
    bool IsActiveDocument(const CDornDoc&) override { return true; }
};

std::unique_ptr<CDornDoc> MakeDocument(BenchHost& host) {
    auto doc = std::make_unique<CDornDoc>(&host);
    if (!doc->CreateBlankImage(kW, kH, 24, 0) || !doc->ActivateMeasureLayer()) return nullptr;
    MeasureCalibration& c = host.Frame().m_Calibration;
    c.m_nCalibDx = 3, c.m_nCalibDy = 4, c.m_fCalibLength = 10.0f, c.m_strUnit = u"um";
    doc->StoreCommittedSnapshot(doc->m_nCurLayer);
    return doc;
}

void Report(benchmark::State& state, double seconds, double budgetMs) {
    const double ms = state.iterations() > 0 ? seconds * 1e3 / static_cast<double>(state.iterations()) : 0;
    state.counters["ms"] = ms;
    state.counters["budget_ms"] = budgetMs;
    state.counters["vs_budget"] = ms / budgetMs;
}

template <class Step>
void RunSteps(benchmark::State& state, CDornDoc& doc, Step step) {
    double total = 0;
    int i = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        step(doc, i++);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total, kFrameMs);
}

// The preview step of one tool: a drag step of the drag tools, the node click of the continuous ones.
void BM_PreviewStep(benchmark::State& state) {
    const int tool = static_cast<int>(state.range(0));
    BenchHost host;
    auto doc = MakeDocument(host);
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    CDornDoc& d = *doc;
    d.OnMeasureCommand(tool);
    switch (tool) {
        case 3455:
        case 3471:
        case 3457:
            d.MeasureToolButtonDown(tool, 1000, 1000);
            RunSteps(state, d,
                     [tool](CDornDoc& dd, int i) { dd.MeasureToolDragStep(tool, 2000 + i % 500, 1800); });
            break;
        case 3470:
            d.m_rcRefLine[0] = 100, d.m_rcRefLine[1] = 100, d.m_rcRefLine[2] = 3900, d.m_rcRefLine[3] = 2500;
            d.m_bRefLine = 1;
            RunSteps(state, d, [](CDornDoc& dd, int i) {
                dd.RestoreCommittedSnapshot(true, dd.m_nCurLayer);
                dd.MeasureParallelDistance(1500 + i % 500, 900, 0);
            });
            break;
        case 3462:
        case 3463:
            // Previews only draw while the palette exists; the redraw itself is the same either way.
            for (int k = 0; k < 10; ++k) d.m_ptMeasurePath[k] = PointI{300 + 300 * k, 500 + (k % 2) * 1500};
            d.m_nMeasurePoints = 10;
            RunSteps(state, d, [tool](CDornDoc& dd, int) {
                if (tool == 3462)
                    dd.MeasurePolygon(1, 0, 0);
                else
                    dd.MeasurePolyline(1, 0, 0);
            });
            break;
        case 3467:
            RunSteps(state, d, [](CDornDoc& dd, int i) {
                dd.m_ptAngle[0] = {1000, 1000}, dd.m_ptAngle[1] = {2000, 1500},
                dd.m_ptAngle[2] = {2500 + i % 100, 600};
                dd.m_nAngleStep = 2;
                dd.MeasureAngle(0, 1, 0, 0);
            });
            break;
        default:
            break;
    }
}
BENCHMARK(BM_PreviewStep)
    ->Arg(3455)
    ->Arg(3471)
    ->Arg(3457)
    ->Arg(3470)
    ->Arg(3462)
    ->Arg(3463)
    ->Arg(3467)
    ->Unit(benchmark::kMillisecond);

// Dragging the end of a selected line: the layer is restored from the copy without it and the line drawn.
void BM_SelectDragStep(benchmark::State& state) {
    BenchHost host;
    auto doc = MakeDocument(host);
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    CDornDoc& d = *doc;
    d.OnMeasureCommand(3455);
    d.MeasureToolButtonDown(3455, 1000, 1000);
    d.MeasureToolButtonUp(3455, 3000, 2000);
    d.OnMeasureCommand(3416);
    d.MeasureToolButtonDown(3416, 3000, 2000);
    RunSteps(state, d, [](CDornDoc& dd, int i) { dd.MeasureToolDragStep(3416, 3000 - i % 300, 2000); });
}
BENCHMARK(BM_SelectDragStep)->Unit(benchmark::kMillisecond);

// Redrawing 700 items (lines, circles, rectangles and polygons) after a calibration change.
void BM_Redraw700(benchmark::State& state) {
    BenchHost host;
    auto doc = MakeDocument(host);
    if (!doc) {
        state.SkipWithError("no document");
        return;
    }
    CDornDoc& d = *doc;
    for (int i = 0; i < 700; ++i) {
        const int x = 100 + (i * 37) % 3700, y = 100 + (i * 53) % 2700;
        switch (i % 4) {
            case 0:
                d.StrokeSegment(0, x, y, x + 150, y + 80, 1, 0, 1);
                d.AddMeasureItem(kKindLine, 0, 0, 0, 0, 0);
                break;
            case 1:
                d.MeasureCircle(1, x, y, x + 60, y + 20, 0, 0, 1);
                break;
            case 2:
                d.m_ToolState[CDornDoc::kToolStateDragX] = x, d.m_ToolState[CDornDoc::kToolStateDragY] = y;
                d.m_ToolState[CDornDoc::kToolStateCornerX] = x + 120,
                d.m_ToolState[CDornDoc::kToolStateCornerY] = y + 90;
                d.MeasureRectangle(1, 0, 0, 1);
                break;
            default:
                d.m_ptMeasurePath[0] = {x, y}, d.m_ptMeasurePath[1] = {x + 100, y};
                d.m_ptMeasurePath[2] = {x + 50, y + 120};
                d.m_nMeasurePoints = 3;
                d.MeasurePolygon(0, 0, 0);
                d.AddMeasureItem(kKindPolygon, 0, d.m_dLastMeasure, 0, 0, 0);
                d.m_nMeasurePoints = 0;
                break;
        }
    }
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        d.RecomputeAllMeasurements();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total, kRedrawBudgetMs);
    state.counters["items"] = d.m_nMeasureItems;
}
BENCHMARK(BM_Redraw700)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
