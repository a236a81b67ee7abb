// The view's compositor: the visible layers of a chain sampled at the view's zoom into the part of the
// screen the view shows, one destination row at a time through every layer (so a row stays in the
// processor's cache), in integer arithmetic. Merging and flattening, which store pixels, keep the exact
// formula of ComposeLayerChain; the view may differ from it by at most 1 on a colour channel (the
// display alpha is exact).
//
// While only the current layer changes (a brush stroke), the composition of the layers below it and
// what the layers above it do to each pixel are kept: the next paint starts from the kept rows, composes
// the current layer and applies the kept effect of the layers above, which gives the same bytes as
// composing everything again; only the columns where the current layer's samples differ from the last
// paint are composed at all.
//
// While the program is idle, whole canvas rows of stacks of a few layers and more are composed and kept
// at canvas scale, so a later paint of the same layers at any zoom or scroll position shows them without
// reading the layers; the caller says when no layer pixel changed in between. The same idle work keeps,
// at canvas scale, the composition of the layers below the current one and what the layers above it do
// to each pixel, so after a change of the current layer alone (a filter, its opacity) a paint composes
// the kept planes and that layer instead of the whole stack, with the same bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/layer_table.h"
#include "platform/core/geometry.h"

struct ViewComposeRequest {
    int startLayer = -1;    // chain head
    int currentLayer = -1;  // the layer a stroke paints into (any value when none)
    int maxLayers = 0;      // at most this many chain entries when above 0
    int baseLayer = -1;     // written, not blended
    int offX = 0;           // screen position of the canvas's top-left corner
    int offY = 0;
    RectI dest{};  // screen rectangle of the output buffer
    float zoomX = 1.0f;
    float zoomY = 1.0f;
};

class ViewComposer {
  public:
    // Composes the request into `bits`, a bottom-up buffer of dest's size (every pixel is written).
    // `parallel` lets rows go to several cores (the bytes are the same either way).
    void Compose(const LayerTable& table, const ViewComposeRequest& request, std::uint32_t* bits,
                 bool parallel);
    // Until the next Compose only the pixels of `layer` change, so the kept rows may be used.
    void NoteOnlyLayerChanged(int layer) { m_onlyChanged = layer; }
    // Until the next Compose no pixel of any layer changes (only the view moves or paints again), so
    // the kept canvas pixels may be shown. Layer records, the chain and the canvas are checked anyway.
    void NoteLayersUnchanged() { m_layersUnchanged = true; }
    // Since the last Compose only `layer` changed (pixels, buffers, opacity, blend mode): the kept canvas
    // pixels are forgotten; the kept planes below and above the current layer stay when it is `layer`.
    void NoteLayerChanged(int layer);
    // Forgets the kept rows of a stroke.
    void Clear();
    // Forgets the kept canvas pixels and planes (a layer's pixels changed).
    void ForgetCanvas();
    // Composes up to `rows` canvas rows the kept canvas pixels lack, for the layers of the last Compose,
    // which must not have changed since. True while rows are still missing.
    bool ComposeMissingCanvasRows(const LayerTable& table, int rows, bool parallel = false);
    // Whether the last Compose started from the kept rows.
    bool LastReusedKeptLayers() const { return m_lastReused; }
    // How many destination rows of the last Compose came from the kept canvas pixels.
    int LastRowsFromCanvas() const { return m_lastRowsFromCanvas; }
    // Whether canvas pixels are kept at all.
    bool KeepsCanvas() const { return m_canvasKept; }
    // How many destination rows of the last Compose came from the kept planes below and above the
    // current layer.
    int LastRowsFromPlanes() const { return m_lastRowsFromPlanes; }
    // Whether planes below and above the current layer are kept.
    bool KeepsPlanes() const { return m_planesKept; }
    // Whether layer rows that cannot show are left out: rows whose pixels are all clear, the layers under
    // one that hides the whole row, and the layers above the current one in the columns of a row where
    // their kept effect serves. The bytes are the same either way; off only to compare.
    static inline bool s_bSkipHiddenRows = true;
    // Whether true-colour layers sampled at a constant column step are blended straight from their rows
    // instead of through gathered samples. The bytes are the same either way; off only to compare.
    static inline bool s_bDirectRows = true;

    struct LayerKey {
        int slot = -1;
        const std::uint8_t* bits = nullptr;
        const std::uint8_t* trans = nullptr;
        int x = 0, y = 0, width = 0, height = 0, rowSize = 0;
        int kind = 0, blend = 0, transparency = 0;
        std::uint32_t text = 0;
        bool operator==(const LayerKey&) const = default;
    };
    struct Key {
        ViewComposeRequest request;
        int canvasWidth = 0, canvasHeight = 0, bpp = 0, paletteCount = 0;
        std::vector<std::uint32_t> palette;
        std::vector<LayerKey> layers;
        bool operator==(const Key& o) const;
        // The same layers composed the same way, wherever the view shows them.
        bool SameComposition(const Key& o) const;
    };

  private:
    void ForgetCanvasPixels();
    void ForgetPlanes();

    Key m_key;
    bool m_kept = false;
    int m_onlyChanged = -1;
    bool m_lastReused = false;
    // Per destination pixel: the composition below the current layer; what the layers above make of
    // it (class 0 leaves it, 1 gives m_above, 2 needs the layers again) and, per row, whether any pixel
    // is of class 2.
    std::vector<std::uint32_t> m_below;
    std::vector<std::uint32_t> m_above;
    std::vector<std::uint8_t> m_class;
    std::vector<std::uint8_t> m_rowNeedsAbove;
    // The composed rows as last shown, and the current layer's samples they were composed from (its
    // columns only), so a paint recomposes only the columns where the current layer changed.
    std::vector<std::uint32_t> m_final;
    std::vector<std::uint32_t> m_currentColour;
    std::vector<std::uint8_t> m_currentTrans;

    // The composition at canvas scale: per canvas row the columns [lo, hi) kept (whole rows).
    Key m_canvasKey;
    bool m_canvasKept = false;
    bool m_layersUnchanged = false;
    int m_lastRowsFromCanvas = 0;
    int m_fillRow = 0;  // where the search for missing rows goes on
    std::unique_ptr<std::uint32_t[]> m_canvas;
    std::size_t m_canvasSize = 0;
    std::vector<int> m_canvasLo;
    std::vector<int> m_canvasHi;

    // At canvas scale, whole rows: the composition below the current layer, what the layers above make
    // of it (m_class as above) and whether a row needs the layers above again. The key names every
    // layer but the current one, whose slot is m_planesSlot.
    Key m_planesKey;
    int m_planesSlot = -1;
    bool m_planesKept = false;
    int m_layerChanged = -1;
    int m_lastRowsFromPlanes = 0;
    std::unique_ptr<std::uint32_t[]> m_planeBelow;
    std::unique_ptr<std::uint32_t[]> m_planeAbove;
    std::unique_ptr<std::uint8_t[]> m_planeClass;
    std::size_t m_planesSize = 0;
    std::vector<std::uint8_t> m_planeRowState;  // 0 missing, 1 kept, 2 kept and needs the layers above
    // Per row of state 2: the runs of canvas columns that need the layers above again (pairs [lo, hi)).
    std::vector<std::vector<int>> m_planeNeedRuns;
};
