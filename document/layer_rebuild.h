// Helpers of the commands that re-create layers at a new size or depth: keeping a layer's old buffers
// while its slot is re-created, copying single pixels between buffers of one depth, and the chain as a
// list. Internal to the document's command sources.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "document/dorndoc.h"

namespace layer_rebuild {

// Whether the whole-layer geometry commands write a re-created layer in place instead of through a load
// into the work image and a store back (tests compare the two).
inline bool g_layersInPlace = true;

// The chain from the head, at most 40 steps.
inline std::vector<int> ChainOf(const CDornDoc& doc) {
    std::vector<int> out;
    for (int i = doc.m_nHeadLayer; CDornDoc::IsValidLayerIndex(i) && out.size() < kMaxLayers;
         i = doc.m_Layers.rec[i].nNext)
        out.push_back(i);
    return out;
}

// Bits per pixel of a layer's pixel buffer: one byte for a text layer, else the canvas depth.
inline int PixelBits(const LayerRecord& r, int canvasBpp) {
    return r.nKind == kLayerText ? 8 : canvasBpp;
}

// Whether a layer of w x h pixels at `bits` per pixel stays within the buffer ceiling.
inline bool SizeFits(std::int64_t w, std::int64_t h, int bits) {
    if (w < 1 || h < 1) return false;
    return DibRowBytes(bits, w) * h <= kMaxBufferBytes && w * h <= kMaxBufferBytes;
}

// Copies pixel (sx, sy) of one buffer to (dx, dy) of another of the same depth; both inside.
inline void CopyPixel(const std::uint8_t* src, std::int64_t srcRow, int sx, int sy, std::uint8_t* dst,
                      std::int64_t dstRow, int dx, int dy, int bits) {
    const std::uint8_t* s = src + sy * srcRow;
    std::uint8_t* d = dst + dy * dstRow;
    if (bits >= 8) {
        const int step = bits / 8;
        std::memcpy(d + static_cast<std::int64_t>(dx) * step, s + static_cast<std::int64_t>(sx) * step,
                    static_cast<std::size_t>(step));
        return;
    }
    const int v = Plaxon::ReadPackedIndex(s, bits, sx);
    if (bits == 4) {
        const int shift = (dx & 1) ? 0 : 4;
        std::uint8_t& b = d[dx >> 1];
        b = static_cast<std::uint8_t>((b & ~(0x0F << shift)) | ((v & 0x0F) << shift));
    } else if (bits == 1) {
        const int shift = 7 - (dx & 7);
        std::uint8_t& b = d[dx >> 3];
        b = static_cast<std::uint8_t>((b & ~(1 << shift)) | ((v & 1) << shift));
    }
}

// Writes colour 0 (black, or palette index 0) at (dx, dy).
inline void ZeroPixel(std::uint8_t* dst, std::int64_t dstRow, int dx, int dy, int bits) {
    std::uint8_t* d = dst + dy * dstRow;
    if (bits >= 8) {
        std::memset(d + static_cast<std::int64_t>(dx) * (bits / 8), 0, static_cast<std::size_t>(bits / 8));
    } else if (bits == 4) {
        d[dx >> 1] = static_cast<std::uint8_t>(d[dx >> 1] & ~(0x0F << ((dx & 1) ? 0 : 4)));
    } else if (bits == 1) {
        d[dx >> 3] = static_cast<std::uint8_t>(d[dx >> 3] & ~(1 << (7 - (dx & 7))));
    }
}

// Holds one layer's record and buffers, with the canvas header values and a copy of the palette, while
// its slot is re-created (which may free the live palette); frees them at the end unless they were given
// back or taken.
class DetachedLayer {
  public:
    DetachedLayer(LayerTable& live, int slot) : DetachedLayer(live, slot, live) {}
    // With the canvas header values and palette of `header` (the table as it was before a loop of
    // re-creations began, which changes the live header with the first layer).
    DetachedLayer(LayerTable& live, int slot, const LayerTable& header) : m_live(live), m_slot(slot) {
        m_table.nWidth = header.nWidth;
        m_table.nHeight = header.nHeight;
        m_table.nBpp = header.nBpp;
        m_table.nPalColors = header.nPalColors;
        m_table.nImageType = header.nImageType;
        m_table.nDataSize = header.nDataSize;
        m_table.nPlaneSize = header.nPlaneSize;
        if (header.pPalette && header.nPalColors > 0) {
            const auto n = static_cast<std::size_t>(std::min(header.nPalColors, 256));
            m_table.pPalette = AllocPalette(n);
            if (m_table.pPalette) std::memcpy(m_table.pPalette, header.pPalette, n * sizeof(RGBQUAD));
        }
        m_table.rec[slot] = live.rec[slot];
        CDornDoc::ClearLayerPointers(live.rec[slot]);
    }
    ~DetachedLayer() {
        if (m_shared) {
            LayerRecord& old = m_table.rec[m_slot];
            old.pBits = old.pTrans = nullptr;
        }
        CDornDoc::ReleaseTable(m_table);
    }
    DetachedLayer(const DetachedLayer&) = delete;
    DetachedLayer& operator=(const DetachedLayer&) = delete;

    // False when the palette could not be copied: the caller gives the buffers back and stops.
    bool Ok() const { return m_table.nPalColors <= 0 || m_table.pPalette; }
    const LayerTable& Table() const { return m_table; }
    const LayerRecord& Old() const { return m_table.rec[m_slot]; }
    // Reads the old pixels and transparency from `twin` (snapshot A's copy of the slot) when it holds the
    // same bytes, releasing the layer's own: the picture is then not in memory three times while the slot
    // is re-made. `twin` must stay as it is while this lives. False, with nothing changed, when it differs.
    // With `bitsOut` / `transOut`, a buffer of `bitsSize` / `planeSize` bytes is handed over there instead of
    // being released (the caller owns it then).
    bool ShareTwin(const LayerRecord& twin, std::int64_t bitsSize = -1, std::int64_t planeSize = -1,
                   std::uint8_t** bitsOut = nullptr, std::uint8_t** transOut = nullptr) {
        LayerRecord& old = m_table.rec[m_slot];
        if (m_shared || !old.pBits || !old.pTrans || !twin.pBits || !twin.pTrans ||
            twin.nBitsSize != old.nBitsSize || twin.nPlaneSize != old.nPlaneSize || old.nBitsSize <= 0 ||
            old.nPlaneSize <= 0)
            return false;
        if (std::memcmp(old.pBits, twin.pBits, static_cast<std::size_t>(old.nBitsSize)) != 0 ||
            std::memcmp(old.pTrans, twin.pTrans, static_cast<std::size_t>(old.nPlaneSize)) != 0)
            return false;
        if (bitsOut && old.nBitsSize == bitsSize)
            *bitsOut = old.pBits;
        else
            FreeLayerBuffer(old.pBits);
        if (transOut && old.nPlaneSize == planeSize)
            *transOut = old.pTrans;
        else
            FreeLayerBuffer(old.pTrans);
        old.pBits = twin.pBits;
        old.pTrans = twin.pTrans;
        m_shared = true;
        return true;
    }
    // Gives the record and its buffers back, as before (the re-creation failed).
    void Restore() {
        if (m_shared) {
            // The twin's buffers stay its own: the layer gets copies.
            LayerRecord& old = m_table.rec[m_slot];
            std::uint8_t* bits = AllocLayerBuffer(static_cast<std::size_t>(old.nBitsSize));
            std::uint8_t* trans = AllocLayerBuffer(static_cast<std::size_t>(old.nPlaneSize));
            if (bits) std::memcpy(bits, old.pBits, static_cast<std::size_t>(old.nBitsSize));
            if (trans) std::memcpy(trans, old.pTrans, static_cast<std::size_t>(old.nPlaneSize));
            old.pBits = bits;
            old.pTrans = trans;
            m_shared = false;
        }
        LayerRecord& l = m_live.rec[m_slot];
        CDornDoc::FreeLayerBuffers(l);
        l = m_table.rec[m_slot];
        CDornDoc::ClearLayerPointers(m_table.rec[m_slot]);
    }
    // Moves a text layer's text into the re-created record.
    void GiveTextBack() {
        LayerRecord& old = m_table.rec[m_slot];
        LayerRecord& l = m_live.rec[m_slot];
        if (!old.pText) return;
        FreeLayerBuffer(l.pText);
        l.pText = old.pText;
        l.nTextBytes = old.nTextBytes;
        old.pText = nullptr;
    }
    // Moves the text given to the re-created record back to the old one (before a Restore).
    void TakeTextBack() {
        LayerRecord& old = m_table.rec[m_slot];
        LayerRecord& l = m_live.rec[m_slot];
        if (old.pText || !l.pText) return;
        old.pText = l.pText;
        old.nTextBytes = l.nTextBytes;
        l.pText = nullptr;
    }

  private:
    LayerTable& m_live;
    int m_slot;
    LayerTable m_table;
    bool m_shared = false;  // the old pixels are the twin's buffers, not owned
};

// A re-created slot has its effect flag cleared and an empty effect plane: a layer that had the shadow
// gets both back, the shadow built from its new transparency.
inline void RebuildShadow(CDornDoc& doc, int slot, const LayerRecord& old) {
    if (!old.bEffect || !doc.m_pImage) return;
    LayerRecord& r = doc.m_Layers.rec[slot];
    r.bEffect = 1;
    doc.m_pImage->MakeShadowEffect(doc.m_Layers, slot, r.nShadowSize);
}

// The canvas header values and a palette copy of a table, kept while its layers are re-created.
class HeaderCopy {
  public:
    explicit HeaderCopy(const LayerTable& live) {
        m_table.nWidth = live.nWidth;
        m_table.nHeight = live.nHeight;
        m_table.nBpp = live.nBpp;
        m_table.nPalColors = live.nPalColors;
        m_table.nImageType = live.nImageType;
        m_table.nDataSize = live.nDataSize;
        m_table.nPlaneSize = live.nPlaneSize;
        if (live.pPalette && live.nPalColors > 0) {
            const auto n = static_cast<std::size_t>(std::min(live.nPalColors, 256));
            m_table.pPalette = AllocPalette(n);
            if (m_table.pPalette) std::memcpy(m_table.pPalette, live.pPalette, n * sizeof(RGBQUAD));
        }
    }
    ~HeaderCopy() { CDornDoc::ReleaseTable(m_table); }
    HeaderCopy(const HeaderCopy&) = delete;
    HeaderCopy& operator=(const HeaderCopy&) = delete;
    const LayerTable& Table() const { return m_table; }
    bool Ok() const { return m_table.nPalColors <= 0 || m_table.pPalette; }

  private:
    LayerTable m_table;
};

// The measurement layer's coverage planes follow its size: after its slot is re-created they are
// replaced by zeroed planes of the new plane size (the items draw themselves into them again).
inline void ResizeMeasurePlanes(CDornDoc& doc, int slot) {
    LayerTable& t = doc.m_Layers;
    const LayerRecord& r = t.rec[slot];
    if (r.nKind != kLayerMeasure || r.nPlaneSize <= 0) return;
    const auto plane = static_cast<std::size_t>(r.nPlaneSize);
    FreeLayerBuffer(t.pVecTouched);
    FreeLayerBuffer(t.pVecCount);
    t.pVecTouched = AllocLayerBufferFilled(plane, 0);
    t.pVecCount = AllocLayerBufferFilled(plane, 0);
    t.nVecPlaneBytes = t.pVecTouched && t.pVecCount ? static_cast<std::int64_t>(plane) : 0;
}

// The work image standing for a layer's own buffers while a pass reads and writes them in place: the
// work image is released first and the layer marked written; the work image is empty again at the end of
// the scope.
class WorkAliasesLayer {
  public:
    WorkAliasesLayer(CDornDoc& doc, int layer) : m_doc(doc) {
        LayerTable& t = doc.m_Layers;
        const LayerRecord& rec = t.rec[layer];
        doc.ForgetStepRegions();
        doc.FreeWorkImage();
        MarkLayerWritten(rec);
        t.pWorkBits = rec.pBits;
        t.pWorkTrans = rec.pTrans;
        t.nWorkSize = rec.nBitsSize;
        doc.m_nWorkPlaneSize = rec.nPlaneSize;
    }
    ~WorkAliasesLayer() {
        LayerTable& t = m_doc.m_Layers;
        t.pWorkBits = t.pWorkTrans = nullptr;
        t.nWorkSize = 0;
        m_doc.m_nWorkPlaneSize = 0;
    }
    WorkAliasesLayer(const WorkAliasesLayer&) = delete;
    WorkAliasesLayer& operator=(const WorkAliasesLayer&) = delete;

  private:
    CDornDoc& m_doc;
};

// Runs `write` as a load of a true-colour layer into the work image, the write and a store back would,
// for a write that sets every colour byte of the layer's pixels (and every transparency byte when
// `allTrans`, else the selected ones): only the bytes it leaves alone are loaded (row ends, and the
// transparency unless the whole layer is selected), and the store hands the written buffers to the layer
// instead of copying them. The old buffers are released with the work image, so the picture is in memory
// twice while the command runs, as before; the next load allocates. False, with nothing run, when the
// layer is not one this applies to (the caller takes the load and the store).
template <class Write>
bool WriteLayerThroughWork(CDornDoc& doc, int layer, bool allTrans, bool repaint, Write write) {
    if (!g_layersInPlace || !CDornDoc::IsValidLayerIndex(layer)) return false;
    LayerTable& t = doc.m_Layers;
    LayerRecord& rec = t.rec[layer];
    const std::int64_t w = rec.nWidth, h = rec.nHeight, rowSize = rec.nRowSize;
    if ((rec.nKind != kLayerImage && rec.nKind != kLayerRaster) || t.nPalColors != 0 || t.nBpp != 24 ||
        !rec.pBits || !rec.pTrans || w < 1 || h < 1 || rowSize < 3 * w || rec.nBitsSize < rowSize * h ||
        rec.nPlaneSize < w * h)
        return false;
    bool whole = allTrans;
    if (!whole && t.pSelMask && t.nSelW >= w && t.nSelH >= h) {
        whole = true;
        for (std::int64_t y = 0; y < h && whole; ++y)
            whole = !std::memchr(t.pSelMask + y * t.nSelW, 0, static_cast<std::size_t>(w));
    }
    doc.ForgetStepRegions();
    const bool fits =
        t.pWorkBits && t.pWorkTrans && t.nWorkSize == rec.nBitsSize && doc.m_nWorkPlaneSize == rec.nPlaneSize;
    if (!fits && !doc.AllocWorkImage(rec.nBitsSize, rec.nPlaneSize)) return false;
    // What the write leaves alone must be the layer's bytes, as after a load.
    if (rowSize > 3 * w)
        for (std::int64_t y = 0; y < h; ++y)
            std::memcpy(t.pWorkBits + y * rowSize + 3 * w, rec.pBits + y * rowSize + 3 * w,
                        static_cast<std::size_t>(rowSize - 3 * w));
    if (rec.nBitsSize > rowSize * h)
        std::memcpy(t.pWorkBits + rowSize * h, rec.pBits + rowSize * h,
                    static_cast<std::size_t>(rec.nBitsSize - rowSize * h));
    if (!whole)
        std::memcpy(t.pWorkTrans, rec.pTrans, static_cast<std::size_t>(rec.nPlaneSize));
    else if (rec.nPlaneSize > w * h)
        std::memcpy(t.pWorkTrans + w * h, rec.pTrans + w * h,
                    static_cast<std::size_t>(rec.nPlaneSize - w * h));
    write();
    // A stopped write keeps the layer as it was; the work image holds what was begun, as after a load.
    if (doc.m_pImage && doc.m_pImage->bStoppable && doc.m_pImage->bStopped) return true;
    std::swap(rec.pBits, t.pWorkBits);
    std::swap(rec.pTrans, t.pWorkTrans);
    doc.FreeWorkImage();
    if (repaint && doc.Host().HasActiveView(doc)) doc.RepaintAfterLayerChange(layer, true);
    return true;
}

// Clears the selection before a command that re-creates layers.
inline void ClearSelection(CDornDoc& doc) {
    doc.OnDeselect();
}

// A floating layer as it was before a command cleared the selection (which asks the view to merge it
// into the layer below, and which the history's state before does not hold): put back in its place in
// the chain, with the merge request withdrawn, when the command is stopped and has gone back to the
// state before. Holds a copy of its buffers meanwhile.
class KeptFloating {
  public:
    explicit KeptFloating(const CDornDoc& doc) {
        const int f = doc.FindFloatingLayer();
        if (f == -1) return;
        const LayerRecord& r = doc.m_Layers.rec[f];
        if (!r.pBits || !r.pTrans || !r.pShadow || r.pText || r.nBitsSize <= 0 || r.nPlaneSize <= 0 ||
            !doc.IsLayerInChain(r.nPrev))
            return;
        m_rec = r;
        CDornDoc::ClearLayerPointers(m_rec);
        const auto bits = static_cast<std::size_t>(r.nBitsSize),
                   plane = static_cast<std::size_t>(r.nPlaneSize);
        m_rec.pBits = AllocLayerBuffer(bits);
        m_rec.pTrans = AllocLayerBuffer(plane);
        m_rec.pShadow = AllocLayerBuffer(plane);
        if (!m_rec.pBits || !m_rec.pTrans || !m_rec.pShadow) {
            CDornDoc::ReleaseLayerBuffers(m_rec);
            return;
        }
        std::memcpy(m_rec.pBits, r.pBits, bits);
        std::memcpy(m_rec.pTrans, r.pTrans, plane);
        std::memcpy(m_rec.pShadow, r.pShadow, plane);
        m_slot = f;
        m_cur = doc.m_nCurLayer;
        m_renderStart = doc.m_nRenderStart;
        m_renderLayer2 = doc.m_nRenderLayer2;
    }
    ~KeptFloating() { CDornDoc::ReleaseLayerBuffers(m_rec); }
    KeptFloating(const KeptFloating&) = delete;
    KeptFloating& operator=(const KeptFloating&) = delete;

    // Links the layer back above the one it floated over when the state gone back to is the chain
    // without it; false otherwise (the merge request is withdrawn if the layer is gone).
    bool Restore(CDornDoc& doc) {
        if (m_slot == -1) return false;
        LayerTable& t = doc.m_Layers;
        const int prev = m_rec.nPrev, next = m_rec.nNext;
        if (doc.FindFloatingLayer() != -1 || doc.IsLayerInChain(m_slot) || !doc.IsLayerInChain(prev) ||
            t.rec[prev].nNext != next || (next != -1 && !doc.IsLayerInChain(next))) {
            // Gone for good: the merge asked for would take whatever layer now lies above.
            if (doc.FindFloatingLayer() == -1) doc.Host().RequestPostOperation(doc, kPostNone);
            return false;
        }
        CDornDoc::ReleaseLayerBuffers(t.rec[m_slot]);
        LayerRecord& r = t.rec[m_slot];
        r = m_rec;
        CDornDoc::ClearLayerPointers(m_rec);
        MarkLayerWritten(r);
        t.rec[prev].nNext = static_cast<decltype(r.nNext)>(m_slot);
        if (next != -1) t.rec[next].nPrev = static_cast<decltype(r.nPrev)>(m_slot);
        for (int s : {prev, next, m_slot}) {
            if (s == -1) continue;
            doc.m_SnapA.rec[s].nPrev = t.rec[s].nPrev;
            doc.m_SnapA.rec[s].nNext = t.rec[s].nNext;
            doc.m_SnapA.rec[s].bUsed = t.rec[s].bUsed;
        }
        // Snapshot A holds what the layer held, as after the paste that made it.
        doc.StoreCommittedSnapshot(m_slot);
        if (doc.IsLayerInChain(m_cur)) doc.m_nCurLayer = m_cur;
        doc.LoadLayerToWorkImage(doc.m_nCurLayer);
        doc.m_nRenderStart = m_renderStart;
        doc.m_nRenderLayer2 = m_renderLayer2;
        doc.Host().RequestPostOperation(doc, kPostNone);
        doc.m_bRecompose = 1;
        if (doc.Host().HasLayerPanel()) doc.Host().RefreshPanel();
        m_slot = -1;
        return true;
    }

  private:
    LayerRecord m_rec;
    int m_slot = -1;
    int m_cur = -1;
    std::int32_t m_renderStart = -1, m_renderLayer2 = -1;
};

// The selection as it was before a command cleared it (mask, flags, tool state and the measurement
// layer's visibility), put back when the command is stopped and has gone back to the state before.
class KeptSelection {
  public:
    explicit KeptSelection(const CDornDoc& doc) {
        const LayerTable& t = doc.m_Layers;
        if (t.pSelMask && t.nSelW > 0 && t.nSelH > 0)
            m_mask.assign(t.pSelMask, t.pSelMask + static_cast<std::size_t>(t.nSelW) * t.nSelH);
        m_sel[0] = t.nSelW;
        m_sel[1] = t.nSelH;
        m_sel[2] = t.nSelX;
        m_sel[3] = t.nSelY;
        std::copy(std::begin(doc.m_ToolState), std::end(doc.m_ToolState), std::begin(m_tool));
        std::copy(std::begin(doc.m_rcSelection), std::end(doc.m_rcSelection), std::begin(m_rect));
        m_flags[0] = doc.m_bSelection;
        m_flags[1] = doc.m_bSelSuspended;
        m_flags[2] = doc.m_bRectSel;
        m_flags[3] = doc.m_bSelMoved;
        m_flags[4] = doc.m_bPolyClosed;
        m_measure = doc.FindMeasureLayer();
        if (m_measure != -1) m_measureVisible = doc.m_Layers.rec[m_measure].bVisible;
        m_floating = doc.FindFloatingLayer() != -1;
    }
    // Puts it back; the outline runs again when there was a selection. False when the mask could not
    // be allocated, or a floating layer the clearing merged is gone (the selection then stays cleared).
    bool Restore(CDornDoc& doc, int outlineMs) const {
        LayerTable& t = doc.m_Layers;
        if (m_floating && doc.FindFloatingLayer() == -1) return false;
        if (!m_mask.empty()) {
            const std::size_t cells =
                t.pSelMask && t.nSelW > 0 && t.nSelH > 0 ? static_cast<std::size_t>(t.nSelW) * t.nSelH : 0;
            if (cells != m_mask.size()) {
                std::uint8_t* mask = AllocLayerBuffer(m_mask.size());
                if (!mask) return false;
                FreeLayerBuffer(t.pSelMask);
                t.pSelMask = mask;
            }
            std::copy(m_mask.begin(), m_mask.end(), t.pSelMask);
        }
        t.nSelW = m_sel[0];
        t.nSelH = m_sel[1];
        t.nSelX = m_sel[2];
        t.nSelY = m_sel[3];
        std::copy(std::begin(m_tool), std::end(m_tool), std::begin(doc.m_ToolState));
        std::copy(std::begin(m_rect), std::end(m_rect), std::begin(doc.m_rcSelection));
        doc.m_bSelection = m_flags[0];
        doc.m_bSelSuspended = m_flags[1];
        doc.m_bRectSel = m_flags[2];
        doc.m_bSelMoved = m_flags[3];
        doc.m_bPolyClosed = m_flags[4];
        if (m_measure != -1 && doc.FindMeasureLayer() == m_measure)
            doc.m_Layers.rec[m_measure].bVisible = m_measureVisible;
        doc.m_bRecompose = 1;
        if (doc.m_bSelection) doc.Host().StartOutlineTimer(doc, outlineMs);
        return true;
    }

  private:
    std::vector<std::uint8_t> m_mask;
    std::int32_t m_sel[4] = {};
    std::int32_t m_tool[kToolStateSize] = {};
    std::int32_t m_rect[4] = {};
    std::uint8_t m_flags[5] = {};
    int m_measure = -1;
    std::int32_t m_measureVisible = 0;
    bool m_floating = false;
};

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

// The wait cursor for a scope.
class WaitCursor {
  public:
    explicit WaitCursor(DocumentHost& host) : m_host(host) { m_host.BeginWaitCursor(); }
    ~WaitCursor() { m_host.EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    DocumentHost& m_host;
};

}  // namespace layer_rebuild
