// The engine's image object: one packed device-independent bitmap (header, palette, bottom-up rows in one
// block), its information record, and the working buffers that painting, compositing and transforms keep
// between calls. Engine operations on a document's layers are methods of this class that take the
// document's LayerTable and a slot index; each family of them is declared in its own header, included
// inside the class below, and defined in its own source file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/image_info.h"
#include "engine/layer_table.h"
#include "platform/core/colour.h"
#include "platform/core/geometry.h"
#include "platform/core/progress.h"

class DrawTarget;  // platform drawing surface (screen, printer), declared in platform/core/draw_target.h
class TextRasterizer;  // text output service, declared in platform/core/text_rasterizer.h
struct FontSpec;
class ViewComposer;  // the view's compositor, declared in engine/compose_view.h

// An opaque device-dependent bitmap handed in by the platform (clipboard, capture): already packed
// bottom-up rows with the given depth.
struct PlatformBitmap {
    int width = 0;
    int height = 0;
    int bpp = 0;
    std::vector<std::uint8_t> rows;  // DibRowBytes(bpp, width) x height bytes, row 0 at the bottom
};

class Plaxon {
public:
    // ---- life cycle -------------------------------------------------------------------------------
    explicit Plaxon(int format = 0);
    Plaxon(int width, int height, int bpp, int format);
    Plaxon(const Plaxon& source, bool wholeBlock);
    Plaxon(const char* path, int format);  // opens a picture file (defined with the file entry points)
    virtual ~Plaxon();
    Plaxon(const Plaxon&) = delete;
    Plaxon& operator=(const Plaxon&) = delete;

    void ResetFields(int format);
    // Replaces the image by a white (all 0xFF) one with a black palette. A zero width or height gives
    // null and keeps the image; a negative, overflowing or over-large size (block above 2^31 - 1 bytes)
    // or a failed allocation gives null, no image and an error text. Depth rounds up to 1, 4, 8, 24 or 32.
    std::uint8_t* Create(int width, int height, int bpp, int format);
    // As Create, for a reader that writes every pixel byte itself: the rows are left unset except the
    // padding behind each row's pixels, which is 0xFF as Create leaves it.
    std::uint8_t* CreateForDecode(int width, int height, int bpp, int format);
    // As CreateForDecode, with the block of `donor` when that owns one laid out exactly as the new image
    // needs (same size, depth and palette room): a picture-sized block is then not allocated afresh, and
    // its pages are already the process's own. Otherwise the donor's block is released first, so the two
    // are never held at once. Either way the donor is left without a block (its other fields as they
    // were); the caller resets it.
    std::uint8_t* CreateForDecodeFrom(Plaxon& donor, int width, int height, int bpp, int format);
    // While set (per thread, null to clear), told the bytes of the rows each CreateForDecode on this
    // thread has just made, before the decoder fills them.
    using DecodeRowsHook = void (*)(void* context, std::size_t rowBytes);
    static void SetDecodeRowsHook(DecodeRowsHook hook, void* context);
    // While set (per thread, null to clear), called by the BMP, JPEG and TIFF encoders on this thread before they
    // read storage rows first .. first + count - 1 of the image, returning once those rows hold their
    // bytes: a saver may still be making the rows while the encoder writes the ones before them.
    using EncodeRowsHook = void (*)(void* context, int first, int count);
    static void SetEncodeRowsHook(EncodeRowsHook hook, void* context);
    static void AwaitEncodeRows(int first, int count);
    void Copy(const Plaxon& source, bool wholeBlock);
    void TakeImageFrom(Plaxon& source);
    void ShareImageOf(Plaxon* source);
    void CopyInfoBlock(const Plaxon& source);
    void Destroy();
    void FreeBuffers();
    bool CreateFromBitmap(const PlatformBitmap* bitmap);

    // ---- sizes and geometry -----------------------------------------------------------------------
    std::uint8_t* GetBits() const;
    std::uint32_t GetDibSize() const;
    std::uint32_t GetPaletteSize() const;
    bool IsInside(int x, int y) const;
    static std::uint32_t RowBytes32(int width) { return 4u * static_cast<std::uint32_t>(width); }
    static std::int32_t CanvasRowBytes(const LayerTable& table) {
        return static_cast<std::int32_t>(DibRowBytes(table.nBpp, table.nWidth));
    }
    static void OrderCorners(int x1, int y1, int x2, int y2, PointI& outMin, PointI& outMax);

    bool HasImage() const { return pDib != nullptr && pImageBits != nullptr; }
    int Width() const { return pDib ? DibHeader.biWidth : 0; }
    int Height() const { return pDib ? DibHeader.biHeight : 0; }
    int Bpp() const { return pDib ? DibHeader.biBitCount : 0; }
    int ColorCount() const { return pDib ? static_cast<int>(DibHeader.biClrUsed) : 0; }
    const char* LastError() const { return Info.szLastError; }
    void SetLastError(const char* text);

    // ---- palette ----------------------------------------------------------------------------------
    RGBQUAD* GetPalette() const;
    QuadColor GetPaletteColor(int index) const;
    void SetPaletteColor(int index, int red, int green, int blue, int fourth = 0);
    void SetPaletteQuad(int index, QuadColor quad);
    void SetPalette(const RGBQUAD* entries, int n);
    void SetPaletteChannels(int n, const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue);
    void MakeGreyPalette();
    bool HasGreyPalette() const;
    int NearestPaletteIndex(QuadColor quad) const;
    static QuadColor GetCanvasPaletteColor(const LayerTable& table, int index);

    // ---- pixels of the own image (y in storage order, row 0 at the bottom) -------------------------
    int GetPixelIndex(int x, int y) const;
    void SetPixelIndex(int x, int y, int index);
    QuadColor GetPixelColor(int x, int y) const;
    void SetPixelBlock(int x, int y, QuadColor quad, int n);
    void SwapRowRedBlue(std::uint8_t* buffer, std::uint32_t length) const;
    static COLORREF QuadToColorRef(QuadColor quad) { return QuadToColorRefValue(quad); }

    // ---- resolution -------------------------------------------------------------------------------
    void SetXDpi(int dpi);
    void SetYDpi(int dpi);

    // ---- drawing into a platform target (screen, printer) -------------------------------------------
    bool DrawStretched(DrawTarget* target, int x, int y, int width, int height) const;
    bool DrawClipped(DrawTarget* target, int x, int y, int width, int height, const RectI* clip) const;
    void DrawTiled(DrawTarget* target, const RectI& rect) const;

    // ---- operations of the other engine families ---------------------------------------------------
#include "engine/plaxon_layer_access.h"
#include "engine/plaxon_compose.h"
#include "engine/plaxon_files.h"
#include "engine/plaxon_paint.h"
#include "engine/plaxon_paint_extra.h"
#include "engine/plaxon_filters_a.h"
#include "engine/plaxon_filters_b.h"
#include "engine/plaxon_colour.h"
#include "engine/plaxon_geometry.h"

public:
    // ---- fields -----------------------------------------------------------------------------------
    DibHeaderRec DibHeader;
    std::uint8_t* pImageBits = nullptr;
    ImageInfo Info;
    std::uint32_t* CompositeCache = nullptr;
    std::int32_t nCacheWidth = 0;
    std::int32_t nCacheHeight = 0;
    std::uint8_t* OutlineOverlay = nullptr;
    std::int32_t nOverlayWidth = -1;
    std::int32_t nOverlayHeight = -1;
    std::uint8_t* pDib = nullptr;
    std::uint8_t PaintCellMap[50][50] = {};
    std::int32_t nCellOrgX = 0;
    std::int32_t nCellOrgY = 0;
    std::uint8_t bMaskedPaint = 0;
    std::uint8_t* WorkMask = nullptr;
    std::size_t nWorkMaskSize = 0;  // the size WorkMask was built for; 0 when none
    std::uint8_t* pViewBits = nullptr;
    std::uint8_t* pViewTrans = nullptr;
    ProgressSink* pProgressWnd = nullptr;
    // Set by an operation that returned early because the user asked it to stop (see filters::StopAsked);
    // the caller clears it before the operation and restores what the operation had begun to change.
    bool bStopped = false;
    // Set by a caller that can put back what an operation had begun (see filters::StopWanted): only then
    // do the banded operations stop when asked.
    bool bStoppable = false;
    // Free-transform working state, allocated and released within one transform call.
    std::uint8_t* pWarpMesh = nullptr;
    std::int32_t nWarpWidth = 0;
    std::int32_t nWarpHeight = 0;

private:
    void ReleaseBlock();
    // `reuse` (a block of `reuseBytes` bytes this image takes over) is used when it has exactly the new
    // block's size and freed otherwise.
    std::uint8_t* CreateBlock(int width, int height, int bpp, int format, std::uint8_t* reuse = nullptr,
                              std::size_t reuseBytes = 0);
    void FillRowPadding(int width, int height);
};

// Writes a palette index of 8, 4 or 1 bits into pixel (x, y) of any packed row buffer, keeping the other
// pixels of the byte. Negative positions and other depths are ignored; the caller keeps (x, y) inside.
void SetBufferPixelIndex(std::uint8_t* buffer, int bpp, int rowBytes, int x, int y, int index);

// The five format classes (PlaxonJpg, PlaxonBmp, PlaxonGif, PlaxonTif, PlaxonPcx) derive from Plaxon and
// are declared with their codecs (engine/jpeg_codec.h, engine/bmp_codec.h, engine/gif_codec.h,
// engine/tiff_codec.h, engine/pcx_codec.h).
