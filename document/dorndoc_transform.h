// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// Whole-picture geometry (image size, canvas size, quarter turns, flips) and the negative.
public:
// ---- commands (each ends with the current tool -1) ---------------------------------------------------
// Asks for the new size (image-size dialog), then resamples every layer: "이미지크기".
virtual void OnImageSize();
// Asks for the new canvas size and anchor, then re-creates every layer at it: "캔버스크기조정".
virtual void OnCanvasSize();
void OnRotateCanvas90Cw();
void OnRotateCanvas90Ccw();
void OnRotateCanvas180();
void OnRotateLayer90Cw();
void OnRotateLayer90Ccw();
void OnRotateLayer180();
void OnFlipHorizontal();
void OnFlipVertical();
void OnLayerFlipHorizontal();
void OnLayerFlipVertical();
void OnInvert();

// ---- free transform and free rotation: the view's mouse steps (view points) -------------------------------
// The quad corner nearest to (x, y), ties keeping the lower index.
int NearestTransformCorner(int x, int y);
// Drag steps of the size, distort and perspective modes.
void DragTransformEdge(int x, int y);
void DragTransformCorner(int x, int y);
void DragPerspectiveCorner(int x, int y);
// The quad applied to the layer; final 0 at a button-up (preview), 1 from the commit.
void ApplyFreeTransformSize(int final);
void ApplyFreeTransformDistort(int final);
void ApplyFreeTransformPerspective(int final);
// The rotation preview (x = -1: the given angle, else the angle of the drag) and its commit.
void PreviewRotation(int x, int y, double angle);
void CommitRotation(int final);
// The transform quadrilateral (canvas coordinates at zoom 1) and the corner grabbed at button-down.
PointI m_pTransformQuad[4] = {};
int m_nTransformHandle = 0;

// ---- operations ---------------------------------------------------------------------------------------
// Resamples every layer to a canvas of newWidth x newHeight (positions, sizes and text scaled). True
// when done or when the size is unchanged; false, with nothing changed, for a size below 1, one whose
// buffers would pass kMaxBufferBytes, or no picture; false after a failed allocation (layers done so
// far stay resized).
bool ResizeImageLayers(int newWidth, int newHeight);
// Re-creates every layer at newWidth x newHeight with its old pixels placed by the 3 x 3 anchor (0
// top-left, 4 centre, 8 bottom-right; outside 0..8 taken as 0); a smaller canvas crops around the
// anchor. Results as ResizeImageLayers.
bool ResizeCanvasLayers(int newWidth, int newHeight, int anchor);
// The common body of the rotation commands: angle in degrees (positive clockwise as shown), layer -1
// for every layer, else that layer. Pushes `name` on success.
void RotateCommand(int toolId, std::string_view name, double angle, int layer);
// Rotates every layer (-1) or one layer; the canvas grows to the largest rotated box and, for every
// layer, is then cut to the content of all layers together (each layer cut by the same rectangle and
// placed at (0, 0)). False, with nothing changed, for a text layer (with its message), no active window
// or a size too large; false after a failed allocation.
bool ApplyCanvasRotation(double angle, int layer);
// The smallest rectangle (left, top, right, bottom inclusive; rows in buffer order) holding every pixel
// whose transparency is not 0; for a layer without one: (width - 1, height - 1, 0, 0).
RectI LayerBounds(int layer) const;
// Cuts a layer (not a text layer) to its own content on a canvas of canvasWidth x canvasHeight and puts
// it at (0, 0). False when the layer cannot be re-created.
bool CropLayerToContent(int layer, int canvasWidth, int canvasHeight);
// Paints w x h area samples of `source`'s layer (footprint stepX x stepY) into the layer through the
// work image. False when the work image cannot be loaded or stored.
bool ResampleIntoLayer(int w, int h, float stepX, float stepY, int layer, const LayerTable& source);

private:
// Cuts a layer by `bounds` (its own coordinates, inclusive) onto a canvas of cw x ch, at (0, 0).
bool CropLayerToRect(int layer, const RectI& bounds, int cw, int ch);
// The message for a refused rotation, or nothing when the rotation may go ahead.
bool RotationRefused(int layer);

public:
