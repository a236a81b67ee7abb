// The picture view of one document window: the double-buffered paint through one call of the engine's
// layered draw (backdrop, layers, grid, selection outline), the merge and flatten requests the document
// makes through the paint, zoom and scroll layout, the selection-outline timer, focus and printing.
#pragma once
#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>

#include "platform/core/geometry.h"
#include "shell/command_router.h"
#include "shell/view_geometry.h"

class CDornDoc;
class CMainFrame;
class QMenu;
class QPainter;
class QPrinter;

class CDornView : public QAbstractScrollArea, public CommandTarget {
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
    void ClearSelection();
    void ClosePolygonSelection(int x, int y);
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

  private:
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
    void DrawCanvasBackground(QPainter& p, const PictureLayout& layout, const QRect& logicalArea);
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
    QRect m_paintImageArea;  // where m_paintImage was last shown
    // A tool press went to the document; its drag steps and release follow.
    bool m_bToolDrag = false;
};
