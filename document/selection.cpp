// The selection: its tool commands, the operations that build the mask (rectangle, free hand, polygon,
// magic wand, colour range), re-basing the mask onto the current layer, the outline animation step, and
// moving a layer, whose first move of an active selection lifts it into a floating layer.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "document/dorndoc.h"
#include "document/layer_rebuild.h"
#include "res/command_ids.h"

namespace {

// This value is used like the ID_ command numbers: passed to SelectTool, kept in m_nCurTool and
// used as a case label beside them, so it must differ from the ID_SELECT_ values and ID_TOOL_MOVE.
constexpr int kToolColorRangePick = 3344;
constexpr int kOutlineMs = 400;

constexpr const char* kMsgTooManyLayers = "레이어수 과다... 기존 레이어의 병합 혹은 제거하신 후에 다시 시도.";
constexpr const char* kHistoryMoveLayer = "전체영상 위치이동";

// A missing mask or one with an empty side counts as 0 cells, so loops bounded by this count never
// touch a null pointer. The product is taken in 64 bits because two int sides can exceed the int
// range, as 50000 x 50000 does.
std::int64_t MaskCells(const LayerTable& t) {
    return t.pSelMask && t.nSelW > 0 && t.nSelH > 0 ? static_cast<std::int64_t>(t.nSelW) * t.nSelH : 0;
}

// The mask has the layer's rectangle (so a cell index is a layer pixel index).
bool MaskFitsLayer(const LayerTable& t, const LayerRecord& r) {
    // Only the sizes are compared, not the positions; RebaseSelectionMask compares both. The plane
    // size test keeps an index made from the mask inside the layer's transparency plane too.
    return t.pSelMask && t.nSelW == r.nWidth && t.nSelH == r.nHeight && r.nWidth > 0 && r.nHeight > 0 &&
           static_cast<std::int64_t>(r.nWidth) * r.nHeight <= r.nPlaneSize;
}

// The mask block may be replaced here, so a copy of pSelMask taken before the call must be read
// again after it. From 1048576 cells on (1024 x 1024) the new block is tried; a 1000 x 1000 mask
// is written in place.
void FillMask(LayerTable& t, std::uint8_t value) {
    const std::int64_t n = MaskCells(t);
    if (!n) return;
    // A large mask becomes a fresh block of the value, whose pages are made only where later written
    // (a mask of ones shares one page of ones until then), instead of having every page written.
    if (n >= (std::int64_t{1} << 20)) {
        // The old mask is freed only once the new block exists; when the allocation fails the old
        // one is still there and the memset below fills it.
        if (std::uint8_t* fresh = AllocLayerBufferOfValue(static_cast<std::size_t>(n), value)) {
            FreeLayerBuffer(t.pSelMask);
            t.pSelMask = fresh;
            return;
        }
    }
    std::memset(t.pSelMask, value, static_cast<std::size_t>(n));
}

}  // namespace

// These are the same tools SelectionButtonDown has cases for, so a tool added to one belongs in
// the other.
bool CDornDoc::IsSelectionTool(int tool) {
    switch (tool) {
        case ID_SELECT_RECT:
        case ID_SELECT_FREE:
        case ID_SELECT_MAGIC_WAND:
        case ID_SELECT_POLYGON:
        case kToolColorRangePick:
        case ID_TOOL_MOVE:
            return true;
        default:
            return false;
    }
}

// ---- re-basing ------------------------------------------------------------------------------------------

void CDornDoc::RebaseSelectionMask() {
    if (!Host().IsActiveDocument(*this)) return;
    Host().FocusView(*this);
    if (!IsLayerInChain(m_nCurLayer)) return;
    LayerTable& t = m_Layers;
    const LayerRecord& L = t.rec[m_nCurLayer];
    if (L.nWidth < 1 || L.nHeight < 1) return;
    // A mask that already has the layer's size and place is kept with its contents, which lets
    // callers ask for a re-base before every use at little cost.
    if (t.pSelMask && t.nSelW == L.nWidth && t.nSelH == L.nHeight && t.nSelX == L.x && t.nSelY == L.y) return;
    const std::int64_t newW = L.nWidth, newH = L.nHeight;
    if (newW * newH > kMaxBufferBytes) return;
    // Cells the old mask doesn't cover start unselected while a selection is active, and selected
    // when there is none, since without a selection the whole layer is open to edits.
    std::uint8_t* fresh =
        AllocLayerBufferOfValue(static_cast<std::size_t>(newW * newH), m_bSelection ? 0 : 1);
    // On failure the old mask stays with its old rectangle, so a caller that indexes it by the
    // layer's size has to check the fit afterwards.
    if (!fresh) return;
    // The guide path's anchors keep their canvas places too (only when there was a mask to follow).
    std::int64_t pathDx = 0, pathDy = 0;
    if (MaskCells(t) > 0) {
        const std::int64_t oldW = t.nSelW, oldH = t.nSelH;
        // Canvas start of each rectangle: x as stored; rows count upwards, so row 0 sits at minus y.
        const std::int64_t oldX = t.nSelX, newX = L.x;
        const std::int64_t oldY = -static_cast<std::int64_t>(t.nSelY), newY = -static_cast<std::int64_t>(L.y);
        // The overlap starts at the larger of the two starts on each axis. With a 10 x 10 mask at
        // (0, 0) and a 10 x 10 layer at x = 3, y = 2, source column 3 goes to column 0 and source
        // row 0 to row 2, and 7 x 8 cells are copied.
        const std::int64_t firstX = std::max(oldX, newX), firstY = std::max(oldY, newY);
        const std::int64_t srcX = firstX - oldX, dstX = firstX - newX;
        const std::int64_t srcY = firstY - oldY, dstY = firstY - newY;
        // This is the old start minus the new one whatever the overlap, so the path moves rightly
        // even when the rectangles don't meet. In the example above it is -3 across and +2 in
        // rows.
        pathDx = dstX - srcX;
        pathDy = dstY - srcY;
        // Rectangles that don't meet give a width or height of zero or less; the loop then copies
        // nothing and the new mask keeps its fill value.
        const std::int64_t w = std::min(oldW - srcX, newW - dstX);
        const std::int64_t h = std::min(oldH - srcY, newH - dstY);
        for (std::int64_t row = 0; w > 0 && row < h; ++row)
            std::memcpy(fresh + (dstY + row) * newW + dstX, t.pSelMask + (srcY + row) * oldW + srcX,
                        static_cast<std::size_t>(w));
    }
    FreeLayerBuffer(t.pSelMask);
    t.pSelMask = fresh;
    t.nSelW = L.nWidth;
    t.nSelH = L.nHeight;
    t.nSelX = L.x;
    t.nSelY = L.y;
    if (m_nPathPoints > 0 && (pathDx != 0 || pathDy != 0))
        ShiftGuidePath(static_cast<int>(std::clamp<std::int64_t>(pathDx, INT32_MIN, INT32_MAX)),
                       static_cast<int>(std::clamp<std::int64_t>(pathDy, INT32_MIN, INT32_MAX)));
}

// ---- storing within the selection -------------------------------------------------------------------------

bool CDornDoc::StoreWorkImageInSelection(int layer, bool repaint) {
    ForgetStepRegions();
    bool masked = false;
    if (!StoreWorkImageInSelectionWithin(layer, nullptr, masked)) return false;
    if (repaint && Host().HasActiveView(*this))
        RepaintAfterLayerChange(layer == -1 ? m_nCurLayer : layer, true);
    return true;
}

// Sets `masked` to true only when the store was limited by the mask. It stays false when the layer
// or rectangle was copied without it, so a caller can tell the two successes apart.
bool CDornDoc::StoreWorkImageInSelectionWithin(int layer, const RectI* within, bool& masked) {
    masked = false;
    if (layer == -1) layer = m_nCurLayer;
    // A selection suspended while a dialog has the focus still limits the dialog's previews.
    const bool selection = m_bSelection || m_bSelSuspended;
    // Without a selection the whole work image (row padding too) is copied, or the rectangle asked for.
    auto whole = [&] {
        return within ? StoreWorkImageWithin(layer, *within) : StoreWorkImageToLayer(layer, false);
    };
    // The mask describes the current layer only; a store to another layer ignores it.
    if (!selection || layer != m_nCurLayer || !IsValidLayerIndex(layer)) return whole();
    LayerTable& t = m_Layers;
    if (!MaskFitsLayer(t, t.rec[layer])) RebaseSelectionMask();
    LayerRecord& r = t.rec[layer];
    // The re-base can return without changing anything, for example when the document isn't the
    // active one, so the fit is tested again before the mask is indexed.
    if (!MaskFitsLayer(t, r)) return whole();
    // The loops below use one offset for both the work image and the layer, which holds only while
    // both have the same buffer sizes.
    if (t.nWorkSize != r.nBitsSize || m_nWorkPlaneSize != r.nPlaneSize) return false;
    if (!t.pWorkBits || !t.pWorkTrans || !r.pBits || !r.pTrans) return false;
    masked = true;
    const int bits = layer_rebuild::PixelBits(r, t.nBpp);
    const std::int64_t row = r.nRowSize, w = r.nWidth;
    const RectI all{0, 0, r.nWidth, r.nHeight};
    const RectI box = within ? within->Intersected(all) : all;
    MarkLayerWritten(r);
    for (std::int64_t y = box.top; y < box.bottom; ++y) {
        const std::uint8_t* m = t.pSelMask + y * w;
        std::uint8_t* a = r.pTrans + y * w;
        const std::uint8_t* wa = t.pWorkTrans + y * w;
        // Whole-byte pixels go by runs: at 24 bits the step is 3, so selected cells 4 to 6 copy 9
        // colour bytes from offset 12 and 3 transparency bytes. Any value other than 0 counts as
        // selected, so 1 and 2 are treated alike.
        if (bits >= 8) {
            const int step = bits / 8;
            std::uint8_t* d = r.pBits + y * row;
            const std::uint8_t* s = t.pWorkBits + y * row;
            // Runs of selected cells are copied whole.
            for (std::int64_t x = box.left; x < box.right;) {
                if (!m[x]) {
                    ++x;
                    continue;
                }
                std::int64_t end = x;
                while (end < box.right && m[end]) ++end;
                std::memcpy(d + x * step, s + x * step, static_cast<std::size_t>((end - x) * step));
                std::memcpy(a + x, wa + x, static_cast<std::size_t>(end - x));
                x = end;
            }
        } else {
            // Below 8 bits several pixels share a byte, and copying whole bytes would change
            // unselected neighbours; each selected pixel is copied alone.
            for (std::int64_t x = box.left; x < box.right; ++x) {
                if (!m[x]) continue;
                layer_rebuild::CopyPixel(t.pWorkBits, row, static_cast<int>(x), static_cast<int>(y), r.pBits,
                                         row, static_cast<int>(x), static_cast<int>(y), bits);
                a[x] = wa[x];
            }
        }
    }
    return true;
}

// ---- tool commands ----------------------------------------------------------------------------------------

bool CDornDoc::BeginSelectionTool(int id) {
    // False means the command must stop: the layer is refused as text, the tool is already the
    // current one, or the host declined it. The frame's tool fields change only after the host has
    // accepted.
    if (RefuseTextLayer()) return false;
    FrameValues& f = Frame();
    if (f.m_nCurTool == id) return false;
    const int old = f.m_nCurTool;
    if (!Host().SelectTool(id)) return false;
    f.m_nPrevTool = old;
    f.m_nCurTool = id;
    return true;
}

void CDornDoc::OnSelectRect() {
    if (!BeginSelectionTool(ID_SELECT_RECT)) return;
    FrameValues& f = Frame();
    f.m_nSelMode = 0;
    SetOptionSlider1(true, "경계퍼짐", f.m_nEdgeSpread, 0, 30);
    SetOptionSlider2(false);
    ShowStatusText(0, "사각선택");
    RefreshView();
}

void CDornDoc::OnSelectFree() {
    if (!BeginSelectionTool(ID_SELECT_FREE)) return;
    FrameValues& f = Frame();
    f.m_nSelMode = 1;
    SetOptionSlider1(true, "경계퍼짐", f.m_nEdgeSpread, 0, 30);
    SetOptionSlider2(false);
    RefreshView();
}

void CDornDoc::OnSelectMagicWand() {
    if (!BeginSelectionTool(ID_SELECT_MAGIC_WAND)) return;
    FrameValues& f = Frame();
    f.m_nSelMode = 2;
    RebaseSelectionMask();
    // The wand starts from an empty mask because a click with shift held adds to what is there
    // instead of clearing it first.
    FillMask(m_Layers, 0);
    // Here the first slider is the wand's threshold and the edge spread moves to the second; the
    // rectangle, free hand and polygon tools have the edge spread on the first.
    SetOptionSlider1(true, "포함한계치", 25, 0, 60);
    SetOptionSlider2(true, "경계퍼짐", f.m_nEdgeSpread);
    ShowStatusText(0, "인접한 유사영역 탐색지정");
    RefreshView();
}

void CDornDoc::OnSelectPolygon() {
    if (!BeginSelectionTool(ID_SELECT_POLYGON)) return;
    FrameValues& f = Frame();
    f.m_nSelMode = 3;
    m_bPolyClosed = 0;
    SetOptionSlider1(true, "경계퍼짐", f.m_nEdgeSpread, 0, 30);
    SetOptionSlider2(false);
    ShowStatusText(0, "인접한 유사영역 탐색지정");
    RefreshView();
}

void CDornDoc::OnColorRangeSelect() {
    // A tool command does nothing more when the main frame refuses its tool.
    if (!Host().SelectTool(kToolColorRangePick)) return;
    m_nFilterParam[0] = 10;
    // The committed pixels are put back before the preview snapshot is taken, so the first pick in
    // ShowPixelCount, which begins by restoring that snapshot, starts from the committed layer.
    RestoreCommittedSnapshot(true, m_nCurLayer);
    StorePreviewSnapshot(m_nCurLayer);
    RefreshView();
    FrameValues& f = Frame();
    f.m_nCurTool = kToolColorRangePick;
    f.m_nPrevTool = kToolColorRangePick;
    RebaseSelectionMask();
    FillMask(m_Layers, 0);
    Host().ShowColorRangeStrip();
}

void CDornDoc::OnInvertSelection() {
    const std::int64_t n = MaskCells(m_Layers);
    std::uint8_t* m = m_Layers.pSelMask;
    // Both 1 and 2 turn into 0, so the difference between settled and pending cells is lost.
    // Without a mask the count is 0 and nothing is read.
    for (std::int64_t i = 0; i < n; ++i) m[i] = m[i] == 0 ? 1 : 0;
    m_bRecompose = 1;
}

void CDornDoc::OnDeselect() {
    Host().ClearViewSelection(*this);
    Host().ResetToolButtons();
    Frame().m_nCurTool = -1;
    const int measure = FindMeasureLayer();
    if (measure != -1) {
        m_Layers.rec[measure].bVisible = 1;
        if (Host().HasLayerPanel()) Host().HideLayerRows();
    }
}

// ---- mask operations
// ----------------------------------------------------------------------------------------

void CDornDoc::RefreshView() {
    Host().ClearViewSelection(*this);
    InvalidateActiveView();
    m_bRecompose = 1;
}

void CDornDoc::ClearSelectionState() {
    m_bSelSuspended = 0;
    m_bSelection = 0;
    m_bRectSel = 0;
    m_ToolState[14] = 0;
    m_ToolState[13] = 0;
    ResetToolState();
    // With the wand current and shift held the mask survives the clearing, so the next click can
    // extend it. Otherwise it becomes all ones, the state of a layer without a limiting selection.
    const bool keepMask = Frame().m_nCurTool == ID_SELECT_MAGIC_WAND && m_bShift;
    if (!keepMask) FillMask(m_Layers, 1);
    MergeFloatingLayer();
    m_bRecompose = 1;
}

// Turns pending cells (2) into settled ones (1). The wand and the colour-range pick call it in
// their adding mode, before the next search, in the place where they would otherwise empty the
// mask.
void CDornDoc::CommitPendingSelection() {
    const std::int64_t n = MaskCells(m_Layers);
    std::uint8_t* m = m_Layers.pSelMask;
    for (std::int64_t i = 0; i < n; ++i)
        if (m[i] == 2) m[i] = 1;
}

void CDornDoc::CommitRectSelection() {
    // A press column of -1 in slot 6 means that no drag has begun.
    if (m_ToolState[6] == -1 || !IsLayerInChain(m_nCurLayer)) return;
    RebaseSelectionMask();
    LayerTable& t = m_Layers;
    if (MaskCells(t) == 0) return;
    FillMask(t, 0);
    // The corners left by DrawRubberBand are inclusive and may lie outside the layer. On a layer 8
    // wide, columns -4 to 9 become 0 to 7, so 8 cells a row are set. A rectangle wholly outside
    // leaves the mask all zero.
    const int x1 = std::max(m_rcSelection[0], 0), x2 = std::min(m_rcSelection[2], t.nSelW - 1);
    const int y1 = std::max(m_rcSelection[1], 0), y2 = std::min(m_rcSelection[3], t.nSelH - 1);
    for (int y = y1; y <= y2 && x1 <= x2; ++y)
        std::memset(t.pSelMask + static_cast<std::int64_t>(y) * t.nSelW + x1, 1,
                    static_cast<std::size_t>(x2 - x1 + 1));
    m_bRecompose = 1;
    m_bRectSel = 1;
}

void CDornDoc::DrawRubberBand() {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer) || RefuseTextLayer()) return;
    if (!m_bOutlineReady) return;
    const std::int32_t* s = m_ToolState;
    // Nothing is drawn before a press, or while the pointer is still on the pressed point.
    if (s[6] == -1 || (s[6] == s[11] && s[7] == s[12])) return;
    ShowStatusText(0, "영역지정");
    PointI a, b;
    MapPointPair(s[6], s[7], s[11], s[12], a, b);
    PointI lo, hi;
    // A drag can run in any direction; ordering the corners gives m_rcSelection its low corner
    // first, which the clipping in CommitRectSelection relies on.
    Plaxon::OrderCorners(a.x, a.y, b.x, b.y, lo, hi);
    m_rcSelection[0] = lo.x;
    m_rcSelection[1] = lo.y;
    m_rcSelection[2] = hi.x;
    m_rcSelection[3] = hi.y;
    RebaseSelectionMask();
    // Each drag step starts over from a mask of ones, so nothing written to it for the previous
    // rectangle remains when the four sides are marked.
    FillMask(m_Layers, 1);
    if (!LoadLayerToWorkImage(-1)) return;
    const int cur = m_nCurLayer;
    m_pImage->MarkSelectionLine(lo.x, lo.y, hi.x, lo.y, m_Layers, cur);
    m_pImage->MarkSelectionLine(hi.x, lo.y, hi.x, hi.y, m_Layers, cur);
    m_pImage->MarkSelectionLine(hi.x, hi.y, lo.x, hi.y, m_Layers, cur);
    m_pImage->MarkSelectionLine(lo.x, hi.y, lo.x, lo.y, m_Layers, cur);
    m_pImage->ApplyPendingPaint(m_Layers, cur);
    StoreWorkImageToLayer(-1, true);
}

void CDornDoc::DrawFreehandSegment(int xa, int ya, int xb, int yb) {
    if (xa == -1 || LastVisibleLayer() == -1) return;
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return;
    PointI a, b;
    MapPointPair(xa, ya, xb, yb, a, b);
    RestoreCommittedSnapshot(false, m_nCurLayer);
    RebaseSelectionMask();
    if (!LoadLayerToWorkImage(-1)) return;
    m_pImage->MarkSelectionLine(a.x, a.y, b.x, b.y, m_Layers, m_nCurLayer);
    StoreWorkImageToLayer(-1, false);
}

// Does the work of DrawFreehandSegment for a polygon side, but without restoring the committed
// snapshot first, and it repaints as it stores.
void CDornDoc::DrawLineIntoMask(int xa, int ya, int xb, int yb) {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return;
    PointI a, b;
    MapPointPair(xa, ya, xb, yb, a, b);
    RebaseSelectionMask();
    if (!LoadLayerToWorkImage(-1)) return;
    m_pImage->MarkSelectionLine(a.x, a.y, b.x, b.y, m_Layers, m_nCurLayer);
    StoreWorkImageToLayer(-1, true);
}

void CDornDoc::MagicWandAt(int x, int y) {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer) || RefuseTextLayer()) return;
    PointI p;
    ViewToLayerPoint(p, x, y, 1, 1);
    RebaseSelectionMask();
    // With shift the earlier cells are settled and kept, so the flood adds to them; without it the
    // mask is emptied and only the new area remains.
    if (m_bShift)
        CommitPendingSelection();
    else
        FillMask(m_Layers, 0);
    if (!LoadLayerToWorkImage(-1)) return;
    m_pImage->FloodSelect(p.x, p.y, m_Layers, m_nCurLayer, m_Layers.pSelMask, Frame().m_nTolerance);
    StoreWorkImageToLayer(-1, true);
    m_bRecompose = 1;
}

std::string CDornDoc::PixelCountText(std::int64_t n, std::int64_t cells) {
    // The share is a real number (a whole-number division would give 0 or 100), written without the
    // locale.
    const double share = cells > 0 ? static_cast<double>(n) / static_cast<double>(cells) * 100.0 : 0.0;
    char num[32];
    char pct[64];
    const auto a = std::to_chars(num, num + sizeof num, n).ptr;
    const auto b = std::to_chars(pct, pct + sizeof pct, share, std::chars_format::fixed, 2).ptr;
    std::string out = "픽셀수 ";
    // to_chars writes no terminating zero, so the end pointer it returned bounds the text. For 250
    // of 2000 cells the two numbers read 250 and 12.50; with no cells the share is 0.00.
    out.append(num, a);
    out += "   (";
    out.append(pct, b);
    out += ")%           ";
    return out;
}

void CDornDoc::ClearColorRangeSelection() {
    if (!Host().IsActiveDocument(*this)) return;
    RestoreCommittedSnapshot(true, m_nCurLayer);
    OnDeselect();
    // OnDeselect has also set the current tool to -1. ShowPixelCount, which calls this between
    // picks, therefore sets the colour-range tool again at its end.
    FillMask(m_Layers, 0);
}

void CDornDoc::ShowPixelCount(int x, int y) {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer) || RefuseTextLayer()) return;
    RestorePreviewSnapshot(false, m_nCurLayer);
    FrameValues& f = Frame();
    // An x of -1 repeats the search with the colour picked before, as no point of the layer is
    // read then.
    if (x != -1) {
        PointI p;
        ViewToLayerPoint(p, x, y, 1, 1);
        // The top byte is dropped so that only the three colour bytes are kept for the search.
        f.m_clrRangePick =
            Plaxon::QuadToColorRef(m_pImage->GetLayerPixelColor(m_Layers, m_nCurLayer, p.x, p.y)) &
            0x00FFFFFFu;
    }
    const int tolerance = Host().ColorRangeTolerance();
    if (!Host().HasColorRangeStrip()) return;
    Host().InvalidateColorRangeStrip();
    {
        layer_rebuild::WaitCursor wait(Host());
        // Mode 0 starts a new selection; any other value keeps the cells found so far and adds the
        // next colour's.
        if (Host().ColorRangeAddMode() == 0)
            ClearColorRangeSelection();
        else
            CommitPendingSelection();
        RebaseSelectionMask();
        const LayerRecord& r = m_Layers.rec[m_nCurLayer];
        const int n = m_pImage->SelectByColor(Plaxon::ColorRefToQuad(f.m_clrRangePick), tolerance, m_Layers,
                                              m_nCurLayer);
        Host().SetColorRangeCountText(PixelCountText(n, static_cast<std::int64_t>(r.nWidth) * r.nHeight));
        // The pick reads the layer and writes only the mask: the work image, which the restore left
        // equal to the layer, would store back unchanged.
        InvalidateActiveView();
    }
    StorePreviewSnapshot(m_nCurLayer);
    // With this flag set, StepOutlineAnimation doesn't run its fill: the mask here already holds
    // areas, not an outline.
    m_bRectSel = 1;
    m_bSelection = 1;
    InvalidateActiveView();
    m_bRecompose = 1;
    Host().StartOutlineTimer(*this, kOutlineMs);
    f.m_nCurTool = kToolColorRangePick;
}

void CDornDoc::StepOutlineAnimation(int fillPending, int allow) {
    if (!m_bOutlineReady || !IsLayerInChain(m_nCurLayer)) return;
    // The flag is set along with the fill, so an outline is filled once and not at every step. A
    // free-hand release leaves the flag alone, while the rectangle and the wand set it themselves.
    if (fillPending && allow && !m_bRectSel) {
        m_bRectSel = 1;
        Plaxon::FillEnclosedOutline(m_Layers, m_nCurLayer);
        m_bRecompose = 1;
    }
    if (m_pImage && m_Layers.rec[m_nCurLayer].bEffect) {
        if (!LoadLayerToWorkImage(-1)) return;
        m_pImage->ApplyPendingPaint(m_Layers, m_nCurLayer);
        StoreWorkImageToLayer(-1, true);
    } else {
        InvalidateActiveView();
    }
}

// Also part of lifting a selection: LiftSelection runs it after the selected pixels have been
// copied. Without a selection or a closed path it leaves the layer as it is.
void CDornDoc::FeatherSelectionEdge() {
    // A closed guide path counts as a selection for the path tools.
    const int tool = Frame().m_nCurTool;
    const bool closedPath = (tool == ID_PATH_MAKE || tool == ID_PATH_MOVE_ANCHOR) && m_bPathClosed;
    if ((!m_bSelection && !closedPath) || !m_pImage || !IsLayerInChain(m_nCurLayer)) return;
    RestoreCommittedSnapshot(false, m_nCurLayer);
    RebaseSelectionMask();
    layer_rebuild::WaitCursor wait(Host());
    if (!LoadLayerToWorkImage(-1)) return;
    m_pImage->FeatherSelection(m_Layers, m_nCurLayer, Frame().m_nEdgeSpread);
    StoreWorkImageToLayer(-1, true);
}

// ---- moving and lifting
// ------------------------------------------------------------------------------------

bool CDornDoc::MoveLayerBy(int dx, int dy, int syncRecords) {
    if (!IsLayerInChain(m_nCurLayer)) return false;
    const int cur = m_nCurLayer;
    {
        const LayerRecord& L = m_Layers.rec[cur];
        // The sum is made in 64 bits so a large step can't overflow. The position may go one layer
        // size either way: a layer 100 wide at x = 90 refuses a step of 20, since 110 is beyond
        // 100, and doesn't move at all.
        const std::int64_t nx = static_cast<std::int64_t>(L.x) + dx, ny = static_cast<std::int64_t>(L.y) + dy;
        if (nx < -static_cast<std::int64_t>(L.nWidth) || ny < -static_cast<std::int64_t>(L.nHeight) ||
            nx > L.nWidth || ny > L.nHeight)
            return false;
    }
    // The first step only lifts the selected part, and its dx and dy are not applied. m_bSelMoved
    // then stays set, so later steps move the layer; after a failed lift it is cleared again.
    if (m_bSelection && !m_bSelMoved) {
        m_bSelMoved = 1;
        if (LiftSelection()) return true;
        m_bSelMoved = 0;
        return false;
    }
    if (m_bSelection) m_bSelection = 0;  // the outline hides while the lifted part moves
    LayerRecord& L = m_Layers.rec[cur];
    L.x += dx;
    L.y += dy;
    // The mask travels with the layer. Otherwise the next re-base would see two different places
    // and shift the mask's cells against the pixels.
    m_Layers.nSelX = L.x;
    m_Layers.nSelY = L.y;
    // Snapshot A and the current undo record get the new position too, so restoring either doesn't
    // throw the layer back during a drag. SelectionButtonUp later puts the starting position back
    // into the undo record.
    if (syncRecords) {
        m_SnapA.rec[cur].x = L.x;
        m_SnapA.rec[cur].y = L.y;
        if (m_nUndoPos >= 0 && m_nUndoPos < kUndoRecords) {
            UndoRecord& r = m_Undo[m_nUndoPos];
            r.Slots[cur].x = L.x;
            r.Slots[cur].y = L.y;
            r.ptLayer[cur] = PointI{L.x, L.y};
            if (r.nLayer == cur) {
                r.nLayerX = L.x;
                r.nLayerY = L.y;
            }
        }
    }
    // A move that no history entry records (the arrow keys) still has to be saved.
    m_bDocModified = 1;
    m_bRecompose = 1;
    return true;
}

bool CDornDoc::LiftSelection() {
    if (!IsLayerInChain(m_nCurLayer)) return false;
    // Nothing is cut before there is room for the floating layer that takes it.
    bool room = false;
    for (int i = 0; i < kMaxLayers && !room; ++i) room = !m_Layers.rec[i].bUsed;
    if (!room) {
        Host().MessageBox(kMsgTooManyLayers);
        return false;
    }
    // Kept because the paste can change the current layer, and the failure path has to return to
    // the one that was cut.
    const int source = m_nCurLayer;
    ClipboardBitmap transfer;
    // The copy and the bounds are taken first, because FeatherSelectionEdge writes to the layer
    // they are read from.
    if (!CopyLayerBitmap(transfer)) return false;
    const RectI bounds = Plaxon::GetSelectionBounds(m_Layers);
    FeatherSelectionEdge();
    m_ptPaste = PointI{bounds.left, bounds.top};
    if (!PasteBitmap(transfer, false)) {
        // Snapshot A still holds the layer as it was before the cut.
        if (IsLayerInChain(source)) {
            m_nCurLayer = source;
            RestoreCommittedSnapshot(true, source);
        }
        return false;
    }
    RebaseSelectionMask();
    m_bSelection = 0;
    return true;
}

// ---- the tool protocol of the selection, colour-range and move tools ------------------------------------

bool CDornDoc::SelectionButtonDown(int tool, int x, int y) {
    // The slots hold view points, with -1 for unset: 4/5 the last free-hand point, 6/7 the press
    // or the last polygon corner, 9/10 the first polygon corner, 11/12 the rectangle's moving
    // corner, 15/16 the last drag point of a move. Slot 14 is set when a selection is finished.
    std::int32_t* s = m_ToolState;
    s[2] = x, s[3] = y;
    s[15] = x, s[16] = y;
    m_bToolRefused = false;
    switch (tool) {
        case ID_SELECT_RECT:
            Host().ClearViewSelection(*this);
            s[6] = s[11] = x;
            s[7] = s[12] = y;
            break;
        case ID_SELECT_FREE:
            Host().ClearViewSelection(*this);
            s[4] = s[6] = x;
            s[5] = s[7] = y;
            break;
        case ID_SELECT_MAGIC_WAND:
            Host().ClearViewSelection(*this);
            s[6] = x, s[7] = y;
            MagicWandAt(x, y);
            m_bRectSel = 1;
            s[14] = 1;
            m_bSelection = 1;
            Host().StartOutlineTimer(*this, kOutlineMs);
            break;
        case ID_SELECT_POLYGON:
            if (s[14] == 1) {
                Host().ClearViewSelection(*this);
                m_bPolyClosed = 0;
            }
            // A closed polygon's flag is cleared; the click then starts or continues the polygon.
            m_bPolyClosed = 0;
            // The first click only records the starting corner; each later one draws a side from
            // the previous corner and counts it in slot 13.
            if (s[9] == -1 || s[6] == -1) {
                s[9] = x, s[10] = y;
            } else {
                ++s[13];
                DrawLineIntoMask(s[6], s[7], x, y);
            }
            s[6] = x, s[7] = y;
            s[14] = 0;
            break;
        case kToolColorRangePick:
            ShowPixelCount(x, y);
            m_bRectSel = 1;
            s[14] = 1;
            m_bSelection = 1;
            break;
        case ID_TOOL_MOVE:
            // The layer and its place are noted for the release, which needs them to write the
            // undo record.
            m_nMoveLayer = m_nCurLayer;
            if (IsLayerInChain(m_nCurLayer))
                m_ptMoveStart = PointI{m_Layers.rec[m_nCurLayer].x, m_Layers.rec[m_nCurLayer].y};
            break;
        default:
            return false;
    }
    return true;
}

bool CDornDoc::SelectionDragStep(int tool, int x, int y) {
    std::int32_t* s = m_ToolState;
    switch (tool) {
        case ID_SELECT_RECT:
            s[11] = x, s[12] = y;
            // Marks the mask as out of date, so the release builds it again from the last
            // rectangle.
            m_bRectSel = 0;
            // On a text layer the refusal is shown once per press, not at every step.
            if (CurrentIsText()) {
                if (m_bToolRefused) break;
                m_bToolRefused = true;
            }
            if (s[6] != -1) DrawRubberBand();
            break;
        case ID_SELECT_FREE:
            if (s[4] != -1) DrawFreehandSegment(s[4], s[5], x, y);
            s[4] = x, s[5] = y;
            break;
        case ID_TOOL_MOVE:
            s[17] = x, s[18] = y;
            if (s[15] != -1 && !m_bToolRefused) {
                // Read before the call, because a successful lift changes m_bSelMoved. A step
                // refused only for its range doesn't end the drag.
                const bool lifting = m_bSelection && !m_bSelMoved;
                // A lift that could not be made (and said why) is not tried again at every step.
                if (!MoveLayerBy(x - s[15], y - s[16], 1) && lifting) m_bToolRefused = true;
            }
            // Steps are relative to the previous point: pointer columns 10, 15, 12 give moves of 5
            // and -3. The point advances after a refused step too.
            s[15] = x, s[16] = y;
            break;
        default:
            break;
    }
    return true;
}

bool CDornDoc::SelectionButtonUp(int tool, int x, int y) {
    std::int32_t* s = m_ToolState;
    if (tool == ID_SELECT_RECT || tool == ID_SELECT_FREE) {
        // A release where the drag began is a click: it drops the selection.
        if (s[6] != -1 && x == s[6] && y == s[7]) {
            Host().ClearViewSelection(*this);
            return true;
        }
    }
    switch (tool) {
        case ID_SELECT_RECT:
            if (s[6] != -1 && m_rcSelection[0] != -1) {
                m_bSelection = 1;
                if (!m_bRectSel) CommitRectSelection();
                m_bRectSel = 1;
                Host().StartOutlineTimer(*this, kOutlineMs);
            }
            break;
        case ID_SELECT_FREE:
            if (s[4] != -1) {
                s[14] = 1;
                m_bSelection = 1;
                // Joins the last point to the pressed one, which closes the outline so that it can
                // be filled.
                DrawFreehandSegment(s[4], s[5], s[6], s[7]);
                Host().StartOutlineTimer(*this, kOutlineMs);
            }
            break;
        case ID_TOOL_MOVE: {
            if (!IsLayerInChain(m_nCurLayer)) break;
            const int cur = m_nCurLayer;
            // Moving a lifted part switches the selection off; the release switches it on again.
            if (m_bSelMoved) m_bSelection = 1;
            // The order matters: the old record gets the starting place first, and the new state
            // is committed and pushed after it. For a layer dragged from x = 10 to 40, the record
            // goes back to 10 while the layer stays at 40.
            if (!m_bSelMoved && cur == m_nMoveLayer && m_nUndoPos >= 0 && m_nUndoPos < kUndoRecords) {
                // The drag kept the current record at the moving position; the state before this step
                // is where the drag began, so undo brings the layer back there.
                UndoRecord& r = m_Undo[m_nUndoPos];
                r.Slots[cur].x = m_ptMoveStart.x;
                r.Slots[cur].y = m_ptMoveStart.y;
                r.ptLayer[cur] = m_ptMoveStart;
                if (r.nLayer == cur) {
                    r.nLayerX = m_ptMoveStart.x;
                    r.nLayerY = m_ptMoveStart.y;
                }
            }
            StoreCommittedSnapshot(cur);
            // A lifted selection's move adds no history entry here; only a plain layer move does.
            if (!m_bSelMoved) PushUndo(kHistoryMoveLayer, kUndoPixels, -1);
            if (Host().HasLayerPanel()) Host().HideLayerRows();
            m_bRecompose = 1;
            m_nMoveLayer = -1;
            break;
        }
        default:
            break;
    }
    return true;
}
