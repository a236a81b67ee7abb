// A scripted 1,000-step brush drag in an offscreen 1920 x 1080 view on a 4000 x 3000 picture at zoom 1/4,
// 1 and 4: each step is one mouse-move event through the view's tool dispatch and the repaint it asks
// for (the posted update the event loop paints). Prints milliseconds per step (dispatch and repaint
// apart) beside the 16.7 ms of a 60 Hz frame, for the steps that copy only the rectangles they change
// and, as the peer, for steps that copy whole layers and repaint the whole view; and the bound set by
// the whole-layer copies such a step makes (restore, load into the work image, store back, commit),
// timed as plain memcpy of the same size on this machine.
// QUILL_BENCH_SMALL scales the picture down to 1000 x 750.
#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "document/dorndoc.h"
#include "document/temp_folder.h"
#include "platform/core/rand15.h"
#include "res/command_ids.h"
#include "shell/dornview.h"

namespace {

constexpr int kSteps = 1000;
constexpr int kCopiesPerStep = 4;
constexpr double kFrameMs = 1000.0 / 60.0;

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void Send(QWidget* port, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(port->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(port, &e);
}

// Milliseconds of one memcpy of `bytes`, the best of a few.
double CopyMs(std::size_t bytes) {
    std::vector<std::uint8_t> a(bytes, 1), b(bytes, 2);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        std::memcpy(b.data(), a.data(), bytes);
        const auto t1 = Clock::now();
        best = std::min(best, Ms(t0, t1));
        a[i] = b[bytes - 1 - i];
    }
    return best;
}

// A host whose document is the active one, as in the program, so the tool steps restore snapshot A.
class ActiveHost : public NullDocumentHost {
  public:
    bool IsActiveDocument(const CDornDoc&) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool small = std::getenv("QUILL_BENCH_SMALL") != nullptr;
    const int w = small ? 1000 : 4000, h = small ? 750 : 3000;
    QTemporaryDir tmp;
    SetInstanceTempFolder(tmp.path().toStdString());
    ActiveHost host;
    auto doc = std::make_unique<CDornDoc>(&host);
    if (!doc->CreateBlankImage(w, h, 24, 0)) {
        std::fprintf(stderr, "the picture could not be made\n");
        return 1;
    }
    {
        LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
        Rand15 g(3);
        for (std::int64_t k = 0; k < r.nBitsSize; ++k) r.pBits[k] = static_cast<std::uint8_t>(g.Next());
        doc->StoreCommittedSnapshot(doc->m_nCurLayer);
    }
    FrameValues& f = host.Frame();
    f.m_nCurTool = ID_TOOL_BRUSH;
    f.m_nBrushWidth = 5;
    f.m_clrFore = RGB(200, 30, 30);
    auto view = std::make_unique<CDornView>(doc.get(), nullptr);
    view->resize(1920, 1080);
    view->show();
    QApplication::processEvents();
    QWidget* port = view->viewport();

    const LayerRecord& r = doc->m_Layers.rec[doc->m_nCurLayer];
    const std::size_t layerBytes = static_cast<std::size_t>(r.nBitsSize + r.nPlaneSize);
    const double copyMs = CopyMs(layerBytes);
    std::printf("picture %d x %d, view 1920 x 1080, %d steps per run\n", w, h, kSteps);
    std::printf("copies per step: %d x %.1f MB = %.1f ms at this machine's memcpy rate (bound)\n",
                kCopiesPerStep, static_cast<double>(layerBytes) / 1e6, kCopiesPerStep * copyMs);

    // One drag of `steps` mouse moves with the current tool at `zoom`; milliseconds per step for the
    // dispatch and the repaint.
    auto drag = [&](float zoom, int steps, double& dispatch, double& paint) {
        doc->m_fZoom = zoom;
        view->OnUpdate(kHintGeometry);
        QApplication::processEvents();
        const QPoint c(port->width() / 2, port->height() / 2);
        Send(port, QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton);
        QApplication::processEvents();
        dispatch = paint = 0;
        for (int i = 1; i <= steps; ++i) {
            // A spiral, so every step moves to a new client point.
            const double a = i * 0.05, rad = 20 + i * 0.3;
            const QPoint at =
                c + QPoint(static_cast<int>(rad * std::cos(a)), static_cast<int>(rad * std::sin(a)));
            const auto t0 = Clock::now();
            Send(port, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            const auto t1 = Clock::now();
            QApplication::processEvents();
            const auto t2 = Clock::now();
            dispatch += Ms(t0, t1);
            paint += Ms(t1, t2);
        }
        Send(port, QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
        dispatch /= steps;
        paint /= steps;
    };

    for (const bool rects : {true, false}) {
        CDornDoc::s_bStepRectangles = rects;
        std::printf("%s\n", rects ? "steps over the changed rectangles:" : "steps over whole layers (peer):");
        for (float zoom : {0.25f, 1.0f, 4.0f}) {
            double dispatch = 0, paint = 0;
            drag(zoom, kSteps, dispatch, paint);
            const double step = dispatch + paint;
            std::printf(
                "zoom %-5g  %.2f ms per step (dispatch %.2f + repaint %.2f)  frame %.1f ms  ratio %.2f  "
                "copies bound %.2f ms\n",
                static_cast<double>(zoom), step, dispatch, paint, kFrameMs, step / kFrameMs,
                kCopiesPerStep * copyMs);
        }
    }

    // The other drag tools at zoom 1, each against its whole-layer steps in the same run.
    constexpr int kToolSteps = 200;
    struct NamedTool {
        const char* name;
        int id;
    };
    const NamedTool others[] = {{"spray", ID_TOOL_SPRAY},     {"eraser", ID_TOOL_ERASER},
                                {"water drop", ID_TOOL_DROP}, {"line", ID_TOOL_LINE},
                                {"circle", ID_TOOL_CIRCLE},   {"gradient line", ID_TOOL_GRADIENT}};
    std::printf("other tools, zoom 1, %d steps: ms per step over rectangles / over whole layers\n",
                kToolSteps);
    for (const NamedTool& t : others) {
        f.m_nCurTool = t.id;
        double ms[2] = {};
        for (int k = 0; k < 2; ++k) {
            CDornDoc::s_bStepRectangles = k == 0;
            double dispatch = 0, paint = 0;
            drag(1.0f, kToolSteps, dispatch, paint);
            ms[k] = dispatch + paint;
        }
        std::printf("%-14s %.2f / %.2f ms  frame %.1f ms  ratio %.2f\n", t.name, ms[0], ms[1], kFrameMs,
                    ms[0] / kFrameMs);
    }
    CDornDoc::s_bStepRectangles = true;
    view.reset();
    doc.reset();
    SetInstanceTempFolder("");
    return 0;
}
