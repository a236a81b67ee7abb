// Writing the work image and layers: the per-pixel writers, the square dabs and the record geometry.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/plaxon.h"

namespace {

// Whether the record's pixel buffer holds nHeight rows of nRowSize bytes, each wide enough for nWidth
// pixels at the layer's format; writers check this once per call so that a damaged record cannot make
// them run past a buffer.
bool RowsFit(const LayerTable& table, const LayerRecord& r) {
    // A size or stride of zero or below is refused first, so the products below work on positive
    // numbers.
    if (r.nWidth <= 0 || r.nHeight <= 0 || r.nRowSize <= 0) return false;
    // The bytes a row needs depend on the layer's format: one per pixel for text, packed bits
    // rounded up to whole bytes on an indexed canvas, three per pixel otherwise. At 4 bits, a row
    // of 5 pixels takes (20 + 7) / 8 = 3 bytes.
    std::int64_t need = 0;
    if (r.nKind == kLayerText)
        need = r.nWidth;
    else if (table.nPalColors != 0)
        need = (static_cast<std::int64_t>(table.nBpp) * r.nWidth + 7) / 8;
    else
        need = 3 * static_cast<std::int64_t>(r.nWidth);
    // The product is taken in 64 bits, because stride times height from a damaged record could
    // overflow an int and pass as a small number.
    return r.nRowSize >= need && static_cast<std::int64_t>(r.nRowSize) * r.nHeight <= r.nBitsSize;
}

// The work buffers belong to the table, not to the record, so the record's pixel size is held
// against nWorkSize before its stride and height are used to address them.
bool WorkFits(const LayerTable& table, const LayerRecord& r) {
    return table.pWorkBits && table.pWorkTrans && r.nBitsSize <= table.nWorkSize && RowsFit(table, r);
}

std::uint8_t ClampByte(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// The far corner (x + n - 1, y + n - 1) of an n x n square lies inside the record.
bool FarCornerInside(const LayerRecord& r, int x, int y, int n) {
    // The sum is widened before adding, so an x near the int maximum cannot wrap round to a
    // negative corner. The near corner is not tested: with x = -2 and n = 5 the far column is 2
    // and the square passes, so callers that write directly still test every pixel.
    const std::int64_t fx = static_cast<std::int64_t>(x) + n - 1, fy = static_cast<std::int64_t>(y) + n - 1;
    return fx >= 0 && fy >= 0 && fx < r.nWidth && fy < r.nHeight;
}

// Converting a double outside the int range is undefined behaviour, so such values saturate. The
// comparisons are negated on purpose: NaN fails the first one and gives the int minimum instead of
// reaching the cast.
int TruncToInt(double v) {
    if (!(v > -2147483648.0)) return std::numeric_limits<int>::min();
    if (!(v < 2147483647.0)) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

}  // namespace

// Neither x against the row's length nor y against the number of rows is tested here; the caller
// must have checked both. The index is cut to the depth's bits, and neighbouring pixels in the
// same byte keep their values.
void SetBufferPixelIndex(std::uint8_t* buffer, int bpp, int rowBytes, int x, int y, int index) {
    if (!buffer || x < 0 || y < 0 || rowBytes <= 0) return;
    std::uint8_t* row = buffer + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes);
    switch (bpp) {
        case 8:
            row[x] = static_cast<std::uint8_t>(index);
            break;
        case 4: {
            // Even columns sit in the high half of a byte and odd ones in the low half. Writing
            // index 10 at x = 3 uses byte 1 with shift 0 and turns 0x57 into 0x5A.
            const int shift = (x & 1) ? 0 : 4;
            std::uint8_t& b = row[x >> 1];
            b = static_cast<std::uint8_t>((b & ~(0x0F << shift)) | ((index & 0x0F) << shift));
            break;
        }
        case 1: {
            // The leftmost pixel is the highest bit: x = 10 falls in byte 1 at shift 5, the bit
            // 0x20.
            const int shift = 7 - (x & 7);
            std::uint8_t& b = row[x >> 3];
            b = static_cast<std::uint8_t>((b & ~(1 << shift)) | ((index & 1) << shift));
            break;
        }
        default:
            break;
    }
}

// ---- work image ---------------------------------------------------------------------------------------

void Plaxon::SetWorkPixelIndex(LayerTable& table, int layer, int x, int y, int index) {
    LayerRecord* r = LayerAt(table, layer);
    if (!r) return;
    // The mark is set ahead of the checks, so it appears once the layer exists, even if the pixel
    // is then refused.
    r->bPainted = 1;
    // Text layers are refused because their rows hold one coverage byte per pixel and no palette
    // index, even on an indexed canvas.
    if (table.nPalColors == 0 || r->nKind == kLayerText || !IsInsideRecord(*r, x, y) || !WorkFits(table, *r))
        return;
    SetBufferPixelIndex(table.pWorkBits, table.nBpp, r->nRowSize, x, y, index);
}

// Returns true only when a byte was stored. The value is cut to its low byte without clamping, so
// callers bring it into 0..255 first, as FillSelectedSquare and EraseSquare do.
bool Plaxon::SetWorkTrans(LayerTable& table, int layer, int x, int y, int value, bool onlySelected) {
    if (onlySelected && IsSelected(table, x, y) == 0) return false;
    LayerRecord* r = LayerAt(table, layer);
    if (!r || !IsInsideRecord(*r, x, y) || !table.pWorkTrans || !WorkBitsFit(table, *r)) return false;
    const std::size_t i = PlaneIndex(*r, x, y);
    // A position inside the record can still lie past a plane that is smaller than width times
    // height, so the index is checked against the plane's own size too.
    if (i >= static_cast<std::size_t>(r->nPlaneSize)) return false;
    table.pWorkTrans[i] = static_cast<std::uint8_t>(value);
    if (r->nKind == kLayerImage) table.bPlaneChanged = 1;
    // A measurement layer keeps a second plane that follows the transparency: 1 where the value is
    // non-zero and 0 where it was cleared. It has its own length, which may differ from the
    // layer's plane, hence the separate bound.
    if (r->nKind == kLayerMeasure && table.pVecTouched && static_cast<std::int64_t>(i) < table.nVecPlaneBytes)
        table.pVecTouched[i] = value != 0 ? 1 : 0;
    r->bPainted = 1;
    return true;
}

// Paints an n x n square into the work image with (x, y) as its lowest column and row. Text
// layers, indexed canvases and true colour take three separate paths, because their rows store
// different things.
void Plaxon::PaintDab(int x, int y, QuadColor colour, int n, LayerTable& table, int layer, bool useSelection,
                      int featherRadius) {
    LayerRecord* rp = LayerAt(table, layer);
    if (!rp || n <= 0) return;
    LayerRecord& r = *rp;
    // A square whose far corner leaves the record is dropped whole, while columns or rows below
    // zero are merely skipped further down.
    if (!FarCornerInside(r, x, y, n) || !WorkFits(table, r)) return;
    // Without a selection the dab is fully opaque. With one, the start pixel decides for the
    // square: if it is unselected nothing is painted, otherwise its feather value is read once and
    // serves as the strength of the entire dab.
    int e = 255;
    if (useSelection) {
        if (IsSelected(table, x, y) == 0) return;
        e = FeatherMaskValue(table, layer, x, y, false, featherRadius, false);
    }
    // On a text layer n has no effect beyond the corner check: one coverage byte at the start
    // pixel is set to full.
    if (r.nKind == kLayerText) {
        if (!IsInsideRecord(r, x, y)) return;
        table.pWorkBits[static_cast<std::size_t>(y) * r.nRowSize + static_cast<std::size_t>(x)] = 255;
        SetWorkTrans(table, layer, x, y, 255, true);
        r.bPainted = 1;
        return;
    }
    if (table.nPalColors != 0) {
        // The palette is searched once per dab, since one colour fills the whole square.
        const int index = NearestCanvasPaletteIndex(table, colour);
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                if (!IsInsideRecord(r, x + i, y + j)) continue;
                SetWorkPixelIndex(table, layer, x + i, y + j, index);
                // Here e replaces the old transparency, unlike the true-colour path, which keeps
                // the larger of the two.
                SetWorkTrans(table, layer, x + i, y + j, e, true);
            }
        }
        r.bPainted = 1;
        return;
    }
    const int half = n / 2;
    const int cb = QuadBlue(colour), cg = QuadGreen(colour), cr = QuadRed(colour);
    // Columns form the outer loop, so when an unselected pixel ends the dab, the columns before it
    // are finished and its own column is painted up to that row.
    for (int i = 0; i < n; ++i) {
        const int px = x + i;
        for (int j = 0; j < n; ++j) {
            const int py = y + j;
            if (!IsInsideRecord(r, px, py)) continue;
            // An unselected pixel ends the whole dab: the rest of the square stays unpainted.
            if (useSelection && IsSelected(table, px, py) == 0) {
                r.bPainted = 1;
                return;
            }
            const int t = GetLayerTrans(table, layer, px, py);
            // Taking the larger value means a soft dab cannot make a pixel more transparent than
            // the layer already has it.
            const int trans = t > e ? t : e;
            int b = cb, g = cg, rd = cr;
            // The fade runs along the rows: k is the distance from the middle row, and rows up to
            // 3 away get the plain colour. A dab of fewer than 8 pixels therefore has no fade at
            // all.
            const int k = std::abs(half - j);
            if (k > 3 && half > 0) {
                const QuadColor l = GetLayerPixelColor(table, layer, px, py);
                // Mixes the dab's channel towards the layer's as k grows. For n = 20, half is 10;
                // at j = 0, k is 10, so 200 over a layer value of 100 gives 200 - 7 * (100 / 10) =
                // 130. Since k does not exceed half, the result stays between the two channel
                // values and needs no clamp.
                auto shade = [&](int c, int lc) {
                    return static_cast<int>(c - (k - 3) * (static_cast<double>(c - lc) / half));
                };
                b = shade(cb, QuadBlue(l));
                g = shade(cg, QuadGreen(l));
                rd = shade(cr, QuadRed(l));
            }
            std::uint8_t* p = table.pWorkBits + static_cast<std::size_t>(py) * r.nRowSize +
                              3 * static_cast<std::size_t>(px);
            p[0] = static_cast<std::uint8_t>(b);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(rd);
            SetWorkTrans(table, layer, px, py, trans, true);
        }
    }
    r.bPainted = 1;
}

// Changes transparency alone and leaves the colours as they are. Negative positions need no test
// here, because SetWorkTrans refuses them.
void Plaxon::FillSelectedSquare(int x, int y, int value, int n, LayerTable& table, int layer) {
    const LayerRecord* r = LayerAt(table, layer);
    if (!r || n <= 0 || !FarCornerInside(*r, x, y, n)) return;
    const int v = ClampByte(value);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (IsSelected(table, x + i, y + j) != 0) SetWorkTrans(table, layer, x + i, y + j, v, true);
}

// Lowers transparency in the selected part of the square. There is no far-corner check, so a
// square hanging over an edge still erases the part that lies inside.
void Plaxon::EraseSquare(int x, int y, int n, double fraction, LayerTable& table, int layer, bool keep) {
    const LayerRecord* r = LayerAt(table, layer);
    if (!r || n <= 0) return;
    // A fraction of 0.5 gives 127.5, cut to 127. Fractions outside 0..1 end at 0 or 255, and NaN
    // ends at 0.
    const int limit = ClampByte(TruncToInt(fraction * 255));
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const int px = x + i, py = y + j;
            if (!IsInsideRecord(*r, px, py) || IsSelected(table, px, py) == 0) continue;
            // With keep set, the limit is a ceiling: at 127, a pixel of 200 drops to 127 and one
            // of 80 stays at 80, so repeated strokes do not go below the limit. Without it the
            // pixel is cleared.
            const int v = keep ? std::min(GetLayerTrans(table, layer, px, py), limit) : 0;
            SetWorkTrans(table, layer, px, py, v, true);
        }
    }
}

// ---- layer buffers ------------------------------------------------------------------------------------

void Plaxon::PaintLayerPixel(int x, int y, QuadColor colour, LayerTable& table, int layer) {
    LayerRecord* r = LayerAt(table, layer);
    if (!r || !IsInsideRecord(*r, x, y)) return;
    if (table.nPalColors != 0 && r->nKind != kLayerText) {
        SetWorkPixelIndex(table, layer, x, y, NearestCanvasPaletteIndex(table, colour));
        SetWorkTrans(table, layer, x, y, 255, true);
    } else if (r->pBits && RowsFit(table, *r)) {
        // The layer is marked before its bytes change, the order kept by the direct buffer writers
        // here; keep the call ahead of the first store.
        MarkLayerWritten(*r);
        std::uint8_t* row = r->pBits + static_cast<std::size_t>(y) * r->nRowSize;
        if (r->nKind == kLayerText) {
            row[x] = 255;
        } else {
            std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
            p[0] = static_cast<std::uint8_t>(QuadBlue(colour));
            p[1] = static_cast<std::uint8_t>(QuadGreen(colour));
            p[2] = static_cast<std::uint8_t>(QuadRed(colour));
        }
        SetLayerTrans(table, layer, x, y, 255);
    }
    r->bPainted = 1;
}

// The counterpart of SetWorkTrans for the layer's own plane: it looks at neither the selection nor
// the work buffers, so callers that care about the selection must test it themselves.
bool Plaxon::SetLayerTrans(LayerTable& table, int layer, int x, int y, int value) {
    LayerRecord* r = LayerAt(table, layer);
    if (!r || !r->pTrans || !IsInsideRecord(*r, x, y)) return false;
    const std::size_t i = PlaneIndex(*r, x, y);
    if (i >= static_cast<std::size_t>(r->nPlaneSize)) return false;
    MarkLayerBufferWritten(r->pTrans);
    r->pTrans[i] = static_cast<std::uint8_t>(value);
    r->bPainted = 1;
    return true;
}

// The shadow plane shares the layout and size of the transparency plane, so the same index and
// bound serve both. The value is cut to a byte without clamping.
bool Plaxon::SetEffectPlane(LayerTable& table, int layer, int x, int y, int value) {
    LayerRecord* r = LayerAt(table, layer);
    if (!r || !r->pShadow || !IsInsideRecord(*r, x, y)) return false;
    const std::size_t i = PlaneIndex(*r, x, y);
    if (i >= static_cast<std::size_t>(r->nPlaneSize)) return false;
    MarkLayerBufferWritten(r->pShadow);
    r->pShadow[i] = static_cast<std::uint8_t>(value);
    r->bPainted = 1;
    return true;
}

void Plaxon::SetEffectBlock(int x, int y, int value, int n, LayerTable& table, int layer) {
    LayerRecord* r = LayerAt(table, layer);
    if (!r || !r->pShadow || n <= 0 || !FarCornerInside(*r, x, y, n)) return;
    // Clamped once for the block, so 300 is stored as 255, where SetEffectPlane would store its
    // low byte, 44.
    const std::uint8_t v = ClampByte(value);
    MarkLayerWritten(*r);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            if (!IsInsideRecord(*r, x + i, y + j)) continue;
            const std::size_t p = PlaneIndex(*r, x + i, y + j);
            if (p < static_cast<std::size_t>(r->nPlaneSize)) r->pShadow[p] = v;
        }
    }
}

// Copies a picture of the canvas's size and depth into the layer at offset (r.x, r.y) within the
// layer's own buffer. A fill other than -1 sets the transparency and takes precedence over
// transparencyRows; all checks come before the first write, so a false return leaves the layer
// unchanged.
bool Plaxon::LoadRowsIntoLayer(LayerTable& table, int layer, const std::uint8_t* transparencyRows,
                               const std::uint8_t* rows, int fill) {
    LayerRecord* rp = LayerAt(table, layer);
    if (!rp || !rp->pBits || !rows) return false;
    LayerRecord& r = *rp;
    const int cw = table.nWidth, ch = table.nHeight;
    if (cw <= 0 || ch <= 0 || r.x < 0 || r.y < 0 || !RowsFit(table, r)) return false;
    if (static_cast<std::int64_t>(r.x) + cw > r.nWidth || static_cast<std::int64_t>(r.y) + ch > r.nHeight)
        return false;
    const std::int64_t srcRow = DibRowBytes(table.nBpp, cw);
    // The offset is counted in bits because packed pixels may start inside a byte: at 4 bits and
    // r.x = 3 it is 12 bits, so byte 1 plus 4 bits, and such rows cannot be moved with memcpy.
    const std::int64_t bitOffset = static_cast<std::int64_t>(table.nBpp) * r.x;
    const std::int64_t byteOffset = bitOffset / 8;
    // The last pixel's bits must end within the layer row. At 4 bits with r.x = 3 and 5 columns,
    // (12 + 20 + 7) / 8 = 4 bytes are needed.
    if ((bitOffset + static_cast<std::int64_t>(table.nBpp) * cw + 7) / 8 > r.nRowSize) return false;
    if (static_cast<std::int64_t>(r.nWidth) * r.nHeight > r.nPlaneSize) return false;

    // Rows the picture covers whole (a layer of the canvas's size at 0, 0, as an opened file gives) are
    // copied over entirely, so only a layer with more to it is cleared first.
    const bool coversAll = r.x == 0 && r.y == 0 && ch == r.nHeight && srcRow == r.nRowSize &&
                           static_cast<std::int64_t>(r.nRowSize) * r.nHeight == r.nBitsSize;
    MarkLayerWritten(r);
    if (!coversAll) std::memset(r.pBits, 0, static_cast<std::size_t>(r.nBitsSize));
    // A shadow that is already blank is left untouched (a fresh zeroed block keeps its pages unused).
    if (r.pShadow) {
        const auto plane = static_cast<std::size_t>(r.nPlaneSize);
        // Comparing the plane with itself shifted by one byte tells whether all its bytes are
        // equal; together with a first byte of zero this means blank, and it needs no second
        // buffer. For a plane of one byte the compared length is 0, which counts as equal.
        if (plane && (r.pShadow[0] != 0 || std::memcmp(r.pShadow, r.pShadow + 1, plane - 1) != 0))
            std::memset(r.pShadow, 0, plane);
    }
    if (coversAll && r.nWidth == cw) {
        // The rows and the alpha plane are each one run of bytes: copied and filled whole, over cores,
        // so the layer's fresh pages are first touched on several at once. Without a fill or rows the
        // alpha plane is left as it is, as row by row.
        CopyLayerBytes(r.pBits, rows, static_cast<std::size_t>(r.nBitsSize));
        const std::size_t plane = static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch);
        if (r.pTrans && fill != -1)
            FillLayerBytes(r.pTrans, static_cast<std::uint8_t>(fill), plane);
        else if (r.pTrans && transparencyRows)
            CopyLayerBytes(r.pTrans, transparencyRows, plane);
        r.bPainted = 1;
        return true;
    }
    for (int row = 0; row < ch; ++row) {
        const std::uint8_t* src = rows + static_cast<std::size_t>(row) * static_cast<std::size_t>(srcRow);
        std::uint8_t* dstRow =
            r.pBits + static_cast<std::size_t>(r.y + row) * static_cast<std::size_t>(r.nRowSize);
        if (bitOffset % 8 == 0) {
            // The source row's padding is copied only as far as the layer row reaches.
            const std::int64_t n = std::min<std::int64_t>(srcRow, r.nRowSize - byteOffset);
            std::memcpy(dstRow + byteOffset, src, static_cast<std::size_t>(n));
        } else {
            // Indexed pixels that do not start on a byte boundary move one by one.
            for (int c = 0; c < cw; ++c)
                SetBufferPixelIndex(dstRow, table.nBpp, r.nRowSize, r.x + c, 0,
                                    ReadPackedIndex(src, table.nBpp, c));
        }
        if (r.pTrans) {
            // The transparency planes have no row padding: a source row is cw bytes, while the
            // layer's rows advance by its own width.
            std::uint8_t* t = r.pTrans + PlaneIndex(r, r.x, r.y + row);
            if (fill != -1)
                std::memset(t, static_cast<std::uint8_t>(fill), static_cast<std::size_t>(cw));
            else if (transparencyRows)
                std::memcpy(t,
                            transparencyRows + static_cast<std::size_t>(row) * static_cast<std::size_t>(cw),
                            static_cast<std::size_t>(cw));
        }
    }
    r.bPainted = 1;
    return true;
}

// ---- colour helpers -----------------------------------------------------------------------------------

int Plaxon::NearestCanvasPaletteIndex(const LayerTable& table, QuadColor colour) {
    // Without a palette the answer is 0, which callers store like a real index.
    if (table.nPalColors <= 0 || !table.pPalette) return 0;
    const int count = std::min(table.nPalColors, 256);
    const int b = QuadBlue(colour), g = QuadGreen(colour), rd = QuadRed(colour);
    // The largest possible distance is 3 * 255 = 765, so the first entry always beats the starting
    // value.
    int best = 9000, bestIndex = 0;
    for (int i = 0; i < count; ++i) {
        const RGBQUAD& p = table.pPalette[i];
        const int d = std::abs(p.rgbRed - rd) + std::abs(p.rgbGreen - g) + std::abs(p.rgbBlue - b);
        if (d == 0) return i;
        // The strict comparison leaves ties with the lower index. NearestPalette must give the
        // same answers, so a change here has to be made there too.
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    return bestIndex;
}

// The colour comes from the main image's buffer, not from the layer's: the layer merely limits
// which positions count as inside.
QuadColor Plaxon::GetPixelColorInLayer(const LayerTable& table, int layer, int rowBytes, int x, int y) const {
    if (!IsInsideLayer(table, layer, x, y) || !IsInside(x, y) || rowBytes <= 0) return OutsideColor(table);
    const int bpp = DibHeader.biBitCount;
    // One past the last byte the pixel touches, so a read cannot pass the image size. At 24 bits
    // with 12-byte rows, x = 2 and y = 1 give 12 + 6 + 3 = 21. Below 8 bits a pixel lies within
    // one byte.
    const std::int64_t end = static_cast<std::int64_t>(y) * rowBytes +
                             (static_cast<std::int64_t>(x) * bpp) / 8 + (bpp >= 8 ? bpp / 8 : 1);
    if (end > DibHeader.biSizeImage) return OutsideColor(table);
    const std::uint8_t* row = pImageBits + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes);
    if (DibHeader.biClrUsed) return GetPaletteColor(ReadPackedIndex(row, bpp, x));
    const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bpp / 8);
    return MakeQuad(p[0], p[1], p[2], bpp == 32 ? p[3] : 0);
}

QuadColor Plaxon::GetBufferPixelColor(const PixelBufferDesc& buffer, bool indexed, int x, int y) const {
    if (!IsInsideBuffer(buffer, x, y)) return 0;
    // For indexed buffers the descriptor serves only as the bounds check; the index is read
    // through GetPixelIndex and buffer.rows is not used.
    if (indexed) return GetPaletteColor(GetPixelIndex(x, y));
    if (!buffer.rows) return 0;
    const std::uint8_t* p = buffer.rows +
                            static_cast<std::size_t>(y) * static_cast<std::size_t>(buffer.rowBytes) +
                            3 * static_cast<std::size_t>(x);
    return MakeQuad(p[0], p[1], p[2], 0);
}

void Plaxon::SetBlockFromTop(int x, int y, COLORREF colour, int n) {
    // Row 0 of the image is its bottom row, so the top row (y = 0) is row height - 1.
    SetPixelBlock(x, Height() - 1 - y, ColorRefToQuad(colour), n);
}

// ---- geometry -----------------------------------------------------------------------------------------

bool Plaxon::SetRecordGeometry(LayerRecord& record, int bpp, int width, int height) {
    if (width < 1 || height < 1 || bpp < 1 || bpp > 32) return false;
    const std::int64_t row = DibRowBytes(bpp, width);
    // Each factor is checked before the product, so no size read from a file can overflow it.
    if (row > kMaxBufferBytes || height > kMaxBufferBytes / row) return false;
    const std::int64_t bits = row * height;
    const std::int64_t plane = static_cast<std::int64_t>(width) * height;
    if (bits > kMaxBufferBytes || plane > kMaxBufferBytes) return false;
    // The fields are filled in after the last check, so a refused size leaves the record's old
    // geometry whole. Stride and sizes must change together, because the writers rely on their
    // agreement.
    record.nWidth = width;
    record.nHeight = height;
    record.nRowSize = static_cast<std::int32_t>(row);
    record.nBitsSize = static_cast<std::int32_t>(bits);
    record.nPlaneSize = static_cast<std::int32_t>(plane);
    return true;
}

void Plaxon::ConvertCompositeRows(const LayerTable& table, int bitsPerPixel, std::uint8_t* outRows,
                                  const std::uint32_t* composite) {
    const int bytes = bitsPerPixel / 8;
    if ((bytes != 1 && bytes != 3) || !outRows || !composite || table.nWidth <= 0 || table.nHeight <= 0)
        return;
    // The stride follows the canvas depth while the pixel size follows bitsPerPixel. If they
    // disagree, as with 24-bit output on an 8-bit canvas 100 pixels wide, 300 bytes would not fit
    // a row and nothing is written.
    const std::int64_t outStride = DibRowBytes(table.nBpp, table.nWidth);
    if (static_cast<std::int64_t>(bytes) * table.nWidth > outStride) return;
    const std::size_t w = static_cast<std::size_t>(table.nWidth);
    if (bytes == 1) {
        // The nearest entry depends only on the colour: each thread keeps the answers it found in a
        // small table indexed by a hash of the colour, so a picture's few thousand colours are searched
        // for once each instead of once a pixel. Rows do not depend on each other.
        constexpr std::uint32_t kCacheBits = 14;
        const int height = table.nHeight;
        // Below 65536 pixels the work stays on one thread, where starting others would cost more
        // than it saves.
        const bool parallel = static_cast<std::int64_t>(w) * height >= (1 << 16);
#pragma omp parallel if (parallel)
        {
            // Declared inside the parallel region, so each thread owns its tables and needs no
            // locks. Zero marks an empty slot, since a real key has bit 24 set.
            std::vector<std::uint32_t> keys(std::size_t{1} << kCacheBits, 0);
            std::vector<std::uint8_t> found(std::size_t{1} << kCacheBits, 0);
#pragma omp for schedule(static)
            for (int y = 0; y < height; ++y) {
                const std::uint32_t* in = composite + static_cast<std::size_t>(y) * w;
                std::uint8_t* out =
                    outRows + static_cast<std::size_t>(y) * static_cast<std::size_t>(outStride);
                for (std::size_t x = 0; x < w; ++x) {
                    // The fourth byte takes no part in the search; bit 24 marks a filled slot.
                    const std::uint32_t key = (in[x] & 0xFFFFFFu) | 0x1000000u;
                    // The unsigned product wraps, and its top 14 bits pick one of 16384 slots.
                    const std::uint32_t slot = ((key * 2654435761u) >> (32 - kCacheBits));
                    // Two colours may share a slot. The full key is compared, so a clash costs
                    // another search and replaces the older answer but cannot return a wrong
                    // index.
                    if (keys[slot] != key) {
                        keys[slot] = key;
                        found[slot] = static_cast<std::uint8_t>(NearestCanvasPaletteIndex(table, in[x]));
                    }
                    out[x] = found[slot];
                }
            }
        }
        return;
    }
    // Each four-byte composite pixel becomes three bytes in blue, green, red order; its fourth
    // byte is dropped, and padding at the end of a row is not written.
    for (int y = 0; y < table.nHeight; ++y) {
        const std::uint32_t* in = composite + static_cast<std::size_t>(y) * w;
        std::uint8_t* out = outRows + static_cast<std::size_t>(y) * static_cast<std::size_t>(outStride);
        {
            for (std::size_t x = 0; x < w; ++x) {
                out[3 * x] = static_cast<std::uint8_t>(QuadBlue(in[x]));
                out[3 * x + 1] = static_cast<std::uint8_t>(QuadGreen(in[x]));
                out[3 * x + 2] = static_cast<std::uint8_t>(QuadRed(in[x]));
            }
        }
    }
}

PointI Plaxon::ViewToLayerPoint(bool flipped, double zoom, const LayerTable& table, int layer, int viewX,
                                int viewY) {
    // Zero, negative, infinite and NaN zooms all act as 1, which keeps the division below finite.
    if (!(zoom > 0) || !std::isfinite(zoom)) zoom = 1.0;
    const double scale = 1.0 / zoom;
    const LayerRecord* r = LayerAt(table, layer);
    const std::int64_t lx = r ? r->x : 0, ly = r ? r->y : 0;
    // Cut towards zero: at zoom 2, view position 101 becomes 50, and with a layer at x = 10 the
    // result is 40. A missing layer counts as placed at 0, 0.
    const std::int64_t vx = TruncToInt(viewX * scale), vy = TruncToInt(viewY * scale);
    const std::int64_t x = vx - lx;
    // The flipped case counts rows from the canvas's other edge: with height 100 and ly = 0, view
    // row 20 becomes 100 - 20 - 1 = 79.
    const std::int64_t y = flipped ? ly + table.nHeight - vy - 1 : vy;
    // TruncToInt may return either end of the int range, and the offsets can push the sum past it,
    // so the arithmetic is 64-bit and is brought back at the end.
    auto clampInt = [](std::int64_t v) {
        return static_cast<int>(
            std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    return PointI{clampInt(x), clampInt(y)};
}
