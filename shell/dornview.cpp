#include "shell/dornview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "document/dorndoc.h"
#include "engine/layer_table.h"
#include "platform/core/composite_surface.h"
#include "platform/core/progress.h"
#include "res/command_ids.h"
#include "res/tool_cursors.h"
#include "shell/mainfrm.h"
#include "shell/view_backdrop.h"

namespace {

constexpr int kOutlineMs = 400;
// How long the input must rest before idle time composes canvas rows for later paints.
constexpr int kIdleComposeDelayMs = 80;
constexpr int kOutlineRestTicks = 6;
// The rest over another view that counts as hovering there.
constexpr int kDragHoverMs = 10;

// Tools whose frames and lines are drawn into the selection mask while no selection is made.
constexpr int kToolRectSelect = 1342;
constexpr int kToolFreeSelect = 1343;
constexpr int kToolPolygonSelect = 1345;
constexpr int kToolFreeRotate = 1415;
constexpr int kToolPath = 5615;
constexpr int kToolFreeTransformFirst = 4250;
constexpr int kToolFreeTransformLast = 4252;

// Tool-state entries the view reads.
constexpr int kStateDragStart = 6;
constexpr int kStateFirstVertexX = 9;
constexpr int kStateFirstVertexY = 10;
constexpr int kStatePolyClosed = 14;
constexpr int kStateAnchorX = 19;
constexpr int kStateAnchorY = 20;
constexpr int kStateOldTotalCx = 21;
constexpr int kStateOldTotalCy = 22;
constexpr int kStateOldScrollY = 23;
constexpr int kStateOldScrollX = 24;

// Operations of document families that may not exist yet; each does nothing until it does.
int PathPointCount(const CDornDoc& d) {
    return d.m_nPathPoints;
}
// Whether the current tool draws its frame or lines into the selection mask (they are outlined).
bool ToolDrawsIntoMask(CDornDoc& d) {
    const int tool = d.Frame().m_nCurTool;
    return tool == kToolPolygonSelect || tool == kToolFreeSelect ||
           (tool == kToolRectSelect && d.m_ToolState[kStateDragStart] != -1) || tool == kToolPath ||
           tool == kToolFreeRotate || (tool >= kToolFreeTransformFirst && tool <= kToolFreeTransformLast);
}

QRect ToQRect(const RectI& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

CDornView::CDornView(CDornDoc* doc, CMainFrame* frame, QWidget* parent)
    : QAbstractScrollArea(parent), m_pDoc(doc), m_pFrame(frame) {
    setFocusPolicy(Qt::StrongFocus);
    // The child frame draws the border; the picture starts at the view's corner.
    setFrameShape(QFrame::NoFrame);
    // Every paint covers its whole area, so nothing needs erasing first.
    viewport()->setAutoFillBackground(false);
    // Moves without a button reach the handler too: the path tools show the grab cursor near an anchor.
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_outlineTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_outlineTimer, &QTimer::timeout, this, &CDornView::OnOutlineTimer);
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(kDragHoverMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CDornView::OnDragHoverTimer);
    m_idleCompose.setSingleShot(true);
    connect(&m_idleCompose, &QTimer::timeout, this, &CDornView::OnIdleCompose);
    m_tools.SetDocument(m_pDoc);
    BindCommands();
    if (m_pDoc) OnUpdate(kHintRepaint);
}

CDornView::~CDornView() {
    m_outlineTimer.stop();
    m_hoverTimer.stop();
    m_idleCompose.stop();
}

void CDornView::DetachDocument() {
    m_outlineTimer.stop();
    m_hoverTimer.stop();
    LayersMayHaveChanged();
    // A drag from, over or into this window ends with it.
    if (m_pFrame && m_pFrame->LayerDrag().Involves(this)) m_pFrame->LayerDrag().End();
    m_pDoc = nullptr;
    m_tools.SetDocument(nullptr);
}

// ---- geometry ---------------------------------------------------------------------------------------

PictureLayout CDornView::Layout() const {
    if (!m_pDoc) return PictureLayout{};
    const QSize v = viewport()->size();
    return LayoutPicture(v.width(), v.height(), m_pDoc->m_Layers.nWidth, m_pDoc->m_Layers.nHeight,
                         m_pDoc->m_fZoom, m_pDoc->m_bNoZoom != 0);
}

PointI CDornView::ScrollPosition() const {
    return PointI{horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

RectI CDornView::GetImageRect() {
    const QSize v = viewport()->size();
    const RectI client{0, 0, v.width(), v.height()};
    const RectI vis = VisiblePictureRect(Layout(), ScrollPosition(), SizeI{v.width(), v.height()});
    m_rcImage = vis.IsEmpty() ? RectI{} : RectI{vis.left, vis.top, vis.right - 1, vis.bottom - 1};
    if (m_pDoc) m_pDoc->m_rcView = client;
    return client;
}

bool CDornView::ClientToCanvas(PointI& point) {
    GetImageRect();
    const QSize v = viewport()->size();
    const ZoomedPoint z = ClientToZoomed(point, Layout(), ScrollPosition(), SizeI{v.width(), v.height()});
    point = z.point;
    return z.clamped;
}

void CDornView::SetScrollSizes(int width, int height) {
    m_total = SizeI{std::max(width, 0), std::max(height, 0)};
    UpdateScrollBars();
}

void CDornView::SetScrollPosition(int x, int y) {
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    StoreScrollPosition();
}

void CDornView::UpdateScrollBars() {
    const QSize v = viewport()->size();
    m_bSettingScroll = true;
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* vb = verticalScrollBar();
    h->setRange(0, ScrollMaximum(m_total.cx, v.width()));
    vb->setRange(0, ScrollMaximum(m_total.cy, v.height()));
    h->setPageStep(std::max(1, v.width()));
    vb->setPageStep(std::max(1, v.height()));
    h->setSingleStep(std::max(1, m_total.cx / 100));
    vb->setSingleStep(std::max(1, m_total.cy / 100));
    m_bSettingScroll = false;
    StoreScrollPosition();
}

void CDornView::StoreScrollPosition() {
    if (!m_pDoc) return;
    m_pDoc->m_nScrollX = horizontalScrollBar()->value();
    m_pDoc->m_nScrollY = verticalScrollBar()->value();
}

void CDornView::OnUpdate(int hint) {
    // Only a change of zoom leaves the layers as they were; anything else the document reports may
    // have changed pixels.
    if (hint == kHintCurrentLayer) {
        LayerMayHaveChanged(m_pDoc ? m_pDoc->m_nCurLayer : -1);
    } else if (!(hint == kHintGeometry && m_pDoc && m_pDoc->m_fZoom != m_fPaintedZoom)) {
        LayersMayHaveChanged();
    }
    if (m_pDoc) {
        if (hint == kHintGeometry) {
            OnZoomChanged();
        } else {
            const PictureLayout l = LayoutPicture(0, 0, m_pDoc->m_Layers.nWidth, m_pDoc->m_Layers.nHeight,
                                                  m_pDoc->m_fZoom, m_pDoc->m_bNoZoom != 0);
            SetScrollSizes(l.total.cx, l.total.cy);
        }
        const QSize v = viewport()->size();
        m_pDoc->m_rcView = RectI{0, 0, v.width(), v.height()};
        StoreScrollPosition();
    }
    viewport()->update();
}

void CDornView::OnZoomChanged() {
    CDornDoc& d = *m_pDoc;
    const SizeI oldTotal = m_total;
    const PointI oldScroll = ScrollPosition();
    d.m_ToolState[kStateOldTotalCx] = oldTotal.cx;
    d.m_ToolState[kStateOldTotalCy] = oldTotal.cy;
    d.m_ToolState[kStateOldScrollX] = oldScroll.x;
    d.m_ToolState[kStateOldScrollY] = oldScroll.y;
    const PictureLayout l =
        LayoutPicture(0, 0, d.m_Layers.nWidth, d.m_Layers.nHeight, d.m_fZoom, d.m_bNoZoom != 0);
    SetScrollSizes(l.total.cx, l.total.cy);
    const PointI anchor{d.m_ToolState[kStateAnchorX], d.m_ToolState[kStateAnchorY]};
    const QSize v = viewport()->size();
    const ZoomScroll z = ScrollAfterZoom(oldTotal, oldScroll, anchor, m_total, SizeI{v.width(), v.height()});
    if (z.apply) SetScrollPosition(z.scroll.x, z.scroll.y);
    AutoResizeFrame();
    d.m_bRecompose = 1;
}

void CDornView::AutoResizeFrame() {
    CDornDoc& d = *m_pDoc;
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QWidget* area = sub ? sub->parentWidget() : nullptr;
    if (sub && area && !sub->isMinimized() && !sub->isMaximized() && !d.m_bNoAutoResize && m_total.cx > 0 &&
        m_total.cy > 0) {
        const int availW = area->width() - sub->x() - 12;
        const int availH = area->height() - sub->y() - 12;
        const int clientW = std::max(1, std::min(availW, m_total.cx) + 4);
        const int clientH = std::max(1, std::min(availH, m_total.cy) + 4);
        const QSize extra = sub->size() - viewport()->size();
        sub->resize(clientW + extra.width(), clientH + extra.height());
    }
    d.m_bNoAutoResize = 0;
}

void CDornView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    if (m_pDoc) {
        const QSize v = viewport()->size();
        m_pDoc->m_rcView = RectI{0, 0, v.width(), v.height()};
        m_pDoc->m_bRecompose = 1;
    }
}

void CDornView::scrollContentsBy(int dx, int dy) {
    if (m_pDoc && !m_bSettingScroll) m_pDoc->m_bRecompose = 1;
    StoreScrollPosition();
    // The pixels already on the screen move with the picture, so only the strip they uncover is
    // composed. The marching ants change phase at every paint, so a view showing an outline is painted
    // whole.
    if (!m_pDoc || m_bSettingScroll || m_pDoc->m_bSelection || PathPointCount(*m_pDoc) > 0 ||
        ToolDrawsIntoMask(*m_pDoc)) {
        viewport()->update();
        return;
    }
    viewport()->scroll(isRightToLeft() ? -dx : dx, dy);
}

void CDornView::wheelEvent(QWheelEvent* event) {
    // The wheel does not scroll the picture.
    event->accept();
}

// ---- painting ---------------------------------------------------------------------------------------

void CDornView::SetPostOperation(int op) {
    m_nPostOp = op;
    viewport()->update();
}

bool CDornView::PerformPostOperation() {
    const int op = m_nPostOp;
    m_nPostOp = kPostNone;
    if (!m_pDoc || !m_pDoc->m_pImage || op == kPostNone) return false;
    LayersMayHaveChanged();
    CDornDoc& d = *m_pDoc;
    bool done = false;
    if (op == kPostMerge || op == kPostFlatten) {
        done = d.CarryOutPostOperation(op);
    } else if (op == kPostRenderComposite) {
        const std::int64_t bytes = std::int64_t{d.m_Layers.nWidth} * d.m_Layers.nHeight * 4;
        FreeLayerBuffer(d.m_pComposite);
        d.m_pComposite = nullptr;
        if (bytes > 0 && bytes <= kMaxBufferBytes)
            d.m_pComposite = AllocLayerBufferFilled(static_cast<std::size_t>(bytes), 0);
        if (d.m_pComposite) {
            const FrameValues& f = d.Frame();
            done = d.m_pImage->DrawLayers(d.m_Layers, d.m_nHeadLayer, d.m_nCurLayer, 3, m_bBlink, -1, nullptr,
                                          f.m_clrGrid, f.m_clrOutline2, f.m_clrOutline, -1, 0, d.m_rcView,
                                          1.0f, 1.0f, 0, 0, kPostRenderComposite, d.m_nHeadLayer, 1,
                                          reinterpret_cast<std::uint32_t*>(d.m_pComposite));
        }
    }
    d.m_bRecompose = 1;
    viewport()->update();
    return done;
}

void CDornView::ApplyPendingEffects(int start) {
    CDornDoc& d = *m_pDoc;
    if (d.m_bSelection) return;
    bool seen[kMaxLayers] = {};
    for (int i = start; i >= 0 && i < kMaxLayers && !seen[i]; i = d.m_Layers.rec[i].nNext) {
        seen[i] = true;
        const LayerRecord& r = d.m_Layers.rec[i];
        if (r.bVisible != 1 || r.bEffect != 1) continue;
        if (!d.LoadLayerToWorkImage(i)) continue;
        d.m_pImage->ApplyPendingPaint(d.m_Layers, i);
        d.StoreWorkImageToLayer(i, false);
    }
}

int CDornView::ChooseOutlineMode() {
    CDornDoc& d = *m_pDoc;
    int mode = 0;
    if (d.m_bSelection) {
        mode = 1;
    } else {
        if (ToolDrawsIntoMask(d)) {
            mode = 2;
            d.m_bRecompose = 1;
        }
    }
    if (PathPointCount(d) > 0) {
        mode = 5;
        d.m_bRecompose = 1;
    }
    const int cur = d.m_nCurLayer;
    if (cur >= 0 && cur < kMaxLayers && d.m_Layers.rec[cur].nKind == kLayerText) mode = 0;
    return mode;
}

void CDornView::paintEvent(QPaintEvent* event) {
    m_bPainted = 0;
    const QRect area = event->rect().intersected(viewport()->rect());
    if (ProgressEventsPassing()) {
        // Inside a long operation: the last picture shown is drawn again, the document is not touched.
        const QRect kept = area.intersected(m_paintImageArea);
        if (!kept.isEmpty() && !m_paintImage.isNull()) {
            QPainter p(viewport());
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(kept.topLeft(), m_paintImage, kept.translated(-m_paintImageArea.topLeft()));
        }
        return;
    }
    if (m_nPostOp != kPostNone) PerformPostOperation();
    if (area.isEmpty()) return;
    // The paint goes into an image of the update area only and reaches the window in one copy. The
    // image is kept for the next paint of the same size (scrolling and blinking repaint the whole view).
    if (m_paintImage.size() != area.size())
        m_paintImage = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (m_paintImage.isNull()) return;
    PaintArea(m_paintImage, area);
    QPainter p(viewport());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(area.topLeft(), m_paintImage);
    m_paintImageArea = area;
    m_bPainted = 1;
    ++m_nPaints;
}

void CDornView::PaintArea(QImage& image, const QRect& area) {
    const PointI scroll = ScrollPosition();
    const PictureLayout layout = Layout();
    const QRect logical = area.translated(scroll.x, scroll.y);
    DrawCanvasBackground(image, layout, logical);
    if (!m_pDoc || !m_pDoc->m_pImage) return;
    CDornDoc& d = *m_pDoc;
    const QSize v = viewport()->size();
    // The client rectangle of this paint: the same one the mouse mapping centres in.
    d.m_rcView = RectI{0, 0, v.width(), v.height()};
    const int start = d.m_nHeadLayer;
    ApplyPendingEffects(start);
    m_bBlink = m_bBlink ? 0 : 1;
    const int mode = ChooseOutlineMode();

    CompositeSurface surface(reinterpret_cast<std::uint32_t*>(image.bits()), image.width(), image.height(),
                             static_cast<int>(image.bytesPerLine()));
    surface.SetOrigin(logical.left(), logical.top());
    surface.SetClipBox(RectI{logical.left(), logical.top(), logical.right() + 1, logical.bottom() + 1});
    const FrameValues& f = d.Frame();
    // A full recompose asked for since the last paint withdraws a stroke's note that only the current
    // layer changed.
    if (d.m_bRecompose) d.m_pImage->NoteOnlyLayerChanged(-1);
    if (m_bLayersSame) d.m_pImage->NoteLayersUnchanged();
    d.m_pImage->DrawLayers(d.m_Layers, start, d.m_nCurLayer, mode, m_bBlink, -1, &surface, f.m_clrGrid,
                           f.m_clrOutline2, f.m_clrOutline, f.m_nGridGap, f.m_bSelTone != 0 ? 1 : 0,
                           d.m_rcView, d.m_fZoom, d.m_fZoom, d.m_bNoZoom != 0 ? 1 : 0, 1, kPostNone,
                           d.m_nHeadLayer, d.m_bRecompose, nullptr);
    d.m_bRecompose = 0;
    d.m_bOverlayOnce = 0;
    // The effect paint stays out of the current layer's stored pixels.
    const int cur = d.m_nCurLayer;
    if (cur >= 0 && cur < kMaxLayers && d.m_Layers.rec[cur].bVisible == 1 && d.m_Layers.rec[cur].bEffect == 1)
        d.RestoreCommittedSnapshot(false, cur);
    // Until something reports a change, later paints may show what this one composed, and idle time
    // composes the rest of the canvas for them.
    m_bLayersSame = true;
    m_fPaintedZoom = d.m_fZoom;
    // The first step waits for a pause in the input (moves of a stroke or a hover come sooner).
    if (d.m_pImage->KeepsComposedCanvas()) m_idleCompose.start(kIdleComposeDelayMs);
}

void CDornView::LayersMayHaveChanged() {
    m_bLayersSame = false;
    m_idleCompose.stop();
    if (m_pDoc && m_pDoc->m_pImage) m_pDoc->m_pImage->ForgetComposedCanvas();
}

void CDornView::LayerMayHaveChanged(int layer) {
    m_bLayersSame = false;
    m_idleCompose.stop();
    if (!m_pDoc || !m_pDoc->m_pImage) return;
    // Only the current layer's change leaves the kept layers below and above it usable.
    if (layer >= 0 && layer == m_pDoc->m_nCurLayer) {
        m_pDoc->m_pImage->NoteLayerChanged(layer);
    } else {
        m_pDoc->m_pImage->ForgetComposedCanvas();
    }
}

bool CDornView::OnIdleCompose() {
    if (!m_bLayersSame || !m_pDoc || !m_pDoc->m_pImage) return false;
    CDornDoc& d = *m_pDoc;
    // A long operation changes layers while its progress lets events through.
    if (d.m_bBusy || ProgressEventsPassing()) return false;
    // A step of 32 rows stays well inside a frame, so input waits little for it.
    const bool more = d.m_pImage->ComposeMissingCanvasRows(d.m_Layers, 32);
    if (more) m_idleCompose.start(0);
    return more;
}

void CDornView::DrawCanvasBackground(QImage& image, const PictureLayout& layout, const QRect& logicalArea) {
    // The image's pixel (0, 0) shows the logical point logicalArea.topLeft().
    const QRect picture = m_pDoc && !layout.picture.IsEmpty() ? ToQRect(layout.picture) : QRect();
    m_backdrop.Paint(image, logicalArea.topLeft(), picture, m_pDoc ? m_pDoc->Frame().m_nTranspHatch : -1);
}

// ---- the selection outline ------------------------------------------------------------------------------

void CDornView::StartOutlineTimer(int milliseconds) {
    m_outlineTimer.start(std::max(1, milliseconds));
}

void CDornView::StopOutlineTimer() {
    m_outlineTimer.stop();
}

void CDornView::OnOutlineTimer() {
    if (!m_pDoc) return;
    CDornDoc& d = *m_pDoc;
    if (d.m_bBusy) return;
    if (m_nOutlineTicks++ >= kOutlineRestTicks) {
        // Six animated ticks, then the outline rests until the mouse moves again.
        StopOutlineTimer();
        m_nOutlineTicks = 0;
        d.m_bSelSuspended = 1;
        return;
    }
    const int polyClosed = d.m_ToolState[kStatePolyClosed];
    const bool restart = !d.m_bRectSel && polyClosed != 0;
    if (restart) StopOutlineTimer();
    if (d.m_bSelection) {
        switch (d.Frame().m_nSelMode) {
            case 0:
                d.m_bOutlineReady = 1;
                d.StepOutlineAnimation(1, 1);
                break;
            case 3:
                d.StepOutlineAnimation(1, 1);
                break;
            case 1:
            case 2:
            case 4:
                d.StepOutlineAnimation(1, polyClosed);
                break;
            default:
                viewport()->update();
                break;
        }
    }
    if (restart) StartOutlineTimer(kOutlineMs);
    viewport()->update();
}

void CDornView::ClearSelection() {
    StopOutlineTimer();
    if (!m_pDoc) return;
    m_pDoc->ClearSelectionState();
    viewport()->update();
}

void CDornView::ClosePolygonSelection(int x, int y) {
    if (!m_pDoc) return;
    CDornDoc& d = *m_pDoc;
    // The closing edge runs back to the polygon's first vertex; -1 when no polygon was started.
    const int lx = d.m_ToolState[kStateFirstVertexX];
    const int ly = d.m_ToolState[kStateFirstVertexY];
    if (lx == -1) return;
    d.DrawLineIntoMask(x, y, lx, ly);
    d.m_ToolState[kStatePolyClosed] = 1;
    StartOutlineTimer(kOutlineMs);
    d.m_bSelection = 1;
}

void CDornView::OnKillFocus() {
    StopOutlineTimer();
    if (!m_pDoc) return;
    CDornDoc& d = *m_pDoc;
    if (d.m_bSelection) {
        d.m_bSelection = 0;
        d.m_bSelSuspended = 1;
    } else {
        d.m_bSelSuspended = 0;
    }
}

void CDornView::OnSetFocus() {
    if (!m_pDoc) return;
    CDornDoc& d = *m_pDoc;
    d.ShowImageInfo();
    if (d.Host().HasLayerPanel()) d.Host().RefreshPanel();
    if (d.m_bSelSuspended) {
        d.m_bSelection = 1;
        d.m_bRecompose = 1;
        m_nOutlineTicks = 0;
        StartOutlineTimer(kOutlineMs);
        viewport()->update();
    }
}

namespace {
// A menu opened, or the menu bar entered with the Alt key (which also ends a rectangle selection).
bool MenuFocus(Qt::FocusReason reason) {
    return reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason;
}
}  // namespace

void CDornView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // A menu takes no keyboard focus from the view: its closing is no focus gain.
    if (!MenuFocus(event->reason())) OnSetFocus();
}

void CDornView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Opening a menu keeps the selection active, so its commands (cut, copy) still see it.
    if (!MenuFocus(event->reason())) OnKillFocus();
}

void CDornView::OnProgress(int percent) {
    if (!m_pDoc) return;
    char text[24];
    const auto res = std::to_chars(text, text + sizeof(text) - 3, percent);
    char* end = res.ptr;
    *end++ = ' ';
    *end++ = '%';
    m_pDoc->Host().SetStatusText(std::string_view(text, static_cast<std::size_t>(end - text)));
    if (ProgressSink* sink = m_pDoc->Host().Progress()) sink->SetProgress(percent);
}

void CDornView::contextMenuEvent(QContextMenuEvent* event) {
    // With a measurement tool the item-level undo and redo are offered instead.
    if (m_pFrame && m_pFrame->MeasureContextMenu() &&
        CDornDoc::IsMeasureTool(m_pFrame->Values().m_nCurTool)) {
        m_pFrame->MeasureContextMenu()->exec(event->globalPos());
        return;
    }
    if (m_pFrame && m_pFrame->ViewContextMenu()) {
        m_pFrame->ViewContextMenu()->exec(event->globalPos());
    }
}

// ---- the tools ----------------------------------------------------------------------------------------

namespace {

PointI EventPoint(const QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    return PointI{p.x(), p.y()};
}

int MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    int flags = 0;
    if (buttons & Qt::LeftButton) flags |= kMouseLeft;
    if (buttons & Qt::RightButton) flags |= kMouseRight;
    if (buttons & Qt::MiddleButton) flags |= kMouseMiddle;
    if (mods & Qt::ShiftModifier) flags |= kMouseShift;
    if (mods & Qt::ControlModifier) flags |= kMouseControl;
    if (mods & Qt::AltModifier) flags |= kMouseAlt;
    return flags;
}

int VirtualKey(int key) {
    switch (key) {
        case Qt::Key_Left:
            return kKeyLeft;
        case Qt::Key_Up:
            return kKeyUp;
        case Qt::Key_Right:
            return kKeyRight;
        case Qt::Key_Down:
            return kKeyDown;
        case Qt::Key_Alt:
            return kKeyAlt;
        default:
            return 0;
    }
}

}  // namespace

PointI CDornView::ToCanvas(PointI client) {
    ClientToCanvas(client);
    return client;
}

void CDornView::ResumeOutline() {
    m_nOutlineTicks = 0;
    StartOutlineTimer(kOutlineMs);
}

void CDornView::SetCursor(int id) {
    if (id == m_nCursorId && id != kCursorTool) return;
    m_nCursorId = id;
    if (id == kCursorCross) {
        viewport()->setCursor(Qt::CrossCursor);
        return;
    }
    bool known = false;
    const QCursor c = ToolCursorById(id, &known);
    if (known)
        viewport()->setCursor(c);
    else if (m_pFrame)
        viewport()->setCursor(m_pFrame->GetToolCursor());
    else
        viewport()->unsetCursor();
}

bool CDornView::ZoomToolActive() const {
    const int tool = m_pDoc ? m_pDoc->Frame().m_nCurTool : -1;
    return tool == ID_VIEW_ZOOM_IN || tool == ID_VIEW_ZOOM_OUT;
}

void CDornView::Invalidate(bool /*erase*/) {
    // The tools ask for a paint after changing pixels; the zoom tool only zooms.
    if (!ZoomToolActive()) LayersMayHaveChanged();
    // Every paint covers its whole area, so there is never anything to erase first.
    viewport()->update();
}

void CDornView::InvalidateCanvasRect(const RectI& canvasRect) {
    // The marching ants change phase at every paint and a stretched picture maps pixels unevenly, so
    // such a view is painted whole.
    if (!m_pDoc || m_pDoc->m_bSelection || PathPointCount(*m_pDoc) > 0 || ToolDrawsIntoMask(*m_pDoc) ||
        m_pDoc->m_bNoZoom) {
        viewport()->update();
        return;
    }
    if (canvasRect.IsEmpty()) return;
    const PictureLayout layout = Layout();
    const PointI scroll = ScrollPosition();
    // Screen pixels sample the canvas at their own positions: a margin of two pixels covers the rounding
    // at every zoom.
    auto lo = [](int v, float zoom) { return static_cast<std::int64_t>(std::floor(double(v) * zoom)) - 2; };
    auto hi = [](int v, float zoom) { return static_cast<std::int64_t>(std::ceil(double(v) * zoom)) + 2; };
    const std::int64_t dx = std::int64_t{layout.picture.left} - scroll.x;
    const std::int64_t dy = std::int64_t{layout.picture.top} - scroll.y;
    const QSize v = viewport()->size();
    const std::int64_t left = std::clamp<std::int64_t>(lo(canvasRect.left, layout.zoomX) + dx, 0, v.width());
    const std::int64_t right =
        std::clamp<std::int64_t>(hi(canvasRect.right, layout.zoomX) + dx, 0, v.width());
    const std::int64_t top = std::clamp<std::int64_t>(lo(canvasRect.top, layout.zoomY) + dy, 0, v.height());
    const std::int64_t bottom =
        std::clamp<std::int64_t>(hi(canvasRect.bottom, layout.zoomY) + dy, 0, v.height());
    if (right <= left || bottom <= top) return;
    viewport()->update(QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                             static_cast<int>(bottom - top)));
}

void CDornView::TakeFocus() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    setFocus(Qt::OtherFocusReason);
}

LayerDragTracker& CDornView::DragTracker() {
    static LayerDragTracker alone;  // a view without a main frame (tests)
    return m_pFrame ? m_pFrame->LayerDrag() : alone;
}

CDornView* CDornView::OtherViewAt(const QPoint& global) const {
    for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget()) {
        if (auto* v = qobject_cast<CDornView*>(w)) return v != this ? v : nullptr;
    }
    // Without a window system's answer the views of this main window are asked themselves.
    QWidget* top = window();
    const auto views = top ? top->findChildren<CDornView*>() : QList<CDornView*>{};
    for (CDornView* v : views) {
        if (v == this || !v->isVisible()) continue;
        const QRect r(v->viewport()->mapToGlobal(QPoint(0, 0)), v->viewport()->size());
        if (r.contains(global)) return v;
    }
    return nullptr;
}

void CDornView::mousePressEvent(QMouseEvent* event) {
    if (!ZoomToolActive()) LayersMayHaveChanged();
    if (!m_pDoc || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_tools.OnLButtonDown(MouseFlags(event->buttons(), event->modifiers()), EventPoint(event));
    if (m_pDoc && m_pDoc->Frame().m_nCurTool == ID_TOOL_MOVE) DragTracker().Begin(this);
    viewport()->update();
}

void CDornView::mouseMoveEvent(QMouseEvent* event) {
    if (!ZoomToolActive()) LayersMayHaveChanged();
    if (!m_pDoc) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const int flags = MouseFlags(event->buttons(), event->modifiers());
    LayerDragTracker& drag = DragTracker();
    if (flags == 0 && drag.Source()) {
        m_hoverTimer.stop();
        drag.End();
    }
    if (flags == kMouseLeft && drag.Active(this)) {
        const QPoint global = event->globalPosition().toPoint();
        m_ptDragGlobal = global;
        CDornView* over = OtherViewAt(global);
        const bool inside = viewport()->rect().contains(event->position().toPoint());
        switch (drag.Move(this, inside, over)) {
            case LayerDragTracker::Step::kLeft:
                drag.hasTransfer = m_tools.DragOut(drag.transfer);
                if (over) m_hoverTimer.start();
                viewport()->update();
                return;
            case LayerDragTracker::Step::kArm:
                m_hoverTimer.start();
                return;
            case LayerDragTracker::Step::kDisarm:
                m_hoverTimer.stop();
                return;
            case LayerDragTracker::Step::kForward:
                if (auto* target = static_cast<CDornView*>(const_cast<void*>(drag.Target()))) {
                    const QPoint at = target->viewport()->mapFromGlobal(global);
                    target->ForwardMouseMove(flags, at.x(), at.y());
                }
                return;
            case LayerDragTracker::Step::kNone:
                break;
        }
    }
    m_tools.OnMouseMove(flags, EventPoint(event));
    // A painting tool's drag step has invalidated what it changed.
    if (!m_tools.LastMoveRepaintedPart()) viewport()->update();
}

void CDornView::mouseReleaseEvent(QMouseEvent* event) {
    if (!ZoomToolActive()) LayersMayHaveChanged();
    if (!m_pDoc || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const int flags = MouseFlags(event->buttons(), event->modifiers());
    LayerDragTracker& drag = DragTracker();
    if (drag.Out(this)) {
        // The layer left this window: its drag ends here in place, the rest belongs to the target.
        m_hoverTimer.stop();
        auto* target = static_cast<CDornView*>(const_cast<void*>(drag.Target()));
        drag.End();
        m_tools.EndDraggedOut();
        if (target) {
            const QPoint at = target->viewport()->mapFromGlobal(event->globalPosition().toPoint());
            target->ForwardLButtonUp(flags, at.x(), at.y());
        }
        viewport()->update();
        return;
    }
    if (drag.Active(this)) drag.End();
    m_tools.OnLButtonUp(flags, EventPoint(event));
    viewport()->update();
}

void CDornView::ForwardLButtonUp(int flags, int x, int y) {
    if (!ZoomToolActive()) LayersMayHaveChanged();
    m_tools.OnLButtonUp(flags, PointI{x, y});
    viewport()->update();
}

void CDornView::ForwardMouseMove(int flags, int x, int y) {
    if (!ZoomToolActive()) LayersMayHaveChanged();
    m_tools.OnMouseMove(flags, PointI{x, y});
    viewport()->update();
}

void CDornView::OnDragHoverTimer() {
    m_hoverTimer.stop();
    LayerDragTracker& drag = DragTracker();
    if (drag.Source() != this) return;
    auto* target = static_cast<CDornView*>(const_cast<void*>(drag.HoverElapsed()));
    if (!target) return;
    // Only what this drag copied is pasted, and only once.
    ClipboardBitmap copy;
    if (drag.hasTransfer) copy = std::move(drag.transfer);
    drag.transfer = ClipboardBitmap{};
    drag.hasTransfer = false;
    const QPoint at = target->viewport()->mapFromGlobal(m_ptDragGlobal);
    target->LayersMayHaveChanged();
    target->m_tools.DropIn(copy, PointI{at.x(), at.y()});
    target->viewport()->update();
    viewport()->update();
}

void CDornView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!ZoomToolActive()) LayersMayHaveChanged();
    // The second press of a double click is the double click alone (no button-down of the tool).
    if (!m_pDoc || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) {
        event->accept();
        return;
    }
    m_tools.OnLButtonDblClk(MouseFlags(event->buttons(), event->modifiers()), EventPoint(event));
    viewport()->update();
}

void CDornView::keyPressEvent(QKeyEvent* event) {
    if (!ZoomToolActive()) LayersMayHaveChanged();
    if (!m_pDoc) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool shift = (event->modifiers() & Qt::ShiftModifier) || event->key() == Qt::Key_Shift;
    const int key = VirtualKey(event->key());
    const bool moveTool = m_pDoc->Frame().m_nCurTool == ID_TOOL_MOVE;
    m_tools.OnKeyDown(key, shift);
    // The arrows move the layer with the move tool; otherwise they scroll.
    if (!(moveTool && key >= kKeyLeft && key <= kKeyDown) && key != kKeyAlt)
        QAbstractScrollArea::keyPressEvent(event);
    else
        event->accept();
    viewport()->update();
}

void CDornView::keyReleaseEvent(QKeyEvent* event) {
    if (!ZoomToolActive()) LayersMayHaveChanged();
    if (m_pDoc) {
        const bool shift = (event->modifiers() & Qt::ShiftModifier) && event->key() != Qt::Key_Shift;
        m_tools.OnKeyUp(VirtualKey(event->key()), shift);
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}
