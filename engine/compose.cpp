// Composing a document's layers into 32-bit pictures: the view's paint, merging and flattening.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/blend_modes.h"
#include "engine/compose_maps.h"
#include "engine/plaxon.h"
#include "platform/core/composite_surface.h"

// ---- layer composition --------------------------------------------------------------------------------

void Plaxon::ComposeLayer(bool black, int layer, const LayerTable& table, int offX, int offY, int destLeft,
                          int destTop, int destRight, int destBottom, std::uint32_t* bits, float zoomX,
                          float zoomY, int baseLayer) const {
    // Each screen pixel of the destination is mapped back to a canvas pixel and from there to a
    // layer pixel, so zooming repeats or skips layer pixels and never blends neighbours. The
    // result goes on top of what bits already holds, which must be (destRight - destLeft) *
    // (destBottom - destTop) pixels with the bottom row first.
    const LayerRecord* rp = LayerAt(table, layer);
    const int w = destRight - destLeft;
    const int h = destBottom - destTop;
    if (!rp || !bits || w <= 0 || h <= 0 || table.nWidth <= 0 || table.nHeight <= 0) return;
    // Written as a negated test so that a NaN zoom is refused too; DisplayMaps divides by both
    // values.
    if (!(zoomX > 0.0f) || !(zoomY > 0.0f)) return;
    const LayerRecord& r = *rp;
    // The row loop forms pointers from ly and the strides alone, so the buffers must be proven
    // large enough here.
    if (!LayerBuffersUsable(table, r)) return;

    SpanStyle style = MakeSpanStyle(table, r, black, layer == baseLayer);
    const DisplayMaps maps(table.nWidth, table.nHeight, offX, offY, zoomX, zoomY);
    // The column map is the same for each row and is worked out once, with -1 for columns the
    // layer does not reach. With zoomX 2 and offX 10, screen column 15 lies on canvas column
    // floor(5 * 0.5) = 2; a layer at x = 1 gives column 1, one at x = 3 gives -1.
    std::vector<int> colMap(static_cast<std::size_t>(w));
    for (int i = 0; i < w; ++i) {
        const int lx = maps.CanvasColumn(destLeft + i) - r.x;
        colMap[static_cast<std::size_t>(i)] = (lx >= 0 && lx < r.nWidth) ? lx : -1;
    }
    // The product is taken in 64 bits so that it cannot overflow. A 256 x 256 area is just large
    // enough to be split; 256 x 255 stays on one thread.
    const bool parallel = s_bParallelCompose && static_cast<std::int64_t>(w) * h >= 65536;
    // A solid source takes its colour from style.solid, so the transparency plane stands in for
    // the colour rows, and the stride must then be nWidth, not nRowSize.
    const std::uint8_t* colourRows = style.source == SpanSource::kSolid ? r.pTrans : r.pBits;
    const std::size_t colourStride =
        static_cast<std::size_t>(style.source == SpanSource::kSolid ? r.nWidth : r.nRowSize);
    // Rows are independent of each other, so splitting them over cores gives the same bytes.
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (parallel)
#else
    (void)parallel;
#endif
    for (int row = 0; row < h; ++row) {
        // Columns subtract r.x but rows add r.y: with y = 3, canvas row 0 shows layer row 3. A row
        // outside the layer leaves the pixels of the layers composed before it.
        const int ly = maps.CanvasRowOfBufferRow(destBottom, row) + r.y;
        if (ly < 0 || ly >= r.nHeight) continue;
        ComposeSpan(bits + static_cast<std::size_t>(row) * static_cast<std::size_t>(w), w, colMap.data(),
                    colourRows + static_cast<std::size_t>(ly) * colourStride,
                    r.pTrans + static_cast<std::size_t>(ly) * static_cast<std::size_t>(r.nWidth), style);
    }
}

// Follows nNext from startLayer and composes each visible layer onto the result of the previous
// ones, so chain order is stacking order. A maxLayers of 0 or less means no limit.
void Plaxon::ComposeLayerChain(int startLayer, const LayerTable& table, std::uint32_t* bits, int maxLayers,
                               int baseLayer, int offX, int offY, const RectI& destRect, float zoomX,
                               float zoomY) const {
    // Chains come from files: a loop or a slot outside 0..39 ends the walk.
    bool seen[kMaxLayers] = {};
    int count = 0;
    for (int i = startLayer; i >= 0 && i < kMaxLayers && !seen[i]; i = table.rec[i].nNext) {
        if (maxLayers > 0 && count >= maxLayers) break;
        seen[i] = true;
        // Hidden layers use up the limit too, as the count rises before the visibility test. With
        // maxLayers 2 and a chain 0, 3, 5 where 3 is hidden, only layer 0 is composed.
        ++count;
        if (table.rec[i].bVisible != 1) continue;
        ComposeLayer(false, i, table, offX, offY, destRect.left, destRect.top, destRect.right,
                     destRect.bottom, bits, zoomX, zoomY, baseLayer);
    }
}

// An empty vector means failure: a bad canvas size, too many bytes or no memory. A canvas on which
// nothing is visible comes back full size with zero pixels, so callers can test empty() alone.
std::vector<std::uint32_t> Plaxon::ComposeCanvas(const LayerTable& table, int startLayer, int maxLayers,
                                                 int baseLayer) const {
    std::vector<std::uint32_t> canvas;
    const int w = table.nWidth;
    const int h = table.nHeight;
    if (w <= 0 || h <= 0) return canvas;
    const std::int64_t count = static_cast<std::int64_t>(w) * h;
    if (count * 4 > kMaxBufferBytes) return canvas;
    try {
        canvas.assign(static_cast<std::size_t>(count), 0u);
    } catch (const std::bad_alloc&) {
        return canvas;
    }
    // At zoom 1 with no offset, buffer row and canvas storage row coincide: for h = 100 and row 7,
    // v is 93 and the canvas row is 100 - 93 = 7. MergeCanvasIntoLayer relies on this when it
    // copies row by row.
    ComposeLayerChain(startLayer, table, canvas.data(), maxLayers, baseLayer, 0, 0, RectI{0, 0, w, h}, 1.0f,
                      1.0f);
    return canvas;
}

// ---- merge and flatten ----------------------------------------------------------------------------------

namespace {

// The composed canvas in the canvas's own pixel format plus its transparency plane, loaded into `layer`
// with the canvas geometry at (0, 0). Buffers too small for the canvas (a text layer's 8-bit rows on a
// true-colour canvas) are replaced first.
bool MergeCanvasIntoLayer(LayerTable& table, int layer, const std::vector<std::uint32_t>& canvas) {
    LayerRecord* r = Plaxon::LayerAt(table, layer);
    if (!r) return false;
    const int w = table.nWidth;
    const int h = table.nHeight;
    const bool indexed = table.nPalColors != 0;
    const int depth = indexed ? table.nBpp : 24;
    const std::int64_t rowBytes = DibRowBytes(table.nBpp, w);
    std::vector<std::uint8_t> rows;
    std::vector<std::uint8_t> plane;
    try {
        // The new content is built in temporary buffers first, so running out of memory here
        // leaves the layer as it was.
        rows.assign(static_cast<std::size_t>(rowBytes * h), 0);
        plane.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* src = canvas.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        std::uint8_t* dst = rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes);
        std::uint8_t* alpha = plane.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) {
            // Alpha is the top byte, then red, green and blue: 0x80402010 has alpha 128, red 64,
            // green 32 and blue 16. True-colour rows store the channels as blue, green, red.
            const std::uint32_t q = src[x];
            // The layer stores colours, not colours scaled by their alpha, so it shows what was shown.
            const int a = static_cast<int>(q >> 24);
            alpha[x] = static_cast<std::uint8_t>(a);
            const std::uint8_t blue = StoredChannelForShown(a, static_cast<int>(q & 0xFF));
            const std::uint8_t green = StoredChannelForShown(a, static_cast<int>((q >> 8) & 0xFF));
            const std::uint8_t red = StoredChannelForShown(a, static_cast<int>((q >> 16) & 0xFF));
            if (!indexed) {
                dst[3 * x] = blue;
                dst[3 * x + 1] = green;
                dst[3 * x + 2] = red;
            } else {
                // This searches the palette for each pixel, so the cost grows with canvas area
                // times palette size; an exact match ends the search early.
                const int index = Plaxon::NearestCanvasPaletteIndexRgb(table, red, green, blue);
                SetBufferPixelIndex(rows.data(), depth, static_cast<int>(rowBytes), x, y, index);
            }
        }
    }
    // Buffers too small for the canvas are replaced; all new ones are had before anything changes.
    LayerRecord sized = *r;
    if (!Plaxon::SetRecordGeometry(sized, table.nBpp, w, h)) return false;
    std::uint8_t* fresh[3] = {};
    const std::int64_t had[3] = {r->nBitsSize, r->nPlaneSize, r->nPlaneSize};
    const std::int64_t need[3] = {sized.nBitsSize, sized.nPlaneSize, sized.nPlaneSize};
    MarkLayerWritten(*r);
    // These are the addresses of the record's own pointers, so the swap below updates the record
    // itself. The shadow plane needs as many bytes as the transparency plane.
    std::uint8_t** buffers[3] = {&r->pBits, &r->pTrans, &r->pShadow};
    for (int i = 0; i < 3; ++i) {
        if (*buffers[i] && had[i] >= need[i]) continue;
        fresh[i] = AllocLayerBufferFilled(static_cast<std::size_t>(need[i]), 0);
        if (!fresh[i]) {
            // The array starts as all nulls, so this loop gives back just what was allocated in
            // this call; the record still owns its old buffers.
            for (std::uint8_t* p : fresh) FreeLayerBuffer(p);
            return false;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (!fresh[i]) continue;
        FreeLayerBuffer(*buffers[i]);
        *buffers[i] = fresh[i];
    }
    // The record takes the new geometry only once its buffers can hold it. With x and y at 0,
    // layer rows and canvas rows then match.
    Plaxon::SetRecordGeometry(*r, table.nBpp, w, h);
    r->x = 0;
    r->y = 0;
    return Plaxon::LoadRowsIntoLayer(table, layer, plane.data(), rows.data(), -1);
}

}  // namespace

// ---- the view's paint -----------------------------------------------------------------------------------

bool Plaxon::DrawLayers(LayerTable& table, int startLayer, int currentLayer, int outlineMode, int blinkPhase,
                        int maxLayers, CompositeSurface* target, COLORREF gridColour, COLORREF outlineColour,
                        COLORREF secondOutlineColour, int gridGap, int shadeUnselected, const RectI& viewRect,
                        float zoomX, float zoomY, int fitToView, int present, int mode, int baseLayer,
                        int recompose, std::uint32_t* compositeOut) {
    const int cw = table.nWidth;
    const int ch = table.nHeight;
    if (cw <= 0 || ch <= 0) return false;

    // These modes work on the whole canvas at zoom 1 and never touch the target. Mode 3 copies the
    // picture to compositeOut, which must hold cw * ch pixels; modes 1 and 2 write it into
    // startLayer, the first layer of the chain that was composed.
    if (mode >= 1 && mode <= 3) {
        const std::vector<std::uint32_t> canvas = ComposeCanvas(table, startLayer, maxLayers, baseLayer);
        if (canvas.empty()) return false;
        if (mode == 3) {
            if (!compositeOut) return false;
            std::memcpy(compositeOut, canvas.data(), canvas.size() * sizeof(std::uint32_t));
            return true;
        }
        return MergeCanvasIntoLayer(table, startLayer, canvas);
    }

    if (!target || !target->Valid()) return false;
    const int viewW = viewRect.right - viewRect.left;
    const int viewH = viewRect.bottom - viewRect.top;
    float zx = zoomX;
    float zy = zoomY;
    double scaledW = 0;
    double scaledH = 0;
    // Fitting scales each axis on its own, so proportions may change: a 200 x 100 canvas in a 400
    // x 300 view gets zooms 2 and 3. The scaled size is taken from the view directly, since
    // truncating a float product could lose a pixel.
    if (fitToView) {
        zx = static_cast<float>(viewW) / static_cast<float>(cw);
        zy = static_cast<float>(viewH) / static_cast<float>(ch);
        scaledW = viewW;
        scaledH = viewH;
    } else {
        scaledW = std::trunc(static_cast<float>(cw) * zx);
        scaledH = std::trunc(static_cast<float>(ch) * zy);
    }
    // The negated tests also catch NaN, and the upper bound keeps the casts to int below in range.
    if (!(zx > 0.0f) || !(zy > 0.0f) || !(scaledW >= 1) || !(scaledH >= 1) || scaledW > 1e9 || scaledH > 1e9)
        return false;
    // Half of the spare room centres the canvas. In a view 800 wide, a canvas 300 wide at zoom 2
    // starts at (800 - 600) / 2 = 100; at zoom 3 the result is -50, which becomes 0.
    const double ox = std::trunc((static_cast<float>(viewW) - static_cast<float>(cw) * zx) * 0.5);
    const double oy = std::trunc((static_cast<float>(viewH) - static_cast<float>(ch) * zy) * 0.5);
    const int offX = ox > 0 ? static_cast<int>(ox) : 0;
    const int offY = oy > 0 ? static_cast<int>(oy) : 0;
    const RectI full{offX, offY, offX + static_cast<int>(scaledW), offY + static_cast<int>(scaledH)};
    // Only what the target shows is built, whatever the zoom, the grid or the outline.
    const RectI dest = full.Intersected(target->ClipBox());
    // Nothing to show counts as success, and the cache stays as it is.
    if (dest.IsEmpty()) return true;

    const std::size_t count =
        static_cast<std::size_t>(dest.Width()) * static_cast<std::size_t>(dest.Height());
    // The picture buffer lives on between paints (a fresh one costs its page faults every frame); every
    // path below writes each of its pixels.
    thread_local std::vector<std::uint32_t> bits;
    try {
        // The buffer only grows, so it may be longer than this picture and hold old pixels past
        // it. Sizes below must come from count, not from bits.size().
        if (bits.size() < count) bits.resize(count);
    } catch (const std::bad_alloc&) {
        bits = {};
        return false;
    }
    // The cache is matched by destination rectangle alone. After a change to layers, palette or
    // zoom that leaves the rectangle the same, the caller must pass recompose or the old picture
    // is used.
    if (outlineMode != 0 && !recompose && CompositeCache && rcCacheDest == dest &&
        nCacheWidth == dest.Width() && nCacheHeight == dest.Height()) {
        std::memcpy(bits.data(), CompositeCache, count * sizeof(std::uint32_t));
    } else {
        ComposeForView(table, startLayer, currentLayer, maxLayers, baseLayer, offX, offY, dest, zx, zy,
                       bits.data());
    }
    // Mode 3 uses the cache like the other non-zero modes but draws no outline.
    if (outlineMode != 0 && outlineMode != 3) {
        DrawSelectionOutline(table, outlineMode, bits.data(), blinkPhase, recompose, currentLayer, zx, zy,
                             offX, offY, full.Width(), full.Height(), dest, outlineColour,
                             secondOutlineColour, shadeUnselected);
    }
    if (present) {
        if (gridGap > 0)
            DrawGrid(offX, offY, full.Width(), full.Height(), dest, bits.data(), gridColour, gridGap);
        // Bands of rows go to the cores: each screen row is blended on its own, so the bytes are the same.
        const int w = dest.Width();
        const int h = dest.Height();
        const int bands = s_bParallelCompose && count >= 262144 ? 16 : 1;
        const std::uint32_t* picture = bits.data();  // the workers have buffers of their own
#pragma omp parallel for schedule(dynamic, 1) if (bands > 1)
        for (int b = 0; b < bands; ++b) {
            // Neighbouring bands share their edge value, so each row falls in exactly one band.
            // With fewer rows than bands some are empty: for h = 10 and 16 bands, band 0 is 0..0
            // and band 1 is 0..1.
            const int from = static_cast<int>(static_cast<std::int64_t>(h) * b / bands);
            const int to = static_cast<int>(static_cast<std::int64_t>(h) * (b + 1) / bands);
            if (to <= from) continue;
            // Screen rows from..to of the bottom-up picture start at its row h - to.
            target->BlendBottomUp32(picture + static_cast<std::size_t>(h - to) * static_cast<std::size_t>(w),
                                    w, to - from, dest.left, dest.top + from);
        }
    }
    // The saved picture includes the outline and grid drawn above, so a new grid gap or colour
    // also needs recompose.
    if (outlineMode != 0 && recompose) {
        delete[] CompositeCache;
        CompositeCache = new (std::nothrow) std::uint32_t[count];
        if (CompositeCache) {
            std::memcpy(CompositeCache, bits.data(), count * sizeof(std::uint32_t));
            nCacheWidth = dest.Width();
            nCacheHeight = dest.Height();
            rcCacheDest = dest;
        } else {
            // Failing to get a cache is no error: with the sizes at 0 the next paint composes
            // afresh.
            nCacheWidth = nCacheHeight = 0;
            rcCacheDest = RectI{};
        }
    }
    return true;
}

// ---- the view copy ------------------------------------------------------------------------------------

bool Plaxon::CopyLayer2vwImage(const LayerTable& table, int layer) {
    // The old copy is dropped before any check, so a false return leaves both pointers null and
    // the depth 0.
    delete[] pViewTrans;
    pViewTrans = nullptr;
    delete[] pViewBits;
    pViewBits = nullptr;
    nViewDepth = 0;
    const LayerRecord* rp = LayerAt(table, layer);
    const int cw = table.nWidth;
    const int ch = table.nHeight;
    if (!rp || cw <= 0 || ch <= 0) return false;
    const LayerRecord& r = *rp;
    const bool text = r.nKind == kLayerText;
    const bool indexed = table.nPalColors != 0;
    const int depth = text ? 8 : (indexed ? table.nBpp : 24);
    const std::int64_t viewRow = DibRowBytes(depth, cw);
    const std::int64_t planeBytes = static_cast<std::int64_t>(cw) * ch;
    if (planeBytes > kMaxBufferBytes || viewRow * ch > kMaxBufferBytes) return false;
    // The trailing parentheses zero the memory, so canvas pixels the layer does not cover have
    // transparency 0 and colour or index 0.
    pViewTrans = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(planeBytes)]();
    if (!pViewTrans) {
        SetLastError("CopyLayer2vwTrans::Memory Alloc");
        return false;
    }
    pViewBits = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(viewRow * ch)]();
    if (!pViewBits) {
        delete[] pViewTrans;
        pViewTrans = nullptr;
        SetLastError("CopyLayer2vwImage()::Memory Alloc");
        return false;
    }
    nViewDepth = depth;
    if (!LayerBuffersUsable(table, r)) return true;  // nothing of the layer shows

    // Canvas column c shows layer column c - x, canvas row r shows layer row r + y.
    const int c0 = r.x > 0 ? r.x : 0;
    // The sum is done in 64 bits because width plus position may overflow an int. With cw = 10, x
    // = -3 and a layer 5 wide, c0 is 0 and c1 is 2, so two pixels are copied, starting at layer
    // column 3.
    const std::int64_t c1 = std::min<std::int64_t>(cw, static_cast<std::int64_t>(r.nWidth) + r.x);
    if (c1 <= c0) return true;
    const int n = static_cast<int>(c1 - c0);
    for (int row = 0; row < ch; ++row) {
        const std::int64_t ly = static_cast<std::int64_t>(row) + r.y;
        if (ly < 0 || ly >= r.nHeight) continue;
        const std::uint8_t* srcTrans = r.pTrans + ly * r.nWidth + (c0 - r.x);
        std::memcpy(pViewTrans + static_cast<std::size_t>(row) * static_cast<std::size_t>(cw) + c0, srcTrans,
                    static_cast<std::size_t>(n));
        const std::uint8_t* src = r.pBits + ly * r.nRowSize;
        std::uint8_t* dst = pViewBits + static_cast<std::size_t>(row) * static_cast<std::size_t>(viewRow);
        // Whole-byte pixels can be copied as a run. Packed ones may change their place within a
        // byte when x is not a multiple of the pixels per byte, so they are moved one at a time.
        if (depth >= 8) {
            const int bytes = depth / 8;
            std::memcpy(dst + static_cast<std::size_t>(c0) * bytes,
                        src + static_cast<std::size_t>(c0 - r.x) * bytes,
                        static_cast<std::size_t>(n) * bytes);
        } else {
            for (int c = c0; c < c0 + n; ++c)
                SetBufferPixelIndex(dst, depth, static_cast<int>(viewRow), c, 0,
                                    ReadPackedIndex(src, depth, c - r.x));
        }
    }
    return true;
}

// Reads the copy made by CopyLayer2vwImage, with y counted in storage rows. A return of 0 can be a
// real index or mean no copy, a true-colour canvas or a point outside.
int Plaxon::GetViewPixelIndex(const LayerTable& table, int x, int y) const {
    if (!pViewBits || table.nPalColors == 0 || x < 0 || y < 0 || x >= table.nWidth || y >= table.nHeight)
        return 0;
    // The row size must be derived from the depth of the copy, which is 8 for a text layer
    // whatever the canvas depth.
    const int depth = nViewDepth > 0 ? nViewDepth : table.nBpp;
    const std::int64_t row = DibRowBytes(depth, table.nWidth);
    return ReadPackedIndex(pViewBits + static_cast<std::size_t>(y) * static_cast<std::size_t>(row), depth, x);
}

// Distance is the sum of the three channel differences. On a tie the lower index wins: for (10,
// 10, 10), entries (0, 0, 0) and (20, 20, 20) are both 30 away and the first is kept.
int Plaxon::NearestCanvasPaletteIndexRgb(const LayerTable& table, int red, int green, int blue) {
    if (table.nPalColors == 0 || !table.pPalette) return 0;
    int best = 0;
    // Channels in 0..255 differ by at most 765 in all, so the first entry always replaces this
    // start value.
    int bestDistance = 9000;
    const int n = table.nPalColors < 256 ? table.nPalColors : 256;
    for (int i = 0; i < n; ++i) {
        const RGBQUAD& e = table.pPalette[i];
        const int d = std::abs(e.rgbRed - red) + std::abs(e.rgbGreen - green) + std::abs(e.rgbBlue - blue);
        if (d == 0) return i;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}
