// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// Interactive geometry on the current layer: the free transform (size, distort, perspective) driven by a
// four-corner quad, the free rotation, and the stretch or squeeze of a local area. Every mode keeps the
// state before it in snapshot A and the last applied result in snapshot B; the quad's outline is shown
// as outline cells (2) of the selection mask.
public:
// ---- mode commands (each asks the main frame's SelectTool first and does nothing when refused) ----------
// 4250, 4251, 4252: zoom 1.0, the quad (the content bounds clamped to the canvas for size, the canvas
// rectangle otherwise), its outline and the free-transform strip. Distort and perspective refuse a text
// layer.
void OnFreeTransformSize();
void OnFreeTransformDistort();
void OnFreeTransformPerspective();
// 1415: snapshots A and B, the quad on the layer's rectangle and the rotation dial strip. Refuses a text
// layer.
void OnRotateTool();
// 3339: snapshots A and B and the stretch/squeeze strip.
void OnStretchTool();

// ---- the view's mouse steps (view points; at zoom 1.0 they are canvas points) ---------------------------
// The quad corner nearest to (x, y), ties keeping the lower index.
int NearestTransformCorner(int x, int y);
// Drag steps of the size, distort and perspective modes: the quad changes and its outline is redrawn.
void DragTransformEdge(int x, int y);
void DragTransformCorner(int x, int y);
void DragPerspectiveCorner(int x, int y);
// The quad applied to the layer from snapshot A; final 0 at a button-up (preview kept in snapshot B),
// 1 from the commit (pushes "자유변환", or "자유변환(원근)" for perspective).
void ApplyFreeTransformSize(int final);
void ApplyFreeTransformDistort(int final);
void ApplyFreeTransformPerspective(int final);
// The free-transform strip's OK: while 4250..4252 is current, applies the quad once more from the state
// before the mode and records "자유변환" and "자유변형_크기" / "자유변형_왜곡" / "자유변형_원근". A refused
// apply (zoom, a quad that cannot be mapped, a layer too large) records nothing and says why; the mode
// stays on.
void CommitFreeTransform();
// The strips' Cancel: the state before the mode comes back, the outline goes, no tool is current.
void CancelFreeTransform();
// Resamples the content of `layer` (its pixels whose transparency is not 0) into the canvas rectangle
// of newWidth x newHeight whose top-left is (x, y) (canvas columns and rows from the top); the layer grows
// to hold it. A text layer keeps its text with the font size and origin scaled. True when done or when
// nothing is to change; false, with the layer unchanged, for a size below 1 or too large.
bool ResizeLayerContent(int layer, int newWidth, int newHeight, int x, int y);
// The rotation preview: with x not -1 the angle is that of the drag from m_ToolState [6], [7] around the
// layer's centre plus the dial strip's offset (wrapped into 0..360, shown on the strip), else `angle`.
// The quad becomes the layer's rectangle turned by it, drawn as the outline.
void PreviewRotation(int x, int y, double angle);
// Turns the layer from snapshot A into the quad (final: with area coverage) and keeps it in snapshot B;
// with final clear the outline is drawn again. Nothing changes when the quad is the layer's own rectangle.
void CommitRotation(int final);
// The dial strip's OK: while 1415 is current, the turn from the state before the mode, "자유회전".
void ApplyFreeRotate();
// Touch deform around (x, y) of the current layer (rows in buffer order) over the strip's area, with the
// strip's strength and m_nFaceTransMode (0 stretch, 1 squeeze). False, with nothing changed, for a text
// layer (with its message), x = -1 or an area under 2 x 2 pixels.
bool ApplyFaceWarp(int x, int y);

// ---- outlines and angles ------------------------------------------------------------------------------
// One outline segment. Unless layerCoords is set the points (and (hx, hy) when hx is not -1) are view
// points mapped into the current layer; a point on the canvas but outside the layer grows it. With draw
// the segment (its part on the canvas) becomes outline cells. False when the two points are equal.
bool DrawTransformOutline(int layerCoords, int x1, int y1, int x2, int y2, int hx, int hy, int draw);
// The outline of a turned rectangle: quad holds its corners relative to its bounding box of boxWidth x
// boxHeight and is moved so the box is centred on the current layer's centre (canvas points). No
// outline is drawn when an edge is horizontal or vertical (0, 90, 180 and 270 degrees).
void DrawRotatedOutline(int boxWidth, int boxHeight, PointI quad[4]);
// The angle (degrees) swept from the start point (xs, ys) to (x, y) around the centre (xc, yc), from
// LineAngleDegrees; a start above 0 and an end below 0 count the end once more round (+360).
static double DragAngle(int xs, int ys, int xc, int yc, int x, int y);
// The angle in degrees at the corner (xc, yc) between the rays to (xa, ya) and (xb, yb); 0 when either
// ray has no length. Never NaN.
static double CornerAngle(double xa, double ya, double xc, double yc, double xb, double yb);
static bool IsFreeTransformTool(int tool) {
    return tool >= 4250 && tool <= 4252;
}

// The transform quadrilateral (canvas coordinates at zoom 1, corners in order around it), the
// perspective mode's reference rectangle, and the corner grabbed at button-down.
PointI m_pTransformQuad[4] = {};
PointI m_ptPerspRef[4] = {};
int m_nTransformHandle = 0;

private:
// Why an apply changed nothing.
enum class TransformRefusal { kNone, kZoom, kText, kShape, kTooLarge, kNoLayer, kStopped };
TransformRefusal ApplySizeQuad(int final);
TransformRefusal ApplyWarpQuad(int final, bool perspective);
// Re-creates the current layer around the quad's bounding box and maps snapshot A's copy onto the quad;
// `coverage` as the engine's warp. Snapshot B keeps the result.
TransformRefusal WarpCurrentLayerToQuad(bool coverage);
// The message for a refusal (nothing for kNone, kNoLayer and kStopped: the user stopped the warp).
void ReportTransformRefusal(TransformRefusal why);
// The quad's four edges as outline cells, with corner `grabbed` (-1: none) mapped too; with diagonals
// also both diagonals.
void DrawQuadOutline(int grabbed, bool diagonals);
// Starts a free-transform mode: the shared set-up of 4250..4252.
bool BeginFreeTransform(int tool, bool refuseText);
void ShowTransformStrip(int strip, std::string_view title);
// The turn of the current layer onto the quad (see CommitRotation); `turned` says whether it turned.
TransformRefusal TurnCurrentLayer(int final, bool& turned);
// A turned quad's edges (canvas points) as outline cells; nothing when an edge is axis-parallel.
void DrawTurnedQuad(const PointI quad[4]);
// The current layer's rectangle on the canvas (left, top, right, bottom; rows from the top).
RectI LayerCanvasRect(int layer) const;

public:
