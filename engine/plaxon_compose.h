// Included inside class Plaxon (engine/plaxon.h); do not include elsewhere.
public:
// ---- composing layers: the display, merging, flattening, thumbnails and clipboard bitmaps ------------
// The drawing surface type is platform/core/composite_surface.h.

// The view's paint, and with mode 1 or 2 the merge of a run of layers into startLayer, with mode 3 the
// flattened canvas into compositeOut (canvas width x height 32-bit pixels, bottom-up; the caller's buffer
// must hold that many). Composes every visible layer of the chain from startLayer (at most maxLayers
// when maxLayers > 0) into a 32-bit picture at the zoom, centred in viewRect, draws the selection outline
// (outlineMode 0 none, 1 selection, 2 and 5 lines drawn into the mask, 3 flatten pass) and, with present
// set, the grid (gridGap > 0 screen pixels), then blends the picture onto the target. Only the part
// inside the target's clip box is ever built. Colours are COLORREF. False for an empty canvas, a missing
// target (display) or output buffer (mode 3), or a buffer that cannot be had.
bool DrawLayers(LayerTable& table, int startLayer, int currentLayer, int outlineMode, int blinkPhase,
                int maxLayers, class CompositeSurface* target, COLORREF gridColour, COLORREF outlineColour,
                COLORREF secondOutlineColour, int gridGap, int shadeUnselected, const RectI& viewRect,
                float zoomX, float zoomY, int fitToView, int present, int mode, int baseLayer, int recompose,
                std::uint32_t* compositeOut);

// Composes the visible layers of the chain from startLayer into `bits`, a bottom-up 32-bit buffer of
// destRect's size (screen coordinates). A chain that loops or leaves 0..39 ends there.
void ComposeLayerChain(int startLayer, const LayerTable& table, std::uint32_t* bits, int maxLayers,
                       int baseLayer, int offX, int offY, const RectI& destRect, float zoomX,
                       float zoomY) const;

// The view's composition of the chain into `bits` (destRect's size, bottom-up): the same sampling as
// ComposeLayerChain in integer arithmetic, within 1 of it on every colour channel; reuses what lies
// below and above currentLayer when NoteOnlyLayerChanged(currentLayer) was called since the last one.
void ComposeForView(const LayerTable& table, int startLayer, int currentLayer, int maxLayers, int baseLayer,
                    int offX, int offY, const RectI& destRect, float zoomX, float zoomY, std::uint32_t* bits);
// Until the next paint only the pixels of `layer` change (a stroke), so the view may keep the layers
// below and above it as they were composed; -1 withdraws the note.
void NoteOnlyLayerChanged(int layer);
// Until the next paint no pixel of any layer changes (the view only moves or paints again), so canvas
// pixels composed for earlier paints may be shown again.
void NoteLayersUnchanged();
// A layer's pixels may have changed: canvas pixels composed before are not shown again.
void ForgetComposedCanvas();
// Since the last paint only `layer` changed (its pixels, buffers, opacity or blend mode): the canvas
// pixels are not shown again, but when it is the current layer of the last paint the layers below and
// above it, kept at canvas scale, still serve the next paint.
void NoteLayerChanged(int layer);
// Composes up to `rows` more canvas rows for later paints while the program is idle; only valid while no
// layer changed since the last paint. True while rows are still missing.
bool ComposeMissingCanvasRows(const LayerTable& table, int rows);
// Whether the last paint kept its canvas pixels for later ones.
bool KeepsComposedCanvas() const;

// Composes one layer into the bottom-up 32-bit buffer of (destRight - destLeft) x (destBottom - destTop)
// pixels whose top-left pixel is the screen position (destLeft, destTop); the canvas's top-left corner is
// at screen (offX, offY). With black the layer's colours count as black.
void ComposeLayer(bool black, int layer, const LayerTable& table, int offX, int offY, int destLeft,
                  int destTop, int destRight, int destBottom, std::uint32_t* bits, float zoomX, float zoomY,
                  int baseLayer) const;

// The chain composed at zoom 1 over the whole canvas (width x height pixels, bottom-up); empty when the
// canvas is empty or the buffer cannot be had.
std::vector<std::uint32_t> ComposeCanvas(const LayerTable& table, int startLayer, int maxLayers,
                                         int baseLayer) const;

// Grid lines every `gap` screen pixels, in phase with the scaled canvas (offX, offY, scaledW, scaledH),
// drawn into `bits`, the buffer of destRect. Nothing for a gap below 1.
static void DrawGrid(int offX, int offY, int scaledW, int scaledH, const RectI& destRect, std::uint32_t* bits,
                     COLORREF colour, int gap);

// The selection outline (marching ants) of the current layer's mask into `bits`, the buffer of destRect.
void DrawSelectionOutline(const LayerTable& table, int outlineMode, std::uint32_t* bits, int blinkPhase,
                          int rebuild, int currentLayer, float zoomX, float zoomY, int offX, int offY,
                          int scaledW, int scaledH, const RectI& destRect, COLORREF outlineColour,
                          COLORREF secondOutlineColour, int shadeUnselected);

// Lays a layer out on the canvas grid in pViewBits / pViewTrans (reallocated every call). False, with
// the last error set, when a buffer cannot be had.
bool CopyLayer2vwImage(const LayerTable& table, int layer);
// Palette index at canvas (x, y) of the view copy; 0 outside the canvas or on a true-colour canvas.
int GetViewPixelIndex(const LayerTable& table, int x, int y) const;

// A layer thumbnail: the view copy scaled nearest-pixel into destWidth x destHeight at (destX, destY).
bool DrawLayerToDC(class CompositeSurface* target, const LayerTable& table, int layer, int destWidth,
                   int destHeight, int destX, int destY);
// Draws canvas-shaped pixel rows (canvas depth, or 8 bits for a text layer) with their transparency
// plane (null: opaque) scaled into destWidth x destHeight at (destX, destY). False for empty sizes.
bool CompositeLayerToDC(class CompositeSurface* target, const std::uint8_t* pixels,
                        const std::uint8_t* transparency, int srcWidth, int srcHeight, int destWidth,
                        int destHeight, int destX, int destY, const LayerTable& table, int layer) const;

// Renders a layer's drop-shadow effect plane into the work image (nothing unless bEffect is 1).
void ApplyPendingPaint(LayerTable& table, int layer);

// A clipboard bitmap (packed DIB bytes) of a layer: x0 < 0 the whole layer (marker -2 on a true-colour
// canvas with the transparency as the fourth byte; -3 on an indexed canvas, the transparency plane then
// copied to transparencyOut when it is large enough), else the rectangle (x0, y0)-(x1, y1) inclusive
// (marker -3). Empty when the layer or rectangle is unusable.
std::vector<std::uint8_t> CopyLayerToGlobal(const LayerTable& table, int layer,
                                            std::span<std::uint8_t> transparencyOut, int x0, int y0, int x1,
                                            int y1) const;
std::vector<std::uint8_t> CopyLayerToClipboard(const LayerTable& table, int layer,
                                               std::span<std::uint8_t> transparencyOut) const {
    return CopyLayerToGlobal(table, layer, transparencyOut, -1, 0, 0, 0);
}
// Copies layer rows y0..y1 (rowBytes each, from pixel x0) into `out`; parts outside the layer are 0.
static void CopyLayerRows(std::span<std::uint8_t> out, const LayerTable& table, int layer, int x0, int y0,
                          int y1, int rowBytes);
// Makes the engine's image from a packed bitmap (a clipboard block, which may come from another program):
// headerOut receives the new image's header and markerOut the block's horizontal resolution field (-2,
// -3 or a resolution). False, with the image unchanged where possible, for a block that is short,
// compressed other than by bit fields, or of a depth or size that cannot be read.
bool CreateFromGlobalDib(DibHeaderRec* headerOut, std::span<const std::uint8_t> block,
                         std::int32_t* markerOut);
static int NearestCanvasPaletteIndexRgb(const LayerTable& table, int red, int green, int blue);

// Whether the compositor may split rows over cores (the result is the same either way).
static inline bool s_bParallelCompose = true;

// The view's compositor with what it keeps between paints; made on the first paint.
std::shared_ptr<ViewComposer> pViewComposer;

// Where the composite cache and the outline overlay were built (screen rectangle and scaled canvas).
RectI rcCacheDest{};
RectI rcOverlayDest{};
RectI rcOverlayCanvas{};
// Run counter of the marching ants at the overlay's left edge, per overlay row (from the bottom).
std::vector<std::int32_t> OverlayRowStart;
// Depth of the rows in pViewBits (8 for a text layer, else the canvas depth; 0 when none).
int nViewDepth = 0;
