// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// Measurement items: the records kept with the picture, their drawing into the measurement layer with
// per-pixel cover counts, selection and highlight, hit testing and editing, the item-level undo and redo,
// the calibration command, the drawing routine of each kind, and the measurement tools.
public:
// ---- items ----------------------------------------------------------------------------------------------
// Appends one item of `kind` built from the pending input (m_ptMeasurePath, m_nMeasurePoints, m_ptCurve) and
// the values; the text arguments serve text items only. False when there is no measurement layer, the kind is
// unknown, the pending input has too few nodes, or 700 items exist (with the message).
bool AddMeasureItem(std::u16string_view kind, double length, double area, double angle, double radius,
                    double diameter, std::u16string_view text = {}, int textWidth = 0, int textHeight = 0);
// Stores the five values of record `row`; false for a row outside the records.
bool SetMeasureValues(int row, double length, double area, double angle, double radius, double diameter);
// Ends a pending polygon or polyline when the main frame's tool changed; previous tool = current tool.
void FinishPendingShape();
// Redraws record `row` with the current calibration and stores its new value; returns the value (0 when
// the row is outside the records, not in use or without points).
double RecomputeMeasureItem(int row, bool editing);
// Clears the measurement layer and draws every item again (wait cursor).
virtual void RecomputeAllMeasurements();
// Takes record `row` off the layer, keeping pixels that other items still cover.
bool EraseMeasureItem(int row);
void UndrawMeasureItem(int row);
// Draws the selected item (row -1) or `row` highlighted over a copy of the layer without it.
bool HighlightMeasureItem(bool editing, int row, bool draw, bool keepLayer = false);
void SaveMeasureLayerCopy();
void FreeMeasureLayerCopy();
// Finds (or creates) the measurement layer, makes it current and ends a selection. False when there is
// no layer and none can be made.
bool ActivateMeasureLayer();

// ---- hit testing and editing (x, y are view points) -------------------------------------------------------
// The squared distance of the nearest control point (9999999 when none, -1 when the current layer is not
// a measurement layer), with its row, point index (3: inside a text box) and curve part (-1 anchor or
// other point, 1 or 2 a handle).
double HitTestMeasureItems(int x, int y, int& row, int& point, int& curvePart, bool selectedOnly);
bool FindPolygonNode(int x, int y, int row, int& first, int& second);
void MoveMeasurePoint(int x, int y, bool selectedOnly);
// mode 1 inserts a node at the point, 2 removes the node under it.
void EditPolygonNode(int x, int y, int mode);
void OnVectorUndo();
void OnVectorRedo();
void OnUpdateVectorUndo(CommandUi& ui);
void OnUpdateVectorRedo(CommandUi& ui);
// The enable rules of 3165 and 3166; true when decided.
bool OnUpdateMeasureCommand(int commandId, CommandUi& ui);
static int GetPointDistance(int x1, int y1, int x2, int y2) {
    return ::GetPointDistance(x1, y1, x2, y2);
}
static double GetPointDistanceSq(int x1, int y1, int x2, int y2) {
    return ::GetPointDistanceSq(x1, y1, x2, y2);
}

// ---- calibration ------------------------------------------------------------------------------------------
// Command 3436: runs the calibration dialog with the dragged reference, if any; returns its answer
// (kIdOk or kIdCancel).
int OnMeasureCalibrate();
// Refreshes the palette's calibration text when it is shown.
void UpdateCalibrationLabel();

// ---- automatic calibration, straightening and the exports -------------------------------------------------
// One strong line of the last detection: its segment in image-layer pixels, normal angle (degrees) and
// distance, and its vote weight (0: an entry no line filled, neither drawn nor searched).
struct ReferenceLine {
    PointI start;
    PointI end;
    int theta = 0;
    int rho = 0;
    float weight = 0.0f;
};
// Finds the eight strongest lines of the image layer (axisOnly: only vertical and horizontal ones, which
// are drawn). rotate turns every layer to bring the strongest upright (never by more than 90 degrees);
// keep false first restores the image layer's committed snapshot. False without an image layer.
bool DetectReferenceLines(bool axisOnly, bool rotate, PointI start[8], PointI end[8], bool keep);
// The tick spacing (distance between tick centres) beside a near-vertical segment, sampled along y; 0
// when no spacing is found. The X twin samples along x beside a near-horizontal segment.
int MeasureTickSpacingY(int x1, int y1, int x2, int y2);
int MeasureTickSpacingX(int x1, int y1, int x2, int y2);
// Command 3304: the calibration dialog opened with the spacing of the picture's scale as reference.
void OnAutoCalibrate();
// Command 2722: turns the picture so its strongest line stands upright ("영상 바로 세우기").
void OnStraightenImage();
// Command 3445: the export dialog.
void OnMeasureExportExcel();
ReferenceLine m_RefLines[8] = {};
int m_nRefLines = 0;           // entries of m_RefLines a line filled
double m_dRefTurnAngle = 0.0;  // degrees the last detection turned the picture (0: not turned)
// The main frame's calibrated distance between two layer pixels (-1 for negative coordinates).
double CalibratedDistance(int x1, int y1, int x2, int y2) const {
    return m_pHost->Frame().m_Calibration.CalibratedDistance(x1, y1, x2, y2);
}

// ---- measuring and drawing each kind --------------------------------------------------------------------
// Points are layer pixels with layerPoints, else view points. add appends an item after drawing, restore
// first takes back the previous preview (snapshot A), highlight draws in the selected item's colours.
void MeasurePointMark(int x, int y, int add, int restore, int highlight, int layerPoints);
double MeasureCircle(int add, int cx, int cy, int x, int y, int restore, int highlight, int layerPoints);
// Corners from the tool state's drag start and current corner; 0 while they coincide.
double MeasureRectangle(int add, int restore, int highlight, int layerPoints);
// Points m_ptAngle[0 .. m_nAngleStep-1]; the angle at the vertex once three are there, else 0.
double MeasureAngle(int add, int restore, int highlight, int layerPoints);
// Centre, first and second radius point from m_ptAngle[0..2] (view points); adds a "타원" item.
void MeasureEllipse();
// The distance from the view point (x, y) to its foot on the reference line m_rcRefLine, drawn as a line;
// add appends a "선분" item. 0 for a reference line of zero length (with the message).
double MeasureParallelDistance(int x, int y, int add);
// Nodes m_ptMeasurePath[0 .. m_nMeasurePoints-1] in layer pixels; the value goes to m_dLastMeasure.
// With showHints they draw only while the measurement palette exists.
void MeasurePolyline(int restore, int highlight, int showHints);
void MeasurePolygon(int restore, int highlight, int showHints);
// Text entry at the anchor; with `existing` the selected text item is edited and the text handed back.
void MeasureText(int x, int y, int add, std::u16string* existing, int layerPoints = 0);
// Draws a label; the text's rectangle relative to the anchor (bottom -1: nothing drawn).
RectI DrawMeasureLabel(int x, int y, std::u16string_view text, COLORREF colour, int size,
                       std::u16string_view face, int loadStore, int markers, int viewPoint);
// The measurement settings as the routines read them.
int MeasureLineWidth();
COLORREF MeasureMarkColour(bool highlight);
// A value as labels show it: one or two decimals by the option (a value that is not finite shows 0).
std::u16string MeasureValueText(double value);

// ---- measurement tool commands ---------------------------------------------------------------------------
void OnMeasurePoint();
void OnMeasureSelect();
void OnMeasureLine();
void OnMeasureRectTool();
void OnMeasurePolygonTool();
void OnMeasurePolylineTool();
void OnMeasureAddNode();
void OnMeasureRemoveNode();
void OnMeasureParallel();
void OnMeasureSegmentDistance();
void OnMeasureAngleTool();
void OnMeasureCircleTool();
void OnMeasureEllipseTool();
void OnMeasureTextTool();
void OnMeasureEndContinuous();
void OnMeasurePattern();
// Command 3446: the save dialog asks for a name; the extension sco writes a measurement document.
void OnMeasureSaveAs();
// Routes the measurement commands of this document; true when `commandId` is one of them.
bool OnMeasureCommand(int commandId);

// ---- the view's mouse steps of the measurement tools 3409..3475 (view points) ----------------------------
bool MeasureToolButtonDown(int tool, int x, int y);
bool MeasureToolDragStep(int tool, int x, int y);
bool MeasureToolButtonUp(int tool, int x, int y);
// The cursor of a measurement tool over (x, y): a cursor id, or 0 for the main frame's tool cursor.
int MeasureToolCursor(int tool, int x, int y);
static bool IsMeasureTool(int tool) {
    return tool >= 3409 && tool <= 3475;
}
// The cursor the last button-down asked for (0: none); the view shows it.
int m_nMeasureDownCursor = 0;

// ---- state ------------------------------------------------------------------------------------------------
std::vector<MeasureItem> m_pMeasureItems = std::vector<MeasureItem>(kMaxMeasureItems);
std::int32_t m_nMeasureItems = 0;    // live records 0 .. count-1
std::int32_t m_nMeasureRedoTop = 0;  // count .. redo top-1 can be redone
std::int32_t m_nSelItem = -1;
std::int32_t m_nPrevSelItem = -1;
std::int32_t m_nGrabPoint = -1;  // 3: inside a text item's box
// Pending input of the shape being built.
std::int32_t m_nMeasurePoints = 0;
PointI m_ptMeasurePath[kMaxMeasureNodes] = {};
CurveNode m_ptCurve[kMaxMeasureNodes] = {};
double m_dLastMeasure = 0.0;
PointI m_ptAngle[3] = {};
std::int32_t m_nAngleStep = 0;
std::uint8_t m_bRefLine = 0;
// The view's next paint draws the measurement overlay once.
std::uint8_t m_bOverlayOnce = 0;
// A reference result of a calibration drag waiting for the dialog, in layer pixels.
std::uint8_t m_bCalibDrag = 0;
std::int32_t m_nCalibDragDx = 0;
std::int32_t m_nCalibDragDy = 0;
// Copies of the measurement layer while an item is selected; empty = none. Base: pixels, plane and cover
// counts with the selected item taken off; plain: pixels and plane with it drawn in its normal colours.
std::vector<std::uint8_t> m_pSelBaseBits, m_pSelBasePlane, m_pSelBaseCount;
std::vector<std::uint8_t> m_pSelPlainBits, m_pSelPlainPlane;
std::vector<std::uint8_t> m_pEraseBits, m_pErasePlane;
// The row the base copies were taken without.
std::int32_t m_nSelBaseItem = -1;

// The tool-state slot of the next point-mark number and of the rectangle's drag start and corner.
static constexpr int kToolStateMarkNo = kToolStateSize - 1;
static constexpr int kToolStateDragX = 6;
static constexpr int kToolStateDragY = 7;
static constexpr int kToolStateCornerX = 11;
static constexpr int kToolStateCornerY = 12;

// While every item is drawn again, each item's work stays within the rows it draws: the work image is kept
// equal to the layer (no load), and the store, the touched clear and the cover count cover those rows only.
// Rows are storage rows of the measurement layer, both ends included; an empty span has top > bottom.
struct MeasureRowSpan {
    int top = 1;
    int bottom = 0;
    bool Empty() const { return top > bottom; }
    void Add(std::int64_t from, std::int64_t to, int height);
};
bool m_bMeasureRedraw = false;      // drawing every item again
bool m_bMeasureWorkInSync = false;  // the work image holds the layer's pixels and transparency
bool m_bMeasureMaskAllSet = false;  // the selection mask has the layer's size and 1 everywhere
MeasureRowSpan m_MeasureDrawn;      // rows the current item may draw, read or mark
MeasureRowSpan m_MeasureTouched;    // rows whose touched marks may be set
// Adds rows from..to (clamped to the layer) to the rows the current item draws; nothing outside a redraw.
void MarkMeasureRows(std::int64_t from, std::int64_t to);
// Rows around the y of `points` wide enough for any stroke, marker or arc drawn through them.
void MarkMeasurePointRows(const PointI* points, std::size_t n, std::int64_t extra = 0);
// The work-image hooks of a redraw: true when the load may be left out (the work image already holds the
// layer) and when the store was done over the drawn rows alone.
bool MeasureRedrawKeepsWork(int layer, bool fits);
bool MeasureRedrawStoresRows(int layer);

private:
// The measurement layer made current with its cover planes in place; null when there is none.
LayerRecord* CurrentMeasureLayer();
void ClearTouched();
void RaiseCoverCounts();
bool RestoreBaseCopies();
// A marker: a soft dab of radius 3 in the marker colour.
void MeasureMarker(PointI p, bool highlight);
// A value label in the label colour, size and face, only while labels are on (the work image is loaded).
void DrawValueLabel(PointI at, std::u16string_view text);
int MeasureLabelSize();
// A view point mapped into the measurement layer (layerPoints: taken as it is).
PointI MeasurePoint(int x, int y, int layerPoints);

public:
