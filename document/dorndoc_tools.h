// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// The painting tools: tool-mode commands, the per-click and per-drag operations the view calls with view
// points, the mouse protocol that ties each step to snapshot A and the history, and the zoom commands.
public:
// Sets the per-stroke points of the tool state and the selection rectangle to -1, closes the polygon.
void ResetToolState();
// Status text "  WxHxB " of the engine image and the progress bar back to 0.
void ShowImageInfo();

// ---- shared helpers -----------------------------------------------------------------------------------
// Option group 1 of the tool bar: enabled with caption, value (also m_nTolerance) and range, or
// disabled (caption "임계치0", nothing else changes).
void SetOptionSlider1(bool enable, std::string_view caption = {}, int value = 0, int min = 0, int max = 99);
// Option group 2 (value also m_nToolValue2; caption "임계치1" when disabled); the range is kept.
void SetOptionSlider2(bool enable, std::string_view caption = {}, int value = 0);
void ShowStatusText(int flag, std::string_view text);
void InvalidateActiveView();
// Maps a view point into the current layer (flip: y counted from the canvas top). A point outside the
// layer grows it by the overshoot plus 15 pixels, old pixels keeping their canvas place; with commit the
// grown layer is stored into snapshot A. False when there is no current layer or the layer could not
// grow (then `out` is the point outside it and nothing changed).
bool ViewToLayerPoint(PointI& out, int x, int y, int flip, int commit);

// ---- tool-mode commands ---------------------------------------------------------------------------------
void OnSprayTool();
void OnBrushTool();
void OnFillTool();
void OnDropTool();
void OnEraserTool();
void OnLineTool();
void OnPolygonTool();
void OnCircleTool();
void OnTextTool();
void OnMoveRasterTool();
void OnColorPickTool();
void OnGradientTool();

// ---- per-click and per-drag operations (view points; text layers refused with the message) --------------
void FillAt(int x, int y);
void ApplySprayAt(int x, int y);
void ApplyDropAt(int x, int y);
void PickColorAt(int x, int y);
// A brush (or eraser) line from point 1 to point 2; with measure a measurement line on the measurement
// layer. Returns 1.0 for a painted line, the length for a measurement, 0 when refused.
float StrokeSegment(int erase, int x1, int y1, int x2, int y2, int measure = 0, int altMark = 0,
                    int layerCoords = 0);
// Circle outline centred on (x, y) through (xDown, yDown), redrawn from snapshot A.
void ApplyCircleTool(int xDown, int yDown, int x, int y, int final);
// Gradient over the current layer along the base line in m_rcRefLine; pushes "그라디언트".
void ApplyGradientTool();

// ---- the mouse protocol of the painting tools -------------------------------------------------------------
// The view calls these with view points for the tools 1346, 1347, 1352, 1353, 1354, 1355, 1356, 1357,
// 1380, 1420 and 2097, and the selection, colour-range and move tools 1342..1345, 3344 and 1570 (false
// for any other tool: not handled here). Drag steps restore snapshot A first;
// freehand tools commit every step, shapes only on release; button-up pushes the tool's history entry.
// A text layer is refused once per press: no drawing, no message on the drag steps, no history entry.
bool ToolButtonDown(int tool, int x, int y);
bool ToolDragStep(int tool, int x, int y);
bool ToolButtonUp(int tool, int x, int y);
static bool IsPaintingTool(int tool);

// ---- zoom, grid and stretch ---------------------------------------------------------------------------
void ZoomInAt(int x, int y);
void OnZoomIn();
void OnZoomOut();
void OnZoom100();
void OnViewStretch();
void OnToggleGrid();
// The enable rules of the zoom, selection, effect-removal and merge commands; true when decided.
bool OnUpdateToolCommand(int commandId, CommandUi& ui);

// The gradient's base line x1, y1, x2, y2 in view points (-1: none); the measurement tools share it.
std::int32_t m_rcRefLine[4] = {-1, -1, -1, -1};

private:
// Text layers are refused through RefuseTextLayer, which the colour commands share.
bool CurrentIsText() const;
bool GrowLayer(int slot, std::int64_t dx, std::int64_t dy, bool growX, bool growY);
void PushToolStep(std::string_view name);
// Maps two view points (each may grow the layer) and gives both in the final layer's coordinates.
void MapPointPair(int x1, int y1, int x2, int y2, PointI& a, PointI& b);
void ScaleToolPoints(double factor);
bool m_bToolRefused = false;  // the running press was refused (text layer)

public:
