// Included inside class Plaxon (engine/plaxon.h); do not include elsewhere.
// Gradient strokes, photo frames, the water-drop brush, text into a layer, and
// the area and bilinear samplers the text (and the resizing of layers) read
// pictures with.
public:
// ---- gradient stroke (engine/gradient.cpp)
// --------------------------------------------------------------- One stroke of
// a gradient fill: colour from where the stroke line y = m x + A crosses the
// base line. kind 1 linear, otherwise mirrored; colourMode 1 one colour,
// otherwise two.
void PaintGradient(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2, int anchorX,
                   int anchorY, int ex1, int ey1, int ex2, int ey2, COLORREF colour1, COLORREF colour2,
                   LayerTable& table, int layer, int strokeWidth, double zoom, int intercept, double slope,
                   int kind, int colourMode);
// Position 0 .. 1 of a layer column in the gradient rectangle (left, right);
// exposed for the tool's preview and for tests.
static double GradientPosition(int left, int right, int px, int x1, int x2, int kind);

// ---- photo frame (engine/photo_frame.cpp)
// ---------------------------------------------------------------
void DrawPhotoFrame(int style, int thickness, COLORREF colour1, COLORREF colour2, LayerTable& table,
                    int layer);

// ---- water-drop brush (engine/water_drop.cpp)
// -----------------------------------------------------------
void PaintWaterDropStroke(int x1, int y1, int x2, int y2, int size, LayerTable& table, int layer);

// ---- text (engine/text_raster.cpp)
// ---------------------------------------------------------------------- Draws
// text through `rasterizer` (null: the installed one) and writes its coverage
// into the layer with its bottom bitmap row on layer row y (y < 0: row height).
// Returns the box of the coverage written, relative to (x, y) (y after that
// adjustment), edges inclusive, (0, 0, 0, 0) when nothing reached the
// threshold; (-1, -1, -1, -1) when the text picture cannot be made.
RectI RasterizeText(TextRasterizer* rasterizer, LayerTable& table, int layer, int x, int y,
                    std::u16string_view text, QuadColor colour, const FontSpec* font, int width, int height,
                    int size, int useCoverage, unsigned format, int widthRatio);
RectI DrawTextIntoLayer(TextRasterizer* rasterizer, LayerTable& table, int layer, int x, int y,
                        const std::u16string& text, QuadColor colour, const FontSpec* font, int width,
                        int height, int size, int useCoverage, unsigned format, int widthRatio);
// The coverage steps on a picture already drawn: `picture` is a 32-bit image of
// at least width x height (rows bottom up) of the text over kTextBackground,
// drawn in `colour`, or in black when `colour` lies too near the background to
// be told from it. Exposed so tests can inject pictures.
RectI RasterizeTextPicture(const Plaxon& picture, LayerTable& table, int layer, int x, int y,
                           QuadColor colour, int width, int height, int size, int useCoverage,
                           int widthRatio);
// Writes coverage values of at least the threshold; returns the box written
// (see RasterizeText).
RectI StampTextCoverage(QuadColor colour, int size, LayerTable& table, int layer, const std::uint8_t* buffer,
                        int width, int height, int x, int y, int useCoverage);
// The text background: blue 55, green 55, red 50.
static constexpr QuadColor kTextBackground = MakeQuad(55, 55, 50, 255);

// ---- samplers (engine/resample_area.cpp)
// ---------------------------------------------------------------- Pixels come
// from `buffer` (indexed through paletteSource's own image and palette when
// that is given), else from paletteSource's own image, else from engine's own
// image; 0 outside. White beyond one pixel past the source.
static QuadColor BilinearSample(float x, float y, const Plaxon* paletteSource, const PixelBufferDesc* buffer,
                                const Plaxon* engine = nullptr);
// The average colour of the area of areaWidth x areaHeight centred on (x, y),
// each source pixel weighted by its overlap with the area.
static QuadColor ResampleArea(float x, float y, float areaWidth, float areaHeight,
                              const Plaxon* paletteSource, const PixelBufferDesc* buffer,
                              const Plaxon* engine);

public:
