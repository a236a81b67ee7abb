// Measurement items: the 700-record store, cover counts on the measurement layer, hit tests, moving and
// editing control points, and the item-level undo and redo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/document/doc_fixture.h"

namespace {

// Exercises the item records and their pixels below the level of the mouse tools. Lines are
// stroked and added the way the line tool does it, other kinds are stored from pending points and
// drawn by a recompute, and tests then check three things that must agree: the records, the
// transparency plane and the count of items covering each pixel. Undo lowers the item count but
// keeps the record up to the redo top, so redo can draw it again. Editing depends on the selected
// row and the previously selected row, which several tests set by hand before a call.
constexpr int kW = 40;
constexpr int kH = 40;

// A document with a measurement layer on a kW x kH white picture, zoom 1, the layer at the origin.
struct MeasureFixture : DocFixture {
    int layer = -1;
    // The new layer becomes the current one, and its slot is remembered for the plane helpers. The
    // host's record is cleared last, so setup calls do not count in a test.
    MeasureFixture() : DocFixture(kW, kH) {
        EXPECT_TRUE(d().ActivateMeasureLayer());
        layer = d().m_nCurLayer;
        EXPECT_EQ(rec(layer).nKind, kLayerMeasure);
        host.Clear();
    }
    LayerTable& t() { return d().m_Layers; }
    std::size_t Idx(int x, int y) { return static_cast<std::size_t>(y) * rec(layer).nWidth + x; }
    int Alpha(int x, int y) { return rec(layer).pTrans[Idx(x, y)]; }
    // The number of items covering the pixel, as opposed to Alpha, which tells whether anything is
    // visible there.
    int Count(int x, int y) { return t().pVecCount[Idx(x, y)]; }
    // The view point over layer pixel (x, y): layer rows count from the bottom.
    static int VX(int x) { return x; }
    // With 40 rows, layer row 20 is view row 19.
    static int VY(int y) { return kH - 1 - y; }

    // What the line tool does on release: the line drawn in layer pixels, then added with its length.
    float AddLine(PointI a, PointI b) {
        d().ActivateMeasureLayer();
        // Marks left by the line before play no part in the coverage of this one.
        std::memset(t().pVecTouched, 0, static_cast<std::size_t>(rec(layer).nPlaneSize));
        const float len = d().StrokeSegment(0, a.x, a.y, b.x, b.y, 1, 0, 1);
        // The record is built from the pending path, so both ends have to be stored before the
        // item is added.
        d().m_ptMeasurePath[0] = a;
        d().m_ptMeasurePath[1] = b;
        EXPECT_TRUE(d().AddMeasureItem(kKindLine, len, 0, 0, 0, 0));
        // The finished line becomes part of the base that later steps start from.
        d().StoreCommittedSnapshot(layer);
        return len;
    }
    // An item with points and nothing drawn yet (a recompute draws it).
    void AddPoints(std::u16string_view kind, std::vector<PointI> pts) {
        for (std::size_t i = 0; i < pts.size(); ++i) d().m_ptMeasurePath[i] = pts[i];
        // Polygons and polylines take their number of nodes from this counter, while a line or
        // circle takes a fixed number.
        d().m_nMeasurePoints = static_cast<int>(pts.size());
        EXPECT_TRUE(d().AddMeasureItem(kind, 0, 0, 0, 0, 0));
        // Nothing may stay pending, or the next item would begin with these points.
        d().m_nMeasurePoints = 0;
    }
    MeasureItem& Item(int row) { return d().m_pMeasureItems[static_cast<std::size_t>(row)]; }
    // Takes layer pixels and returns the squared distance to the nearest control point, with its
    // row and point number. The curve part is dropped; tests that need it call the document
    // directly.
    double Hit(int lx, int ly, int& row, int& point, bool selectedOnly = false) {
        int part = 0;
        return d().HitTestMeasureItems(VX(lx), VY(ly), row, point, part, selectedOnly);
    }
};

// ---- the record store ----------------------------------------------------------------------------------

TEST(MeasureItems, SevenHundredItemsAndThe701stIsRefusedWithTheMessage) {
    MeasureFixture f;
    // A point mark needs one point, so the same pending point can serve all 700 records.
    f.d().m_ptMeasurePath[0] = {3, 4};
    for (int i = 0; i < kMaxMeasureItems; ++i)
        ASSERT_TRUE(f.d().AddMeasureItem(kKindPointMark, 0, 0, 0, 0, 0));
    EXPECT_EQ(f.d().m_nMeasureItems, 700);
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_FALSE(f.d().AddMeasureItem(kKindPointMark, 0, 0, 0, 0, 0));
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], "항목의 최대 갯수는 700 입니다. 더이상 추가가 어렵습니다.");
    EXPECT_EQ(f.d().m_nMeasureItems, 700);
    // The refused item changes neither the count nor the redo top.
    EXPECT_EQ(f.d().m_nMeasureRedoTop, 700);
}

TEST(MeasureItems, RecordsAreBuiltFromThePendingInputByKind) {
    MeasureFixture f;
    CDornDoc& d = f.d();
    const PointI p[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    std::copy_n(p, 4, d.m_ptMeasurePath);
    // Four points are pending for every kind, so the size of a record shows how many that kind
    // takes.
    d.m_nMeasurePoints = 4;
    d.m_ToolState[CDornDoc::kToolStateMarkNo] = 5;  // the mark was just drawn with number 4
    struct Case {
        std::u16string_view kind;
        std::size_t points;
    };
    const Case cases[] = {{kKindPointMark, 1}, {kKindLine, 2},    {kKindCircle, 2},
                          {kKindAngle, 3},     {kKindText, 3},    {kKindRectangle, 4},
                          {kKindPolyline, 4},  {kKindPolygon, 4}, {kKindEllipse, 0}};
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Utf16ToUtf8(c.kind)));
        ASSERT_TRUE(d.AddMeasureItem(c.kind, 1.5, 2.5, 3.5, 4.5, 9.0, u"주석", 30, 12));
        const MeasureItem& it = f.Item(row++);
        EXPECT_EQ(it.bInUse, 1);
        EXPECT_EQ(it.strKind, c.kind);
        ASSERT_EQ(it.pPoints.size(), c.points);
        EXPECT_EQ(it.nPoints, static_cast<int>(c.points));
        // Points are taken from the start of the pending path in the order they were entered.
        for (std::size_t i = 0; i < c.points; ++i) EXPECT_EQ(it.pPoints[i], p[i]);
        EXPECT_FLOAT_EQ(it.fLength, 1.5f);
        EXPECT_FLOAT_EQ(it.fArea, 2.5f);
        EXPECT_FLOAT_EQ(it.fAngle, 3.5f);
        EXPECT_FLOAT_EQ(it.fRadius, 4.5f);
        EXPECT_FLOAT_EQ(it.fDiameter, 9.0f);
        // The note is passed for each kind but is stored for text items alone.
        EXPECT_EQ(it.strText, c.kind == kKindText ? u"주석" : u"");
        if (c.kind == kKindPointMark) {
            // The counter already points at the next mark, so the record gets 5 - 1 = 4.
            EXPECT_EQ(it.nMarkNo, 4);
        }
    }
    EXPECT_EQ(d.m_nMeasureItems, row);
    // The redo top moves along with each added item.
    EXPECT_EQ(d.m_nMeasureRedoTop, row);
}

TEST(MeasureItems, TooFewNodesOrUnknownKindsAddNothingSilently) {
    MeasureFixture f;
    CDornDoc& d = f.d();
    struct Case {
        std::u16string_view kind;
        int pending;
        bool ok;
    };
    // A polyline or curve needs two nodes and a polygon or curve area three. The unknown kind is
    // refused although enough points are pending.
    const Case cases[] = {{kKindPolyline, 1, false},  {kKindPolyline, 2, true},  {kKindPolygon, 2, false},
                          {kKindPolygon, 3, true},    {kKindCurve, 1, false},    {kKindCurve, 2, true},
                          {kKindCurveArea, 2, false}, {kKindCurveArea, 3, true}, {u"별", 3, false}};
    // Each entry is the node followed by its two handles, so the second handle of node 2 is (4,
    // 2).
    for (int i = 0; i < 3; ++i) d.m_ptCurve[i] = {{i, i}, {i + 1, i}, {i + 2, i}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.kind) + " " + std::to_string(c.pending));
        const int before = d.m_nMeasureItems;
        d.m_nMeasurePoints = c.pending;
        EXPECT_EQ(d.AddMeasureItem(c.kind, 0, 0, 0, 0, 0), c.ok);
        EXPECT_EQ(d.m_nMeasureItems, before + (c.ok ? 1 : 0));
    }
    EXPECT_TRUE(f.host.messages.empty());
    // Four of the nine cases succeed before or at this kind, so the curve area is row 3.
    const MeasureItem& curve = f.Item(3);  // the curve area of three nodes
    ASSERT_EQ(curve.strKind, kKindCurveArea);
    EXPECT_EQ(curve.nPoints, 3);
    ASSERT_EQ(curve.pCurveHandle2.size(), 3u);
    EXPECT_EQ(curve.pCurveHandle2[2], (PointI{4, 2}));
    // Curves keep nodes and handles in arrays of their own and leave the plain point list empty.
    EXPECT_TRUE(curve.pPoints.empty());
}

TEST(MeasureItems, NothingHappensWithoutAMeasurementLayer) {
    // The plain fixture is used on purpose, because MeasureFixture would create the layer.
    DocFixture f(kW, kH);
    f.d().m_ptMeasurePath[0] = {1, 1};
    EXPECT_FALSE(f.d().AddMeasureItem(kKindPointMark, 0, 0, 0, 0, 0));
    EXPECT_EQ(f.d().m_nMeasureItems, 0);
    int row, point, part;
    // -1 means that nothing was tested, which differs from the large distance returned when no
    // item qualifies.
    EXPECT_EQ(f.d().HitTestMeasureItems(1, 1, row, point, part, false), -1.0);
    EXPECT_EQ(row, -1);
    // Both calls have to return without creating a layer, as the last check shows.
    f.d().RecomputeAllMeasurements();
    f.d().OnVectorUndo();
    EXPECT_EQ(f.d().FindMeasureLayer(), -1);
}

TEST(MeasureItems, DistanceHelpers) {
    EXPECT_EQ(CDornDoc::GetPointDistance(0, 0, 3, 4), 5);
    EXPECT_EQ(CDornDoc::GetPointDistance(0, 0, 1, 1), 1);  // 1.41 truncated
    EXPECT_EQ(CDornDoc::GetPointDistanceSq(1, 1, 4, 5), 25.0);
    // A negative coordinate in either point gives -1 and no distance.
    EXPECT_EQ(CDornDoc::GetPointDistance(-1, 0, 3, 4), -1);
    EXPECT_EQ(CDornDoc::GetPointDistanceSq(0, 0, 3, -4), -1.0);
    // The true distance is about 3.04e9, more than an int can hold, so the result stops at the
    // largest int.
    EXPECT_EQ(CDornDoc::GetPointDistance(0, 0, 2147483647, 2147483647), 2147483647);
}

// ---- cover counts, undo and redo --------------------------------------------------------------------------

TEST(MeasureCoverage, OverlappingLinesShareTheirCrossingAndUndoClearsOnlyTheUpperOne) {
    MeasureFixture f;
    f.AddLine({5, 20}, {35, 20});  // A, horizontal
    f.AddLine({20, 5}, {20, 35});  // B, vertical, over A
    // The crossing belongs to both lines, so it must survive until the second of them is taken
    // off.
    EXPECT_EQ(f.Count(20, 20), 2);
    EXPECT_EQ(f.Count(10, 20), 1);
    EXPECT_EQ(f.Count(20, 10), 1);
    EXPECT_EQ(f.Count(10, 10), 0);
    ASSERT_NE(f.Alpha(20, 10), 0);

    // A copy is taken, not a reference, so that redo can be compared with the record as it was
    // before the undo.
    const MeasureItem b = f.Item(1);
    f.d().OnVectorUndo();
    EXPECT_EQ(f.d().m_nMeasureItems, 1);
    // The record of B stays in the store between the item count and the redo top.
    EXPECT_EQ(f.d().m_nMeasureRedoTop, 2);
    // Undo also makes the select tool current.
    EXPECT_EQ(f.host.values.m_nCurTool, kToolMeasureSelect);
    EXPECT_EQ(f.Count(20, 20), 1);
    EXPECT_NE(f.Alpha(20, 20), 0);  // still under A
    // Where the count falls to 0 the pixel is cleared; at the crossing it falls from 2 to 1 and
    // the pixel stays.
    EXPECT_EQ(f.Alpha(20, 10), 0);  // B's own pixels are gone
    EXPECT_EQ(f.Count(20, 10), 0);
    EXPECT_EQ(f.Alpha(20, 30), 0);
    EXPECT_NE(f.Alpha(10, 20), 0);  // A untouched
    EXPECT_EQ(f.Count(10, 20), 1);
    EXPECT_EQ(f.d().m_nSelItem, -1);

    // The committed snapshot holds the layer without B, so the next tool step does not bring it back.
    EXPECT_EQ(Bytes(f.d().m_SnapA.rec[f.layer].pTrans, f.rec(f.layer).nPlaneSize),
              Bytes(f.rec(f.layer).pTrans, f.rec(f.layer).nPlaneSize));

    f.d().OnVectorRedo();
    EXPECT_EQ(f.d().m_nMeasureItems, 2);
    const MeasureItem& back = f.Item(1);
    EXPECT_EQ(back.strKind, b.strKind);
    EXPECT_EQ(back.pPoints, b.pPoints);
    EXPECT_FLOAT_EQ(back.fLength, b.fLength);
    EXPECT_EQ(f.d().m_nSelItem, 1);  // brought back selected
    EXPECT_NE(f.Alpha(20, 10), 0);
    // Redo draws B once, so the crossing goes back to 2 even though the item returns highlighted.
    EXPECT_EQ(f.Count(20, 20), 2);
    EXPECT_EQ(f.Count(20, 10), 1);

    // Leaving the selection keeps the item in its normal colours and the counts as they are.
    f.d().ActivateMeasureLayer();
    EXPECT_EQ(f.d().m_nSelItem, -1);
    EXPECT_NE(f.Alpha(20, 10), 0);
    EXPECT_EQ(f.Count(20, 20), 2);
}

TEST(MeasureCoverage, AnItemTakenOffWithoutHighlightIsCountedOnceWhenDrawnAgain) {
    MeasureFixture f;
    f.AddLine({5, 20}, {35, 20});
    f.AddLine({20, 5}, {20, 35});
    f.d().m_nSelItem = 1;  // selected without a highlight step, as a node edit may find it
    f.d().UndrawMeasureItem(1);
    // Taking the item off lowers the crossing from 2 to 1, whether or not it had been drawn as
    // highlighted.
    EXPECT_EQ(f.Count(20, 20), 1);
    EXPECT_EQ(f.Alpha(20, 10), 0);
    f.d().m_nSelItem = 1;
    // With both fields on row 1 the highlight step is not a change of selection.
    f.d().m_nPrevSelItem = 1;
    f.d().HighlightMeasureItem(true, -1, true);
    // A count of 3 here would mean that the item was counted both when highlighted and when drawn
    // normally.
    EXPECT_EQ(f.Count(20, 20), 2);
    EXPECT_EQ(f.Count(20, 10), 1);
    EXPECT_EQ(f.Count(10, 20), 1);
    EXPECT_NE(f.Alpha(10, 20), 0);
    EXPECT_NE(f.Alpha(20, 10), 0);
}

TEST(MeasureCoverage, UndoWhileAnotherItemIsSelectedKeepsThatItemDrawn) {
    MeasureFixture f;
    f.AddLine({5, 20}, {35, 20});
    f.AddLine({20, 5}, {20, 35});
    // Select A as the select tool's click does: it is drawn highlighted over the base copy.
    f.d().m_nPrevSelItem = -1;
    f.d().m_nSelItem = 0;
    // A negative x means that no point is moved: the call just draws the newly selected row as
    // highlighted.
    f.d().MoveMeasurePoint(-1, -1, true);
    // Undo works on the last row, not on the selected one.
    f.d().OnVectorUndo();  // takes B off
    EXPECT_EQ(f.d().m_nMeasureItems, 1);
    EXPECT_EQ(f.Alpha(20, 10), 0);
    EXPECT_EQ(f.Count(20, 10), 0);
    EXPECT_NE(f.Alpha(10, 20), 0);
    EXPECT_NE(f.Alpha(20, 20), 0);
    // A still covers the crossing once, so neither its highlight nor the removal of B may disturb
    // its counts.
    EXPECT_EQ(f.Count(20, 20), 1);
    EXPECT_EQ(f.Count(10, 20), 1);
}

TEST(MeasureCoverage, UndoTwiceThenAddDropsTheRedoRange) {
    MeasureFixture f;
    f.AddLine({2, 2}, {10, 2});
    f.AddLine({2, 6}, {10, 6});
    f.AddLine({2, 10}, {10, 10});
    f.d().OnVectorUndo();
    f.d().OnVectorUndo();
    EXPECT_EQ(f.d().m_nMeasureItems, 1);
    // Rows 1 and 2 are both waiting for redo, and the update handler enables the command.
    EXPECT_EQ(f.d().m_nMeasureRedoTop, 3);
    CommandUi ui;
    EXPECT_TRUE(f.d().OnUpdateMeasureCommand(kCmdVectorRedo, ui));
    EXPECT_TRUE(ui.enabled);
    // Clears the host's record so that the button call counted below belongs to the new line.
    f.host.Clear();
    f.AddLine({2, 30}, {10, 30});
    EXPECT_EQ(f.d().m_nMeasureItems, 2);
    // The new line overwrites row 1 and the redo top falls from 3 to 2, so the old row 2 can no
    // longer come back.
    EXPECT_EQ(f.d().m_nMeasureRedoTop, 2);
    EXPECT_TRUE(f.d().OnUpdateMeasureCommand(kCmdVectorRedo, ui));
    EXPECT_FALSE(ui.enabled);
    EXPECT_EQ(f.host.Count("EnableRedoButton 0"), 1);
    EXPECT_TRUE(f.d().OnUpdateMeasureCommand(kCmdVectorUndo, ui));
    EXPECT_TRUE(ui.enabled);
    // The item count equals the redo top, so the call leaves the store as it is.
    f.d().OnVectorRedo();  // nothing to redo
    EXPECT_EQ(f.d().m_nMeasureItems, 2);
    EXPECT_EQ(f.Item(1).pPoints[0], (PointI{2, 30}));
}

TEST(MeasureCoverage, RedoSkipsRecordsNotInUse) {
    MeasureFixture f;
    f.AddLine({2, 2}, {10, 2});
    f.AddLine({2, 6}, {10, 6});
    f.AddLine({2, 10}, {10, 10});
    f.d().OnVectorUndo();
    f.d().OnVectorUndo();
    f.Item(1).bInUse = 0;  // as a measurement document may leave a record
    f.d().OnVectorRedo();
    // The count jumps from 1 to 3, because it includes the skipped row 1. The row that is drawn
    // and selected is row 2.
    EXPECT_EQ(f.d().m_nMeasureItems, 3);
    EXPECT_EQ(f.d().m_nSelItem, 2);
    EXPECT_NE(f.Alpha(6, 10), 0);
    EXPECT_EQ(f.Alpha(6, 6), 0);
}

TEST(MeasureCoverage, ASaturatedCountIsNeverLoweredSoCoveredPixelsStay) {
    MeasureFixture f;
    f.AddLine({5, 20}, {35, 20});
    // A byte cannot tell 255 from more, so lowering it could reach 0 while an item still covers
    // the pixel.
    f.t().pVecCount[f.Idx(20, 20)] = 255;  // 255 or more items cover it
    ASSERT_TRUE(f.d().EraseMeasureItem(0));
    EXPECT_EQ(f.Count(20, 20), 255);
    EXPECT_NE(f.Alpha(20, 20), 0);
    // An ordinary count goes from 1 to 0 in the same call, and that pixel is cleared.
    EXPECT_EQ(f.Alpha(10, 20), 0);
}

TEST(MeasureCoverage, RecomputeAllRebuildsCountsAndValuesAndKeepsEllipseRecords) {
    MeasureFixture f;
    f.AddLine({5, 20}, {35, 20});
    f.AddLine({20, 5}, {20, 35});
    f.AddPoints(kKindEllipse, {});
    // Row 2 gets a radius of 7 and a diameter of 4, which the recompute has to leave alone.
    f.d().SetMeasureValues(2, 0, 0, 0, 7, 4);
    // Without a calibration the length is in pixels.
    EXPECT_FLOAT_EQ(f.Item(0).fLength, 30.0f);
    // Damage the bookkeeping; the rebuild must not depend on it.
    std::memset(f.t().pVecCount, 9, static_cast<std::size_t>(f.rec(f.layer).nPlaneSize));
    // A stray pixel that belongs to no item; the rebuild has to clear it.
    f.rec(f.layer).pTrans[f.Idx(1, 1)] = 255;
    f.host.values.m_Calibration.m_nCalibDx = 3;
    f.host.values.m_Calibration.m_nCalibDy = 4;
    f.host.values.m_Calibration.m_fCalibLength = 10.0f;
    f.host.Clear();
    f.d().RecomputeAllMeasurements();
    EXPECT_EQ(f.host.Count("BeginWaitCursor"), 1);
    // The wait cursor is ended as often as it is begun.
    EXPECT_EQ(f.host.Count("EndWaitCursor"), 1);
    EXPECT_FLOAT_EQ(f.Item(0).fLength, 60.0f);  // 30 px with 5 px = 10 units
    EXPECT_EQ(f.Count(20, 20), 2);
    EXPECT_EQ(f.Count(10, 20), 1);
    EXPECT_EQ(f.Count(1, 1), 0);
    EXPECT_EQ(f.Alpha(1, 1), 0);
    EXPECT_NE(f.Alpha(20, 30), 0);
    ASSERT_EQ(f.Item(2).strKind, kKindEllipse);
    EXPECT_EQ(f.Item(2).bInUse, 1);
    EXPECT_FLOAT_EQ(f.Item(2).fRadius, 7.0f);
    EXPECT_FLOAT_EQ(f.Item(2).fDiameter, 4.0f);
    // The committed copy has to match the rebuilt layer, or the next tool step would bring the old
    // pixels back.
    EXPECT_EQ(Bytes(f.d().m_SnapA.rec[f.layer].pTrans, f.rec(f.layer).nPlaneSize),
              Bytes(f.rec(f.layer).pTrans, f.rec(f.layer).nPlaneSize));
}

TEST(MeasureCoverage, RecomputeKeepsThePendingShape) {
    MeasureFixture f;
    f.AddLine({5, 20}, {35, 20});
    // Two nodes are pending while the stored line is measured again, and both they and their last
    // value have to come through unchanged.
    f.d().m_ptMeasurePath[0] = {1, 2};
    f.d().m_ptMeasurePath[1] = {3, 4};
    f.d().m_nMeasurePoints = 2;
    f.d().m_dLastMeasure = 12.5;
    f.d().RecomputeAllMeasurements();
    EXPECT_EQ(f.d().m_ptMeasurePath[1], (PointI{3, 4}));
    EXPECT_EQ(f.d().m_nMeasurePoints, 2);
    EXPECT_EQ(f.d().m_dLastMeasure, 12.5);
}

// Kinds whose drawing is not there yet keep their values through a recompute: never 0, never the
// pending shape's value nor another item's.
TEST(MeasureCoverage, RecomputeMeasuresEveryKindAgainAndLeavesThePendingValue) {
    MeasureFixture f;
    struct Case {
        std::u16string_view kind;
        std::vector<PointI> pts;
        // Names the field that holds the measured value of the kind, so one loop can check them
        // all.
        float MeasureItem::*field;
        double expected;  // in pixels (no calibration yet); -1: some positive interior count
    };
    const Case cases[] = {
        {kKindRectangle, {{2, 2}, {9, 7}, {2, 7}, {9, 2}}, &MeasureItem::fArea, 35.0},
        {kKindCircle, {{20, 20}, {24, 20}}, &MeasureItem::fRadius, 4.0},
        {kKindAngle, {{5, 5}, {10, 5}, {10, 10}}, &MeasureItem::fAngle, 90.0},
        {kKindPolyline, {{1, 1}, {8, 1}, {8, 9}}, &MeasureItem::fLength, 15.0},
        {kKindPolygon, {{3, 3}, {12, 3}, {12, 11}}, &MeasureItem::fArea, -1.0},
    };
    int row = 0;
    for (const Case& c : cases) {
        f.AddPoints(c.kind, c.pts);
        // A false value is planted, so a recompute that skips the kind is noticed.
        f.Item(row).*c.field = 1000.0f;
        ++row;
    }
    f.d().m_dLastMeasure = 99.0;  // a pending shape's value
    f.d().RecomputeAllMeasurements();
    row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row);
        const float v = f.Item(row).*c.field;
        // The polygon's interior count depends on how its outline is drawn, so a range is checked
        // instead of a number.
        if (c.expected < 0) {
            EXPECT_GT(v, 0.0f);
            EXPECT_LT(v, 1000.0f);
        } else {
            EXPECT_NEAR(v, c.expected, 1e-4);
        }
        // Measuring a single row again has to agree with the value from the full rebuild.
        EXPECT_NEAR(f.d().RecomputeMeasureItem(row, false), v, 1e-4);
        ++row;
    }
    EXPECT_EQ(f.d().m_dLastMeasure, 99.0);
}

TEST(MeasureCoverage, CoverPlanesAreMadeAgainWhenTheLayerChangedSizeUnderThem) {
    MeasureFixture f;
    f.AddLine({5, 20}, {35, 20});
    // A layer read from a file comes without planes.
    FreeLayerBuffer(f.t().pVecTouched);
    FreeLayerBuffer(f.t().pVecCount);
    // The pointers are cleared right after the planes are freed, so that the recompute sees them
    // as absent instead of using freed memory.
    f.t().pVecTouched = f.t().pVecCount = nullptr;
    f.d().RecomputeAllMeasurements();
    ASSERT_NE(f.t().pVecCount, nullptr);
    // The count is 1 although the old planes are gone, because the rebuild draws each item again.
    EXPECT_EQ(f.Count(10, 20), 1);
}

// ---- finishing a pending shape
// ------------------------------------------------------------------------------

TEST(MeasureItems, SwitchingToolsFinishesAPendingPolygonOrPolyline) {
    struct Case {
        int prev, cur, pending;
        std::u16string_view kind;  // empty: nothing added
    };
    const Case cases[] = {
        {kToolMeasurePolygon, kToolMeasurePolyline, 3, kKindPolygon},
        {kToolMeasurePolyline, kToolMeasureSelect, 2, kKindPolyline},
        {kToolMeasurePolygon, kToolMeasureSelect, 1, {}},
        {kToolMeasurePolygon, kToolMeasurePolygon, 3, {}},  // same tool: still pending
        {-1, kToolMeasureSelect, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.prev) + " -> " + std::to_string(c.cur));
        MeasureFixture f;
        for (int i = 0; i < c.pending; ++i) f.d().m_ptMeasurePath[i] = {i * 5, i * 3 + 1};
        f.d().m_nMeasurePoints = c.pending;
        // The last measured value becomes the area of the polygon or the length of the polyline.
        f.d().m_dLastMeasure = 42.0;
        f.host.values.m_nPrevTool = c.prev;
        f.host.values.m_nCurTool = c.cur;
        f.d().FinishPendingShape();
        // The previous tool catches up even when nothing was pending, so a second call would not
        // see a switch.
        EXPECT_EQ(f.host.values.m_nPrevTool, c.cur);
        EXPECT_EQ(f.d().m_nMeasureItems, c.kind.empty() ? 0 : 1);
        // A pending shape ends just when there was a previous tool and it differs from the current
        // one.
        const bool ended = c.prev != -1 && c.prev != c.cur;
        EXPECT_EQ(f.d().m_nMeasurePoints, ended ? 0 : c.pending);
        if (!c.kind.empty()) {
            EXPECT_EQ(f.Item(0).strKind, c.kind);
            EXPECT_EQ(f.Item(0).pPoints.size(), static_cast<std::size_t>(c.pending));
            EXPECT_FLOAT_EQ(c.kind == kKindPolygon ? f.Item(0).fArea : f.Item(0).fLength, 42.0f);
        }
    }
}

TEST(MeasureItems, SwitchingToTheSelectToolEndsTheSelection) {
    MeasureFixture f;
    f.d().m_nSelItem = 0;
    f.d().m_nGrabPoint = 3;
    f.host.values.m_nPrevTool = kToolMeasureLine;
    f.host.values.m_nCurTool = kToolMeasureSelect;
    f.d().FinishPendingShape();
    EXPECT_EQ(f.d().m_nSelItem, -1);
    // The grabbed point goes together with the selection, as it would have no item to refer to.
    EXPECT_EQ(f.d().m_nGrabPoint, -1);
}

// ---- hit tests
// ---------------------------------------------------------------------------------------------

TEST(MeasureHitTest, ThresholdsTiesAndRestrictions) {
    MeasureFixture f;
    f.AddPoints(kKindLine, {{0, 0}, {30, 30}});
    f.AddPoints(kKindLine, {{30, 30}, {5, 5}});  // same end: the first stays the answer
    f.AddPoints(kKindEllipse, {});
    struct Case {
        int x, y;
        double dist;
        int row, point;
    };
    const Case cases[] = {
        {30, 30, 0.0, 0, 1},
        {0, 0, 0.0, 0, 0},
        {6, 6, 2.0, 1, 1},
        {0, 3, 9.0, 0, 0},
    };
    for (const Case& c : cases) {
        int row, point;
        EXPECT_EQ(f.Hit(c.x, c.y, row, point), c.dist) << c.x << "," << c.y;
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(point, c.point);
    }
    // A hit is below 2500: 49 pixels from an end is one, 50 is not.
    MeasureFixture g;
    g.AddPoints(kKindLine, {{0, 0}, {0, 1}});
    int row, point;
    // View rows outside the 40-row layer are still tested, as the distance is worked out without
    // looking at the layer's size.
    EXPECT_EQ(g.Hit(0, 1 + 49, row, point) < 2500.0, true);
    EXPECT_EQ(g.Hit(0, 1 + 49, row, point), 2401.0);
    EXPECT_EQ(g.Hit(0, 39, row, point), 38.0 * 38.0);

    // Selected only.
    f.d().m_nSelItem = 1;
    // Row 0 has an end right here, but the test is limited to row 1, whose nearer end (5,5) gives
    // 25 + 25 = 50.
    EXPECT_EQ(f.Hit(0, 0, row, point, true), 50.0);
    EXPECT_EQ(row, 1);
    f.d().m_nSelItem = -1;
    // No row qualifies without a selection, so the large starting distance comes back with row -1.
    EXPECT_EQ(f.Hit(0, 0, row, point, true), 9999999.0);
    EXPECT_EQ(row, -1);

    // Not on the measurement layer: nothing is tested.
    f.d().SelectLayer(f.d().m_nHeadLayer);
    int part;
    // With another layer current the result is -1, and both row and point are set to -1.
    EXPECT_EQ(f.d().HitTestMeasureItems(0, kH - 1, row, point, part, false), -1.0);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(point, -1);
}

TEST(MeasureHitTest, FiftyPixelsIsNotAHit) {
    MeasureFixture f;
    f.AddPoints(kKindPointMark, {{0, 0}});
    int row, point;
    // The mark sits at layer (0, 0); 50 pixels along x is view (50, kH-1) outside the layer.
    int part;
    EXPECT_EQ(f.d().HitTestMeasureItems(50, kH - 1, row, point, part, false), 2500.0);
    // The limit itself is outside: 50 * 50 = 2500 is not below 2500.
    EXPECT_FALSE(f.d().HitTestMeasureItems(50, kH - 1, row, point, part, false) < 2500.0);
    EXPECT_EQ(f.rec(f.layer).nWidth, kW);  // a test never grows the layer
    EXPECT_EQ(f.Hit(0, 0, row, point), 0.0);
}

TEST(MeasureHitTest, InsideATextBoxScoresZeroWithPointThree) {
    MeasureFixture f;
    f.AddPoints(kKindLine, {{39, 39}, {38, 39}});
    // Anchor (10, 10), box corners (10, 10) and (30, 20): margin 20 / 4 = 5.
    f.AddPoints(kKindText, {{10, 10}, {10, 10}, {30, 20}});
    struct Case {
        int x, y;
        double dist;
        int point;
    };
    // The margin applies left and right, so x has to lie strictly between 15 and 25, while y may
    // come within one pixel of the box edge. At (15,15) the nearest corner gives 25 + 25 = 50.
    const Case cases[] = {
        {20, 15, 0.0, 3},   {16, 11, 0.0, 3},
        {24, 19, 0.0, 3},   {15, 15, 50.0, 1},  // on the margin: only the corners count
        {20, 10, 100.0, 1},                     // on the edge row
        {30, 21, 1.0, 2},
    };
    for (const Case& c : cases) {
        int row, point;
        EXPECT_EQ(f.Hit(c.x, c.y, row, point), c.dist) << c.x << "," << c.y;
        EXPECT_EQ(point, c.point) << c.x << "," << c.y;
        EXPECT_EQ(row, 1);
    }
    // An earlier item's point at distance 0 stays the answer: the box only ties.
    f.AddPoints(kKindPointMark, {{20, 15}});
    {
        int row, point;
        EXPECT_EQ(f.Hit(20, 15, row, point), 0.0);
        // A later item replaces an earlier one just when it is nearer, so at distance 0 the text
        // box in row 1 keeps the hit.
        EXPECT_EQ(row, 1);
        EXPECT_EQ(point, 3);
    }
    // Corners stored the other way round give the same box.
    f.Item(1).pPoints = {{10, 10}, {30, 20}, {10, 10}};
    int row, point;
    EXPECT_EQ(f.Hit(20, 15, row, point), 0.0);
    EXPECT_EQ(point, 3);
}

TEST(MeasureHitTest, CurveHandlesCountOnlyWithPositiveX) {
    MeasureFixture f;
    // A node with its two handles; the first handle has x 0 and is treated as not set.
    f.d().m_ptCurve[0] = {{10, 10}, {0, 30}, {20, 30}};
    f.d().m_ptCurve[1] = {{30, 10}, {30, 30}, {35, 5}};
    f.d().m_nMeasurePoints = 2;
    ASSERT_TRUE(f.d().AddMeasureItem(kKindCurve, 0, 0, 0, 0, 0));
    int row, point, part;
    // Node 0's first handle has x 0 and does not count; its second, (20, 30), is the nearest.
    EXPECT_EQ(f.d().HitTestMeasureItems(f.VX(0), f.VY(30), row, point, part, false), 400.0);
    EXPECT_EQ(part, 2);
    EXPECT_EQ(f.d().HitTestMeasureItems(f.VX(35), f.VY(5), row, point, part, false), 0.0);
    EXPECT_EQ(point, 1);
    EXPECT_EQ(part, 2);
    EXPECT_EQ(f.d().HitTestMeasureItems(f.VX(30), f.VY(29), row, point, part, false), 1.0);
    // Part 1 is the first handle and part 2 the second.
    EXPECT_EQ(part, 1);
}

// ---- moving and editing
// --------------------------------------------------------------------------------------

TEST(MeasureEdit, DraggingARectangleCornerKeepsItAxisAligned) {
    MeasureFixture f;
    f.AddPoints(kKindRectangle, {{5, 5}, {20, 15}, {5, 15}, {20, 5}});
    f.d().m_nSelItem = 0;
    // When both fields name the same row, the item counts as already selected and the call moves a
    // point.
    f.d().m_nPrevSelItem = 0;
    f.d().MoveMeasurePoint(f.VX(25), f.VY(18), true);  // nearest corner (20, 15)
    // Points 0 and 1 are opposite corners. Point 2 takes its x from point 0 and its y from point
    // 1, and point 3 the other way round, so moving point 1 changes three of the four.
    const std::vector<PointI> want = {{5, 5}, {25, 18}, {5, 18}, {25, 5}};
    EXPECT_EQ(f.Item(0).pPoints, want);
}

TEST(MeasureEdit, DraggingATextCornerCarriesTheAnchorAndTheBoxInsideMovesNothing) {
    MeasureFixture f;
    f.AddPoints(kKindText, {{10, 10}, {10, 10}, {30, 20}});
    f.d().m_nSelItem = 0;
    f.d().m_nPrevSelItem = 0;
    f.d().MoveMeasurePoint(f.VX(33), f.VY(24), true);
    // The corner moved by (3, 4), and the anchor moves by the same amount while the opposite
    // corner stays.
    EXPECT_EQ(f.Item(0).pPoints, (std::vector<PointI>{{13, 14}, {10, 10}, {33, 24}}));
    // A hit inside the box reports point 3, which is not one of the stored points, so nothing is
    // moved.
    f.d().MoveMeasurePoint(f.VX(20), f.VY(15), true);  // inside the box
    EXPECT_EQ(f.Item(0).pPoints, (std::vector<PointI>{{13, 14}, {10, 10}, {33, 24}}));
}

TEST(MeasureEdit, MovingALineEndRedrawsItAndKeepsCountsRight) {
    MeasureFixture f;
    f.AddLine({5, 20}, {35, 20});
    f.AddLine({5, 30}, {35, 30});
    // Select line 0 as the select tool's click does, then drag its right end up to (35, 10).
    f.d().m_nPrevSelItem = -1;
    f.d().m_nSelItem = 0;
    // The negative x selects without moving, and the different previous row marks the selection as
    // new.
    f.d().MoveMeasurePoint(-1, f.VY(20), true);
    // From here on the row counts as selected before, so the next call drags its nearest end.
    f.d().m_nPrevSelItem = f.d().m_nSelItem;
    f.d().MoveMeasurePoint(f.VX(35), f.VY(10), true);
    EXPECT_EQ(f.Item(0).pPoints[1], (PointI{35, 10}));
    // At column 30 the moved line runs near row 12, so (30, 20) must have been given up by the old
    // line.
    EXPECT_EQ(f.Alpha(30, 20), 0);  // the old right part is gone
    EXPECT_EQ(f.Count(30, 20), 0);
    EXPECT_NE(f.Alpha(35, 10), 0);
    EXPECT_EQ(f.Count(35, 10), 1);
    EXPECT_EQ(f.Count(20, 30), 1);  // the other line is untouched
    EXPECT_NE(f.Alpha(20, 30), 0);
    // The length follows the move: 30 across and 10 down give about 31.62.
    EXPECT_NEAR(f.Item(0).fLength, std::hypot(30.0, 10.0), 1e-4);
    // Undo takes the moved line off where it now is.
    f.d().ActivateMeasureLayer();
    // The first undo removes row 1 and the second the moved line, using its new points.
    f.d().OnVectorUndo();
    f.d().OnVectorUndo();
    EXPECT_EQ(f.d().m_nMeasureItems, 0);
    // Any pixel or count left behind would show that the move had drawn or counted the line twice.
    for (std::int64_t i = 0; i < f.rec(f.layer).nPlaneSize; ++i) {
        ASSERT_EQ(f.rec(f.layer).pTrans[i], 0) << i;
        ASSERT_EQ(f.t().pVecCount[i], 0) << i;
    }
}

TEST(MeasureEdit, NodeEditingNeedsASelection) {
    MeasureFixture f;
    f.AddPoints(kKindPolygon, {{5, 5}, {30, 5}, {30, 30}});
    // Mode 1 inserts a node and mode 2 removes one; without a selected row either has nothing to
    // work on.
    f.d().EditPolygonNode(f.VX(10), f.VY(10), 1);
    EXPECT_EQ(f.host.messages, std::vector<std::string>{"먼저 수정할 대상을 선택하십시요"});
    // The removal has a message of its own for the missing selection.
    f.d().UndrawMeasureItem(-1);
    EXPECT_EQ(f.host.messages.back(), "제거할 개체를 먼저 선택하십시요");
    EXPECT_EQ(f.Item(0).pPoints.size(), 3u);
}

TEST(MeasureEdit, RemovingANodeReachesFourPixelsButNotFive) {
    MeasureFixture f;
    f.AddPoints(kKindPolygon, {{5, 5}, {30, 5}, {30, 30}, {5, 30}});
    f.d().m_nSelItem = 0;
    // The reach is a squared distance of 20, so 5 pixels give 25 and miss, while 4 pixels give 16
    // and remove the node.
    f.d().EditPolygonNode(f.VX(35), f.VY(30), 2);  // 25 > 20
    EXPECT_EQ(f.Item(0).pPoints.size(), 4u);
    f.d().EditPolygonNode(f.VX(34), f.VY(30), 2);  // 16
    EXPECT_EQ(f.Item(0).pPoints, (std::vector<PointI>{{5, 5}, {30, 5}, {5, 30}}));
    EXPECT_EQ(f.Item(0).nPoints, 3);
    // The item stays selected and in use after the removal, so editing can go on.
    EXPECT_EQ(f.d().m_nSelItem, 0);
    EXPECT_EQ(f.Item(0).bInUse, 1);
    // A polygon keeps three nodes.
    f.d().EditPolygonNode(f.VX(5), f.VY(5), 2);
    EXPECT_EQ(f.Item(0).pPoints.size(), 3u);
}

TEST(MeasureEdit, InsertingNextToTheFirstPolygonNodeCanLandOnTheClosingSegment) {
    MeasureFixture f;
    f.AddPoints(kKindPolygon, {{10, 10}, {30, 10}, {30, 30}, {10, 30}});
    int first = -1, second = -1;
    // Left of node 0, between node 3 (10, 30) and node 0: the closing segment.
    ASSERT_TRUE(f.d().FindPolygonNode(f.VX(8), f.VY(14), 0, first, second));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 0);
    ASSERT_TRUE(f.d().FindPolygonNode(f.VX(14), f.VY(9), 0, first, second));  // below segment 0-1
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    f.d().m_nSelItem = 0;
    f.d().EditPolygonNode(f.VX(8), f.VY(14), 1);
    // A node between the last and the first goes to the end of the list, which keeps the order
    // around the outline.
    EXPECT_EQ(f.Item(0).pPoints, (std::vector<PointI>{{10, 10}, {30, 10}, {30, 30}, {10, 30}, {8, 14}}));
}

TEST(MeasureEdit, PolylineSegmentsForANewNode) {
    MeasureFixture f;
    f.AddPoints(kKindPolyline, {{0, 0}, {10, 0}, {20, 0}, {30, 0}});
    f.AddPoints(kKindLine, {{0, 0}, {1, 1}});
    struct Case {
        int x, y, first;
    };
    // Near node 0 or node 3 there is just one segment to choose. Near node 1 at x 10, a point at
    // 12 goes to the segment towards node 2 and one at 8 to the segment towards node 0.
    const Case cases[] = {{1, 2, 0}, {29, 2, 2}, {12, 3, 1}, {8, 3, 0}, {10, 3, 1} /* tie: toward i+1 */};
    for (const Case& c : cases) {
        int first = -1, second = -1;
        ASSERT_TRUE(f.d().FindPolygonNode(f.VX(c.x), f.VY(c.y), 0, first, second));
        EXPECT_EQ(first, c.first) << c.x;
        EXPECT_EQ(second, c.first + 1);
    }
    int first = 7, second = 7;
    EXPECT_FALSE(f.d().FindPolygonNode(0, 0, 1, first, second));  // a line
    // Both outputs keep their old values when the kind has no nodes to edit.
    EXPECT_EQ(first, 7);
}

}  // namespace
