// The picture view of one document window: the double-buffered paint through one call of the engine's
// layered draw (backdrop, layers, grid, selection outline), the merge and flatten requests the document
// makes through the paint, zoom and scroll layout, the selection-outline timer, focus and printing.
#pragma once
#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>

#include "platform/core/geometry.h"
#include "shell/command_router.h"
#include "shell/view_backdrop.h"
#include "shell/view_geometry.h"
#include "shell/view_tools.h"

class CDornDoc;
class CMainFrame;
class QMenu;
class QPainter;
class QPrinter;

class CDornView : public QAbstractScrollArea, public CommandTarget, private ViewToolSide {
    Q_OBJECT
  public:
    CDornView(CDornDoc* doc, CMainFrame* frame, QWidget* parent = nullptr);
    ~CDornView() override;

    CDornDoc* GetDocument() const { return m_pDoc; }
    void DetachDocument();
    // A hint of UpdateAllViews: 1025 the zoom changed (the scroll position follows it), anything else
    // recomputes the scroll sizes; the view is repainted either way.
    void OnUpdate(int hint);
    // The post-operation the next paint carries out (merge, flatten, composite).
    void SetPostOperation(int op);
    int PostOperation() const { return m_nPostOp; }
    // Carries out the pending post-operation now (the paint calls it first); false when there was none
    // or it could not be done. The request is consumed either way.
    bool PerformPostOperation();

    // ---- geometry ---------------------------------------------------------------------------------
    // The picture's layout for the current viewport, zoom and stretch flag.
    PictureLayout Layout() const;
    PointI ScrollPosition() const;
    // Computes m_rcImage (the visible picture, client coordinates, inclusive edges) and returns the client
    // rectangle.
    RectI GetImageRect();
    // A client point as a point of the zoomed picture; true when it had to be moved into the picture.
    bool ClientToCanvas(PointI& point);
    RectI ImageRect() const { return m_rcImage; }
    // Scroll sizes and position as the document asks for them (history restores them).
    void SetScrollSizes(int width, int height);
    void SetScrollPosition(int x, int y);
    SizeI TotalSize() const { return m_total; }

    // ---- the selection outline -----------------------------------------------------------------------
    void StartOutlineTimer(int milliseconds);
    void StopOutlineTimer();
    bool OutlineTimerActive() const { return m_outlineTimer.isActive(); }
    int OutlineTimerInterval() const { return m_outlineTimer.interval(); }
    // One tick of timer 1 (the timer calls it; tests call it by hand).
    void OnOutlineTimer();
    void ClearSelection() override;
    void ClosePolygonSelection(int x, int y) override;
    // Focus handling (the focus events call these).
    void OnKillFocus();
    void OnSetFocus();
    // The progress message: "37 %" in the status text and the tool bar's progress bar.
    void OnProgress(int percent);

    // ---- printing (one page) ------------------------------------------------------------------------
    // Prints the composed picture on one page of `printer`; false when there is nothing to print or the
    // printer cannot be opened.
    bool PrintTo(QPrinter& printer);
    // The flattened picture as shown (visible layers at zoom 1) over white, or a null image.
    QImage ComposedPicture() const;

    // ---- paint state (read by tests and the tool dispatch) -------------------------------------------
    bool Painted() const { return m_bPainted != 0; }
    int BlinkPhase() const { return m_bBlink; }
    int OutlineTicks() const { return m_nOutlineTicks; }
    int PaintCount() const { return m_nPaints; }

    // ---- the tools ------------------------------------------------------------------------------------
    // A left-button release the main frame passes on (mouse flags, client point).
    void ForwardLButtonUp(int flags, int x, int y);
    // A move of a drag that went on in another window and was dropped into this one.
    void ForwardMouseMove(int flags, int x, int y);
    // The hover time of a layer drag passed (its timer calls it; tests call it by hand).
    void OnDragHoverTimer();
    bool DragHoverArmed() const { return m_hoverTimer.isActive(); }
    // Something may have changed a layer's pixels: the canvas pixels composed for earlier paints are
    // not shown again (every path that changes pixels outside a stroke's note passes through here).
    void LayersMayHaveChanged();
    // Only `layer` changed (its pixels, opacity or blend mode); when it is the current layer the layers
    // below and above it, kept at canvas scale, still serve the next paint. Otherwise as
    // LayersMayHaveChanged.
    void LayerMayHaveChanged(int layer);
    // One step of composing, while idle, the canvas rows later paints may show (its timer calls it;
    // tests call it by hand). False when there is nothing more to do.
    bool OnIdleCompose();
    bool IdleComposeArmed() const { return m_idleCompose.isActive(); }
    // The id of the cursor the tools asked for last (kCursorTool: the main frame's tool cursor).
    int CursorId() const { return m_nCursorId; }
    const ViewToolDispatch& Tools() const { return m_tools; }

    // Repaints what shows the canvas rectangle (canvas pixels, top-down); the whole view while an outline
    // shows or the picture is stretched.
    void InvalidateCanvasRect(const RectI& canvasRect) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The left button drives the current painting tool through the document's tool actions.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    // ViewToolSide
    PointI ToCanvas(PointI client) override;
    void ResumeOutline() override;
    void SetCursor(int id) override;
    void Invalidate(bool erase) override;
    void TakeFocus() override;
    // The zoom tool's presses and moves only zoom: they leave the layers as they were.
    bool ZoomToolActive() const;
    LayerDragTracker& DragTracker();
    // The document view under a screen point other than this one, or null.
    CDornView* OtherViewAt(const QPoint& global) const;

    void BindCommands();
    void OnZoomChanged();
    void UpdateScrollBars();
    void StoreScrollPosition();
    void AutoResizeFrame();
    void ApplyPendingEffects(int start);
    // The outline mode of this paint (0 none, 1 selection, 2 and 5 lines drawn into the mask); sets the
    // document's recompose flag where the mask changes between paints.
    int ChooseOutlineMode();
    // Paints the client rectangle `area` (client coordinates) into `image` (same size).
    void PaintArea(QImage& image, const QRect& area);
    void DrawCanvasBackground(QImage& image, const PictureLayout& layout, const QRect& logicalArea);
    void OnFilePrint(bool askUser);
    void OnFilePrintPreview();

    CDornDoc* m_pDoc;
    CMainFrame* m_pFrame;
    int m_nPostOp = 0;  // a ViewPostOperation; kPostNone when nothing is pending
    std::uint8_t m_bPainted = 0;
    std::uint8_t m_bBlink = 0;
    int m_nOutlineTicks = 0;
    RectI m_rcImage{};
    SizeI m_total{};
    bool m_bSettingScroll = false;
    QTimer m_outlineTimer;
    QImage m_paintImage;  // the paint buffer: never larger than the viewport
    int m_nPaints = 0;
    ViewToolDispatch m_tools{nullptr, *this};
    QTimer m_hoverTimer;  // the rest over another view that drops a dragged layer
    QPoint m_ptDragGlobal;
    int m_nCursorId = kCursorTool;
    QRect m_paintImageArea;  // where m_paintImage was last shown
    // No layer pixel changed since the last paint, whose zoom was m_fPaintedZoom.
    bool m_bLayersSame = false;
    float m_fPaintedZoom = 0.0f;
    QTimer m_idleCompose;
    ViewBackdrop m_backdrop;
};
