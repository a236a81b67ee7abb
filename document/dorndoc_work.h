// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// The work image (the scratch copy of one layer engine operations write) and the two snapshots.
public:
// Copies the layer (-1: current) into the work image, resizing it when the sizes differ. 1 when copied,
// 0 for an invalid or empty slot or a failed allocation.
int LoadLayerToWorkImage(int layer);
// Copies the work image into the layer (-1: current). False, with nothing copied, when the work image
// does not have the layer's pixel and alpha sizes.
bool StoreWorkImageToLayer(int layer, bool repaint);
// Repaints the views after a change of `layer`'s pixels alone (its records and the other layers as they
// were): for the current layer the views keep what they composed of the layers below and above it,
// for any other layer they compose everything again.
void RepaintAfterLayerChange(int layer, bool erase);
// Keeps a copy of a chain layer (record, buffers, canvas header values and palette) in the snapshot.
// False, with the snapshot unchanged, for a layer outside the chain or a failed allocation.
bool StoreSnapshot(LayerSnapshot* snapshot, int layer);
// Brings a chain layer back from the snapshot, keeping its links, opacity, kind, visibility and use.
// Nothing when the snapshot never stored that slot, or no window of this document is active.
void RestoreSnapshot(bool repaint, int layer, LayerSnapshot* snapshot);
void StoreCommittedSnapshot(int layer) {
    StoreSnapshot(&m_SnapA, layer);
}
void RestoreCommittedSnapshot(bool repaint, int layer) {
    RestoreSnapshot(repaint, layer, &m_SnapA);
}
void StorePreviewSnapshot(int layer) {
    StoreSnapshot(&m_SnapB, layer);
}
void RestorePreviewSnapshot(bool repaint, int layer) {
    RestoreSnapshot(repaint, layer, &m_SnapB);
}
// Snapshot A for every slot in use.
void StoreCommittedSnapshotAll();

// The work image's buffers are allocated and released only through these, which keep nWorkSize and
// m_nWorkPlaneSize equal to what pWorkBits and pWorkTrans hold. False (and no work image) on a failure.
bool AllocWorkImage(std::int64_t bitsSize, std::int64_t planeSize);
void FreeWorkImage();
// The byte size of pWorkTrans; 0 when there is no work image.
std::int32_t m_nWorkPlaneSize = 0;

// ---- the painting tools' steps over rectangles ------------------------------------------------------
// A drag step of a painting tool copies between the layer, the work image and snapshot A only what it
// changes. While a stroke runs the document knows, in the current layer's pixel coordinates (column and
// stored row; right and bottom exclusive), where the layer may differ from snapshot A and where the
// work image may differ from the layer. A whole restore of snapshot A starts that knowledge afresh
// (everything equal); any other whole-layer copy, a change of the buffers or of the history forgets it,
// and the step functions below then copy whole layers as the functions they stand for do. They give
// the same bytes and call the host the same way, except that a repaint asks for the changed rectangle.
void RestoreCommittedSnapshotStep(bool repaint, int layer);
int LoadLayerToWorkImageStep(int layer);
// `rect` (layer pixels, any extent) holds every work-image pixel the painting since the load may have
// written.
void NoteWorkImagePainted(int layer, RectI rect);
bool StoreWorkImageInSelectionStep(int layer, bool repaint);
void StoreCommittedSnapshotStep(int layer);
void ForgetStepRegions() {
    m_Step.valid = false;
}
// A painting tool's press starts the stroke's rectangles; its release ends them.
void BeginStrokeRegions();
void EndStrokeRegions();
// The canvas rectangle (top-down canvas pixels) of what the stroke changed in the layer since the press;
// the whole layer when that is not known.
RectI StrokeChangedCanvasRect() const;
// Whether the steps may copy rectangles (tests compare them with the whole-layer copies).
static inline bool s_bStepRectangles = true;
// Set by every tool drag step: true when the step asked for its repaints only by rectangle (the view
// then need not repaint the rest).
bool m_bStepRepaintedByRect = false;
// The canvas rectangle (top-down) the last drag step asked to repaint.
RectI m_rcStepChanged{};

private:
// Copies a slot (stored fields and buffers) into a snapshot whether or not it is in the chain.
bool CopyLayerIntoSnapshot(LayerSnapshot& snapshot, int layer);

// What the steps' rectangles refer to: the buffers and shapes of the layer, its snapshot A and the work
// image, and the history position. The rectangles hold only while all of these stay the same.
struct StepKey {
    int layer = -1;
    const std::uint8_t* bits = nullptr;
    const std::uint8_t* trans = nullptr;
    const std::uint8_t* shadow = nullptr;
    const std::uint8_t* text = nullptr;
    const std::uint8_t* snapBits = nullptr;
    const std::uint8_t* snapTrans = nullptr;
    const std::uint8_t* snapShadow = nullptr;
    const std::uint8_t* snapText = nullptr;
    const std::uint8_t* workBits = nullptr;
    const std::uint8_t* workTrans = nullptr;
    std::int64_t bitsSize = 0, planeSize = 0, rowSize = 0;
    int width = 0, height = 0, x = 0, y = 0, pixelBits = 0, textBytes = 0;
    int undoPos = 0, undoTop = 0;
    bool operator==(const StepKey&) const = default;
};
struct StepRegions {
    bool valid = false;
    StepKey key;
    RectI layerDiffers;  // the layer against snapshot A
    RectI workDiffers;   // the work image against the layer
    RectI stroke;        // changed in the layer since the press
    bool strokeKnown = false;
    bool armed = false;         // a painting tool's press is running
    bool pressRestore = false;  // the press's first restore is still to come
    int wholeCopies = 0;        // step functions that copied whole layers
};
StepRegions m_Step;
// False when the layer cannot be stepped by rectangles at all.
bool MakeStepKey(int layer, StepKey& out) const;
// True when the rectangles describe `layer` as it is now (else they are forgotten).
bool StepRegionsHold(int layer);
// After a whole restore of snapshot A: layer, snapshot and work image are equal.
void StartStepRegions(int layer);
void NoteWholeCopy();
// The layer rectangle as canvas pixels (top-down).
RectI LayerRectToCanvas(int layer, const RectI& r) const;
void InvalidateLayerRect(int layer, const RectI& r, bool erase);
// Copies the work image into the layer over `within` (clipped, layer pixels); false as
// StoreWorkImageToLayer.
bool StoreWorkImageWithin(int layer, const RectI& within);

public:
