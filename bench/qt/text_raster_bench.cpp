// Text into a layer: 40 characters at sizes 20 and 200 through the engine, beside one plain
// QPainter::drawText of the same string into an image of the same size ("ratio" counter).
// Needs Qt: link with quill_platform_qt (and benchmark), not with the plain benchmarks.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstring>

#include "engine/plaxon.h"
#include "platform/qt/text_rasterizer_qt.h"
#include "tests/engine/layer_fixture.h"

namespace {

const char16_t kText[] = u"가나다라마바사아자차카타파하 Quillmere text 0123456789";  // 40 characters

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void BM_TextIntoLayer(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    // Small sizes are drawn at 34 and reduced, as the text layers do.
    const int drawSize = std::max(size, 34);
    FontSpec font;
    font.face = u"굴림";
    font.height = drawSize;
    QtTextRasterizer r;
    const RectI box = r.MeasureText(&font, kText, kTextLeft);
    const int w = box.right + 4, h = box.bottom + 4;
    LayerTableFixture f(w, h);
    Plaxon engine;
    double ours = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        engine.RasterizeText(&r, f.table(), 0, 0, 0, kText, MakeQuad(0, 0, 0), &font, w, h, size, 1,
                             kTextLeft, 100);
        ours += Seconds(t0, std::chrono::steady_clock::now());
    }
    QImage image(w, h, QImage::Format_RGB32);
    double plain = 1e9;
    for (int i = 0; i < 5; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        image.fill(Qt::black);
        QPainter p(&image);
        p.setFont(MakeQFont(&font));
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf16(kText));
        p.end();
        plain = std::min(plain, Seconds(t0, std::chrono::steady_clock::now()));
    }
    state.counters["ratio"] = ours / static_cast<double>(state.iterations()) / std::max(plain, 1e-9);
}
BENCHMARK(BM_TextIntoLayer)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
