// Octree colour reduction: builds a palette of at most a given number of colours for a picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/layer_table.h"
#include "platform/core/colour.h"

class CColorQuantizer {
  public:
    // maxColors: palette size wanted (at least 1); colorBits: bits per channel kept in the tree (1..8).
    CColorQuantizer(unsigned maxColors, unsigned colorBits);
    virtual ~CColorQuantizer();
    CColorQuantizer(const CColorQuantizer&) = delete;
    CColorQuantizer& operator=(const CColorQuantizer&) = delete;

    // Adds every pixel of layer slot 0 (the base layer, at the canvas depth). 1 for depths 1, 4, 8 and
    // 24, else 0. Only whole rows inside the layer's buffer are read.
    int ProcessBaseLayer(const LayerTable& table);
    // The same, calling progress(percent) before each band of rows; when it answers false the rest of
    // the rows are not added and -1 is returned.
    int ProcessBaseLayer(const LayerTable& table, const std::function<bool(int)>& progress);
    // The same over a canvas-sized pixel buffer of `bytes` bytes (bottom-up rows, canvas depth).
    int ProcessCanvasBits(const LayerTable& table, const std::uint8_t* bits, std::size_t bytes);
    // Fills one entry per leaf (at most `capacity`), fourth byte 0; returns the number of entries.
    int GetColorTable(RGBQUAD* table, int capacity = 256) const;

    void AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    unsigned LeafCount() const { return nLeafCount; }

  private:
    struct OctreeNode {
        bool bIsLeaf = false;
        // 64-bit sums: a large picture of one colour would overflow 32 bits.
        std::uint64_t nPixelCount = 0;
        std::uint64_t nRedSum = 0;
        std::uint64_t nGreenSum = 0;
        std::uint64_t nBlueSum = 0;
        OctreeNode* pChild[8] = {};
        OctreeNode* pNext = nullptr;
    };

    int ProcessPixels(const LayerTable& table, const std::uint8_t* bits, std::size_t bytes, int width,
                      int height, const std::function<bool(int)>* progress = nullptr);
    bool ReduceTree();
    static void DeleteTree(OctreeNode* node);
    static void GetPaletteColors(const OctreeNode* node, RGBQUAD* table, int capacity, int& index);

    // The leaf the last colour went to, while no reduction has happened since: a run of one colour
    // skips the walk down the tree.
    OctreeNode* pLastLeaf = nullptr;
    std::uint32_t nLastKey = 0;
    std::uint64_t nGeneration = 0;
    std::uint64_t nLastGeneration = ~std::uint64_t{0};

    OctreeNode* pTree = nullptr;
    unsigned nLeafCount = 0;
    OctreeNode* pReducibleNodes[9] = {};
    unsigned nMaxColors = 256;
    unsigned nColorBits = 8;
};
