// Included inside class Plaxon (engine/plaxon.h); do not include elsewhere.
public:
    // Artistic and random filters on one layer: they read the layer's committed buffers and write the
    // work image through dabs; the random ones draw from the engine's generator in a fixed order.

    bool FilterWatercolor(LayerTable& table, int layer);
    // Per-channel average of the most populated of 31 brightness bins in the (2 radius + 1) square.
    QuadColor DominantBrightnessColor(const LayerTable& table, int layer, int x, int y, int radius, int bins) const;
    bool FilterHanjiPaper(LayerTable& table, int layer);
    void PaperDab(LayerTable& table, int layer, int x, int y, QuadColor colour, float strength);
    bool FilterFrostedGlass(LayerTable& table, int layer, int d);
    // The colour of a brightness bin drawn in proportion to its count; the pixel's own colour when every
    // draw lands on an empty bin.
    QuadColor PickWeightedBinColor(const LayerTable& table, int layer, int x, int y, int d);
    // False when the occupancy grid cannot be allocated.
    bool FilterDalmatian(LayerTable& table, int layer, int s, int n);
    bool FilterRaindrops(LayerTable& table, int layer, int s, int n);
    static QuadColor LightenColor(QuadColor colour, int amount);
    static QuadColor DarkenColor(QuadColor colour, int amount);
    // Modes 0 to 4 over the rectangle x0 <= x < x1, y0 <= y < y1; radius 0 is automatic. False when y0 = y1.
    bool FilterLens(LayerTable& table, int layer, int mode, bool fade, double strength, int radius, int x0,
                    int x1, int y0, int y1);
    bool FilterLineColoring(LayerTable& table, int layer, const float* field, int maxLength, int passes);
    bool FilterOilPaint(LayerTable& table, int layer, const float* field, int maxLength);
    bool FilterDropColoring(LayerTable& table, int layer, int r);
    void PaintDrop(LayerTable& table, int layer, int x, int y, QuadColor colour, int r);
    // False when a point of the ring fell outside the layer (the ring stops there).
    bool PaintDropRing(LayerTable& table, int layer, int x, int y, int i, QuadColor colour);
    // False ("outside") when the point lies outside the layer.
    bool PaintDropPoint(LayerTable& table, int layer, int px, int py, QuadColor colour);
    bool FilterRegionExpand(LayerTable& table, int layer, int tolerance);
    // Pushes and marks (x, y) when it is inside, unvisited and within the tolerance of the seed colour.
    void PushRegionNeighbour(const LayerTable& table, int layer, int x, int y, QuadColor seed, int tolerance,
                             std::vector<PointI>& stack);
