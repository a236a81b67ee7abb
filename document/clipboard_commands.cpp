// The clipboard commands of a document: copy, cut and paste of layers as packed bitmaps, duplicating a
// layer, cropping the selection into a new document, duplicating the document and renaming a layer.
#include <algorithm>
#include <cstring>
#include <string>

#include "document/dorndoc.h"
#include "engine/blend_modes.h"
#include "platform/core/clipboard.h"
#include "platform/core/le_io.h"

namespace {

constexpr const char* kMsgVectorCopy = "벡터형식이 아닌 레이어만 복사할 수 있습니다.";
constexpr const char* kMsgRgbOnly = "RGB영상만 지원합니다.";
constexpr const char* kMsgSelectFirst = "영역선택 후에 시도하십시요";
constexpr const char* kHistoryPaste = "복사물 붙이기";
constexpr const char* kHistoryCut = "자르기";
constexpr std::u16string_view kUntitled = u"이름없음";
// Handed to StartOutlineTimer when a copy of a selection ends, to set the outline going again.
constexpr int kOutlineMs = 400;
// CutToNewDocument opens nothing when either side of the copy is above this: 4000 passes, 4001 is
// refused.
constexpr int kMaxNewSide = 4000;
// Reported by CreateFromGlobalDib as the bitmap is read. With a 32-bit source, PlacePastedBitmap
// then takes the alpha from the fourth byte of each pixel.
constexpr std::int32_t kMarkerLayerWithAlpha = -2;
// With this marker the alpha comes from the separate mask. The rows can be copied byte for byte
// when the depth, and on an indexed canvas the palette, match the canvas.
constexpr std::int32_t kMarkerLayerRows = -3;

// Sets m_bBusy for a scope and clears it on every way out.
class BusyScope {
  public:
    // The flag is not counted: the end of an inner scope clears it even while an outer one is
    // still open. Scopes on the same flag must therefore follow each other and not nest.
    explicit BusyScope(std::uint8_t& flag) : m_flag(flag) { m_flag = 1; }
    ~BusyScope() { m_flag = 0; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    std::uint8_t& m_flag;
};

// Fills a fixed name field and cuts what does not fit. The whole field is zeroed first and at most
// N - 1 characters are copied, so a terminator remains: in a field of 4, "abcdef" becomes "abc".
template <std::size_t N>
void CopyName(char16_t (&dst)[N], std::u16string_view src) {
    const std::size_t n = std::min<std::size_t>(src.size(), N - 1);
    std::fill(std::begin(dst), std::end(dst), u'\0');
    std::copy_n(src.begin(), n, dst);
}

// Reads up to the first zero or the end of the field, so a field filled to its last character is
// read without running past it.
template <std::size_t N>
std::u16string NameField(const char16_t (&field)[N]) {
    std::size_t n = 0;
    while (n < N && field[n] != 0) ++n;
    return std::u16string(field, n);
}

// Sizes the frame's one clipboard mask and zeroes it. Each copy replaces the previous contents. A
// negative side yields an empty mask, though the stored width and height keep the values passed
// in.
void AllocClipboardMask(FrameValues& f, int width, int height) {
    f.m_pClipMask.assign(
        static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)), 0);
    f.m_nClipMaskW = width;
    f.m_nClipMaskH = height;
}

// Tells whether indices can move from the picture to the canvas without remapping. The counts must
// be equal and each entry must match in blue, green and red; the fourth byte of an entry is
// ignored. A missing palette on either side counts as different.
bool SamePalette(const Plaxon& picture, const LayerTable& table) {
    const RGBQUAD* pal = picture.GetPalette();
    const int n = picture.ColorCount();
    if (!pal || !table.pPalette || n != table.nPalColors) return false;
    for (int i = 0; i < n; ++i) {
        const RGBQUAD& a = pal[i];
        const RGBQUAD& b = table.pPalette[i];
        if (a.rgbBlue != b.rgbBlue || a.rgbGreen != b.rgbGreen || a.rgbRed != b.rgbRed) return false;
    }
    return true;
}

// New-image values a command borrows to open a document, given back afterwards.
struct NewImageValues {
    int width, height, bpp;
    explicit NewImageValues(const FrameValues& f)
        : width(f.m_nNewWidth), height(f.m_nNewHeight), bpp(f.m_nNewBpp) {}
    // Called straight after the open hook returns and before its result is tested, so the user's
    // values come back even when no document was made.
    void PutBack(FrameValues& f) const {
        f.m_nNewWidth = width;
        f.m_nNewHeight = height;
        f.m_nNewBpp = bpp;
    }
};

}  // namespace

// One set of hooks shared by all documents, created on first use. A hook may be unset, so the
// callers here test it before calling.
CDornDoc::ClipboardServices& CDornDoc::ClipboardHooks() {
    static ClipboardServices services;
    return services;
}

// ---- copy -------------------------------------------------------------------------------------------

bool CDornDoc::CopyToClipboard() {
    ClipboardBitmap out;
    // The bitmap is complete before the clipboard is asked for, so a layer that cannot be copied
    // leaves the clipboard's contents alone.
    if (!CopyLayerBitmap(out)) return false;
    Clipboard* clipboard = GetClipboard();
    return clipboard && clipboard->PutBitmap(out);
}

// Builds the packed bitmap without touching the clipboard, which is what lets OnDuplicateLayer use
// it privately. With a selection it copies the bounding rectangle of the mask, otherwise the whole
// layer. The two refusals at the top return before out is cleared, so a caller should use out only
// after true.
bool CDornDoc::CopyLayerBitmap(ClipboardBitmap& out) {
    if (!IsLayerInChain(m_nCurLayer)) return false;
    if (m_Layers.rec[m_nCurLayer].nKind == kLayerMeasure) {
        Host().MessageBox(kMsgVectorCopy);
        return false;
    }
    Host().StopOutlineTimer(*this);
    BusyScope busy(m_bBusy);
    FrameValues& f = Frame();
    // Stands in when the document has no engine image, so the copy calls below have an object to
    // run on.
    Plaxon spare;
    const Plaxon& engine = m_pImage ? *m_pImage : spare;
    const bool selection = m_bSelection != 0;
    out = ClipboardBitmap{};
    bool rows = m_Layers.nPalColors != 0;  // a -3 copy, whose alpha travels as the mask
    if (selection) {
        // The outline stops while the mask is read and runs again afterwards, whatever the outcome.
        struct Restart {
            CDornDoc& d;
            ~Restart() { d.Host().StartOutlineTimer(d, kOutlineMs); }
        } restart{*this};
        if (!m_Layers.pSelMask) return false;
        // The mask must be brought to the layer's present position before its bounds are read, or
        // the rectangle would belong to where the layer was.
        RebaseSelectionMask();
        const RectI b = Plaxon::GetSelectionBounds(m_Layers);
        // An empty mask selects nothing: without this the rectangle form would copy the whole layer.
        if (b.left < 0 || b.top < 0 || b.right < b.left || b.bottom < b.top) return false;
        // The bounds are inclusive, hence the + 1: left 10 and right 19 are 10 columns.
        const int w = b.right - b.left + 1;
        const int h = b.bottom - b.top + 1;
        // The mask is as large as the selection's rectangle, not the layer, so it matches the
        // bitmap cell for cell.
        AllocClipboardMask(f, w, h);
        Plaxon::BuildRectMask(m_Layers, m_nCurLayer, f.m_pClipMask.data(), w, h, b.left, b.top,
                              f.m_nEdgeSpread);
        if (!Host().IsActiveDocument(*this)) return false;
        out.dib = engine.CopyLayerToGlobal(m_Layers, m_nCurLayer, {}, b.left, b.top, b.right, b.bottom);
        rows = true;
    } else {
        const LayerRecord& L = m_Layers.rec[m_nCurLayer];
        // Without a selection the mask covers the whole layer and is handed to
        // CopyLayerToClipboard together with the layer.
        AllocClipboardMask(f, L.nWidth, L.nHeight);
        if (!Host().IsActiveDocument(*this)) return false;
        out.dib = engine.CopyLayerToClipboard(m_Layers, m_nCurLayer, f.m_pClipMask);
    }
    if (out.dib.empty()) return false;
    // A whole-layer copy from a canvas without a palette leaves the mask empty. Otherwise the mask
    // goes out with its sides, which PlacePastedBitmap compares with the bitmap's before using it.
    if (rows) {
        out.mask = f.m_pClipMask;
        out.maskWidth = f.m_nClipMaskW;
        out.maskHeight = f.m_nClipMaskH;
    }
    return true;
}

// ---- paste ------------------------------------------------------------------------------------------

bool CDornDoc::PasteFromClipboard() {
    Clipboard* clipboard = GetClipboard();
    ClipboardBitmap in;
    if (!clipboard) return false;
    {
        // This scope covers the clipboard read alone. It closes before PasteBitmap, which opens
        // its own on the same flag.
        BusyScope busy(m_bBusy);
        if (!clipboard->GetBitmap(in)) return false;
    }
    return PasteBitmap(in, false);
}

// Reads the bitmap, chooses the kind and place of the new layer, inserts and creates it, and then
// fills it. The new layer becomes the current one, which PlacePastedBitmap relies on. With
// duplicate set, the layer takes its position from the current layer, and a text layer is copied
// as text.
bool CDornDoc::PasteBitmap(const ClipboardBitmap& in, bool duplicate) {
    BusyScope busy(m_bBusy);
    if (in.dib.empty()) return false;
    // The bitmap is read into a picture of its own: the document's engine image keeps the format,
    // resolution and quality its file was opened with.
    Plaxon picture;
    DibHeaderRec header;
    std::int32_t marker = 0;
    if (!picture.CreateFromGlobalDib(&header, in.dib, &marker) || !picture.HasImage()) return false;

    const bool emptyChain = !IsLayerInChain(m_nHeadLayer);
    const int source = IsLayerInChain(m_nCurLayer) ? m_nCurLayer : -1;
    // A document that has layers needs a valid current one, since the position and the link may
    // come from it. Past this point source is -1 only when the document was empty.
    if (!emptyChain && source == -1) return false;
    const LayerRecord* src = source >= 0 ? &m_Layers.rec[source] : nullptr;

    std::uint8_t kind = kLayerRaster;
    std::int16_t link = -1;
    bool fresh = true;
    // Pixels lifted from a selection go to a floating layer linked to their source. If a floating
    // layer already exists, the paste becomes an ordinary raster layer instead.
    if (m_bSelMoved && src && FindFloatingLayer() == -1) {
        kind = kLayerFloating;
        link = static_cast<std::int16_t>(source);
        fresh = false;
    }
    const bool floating = m_bSelMoved && !fresh;
    // By default the layer is exactly as large as the picture and lies at the canvas origin.
    int width = picture.Width(), height = picture.Height(), x = 0, y = 0;
    std::uint8_t centre = 0;
    if (floating) {
        // The floating layer lies exactly over its source, so the lifted pixels keep their canvas place
        // whatever the source's position or size (a centred layer would shift them).
        width = src->nWidth;
        height = src->nHeight;
        x = src->x;
        y = src->y;
    }
    if (duplicate && src) {
        // A duplicate lies exactly over its original; only a text layer stays what it was (a second base
        // image or floating layer would break the rules that there is one of each).
        kind = src->nKind == kLayerText ? kLayerText : (floating ? kLayerFloating : kLayerRaster);
        x = src->x;
        y = src->y;
        centre = 0;
    }

    int after = -1;
    bool inserted = false;
    if (emptyChain) {
        inserted = InsertLayer(0, 0, -1, -1);
        after = -1;
    } else {
        // After a moved selection the new layer goes directly after its source in the chain; any
        // other paste goes after the last layer.
        after = m_bSelMoved ? source : LastLayer();
        inserted = InsertLayer(after, -1, -1, -1);
    }
    if (!inserted) return false;
    // InsertLayer reports only success, so the slot is found through the chain: the new head of an
    // empty document, otherwise the layer that now follows after.
    const int slot = emptyChain ? m_nHeadLayer : m_Layers.rec[after].nNext;
    if (!IsLayerInChain(slot)) return false;
    m_nCurLayer = slot;

    NewLayerParams p;
    p.imageType = static_cast<std::uint8_t>(m_Layers.nImageType);
    p.bpp = m_Layers.nBpp;
    p.palColors = m_Layers.nPalColors;
    // PlacePastedBitmap writes alpha only inside the pasted rectangle, so the cells around it, as
    // in a floating layer larger than the bitmap, keep this fill.
    p.alphaFill = 0;
    p.slot = slot;
    p.x = x;
    p.y = y;
    p.width = width;
    p.height = height;
    // The canvas palette stays as it is: every other layer indexes it.
    p.paletteMode = 2;
    p.canvasWidth = m_Layers.nWidth;
    p.canvasHeight = m_Layers.nHeight;
    p.resetSelection = 0;
    p.painted = 1;
    p.kind = kind;
    p.link = link;
    p.centre = centre;
    if (!CreateLayer(std::move(p))) {
        // The blank layer inserted for it goes again, so a failed paste leaves nothing behind.
        if (!emptyChain) {
            DeleteLayer(slot, false);
            if (source >= 0) SelectLayer(source);
        }
        return false;
    }
    LayerRecord& L = m_Layers.rec[slot];
    // Looked up again because layers were inserted and created since it was first taken, and the
    // text copy below reads through it.
    src = source >= 0 ? &m_Layers.rec[source] : nullptr;
    const bool textCopy = kind == kLayerText && src && src->nKind == kLayerText;
    if (textCopy) {
        L.nTextBytes = src->nTextBytes;
        L.clrText = src->clrText;
        L.nFontSize = src->nFontSize;
        L.nTextX = src->nTextX;
        L.nTextY = src->nTextY;
        std::copy(std::begin(src->szFace), std::end(src->szFace), std::begin(L.szFace));
        if (src->pText && src->nTextBytes > 0) {
            // The length counts two-byte characters despite its name: a value of 5 means 10 bytes.
            const auto bytes = 2 * static_cast<std::size_t>(src->nTextBytes);
            L.pText = AllocLayerBufferFilled(bytes, 0);
            MarkLayerWritten(L);
            if (L.pText) std::memcpy(L.pText, src->pText, bytes);
        }
        // Without a buffer the length goes back to 0, so it does not promise text that is not
        // there.
        if (!L.pText) L.nTextBytes = 0;
    }
    L.bEffect = 0;

    const std::uint8_t* mask = nullptr;
    // A mask whose size is not width times height is dropped here: 20 x 10 must hold exactly 200
    // cells, or the row copies could read past its end.
    if (!in.mask.empty() && in.maskWidth > 0 && in.maskHeight > 0 &&
        in.mask.size() == static_cast<std::size_t>(in.maskWidth) * static_cast<std::size_t>(in.maskHeight))
        mask = in.mask.data();
    if (kind != kLayerText && floating) {
        // m_ptPaste is in the source's coordinates, which are the floating layer's.
        PlacePastedBitmap(picture, header, marker, true, mask, in.maskWidth, in.maskHeight);
        StoreCommittedSnapshot(slot);
    } else if (textCopy) {
        // PlacePastedBitmap refuses text layers, so their coverage is copied directly from the
        // original. The smaller of the two plane sizes bounds the copy.
        const std::int64_t n = std::min<std::int64_t>(L.nPlaneSize, src->nPlaneSize);
        MarkLayerWritten(L);
        if (n > 0 && L.pTrans && src->pTrans) std::memcpy(L.pTrans, src->pTrans, static_cast<std::size_t>(n));
    } else {
        PlacePastedBitmap(picture, header, marker, false, mask, in.maskWidth, in.maskHeight);
    }
    // A floating layer gets no paste step here; its committed snapshot was stored above instead.
    if (!floating) PushUndo(kHistoryPaste, kUndoLayerPasted, -1);
    Host().InvalidateView(*this, true);
    OnMoveRasterTool();
    return true;
}

// Writes the bitmap's colours and alpha into the current layer, either at m_ptPaste or centred. It
// reports nothing: a bitmap it refuses leaves the layer as it was.
void CDornDoc::PlacePastedBitmap(const Plaxon& bitmap, const DibHeaderRec& header, std::int32_t marker,
                                 bool atPastePoint, const std::uint8_t* mask, int maskWidth, int maskHeight) {
    if (!IsLayerInChain(m_nCurLayer) || !bitmap.HasImage()) return;
    LayerRecord& L = m_Layers.rec[m_nCurLayer];
    // A text layer's rows hold coverage, not colours.
    if (L.nKind == kLayerText || !L.pBits || !L.pTrans) return;
    const int bw = bitmap.Width();
    const int bh = bitmap.Height();
    if (bw != header.biWidth || bw < 1 || bh < 1) return;
    // Centring a 40-wide bitmap in a 100-wide layer gives x = 30. In a layer made to the picture's
    // own size it gives 0.
    const int x = atPastePoint ? m_ptPaste.x : (L.nWidth - bw) / 2;
    const int y = atPastePoint ? m_ptPaste.y : (L.nHeight - bh) / 2;
    // A centred bitmap that is larger than the layer by two or more in either direction gives a
    // negative start and is refused: (100 - 140) / 2 is -20. One pixel too many rounds to 0 and is
    // clipped below.
    if (x < 0 || y < 0) return;
    // Only the part that lies inside the layer is placed: a row never spills into the next one.
    const int w = static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(L.nWidth) - x, 0, bw));
    // For example, a layer 100 high with y = 90 takes 10 rows of a 40-row bitmap. A start beyond
    // the edge clamps to 0, and the next line then returns.
    const int h = static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(L.nHeight) - y, 0, bh));
    if (w == 0 || h == 0) return;

    const LayerTable& t = m_Layers;
    const int canvasBpp = t.nBpp;
    const bool indexed = t.nPalColors != 0;
    const int srcBpp = bitmap.Bpp();
    // The source is stepped by whole stored rows, which in a DIB are padded to four bytes: 5
    // pixels at 24 bits take 16 bytes, not 15.
    const auto srcRow = static_cast<std::size_t>(DibRowBytes(srcBpp, bw));
    // A -3 copy of the same depth (and, on an indexed canvas, the same palette) keeps its bytes; any
    // other bitmap goes through its colours.
    const bool sameRows = marker == kMarkerLayerRows && srcBpp == canvasBpp &&
                          (indexed ? SamePalette(bitmap, t) : canvasBpp >= 24);
    // The mask is read with the bitmap's width as its row length, so both sides must match the
    // bitmap, even when only part of it is placed.
    const bool maskFits = marker == kMarkerLayerRows && mask && maskWidth == bw && maskHeight == bh;
    const RGBQUAD* pal = bitmap.GetPalette();
    const int palCount = bitmap.ColorCount();

    MarkLayerWritten(L);
    for (int i = 0; i < h; ++i) {
        const std::uint8_t* s = bitmap.pImageBits + static_cast<std::size_t>(i) * srcRow;
        std::uint8_t* d = L.pBits + static_cast<std::size_t>(y + i) * static_cast<std::size_t>(L.nRowSize);
        std::uint8_t* a = L.pTrans + static_cast<std::size_t>(y + i) * static_cast<std::size_t>(L.nWidth) +
                          static_cast<std::size_t>(x);
        // Below 8 bits several pixels share a byte and x may fall inside one, so those depths go
        // pixel by pixel even when the rows match.
        if (sameRows && canvasBpp >= 8) {
            const int step = canvasBpp / 8;
            std::memcpy(d + static_cast<std::size_t>(x) * step, s, static_cast<std::size_t>(w) * step);
        } else {
            for (int j = 0; j < w; ++j) {
                int blue = 0, green = 0, red = 0;
                int index = -1;
                if (srcBpp >= 24) {
                    const std::uint8_t* px = s + static_cast<std::size_t>(j) * (srcBpp / 8);
                    blue = px[0];
                    green = px[1];
                    red = px[2];
                } else {
                    index = Plaxon::ReadPackedIndex(s, srcBpp, j);
                    // An index beyond the palette keeps the zeros set above and so counts as black
                    // when colours are matched.
                    if (pal && index < palCount) {
                        blue = pal[index].rgbBlue;
                        green = pal[index].rgbGreen;
                        red = pal[index].rgbRed;
                    }
                }
                // Matching rows keep their index unchanged. Otherwise the nearest canvas colour is
                // searched for, since the canvas palette is not extended for a paste.
                if (indexed) {
                    const int target =
                        sameRows ? index : Plaxon::NearestCanvasPaletteIndexRgb(t, red, green, blue);
                    SetBufferPixelIndex(L.pBits, canvasBpp, L.nRowSize, x + j, y + i, target);
                } else {
                    std::uint8_t* px = d + static_cast<std::size_t>(x + j) * 3;
                    px[0] = static_cast<std::uint8_t>(blue);
                    px[1] = static_cast<std::uint8_t>(green);
                    px[2] = static_cast<std::uint8_t>(red);
                }
            }
        }
        if (marker == kMarkerLayerRows) {
            // When the mask does not fit, the layer's alpha is left as it is and not made opaque.
            if (maskFits)
                std::memcpy(a, mask + static_cast<std::size_t>(i) * static_cast<std::size_t>(bw),
                            static_cast<std::size_t>(w));
        } else if (marker == kMarkerLayerWithAlpha && srcBpp == 32) {
            // The fourth byte of a 32-bit pixel is its alpha: for j = 2 that is byte 11 of the
            // row.
            for (int j = 0; j < w; ++j) a[j] = s[static_cast<std::size_t>(j) * 4 + 3];
        } else {
            // A bitmap that carries no usable alpha is opaque over the placed part.
            std::memset(a, 255, static_cast<std::size_t>(w));
        }
    }
    L.bPainted = 1;
}

// ---- cut and duplicate ------------------------------------------------------------------------------

void CDornDoc::OnEditCut() {
    FrameValues& f = Frame();
    f.m_nPrevTool = f.m_nCurTool;
    // Nothing is cut away unless it is safely on the clipboard first.
    if (!CopyToClipboard()) return;
    // Without a selection the command ends as a plain copy, and the layer keeps its pixels.
    if (!m_bSelection) return;
    FeatherSelectionEdge();
    // The step is recorded after the edit, the same order as in PasteBitmap.
    PushUndo(kHistoryCut, kUndoPixels, -1);
}

void CDornDoc::OnDuplicateLayer() {
    Frame().m_nCurTool = kCmdDuplicateLayer;
    // A palette means an indexed canvas, which this command declines before anything is copied.
    if (m_Layers.nPalColors != 0) {
        Host().MessageBox(kMsgRgbOnly);
        return;
    }
    // The copy travels privately: the user's clipboard stays as it was.
    ClipboardBitmap transfer;
    if (!CopyLayerBitmap(transfer)) return;
    PasteBitmap(transfer, true);
    if (Host().HasLayerPanel()) {
        Host().HideLayerRows();
        Host().UpdateLayerCount();
    }
}

// ---- new documents ----------------------------------------------------------------------------------

void CDornDoc::CutToNewDocument() {
    if (!Host().HasActiveView(*this)) return;
    Host().FocusView(*this);
    if (!m_bSelection) {
        Host().MessageBox(kMsgSelectFirst);
        return;
    }
    if (!CopyToClipboard()) return;
    Clipboard* clipboard = GetClipboard();
    ClipboardBitmap in;
    // The copy is read back from the clipboard to learn its size. Anything shorter than a DIB
    // header is refused because the fields below are read from it.
    if (!clipboard || !clipboard->GetBitmap(in) || in.dib.size() < kDibHeaderSize) return;
    const LeRecordReader header(in.dib);
    const std::int64_t width = header.I32(4);
    // A DIB stores top-down rows as a negative height. The value is held in 64 bits so that even
    // -2147483648 can be negated; the size limit then rejects it.
    std::int64_t height = header.I32(8);
    if (height < 0) height = -height;
    // The new picture is as large as the copy, every row of it.
    if (width < 1 || height < 1 || width > kMaxNewSide || height > kMaxNewSide) return;

    FrameValues& f = Frame();
    const NewImageValues remembered(f);
    // The open hook takes no arguments, so the size and depth reach the new document through the
    // frame's new-image values.
    f.m_nNewWidth = static_cast<int>(width);
    f.m_nNewHeight = static_cast<int>(height);
    f.m_nNewBpp = m_Layers.nBpp;
    CDornDoc* made = ClipboardHooks().openNewDocument ? ClipboardHooks().openNewDocument() : nullptr;
    remembered.PutBack(f);
    if (!made || made == this) return;
    CopyName(made->m_Layers.szName, kUntitled);
    CopyName(made->m_szFileName, kUntitled);
    // The new document fetches the copy from the clipboard itself, then flattens it into its base.
    // The order matters: flattening first would leave the paste as a separate layer.
    made->PasteFromClipboard();
    made->OnFlattenImage();
    if (made->m_Layers.rec[0].bUsed) made->m_Layers.rec[0].nKind = kLayerImage;
    made->Host().UpdateAllViews(*made, kHintGeometry);
}

void CDornDoc::DuplicateDocument() {
    if (!IsLayerInChain(m_nHeadLayer)) return;
    FrameValues& f = Frame();
    const NewImageValues remembered(f);
    f.m_nNewWidth = m_Layers.nWidth;
    f.m_nNewHeight = m_Layers.nHeight;
    f.m_nNewBpp = m_Layers.nBpp;
    CDornDoc* made = ClipboardHooks().openNewDocument ? ClipboardHooks().openNewDocument() : nullptr;
    remembered.PutBack(f);
    if (!made || made == this) return;

    // The copy holds the whole picture as it is shown, every visible layer composed into its base
    // layer, and leaves the clipboard alone.
    LayerTable& nt = made->m_Layers;
    const int base = made->m_nHeadLayer;
    // The composed pixels are moved cell for cell, so the new document must have exactly this
    // one's size. Otherwise only the naming below takes place.
    if (made->IsLayerInChain(base) && nt.nWidth == m_Layers.nWidth && nt.nHeight == m_Layers.nHeight) {
        // The palette is copied before the rows are converted, because the conversion is given the
        // new document's table. The smaller of the two counts bounds the copy.
        if (nt.nPalColors > 0 && nt.pPalette && m_Layers.pPalette) {
            const int n = std::min(nt.nPalColors, m_Layers.nPalColors);
            std::copy_n(m_Layers.pPalette, n, nt.pPalette);
            if (made->m_pImage) made->m_pImage->SetPalette(m_Layers.pPalette, n);
        }
        Plaxon composer;
        std::vector<std::uint32_t> canvas = composer.ComposeCanvas(m_Layers, m_nHeadLayer, -1, m_nHeadLayer);
        // The layer stores unscaled colours, so it shows what the picture showed at every alpha.
        for (std::uint32_t& q : canvas) q = UnscaledCompositePixel(q);
        const std::int64_t rowBytes = DibRowBytes(nt.nBpp, nt.nWidth);
        const std::int64_t cells = static_cast<std::int64_t>(nt.nWidth) * nt.nHeight;
        // An empty or wrongly sized composite is skipped, since the alpha plane below reads one
        // composed pixel for each cell.
        if (!canvas.empty() && static_cast<std::int64_t>(canvas.size()) == cells) {
            std::vector<std::uint8_t> rows(static_cast<std::size_t>(rowBytes * nt.nHeight), 0xFF);
            std::vector<std::uint8_t> plane(static_cast<std::size_t>(cells));
            for (std::size_t i = 0; i < plane.size(); ++i)
                plane[i] = static_cast<std::uint8_t>(canvas[i] >> 24);
            // The alpha was taken above from the top byte of each pixel (0x80FF0000 gives 128);
            // here the colours are converted to the new document's depth.
            Plaxon::ConvertCompositeRows(nt, nt.nBpp, rows.data(), canvas.data());
            Plaxon::LoadRowsIntoLayer(nt, base, plane.data(), rows.data(), -1);
            made->StoreCommittedSnapshot(base);
            made->PushUndo("Opening....", kUndoPixels, -1);
        }
    }

    const std::u16string old = NameField(m_Layers.szName);
    std::u16string name = u"복사";
    // Decimal digits are ASCII, so each can be widened on its own. With a counter of 3, a picture
    // named "abc" becomes "복사3_abc".
    for (char c : std::to_string(f.m_nImageCounter)) name.push_back(static_cast<char16_t>(c));
    ++f.m_nImageCounter;
    name += u"_";
    name += old;
    // The name is cut at 99 characters before it is used for both fields and the title; CopyName
    // shortens it further if a field is smaller.
    if (name.size() > 99) name.resize(99);
    CopyName(nt.szName, name);
    CopyName(made->m_szFileName, name);
    made->SetTitle(name);
    made->Host().UpdateAllViews(*made, kHintGeometry);
}

// ---- rename -----------------------------------------------------------------------------------------

void CDornDoc::OnRenameLayer() {
    if (!IsLayerInChain(m_nCurLayer) || !ClipboardHooks().askLayerName) return;
    LayerRecord& L = m_Layers.rec[m_nCurLayer];
    std::u16string name = NameField(L.szName);
    // The hook edits the name in place, and false leaves the layer's name unchanged. It works on a
    // copy, so the record is written only after the answer.
    if (!ClipboardHooks().askLayerName(name)) return;
    CopyName(L.szName, name);
    if (Host().HasLayerPanel()) Host().HideLayerRows();
}
