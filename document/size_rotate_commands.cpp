// Whole-picture geometry commands: image size, canvas size, quarter turns of the canvas or of one layer,
// flips, and the negative of the current layer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "document/dorndoc.h"
#include "document/layer_rebuild.h"
#include "engine/filter_common.h"
#include "engine/layer_rows.h"
#include "res/command_ids.h"

using namespace layer_rebuild;

namespace {

// The creation record that re-creates a slot at a new size, keeping its kind, link, position and
// painted mark, with the selection reset to the new layer.
CDornDoc::NewLayerParams RecreateParams(const LayerTable& table, int slot, const LayerRecord& o, int width,
                                        int height, int canvasWidth, int canvasHeight) {
    CDornDoc::NewLayerParams p;
    p.imageType = static_cast<std::uint8_t>(table.nImageType);
    p.bpp = table.nBpp;
    p.palColors = table.nPalColors;
    p.slot = slot;
    p.x = o.x;
    p.y = o.y;
    p.width = width;
    p.height = height;
    p.canvasWidth = canvasWidth;
    p.canvasHeight = canvasHeight;
    p.resetSelection = 1;
    p.painted = static_cast<std::uint8_t>(o.bPainted);
    p.kind = o.nKind;
    p.link = o.nLink;
    return p;
}

constexpr const char* kMsgTextInChain =
    "[글]레이어가 포함되어 있습니다. [레스터 형식 변환] 후 다시 실행하십시요.";
constexpr const char* kMsgTextCurrent = "[글]레이어 입니다. [레스터 형식 변환] 후 다시 실행하십시요.";
constexpr const char* kMsgTextLayer = "현재는 [Text:글] 레이어. \n\r레이어창에서 다른 레이어 선택";
constexpr const char* kMsgSizeBelowOne = "너비와 높이는 1 픽셀 이상이어야 합니다.";
constexpr const char* kMsgSizeTooLarge = "크기가 너무 커서 바꿀 수 없습니다.";
constexpr int kOutlineMs = 400;

// v + 0.5 truncated toward zero, kept inside the int range.
int Rnd(double v) {
    v += 0.5;
    constexpr double kLimit = 1e9;
    v = std::clamp(v, -kLimit, kLimit);
    return static_cast<int>(v);
}

// The content of a layer (rows in buffer order, edges inclusive), or nothing when every pixel is clear.
std::optional<RectI> ContentOf(const LayerRecord& r) {
    if (!r.pTrans || r.nWidth < 1 || r.nHeight < 1) return std::nullopt;
    RectI b{r.nWidth, r.nHeight, -1, -1};
    for (int y = 0; y < r.nHeight; ++y) {
        const std::uint8_t* row = r.pTrans + static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nWidth);
        int first = -1, last = -1;
        for (int x = 0; x < r.nWidth; ++x)
            if (row[x]) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        b.left = std::min(b.left, first);
        b.right = std::max(b.right, last);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
    }
    if (b.right < 0) return std::nullopt;
    return b;
}

// Runs `write` as a load of the layer into the work image, the write and a store back would, with the
// layer's own buffers standing in for the work image: the load makes the work image equal to the layer
// and the store copies it back whole, so writing the layer in place leaves the same bytes without the two
// whole-layer copies. The work image (a re-created layer's, holding nothing yet) is released first, so
// the picture is in memory once while the command runs; the next load allocates one of the new shape.
// False, with nothing written, for a slot the load would refuse.
template <class Write>
bool WriteLayerInPlace(CDornDoc& doc, int layer, bool repaint, Write write) {
    if (!CDornDoc::IsValidLayerIndex(layer)) return false;
    LayerTable& t = doc.m_Layers;
    const LayerRecord& rec = t.rec[layer];
    if (!g_layersInPlace) {
        if (!doc.LoadLayerToWorkImage(layer)) return false;
        write();
        return doc.StoreWorkImageToLayer(layer, repaint);
    }
    if (!rec.pBits || !rec.pTrans || rec.nBitsSize <= 0 || rec.nPlaneSize <= 0) return false;
    {
        WorkAliasesLayer alias(doc, layer);
        write();
    }
    if (repaint && doc.Host().HasActiveView(doc)) doc.RepaintAfterLayerChange(layer, true);
    return true;
}

// Re-creates a slot that is then written in place: the work image creation would allocate (and the old
// one) would only be released again, so neither is in memory beside the old and the new layer.
bool RecreateLayer(CDornDoc& doc, CDornDoc::NewLayerParams p) {
    if (!g_layersInPlace) return doc.CreateLayer(std::move(p));
    doc.FreeWorkImage();
    const std::uint8_t keep = doc.m_bKeepWorkBuf;
    doc.m_bKeepWorkBuf = 1;
    const bool made = doc.CreateLayer(std::move(p));
    doc.m_bKeepWorkBuf = keep;
    return made;
}

// Gives a slot re-created unfilled the bytes creation fills in (colour bytes 0xFF, clear transparency),
// on the old layer's buffers where they have the new sizes and snapshot A holds the old bytes to read
// from: their pages are in memory already, where new ones would be taken and cleared one by one.
void FillRecreated(CDornDoc& doc, int slot, DetachedLayer& old) {
    LayerRecord& r = doc.m_Layers.rec[slot];
    std::uint8_t* bits = nullptr;
    std::uint8_t* trans = nullptr;
    old.ShareTwin(doc.m_SnapA.rec[slot], r.nBitsSize, r.nPlaneSize, &bits, &trans);
    // The old buffers may be the ones the history committed: the fill below changes them.
    if (bits) MarkLayerBufferWritten(bits);
    if (trans) MarkLayerBufferWritten(trans);
    if (bits) {
        FreeLayerBuffer(r.pBits);
        r.pBits = bits;
    }
    std::memset(r.pBits, 0xFF, static_cast<std::size_t>(r.nBitsSize));
    const auto plane = static_cast<std::size_t>(r.nPlaneSize);
    if (trans) {
        FreeLayerBuffer(r.pTrans);
        r.pTrans = trans;
        std::memset(r.pTrans, 0, plane);
    } else if (std::uint8_t* blank = AllocLayerBufferFilled(plane, 0)) {
        // Blank pages that take no memory until the turn writes them.
        FreeLayerBuffer(r.pTrans);
        r.pTrans = blank;
    } else {
        std::memset(r.pTrans, 0, plane);
    }
}

// The cut of a layer that a free turn has just re-created (its shadow, if any, built from its
// transparency, the selection reset to it) to a rectangle that is all of it, and to the canvas it already
// has: re-creating it would give the same bytes at the origin, the selection reset to it again and no
// work image, so only those change. False, with nothing changed, when the cut has to re-create it.
bool KeepWholeTurnedLayer(CDornDoc& doc, int layer, const RectI& bounds, int cw, int ch) {
    LayerTable& t = doc.m_Layers;
    LayerRecord& r = t.rec[layer];
    const std::int64_t cells = static_cast<std::int64_t>(r.nWidth) * r.nHeight;
    if (!g_layersInPlace || bounds.left != 0 || bounds.top != 0 || bounds.right != r.nWidth - 1 ||
        bounds.bottom != r.nHeight - 1 || cw != t.nWidth || ch != t.nHeight ||
        (r.nKind != kLayerImage && r.nKind != kLayerRaster) || !r.pBits || !r.pTrans || !r.pShadow ||
        !t.pSelMask || t.nSelW != r.nWidth || t.nSelH != r.nHeight || cells != r.nPlaneSize)
        return false;
    WaitCursor wait(doc.Host());
    doc.ForgetStepRegions();
    doc.FreeWorkImage();
    r.x = 0;
    r.y = 0;
    std::memset(t.pSelMask, 1, static_cast<std::size_t>(cells));
    t.nSelX = 0;
    t.nSelY = 0;
    if (doc.Host().HasActiveView(doc)) doc.RepaintAfterLayerChange(layer, true);
    return true;
}

// Gives a layer just created unfilled, which is then written whole and copied into snapshot A, blocks
// whose bytes the copy can take without a second set of pages (where the system allows it).
void MakeBuffersShareable(LayerRecord& r) {
    if (r.pBits && r.nBitsSize > 0)
        if (std::uint8_t* bits = AllocLayerBufferShareable(static_cast<std::size_t>(r.nBitsSize))) {
            FreeLayerBuffer(r.pBits);
            r.pBits = bits;
        }
    if (r.pTrans && r.nPlaneSize > 0)
        if (std::uint8_t* trans = AllocLayerBufferShareable(static_cast<std::size_t>(r.nPlaneSize))) {
            FreeLayerBuffer(r.pTrans);
            r.pTrans = trans;
        }
}

// Writes into a layer created unfilled the blank bytes its creation would have filled it with (colour
// bytes 0xFF, transparency `alpha`), a band of rows at a time over the cores with progress between the
// bands, so the first touch of a large new picture keeps the progress bar moving. False when the user
// stopped it (the rest of the layer unwritten).
bool FillBlankLayer(CDornDoc& doc, int slot, std::uint8_t alpha) {
    const LayerRecord& r = doc.m_Layers.rec[slot];
    if (!r.pBits || !r.pTrans || r.nWidth < 1 || r.nHeight < 1 || r.nRowSize < 1) return true;
    const std::size_t bitsSize = static_cast<std::size_t>(r.nBitsSize);
    const std::size_t planeSize = static_cast<std::size_t>(r.nPlaneSize);
    const std::size_t rowBytes = static_cast<std::size_t>(r.nRowSize),
                      width = static_cast<std::size_t>(r.nWidth);
    auto fill = [](std::uint8_t* p, std::size_t size, std::size_t from, std::size_t count, std::uint8_t v) {
        if (from < size) std::memset(p + from, v, std::min(count, size - from));
    };
    const bool finished = layer_rows::ForRowBands(
        r.nHeight, r.nWidth,
        [&](int y, int) {
            fill(r.pBits, bitsSize, static_cast<std::size_t>(y) * rowBytes, rowBytes, 0xFF);
            fill(r.pTrans, planeSize, static_cast<std::size_t>(y) * width, width, alpha);
        },
        [&](int y) {
            return !filters::ProgressOrStop(*doc.m_pImage,
                                            static_cast<int>(static_cast<std::int64_t>(y) * 100 / r.nHeight));
        });
    if (!finished) return false;
    // Whatever the buffers hold past the rows.
    const std::size_t rows = static_cast<std::size_t>(r.nHeight);
    if (bitsSize > rows * rowBytes)
        fill(r.pBits, bitsSize, rows * rowBytes, bitsSize - rows * rowBytes, 0xFF);
    if (planeSize > rows * width) fill(r.pTrans, planeSize, rows * width, planeSize - rows * width, alpha);
    return true;
}

}  // namespace

// ---- image size ---------------------------------------------------------------------------------------

bool CDornDoc::ResampleIntoLayer(int w, int h, float stepX, float stepY, int layer,
                                 const LayerTable& source) {
    if (!m_pImage) return false;
    return WriteLayerInPlace(*this, layer, true,
                             [&] { m_pImage->ResampleLayer(source, m_Layers, layer, w, h, stepX, stepY); });
}

bool CDornDoc::ResizeImageLayers(int a, int b) {
    const int W = m_Layers.nWidth, H = m_Layers.nHeight;
    if (!m_pImage || a < 1 || b < 1 || W < 1 || H < 1) return false;
    if (a == W && b == H) return true;
    const float sx = static_cast<float>(a) / static_cast<float>(W);
    const float sy = static_cast<float>(b) / static_cast<float>(H);
    const float stepX = static_cast<float>(W) / static_cast<float>(a);
    const float stepY = static_cast<float>(H) / static_cast<float>(b);

    // Every new size is checked before the first layer changes.
    struct Plan {
        int slot, x, y, w, h;
    };
    std::vector<Plan> plans;
    if (!SizeFits(a, b, m_Layers.nBpp)) return false;
    for (int slot : ChainOf(*this)) {
        const LayerRecord& r = m_Layers.rec[slot];
        Plan p{slot, Rnd(r.x * static_cast<double>(sx)), Rnd(r.y * static_cast<double>(sy)),
               std::max(1, Rnd(r.nWidth * static_cast<double>(sx))),
               std::max(1, Rnd(r.nHeight * static_cast<double>(sy)))};
        if (!SizeFits(std::max(p.w, a), std::max(p.h, b), PixelBits(r, m_Layers.nBpp))) return false;
        plans.push_back(p);
    }

    WaitCursor wait(Host());
    BusyScope busy(m_bBusy);
    if (ProgressSink* progress = Host().Progress()) progress->SetProgress(0);
    const HeaderCopy before(m_Layers);
    bool ok = before.Ok();
    for (const Plan& plan : plans) {
        if (!ok) break;
        DetachedLayer old(m_Layers, plan.slot, before.Table());
        const LayerRecord& o = old.Old();
        NewLayerParams p;
        p.imageType = static_cast<std::uint8_t>(m_Layers.nImageType);
        p.bpp = m_Layers.nBpp;
        p.palColors = m_Layers.nPalColors;
        p.slot = plan.slot;
        p.x = plan.x;
        p.y = plan.y;
        p.width = plan.w;
        p.height = plan.h;
        p.canvasWidth = a;
        p.canvasHeight = b;
        p.resetSelection = 1;
        p.painted = static_cast<std::uint8_t>(o.bPainted);
        p.kind = o.nKind;
        p.link = o.nLink;
        const std::uint8_t blankAlpha = p.alphaFill;
        p.unfilled = 1;
        if (!old.Ok() || !RecreateLayer(*this, std::move(p))) {
            old.Restore();
            ok = false;
            break;
        }
        // The new layer's pages are taken as it is written: the old ones go first where snapshot A has
        // the same bytes to read from.
        old.ShareTwin(m_SnapA.rec[plan.slot]);
        MakeBuffersShareable(m_Layers.rec[plan.slot]);
        // Stopped by the user: the caller goes back to the state saved before.
        if (!FillBlankLayer(*this, plan.slot, blankAlpha)) {
            ok = false;
            break;
        }
        ResizeMeasurePlanes(*this, plan.slot);
        LayerRecord& r = m_Layers.rec[plan.slot];
        if (o.nKind == kLayerText) {
            // The text is kept whole (its face name too) and re-laid out at the scaled origin and size.
            old.GiveTextBack();
            r.nTextX = Rnd(o.nTextX * static_cast<double>(sx));
            r.nTextY = Rnd(o.nTextY * static_cast<double>(sy));
            r.nFontSize = static_cast<int>(std::min(sx, sy) * static_cast<float>(o.nFontSize));
        }
        if (!ResampleIntoLayer(plan.w, plan.h, stepX, stepY, plan.slot, old.Table())) ok = false;
        RebuildShadow(*this, plan.slot, o);
        // Stopped by the user: the caller goes back to the state saved before.
        if (m_pImage->bStopped) {
            ok = false;
            break;
        }
    }
    Frame().m_nNewWidth = m_Layers.nWidth;
    Frame().m_nNewHeight = m_Layers.nHeight;
    Host().UpdateAllViews(*this, kHintGeometry);
    return ok;
}

// ---- canvas size --------------------------------------------------------------------------------------

bool CDornDoc::ResizeCanvasLayers(int a, int b, int anchor) {
    const int W = m_Layers.nWidth, H = m_Layers.nHeight;
    if (!m_pImage || a < 1 || b < 1) return false;
    if (a == W && b == H) return true;
    if (anchor < 0 || anchor > 8) anchor = 0;
    const std::vector<int> chain = ChainOf(*this);
    if (!SizeFits(a, b, m_Layers.nBpp)) return false;
    for (int slot : chain)
        if (!SizeFits(a, b, PixelBits(m_Layers.rec[slot], m_Layers.nBpp))) return false;

    WaitCursor wait(Host());
    BusyScope busy(m_bBusy);
    if (ProgressSink* progress = Host().Progress()) progress->SetProgress(0);
    const HeaderCopy before(m_Layers);
    bool ok = before.Ok();
    for (int slot : chain) {
        if (!ok) break;
        DetachedLayer old(m_Layers, slot, before.Table());
        const LayerRecord& o = old.Old();
        const int bits = PixelBits(o, m_Layers.nBpp);
        // Whole bytes a pixel: the new layer is made unfilled and each of its rows written once below,
        // its blank parts as the creation would have filled them, so the picture's first touch runs over
        // the cores between progress reports.
        const bool byteRows = bits >= 8;
        NewLayerParams p = RecreateParams(m_Layers, slot, o, a, b, a, b);
        const std::uint8_t blankBits = 0xFF, blankAlpha = p.alphaFill;
        p.unfilled = byteRows ? 1 : 0;
        if (!old.Ok() || !RecreateLayer(*this, std::move(p))) {
            old.Restore();
            ok = false;
            break;
        }
        ResizeMeasurePlanes(*this, slot);
        // A text layer keeps its text: it is laid out again from it.
        old.GiveTextBack();
        const LayerRecord& r = m_Layers.rec[slot];
        const int w = o.nWidth, h = o.nHeight;
        const int col = anchor % 3, row = anchor / 3;
        const int dx = col == 0 ? 0 : (col == 1 ? (a - w) / 2 : a - w);
        const int dy = row == 0 ? b - h : (row == 1 ? (b - h) / 2 : 0);
        const bool written = WriteLayerInPlace(*this, slot, true, [&] {
            if (o.nKind == kLayerText) {
                // The text origin (layer columns, rows from the bottom) moves with the pixels, so a
                // re-edit draws the text where it shows.
                m_Layers.rec[slot].nTextX = o.nTextX + dx;
                m_Layers.rec[slot].nTextY = o.nTextY + dy;
            }
            // Only the old pixels that land inside the new layer: a smaller canvas crops.
            const bool source = o.pBits && o.pTrans;
            const int j0 = std::max(0, -dx), j1 = std::min(w, r.nWidth - dx);
            const int i0 = std::max(0, -dy), i1 = std::min(h, r.nHeight - dy);
            const std::size_t span = j1 > j0 ? static_cast<std::size_t>(j1 - j0) : 0;
            // Progress between bands of rows; a stop leaves the rest of the new layer unwritten, and the
            // command goes back to the state saved before.
            const auto progress = [&](int y) {
                return !filters::ProgressOrStop(
                    *m_pImage, static_cast<int>(static_cast<std::int64_t>(y) * 100 / r.nHeight));
            };
            if (byteRows) {
                const std::size_t step = static_cast<std::size_t>(bits / 8);
                const std::size_t rowBytes = static_cast<std::size_t>(r.nRowSize);
                const std::size_t width = static_cast<std::size_t>(r.nWidth);
                const bool finished = layer_rows::ForRowBands(
                    r.nHeight, r.nWidth,
                    [&](int y, int) {
                        std::uint8_t* out = m_Layers.pWorkBits + static_cast<std::size_t>(y) * rowBytes;
                        std::uint8_t* trans = m_Layers.pWorkTrans + static_cast<std::size_t>(y) * width;
                        const int i = y - dy;
                        if (!source || span == 0 || i < i0 || i >= i1) {
                            std::memset(out, blankBits, rowBytes);
                            std::memset(trans, blankAlpha, width);
                            return;
                        }
                        const std::size_t at = static_cast<std::size_t>(j0 + dx);
                        std::memset(out, blankBits, at * step);
                        std::memcpy(out + at * step,
                                    o.pBits + static_cast<std::size_t>(i) * o.nRowSize +
                                        static_cast<std::size_t>(j0) * step,
                                    span * step);
                        std::memset(out + (at + span) * step, blankBits, rowBytes - (at + span) * step);
                        std::memset(trans, blankAlpha, at);
                        std::memcpy(trans + at,
                                    o.pTrans + static_cast<std::size_t>(i) * static_cast<std::size_t>(w) + j0,
                                    span);
                        std::memset(trans + at + span, blankAlpha, width - at - span);
                    },
                    progress);
                if (!finished) return;
                // Whatever the buffers hold past the rows is blank too.
                const std::size_t rowsBytes = rowBytes * static_cast<std::size_t>(r.nHeight);
                const std::size_t plane = width * static_cast<std::size_t>(r.nHeight);
                if (static_cast<std::size_t>(r.nBitsSize) > rowsBytes)
                    std::memset(m_Layers.pWorkBits + rowsBytes, blankBits,
                                static_cast<std::size_t>(r.nBitsSize) - rowsBytes);
                if (static_cast<std::size_t>(r.nPlaneSize) > plane)
                    std::memset(m_Layers.pWorkTrans + plane, blankAlpha,
                                static_cast<std::size_t>(r.nPlaneSize) - plane);
                return;
            }
            if (!source || span == 0) return;
            for (int i = i0; i < i1; ++i) {
                if ((i - i0) % layer_rows::kProgressBand == 0 && !progress(i - i0)) return;
                std::memcpy(m_Layers.pWorkTrans +
                                static_cast<std::size_t>(i + dy) * static_cast<std::size_t>(r.nWidth) +
                                static_cast<std::size_t>(j0 + dx),
                            o.pTrans + static_cast<std::size_t>(i) * static_cast<std::size_t>(w) + j0, span);
                for (int j = j0; j < j1; ++j)
                    CopyPixel(o.pBits, o.nRowSize, j, i, m_Layers.pWorkBits, r.nRowSize, j + dx, i + dy,
                              bits);
            }
        });
        if (!written) {
            ok = false;
            continue;
        }
        RebuildShadow(*this, slot, o);
        // Stopped by the user: the caller goes back to the state saved before.
        if (m_pImage->bStopped) {
            ok = false;
            break;
        }
    }
    Frame().m_nNewWidth = m_Layers.nWidth;
    Frame().m_nNewHeight = m_Layers.nHeight;
    Host().UpdateAllViews(*this, kHintGeometry);
    return ok;
}

namespace {

// The common path of the two size commands: dialog, checks, pre-save, resize, history.
template <class Resize>
void RunSizeCommand(CDornDoc& doc, int commandId, int dialogId, const char* historyName, Resize resize) {
    DocumentHost& host = doc.Host();
    if (!doc.HasImage() || !host.SelectTool(commandId)) return;
    FrameValues& f = doc.Frame();
    // The dialog opens under the tool bar: its vertical middle plus 6.
    const RectI bar = host.ToolBarRect();
    f.m_nPopupY = bar.bottom - (bar.bottom - bar.top) / 2 + 6;
    DocumentDialogRequest request;
    request.dialog = dialogId;
    request.width = doc.m_Layers.nWidth;
    request.height = doc.m_Layers.nHeight;
    const bool accepted = host.RunDialog(doc, request) == kIdOk;
    if (accepted && host.IsActiveDocument(doc)) {
        // Sizes are checked before anything is touched: a refused size changes nothing.
        if (f.m_nReqWidth < 1 || f.m_nReqHeight < 1) {
            host.MessageBox(kMsgSizeBelowOne);
        } else if (!SizeFits(f.m_nReqWidth, f.m_nReqHeight, doc.m_Layers.nBpp)) {
            host.MessageBox(kMsgSizeTooLarge);
        } else {
            KeptFloating floating(doc);
            const KeptSelection selection(doc);
            ClearSelection(doc);
            doc.SaveAllLayersToUndo();
            doc.BeginStoppableOperation();
            const bool resized = resize(f.m_nReqWidth, f.m_nReqHeight);
            const bool stopped = doc.TakeOperationStopped();
            if (resized && !stopped) {
                f.m_nCurTool = commandId;
                doc.PushUndo(historyName, kUndoCanvas, -1);
            } else if (doc.m_nUndoPos >= 0) {
                // A failed allocation half way, or the user's stop: back to the state saved just before,
                // the selection too when the user stopped.
                doc.UndoStep(doc.m_nUndoPos);
                if (stopped) {
                    floating.Restore(doc);
                    selection.Restore(doc, kOutlineMs);
                }
                if (!stopped) host.MessageBox(kMsgSizeTooLarge);
            }
        }
    }
    host.ResetToolButtons();
    f.m_nCurTool = -1;
}

}  // namespace

void CDornDoc::OnImageSize() {
    RunSizeCommand(*this, ID_IMAGE_SIZE, kDlgImageSize, "이미지크기",
                   [this](int w, int h) { return ResizeImageLayers(w, h); });
}

void CDornDoc::OnCanvasSize() {
    RunSizeCommand(*this, ID_CANVAS_SIZE, kDlgCanvasSize, "캔버스크기조정",
                   [this](int w, int h) { return ResizeCanvasLayers(w, h, Frame().m_nReqAnchor); });
}

// ---- rotation -----------------------------------------------------------------------------------------

RectI CDornDoc::LayerBounds(int layer) const {
    if (!IsValidLayerIndex(layer)) return RectI{-1, -1, 0, 0};
    const LayerRecord& r = m_Layers.rec[layer];
    if (const std::optional<RectI> b = ContentOf(r)) return *b;
    return RectI{r.nWidth - 1, r.nHeight - 1, 0, 0};
}

bool CDornDoc::CropLayerToRect(int layer, const RectI& bounds, int cw, int ch) {
    if (!IsLayerInChain(layer) || cw < 1 || ch < 1) return false;
    const int nw = bounds.right - bounds.left + 1, nh = bounds.bottom - bounds.top + 1;
    if (nw < 1 || nh < 1) return false;
    const LayerRecord& live = m_Layers.rec[layer];
    if (!SizeFits(std::max(nw, cw), std::max(nh, ch), PixelBits(live, m_Layers.nBpp))) return false;
    WaitCursor wait(Host());
    DetachedLayer old(m_Layers, layer);
    const LayerRecord& o = old.Old();
    NewLayerParams p;
    p.imageType = static_cast<std::uint8_t>(m_Layers.nImageType);
    p.bpp = m_Layers.nBpp;
    p.palColors = m_Layers.nPalColors;
    p.slot = layer;
    p.width = nw;
    p.height = nh;
    p.canvasWidth = cw;
    p.canvasHeight = ch;
    p.resetSelection = 1;
    p.painted = static_cast<std::uint8_t>(o.bPainted);
    p.kind = o.nKind;
    p.link = o.nLink;
    if (!old.Ok() || !RecreateLayer(*this, std::move(p))) {
        old.Restore();
        return false;
    }
    ResizeMeasurePlanes(*this, layer);
    old.GiveTextBack();
    const int bits = PixelBits(o, m_Layers.nBpp);
    const bool stored = WriteLayerInPlace(*this, layer, true, [&] {
        const LayerRecord& r = m_Layers.rec[layer];
        if (bits % 8 == 0 && o.pBits && o.pTrans) {
            // Whole-byte pixels: each row is one run copied from the old layer between runs of colour 0.
            const std::size_t step = static_cast<std::size_t>(bits / 8);
            const int x0 = std::clamp(-bounds.left, 0, r.nWidth);
            const int x1 = std::clamp(o.nWidth - bounds.left, x0, r.nWidth);
            for (int y = 0; y < r.nHeight; ++y) {
                std::uint8_t* row =
                    m_Layers.pWorkBits + static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nRowSize);
                const int oy = y + bounds.top;
                if (oy < 0 || oy >= o.nHeight || x0 >= x1) {
                    std::memset(row, 0, step * static_cast<std::size_t>(r.nWidth));
                    continue;
                }
                std::memset(row, 0, step * static_cast<std::size_t>(x0));
                std::memcpy(row + step * static_cast<std::size_t>(x0),
                            o.pBits + static_cast<std::size_t>(oy) * static_cast<std::size_t>(o.nRowSize) +
                                step * static_cast<std::size_t>(x0 + bounds.left),
                            step * static_cast<std::size_t>(x1 - x0));
                std::memset(row + step * static_cast<std::size_t>(x1), 0,
                            step * static_cast<std::size_t>(r.nWidth - x1));
                std::memcpy(m_Layers.pWorkTrans +
                                static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nWidth) + x0,
                            o.pTrans + static_cast<std::size_t>(oy) * static_cast<std::size_t>(o.nWidth) +
                                static_cast<std::size_t>(x0 + bounds.left),
                            static_cast<std::size_t>(x1 - x0));
            }
            return;
        }
        for (int y = 0; y < r.nHeight; ++y)
            for (int x = 0; x < r.nWidth; ++x) {
                const int ox = x + bounds.left, oy = y + bounds.top;
                const bool inside =
                    o.pBits && o.pTrans && ox >= 0 && oy >= 0 && ox < o.nWidth && oy < o.nHeight;
                if (!inside) {
                    // Outside the old layer: colour 0, and the new layer's clear transparency stays.
                    ZeroPixel(m_Layers.pWorkBits, r.nRowSize, x, y, bits);
                    continue;
                }
                CopyPixel(o.pBits, o.nRowSize, ox, oy, m_Layers.pWorkBits, r.nRowSize, x, y, bits);
                m_Layers.pWorkTrans[static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nWidth) +
                                    static_cast<std::size_t>(x)] =
                    o.pTrans[static_cast<std::size_t>(oy) * static_cast<std::size_t>(o.nWidth) +
                             static_cast<std::size_t>(ox)];
            }
    });
    if (!stored) return false;
    m_Layers.rec[layer].x = 0;
    m_Layers.rec[layer].y = 0;
    RebuildShadow(*this, layer, o);
    return true;
}

bool CDornDoc::CropLayerToContent(int layer, int canvasWidth, int canvasHeight) {
    if (!IsLayerInChain(layer)) return false;
    if (m_Layers.rec[layer].nKind == kLayerText) return true;
    // A layer with no content keeps one (clear) pixel's worth, so no layer is made smaller than 1.
    const RectI bounds = ContentOf(m_Layers.rec[layer]).value_or(RectI{0, 0, 0, 0});
    const bool ok = CropLayerToRect(layer, bounds, canvasWidth, canvasHeight);
    Frame().m_nNewWidth = m_Layers.nWidth;
    Frame().m_nNewHeight = m_Layers.nHeight;
    Host().UpdateAllViews(*this, kHintGeometry);
    return ok;
}

bool CDornDoc::RotationRefused(int layer) {
    if (layer == -1) {
        for (int slot : ChainOf(*this))
            if (m_Layers.rec[slot].nKind == kLayerText) {
                Host().MessageBox(kMsgTextInChain);
                return true;
            }
        return false;
    }
    if (IsValidLayerIndex(layer) && m_Layers.rec[layer].nKind == kLayerText) {
        Host().MessageBox(kMsgTextCurrent);
        return true;
    }
    return false;
}

bool CDornDoc::ApplyCanvasRotation(double angle, int layer) {
    if (!m_pImage || RotationRefused(layer)) return false;
    // Checked first, so a document without a window is never left rotated without a history entry.
    if (!Host().IsActiveDocument(*this)) return false;
    const bool all = layer == -1;
    if (!all && !IsLayerInChain(layer)) return false;
    const std::vector<int> targets = all ? ChainOf(*this) : std::vector<int>{layer};
    const auto fa = static_cast<float>(angle);

    // A quarter turn of the whole picture turns the canvas with it: every layer's placement turns about
    // the canvas, so the composed picture comes out turned and four turns give back every position.
    const bool quarter = all && std::fmod(angle, 90.0) == 0.0;
    const int W = m_Layers.nWidth, H = m_Layers.nHeight;
    int cw = all ? 0 : W, ch = all ? 0 : H;
    if (quarter) {
        Plaxon::RotatedSize(W, H, fa, cw, ch);
    } else if (all) {
        for (int slot : targets) {
            int rw = 0, rh = 0;
            Plaxon::RotatedSize(m_Layers.rec[slot].nWidth, m_Layers.rec[slot].nHeight, fa, rw, rh);
            cw = std::max(cw, rw);
            ch = std::max(ch, rh);
        }
    }
    for (int slot : targets) {
        int rw = 0, rh = 0;
        Plaxon::RotatedSize(m_Layers.rec[slot].nWidth, m_Layers.rec[slot].nHeight, fa, rw, rh);
        if (!SizeFits(std::max(rw, cw), std::max(rh, ch), PixelBits(m_Layers.rec[slot], m_Layers.nBpp)))
            return false;
    }

    WaitCursor wait(Host());
    const HeaderCopy before(m_Layers);
    bool ok = before.Ok();
    for (int slot : targets) {
        if (!ok) break;
        SelectLayer(slot);
        int rw = 0, rh = 0;
        Plaxon::RotatedSize(m_Layers.rec[slot].nWidth, m_Layers.rec[slot].nHeight, fa, rw, rh);
        DetachedLayer old(m_Layers, slot, before.Table());
        const LayerRecord& o = old.Old();
        NewLayerParams p = RecreateParams(m_Layers, slot, o, rw, rh, cw, ch);
        if (quarter) {
            // Layer pixel L shows at canvas point L + P, P = (x, -y) (rows from the bottom). The turn
            // maps a point q of a w x h grid to R q - m(w, h), m being the turned grid's lowest corner;
            // so P' = R P - m(W, H) + m(w, h).
            const Plaxon::RotatedBox canvas = Plaxon::RotatedCorners(1, W, H, fa);
            const Plaxon::RotatedBox grid = Plaxon::RotatedCorners(1, o.nWidth, o.nHeight, fa);
            const int k = ((static_cast<int>(std::llround(angle / 90.0)) % 4) + 4) % 4;
            static constexpr int kC[4] = {1, 0, -1, 0};
            static constexpr int kS[4] = {0, -1, 0, 1};
            const std::int64_t px = o.x, py = -static_cast<std::int64_t>(o.y);
            const std::int64_t qx = kC[k] * px - kS[k] * py - canvas.minX + grid.minX;
            const std::int64_t qy = kS[k] * px + kC[k] * py - canvas.minY + grid.minY;
            p.x = static_cast<int>(qx);
            p.y = static_cast<int>(-qy);
        }
        // An image or raster layer is made unfilled and given creation's bytes on the old pages if it can.
        const bool refill = g_layersInPlace && (o.nKind == kLayerImage || o.nKind == kLayerRaster);
        if (refill) p.unfilled = 1;
        if (!old.Ok() || !RecreateLayer(*this, std::move(p))) {
            old.Restore();
            ok = false;
            break;
        }
        ResizeMeasurePlanes(*this, slot);
        // A measurement layer is drawn again from its items; it keeps only the new empty buffers.
        if (o.nKind == kLayerMeasure) continue;
        // The turned layer's pages are taken as it is written: the old ones go first where snapshot A
        // has the same bytes to read from.
        if (refill)
            FillRecreated(*this, slot, old);
        else
            old.ShareTwin(m_SnapA.rec[slot]);
        if (!WriteLayerInPlace(*this, slot, true,
                               [&] { m_pImage->RotateLayer(old.Table(), m_Layers, slot, fa); })) {
            ok = false;
            continue;
        }
        RebuildShadow(*this, slot, o);
        // Stopped by the user: the caller goes back to the state saved before.
        if (m_pImage->bStopped) {
            ok = false;
            break;
        }
    }

    if (all && ok && !quarter) {
        // The canvas becomes the content of all layers together; every layer is cut by that one
        // rectangle, so the layers keep their places relative to each other.
        std::optional<RectI> joint;
        for (int slot : targets) {
            const std::optional<RectI> b = ContentOf(m_Layers.rec[slot]);
            if (!b) continue;
            if (!joint) {
                joint = b;
            } else {
                joint->left = std::min(joint->left, b->left);
                joint->top = std::min(joint->top, b->top);
                joint->right = std::max(joint->right, b->right);
                joint->bottom = std::max(joint->bottom, b->bottom);
            }
        }
        if (joint) {
            const int jw = joint->right - joint->left + 1, jh = joint->bottom - joint->top + 1;
            for (int slot : targets)
                if (!KeepWholeTurnedLayer(*this, slot, *joint, jw, jh) &&
                    !CropLayerToRect(slot, *joint, jw, jh))
                    ok = false;
        }
    }
    Frame().m_nNewWidth = m_Layers.nWidth;
    Frame().m_nNewHeight = m_Layers.nHeight;
    Host().UpdateAllViews(*this, kHintGeometry);
    return ok;
}

void CDornDoc::RotateCommand(int toolId, std::string_view name, double angle, int layer) {
    FrameValues& f = Frame();
    f.m_nCurTool = toolId;
    // A refused rotation changes nothing, the selection included.
    if (!m_pImage || RotationRefused(layer) || !Host().IsActiveDocument(*this)) {
        f.m_nCurTool = -1;
        return;
    }
    KeptFloating floating(*this);
    const KeptSelection selection(*this);
    ClearSelection(*this);
    f.m_nCurTool = toolId;
    if (layer == -1) SaveAllLayersToUndo();
    bool ok, stopped;
    {
        BusyScope busy(m_bBusy);
        BeginStoppableOperation();
        ok = ApplyCanvasRotation(angle, layer);
        stopped = TakeOperationStopped();
        if (stopped) ok = false;
    }
    if (ok) {
        m_dRotateAngle = angle;
        PushUndo(name, layer == -1 ? kUndoWholePicture : kUndoPixels, -1);
    } else if (m_nUndoPos >= 0) {
        UndoStep(m_nUndoPos);
        // Stopped by the user: the selection and a floating layer are as they were too.
        if (stopped) {
            floating.Restore(*this);
            selection.Restore(*this, kOutlineMs);
        }
    }
    f.m_nCurTool = -1;
}

void CDornDoc::OnRotateCanvas90Cw() {
    RotateCommand(ID_CANVAS_ROTATE_90CW, "캔버스 90 우회전", 90.0, -1);
}
void CDornDoc::OnRotateCanvas90Ccw() {
    RotateCommand(ID_CANVAS_ROTATE_90CCW, "캔버스 90 좌회전", -90.0, -1);
}
void CDornDoc::OnRotateCanvas180() {
    RotateCommand(ID_CANVAS_ROTATE_180, "캔버스 180 회전", 180.0, -1);
}
void CDornDoc::OnRotateLayer90Cw() {
    RotateCommand(ID_LAYER_ROTATE_90CW, "레이어 90 우회전", 90.0, m_nCurLayer);
}
void CDornDoc::OnRotateLayer90Ccw() {
    RotateCommand(ID_LAYER_ROTATE_90CCW, "레이어 90 좌회전", -90.0, m_nCurLayer);
}
void CDornDoc::OnRotateLayer180() {
    RotateCommand(ID_LAYER_ROTATE_180, "레이어 180 회전", 180.0, m_nCurLayer);
}

// ---- flips and the negative -----------------------------------------------------------------------------

namespace {

// Runs a flip on every layer (all) or the current one, through the work image, and records it.
void FlipCommand(CDornDoc& doc, int commandId, const char* name, bool all, bool mirror) {
    FrameValues& f = doc.Frame();
    f.m_nCurTool = commandId;
    ClearSelection(doc);
    f.m_nCurTool = commandId;
    if (!doc.m_pImage || !doc.IsLayerInChain(doc.m_nCurLayer)) {
        f.m_nCurTool = -1;
        return;
    }
    if (all) doc.SaveAllLayersToUndo();
    const std::vector<int> targets = all ? ChainOf(doc) : std::vector<int>{doc.m_nCurLayer};
    bool ok = true;
    {
        BusyScope busy(doc.m_bBusy);
        for (int slot : targets) {
            auto flip = [&] {
                if (mirror)
                    doc.m_pImage->MirrorLayer(doc.m_Layers, slot);
                else
                    doc.m_pImage->FlipLayer(doc.m_Layers, slot);
            };
            // An image or raster layer is flipped in its own buffers (the engine swaps its rows or pixels
            // there), with no second copy of the picture.
            const int kind = doc.m_Layers.rec[slot].nKind;
            if (g_layersInPlace && (kind == kLayerImage || kind == kLayerRaster)) {
                if (!WriteLayerInPlace(doc, slot, true, flip)) ok = false;
                continue;
            }
            if (!doc.LoadLayerToWorkImage(slot)) {
                ok = false;
                continue;
            }
            flip();
            if (!doc.StoreWorkImageToLayer(slot, true)) ok = false;
        }
    }
    if (ok)
        doc.PushUndo(name, all ? kUndoWholePicture : kUndoPixels, -1);
    else if (doc.m_nUndoPos >= 0)
        doc.UndoStep(doc.m_nUndoPos);  // part of the picture flipped: back to the state before
    f.m_nCurTool = -1;
}

}  // namespace

void CDornDoc::OnFlipHorizontal() {
    FlipCommand(*this, ID_CANVAS_FLIP_HORZ, "수평제비회전", true, true);
}
void CDornDoc::OnFlipVertical() {
    FlipCommand(*this, ID_CANVAS_FLIP_VERT, "수직제비회전", true, false);
}
void CDornDoc::OnLayerFlipHorizontal() {
    FlipCommand(*this, ID_LAYER_FLIP_HORZ, "레이어 수평제비회전", false, true);
}
void CDornDoc::OnLayerFlipVertical() {
    FlipCommand(*this, ID_LAYER_FLIP_VERT, "레이어 수직제비회전", false, false);
}

void CDornDoc::OnInvert() {
    if (!m_pImage || !IsLayerInChain(m_nCurLayer)) return;
    // A text layer holds coverage, not colours: inverting it would turn its text inside out.
    if (m_Layers.rec[m_nCurLayer].nKind == kLayerText) {
        Host().MessageBox(kMsgTextLayer);
        return;
    }
    Frame().m_nCurTool = ID_IMAGE_INVERT;
    RestoreCommittedSnapshot(false, m_nCurLayer);
    BeginStoppableOperation();
    // A stopped pass stores nothing and records nothing.
    RunLayerCommand(
        -1,
        [](Plaxon& image, LayerTable& table, int layer) {
            return image.NegateCanvas(table, layer) && !image.bStopped;
        },
        "반전변환");
    // Stopped by the user: the work image held the part done; it follows the layer again.
    if (TakeOperationStopped()) LoadLayerToWorkImage(m_nCurLayer);
    Frame().m_nCurTool = -1;
}
