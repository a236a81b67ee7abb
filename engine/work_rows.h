// Direct row access for the artistic filters (on a true-colour layer, or on a layer of any format for the
// filters that only read colours and paint plain dabs): the one-pixel dabs they paint into the work image,
// written as PaintDab writes them, and a driver that splits rows over cores in chunks so that progress keeps
// moving on the calling thread.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "engine/colour_plane.h"
#include "engine/filter_common.h"
#include "engine/layer_rows.h"

// A buffer of n values left uninitialised (its user writes every value before reading it), so that
// large planes are not cleared on one core first.
template <class T>
class RawPlane {
  public:
    bool Make(std::size_t n) {
        m_data.reset(new (std::nothrow) T[n]);
        m_size = m_data ? n : 0;
        return m_data != nullptr;
    }
    T* data() { return m_data.get(); }
    const T* data() const { return m_data.get(); }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    std::size_t size() const { return m_size; }

  private:
    std::unique_ptr<T[]> m_data;
    std::size_t m_size = 0;
};

struct TrueColourWork {
    std::uint8_t* work = nullptr;         // work pixels, laid out as the layer's
    std::uint8_t* workTrans = nullptr;    // work transparency, one byte a pixel
    const std::uint8_t* bits = nullptr;   // the layer's committed pixels
    const std::uint8_t* trans = nullptr;  // the layer's committed transparency
    const std::uint8_t* sel = nullptr;    // selection mask, selW x selH
    std::uint8_t* touched = nullptr;      // measurement layers: coverage plane
    std::int64_t touchedBytes = 0;        // bytes the coverage plane holds
    std::size_t rowSize = 0;
    int w = 0, h = 0, selW = 0, selH = 0;
    int fourth = 0;  // fourth byte of the colours read from the layer (the background's)

    // False unless the layer is a true-colour, non-text layer whose rows the per-pixel writers would
    // accept everywhere (then its rows are addressed directly with the same results).
    bool Make(const Plaxon& engine, LayerTable& table, int layer) {
        if (layer < 0 || layer >= kMaxLayers) return false;
        LayerRecord& r = table.rec[layer];
        if (table.nPalColors != 0 || r.nKind == kLayerText || !WorkRowsUsable(table, r)) return false;
        work = table.pWorkBits;
        workTrans = table.pWorkTrans;
        bits = r.pBits;
        trans = r.pTrans;
        sel = table.pSelMask;
        selW = sel ? std::max(0, table.nSelW) : 0;
        selH = sel ? std::max(0, table.nSelH) : 0;
        touched = r.nKind == kLayerMeasure ? table.pVecTouched : nullptr;
        touchedBytes = touched ? table.nVecPlaneBytes : 0;
        rowSize = static_cast<std::size_t>(r.nRowSize);
        w = r.nWidth;
        h = r.nHeight;
        fourth = QuadFourth(engine.Info.clrBkgnd);
        return true;
    }

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    std::size_t Plane(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
    }
    // Inside positions only.
    int Trans(int x, int y) const { return trans[Plane(x, y)]; }
    bool Available(int x, int y) const { return Inside(x, y) && Trans(x, y) != 0; }
    const std::uint8_t* Pixel(int x, int y) const {
        return bits + static_cast<std::size_t>(y) * rowSize + 3 * static_cast<std::size_t>(x);
    }
    std::uint8_t* WorkPixel(int x, int y) const {
        return work + static_cast<std::size_t>(y) * rowSize + 3 * static_cast<std::size_t>(x);
    }
    QuadColor Colour(int x, int y) const {
        const std::uint8_t* p = Pixel(x, y);
        return MakeQuad(p[0], p[1], p[2], fourth);
    }
    QuadColor WorkColour(int x, int y) const {
        const std::uint8_t* p = WorkPixel(x, y);
        return MakeQuad(p[0], p[1], p[2], fourth);
    }
    bool Selected(int x, int y) const {
        return x < selW && y < selH &&
               sel[static_cast<std::size_t>(y) * static_cast<std::size_t>(selW) +
                   static_cast<std::size_t>(x)] != 0;
    }
    void PutWorkTrans(std::size_t i, int value) const {
        workTrans[i] = static_cast<std::uint8_t>(value);
        if (touched && static_cast<std::int64_t>(i) < touchedBytes) touched[i] = value != 0 ? 1 : 0;
    }
    void PutColour(int x, int y, QuadColor c) const {
        std::uint8_t* p = WorkPixel(x, y);
        p[0] = static_cast<std::uint8_t>(QuadBlue(c));
        p[1] = static_cast<std::uint8_t>(QuadGreen(c));
        p[2] = static_cast<std::uint8_t>(QuadRed(c));
    }

    // PaintDab(x, y, c, 1, table, layer, false, 0) at an inside position: the colour always, full
    // opacity where selected. True when the position is selected.
    bool PlainDab(int x, int y, QuadColor c) const {
        PutColour(x, y, c);
        if (!Selected(x, y)) return false;
        PutWorkTrans(Plane(x, y), 255);
        return true;
    }
    // PaintDab(x, y, c, 1, table, layer, true, 0) at an inside position: nothing unless selected, then
    // the colour and the layer's own transparency. True when selected.
    bool SelectedDab(int x, int y, QuadColor c) const {
        if (!Selected(x, y)) return false;
        PutColour(x, y, c);
        const std::size_t i = Plane(x, y);
        PutWorkTrans(i, trans[i]);
        return true;
    }
    // SetWorkTrans(table, layer, x, y, 255, true) at an inside position. True when selected.
    bool FullWhereSelected(int x, int y) const {
        if (!Selected(x, y)) return false;
        PutWorkTrans(Plane(x, y), 255);
        return true;
    }

    // The flags the per-pixel writers leave: bPainted after any dab, bPlaneChanged on a base-image
    // layer after any write of the transparency.
    static void Finish(LayerTable& table, int layer, bool painted, bool transWritten) {
        layer_rows::FinishLayer(table, layer, painted, transWritten);
    }
};

// The same reads and one-pixel dabs on a layer of any format the per-pixel writers accept everywhere, for
// the filters that only read colours and paint plain dabs: a text layer reads its coverage as a grey and
// takes full coverage from every dab; an indexed pixel reads as its canvas palette entry and a dab writes
// the nearest entry (each thread with its own cache in front of one shared look-up).
class AnyFormatWork {
  public:
    // False unless every pixel of the layer passes the per-pixel writers' checks.
    bool Make(const Plaxon& engine, LayerTable& table, int layer) {
        if (layer < 0 || layer >= kMaxLayers || !WorkRowsUsable(table, table.rec[layer])) return false;
        m_src = std::make_unique<layer_rows::SourceRows>();
        if (!m_src->Init(engine, table, layer) || !m_dst.Init(table, layer)) return false;
        w = m_src->width;
        h = m_src->height;
        m_canvasIndexed = table.nPalColors != 0;
        if (m_src->format == layer_rows::Format::kIndexed) {
            m_nearest = std::make_unique<layer_rows::NearestPalette>(table, static_cast<std::int64_t>(w) * h);
            m_caches.resize(static_cast<std::size_t>(layer_rows::ThreadCount()));
            for (auto& cache : m_caches) cache = std::make_unique<layer_rows::NearestCache>(*m_nearest);
        }
        return true;
    }

    std::size_t Plane(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
    }
    // Inside positions only.
    int Trans(int x, int y) const { return m_src->trans[Plane(x, y)]; }
    QuadColor Colour(int x, int y) const { return m_src->At(m_src->Row(y), x); }
    // GetWorkPixelColor at an inside position: on an indexed canvas the committed colour, else a text
    // layer's work coverage as a grey.
    QuadColor WorkColour(int x, int y) const {
        if (m_canvasIndexed || m_src->format != layer_rows::Format::kText) return Colour(x, y);
        const int v = m_dst.Row(y)[x];
        return MakeQuad(v, v, v, m_src->fourth);
    }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    bool Available(int x, int y) const { return Inside(x, y) && Trans(x, y) != 0; }
    bool Selected(int x, int y) const { return m_dst.Selected(m_dst.MaskRow(y), x); }
    // PaintDab(x, y, c, 1, table, layer, false, 0) at an inside position: the colour always, full opacity
    // where selected. True when the position is selected.
    bool PlainDab(int x, int y, QuadColor c) const {
        m_dst.PutColour(m_dst.Row(y), x, c, Cache());
        if (!Selected(x, y)) return false;
        m_dst.PutTrans(x, y, 255);
        return true;
    }
    // PaintDab(x, y, c, 1, table, layer, true, 0) at an inside position: nothing unless selected, then the
    // colour and the layer's own transparency (full on a text layer). True when selected.
    bool SelectedDab(int x, int y, QuadColor c) const {
        if (!Selected(x, y)) return false;
        m_dst.PutColour(m_dst.Row(y), x, c, Cache());
        m_dst.PutTrans(x, y, m_src->format == layer_rows::Format::kText ? 255 : Trans(x, y));
        return true;
    }
    // SetWorkTrans(table, layer, x, y, 255, true) at an inside position. True when selected.
    bool FullWhereSelected(int x, int y) const { return TransWhereSelected(x, y, 255); }
    // SetWorkTrans(table, layer, x, y, value, true) at an inside position. True when selected.
    bool TransWhereSelected(int x, int y, int value) const {
        if (!Selected(x, y)) return false;
        m_dst.PutTrans(x, y, value);
        return true;
    }
    // GetWorkTrans at an inside position.
    int WorkTrans(int x, int y) const { return m_dst.trans[Plane(x, y)]; }
    // The colour bytes alone of a one-pixel dab at an inside position.
    void PutColour(int x, int y, QuadColor c) const { m_dst.PutColour(m_dst.Row(y), x, c, Cache()); }
    // The work transparency alone at an inside position, selected or not.
    void PutTrans(int x, int y, int value) const { m_dst.PutTrans(x, y, value); }
    // An indexed layer (not text) on an indexed canvas.
    bool Indexed() const { return m_src->format == layer_rows::Format::kIndexed; }
    bool Text() const { return m_src->format == layer_rows::Format::kText; }
    // The work transparency plane, and whether writes to it are mirrored in a coverage plane.
    std::uint8_t* WorkTransPlane() const { return m_dst.trans; }
    std::uint8_t* WorkRow(int y) const { return m_dst.Row(y); }
    bool Mirrored() const { return m_dst.touched != nullptr; }

    int w = 0, h = 0;

  private:
    layer_rows::NearestCache* Cache() const {
        if (m_caches.empty()) return nullptr;
#ifdef _OPENMP
        return m_caches[static_cast<std::size_t>(omp_get_thread_num()) % m_caches.size()].get();
#else
        return m_caches[0].get();
#endif
    }

    std::unique_ptr<layer_rows::SourceRows> m_src;
    layer_rows::WorkRows m_dst;
    bool m_canvasIndexed = false;
    std::unique_ptr<layer_rows::NearestPalette> m_nearest;
    std::vector<std::unique_ptr<layer_rows::NearestCache>> m_caches;
};

// Runs rowFn(y) for every row 0..rows-1, split over cores when the picture is large, posting progress
// from `from` to `to` percent between chunks from the calling thread. rowFn returns flags, which come
// back or-ed together; it must not depend on the order of rows. Once the user asks to stop, the rows not
// yet begun are left alone and the engine is marked stopped.
template <class RowFn>
unsigned ForEachRowInChunks(Plaxon& engine, int rows, std::int64_t costPerRow, RowFn rowFn, int from = 0,
                            int to = 100) {
    // About twenty progress steps, each large enough that a core held up by other work on the machine
    // costs the others little.
    const int chunk = std::max(64, rows / 20);
    const bool parallel = costPerRow * rows >= 65536;
    unsigned flags = 0;
    layer_rows::ForBands(
        rows, chunk,
        [&](int y0, int y1) {
#ifdef _OPENMP
#pragma omp parallel for schedule(dynamic, 1) reduction(| : flags) if (parallel)
#endif
            for (int y = y0; y < y1; ++y) flags |= rowFn(y);
        },
        [&](int y0) {
            filters::PostProgress(
                engine, from + static_cast<int>(static_cast<std::int64_t>(y0) * (to - from) / rows));
            return !filters::StopWanted(engine);
        });
    (void)parallel;
    return flags;
}

// Flags a row kernel returns to the driver.
inline constexpr unsigned kRowPainted = 1;       // a dab landed
inline constexpr unsigned kRowTransWritten = 2;  // a work transparency was written
inline constexpr unsigned kRowFailed = 4;        // memory ran out
