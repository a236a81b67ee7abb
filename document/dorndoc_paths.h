// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// The guide-point path: a polyline of up to 300 anchors in the current layer's coordinates, drawn into
// the selection mask as outline cells with end marks, edited with the path tools, turned into a
// selection or stroked with the brush. The path strip runs the commands; the view runs the mouse steps.
public:
static constexpr int kMaxGuidePoints = 300;

// ---- tool commands (each asks the main frame to switch tools first) -------------------------------------
// 5615: the path-making tool (selection mode 5).
void OnGuidePathTool();
virtual void OnGuidePointMoveTool();    // 5616
virtual void OnGuidePointAddTool();     // 5620
virtual void OnGuidePointRemoveTool();  // 5621
virtual void OnGuidePointTool4();       // 5622: only becomes current; no mouse step serves it
// 1509, the tool bar's path settings: toggles the path strip (asking before a drawn path is dropped),
// empties the path, starts the path tool and sets option group 1 to the stroke share "선길이".
virtual void OnPathLengthTool();
// The path strip's close button: the strip is hidden, no tool is current and the buttons are reset,
// whichever path tool was current.
void CloseGuidePathStrip();

// ---- path operations (x, y are layer coordinates) -------------------------------------------------------
// Restores the current layer from snapshot A (taking the drawn path off) and empties the path.
virtual void ClearGuidePath();
// The squared distance of the nearest anchor (9999999 and index -1 for an empty path); outAux := -1.
// Anchors whose distance cannot be measured (negative coordinates) are never nearest.
double NearestGuidePoint(int x, int y, int& outIndex, int& outAux);
// Redraws the path into the mask (with endMarks the 4-neighbours of every segment end become 5); a
// text layer is refused with its message.
void DrawGuidePath(bool endMarks);
// Removes the anchor nearest to (x, y); a path of 2 anchors or fewer is cleared. Nothing for x = -1.
void DeleteGuidePoint(int x, int y);
// Moves the anchor of the segment nearest to (x, y) there (both ends when the first and last anchors
// coincide). For x = -1 only the redraw.
void MoveGuidePoint(int x, int y);
// Inserts (x, y) beside the nearest segment, ordered so the new anchor joins the segments it lies
// between. At 300 anchors the message is shown and nothing is added. Nothing for x = -1 or an empty path.
void InsertGuidePoint(int x, int y);
// The smallest squared distance from (x, y) to samples along the halves of the segments at each anchor
// (9999999 and index -1 when no segment gives a sample); outSide 1 towards the next anchor, 2 towards
// the previous one. Layer coordinates throughout: nothing is mapped and the layer never grows.
double NearestGuideSegment(int x, int y, int& outIndex, int& outAux, int& outSide);
// Whether segment a comes within 3 pixels (in y) of segment b at some x both cover; a vertical segment
// meets the other where the other's y at its x lies within 3 of its span.
static bool SegmentsMeet(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2);
// The path strip's "선택": a closed path of 3 anchors or more becomes the selection (polygon tool);
// false with the message for fewer anchors or an open path, false when the tool switch is refused.
virtual bool GuidePathToSelection();
// The path strip's "선분": strokes the path with the brush up to m_nTolerance percent of its length
// and records "경로따라 선긋기". False when nothing was stroked: no visible layer, fewer than two
// anchors, or a text layer (refused with its message).
virtual bool StrokeGuidePath();
// Moves every anchor by (dx, dy), a coordinate that becomes negative turning 0, and redraws the path:
// the anchors follow the selection mask when it is re-based onto another layer rectangle.
void ShiftGuidePath(int dx, int dy);

// ---- the view's mouse steps for the path tools (view points) ----------------------------------------------
static bool IsGuidePathTool(int tool);
// The path-making click (5615), the insertion (5620) and the deletion (5621) at a button-down; true when
// the view is to pass the following drag steps (5616).
bool GuidePathButtonDown(int tool, int x, int y);
// The move-anchor drag step (5616): moves the anchor while the pointer is near one. True when drawn.
bool GuidePathDragStep(int tool, int x, int y);
// The cursor while the pointer moves with a path tool: 1 the grab cursor, 0 unchanged, -1 the pointer is
// too far from every anchor (the move handler ends there). The point is not mapped with growth.
int GuidePathCursor(int tool, int x, int y);

// ---- state ------------------------------------------------------------------------------------------------
PointI m_ptPath[kMaxGuidePoints] = {};
std::int32_t m_nPathPoints = 0;
std::uint8_t m_bPathClosed = 0;

private:
// The current layer as a valid, non-text slot with a mask; false otherwise.
bool GuidePathLayerReady() const;
// Writes every segment into the mask (line mode 2 with end marks, else 1) for the current layer.
void WriteGuidePathIntoMask(bool endMarks);

public:
