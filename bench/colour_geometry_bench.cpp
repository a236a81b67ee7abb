// Colour passes and geometry on a 6000 x 4000 24-bit layer (600 x 400 with QUILL_BENCH_SMALL), beside a
// plain memory copy of the same bytes. Peers (vips, ImageMagick) are timed by colour_geometry_vs_peers.sh.
// The drop shadow's paint is also timed on an 8-bit indexed canvas and a text layer of the same size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_layer.h"
#include "engine/color_quantizer.h"

using bench::Layer;

namespace {

// A second table of the rotated or resized shape for the operations that paint into another block.
struct Target : bench::BenchTable {
    Target(int w, int h) : BenchTable(w, h, 0) {}
};

void BM_PlainCopy(benchmark::State& st) {
    LayerRecord& r = Layer().t->rec[0];
    for (auto _ : st) {
        std::memcpy(Layer().t->pWorkBits, r.pBits, static_cast<std::size_t>(r.nBitsSize));
        benchmark::ClobberMemory();
    }
}
// The same copy split over the cores as the engine's picture-sized copies are: the memory floor of the
// passes that read the layer once and write the work image once (grey, negative, the flips).
void BM_PlainCopyCores(benchmark::State& st) {
    LayerRecord& r = Layer().t->rec[0];
    for (auto _ : st) {
        CopyLayerBytes(Layer().t->pWorkBits, r.pBits, static_cast<std::size_t>(r.nBitsSize));
        benchmark::ClobberMemory();
    }
}
void BM_BrightnessContrast(benchmark::State& st) {
    for (auto _ : st) Layer().engine.AdjustContrastBrightness(*Layer().t, 0, 10, 51, 255);
}
void BM_AutoStretch(benchmark::State& st) {
    for (auto _ : st) Layer().engine.StretchHistogram(*Layer().t, 0, 0, -1, 0);
}
void BM_Histograms(benchmark::State& st) {
    std::vector<int> h(1024);
    for (auto _ : st) Layer().engine.ComputeHistograms(*Layer().t, 0, h.data());
}
void BM_ShadowR17(benchmark::State& st) {
    LayerRecord& r = Layer().t->rec[0];
    std::vector<std::uint8_t> keep(r.pTrans, r.pTrans + r.nPlaneSize);
    for (int i = 0; i < r.nPlaneSize; ++i) r.pTrans[i] = (i % 97 == 0) ? 255 : 0;  // mostly transparent
    for (auto _ : st) Layer().engine.MakeShadowEffect(*Layer().t, 0, 17);
    std::memcpy(r.pTrans, keep.data(), keep.size());
}
// The drop shadow's effect plane painted into the work image (a third of the pixels shadowed, the rest
// knocked out) on the true-colour layer, an 8-bit indexed canvas and a text layer.
template <class L>
void ApplyShadowOn(benchmark::State& st, L& layer) {
    LayerRecord& r = layer.t->rec[0];
    std::vector<std::uint8_t> keep(r.pShadow, r.pShadow + r.nPlaneSize);
    for (int i = 0; i < r.nPlaneSize; ++i) r.pShadow[i] = i % 3 ? 0 : 128;
    r.bEffect = 1;
    r.bShadowKnockout = 1;
    r.clrShadow = MakeQuad(40, 90, 200);
    for (auto _ : st) layer.engine.ApplyPendingPaint(*layer.t, 0);
    r.bEffect = 0;
    std::memcpy(r.pShadow, keep.data(), keep.size());
}
void BM_ApplyShadowTrueColour(benchmark::State& st) {
    ApplyShadowOn(st, Layer());
}
void BM_ApplyShadowIndexed(benchmark::State& st) {
    ApplyShadowOn(st, bench::Indexed());
}
void BM_ApplyShadowText(benchmark::State& st) {
    ApplyShadowOn(st, bench::Text());
}
void BM_ColourBalance(benchmark::State& st) {
    for (auto _ : st) Layer().engine.AdjustColorBalance(12, -20, 7, *Layer().t, 0);
}
void BM_Grey(benchmark::State& st) {
    for (auto _ : st) Layer().engine.DesaturateLayerPixels(*Layer().t, 0);
}
void BM_Negative(benchmark::State& st) {
    for (auto _ : st) Layer().engine.NegateCanvas(*Layer().t, 0);
}
// The palette of the 24 to 8-bit conversion: the octree over every pixel of the layer.
void BM_QuantizePalette(benchmark::State& st) {
    for (auto _ : st) {
        CColorQuantizer q(256, 8);
        q.ProcessBaseLayer(*Layer().t);
        RGBQUAD palette[256];
        benchmark::DoNotOptimize(q.GetColorTable(palette, 256));
    }
}
// An 8-bit table of the shared layer's size whose palette is the octree's for the shared layer.
struct EightBitTable {
    LayerTable t;
    explicit EightBitTable(int w = Layer().w, int h = Layer().h) {
        t.nWidth = w;
        t.nHeight = h;
        t.nBpp = 8;
        t.nPalColors = 256;
        t.pPalette = AllocPalette(256);
        {
            CColorQuantizer q(256, 8);
            q.ProcessBaseLayer(*Layer().t);
            q.GetColorTable(t.pPalette, 256);
        }
        LayerRecord& o = t.rec[0];
        o.bUsed = 1;
        o.bVisible = 1;
        o.nWidth = w;
        o.nHeight = h;
        o.nRowSize = static_cast<int>(DibRowBytes(8, w));
        o.nBitsSize = o.nRowSize * h;
        o.nPlaneSize = w * h;
        o.pBits = AllocLayerBufferFilled(static_cast<std::size_t>(o.nBitsSize), 0);
        o.pTrans = AllocLayerBufferFilled(static_cast<std::size_t>(o.nPlaneSize), 255);
        t.pWorkBits = AllocLayerBuffer(static_cast<std::size_t>(o.nBitsSize));
        t.pWorkTrans = AllocLayerBufferFilled(static_cast<std::size_t>(o.nPlaneSize), 255);
        t.nWorkSize = o.nBitsSize;
    }
    ~EightBitTable() {
        LayerRecord& o = t.rec[0];
        FreeLayerBuffer(o.pBits);
        FreeLayerBuffer(o.pTrans);
        FreeLayerBuffer(t.pWorkBits);
        FreeLayerBuffer(t.pWorkTrans);
        FreePalette(t.pPalette);
    }
    EightBitTable(const EightBitTable&) = delete;
    EightBitTable& operator=(const EightBitTable&) = delete;
};
// The pixels of the 24 to 8-bit conversion: the nearest entry of a 256-colour palette for each.
void BM_MapTo8Bit(benchmark::State& st) {
    EightBitTable out;
    for (auto _ : st) Layer().engine.ConvertTo8Bit(*Layer().t, out.t, 0);
}
// 8 back to 24 bits: each index through the palette.
void BM_To24Bit(benchmark::State& st) {
    EightBitTable eight;
    Layer().engine.ConvertTo8Bit(*Layer().t, eight.t, 0);
    Target out(Layer().w, Layer().h);
    for (auto _ : st) Layer().engine.ConvertTo24Bit(eight.t, *out.t, 0);
}
// Black and white by the ordered dither, into the work image.
void BM_OrderedDither(benchmark::State& st) {
    for (auto _ : st) Layer().engine.ThresholdOrderedDither(*Layer().t, 0, 128);
}
void BM_Rotate17(benchmark::State& st) {
    int w = 0, h = 0;
    Plaxon::RotatedSize(Layer().w, Layer().h, 17.0f, w, h);
    Target out(w, h);
    for (auto _ : st) Layer().engine.RotateLayer(*Layer().t, *out.t, 0, 17.0f);
}
void BM_Flip(benchmark::State& st) {
    for (auto _ : st) Layer().engine.FlipLayer(*Layer().t, 0);
}
void BM_Rotate90(benchmark::State& st) {
    Target out(Layer().h, Layer().w);
    for (auto _ : st) Layer().engine.RotateLayer(*Layer().t, *out.t, 0, 90.0f);
}
void BM_Mirror(benchmark::State& st) {
    for (auto _ : st) Layer().engine.MirrorLayer(*Layer().t, 0);
}
// The flips as the document runs them on an image layer: the layer's own buffers are the work image.
template <bool kFlip>
void FlipInPlace(benchmark::State& st) {
    LayerTable& t = *Layer().t;
    LayerRecord& r = t.rec[0];
    std::uint8_t* workBits = t.pWorkBits;
    std::uint8_t* workTrans = t.pWorkTrans;
    t.pWorkBits = r.pBits;
    t.pWorkTrans = r.pTrans;
    for (auto _ : st) {
        if (kFlip)
            Layer().engine.FlipLayer(t, 0);
        else
            Layer().engine.MirrorLayer(t, 0);
    }
    t.pWorkBits = workBits;
    t.pWorkTrans = workTrans;
}
void BM_FlipInPlace(benchmark::State& st) {
    FlipInPlace<true>(st);
}
void BM_MirrorInPlace(benchmark::State& st) {
    FlipInPlace<false>(st);
}
void BM_MeanBrightness(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(Layer().engine.MeanBrightness(*Layer().t, 0));
}
void BM_GridBrightnessSums(benchmark::State& st) {
    float sums[64];
    for (auto _ : st) {
        Layer().engine.GridBrightnessSums(*Layer().t, 0, sums);
        benchmark::DoNotOptimize(sums);
    }
}
void BM_SplitLayerRgb(benchmark::State& st) {
    const std::size_t n = static_cast<std::size_t>(Layer().w) * static_cast<std::size_t>(Layer().h);
    std::vector<std::uint8_t> planes(3 * n);
    for (auto _ : st) {
        Layer().engine.SplitLayerRgb(*Layer().t, 0, planes.data(), planes.data() + n, planes.data() + 2 * n);
        benchmark::ClobberMemory();
    }
}
void BM_Shrink10(benchmark::State& st) {
    const int w = Layer().w * 9 / 10, h = Layer().h * 9 / 10;
    Target out(w, h);
    for (auto _ : st) Layer().engine.ResampleLayer(*Layer().t, *out.t, 0, w, h, 1.0f / 0.9f, 1.0f / 0.9f);
}
void BM_Enlarge2(benchmark::State& st) {
    const int w = Layer().w * 2, h = Layer().h * 2;
    Target out(w, h);
    for (auto _ : st) Layer().engine.ResampleLayer(*Layer().t, *out.t, 0, w, h, 0.5f, 0.5f);
}
void BM_WarpTrapezoid(benchmark::State& st) {
    const int w = Layer().w, h = Layer().h;
    Target out(w, h);
    const PointI quad[4] = {{w / 5, 0}, {w - w / 5, 0}, {w - 1, h - 1}, {0, h - 1}};
    for (auto _ : st)
        Layer().engine.WarpLayerToQuad(0, 0, w, h, quad, *Layer().t, *out.t, 0, st.range(0) != 0);
}
// The same warp on an 8-bit canvas: palette indices in and out.
void BM_WarpTrapezoid8Bit(benchmark::State& st) {
    const int w = Layer().w, h = Layer().h;
    EightBitTable source, out;
    Layer().engine.ConvertTo8Bit(*Layer().t, source.t, 0);
    const PointI quad[4] = {{w / 5, 0}, {w - w / 5, 0}, {w - 1, h - 1}, {0, h - 1}};
    for (auto _ : st) Layer().engine.WarpLayerToQuad(0, 0, w, h, quad, source.t, out.t, 0, st.range(0) != 0);
}
// Rotation and resampling on an 8-bit canvas.
void BM_Rotate17EightBit(benchmark::State& st) {
    EightBitTable source;
    Layer().engine.ConvertTo8Bit(*Layer().t, source.t, 0);
    int w = 0, h = 0;
    Plaxon::RotatedSize(Layer().w, Layer().h, 17.0f, w, h);
    EightBitTable out(w, h);
    for (auto _ : st) Layer().engine.RotateLayer(source.t, out.t, 0, 17.0f);
}
void BM_Enlarge2EightBit(benchmark::State& st) {
    EightBitTable source;
    Layer().engine.ConvertTo8Bit(*Layer().t, source.t, 0);
    const int w = Layer().w * 2, h = Layer().h * 2;
    EightBitTable out(w, h);
    for (auto _ : st) Layer().engine.ResampleLayer(source.t, out.t, 0, w, h, 0.5f, 0.5f);
}

}  // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopyCores)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrightnessContrast)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AutoStretch)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Histograms)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShadowR17)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ApplyShadowTrueColour)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApplyShadowIndexed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ApplyShadowText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColourBalance)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Grey)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_QuantizePalette)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MapTo8Bit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_To24Bit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OrderedDither)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WarpTrapezoid8Bit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Rotate17EightBit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Enlarge2EightBit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Rotate17)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Flip)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Mirror)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FlipInPlace)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MirrorInPlace)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MeanBrightness)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GridBrightnessSums)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SplitLayerRgb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Shrink10)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Enlarge2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WarpTrapezoid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
