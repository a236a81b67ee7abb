// Included inside class Plaxon (engine/plaxon.h); do not include elsewhere.
public:
    // Neighbourhood filters on one layer: each reads the layer's committed buffers and writes the
    // document's work image through dabs, unless its comment says it writes the layer itself.

    // Grey convolution with a size x size row-major kernel; with `grey` (width x height ints) the result
    // goes there instead of being painted. The border flag blackens the layer's outer edge.
    bool ConvolveLayer(LayerTable& table, int layer, std::uint8_t border, const int* kernel, int size,
                       int* grey = nullptr);
    // Fills `field` (width x height floats) with gy / gx of the green channel's Sobel responses.
    bool ComputeDirectionField(LayerTable& table, int layer, float* field);
    // WorkMask = 1 where R + G + B > level (pixels with non-zero transparency only).
    bool BuildBrightnessMask(LayerTable& table, int layer, int level);
    // WorkMask = 1 where the sum of the three low bytes of values[i] > level.
    bool BuildThresholdMask(LayerTable& table, int layer, const int* values, int level);
    // Weighted box average over an a x a window, centre weight b. False without an own image or a, b < 1.
    bool FilterSoften(LayerTable& table, int layer, int a, int b);
    bool FilterErode(LayerTable& table, int layer, int a);
    // False without an own image.
    bool FilterDilate(LayerTable& table, int layer, int a);
    bool FilterRemoveNoise(LayerTable& table, int layer, int n, int d);
    bool FillUniformWindows(LayerTable& table, int layer, int n, int d);
    bool RepairIsolatedPixels(LayerTable& table, int layer);
    void ApplyNeighbourPattern(LayerTable& table, int layer, int x, int y, const int flags[8]);
    // Random diagonal strokes of 4-pixel dabs; draws from the engine's generator.
    bool FilterStamp(LayerTable& table, int layer, int a, int b);
    bool FilterEdgeEnhance(LayerTable& table, int layer, int a, int b);
    bool ThresholdByLevel(LayerTable& table, int layer, std::uint8_t level);
    bool ThresholdOrderedDither(LayerTable& table, int layer, std::uint8_t level);
    // Writes the diffused greys into the layer's own pixel buffer on a true-colour canvas.
    bool ThresholdErrorDiffusion(LayerTable& table, int layer, std::uint8_t level);

    // Frees the previous WorkMask and makes a zeroed one of width x height; false when it cannot.
    bool AllocWorkMask(int width, int height);
