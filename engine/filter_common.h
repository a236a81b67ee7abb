// Conventions shared by the neighbourhood and artistic filters.
//
// Numeric policy, fixed here once:
//  - a random fraction is rand15() x 3.0518509447574615e-05 computed in 32-bit float (0 to 1 inclusive);
//    a random integer below n is that fraction x n in float, truncated toward zero, so it can equal n:
//    every caller keeps its use in bounds (points outside a layer are simply not available);
//  - the constant 0.1 of the edge filter is a 32-bit float; products with it are float, truncated;
//  - integer divisions truncate toward zero (C++ semantics), including (err x w) / 16 of the diffusion;
//  - the grey of a colour is (R + G + B) / 3 in integers.
#pragma once
#include <cstdint>

#include "engine/plaxon.h"
#include "platform/core/rand15.h"

namespace filters {

inline float RandomFraction() {
    return static_cast<float>(EngineRand().Next()) * 3.0518509447574615e-05f;
}
inline int RandomBelow(int n) {
    return static_cast<int>(RandomFraction() * static_cast<float>(n));
}

inline int Grey(QuadColor c) {
    return (QuadRed(c) + QuadGreen(c) + QuadBlue(c)) / 3;
}
inline int ChannelDistance(QuadColor a, QuadColor b) {
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    return d(QuadRed(a), QuadRed(b)) + d(QuadGreen(a), QuadGreen(b)) + d(QuadBlue(a), QuadBlue(b));
}
inline int Clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}
inline QuadColor GreyQuad(int g) {
    return MakeQuad(g, g, g);
}

// Sets the engine's progress percent and tells its progress control.
inline void PostProgress(Plaxon& engine, int percent) {
    engine.Info.nProgress = percent;
    if (engine.pProgressWnd) engine.pProgressWnd->SetProgress(percent);
}

// Asked between rows by the operations that can stop: true, and the engine marked stopped, once the
// user asked the running operation to stop. The operation then returns at once.
inline bool StopAsked(Plaxon& engine) {
    if (!engine.pProgressWnd || !engine.pProgressWnd->StopRequested()) return false;
    engine.bStopped = true;
    return true;
}

// StopAsked for the operations that stop between bands, honoured only while the caller has declared the
// operation stoppable (it then puts back what was begun); any other caller gets the whole result.
inline bool StopWanted(Plaxon& engine) {
    return engine.bStoppable && StopAsked(engine);
}

// PostProgress, then StopWanted: true when the operation is to return now.
inline bool ProgressOrStop(Plaxon& engine, int percent) {
    PostProgress(engine, percent);
    return StopWanted(engine);
}

inline bool ValidLayer(const LayerTable& table, int layer) {
    if (layer < 0 || layer >= kMaxLayers) return false;
    const LayerRecord& r = table.rec[layer];
    return r.pBits && r.pTrans && r.nWidth > 0 && r.nHeight > 0;
}

}  // namespace filters
