/*
 * Picks a palette for an image with an octree of its colours. Pixels from a layer or a canvas
 * buffer are turned into red, green and blue and added one at a time; each walks down the tree by
 * its bits and is summed in a leaf. Whenever there are more leaves than colours allowed, the
 * deepest nodes are folded into leaves. GetColorTable comes last and averages each leaf into one
 * palette entry. The tree keeps growing across calls, so several sources can share a palette.
 */
#include "engine/color_quantizer.h"

#include <algorithm>

#include "engine/image_info.h"
#include "engine/plaxon.h"

// At least one colour is allowed, so folding can always end with the root as the only leaf. The
// depth stays within 8 because a channel has only eight bits to branch on.
CColorQuantizer::CColorQuantizer(unsigned maxColors, unsigned colorBits)
    : nMaxColors(std::max(1u, maxColors)), nColorBits(std::clamp(colorBits, 1u, 8u)) {}

CColorQuantizer::~CColorQuantizer() {
    DeleteTree(pTree);
}

void CColorQuantizer::DeleteTree(OctreeNode* node) {
    if (!node) return;
    for (OctreeNode* child : node->pChild) DeleteTree(child);
    delete node;
}

namespace {

// Bit k of red, green and blue go to bits 3k + 2, 3k + 1 and 3k of a code, so the child index at tree
// level L, (red bit 7 - L, green bit 7 - L, blue bit 7 - L), is (code >> 3 (7 - L)) & 7.
struct BitSpread {
    // For v = 5 the bits 0 and 2 move to 0 and 6, so blue is 65, green 130 and red 260.
    std::uint32_t red[256], green[256], blue[256];
    BitSpread() {
        for (int v = 0; v < 256; ++v) {
            std::uint32_t s = 0;
            for (int k = 0; k < 8; ++k) s |= static_cast<std::uint32_t>((v >> k) & 1) << (3 * k);
            red[v] = s << 2;
            green[v] = s << 1;
            blue[v] = s;
        }
    }
};
const BitSpread kSpread;

}  // namespace

void CColorQuantizer::AddColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Bit 24 is set in every key, so even black differs from zero.
    const std::uint32_t key =
        0x1000000u | static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
    // A repeated colour goes straight to the leaf found last time. The generation must match as
    // well, because ReduceTree may have deleted that leaf since.
    if (key == nLastKey && nGeneration == nLastGeneration) {
        OctreeNode* leaf = pLastLeaf;
        ++leaf->nPixelCount;
        leaf->nRedSum += red;
        leaf->nGreenSum += green;
        leaf->nBlueSum += blue;
        while (nLeafCount > nMaxColors) {
            if (!ReduceTree()) break;
        }
        return;
    }
    const std::uint32_t code = kSpread.red[red] | kSpread.green[green] | kSpread.blue[blue];
    OctreeNode** slot = &pTree;
    for (unsigned level = 0;; ++level) {
        if (!*slot) {
            OctreeNode* node = new OctreeNode;
            // Leaves sit at level nColorBits. Every inner node joins the list of its level, where
            // ReduceTree will look for it.
            if (level == nColorBits) {
                node->bIsLeaf = true;
                ++nLeafCount;
            } else {
                node->pNext = pReducibleNodes[level];
                pReducibleNodes[level] = node;
            }
            *slot = node;
        }
        OctreeNode* node = *slot;
        // This can be reached above the full depth, when an earlier reduction has turned the node
        // into a leaf.
        if (node->bIsLeaf) {
            ++node->nPixelCount;
            node->nRedSum += red;
            node->nGreenSum += green;
            node->nBlueSum += blue;
            pLastLeaf = node;
            nLastKey = key;
            nLastGeneration = nGeneration;
            break;
        }
        slot = &node->pChild[(code >> (3 * (7 - level))) & 7];
    }
    while (nLeafCount > nMaxColors) {
        if (!ReduceTree()) break;
    }
}

// Folds the newest node of the deepest level that has any. Since no inner node lies deeper, its
// children are all leaves and their sums can be added up directly. Returns false when nothing is
// left to fold.
bool CColorQuantizer::ReduceTree() {
    int level = static_cast<int>(nColorBits) - 1;
    while (level > 0 && !pReducibleNodes[level]) --level;
    if (level < 0 || !pReducibleNodes[level]) return false;
    OctreeNode* node = pReducibleNodes[level];
    pReducibleNodes[level] = node->pNext;
    ++nGeneration;  // leaves below the node go
    unsigned children = 0;
    for (OctreeNode*& child : node->pChild) {
        if (!child) continue;
        node->nPixelCount += child->nPixelCount;
        node->nRedSum += child->nRedSum;
        node->nGreenSum += child->nGreenSum;
        node->nBlueSum += child->nBlueSum;
        DeleteTree(child);
        child = nullptr;
        ++children;
    }
    node->bIsLeaf = true;
    // The children go and the node itself becomes a leaf, so five children lower the count by
    // four. A single child changes nothing, which is why the callers loop. There is at least one
    // child, as inner nodes are made only on the way to a leaf.
    nLeafCount -= children - 1;
    return true;
}

// Returns 1 when done, also when there is nothing to read, 0 for a depth it does not handle and -1
// when the progress callback returns false. Colours added before a stop remain in the tree.
int CColorQuantizer::ProcessPixels(const LayerTable& table, const std::uint8_t* bits, std::size_t bytes,
                                   int width, int height, const std::function<bool(int)>* progress) {
    const int bpp = table.nBpp;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return 0;
    if (!bits || width <= 0 || height <= 0) return 1;
    const std::size_t rowBytes = static_cast<std::size_t>(DibRowBytes(bpp, width));
    // Only rows that lie wholly inside the buffer are read.
    const std::size_t rows = std::min<std::size_t>(static_cast<std::size_t>(height), bytes / rowBytes);
    constexpr std::size_t kBand = 256;
    for (std::size_t y = 0; y < rows; ++y) {
        if (progress && *progress && y % kBand == 0 && !(*progress)(static_cast<int>(y * 100 / rows)))
            return -1;
        const std::uint8_t* row = bits + y * rowBytes;
        for (int x = 0; x < width; ++x) {
            if (bpp == 24) {
                AddColor(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                continue;
            }
            int index;
            if (bpp == 8) {
                index = row[x];
            } else if (bpp == 4) {
                // The left pixel of a pair is in the high four bits; at 1 bit, x = 0 is the top
                // bit of the byte.
                index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
            } else {
                index = (row[x / 8] >> (7 - (x % 8))) & 1;
            }
            const QuadColor q = Plaxon::GetCanvasPaletteColor(table, index);
            AddColor(static_cast<std::uint8_t>(QuadRed(q)), static_cast<std::uint8_t>(QuadGreen(q)),
                     static_cast<std::uint8_t>(QuadBlue(q)));
        }
    }
    return 1;
}

int CColorQuantizer::ProcessBaseLayer(const LayerTable& table) {
    const LayerRecord& base = table.rec[0];
    // A size of zero or less becomes 0 bytes, so no row is read.
    const std::size_t bytes = base.nBitsSize > 0 ? static_cast<std::size_t>(base.nBitsSize) : 0;
    return ProcessPixels(table, base.pBits, bytes, base.nWidth, base.nHeight);
}

int CColorQuantizer::ProcessBaseLayer(const LayerTable& table, const std::function<bool(int)>& progress) {
    const LayerRecord& base = table.rec[0];
    const std::size_t bytes = base.nBitsSize > 0 ? static_cast<std::size_t>(base.nBitsSize) : 0;
    return ProcessPixels(table, base.pBits, bytes, base.nWidth, base.nHeight, &progress);
}

int CColorQuantizer::ProcessCanvasBits(const LayerTable& table, const std::uint8_t* bits, std::size_t bytes) {
    return ProcessPixels(table, bits, bytes, table.nWidth, table.nHeight);
}

// Walks the tree depth first, so the entries come in child order. The averages are cut down: three
// pixels with a red sum of 400 give 133.
void CColorQuantizer::GetPaletteColors(const OctreeNode* node, RGBQUAD* table, int capacity, int& index) {
    if (!node) return;
    if (node->bIsLeaf) {
        if (index >= capacity || node->nPixelCount == 0) return;
        table[index].rgbRed = static_cast<std::uint8_t>(node->nRedSum / node->nPixelCount);
        table[index].rgbGreen = static_cast<std::uint8_t>(node->nGreenSum / node->nPixelCount);
        table[index].rgbBlue = static_cast<std::uint8_t>(node->nBlueSum / node->nPixelCount);
        table[index].rgbReserved = 0;
        ++index;
        return;
    }
    for (const OctreeNode* child : node->pChild) GetPaletteColors(child, table, capacity, index);
}

// Returns the number of entries written, 0 for a null table. Entries beyond that number are left
// untouched, and so is the tree.
int CColorQuantizer::GetColorTable(RGBQUAD* table, int capacity) const {
    int index = 0;
    if (table && capacity > 0) GetPaletteColors(pTree, table, capacity, index);
    return index;
}
