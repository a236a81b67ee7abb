// Row access for the colour passes and the geometry drivers: a layer's committed rows read directly, the
// work image written directly, with the same results as GetLayerPixelColor, PaintDab(..., 1, ...) and
// SetWorkTrans. Both sides are checked once, before the loop; a record that fails the checks is left to
// the per-pixel code.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "engine/colour_plane.h"
#include "engine/plaxon.h"

namespace layer_rows {

// Splits work over cores only when it is large enough to pay for the threads.
inline constexpr std::int64_t kParallelPixels = 65536;
// Rows between two progress reports of a driver (the report is made on the calling thread).
inline constexpr int kProgressBand = 256;

// Nearest canvas palette entry by |dR| + |dG| + |dB|, ties to the lower index: the answer of
// NearestCanvasPaletteIndex. Small jobs walk the entries in order of green outwards from the colour's green,
// stopping once the green distance alone exceeds the best distance. Large ones first split the colour cube
// into cells of 8 x 8 x 8 and keep for each cell only the entries that can be nearest to one of its colours
// (those no farther from the cell than the smallest farthest distance of any entry).
class NearestPalette {
  public:
    // `pixels`: how many look-ups are coming; enough of them pay for the cells.
    explicit NearestPalette(const LayerTable& t, std::int64_t pixels = 0) {
        if (t.nPalColors <= 0 || !t.pPalette) return;
        m_count = std::min(t.nPalColors, 256);
        for (int i = 0; i < m_count; ++i) m_order[i] = static_cast<std::uint8_t>(i);
        std::stable_sort(m_order, m_order + m_count, [&](std::uint8_t a, std::uint8_t b) {
            return t.pPalette[a].rgbGreen < t.pPalette[b].rgbGreen;
        });
        for (int k = 0; k < m_count; ++k) {
            const RGBQUAD& e = t.pPalette[m_order[k]];
            m_r[k] = e.rgbRed;
            m_g[k] = e.rgbGreen;
            m_b[k] = e.rgbBlue;
        }
        for (int g = 0; g < 256; ++g)
            m_start[g] = static_cast<std::uint16_t>(std::lower_bound(m_g, m_g + m_count, g) - m_g);
        if (pixels >= kCellPixels) BuildCells(t);
    }
    int Find(int red, int green, int blue) const {
        if (m_count == 0) return 0;
        int best = 9000, bestIndex = 0;
        if (!m_cellStart.empty()) {
            const std::size_t cell =
                static_cast<std::size_t>((red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3));
            for (std::uint32_t k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
                const Entry& e = m_cellEntries[k];
                const int d = std::abs(e.r - red) + std::abs(e.g - green) + std::abs(e.b - blue);
                // Entries of a cell are in index order: the first of equal distance is the lower index.
                if (d < best) {
                    best = d;
                    bestIndex = e.index;
                }
            }
            return bestIndex;
        }
        auto consider = [&](int k) {
            const int d = std::abs(m_r[k] - red) + std::abs(m_g[k] - green) + std::abs(m_b[k] - blue);
            if (d < best || (d == best && m_order[k] < bestIndex)) {
                best = d;
                bestIndex = m_order[k];
            }
        };
        // Equal green distance still has to be looked at: a tie may hold a lower index.
        for (int k = m_start[green]; k < m_count && m_g[k] - green <= best; ++k) consider(k);
        for (int k = m_start[green] - 1; k >= 0 && green - m_g[k] <= best; --k) consider(k);
        return bestIndex;
    }

  private:
    static constexpr std::int64_t kCellPixels = std::int64_t{1} << 20;
    struct Entry {
        std::uint8_t r, g, b, index;
    };

    void BuildCells(const LayerTable& t) {
        constexpr int kCells = 32 * 32 * 32;
        std::vector<std::vector<Entry>> lists(kCells);
        // Distance from a channel value to the cell interval [lo, lo + 7], and to its far end.
        auto nearD = [](int v, int lo) { return v < lo ? lo - v : (v > lo + 7 ? v - lo - 7 : 0); };
        auto farD = [](int v, int lo) { return std::max(std::abs(v - lo), std::abs(v - lo - 7)); };
#ifdef _OPENMP
#pragma omp parallel for schedule(static)
#endif
        for (int cell = 0; cell < kCells; ++cell) {
            const int r0 = (cell >> 10) << 3, g0 = ((cell >> 5) & 31) << 3, b0 = (cell & 31) << 3;
            int limit = 1 << 30;
            for (int i = 0; i < m_count; ++i) {
                const RGBQUAD& e = t.pPalette[i];
                limit = std::min(limit, farD(e.rgbRed, r0) + farD(e.rgbGreen, g0) + farD(e.rgbBlue, b0));
            }
            std::vector<Entry>& list = lists[static_cast<std::size_t>(cell)];
            for (int i = 0; i < m_count; ++i) {
                const RGBQUAD& e = t.pPalette[i];
                if (nearD(e.rgbRed, r0) + nearD(e.rgbGreen, g0) + nearD(e.rgbBlue, b0) <= limit)
                    list.push_back(Entry{e.rgbRed, e.rgbGreen, e.rgbBlue, static_cast<std::uint8_t>(i)});
            }
        }
        m_cellStart.assign(kCells + 1, 0);
        for (int cell = 0; cell < kCells; ++cell)
            m_cellStart[static_cast<std::size_t>(cell) + 1] =
                m_cellStart[static_cast<std::size_t>(cell)] +
                static_cast<std::uint32_t>(lists[static_cast<std::size_t>(cell)].size());
        m_cellEntries.reserve(m_cellStart.back());
        for (const std::vector<Entry>& list : lists)
            m_cellEntries.insert(m_cellEntries.end(), list.begin(), list.end());
    }

    int m_count = 0;
    std::uint8_t m_order[256] = {};
    int m_r[256] = {}, m_g[256] = {}, m_b[256] = {};
    std::uint16_t m_start[256] = {};
    std::vector<std::uint32_t> m_cellStart;  // empty: no cells
    std::vector<Entry> m_cellEntries;
};

// A small cache in front of NearestPalette, one per thread.
class NearestCache {
  public:
    explicit NearestCache(const NearestPalette& p) : m_palette(p) {}
    int Index(QuadColor c) {
        const std::uint32_t key = (c & 0xFFFFFFu) | 0x1000000u;
        Slot& s = m_slots[((c * 2654435761u) >> 20) & (kSlots - 1)];
        if (s.key != key) {
            s.key = key;
            s.index = static_cast<std::uint8_t>(m_palette.Find(QuadRed(c), QuadGreen(c), QuadBlue(c)));
        }
        return s.index;
    }

  private:
    static constexpr std::uint32_t kSlots = 4096;
    struct Slot {
        std::uint32_t key = 0;
        std::uint8_t index = 0;
    };
    const NearestPalette& m_palette;
    Slot m_slots[kSlots];
};

enum class Format { kTrueColour, kIndexed, kText };

inline Format FormatOf(const LayerTable& t, const LayerRecord& r) {
    if (r.nKind == kLayerText) return Format::kText;
    return t.nPalColors != 0 ? Format::kIndexed : Format::kTrueColour;
}

// Whether the record's rows hold its pixels at the table's depth (the reads GetLayerPixelColor makes stay
// inside the buffers).
inline bool SourceRowsUsable(const LayerTable& t, const LayerRecord& r) {
    if (!r.pBits || !r.pTrans || r.nWidth <= 0 || r.nHeight <= 0 || r.nRowSize <= 0) return false;
    std::int64_t need = 3 * static_cast<std::int64_t>(r.nWidth);
    if (r.nKind == kLayerText) {
        need = r.nWidth;
    } else if (t.nPalColors != 0) {
        if (t.nBpp != 1 && t.nBpp != 4 && t.nBpp != 8) return false;
        need = (static_cast<std::int64_t>(t.nBpp) * r.nWidth + 7) / 8;
    }
    if (r.nRowSize < need || static_cast<std::int64_t>(r.nRowSize) * r.nHeight > r.nBitsSize) return false;
    return static_cast<std::int64_t>(r.nWidth) * r.nHeight <= r.nPlaneSize;
}

// Committed colours and transparency of one layer.
struct SourceRows {
    const std::uint8_t* bits = nullptr;
    const std::uint8_t* trans = nullptr;
    int rowSize = 0, width = 0, height = 0, bpp = 24;
    Format format = Format::kTrueColour;
    int fourth = 0;         // the fourth byte GetLayerPixelColor gives true-colour and text pixels
    QuadColor outside = 0;  // what GetLayerPixelColor gives outside the layer
    QuadColor palette[256] = {};

    // False when the rows cannot be read directly.
    bool Init(const Plaxon& e, const LayerTable& t, int layer) {
        if (layer < 0 || layer >= kMaxLayers) return false;
        const LayerRecord& r = t.rec[layer];
        if (!SourceRowsUsable(t, r)) return false;
        bits = r.pBits;
        trans = r.pTrans;
        rowSize = r.nRowSize;
        width = r.nWidth;
        height = r.nHeight;
        bpp = t.nBpp;
        format = FormatOf(t, r);
        fourth = QuadFourth(e.Info.clrBkgnd);
        outside = e.GetLayerPixelColor(t, layer, -1, -1);
        if (format == Format::kIndexed)
            for (int i = 0; i < 256; ++i) palette[i] = Plaxon::GetCanvasPaletteColor(t, i);
        return true;
    }
    const std::uint8_t* Row(int y) const { return bits + static_cast<std::size_t>(y) * rowSize; }
    const std::uint8_t* TransRow(int y) const { return trans + static_cast<std::size_t>(y) * width; }
    // Inside positions only.
    QuadColor At(const std::uint8_t* row, int x) const {
        switch (format) {
            case Format::kText:
                return MakeQuad(row[x], row[x], row[x], fourth);
            case Format::kIndexed:
                return palette[Plaxon::ReadPackedIndex(row, bpp, x)];
            case Format::kTrueColour:
                break;
        }
        const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        return MakeQuad(p[0], p[1], p[2], fourth);
    }
    QuadColor Colour(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? At(Row(y), x) : outside;
    }
    int Trans(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height ? TransRow(y)[x] : 0; }
};

// The work image of one layer, written as the per-pixel writers write it.
struct WorkRows {
    std::uint8_t* bits = nullptr;
    std::uint8_t* trans = nullptr;
    std::uint8_t* touched = nullptr;  // a measurement layer's coverage plane, else null
    std::int64_t touchedBytes = 0;
    const std::uint8_t* mask = nullptr;
    int maskWidth = 0, maskHeight = 0;
    int rowSize = 0, width = 0, height = 0, bpp = 24;
    Format format = Format::kTrueColour;
    bool image = false;  // a base-image layer: a transparency write marks the plane changed

    // False when the rows cannot be written directly (the per-pixel writers check every position).
    bool Init(LayerTable& t, int layer) {
        if (layer < 0 || layer >= kMaxLayers) return false;
        const LayerRecord& r = t.rec[layer];
        if (!WorkRowsUsable(t, r)) return false;
        bits = t.pWorkBits;
        trans = t.pWorkTrans;
        if (r.nKind == kLayerMeasure && t.pVecTouched) {
            touched = t.pVecTouched;
            touchedBytes = t.nVecPlaneBytes;
        }
        mask = t.pSelMask;
        maskWidth = t.pSelMask ? std::max(0, t.nSelW) : 0;
        maskHeight = t.pSelMask ? std::max(0, t.nSelH) : 0;
        rowSize = r.nRowSize;
        width = r.nWidth;
        height = r.nHeight;
        bpp = t.nBpp;
        format = FormatOf(t, r);
        image = r.nKind == kLayerImage;
        return true;
    }
    std::uint8_t* Row(int y) const { return bits + static_cast<std::size_t>(y) * rowSize; }
    // The selection row of y, null when the mask has no such row; `MaskWidth` bytes long.
    const std::uint8_t* MaskRow(int y) const {
        return mask && y < maskHeight && maskWidth > 0 ? mask + static_cast<std::size_t>(y) * maskWidth
                                                       : nullptr;
    }
    bool Selected(const std::uint8_t* maskRow, int x) const {
        return maskRow && x < maskWidth && maskRow[x] != 0;
    }
    // The colour bytes of a one-pixel dab: full coverage on a text layer, the nearest palette index on an
    // indexed canvas, else blue, green, red.
    void PutColour(std::uint8_t* row, int x, QuadColor c, NearestCache* nearest) const {
        switch (format) {
            case Format::kText:
                row[x] = 255;
                return;
            case Format::kIndexed:
                PutIndex(row, x, nearest->Index(c));
                return;
            case Format::kTrueColour:
                break;
        }
        std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        p[0] = static_cast<std::uint8_t>(QuadBlue(c));
        p[1] = static_cast<std::uint8_t>(QuadGreen(c));
        p[2] = static_cast<std::uint8_t>(QuadRed(c));
    }
    void PutIndex(std::uint8_t* row, int x, int index) const { WriteIndex(row, bpp, x, index); }
    // The transparency byte as SetWorkTrans writes it (the caller records that the plane changed).
    void PutTrans(int x, int y, int v) const {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x;
        trans[i] = static_cast<std::uint8_t>(v);
        if (touched && static_cast<std::int64_t>(i) < touchedBytes) touched[i] = v != 0 ? 1 : 0;
    }
    // PutTrans of every pixel of row y from `from`. A row that already holds those bytes (and has no
    // coverage plane to set) is left unwritten: an opaque plane's pages may be shared views of one value,
    // and a write would make each its own.
    void PutTransRow(int y, const std::uint8_t* from) const {
        std::uint8_t* row = trans + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        if (!touched && std::memcmp(row, from, static_cast<std::size_t>(width)) == 0) return;
        for (int x = 0; x < width; ++x) PutTrans(x, y, from[x]);
    }
};

// Marks the layer painted, and a base-image layer's plane changed when a transparency byte was written.
inline void FinishLayer(LayerTable& t, int layer, bool painted, bool transWritten) {
    LayerRecord& r = t.rec[layer];
    if (painted) r.bPainted = 1;
    if (transWritten && r.nKind == kLayerImage) t.bPlaneChanged = 1;
}

}  // namespace layer_rows

// A layer's committed colours read once into a plane of quad colours, so row kernels index them directly
// instead of going through GetLayerPixelColor for every neighbour. Reads of the plane give exactly what
// GetLayerPixelColor gives, outside the layer included.
struct LayerColourPlane {
    std::vector<QuadColor> colours;
    int width = 0;
    int height = 0;
    QuadColor outside = 0;

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Inside positions only.
    QuadColor Get(int x, int y) const {
        return colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)];
    }
    QuadColor At(int x, int y) const { return Inside(x, y) ? Get(x, y) : outside; }

    // False when the plane cannot be had.
    bool Load(const Plaxon& engine, const LayerTable& table, int layer) {
        const LayerRecord& r = table.rec[layer];
        width = r.nWidth > 0 ? r.nWidth : 0;
        height = r.nHeight > 0 ? r.nHeight : 0;
        outside = engine.GetLayerPixelColor(table, layer, -1, -1);
        try {
            colours.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        } catch (const std::bad_alloc&) {
            return false;
        }
        [[maybe_unused]] const bool parallel =
            static_cast<std::int64_t>(width) * height >= layer_rows::kParallelPixels;
        // Rows the checks allow are read directly; a damaged record goes through the per-pixel reader.
        std::unique_ptr<layer_rows::SourceRows> src(new (std::nothrow) layer_rows::SourceRows);
        if (src && src->Init(engine, table, layer)) {
            const layer_rows::SourceRows& s = *src;
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (parallel)
#endif
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* row = s.Row(y);
                QuadColor* out =
                    colours.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
                switch (s.format) {
                    case layer_rows::Format::kText:
                        for (int x = 0; x < width; ++x) out[x] = MakeQuad(row[x], row[x], row[x], s.fourth);
                        break;
                    case layer_rows::Format::kIndexed:
                        if (s.bpp == 8) {
                            for (int x = 0; x < width; ++x) out[x] = s.palette[row[x]];
                        } else {
                            for (int x = 0; x < width; ++x) out[x] = s.At(row, x);
                        }
                        break;
                    case layer_rows::Format::kTrueColour:
                        for (int x = 0; x < width; ++x)
                            out[x] = MakeQuad(row[3 * x], row[3 * x + 1], row[3 * x + 2], s.fourth);
                        break;
                }
            }
            return true;
        }
#ifdef _OPENMP
#pragma omp parallel for schedule(static) if (parallel)
#endif
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)] = engine.GetLayerPixelColor(table, layer, x, y);
        return true;
    }
};

// PaintDab(x, y, colour, 1, table, layer, true, 0) for layers whose rows WorkRowsUsable allows, written
// directly: nothing at an unselected pixel; else the colour (the nearest palette entry on an indexed canvas,
// full coverage on a text layer) and the layer's own transparency (full on a text layer) in the work
// image. Finish() sets bPainted and bPlaneChanged as the per-pixel writers would. On an indexed canvas the
// writers of one operation share `nearest`, the canvas palette's look-up (null: each writer makes its own),
// each keeping a cache of its own in front of it.
class SelectedDabWriter {
  public:
    SelectedDabWriter(LayerTable& table, int layer, const layer_rows::NearestPalette* nearest = nullptr)
        : m_table(table), m_r(table.rec[layer]) {
        m_text = m_r.nKind == kLayerText;
        m_indexed = !m_text && table.nPalColors != 0;
        m_measure = m_r.nKind == kLayerMeasure && table.pVecTouched;
        if (!m_indexed) return;
        if (!nearest) {
            m_ownPalette = std::make_unique<layer_rows::NearestPalette>(table);
            nearest = m_ownPalette.get();
        }
        m_cache = std::make_unique<layer_rows::NearestCache>(*nearest);
    }
    void Dab(int x, int y, QuadColor colour) {
        const LayerTable& t = m_table;
        if (!t.pSelMask || x < 0 || y < 0 || x >= t.nSelW || y >= t.nSelH ||
            t.pSelMask[static_cast<std::size_t>(y) * t.nSelW + x] == 0)
            return;
        // Stored once: the writers of one operation sit side by side and would share the line.
        if (!m_painted) m_painted = true;
        const std::size_t plane = static_cast<std::size_t>(y) * m_r.nWidth + x;
        std::uint8_t* row = m_table.pWorkBits + static_cast<std::size_t>(y) * m_r.nRowSize;
        int trans = m_r.pTrans[plane];
        if (m_text) {
            row[x] = 255;
            trans = 255;
        } else if (m_indexed) {
            WriteIndex(row, m_table.nBpp, x, m_cache->Index(colour));
        } else {
            std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
            p[0] = static_cast<std::uint8_t>(QuadBlue(colour));
            p[1] = static_cast<std::uint8_t>(QuadGreen(colour));
            p[2] = static_cast<std::uint8_t>(QuadRed(colour));
        }
        m_table.pWorkTrans[plane] = static_cast<std::uint8_t>(trans);
        if (m_measure && static_cast<std::int64_t>(plane) < m_table.nVecPlaneBytes)
            m_table.pVecTouched[plane] = trans != 0 ? 1 : 0;
    }
    // Marks the layer painted (and a base-image layer's plane changed) when any dab landed.
    void Finish() {
        if (!m_painted) return;
        m_r.bPainted = 1;
        if (m_r.nKind == kLayerImage) m_table.bPlaneChanged = 1;
    }

  private:
    LayerTable& m_table;
    LayerRecord& m_r;
    bool m_text = false;
    bool m_indexed = false;
    bool m_measure = false;
    bool m_painted = false;
    std::unique_ptr<layer_rows::NearestPalette> m_ownPalette;
    std::unique_ptr<layer_rows::NearestCache> m_cache;
};

namespace layer_rows {

// How many threads ForRowBands may use: the size of per-thread state such as NearestCache.
inline int ThreadCount() {
#ifdef _OPENMP
    return std::max(1, omp_get_max_threads());
#else
    return 1;
#endif
}

// The one row driver every banded operation goes through: band(y0, y1) for consecutive bands of `bandRows`
// rows, progress(y0) on the calling thread before each band. A progress that returns bool stops the walk
// when it returns false (the user asked the operation to stop); the driver then returns false at once,
// leaving the bands not yet run untouched.
template <class Band, class Progress>
bool ForBands(int rows, int bandRows, Band band, Progress&& progress) {
    for (int y0 = 0; y0 < rows; y0 += bandRows) {
        if constexpr (std::is_same_v<decltype(progress(y0)), bool>) {
            if (!progress(y0)) return false;
        } else {
            progress(y0);
        }
        band(y0, std::min(rows, y0 + bandRows));
    }
    return true;
}

// Runs rows(y, thread) for every row, in bands of rows, the rows of a band split over cores when the
// picture is large (thread: 0 .. ThreadCount() - 1); before each band progress(y0) is called on the calling
// thread (see ForBands: false from it stops). A row must depend on nothing another row writes. False when
// stopped.
template <class Rows, class Progress>
bool ForRowBands(int height, int width, Rows rows, Progress progress) {
    const bool parallel = static_cast<std::int64_t>(width) * height >= kParallelPixels;
    return ForBands(
        height, kProgressBand,
        [&](int y0, int y1) {
            if (!parallel) {
                for (int y = y0; y < y1; ++y) rows(y, 0);
                return;
            }
#ifdef _OPENMP
#pragma omp parallel for schedule(static)
            for (int y = y0; y < y1; ++y) rows(y, omp_get_thread_num());
#else
            for (int y = y0; y < y1; ++y) rows(y, 0);
#endif
        },
        progress);
}

// As ForRowBands, but the rows of a band go to the cores in blocks of `block` neighbouring rows:
// rows(y0, y1, thread) does rows y0 .. y1 - 1, free to walk them in any order (a kernel that reads a
// source across its rows walks the block in tiles). False when stopped.
template <class Rows, class Progress>
bool ForRowBlocks(int height, int width, int block, Rows rows, Progress progress) {
    const bool parallel = static_cast<std::int64_t>(width) * height >= kParallelPixels;
    return ForBands(
        height, kProgressBand,
        [&](int y0, int y1) {
            const int blocks = (y1 - y0 + block - 1) / block;
            if (!parallel) {
                for (int b = 0; b < blocks; ++b) rows(y0 + b * block, std::min(y1, y0 + (b + 1) * block), 0);
                return;
            }
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 1)
            for (int b = 0; b < blocks; ++b)
                rows(y0 + b * block, std::min(y1, y0 + (b + 1) * block), omp_get_thread_num());
#else
            for (int b = 0; b < blocks; ++b) rows(y0 + b * block, std::min(y1, y0 + (b + 1) * block), 0);
#endif
        },
        progress);
}

}  // namespace layer_rows
