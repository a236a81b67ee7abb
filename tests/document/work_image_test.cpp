// The work image, the committed snapshot A and the drag snapshot B, and the preview protocol.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/document/doc_fixture.h"

namespace {

struct LayerBytes {
    std::vector<std::uint8_t> bits, trans, shadow, text;
};

LayerBytes Capture(const LayerRecord& r) {
    return LayerBytes{Bytes(r.pBits, r.nBitsSize), Bytes(r.pTrans, r.nPlaneSize),
                      Bytes(r.pShadow, r.nPlaneSize), Bytes(r.pText, r.pText ? 2 * r.nTextBytes : 0)};
}

void ExpectSame(const LayerBytes& a, const LayerBytes& b) {
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_EQ(a.trans, b.trans);
    EXPECT_EQ(a.shadow, b.shadow);
    EXPECT_EQ(a.text, b.text);
}

// Paints a pattern into the work image and the shadow plane, as a filter preview would.
bool Scribble(Plaxon&, LayerTable& t, int layer) {
    for (int i = 0; i < t.nWorkSize; ++i) t.pWorkBits[i] = static_cast<std::uint8_t>(i * 7);
    for (int i = 0; i < t.rec[layer].nPlaneSize; ++i) {
        t.pWorkTrans[i] = static_cast<std::uint8_t>(i);
        t.rec[layer].pShadow[i] = 99;
    }
    return true;
}

TEST(WorkImage, LoadAndStoreRoundTrip) {
    DocFixture f(5, 3, 2);
    LayerRecord& r = f.rec(1);
    for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(f.d().LoadLayerToWorkImage(1), 1);
    EXPECT_EQ(f.d().m_Layers.nWorkSize, r.nBitsSize);
    EXPECT_EQ(Bytes(f.d().m_Layers.pWorkBits, r.nBitsSize), Bytes(r.pBits, r.nBitsSize));
    f.d().m_Layers.pWorkTrans[2] = 5;
    f.host.Clear();
    ASSERT_TRUE(f.d().StoreWorkImageToLayer(-1, true));  // -1: current, which is 1
    EXPECT_EQ(r.pTrans[2], 5);
    EXPECT_EQ(f.host.calls, std::vector<std::string>{"UpdateAllViews 1026"});  // the current layer alone
    EXPECT_EQ(f.d().LoadLayerToWorkImage(40), 0);
    EXPECT_EQ(f.d().LoadLayerToWorkImage(7), 0);  // a slot without buffers
    EXPECT_FALSE(f.d().StoreWorkImageToLayer(40, false));
}

TEST(WorkImage, StoreAfterLoadingALayerOfAnotherSizeFailsAndChangesNothing) {
    // Canvas 4 x 3 (24 bits: 36 pixel bytes, 12 alpha bytes). Slot 1 is a larger raster layer and slot
    // 2 a 6 x 6 text layer, whose 36 pixel bytes equal the canvas layer's while its alpha plane is three
    // times larger: only checking the pixel size would overrun the smaller alpha plane.
    DocFixture f(4, 3, 1);
    CDornDoc::NewLayerParams big;
    big.bpp = 24;
    big.slot = 1;
    big.width = 9;
    big.height = 5;
    big.canvasWidth = 4;
    big.canvasHeight = 3;
    ASSERT_TRUE(f.d().CreateLayer(big));
    CDornDoc::NewLayerParams text = big;
    text.slot = 2;
    text.width = 6;
    text.height = 6;
    text.kind = kLayerText;
    ASSERT_TRUE(f.d().CreateLayer(text));
    ASSERT_EQ(f.rec(2).nBitsSize, f.rec(0).nBitsSize);
    ASSERT_NE(f.rec(2).nPlaneSize, f.rec(0).nPlaneSize);

    for (int other : {1, 2}) {
        const LayerBytes base = Capture(f.rec(0));
        const LayerBytes source = Capture(f.rec(other));
        ASSERT_EQ(f.d().LoadLayerToWorkImage(other), 1);
        EXPECT_FALSE(f.d().StoreWorkImageToLayer(0, true)) << other;
        ExpectSame(Capture(f.rec(0)), base);
        ExpectSame(Capture(f.rec(other)), source);
    }
    // And the other way round.
    ASSERT_EQ(f.d().LoadLayerToWorkImage(0), 1);
    EXPECT_FALSE(f.d().StoreWorkImageToLayer(2, false));
    EXPECT_FALSE(f.d().StoreWorkImageToLayer(1, false));
}

TEST(Snapshots, PreviewThenCancelLeavesTheLayerByteIdentical) {
    DocFixture f(6, 4, 2);
    f.d().PushUndo("commit", kUndoPixels, -1);  // the committed state, as after any push
    const int cur = f.d().m_nCurLayer;
    for (int i = 0; i < f.rec(cur).nPlaneSize; ++i) f.rec(cur).pShadow[i] = static_cast<std::uint8_t>(3 * i);
    f.d().StoreCommittedSnapshot(cur);
    const LayerBytes committed = Capture(f.rec(cur));

    // Three preview steps, each restarting from snapshot A, then Cancel.
    for (int step = 0; step < 3; ++step) {
        f.d().RestoreCommittedSnapshot(false, cur);
        ExpectSame(Capture(f.rec(cur)), committed);
        ASSERT_TRUE(f.d().RunLayerCommand(1443, Scribble, ""));
    }
    EXPECT_NE(Capture(f.rec(cur)).bits, committed.bits);
    f.host.Clear();
    f.d().RestoreCommittedSnapshot(true, cur);
    ExpectSame(Capture(f.rec(cur)), committed);
    EXPECT_EQ(f.host.calls, std::vector<std::string>{"UpdateAllViews 1026"});
    // The work image equals the restored layer.
    EXPECT_EQ(Bytes(f.d().m_Layers.pWorkBits, f.d().m_Layers.nWorkSize), committed.bits);
    EXPECT_EQ(Bytes(f.d().m_Layers.pWorkTrans, f.rec(cur).nPlaneSize), committed.trans);
}

// A snapshot of blank planes (all 0) and of planes with a byte set anywhere, in layers whose planes
// fall below and above a mebibyte: the snapshot holds the live bytes, and a restore brings them back
// after the layer changed.
TEST(Snapshots, BlankAndMarkedPlanesAreStoredExactly) {
    for (const auto& [w, h] : {std::pair{7, 3}, std::pair{1100, 1000}}) {
        for (int mark : {-1, 0, 1, 7}) {  // -1: blank shadow; else the shadow byte set, at a spot
            SCOPED_TRACE(std::to_string(w) + " " + std::to_string(mark));
            DocFixture f(w, h, 1);
            LayerRecord& r = f.rec(0);
            std::memset(r.pShadow, 0, static_cast<std::size_t>(r.nPlaneSize));
            std::memset(r.pTrans, 0, static_cast<std::size_t>(r.nPlaneSize));
            if (mark >= 0) {
                const std::size_t at = mark == 0   ? 0
                                       : mark == 1 ? static_cast<std::size_t>(r.nPlaneSize) - 1
                                                   : static_cast<std::size_t>(r.nPlaneSize) / 2 + 3;
                r.pShadow[at] = 9;
                r.pTrans[at] = 200;
            }
            ASSERT_TRUE(f.d().StoreSnapshot(&f.d().m_SnapB, 0));
            const LayerBytes stored = Capture(r);
            const LayerRecord& snap = f.d().m_SnapB.rec[0];
            EXPECT_EQ(Bytes(snap.pShadow, snap.nPlaneSize), stored.shadow);
            EXPECT_EQ(Bytes(snap.pTrans, snap.nPlaneSize), stored.trans);
            EXPECT_EQ(Bytes(snap.pBits, snap.nBitsSize), stored.bits);
            std::memset(r.pShadow, 0x33, static_cast<std::size_t>(r.nPlaneSize));
            std::memset(r.pTrans, 0x44, static_cast<std::size_t>(r.nPlaneSize));
            f.d().RestoreSnapshot(false, 0, &f.d().m_SnapB);
            ExpectSame(Capture(f.rec(0)), stored);
        }
    }
}

TEST(Snapshots, PreviewThenOkCommits) {
    DocFixture f(6, 4, 1);
    f.d().RestoreCommittedSnapshot(false, 0);
    ASSERT_TRUE(f.d().RunLayerCommand(1443, Scribble, ""));
    f.d().PushUndo("블러", kUndoPixels, -1);
    const LayerBytes previewed = Capture(f.rec(0));
    f.d().RestoreCommittedSnapshot(true, 0);
    ExpectSame(Capture(f.rec(0)), previewed);
}

TEST(Snapshots, RestoreKeepsOpacityVisibilityKindAndLinks) {
    DocFixture f(4, 3, 3);  // chain 0, 1, 2
    f.d().PushUndo("commit", kUndoPixels, -1);
    LayerRecord& r = f.rec(1);
    const LayerBytes committed = Capture(r);
    // Attributes a restore must not touch, and ones it must bring back.
    r.nTransparency = 120;
    r.bVisible = 5;
    r.nKind = kLayerFloating;
    r.nBlend = 3;
    r.x = 17;
    std::copy_n(u"다른이름", 5, r.szName);
    r.pBits[0] = 1;
    ASSERT_TRUE(f.d().DeleteLayer(2, false));  // the chain changes: 0, 1
    f.d().RestoreCommittedSnapshot(true, 1);
    EXPECT_EQ(r.nTransparency, 120);
    EXPECT_EQ(r.bVisible, 1);
    EXPECT_EQ(r.nKind, kLayerFloating);
    EXPECT_EQ(r.bUsed, 1);
    EXPECT_EQ(r.nPrev, 0);
    EXPECT_EQ(r.nNext, -1);
    EXPECT_EQ(r.nBlend, 0);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(NameOf(r), u"레이어 1");
    ExpectSame(Capture(r), committed);
    ExpectChainInvariants(f.d());
}

TEST(Snapshots, TextLayerSurvivesStoreAndRestoreWithItsTerminator) {
    DocFixture f(4, 3, 1);
    CDornDoc::NewLayerParams p;
    p.bpp = 24;
    p.slot = 0;
    p.width = 4;
    p.height = 3;
    p.canvasWidth = 4;
    p.canvasHeight = 3;
    p.kind = kLayerText;
    ASSERT_TRUE(f.d().CreateLayer(p));
    LayerRecord& r = f.rec(0);
    const std::u16string text = u"가나다";
    r.nTextBytes = static_cast<int>(2 * text.size());
    r.pText = AllocLayerBufferFilled(static_cast<std::size_t>(2 * r.nTextBytes), 0xEE);
    std::memcpy(r.pText, text.data(), 2 * text.size());
    r.pText[6] = r.pText[7] = 0;  // the terminator
    r.nFontSize = 24;
    f.d().StoreCommittedSnapshot(0);
    const LayerBytes stored = Capture(r);

    std::memset(r.pText, 'x', static_cast<std::size_t>(2 * r.nTextBytes));
    r.nFontSize = 8;
    f.d().RestoreCommittedSnapshot(false, 0);
    ExpectSame(Capture(r), stored);
    EXPECT_EQ(r.nFontSize, 24);
    EXPECT_EQ(r.nTextBytes, 6);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(r.pText)), text);
    // The snapshot's copy is its own.
    EXPECT_NE(f.d().m_SnapA.rec[0].pText, r.pText);
}

TEST(Snapshots, RefusedRestoresChangeNothing) {
    DocFixture f(4, 3, 2);  // slot 1 was added without a push: snapshot A never stored it
    const LayerBytes before = Capture(f.rec(1));
    f.rec(1).pBits[0] = 42;
    const LayerBytes changed = Capture(f.rec(1));
    f.d().RestoreCommittedSnapshot(true, 1);
    ExpectSame(Capture(f.rec(1)), changed);
    EXPECT_EQ(f.host.Count("InvalidateView"), 0);

    // Without an active window with a view, a restore does nothing.
    f.d().StoreCommittedSnapshot(1);
    f.rec(1).pBits[0] = 43;
    f.host.hasView = false;
    f.d().RestoreCommittedSnapshot(true, 1);
    EXPECT_EQ(f.rec(1).pBits[0], 43);
    f.host.hasView = true;

    // Slots outside the chain are neither stored nor restored.
    EXPECT_FALSE(f.d().StoreSnapshot(&f.d().m_SnapA, 5));
    EXPECT_FALSE(f.d().StoreSnapshot(&f.d().m_SnapA, -1));
    EXPECT_FALSE(f.d().StoreSnapshot(nullptr, 0));
    f.d().RestoreSnapshot(true, 5, &f.d().m_SnapA);
    f.d().RestoreSnapshot(true, 1, nullptr);
    EXPECT_EQ(f.rec(1).pBits[0], 43);
    (void)before;
}

TEST(Snapshots, DragProtocolRestartsFromSnapshotB) {
    DocFixture f(5, 4, 1);
    f.d().StorePreviewSnapshot(0);
    const LayerBytes start = Capture(f.rec(0));
    for (int move = 0; move < 4; ++move) {
        f.d().RestorePreviewSnapshot(true, 0);
        ExpectSame(Capture(f.rec(0)), start);
        f.rec(0).pBits[move] = static_cast<std::uint8_t>(move);
        f.rec(0).pTrans[move] = 1;
    }
    // Snapshot A is untouched by the drag.
    EXPECT_EQ(Bytes(f.d().m_SnapA.rec[0].pBits, f.rec(0).nBitsSize), start.bits);
}

TEST(Snapshots, HeaderValuesAndPaletteTravelWithTheSnapshot) {
    FakeHost host;
    CDornDoc doc(&host);
    CDornDoc::NewLayerParams p;
    p.bpp = 8;
    p.palColors = 256;
    p.paletteMode = 1;
    p.slot = 0;
    p.width = 4;
    p.height = 2;
    ASSERT_TRUE(doc.CreateLayer(p));
    doc.m_Layers.rec[0].bUsed = 1;
    doc.m_nHeadLayer = 0;
    doc.m_nCurLayer = 0;
    doc.m_Layers.pPalette[9] = RGBQUAD{1, 2, 3, 0};
    ASSERT_TRUE(doc.StoreSnapshot(&doc.m_SnapA, 0));
    EXPECT_EQ(doc.m_SnapA.nBpp, 8);
    EXPECT_EQ(doc.m_SnapA.nPalColors, 256);
    EXPECT_EQ(doc.m_SnapA.nWidth, 4);
    ASSERT_NE(doc.m_SnapA.pPalette, nullptr);
    EXPECT_NE(doc.m_SnapA.pPalette, doc.m_Layers.pPalette);
    doc.m_Layers.pPalette[9] = RGBQUAD{7, 7, 7, 0};
    doc.m_Layers.nWidth = 99;
    doc.RestoreCommittedSnapshot(false, 0);
    EXPECT_EQ(doc.m_Layers.pPalette[9].rgbBlue, 1);
    EXPECT_EQ(doc.m_Layers.pPalette[9].rgbRed, 3);
    EXPECT_EQ(doc.m_Layers.nWidth, 4);
}

TEST(Snapshots, RepeatedStoresReuseBuffersOfTheSameSize) {
    DocFixture f(6, 4, 1);
    f.d().StoreCommittedSnapshot(0);
    const std::uint8_t* bits = f.d().m_SnapA.rec[0].pBits;
    f.rec(0).pBits[3] = 9;
    f.d().StoreCommittedSnapshot(0);
    EXPECT_EQ(f.d().m_SnapA.rec[0].pBits, bits);
    EXPECT_EQ(f.d().m_SnapA.rec[0].pBits[3], 9);
    // A layer of another size replaces them.
    CDornDoc::NewLayerParams p;
    p.bpp = 24;
    p.slot = 0;
    p.width = 12;
    p.height = 8;
    p.canvasWidth = 6;
    p.canvasHeight = 4;
    ASSERT_TRUE(f.d().CreateLayer(p));
    f.d().StoreCommittedSnapshot(0);
    EXPECT_EQ(f.d().m_SnapA.rec[0].nBitsSize, f.rec(0).nBitsSize);
    EXPECT_EQ(Bytes(f.d().m_SnapA.rec[0].pBits, f.rec(0).nBitsSize),
              Bytes(f.rec(0).pBits, f.rec(0).nBitsSize));
}

// A store over a snapshot of the same size, a restore over a layer of the same size and a store of the
// work image into its layer reuse the destination and rewrite only what differs: the destination must end
// equal to the source whether no byte, one byte at either end or at a page-sized piece's edge, scattered
// bytes or every byte differs, in layers below and above the size split over several cores.
TEST(Snapshots, StoresAndRestoresOverEqualSizedBuffersCopyEveryDifference) {
    enum Change { kNone, kFirst, kLast, kPieceEdge, kScattered, kAll };
    for (const auto& [w, h] : {std::pair{7, 3}, std::pair{1500, 3}, std::pair{2001, 1500}}) {
        for (Change c : {kNone, kFirst, kLast, kPieceEdge, kScattered, kAll}) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " change " + std::to_string(c));
            DocFixture f(w, h, 1);
            LayerRecord& r = f.rec(0);
            std::uint32_t seed = 12345u + static_cast<std::uint32_t>(c);
            auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
            for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(next() >> 24);
            for (int i = 0; i < r.nPlaneSize; ++i) r.pShadow[i] = static_cast<std::uint8_t>(i % 3);
            auto change = [&](std::uint8_t* p, std::int64_t n) {
                const auto size = static_cast<std::size_t>(n);
                switch (c) {
                    case kNone:
                        break;
                    case kFirst:
                        p[0] ^= 1;
                        break;
                    case kLast:
                        p[size - 1] ^= 0x80;
                        break;
                    case kPieceEdge:
                        for (std::size_t at : {std::size_t{4095}, std::size_t{4096}, std::size_t{8191}})
                            if (at < size) p[at] ^= 0x10;
                        break;
                    case kScattered:
                        for (std::size_t k = 0; k < 50; ++k) p[next() % size] ^= 0x5A;
                        break;
                    case kAll:
                        for (std::size_t k = 0; k < size; ++k) p[k] = static_cast<std::uint8_t>(~p[k]);
                        break;
                }
            };
            ASSERT_TRUE(f.d().StoreSnapshot(&f.d().m_SnapB, 0));
            const LayerRecord& snap = f.d().m_SnapB.rec[0];
            const std::uint8_t* snapBits = snap.pBits;
            // The layer changes, then a second store over the snapshot's own buffers.
            change(r.pBits, r.nBitsSize);
            change(r.pTrans, r.nPlaneSize);
            change(r.pShadow, r.nPlaneSize);
            const LayerBytes stored = Capture(r);
            ASSERT_TRUE(f.d().StoreSnapshot(&f.d().m_SnapB, 0));
            EXPECT_EQ(snap.pBits, snapBits);
            EXPECT_EQ(Bytes(snap.pBits, snap.nBitsSize), stored.bits);
            EXPECT_EQ(Bytes(snap.pTrans, snap.nPlaneSize), stored.trans);
            EXPECT_EQ(Bytes(snap.pShadow, snap.nPlaneSize), stored.shadow);
            // The layer changes again and is brought back over its own buffers.
            change(r.pBits, r.nBitsSize);
            change(r.pTrans, r.nPlaneSize);
            change(r.pShadow, r.nPlaneSize);
            f.d().RestoreSnapshot(false, 0, &f.d().m_SnapB);
            ExpectSame(Capture(f.rec(0)), stored);
            EXPECT_EQ(Bytes(f.d().m_Layers.pWorkBits, f.d().m_Layers.nWorkSize), stored.bits);
            EXPECT_EQ(Bytes(f.d().m_Layers.pWorkTrans, r.nPlaneSize), stored.trans);
            // The work image changes and is stored over the layer's own buffers.
            LayerTable& t = f.d().m_Layers;
            change(t.pWorkBits, t.nWorkSize);
            change(t.pWorkTrans, r.nPlaneSize);
            const std::vector<std::uint8_t> workBits = Bytes(t.pWorkBits, t.nWorkSize);
            const std::vector<std::uint8_t> workTrans = Bytes(t.pWorkTrans, r.nPlaneSize);
            ASSERT_TRUE(f.d().StoreWorkImageToLayer(0, false));
            EXPECT_EQ(Bytes(r.pBits, r.nBitsSize), workBits);
            EXPECT_EQ(Bytes(r.pTrans, r.nPlaneSize), workTrans);
        }
    }
}

}  // namespace
