// The guide-point path: closing and appending clicks, the anchor edits and their ordering, the drawing
// into the mask, the conversion into a selection, the stroke with its history, the re-base shift, the
// path tools' commands and the strip toggle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/command_ids.h"
#include "tests/document/command_fixture.h"

namespace {

// Checks the document's guide-point path: how clicks extend or close it, how anchors are found,
// moved, deleted and inserted, and how the path is drawn into the mask, turned into a selection or
// stroked. Tests click through view coordinates or write the anchors directly, then read back
// anchors, mask cells, pixels and host messages. The anchor array, its count and the closed flag
// are the state these operations share. Anchors are layer points with rows counted from the
// bottom, while the mouse functions take rows from the top.
constexpr std::uint32_t kWhite = 0xFFFFFF;
const char* const kTooMany = "경로 설정에 사용된 안내점이 너무 많습니다.";

struct PathFixture : CmdFixture {
    explicit PathFixture(int w = 64, int h = 64, int layers = 1) : CmdFixture(w, h, layers) {
        host.values.m_clrFore = RGB(0, 0, 0);
        host.values.m_nBrushWidth = 1;
        host.values.m_nBrushTip = 0;
        // The commit gives the undo chain a state to return to. Clearing the host's log after it
        // lets the message counts in the tests start from zero.
        Commit();
        host.Clear();
    }
    int cur() { return d().m_nCurLayer; }
    // A click of the path tool at a layer point (the layer sits at the canvas origin, zoom 1).
    void Click(int tool, int lx, int ly) {
        host.values.m_nCurTool = tool;
        // Turns a layer row into a view row: with height 64, layer row 20 is passed as 43.
        d().GuidePathButtonDown(tool, lx, d().m_Layers.nHeight - 1 - ly);
    }
    void SetPath(const std::vector<PointI>& pts, bool closed = false) {
        // Writes the path state with no click, drawing or limit check, so callers must not pass
        // more than kMaxGuidePoints points.
        for (std::size_t i = 0; i < pts.size(); ++i) d().m_ptPath[i] = pts[i];
        d().m_nPathPoints = static_cast<int>(pts.size());
        d().m_bPathClosed = closed ? 1 : 0;
    }
    std::vector<PointI> Path() { return std::vector<PointI>(d().m_ptPath, d().m_ptPath + d().m_nPathPoints); }
    // Mask rows run the same way as layer rows, so an anchor's coordinates index it without a
    // flip.
    int Mask(int x, int y) { return d().m_Layers.pSelMask[y * d().m_Layers.nSelW + x]; }
    std::vector<std::uint8_t> SnapABytes() {
        const LayerRecord& r = d().m_SnapA.rec[cur()];
        return Bytes(r.pBits, r.nBitsSize);
    }
};

// ---- clicks of the path-making tool -------------------------------------------------------------------

TEST(GuidePathClick, NearTheFirstAnchorClosesFartherAppends) {
    struct Case {
        int dx, dy;
        bool closes;
    };
    // Squared distances 9 and 10 from the first anchor.
    for (const Case c : {Case{3, 0, true}, Case{0, 3, true}, Case{3, 1, false}, Case{1, 3, false}}) {
        PathFixture f;
        f.Click(ID_PATH_MAKE, 10, 10);
        f.Click(ID_PATH_MAKE, 40, 10);
        f.Click(ID_PATH_MAKE, 40, 40);
        // An offset of (3, 0) has squared distance 9 and closes the path; (3, 1) has 10 and
        // appends. Closing only sets the flag and adds no anchor, so the count stays 3.
        f.Click(ID_PATH_MAKE, 10 + c.dx, 10 + c.dy);
        EXPECT_EQ(f.d().m_bPathClosed, c.closes ? 1 : 0) << c.dx << "," << c.dy;
        EXPECT_EQ(f.d().m_nPathPoints, c.closes ? 3 : 4);
        EXPECT_TRUE(f.host.messages.empty());
    }
}

TEST(GuidePathClick, ASinglePointClosesAndAClosedPathAsksBeforeItIsDropped) {
    PathFixture f;
    f.Click(ID_PATH_MAKE, 20, 20);
    // One anchor is enough to close a path: this click is at squared distance 2 from it.
    f.Click(ID_PATH_MAKE, 21, 21);
    EXPECT_EQ(f.d().m_bPathClosed, 1);
    EXPECT_EQ(f.d().m_nPathPoints, 1);
    f.host.answers = {kIdCancel};
    f.Click(ID_PATH_MAKE, 50, 50);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], "현재 완성된 경로를 제거하시겠습니까?");
    EXPECT_EQ(f.d().m_nPathPoints, 1);
    f.host.answers = {kIdOk};
    // Confirming drops the path, but the click is not reused as a new first anchor, so the count
    // is 0 rather than 1.
    f.Click(ID_PATH_MAKE, 50, 50);
    EXPECT_EQ(f.d().m_nPathPoints, 0);
    EXPECT_EQ(f.d().m_bPathClosed, 0);
}

TEST(GuidePathClick, DrawsSegmentsWithEndMarksIntoTheMask) {
    PathFixture f;
    f.Click(ID_PATH_MAKE, 10, 20);
    f.Click(ID_PATH_MAKE, 30, 20);
    // 2 marks the line and 5 the marks around the anchors, which reach a cell past them. (20, 30),
    // away from both, holds 1.
    EXPECT_EQ(f.Mask(20, 20), 2);
    EXPECT_EQ(f.Mask(10, 21), 5);
    EXPECT_EQ(f.Mask(31, 20), 5);
    EXPECT_EQ(f.Mask(20, 30), 1);
}

TEST(GuidePathLimits, ThreeHundredAnchorsRefuseAppendAndInsert) {
    PathFixture f(400, 64);
    std::vector<PointI> pts;
    // The anchors start at (1, 5), far from the click at (380, 60), so that click asks for an
    // append and cannot count as closing.
    for (int i = 0; i < CDornDoc::kMaxGuidePoints; ++i) pts.push_back({i + 1, 5 + (i % 2) * 20});
    f.SetPath(pts);
    f.Click(ID_PATH_MAKE, 380, 60);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], kTooMany);
    EXPECT_EQ(f.d().m_nPathPoints, CDornDoc::kMaxGuidePoints);
    f.host.Clear();
    f.d().InsertGuidePoint(100, 15);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], kTooMany);
    EXPECT_EQ(f.Path(), pts);
}

TEST(GuidePathLimits, TextLayerRefusesTheDrawing) {
    PathFixture f(64, 64, 2);
    f.MakeText(1, u"글");
    f.d().SelectLayer(1);
    f.host.Clear();
    f.SetPath({{5, 5}, {20, 20}});
    f.d().DrawGuidePath(true);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], "Text레이어가 아닌 다른 레이어를 선택하시고 진행하십시요");
}

// ---- deleting, moving and inserting anchors ----------------------------------------------------------

TEST(GuidePathEdit, DeletingFromTwoAnchorsEmptiesThePath) {
    PathFixture f;
    f.SetPath({{10, 10}, {30, 30}});
    // Deleting one of two anchors would leave a single point, so the path is emptied. With three,
    // only the nearest goes: (29, 31) is at squared distance 2 from (30, 30).
    f.d().DeleteGuidePoint(30, 30);
    EXPECT_EQ(f.d().m_nPathPoints, 0);
    f.SetPath({{10, 10}, {30, 30}, {50, 10}});
    f.d().DeleteGuidePoint(29, 31);
    EXPECT_EQ(f.Path(), (std::vector<PointI>{{10, 10}, {50, 10}}));
    f.d().DeleteGuidePoint(-1, 5);  // no point: nothing
    EXPECT_EQ(f.d().m_nPathPoints, 2);
}

TEST(GuidePathEdit, EqualEndsMoveTogether) {
    PathFixture f;
    f.SetPath({{10, 10}, {30, 10}, {30, 30}, {10, 10}});
    // The first and last anchors coincide. If only one of them moved, a gap would open between the
    // ends.
    f.d().MoveGuidePoint(12, 12);
    const std::vector<PointI> p = f.Path();
    EXPECT_EQ(p.front(), (PointI{12, 12}));
    EXPECT_EQ(p.back(), (PointI{12, 12}));
    EXPECT_EQ(p[1], (PointI{30, 10}));
}

TEST(GuidePathEdit, AnchorsAreNeverNearestByAnUnmeasurableDistance) {
    PathFixture f;
    f.SetPath({{-5, 3}, {20, 20}});
    int index = -2, aux = 0;
    // (-5, 3) would be nearer, at 25 + 9 = 34, but an anchor with a negative coordinate is passed
    // over. The result is a squared distance, 400 + 400 = 800; with no anchor at all it is 9999999
    // and the index is -1.
    EXPECT_EQ(f.d().NearestGuidePoint(0, 0, index, aux), 800.0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(aux, -1);
    f.SetPath({});
    EXPECT_EQ(f.d().NearestGuidePoint(0, 0, index, aux), 9999999.0);
    EXPECT_EQ(index, -1);
}

// The insertion order over each branch of the rule; the square is (10,10) (50,10) (50,50) (10,50).
TEST(GuidePathEdit, InsertionOrderFollowsTheSegmentsTheAnchorJoins) {
    const std::vector<PointI> square{{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    const std::vector<PointI> triangle{{10, 10}, {60, 20}, {30, 60}};
    struct Case {
        const char* what;
        const std::vector<PointI>* path;
        PointI q;
        int after;  // the index the new anchor follows in the old path
    };
    const Case cases[] = {
        {"a: meets, goes before; wraps at i = 0", &square, {0, 9}, 3},
        {"a: meets, goes before", &square, {12, 48}, 2},
        {"b: the other order meets, stays after", &square, {0, 30}, 3},
        {"wN < wV: goes before", &square, {12, 54}, 2},
        {"wN < wV: wraps at i = 0", &triangle, {18, 21}, 2},
        {"wV = wN on side 2: goes before", &square, {18, 45}, 2},
        {"wV = wN on side 2: wraps at i = 0", &square, {12, 15}, 3},
        {"neither: stays after", &square, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        PathFixture f;
        f.SetPath(*c.path, true);
        f.d().InsertGuidePoint(c.q.x, c.q.y);
        std::vector<PointI> want = *c.path;
        // On the square, after = 3 inserts at index 4, the end of the list. On a closed path that
        // lies between the last anchor and the first, which is how a new anchor goes before anchor
        // 0.
        want.insert(want.begin() + c.after + 1, c.q);
        EXPECT_EQ(f.Path(), want) << c.what;
    }
}

TEST(GuidePathEdit, PathsWithoutSampledSegmentsStillMoveAndInsert) {
    struct Case {
        std::vector<PointI> path;
        PointI move, moved;  // the move and the path's first anchor after it
        PointI insert;
        std::vector<PointI> inserted;
    };
    const Case cases[] = {
        // One anchor: the nearest anchor moves; the insertion follows it.
        {{{10, 10}}, {20, 20}, {20, 20}, {30, 30}, {{20, 20}, {30, 30}}},
        // Coinciding anchors: both ends move together.
        {{{10, 10}, {10, 10}}, {15, 15}, {15, 15}, {20, 20}, {{15, 15}, {15, 15}, {20, 20}}},
        // Vertical segments are sampled along y.
        {{{10, 10}, {10, 40}, {10, 70}},
         {12, 42},
         {10, 10},
         {12, 60},
         {{10, 10}, {12, 42}, {10, 70}, {12, 60}}},
    };
    for (const Case& c : cases) {
        PathFixture f(80, 80);
        f.SetPath(c.path);
        f.d().MoveGuidePoint(c.move.x, c.move.y);
        // Anchor 0 is compared even when another one moves: in the vertical case (12, 42) takes
        // the middle anchor, and anchor 0 stays at (10, 10).
        EXPECT_EQ(f.d().m_ptPath[0], c.moved);
        EXPECT_EQ(f.d().m_nPathPoints, static_cast<int>(c.path.size()));
        f.d().InsertGuidePoint(c.insert.x, c.insert.y);
        EXPECT_EQ(f.Path(), c.inserted);
    }
}

TEST(GuidePathEdit, AnchorMovesLeaveTheLayerAndSnapshotAAlone) {
    PathFixture f(40, 40);
    // Anchors near the layer's top rows: sampled points mapped as view points would fall outside.
    f.SetPath({{2, 38}, {37, 39}, {20, 30}}, true);
    const LayerRecord before = f.rec(f.cur());
    const std::vector<std::uint8_t> snap = f.SnapABytes();
    for (PointI p : {PointI{3, 39}, PointI{36, 38}, PointI{0, 0}, PointI{39, 39}}) {
        f.d().MoveGuidePoint(p.x, p.y);
        // The row below p is used for the insert, except at row 0, where row 1 avoids a negative
        // coordinate that would mean no point.
        f.d().InsertGuidePoint(p.x + 0, p.y > 0 ? p.y - 1 : 1);
    }
    EXPECT_EQ(f.rec(f.cur()).nWidth, before.nWidth);
    EXPECT_EQ(f.rec(f.cur()).nHeight, before.nHeight);
    EXPECT_EQ(f.rec(f.cur()).x, before.x);
    EXPECT_EQ(f.rec(f.cur()).y, before.y);
    EXPECT_EQ(f.SnapABytes(), snap);
}

TEST(GuidePathEdit, SegmentsMeetWithoutDividingByZero) {
    struct Case {
        int a[4], b[4];
        bool meet;
    };
    // A gap of 2 counts as meeting and a gap of 3 does not. Vertical segments have no finite slope
    // and need their own handling. Two of them must share a column: at x 10 and x 11 they do not
    // meet although they are 1 apart, while on one column a gap of 1 between their ends is
    // accepted.
    const Case cases[] = {
        {{0, 0, 20, 0}, {0, 2, 20, 2}, true},      // 2 apart
        {{0, 0, 20, 0}, {0, 3, 20, 3}, false},     // 3 apart
        {{0, 0, 20, 20}, {0, 20, 20, 0}, true},    // crossing
        {{0, 10, 20, 10}, {10, 0, 10, 30}, true},  // b vertical across a
        {{0, 10, 20, 10}, {10, 13, 10, 30}, false},
        {{0, 10, 20, 10}, {10, 12, 10, 30}, true},  // within 3 of the span
        {{10, 0, 10, 30}, {0, 10, 20, 10}, true},   // a vertical
        {{10, 0, 10, 30}, {10, 31, 10, 40}, true},  // both vertical, 1 apart
        {{10, 0, 10, 30}, {11, 0, 11, 30}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDornDoc::SegmentsMeet(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3]),
                  c.meet)
            << c.a[0] << "," << c.a[1] << "-" << c.a[2] << "," << c.a[3] << " / " << c.b[0] << "," << c.b[1]
            << "-" << c.b[2] << "," << c.b[3];
}

// ---- selection, stroke, re-base --------------------------------------------------------------------------

TEST(GuidePathToSelection, RefusesWithItsMessagesAndKeepsThePath) {
    struct Case {
        std::vector<PointI> path;
        bool closed;
        bool refuseTool;
        const char* message;
    };
    const Case cases[] = {
        {{{10, 10}, {40, 10}}, true, false, "안내 점이 더 필요합니다."},
        {{{10, 10}, {40, 10}, {40, 40}}, false, false, "경로가 닫혀 있지 않습니다."},
        {{{10, 10}, {40, 10}, {40, 40}}, true, true, ""},
    };
    for (const Case& c : cases) {
        PathFixture f;
        f.SetPath(c.path, c.closed);
        // If the host refuses the switch to the polygon tool, the conversion stops silently; the
        // empty message in the table marks that case. The path must survive each refusal.
        f.host.refuseTools = c.refuseTool;
        EXPECT_FALSE(f.d().GuidePathToSelection());
        if (*c.message) {
            ASSERT_EQ(f.host.messages.size(), 1u);
            EXPECT_EQ(f.host.messages[0], c.message);
        } else {
            EXPECT_TRUE(f.host.messages.empty());
        }
        EXPECT_EQ(f.Path(), c.path);
        EXPECT_EQ(f.d().m_bSelection, 0);
    }
}

TEST(GuidePathToSelection, AClosedPathBecomesThePolygonSelection) {
    PathFixture f;
    f.SetPath({{10, 10}, {50, 10}, {50, 50}, {10, 50}}, true);
    ASSERT_TRUE(f.d().GuidePathToSelection());
    EXPECT_EQ(f.host.values.m_nCurTool, ID_SELECT_POLYGON);
    EXPECT_EQ(f.host.values.m_nSelMode, 3);
    EXPECT_EQ(f.d().m_bSelection, 1);
    EXPECT_EQ(f.d().m_ToolState[14], 1);
    // A successful conversion uses up the path. The mask then holds 1 inside the polygon, 2 on its
    // outline and 0 outside.
    EXPECT_EQ(f.d().m_nPathPoints, 0);
    EXPECT_EQ(f.Mask(30, 30), 1);
    EXPECT_EQ(f.Mask(10, 30), 2);
    EXPECT_EQ(f.Mask(5, 5), 0);
    EXPECT_EQ(f.Mask(60, 30), 0);
}

TEST(GuidePathStroke, HalfOfAClosedSquareDrawsItsFirstTwoSides) {
    PathFixture f(120, 120);
    f.SetPath({{10, 10}, {110, 10}, {110, 110}, {10, 110}}, true);
    // The stroke reads m_nTolerance as the percentage of the path to draw. The closed square is
    // 400 long, so 50 draws 200: the sides ending at (110, 10) and (110, 110). The pixel at (110,
    // 105) is 195 along and still drawn.
    f.host.values.m_nTolerance = 50;
    const DocPicture before = PictureOf(f.d());
    f.d().StrokeGuidePath();
    EXPECT_NE(f.Px(f.cur(), 60, 10), kWhite);
    EXPECT_NE(f.Px(f.cur(), 110, 60), kWhite);
    EXPECT_NE(f.Px(f.cur(), 110, 105), kWhite);
    EXPECT_EQ(f.Px(f.cur(), 60, 110), kWhite);
    EXPECT_EQ(f.Px(f.cur(), 10, 60), kWhite);
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "경로따라 선긋기");
    // Undo gives the bytes from before the stroke back.
    f.d().OnEditUndo();
    EXPECT_TRUE(PictureOf(f.d()) == before);
}

TEST(GuidePathStroke, AnOpenPathAtFullLengthSkipsTheClosingSide) {
    PathFixture f(120, 120);
    f.SetPath({{10, 10}, {110, 10}, {110, 110}, {10, 110}}, false);
    // Without the closing side the path is 300 long, so even 100 percent ends at (10, 110) and
    // (10, 60) stays white.
    f.host.values.m_nTolerance = 100;
    f.d().StrokeGuidePath();
    EXPECT_NE(f.Px(f.cur(), 60, 110), kWhite);
    EXPECT_EQ(f.Px(f.cur(), 10, 60), kWhite);
}

TEST(GuidePathStroke, TextLayerIsRefusedAndThePathKept) {
    PathFixture f(64, 64, 2);
    f.MakeText(1, u"글");
    f.d().SelectLayer(1);
    f.host.Clear();
    f.SetPath({{5, 5}, {40, 40}}, false);
    const int pos = f.d().m_nUndoPos;
    f.d().StrokeGuidePath();
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], "현재는 [Text:글] 레이어. \n\r레이어창에서 다른 레이어 선택");
    // A refused stroke may neither push an undo entry nor consume the path.
    EXPECT_EQ(f.d().m_nUndoPos, pos);
    EXPECT_EQ(f.d().m_nPathPoints, 2);
}

TEST(GuidePathRebase, ShiftMovesAnchorsAndClampsAtZero) {
    PathFixture f;
    f.SetPath({{10, 10}, {30, 20}, {5, 40}});
    f.d().ShiftGuidePath(-8, 5);
    EXPECT_EQ(f.Path(), (std::vector<PointI>{{2, 15}, {22, 25}, {0, 45}}));
    // The clamp loses the overshoot: 5 - 8 = -3 was stored as 0, so shifting by 3 now gives 3.
    // Opposite shifts therefore need not restore a path.
    f.d().ShiftGuidePath(3, -50);
    EXPECT_EQ(f.Path(), (std::vector<PointI>{{5, 0}, {25, 0}, {3, 0}}));
}

TEST(GuidePathMeasure, ALineMeasuredAfterAPathLeavesEveryAnchor) {
    PathFixture f(40, 40);
    const std::vector<PointI> path{{3, 4}, {30, 8}, {12, 33}};
    f.SetPath(path, true);
    const int image = f.cur();
    f.d().AddMeasureLayer();
    f.d().SelectLayer(image);
    EXPECT_GT(f.d().StrokeSegment(0, 2, 2, 20, 2, 1), 0.0f);
    // Measured points go to an array apart from the anchors. The end at view row 2 is stored as
    // layer row 40 - 1 - 2 = 37.
    EXPECT_EQ(f.d().m_ptMeasurePath[1], (PointI{20, 37}));
    EXPECT_EQ(f.Path(), path);
    EXPECT_EQ(f.d().m_bPathClosed, 1);
}

// ---- the commands --------------------------------------------------------------------------------------

TEST(GuidePathCommands, ToolsNeedTheSwitchAndKeepThePreviousTool) {
    struct Case {
        int id;
        void (CDornDoc::*command)();
    };
    const Case cases[] = {{ID_PATH_MAKE, &CDornDoc::OnGuidePathTool},
                          {ID_PATH_MOVE_ANCHOR, &CDornDoc::OnGuidePointMoveTool},
                          {ID_PATH_ADD_ANCHOR, &CDornDoc::OnGuidePointAddTool},
                          {ID_PATH_REMOVE_ANCHOR, &CDornDoc::OnGuidePointRemoveTool},
                          {ID_GUIDE_POINT_TOOL4, &CDornDoc::OnGuidePointTool4}};
    for (const Case& c : cases) {
        PathFixture f;
        f.host.values.m_nCurTool = ID_TOOL_BRUSH;
        // The refused call comes first, so a tool changed too early would also spoil the previous
        // tool checked after the second call.
        f.host.refuseTools = true;
        (f.d().*c.command)();
        EXPECT_EQ(f.host.values.m_nCurTool, ID_TOOL_BRUSH);
        f.host.refuseTools = false;
        (f.d().*c.command)();
        EXPECT_EQ(f.host.values.m_nCurTool, c.id);
        EXPECT_EQ(f.host.values.m_nPrevTool, ID_TOOL_BRUSH);
    }
    PathFixture f;
    f.d().OnGuidePathTool();
    EXPECT_EQ(f.host.values.m_nSelMode, 5);
}

TEST(GuidePathCommands, PathSettingsTogglesTheStripAndAsksBeforeDroppingAPath) {
    PathFixture f;
    f.host.toolBarRect = RectI{0, 30, 800, 70};
    f.host.values.m_nCurTool = ID_TOOL_BRUSH;
    f.d().OnPathLengthTool();
    EXPECT_TRUE(f.host.stripShown[kStripAnchorLine]);
    // Opening the strip makes the path-making tool current, not the settings command's own id.
    EXPECT_EQ(f.host.values.m_nCurTool, ID_PATH_MAKE);
    EXPECT_EQ(f.host.values.m_nPopupY, 60);
    const FrameValues::OptionGroup& g = f.host.values.m_OptionGroup[0];
    EXPECT_TRUE(g.enabled);
    EXPECT_EQ(g.caption, "선길이");
    // The option is the stroke length in percent. It starts at the whole path, and m_nTolerance
    // carries the same value to StrokeGuidePath.
    EXPECT_EQ(g.value, 100);
    EXPECT_EQ(g.min, 1);
    EXPECT_EQ(g.max, 100);
    EXPECT_EQ(f.host.values.m_nTolerance, 100);
    EXPECT_TRUE(f.host.messages.empty());

    f.SetPath({{5, 5}, {20, 20}});
    f.host.answers = {kIdCancel};
    // The question comes only when there are anchors to lose; the first call had none and sent no
    // message. Cancel keeps both the strip and the path.
    f.d().OnPathLengthTool();
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], "작업한 경로를 제거하시겠습니까?");
    EXPECT_TRUE(f.host.stripShown[kStripAnchorLine]);
    EXPECT_EQ(f.d().m_nPathPoints, 2);

    f.host.answers = {kIdOk};
    f.d().OnPathLengthTool();
    EXPECT_FALSE(f.host.stripShown[kStripAnchorLine]);
    EXPECT_EQ(f.d().m_nPathPoints, 0);
    // Toggling the strip off leaves the path-making tool current, whereas CloseGuidePathStrip sets
    // the tool to -1.
    EXPECT_EQ(f.host.values.m_nCurTool, ID_PATH_MAKE);
}

TEST(GuidePathCommands, CloseHidesTheStripFromEveryPathTool) {
    for (int tool : {ID_PATH_MAKE, ID_PATH_MOVE_ANCHOR, ID_PATH_ADD_ANCHOR, ID_PATH_REMOVE_ANCHOR,
                     ID_GUIDE_POINT_TOOL4, ID_PATH_SETTINGS}) {
        PathFixture f;
        f.host.stripShown[kStripAnchorLine] = true;
        f.host.values.m_nCurTool = tool;
        f.d().CloseGuidePathStrip();
        EXPECT_FALSE(f.host.stripShown[kStripAnchorLine]) << tool;
        EXPECT_EQ(f.host.values.m_nCurTool, -1);
        EXPECT_EQ(f.host.Count("ResetToolButtons"), 1);
    }
    // With 1509 current the command itself closes.
    PathFixture f;
    f.host.stripShown[kStripAnchorLine] = true;
    f.host.values.m_nCurTool = ID_PATH_SETTINGS;
    f.d().OnPathLengthTool();
    EXPECT_FALSE(f.host.stripShown[kStripAnchorLine]);
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
}

TEST(GuidePathMouse, MoveDragFollowsOnlyNearAnAnchorAndCursorsSaySo) {
    PathFixture f;
    const int h = f.d().m_Layers.nHeight;
    f.SetPath({{10, 10}, {40, 10}, {40, 40}});
    // For the path-making tool, 1 means a click here would close the path, 0 means another anchor
    // is near and -1 means none is. The remove tool answers 1 even at (25, 25), away from the
    // anchors.
    EXPECT_EQ(f.d().GuidePathCursor(ID_PATH_MAKE, 12, h - 1 - 11), 1);   // the first anchor
    EXPECT_EQ(f.d().GuidePathCursor(ID_PATH_MAKE, 41, h - 1 - 11), 0);   // another anchor
    EXPECT_EQ(f.d().GuidePathCursor(ID_PATH_MAKE, 25, h - 1 - 25), -1);  // none near
    EXPECT_EQ(f.d().GuidePathCursor(ID_PATH_REMOVE_ANCHOR, 25, h - 1 - 25), 1);
    EXPECT_TRUE(f.d().GuidePathButtonDown(ID_PATH_MOVE_ANCHOR, 40, h - 1 - 40));
    // (45, 42) is at squared distance 29 from the anchor at (40, 40), near enough for the anchor
    // to follow.
    EXPECT_TRUE(f.d().GuidePathDragStep(ID_PATH_MOVE_ANCHOR, 45, h - 1 - 42));
    EXPECT_EQ(f.d().m_ptPath[2], (PointI{45, 42}));
    f.SetPath({{1, 1}});
    // Nearness is judged at the drag step itself: (62, 62) is too far from (1, 1), so the step
    // returns false and the anchor stays.
    EXPECT_FALSE(f.d().GuidePathDragStep(ID_PATH_MOVE_ANCHOR, 62, h - 1 - 62));
    EXPECT_EQ(f.d().m_ptPath[0], (PointI{1, 1}));
}

}  // namespace
