// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// The selection: the tool commands, the operations that build and change the mask, re-basing the mask
// onto the current layer, moving a layer and lifting the selection into a floating layer.
public:
// ---- tool commands (each refuses a text layer and drops the selection through RefreshView) -----------
void OnSelectRect();
void OnSelectFree();
void OnSelectMagicWand();
void OnSelectPolygon();
// The colour-range pick tool (3344) with its strip; the layer as it is now is kept in snapshot B.
void OnColorRangeSelect();
// Every mask cell becomes 1 when it was 0 and 0 otherwise; nothing for an empty mask.
void OnInvertSelection();
// Ends the selection (a floating layer is merged back), resets the tool buttons, no tool is current.
void OnDeselect();

// ---- mask operations (view points in; text layers refused where the operation draws) -----------------
// Drops the view's selection, invalidates the view and asks for a recomposition.
void RefreshView();
// Outline cells (2) become selected (1).
void CommitPendingSelection();
// The inclusive rectangle m_rcSelection becomes the selection (when a drag start is set).
void CommitRectSelection();
// The rectangle drag step: the rectangle from [6..7] to [11..12] drawn as outline cells.
void DrawRubberBand();
// One free-hand outline segment; nothing when xa is -1.
void DrawFreehandSegment(int xa, int ya, int xb, int yb);
// One polygon edge as outline cells.
void DrawLineIntoMask(int xa, int ya, int xb, int yb);
// The magic wand at a view point; with Shift held the earlier selection is kept and added to.
void MagicWandAt(int x, int y);
// The colour-range pick at a view point (x = -1: again with the colour picked last); the count of
// marked cells goes to the strip's label.
void ShowPixelCount(int x, int y);
// One step of the outline animation: with fillPending and allow, an enclosed outline not yet filled
// is filled.
void StepOutlineAnimation(int fillPending, int allow);
// Gives the mask the current layer's rectangle; every cell in both rectangles keeps its canvas place,
// on or off the canvas. Nothing without an active document window.
void RebaseSelectionMask();
// Moves the current layer by (dx, dy); the first move of an active selection lifts it instead. With
// syncRecords snapshot A and the current history record keep the new position. False when nothing
// moved (out of bounds, or a lift that could not be made).
bool MoveLayerBy(int dx, int dy, int syncRecords);
// Cuts the selected part out of the current layer into a floating layer directly above it (through a
// private transfer: the clipboard is left alone). False, with nothing cut, when no floating layer can
// be made.
bool LiftSelection();
// With an active selection the selected part of the current layer is cut away with a soft edge of
// radius m_nEdgeSpread (from its committed state).
void FeatherSelectionEdge();

// The document half of the view's ClearSelection: flags and tool points reset, mask all 1 (unless the
// magic wand adds with Shift), a floating layer merged back.
void ClearSelectionState();
// The work image stored into the layer; while a selection is active only the cells whose mask is not 0
// are copied back. False as StoreWorkImageToLayer.
bool StoreWorkImageInSelection(int layer, bool repaint);
// The same without a repaint, over the rectangle `within` (layer pixels) when one is given; `masked`
// tells whether the selection limited the copy.
bool StoreWorkImageInSelectionWithin(int layer, const RectI* within, bool& masked);
static bool IsSelectionTool(int tool);

// The pixel-count text of the colour-range strip for n marked cells out of `cells`.
static std::string PixelCountText(std::int64_t n, std::int64_t cells);

private:
bool SelectionButtonDown(int tool, int x, int y);
bool SelectionDragStep(int tool, int x, int y);
bool SelectionButtonUp(int tool, int x, int y);
bool BeginSelectionTool(int id);
void ClearColorRangeSelection();
// Where the current layer was when the move tool's drag began.
PointI m_ptMoveStart{0, 0};
int m_nMoveLayer = -1;

public:
