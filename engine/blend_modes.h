// Pixel arithmetic of layer composition: the blend modes, the opacity factor, the display alpha rule and
// the row kernel that composes one layer row into a 32-bit destination row. Plain functions over raw rows,
// shared by the display, merging, flattening and their tests.
#pragma once
#include <cstdint>

#include "platform/core/colour.h"

// Blend modes of a layer (the record's blend byte). 1 and values above 9 compose like normal.
enum BlendModeId : int {
    kBlendNormal = 0,
    kBlendMultiply = 2,
    kBlendScreen = 3,
    kBlendDarken = 4,
    kBlendLighten = 5,
    kBlendDifference = 6,
    kBlendNegation = 7,
    kBlendExclusion = 8,
    kBlendOverlay = 9,
};

// One channel of modes 2 to 9: a is what lies below, b the layer's channel. Other modes give b.
inline int BlendModeChannel(int mode, int a, int b) {
    switch (mode) {
        case kBlendMultiply:
            return (a * b) >> 8;
        case kBlendScreen:
            return 255 - (((255 - a) * (255 - b)) >> 8);
        case kBlendDarken:
            return a < b ? a : b;
        case kBlendLighten:
            return a > b ? a : b;
        case kBlendDifference:
            return a > b ? a - b : b - a;
        case kBlendNegation: {
            const int d = 255 - a - b;
            return 255 - (d < 0 ? -d : d);
        }
        case kBlendExclusion:
            return (a + b - ((a * b) >> 7)) & 0xFF;
        case kBlendOverlay:
            return b < 128 ? (a * b) >> 7 : 255 - (((255 - a) * (255 - b)) >> 7);
        default:
            return b;
    }
}

inline bool IsReplacingBlend(int mode) {
    return mode >= kBlendMultiply && mode <= kBlendOverlay;
}

// The record part of the opacity: (255 - nTransparency) / 255 in single precision.
inline float LayerOpacityFactor(int layerTransparency) {
    return static_cast<float>(255 - layerTransparency) * 0.003921569f;
}

// The opacity k of a pixel with transparency byte t (1..255) of a layer with record factor kLayer.
inline float PixelOpacity(int t, float kLayer) {
    const double pixel = t == 255 ? 1.0 : t * 0.00392156862745098;
    return static_cast<float>(pixel * kLayer);
}

// The display alpha after a layer pixel of transparency t (> 0) was composed over alpha A.
inline int NextDisplayAlpha(int alpha, int t) {
    if (alpha == 0) return t;
    const int v = alpha * (t + 1);
    return v > 255 ? 255 : v;
}

// Where the colour of a layer's pixels comes from.
enum class SpanSource : std::uint8_t {
    kTrueColour,  // 3 bytes blue, green, red per pixel
    kIndexed,     // palette indices of 1, 4 or 8 bits into `palette`
    kSolid,       // every pixel has `solid` (text layers)
};

struct SpanStyle {
    SpanSource source = SpanSource::kTrueColour;
    int bpp = 24;                      // index size for kIndexed
    const RGBQUAD* palette = nullptr;  // kIndexed: the canvas palette
    int paletteCount = 0;              // entries in palette; indices at or above read black
    QuadColor solid = 0;               // kSolid
    bool black = false;                // colours become 0, 0, 0 (true-colour and solid sources)
    int mode = kBlendNormal;           // the layer's blend byte
    bool base = false;                 // the base layer is written, not blended
    float opacity[256] = {};           // k for each transparency byte (filled by MakeSpanStyle)
};

// A composed canvas holds colours already scaled by their alpha (the base layer is written as colour x
// opacity); a layer stores its colours unscaled. The stored channel value for a pixel of alpha `alpha`
// that composes back, as the base layer, to `shown`: the smallest such value, or the brightest the
// alpha can show when none does (a replacing blend over a nearly clear pixel). Both arguments 0..255.
std::uint8_t StoredChannelForShown(int alpha, int shown);
// A composed pixel (quad colour with its alpha in the fourth byte) with its colours unscaled that way.
std::uint32_t UnscaledCompositePixel(std::uint32_t composed);

// Fills the opacity table of a style for a layer's record transparency.
void FillSpanOpacity(SpanStyle& style, int layerTransparency);

// Composes one destination row of `width` pixels: colMap[i] is the layer column under destination pixel
// i, or -1 where the layer does not reach; bitsRow and transRow are the layer's pixel and transparency
// rows under this destination row (the destination is left alone when either is null).
void ComposeSpan(std::uint32_t* dst, int width, const int* colMap, const std::uint8_t* bitsRow,
                 const std::uint8_t* transRow, const SpanStyle& style);
