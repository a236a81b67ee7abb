// The layer shadow and the photo frame as document commands.
#include <algorithm>
#include <string_view>

#include "document/dorndoc.h"
#include "document/layer_rebuild.h"
#include "res/command_ids.h"

using namespace layer_rebuild;

namespace {

constexpr int kOutlineMs = 400;
constexpr int kDialogShadowSize = 3;
constexpr std::u16string_view kFrameName = u"[ImgFrame]";

}  // namespace

// ---- shadow ---------------------------------------------------------------------------------------------

void CDornDoc::OnLayerEffect() {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer) || RefuseTextLayer()) return;
    if (!Host().SelectTool(ID_LAYER_EFFECT)) return;
    {
        const RectI bar = Host().ToolBarRect();
        // A bar from 0 to 40 gives 40 - 20 + 6 = 26, six below its middle.
        Frame().m_nPopupY = bar.bottom - (bar.bottom - bar.top) / 2 + 6;
    }
    const int layer = m_nCurLayer;
    const bool selection = m_bSelection != 0;
    // The outline timer rests while the dialog runs; the flag read beforehand pairs this stop with
    // the start below, however the dialog ends.
    if (selection) Host().StopOutlineTimer(*this);
    // Goes before the size is read, since the restore may bring back the record's own fields along
    // with the pixels.
    RestoreCommittedSnapshot(true, layer);
    // The dialog always opens at size 3; Cancel gives the layer its own size back.
    LayerRecord& r = m_Layers.rec[layer];
    const std::uint8_t oldSize = r.nShadowSize;
    r.nShadowSize = kDialogShadowSize;
    DocumentDialogRequest request;
    request.dialog = kDlgLayerEffect;
    request.width = m_Layers.nWidth;
    request.height = m_Layers.nHeight;
    Frame().m_nCurTool = ID_LAYER_EFFECT;
    // The slot is checked again because the dialog ran in between. An OK whose layer cannot be
    // loaded falls to the branch below and gets the old size back, as on Cancel.
    if (Host().RunDialog(*this, request) == kIdOk && IsLayerInChain(layer) && LoadLayerToWorkImage(layer)) {
        LayerRecord& now = m_Layers.rec[layer];
        // Built afresh: a plane left from an earlier, larger shadow would otherwise show through.
        Plaxon::ClearLayerEffect(m_Layers, layer);
        if (now.bEffect == 1) m_pImage->MakeShadowEffect(m_Layers, layer, now.nShadowSize);
        StoreWorkImageToLayer(layer, true);
        PushUndo("레이어효과(그림자)", kUndoPixels, -1);
    } else if (IsLayerInChain(layer)) {
        m_Layers.rec[layer].nShadowSize = oldSize;
    }
    if (selection) Host().StartOutlineTimer(*this, kOutlineMs);
    Host().ResetToolButtons();
    Frame().m_nCurTool = -1;
}

void CDornDoc::OnRemoveLayerEffect() {
    if (!IsLayerInChain(m_nCurLayer)) return;
    // Only the flag changes; the record keeps its shadow size.
    m_Layers.rec[m_nCurLayer].bEffect = 0;
    if (Host().HasActiveView(*this)) Host().InvalidateView(*this, false);
}

void CDornDoc::ReopenLayerEffect() {
    if (IsLayerInChain(m_nCurLayer) && m_Layers.rec[m_nCurLayer].bEffect == 1) OnLayerEffect();
}

// ---- photo frame ------------------------------------------------------------------------------------------

void CDornDoc::ApplyPhotoFrame(COLORREF mainColour, COLORREF secondColour, int style, int thickness) {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return;
    // Takes back the preceding preview: once a preview has run, the current layer is the frame, so
    // its starting pixels return before the new drawing. On the first call it is the layer the
    // dialog opened on.
    RestorePreviewSnapshot(false, m_nCurLayer);
    int frame = FindPhotoFrameLayer();
    if (frame == -1) {
        if (!AddLayer(m_nCurLayer)) return;
        frame = m_nCurLayer;
        LayerRecord& r = m_Layers.rec[frame];
        // The copy below writes no terminator; these zeros end the name and wipe what stood there.
        std::fill(std::begin(r.szName), std::end(r.szName), u'\0');
        std::copy(kFrameName.begin(), kFrameName.end(), r.szName);
        // Kept before anything is drawn, so the next preview starts from the new layer and not
        // from this drawing.
        StorePreviewSnapshot(frame);
        // Makes OnInsertPhotoFrame record an added layer on OK and delete the layer on Cancel.
        m_bFrameAddedByDialog = true;
    } else {
        SelectLayer(frame);
    }
    if (!LoadLayerToWorkImage(frame)) return;
    m_pImage->DrawPhotoFrame(style, thickness, mainColour, secondColour, m_Layers, frame);
    StoreWorkImageToLayer(frame, true);
}

void CDornDoc::OnInsertPhotoFrame() {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return;
    if (!Host().SelectTool(ID_INSERT_PHOTO_FRAME)) return;
    Frame().m_nCurTool = ID_INSERT_PHOTO_FRAME;
    {
        const RectI bar = Host().ToolBarRect();
        Frame().m_nPopupY = bar.bottom - (bar.bottom - bar.top) / 3;
    }
    const int original = m_nCurLayer;
    // Two copies for two uses: ApplyPhotoFrame restores the preview one at its first call, Cancel
    // restores the committed one.
    StorePreviewSnapshot(original);
    StoreCommittedSnapshot(original);
    // A frame from an earlier session is the starting point of every preview, and what Cancel keeps.
    const int existing = FindPhotoFrameLayer();
    if (existing != -1) StorePreviewSnapshot(existing);
    m_bFrameAddedByDialog = false;
    DocumentDialogRequest request;
    request.dialog = kDlgPhotoFrame;
    request.width = m_Layers.nWidth;
    request.height = m_Layers.nHeight;
    const int answer = Host().RunDialog(*this, request);
    // Looked up again because a preview may have added the layer. With -1 there is no frame, and
    // OK pushes no undo step.
    const int frame = FindPhotoFrameLayer();
    if (answer == kIdOk) {
        if (frame != -1) {
            if (m_nCurLayer != frame) SelectLayer(frame);
            PushUndo("사진틀 넣기", m_bFrameAddedByDialog ? kUndoLayerAdded : kUndoPixels, -1);
        }
    } else {
        if (frame != -1 && m_bFrameAddedByDialog) {
            DeleteLayer(frame, false);
        } else if (frame != -1) {
            // A frame the document already had stays as it was committed.
            RestoreCommittedSnapshot(true, frame);
        }
        // The previews leave the frame layer current, so Cancel goes back to the original once the
        // frame is dealt with.
        SelectLayer(original);
        RestoreCommittedSnapshot(true, original);
    }
    m_bFrameAddedByDialog = false;
    Host().ResetToolButtons();
    Frame().m_nCurTool = -1;
}
