// Merging two neighbouring layers, merging the floating layer back and flattening the picture. The
// commands only ask the view; the view's next paint composes the layers here and records the history.
#include <algorithm>

#include "document/dorndoc.h"

namespace {

constexpr const char* kMsgMergeText =
    "두 레이어 중 적어도 하나가 글자레이어입니다.\r\n레스터 변환 후에 병합하십시요.";
constexpr const char* kHistoryMerge = "레이어병합";
constexpr const char* kHistoryFlatten = "떡그림";
constexpr const char* kHistorySelectionMoved = "선택영역 위치이동";
constexpr int kMergeCount = 2;

void Deselect(CDornDoc& doc) {
    doc.OnDeselect();
}

}  // namespace

// ---- requests -----------------------------------------------------------------------------------------

bool CDornDoc::MergeLayers(int lower, int upper) {
    if (!Host().IsActiveDocument(*this)) return false;
    // The view merges lower with the layer directly above it, so upper must be that layer.
    if (!IsLayerInChain(lower) || !IsLayerInChain(upper) || m_Layers.rec[lower].nNext != upper) return false;
    if (m_Layers.rec[lower].nKind == kLayerText || m_Layers.rec[upper].nKind == kLayerText) {
        Host().MessageBox(kMsgMergeText);
        return false;
    }
    m_nRenderStart = lower;
    m_nRenderLayer2 = kMergeCount;
    Host().RequestPostOperation(*this, kPostMerge);
    Host().InvalidateView(*this, true);
    return true;
}

void CDornDoc::OnMergeDown() {
    if (!IsLayerInChain(m_nCurLayer)) return;
    const int above = m_Layers.rec[m_nCurLayer].nNext;
    if (above == -1) return;
    MergeLayers(m_nCurLayer, above);
    if (Host().HasLayerPanel()) Host().HideLayerRows();
}

void CDornDoc::OnMergeUp() {
    if (!IsLayerInChain(m_nCurLayer)) return;
    const int below = m_Layers.rec[m_nCurLayer].nPrev;
    if (below == -1) return;
    MergeLayers(below, m_nCurLayer);
    if (Host().HasLayerPanel()) Host().HideLayerRows();
}

void CDornDoc::MergeFloatingLayer() {
    const int f = FindFloatingLayer();
    if (f == -1) return;
    LayerRecord& r = m_Layers.rec[f];
    // Its link may have been deleted, moved or lost (a reload knows no links): the layer it then goes
    // into is the one directly below it, as the picture shows it.
    const int link = r.nLink;
    const int lower = IsLayerInChain(link) && r.nPrev == link ? link : r.nPrev;
    if (!IsLayerInChain(lower)) {
        // Nothing lies below: it stays as an ordinary layer.
        r.nKind = kLayerRaster;
        r.nLink = -1;
        m_bSelection = 0;
        m_bSelMoved = 0;
        return;
    }
    if (!MergeLayers(lower, f)) return;
    m_bSelection = 0;
    m_bSelMoved = 0;
}

void CDornDoc::OnFlattenImage() {
    if (!Host().SelectTool(kCmdFlatten)) return;
    RenderCompositeInView(-1);
}

// ---- the view's part ----------------------------------------------------------------------------------

bool CDornDoc::CarryOutPostOperation(int operation) {
    if (operation == kPostMerge) return CarryOutMerge();
    if (operation == kPostFlatten) return CarryOutFlatten();
    return false;
}

bool CDornDoc::CarryOutMerge() {
    const int start = m_nRenderStart;
    if (!IsLayerInChain(start)) return false;
    const int upper = m_Layers.rec[start].nNext;
    // The chain may have changed since the request.
    if (!IsLayerInChain(upper) || m_Layers.rec[start].nKind == kLayerText ||
        m_Layers.rec[upper].nKind == kLayerText)
        return false;
    Plaxon spare;
    Plaxon& engine = m_pImage ? *m_pImage : spare;
    const FrameValues& f = Frame();
    // Opacity changes colours, not coverage, so only the bottom layer's can go into its pixels (it is
    // written, not blended); a layer higher up is composed as if opaque and keeps its opacity, which
    // shows it as before wherever the upper layer leaves it uncovered.
    LayerRecord& lower = m_Layers.rec[start];
    const bool bottom = start == m_nHeadLayer;
    const std::uint8_t opacity = lower.nTransparency;
    if (!bottom) lower.nTransparency = 0;
    const bool composed = engine.DrawLayers(m_Layers, start, m_nCurLayer, 0, 0,
                                            m_nRenderLayer2 > 0 ? m_nRenderLayer2 : kMergeCount, nullptr,
                                            f.m_clrGrid, f.m_clrOutline2, f.m_clrOutline, -1, 0, m_rcView,
                                            1.0f, 1.0f, 0, 0, kPostMerge, m_nHeadLayer, 1, nullptr);
    lower.nTransparency = bottom && composed ? 0 : opacity;
    if (!composed) return false;
    m_Layers.rec[start].bPainted = 1;
    m_bRecompose = 1;
    StoreCommittedSnapshot(start);
    DeleteLayer(upper, false);
    SelectLayer(start);
    if (m_nCurLayer != start && IsLayerInChain(start)) m_nCurLayer = start;
    if (m_bSelMoved) {
        PushUndo(kHistorySelectionMoved, kUndoPixels, -1);
        m_bSelMoved = 0;
    }
    PushUndo(kHistoryMerge, kUndoMerged, -1);
    m_nRenderStart = -1;
    m_nRenderLayer2 = -1;
    return true;
}

bool CDornDoc::CarryOutFlatten() {
    const int start = m_nRenderStart;
    if (!IsLayerInChain(start)) return false;
    Plaxon spare;
    Plaxon& engine = m_pImage ? *m_pImage : spare;
    const FrameValues& f = Frame();
    if (!engine.DrawLayers(m_Layers, start, m_nCurLayer, 0, 0, m_nRenderLayer2, nullptr, f.m_clrGrid,
                           f.m_clrOutline2, f.m_clrOutline, -1, 0, m_rcView, 1.0f, 1.0f, 0, 0, kPostFlatten,
                           m_nHeadLayer, 1, nullptr))
        return false;
    LayerTable& t = m_Layers;
    LayerRecord& base = t.rec[start];
    // The layers above go out of the chain and free their slots (their pixels stay for the history),
    // so a flattened picture can take 39 new layers again.
    int i = base.nNext;
    for (int steps = 0; IsValidLayerIndex(i) && steps < kMaxLayers; ++steps) {
        const int next = t.rec[i].nNext;
        t.rec[i].bUsed = 0;
        i = next;
    }
    base.nNext = -1;
    base.nPrev = -1;
    m_nHeadLayer = start;
    // The composed layer holds colours now, whatever it was before, and its opacity is in its pixels.
    if (base.nKind == kLayerText || base.nKind == kLayerFloating || base.nKind == kLayerMeasure) {
        base.nKind = kLayerRaster;
        FreeLayerBuffer(base.pText);
        base.pText = nullptr;
        base.nTextBytes = 0;
        base.nLink = -1;
    }
    base.nTransparency = 0;
    base.bPainted = 1;
    m_bRecompose = 1;
    SelectLayer(start);
    m_nCurLayer = start;
    PushUndo(kHistoryFlatten, kUndoFlattened, -1);
    StoreCommittedSnapshot(m_nCurLayer);
    m_nRenderStart = -1;
    m_nRenderLayer2 = -1;
    FinishFlatten();
    return true;
}

void CDornDoc::FinishFlatten() {
    Deselect(*this);
    Host().ResetToolButtons();
    Frame().m_nCurTool = -1;
    if (Host().HasLayerPanel()) {
        Host().HideLayerRows();
        Host().UpdateLayerCount();
    }
}
