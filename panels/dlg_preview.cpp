/*
 * Shows one picture file in a small fixed-size modal window. RunFilePreview sets the path and one
 * of the two format flags, then OnInitDialog decodes the file into m_picture and sets m_at, the
 * point where paintEvent draws it. A decoder that fails returns early and leaves m_picture null,
 * so the window still opens, but empty. A left click and the timer both end in OnTimer, which
 * accepts the dialog.
 */
#include "panels/dlg_preview.h"

#include <QFile>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "document/native_preview.h"
#include "engine/image_info.h"
#include "engine/psd_reader.h"
#include "shell/mainfrm.h"
#include "shell/ui_services.h"

namespace {

constexpr int kPreviewX = 230, kPreviewY = 100, kPreviewWidth = 235, kPreviewHeight = 215;
// The placeholder of the PSD picture: the box the native picture is centred in.
const QRect kPlaceholderRect(kPreviewBoxMargin, kPreviewBoxMargin, kPreviewBoxWidth, kPreviewBoxHeight);

}  // namespace

// The products are compared in long long, so no division rounds the choice of side. A 400 x 200
// picture in a 200 x 180 box gives 72000 against 40000, so the width decides and the result is 200
// x 100. A very long picture can round to a side of 0, which DecodePsd turns away.
QSize FitPsdPreview(int w, int h, int pw, int ph) {
    if (w < 1 || h < 1 || pw < 1 || ph < 1) return {};
    // Whichever side meets the placeholder first decides, so a square picture in a wide box stays inside.
    if (static_cast<long long>(w) * ph <= static_cast<long long>(pw) * h)
        return QSize(static_cast<int>(static_cast<long long>(ph) * w / h), ph);
    return QSize(pw, static_cast<int>(static_cast<long long>(pw) * h / w));
}

CDlg_PreView::CDlg_PreView(CMainFrame* frame, QWidget* parent) : QDialog(parent), m_pFrame(frame) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CDlg_PreView::OnTimer);
}

void CDlg_PreView::OnInitDialog() {
    // The placeholder doubles as the mark that the dialog is set up, so a second call does
    // nothing.
    if (m_pPlaceholder) return;
    setFixedSize(kPreviewWidth, kPreviewHeight);
    move(kPreviewX, kPreviewY);
    m_pPlaceholder = new QFrame(this);
    m_pPlaceholder->setProperty("quillControlId", IDC_PREVIEW_PLACEHOLDER);
    m_pPlaceholder->setFrameShape(QFrame::NoFrame);
    m_pPlaceholder->setGeometry(kPlaceholderRect);
    m_pPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_bPsd)
        DecodePsd();
    else if (m_bNative)
        DecodeNative();
    m_bNative = m_bPsd = false;
    if (m_pFrame && m_pFrame->m_bPreviewAutoClose) m_timer.start(kPreviewAutoCloseMs);
}

void CDlg_PreView::DecodeNative() {
    NativePreview preview;
    if (!ReadNativePreview(QFile::encodeName(m_strPath).toStdString(), preview)) return;
    m_nFileVersion = preview.version;
    const NativePreviewPlacement& p = preview.place;
    QImage image(p.width, p.height, QImage::Format_ARGB32);
    // The decoded pixels go away with this function, so they are copied into the image's own rows.
    for (int y = 0; y < p.height; ++y)
        std::copy_n(preview.pixels.data() + static_cast<std::size_t>(y) * p.width, p.width,
                    reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    m_picture = image;
    m_at = QPoint(p.x, p.y);
    setWindowTitle(QString::fromUtf8("(QLM형식) :폭 %1   너비 %2").arg(preview.width).arg(preview.height));
}

void CDlg_PreView::DecodePsd() {
    PsdReader reader;
    if (reader.Load(QFile::encodeName(m_strPath).constData()) != PsdReader::kOk || !reader.Bitmap()) return;
    const PsdBitmap& b = *reader.Bitmap();
    // DIB rows are padded, so the stride can exceed 3 * width; the size check below relies on it
    // to keep the copy loop inside rows.
    const std::int64_t rowBytes = DibRowBytes(b.bpp, b.width);
    if (b.bpp != 24 || b.width < 1 || b.height < 1 ||
        static_cast<std::int64_t>(b.rows.size()) < rowBytes * b.height)
        return;
    QImage full(b.width, b.height, QImage::Format_RGB32);
    for (int y = 0; y < b.height; ++y) {
        // The last stored row is the top of the picture: y = 0 reads row height - 1. Bytes run
        // blue, green, red, and alpha is set to full.
        const std::uint8_t* src = b.rows.data() + static_cast<std::int64_t>(b.height - 1 - y) * rowBytes;
        auto* dst = reinterpret_cast<std::uint32_t*>(full.scanLine(y));
        for (int x = 0; x < b.width; ++x)
            dst[x] = 0xFF000000u | (static_cast<std::uint32_t>(src[3 * x + 2]) << 16) |
                     (static_cast<std::uint32_t>(src[3 * x + 1]) << 8) | src[3 * x];
    }
    const QRect box = m_pPlaceholder->geometry();
    const QSize target = FitPsdPreview(b.width, b.height, box.width(), box.height());
    if (target.isEmpty()) return;
    m_picture = full.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_at = box.topLeft();
    setWindowTitle(QString::fromUtf8("(포토샾) :폭 %1   너비 %2").arg(b.width).arg(b.height));
}

void CDlg_PreView::OnTimer() {
    // A click may come before the timer runs out; stopping it keeps a second accept from
    // following.
    m_timer.stop();
    accept();
}

void CDlg_PreView::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (m_picture.isNull()) return;
    QPainter p(this);
    p.drawImage(m_at, m_picture);
}

void CDlg_PreView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnTimer();
        return;
    }
    QDialog::mousePressEvent(event);
}

void RunFilePreview(const QString& path, bool native) {
    CMainFrame* frame = TheMainFrame();
    if (!frame) return;
    CDlg_PreView preview(frame, frame);
    preview.m_strPath = path;
    preview.m_bNative = native;
    preview.m_bPsd = !native;
    preview.OnInitDialog();
    frame->Ui().RunModal(preview);
}
