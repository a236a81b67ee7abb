/*
 * Keeps one bitmap as a single allocation of header, palette and bottom-up rows, and creates,
 * copies, lends, edits and draws it. Create, the decoder variants, Copy and CreateFromBitmap go
 * through CreateBlock, which settles depth, sizes and layout. The header exists twice, in
 * DibHeader and at the start of the block, and a change to one has to reach the other. Info.pOwner
 * tells a borrowed block from an owned one, so ReleaseBlock has to run before pOwner is replaced.
 * A zero biClrUsed marks an image without a palette, and the palette and pixel methods branch on
 * that.
 */
#include "engine/plaxon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/core/draw_target.h"

namespace {

// Writes the header field by field, low byte first, so the 40 bytes depend neither on the host's
// byte order nor on padding in the struct. Signed fields go through an unsigned cast, which keeps
// their bit pattern. The caller provides room for all 40 bytes.
void StoreHeader(std::uint8_t* p, const DibHeaderRec& h) {
    auto u32 = [&](int off, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    auto u16 = [&](int off, std::uint16_t v) {
        p[off] = static_cast<std::uint8_t>(v);
        p[off + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    u32(0, h.biSize);
    u32(4, static_cast<std::uint32_t>(h.biWidth));
    u32(8, static_cast<std::uint32_t>(h.biHeight));
    u16(12, h.biPlanes);
    u16(14, h.biBitCount);
    u32(16, h.biCompression);
    u32(20, h.biSizeImage);
    u32(24, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    u32(28, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    u32(32, h.biClrUsed);
    u32(36, h.biClrImportant);
}

// The counterpart of u32 in StoreHeader. It is used on the first four bytes of a block, which hold
// the header's length and so tell where the palette starts.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Goes up to the next depth that has a layout here: 5 becomes 8 and 16 becomes 24. Zero and
// negative depths become 1, and anything above 24 becomes 32.
int RoundDepth(int bpp) {
    if (bpp <= 1) return 1;
    if (bpp <= 4) return 4;
    if (bpp <= 8) return 8;
    if (bpp <= 24) return 24;
    return 32;
}

}  // namespace

// ---- life cycle -------------------------------------------------------------------------------------

Plaxon::Plaxon(int format) {
    ResetFields(format);
}

Plaxon::Plaxon(int width, int height, int bpp, int format) {
    // Has to come before Create, which may release a block and for that reads pDib and pOwner.
    ResetFields(format);
    Create(width, height, bpp, format);
}

Plaxon::Plaxon(const Plaxon& source, bool wholeBlock) {
    ResetFields(source.Info.nFormat);
    Copy(source, wholeBlock);
}

Plaxon::~Plaxon() {
    Destroy();
}

// Overwrites the buffer pointers without freeing them, so it belongs on an object that holds none
// yet, as in the constructors. A live object has to go through Destroy first, or its buffers leak.
void Plaxon::ResetFields(int format) {
    pDib = nullptr;
    pImageBits = nullptr;
    WorkMask = nullptr;
    nWorkMaskSize = 0;
    CompositeCache = nullptr;
    nCacheWidth = nCacheHeight = 0;
    OutlineOverlay = nullptr;
    pViewBits = nullptr;
    pViewTrans = nullptr;
    pProgressWnd = nullptr;
    pWarpMesh = nullptr;
    nWarpWidth = nWarpHeight = 0;
    bMaskedPaint = 0;
    nOverlayWidth = -1;
    nOverlayHeight = -1;
    DibHeader = DibHeaderRec{};
    DibHeader.biSize = kDibHeaderSize;
    Info = ImageInfo{};
    Info.nFormat = static_cast<std::uint8_t>(format);
    Info.nJpegQuality = 150;
    Info.nBkgndIndex = -1;
    Info.nXDpi = Info.nYDpi = 72;
    // 72 dots per inch in pixels per metre: 72 x 39.37 is 2834.6, rounded up.
    DibHeader.biXPelsPerMeter = DibHeader.biYPelsPerMeter = 2835;
}

// A borrowed block is only forgotten, since its owner deletes it. The header, Info.nRowBytes and
// pOwner keep their old values, so callers that do not build a new block at once have to reset
// them.
void Plaxon::ReleaseBlock() {
    if (pDib && !Info.pOwner) delete[] pDib;
    pDib = nullptr;
    pImageBits = nullptr;
}

std::uint8_t* Plaxon::Create(int width, int height, int bpp, int format) {
    std::uint8_t* block = CreateBlock(width, height, bpp, format);
    // CreateBlock leaves the rows unset and has just stored their size in the header, so the fill
    // covers the rows and their padding but not the palette.
    if (block) std::memset(pImageBits, 0xFF, DibHeader.biSizeImage);
    return block;
}

namespace {
// Kept per thread, so a hook set by one decoding thread is not called for images made on another.
thread_local Plaxon::DecodeRowsHook t_decodeRowsHook = nullptr;
thread_local void* t_decodeRowsContext = nullptr;
}  // namespace

void Plaxon::SetDecodeRowsHook(DecodeRowsHook hook, void* context) {
    t_decodeRowsHook = hook;
    t_decodeRowsContext = context;
}

namespace {
thread_local Plaxon::EncodeRowsHook t_encodeRowsHook = nullptr;
thread_local void* t_encodeRowsContext = nullptr;
}  // namespace

void Plaxon::SetEncodeRowsHook(EncodeRowsHook hook, void* context) {
    t_encodeRowsHook = hook;
    t_encodeRowsContext = context;
}

void Plaxon::AwaitEncodeRows(int first, int count) {
    // Without a hook the rows are taken as ready and the call returns at once; an empty range is
    // not passed on.
    if (t_encodeRowsHook && count > 0) t_encodeRowsHook(t_encodeRowsContext, first, count);
}

std::uint8_t* Plaxon::CreateForDecode(int width, int height, int bpp, int format) {
    std::uint8_t* block = CreateBlock(width, height, bpp, format);
    if (block) FillRowPadding(width, height);
    // Called after the padding is filled, so the hook finds the block complete except for the
    // pixels.
    if (block && t_decodeRowsHook) t_decodeRowsHook(t_decodeRowsContext, DibHeader.biSizeImage);
    return block;
}

// Takes the donor's block out of it and passes it to CreateBlock, which either builds the new
// image in it or frees it. A donor that borrows its block, has none, or is this very object has
// nothing to hand over and is just released. The decode hook is not called on this path.
std::uint8_t* Plaxon::CreateForDecodeFrom(Plaxon& donor, int width, int height, int bpp, int format) {
    std::uint8_t* reuse = nullptr;
    std::size_t reuseBytes = 0;
    if (&donor != this && donor.HasImage() && !donor.Info.pOwner) {
        // The donor's block is header, palette and rows, its rows' size recorded in its header; only a
        // block with the very layout asked for counts as that size, every other one is simply freed.
        const int depth = RoundDepth(bpp);
        const std::uint32_t colours = depth <= 8 ? (1u << depth) : 0u;
        const std::int64_t rowBytes = DibRowBytes(depth, width);
        const bool same = donor.DibHeader.biWidth == width && donor.DibHeader.biHeight == height &&
                          donor.DibHeader.biBitCount == depth &&
                          static_cast<std::int64_t>(donor.Info.nRowBytes) == rowBytes &&
                          donor.DibHeader.biSizeImage == static_cast<std::uint64_t>(rowBytes) * height &&
                          donor.pImageBits == donor.pDib + kDibHeaderSize + colours * 4;
        reuse = donor.pDib;
        // Zero can never equal the size of a new block, which includes at least the header, so a
        // block of another layout is sure to be freed.
        reuseBytes =
            same ? kDibHeaderSize + colours * 4 + static_cast<std::size_t>(donor.DibHeader.biSizeImage) : 0;
        // From here on the local pointer alone holds the block; leaving it in the donor as well
        // would have it deleted twice.
        donor.pDib = nullptr;
        donor.pImageBits = nullptr;
    } else {
        donor.ReleaseBlock();
    }
    std::uint8_t* block = CreateBlock(width, height, bpp, format, reuse, reuseBytes);
    if (block) FillRowPadding(width, height);
    return block;
}

// Needs a finished block, because Bpp() and nRowBytes describe the new image only then. A 24-bit
// row of 10 pixels uses 30 of its 32 bytes, so 2 are filled. At 1 bit, 10 pixels use 2 bytes, and
// the 6 spare bits of the second stay as they are.
void Plaxon::FillRowPadding(int width, int height) {
    // Only the bytes behind each row's pixels: a reader that writes every pixel leaves the block as
    // Create would have after the same writes.
    const std::size_t used = static_cast<std::size_t>((static_cast<std::int64_t>(width) * Bpp() + 7) / 8);
    const std::size_t row = Info.nRowBytes;
    if (used < row)
        for (int y = 0; y < height; ++y) std::memset(pImageBits + y * row + used, 0xFF, row - used);
}

// Shared by all the creating methods: gives up the old block, records the new layout in DibHeader
// and Info, then obtains memory and writes header and palette into it. The rows are left unset, so
// the caller has to fill them.
std::uint8_t* Plaxon::CreateBlock(int width, int height, int bpp, int format, std::uint8_t* reuse,
                                  std::size_t reuseBytes) {
    // A block handed over is this image's from here on: used below, or freed on every other way out.
    struct Handed {
        std::uint8_t* block;
        ~Handed() { delete[] block; }
    } handed{reuse};
    // Tested before ReleaseBlock, so a zero size leaves the present image untouched. A handed-over
    // block is still freed, by the destructor of handed.
    if (width == 0 || height == 0) return nullptr;
    // Released while pOwner still describes the old block; clearing pOwner first would make a
    // borrowed block look owned and delete it.
    ReleaseBlock();
    Info.pOwner = nullptr;
    if (width < 0 || height < 0) {
        SetLastError("Invalid image size");
        DibHeader.biWidth = DibHeader.biHeight = 0;
        Info.nRowBytes = 0;
        return nullptr;
    }
    const int depth = RoundDepth(bpp);
    // Palette depths always get the full table, 2, 16 or 256 entries, and the others none. This
    // count becomes biClrUsed, which later decides whether an image has a palette.
    const std::uint32_t colours = depth <= 8 ? (1u << depth) : 0u;
    // Sizes in 64 bits: a block that would not fit in 2^31 bytes is refused before anything is allocated.
    const std::int64_t rowBytes = DibRowBytes(depth, width);
    const std::int64_t imageBytes = rowBytes * static_cast<std::int64_t>(height);
    const std::int64_t total = static_cast<std::int64_t>(colours) * 4 + kDibHeaderSize + imageBytes;
    if (rowBytes > kMaxBufferBytes || imageBytes > kMaxBufferBytes || total > kMaxBufferBytes) {
        SetLastError("Image too large");
        DibHeader.biWidth = DibHeader.biHeight = 0;
        DibHeader.biSizeImage = 0;
        Info.nRowBytes = 0;
        return nullptr;
    }
    DibHeader.biClrUsed = colours;
    Info.nRowBytes = static_cast<std::uint32_t>(rowBytes);
    Info.nFormat = static_cast<std::uint8_t>(format);
    DibHeader.biSize = kDibHeaderSize;
    DibHeader.biWidth = width;
    DibHeader.biHeight = height;
    DibHeader.biPlanes = 1;
    DibHeader.biBitCount = static_cast<std::uint16_t>(depth);
    DibHeader.biCompression = 0;
    DibHeader.biSizeImage = static_cast<std::uint32_t>(imageBytes);
    DibHeader.biClrImportant = 0;

    if (handed.block && reuseBytes == static_cast<std::size_t>(total)) {
        pDib = handed.block;
        // The image owns the block now; without this the destructor of handed would free it on
        // return.
        handed.block = nullptr;
    } else {
        delete[] handed.block;  // before the new block, so the two are never held at once
        // Keeps the destructor from deleting the same block a second time.
        handed.block = nullptr;
        pDib = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(total)];
        PrepareFreshBlock(pDib, static_cast<std::size_t>(total));
    }
    if (!pDib) {
        SetLastError("Out of memory");
        DibHeader.biWidth = DibHeader.biHeight = 0;
        Info.nRowBytes = 0;
        return nullptr;
    }
    // Both a fresh and a reused block may hold old bytes here. Entries that no one sets later thus
    // read as black.
    std::memset(pDib + kDibHeaderSize, 0, colours * 4);
    StoreHeader(pDib, DibHeader);
    pImageBits = pDib + kDibHeaderSize + colours * 4;
    bMaskedPaint = 0;
    return pDib;
}

// Makes an independent copy of the source's image and information. The old image is gone even if
// the new block cannot be had; the error text is then the one CreateBlock set, as Info was taken
// over before.
void Plaxon::Copy(const Plaxon& source, bool wholeBlock) {
    if (&source == this) return;
    if (source.Info.pOwner == this && source.pDib == pDib) return;  // it only lends our own image
    // Let go of the current block first, while pOwner still says whether it is borrowed.
    ReleaseBlock();
    Info = source.Info;
    Info.pOwner = nullptr;  // a copy owns its block
    if (!source.HasImage()) {
        DibHeader.biWidth = DibHeader.biHeight = 0;
        DibHeader.biSizeImage = 0;
        DibHeader.biClrUsed = 0;
        Info.nRowBytes = 0;
        return;
    }
    if (!CreateBlock(source.DibHeader.biWidth, source.DibHeader.biHeight, source.DibHeader.biBitCount,
                     source.Info.nFormat))
        return;
    // The rows are copied below; only what the source's rows do not cover stays white.
    if (source.DibHeader.biSizeImage < DibHeader.biSizeImage)
        std::memset(pImageBits + source.DibHeader.biSizeImage, 0xFF,
                    DibHeader.biSizeImage - source.DibHeader.biSizeImage);
    // The block can be copied in one piece only if both have the same total size and the source's
    // header has the standard length; otherwise the palette would land at the wrong offset.
    if (wholeBlock && source.GetDibSize() == GetDibSize() && ReadU32(source.pDib) == kDibHeaderSize) {
        std::memcpy(pDib, source.pDib, GetDibSize());
        // Goes with the block copy, so that DibHeader and the header inside the block stay equal,
        // resolution fields included.
        DibHeader = source.DibHeader;
    } else {
        // A source without a palette yields a null pointer here, which SetPalette ignores.
        SetPalette(source.GetPalette(),
                   static_cast<int>(std::min<std::uint32_t>(source.DibHeader.biClrUsed, 256)));
    }
    // The smaller size bounds the copy, so neither the source's rows are overread nor this image's
    // overrun.
    std::memcpy(pImageBits, source.pImageBits, std::min(DibHeader.biSizeImage, source.DibHeader.biSizeImage));
}

// Moves the image over without copying when the source owns its block, and leaves the source empty
// in every case except when both are the same object. If a needed copy fails, this object ends
// without an image too.
void Plaxon::TakeImageFrom(Plaxon& source) {
    if (&source == this) return;
    if (source.Info.pOwner == this && source.pDib == pDib) {
        source.FreeBuffers();  // the source only borrowed our own image: it is already here
        return;
    }
    ReleaseBlock();  // before pOwner is replaced: a borrowed block is only forgotten
    // Copied before the block is dealt with, because GetPaletteSize below works from this object's
    // biClrUsed.
    DibHeader = source.DibHeader;
    Info = source.Info;
    Info.pOwner = nullptr;
    if (source.HasImage() && !source.Info.pOwner) {
        // The source owns its block: it is handed over, not copied.
        pDib = source.pDib;
        pImageBits = source.pImageBits;
        // The FreeBuffers call at the end would otherwise delete the block that has just changed
        // hands.
        source.pDib = nullptr;
        source.pImageBits = nullptr;
    } else if (source.HasImage()) {
        const std::uint32_t size = source.GetDibSize();
        pDib = new (std::nothrow) std::uint8_t[size];
        if (pDib) {
            std::memcpy(pDib, source.pDib, size);
            pImageBits = pDib + ReadU32(pDib) + GetPaletteSize();
        } else {
            SetLastError("Out of memory");
        }
    }
    if (!pDib) {
        DibHeader.biWidth = DibHeader.biHeight = 0;
        DibHeader.biSizeImage = 0;
        DibHeader.biClrUsed = 0;
        Info.nRowBytes = 0;
    }
    // Also drops the source's work mask and composite cache, which were built for the image it no
    // longer has.
    source.FreeBuffers();
}

// Borrows the block without copying or counting, so pixel changes show in both objects. The source
// has to keep its block for as long as this object uses it. The header and Info are copies taken
// now and do not follow later changes in the source.
void Plaxon::ShareImageOf(Plaxon* source) {
    if (!source || source == this) return;
    ReleaseBlock();
    DibHeader = source->DibHeader;
    Info = source->Info;
    pDib = source->pDib;
    pImageBits = pDib ? pDib + ReadU32(pDib) + GetPaletteSize() : nullptr;
    // Set after Info is copied, which would overwrite it; this mark keeps ReleaseBlock from
    // deleting the source's block.
    Info.pOwner = source;
}

void Plaxon::CopyInfoBlock(const Plaxon& source) {
    // With a block present, Info also holds its row length and ownership, and replacing those
    // would break pixel addressing and release.
    if (pDib) return;
    Info = source.Info;
    Info.pOwner = nullptr;
}

// Frees what FreeBuffers frees and also the overlay, view and warp buffers. Each pointer is set to
// null, so calling it before the destructor runs, or twice, does no harm.
void Plaxon::Destroy() {
    FreeBuffers();
    delete[] OutlineOverlay;
    OutlineOverlay = nullptr;
    nOverlayWidth = nOverlayHeight = -1;
    delete[] pViewBits;
    pViewBits = nullptr;
    delete[] pViewTrans;
    pViewTrans = nullptr;
    delete[] pWarpMesh;
    pWarpMesh = nullptr;
}

// Drops the image and the mask and cache, but keeps the overlay and view buffers, so the object
// can take a new image afterwards.
void Plaxon::FreeBuffers() {
    delete[] WorkMask;
    WorkMask = nullptr;
    nWorkMaskSize = 0;
    ReleaseBlock();
    Info.pOwner = nullptr;
    delete[] CompositeCache;
    CompositeCache = nullptr;
    nCacheWidth = nCacheHeight = 0;
    // Without a block the object has no image: report a zero size.
    DibHeader.biWidth = DibHeader.biHeight = 0;
    DibHeader.biSizeImage = 0;
    DibHeader.biClrUsed = 0;
    Info.nRowBytes = 0;
}

// The old block goes first, so even a null bitmap ends without one. A bitmap with too few rows or
// an unsupported depth also gives false, but leaves an image of the asked size with all row bytes
// 0xFF.
bool Plaxon::CreateFromBitmap(const PlatformBitmap* bitmap) {
    ReleaseBlock();
    Info.pOwner = nullptr;
    if (!bitmap) return false;
    if (!CreateBlock(bitmap->width, bitmap->height, bitmap->bpp, 0)) return false;
    const std::size_t need = DibHeader.biSizeImage;
    // A depth that had to be rounded means another row layout: 16-bit rows cannot be copied into a
    // 24-bit image.
    if (bitmap->rows.size() < need || RoundDepth(bitmap->bpp) != bitmap->bpp) {
        std::memset(pImageBits, 0xFF, need);
        SetLastError("GetDIBits failed");
        return false;
    }
    std::memcpy(pImageBits, bitmap->rows.data(), need);
    return true;
}

void Plaxon::SetLastError(const char* text) {
    if (!text) text = "";
    // strncpy adds no terminator when the text fills the space, so the last byte is set
    // separately; longer texts are cut.
    std::strncpy(Info.szLastError, text, sizeof(Info.szLastError) - 1);
    Info.szLastError[sizeof(Info.szLastError) - 1] = 0;
}

// ---- sizes and geometry -----------------------------------------------------------------------------

std::uint8_t* Plaxon::GetBits() const {
    if (!pDib) return nullptr;
    // Works the address out afresh from the header length in the block and the palette size,
    // instead of using pImageBits.
    return pDib + ReadU32(pDib) + GetPaletteSize();
}

std::uint32_t Plaxon::GetPaletteSize() const {
    return DibHeader.biClrUsed * 4;
}

// Equals the size CreateBlock allocated: a 10 x 5 image at 24 bits has 40 bytes of header, no
// palette and 5 rows of 32 bytes, 200 in all.
std::uint32_t Plaxon::GetDibSize() const {
    return GetPaletteSize() + DibHeader.biSizeImage + DibHeader.biSize;
}

bool Plaxon::IsInside(int x, int y) const {
    return pDib && x >= 0 && y >= 0 && x < DibHeader.biWidth && y < DibHeader.biHeight;
}

// Sorts each axis on its own, so the results need not be corners that were passed in: (5, 1) and
// (2, 7) give (2, 1) and (5, 7).
void Plaxon::OrderCorners(int x1, int y1, int x2, int y2, PointI& outMin, PointI& outMax) {
    outMin = PointI{std::min(x1, x2), std::min(y1, y2)};
    outMax = PointI{std::max(x1, x2), std::max(y1, y2)};
}

// ---- palette ----------------------------------------------------------------------------------------

RGBQUAD* Plaxon::GetPalette() const {
    // Null covers both no image and no palette, which is why the palette methods test just this
    // pointer.
    if (!pDib || DibHeader.biClrUsed == 0) return nullptr;
    return reinterpret_cast<RGBQUAD*>(pDib + ReadU32(pDib));
}

QuadColor Plaxon::GetPaletteColor(int index) const {
    const RGBQUAD* pal = GetPalette();
    // Only the low 8 bits count, so -1 means entry 255 and 256 means entry 0. An entry past the
    // palette's end reads as 0.
    const unsigned i = static_cast<std::uint8_t>(index);
    if (!pal || i >= DibHeader.biClrUsed) return 0;
    return QuadFromRgbQuad(pal[i]);
}

void Plaxon::SetPaletteColor(int index, int red, int green, int blue, int fourth) {
    RGBQUAD* pal = GetPalette();
    const unsigned i = static_cast<std::uint8_t>(index);
    if (!pal || i >= DibHeader.biClrUsed) return;
    // Entries are stored blue first, the reverse of the parameter order. Channel values keep their
    // low 8 bits and are not clamped.
    pal[i] = RGBQUAD{static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
                     static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(fourth)};
}

void Plaxon::SetPaletteQuad(int index, QuadColor quad) {
    SetPaletteColor(index, QuadRed(quad), QuadGreen(quad), QuadBlue(quad), QuadFourth(quad));
}

void Plaxon::SetPalette(const RGBQUAD* entries, int n) {
    RGBQUAD* pal = GetPalette();
    if (!pal || !entries || n <= 0) return;
    // A longer list is cut to the palette's room; after a shorter one, the remaining entries keep
    // their colours.
    const std::uint32_t count = std::min<std::uint32_t>(static_cast<std::uint32_t>(n), DibHeader.biClrUsed);
    std::memcpy(pal, entries, count * 4);
}

void Plaxon::SetPaletteChannels(int n, const std::uint8_t* red, const std::uint8_t* green,
                                const std::uint8_t* blue) {
    RGBQUAD* pal = GetPalette();
    if (!pal || !red || n <= 0) return;
    // The order of these two lines lets a single array serve all channels: green falls back to
    // red, then blue to that green, giving greys.
    if (!green) green = red;
    if (!blue) blue = green;
    const int count = std::min<int>(n, static_cast<int>(DibHeader.biClrUsed));
    for (int i = 0; i < count; ++i) {
        pal[i].rgbRed = red[i];
        pal[i].rgbGreen = green[i];
        pal[i].rgbBlue = blue[i];
    }
}

void Plaxon::MakeGreyPalette() {
    RGBQUAD* pal = GetPalette();
    // Fewer than two entries would make the division below one by zero.
    if (!pal || DibHeader.biClrUsed < 2) return;
    const std::uint32_t count = DibHeader.biClrUsed;
    // Divides evenly for the palette sizes in use: 2 entries step by 255, 16 by 17 and 256 by 1,
    // so the last entry is always white.
    const std::uint32_t step = 255 / (count - 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t v = static_cast<std::uint8_t>(i * step);
        pal[i].rgbBlue = pal[i].rgbGreen = pal[i].rgbRed = v;
    }
}

// True only if each entry equals its own index, so that an index can be read directly as a grey
// level. The 16-step ramp of MakeGreyPalette does not pass, as its entry 1 is 17.
bool Plaxon::HasGreyPalette() const {
    const RGBQUAD* pal = GetPalette();
    if (!pal) return false;
    for (std::uint32_t i = 0; i < DibHeader.biClrUsed; ++i) {
        if (pal[i].rgbBlue != i || pal[i].rgbGreen != i || pal[i].rgbRed != i) return false;
    }
    return true;
}

int Plaxon::NearestPaletteIndex(QuadColor quad) const {
    const RGBQUAD* pal = GetPalette();
    if (!pal) return 0;
    const int b = QuadBlue(quad), g = QuadGreen(quad), r = QuadRed(quad);
    // Above the largest possible distance, 3 x 255 x 255 = 195075, so the first entry is always
    // accepted. Among equally near entries the lowest index wins.
    long best = 200000;
    int bestIndex = 0;
    for (std::uint32_t i = 0; i < DibHeader.biClrUsed; ++i) {
        const long db = pal[i].rgbBlue - b, dg = pal[i].rgbGreen - g, dr = pal[i].rgbRed - r;
        const long d = db * db + dg * dg + dr * dr;
        if (d < best) {
            best = d;
            bestIndex = static_cast<int>(i);
            if (d == 0) break;
        }
    }
    return bestIndex;
}

QuadColor Plaxon::GetCanvasPaletteColor(const LayerTable& table, int index) {
    const unsigned i = static_cast<std::uint8_t>(index);
    if (!table.pPalette || table.nPalColors <= 0 || i >= static_cast<unsigned>(table.nPalColors)) return 0;
    return QuadFromRgbQuad(table.pPalette[i]);
}

// ---- pixels -----------------------------------------------------------------------------------------

int Plaxon::GetPixelIndex(int x, int y) const {
    if (!pDib || DibHeader.biClrUsed == 0) return 0;
    // Outside the image the background index stands in, with -1 meaning that none is set.
    if (!IsInside(x, y)) return Info.nBkgndIndex == -1 ? 0 : Info.nBkgndIndex;
    const std::uint8_t* row = pImageBits + static_cast<std::size_t>(y) * Info.nRowBytes;
    switch (DibHeader.biBitCount) {
        case 8:
            return row[x];
        case 4:
            // The left pixel of a pair sits in the high four bits: x = 4 reads the upper half of
            // byte 2, x = 5 its lower half.
            return (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
        case 1:
            // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
            return (row[x / 8] >> (7 - (x % 8))) & 1;
        default:
            return 0;
    }
}

void Plaxon::SetPixelIndex(int x, int y, int index) {
    if (!pDib || DibHeader.biClrUsed == 0 || !IsInside(x, y)) return;
    std::uint8_t* row = pImageBits + static_cast<std::size_t>(y) * Info.nRowBytes;
    switch (DibHeader.biBitCount) {
        case 8:
            row[x] = static_cast<std::uint8_t>(index);
            break;
        case 4: {
            const int shift = (x & 1) ? 0 : 4;
            std::uint8_t& b = row[x / 2];
            // Clears the pixel's four bits before setting them, so its neighbour in the byte
            // survives; the mask keeps a large index from spilling into it.
            b = static_cast<std::uint8_t>((b & ~(0x0F << shift)) | ((index & 0x0F) << shift));
            break;
        }
        case 1: {
            const int shift = 7 - (x % 8);
            std::uint8_t& b = row[x / 8];
            b = static_cast<std::uint8_t>((b & ~(1 << shift)) | ((index & 1) << shift));
            break;
        }
        default:
            break;
    }
}

QuadColor Plaxon::GetPixelColor(int x, int y) const {
    if (!pDib) return Info.clrBkgnd;
    if (!IsInside(x, y)) {
        // The background index needs a palette to look it up in, so deeper images use the plain
        // background colour.
        if (Info.nBkgndIndex != -1 && DibHeader.biBitCount < 24) return GetPaletteColor(Info.nBkgndIndex);
        return Info.clrBkgnd;
    }
    if (DibHeader.biClrUsed) return GetPaletteColor(GetPixelIndex(x, y));
    const std::uint8_t* row = pImageBits + static_cast<std::size_t>(y) * Info.nRowBytes;
    if (DibHeader.biBitCount == 32) {
        const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
        // Bytes lie in the order blue, green, red and a fourth one; 24-bit pixels have no fourth
        // byte and report 0 for it.
        return MakeQuad(p[0], p[1], p[2], p[3]);
    }
    const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
    return MakeQuad(p[0], p[1], p[2], 0);
}

void Plaxon::SetPixelBlock(int x, int y, QuadColor quad, int n) {
    if (!pDib || n <= 0 || x < 0 || y < 0) return;
    // A square reaching past the image is refused whole, not trimmed. The sums are made in 64 bits
    // so that a large x or y cannot wrap round and pass.
    if (static_cast<std::int64_t>(x) + n > DibHeader.biWidth ||
        static_cast<std::int64_t>(y) + n > DibHeader.biHeight)
        return;
    if (DibHeader.biClrUsed) {
        // Searched once for the whole square, since the search may run through the entire palette.
        const int index = NearestPaletteIndex(quad);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) SetPixelIndex(x + i, y + j, index);
        return;
    }
    std::uint8_t* row = pImageBits + static_cast<std::size_t>(y) * Info.nRowBytes;
    const int step = DibHeader.biBitCount == 32 ? 4 : 3;
    std::uint8_t* p = row + static_cast<std::size_t>(step) * x;
    p[0] = static_cast<std::uint8_t>(QuadBlue(quad));
    p[1] = static_cast<std::uint8_t>(QuadGreen(quad));
    p[2] = static_cast<std::uint8_t>(QuadRed(quad));
}

void Plaxon::SwapRowRedBlue(std::uint8_t* buffer, std::uint32_t length) const {
    if (!buffer || DibHeader.biClrUsed != 0) return;
    // Keeps the exchange within one row of this image, whatever length the caller passes.
    if (length > Info.nRowBytes) length = Info.nRowBytes;
    // Only whole 3-byte groups are exchanged, so a length that ends mid-group never writes past it.
    for (std::uint32_t i = 0; i + 3 <= length; i += 3) std::swap(buffer[i], buffer[i + 2]);
}

// ---- resolution -------------------------------------------------------------------------------------

namespace {

// Pixels per metre of a resolution; a resolution read from a file may be anything, so the result is kept
// inside the 32-bit field.
std::int32_t PelsPerMeter(int dpi) {
    // An inch is 0.0254 m, hence the factor; adding 0.5 before floor rounds to nearest, so 300 dpi
    // gives 11811.
    const double v = std::floor(dpi * 39.37007874015748 + 0.5);
    // The limits are tested while the value is still a double, because converting one that does
    // not fit is undefined.
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

}  // namespace

void Plaxon::SetXDpi(int dpi) {
    Info.nXDpi = dpi;
    DibHeader.biXPelsPerMeter = PelsPerMeter(dpi);
    // Drawing passes the packed block, not DibHeader, so the block's own header has to be brought
    // up to date as well.
    if (pDib) StoreHeader(pDib, DibHeader);
}

void Plaxon::SetYDpi(int dpi) {
    Info.nYDpi = dpi;
    DibHeader.biYPelsPerMeter = PelsPerMeter(dpi);
    if (pDib) StoreHeader(pDib, DibHeader);
}

// ---- drawing ----------------------------------------------------------------------------------------

bool Plaxon::DrawStretched(DrawTarget* target, int x, int y, int width, int height) const {
    if (!pDib || !target) return false;
    // The target gets the whole block and scales it to the rectangle; its result is passed on.
    return target->DrawPackedDib(pDib, RectI{x, y, x + width, y + height}, nullptr);
}

bool Plaxon::DrawClipped(DrawTarget* target, int x, int y, int width, int height, const RectI* clip) const {
    if (!pDib || !target) return false;
    // A negative width or height stands for the image's own, while zero means there is nothing to
    // draw.
    if (width < 0) width = DibHeader.biWidth;
    if (height < 0) height = DibHeader.biHeight;
    if (width == 0 || height == 0) return false;
    if (width != DibHeader.biWidth || height != DibHeader.biHeight) return true;  // other sizes draw nothing
    target->DrawPackedDib(pDib, RectI{x, y, x + width, y + height}, clip);
    return true;
}

void Plaxon::DrawTiled(DrawTarget* target, const RectI& rect) const {
    if (!pDib || !target || rect.IsEmpty()) return;
    const int w = DibHeader.biWidth, h = DibHeader.biHeight;
    // A zero step would keep the loops below from ever ending.
    if (w <= 0 || h <= 0) return;
    for (int top = rect.top; top < rect.bottom; top += h) {
        const int tileH = std::min(h, rect.bottom - top);
        for (int left = rect.left; left < rect.right; left += w) {
            const int tileW = std::min(w, rect.right - left);
            RectI clip{left, top, left + tileW, top + tileH};
            // The last tile in a row or column is cut by the clip while its full size is passed,
            // as DrawClipped draws nothing at other sizes. A 100-pixel image across 250 pixels
            // starts at 0, 100 and 200, the last clipped to 50.
            DrawClipped(target, left, top, w, h, &clip);
        }
    }
}
