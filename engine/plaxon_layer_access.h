// Included inside class Plaxon (engine/plaxon.h); do not include elsewhere.
public:
    // ---- layer access -------------------------------------------------------------------------------
    // Operations read a layer's committed buffers (pBits, pTrans, pShadow) and write the table's work
    // image (pWorkBits, pWorkTrans), unless their comment says they write the layer itself. (x, y) are
    // layer coordinates, y in storage order (row 0 at the bottom). An invalid slot index, a missing
    // buffer or a position outside the layer reads as 0 (or the background colour) and is never written.

    // The record of `layer`, or null for an index outside 0..39.
    static const LayerRecord* LayerAt(const LayerTable& table, int layer) {
        return static_cast<unsigned>(layer) < static_cast<unsigned>(kMaxLayers) ? &table.rec[layer] : nullptr;
    }
    static LayerRecord* LayerAt(LayerTable& table, int layer) {
        return static_cast<unsigned>(layer) < static_cast<unsigned>(kMaxLayers) ? &table.rec[layer] : nullptr;
    }
    static bool IsInsideRecord(const LayerRecord& r, int x, int y) {
        return x >= 0 && y >= 0 && x < r.nWidth && y < r.nHeight;
    }
    // 0 <= x < nWidth and 0 <= y < nHeight of the record; false for an invalid slot.
    static bool IsInsideLayer(const LayerTable& table, int layer, int x, int y) {
        const LayerRecord* r = LayerAt(table, layer);
        return r && IsInsideRecord(*r, x, y);
    }
    static std::size_t PlaneIndex(const LayerRecord& r, int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nWidth) + static_cast<std::size_t>(x);
    }
    // Reads a 1, 4 or 8-bit index out of a packed row.
    static int ReadPackedIndex(const std::uint8_t* row, int bpp, int x) {
        switch (bpp) {
            case 8:
                return row[x];
            case 4:
                return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
            case 1:
                return (row[x >> 3] >> (7 - (x & 7))) & 1;
            default:
                return 0;
        }
    }

    // Palette index of a layer pixel at the canvas depth (8, 4 or 1 bits); 0 outside the layer or on a
    // true-colour canvas.
    static int GetLayerPixelIndex(const LayerTable& table, int layer, int x, int y) {
        const LayerRecord* r = LayerAt(table, layer);
        if (!r || !r->pBits || table.nPalColors == 0 || !IsInsideRecord(*r, x, y)) return 0;
        return ReadPackedIndex(r->pBits + static_cast<std::size_t>(y) * r->nRowSize, table.nBpp, x);
    }
    // The layer's committed colour as a quad colour: the canvas palette entry of its index on an indexed
    // canvas, blue/green/red with the fourth byte of clrBkgnd on a true-colour canvas; a text layer gives
    // its coverage byte as a grey. Outside the layer: the own palette entry nBkgndIndex when that is set
    // and the canvas has fewer than 24 bits, otherwise clrBkgnd.
    QuadColor GetLayerPixelColor(const LayerTable& table, int layer, int x, int y) const {
        const LayerRecord* r = LayerAt(table, layer);
        if (!r || !r->pBits || !IsInsideRecord(*r, x, y)) return OutsideColor(table);
        return ReadRecordColor(table, *r, r->pBits, x, y);
    }
    // The layer's committed transparency (255 opaque); 0 outside.
    static int GetLayerTrans(const LayerTable& table, int layer, int x, int y) {
        const LayerRecord* r = LayerAt(table, layer);
        if (!r || !r->pTrans || !IsInsideRecord(*r, x, y)) return 0;
        return r->pTrans[PlaneIndex(*r, x, y)];
    }

    // As GetLayerPixelColor, but the colour bytes come from the work image (laid out with the layer's row
    // size); on an indexed canvas the index is still read from the layer's committed pixels.
    QuadColor GetWorkPixelColor(const LayerTable& table, int layer, int x, int y) const {
        const LayerRecord* r = LayerAt(table, layer);
        if (!r || !IsInsideRecord(*r, x, y)) return OutsideColor(table);
        if (table.nPalColors != 0)
            return r->pBits ? ReadRecordColor(table, *r, r->pBits, x, y) : OutsideColor(table);
        if (!WorkBitsFit(table, *r)) return OutsideColor(table);
        return ReadRecordColor(table, *r, table.pWorkBits, x, y);
    }
    // The work transparency at y x nWidth + x; 0 outside.
    static int GetWorkTrans(const LayerTable& table, int layer, int x, int y) {
        const LayerRecord* r = LayerAt(table, layer);
        if (!r || !table.pWorkTrans || !WorkBitsFit(table, *r) || !IsInsideRecord(*r, x, y)) return 0;
        return table.pWorkTrans[PlaneIndex(*r, x, y)];
    }

    // The selection-mask byte at y x nSelW + x (0 none, 1 selected, 2 outline, 5 path end); 0 outside
    // the mask.
    static int IsSelected(const LayerTable& table, int x, int y) {
        if (!table.pSelMask || x < 0 || y < 0 || x >= table.nSelW || y >= table.nSelH) return 0;
        return table.pSelMask[static_cast<std::size_t>(y) * static_cast<std::size_t>(table.nSelW) +
                              static_cast<std::size_t>(x)];
    }

    // ---- writing the work image ---------------------------------------------------------------------
    // Sets bPainted; on an indexed canvas and inside the layer writes the index into the work pixels
    // (other pixels of the byte kept).
    static void SetWorkPixelIndex(LayerTable& table, int layer, int x, int y, int index);
    // Writes the work transparency at (x, y). Refused (false) outside the layer and, with onlySelected,
    // at an unselected position. A base-image layer (kind 1) sets bPlaneChanged; a measurement layer
    // (kind 4) marks pVecTouched where the value is non-zero and clears it where it is 0. Sets bPainted.
    static bool SetWorkTrans(LayerTable& table, int layer, int x, int y, int value, bool onlySelected);
    // Paints an n x n square dab whose first pixel is (x, y) into the work image; nothing unless the
    // square's far corner lies inside the layer. With useSelection the dab needs (x, y) selected and
    // takes its opacity from the feathered mask (featherRadius); on a true-colour canvas it never lowers
    // an opacity the layer already has, and rows near the square's top and bottom are shaded towards the
    // layer's colour.
    void PaintDab(int x, int y, QuadColor colour, int n, LayerTable& table, int layer, bool useSelection,
                  int featherRadius);
    // PaintDab with a COLORREF colour.
    void PaintDabRgb(int x, int y, COLORREF colour, int n, LayerTable& table, int layer, bool useSelection,
                     int featherRadius) {
        PaintDab(x, y, ColorRefToQuad(colour), n, table, layer, useSelection, featherRadius);
    }
    // value clamped to 0..255 goes to the work transparency of every selected pixel of the n x n square;
    // nothing unless its far corner lies inside the layer.
    static void FillSelectedSquare(int x, int y, int value, int n, LayerTable& table, int layer);
    // The eraser's step: every selected pixel of the n x n square gets the work transparency
    // min(committed transparency, trunc(fraction x 255)) with keep, 0 without.
    static void EraseSquare(int x, int y, int n, double fraction, LayerTable& table, int layer, bool keep);
    // Cuts the selection out with a soft edge: every selected pixel gets the inverted, gated feather value
    // of radius `radius` in its work transparency and in the layer's effect plane.
    void FeatherSelection(LayerTable& table, int layer, int radius);

    // ---- writing a layer directly -------------------------------------------------------------------
    // Inside the layer only: an indexed canvas gets the nearest palette index in the work image and 255
    // in the work transparency (selected pixels only); a true-colour canvas gets the colour in pBits and
    // 255 in pTrans. A text layer gets full coverage. Sets bPainted.
    static void PaintLayerPixel(int x, int y, QuadColor colour, LayerTable& table, int layer);
    // The layer's own transparency byte; false outside. Sets bPainted.
    static bool SetLayerTrans(LayerTable& table, int layer, int x, int y, int value);
    // The layer's effect-plane byte; false outside. Sets bPainted.
    static bool SetEffectPlane(LayerTable& table, int layer, int x, int y, int value);
    // Writes value (clamped to 0..255) into the n x n block of the effect plane at (x, y) when the block's
    // far corner lies inside the layer.
    static void SetEffectBlock(int x, int y, int value, int n, LayerTable& table, int layer);
    // Places a canvas-sized picture (rows of DibRowBytes(canvas depth, canvas width)) into the layer at its
    // position: pBits and pShadow are cleared first; the transparency gets `fill` when it is not -1, else
    // the canvas-width rows of transparencyRows, else stays. False (nothing changed) when the canvas does
    // not fit inside the layer at its position.
    static bool LoadRowsIntoLayer(LayerTable& table, int layer, const std::uint8_t* transparencyRows,
                                  const std::uint8_t* rows, int fill);

    // ---- colour and palette helpers -----------------------------------------------------------------
    // Nearest canvas palette entry by |dR| + |dG| + |dB| (ties keep the lower index); 0 on a true-colour
    // canvas.
    static int NearestCanvasPaletteIndex(const LayerTable& table, QuadColor colour);
    static QuadColor ColorRefToQuad(COLORREF colour) { return ColorRefToQuadValue(colour); }
    // The colour of the engine's OWN image at (x, y), addressed with the caller's row size, when (x, y) is
    // inside the layer and inside the own image; otherwise the outside rule of GetLayerPixelColor.
    QuadColor GetPixelColorInLayer(const LayerTable& table, int layer, int rowBytes, int x, int y) const;
    static bool IsInsideBuffer(const PixelBufferDesc& buffer, int x, int y) {
        return x >= 0 && y >= 0 && x < buffer.width && y < buffer.height;
    }
    // 0 outside the buffer; with `indexed`, the own palette entry of the own image's index at (x, y);
    // otherwise the buffer's 3 bytes (fourth byte 0).
    QuadColor GetBufferPixelColor(const PixelBufferDesc& buffer, bool indexed, int x, int y) const;
    // SetPixelBlock with a COLORREF colour and y counted from the top (row height - 1 - y).
    void SetPixelFromTop(int x, int y, COLORREF colour) { SetBlockFromTop(x, y, colour, 1); }
    void SetBlockFromTop(int x, int y, COLORREF colour, int n);

    // ---- geometry of records ------------------------------------------------------------------------
    // Sizes a record for bpp x width x height: nWidth, nHeight, nRowSize = DibRowBytes(bpp, width),
    // nBitsSize = nRowSize x height, nPlaneSize = width x height. False (record unchanged) for a size
    // below 1 or one whose buffers would exceed kMaxBufferBytes.
    static bool SetRecordGeometry(LayerRecord& record, int bpp, int width, int height);
    // DibRowBytes(canvas nBpp, canvas nWidth) x canvas nHeight.
    static std::int64_t CanvasDataSize(const LayerTable& table) {
        return DibRowBytes(table.nBpp, table.nWidth) * static_cast<std::int64_t>(table.nHeight);
    }
    // Turns canvas-sized 32-bit composite rows into canvas rows of 1 byte (nearest canvas palette index)
    // or 3 bytes (blue, green, red) per pixel, output rows DibRowBytes(canvas depth, width) apart. Nothing
    // happens for another depth or when such a row does not fit in a canvas row.
    static void ConvertCompositeRows(const LayerTable& table, int bitsPerPixel, std::uint8_t* outRows,
                                     const std::uint32_t* composite);

    // ---- selection helpers --------------------------------------------------------------------------
    // 0..255 from the share of mask cells equal to 1 in the 2r x 2r window (columns x - r .. x + r - 1,
    // rows y - r .. y + r - 1, cells outside the mask not counted): 0 up to half, 255 when all. invert
    // gives 255 - m; gate gives 0 unless the layer's transparency at (x, y) is 255. radius <= 0 gives 0
    // inverted, else the layer's transparency.
    static int FeatherMaskValue(const LayerTable& table, int layer, int x, int y, bool invert, int radius,
                                bool gate);
    // Fills out (width x height bytes, storage order) with the gated feather value of the rectangle that
    // starts at (x0, y0), 0 where the layer is transparent, the mask is clear or the position is outside.
    static void BuildRectMask(const LayerTable& table, int layer, std::uint8_t* out, int width, int height,
                              int x0, int y0, int radius);
    // Bounds of the non-zero mask bytes as (left, top, right, bottom) = (min x, min y, max x, max y), the
    // maxima INCLUSIVE; all four -1 when there are none.
    static RectI GetSelectionBounds(const LayerTable& table);
    // The same over the layer's transparency plane.
    static RectI GetLayerMaskBounds(const LayerTable& table, int layer);
    // Selects (1 in the mask) every non-transparent pixel whose |dR| + |dG| + |dB| to the colour is at most
    // the tolerance; returns how many were marked.
    int SelectByColor(QuadColor colour, int tolerance, LayerTable& table, int layer) const;
    // The magic wand: marks (x, y) and the 4-connected pixels around it that are non-transparent, still
    // 0 in `mask` and nearer to the seed's colour than the tolerance (|dR| + |dG| + |dB| < tolerance).
    // Nothing unless the mask (nSelW x nSelH) has the layer's size and (x, y) is inside.
    void FloodSelect(int x, int y, LayerTable& table, int layer, std::uint8_t* mask, int tolerance) const;
    // Fills the inside of a closed outline of 2s in the selection mask: 2 stays on the outline, 1 inside,
    // 0 elsewhere.
    static void FillEnclosedOutline(LayerTable& table, int layer);
    // A view point mapped into the layer at the given zoom (flipped: y counted from the canvas top).
    static PointI ViewToLayerPoint(bool flipped, double zoom, const LayerTable& table, int layer, int viewX,
                                   int viewY);

private:
    // True when the work image was allocated at least as large as this layer's pixel buffer.
    static bool WorkBitsFit(const LayerTable& table, const LayerRecord& r) {
        return table.pWorkBits && r.nBitsSize <= table.nWorkSize;
    }
    QuadColor OutsideColor(const LayerTable& table) const {
        if (Info.nBkgndIndex != -1 && table.nBpp < 24) return GetPaletteColor(Info.nBkgndIndex);
        return Info.clrBkgnd;
    }
    // Colour of an inside position read from `bits` laid out as the record's pixel buffer.
    QuadColor ReadRecordColor(const LayerTable& table, const LayerRecord& r, const std::uint8_t* bits, int x,
                              int y) const {
        const std::uint8_t* row = bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(r.nRowSize);
        if (r.nKind == kLayerText) {
            const int v = row[x];
            return MakeQuad(v, v, v, QuadFourth(Info.clrBkgnd));
        }
        if (table.nPalColors != 0) return GetCanvasPaletteColor(table, ReadPackedIndex(row, table.nBpp, x));
        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        return MakeQuad(p[0], p[1], p[2], QuadFourth(Info.clrBkgnd));
    }

public:
