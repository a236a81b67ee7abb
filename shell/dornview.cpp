#include "shell/dornview.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include "document/dorndoc.h"
#include "engine/layer_table.h"
#include "shell/mainfrm.h"

CDornView::CDornView(CDornDoc* doc, CMainFrame* frame, QWidget* parent)
    : QAbstractScrollArea(parent), m_pDoc(doc), m_pFrame(frame) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
}

CDornView::~CDornView() = default;

void CDornView::OnUpdate(int /*hint*/) {
    viewport()->update();
}

void CDornView::SetPostOperation(int op) {
    m_nPostOp = op;
    viewport()->update();
}

void CDornView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(120, 120, 120));
    if (!m_pDoc || !m_pDoc->m_pImage) return;
    // The visible layers composed at zoom 1: canvas width x height quad colours, bottom row first.
    const LayerTable& t = m_pDoc->m_Layers;
    if (t.nWidth < 1 || t.nHeight < 1) return;
    const std::vector<std::uint32_t> canvas =
        m_pDoc->m_pImage->ComposeCanvas(t, m_pDoc->m_nHeadLayer, kMaxLayers, m_pDoc->m_nHeadLayer);
    if (canvas.size() != static_cast<std::size_t>(t.nWidth) * static_cast<std::size_t>(t.nHeight)) return;
    const QImage rows(reinterpret_cast<const uchar*>(canvas.data()), t.nWidth, t.nHeight, t.nWidth * 4,
                      QImage::Format_RGB32);
    p.drawImage(QPoint(0, 0), rows.mirrored(false, true));
}

void CDornView::contextMenuEvent(QContextMenuEvent* event) {
    if (m_pFrame && m_pFrame->ViewContextMenu()) {
        m_pFrame->ViewContextMenu()->exec(event->globalPos());
    }
}
