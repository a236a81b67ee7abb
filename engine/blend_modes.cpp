#include "engine/blend_modes.h"

void FillSpanOpacity(SpanStyle& style, int layerTransparency) {
    const float kLayer = LayerOpacityFactor(layerTransparency);
    style.opacity[0] = 0.0f;
    for (int t = 1; t < 256; ++t) style.opacity[t] = PixelOpacity(t, kLayer);
}

namespace {

inline QuadColor SourceColour(const SpanStyle& s, const std::uint8_t* bitsRow, int x) {
    switch (s.source) {
        case SpanSource::kTrueColour: {
            if (s.black) return 0;
            const std::uint8_t* p = bitsRow + 3 * x;
            return MakeQuad(p[0], p[1], p[2]);
        }
        case SpanSource::kIndexed: {
            int index = 0;
            if (s.bpp == 8) {
                index = bitsRow[x];
            } else if (s.bpp == 4) {
                index = (bitsRow[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
            } else {
                index = (bitsRow[x >> 3] >> (7 - (x & 7))) & 1;
            }
            if (!s.palette || index >= s.paletteCount) return 0;
            const RGBQUAD& e = s.palette[index];
            return MakeQuad(e.rgbBlue, e.rgbGreen, e.rgbRed);
        }
        case SpanSource::kSolid:
            return s.black ? 0 : (s.solid & 0x00FFFFFFu);
    }
    return 0;
}

}  // namespace

void ComposeSpan(std::uint32_t* dst, int width, const int* colMap, const std::uint8_t* bitsRow,
                 const std::uint8_t* transRow, const SpanStyle& s) {
    if (!bitsRow || !transRow) return;
    const bool replacing = IsReplacingBlend(s.mode);
    for (int i = 0; i < width; ++i) {
        const int x = colMap[i];
        if (x < 0) continue;
        const int t = transRow[x];
        if (t == 0) continue;
        const QuadColor c = SourceColour(s, bitsRow, x);
        const std::uint32_t d = dst[i];
        const float k = s.opacity[t];
        int out[3];
        for (int ch = 0; ch < 3; ++ch) {
            const int b = static_cast<int>((c >> (8 * ch)) & 0xFF);
            const int a = static_cast<int>((d >> (8 * ch)) & 0xFF);
            if (s.base) {
                out[ch] = static_cast<int>(static_cast<float>(b) * k);
            } else if (replacing) {
                out[ch] = BlendModeChannel(s.mode, a, b);
            } else {
                out[ch] = static_cast<int>(static_cast<float>(b) * k + static_cast<float>(a) * (1.0f - k));
            }
        }
        const int alpha = NextDisplayAlpha(static_cast<int>(d >> 24), t);
        dst[i] = static_cast<std::uint32_t>(out[0]) | (static_cast<std::uint32_t>(out[1]) << 8) |
                 (static_cast<std::uint32_t>(out[2]) << 16) | (static_cast<std::uint32_t>(alpha) << 24);
    }
}
