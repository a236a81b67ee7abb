// The work image and the two snapshots (A: committed state, B: the start of a drag).
#include <cstring>

#include "document/dorndoc.h"

namespace {

// Replaces up to four destination buffers by copies of source buffers, all or nothing: a destination
// whose size already matches is reused (no page faults on a fresh block), the others are allocated
// first, and when one allocation fails nothing changes. A null source gives a null destination.
struct BufferCopy {
    std::uint8_t** dst;
    std::int64_t dstSize;  // the size *dst was allocated with
    const std::uint8_t* src;
    std::int64_t srcSize;
};

bool ReplaceByCopies(BufferCopy* copies, int n) {
    std::uint8_t* fresh[4] = {};
    for (int i = 0; i < n; ++i) {
        const BufferCopy& c = copies[i];
        if (!c.src || c.srcSize <= 0) continue;
        if (*c.dst && c.dstSize == c.srcSize) continue;
        fresh[i] = AllocLayerBuffer(static_cast<std::size_t>(c.srcSize));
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
        }
        CopyLayerBytes(*c.dst, c.src, static_cast<std::size_t>(c.srcSize));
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
    if (layer == -1) layer = m_nCurLayer;
    if (!IsValidLayerIndex(layer)) return 0;
    const LayerRecord& rec = m_Layers.rec[layer];
    if (!rec.pBits || !rec.pTrans || rec.nBitsSize <= 0 || rec.nPlaneSize <= 0) return 0;
    const bool fits = m_Layers.pWorkBits && m_Layers.pWorkTrans && m_Layers.nWorkSize == rec.nBitsSize &&
                      m_nWorkPlaneSize == rec.nPlaneSize;
    if (!fits && !AllocWorkImage(rec.nBitsSize, rec.nPlaneSize)) return 0;
    std::memcpy(m_Layers.pWorkBits, rec.pBits, static_cast<std::size_t>(rec.nBitsSize));
    std::memcpy(m_Layers.pWorkTrans, rec.pTrans, static_cast<std::size_t>(rec.nPlaneSize));
    return 1;
}

bool CDornDoc::StoreWorkImageToLayer(int layer, bool repaint) {
    if (layer == -1) layer = m_nCurLayer;
    if (!IsValidLayerIndex(layer)) return false;
    LayerRecord& rec = m_Layers.rec[layer];
    // The work image must have this layer's shape in both planes, or it belongs to another layer.
    if (m_Layers.nWorkSize != rec.nBitsSize || m_nWorkPlaneSize != rec.nPlaneSize) return false;
    if (!m_Layers.pWorkBits || !m_Layers.pWorkTrans || !rec.pBits || !rec.pTrans) return false;
    std::memcpy(rec.pBits, m_Layers.pWorkBits, static_cast<std::size_t>(rec.nBitsSize));
    std::memcpy(rec.pTrans, m_Layers.pWorkTrans, static_cast<std::size_t>(rec.nPlaneSize));
    if (repaint && Host().HasActiveView(*this)) Host().InvalidateView(*this, true);
    return true;
}

// ---- snapshots --------------------------------------------------------------------------------------
// A snapshot record's size fields always describe the buffers it holds: both are written together.

bool CDornDoc::StoreSnapshot(LayerSnapshot* snapshot, int layer) {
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
    if (!snapshot || !IsLayerInChain(layer) || !m_Layers.rec[layer].bUsed) return;
    if (!Host().HasActiveView(*this)) return;
    const LayerRecord& snap = snapshot->rec[layer];
    // A slot the snapshot never stored has no pixels to bring back.
    if (!snap.pBits || !snap.pTrans || snap.nBitsSize <= 0 || snap.nPlaneSize <= 0) return;
    LayerRecord& live = m_Layers.rec[layer];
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

    // A restore never changes the chain, the opacity, the kind, the visibility or the use of a slot.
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

    LoadLayerToWorkImage(layer);
    if (repaint) Host().InvalidateView(*this, false);
}

void CDornDoc::StoreCommittedSnapshotAll() {
    for (int i = 0; i < kMaxLayers; ++i)
        if (m_Layers.rec[i].bUsed && IsLayerInChain(i)) StoreSnapshot(&m_SnapA, i);
}
