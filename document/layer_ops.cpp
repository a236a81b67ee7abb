// The layer table of a document: creating, linking, unlinking, selecting and finding layers.
#include <algorithm>
#include <cstring>
#include <string>

#include "document/dorndoc.h"

namespace {

constexpr const char* kMsgTooManyLayers = "레이어수 과다... 기존 레이어의 병합 혹은 제거하신 후에 다시 시도.";
constexpr const char* kMsgOnlyOneLayer = "레이어가 1개 밖에 없습니다";
constexpr const char* kMsgTextLayer = "현재는 [Text:글] 레이어. \n\r레이어창에서 다른 레이어 선택";
constexpr const char* kMsgNoFile = "해당파일이 존재하지 않습니다.";
// Outline delays in milliseconds. Adding or deleting a layer restarts the outline with the longer
// one, while SelectLayer uses the shorter one.
constexpr int kOutlineMs = 400;
constexpr int kOutlineAfterSelectMs = 100;

// CreateLayer accepts just these depths. Any other, 16 included, is refused before a buffer is
// allocated.
bool IsLayerDepth(int bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32;
}

// Copies at most 99 code units and terminates; the rest of the field becomes zero.
void CopyName(char16_t (&dst)[100], std::u16string_view src) {
    const std::size_t n = std::min<std::size_t>(src.size(), 99);
    std::fill(std::begin(dst), std::end(dst), u'\0');
    std::copy_n(src.begin(), n, dst);
}

// The number is the slot in the table, not the place in the chain, so slot 3 is named "레이어 3"
// wherever it is linked. Decimal digits are plain ASCII, so widening each char yields one valid
// UTF-16 unit.
std::u16string LayerDefaultName(int slot) {
    std::u16string name = u"레이어 ";
    for (char c : std::to_string(slot)) name.push_back(static_cast<char16_t>(c));
    return name;
}

}  // namespace

// ---- buffer sets ------------------------------------------------------------------------------------

void CDornDoc::ClearLayerPointers(LayerRecord& rec) {
    // Drops the pointers without freeing them, so the buffers must already be freed or owned
    // elsewhere.
    rec.pBits = rec.pTrans = rec.pShadow = rec.pText = nullptr;
}

// Leaves the four pointers dangling. A caller must overwrite them at once, as CreateLayer does, or
// clear them, as ReleaseLayerBuffers does.
void CDornDoc::FreeLayerBuffers(LayerRecord& rec) {
    FreeLayerBuffer(rec.pBits);
    FreeLayerBuffer(rec.pTrans);
    FreeLayerBuffer(rec.pShadow);
    FreeLayerBuffer(rec.pText);
}

// Forgets the pointers without freeing, for a set whose buffers have passed to another owner.
void CDornDoc::ClearBufferSet(BufferSet& set) {
    set = BufferSet{};
}

// The set still holds the old addresses afterwards and must not be used again unless it is
// cleared.
void CDornDoc::FreeBufferSet(BufferSet& set) {
    FreeLayerBuffer(set.pBits);
    FreeLayerBuffer(set.pTrans);
    FreeLayerBuffer(set.pShadow);
    FreeLayerBuffer(set.pText);
}

// Freeing has to come first: clearing the pointers before it would lose the only addresses to
// free.
void CDornDoc::ReleaseLayerBuffers(LayerRecord& rec) {
    FreeLayerBuffers(rec);
    ClearLayerPointers(rec);
}

// Frees the table-wide buffers and those of every record, used or not. The pointers are nulled so
// that a later CreateLayer finds nothing to reuse and allocates afresh. Links, names and used
// flags of the records stay as they are.
void CDornDoc::ReleaseTable(LayerTable& table) {
    FreeLayerBuffer(table.pWorkBits);
    FreeLayerBuffer(table.pWorkTrans);
    table.pWorkBits = table.pWorkTrans = nullptr;
    table.nWorkSize = 0;
    FreePalette(table.pPalette);
    table.pPalette = nullptr;
    FreeLayerBuffer(table.pSelMask);
    FreeLayerBuffer(table.pVecTouched);
    FreeLayerBuffer(table.pVecCount);
    table.pSelMask = table.pVecTouched = table.pVecCount = nullptr;
    table.nVecPlaneBytes = 0;
    for (LayerRecord& rec : table.rec) ReleaseLayerBuffers(rec);
}

// ---- creation ---------------------------------------------------------------------------------------

bool CDornDoc::CreateLayer(NewLayerParams p) {
    if (!IsValidLayerIndex(p.slot) || p.width < 1 || p.height < 1) return false;
    if (!IsLayerDepth(p.bpp) || p.palColors < 0 || p.palColors > 256) return false;
    // A canvasWidth of -1 means the canvas takes the layer's own size. Only the width is tested
    // for it, so canvasHeight is then ignored.
    const int canvasW = p.canvasWidth == -1 ? p.width : p.canvasWidth;
    const int canvasH = p.canvasWidth == -1 ? p.height : p.canvasHeight;
    if (canvasW < 1 || canvasH < 1) return false;

    // Every size is worked out in 64 bits and checked before anything changes, so a refused or failed
    // creation leaves the table exactly as it was.
    LayerRecord geometry;
    // The layer is never smaller than the canvas in either direction: a 100x50 layer on an 80x60
    // canvas is created as 100x60.
    if (!Plaxon::SetRecordGeometry(geometry, p.bpp, std::max(p.width, canvasW), std::max(p.height, canvasH)))
        return false;
    const bool text = p.kind == kLayerText;
    // A text layer keeps one byte per pixel whatever the depth, so its pixel buffer is sized like
    // a plane and its rows are nWidth bytes long.
    if (text) {
        geometry.nBitsSize = geometry.nPlaneSize;
        geometry.nRowSize = geometry.nWidth;
    }
    // These are the canvas's own sizes, which can be smaller than the record's. They go into the
    // table separately, so they are checked separately.
    const std::int64_t canvasData = DibRowBytes(p.bpp, canvasW) * static_cast<std::int64_t>(canvasH);
    const std::int64_t canvasPlane = static_cast<std::int64_t>(canvasW) * canvasH;
    if (canvasData > kMaxBufferBytes || canvasPlane > kMaxBufferBytes) return false;
    const auto bitsSize = static_cast<std::size_t>(geometry.nBitsSize);
    const auto planeSize = static_cast<std::size_t>(geometry.nPlaneSize);

    // New buffers are held in locals until every allocation is known to have worked. Until then
    // the table still owns its old ones.
    BufferSet fresh;
    // With unfilled set, the caller takes over writing every pixel and alpha byte. Otherwise
    // pixels start as 0xFF and alpha as alphaFill.
    if (p.unfilled) {
        fresh.pBits = AllocLayerBuffer(bitsSize);
        fresh.pTrans = AllocLayerBuffer(planeSize);
        // The shadow of a picture's layer stays blank: zeroed pages that take no memory until written.
        fresh.pShadow = AllocLayerBufferFilled(planeSize, 0);
    } else {
        fresh.pBits = AllocLayerBufferFilled(bitsSize, 0xFF);
        fresh.pTrans = AllocLayerBufferFilled(planeSize, p.alphaFill);
        fresh.pShadow = AllocLayerBufferFilled(planeSize, 0);
    }
    // A work image or mask that already has the new sizes is cleared in place rather than made again.
    const bool newWork = !m_bKeepWorkBuf;
    // Both sizes must match, because equal pixel bytes do not imply equal planes: 300x100 at 8
    // bits and 100x100 at 24 bits both take 30000 pixel bytes, yet their planes are 30000 and
    // 10000.
    const bool reuseWork = newWork && m_Layers.pWorkBits && m_Layers.pWorkTrans &&
                           m_Layers.nWorkSize == geometry.nBitsSize &&
                           m_nWorkPlaneSize == geometry.nPlaneSize;
    std::uint8_t* workBits = newWork && !reuseWork ? AllocLayerBufferFilled(bitsSize, 0) : nullptr;
    std::uint8_t* workTrans = newWork && !reuseWork ? AllocLayerBufferFilled(planeSize, 0) : nullptr;
    // An active selection keeps its mask unless resetSelection is 1.
    const bool newMask = !m_bSelection || p.resetSelection == 1;
    // Only the area is compared, not the shape. A 200x50 mask serves a 100x100 layer, since both
    // need 10000 bytes and the mask's width and height are rewritten below.
    const bool reuseMask = newMask && m_Layers.pSelMask && m_Layers.nSelW > 0 && m_Layers.nSelH > 0 &&
                           static_cast<std::int64_t>(m_Layers.nSelW) * m_Layers.nSelH == geometry.nPlaneSize;
    std::uint8_t* mask = newMask && !reuseMask ? AllocLayerBufferOfValue(planeSize, 1) : nullptr;
    // Mode 2 leaves the table's palette alone, mode 0 copies the colours of m_pImage, and any
    // other mode leaves the new palette as AllocPalette returned it.
    const bool newPalette = p.paletteMode != 2 && p.palColors != 0;
    RGBQUAD* palette = newPalette ? AllocPalette(static_cast<std::size_t>(p.palColors)) : nullptr;
    // A null work image, mask or palette counts as a failure only if it was requested. It is the
    // normal value when the old one is reused or kept.
    if (!fresh.pBits || !fresh.pTrans || !fresh.pShadow ||
        (newWork && !reuseWork && (!workBits || !workTrans)) || (newMask && !reuseMask && !mask) ||
        (newPalette && !palette)) {
        FreeBufferSet(fresh);
        FreeLayerBuffer(workBits);
        FreeLayerBuffer(workTrans);
        FreeLayerBuffer(mask);
        FreePalette(palette);
        return false;
    }
    if (newPalette && p.paletteMode == 0 && m_pImage) {
        const RGBQUAD* source = m_pImage->GetPalette();
        // The smaller count keeps the copy inside both palettes. With 256 new entries and a
        // 16-colour image, only the first 16 are copied.
        const int n = std::min(p.palColors, m_pImage->ColorCount());
        if (source && n > 0) std::copy_n(source, n, palette);
    }

    LayerTable& t = m_Layers;
    LayerRecord& rec = t.rec[p.slot];
    // An empty name keeps the document's present one, which is how InsertLayer adds a layer
    // without renaming the document.
    if (!p.imageName.empty()) CopyName(t.szName, p.imageName);
    t.nWidth = canvasW;
    t.nHeight = canvasH;
    t.nImageType = p.imageType;
    t.nBpp = p.bpp;
    t.nPalColors = p.palColors;

    rec.nKind = p.kind;
    rec.bPainted = p.painted;
    rec.nTextBytes = 0;
    rec.nWidth = geometry.nWidth;
    rec.nHeight = geometry.nHeight;
    rec.nRowSize = geometry.nRowSize;
    rec.nBitsSize = geometry.nBitsSize;
    rec.nPlaneSize = geometry.nPlaneSize;
    rec.nLink = p.link;
    // As the layer is at least canvas-sized, the centred offsets are zero or negative: a layer 100
    // wide on a canvas of 80 gets x = (80 - 100) / 2 = -10.
    if (p.centre) {
        rec.x = (canvasW - rec.nWidth) / 2;
        rec.y = (canvasH - rec.nHeight) / 2;
    } else {
        rec.x = p.x;
        rec.y = p.y;
    }
    t.nDataSize = static_cast<std::int32_t>(canvasData);
    t.nPlaneSize = static_cast<std::int32_t>(canvasPlane);

    if (reuseWork) {
        std::memset(t.pWorkBits, 0, bitsSize);
        std::memset(t.pWorkTrans, 0, planeSize);
    } else if (newWork) {
        FreeWorkImage();
        t.pWorkBits = workBits;
        t.pWorkTrans = workTrans;
        // Both sizes are stored together, as the next creation compares both before reusing the
        // work image.
        t.nWorkSize = rec.nBitsSize;
        m_nWorkPlaneSize = rec.nPlaneSize;
    }
    if (reuseMask) {
        std::memset(t.pSelMask, 1, planeSize);
    } else if (newMask) {
        FreeLayerBuffer(t.pSelMask);
        t.pSelMask = mask;
    }
    // The mask frame has to follow the new layer even when the buffer was reused, because a
    // matching area says nothing about its width, height or position.
    if (newMask) {
        t.nSelW = rec.nWidth;
        t.nSelH = rec.nHeight;
        t.nSelX = rec.x;
        t.nSelY = rec.y;
    }

    // The slot's old buffers go only now, when nothing can fail any more. All four pointers must
    // be replaced right after, as this call leaves them stale.
    FreeLayerBuffers(rec);
    rec.bEffect = 0;
    rec.pBits = fresh.pBits;
    rec.pTrans = fresh.pTrans;
    rec.pShadow = fresh.pShadow;
    rec.pText = nullptr;

    if (newPalette) {
        FreePalette(t.pPalette);
        // Without colours there is no palette to keep, so a palette left from before is dropped
        // even in mode 2.
        t.pPalette = palette;
    } else if (t.nPalColors == 0) {
        FreePalette(t.pPalette);
        t.pPalette = nullptr;
    }
    return true;
}

// Makes a canvas-sized layer in the document's current format. The fill goes to the alpha plane,
// while the pixels start as 0xFF. Palette mode 2 matters here, since the other layers share the
// table's palette. A table whose width or height is still zero is refused by CreateLayer.
bool CDornDoc::NewBlankLayer(std::u16string_view name, int slot, std::uint8_t fill) {
    NewLayerParams p;
    p.imageName = std::u16string(name);
    p.imageType = static_cast<std::uint8_t>(m_Layers.nImageType);
    p.bpp = m_Layers.nBpp;
    p.palColors = m_Layers.nPalColors;
    p.alphaFill = fill;
    p.slot = slot;
    p.width = m_Layers.nWidth;
    p.height = m_Layers.nHeight;
    p.paletteMode = 2;
    p.canvasWidth = m_Layers.nWidth;
    p.canvasHeight = m_Layers.nHeight;
    return CreateLayer(std::move(p));
}

// ---- the chain --------------------------------------------------------------------------------------

bool CDornDoc::InsertLayer(int after, int slot, int prev, int next) {
    // There are two ways in. With slot -1 the lowest free slot is taken and linked directly above
    // after. With an explicit slot the caller names both neighbours, as needed to put a deleted
    // layer back in its old place, and after is merely range-checked.
    if (!IsValidLayerIndex(after)) return false;
    LayerTable& t = m_Layers;
    if (slot == -1) {
        // A new layer goes directly above a layer of the chain.
        if (!IsLayerInChain(after)) return false;
        for (int i = 0; i < kMaxLayers && slot == -1; ++i)
            if (!t.rec[i].bUsed) slot = i;
        if (slot == -1) {
            Host().MessageBox(kMsgTooManyLayers);
            return false;
        }
        prev = after;
        next = t.rec[after].nNext;
    }
    // Both tests are needed, since bUsed and the links are kept separately and chain membership is
    // judged by the links alone.
    if (!IsValidLayerIndex(slot) || t.rec[slot].bUsed || IsLayerInChain(slot)) return false;
    // The neighbours must be adjacent members of the chain (or the ends), or linking would tear it.
    const bool empty = m_nHeadLayer == -1;
    // In the chain 0-2-5, prev 2 with next 5 passes. Prev 0 with next 5 is refused, because layer
    // 0 links to 2 and linking past it would drop layer 2.
    if (prev != -1 && (!IsLayerInChain(prev) || t.rec[prev].nNext != next)) return false;
    if (next != -1 && (!IsLayerInChain(next) || t.rec[next].nPrev != prev)) return false;
    // A layer with nothing below it becomes the new head, so the layer above it must be the
    // present head.
    if (prev == -1 && next != m_nHeadLayer) return false;
    if (prev == -1 && next == -1 && !empty) return false;

    // Creating first means a failure leaves the chain as it was.
    if (!NewBlankLayer(u"", slot, 0)) return false;

    LayerRecord& rec = t.rec[slot];
    if (prev != -1) t.rec[prev].nNext = static_cast<std::int16_t>(slot);
    rec.nPrev = static_cast<std::int16_t>(prev);
    rec.nNext = static_cast<std::int16_t>(next);
    if (next != -1) t.rec[next].nPrev = static_cast<std::int16_t>(slot);
    if (prev == -1) m_nHeadLayer = slot;

    // CreateLayer does not set most of these fields, so a reused slot would otherwise carry over
    // the settings of the layer deleted from it.
    rec.nTransparency = 0;
    rec.bVisible = 1;
    rec.bEffect = 0;
    rec.nBlend = 0;
    rec.bUsed = 1;
    rec.nKind = kLayerRaster;
    rec.nLineSpacing10 = 10;
    rec.nWidthRatio = 100;
    rec.nAlign = 0;
    CopyName(rec.szName, LayerDefaultName(slot));

    int used = 0;
    for (const LayerRecord& r : t.rec) used += r.bUsed ? 1 : 0;
    if (used == 1) m_nHeadLayer = slot;
    // Selecting comes last because SelectLayer ignores a layer that is not yet linked.
    SelectLayer(slot);
    return true;
}

// Unlinks the layer and frees none of its buffers here, so the slot keeps its contents until a
// creation replaces them.
bool CDornDoc::DeleteLayer(int layer, bool push) {
    if (!IsValidLayerIndex(layer) || m_nHeadLayer == -1 || !IsLayerInChain(layer)) return false;
    // The count is also 1 for an empty chain, which is why the head was tested above.
    if (CountLayers() <= 1) {
        Host().MessageBox(kMsgOnlyOneLayer);
        return false;
    }
    if (m_bSelection) Host().StopOutlineTimer(*this);

    LayerTable& t = m_Layers;
    LayerRecord& rec = t.rec[layer];
    // Deleting layer 1 from the chain 0-1-2 sets layer 0's next to 2 and layer 2's previous to 0,
    // while record 1 goes on naming 0 and 2.
    rec.bUsed = 0;
    const int prev = rec.nPrev;
    const int next = rec.nNext;
    // The record keeps its links: the history records them as the place to re-insert it.
    if (prev == -1)
        m_nHeadLayer = next;
    else
        t.rec[prev].nNext = static_cast<std::int16_t>(next);
    if (next != -1) t.rec[next].nPrev = static_cast<std::int16_t>(prev);

    // The layer above is preferred. The one below is used only when the top layer is deleted.
    const int neighbour = next != -1 ? next : prev;
    SelectLayer(neighbour);
    // SelectLayer reports no failure, so its effect is checked here. A refusal does no harm if the
    // current layer was another one that is still linked.
    if (m_nCurLayer == layer || !IsLayerInChain(m_nCurLayer)) {
        // The neighbour was refused (a text layer while a selection is active): the current layer must
        // still never name a free slot, so take the nearest layer that is not text, else the neighbour.
        int pick = -1;
        // Searches upward from the neighbour first, then downward. Both walks begin at the
        // neighbour itself, so it is picked whenever it is not text.
        for (int i = neighbour; pick == -1 && IsLayerInChain(i); i = t.rec[i].nNext)
            if (t.rec[i].nKind != kLayerText) pick = i;
        for (int i = neighbour; pick == -1 && IsLayerInChain(i); i = t.rec[i].nPrev)
            if (t.rec[i].nKind != kLayerText) pick = i;
        if (pick != -1) SelectLayer(pick);
        // If only text layers remain, the index is set directly, since SelectLayer would refuse
        // every one of them.
        if (m_nCurLayer == layer || !IsLayerInChain(m_nCurLayer)) m_nCurLayer = pick != -1 ? pick : neighbour;
    }

    if (Host().HasLayerPanel()) {
        Host().HideLayerRows();
        Host().HideRowControl(m_nCurLayer);
        Host().RepaintPanel();
    }
    // While the selection has been moved, no undo step is pushed even if push is true. The
    // selection is marked active instead, which makes the outline timer start below.
    if (push && !m_bSelMoved)
        PushUndo("레이어삭제", kUndoLayerDeleted, layer);
    else if (m_bSelMoved)
        m_bSelection = 1;
    if (m_bSelection) Host().StartOutlineTimer(*this, kOutlineMs);
    return true;
}

// A request for -1 or an unlinked layer is silently ignored. A caller that depends on the change
// must check m_nCurLayer afterwards.
void CDornDoc::SelectLayer(int layer) {
    if (layer == -1 || !IsLayerInChain(layer)) return;
    const LayerRecord& rec = m_Layers.rec[layer];
    if (rec.nKind == kLayerText && (m_bSelection || m_bSelSuspended)) {
        Host().MessageBox(kMsgTextLayer);
        return;
    }
    // Selecting the current layer again skips the panel refresh but still runs the selection steps
    // below.
    if (layer != m_nCurLayer) {
        m_nCurLayer = layer;
        if (Host().HasLayerPanel()) Host().RefreshPanel();
    }
    // A document that is not active changes its current layer but leaves the timers, the merge,
    // the mask and the displayed number alone.
    if (!Host().IsActiveDocument(*this)) return;
    if (m_bSelection) {
        Host().StopOutlineTimer(*this);
        // Only a link that still names the live layer directly below can be merged into.
        if (m_bSelMoved && rec.nLink != -1 && IsLayerInChain(rec.nLink) && rec.nPrev == rec.nLink)
            MergeLayers(rec.nLink, m_nCurLayer);
        Host().StartOutlineTimer(*this, kOutlineAfterSelectMs);
    }
    RebaseSelectionMask();
    // The number counts from zero at the bottom: in the chain 0-2-5, layer 5 is shown with
    // distance 2.
    Host().ShowCurrentLayerNumber(0, LayerDistance(m_nHeadLayer, layer));
}

// The busy flag is up for the whole insertion and is lowered on failure as well. The scroll
// position returns to zero even if no layer could be added.
bool CDornDoc::AddLayer(int after) {
    if (m_bSelection) Host().StopOutlineTimer(*this);
    m_bBusy = 1;
    m_nScrollX = 0;
    m_nScrollY = 0;
    const bool ok = InsertLayer(after, -1, -1, -1);
    m_bBusy = 0;
    if (m_bSelection) Host().StartOutlineTimer(*this, kOutlineMs);
    return ok;
}

void CDornDoc::OnAddLayer() {
    // The restore must precede the addition, because AddLayer makes the new layer current and
    // m_nCurLayer would then name a different layer.
    RestoreCommittedSnapshot(false, m_nCurLayer);
    if (AddLayer(m_nCurLayer)) PushUndo("레이어추가", kUndoLayerAdded, -1);
}

void CDornDoc::OnDeleteLayer() {
    DeleteLayer(m_nCurLayer, true);
}

void CDornDoc::AddMeasureLayer() {
    if (!AddLayer(m_nCurLayer)) return;
    LayerTable& t = m_Layers;
    // AddLayer has selected the layer it made, so the current index leads to the new record.
    LayerRecord& rec = t.rec[m_nCurLayer];
    rec.nKind = kLayerMeasure;
    rec.bVisible = 1;
    const auto plane = static_cast<std::size_t>(rec.nPlaneSize);
    // The layer is marked as written before its planes are changed directly, in the same order as
    // the failure path of OpenRasterAsBackground.
    MarkLayerWritten(rec);
    std::memset(rec.pTrans, 0, plane);
    std::memset(rec.pBits, 0xFF, static_cast<std::size_t>(rec.nBitsSize));
    FreeLayerBuffer(t.pVecTouched);
    FreeLayerBuffer(t.pVecCount);
    t.pVecTouched = AllocLayerBufferFilled(plane, 0);
    t.pVecCount = AllocLayerBufferFilled(plane, 0);
    // The size is non-zero only if both planes exist, so a single failed allocation makes the pair
    // count as absent.
    t.nVecPlaneBytes = t.pVecTouched && t.pVecCount ? static_cast<std::int64_t>(plane) : 0;
    StoreCommittedSnapshot(m_nCurLayer);
}

// Also makes the layer visible. The replacement plane is allocated before the old one is freed, so
// running out of memory leaves both alpha and visibility unchanged.
void CDornDoc::FillLayerAlpha(int layer, std::uint8_t value) {
    if (!IsValidLayerIndex(layer)) return;
    LayerRecord& rec = m_Layers.rec[layer];
    if (rec.nPlaneSize < 1) return;
    std::uint8_t* plane = AllocLayerBufferFilled(static_cast<std::size_t>(rec.nPlaneSize), value);
    if (!plane) return;
    rec.bVisible = 1;
    FreeLayerBuffer(rec.pTrans);
    rec.pTrans = plane;
}

void CDornDoc::FillImageColor(COLORREF colour) {
    if (!m_pImage || !m_pImage->HasImage()) return;
    Plaxon& img = *m_pImage;
    const QuadColor quad = Plaxon::ColorRefToQuad(colour);
    const int w = img.Width();
    const int h = img.Height();
    const int bpp = img.Bpp();
    if (bpp >= 24) {
        // Same bytes as one SetPixelBlock per pixel, a row at a time.
        const int step = bpp / 8;
        for (int y = 0; y < h; ++y) {
            // Rows are stepped by their stored length, not by w * step, because bitmap rows are
            // padded to four bytes: five 24-bit pixels fill 15 bytes of a 16-byte row.
            std::uint8_t* p = img.pImageBits + static_cast<std::size_t>(y) * img.Info.nRowBytes;
            for (int x = 0; x < w; ++x, p += step) {
                // Bytes lie in the order blue, green, red. At 32 bits the fourth byte of each
                // pixel keeps its value.
                p[0] = static_cast<std::uint8_t>(QuadBlue(quad));
                p[1] = static_cast<std::uint8_t>(QuadGreen(quad));
                p[2] = static_cast<std::uint8_t>(QuadRed(quad));
            }
        }
        return;
    }
    // A palette image gets the closest colour it has, which may differ from the one asked for. The
    // index is looked up once, as it is the same for every pixel.
    const int index = img.NearestPaletteIndex(quad);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.SetPixelIndex(x, y, index);
}

// ---- the base layer ---------------------------------------------------------------------------------

int CDornDoc::OpenRasterAsBackground(std::u16string_view path, std::uint8_t alpha) {
    // Nothing is built from an image without a bitmap.
    auto fail = [this]() {
        // Every failure deletes m_pImage, so after a return of 0 no caller may use a pointer to
        // it.
        Host().MessageBox(kMsgNoFile);
        delete m_pImage;
        m_pImage = nullptr;
        return 0;
    };
    if (!m_pImage || !m_pImage->HasImage()) return fail();

    LayerTable& t = m_Layers;
    LayerRecord& base = t.rec[0];
    // This is a shallow copy. Once CreateLayer succeeds, its buffer pointers name freed memory, so
    // a failure must restore single fields from it and never the whole record.
    const LayerRecord saved = base;
    const int savedHead = m_nHeadLayer;
    CopyName(m_szFileName, path);
    base.bVisible = 1;
    base.bUsed = 1;
    // The base layer becomes a chain of its own. Once it is the head, layers linked before can no
    // longer be reached from it.
    base.nPrev = base.nNext = -1;
    base.nTransparency = 0;
    t.nFileMark = 0;

    NewLayerParams p;
    p.imageName = std::u16string(path);
    p.imageType = m_pImage->Info.nFormat;
    p.bpp = m_pImage->Bpp();
    p.palColors = m_pImage->ColorCount();
    p.alphaFill = 0;
    p.slot = 0;
    // The position is not used, because centring replaces it. With layer and canvas the same size
    // it comes out as 0, 0.
    p.x = -1;
    p.y = -1;
    p.width = m_pImage->Width();
    p.height = m_pImage->Height();
    p.paletteMode = 0;
    p.canvasWidth = p.width;
    p.canvasHeight = p.height;
    p.painted = 1;
    p.centre = 1;
    // The layer has the canvas's size, so the rows below clear or overwrite all three buffers.
    p.unfilled = 1;
    const bool made = CreateLayer(std::move(p));
    // The alpha plane holds one value: a block whose pages all show one shared page of it until written.
    std::uint8_t* plane =
        made ? AllocLayerBufferOfValue(static_cast<std::size_t>(base.nPlaneSize), alpha) : nullptr;
    // The unfilled alpha plane from CreateLayer is swapped for the constant one. If that
    // allocation failed, the old plane stays and the failure path below fills it.
    if (plane) {
        FreeLayerBuffer(base.pTrans);
        base.pTrans = plane;
    }
    if (!plane || !Plaxon::LoadRowsIntoLayer(t, 0, nullptr, m_pImage->pImageBits, -1)) {
        if (made) {
            // Never left with unset bytes: the blank layer a creation gives.
            MarkLayerWritten(base);
            std::memset(base.pBits, 0xFF, static_cast<std::size_t>(base.nBitsSize));
            std::memset(base.pTrans, 0, static_cast<std::size_t>(base.nPlaneSize));
            std::memset(base.pShadow, 0, static_cast<std::size_t>(base.nPlaneSize));
        }
        // Flags, links and head return to their earlier values, so the chain is as before. The
        // slot's earlier pixels cannot return once CreateLayer has replaced them.
        base.bUsed = saved.bUsed;
        base.bVisible = saved.bVisible;
        base.nPrev = saved.nPrev;
        base.nNext = saved.nNext;
        m_nHeadLayer = savedHead;
        return fail();
    }
    // The head moves only after the rows are loaded, so a failed load never leads the chain to a
    // half-built base.
    m_nHeadLayer = 0;
    CopyName(base.szName, u"배경영상");
    t.nOrgX = base.x;
    t.nOrgY = base.y;
    return FinishOpen(0);
}

// ---- lookups ----------------------------------------------------------------------------------------
// Every walk takes at most kMaxLayers steps, so a cyclic chain (a crafted file) cannot hang it.

bool CDornDoc::IsLayerInChain(int index) const {
    // Membership means being reachable from the head. The bUsed flag is not consulted, so a record
    // that merely kept its links after deletion does not count.
    if (!IsValidLayerIndex(index)) return false;
    int i = m_nHeadLayer;
    for (int steps = 0; IsValidLayerIndex(i) && steps < kMaxLayers; ++steps, i = m_Layers.rec[i].nNext)
        if (i == index) return true;
    return false;
}

int CDornDoc::LayerAfter(int layer, int n) const {
    // Steps n layers towards the top. In the chain 0-2-5, two steps from 0 give 5 and three give
    // -1. An n of zero or less returns the layer itself.
    if (layer < 0 || !IsLayerInChain(layer)) return -1;
    int i = layer;
    for (int k = 0; k < n; ++k) {
        if (k >= kMaxLayers) return -1;
        i = m_Layers.rec[i].nNext;
        if (!IsValidLayerIndex(i)) return -1;
    }
    return i;
}

// Gives the topmost layer, or -1 for an empty chain.
int CDornDoc::LastLayer() const {
    int last = -1;
    int i = m_nHeadLayer;
    for (int steps = 0; IsValidLayerIndex(i) && steps < kMaxLayers; ++steps, i = m_Layers.rec[i].nNext)
        last = i;
    return last;
}

int CDornDoc::LastVisibleLayer() const {
    int last = -1;
    int i = m_nHeadLayer;
    // The walk goes on to the end, because a later match lies higher and the topmost visible layer
    // is wanted.
    for (int steps = 0; IsValidLayerIndex(i) && steps < kMaxLayers; ++steps, i = m_Layers.rec[i].nNext)
        if (m_Layers.rec[i].bVisible) last = i;
    return last;
}

namespace {
// Returns the lowest layer that satisfies the predicate, or -1. The index is checked before each
// record access, so a link outside the table ends the walk.
template <class Pred>
int FindInChain(const LayerTable& t, int head, Pred pred) {
    int i = head;
    for (int steps = 0; CDornDoc::IsValidLayerIndex(i) && steps < kMaxLayers; ++steps, i = t.rec[i].nNext)
        if (pred(t.rec[i])) return i;
    return -1;
}
}  // namespace

int CDornDoc::FindImageLayer() const {
    return FindInChain(m_Layers, m_nHeadLayer, [](const LayerRecord& r) { return r.nKind == kLayerImage; });
}

int CDornDoc::FindFloatingLayer() const {
    return FindInChain(m_Layers, m_nHeadLayer,
                       [](const LayerRecord& r) { return r.nKind == kLayerFloating; });
}

int CDornDoc::FindMeasureLayer() const {
    return FindInChain(m_Layers, m_nHeadLayer, [](const LayerRecord& r) { return r.nKind == kLayerMeasure; });
}

int CDornDoc::FindPhotoFrameLayer() const {
    static constexpr std::u16string_view kFrame = u"[ImgFrame]";
    return FindInChain(m_Layers, m_nHeadLayer, [](const LayerRecord& r) {
        // The whole name must match, case included. Measuring it relies on a terminator within the
        // field, which CopyName leaves in every name it writes.
        return std::u16string_view(r.szName, std::char_traits<char16_t>::length(r.szName)) == kFrame;
    });
}

int CDornDoc::CountLayers() const {
    int count = 0;
    int i = m_nHeadLayer;
    for (int steps = 0; IsValidLayerIndex(i) && steps < kMaxLayers; ++steps, i = m_Layers.rec[i].nNext)
        ++count;
    // An empty chain counts as 1, so this result cannot show whether there are any layers. Test
    // m_nHeadLayer for that.
    return count == 0 ? 1 : count;
}

// The position asked for counts from zero, but the number returned with it counts from one: in the
// chain 0-2-5, position 1 gives layer 2 and number 2. A position past the end, such as 7, gives -1
// and the layer count, 3.
CDornDoc::LayerPosition CDornDoc::LayerAtPosition(int n) const {
    int count = 0;
    int i = m_nHeadLayer;
    for (int steps = 0; IsValidLayerIndex(i) && steps < kMaxLayers; ++steps, i = m_Layers.rec[i].nNext) {
        if (count == n) return LayerPosition{i, n + 1};
        ++count;
    }
    return LayerPosition{-1, CountLayers()};
}

// Counts upward only. In the chain 0-2-5 the distance from 0 to 5 is 2, from 5 to 0 it is -1, and
// from a linked layer to itself 0.
int CDornDoc::LayerDistance(int a, int b) const {
    if (a == -1 || b == -1 || !IsLayerInChain(a)) return -1;
    int i = a;
    for (int steps = 0; IsValidLayerIndex(i) && steps < kMaxLayers; ++steps, i = m_Layers.rec[i].nNext)
        if (i == b) return steps;
    return -1;
}
