// Included inside class Plaxon (engine/plaxon.h); do not include elsewhere.
public:
    // ---- flips and turns --------------------------------------------------------------------------
    // Layer flips read the layer and write the work image, carrying each pixel's transparency.
    bool MirrorLayer(LayerTable& table, int layer);
    bool FlipLayer(LayerTable& table, int layer);
    // Own-image operations; false without an image. The quarter turns hand the result to `target`
    // when it is given, else keep it.
    bool MirrorHorizontal();
    bool FlipVertical();
    bool RotateLeft90(Plaxon* target = nullptr);
    bool RotateRight90(Plaxon* target = nullptr);

    // ---- rotation by any angle (degrees, positive turns clockwise as displayed) ----------------------
    struct RotatedBox {
        int minX = 0, minY = 0, maxX = 0, maxY = 0;
        int width = 0, height = 0;
        PointI corners[4];
    };
    static void RotatedSize(int width, int height, float angle, int& outWidth, int& outHeight);
    // Mode 1: the box corners (minX, minY), (maxX, minY), (minX, maxY), (maxX, maxY); mode 0: the rotated
    // rectangle's corners translated so that the box starts at (0, 0).
    static RotatedBox RotatedCorners(int mode, int width, int height, float angle);
    // Paints `layer` of `source` rotated into the work image of `target`.
    bool RotateLayer(const LayerTable& source, LayerTable& target, int layer, float angle);

    // ---- free-transform warp --------------------------------------------------------------------------
    // Quadrilateral corners top-left, top-right, bottom-right, bottom-left in display orientation.
    // Translates the points so the box starts at (0, 0) and gives the box size and the old minimum.
    static void WarpBounds(PointI quad[4], int& width, int& height, int& minX, int& minY);
    // Maps the source layer onto the quadrilateral (already relative to the region of targetWidth x
    // targetHeight at offset (offsetX, offsetY)) into the target's work image. False (nothing painted)
    // when the quadrilateral cannot be mapped; false with bStopped set (part painted) when the user asked
    // the warp to stop through the progress sink.
    bool WarpLayerToQuad(int offsetX, int offsetY, int targetWidth, int targetHeight, const PointI quad[4],
                         const LayerTable& source, LayerTable& target, int layer, bool coverage);
    // Mesh of (width + 1) x (height + 1) points; false for a degenerate quadrilateral.
    static bool BuildWarpMesh(const PointI quad[4], int width, int height, std::vector<PointI>& mesh);
    // Coverage of the unit square by the cell (corners relative to the square), 0 to 4.
    static int CellCoverage(const PointI cell[4]);
    static bool PointInQuad(const PointI cell[4], PointI p);
    static void SortAroundFirstPoint(std::vector<PointI>& points);

    // ---- resampling a whole layer -------------------------------------------------------------------
    // Paints a width x height picture into the target's work image: pixel (j, i) takes the area sample of
    // the source layer at ((j + 0.5) stepX - 0.5, (i + 0.5) stepY - 0.5) with footprint stepX x stepY,
    // positions clamped into the source, and the transparency of the source pixel under it.
    bool ResampleLayer(const LayerTable& source, LayerTable& target, int layer, int width, int height,
                       float stepX, float stepY);
