/*
 * Renders the request's picture and its three channel images once into cached thumbnails, and
 * copies the clicked one into layer 0 through the document's engine image. The constructor creates
 * no controls, so OnInitDialog has to run before the dialog is shown. A click goes from
 * mousePressEvent through OnClick to TakeChannel, which reports success back in the request's
 * channelTaken flag. The request is held by reference and must outlive the dialog. The control
 * table, the painting and the hit test each work out the same row positions for themselves.
 */
#include "panels/dlg_channel_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "document/dorndoc.h"
#include "engine/plaxon.h"
#include "panels/dlg_support.h"
#include "platform/core/composite_surface.h"
#include "shell/mainfrm.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;
using dlg::FontRole;

constexpr int kScreenX = 531, kScreenY = 100, kWidth = 370, kHeight = 290;
constexpr int kThumb = 50;
// A 50-pixel row plus a gap of 5, so the rows start at y 40, 95, 150 and 205. The button rows in
// the table below carry the same tops as literal numbers and have to change along with it.
constexpr int kRowPitch = 55;

constexpr ControlRow kRows[] = {
    {1, ControlKind::Button, 200, 250, 260, 275, "확인"},
    {2, ControlKind::Button, 270, 250, 330, 275, "취소"},
    {5000, ControlKind::Label, 20, 15, 100, 40, "RGB 채널보기", "", dlg::kStyleNone, FontRole::FrameUi},
    {IDC_CHANNEL_ROW_BUTTON + 0, ControlKind::Button, 20, 40, 30, 90},
    {IDC_CHANNEL_ROW_BUTTON + 1, ControlKind::Button, 20, 95, 30, 145},
    {IDC_CHANNEL_ROW_BUTTON + 2, ControlKind::Button, 20, 150, 30, 200},
    {IDC_CHANNEL_ROW_BUTTON + 3, ControlKind::Button, 20, 205, 30, 255},
    {IDC_CHANNEL_ROW_LABEL + 0, ControlKind::Label, 190, 60, 260, 90, "RGB 표현", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_CHANNEL_ROW_LABEL + 1, ControlKind::Label, 190, 115, 260, 145, "빨강(R)", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_CHANNEL_ROW_LABEL + 2, ControlKind::Label, 190, 170, 260, 200, "초록(G)", "", dlg::kStyleNone,
     FontRole::FrameUi},
    {IDC_CHANNEL_ROW_LABEL + 3, ControlKind::Label, 190, 225, 260, 255, "파랑(B)", "", dlg::kStyleNone,
     FontRole::FrameUi},
};

}  // namespace

CDlg_ChannelView::CDlg_ChannelView(CMainFrame* frame, CDornDoc* doc, DocumentDialogRequest& request,
                                   QWidget* parent)
    : QDialog(parent ? parent : frame), m_pFrame(frame), m_pDoc(doc), m_request(request) {
    setProperty("quillTemplateId", IDD_CHANNEL_VIEW);
    setWindowTitle(QStringLiteral("RGB 채널보기"));
}

void CDlg_ChannelView::OnInitDialog() {
    // A second call would otherwise build the controls again and connect the buttons twice.
    if (m_controls.size() != 0) return;
    m_controls = dlg::BuildControls(this, kRows, dlg::FrameFonts(m_pFrame));
    setFixedSize(kWidth, kHeight);
    move(kScreenX, kScreenY);
    if (auto* ok = m_controls.get<QPushButton>(1)) connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    if (auto* cancel = m_controls.get<QPushButton>(2))
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    for (int i = 0; i < 4; ++i) {
        if (auto* b = m_controls.get<QPushButton>(IDC_CHANNEL_ROW_BUTTON + i)) {
            b->setAutoDefault(false);
            b->setFocusPolicy(Qt::NoFocus);
        }
    }
    BuildThumbnails();
}

// The thumbnails never change while the dialog runs, so they are made once, not at every paint.
void CDlg_ChannelView::BuildThumbnails() {
    if (m_bThumbsBuilt) return;
    CDornDoc* doc = dlg::ActiveDocument(m_pDoc);
    if (!doc || !m_request.picture) return;
    // Set after the checks above, so a call made before a document and a picture are there leaves
    // the work to the next paint.
    m_bThumbsBuilt = true;
    const LayerTable& t = doc->m_Layers;
    const int layer = doc->m_nCurLayer;
    auto render = [&](QImage& out, const Plaxon& image) {
        out = QImage(kThumb, kThumb, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        // A picture of another size than the canvas ends up as a transparent thumbnail, not a null
        // one, because the fill has already happened.
        if (!image.HasImage() || image.Width() != t.nWidth || image.Height() != t.nHeight) return;
        CompositeSurface surface(reinterpret_cast<std::uint32_t*>(out.bits()), out.width(), out.height(),
                                 static_cast<int>(out.bytesPerLine()));
        image.CompositeLayerToDC(&surface, image.GetBits(), nullptr, t.nWidth, t.nHeight, kThumb, kThumb, 0,
                                 0, t, layer);
    };
    render(m_thumbs[0], *m_request.picture);
    if (m_nViewMode != 0) return;
    for (int i = 0; i < 3; ++i) {
        Plaxon* channel = m_request.channelImages[i];
        // A skipped channel keeps its null QImage, which paintEvent leaves out.
        if (!channel || !m_request.channelPlanes[i]) continue;
        channel->MakeChannelView(t, layer, m_request.channelPlanes[i], i);
        render(m_thumbs[static_cast<std::size_t>(i + 1)], *channel);
    }
}

void CDlg_ChannelView::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(i == m_nSelectedRow ? QColor(0, 0, 0) : QColor(150, 150, 150), 1));
        // A 1-pixel pen paints one pixel more than the given width and height, hence the - 1: row
        // 2 covers x 110 to 339 and y 150 to 199.
        p.drawRect(110, 40 + kRowPitch * i, 340 - 110 - 1, 50 - 1);
    }
    if (!dlg::ActiveDocument(m_pDoc)) return;
    BuildThumbnails();
    for (int i = 0; i < 4; ++i) {
        const QImage& thumb = m_thumbs[static_cast<std::size_t>(i)];
        if (!thumb.isNull()) p.drawImage(40, 40 + kRowPitch * i, thumb);
    }
}

void CDlg_ChannelView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint pt = event->position().toPoint();
        OnClick(pt.x(), pt.y());
    }
    QDialog::mousePressEvent(event);
}

void CDlg_ChannelView::OnClick(int x, int y) {
    if (!dlg::ActiveDocument(m_pDoc)) return;
    for (int i = 0; i < 4; ++i) {
        // The bounds are strict: row 1 takes y 96 to 144, while y 92 lies in the gap and hits
        // nothing. The bands do not overlap, so one click takes at most one picture.
        if (x > 110 && x < 410 && y > 40 + kRowPitch * i && y < 90 + kRowPitch * i) {
            m_nSelectedRow = i;
            TakeChannel(i == 0 ? m_request.picture : m_request.channelImages[i - 1]);
        }
    }
    update();
}

bool CDlg_ChannelView::TakeChannel(const Plaxon* image) {
    CDornDoc* doc = dlg::ActiveDocument(m_pDoc);
    if (!doc || !image || !image->HasImage()) return false;
    LayerTable& t = doc->m_Layers;
    const LayerRecord& r = t.rec[0];
    // Both sizes are 64-bit, since a canvas of 50000 x 50000 has 2,500,000,000 pixels, more than a
    // 32-bit int holds.
    const std::int64_t rowBytes = DibRowBytes(t.nBpp, t.nWidth);
    const std::int64_t plane = static_cast<std::int64_t>(t.nWidth) * t.nHeight;
    // Only a raster slot 0 that covers exactly the canvas at the canvas depth can take canvas rows.
    const bool raster = r.nKind == kLayerRaster || r.nKind == kLayerImage;
    if (!r.bUsed || !raster || !r.pBits || !r.pTrans || r.x != 0 || r.y != 0 || r.nWidth != t.nWidth ||
        r.nHeight != t.nHeight || r.nBitsSize < rowBytes * t.nHeight || r.nPlaneSize < plane)
        return false;
    if (image->Width() != t.nWidth || image->Height() != t.nHeight || image->Bpp() != t.nBpp) return false;
    // The copy comes first because the layer's rows are then read from the engine image, not from
    // the passed picture. The size and depth checks above are what make those rows fit layer 0.
    doc->m_pImage->Copy(*image, true);
    if (!Plaxon::LoadRowsIntoLayer(t, 0, nullptr, doc->m_pImage->GetBits(), 255)) return false;
    m_request.channelTaken = true;
    doc->Host().InvalidateView(*doc, false);
    update();
    return true;
}
