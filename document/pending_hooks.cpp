// Stand-ins for operations of document families that are not built yet. Each family, once it defines
// its operation, defines the matching QUILL_DORNDOC_HAS_... macro in its own header and the stand-in
// here drops out.
#include "document/dorndoc.h"

#ifndef QUILL_DORNDOC_HAS_CONVERT_TO_RGB
void CDornDoc::OnConvertToRgb() {}
#endif

#ifndef QUILL_DORNDOC_HAS_REBASE_SELECTION_MASK
void CDornDoc::RebaseSelectionMask() {}
#endif

#ifndef QUILL_DORNDOC_HAS_MERGE_LAYERS
void CDornDoc::MergeLayers(int, int) {}
#endif

#ifndef QUILL_DORNDOC_HAS_RESET_TOOL_STATE
void CDornDoc::ResetToolState() {
    for (int i : {0, 1, 4, 5, 6, 7, 9, 10, 11, 12, 15, 16, 19, 20}) m_ToolState[i] = -1;
    for (int& v : m_rcSelection) v = -1;
    m_bPolyClosed = 1;
}
#endif

#ifndef QUILL_DORNDOC_HAS_SHOW_IMAGE_INFO
void CDornDoc::ShowImageInfo() {}
#endif

// ---- stand-ins of the selection family (declared in document/dorndoc_selection.h) ------------------------
// The guide path and the colour-range strip call these until the selection family defines them; drop this
// block together with the declarations there.
void CDornDoc::RefreshView() {
    Host().ClearViewSelection(*this);
    InvalidateActiveView();
    m_bRecompose = 1;
}

// Until then: the view's selection is dropped, as the callers did by themselves before.
void CDornDoc::OnDeselect() {
    Host().ClearViewSelection(*this);
    m_bSelection = 0;
}

void CDornDoc::ShowPixelCount(int, int) {}

void CDornDoc::StepOutlineAnimation(int fillPending, int allow) {
    if (!m_bOutlineReady) return;
    if (fillPending && allow && !m_bRectSel && IsLayerInChain(m_nCurLayer)) {
        m_bRectSel = 1;
        Plaxon::FillEnclosedOutline(m_Layers, m_nCurLayer);
        m_bRecompose = 1;
    }
    InvalidateActiveView();
}
