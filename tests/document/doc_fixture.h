// Shared helpers of the document tests: a document on a fake host, chain walking and invariants.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/dorndoc.h"
#include "platform/core/codepage.h"
#include "tests/support/fake_host.h"

// The chain from the head, at most 41 steps (so a cycle shows up as an over-long chain).
inline std::vector<int> Chain(const CDornDoc& doc) {
    std::vector<int> out;
    for (int i = doc.m_nHeadLayer; i >= 0 && i < kMaxLayers && out.size() <= kMaxLayers;
         i = doc.m_Layers.rec[i].nNext)
        out.push_back(i);
    return out;
}

// Every used slot is in the chain exactly once, links are symmetric, the ends are -1, no free slot is
// linked in, and the current layer is a chain member (or -1 with an empty chain).
inline void ExpectChainInvariants(const CDornDoc& doc) {
    const std::vector<int> chain = Chain(doc);
    ASSERT_LE(chain.size(), static_cast<std::size_t>(kMaxLayers)) << "cycle";
    std::vector<int> seen(kMaxLayers, 0);
    for (std::size_t k = 0; k < chain.size(); ++k) {
        const int i = chain[k];
        const LayerRecord& r = doc.m_Layers.rec[i];
        EXPECT_EQ(++seen[i], 1) << "slot " << i << " twice";
        EXPECT_EQ(r.bUsed, 1) << "free slot " << i << " in chain";
        EXPECT_EQ(r.nPrev, k == 0 ? -1 : chain[k - 1]) << "slot " << i;
        EXPECT_EQ(r.nNext, k + 1 == chain.size() ? -1 : chain[k + 1]) << "slot " << i;
        EXPECT_NE(r.pBits, nullptr);
        EXPECT_NE(r.pTrans, nullptr);
        EXPECT_GE(r.nWidth, doc.m_Layers.nWidth);
        EXPECT_GE(r.nHeight, doc.m_Layers.nHeight);
    }
    for (int i = 0; i < kMaxLayers; ++i) {
        if (doc.m_Layers.rec[i].bUsed) {
            EXPECT_EQ(seen[i], 1) << "used slot " << i << " not in chain";
        }
    }
    if (chain.empty()) {
        EXPECT_EQ(doc.m_nCurLayer, -1);
    } else {
        ASSERT_TRUE(CDornDoc::IsValidLayerIndex(doc.m_nCurLayer));
        EXPECT_EQ(seen[doc.m_nCurLayer], 1) << "current " << doc.m_nCurLayer << " not in chain";
    }
}

inline std::u16string NameOf(const LayerRecord& r) {
    return std::u16string(r.szName, std::char_traits<char16_t>::length(r.szName));
}

// The name shown for history record `pos`.
inline std::string RecordName(const CDornDoc& doc, int pos) {
    const UndoRecord& r = doc.m_Undo[pos];
    return Utf16ToUtf8(std::u16string(r.szName, std::char_traits<char16_t>::length(r.szName)));
}

inline std::vector<std::uint8_t> Bytes(const std::uint8_t* p, std::int64_t n) {
    return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>{};
}

// A fake host and a document on it with a new white width x height picture and `layers` layers.
struct DocFixture {
    FakeHost host;
    std::unique_ptr<CDornDoc> doc;

    explicit DocFixture(int width = 8, int height = 6, int layers = 1, int bpp = 24) {
        doc = std::make_unique<CDornDoc>(&host);
        EXPECT_TRUE(doc->CreateBlankImage(width, height, bpp, 0));
        for (int i = 1; i < layers; ++i) EXPECT_TRUE(doc->AddLayer(doc->LastLayer()));
        host.Clear();
    }
    CDornDoc& d() { return *doc; }
    LayerRecord& rec(int slot) { return doc->m_Layers.rec[slot]; }
};
