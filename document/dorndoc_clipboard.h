// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// Layers made out of other layers: the clipboard (copy, cut, paste), duplicating a layer, cropping the
// selection into a new document, duplicating the document, merging, flattening and renaming.
public:
// Command ids of this family.
static constexpr int kCmdEditCut = 57635;
static constexpr int kCmdEditPaste = 57637;
static constexpr int kCmdDuplicateLayer = 3500;
static constexpr int kCmdCropToNew = 1482;
static constexpr int kCmdWindowDuplicate = 1412;
static constexpr int kCmdMergeDown = 1557;
static constexpr int kCmdMergeUp = 1555;
static constexpr int kCmdFlatten = 1500;
static constexpr int kCmdRenameLayer = 3994;

// Puts the current layer (or the selected rectangle of it, with its feathered alpha in the main frame's
// clipboard mask) on the clipboard. False when nothing was placed there: a measurement layer (with the
// message), a selection without a mask, no active document, or a clipboard that cannot be had.
bool CopyToClipboard();
// Pastes the clipboard's bitmap as a new layer above the top layer, or as the floating layer directly
// above the current one while a selection is being moved, and selects the move tool. False when
// nothing was pasted.
bool PasteFromClipboard();
// Places the rows of `bitmap` (a picture read from the clipboard; `header` its header, `marker` its
// horizontal resolution field) into the current layer, centred or at m_ptPaste. Pixels that would fall
// outside the layer are left out; nothing is placed when the position is left of or below the layer.
// `mask` (maskWidth x maskHeight bytes, may be null) is the alpha of a -3 copy.
void PlacePastedBitmap(const Plaxon& bitmap, const DibHeaderRec& header, std::int32_t marker,
                       bool atPastePoint, const std::uint8_t* mask, int maskWidth, int maskHeight);
void OnEditCut();
void OnDuplicateLayer();
// Opens a new document holding the selected part of the current layer as its base image.
virtual void CutToNewDocument();
// Opens a new document holding the whole picture (every visible layer, flattened) as its base image,
// named "복사<n>_<name>".
void DuplicateDocument();

// Asks the view to merge `upper` (which must be the layer directly above `lower`) into `lower` in its
// next paint. Nothing when either is not such a layer of the chain, no window of this document is
// active, or one of them is a text layer (with the message). True when the request was made.
bool MergeLayers(int lower, int upper);
void OnMergeDown();
void OnMergeUp();
// Merges the floating layer into the layer it was lifted from (or, when that is no longer directly
// below it, into the layer that is).
void MergeFloatingLayer();
// Asks the view to flatten the picture into its bottom layer in its next paint.
virtual void OnFlattenImage();
// Renames the current layer through the name dialog; no history step.
void OnRenameLayer();

// The view's part of a merge or flatten request, called from its next paint with its pending
// post-operation (kPostMerge or kPostFlatten): composes the layers, unlinks the merged ones and records
// the history step. False for any other operation or when nothing could be composed.
bool CarryOutPostOperation(int operation);

// What this family asks of the user interface (installed by the shell; tests script them).
struct ClipboardServices {
    // Opens a new, visible document through the document template, made from the main frame's
    // new-image values (m_nNewWidth, m_nNewHeight, m_nNewBpp); null when none is made.
    std::function<CDornDoc*()> openNewDocument;
    // The layer name dialog: `name` in and out (15 characters at most); false on Cancel.
    std::function<bool(std::u16string& name)> askLayerName;
};
static ClipboardServices& ClipboardHooks();

// Dragging a layer into another window: the current layer (or its selected part) copied into `out`
// with CopyToClipboard's refusals, and such a copy pasted as a new layer; the clipboard is left alone.
bool CopyLayerForTransfer(ClipboardBitmap& out) {
    return CopyLayerBitmap(out);
}
bool PasteTransfer(const ClipboardBitmap& in) {
    return PasteBitmap(in, false);
}

private:
// The paste behind PasteFromClipboard and the private transfers (lifting a selection, duplicating a
// layer); `duplicate` is a duplicate's own paste, whose layer takes the kind (a text layer also its
// text) and position of the layer it was copied from.
bool PasteBitmap(const ClipboardBitmap& in, bool duplicate);
// The copy behind CopyToClipboard, into `out` instead of the clipboard; the same refusals.
bool CopyLayerBitmap(ClipboardBitmap& out);
void FinishFlatten();
// The merge the view's paint carries out (post-operation 2) and the flatten (post-operation 1).
bool CarryOutMerge();
bool CarryOutFlatten();

public:
