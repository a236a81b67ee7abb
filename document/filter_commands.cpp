// The filter commands: menu commands, the filter and black-and-white dialogs' openers, the wrappers the
// dialog's previews call and the option toggle.
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "document/dorndoc.h"
#include "engine/filter_common.h"
#include "engine/filter_params.h"

namespace {

constexpr const char* kMsgTextLayer = "현재는 [Text:글] 레이어. \n\r레이어창에서 다른 레이어 선택";
constexpr std::string_view kThresholdName = "임계치변환";
constexpr std::string_view kThresholdMethods[3] = {"FS 디더링", "OR 디더링", "절대변환"};
constexpr int kToolErrorDiffusion = 1435;
constexpr int kToolOrderedDither = 1436;
constexpr int kToolThresholdLevel = 1440;

constexpr int kEdgeKernel[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};

// -1 around and `centre` in the middle.
std::array<int, 9> CentreKernel(int centre) {
    std::array<int, 9> k{-1, -1, -1, -1, centre, -1, -1, -1, -1};
    return k;
}

class BusyFlag {
  public:
    explicit BusyFlag(std::uint8_t& flag) : m_flag(flag) { m_flag = 1; }
    ~BusyFlag() { m_flag = 0; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

  private:
    std::uint8_t& m_flag;
};

// A zeroed grey array of the layer's size; empty when it cannot be allocated. The zeros are written over
// several cores: clearing a picture-sized block on one core first touches its every page there.
class GreyArray {
  public:
    explicit GreyArray(const LayerRecord& r) {
        const std::size_t n = static_cast<std::size_t>(r.nWidth) * static_cast<std::size_t>(r.nHeight);
        if (n == 0) return;
        m_data.reset(new (std::nothrow) int[n]);
        if (m_data) FillLayerBytes(reinterpret_cast<std::uint8_t*>(m_data.get()), 0, n * sizeof(int));
    }
    bool empty() const { return !m_data; }
    int* data() { return m_data.get(); }

  private:
    std::unique_ptr<int[]> m_data;
};

using W = CDornDoc;
const CDornDoc::FilterCommand kFilters[] = {
    {"경계강조", 1470, [](W& d, int a, int b, int) { return d.ApplyEdgeEnhance(a, b); }},
    {"강조", 1455, [](W& d, int a, int b, int) { return d.ApplySharpen(a, b); }},
    {"윤곽선", 1456, [](W& d, int a, int b, int) { return d.ApplyOutline(a, b); }},
    {"흐리게", 1453, [](W& d, int a, int, int) { return d.ApplyBlur(a); }},
    {"부드럽게", 1454, [](W& d, int a, int, int) { return d.ApplySoften(a); }},
    {"물체축소", 1457, [](W& d, int a, int, int) { return d.ApplyErode(a); }},
    {"물체확장", 1460, [](W& d, int a, int, int) { return d.ApplyDilate(a); }},
    {"찍어붙이기", 1461, [](W& d, int a, int b, int c) { return d.ApplyStampEffect(a, b, c); }},
    {"색종이뿌리기", 1462, [](W& d, int a, int b, int c) { return d.ApplyConfetti(a, b, c); }},
    {"선효과채색", 1463, [](W& d, int a, int b, int) { return d.ApplyLineColoring(a, b); }},
    {"수채화", 1465, [](W& d, int a, int b, int) { return d.ApplyWatercolor(a, b); }},
    {"한지효과", 1466, [](W& d, int a, int b, int) { return d.ApplyHanjiPaper(a, b); }},
    {"빗방울", 1467, [](W& d, int a, int b, int) { return d.ApplyRaindrops(a, b); }},
    {"유리성에", 1468, [](W& d, int a, int, int) { return d.ApplyFrostedGlass(a); }},
    {"잡영제거", 1469, [](W& d, int a, int b, int) { return d.ApplyNoiseRemoval(a, b); }},
    {"영역확장", 1473, [](W& d, int a, int, int) { return d.ApplyRegionExpand(a); }},
    {"방울채색", 1471, [](W& d, int a, int b, int) { return d.ApplyBubbleColoring(a, b); }},
    {"유화", 1472, [](W& d, int a, int b, int) { return d.ApplyOilPaint(a, b); }},
    {"엠보스", 1452, [](W& d, int a, int b, int) { return d.ApplyEmboss(a, b); }},
    {"달마시안", 2106, [](W& d, int a, int b, int) { return d.ApplyDalmatian(a, b); }},
    {"렌즈효과", 3479, [](W& d, int, int, int) { return d.ApplyLensEffect(); }},
    {"욕실효과", 3477, [](W& d, int, int, int) { return d.ApplyBathroomGlass(); }},
};

// Menu command -> filter-list index. 1455 and 1470 share one handler and so both pick "경계강조".
constexpr int kMenuCommands[][2] = {
    {1453, 3},  {1454, 4},  {1447, 1},  {1455, 0},  {1470, 0},  {1456, 2},  {1457, 5},  {1460, 6},
    {1471, 16}, {1472, 17}, {1452, 18}, {3477, 21}, {1461, 7},  {1462, 8},  {1463, 9},  {1465, 10},
    {1466, 11}, {1467, 12}, {1468, 13}, {1469, 14}, {1473, 15}, {2106, 19}, {3479, 20},
};

}  // namespace

// ---- the filter table -------------------------------------------------------------------------------

std::span<const CDornDoc::FilterCommand> CDornDoc::FilterCommands() {
    return std::span<const FilterCommand>(kFilters);
}

const CDornDoc::FilterCommand* CDornDoc::FindFilterCommand(std::string_view name) {
    for (const FilterCommand& f : kFilters)
        if (f.name == name) return &f;
    return nullptr;
}

int CDornDoc::FilterIndexForCommand(int commandId) {
    for (const auto& m : kMenuCommands)
        if (m[0] == commandId) return m[1];
    return -1;
}

bool CDornDoc::ApplyFilterByName(std::string_view name, int p1, int p2, int p3, int method) {
    BeginStoppableOperation();
    bool ran = false;
    if (name == kThresholdName) {
        ran = ApplyThreshold(p1, method);
    } else if (const FilterCommand* f = FindFilterCommand(name)) {
        ran = f->run(*this, p1, p2, p3);
    }
    m_bFilterStopped = TakeOperationStopped();
    if (!m_bFilterStopped) return ran;
    // A stopped wrapper stored nothing into its layer; the work image still holds the part it did.
    if (m_pImage && IsLayerInChain(m_nCurLayer)) LoadLayerToWorkImage(m_nCurLayer);
    Host().InvalidateView(*this, false);
    return false;
}

void CDornDoc::BeginStoppableOperation() {
    if (!m_pImage) return;
    m_pImage->bStopped = false;
    m_pImage->bStoppable = true;
    if (ProgressSink* progress = Host().Progress()) progress->ClearStopRequest();
}

bool CDornDoc::TakeOperationStopped() {
    if (!m_pImage) return false;
    ProgressSink* progress = Host().Progress();
    const bool stopped = m_pImage->bStopped;
    m_pImage->bStopped = false;
    m_pImage->bStoppable = false;
    if (progress) progress->ClearStopRequest();
    return stopped;
}

// ---- commands ---------------------------------------------------------------------------------------

void CDornDoc::OnFilterMenuCommand(int commandId) {
    const int index = FilterIndexForCommand(commandId);
    if (index < 0) return;
    // Setting the list's selection does not notify, so its selection handler's work is done here.
    Host().SelectFilterEntry(index);
    OnRunFilter();
}

void CDornDoc::OnRunFilter() {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return;
    if (m_Layers.rec[m_nCurLayer].nKind == kLayerText) {
        Host().MessageBox(kMsgTextLayer);
        return;
    }
    const RectI bar = Host().ToolBarRect();
    Frame().m_nPopupY = bar.bottom - (bar.bottom - bar.top) / 2 + 6;
    Host().ResetToolButtons();
    Frame().m_nCurTool = -1;
    const std::string name = Host().FilterEntryText();
    if (name.empty()) return;
    int answer = kIdCancel;
    m_bFilterStopped = false;
    {
        BusyFlag busy(m_bBusy);
        answer = Host().RunFilterDialog(*this, name, "");
        if (answer != kIdOk) RestoreCommittedSnapshot(true, m_nCurLayer);
    }
    if (answer == kIdOk && !m_bFilterStopped) PushUndo(name, kUndoPixels, m_nCurLayer);
}

void CDornDoc::OnConvertToBinary() {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return;
    const RectI bar = Host().ToolBarRect();
    Frame().m_nPopupY = bar.bottom - (bar.bottom - bar.top) / 2 + 6;
    // The conversion previews on every layer, so every layer's starting state is kept.
    StoreCommittedSnapshotAll();
    int answer = kIdCancel;
    m_bFilterStopped = false;
    {
        BusyFlag busy(m_bBusy);
        Host().EnableFilterList(false);
        answer = Host().RunFilterDialog(*this, kThresholdName, kThresholdMethods[0]);
        Host().EnableFilterList(true);
        // The conversion ran on every layer, so Cancel brings every layer back.
        if (answer != kIdOk)
            for (int s = m_nHeadLayer, n = 0; IsValidLayerIndex(s) && n < kMaxLayers;
                 s = m_Layers.rec[s].nNext, ++n)
                RestoreCommittedSnapshot(true, s);
    }
    if (answer == kIdOk && !m_bFilterStopped) PushUndo(kThresholdName, kUndoPixels, m_nCurLayer);
}

void CDornDoc::OnToggleOptionCaption() {
    const bool inverted = Host().OptionToggleCaption() == u"\u00A1";
    Host().SetOptionToggleCaption(inverted ? std::u16string_view(u"\u0001") : std::u16string_view(u"\u00A1"));
}

// ---- wrapper steps ----------------------------------------------------------------------------------

bool CDornDoc::BeginFilter(int toolId, std::string_view name, int p1, int p2, int p3, int (&out)[3]) {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return false;
    const LayerRecord& r = m_Layers.rec[m_nCurLayer];
    // A text layer holds coverage bytes, not colours: a filter would wreck its text.
    if (r.nKind == kLayerText || r.nWidth <= 0 || r.nHeight <= 0 || !r.pBits || !r.pTrans) return false;
    Frame().m_nCurTool = toolId;
    // Typed dialog values are not checked by the dialog; out-of-range windows would run for ever.
    const FilterParams v = ClampFilterParams(FindFilterParamSet(name), FilterParams{p1, p2, p3});
    out[0] = v.p1;
    out[1] = v.p2;
    out[2] = v.p3;
    m_nFilterParam[0] = v.p1;
    m_nFilterParam[1] = v.p2;
    m_nFilterParam[2] = v.p3;
    return true;
}

void CDornDoc::RestoreFilterLayer() {
    RestoreCommittedSnapshot(false, m_nCurLayer);
    // Without a view the restore does nothing; the layer itself is untouched by the passes before (they
    // write the work image), so reloading it gives the same start.
    LoadLayerToWorkImage(m_nCurLayer);
    // Between two steps of a filter: the window is painted before the next one sets up.
    filters::PostProgress(*m_pImage, 0);
}

bool CDornDoc::ComputeFilterField() {
    delete[] m_pfWork;
    m_pfWork = nullptr;
    const LayerRecord& r = m_Layers.rec[m_nCurLayer];
    const std::size_t n = static_cast<std::size_t>(r.nWidth) * static_cast<std::size_t>(r.nHeight);
    // Zeroed over several cores (see GreyArray); 0.0f is all zero bits.
    m_pfWork = new (std::nothrow) float[n];
    if (!m_pfWork) return false;
    FillLayerBytes(reinterpret_cast<std::uint8_t*>(m_pfWork), 0, n * sizeof(float));
    filters::PostProgress(*m_pImage, 0);
    return m_pImage->ComputeDirectionField(m_Layers, m_nCurLayer, m_pfWork);
}

void CDornDoc::AttachFilterProgress() {
    m_pImage->pProgressWnd = Host().Progress();
}

bool CDornDoc::FinishFilter() {
    // A stopped pass left the work image half done: it must not reach the layer.
    if (m_pImage->bStopped) return false;
    return StoreWorkImageInSelection(m_nCurLayer, true);
}

// ---- wrappers ---------------------------------------------------------------------------------------

bool CDornDoc::ApplyBlur(int p1) {
    int p[3];
    if (!BeginFilter(1453, "흐리게", p1, 0, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    m_pImage->FilterSoften(m_Layers, m_nCurLayer, p[0], 1);
    return FinishFilter();
}

bool CDornDoc::ApplySoften(int p1) {
    int p[3];
    if (!BeginFilter(1454, "부드럽게", p1, 0, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    m_pImage->FilterSoften(m_Layers, m_nCurLayer, p[0], p[0] * p[0]);
    return FinishFilter();
}

bool CDornDoc::ApplySharpen(int p1, int p2) {
    int p[3];
    if (!BeginFilter(1455, "강조", p1, p2, 0, p)) return false;
    RestoreFilterLayer();
    if (!LoadLayerToWorkImage(m_nCurLayer)) return false;
    const std::array<int, 9> k = CentreKernel(12);
    m_pImage->ConvolveLayer(m_Layers, m_nCurLayer, 1, k.data(), 3);
    return FinishFilter();
}

bool CDornDoc::ApplyOutline(int p1, int p2) {
    int p[3];
    if (!BeginFilter(1456, "윤곽선", p1, p2, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    const std::array<int, 9> k = CentreKernel(p[0]);
    m_pImage->ConvolveLayer(m_Layers, m_nCurLayer, 1, k.data(), 3);
    return FinishFilter();
}

bool CDornDoc::ApplyEmboss(int p1, int p2) {
    int p[3];
    if (!BeginFilter(1452, "엠보스", p1, p2, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    // Row-major with dy = -1 first: (x-1, y-1) is the first element, (x+1, y+1) the last.
    const int k[9] = {-p[0], 0, 0, 0, 0, 0, 0, 0, p[0]};
    m_pImage->ConvolveLayer(m_Layers, m_nCurLayer, 1, k, 3);
    return FinishFilter();
}

bool CDornDoc::ApplyErode(int p1) {
    int p[3];
    if (!BeginFilter(1457, "물체축소", p1, 0, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    m_pImage->FilterErode(m_Layers, m_nCurLayer, p[0]);
    return FinishFilter();
}

bool CDornDoc::ApplyDilate(int p1) {
    int p[3];
    if (!BeginFilter(1460, "물체확장", p1, 0, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    m_pImage->FilterDilate(m_Layers, m_nCurLayer, p[0]);
    return FinishFilter();
}

bool CDornDoc::ApplyStampEffect(int p1, int p2, int p3) {
    int p[3];
    if (!BeginFilter(1461, "찍어붙이기", p1, p2, p3, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    const std::array<int, 9> k = CentreKernel(p[0]);
    m_pImage->ConvolveLayer(m_Layers, m_nCurLayer, 1, k.data(), 3);
    m_pImage->BuildBrightnessMask(m_Layers, m_nCurLayer, 0);
    RestoreFilterLayer();
    // The strokes start anywhere: the mask the stamping sees is a fresh, zeroed one of the layer's size.
    const LayerRecord& r = m_Layers.rec[m_nCurLayer];
    if (!m_pImage->AllocWorkMask(r.nWidth, r.nHeight)) return false;
    AttachFilterProgress();
    m_pImage->FilterStamp(m_Layers, m_nCurLayer, p[1], p[2]);
    return FinishFilter();
}

bool CDornDoc::ApplyConfetti(int p1, int p2, int p3) {
    int p[3];
    if (!BeginFilter(1462, "색종이뿌리기", p1, p2, p3, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    GreyArray grey(m_Layers.rec[m_nCurLayer]);
    if (grey.empty()) return false;
    filters::PostProgress(*m_pImage, 0);
    const std::array<int, 9> k = CentreKernel(p[0]);
    m_pImage->ConvolveLayer(m_Layers, m_nCurLayer, 1, k.data(), 3, grey.data());
    m_pImage->BuildThresholdMask(m_Layers, m_nCurLayer, grey.data(), 0);
    m_pImage->FilterStamp(m_Layers, m_nCurLayer, p[1], p[2]);
    return FinishFilter();
}

bool CDornDoc::ApplyLineColoring(int p1, int p2) {
    int p[3];
    if (!BeginFilter(1463, "선효과채색", p1, p2, 0, p)) return false;
    m_nFilterParam[0] = 5;
    if (!LoadLayerToWorkImage(m_nCurLayer)) return false;
    GreyArray grey(m_Layers.rec[m_nCurLayer]);
    if (grey.empty()) return false;
    filters::PostProgress(*m_pImage, 0);
    m_pImage->ConvolveLayer(m_Layers, m_nCurLayer, 1, kEdgeKernel, 3, grey.data());
    if (!LoadLayerToWorkImage(m_nCurLayer) || !ComputeFilterField()) return false;
    m_pImage->BuildThresholdMask(m_Layers, m_nCurLayer, grey.data(), 0);
    AttachFilterProgress();
    m_pImage->FilterLineColoring(m_Layers, m_nCurLayer, m_pfWork, p[0], p[1]);
    return FinishFilter();
}

bool CDornDoc::ApplyWatercolor(int p1, int p2) {
    int p[3];
    if (!BeginFilter(1465, "수채화", p1, p2, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    m_pImage->FilterWatercolor(m_Layers, m_nCurLayer);
    return FinishFilter();
}

bool CDornDoc::PrepareFieldAndEdgeMask() {
    if (!ComputeFilterField()) return false;
    RestoreFilterLayer();
    GreyArray grey(m_Layers.rec[m_nCurLayer]);
    if (grey.empty()) return false;
    m_pImage->ConvolveLayer(m_Layers, m_nCurLayer, 1, kEdgeKernel, 3, grey.data());
    m_pImage->BuildThresholdMask(m_Layers, m_nCurLayer, grey.data(), 0);
    RestoreFilterLayer();
    return true;
}

bool CDornDoc::ApplyHanjiPaper(int p1, int p2) {
    int p[3];
    if (!BeginFilter(1466, "한지효과", p1, p2, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    // The paper reads only the layer: the direction field and edge mask the oil paint prepares would go
    // unread (each later filter makes its own), so they are not made; the layer and work image start as that
    // preparation left them. The bar moves between the two loads of the work image.
    filters::PostProgress(*m_pImage, 0);
    RestoreFilterLayer();
    AttachFilterProgress();
    m_pImage->FilterHanjiPaper(m_Layers, m_nCurLayer);
    return FinishFilter();
}

bool CDornDoc::ApplyRaindrops(int p1, int p2) {
    int p[3];
    if (!BeginFilter(1467, "빗방울", p1, p2, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    m_pImage->FilterRaindrops(m_Layers, m_nCurLayer, p[0], p[1]);
    return FinishFilter();
}

bool CDornDoc::ApplyFrostedGlass(int p1) {
    int p[3];
    if (!BeginFilter(1468, "유리성에", p1, 0, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    m_pImage->FilterFrostedGlass(m_Layers, m_nCurLayer, p[0]);
    return FinishFilter();
}

bool CDornDoc::ApplyNoiseRemoval(int p1, int p2) {
    int p[3];
    if (!BeginFilter(1469, "잡영제거", p1, p2, 0, p)) return false;
    RestoreFilterLayer();
    if (!LoadLayerToWorkImage(m_nCurLayer)) return false;
    m_pImage->FilterRemoveNoise(m_Layers, m_nCurLayer, p[0], p[1]);
    return FinishFilter();
}

bool CDornDoc::ApplyEdgeEnhance(int p1, int p2) {
    int p[3];
    if (!BeginFilter(1470, "경계강조", p1, p2, 0, p)) return false;
    RestoreFilterLayer();
    if (!LoadLayerToWorkImage(m_nCurLayer)) return false;
    m_pImage->FilterEdgeEnhance(m_Layers, m_nCurLayer, p[0], p[1]);
    return FinishFilter();
}

bool CDornDoc::ApplyRegionExpand(int p1) {
    int p[3];
    if (!BeginFilter(1473, "영역확장", p1, 0, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    // The spread reads only the layer: the direction field, edge pass and brightness mask the other
    // filters of this family prepare would be thrown away (the layer is reloaded and the mask made
    // afresh), so they are not made.
    // The spread clears the mask and uses it for its visited marks: a fresh zeroed one of the layer's size.
    const LayerRecord& r = m_Layers.rec[m_nCurLayer];
    if (!m_pImage->AllocWorkMask(r.nWidth, r.nHeight)) return false;
    m_pImage->FilterRegionExpand(m_Layers, m_nCurLayer, p[0]);
    return FinishFilter();
}

bool CDornDoc::ApplyBubbleColoring(int p1, int p2) {
    int p[3];
    if (!BeginFilter(1471, "방울채색", p1, p2, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    AttachFilterProgress();
    m_pImage->FilterDropColoring(m_Layers, m_nCurLayer, p[0]);
    return FinishFilter();
}

bool CDornDoc::ApplyOilPaint(int p1, int p2) {
    int p[3];
    if (!BeginFilter(1472, "유화", p1, p2, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    if (!PrepareFieldAndEdgeMask()) return false;
    AttachFilterProgress();
    m_pImage->FilterOilPaint(m_Layers, m_nCurLayer, m_pfWork, p[0]);
    return FinishFilter();
}

bool CDornDoc::ApplyDalmatian(int p1, int p2) {
    int p[3];
    if (!BeginFilter(2106, "달마시안", p1, p2, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    m_pImage->FilterDalmatian(m_Layers, m_nCurLayer, p[0], p[1]);
    return FinishFilter();
}

bool CDornDoc::ApplyLensEffect() {
    int p[3];
    if (!BeginFilter(3479, "렌즈효과", 0, 0, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    const LayerRecord& r = m_Layers.rec[m_nCurLayer];
    m_pImage->FilterLens(m_Layers, m_nCurLayer, 0, false, 0.0, 0, 0, r.nWidth, 0, r.nHeight);
    return FinishFilter();
}

bool CDornDoc::ApplyBathroomGlass() {
    int p[3];
    if (!BeginFilter(3477, "욕실효과", 0, 0, 0, p) || !LoadLayerToWorkImage(m_nCurLayer)) return false;
    const LayerRecord& r = m_Layers.rec[m_nCurLayer];
    m_pImage->FilterLens(m_Layers, m_nCurLayer, 4, false, 0.0, 0, 0, r.nWidth, 0, r.nHeight);
    return FinishFilter();
}

// ---- black and white --------------------------------------------------------------------------------

void CDornDoc::CommitMissingSnapshots() {
    for (int s = m_nHeadLayer, n = 0; IsValidLayerIndex(s) && n < kMaxLayers;
         s = m_Layers.rec[s].nNext, ++n) {
        const LayerRecord& snap = m_SnapA.rec[s];
        const LayerRecord& live = m_Layers.rec[s];
        // A copy of another shape or kind is not this layer's committed state: restoring it would
        // corrupt the layer.
        if (!snap.pBits || !snap.pTrans || snap.nKind != live.nKind || snap.nBitsSize != live.nBitsSize ||
            snap.nPlaneSize != live.nPlaneSize)
            StoreCommittedSnapshot(s);
    }
}

bool CDornDoc::ApplyThreshold(int p1, int method) {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return false;
    const std::string_view methodName =
        method >= 0 && method < 3 ? kThresholdMethods[method] : kThresholdMethods[0];
    const FilterParams v =
        ClampFilterParams(FindFilterParamSet(kThresholdName, methodName), FilterParams{p1, 0, 0});
    const auto level = static_cast<std::uint8_t>(v.p1 & 0xFF);
    m_nFilterParam[0] = v.p1;
    m_nFilterParam[1] = method;
    m_nFilterParam[2] = 0;
    // Every layer starts again from its committed state, so a second preview does not convert the
    // result of the first one.
    CommitMissingSnapshots();
    bool ran = false;
    for (int s = m_nHeadLayer, n = 0; IsValidLayerIndex(s) && n < kMaxLayers;
         s = m_Layers.rec[s].nNext, ++n) {
        // A text layer holds coverage bytes; converting them would turn its text into a solid block.
        if (m_Layers.rec[s].nKind == kLayerText) continue;
        RestoreCommittedSnapshot(false, s);
        if (!LoadLayerToWorkImage(s)) continue;
        switch (method) {
            case 0:
                Frame().m_nCurTool = kToolErrorDiffusion;
                m_pImage->ThresholdErrorDiffusion(m_Layers, s, level);
                break;
            case 1:
                Frame().m_nCurTool = kToolOrderedDither;
                m_pImage->ThresholdOrderedDither(m_Layers, s, level);
                break;
            case 2:
                Frame().m_nCurTool = kToolThresholdLevel;
                m_nFilterParam[1] = level;
                m_pImage->ThresholdByLevel(m_Layers, s, level);
                break;
            default:
                break;
        }
        if (m_pImage->bStopped) break;
        ran = StoreWorkImageToLayer(s, true) || ran;
    }
    if (m_pImage->bStopped) {
        // Every layer converted before the stop goes back to its committed state.
        for (int s = m_nHeadLayer, n = 0; IsValidLayerIndex(s) && n < kMaxLayers;
             s = m_Layers.rec[s].nNext, ++n)
            if (m_Layers.rec[s].nKind != kLayerText) RestoreCommittedSnapshot(false, s);
        return false;
    }
    return ran;
}
