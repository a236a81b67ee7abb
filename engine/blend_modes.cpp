/*
 * Blends rows of layer pixels into 32-bit destination rows, and turns composed colours back into
 * stored ones. ComposeSpan chooses a compiled variant of the pixel loop once per row, from the
 * colour source, the base flag and the blend mode. That loop looks up its opacity by transparency
 * byte, so FillSpanOpacity has to run on the style first. The way back uses a lookup table built
 * with the same scaling and truncation as the base layer's arithmetic, so the two must change
 * together.
 */
#include "engine/blend_modes.h"

void FillSpanOpacity(SpanStyle& style, int layerTransparency) {
    const float kLayer = LayerOpacityFactor(layerTransparency);
    style.opacity[0] = 0.0f;
    for (int t = 1; t < 256; ++t) style.opacity[t] = PixelOpacity(t, kLayer);
}

namespace {

// For each alpha, the stored channel value of every shown one (see StoredChannelForShown).
class UnscaleTable {
  public:
    UnscaleTable() {
        const float kLayer = LayerOpacityFactor(0);
        for (int a = 0; a < 256; ++a) {
            const float k = PixelOpacity(a, kLayer);
            std::uint8_t* row = m_table[a];
            // The highest shown value that already has an entry. Filling only above it keeps the
            // smallest stored value: at alpha 128 (k about 0.502) stored 199 shows 99 and 200
            // shows 100, so row[100] is 200.
            int filled = -1;
            // Shown values grow by at most one per stored step (k <= 1), so each is reached.
            for (int stored = 0; stored < 256; ++stored) {
                // Alpha 0 maps each value to itself, since k would be 0 and nothing could be
                // scaled back.
                const int shown = a == 0 ? stored : static_cast<int>(static_cast<float>(stored) * k);
                for (int v = filled + 1; v <= shown && v < 256; ++v)
                    row[v] = static_cast<std::uint8_t>(stored);
                if (shown > filled) filled = shown < 255 ? shown : 255;
            }
            for (int v = filled + 1; v < 256; ++v) row[v] = 255;
        }
    }
    std::uint8_t Stored(int alpha, int shown) const { return m_table[alpha][shown]; }

  private:
    std::uint8_t m_table[256][256] = {};
};

const UnscaleTable& Unscale() {
    // Built on the first call and only read afterwards.
    static const UnscaleTable table;
    return table;
}

}  // namespace

std::uint8_t StoredChannelForShown(int alpha, int shown) {
    return Unscale().Stored(alpha & 0xFF, shown & 0xFF);
}

// One alpha selects the row for all three channels and is kept as it is: 0x80640000 becomes
// 0x80C80000.
std::uint32_t UnscaledCompositePixel(std::uint32_t composed) {
    const int a = static_cast<int>(composed >> 24);
    const UnscaleTable& t = Unscale();
    return static_cast<std::uint32_t>(t.Stored(a, static_cast<int>(composed & 0xFF))) |
           static_cast<std::uint32_t>(t.Stored(a, static_cast<int>((composed >> 8) & 0xFF))) << 8 |
           static_cast<std::uint32_t>(t.Stored(a, static_cast<int>((composed >> 16) & 0xFF))) << 16 |
           (composed & 0xFF000000u);
}

namespace {

template <SpanSource kSource>
inline QuadColor SourceColour(const SpanStyle& s, const std::uint8_t* bitsRow, int x) {
    if constexpr (kSource == SpanSource::kTrueColour) {
        if (s.black) return 0;
        const std::uint8_t* p = bitsRow + 3 * x;
        return MakeQuad(p[0], p[1], p[2]);
    } else if constexpr (kSource == SpanSource::kIndexed) {
        int index = 0;
        if (s.bpp == 8) {
            index = bitsRow[x];
        } else if (s.bpp == 4) {
            // The left pixel of a pair sits in the high four bits.
            index = (bitsRow[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
        } else {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted by 5.
            index = (bitsRow[x >> 3] >> (7 - (x & 7))) & 1;
        }
        if (!s.palette || index >= s.paletteCount) return 0;
        const RGBQUAD& e = s.palette[index];
        return MakeQuad(e.rgbBlue, e.rgbGreen, e.rgbRed);
    } else {
        // The fourth byte must be clear, because ComposeSpanT ORs the alpha into it.
        return s.black ? 0 : (s.solid & 0x00FFFFFFu);
    }
}

enum class SpanKind { kBase, kReplace, kNormal };

template <SpanSource kSource, SpanKind kKind>
void ComposeSpanT(std::uint32_t* dst, int width, const int* colMap, const std::uint8_t* bitsRow,
                  const std::uint8_t* transRow, const SpanStyle& s) {
    for (int i = 0; i < width; ++i) {
        const int x = colMap[i];
        if (x < 0) continue;
        const int t = transRow[x];
        // A clear pixel leaves both colour and alpha below untouched; NextDisplayAlpha also
        // expects t above 0.
        if (t == 0) continue;
        const QuadColor c = SourceColour<kSource>(s, bitsRow, x);
        const std::uint32_t d = dst[i];
        const float k = s.opacity[t];
        std::uint32_t colour = 0;
        if (kKind == SpanKind::kNormal && k == 1.0f) {
            colour = c;  // b x 1 + a x 0 is b exactly
        } else if (kKind == SpanKind::kNormal && k == 0.0f) {
            // The colour below stays, yet the alpha is still updated further down.
            colour = d & 0x00FFFFFFu;
        } else {
            for (int ch = 0; ch < 3; ++ch) {
                const int b = static_cast<int>((c >> (8 * ch)) & 0xFF);
                const int a = static_cast<int>((d >> (8 * ch)) & 0xFF);
                int v = 0;
                if constexpr (kKind == SpanKind::kBase) {
                    v = static_cast<int>(static_cast<float>(b) * k);
                } else if constexpr (kKind == SpanKind::kReplace) {
                    // Opacity k plays no part here: multiply with a = 100 and b = 200 gives 78 for
                    // any t above 0.
                    v = BlendModeChannel(s.mode, a, b);
                } else {
                    v = static_cast<int>(static_cast<float>(b) * k + static_cast<float>(a) * (1.0f - k));
                }
                colour |= static_cast<std::uint32_t>(v) << (8 * ch);
            }
        }
        // Uses the pixel's own t, not k, so the layer's opacity doesn't affect the alpha.
        const int alpha = NextDisplayAlpha(static_cast<int>(d >> 24), t);
        dst[i] = colour | (static_cast<std::uint32_t>(alpha) << 24);
    }
}

template <SpanSource kSource>
void ComposeSpanFor(std::uint32_t* dst, int width, const int* colMap, const std::uint8_t* bitsRow,
                    const std::uint8_t* transRow, const SpanStyle& s) {
    // Tested first, so a base layer's blend mode is ignored.
    if (s.base) {
        ComposeSpanT<kSource, SpanKind::kBase>(dst, width, colMap, bitsRow, transRow, s);
    } else if (IsReplacingBlend(s.mode)) {
        ComposeSpanT<kSource, SpanKind::kReplace>(dst, width, colMap, bitsRow, transRow, s);
    } else {
        ComposeSpanT<kSource, SpanKind::kNormal>(dst, width, colMap, bitsRow, transRow, s);
    }
}

}  // namespace

void ComposeSpan(std::uint32_t* dst, int width, const int* colMap, const std::uint8_t* bitsRow,
                 const std::uint8_t* transRow, const SpanStyle& s) {
    // Solid sources need a non-null bitsRow too, although their colour doesn't come from it.
    if (!bitsRow || !transRow) return;
    switch (s.source) {
        case SpanSource::kTrueColour:
            ComposeSpanFor<SpanSource::kTrueColour>(dst, width, colMap, bitsRow, transRow, s);
            break;
        case SpanSource::kIndexed:
            ComposeSpanFor<SpanSource::kIndexed>(dst, width, colMap, bitsRow, transRow, s);
            break;
        case SpanSource::kSolid:
            ComposeSpanFor<SpanSource::kSolid>(dst, width, colMap, bitsRow, transRow, s);
            break;
    }
}
