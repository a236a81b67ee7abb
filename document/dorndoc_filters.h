// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// The filter commands: the menu commands that pick a filter, the filter and black-and-white dialogs'
// openers, one wrapper per filter that the dialog's previews call, and the two helpers of focus stacking.
public:
// One named filter: its name (the filter list's entry, the dialog's filter name and the history name),
// the tool id its wrapper sets and its wrapper. While a selection is active every filter changes only
// the selected cells.
struct FilterCommand {
    std::string_view name;
    int toolId;
    bool (*run)(CDornDoc& doc, int p1, int p2, int p3);
};
// The named filters in the order of the tool bar's filter list.
static std::span<const FilterCommand> FilterCommands();
// The filter of that name, or null.
static const FilterCommand* FindFilterCommand(std::string_view name);
// The filter-list index a menu command selects; -1 for a command that selects none.
static int FilterIndexForCommand(int commandId);

// A menu command of a filter: selects its entry in the filter list and runs the filter dialog on it.
// Nothing for a command that names no filter.
void OnFilterMenuCommand(int commandId);
virtual void OnFilterOutline() {
    OnFilterMenuCommand(1456);
}
void OnFilterErode() {
    OnFilterMenuCommand(1457);
}
void OnFilterDilate() {
    OnFilterMenuCommand(1460);
}
// Opens the filter dialog for the filter list's current entry; OK records the step named after the
// filter, Cancel brings the current layer back. A text layer is refused with the message.
void OnRunFilter();
// The black-and-white conversion ("임계치변환") on every layer; Cancel brings every layer back.
void OnConvertToBinary();
// Switches the tool bar's toggle caption between U+0001 and U+00A1.
void OnToggleOptionCaption();

// Runs the wrapper of the filter `name` with the dialog's values; for "임계치변환" `method` is the
// method index (0 "FS 디더링", 1 "OR 디더링", 2 "절대변환"). False when the name is no filter or the
// wrapper did not run. When the user asks it to stop (Esc), every layer and the work image are left as
// they were before it began, false is returned and no message is shown.
bool ApplyFilterByName(std::string_view name, int p1, int p2, int p3, int method = 0);
// Forgets a stop asked for earlier: an operation the user may stop calls it as it begins.
void BeginStoppableOperation();
// True, once, when the operation begun by BeginStoppableOperation was stopped by the user; the caller
// then puts back what the operation had begun to change and records nothing.
bool TakeOperationStopped();
// True when the last ApplyFilterByName or colour preview was stopped: the dialog's OK then records nothing.
bool m_bFilterStopped = false;

// The wrappers: each sets the current tool and m_nFilterParam, runs on the current layer and stores the
// work image back with a repaint; none records history. Values are clamped into the filter's parameter
// ranges first. False, with the layer unchanged, without an image, with a text layer as current layer
// or when a working array cannot be allocated.
bool ApplyBlur(int p1);
bool ApplySoften(int p1);
bool ApplySharpen(int p1, int p2);
bool ApplyOutline(int p1, int p2);
bool ApplyEmboss(int p1, int p2);
bool ApplyErode(int p1);
bool ApplyDilate(int p1);
bool ApplyStampEffect(int p1, int p2, int p3);
bool ApplyConfetti(int p1, int p2, int p3);
bool ApplyLineColoring(int p1, int p2);
bool ApplyWatercolor(int p1, int p2);
bool ApplyHanjiPaper(int p1, int p2);
bool ApplyRaindrops(int p1, int p2);
bool ApplyFrostedGlass(int p1);
bool ApplyNoiseRemoval(int p1, int p2);
bool ApplyEdgeEnhance(int p1, int p2);
bool ApplyRegionExpand(int p1);
bool ApplyBubbleColoring(int p1, int p2);
bool ApplyOilPaint(int p1, int p2);
bool ApplyDalmatian(int p1, int p2);
bool ApplyLensEffect();
bool ApplyBathroomGlass();
// Black and white by method 0 error diffusion, 1 ordered dither, 2 level, on every raster layer from the
// head upward; each layer starts again from its committed state, so previews do not pile up.
bool ApplyThreshold(int p1, int method);

// Focus stacking: the 8 x 8 sharpness grid of the current layer into m_fFocus.
void ComputeSharpnessGrid();
// Slot 0 of this document becomes opaque and takes, block by block, the pixels of slot 0 of docs[i x 8
// + j] (block row i, column j). A missing document, or one whose slot 0 differs in size, leaves its
// block as it is.
void CopySharpestBlocks(std::span<CDornDoc* const> docs);

private:
// The common start of a wrapper: checks, current tool, parameters clamped by the filter's table row.
bool BeginFilter(int toolId, std::string_view name, int p1, int p2, int p3, int (&out)[3]);
// The committed state of the current layer back in the layer and the work image.
void RestoreFilterLayer();
// A new m_pfWork filled with the current layer's direction field; false when it cannot be allocated.
bool ComputeFilterField();
// The direction field and the edge mask (a 3 x 3 edge convolution's threshold) the stroke filters follow;
// the work image is back at the layer afterwards. False when an array cannot be allocated.
bool PrepareFieldAndEdgeMask();
void AttachFilterProgress();
bool FinishFilter();
// Every chain layer that snapshot A does not hold yet is stored there.
void CommitMissingSnapshots();

public:
