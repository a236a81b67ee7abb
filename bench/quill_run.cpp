// A whole editor job from the command line, for timing the program beside command-line peers: opens a
// picture as a document (as the 파일 menu does), optionally runs one operation on it, and saves it.
//
//   quill_run IN [OUT] [--filter NAME P1 P2 P3 | --grey | --rotate90 | --rotate DEGREES | --resize PERCENT |
//                       --negative | --to8bit | --to24bit | --threshold METHOD LEVEL | --canvas PERCENT |
//                       --flip | --mirror | --fill X Y TOLERANCE]
//
// Without OUT the document is only opened. Exits 0 on success, 1 with a message otherwise. History files
// go to a private folder under /tmp, removed at the end. With QUILL_PROGRESS_GAPS set, the operation's
// progress reports are timed and the longest stretch without one (in which the window would not be
// painted nor Esc seen) is printed beside its bound of 500 ms, with the percents reported at its two ends
// (-1: the start or the end of the operation). With QUILL_PHASES set, the seconds of the open, the
// operation and the save are printed on the error output, with the resident memory.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/progress_gap_sink.h"
#include "document/dorndoc.h"
#include "document/temp_folder.h"
#include "res/command_ids.h"

namespace {

class RunHost : public DocumentHost {
  public:
    bool IsActiveDocument(const CDornDoc&) override { return true; }
    // The image-size dialog answers with the size asked for on the command line.
    int RunDialog(CDornDoc& doc, DocumentDialogRequest& request) override {
        if (percent <= 0) return kIdCancel;
        doc.Frame().m_nReqWidth = std::max(1, request.width * percent / 100);
        doc.Frame().m_nReqHeight = std::max(1, request.height * percent / 100);
        doc.Frame().m_nReqAnchor = anchor;
        return kIdOk;
    }
    int percent = 0;
    int anchor = 4;  // the canvas size's anchor: the middle

    GapSink gaps;
    bool timeGaps = false;
    ProgressSink* Progress() override { return timeGaps ? &gaps : nullptr; }
};

std::u16string Wide(const char* s) {
    std::u16string out;
    for (const char* p = s; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
    return out;
}

int Fail(const char* what) {
    std::fprintf(stderr, "quill_run: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Fail(
            "usage: quill_run IN [OUT] [--filter NAME P1 P2 P3 | --grey | --rotate90 | --rotate A | ...]");
    const std::string folder = "/tmp/quill_run." + std::to_string(static_cast<long>(getpid()));
    SetInstanceTempFolder(folder);
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } cleanup{folder};

    int arg = 2;
    const char* out = argc > 2 && std::strncmp(argv[2], "--", 2) != 0 ? argv[arg++] : nullptr;
    RunHost host;
    host.timeGaps = std::getenv("QUILL_PROGRESS_GAPS") != nullptr;
    host.gaps.trace = host.timeGaps && std::getenv("QUILL_PROGRESS_TRACE") != nullptr;
    const bool phases = std::getenv("QUILL_PHASES") != nullptr;
    auto mark = std::chrono::steady_clock::now();
    auto phase = [&](const char* name) {
        const auto now = std::chrono::steady_clock::now();
        if (phases) {
            // With the resident memory after the phase and the peak so far.
            long rss = 0, peak = 0;
            if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
                char line[256];
                while (std::fgets(line, sizeof line, status)) {
                    std::sscanf(line, "VmRSS: %ld", &rss);
                    std::sscanf(line, "VmHWM: %ld", &peak);
                }
                std::fclose(status);
            }
            std::fprintf(stderr, "%s %.3f s, resident %ld MiB, peak %ld MiB\n", name,
                         std::chrono::duration<double>(now - mark).count(), rss / 1024, peak / 1024);
        }
        mark = now;
    };
    auto doc = std::make_unique<CDornDoc>(&host);
    // Paths are taken as Latin-1 bytes: the scripts use plain ASCII names.
    if (!doc->OnOpenDocument(Wide(argv[1]))) return Fail("cannot open the picture");
    phase("open");
    if (arg < argc) {
        const std::string op = argv[arg];
        // The way back to true colour is timed from a picture of 8 bits: a deeper one is reduced first.
        if (op == "--to24bit" && doc->m_Layers.nBpp > 8) doc->OnConvertTo8Bit();
        const auto started = GapSink::Clock::now();
        host.gaps.Start();
        struct Report {
            RunHost& host;
            GapSink::Clock::time_point started;
            const std::string& op;
            ~Report() {
                host.gaps.Stop();
                if (!host.timeGaps) return;
                const double total =
                    std::chrono::duration<double, std::milli>(GapSink::Clock::now() - started).count();
                std::printf(
                    "%-10s %9.0f ms  %5d reports  longest gap %7.0f ms (%d%% to %d%%)  gap / 500 ms bound "
                    "%5.2f\n",
                    op.c_str(), total, host.gaps.reports, host.gaps.longestMs, host.gaps.longestFrom,
                    host.gaps.longestTo, host.gaps.longestMs / 500.0);
            }
        } report{host, started, op};
        if (op == "--filter" && arg + 4 < argc) {
            if (!doc->ApplyFilterByName(argv[arg + 1], std::atoi(argv[arg + 2]), std::atoi(argv[arg + 3]),
                                        std::atoi(argv[arg + 4])))
                return Fail("the filter did not run");
        } else if (op == "--grey") {
            doc->OnGrayscale();
        } else if (op == "--rotate90") {
            doc->OnRotateCanvas90Cw();
        } else if (op == "--rotate" && arg + 1 < argc) {
            doc->RotateCommand(0, "회전", std::atof(argv[arg + 1]), -1);
        } else if (op == "--resize" && arg + 1 < argc) {
            host.percent = std::atoi(argv[arg + 1]);
            doc->OnImageSize();
        } else if (op == "--negative") {
            doc->OnInvert();
        } else if (op == "--to8bit") {
            doc->OnConvertTo8Bit();
        } else if (op == "--to24bit") {
            doc->OnConvertToRgb();
        } else if (op == "--threshold" && arg + 2 < argc) {
            // Black and white: METHOD 0 error diffusion, 1 ordered dither, 2 level.
            if (!doc->ApplyFilterByName("임계치변환", std::atoi(argv[arg + 2]), 0, 0,
                                        std::atoi(argv[arg + 1])))
                return Fail("the conversion did not run");
        } else if (op == "--canvas" && arg + 1 < argc) {
            host.percent = std::atoi(argv[arg + 1]);
            doc->OnCanvasSize();
        } else if (op == "--flip") {
            doc->OnFlipVertical();
        } else if (op == "--mirror") {
            doc->OnFlipHorizontal();
        } else if (op == "--fill" && arg + 3 < argc) {
            // The bucket fill's click at view point X, Y (zoom 1) in rgb(10, 20, 30), with its history step.
            doc->Frame().m_clrFore = RGB(10, 20, 30);
            doc->Frame().m_nTolerance = std::atoi(argv[arg + 3]);
            doc->Frame().m_nEdgeSpread = 0;
            doc->ToolButtonDown(ID_TOOL_FILL, std::atoi(argv[arg + 1]), std::atoi(argv[arg + 2]));
        } else {
            return Fail("unknown operation");
        }
    }
    phase("operation");
    if (out && !doc->OnSaveDocument(Wide(out))) return Fail("cannot save the picture");
    phase("save");
    return 0;
}
