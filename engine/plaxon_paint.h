// Included inside class Plaxon (engine/plaxon.h); do not include elsewhere.
// Brushes, lines, shapes and the bucket fill. All of them read the committed layer or the work image and
// write the work image through the layer accessors; the fill also writes the layer's transparency plane
// and the line's mask modes write the selection mask.
public:
// Largest stamp radius: a stamp of radius r uses 2r x 2r cells of PaintCellMap.
static constexpr int kMaxStampRadius = 25;

// ---- soft brush and disc stamps (engine/brush.cpp) ------------------------------------------------------
void PaintSoftBrush(int erase, int x, int y, COLORREF colour, int radius, LayerTable& table, int layer,
                    int blend);
void PaintSoftStamp(int erase, int x, int y, COLORREF colour, int radius, LayerTable& table, int layer,
                    int blend);
// The spray's stamp; the radius is clamped to kMaxStampRadius.
void PaintDiscStamp(int x, int y, COLORREF colour, int radius, LayerTable& table, int layer);
// False when a ring point fell outside the layer (the ring stops there).
bool PaintBrushRing(int erase, int cx, int cy, int d, float stampRadius, COLORREF colour, LayerTable& table,
                    int layer, int blend);
// True when (x, y) lies outside the layer. Draws one value from EngineRand() per call.
bool PaintBrushCell(int erase, int x, int y, COLORREF colour, float fraction, LayerTable& table, int layer,
                    int blend);

// ---- lines and outlines (engine/shapes.cpp) ---------------------------------------------------------------
// mode 0 stamps the soft brush, 1 marks the selection outline (2), 2 also marks the end points'
// neighbours (5). False (nothing drawn) when checkSize is set and size is 0, or when the walk would
// take more than 2^25 steps (coordinates no layer can hold).
bool DrawLine(int erase, int mode, int x1, int y1, int x2, int y2, COLORREF colour, int size,
              LayerTable& table, int layer, int checkSize, int blend, double scale);
void PaintRectOutline(int x1, int y1, int x2, int y2, COLORREF colour, int size, LayerTable& table,
                      int layer);
bool MarkSelectionLine(int x1, int y1, int x2, int y2, LayerTable& table, int layer);
void PaintCircleOutline(int cx, int cy, int r, COLORREF colour, int size, LayerTable& table, int layer);
void PaintEllipseOutline(int cx, int cy, int rx, int ry, COLORREF colour, LayerTable& table, int layer);
void PaintArc(int cx, int cy, int rx, int ry, float angle1, float angle2, LayerTable& table, int layer,
              COLORREF colour);
// The crossing of the line through p1, p2 with the line through p3, p4, truncated toward zero. For
// parallel or coinciding lines the result is p1, and for a crossing beyond the int range the nearest
// representable point; in both cases *ok (when given) becomes false, else true.
static PointI IntersectLines(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                             bool* ok = nullptr);

// ---- bucket fill (engine/flood_fill.cpp) ------------------------------------------------------------------
// The fill's pending positions: a growable array used last in, first out.
using FillStack = std::vector<PointI>;
void FloodFillLayer(int x, int y, COLORREF colour, LayerTable& table, int layer, int tolerance, int feather);
void PushFillNeighbour(LayerTable& table, int layer, int x, int y, FillStack& stack, QuadColor refColour,
                       int refTrans, std::uint8_t* visited, int tolerance);

private:
// Raw rows of a complete true-colour layer and its work image, for the painters' inner loops; they
// give the same results as the layer accessors, which handle every other kind of layer.
struct PaintSurface {
    LayerTable* table = nullptr;
    LayerRecord* rec = nullptr;
    int w = 0;
    int h = 0;
    std::size_t rowSize = 0;
    std::uint8_t* bits = nullptr;
    std::uint8_t* trans = nullptr;
    std::uint8_t* workBits = nullptr;
    std::uint8_t* workTrans = nullptr;
    const std::uint8_t* sel = nullptr;
    int selW = 0;
    int selH = 0;
    QuadColor outside = 0;  // the colour read outside the layer

    // False (and `out` unusable) unless the layer is one the raw form covers.
    static bool Make(LayerTable& table, int layer, QuadColor outsideColour, PaintSurface& out);
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
    }
    std::uint8_t* WorkPixel(int x, int y) const {
        return workBits + static_cast<std::size_t>(y) * rowSize + 3 * static_cast<std::size_t>(x);
    }
    bool Selected(int x, int y) const {
        return sel && x >= 0 && y >= 0 && x < selW && y < selH &&
               sel[static_cast<std::size_t>(y) * static_cast<std::size_t>(selW) +
                   static_cast<std::size_t>(x)] != 0;
    }
    // The work transparency of an inside pixel, with what the table records about it.
    void PutWorkTrans(std::size_t i, int value) const {
        workTrans[i] = static_cast<std::uint8_t>(value);
        if (rec->nKind == kLayerImage) table->bPlaneChanged = 1;
        if (rec->nKind == kLayerMeasure && table->pVecTouched &&
            static_cast<std::int64_t>(i) < table->nVecPlaneBytes)
            table->pVecTouched[i] = value != 0 ? 1 : 0;
        rec->bPainted = 1;
    }
};

// Writes a selection-mask byte inside the mask's own bounds (index with its own width).
static void SetSelMaskByte(LayerTable& table, int x, int y, std::uint8_t value);
bool BrushCell(const PaintSurface* s, int erase, int x, int y, QuadColor colour, float fraction,
               LayerTable& table, int layer, int blend);
bool BrushRing(const PaintSurface* s, int erase, int cx, int cy, int d, float stampRadius, QuadColor colour,
               LayerTable& table, int layer, int blend);
void FillStampGaps(const PaintSurface* s, int erase, int r, LayerTable& table, int layer);
void ClearCellMap(int x, int y, int r);
// The fill over raw rows when the layer is true-colour and complete; false to use the accessor form.
bool FloodFillTrueColour(int x, int y, QuadColor quad, LayerTable& table, int layer, int tolerance,
                         int feather, std::uint8_t* visited);

public:
