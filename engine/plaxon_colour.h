// Included inside class Plaxon (engine/plaxon.h); do not include elsewhere.
public:
    // Colour operations on one layer. On an indexed canvas the layers show the canvas palette
    // (table.pPalette), so the palette operations change that palette. Colour passes change colour only,
    // never the work image's alpha, except where a selection-gated dab writes the feathered edge.

    // Packed YUV: V in bits 0-7, U in bits 8-15, Y in bits 16-23; RGB as a quad colour.
    static std::uint32_t RgbToYuv(QuadColor rgb);
    static QuadColor YuvToRgb(std::uint32_t yuv);
    // 1024 ints: luminance, red, green, blue histograms of 256 bins.
    void ComputeHistograms(const LayerTable& table, int layer, int* histograms) const;
    int MeanBrightness(const LayerTable& table, int layer) const;
    void GridBrightnessSums(const LayerTable& table, int layer, float* sums) const;
    // Channel 0 all, 1 red, 2 green, 3 blue; low -1 means automatic. False (nothing changed) when the
    // chosen channel has no range.
    bool StretchHistogram(LayerTable& table, int layer, int channel, int low, int high);
    bool AdjustContrastBrightness(LayerTable& table, int layer, int brightness, int contrast, int base);
    bool AdjustColorBalance(int red, int green, int blue, LayerTable& table, int layer);
    // Every pixel of the layer becomes the grey (R + G + B) / 3 of its committed colour in the work image
    // (the nearest palette entry on an indexed canvas, full coverage on a text layer), whatever the
    // selection; the work transparency gets the layer's own, so a clear pixel stays clear.
    void DesaturateLayerPixels(LayerTable& table, int layer);
    // False when the engine holds no image.
    bool NegateCanvas(LayerTable& table, int layer);
    // Paints the source table's layer into the target table's work image at the target's depth, carrying
    // the source alpha. ConvertTo8Bit refuses a source below 8 bits, ConvertTo24Bit one above 24.
    bool ConvertTo8Bit(const LayerTable& source, LayerTable& target, int layer);
    bool ConvertTo24Bit(const LayerTable& source, LayerTable& target, int layer);
    // Planes of canvas width x canvas height bytes; any may be null. False when all three are.
    bool SplitLayerRgb(const LayerTable& table, int layer, std::uint8_t* red, std::uint8_t* green,
                       std::uint8_t* blue) const;
    // This image becomes a 24-bit picture of the plane in one channel (0 red, 1 green, 2 blue).
    bool MakeChannelView(const LayerTable& table, int layer, const std::uint8_t* plane, int channel);
    static void ClearLayerEffect(LayerTable& table, int layer);
    static int ShadowCoverage(const LayerTable& table, int layer, int x, int y, int mode, int r, float area);
    // The radius is clamped to 0..17.
    void MakeShadowEffect(LayerTable& table, int layer, int r);
