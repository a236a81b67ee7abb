// The work image and the two snapshots (A: committed state, B: the start of a drag).
#include <algorithm>
#include <cstring>

#include "document/dorndoc.h"
#include "document/layer_rebuild.h"

namespace {

// Replaces up to four destination buffers by copies of source buffers, all or nothing: a source block
// made to be shared hands its bytes over without a copy, a destination whose size already matches is
// reused (no page faults on a fresh block), the others are allocated first, and when one allocation
// fails nothing changes. A null source gives a null destination.
struct BufferCopy {
    std::uint8_t** dst;
    std::int64_t dstSize;  // the size *dst was allocated with
    const std::uint8_t* src;
    std::int64_t srcSize;
};

// True when all n bytes are p[0] (a blank shadow, an opaque or clear alpha plane); it stops at the first
// other byte.
bool AllOneValue(const std::uint8_t* p, std::size_t n) {
    return n == 0 || std::memcmp(p, p + 1, n - 1) == 0;
}

bool ReplaceByCopies(BufferCopy* copies, int n) {
    std::uint8_t* fresh[4] = {};
    bool uniform[4] = {};
    bool shared[4] = {};
    for (int i = 0; i < n; ++i) {
        const BufferCopy& c = copies[i];
        if (!c.src || c.srcSize <= 0) continue;
        // Sharing changes how the source's pages are held, never its bytes.
        if (std::uint8_t* twin = ShareLayerBuffer(const_cast<std::uint8_t*>(c.src))) {
            fresh[i] = twin;
            shared[i] = true;
            continue;
        }
        if (*c.dst && c.dstSize == c.srcSize) continue;
        // A copy of a plane of one value (blank, opaque) is a fresh block of that value: the same bytes,
        // without touching its pages.
        const auto size = static_cast<std::size_t>(c.srcSize);
        uniform[i] = AllOneValue(c.src, size);
        fresh[i] = uniform[i] ? AllocLayerBufferOfValue(size, c.src[0]) : AllocLayerBuffer(size);
        if (!fresh[i]) {
            for (int k = 0; k < i; ++k) FreeLayerBuffer(fresh[k]);
            return false;
        }
    }
    for (int i = 0; i < n; ++i) {
        BufferCopy& c = copies[i];
        if (!c.src || c.srcSize <= 0) {
            FreeLayerBuffer(*c.dst);
            *c.dst = nullptr;
            continue;
        }
        if (fresh[i]) {
            FreeLayerBuffer(*c.dst);
            *c.dst = fresh[i];
            if (uniform[i] || shared[i]) continue;
            CopyLayerBytes(*c.dst, c.src, static_cast<std::size_t>(c.srcSize));
            continue;
        }
        CopyChangedLayerBytes(*c.dst, c.src, static_cast<std::size_t>(c.srcSize));
    }
    return true;
}

std::int64_t TextBufferBytes(const LayerRecord& r) {
    return r.pText && r.nTextBytes > 0 ? 2 * static_cast<std::int64_t>(r.nTextBytes) : 0;
}

void CopyHeaderValues(const LayerTable& from, LayerTable& to) {
    to.nBpp = from.nBpp;
    to.nPalColors = from.nPalColors;
    to.nImageType = from.nImageType;
    to.nDataSize = from.nDataSize;
    to.nPlaneSize = from.nPlaneSize;
    to.nHeight = from.nHeight;
    to.nWidth = from.nWidth;
}

// Copies the stored fields of a record and keeps the destination's own buffer set.
void CopyStoredFields(const LayerRecord& from, LayerRecord& to) {
    std::uint8_t* bits = to.pBits;
    std::uint8_t* trans = to.pTrans;
    std::uint8_t* shadow = to.pShadow;
    std::uint8_t* text = to.pText;
    to = from;
    to.pBits = bits;
    to.pTrans = trans;
    to.pShadow = shadow;
    to.pText = text;
}

// Copies a palette of `n` entries over `*dst`; false (nothing changed) when allocation fails.
bool ReplacePalette(RGBQUAD*& dst, const RGBQUAD* src, int n) {
    if (!src || n <= 0 || n > 256) return true;
    RGBQUAD* copy = AllocPalette(static_cast<std::size_t>(n));
    if (!copy) return false;
    std::memcpy(copy, src, static_cast<std::size_t>(n) * sizeof(RGBQUAD));
    FreePalette(dst);
    dst = copy;
    return true;
}

// The smallest rectangle holding both (an empty one holds nothing).
RectI Unite(const RectI& a, const RectI& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return RectI{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
}

// Copies the rectangle `r` (inside the layer) of a layer-shaped picture and of its plane. Pixels smaller
// than a byte share bytes with their neighbours, so their rows are copied whole.
void CopyLayerRect(std::uint8_t* dstBits, const std::uint8_t* srcBits, std::uint8_t* dstPlane,
                   const std::uint8_t* srcPlane, std::int64_t rowSize, int width, int pixelBits,
                   const RectI& r) {
    if (r.IsEmpty()) return;
    const bool whole = pixelBits < 8 || pixelBits % 8 != 0;
    const std::size_t start = whole ? 0 : static_cast<std::size_t>(r.left) * (pixelBits / 8);
    const std::size_t bytes =
        whole ? static_cast<std::size_t>(rowSize) : static_cast<std::size_t>(r.Width()) * (pixelBits / 8);
    for (std::int64_t y = r.top; y < r.bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y * rowSize) + start;
        std::memcpy(dstBits + row, srcBits + row, bytes);
        const std::size_t cell = static_cast<std::size_t>(y * width + r.left);
        std::memcpy(dstPlane + cell, srcPlane + cell, static_cast<std::size_t>(r.Width()));
    }
}

// A restore's record fields: the snapshot's, except the chain, the opacity, the kind, the visibility
// and the use of the slot, which a restore never changes.
void RestoreRecordFields(const LayerRecord& snap, LayerRecord& live) {
    const std::int16_t prev = live.nPrev;
    const std::int16_t next = live.nNext;
    const std::uint8_t transparency = live.nTransparency;
    const std::uint8_t kind = live.nKind;
    const std::int32_t visible = live.bVisible ? 1 : 0;
    const std::int32_t used = live.bUsed ? 1 : 0;
    CopyStoredFields(snap, live);
    live.nPrev = prev;
    live.nNext = next;
    live.nTransparency = transparency;
    live.nKind = kind;
    live.bVisible = visible;
    live.bUsed = used;
}

}  // namespace

// ---- the work image ---------------------------------------------------------------------------------

bool CDornDoc::AllocWorkImage(std::int64_t bitsSize, std::int64_t planeSize) {
    FreeWorkImage();
    if (bitsSize <= 0 || planeSize <= 0 || bitsSize > kMaxBufferBytes || planeSize > kMaxBufferBytes)
        return false;
    std::uint8_t* bits = AllocLayerBuffer(static_cast<std::size_t>(bitsSize));
    std::uint8_t* trans = AllocLayerBuffer(static_cast<std::size_t>(planeSize));
    if (!bits || !trans) {
        FreeLayerBuffer(bits);
        FreeLayerBuffer(trans);
        return false;
    }
    m_Layers.pWorkBits = bits;
    m_Layers.pWorkTrans = trans;
    m_Layers.nWorkSize = static_cast<std::int32_t>(bitsSize);
    m_nWorkPlaneSize = static_cast<std::int32_t>(planeSize);
    return true;
}

void CDornDoc::FreeWorkImage() {
    FreeLayerBuffer(m_Layers.pWorkBits);
    FreeLayerBuffer(m_Layers.pWorkTrans);
    m_Layers.pWorkBits = m_Layers.pWorkTrans = nullptr;
    m_Layers.nWorkSize = 0;
    m_nWorkPlaneSize = 0;
}

int CDornDoc::LoadLayerToWorkImage(int layer) {
    ForgetStepRegions();
    if (layer == -1) layer = m_nCurLayer;
    if (!IsValidLayerIndex(layer)) return 0;
    const LayerRecord& rec = m_Layers.rec[layer];
    if (!rec.pBits || !rec.pTrans || rec.nBitsSize <= 0 || rec.nPlaneSize <= 0) return 0;
    const bool fits = m_Layers.pWorkBits && m_Layers.pWorkTrans && m_Layers.nWorkSize == rec.nBitsSize &&
                      m_nWorkPlaneSize == rec.nPlaneSize;
    if (!fits && !AllocWorkImage(rec.nBitsSize, rec.nPlaneSize)) return 0;
    if (MeasureRedrawKeepsWork(layer, fits)) return 1;
    CopyLayerBytes(m_Layers.pWorkBits, rec.pBits, static_cast<std::size_t>(rec.nBitsSize));
    CopyLayerBytes(m_Layers.pWorkTrans, rec.pTrans, static_cast<std::size_t>(rec.nPlaneSize));
    return 1;
}

bool CDornDoc::StoreWorkImageToLayer(int layer, bool repaint) {
    ForgetStepRegions();
    if (layer == -1) layer = m_nCurLayer;
    if (!IsValidLayerIndex(layer)) return false;
    LayerRecord& rec = m_Layers.rec[layer];
    // The work image must have this layer's shape in both planes, or it belongs to another layer.
    if (m_Layers.nWorkSize != rec.nBitsSize || m_nWorkPlaneSize != rec.nPlaneSize) return false;
    if (!m_Layers.pWorkBits || !m_Layers.pWorkTrans || !rec.pBits || !rec.pTrans) return false;
    if (MeasureRedrawStoresRows(layer)) {
        if (repaint && Host().HasActiveView(*this)) RepaintAfterLayerChange(layer, true);
        return true;
    }
    MarkLayerWritten(rec);
    // Most filters leave much of a layer (its alpha plane above all) as it was: those pages stay unwritten.
    CopyChangedLayerBytes(rec.pBits, m_Layers.pWorkBits, static_cast<std::size_t>(rec.nBitsSize));
    CopyChangedLayerBytes(rec.pTrans, m_Layers.pWorkTrans, static_cast<std::size_t>(rec.nPlaneSize));
    if (repaint && Host().HasActiveView(*this)) RepaintAfterLayerChange(layer, true);
    return true;
}

void CDornDoc::RepaintAfterLayerChange(int layer, bool erase) {
    if (layer >= 0 && layer == m_nCurLayer) {
        Host().UpdateAllViews(*this, kHintCurrentLayer);
    } else {
        Host().InvalidateView(*this, erase);
    }
}

// ---- snapshots --------------------------------------------------------------------------------------
// A snapshot record's size fields always describe the buffers it holds: both are written together.

bool CDornDoc::StoreSnapshot(LayerSnapshot* snapshot, int layer) {
    ForgetStepRegions();
    if (!snapshot || !IsLayerInChain(layer)) return false;
    if (!CopyLayerIntoSnapshot(*snapshot, layer)) return false;
    // A store from outside the history makes snapshot A differ from what the history committed.
    if (snapshot == &m_SnapA) m_bCommittedByHistory[layer] = m_bHistoryStoring;
    return true;
}

bool CDornDoc::CopyLayerIntoSnapshot(LayerSnapshot& snapshot, int layer) {
    if (!IsValidLayerIndex(layer)) return false;
    // Snapshot A's pixels may still be the only copy of the opened state.
    if (&snapshot == &m_SnapA) FlushOpeningList();
    const LayerRecord& live = m_Layers.rec[layer];
    LayerRecord& snap = snapshot.rec[layer];
    if (&snapshot == &m_SnapA && m_bHistoryStoring) {
        // The history's files hold the state snapshot A had: buffers of another size are released before
        // the new ones are made, so a changed picture is not in memory three times (a failed copy leaves
        // the slot without them, which no comparison takes for equal).
        if (snap.nBitsSize != live.nBitsSize) {
            FreeLayerBuffer(snap.pBits);
            snap.pBits = nullptr;
            snap.nBitsSize = 0;
        }
        if (snap.nPlaneSize != live.nPlaneSize) {
            FreeLayerBuffer(snap.pTrans);
            FreeLayerBuffer(snap.pShadow);
            snap.pTrans = snap.pShadow = nullptr;
            snap.nPlaneSize = 0;
        }
    }
    MarkLayerWritten(snap);
    BufferCopy copies[4] = {
        {&snap.pBits, snap.nBitsSize, live.pBits, live.nBitsSize},
        {&snap.pTrans, snap.nPlaneSize, live.pTrans, live.nPlaneSize},
        {&snap.pShadow, snap.nPlaneSize, live.pShadow, live.nPlaneSize},
        {&snap.pText, TextBufferBytes(snap), live.pText, TextBufferBytes(live)},
    };
    if (m_Layers.nPalColors > 0 && m_Layers.pPalette &&
        !ReplacePalette(snapshot.pPalette, m_Layers.pPalette, m_Layers.nPalColors))
        return false;
    if (!ReplaceByCopies(copies, 4)) return false;
    CopyHeaderValues(m_Layers, snapshot);
    CopyStoredFields(live, snap);
    return true;
}

void CDornDoc::RestoreSnapshot(bool repaint, int layer, LayerSnapshot* snapshot) {
    ForgetStepRegions();
    if (!snapshot || !IsLayerInChain(layer) || !m_Layers.rec[layer].bUsed) return;
    if (!Host().HasActiveView(*this)) return;
    const LayerRecord& snap = snapshot->rec[layer];
    // A slot the snapshot never stored has no pixels to bring back.
    if (!snap.pBits || !snap.pTrans || snap.nBitsSize <= 0 || snap.nPlaneSize <= 0) return;
    LayerRecord& live = m_Layers.rec[layer];
    MarkLayerWritten(live);
    BufferCopy copies[4] = {
        {&live.pBits, live.nBitsSize, snap.pBits, snap.nBitsSize},
        {&live.pTrans, live.nPlaneSize, snap.pTrans, snap.nPlaneSize},
        {&live.pShadow, live.nPlaneSize, snap.pShadow, snap.nPlaneSize},
        {&live.pText, TextBufferBytes(live), snap.pText, TextBufferBytes(snap)},
    };
    if (snapshot->nPalColors > 0 && m_Layers.pPalette &&
        !ReplacePalette(m_Layers.pPalette, snapshot->pPalette, snapshot->nPalColors))
        return;
    if (!ReplaceByCopies(copies, 4)) return;
    CopyHeaderValues(*snapshot, m_Layers);
    RestoreRecordFields(snap, live);

    // The layer changed: a redraw in progress may no longer take the work image for it.
    m_bMeasureWorkInSync = false;
    // Layer, snapshot A and work image are now equal: the steps of a stroke may copy rectangles.
    if (LoadLayerToWorkImage(layer) && snapshot == &m_SnapA) StartStepRegions(layer);
    if (repaint) RepaintAfterLayerChange(layer, false);
}

void CDornDoc::StoreCommittedSnapshotAll() {
    for (int i = 0; i < kMaxLayers; ++i)
        if (m_Layers.rec[i].bUsed && IsLayerInChain(i)) StoreSnapshot(&m_SnapA, i);
}

// ---- the painting tools' steps over rectangles ------------------------------------------------------------

bool CDornDoc::MakeStepKey(int layer, StepKey& out) const {
    if (!IsLayerInChain(layer)) return false;
    const LayerTable& t = m_Layers;
    const LayerRecord& r = t.rec[layer];
    const LayerRecord& s = m_SnapA.rec[layer];
    if (!r.bUsed || !r.pBits || !r.pTrans || !s.pBits || !s.pTrans) return false;
    const int bits = layer_rebuild::PixelBits(r, t.nBpp);
    const std::int64_t w = r.nWidth, h = r.nHeight, row = r.nRowSize;
    if (w <= 0 || h <= 0 || row <= 0 || bits <= 0 || row * 8 < w * bits || row * h > r.nBitsSize ||
        w * h > r.nPlaneSize)
        return false;
    // The snapshot and the work image must have the layer's shape, and the snapshot its depth.
    if (s.nBitsSize != r.nBitsSize || s.nPlaneSize != r.nPlaneSize || s.nWidth != r.nWidth ||
        s.nHeight != r.nHeight || s.nRowSize != r.nRowSize || m_SnapA.nBpp != t.nBpp ||
        (s.pShadow == nullptr) != (r.pShadow == nullptr) || TextBufferBytes(s) != TextBufferBytes(r))
        return false;
    if (!t.pWorkBits || !t.pWorkTrans || t.nWorkSize != r.nBitsSize || m_nWorkPlaneSize != r.nPlaneSize)
        return false;
    out = StepKey{};
    out.layer = layer;
    out.bits = r.pBits;
    out.trans = r.pTrans;
    out.shadow = r.pShadow;
    out.text = r.pText;
    out.snapBits = s.pBits;
    out.snapTrans = s.pTrans;
    out.snapShadow = s.pShadow;
    out.snapText = s.pText;
    out.workBits = t.pWorkBits;
    out.workTrans = t.pWorkTrans;
    out.bitsSize = r.nBitsSize;
    out.planeSize = r.nPlaneSize;
    out.rowSize = r.nRowSize;
    out.width = r.nWidth;
    out.height = r.nHeight;
    out.x = r.x;
    out.y = r.y;
    out.pixelBits = bits;
    out.textBytes = r.nTextBytes;
    out.undoPos = m_nUndoPos;
    out.undoTop = m_nUndoTop;
    return true;
}

void CDornDoc::StartStepRegions(int layer) {
    m_Step.valid = m_Step.armed && s_bStepRectangles && MakeStepKey(layer, m_Step.key);
    m_Step.layerDiffers = m_Step.workDiffers = RectI{};
}

bool CDornDoc::StepRegionsHold(int layer) {
    if (!m_Step.valid || !m_Step.armed || !s_bStepRectangles || m_Step.key.layer != layer) {
        m_Step.valid = false;
        return false;
    }
    StepKey now;
    if (!MakeStepKey(layer, now) || !(now == m_Step.key)) {
        m_Step.valid = false;
        return false;
    }
    return true;
}

void CDornDoc::BeginStrokeRegions() {
    ForgetStepRegions();
    m_Step.armed = true;
    m_Step.stroke = RectI{};
    m_Step.strokeKnown = true;
    m_Step.pressRestore = true;
}

void CDornDoc::EndStrokeRegions() {
    ForgetStepRegions();
    m_Step.armed = false;
}

void CDornDoc::NoteWholeCopy() {
    ++m_Step.wholeCopies;
    // The press's own restore comes before anything the stroke changes.
    if (!m_Step.pressRestore) m_Step.strokeKnown = false;
}

RectI CDornDoc::StrokeChangedCanvasRect() const {
    const int layer = m_nCurLayer;
    if (!IsValidLayerIndex(layer)) return RectI{};
    const LayerRecord& r = m_Layers.rec[layer];
    const RectI whole{0, 0, r.nWidth, r.nHeight};
    return LayerRectToCanvas(layer, m_Step.strokeKnown ? m_Step.stroke : whole);
}

RectI CDornDoc::LayerRectToCanvas(int layer, const RectI& r) const {
    if (r.IsEmpty() || !IsValidLayerIndex(layer)) return RectI{};
    const LayerRecord& rec = m_Layers.rec[layer];
    // Stored rows count upwards from the canvas bottom.
    const std::int64_t base = static_cast<std::int64_t>(rec.y) + m_Layers.nHeight;
    auto clamp = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return RectI{clamp(std::int64_t{r.left} + rec.x), clamp(base - r.bottom),
                 clamp(std::int64_t{r.right} + rec.x), clamp(base - r.top)};
}

void CDornDoc::InvalidateLayerRect(int layer, const RectI& r, bool erase) {
    const RectI canvas = LayerRectToCanvas(layer, r);
    if (!canvas.IsEmpty()) {
        const RectI& c = m_rcStepChanged;
        m_rcStepChanged = c.IsEmpty()
                              ? canvas
                              : RectI{std::min(c.left, canvas.left), std::min(c.top, canvas.top),
                                      std::max(c.right, canvas.right), std::max(c.bottom, canvas.bottom)};
    }
    Host().InvalidateViewCanvasRect(*this, canvas, erase);
}

void CDornDoc::RestoreCommittedSnapshotStep(bool repaint, int layer) {
    if (!StepRegionsHold(layer)) {
        NoteWholeCopy();
        m_Step.pressRestore = false;
        RestoreCommittedSnapshot(repaint, layer);
        return;
    }
    m_Step.pressRestore = false;
    // The conditions and the order of RestoreSnapshot; the key holds the rest of its checks.
    if (!Host().HasActiveView(*this)) return;
    LayerSnapshot& snapshot = m_SnapA;
    const LayerRecord& snap = snapshot.rec[layer];
    LayerRecord& live = m_Layers.rec[layer];
    if (snapshot.nPalColors > 0 && m_Layers.pPalette &&
        !ReplacePalette(m_Layers.pPalette, snapshot.pPalette, snapshot.nPalColors))
        return;
    const StepKey& k = m_Step.key;
    const RectI back = m_Step.layerDiffers;
    MarkLayerWritten(live);
    CopyLayerRect(live.pBits, snap.pBits, live.pTrans, snap.pTrans, k.rowSize, k.width, k.pixelBits, back);
    CopyHeaderValues(snapshot, m_Layers);
    RestoreRecordFields(snap, live);
    // The work image follows the layer wherever either of them changed.
    CopyLayerRect(m_Layers.pWorkBits, live.pBits, m_Layers.pWorkTrans, live.pTrans, k.rowSize, k.width,
                  k.pixelBits, Unite(back, m_Step.workDiffers));
    m_Step.stroke = Unite(m_Step.stroke, back);
    m_Step.layerDiffers = m_Step.workDiffers = RectI{};
    if (repaint) InvalidateLayerRect(layer, back, false);
}

int CDornDoc::LoadLayerToWorkImageStep(int layer) {
    if (layer == -1) layer = m_nCurLayer;
    if (!StepRegionsHold(layer)) {
        NoteWholeCopy();
        return LoadLayerToWorkImage(layer);
    }
    const StepKey& k = m_Step.key;
    const LayerRecord& r = m_Layers.rec[layer];
    CopyLayerRect(m_Layers.pWorkBits, r.pBits, m_Layers.pWorkTrans, r.pTrans, k.rowSize, k.width, k.pixelBits,
                  m_Step.workDiffers);
    m_Step.workDiffers = RectI{};
    return 1;
}

void CDornDoc::NoteWorkImagePainted(int layer, RectI rect) {
    if (layer == -1) layer = m_nCurLayer;
    if (!m_Step.valid || m_Step.key.layer != layer) return;
    rect = rect.Intersected(RectI{0, 0, m_Step.key.width, m_Step.key.height});
    m_Step.workDiffers = Unite(m_Step.workDiffers, rect);
}

bool CDornDoc::StoreWorkImageInSelectionStep(int layer, bool repaint) {
    if (layer == -1) layer = m_nCurLayer;
    if (!StepRegionsHold(layer)) {
        NoteWholeCopy();
        return StoreWorkImageInSelection(layer, repaint);
    }
    const RectI w = m_Step.workDiffers;
    bool masked = false;
    if (!StoreWorkImageInSelectionWithin(layer, &w, masked)) return false;
    m_Step.layerDiffers = Unite(m_Step.layerDiffers, w);
    m_Step.stroke = Unite(m_Step.stroke, w);
    // Cells outside the selection keep what the work image painted there.
    if (!masked) m_Step.workDiffers = RectI{};
    if (repaint && Host().HasActiveView(*this)) InvalidateLayerRect(layer, w, true);
    return true;
}

void CDornDoc::StoreCommittedSnapshotStep(int layer) {
    if (!StepRegionsHold(layer)) {
        NoteWholeCopy();
        StoreCommittedSnapshot(layer);
        return;
    }
    // The order of StoreSnapshot and CopyLayerIntoSnapshot.
    LayerSnapshot& snapshot = m_SnapA;
    const LayerRecord& live = m_Layers.rec[layer];
    LayerRecord& snap = snapshot.rec[layer];
    if (m_Layers.nPalColors > 0 && m_Layers.pPalette &&
        !ReplacePalette(snapshot.pPalette, m_Layers.pPalette, m_Layers.nPalColors))
        return;
    const StepKey& k = m_Step.key;
    MarkLayerWritten(snap);
    CopyLayerRect(snap.pBits, live.pBits, snap.pTrans, live.pTrans, k.rowSize, k.width, k.pixelBits,
                  m_Step.layerDiffers);
    CopyHeaderValues(m_Layers, snapshot);
    CopyStoredFields(live, snap);
    m_bCommittedByHistory[layer] = m_bHistoryStoring;
    m_Step.layerDiffers = RectI{};
}

bool CDornDoc::StoreWorkImageWithin(int layer, const RectI& within) {
    if (layer == -1) layer = m_nCurLayer;
    if (!IsValidLayerIndex(layer)) return false;
    LayerRecord& rec = m_Layers.rec[layer];
    if (m_Layers.nWorkSize != rec.nBitsSize || m_nWorkPlaneSize != rec.nPlaneSize) return false;
    if (!m_Layers.pWorkBits || !m_Layers.pWorkTrans || !rec.pBits || !rec.pTrans) return false;
    const RectI r = within.Intersected(RectI{0, 0, rec.nWidth, rec.nHeight});
    MarkLayerWritten(rec);
    CopyLayerRect(rec.pBits, m_Layers.pWorkBits, rec.pTrans, m_Layers.pWorkTrans, rec.nRowSize, rec.nWidth,
                  layer_rebuild::PixelBits(rec, m_Layers.nBpp), r);
    return true;
}
