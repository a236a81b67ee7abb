// The automatic calibration and straightening: the line vote, the strongest lines, the tick spacing of a
// scale and the two commands, on pictures drawn here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "measure/model/hough_vote.h"
#include "measure/model/measure_ui.h"
#include "tests/document/doc_fixture.h"

namespace {

// Sets a pixel of a 24-bit layer (storage rows) to grey `v`.
void Put(CDornDoc& d, int slot, int x, int y, int v) {
    LayerRecord& r = d.m_Layers.rec[slot];
    // Coordinates outside the layer are dropped, so a caller may draw a shape that runs over the
    // edge.
    if (x < 0 || y < 0 || x >= r.nWidth || y >= r.nHeight) return;
    // Rows are `nRowSize` bytes apart, which need not equal three times the width. The casts make
    // the products `size_t` instead of `int`.
    std::uint8_t* p = r.pBits + static_cast<std::size_t>(y) * r.nRowSize + static_cast<std::size_t>(x) * 3;
    p[0] = p[1] = p[2] = static_cast<std::uint8_t>(v);
}

// Blackens the pixels for which `dark` is true and leaves the others as they are, so a second call
// adds to the picture.
void Paint(CDornDoc& d, int slot, const std::function<bool(int, int)>& dark) {
    const LayerRecord& r = d.m_Layers.rec[slot];
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x)
            if (dark(x, y)) Put(d, slot, x, y, 0);
}

// A white picture whose image layer was drawn on and committed, its history started afresh.
struct PictureFixture : DocFixture {
    int image = 0;
    // The order matters: Paint writes straight into the layer's bytes, so the committed snapshot
    // is taken after it, and the undo record is pushed on top of that. Clearing the host comes
    // last, so that tests can expect an empty message list.
    PictureFixture(int w, int h, const std::function<bool(int, int)>& dark, int layers = 1)
        : DocFixture(w, h, layers) {
        image = doc->FindImageLayer();
        Paint(*doc, image, dark);
        doc->StoreCommittedSnapshotAll();
        doc->PushUndo("Opening....", kUndoPixels, -1);
        host.Clear();
    }
};

// Holds copies of the bytes, not pointers, so a state taken before a command stays valid when the
// command replaces or frees the layer's buffers.
struct LayerState {
    int w, h, x, y;
    std::vector<std::uint8_t> bits, trans;
};

std::vector<LayerState> AllLayers(const CDornDoc& d) {
    std::vector<LayerState> out;
    // Walks the layers in chain order, not by slot number. Two lists can therefore be compared
    // index by index even if a layer has moved to another slot.
    for (int slot : Chain(d)) {
        const LayerRecord& r = d.m_Layers.rec[slot];
        out.push_back(
            {r.nWidth, r.nHeight, r.x, r.y, Bytes(r.pBits, r.nBitsSize), Bytes(r.pTrans, r.nPlaneSize)});
    }
    return out;
}

void ExpectSameLayers(const std::vector<LayerState>& a, const std::vector<LayerState>& b) {
    // Stops the helper before `b` is indexed past its end. The fatal failure leaves this function
    // only; the calling test runs on.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].w, b[i].w) << i;
        EXPECT_EQ(a[i].h, b[i].h) << i;
        EXPECT_EQ(a[i].x, b[i].x) << i;
        EXPECT_EQ(a[i].y, b[i].y) << i;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the byte vectors.
        EXPECT_TRUE(a[i].bits == b[i].bits) << "pixels of layer " << i;
        EXPECT_TRUE(a[i].trans == b[i].trans) << "alpha of layer " << i;
    }
}

// Answers the dialog at once with `answer` and keeps each request for the test to look at. It
// stores no calibration itself, even when the answer is OK.
struct ScriptedCalibration : MeasureUi {
    std::vector<CalibrationRequest> requests;
    int answer = kIdCancel;
    int RunCalibrationDialog(CDornDoc&, const CalibrationRequest& request) override {
        requests.push_back(request);
        return answer;
    }
};

// Installs the scripted dialog for its own lifetime. The destructor also runs when an ASSERT
// leaves the test early, so no pointer to a destroyed `ui` stays installed.
struct InstalledCalibration {
    ScriptedCalibration ui;
    InstalledCalibration() { InstallMeasureUi(&ui); }
    ~InstalledCalibration() { InstallMeasureUi(nullptr); }
};

}  // namespace

// At theta 0 the distance x*cos + y*sin is x alone, so the line gives rho 50. Its 60 black pixels,
// rows 10 to 69, add one vote each, and the end points are the first and last of those rows.
TEST(ReferenceLines, VerticalLineIsStrongestAtThetaZero) {
    PictureFixture f(100, 80, [](int x, int y) { return x == 50 && y >= 10 && y < 70; });
    PointI s[8], e[8];
    ASSERT_TRUE(f.d().DetectReferenceLines(false, false, s, e, true));
    const auto& best = f.d().m_RefLines[0];
    EXPECT_EQ(best.theta, 0);
    EXPECT_EQ(best.rho, 50);
    EXPECT_FLOAT_EQ(best.weight, 60.0f);
    EXPECT_EQ(s[0].x, 50);
    EXPECT_EQ(s[0].y, 10);
    EXPECT_EQ(e[0].x, 50);
    EXPECT_EQ(e[0].y, 69);
    EXPECT_EQ(f.d().m_dRefTurnAngle, 0.0);
}

TEST(ReferenceLines, EqualWeightsRankByThetaThenRho) {
    // One pixel votes once at every angle: all 181 cells weigh the same, the smallest angles win.
    PictureFixture one(40, 30, [](int x, int y) { return x == 7 && y == 9; });
    PointI s[8], e[8];
    ASSERT_TRUE(one.d().DetectReferenceLines(false, false, s, e, true));
    ASSERT_EQ(one.d().m_nRefLines, 8);
    // Eight of the 181 equal cells fit the list, so it holds the angles -90 to -83.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(one.d().m_RefLines[k].theta, -90 + k);

    // Two pixels on the axes: four equal cells, -90 before 0 and the smaller distance first in each.
    PictureFixture two(40, 40, [](int x, int y) { return (x == 10 && y == 5) || (x == 20 && y == 30); });
    // With the first argument true, only -90 and 0 come back. Rho depends on y alone at -90 and on
    // x alone at 0, so the two pixels make two cells at each angle, with one vote per cell.
    ASSERT_TRUE(two.d().DetectReferenceLines(true, false, s, e, true));
    ASSERT_EQ(two.d().m_nRefLines, 4);
    const auto& l = two.d().m_RefLines;
    EXPECT_EQ(l[0].theta, -90);
    EXPECT_EQ(l[1].theta, -90);
    // Only the order is checked at -90; at 0 the distances are the pixels' x values, 10 and 20.
    EXPECT_LT(l[0].rho, l[1].rho);
    EXPECT_EQ(l[2].theta, 0);
    EXPECT_EQ(l[2].rho, 10);
    EXPECT_EQ(l[3].theta, 0);
    EXPECT_EQ(l[3].rho, 20);
    for (int k = 4; k < 8; ++k) EXPECT_EQ(l[k].weight, 0.0f) << "unfilled entry " << k;
}

// The cells are compared byte for byte, so the split vote may not even round a sum differently
// from the sequential one. Neither 61 nor 47 divides evenly into two, three or four parts.
TEST(ReferenceLines, SequentialAndSplitVotesGiveIdenticalCells) {
    DocFixture f(61, 47);
    const int image = f.d().FindImageLayer();
    // A fixed formula gives varied greys that are the same on every run; pixel (1, 1), for
    // example, gets 37 + 91 + 1 = 129.
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 61; ++x) Put(f.d(), image, x, y, (x * 37 + y * 91 + x * y) % 256);
    for (bool axisOnly : {false, true}) {
        HoughAccumulator a, b;
        HoughVoteLayer(a, *f.d().m_pImage, f.d().m_Layers, image, axisOnly, false, nullptr);
        HoughVoteLayer(b, *f.d().m_pImage, f.d().m_Layers, image, axisOnly, true, nullptr);
        ASSERT_EQ(a.cells.size(), b.cells.size());
        // Two empty accumulators would also compare equal, so this makes sure that there are cells
        // to compare.
        ASSERT_GT(a.cells.size(), 0u);
        EXPECT_EQ(std::memcmp(a.cells.data(), b.cells.data(), a.cells.size() * sizeof(HoughCell)), 0);
    }
}

TEST(ReferenceLines, NoImageLayer) {
    DocFixture f(20, 20);
    // Changing the kind leaves the document without a layer that counts as its image.
    f.rec(f.d().FindImageLayer()).nKind = kLayerRaster;
    PointI s[8], e[8];
    EXPECT_FALSE(f.d().DetectReferenceLines(false, false, s, e, true));
    EXPECT_EQ(f.host.messages, std::vector<std::string>{"배경 이미지를 발견 못함"});
    f.host.Clear();
    f.d().OnStraightenImage();
    f.d().OnAutoCalibrate();
    // The commands give their own message, once each, and the detection's message does not appear:
    // they stop before they look for lines.
    EXPECT_EQ(f.host.messages, (std::vector<std::string>{"측정영상레이어를 발견할 수 없습니다.",
                                                         "측정영상레이어를 발견할 수 없습니다."}));
}

// The picture is a band about 1.6 pixels wide whose normal lies at 30 degrees, 90 pixels from the
// origin. A horizontal line has its normal at -90 or 90, so the turn is 60 degrees, with a
// negative sign here.
TEST(Straighten, LineAtThirtyDegreesIsTurnedAndUndoneByteForByte) {
    const double t = 30.0 * kHoughDegToRad;
    PictureFixture f(
        160, 160,
        [&](int x, int y) {
            const double d = x * std::cos(t) + y * std::sin(t) - 90.0;
            return std::abs(d) < 0.8 && y > 20 && y < 140;
        },
        2);
    // A 5 x 5 square on the last layer gives the undo more to bring back than the line.
    Paint(f.d(), f.d().LastLayer(), [](int x, int y) { return x > 3 && x < 9 && y > 3 && y < 9; });
    f.d().StoreCommittedSnapshotAll();
    f.d().PushUndo("붓", kUndoPixels, f.d().LastLayer());
    const auto before = AllLayers(f.d());
    const int pos = f.d().m_nUndoPos;

    f.d().OnStraightenImage();
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(f.d().m_dRefTurnAngle, -60.0);
    // The whole turn is one record, so a single undo must restore all the layers.
    ASSERT_EQ(f.d().m_nUndoPos, pos + 1);
    EXPECT_EQ(RecordName(f.d(), pos + 1), "영상 바로 세우기");

    PointI s[8], e[8];
    ASSERT_TRUE(f.d().DetectReferenceLines(false, false, s, e, true));
    // -90 and 90 describe the same direction, hence the absolute value.
    EXPECT_GE(std::abs(f.d().m_RefLines[0].theta), 89) << "the line now lies within a degree of horizontal";

    f.d().OnEditUndo();
    EXPECT_EQ(f.d().m_nUndoPos, pos);
    ExpectSameLayers(AllLayers(f.d()), before);
}

// A turn of 0 must not leave an undo step that changes nothing.
TEST(Straighten, HorizontalLineTurnsNothingAndPushesNothing) {
    PictureFixture f(120, 90, [](int x, int y) { return y == 40 && x > 5 && x < 115; });
    const auto before = AllLayers(f.d());
    const int pos = f.d().m_nUndoPos;
    f.d().OnStraightenImage();
    EXPECT_EQ(f.d().m_dRefTurnAngle, 0.0);
    EXPECT_EQ(f.d().m_nUndoPos, pos);
    ExpectSameLayers(AllLayers(f.d()), before);
}

// All pixels share one grey, so 129 and 130 lie directly on either side of the limit. Both
// commands run on the same document, and a refusal by the first must leave the picture as it was
// for the second.
TEST(Straighten, DarkPictureIsRefusedByBothCommands) {
    struct Row {
        int grey;
        bool refused;
    };
    for (const Row row : {Row{129, true}, Row{130, false}}) {
        InstalledCalibration ui;
        DocFixture f(30, 20);
        const int image = f.d().FindImageLayer();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) Put(f.d(), image, x, y, row.grey);
        f.d().StoreCommittedSnapshotAll();
        f.d().PushUndo("Opening....", kUndoPixels, -1);
        f.host.Clear();
        const auto before = AllLayers(f.d());
        const int pos = f.d().m_nUndoPos, top = f.d().m_nUndoTop;
        f.d().OnStraightenImage();
        f.d().OnAutoCalibrate();
        const std::string g = std::to_string(row.grey);
        if (row.refused) {
            EXPECT_EQ(
                f.host.messages,
                (std::vector<std::string>{"너무 어두운 영상임. 조명 조정 후에 재실행 바람 (현명암 " + g + ")",
                                          "Too Dark Image. (Current Gray " + g + ")"}));
            EXPECT_TRUE(ui.ui.requests.empty());
            EXPECT_EQ(f.d().m_nUndoPos, pos);
            // The position alone would not show a record that was pushed and then stepped back
            // from; the top of the history would.
            EXPECT_EQ(f.d().m_nUndoTop, top);
            ExpectSameLayers(AllLayers(f.d()), before);
        } else {
            EXPECT_TRUE(f.host.messages.empty());
            // The request comes from OnAutoCalibrate, which opens the dialog even though no scale
            // is drawn here.
            EXPECT_EQ(ui.ui.requests.size(), 1u);
        }
    }
}

namespace {

// A vertical scale edge at x = 50 (rows 0 .. h-1) with ticks across it: `tick(y)` says whether row y
// belongs to a tick on the left (x 30 .. 49) and `rightTick(y)` on the right (x 51 .. 70).
std::function<bool(int, int)> Ruler(std::function<bool(int)> left, std::function<bool(int)> right) {
    // Captures both functions by value, so the predicate stays usable after the arguments are
    // gone. The edge is tested first and is dark in each row, whatever the ticks say.
    return [=](int x, int y) {
        if (x == 50) return true;
        if (x >= 30 && x < 50) return left(y);
        if (x > 50 && x <= 70) return right(y);
        return false;
    };
}

std::function<bool(int)> Ticks(int period, int thickness, int offset = 5) {
    // The offset test must come first: in C++ the remainder of a negative number is negative or
    // zero and would pass as less than `thickness`. Ticks(12, 3) is true for rows 5 to 7, 17 to 19
    // and so on.
    return [=](int y) { return y >= offset && (y - offset) % period < thickness; };
}

std::function<bool(int)> None() {
    return [](int) { return false; };
}

}  // namespace

TEST(TickSpacing, DistanceBetweenTickCentres) {
    struct Row {
        const char* what;
        std::function<bool(int)> left, right;
        int expected;
    };
    // Ticks(12, 3) has its centres at rows 6, 18, 30, which gives 12. An expected 0 means that no
    // spacing was found.
    const Row rows[] = {
        {"3-row ticks every 10", Ticks(10, 3), None(), 10},
        {"3-row ticks every 12", Ticks(12, 3), None(), 12},
        {"4-row runs are one tick", Ticks(10, 4), None(), 10},
        {"5-row runs are one tick", Ticks(12, 5), None(), 12},
        {"ticks on the right side", None(), Ticks(12, 3), 12},
        // 30 dark samples on each side: the left side (ticks) is used.
        {"a tie goes to the left", [](int y) { return y < 120 && Ticks(12, 3)(y); },
         [](int y) { return y < 120 && y % 8 < 2; }, 12},
        // One dark sample more on the right, where 2-row runs make no tick.
        {"the darker side is used", [](int y) { return y < 120 && Ticks(12, 3)(y); },
         [](int y) { return y < 121 && (y % 8 < 2 || y == 120); }, 0},
        {"no ticks", None(), None(), 0},
    };
    for (const Row& row : rows) {
        PictureFixture f(100, 200, Ruler(row.left, row.right));
        // The scale is walked from row 199 down to row 0, while the call along x starts at 0, so
        // the result must not depend on the direction.
        EXPECT_EQ(f.d().MeasureTickSpacingY(50, 199, 50, 0), row.expected) << row.what;
        // The same scale lying along x.
        PictureFixture g(200, 100, [&](int x, int y) { return Ruler(row.left, row.right)(y, x); });
        // Swapping x and y puts the left ticks on the side with the smaller y, and the tie and
        // darker-side rows must come out the same there.
        EXPECT_EQ(g.d().MeasureTickSpacingX(0, 50, 199, 50), row.expected) << row.what << " (along x)";
    }
}

TEST(AutoCalibrate, RulerGivesItsSpacingAndLayersEndAsTheyBegan) {
    InstalledCalibration ui;
    PictureFixture f(100, 200, Ruler(Ticks(12, 3), None()));
    const auto before = AllLayers(f.d());
    // There is no measurement layer yet, so the one found after the command was made by it.
    ASSERT_EQ(f.d().FindMeasureLayer(), -1);
    f.d().OnAutoCalibrate();
    EXPECT_TRUE(f.host.messages.empty());
    ASSERT_EQ(ui.ui.requests.size(), 1u);
    EXPECT_TRUE(ui.ui.requests[0].hasDragResult);
    // The spacing is handed over as the vector (12, 0) although the scale stands upright; the
    // conversions use only the vector's length.
    EXPECT_EQ(ui.ui.requests[0].dragDx, 12);
    EXPECT_EQ(ui.ui.requests[0].dragDy, 0);
    EXPECT_EQ(f.d().m_bCalibDrag, 0);

    const int measure = f.d().FindMeasureLayer();
    ASSERT_TRUE(f.d().IsLayerInChain(measure));
    // The command leaves the image layer current, not the measurement layer it added.
    EXPECT_EQ(f.d().m_nCurLayer, f.d().FindImageLayer());
    auto after = AllLayers(f.d());
    const auto chain = Chain(f.d());
    std::vector<LayerState> withoutMeasure;
    // The new layer is left out by its slot, wherever it sits in the chain; the rest must match in
    // order and content.
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (chain[i] != measure) withoutMeasure.push_back(after[i]);
    ExpectSameLayers(withoutMeasure, before);
}

namespace {

// Counts the recomputations and passes them on, so the document still does the real work.
struct CountingDoc : CDornDoc {
    using CDornDoc::CDornDoc;
    int recomputes = 0;
    void RecomputeAllMeasurements() override {
        ++recomputes;
        CDornDoc::RecomputeAllMeasurements();
    }
};

}  // namespace

// The scripted dialog recomputes nothing, so the one call counted after OK comes from the command
// itself.
TEST(AutoCalibrate, OkRedrawsTheItemsAfterTheUndoAndCancelDoesNot) {
    for (const int answer : {kIdOk, kIdCancel}) {
        InstalledCalibration ui;
        ui.ui.answer = answer;
        // Declared before the document, which is built with its address, so that it is destroyed
        // after it.
        FakeHost host;
        CountingDoc doc(&host);
        // 24 bits are needed because Put writes three bytes per pixel.
        ASSERT_TRUE(doc.CreateBlankImage(100, 200, 24, 0));
        Paint(doc, doc.FindImageLayer(), Ruler(Ticks(10, 3), None()));
        doc.StoreCommittedSnapshotAll();
        doc.PushUndo("Opening....", kUndoPixels, -1);
        doc.OnAutoCalibrate();
        ASSERT_EQ(ui.ui.requests.size(), 1u);
        EXPECT_EQ(ui.ui.requests[0].dragDx, 10);
        EXPECT_EQ(doc.recomputes, answer == kIdOk ? 1 : 0);
    }
}
