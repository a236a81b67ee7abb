// Drawing every item again keeps each item's copies, clears and counts to the rows it draws: the layer,
// its planes, the mask, the values and snapshot A come out as the plain redraw (each item loaded, drawn,
// stored and counted over the whole layer) leaves them, for random items of every kind, near the edges,
// with labels on and off and with a user's selection in the mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/core/rand15.h"
#include "platform/core/text_rasterizer.h"
#include "tests/document/doc_fixture.h"

namespace {

constexpr int kW = 83;
constexpr int kH = 417;

// Letters as solid blocks, so labels put pixels where they are drawn.
class BlockText : public TextRasterizer {
  public:
    bool DrawText(const FontSpec*, std::u16string_view, int width, int height, unsigned,
                  CoverageImage& out) override {
        out.width = width;
        out.height = height;
        out.pixels.assign(static_cast<std::size_t>(width) * height, 255);
        return true;
    }
    RectI MeasureText(const FontSpec*, std::u16string_view text, unsigned) override {
        return RectI{0, 0, static_cast<int>(text.size()) * 4, 9};
    }
};

struct RedrawFixture : DocFixture {
    BlockText text;
    TextRasterizer* oldText = nullptr;
    int layer = -1;
    RedrawFixture(unsigned seed, bool labels, bool userSelection) : DocFixture(kW, kH) {
        oldText = SetTextRasterizer(&text);
        MeasureCalibration& c = host.values.m_Calibration;
        c.m_nCalibDx = 3, c.m_nCalibDy = 4, c.m_fCalibLength = 10.0f, c.m_strUnit = u"um";
        host.values.m_bMeasureLabels = labels ? 1 : 0;
        // Line widths from the thinnest to the widest stroke.
        static constexpr const char16_t* kWidths[4] = {u"1", u"4", u"7", u"25"};
        host.values.m_strMeasureLineWidth = kWidths[seed % 4];
        EXPECT_TRUE(d().ActivateMeasureLayer());
        layer = d().m_nCurLayer;
        std::mt19937 g(seed);
        LayerTable& t = d().m_Layers;
        if (userSelection && t.pSelMask)
            for (int i = 0; i < t.nSelW * t.nSelH; ++i)
                t.pSelMask[i] = static_cast<std::uint8_t>(g() % 4 != 0);
        auto px = [&] { return static_cast<int>(g() % (kW + 20)) - 10; };
        auto py = [&] { return static_cast<int>(g() % (kH + 20)) - 10; };
        CDornDoc& doc = d();
        for (int i = 0; i < 40; ++i) {
            const int kind = static_cast<int>(g() % 8);
            const int n = kind == 0 || kind == 7 ? 1
                          : kind <= 2            ? 2
                          : kind == 3            ? 4
                          : kind == 4            ? 3
                                                 : 3 + static_cast<int>(g() % 4);
            // Small shapes mostly, so that items draw a few rows of the layer; now and then a large one.
            const int spread = g() % 5 == 0 ? kH : 40;
            const PointI base{px(), py()};
            for (int k = 0; k < n; ++k)
                doc.m_ptMeasurePath[k] = PointI{base.x + static_cast<int>(g() % 30) - 15,
                                                base.y + static_cast<int>(g() % spread) - spread / 2};
            if (kind == 3) {  // a rectangle keeps its four corners
                const PointI a = doc.m_ptMeasurePath[0], b = doc.m_ptMeasurePath[1];
                doc.m_ptMeasurePath[2] = {a.x, b.y};
                doc.m_ptMeasurePath[3] = {b.x, a.y};
            }
            doc.m_nMeasurePoints = n;
            doc.m_ToolState[CDornDoc::kToolStateMarkNo] = i + 1;
            static constexpr std::u16string_view kKinds[8] = {kKindPointMark, kKindLine,  kKindCircle,
                                                              kKindRectangle, kKindAngle, kKindPolyline,
                                                              kKindPolygon,   kKindText};
            EXPECT_TRUE(doc.AddMeasureItem(kKinds[kind], 1, 2, 3, 4, 5,
                                           u"글자 " + std::u16string(i % 5, u'x'), 3, 4));
            doc.m_nMeasurePoints = 0;
        }
        host.Clear();
    }
    ~RedrawFixture() { SetTextRasterizer(oldText); }

    // The redraw as one whole-layer step per item.
    void PlainRedraw() {
        CDornDoc& doc = d();
        LayerTable& t = doc.m_Layers;
        LayerRecord& r = rec(layer);
        const std::size_t plane = static_cast<std::size_t>(r.nPlaneSize);
        std::memset(r.pTrans, 0, plane);
        std::memset(t.pVecCount, 0, plane);
        doc.FreeMeasureLayerCopy();
        doc.m_pSelBaseBits.clear(), doc.m_pSelBasePlane.clear(), doc.m_pSelBaseCount.clear();
        doc.m_nSelBaseItem = -1;
        doc.m_nSelItem = -1;
        for (int row = 0; row < doc.m_nMeasureItems; ++row) {
            if (!doc.m_pMeasureItems[static_cast<std::size_t>(row)].bInUse) continue;
            std::memset(t.pVecTouched, 0, plane);
            doc.RecomputeMeasureItem(row, false);
            const LayerRecord& now = rec(layer);
            for (std::size_t i = 0; i < plane; ++i)
                if (t.pVecTouched[i] && now.pTrans[i] != 0 && t.pVecCount[i] < 255) ++t.pVecCount[i];
        }
        doc.StoreCommittedSnapshot(layer);
    }

    std::string State() {
        CDornDoc& doc = d();
        const LayerTable& t = doc.m_Layers;
        const LayerRecord& r = rec(layer);
        auto add = [](std::string& s, const std::uint8_t* p, std::int64_t n) {
            if (p && n > 0) s.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            s += '|';
        };
        std::string s;
        add(s, r.pBits, r.nBitsSize);
        add(s, r.pTrans, r.nPlaneSize);
        add(s, t.pVecCount, r.nPlaneSize);
        add(s, t.pVecTouched, r.nPlaneSize);
        add(s, t.pWorkBits, t.nWorkSize);
        add(s, t.pWorkTrans, r.nPlaneSize);
        add(s, t.pSelMask, static_cast<std::int64_t>(t.nSelW) * t.nSelH);
        add(s, doc.m_SnapA.rec[layer].pBits, doc.m_SnapA.rec[layer].nBitsSize);
        add(s, doc.m_SnapA.rec[layer].pTrans, doc.m_SnapA.rec[layer].nPlaneSize);
        for (int row = 0; row < doc.m_nMeasureItems; ++row) {
            const MeasureItem& m = doc.m_pMeasureItems[static_cast<std::size_t>(row)];
            s += std::to_string(m.fLength) + "," + std::to_string(m.fArea) + "," + std::to_string(m.fAngle) +
                 "," + std::to_string(m.fRadius) + ";";
        }
        return s;
    }
};

TEST(MeasureRedraw, RowLimitedRedrawLeavesWhatThePlainRedrawLeaves) {
    for (unsigned seed = 1; seed <= 16; ++seed) {
        const bool labels = seed % 3 != 0, userSelection = seed % 2 == 0;
        RedrawFixture fast(seed, labels, userSelection);
        RedrawFixture plain(seed, labels, userSelection);
        // The strokes draw from the shared generator: both start from the same state, and end in it.
        EngineRand().Seed(seed);
        fast.d().RecomputeAllMeasurements();
        const std::uint32_t fastRand = EngineRand().State();
        EngineRand().Seed(seed);
        plain.PlainRedraw();
        EXPECT_EQ(fastRand, EngineRand().State()) << "seed " << seed;
        const std::string a = fast.State(), b = plain.State();
        ASSERT_EQ(a.size(), b.size()) << "seed " << seed;
        const auto at = std::mismatch(a.begin(), a.end(), b.begin());
        EXPECT_TRUE(at.first == a.end())
            << "seed " << seed << " first difference at byte " << (at.first - a.begin()) << " of part "
            << std::count(a.begin(), at.first, '|');
        // A second redraw over the first (the planes and mask no longer fresh) agrees as well.
        EngineRand().Seed(seed + 100);
        fast.d().RecomputeAllMeasurements();
        EngineRand().Seed(seed + 100);
        plain.PlainRedraw();
        EXPECT_TRUE(fast.State() == plain.State()) << "seed " << seed << " again";
    }
}

}  // namespace
