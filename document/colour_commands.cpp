// Colour commands of the document: grey scale, depth conversions, automatic colour, the adjustment
// dialogs and their preview operations, and the channel split.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "document/dorndoc.h"
#include "document/layer_rebuild.h"
#include "engine/color_quantizer.h"
#include "engine/filter_common.h"
#include "res/command_ids.h"

using namespace layer_rebuild;

namespace {

constexpr const char* kMsgTextLayer = "현재는 [Text:글] 레이어. \n\r레이어창에서 다른 레이어 선택";
constexpr int kCmdDecreaseBpp = 1433;
constexpr int kOutlineMs = 400;

// The main frame's current tool for the length of a command, -1 afterwards.
class ToolScope {
  public:
    ToolScope(FrameValues& f, int id) : m_f(f) { m_f.m_nCurTool = id; }
    ~ToolScope() { m_f.m_nCurTool = -1; }
    ToolScope(const ToolScope&) = delete;
    ToolScope& operator=(const ToolScope&) = delete;

  private:
    FrameValues& m_f;
};

// Turns a true-colour image or raster layer grey in its own buffers, the work image standing for them
// (the pass reads and writes each pixel in place), when snapshot A holds the same bytes: a stopped pass is
// put back from there. No second copy of the picture is made. False, with nothing done, otherwise.
bool GreyInPlace(CDornDoc& doc, int layer) {
    LayerTable& t = doc.m_Layers;
    LayerRecord& r = t.rec[layer];
    const LayerRecord& snap = doc.m_SnapA.rec[layer];
    if (!g_layersInPlace || (r.nKind != kLayerImage && r.nKind != kLayerRaster) || t.nPalColors != 0 ||
        !r.pBits || !r.pTrans || r.nBitsSize <= 0 || r.nPlaneSize <= 0 || !snap.pBits || !snap.pTrans ||
        snap.nBitsSize != r.nBitsSize || snap.nPlaneSize != r.nPlaneSize)
        return false;
    const auto bits = static_cast<std::size_t>(r.nBitsSize), plane = static_cast<std::size_t>(r.nPlaneSize);
    if (std::memcmp(r.pBits, snap.pBits, bits) != 0 || std::memcmp(r.pTrans, snap.pTrans, plane) != 0)
        return false;
    {
        WorkAliasesLayer alias(doc, layer);
        doc.m_pImage->DesaturateLayerPixels(t, layer);
    }
    if (doc.m_pImage->bStopped) {
        // The rows done go back; the work image is loaded from the layer as before.
        CopyLayerBytes(r.pBits, snap.pBits, bits);
        CopyLayerBytes(r.pTrans, snap.pTrans, plane);
        doc.LoadLayerToWorkImage(layer);
        return true;
    }
    if (doc.Host().HasActiveView(doc)) doc.RepaintAfterLayerChange(layer, true);
    return true;
}

}  // namespace

bool CDornDoc::RefuseTextLayer() {
    if (!IsLayerInChain(m_nCurLayer) || m_Layers.rec[m_nCurLayer].nKind != kLayerText) return false;
    Host().MessageBox(kMsgTextLayer);
    return true;
}

// ---- grey -----------------------------------------------------------------------------------------------

void CDornDoc::DesaturateLayer(int layer) {
    if (layer == -1) layer = m_nCurLayer;
    if (!m_pImage || !IsLayerInChain(layer)) return;
    LayerRecord& r = m_Layers.rec[layer];
    if (r.nKind == kLayerText) {
        const std::uint32_t c = r.clrText;
        const std::uint32_t e = ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) / 3;
        r.clrText = (c & 0xFF000000u) | e << 16 | e << 8 | e;
    } else if (GreyInPlace(*this, layer)) {
        if (m_pImage->bStopped) return;
    } else if (WriteLayerThroughWork(*this, layer, true, true,
                                     [&] { m_pImage->DesaturateLayerPixels(m_Layers, layer); })) {
        // Every colour and transparency byte is written: nothing is loaded first. A stopped pass left the
        // layer as it was.
        if (m_pImage->bStopped) {
            LoadLayerToWorkImage(layer);
            return;
        }
    } else if (LoadLayerToWorkImage(layer)) {
        // Grey changes colour only: a clear pixel stays clear.
        m_pImage->DesaturateLayerPixels(m_Layers, layer);
        // A stopped pass left the work image half done: the layer and its snapshot keep their state.
        if (m_pImage->bStopped) {
            LoadLayerToWorkImage(layer);
            return;
        }
        StoreWorkImageToLayer(layer, true);
    }
    StoreCommittedSnapshot(layer);
}

void CDornDoc::OnGrayscale() {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return;
    WaitCursor wait(Host());
    ToolScope tool(Frame(), ID_IMAGE_GRAYSCALE);
    // Every layer of the chain, the current one too, is stored into snapshot A once it is grey.
    bool stopped;
    int done = 0;
    {
        BusyScope busy(m_bBusy);
        BeginStoppableOperation();
        for (int slot : ChainOf(*this)) {
            DesaturateLayer(slot);
            if (m_pImage->bStopped) break;
            ++done;
        }
        stopped = TakeOperationStopped();
    }
    // Stopped by the user: the stopped layer kept its pixels; the ones already turned grey go back to
    // the state recorded last.
    if (stopped) {
        if (done > 0 && m_nUndoPos >= 0) UndoStep(m_nUndoPos);
        return;
    }
    PushUndo("그레이스케일 변환", kUndoPixels, -1);
}

void CDornDoc::OnLayerDesaturate() {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return;
    WaitCursor wait(Host());
    ToolScope tool(Frame(), ID_LAYER_DESATURATE);
    // The layer is stored into snapshot A once it is grey.
    bool stopped;
    {
        BusyScope busy(m_bBusy);
        BeginStoppableOperation();
        DesaturateLayer(m_nCurLayer);
        stopped = TakeOperationStopped();
    }
    // Stopped by the user: the layer kept its pixels, nothing is recorded.
    if (stopped) return;
    PushUndo("레이어 채도 감소", kUndoPixels, -1);
}

// ---- depth ----------------------------------------------------------------------------------------------

namespace {

// How a conversion of every layer ended.
enum class Converted { kDone, kFailed, kStopped };

// The selection mask and the measurement planes as they were before a conversion re-created the layers:
// taken out of the table, so the creations make fresh ones, and put back when the conversion does not
// finish; released when it does. The work image is released at once, as the first creation would; a
// conversion that does not finish loads it from the current layer again.
class KeptPlanes {
  public:
    explicit KeptPlanes(CDornDoc& doc) : m_doc(doc) {
        LayerTable& t = doc.m_Layers;
        doc.ForgetStepRegions();
        doc.FreeWorkImage();
        std::swap(m_mask, t.pSelMask);
        m_sel[0] = t.nSelW;
        m_sel[1] = t.nSelH;
        m_sel[2] = t.nSelX;
        m_sel[3] = t.nSelY;
        std::swap(m_touched, t.pVecTouched);
        std::swap(m_count, t.pVecCount);
        std::swap(m_vecBytes, t.nVecPlaneBytes);
    }
    ~KeptPlanes() {
        FreeLayerBuffer(m_mask);
        FreeLayerBuffer(m_touched);
        FreeLayerBuffer(m_count);
    }
    KeptPlanes(const KeptPlanes&) = delete;
    KeptPlanes& operator=(const KeptPlanes&) = delete;

    // The conversion finished: measurement planes no re-created layer replaced are the old ones again.
    void Finish() {
        LayerTable& t = m_doc.m_Layers;
        if (!t.pVecTouched && !t.pVecCount) {
            std::swap(m_touched, t.pVecTouched);
            std::swap(m_count, t.pVecCount);
            std::swap(m_vecBytes, t.nVecPlaneBytes);
        }
    }
    // Everything goes back as it was (the layers must be back first); what the conversion made is
    // released.
    void Restore() {
        LayerTable& t = m_doc.m_Layers;
        std::swap(m_mask, t.pSelMask);
        t.nSelW = m_sel[0];
        t.nSelH = m_sel[1];
        t.nSelX = m_sel[2];
        t.nSelY = m_sel[3];
        std::swap(m_touched, t.pVecTouched);
        std::swap(m_count, t.pVecCount);
        std::swap(m_vecBytes, t.nVecPlaneBytes);
        m_doc.FreeWorkImage();
        m_doc.LoadLayerToWorkImage(m_doc.m_nCurLayer);
    }

  private:
    CDornDoc& m_doc;
    std::uint8_t* m_mask = nullptr;
    std::uint8_t* m_touched = nullptr;
    std::uint8_t* m_count = nullptr;
    decltype(LayerTable::nVecPlaneBytes) m_vecBytes = 0;
    decltype(LayerTable::nSelW) m_sel[4] = {};
};

// Re-creates every layer of the chain at `bpp` with `palColors` entries (the palette filled from
// `palette` when given) and paints each from its old buffers with `convert`. Every old layer is kept
// until the last one is painted: when a layer cannot be re-created or the user stops, every layer, the
// canvas header and palette and the selection are put back as they were, and the work image follows the
// current layer.
template <class Convert>
Converted ConvertEveryLayer(CDornDoc& doc, int bpp, int palColors, const RGBQUAD* palette, Convert convert) {
    LayerTable& t = doc.m_Layers;
    // Each layer is painted from its old pixels at the old depth, read through the old palette.
    const HeaderCopy before(t);
    if (!before.Ok()) return Converted::kFailed;
    const std::vector<int> chain = ChainOf(doc);
    for (int slot : chain) {
        if (!SizeFits(t.rec[slot].nWidth, t.rec[slot].nHeight, PixelBits(t.rec[slot], bpp)))
            return Converted::kFailed;
    }
    KeptPlanes kept(doc);
    std::vector<std::unique_ptr<DetachedLayer>> olds;
    olds.reserve(chain.size());
    Converted result = Converted::kDone;
    for (int slot : chain) {
        olds.push_back(std::make_unique<DetachedLayer>(t, slot, before.Table()));
        DetachedLayer& old = *olds.back();
        const LayerRecord& o = old.Old();
        CDornDoc::NewLayerParams p;
        p.imageType = static_cast<std::uint8_t>(t.nImageType);
        p.bpp = bpp;
        p.palColors = palColors;
        p.paletteMode = palColors > 0 ? 1 : 2;
        p.slot = slot;
        p.x = o.x;
        p.y = o.y;
        p.width = o.nWidth;
        p.height = o.nHeight;
        p.canvasWidth = t.nWidth;
        p.canvasHeight = t.nHeight;
        p.resetSelection = 1;
        p.painted = static_cast<std::uint8_t>(o.bPainted);
        p.kind = o.nKind;
        p.link = o.nLink;
        if (!old.Ok() || !doc.CreateLayer(std::move(p))) {
            result = Converted::kFailed;
            break;
        }
        ResizeMeasurePlanes(doc, slot);
        if (palette && t.pPalette) std::copy_n(palette, palColors, t.pPalette);
        old.GiveTextBack();
        if (doc.LoadLayerToWorkImage(slot)) {
            convert(old.Table(), slot);
            if (doc.m_pImage->bStopped) {
                result = Converted::kStopped;
                break;
            }
            doc.StoreWorkImageToLayer(slot, true);
        }
        RebuildShadow(doc, slot, o);
        if (doc.m_pImage->bStopped) {
            result = Converted::kStopped;
            break;
        }
    }
    if (result == Converted::kDone) {
        kept.Finish();
        return result;
    }
    // Back as it was: each slot its old record and buffers (a text layer its text), the canvas its
    // header and palette.
    for (auto it = olds.rbegin(); it != olds.rend(); ++it) {
        (*it)->TakeTextBack();
        (*it)->Restore();
    }
    const LayerTable& h = before.Table();
    t.nWidth = h.nWidth;
    t.nHeight = h.nHeight;
    t.nBpp = h.nBpp;
    t.nImageType = h.nImageType;
    t.nDataSize = h.nDataSize;
    t.nPlaneSize = h.nPlaneSize;
    RGBQUAD* restored = nullptr;
    if (h.pPalette && h.nPalColors > 0) {
        const auto n = static_cast<std::size_t>(std::min(h.nPalColors, 256));
        restored = AllocPalette(n);
        if (restored) std::memcpy(restored, h.pPalette, n * sizeof(RGBQUAD));
    }
    FreePalette(t.pPalette);
    t.pPalette = restored;
    t.nPalColors = restored ? h.nPalColors : 0;
    kept.Restore();
    if (doc.Host().HasActiveView(doc)) doc.Host().InvalidateView(doc, true);
    return result;
}

}  // namespace

void CDornDoc::OnConvertToRgb() {
    if (!m_pImage || m_Layers.nBpp >= 24 || !IsLayerInChain(m_nCurLayer)) return;
    ToolScope tool(Frame(), ID_IMAGE_TO_RGB);
    StoreCommittedSnapshot(m_nCurLayer);
    // An open converts before its history starts and must end true-colour: only the command can stop.
    const bool command = m_nUndoPos >= 0;
    Converted result;
    {
        WaitCursor wait(Host());
        BusyScope busy(m_bBusy);
        if (command) BeginStoppableOperation();
        // Every layer, not only the current one: the canvas depth is the depth of all of them.
        result = ConvertEveryLayer(*this, 24, 0, nullptr, [this](const LayerTable& old, int slot) {
            m_pImage->ConvertTo24Bit(old, m_Layers, slot);
        });
        if (command) TakeOperationStopped();
    }
    // Stopped by the user: every layer kept its depth and bytes, nothing is recorded.
    if (result == Converted::kStopped) return;
    // The snapshots must never hold the old depth once the layers have the new one.
    StoreCommittedSnapshotAll();
    // An open records the opened state itself.
    if (result == Converted::kDone && command) PushUndo("RGB 컬러영상으로 변환", kUndoPixels, -1);
}

void CDornDoc::OnConvertTo8Bit() {
    ToolScope tool(Frame(), kCmdDecreaseBpp);
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return;
    StoreCommittedSnapshot(m_nCurLayer);
    if (m_Layers.nBpp < 9) return;
    // The palette comes from the bottom layer of the chain, whatever its slot. The counting and the
    // layers' conversion are one stoppable operation: a stop in either leaves the document as it was.
    BeginStoppableOperation();
    RGBQUAD palette[256] = {};
    {
        CColorQuantizer quantizer(256, 8);
        LayerTable view;
        view.nWidth = m_Layers.nWidth;
        view.nHeight = m_Layers.nHeight;
        view.nBpp = m_Layers.nBpp;
        view.rec[0] = m_Layers.rec[m_nHeadLayer];
        quantizer.ProcessBaseLayer(
            view, [this](int percent) { return !filters::ProgressOrStop(*m_pImage, percent); });
        ClearLayerPointers(view.rec[0]);
        if (m_pImage->bStopped) {
            TakeOperationStopped();
            return;
        }
        quantizer.GetColorTable(palette, 256);
    }
    Converted result;
    {
        WaitCursor wait(Host());
        BusyScope busy(m_bBusy);
        result = ConvertEveryLayer(*this, 8, 256, palette, [this](const LayerTable& old, int slot) {
            m_pImage->ConvertTo8Bit(old, m_Layers, slot);
        });
        TakeOperationStopped();
    }
    // Stopped by the user: every layer kept its depth and bytes.
    if (result == Converted::kStopped) return;
    StoreCommittedSnapshotAll();
}

// ---- automatic colour and the adjustment previews --------------------------------------------------------

bool CDornDoc::ApplyAutoColor(int channel, int low, int high) {
    return RunLayerCommand(
        -1,
        [channel, low, high](Plaxon& image, LayerTable& table, int layer) {
            image.StretchHistogram(table, layer, channel, low, high);
            return true;
        },
        "자동 색상 조정");
}

void CDornDoc::OnAutoColor() {
    if (!m_pImage || RefuseTextLayer()) return;
    ToolScope tool(Frame(), ID_ADJUST_AUTO_COLOR);
    ApplyAutoColor(0, -1, -1);
}

void CDornDoc::ApplyBrightnessContrast(int brightness, int contrast) {
    m_nFilterParam[0] = brightness;
    m_nFilterParam[1] = contrast;
    m_bFilterStopped = false;
    if (!m_pImage || !LoadLayerToWorkImage(-1)) return;
    BeginStoppableOperation();
    m_pImage->AdjustContrastBrightness(m_Layers, m_nCurLayer, brightness, contrast, 255);
    m_bFilterStopped = TakeOperationStopped();
    // Stopped by the user: the layer keeps its pixels, the work image follows it again.
    if (m_bFilterStopped) {
        LoadLayerToWorkImage(-1);
        return;
    }
    StoreWorkImageToLayer(-1, true);
}

bool CDornDoc::ApplyColorAdjust(int red, int green, int blue) {
    m_bFilterStopped = false;
    if (!m_pImage || RefuseTextLayer() || !LoadLayerToWorkImage(-1)) return false;
    BeginStoppableOperation();
    m_pImage->AdjustColorBalance(red, green, blue, m_Layers, m_nCurLayer);
    m_bFilterStopped = TakeOperationStopped();
    // Stopped by the user: the layer keeps its pixels, the work image follows it again.
    if (m_bFilterStopped) {
        LoadLayerToWorkImage(-1);
        return false;
    }
    return StoreWorkImageToLayer(-1, true);
}

void CDornDoc::AdjustColorRgb(int a, int b, int c) {
    RestoreCommittedSnapshot(false, m_nCurLayer);
    ApplyColorAdjust(a, b, c);
}

void CDornDoc::AdjustColorHsl(int a, int b, int c) {
    RestoreCommittedSnapshot(false, m_nCurLayer);
    ApplyColorAdjust(0, 0, 0);
    if (!m_bFilterStopped) ApplyColorAdjust(a, b, c);
}

void CDornDoc::RunAdjustDialog(int commandId, int dialogId, std::string_view historyName) {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer) || RefuseTextLayer()) return;
    if (!Host().SelectTool(commandId)) return;
    {
        const RectI bar = Host().ToolBarRect();
        Frame().m_nPopupY = bar.bottom - (bar.bottom - bar.top) / 2 + 6;
        ToolScope tool(Frame(), commandId);
        const bool selection = m_bSelection != 0;
        if (selection) Host().StopOutlineTimer(*this);
        RestoreCommittedSnapshot(true, m_nCurLayer);
        StorePreviewSnapshot(m_nCurLayer);
        if (selection) Host().StartOutlineTimer(*this, kOutlineMs);
        DocumentDialogRequest request;
        request.dialog = dialogId;
        request.width = m_Layers.nWidth;
        request.height = m_Layers.nHeight;
        m_bFilterStopped = false;
        const int answer = Host().RunDialog(*this, request);
        if (selection) Host().StopOutlineTimer(*this);
        // A stopped last preview left the committed pixels: OK then records nothing.
        if (answer == kIdOk && !m_bFilterStopped) {
            RestorePreviewSnapshot(true, m_nCurLayer);
            PushUndo(historyName, kUndoPixels, -1);
        } else {
            RestoreCommittedSnapshot(true, m_nCurLayer);
        }
        if (selection) Host().StartOutlineTimer(*this, kOutlineMs);
    }
    Host().ResetToolButtons();
}

void CDornDoc::OnBrightnessContrast() {
    RunAdjustDialog(ID_ADJUST_BRIGHTNESS_CONTRAST, kDlgBrightContrast, "명도·대비 조절");
}

void CDornDoc::OnRgbAdjust() {
    RunAdjustDialog(ID_ADJUST_RGB, kDlgRgbColor, "색상조정");
}

void CDornDoc::OnPixelDistribution() {
    RunAdjustDialog(ID_ADJUST_LEVELS, kDlgHistogram, "색상조정");
}

// ---- channel split --------------------------------------------------------------------------------------

void CDornDoc::OnSplitRgb() {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return;
    const std::int64_t plane = static_cast<std::int64_t>(m_Layers.nWidth) * m_Layers.nHeight;
    if (plane < 1 || plane > kMaxBufferBytes) return;
    Plaxon picture(*m_pImage, true);
    Plaxon channels[3];  // format 0, filled by the dialog
    std::vector<std::uint8_t> planes[3];
    try {
        for (auto& p : planes) p.assign(static_cast<std::size_t>(plane), 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    m_pImage->SplitLayerRgb(m_Layers, m_nCurLayer, planes[0].data(), planes[1].data(), planes[2].data());
    DocumentDialogRequest request;
    request.dialog = kDlgChannelView;
    request.width = m_Layers.nWidth;
    request.height = m_Layers.nHeight;
    request.picture = &picture;
    for (int i = 0; i < 3; ++i) {
        request.channelImages[i] = &channels[i];
        request.channelPlanes[i] = planes[i].data();
    }
    // What the dialog writes into layer 0 is a preview: Cancel gives the layer back, OK records it.
    const bool base = m_Layers.rec[0].bUsed != 0 && IsLayerInChain(0);
    if (base) StoreCommittedSnapshot(0);
    const int answer = Host().RunDialog(*this, request);
    // The dialog passes its pictures through the engine image; it goes back to the document's own.
    m_pImage->Copy(picture, true);
    if (!request.channelTaken || !base) return;
    if (answer == kIdOk)
        PushUndo("RGB구분", kUndoPixels, 0);
    else
        RestoreCommittedSnapshot(true, 0);
}
