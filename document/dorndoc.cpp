// The document object: construction and destruction, the new picture, the end of every open, the
// common path of a layer command and the commands the core enables.
#include "document/dorndoc.h"

#include <atomic>

namespace {

constexpr int kToolStatePointMark = 25;
constexpr int kToolStateScrollWidth = 21;

// Sets m_bBusy for a scope and clears it on every way out.
class BusyScope {
  public:
    explicit BusyScope(std::uint8_t& flag) : m_flag(flag) { m_flag = 1; }
    ~BusyScope() { m_flag = 0; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    std::uint8_t& m_flag;
};

}  // namespace

int NextDocumentNumber() {
    // No ceiling: two documents of one run never share a number, and so never share temporary files.
    static std::atomic<int> counter{100};
    return ++counter;
}

// ---- life cycle -------------------------------------------------------------------------------------

CDornDoc::CDornDoc(DocumentHost* host) : m_pHost(host ? host : &m_nullHost) {
    ResetToolState();
    m_ToolState[kToolStatePointMark] = 0;
    m_ToolState[kToolStateScrollWidth] = -1;
    Host().SelectTool(-1);
    Frame().m_nCurTool = -1;
}

CDornDoc::~CDornDoc() {
    // Everything the document owns is freed whether or not it still has an engine image.
    RemoveHistoryFiles();
    ReleaseAll();
    if (Host().HasLayerPanel()) Host().HideLayerRows();
}

void CDornDoc::ReleaseAll() {
    delete m_pImage;
    m_pImage = nullptr;
    ReleaseTable(m_Layers);
    m_nWorkPlaneSize = 0;
    ReleaseTable(m_SnapA);
    m_bOpeningListPending = false;
    ReleaseTable(m_SnapB);
    delete[] m_pfWork;
    m_pfWork = nullptr;
    FreeLayerBuffer(m_pComposite);
    m_pComposite = nullptr;
    for (UndoRecord& r : m_Undo) r.Palette.clear();
}

void CDornDoc::OnCloseDocument() {}

// ---- new picture ------------------------------------------------------------------------------------

bool CDornDoc::OnNewDocument() {
    delete m_pImage;
    m_pImage = nullptr;
    const FrameValues& f = Frame();
    return CreateBlankImage(f.m_nNewWidth, f.m_nNewHeight, f.m_nNewBpp, f.m_nNewBackground);
}

bool CDornDoc::CreateBlankImage(int width, int height, int bits, int background) {
    // Layers are true colour or indexed; anything else is refused before it reaches the engine.
    if (width < 1 || height < 1) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
    delete m_pImage;
    // The background choice doubles as the image's format code, as it always has.
    m_pImage = new Plaxon(width, height, bits, background >= 0 && background <= 2 ? background : 0);
    if (!m_pImage->HasImage()) {
        delete m_pImage;
        m_pImage = nullptr;
        return false;
    }
    // A fresh indexed image has an all-black palette, in which white would come out black.
    if (bits <= 8) m_pImage->MakeGreyPalette();
    std::uint8_t alpha = 255;
    if (background == 1) {
        alpha = 0;
    } else if (background == 2) {
        FillImageColor(Frame().m_clrBack);
    } else {
        FillImageColor(RGB(255, 255, 255));
    }
    return OpenRasterAsBackground(Frame().m_strNewName, alpha) != 0;
}

int CDornDoc::FinishOpen(int head) {
    if (!IsLayerInChain(head)) return 0;
    m_Layers.nDocNo = NextDocumentNumber();
    SelectLayer(head);
    Host().UpdateAllViews(*this, kHintGeometry);
    m_rcView = RectI{0, 0, m_Layers.nWidth, m_Layers.nHeight};
    if (m_Layers.nBpp != 24) OnConvertToRgb();
    // Only a raster layer becomes the base image: a text or measurement layer keeps its kind (and its
    // one-byte-per-pixel buffer).
    if (m_Layers.rec[head].nKind == kLayerRaster) m_Layers.rec[head].nKind = kLayerImage;
    m_nPanelTopLayer = 0;
    PushUndo("Opening....", kUndoPixels, -1);
    Frame().m_bImageOpened = 1;
    if (m_pImage) m_pImage->pProgressWnd = Host().Progress();
    if (Host().HasLayerPanel()) Host().ShowLayerPanelIfHidden();
    return 1;
}

// ---- commands ---------------------------------------------------------------------------------------

bool CDornDoc::OnUpdateCommand(int commandId, CommandUi& ui) {
    switch (commandId) {
        case kCmdEditCopy:
        case kCmdAutoColor:
            if (m_pImage) return false;
            ui.enabled = false;
            return true;
        case kCmdEditUndo:
            return OnUpdateEditUndo(ui);
        case kCmdEditRedo:
            return OnUpdateEditRedo(ui);
        default:
            // The tool and measurement commands carry their own enable and check rules.
            return OnUpdateToolCommand(commandId, ui) || OnUpdateMeasureCommand(commandId, ui);
    }
}

bool CDornDoc::RunLayerCommand(int toolId, const LayerOperation& operation, std::string_view historyName,
                               int kind, int layer) {
    if (!m_pImage || !operation) return false;
    if (layer == -1) layer = m_nCurLayer;
    if (!IsLayerInChain(layer)) return false;
    if (toolId != -1) Frame().m_nCurTool = toolId;
    {
        BusyScope busy(m_bBusy);
        if (!LoadLayerToWorkImage(layer)) return false;
        if (!operation(*m_pImage, m_Layers, layer)) return false;
        if (!StoreWorkImageToLayer(layer, true)) return false;
    }
    if (!historyName.empty()) PushUndo(historyName, kind, layer);
    return true;
}
