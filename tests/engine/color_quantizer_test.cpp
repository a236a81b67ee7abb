/*
 * Feeds CColorQuantizer whole canvases, layer buffers and single colours, then checks the colour
 * table it returns. The first tests gather the table into a set through TableColours, so there
 * only the colours and their number matter. The last test compares entry by entry with
 * ReferenceOctree, a simple octree kept here, so there the order counts too. In each test the
 * colours go in before the table is read.
 */
#include "engine/color_quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "engine/image_info.h"

namespace {

using Rgb = std::tuple<int, int, int>;

// The set drops order and repeats. The count is the raw number of entries, so a repeated entry
// shows as a count larger than the set.
std::set<Rgb> TableColours(const CColorQuantizer& q, int* count = nullptr) {
    RGBQUAD table[256] = {};
    const int n = q.GetColorTable(table, 256);
    if (count) *count = n;
    std::set<Rgb> out;
    for (int i = 0; i < n; ++i) out.insert({table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue});
    return out;
}

TEST(ColorQuantizer, KeepsUpTo256ColoursExactly) {
    LayerTable table;
    table.nBpp = 24;
    table.nWidth = 21;  // odd width: rows are padded to 4 bytes
    table.nHeight = 12;
    // 21 pixels take 63 bytes, padded to 64, so one 0xEE byte ends each row.
    const std::size_t rowBytes = static_cast<std::size_t>(DibRowBytes(24, table.nWidth));
    std::vector<std::uint8_t> bits(rowBytes * table.nHeight, 0xEE);  // padding must not be read as pixels
    std::set<Rgb> want;
    for (int y = 0; y < table.nHeight; ++y)
        for (int x = 0; x < table.nWidth; ++x) {
            const int v = y * table.nWidth + x;  // 252 distinct colours
            std::uint8_t* p = &bits[y * rowBytes + x * 3];
            p[0] = static_cast<std::uint8_t>(v);        // blue
            p[1] = static_cast<std::uint8_t>(255 - v);  // green
            // The product wraps modulo 256, which does no harm: blue alone, 0 to 251, already
            // makes the colours distinct.
            p[2] = static_cast<std::uint8_t>(v * 7);    // red
            want.insert({p[2], p[1], p[0]});
        }
    CColorQuantizer q(256, 8);
    EXPECT_EQ(q.ProcessCanvasBits(table, bits.data(), bits.size()), 1);
    int n = 0;
    EXPECT_EQ(TableColours(q, &n), want);
    EXPECT_EQ(n, 252);
}

TEST(ColorQuantizer, ReadsOneAndFourBitPixelsAsWhatTheyAre) {
    RGBQUAD palette[16];
    // RGBQUAD starts with blue, so entry i has blue i * 16, green 1 and red 2. The blue value
    // tells the entries apart.
    for (int i = 0; i < 16; ++i) palette[i] = RGBQUAD{static_cast<std::uint8_t>(i * 16), 1, 2, 0};
    struct Case {
        int bpp;
        std::vector<int> used;  // the indices in the picture
    };
    for (const Case& c :
         {Case{1, {1}}, Case{1, {0, 1}}, Case{4, {3, 12}}, Case{4, {15}}, Case{8, {9, 200}}}) {
        SCOPED_TRACE(c.bpp);
        LayerTable table;
        table.nBpp = c.bpp;
        table.nPalColors = 16;
        table.pPalette = palette;
        LayerRecord& base = table.rec[0];
        base.nWidth = 13;
        base.nHeight = 3;
        const std::size_t rowBytes = static_cast<std::size_t>(DibRowBytes(c.bpp, base.nWidth));
        // At 1 bit, 13 pixels leave three zero bits in the second byte of a row. In the case that
        // uses index 1 alone, reading them as pixels would add entry 0 to the result.
        std::vector<std::uint8_t> bits(rowBytes * base.nHeight);  // exactly the layer: nothing beyond is read
        for (int y = 0; y < base.nHeight; ++y)
            for (int x = 0; x < base.nWidth; ++x) {
                const int index = c.used[static_cast<std::size_t>(x + y) % c.used.size()];
                std::uint8_t* row = &bits[y * rowBytes];
                if (c.bpp == 8) row[x] = static_cast<std::uint8_t>(index);
                // The left pixel of a pair sits in the high half: x 0 is shifted by 4, x 1 by 0.
                if (c.bpp == 4) row[x / 2] |= static_cast<std::uint8_t>(index << ((x & 1) ? 0 : 4));
                // The leftmost pixel is the top bit: x 9 goes to byte 1, bit 6.
                if (c.bpp == 1) row[x / 8] |= static_cast<std::uint8_t>(index << (7 - x % 8));
            }
        base.pBits = bits.data();
        base.nBitsSize = static_cast<std::int32_t>(bits.size());
        CColorQuantizer q(256, 8);
        EXPECT_EQ(q.ProcessBaseLayer(table), 1);
        std::set<Rgb> want;
        // The palette has 16 entries, so index 200 of the 8-bit case is expected to read as black.
        for (int i : c.used) want.insert(i < 16 ? Rgb{2, 1, i * 16} : Rgb{0, 0, 0});
        EXPECT_EQ(TableColours(q), want);
    }
}

TEST(ColorQuantizer, ShortBuffersAndOtherDepths) {
    LayerTable table;
    table.nBpp = 24;
    table.rec[0].nWidth = 4;
    table.rec[0].nHeight = 100;
    // A row of 4 pixels takes 12 bytes, so 29 bytes hold rows 0 and 1 and part of row 2, while the
    // record claims 100 rows. The call must still succeed and find the one colour.
    std::vector<std::uint8_t> bits(12 * 2 + 5, 40);  // two whole rows and a piece
    table.rec[0].pBits = bits.data();
    table.rec[0].nBitsSize = static_cast<std::int32_t>(bits.size());
    CColorQuantizer q(256, 8);
    EXPECT_EQ(q.ProcessBaseLayer(table), 1);
    EXPECT_EQ(TableColours(q), (std::set<Rgb>{{40, 40, 40}}));
    table.nBpp = 32;
    EXPECT_EQ(q.ProcessBaseLayer(table), 0);
    table.nBpp = 16;
    EXPECT_EQ(q.ProcessCanvasBits(table, bits.data(), bits.size()), 0);
}

TEST(ColorQuantizer, ReducesTheMostRecentDeepestNode) {
    CColorQuantizer q(2, 8);
    q.AddColor(0, 0, 0);
    q.AddColor(255, 255, 255);
    // 254 and 255 differ only in the lowest bit, so the two are siblings under one node of the
    // last level above the leaves. That node is newer than the one above black, so it is the one
    // reduced.
    q.AddColor(254, 254, 254);  // a third leaf: the white pair merges
    EXPECT_EQ(q.LeafCount(), 2u);
    RGBQUAD table[4] = {};
    ASSERT_EQ(q.GetColorTable(table, 4), 2);
    EXPECT_EQ(table[0].rgbRed, 0);
    EXPECT_EQ(table[1].rgbRed, 254);  // (255 + 254) / 2
    EXPECT_EQ(table[1].rgbBlue, 254);
}

TEST(ColorQuantizer, NoiseStaysWithinThePalette) {
    CColorQuantizer q(256, 8);
    std::mt19937 rng(3);
    for (int i = 0; i < 200000; ++i) {
        q.AddColor(static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                   static_cast<std::uint8_t>(rng()));
        // The limit is checked after each colour, not just at the end, so a tree that overshoots
        // for a while also fails.
        ASSERT_LE(q.LeafCount(), 256u);
    }
    int n = 0;
    TableColours(q, &n);
    // One reduction can remove up to seven leaves, so the table may hold fewer than 256 entries,
    // but it must not collapse to a handful.
    EXPECT_GT(n, 8);
    EXPECT_LE(n, 256);
    RGBQUAD small[4] = {};
    EXPECT_EQ(q.GetColorTable(small, 4), 4);  // never past the table given
}

// The tree as first written, one walk from the root per colour: the palette must come out the same
// whatever shortcuts the quantizer takes.
class ReferenceOctree {
  public:
    ReferenceOctree(unsigned maxColors, unsigned colorBits) : maxColors_(maxColors), colorBits_(colorBits) {}
    ~ReferenceOctree() { Delete(tree_); }
    // Walks down from the root, creating missing nodes, until it meets a leaf, and adds the colour
    // to that leaf's sums. Only then does it merge nodes until the leaf count is within the limit
    // again.
    void Add(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        Node** slot = &tree_;
        for (unsigned level = 0;; ++level) {
            if (!*slot) {
                Node* node = new Node;
                if (level == colorBits_) {
                    node->leaf = true;
                    ++leaves_;
                } else {
                    // New nodes go to the head of their level's list, so the reduction below takes
                    // the most recent one first.
                    node->next = reducible_[level];
                    reducible_[level] = node;
                }
                *slot = node;
            }
            Node* node = *slot;
            if (node->leaf) {
                ++node->n;
                node->r += red;
                node->g += green;
                node->b += blue;
                break;
            }
            // Level 0 uses the top bit of each channel. Red 200, green 100, blue 50 goes to child
            // 4 (binary 100), then at level 1 to child 6 (binary 110).
            const int shift = 7 - static_cast<int>(level);
            slot = &node->child[(((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) |
                                ((blue >> shift) & 1)];
        }
        while (leaves_ > maxColors_) {
            // The deepest level that still has inner nodes is taken, so the children of the chosen
            // node are leaves and their sums cover its whole subtree.
            int level = static_cast<int>(colorBits_) - 1;
            while (level > 0 && !reducible_[level]) --level;
            if (level < 0 || !reducible_[level]) break;
            Node* node = reducible_[level];
            // The node leaves the list before it becomes a leaf, so it cannot be reduced twice.
            reducible_[level] = node->next;
            unsigned children = 0;
            for (Node*& c : node->child) {
                if (!c) continue;
                node->n += c->n;
                node->r += c->r;
                node->g += c->g;
                node->b += c->b;
                Delete(c);
                c = nullptr;
                ++children;
            }
            node->leaf = true;
            // The children go and the node itself becomes a leaf: two children lower the count by
            // one, a single child leaves it as it was and the loop goes on.
            leaves_ -= children - 1;
        }
    }
    // Lists leaves depth first, child 0 to child 7, with truncated mean colours. This is the order
    // the quantizer's table has to match.
    std::vector<std::tuple<int, int, int, std::uint64_t>> Leaves() const {
        std::vector<std::tuple<int, int, int, std::uint64_t>> out;
        Walk(tree_, out);
        return out;
    }

  private:
    struct Node {
        bool leaf = false;
        std::uint64_t n = 0, r = 0, g = 0, b = 0;
        Node* child[8] = {};
        Node* next = nullptr;
    };
    static void Delete(Node* n) {
        if (!n) return;
        for (Node* c : n->child) Delete(c);
        delete n;
    }
    static void Walk(const Node* n, std::vector<std::tuple<int, int, int, std::uint64_t>>& out) {
        if (!n) return;
        if (n->leaf) {
            if (n->n)
                out.emplace_back(static_cast<int>(n->r / n->n), static_cast<int>(n->g / n->n),
                                 static_cast<int>(n->b / n->n), n->n);
            return;
        }
        for (const Node* c : n->child) Walk(c, out);
    }
    Node* tree_ = nullptr;
    // One list head per level. Leaves are not listed, so only entries below colorBits_ are used.
    Node* reducible_[9] = {};
    unsigned leaves_ = 0;
    unsigned maxColors_, colorBits_;
};

// Runs of one colour, near colours and noise, for every palette size and tree depth: the same palette, in
// the same order, as the plain walk.
TEST(ColorQuantizer, GivesThePaletteOfThePlainWalk) {
    for (const unsigned maxColors : {1u, 2u, 16u, 255u, 256u})
        for (const unsigned bits : {1u, 4u, 8u}) {
            CColorQuantizer q(maxColors, bits);
            ReferenceOctree ref(maxColors, bits);
            std::mt19937 g(maxColors * 10 + bits);
            for (int i = 0; i < 60000; ++i) {
                // About one draw in four makes a run of 0 to 19 repeats, and 0 skips the colour.
                // Green below 64 and blue limited to 0, 100 or 200 keep many colours close
                // together.
                const int run = g() % 4 == 0 ? static_cast<int>(g() % 20) : 1;
                const auto r = static_cast<std::uint8_t>(g()), gr = static_cast<std::uint8_t>(g() % 64),
                           b = static_cast<std::uint8_t>(g() % 3 * 100);
                for (int k = 0; k < run; ++k) {
                    q.AddColor(r, gr, b);
                    ref.Add(r, gr, b);
                }
            }
            RGBQUAD table[256] = {};
            const int n = q.GetColorTable(table, 256);
            const auto want = ref.Leaves();
            ASSERT_EQ(static_cast<std::size_t>(n), std::min<std::size_t>(want.size(), 256))
                << maxColors << " " << bits;
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(table[i].rgbRed, std::get<0>(want[static_cast<std::size_t>(i)]));
                EXPECT_EQ(table[i].rgbGreen, std::get<1>(want[static_cast<std::size_t>(i)]));
                EXPECT_EQ(table[i].rgbBlue, std::get<2>(want[static_cast<std::size_t>(i)]));
            }
        }
}

}  // namespace
