// A survey of how long each long operation of the document leaves the window without a progress report:
// every named filter, black and white by each method, the colour operations and the turns, flips and
// sizes run as their commands do (history step included) on one picture made in memory, each timed with a
// progress sink that notes the time of every report. For each it prints the total time, the number of reports
// and the longest stretch without one (before the first and after the last included), with the percents at
// its two ends (-1: the start or the end) and its ratio to the 500 ms bound. The document goes back to the
// starting state (through the history) between operations.
//
//   progress_gaps [WIDTH HEIGHT] [--8bit] [NAME...]
//
// 6000 x 4000 without sizes; with --8bit the picture is turned into 8 bits first (an indexed canvas and an
// engine picture with a palette); with names, only operations whose name contains one of them run. History
// files go to a private folder under /tmp, removed at the end.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/progress_gap_sink.h"
#include "document/dorndoc.h"
#include "document/temp_folder.h"
#include "engine/filter_params.h"

namespace {

constexpr double kBoundMs = 500.0;

class SurveyHost : public DocumentHost {
  public:
    bool IsActiveDocument(const CDornDoc&) override { return true; }
    // The size dialogs answer with `percent` of the canvas, anchored in the middle.
    int RunDialog(CDornDoc& doc, DocumentDialogRequest& request) override {
        if (percent <= 0) return kIdCancel;
        doc.Frame().m_nReqWidth = std::max(1, request.width * percent / 100);
        doc.Frame().m_nReqHeight = std::max(1, request.height * percent / 100);
        doc.Frame().m_nReqAnchor = 4;
        return kIdOk;
    }
    int percent = 0;

    GapSink gaps;
    ProgressSink* Progress() override { return &gaps; }
};

struct Operation {
    using Run = std::function<void(CDornDoc&, SurveyHost&)>;
    using Prepare = std::function<void(CDornDoc&)>;
    Operation(std::string n, Run r, Prepare p = {})
        : name(std::move(n)), run(std::move(r)), prepare(std::move(p)) {}
    std::string name;
    Run run;
    // Run first, untimed (a depth the operation starts from).
    Prepare prepare;
};

std::vector<Operation> Operations() {
    std::vector<Operation> ops;
    // A filter runs as OK in its dialog does: the filter, then its step.
    for (const CDornDoc::FilterCommand& f : CDornDoc::FilterCommands()) {
        const std::string name(f.name);
        const FilterParams p = DefaultFilterParams(FindFilterParamSet(name));
        ops.push_back({name, [name, p](CDornDoc& d, SurveyHost&) {
                           if (d.ApplyFilterByName(name, p.p1, p.p2, p.p3))
                               d.PushUndo(name, kUndoPixels, d.m_nCurLayer);
                       }});
    }
    const char* methods[] = {"error diffusion", "ordered dither", "level"};
    for (int m = 0; m < 3; ++m)
        ops.push_back({std::string("black and white, ") + methods[m], [m](CDornDoc& d, SurveyHost&) {
                           if (d.ApplyFilterByName("임계치변환", 128, 0, 0, m))
                               d.PushUndo("임계치변환", kUndoPixels, d.m_nCurLayer);
                       }});
    auto command = [&ops](const char* name, void (CDornDoc::*c)()) {
        ops.push_back({name, [c](CDornDoc& d, SurveyHost&) { (d.*c)(); }});
    };
    command("grey scale", &CDornDoc::OnGrayscale);
    command("layer desaturate", &CDornDoc::OnLayerDesaturate);
    command("negative", &CDornDoc::OnInvert);
    command("automatic colour", &CDornDoc::OnAutoColor);
    ops.push_back({"brightness and contrast", [](CDornDoc& d, SurveyHost&) {
                       d.ApplyBrightnessContrast(40, 10);
                       d.PushUndo("명도·대비 조절", kUndoPixels, -1);
                   }});
    ops.push_back({"colour shift rgb", [](CDornDoc& d, SurveyHost&) {
                       d.AdjustColorRgb(10, 0, -5);
                       d.PushUndo("색상조정", kUndoPixels, -1);
                   }});
    ops.push_back({"colour shift hsl", [](CDornDoc& d, SurveyHost&) {
                       d.AdjustColorHsl(20, 5, 0);
                       d.PushUndo("색상조정", kUndoPixels, -1);
                   }});
    command("24 to 8 bits", &CDornDoc::OnConvertTo8Bit);
    ops.push_back({"8 to 24 bits", [](CDornDoc& d, SurveyHost&) { d.OnConvertToRgb(); },
                   [](CDornDoc& d) { d.OnConvertTo8Bit(); }});
    command("canvas 90", &CDornDoc::OnRotateCanvas90Cw);
    command("canvas 180", &CDornDoc::OnRotateCanvas180);
    command("layer 90", &CDornDoc::OnRotateLayer90Cw);
    command("flip", &CDornDoc::OnFlipVertical);
    command("mirror", &CDornDoc::OnFlipHorizontal);
    ops.push_back({"rotate 17", [](CDornDoc& d, SurveyHost&) { d.RotateCommand(0, "회전", 17.0, -1); }});
    for (int percent : {50, 200})
        ops.push_back({"image size " + std::to_string(percent) + " %", [percent](CDornDoc& d, SurveyHost& h) {
                           h.percent = percent;
                           d.OnImageSize();
                       }});
    ops.push_back({"canvas size 150 %", [](CDornDoc& d, SurveyHost& h) {
                       h.percent = 150;
                       d.OnCanvasSize();
                   }});
    return ops;
}

// A smooth picture with some texture, the same on every run.
void Paint(CDornDoc& d) {
    LayerRecord& r = d.m_Layers.rec[d.m_nCurLayer];
    MarkLayerWritten(r);
    for (int y = 0; y < r.nHeight; ++y) {
        std::uint8_t* row = r.pBits + static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nRowSize);
        for (int x = 0; x < r.nWidth; ++x) {
            const unsigned n = static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u;
            row[3 * x] = static_cast<std::uint8_t>((x * 255 / r.nWidth + (n >> 28)) & 0xFF);
            row[3 * x + 1] = static_cast<std::uint8_t>((y * 255 / r.nHeight + (n >> 27)) & 0xFF);
            row[3 * x + 2] =
                static_cast<std::uint8_t>(((x + y) * 127 / (r.nWidth + r.nHeight) + (n >> 29)) & 0xFF);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int width = 6000, height = 4000, arg = 1;
    if (argc > 2 && std::atoi(argv[1]) > 0 && std::atoi(argv[2]) > 0) {
        width = std::atoi(argv[1]);
        height = std::atoi(argv[2]);
        arg = 3;
    }
    const bool indexed = arg < argc && std::strcmp(argv[arg], "--8bit") == 0;
    if (indexed) ++arg;
    std::vector<std::string> only(argv + arg, argv + argc);
    const std::string folder = "/tmp/progress_gaps." + std::to_string(static_cast<long>(getpid()));
    SetInstanceTempFolder(folder);
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } cleanup{folder};

    SurveyHost host;
    auto doc = std::make_unique<CDornDoc>(&host);
    if (!doc->CreateBlankImage(width, height, 24, 0)) {
        std::fprintf(stderr, "progress_gaps: cannot make a %d x %d picture\n", width, height);
        return 1;
    }
    Paint(*doc);
    doc->PushUndo("setup", kUndoPixels, -1);
    if (indexed) doc->OnConvertTo8Bit();
    const int start = doc->m_nUndoPos;
    std::printf("%d x %d%s, longest stretch without a progress report (bound %.0f ms)\n", width, height,
                indexed ? " in 8 bits" : "", kBoundMs);
    std::printf("%-28s %9s %8s %9s %12s %7s\n", "operation", "total ms", "reports", "gap ms", "between %",
                "/ bound");
    int over = 0;
    for (const Operation& op : Operations()) {
        if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string& s) {
                return op.name.find(s) != std::string::npos;
            }))
            continue;
        if (op.prepare) op.prepare(*doc);
        host.gaps.Start();
        op.run(*doc, host);
        const double total = host.gaps.Stop();
        const double ratio = host.gaps.longestMs / kBoundMs;
        if (ratio > 1.0) ++over;
        char ends[32];
        std::snprintf(ends, sizeof ends, "%d..%d", host.gaps.longestFrom, host.gaps.longestTo);
        std::printf("%-28s %9.0f %8d %9.0f %12s %7.2f%s\n", op.name.c_str(), total, host.gaps.reports,
                    host.gaps.longestMs, ends, ratio, ratio > 1.0 ? "  over" : "");
        std::fflush(stdout);
        host.percent = 0;
        doc->UndoStep(start);
    }
    std::printf("%d over the bound\n", over);
    return 0;
}
