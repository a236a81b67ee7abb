// A one-layer table with an engine object, for tests of the operations that read a layer and write the
// work image: pixel setters, the document's load of the work image, and readers of the result.
#pragma once
#include <cstring>
#include <vector>

#include "engine/plaxon.h"
#include "platform/core/rand15.h"
#include "tests/engine/layer_fixture.h"

struct LayerScene {
    explicit LayerScene(int w, int h, int bpp = 24) : fx(w, h, bpp), engine(8, 8, 24, 0) {
        engine.Info.clrBkgnd = MakeQuad(255, 255, 255);
    }
    LayerTableFixture fx;
    Plaxon engine;

    LayerTable& t() { return fx.table(); }
    LayerRecord& r() { return fx.rec(0); }
    int W() { return r().nWidth; }
    int H() { return r().nHeight; }

    void Set(int x, int y, QuadColor c) {
        std::uint8_t* p = r().pBits + fx.PixelOffset(0, x, y);
        p[0] = static_cast<std::uint8_t>(QuadBlue(c));
        p[1] = static_cast<std::uint8_t>(QuadGreen(c));
        p[2] = static_cast<std::uint8_t>(QuadRed(c));
    }
    void Set(int x, int y, int b, int g, int red) { Set(x, y, MakeQuad(b, g, red)); }
    void Fill(QuadColor c) {
        for (int y = 0; y < H(); ++y)
            for (int x = 0; x < W(); ++x) Set(x, y, c);
        LoadWork();
    }
    void Fill(int b, int g, int red) { Fill(MakeQuad(b, g, red)); }
    void Alpha(int x, int y, int a) { r().pTrans[y * W() + x] = static_cast<std::uint8_t>(a); }
    // Random colours from `seed`, then the work image loaded.
    void Randomise(std::uint32_t seed) {
        Rand15 g(seed);
        for (int y = 0; y < H(); ++y)
            for (int x = 0; x < W(); ++x)
                Set(x, y, MakeQuad(g.Next() & 0xFF, g.Next() & 0xFF, g.Next() & 0xFF));
        LoadWork();
    }

    // The document copies the layer into the work image before an operation and back after it.
    void LoadWork() {
        std::memcpy(t().pWorkBits, r().pBits, static_cast<std::size_t>(r().nBitsSize));
        std::memcpy(t().pWorkTrans, r().pTrans, static_cast<std::size_t>(r().nPlaneSize));
    }
    void CommitWork() {
        std::memcpy(r().pBits, t().pWorkBits, static_cast<std::size_t>(r().nBitsSize));
        std::memcpy(r().pTrans, t().pWorkTrans, static_cast<std::size_t>(r().nPlaneSize));
    }

    QuadColor Work(int x, int y) {
        const std::uint8_t* p = t().pWorkBits + fx.PixelOffset(0, x, y);
        return MakeQuad(p[0], p[1], p[2]);
    }
    QuadColor Layer(int x, int y) {
        const std::uint8_t* p = r().pBits + fx.PixelOffset(0, x, y);
        return MakeQuad(p[0], p[1], p[2]);
    }
    int WorkAlpha(int x, int y) { return t().pWorkTrans[y * W() + x]; }
    std::vector<std::uint8_t> WorkBytes() { return {t().pWorkBits, t().pWorkBits + r().nBitsSize}; }
    std::vector<std::uint8_t> LayerBytes() { return {r().pBits, r().pBits + r().nBitsSize}; }
};
