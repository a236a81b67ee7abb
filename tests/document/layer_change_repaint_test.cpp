// Which repaint a change of one layer's pixels asks for: a change of the current layer alone tells the
// views so (they keep what they composed of the layers around it); a change of any other layer, or of
// more than one, makes them compose everything again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/document_host.h"
#include "tests/document/doc_fixture.h"

namespace {

// A 9 x 7 picture of three layers with a pattern in each, the middle one current.
struct ThreeLayers : DocFixture {
    // Order matters here: the pattern goes in by plain pointer writes, then each layer's committed
    // snapshot is taken from it, and the host's call list is emptied last so that no call made
    // during setup counts in a test.
    ThreeLayers() : DocFixture(9, 7, 3) {
        const std::vector<int> chain = Chain(d());
        EXPECT_EQ(chain.size(), 3u);
        for (std::size_t k = 0; k < chain.size(); ++k) {
            // The k * 71 term sets the layers apart: their first bytes are 0, 71 and 142.
            // Transparency falls from 255 to 255 - 62 * 3 = 69 over the 63 pixels and so never
            // reaches 0.
            LayerRecord& r = rec(chain[k]);
            for (int i = 0; i < r.nBitsSize; ++i) r.pBits[i] = static_cast<std::uint8_t>(i * 13 + k * 71);
            for (int i = 0; i < r.nPlaneSize; ++i) r.pTrans[i] = static_cast<std::uint8_t>(255 - i * 3);
        }
        d().m_nCurLayer = chain[1];
        other = chain[2];
        for (int slot : chain) d().StoreCommittedSnapshot(slot);
        host.Clear();
    }
    int other = -1;
};

// Colour bytes followed by transparency bytes, so one comparison covers both; the shadow plane is
// left out.
std::vector<std::uint8_t> PixelsOf(const LayerRecord& r) {
    std::vector<std::uint8_t> out = Bytes(r.pBits, r.nBitsSize);
    const std::vector<std::uint8_t> t = Bytes(r.pTrans, r.nPlaneSize);
    out.insert(out.end(), t.begin(), t.end());
    return out;
}

TEST(LayerChangeRepaint, ACurrentLayerChangeSendsTheCurrentLayerHint) {
    // The host keeps its calls as text, so the hint's number is part of the string to look for.
    const std::string hint = "UpdateAllViews " + std::to_string(kHintCurrentLayer);
    struct Case {
        const char* name;
        std::function<void(CDornDoc&)> run;
        bool changesPixels;
    };
    const Case cases[] = {
        {"filter", [](CDornDoc& d) { EXPECT_TRUE(d.ApplyBlur(3)); }, true},
        {"filter within a selection",
         [](CDornDoc& d) {
             // With a mask of all ones the selection path runs but still reaches every pixel.
             std::fill(d.m_Layers.pSelMask, d.m_Layers.pSelMask + d.m_Layers.nSelW * d.m_Layers.nSelH, 1);
             d.m_bSelection = 1;
             EXPECT_TRUE(d.ApplySharpen(50, 2));
             d.m_bSelection = 0;
         },
         true},
        {"colour adjustment", [](CDornDoc& d) { EXPECT_TRUE(d.ApplyColorAdjust(30, -20, 10)); }, true},
        {"brightness and contrast", [](CDornDoc& d) { d.ApplyBrightnessContrast(40, 20); }, true},
        {"grey", [](CDornDoc& d) { d.DesaturateLayer(-1); }, true},
        {"engine operation on the layer",
         [](CDornDoc& d) {
             // The operation touches only the work image. The layer itself changes only if the
             // command loads it beforehand and stores it afterwards. XOR with a nonzero value
             // changes every byte, so the pixel check cannot pass by chance.
             EXPECT_TRUE(d.RunLayerCommand(
                 -1,
                 [](Plaxon&, LayerTable& t, int) {
                     for (int i = 0; i < t.nWorkSize; ++i) t.pWorkBits[i] ^= 0x5A;
                     return true;
                 },
                 ""));
         },
         true},
        {"mirror of the layer", [](CDornDoc& d) { d.OnLayerFlipHorizontal(); }, true},
        {"preview restarted from the committed pixels",
         [](CDornDoc& d) {
             // Blur and restore cancel out, hence changesPixels is false, yet the views must still
             // get the hint because they may show the blurred state.
             EXPECT_TRUE(d.ApplyBlur(5));
             d.RestoreCommittedSnapshot(true, d.m_nCurLayer);
         },
         false},
    };
    for (const Case& c : cases) {
        // A fresh picture for each case keeps pixels and call counts from leaking into the next.
        ThreeLayers f;
        const std::vector<std::uint8_t> before = PixelsOf(f.rec(f.d().m_nCurLayer));
        const std::vector<std::uint8_t> otherBefore = PixelsOf(f.rec(f.other));
        c.run(f.d());
        EXPECT_EQ(PixelsOf(f.rec(f.d().m_nCurLayer)) != before, c.changesPixels) << c.name;
        EXPECT_EQ(PixelsOf(f.rec(f.other)), otherBefore) << c.name;
        EXPECT_GE(f.host.Count(hint), 1) << c.name;
        EXPECT_EQ(f.host.Count("InvalidateView"), 0) << c.name;
    }
}

TEST(LayerChangeRepaint, AChangeOfAnotherLayerComposesEverythingAgain) {
    const std::string hint = "UpdateAllViews " + std::to_string(kHintCurrentLayer);
    struct Case {
        const char* name;
        std::function<void(ThreeLayers&)> run;
    };
    const Case cases[] = {
        {"grey of another layer", [](ThreeLayers& f) { f.d().DesaturateLayer(f.other); }},
        {"store into another layer",
         [](ThreeLayers& f) {
             // A failed ASSERT leaves only this lambda; the counts below are still checked.
             ASSERT_EQ(f.d().LoadLayerToWorkImage(f.other), 1);
             f.d().m_Layers.pWorkBits[0] ^= 0xFF;
             EXPECT_TRUE(f.d().StoreWorkImageToLayer(f.other, true));
         }},
        {"another layer restored",
         [](ThreeLayers& f) {
             // Without this write the layer would already equal its snapshot and the restore would
             // have nothing to put back.
             f.rec(f.other).pBits[0] ^= 0xFF;
             f.d().RestoreCommittedSnapshot(true, f.other);
         }},
        {"every layer mirrored", [](ThreeLayers& f) { f.d().OnFlipHorizontal(); }},
        {"black and white, which converts every layer",
         [](ThreeLayers& f) { EXPECT_TRUE(f.d().ApplyThreshold(100, 2)); }},
    };
    for (const Case& c : cases) {
        ThreeLayers f;
        c.run(f);
        EXPECT_GE(f.host.Count("InvalidateView"), 1) << c.name;
    }
    // A change of several layers sends the hint at most for the current one, and forgets everything for
    // the others, whatever the order.
    ThreeLayers f;
    // The mirror runs over all three layers, the current one among them, so both kinds of request
    // can occur in one command.
    f.d().OnFlipHorizontal();
    EXPECT_LE(f.host.Count(hint), 1);
    EXPECT_GE(f.host.Count("InvalidateView") + f.host.Count("UpdateAllViews"), 2);
}

}  // namespace
