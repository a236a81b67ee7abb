// The main frame's ways of making a picture without a file: the scanner, window capture and focus
// stacking.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <algorithm>

#include "document/dorndoc.h"
#include "engine/layer_table.h"
#include "platform/core/scanner_source.h"
#include "platform/qt/sane_scanner.h"
#include "platform/qt/window_list.h"
#include "res/command_ids.h"
#include "shell/dlg_pick_window.h"
#include "shell/doc_template.h"
#include "shell/mainfrm.h"
#include "shell/ui_services.h"

namespace {

constexpr const char* kMsgNoScanner = "사용할 수 있는 스캐너가 없습니다.";
constexpr const char* kMsgScanFailed = "스캔하지 못했습니다. (%1)";
constexpr const char* kMsgNoCapture = "이 화면 환경에서는 창 캡처를 할 수 없습니다.";

std::int32_t DibI32(std::span<const std::uint8_t> dib, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | dib[at + static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(v);
}

}  // namespace

void CMainFrame::BindInputCommands() {
    CommandMap& m = m_commandMap;
    m.On(ID_FILE_SELECT_SOURCE, [this] { OnSelectScanSource(); });
    m.On(ID_FILE_ACQUIRE, [this] { OnAcquire(); });
    m.On(ID_FILE_CAPTURE, [this] { OnCapture(); });
    m.On(ID_MULTIFOCUS_COMPOSE, [this] { OnMultiFocusCompose(); });
}

ScannerSource& CMainFrame::Scanner() {
    // The library starts on first use: probing devices at start-up would slow every start.
    if (!m_pScanner) m_pScanner = MakeSystemScanner();
    return *m_pScanner;
}

void CMainFrame::SetScanner(std::unique_ptr<ScannerSource> scanner) {
    m_pScanner = std::move(scanner);
}

// ---- scanner ----------------------------------------------------------------------------------------

bool CMainFrame::OnSelectScanSource() {
    const std::vector<ScannerDevice> devices = Scanner().ListDevices();
    if (devices.empty()) {
        m_ui.MessageBox(this, QString::fromUtf8(kMsgNoScanner), kMbOk);
        return false;
    }
    CDlg_ScanSource dlg(devices, ScannerChoice{m_strScanDevice, m_strScanSource}, this);
    ScannerChoice choice;
    if (m_ui.RunModal(dlg) != QDialog::Accepted || !dlg.Selected(&choice)) return false;
    m_strScanDevice = choice.device;
    m_strScanSource = choice.source;
    return true;
}

void CMainFrame::OnAcquire() {
    if (m_strScanDevice.empty() && !OnSelectScanSource()) return;
    const ScannerChoice choice{m_strScanDevice, m_strScanSource};
    const ScanOutcome outcome = Scanner().Scan(
        choice, [this](std::span<const std::uint8_t> dib) { OnScannedImage(dib); },
        [this](int percent) { statusBar()->showMessage(QStringLiteral("%1%").arg(percent)); });
    statusBar()->clearMessage();
    if (!outcome.error.empty())
        m_ui.MessageBox(this, QString::fromUtf8(kMsgScanFailed).arg(QString::fromStdString(outcome.error)),
                        kMbOk);
}

CDornDoc* CMainFrame::OnScannedImage(std::span<const std::uint8_t> dib) {
    // The counter is read for the name, then advanced, so the first scan is "스캔영상_1".
    std::u16string name = u"스캔영상_";
    for (char c : std::to_string(m_values.m_nImageCounter)) name.push_back(static_cast<char16_t>(c));
    if (dib.size() < 40 || DibI32(dib, 4) < 1 || DibI32(dib, 8) == 0) return nullptr;
    bool built = false;
    CDornDoc* doc = OpenPictureDocument(dib, &name, &built);
    if (built) ++m_values.m_nImageCounter;
    return doc;
}

CDornDoc* CMainFrame::OpenPictureDocument(std::span<const std::uint8_t> dib, const std::u16string* name,
                                          bool* built) {
    if (built) *built = false;
    if (dib.size() < 40) return nullptr;
    const int width = DibI32(dib, 4);
    const int rawHeight = DibI32(dib, 8);
    const int height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (width < 1 || height < 1) return nullptr;
    // The new window is sized from the picture, which is true colour.
    m_values.m_nNewWidth = width;
    m_values.m_nNewHeight = height;
    m_values.m_nNewBpp = 24;
    CDornDoc* doc = m_docTemplate.OpenNewDocument();
    if (!doc) return nullptr;
    auto* picture = new Plaxon();
    DibHeaderRec header;
    std::int32_t marker = 0;
    if (!picture->CreateFromGlobalDib(&header, dib, &marker) || !picture->HasImage()) {
        // The empty new document stays, as a picture that cannot be read leaves it.
        delete picture;
        return doc;
    }
    delete doc->m_pImage;
    doc->m_pImage = picture;
    const std::u16string own = name ? *name : doc->GetTitle();
    if (!doc->OpenRasterAsBackground(own, 255)) return doc;
    if (built) *built = true;
    if (name) {
        doc->SetTitle(own);
        m_docTemplate.PathChanged(doc);
    }
    doc->Host().UpdateAllViews(*doc, kHintGeometry);
    doc->ShowImageInfo();
    return doc;
}

// ---- window capture ---------------------------------------------------------------------------------

void CMainFrame::OnCapture() {
    if (!CanCaptureScreen()) {
        m_ui.MessageBox(this, QString::fromUtf8(kMsgNoCapture), kMbOk);
        return;
    }
    const std::vector<WindowRecord> all = ListTopLevelWindows();
    const std::vector<WindowRecord> windows = FilterPickableWindows(all);
    CDlg_PickWindow dlg(windows, this);
    if (m_ui.RunModal(dlg) != QDialog::Accepted) return;
    std::uint64_t id = 0;
    if (!dlg.Selected(&id, nullptr)) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect screenRect = screen->geometry();
    QRect rect = screenRect;
    if (id != 0) {
        auto it =
            std::find_if(windows.begin(), windows.end(), [id](const WindowRecord& w) { return w.id == id; });
        if (it == windows.end()) return;
        rect = it->frame.translated(-screenRect.topLeft());
    }
    const std::optional<CaptureArea> area = ClipCaptureRect(rect, screenRect.size());
    if (!area) return;
    RaiseNativeWindow(id);
    const QImage shot = GrabWindowArea(id, *area);
    raise();
    activateWindow();
    const std::vector<std::uint8_t> dib = PackedDibFromImage(shot);
    if (dib.empty()) return;
    // The document keeps the new picture's name; the counter still numbers it.
    bool built = false;
    OpenPictureDocument(dib, nullptr, &built);
    if (built) ++m_values.m_nImageCounter;
}

// ---- focus stacking ---------------------------------------------------------------------------------

void CMainFrame::OnMultiFocusCompose() {
    CDornDoc* active = GetActiveDoc();
    if (!active) return;
    std::vector<CDornDoc*> best(64, active);
    float bestScore[64];
    std::fill(std::begin(bestScore), std::end(bestScore), -1.0f);
    const std::vector<CDornDoc*> docs = m_docTemplate.Documents();
    if (docs.empty()) return;
    // Blocks are copied at the new picture's offsets: only documents of its canvas can give one.
    const LayerTable& shape = docs.back()->m_Layers;
    const int width = shape.nWidth, height = shape.nHeight, bpp = shape.nBpp;
    // The outline filter names itself the current tool; the user's tool stays.
    const int tool = m_values.m_nCurTool;
    for (CDornDoc* doc : docs) {
        const LayerTable& t = doc->m_Layers;
        if (t.nWidth != width || t.nHeight != height || t.nBpp != bpp) continue;
        // A free slot 0 scores nothing and changes nothing.
        if (!doc->IsLayerInChain(0) || !t.rec[0].bUsed) continue;
        doc->m_nCurLayer = 0;
        // Slot 0's bytes as they are now: the filter is only a measurement, and the committed snapshot
        // may hold an older state of the slot (or nothing), and restores only the active document.
        LayerRecord& slot = doc->m_Layers.rec[0];
        const std::vector<std::uint8_t> bits(slot.pBits, slot.pBits + std::max(0, slot.nBitsSize));
        const std::vector<std::uint8_t> trans(slot.pTrans, slot.pTrans + std::max(0, slot.nPlaneSize));
        doc->ApplyOutline(8, 80);
        doc->ComputeSharpnessGrid();
        MarkLayerWritten(slot);
        if (slot.pBits && static_cast<std::size_t>(std::max(0, slot.nBitsSize)) == bits.size())
            std::copy(bits.begin(), bits.end(), slot.pBits);
        if (slot.pTrans && static_cast<std::size_t>(std::max(0, slot.nPlaneSize)) == trans.size())
            std::copy(trans.begin(), trans.end(), slot.pTrans);
        doc->LoadLayerToWorkImage(0);
        doc->Host().InvalidateView(*doc, false);
        for (int cell = 0; cell < 64; ++cell) {
            if (doc->m_fFocus[cell] > bestScore[cell]) {
                bestScore[cell] = doc->m_fFocus[cell];
                best[static_cast<std::size_t>(cell)] = doc;
            }
        }
    }
    m_values.m_nCurTool = tool;
    m_values.m_nNewWidth = width;
    m_values.m_nNewHeight = height;
    m_values.m_nNewBpp = bpp;
    CDornDoc* made = m_docTemplate.OpenNewDocument();
    if (!made) return;
    made->CopySharpestBlocks(best);
    // Later previews restart from the composed picture, not from the blank one.
    made->StoreCommittedSnapshot(0);
    made->Host().UpdateAllViews(*made, kHintGeometry);
}
