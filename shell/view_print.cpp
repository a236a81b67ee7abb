// Printing a document view: one page holding the composed picture at its printed size.
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "document/dorndoc.h"
#include "engine/layer_table.h"
#include "platform/core/composite_surface.h"
#include "res/command_ids.h"
#include "shell/dornview.h"
#include "shell/view_geometry.h"

void CDornView::BindCommands() {
    m_commandMap.On(ID_FILE_PRINT, [this] { OnFilePrint(true); });
    m_commandMap.On(ID_FILE_PRINT_DIRECT, [this] { OnFilePrint(false); });
    m_commandMap.On(ID_FILE_PRINT_PREVIEW, [this] { OnFilePrintPreview(); });
    // Printing needs a document, an image and a head layer of 0 or above. The tests run left to
    // right, so neither pointer is followed while null.
    auto needPicture = [this](CmdUI& ui) {
        ui.Enable(m_pDoc && m_pDoc->m_pImage && m_pDoc->m_nHeadLayer >= 0);
    };
    m_commandMap.OnUpdate(ID_FILE_PRINT, needPicture);
    m_commandMap.OnUpdate(ID_FILE_PRINT_DIRECT, needPicture);
    m_commandMap.OnUpdate(ID_FILE_PRINT_PREVIEW, needPicture);
}

QImage CDornView::ComposedPicture() const {
    if (!m_pDoc || !m_pDoc->m_pImage) return QImage();
    const LayerTable& t = m_pDoc->m_Layers;
    const std::vector<std::uint32_t> canvas =
        m_pDoc->m_pImage->ComposeCanvas(t, m_pDoc->m_nHeadLayer, -1, m_pDoc->m_nHeadLayer);
    const std::size_t w = t.nWidth > 0 ? static_cast<std::size_t>(t.nWidth) : 0;
    const std::size_t h = t.nHeight > 0 ? static_cast<std::size_t>(t.nHeight) : 0;
    // The row pointers below rely on exactly w * h pixels, so a composite of another size yields a
    // null image, which PrintTo treats as nothing to print.
    if (canvas.empty() || canvas.size() != w * h) return QImage();
    QImage image(t.nWidth, t.nHeight, QImage::Format_RGB32);
    if (image.isNull()) return image;
    // Paper is white: the picture goes over it as the view blends it over its backdrop. Rows are
    // bottom-up in the composite.
    for (std::size_t y = 0; y < h; ++y) {
        // In a picture 100 rows high, output row 0 reads composite row 99.
        const std::uint32_t* src = canvas.data() + (h - 1 - y) * w;
        auto* dst = reinterpret_cast<std::uint32_t*>(image.scanLine(static_cast<int>(y)));
        // Format_RGB32 expects 0xFF in the top byte, so the OR sets it whatever the blend returns.
        for (std::size_t x = 0; x < w; ++x)
            dst[x] = BlendPremultipliedPixel(0xFFFFFFFFu, src[x]) | 0xFF000000u;
    }
    return image;
}

// Shared by printing and the preview. The null check on the picture also covers the document and
// image pointers used after it, since ComposedPicture returns a null image when either is missing.
bool CDornView::PrintTo(QPrinter& printer) {
    const QImage picture = ComposedPicture();
    if (picture.isNull()) return false;
    printer.setFromTo(1, 1);
    const int dpiX = m_pDoc->m_pImage->Info.nXDpi;
    const int dpiY = m_pDoc->m_pImage->Info.nYDpi;
    // Only the size of the printable area is used: a painter on a QPrinter has its origin at that
    // area's corner by default, so the target's margin counts from there.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const RectI target = PrintTargetRect(picture.width(), picture.height(), dpiX, dpiY, printer.resolution(),
                                         printer.resolution(), SizeI{page.width(), page.height()});
    if (target.IsEmpty()) return false;
    QPainter p;
    if (!p.begin(&printer)) return false;
    p.drawImage(QRect(target.left, target.top, target.Width(), target.Height()), picture);
    return p.end();
}

void CDornView::OnFilePrint(bool askUser) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setFromTo(1, 1);
    if (askUser) {
        QPrintDialog dialog(&printer, this);
        dialog.setMinMax(1, 1);
        // Cancelling returns before a painter is opened, so no print job starts.
        if (dialog.exec() != QDialog::Accepted) return;
    }
    PrintTo(printer);
}

void CDornView::OnFilePrintPreview() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, this);
    // Qt emits paintRequested whenever the preview has to build its pages, so the picture is
    // composed anew each time, on the printer the signal passes.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(*p); });
    dialog.exec();
}
