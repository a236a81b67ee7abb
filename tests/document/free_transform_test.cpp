// Free transform, free rotation and touch deform as document operations, driven by the view's mouse
// protocol on a fake host whose strips are plain fields.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/line_geometry.h"
#include "res/command_ids.h"
#include "tests/document/command_fixture.h"

namespace {

// Plays the document's free-transform, rotation and stretch commands through the press, drag and
// release a view would send, then checks the corner quad, the selection mask, the layer bytes and
// the undo chain. The usual order is: open the mode, press to choose a corner, drag to move the
// quad, release to apply a preview, then commit to record it or cancel to restore the earlier
// bytes. The quad, the chosen corner and the press point live in the document, so a stroke builds
// on what the last one left. Whole-document pictures taken before, during and after a mode show
// whether bytes changed or came back.
const char* const kZoomMsg = "자유변형은 줌 100% 상태에서 동작함";
const char* const kTextCurrent = "[글]레이어 입니다. [레스터 형식 변환] 후 다시 실행하십시요.";
const char* const kTextMsg = "현재는 [Text:글] 레이어. \n\r레이어창에서 다른 레이어 선택";

// A document whose view's ClearSelection runs the document's half, as the shell's does.
struct TransformFixture : CmdFixture {
    explicit TransformFixture(int w = 40, int h = 30, int layers = 1) : CmdFixture(w, h, layers) {
        // The lambda holds this fixture's address, so the fixture must stay where it was built.
        host.onClearViewSelection = [this] { d().ClearSelectionState(); };
    }
    const PointI& Q(int k) { return d().m_pTransformQuad[k]; }
    // Counts mask cells equal to 2, the value outlines are drawn with. A missing mask counts as 0,
    // so this can also be called when no outline was made.
    int OutlineCells() {
        const LayerTable& t = d().m_Layers;
        if (!t.pSelMask) return 0;
        int n = 0;
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(t.nSelW) * t.nSelH; ++i)
            n += t.pSelMask[i] == 2;
        return n;
    }
};

// The view's rows for the free-transform and rotation tools: button-down, drag step, button-up.
void Down(CDornDoc& d, int tool, int x, int y) {
    // Slots 6 and 7 keep the press point. The rotation drag measures its angle from there, so Down
    // has to come before Drag.
    d.m_ToolState[6] = x;
    d.m_ToolState[7] = y;
    // The corner is chosen once, at the press. The distort release writes to the same handle, even
    // if the pointer has since come nearer to another corner.
    if (CDornDoc::IsFreeTransformTool(tool)) d.m_nTransformHandle = d.NearestTransformCorner(x, y);
}
void Drag(CDornDoc& d, int tool, int x, int y) {
    switch (tool) {
        case ID_LAYER_ROTATE_FREE:
            // With -999.0 as the angle, the angle is worked out from the pointer. A caller that
            // has an angle ready passes -1, -1 as the point instead.
            d.PreviewRotation(x, y, -999.0);
            break;
        case ID_FREE_TRANSFORM_SIZE:
            d.DragTransformEdge(x, y);
            break;
        case ID_FREE_TRANSFORM_DISTORT:
            d.DragTransformCorner(x, y);
            break;
        case ID_FREE_TRANSFORM_PERSPECTIVE:
            d.DragPerspectiveCorner(x, y);
            break;
    }
}
void Up(CDornDoc& d, int tool, int x, int y) {
    switch (tool) {
        case ID_LAYER_ROTATE_FREE:
            // Turns the layer by the angle last previewed, still without an undo entry;
            // ApplyFreeRotate records it.
            d.CommitRotation(0);
            break;
        case ID_FREE_TRANSFORM_SIZE:
            d.ApplyFreeTransformSize(0);
            break;
        case ID_FREE_TRANSFORM_DISTORT:
            // The release point goes into the quad before the apply, so the distort uses the final
            // position. Size and perspective keep the quad from the last drag step, because their
            // moves also shift neighbouring corners.
            d.m_pTransformQuad[d.m_nTransformHandle] = PointI{x, y};
            d.ApplyFreeTransformDistort(0);
            break;
        case ID_FREE_TRANSFORM_PERSPECTIVE:
            d.ApplyFreeTransformPerspective(0);
            break;
    }
}
// A press at `from`, drags through `via` to `to`, and the release there.
void Stroke(CDornDoc& d, int tool, PointI from, PointI via, PointI to) {
    Down(d, tool, from.x, from.y);
    Drag(d, tool, via.x, via.y);
    Drag(d, tool, to.x, to.y);
    Up(d, tool, to.x, to.y);
}

void StartMode(CDornDoc& d, int tool) {
    switch (tool) {
        case ID_FREE_TRANSFORM_SIZE:
            d.OnFreeTransformSize();
            break;
        case ID_FREE_TRANSFORM_DISTORT:
            d.OnFreeTransformDistort();
            break;
        case ID_FREE_TRANSFORM_PERSPECTIVE:
            d.OnFreeTransformPerspective();
            break;
        case ID_LAYER_ROTATE_FREE:
            d.OnRotateTool();
            break;
        case ID_STRETCH_SQUEEZE:
            d.OnStretchTool();
            break;
    }
}

// The composed canvas pixel (x, y), rows from the top, as 0xRRGGBB.
std::uint32_t CanvasPx(const std::vector<std::uint32_t>& bits, const CDornDoc& d, int x, int y) {
    const int W = d.m_Layers.nWidth, H = d.m_Layers.nHeight;
    // Composed rows are stored from the bottom up: with H = 200, canvas row 40 is read from stored
    // row 159. Masking off the top byte leaves a plain RGB value to compare.
    return bits[static_cast<std::size_t>(H - 1 - y) * W + x] & 0xFFFFFFu;
}
std::vector<std::uint32_t> Composite(const CDornDoc& d) {
    return Plaxon().ComposeCanvas(d.m_Layers, d.m_nHeadLayer, -1, d.m_nHeadLayer);
}
// The layer's transparency under canvas point (x, y) (rows from the top; outside the canvas too), -1
// outside the layer.
int LayerAlphaAt(const CDornDoc& d, int slot, int x, int y) {
    const LayerRecord& r = d.m_Layers.rec[slot];
    // Layer rows count from the bottom and a positive r.y moves the layer down. With height 30 and
    // r.y = 5, canvas row 29 is layer row 5, and row 34, below the canvas, is layer row 0.
    const int lx = x - r.x, ly = r.y + d.m_Layers.nHeight - 1 - y;
    if (lx < 0 || ly < 0 || lx >= r.nWidth || ly >= r.nHeight) return -1;
    return r.pTrans[static_cast<std::size_t>(ly) * r.nWidth + lx];
}

// ---- pure pieces --------------------------------------------------------------------------------------

TEST(FreeTransformCorners, NearestCornerTiesKeepTheLowerIndex) {
    TransformFixture f;
    const PointI quad[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::copy(std::begin(quad), std::end(quad), f.d().m_pTransformQuad);
    struct Case {
        int x, y, corner;
    };
    // (5, 5) is equally far from the four corners and gives 0; (10, 5) is 5 away from corners 1
    // and 2 and gives 1. A scan that replaces its best corner on equal distance would return the
    // higher index and fail here.
    for (const Case c : {Case{5, 5, 0}, Case{5, 0, 0}, Case{10, 5, 1}, Case{5, 10, 2}, Case{0, 5, 0},
                         Case{9, 9, 2}, Case{11, -1, 1}, Case{-4, 12, 3}}) {
        EXPECT_EQ(f.d().NearestTransformCorner(c.x, c.y), c.corner) << c.x << "," << c.y;
    }
    // Corners off the canvas count by their plain distance.
    f.d().m_pTransformQuad[2] = PointI{-30, -30};
    // The point is 2 columns and 1 row from corner 2 but about 40 from corner 0, so neither may be
    // clamped to the canvas first.
    EXPECT_EQ(f.d().NearestTransformCorner(-28, -29), 2);
}

TEST(FreeTransformAngles, DragAngleCountsAcrossTheWrap) {
    struct Case {
        int xs, ys, x, y;
        double expected;
    };
    // Centre (50, 50); angles grow counter-clockwise as shown (rows count down).
    const double tilt = std::atan2(10.0, 50.0) * 57.29582790879778;
    // An end on the ray to the right counts just below 0 (a level line gets the slope of 0.1).
    const double level = std::atan2(0.1, 50.0) * 57.29582790879778;
    // tilt is about 11.31 degrees. From (0, 40), at 180 - tilt, to (0, 60), at -(180 - tilt), the
    // raw difference is -337.38, and adding 360 once gives 22.62. The way back gives 337.38 and
    // needs no correction.
    for (const Case c : {Case{100, 50, 50, 0, 90.0 + level}, Case{50, 0, 100, 50, 270.0 - level},
                         Case{0, 40, 0, 60, 2 * tilt},          // above the left ray to below it: +360 once
                         Case{0, 60, 0, 40, 360.0 - 2 * tilt},  // below to above: a < 0, counted as it is
                         Case{50, 100, 100, 50, 90.0 - level}}) {
        SCOPED_TRACE(std::to_string(c.xs) + "," + std::to_string(c.ys) + " to " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        EXPECT_NEAR(CDornDoc::DragAngle(c.xs, c.ys, 50, 50, c.x, c.y), c.expected, 0.2);
    }
    EXPECT_DOUBLE_EQ(CDornDoc::DragAngle(0, 40, 50, 50, 0, 60),
                     LineAngleDegrees(0, 60, 50, 50) + 360.0 - LineAngleDegrees(0, 40, 50, 50));
}

TEST(FreeTransformAngles, CornerAngleAtRightAndStraightCornersAndWithoutRays) {
    struct Case {
        double xa, ya, xc, yc, xb, yb, expected;
    };
    // The angle is measured at the middle point (xc, yc). Rays in the same direction give 0 and
    // opposite ones 180. If an end coincides with the middle, its ray has no length and dividing
    // by it would give NaN, so 0 is expected.
    for (const Case c :
         {Case{0, 10, 0, 0, 10, 0, 90.0}, Case{-10, 0, 0, 0, 10, 0, 180.0}, Case{10, 0, 0, 0, 10, 0, 0.0},
          Case{0, 0, 0, 0, 10, 0, 0.0}, Case{5, 5, 0, 0, 0, 0, 0.0}, Case{3, 3, 3, 3, 3, 3, 0.0}}) {
        const double a = CDornDoc::CornerAngle(c.xa, c.ya, c.xc, c.yc, c.xb, c.yb);
        EXPECT_FALSE(std::isnan(a));
        EXPECT_NEAR(a, c.expected, 1e-6) << c.xa << "," << c.ya << " " << c.xc << "," << c.yc;
    }
    // Long straight rays whose cosine rounds past 1 still give 180, not NaN.
    for (double s : {1e7, 3.3e8, 7.1e15}) {
        // The three points lie on one line with the middle one halfway, so the true angle is 180.
        // acos returns NaN for an argument even slightly outside -1 to 1, so the cosine has to be
        // limited first.
        const double a = CDornDoc::CornerAngle(0, 0, s, s / 3, 2 * s, 2 * s / 3);
        EXPECT_FALSE(std::isnan(a)) << s;
        EXPECT_NEAR(a, 180.0, 1e-3) << s;
    }
}

// ---- set-up and drags ---------------------------------------------------------------------------------

TEST(FreeTransformSize, SetUpTakesTheContentClampedToTheCanvas) {
    TransformFixture f(40, 30);
    // A layer wider and taller than the canvas, off the origin, opaque everywhere.
    CDornDoc::NewLayerParams p;
    // Placed at x -7, y 5, the 60 x 50 layer covers columns -7 to 52 and rows -15 to 34 from the
    // top. It sticks out on all four sides of the 40 x 30 canvas, so each edge needs the clamp.
    p.slot = 0;
    p.x = -7;
    p.y = 5;
    p.width = 60;
    p.height = 50;
    p.canvasWidth = 40;
    p.canvasHeight = 30;
    p.alphaFill = 255;
    ASSERT_TRUE(f.d().CreateLayer(p));
    f.host.toolBarRect = RectI{0, 20, 800, 50};
    f.d().OnFreeTransformSize();
    EXPECT_EQ(f.host.values.m_nCurTool, ID_FREE_TRANSFORM_SIZE);
    EXPECT_EQ(f.host.values.m_nPopupY, 50 - 30 / 3);
    EXPECT_EQ(f.host.stripTitle[kStripFreeTransform], "자유변형(크기조정)");
    EXPECT_TRUE(f.host.stripShown[kStripFreeTransform]);
    for (int k = 0; k < 4; ++k) {
        EXPECT_GE(f.Q(k).x, 0);
        EXPECT_LE(f.Q(k).x, 39);
        EXPECT_GE(f.Q(k).y, 0);
        EXPECT_LE(f.Q(k).y, 29);
    }
    // Size mode numbers its corners 0 bottom left, 1 bottom right, 2 top right, 3 top left.
    // Distort and perspective start at the top left and run clockwise, so the same index means
    // another place there.
    EXPECT_EQ(f.Q(0), (PointI{0, 29}));
    EXPECT_EQ(f.Q(2), (PointI{39, 0}));
    EXPECT_GT(f.OutlineCells(), 0);
}

TEST(FreeTransformSize, DraggingCornerZeroMovesCornerThreeInXAndCornerOneInY) {
    TransformFixture f(40, 30);
    f.FillDistinct(0);
    f.d().OnFreeTransformSize();
    const PointI before[4] = {f.Q(0), f.Q(1), f.Q(2), f.Q(3)};
    ASSERT_EQ(before[0], (PointI{0, 29}));
    Down(f.d(), ID_FREE_TRANSFORM_SIZE, 1, 28);
    ASSERT_EQ(f.d().m_nTransformHandle, 0);
    f.d().DragTransformEdge(5, 25);
    // The rectangle stays upright: corner 3 shares corner 0's column and takes x 5, corner 1
    // shares its row and takes y 25, and the opposite corner 2 holds still at (39, 0).
    EXPECT_EQ(f.Q(0), (PointI{5, 25}));
    EXPECT_EQ(f.Q(3), (PointI{5, before[3].y}));
    EXPECT_EQ(f.Q(1), (PointI{before[1].x, 25}));
    EXPECT_EQ(f.Q(2), before[2]);
    EXPECT_GT(f.OutlineCells(), 0);
}

TEST(FreeTransformPerspective, AHorizontalDragMovesTheNeighbourTheOtherWay) {
    TransformFixture f(40, 30);
    f.d().OnFreeTransformPerspective();
    EXPECT_EQ(f.host.stripTitle[kStripFreeTransform], "자유변형(원근)");
    Down(f.d(), ID_FREE_TRANSFORM_PERSPECTIVE, 0, 0);
    // Corner 0 goes 20 to the right from 0 and corner 1 goes 20 to the left from 39, to 19.
    // Nothing stops the two from passing each other.
    f.d().DragPerspectiveCorner(20, 0);
    EXPECT_EQ(f.Q(0), (PointI{20, 0}));
    EXPECT_EQ(f.Q(1), (PointI{39 - 20, 0}));
    EXPECT_EQ(f.Q(2), (PointI{39, 29}));
    EXPECT_EQ(f.Q(3), (PointI{0, 29}));
    // A vertical drag of corner 3 moves corner 0 the other way along the left edge.
    f.d().m_nTransformHandle = 3;
    // The handle is set directly, without a press. Going from row 29 to 24 outweighs the one
    // column, so the drag counts as vertical: corner 3 keeps x 0, and corner 0 goes 5 down while
    // keeping its x of 20.
    f.d().DragPerspectiveCorner(1, 24);
    EXPECT_EQ(f.Q(3), (PointI{0, 24}));
    EXPECT_EQ(f.Q(0), (PointI{20, 5}));
}

TEST(FreeTransformDistort, SetUpDrawsTheCanvasRectangleAndItsDiagonalsAndRefusesText) {
    TransformFixture f(40, 30, 2);
    f.d().OnFreeTransformDistort();
    EXPECT_EQ(f.host.stripTitle[kStripFreeTransform], "자유변형(왜곡)");
    EXPECT_EQ(f.Q(1), (PointI{39, 0}));
    EXPECT_EQ(f.Q(3), (PointI{0, 29}));
    // The diagonals cross the middle.
    const LayerTable& t = f.d().m_Layers;
    // The exact middle of a 40 x 30 canvas is (19.5, 14.5), between cells, so rounding decides
    // whether a diagonal hits row 14 or 15 at column 20. Either is accepted.
    EXPECT_EQ(t.pSelMask[static_cast<std::size_t>(15) * t.nSelW + 20] == 2 ||
                  t.pSelMask[static_cast<std::size_t>(14) * t.nSelW + 20] == 2,
              true);
    // Puts the current tool back to -1, so a tool wrongly selected by a refused command below
    // would show.
    f.d().CancelFreeTransform();

    f.MakeText(1, u"가");
    f.d().SelectLayer(1);
    f.host.Clear();
    const DocPicture before = PictureOf(f.d());
    // Size mode is not in this list because it accepts a text layer and scales its font.
    for (int tool : {ID_FREE_TRANSFORM_DISTORT, ID_FREE_TRANSFORM_PERSPECTIVE, ID_LAYER_ROTATE_FREE}) {
        f.host.messages.clear();
        StartMode(f.d(), tool);
        EXPECT_EQ(f.host.messages, std::vector<std::string>{kTextCurrent}) << tool;
        EXPECT_EQ(f.host.values.m_nCurTool, -1) << tool;
        EXPECT_EQ(PictureOf(f.d()), before) << tool;
    }
    EXPECT_EQ(f.host.Count("SelectTool"), 0);
}

TEST(FreeTransformDistort, AtZoomTwoTheApplyAsksForOneHundredPercentAndChangesNothing) {
    TransformFixture f(40, 30);
    f.FillDistinct(0);
    f.Commit();
    f.d().OnFreeTransformDistort();
    const DocPicture before = PictureOf(f.d());
    const int pos = f.d().m_nUndoPos;
    f.d().m_fZoom = 2.0f;
    // The drags move the quad, but the release refuses to apply at zoom 2: it sends the message,
    // sets the zoom to 1 and leaves the pixels as they were.
    Stroke(f.d(), ID_FREE_TRANSFORM_DISTORT, {0, 0}, {3, 3}, {6, 4});
    EXPECT_EQ(f.host.messages, std::vector<std::string>{kZoomMsg});
    EXPECT_EQ(f.d().m_fZoom, 1.0f);
    EXPECT_EQ(PictureOf(f.d()), before);
    // A commit at another zoom records nothing either.
    f.host.messages.clear();
    // The refused stroke has already reset the zoom to 1, so it must be 2 again to reach the
    // commit's own check. The tool stays current afterwards, which leaves the mode open for
    // another try.
    f.d().m_fZoom = 2.0f;
    f.d().CommitFreeTransform();
    EXPECT_EQ(f.host.messages, std::vector<std::string>{kZoomMsg});
    EXPECT_EQ(f.d().m_nUndoPos, pos);
    EXPECT_EQ(f.host.values.m_nCurTool, ID_FREE_TRANSFORM_DISTORT);
}

TEST(FreeTransformDistort, ACommitOfAQuadTheWarpCannotMapRecordsNothing) {
    TransformFixture f(40, 30);
    f.FillDistinct(0);
    f.Commit();
    const DocPicture before = PictureOf(f.d());
    const int pos = f.d().m_nUndoPos;
    f.d().OnFreeTransformDistort();
    // Two corners on one point: an edge of no length.
    Stroke(f.d(), ID_FREE_TRANSFORM_DISTORT, {39, 0}, {10, 5}, {0, 0});
    EXPECT_EQ(PictureOf(f.d()), before);
    f.d().CommitFreeTransform();
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_NE(f.host.messages[0], kZoomMsg);
    EXPECT_EQ(f.d().m_nUndoPos, pos);
    EXPECT_EQ(PictureOf(f.d()), before);
    EXPECT_EQ(f.host.values.m_nCurTool, ID_FREE_TRANSFORM_DISTORT);
    // Undo goes from the fixture's own entry at pos to pos - 1. Had the failed commit pushed an
    // entry, this undo would only have come back to pos.
    f.d().OnEditUndo();
    EXPECT_EQ(f.d().m_nUndoPos, pos - 1);
}

// ---- the whole protocol per mode ----------------------------------------------------------------------

struct ModeCase {
    int tool;
    // A commit pushes two entries: applied names the first, committed the second.
    const char* applied;
    const char* committed;
    PointI from, via, to;
};

TEST(FreeTransformProtocol, EachModeRecordsItsTwoEntriesAndUndoGivesBackTheBytesBefore) {
    // {39, 0} picks corner 2 in size mode, the top right; {39, 29} picks corner 2 in distort mode,
    // the bottom right; {0, 0} picks corner 0 in perspective mode.
    for (const ModeCase c :
         {ModeCase{ID_FREE_TRANSFORM_SIZE, "자유변환", "자유변형_크기", {39, 0}, {30, 4}, {25, 6}},
          ModeCase{ID_FREE_TRANSFORM_DISTORT, "자유변환", "자유변형_왜곡", {39, 29}, {33, 25}, {30, 22}},
          ModeCase{
              ID_FREE_TRANSFORM_PERSPECTIVE, "자유변환(원근)", "자유변형_원근", {0, 0}, {4, 0}, {8, 1}}}) {
        SCOPED_TRACE(c.committed);
        TransformFixture f(40, 30, 2);
        f.FillDistinct(0);
        f.FillDistinct(1, 90);
        // Transparent diagonals make the comparison cover transparency too, so a restore of
        // colours alone would fail.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                if ((x + y) % 3 == 0) f.SetAlpha(1, x, y, 0);
        // A step first, so the state before the mode lives in a layer file of its own.
        f.Commit();
        const DocPicture before = PictureOf(f.d());
        const int pos = f.d().m_nUndoPos;
        ASSERT_GE(pos, 1);

        // Cancel gives back every byte.
        StartMode(f.d(), c.tool);
        Stroke(f.d(), c.tool, c.from, c.via, c.to);
        EXPECT_NE(PictureOf(f.d()), before);
        f.d().CancelFreeTransform();
        EXPECT_EQ(PictureOf(f.d()), before);
        EXPECT_EQ(f.d().m_nUndoPos, pos);
        EXPECT_EQ(f.host.values.m_nCurTool, -1);
        EXPECT_FALSE(f.host.stripShown[kStripFreeTransform]);

        // Down, drags, up, a second stroke, then OK.
        StartMode(f.d(), c.tool);
        Stroke(f.d(), c.tool, c.from, c.via, c.to);
        const DocPicture preview = PictureOf(f.d());
        EXPECT_NE(preview, before);
        EXPECT_EQ(f.d().m_nUndoPos, pos);
        // The second press is at the first stroke's end point, beside the moved corner, so the
        // same handle is chosen again.
        Stroke(f.d(), c.tool, c.to, c.via, c.to);
        f.host.Clear();
        f.d().CommitFreeTransform();
        EXPECT_TRUE(f.host.messages.empty());
        ASSERT_EQ(f.d().m_nUndoPos, pos + 2);
        EXPECT_EQ(RecordName(f.d(), pos + 1), c.applied);
        EXPECT_EQ(RecordName(f.d(), pos + 2), c.committed);
        EXPECT_EQ(f.d().m_Undo[pos + 2].nAction, kUndoCanvas);
        EXPECT_EQ(f.host.values.m_nCurTool, -1);
        EXPECT_EQ(f.host.Count("ResetToolButtons"), 1);
        EXPECT_EQ(f.OutlineCells(), 0);
        const DocPicture committed = PictureOf(f.d());
        EXPECT_NE(committed, before);

        // Each entry undoes to its own state; the first gives back the bytes from before the mode.
        f.d().OnEditUndo();
        EXPECT_EQ(f.d().m_nUndoPos, pos + 1);
        // The applied entry already holds the final pixels, so undoing the canvas entry leaves the
        // picture unchanged. Only the second undo brings back the earlier bytes.
        EXPECT_EQ(PictureOf(f.d()), committed);
        f.d().OnEditUndo();
        EXPECT_EQ(f.d().m_nUndoPos, pos);
        EXPECT_EQ(PictureOf(f.d()), before);
        f.d().OnEditRedo();
        f.d().OnEditRedo();
        EXPECT_EQ(f.d().m_nUndoPos, pos + 2);
        EXPECT_EQ(PictureOf(f.d()), committed);
        ExpectChainInvariants(f.d());
    }
}

TEST(FreeRotation, DragReleaseAndOkRecordOneEntryAndUndoGivesBackTheBytesBefore) {
    TransformFixture f(40, 30, 2);
    f.FillDistinct(0);
    f.FillDistinct(1, 40);
    f.Commit();
    f.d().SelectLayer(1);
    const DocPicture before = PictureOf(f.d());
    const int pos = f.d().m_nUndoPos;
    // With the strip open its offset is added to the drag angle; 0.0 keeps the texts below equal
    // to the drag alone.
    f.host.rotateStrip = true;
    f.host.rotateOffset = 0.0;

    // Around the centre (20, 15): from below right (-45 degrees) to above right, then to straight up.
    f.d().OnRotateTool();
    EXPECT_EQ(f.host.values.m_nCurTool, ID_LAYER_ROTATE_FREE);
    EXPECT_TRUE(f.host.stripShown[kStripRotateAngle]);
    Down(f.d(), ID_LAYER_ROTATE_FREE, 39, 34);
    // The press at (39, 34) is 19 right of and 19 below the centre, at -45 degrees. (39, -4) is 19
    // right and 19 above, at +45, so the turn is 90.
    Drag(f.d(), ID_LAYER_ROTATE_FREE, 39, -4);
    EXPECT_EQ(f.host.rotateAngleText, "90.000");
    EXPECT_EQ(PictureOf(f.d()), before);  // the drag shows only the outline
    // Straight up is 90 degrees, and 90 - (-45) = 135. The angle counts from the press, not from
    // the previous drag step.
    Drag(f.d(), ID_LAYER_ROTATE_FREE, 20, -4);
    EXPECT_EQ(f.host.rotateAngleText, "135.000");
    EXPECT_GT(f.OutlineCells(), 0);
    Up(f.d(), ID_LAYER_ROTATE_FREE, 20, -4);
    const DocPicture turned = PictureOf(f.d());
    EXPECT_NE(turned, before);
    // Turned by 135 degrees, a 40 x 30 box spans about (40 + 30) * 0.707 = 49.5 columns, so the
    // layer grows instead of losing its corners.
    EXPECT_GT(f.rec(1).nWidth, 40);  // the turned box is larger than the canvas
    EXPECT_EQ(f.d().m_nUndoPos, pos);

    // Cancel: identical bytes.
    f.d().CancelFreeTransform();
    EXPECT_EQ(PictureOf(f.d()), before);
    EXPECT_EQ(f.host.values.m_nCurTool, -1);

    f.d().OnRotateTool();
    Down(f.d(), ID_LAYER_ROTATE_FREE, 39, 34);
    Drag(f.d(), ID_LAYER_ROTATE_FREE, 20, -4);
    Up(f.d(), ID_LAYER_ROTATE_FREE, 20, -4);
    // Unlike the commit of the quad modes, this pushes a single entry, so one undo restores the
    // earlier bytes.
    f.d().ApplyFreeRotate();
    ASSERT_EQ(f.d().m_nUndoPos, pos + 1);
    EXPECT_EQ(RecordName(f.d(), pos + 1), "자유회전");
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
    EXPECT_FALSE(f.host.stripShown[kStripRotateAngle]);
    const DocPicture committed = PictureOf(f.d());
    EXPECT_NE(committed, before);
    f.d().OnEditUndo();
    EXPECT_EQ(PictureOf(f.d()), before);
    f.d().OnEditRedo();
    EXPECT_EQ(PictureOf(f.d()), committed);
    ExpectChainInvariants(f.d());
}

TEST(FreeRotation, TheDialOffsetIsAddedAndTheAngleWrapsIntoZeroTo360) {
    TransformFixture f(40, 30);
    f.host.rotateStrip = true;
    f.host.rotateOffset = 300.0;
    f.d().OnRotateTool();
    Down(f.d(), ID_LAYER_ROTATE_FREE, 39, 34);
    Drag(f.d(), ID_LAYER_ROTATE_FREE, 39, -4);  // 90 + 300 = 390 -> 30
    EXPECT_EQ(f.host.rotateAngleText, "30.000");
    f.host.rotateOffset = -200.0;
    // No new press comes between the drags, so this one is again measured from (39, 34) and gives
    // 90 before the offset; the turns do not add up.
    Drag(f.d(), ID_LAYER_ROTATE_FREE, 39, -4);  // 90 - 200 = -110 -> 250
    EXPECT_EQ(f.host.rotateAngleText, "250.000");
    // Without the strip no offset is added.
    f.host.rotateStrip = false;
    f.host.rotateAngleText.clear();
    Drag(f.d(), ID_LAYER_ROTATE_FREE, 39, -4);
    EXPECT_EQ(f.host.rotateAngleText, "90.000");
}

TEST(FreeRotation, NoOutlineAtQuarterTurns) {
    TransformFixture f(40, 30);
    f.d().OnRotateTool();
    for (double a : {0.0, 90.0, 180.0, 270.0}) {
        f.d().PreviewRotation(-1, -1, a);
        EXPECT_EQ(f.OutlineCells(), 0) << a;
    }
    f.d().PreviewRotation(-1, -1, 30.0);
    EXPECT_GT(f.OutlineCells(), 0);
    // A release at a quarter turn still turns the layer: 90 degrees gives a 30 x 40 box.
    f.d().PreviewRotation(-1, -1, 90.0);
    // The commit uses the angle of the last preview, 90, although that preview drew no outline.
    f.d().CommitRotation(0);
    int contentW = 0;
    const RectI b = f.d().LayerBounds(0);
    contentW = b.right - b.left + 1;
    EXPECT_EQ(contentW, 30);
}

// ---- size mode placement ------------------------------------------------------------------------------

TEST(FreeTransformSize, ContentOffTheOriginLandsExactlyInTheDraggedRectangle) {
    struct Case {
        PointI to;  // where the bottom-right corner is dragged
    };
    // The first target doubles the 30 x 20 block to columns 100 to 159 and rows 40 to 79. The
    // second makes it 250 x 200, which passes the canvas by 50 columns and 40 rows.
    for (const Case c : {Case{{159, 79}}, Case{{349, 239}}}) {
        SCOPED_TRACE(std::to_string(c.to.x) + "," + std::to_string(c.to.y));
        TransformFixture f(300, 200, 2);
        // Content: a 30 x 20 red block at canvas (100, 40) in the canvas-sized upper layer.
        for (int y = 40; y < 60; ++y)
            for (int x = 100; x < 130; ++x) {
                f.SetPx(1, x, 199 - y, 0xFF0000);
                f.SetAlpha(1, x, 199 - y, 255);
            }
        f.d().SelectLayer(1);
        f.Commit();
        f.d().OnFreeTransformSize();
        ASSERT_EQ(f.Q(0), (PointI{100, 59}));
        ASSERT_EQ(f.Q(2), (PointI{129, 40}));
        // The press takes corner 1, the bottom right in this mode. Corner 3 at (100, 40) stays,
        // which fixes the left and top edges.
        Stroke(f.d(), ID_FREE_TRANSFORM_SIZE, {129, 59}, {140, 70}, c.to);
        const std::vector<std::uint32_t> bits = Composite(f.d());
        ASSERT_EQ(bits.size(), 300u * 200u);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                const bool inside = x >= 100 && x <= c.to.x && y >= 40 && y <= c.to.y;
                // Only pure red or pure white passes, so an edge that is blended or one pixel off
                // fails.
                ASSERT_EQ(CanvasPx(bits, f.d(), x, y), inside ? 0xFF0000u : 0xFFFFFFu) << x << "," << y;
            }
        // Past the canvas the layer holds the rest of the rectangle: nothing is clipped.
        EXPECT_EQ(LayerAlphaAt(f.d(), 1, c.to.x, c.to.y), 255);
        EXPECT_EQ(LayerAlphaAt(f.d(), 1, 100, 40), 255);
        // Just past the edge both outcomes are accepted: a transparent cell gives 0, and a layer
        // that ends there gives -1.
        EXPECT_LE(LayerAlphaAt(f.d(), 1, c.to.x + 1, c.to.y), 0);
        EXPECT_LE(LayerAlphaAt(f.d(), 1, 99, 40), 0);
        f.d().CommitFreeTransform();
        EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "자유변형_크기");
        ExpectChainInvariants(f.d());
    }
}

TEST(FreeTransformSize, ATextLayerKeepsItsTextWhenTheTransformGrowsIt) {
    TransformFixture f(60, 40, 2);
    f.MakeText(1, u"가나다");
    LayerRecord& r = f.rec(1);
    r.nFontSize = 20;
    r.nTextX = 10;
    r.nTextY = 10;
    r.clrText = 0x00112233;
    std::u16string face = u"굴림";
    std::copy(face.begin(), face.end(), r.szFace);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 30; ++x) f.SetAlpha(1, x, y, 255);
    f.d().SelectLayer(1);
    f.Commit();
    f.d().OnFreeTransformSize();
    EXPECT_TRUE(f.host.messages.empty());
    // Content at canvas columns 10..29, rows 20..29: its right edge dragged far past the canvas.
    Stroke(f.d(), ID_FREE_TRANSFORM_SIZE, {29, 29}, {50, 35}, {69, 39});
    EXPECT_GT(f.rec(1).nWidth, 60);
    EXPECT_EQ(f.rec(1).nKind, kLayerText);
    EXPECT_EQ(f.TextOf(1), u"가나다");
    EXPECT_EQ(f.rec(1).clrText, 0x00112233u);
    EXPECT_EQ(std::u16string(f.rec(1).szFace), u"굴림");
    EXPECT_EQ(f.rec(1).nFontSize, 40);  // three times as wide, twice as tall: the smaller scale
    f.d().CommitFreeTransform();
    EXPECT_EQ(f.TextOf(1), u"가나다");
    // Two undos, because the size commit pushed two entries.
    f.d().OnEditUndo();
    f.d().OnEditUndo();
    EXPECT_EQ(f.TextOf(1), u"가나다");
    EXPECT_EQ(f.rec(1).nWidth, 60);
}

// ---- stretch and squeeze ------------------------------------------------------------------------------

TEST(StretchSqueeze, ARefusedSwitchKeepsTheToolAndTheApplyNeedsAnArea) {
    TransformFixture f(40, 30);
    f.FillDistinct(0);
    // The value only has to differ from -1 and the stretch tool's id, to show that a refused
    // switch neither changes nor clears the current tool.
    f.host.values.m_nCurTool = 1342;
    f.host.refuseTools = true;
    f.d().OnStretchTool();
    EXPECT_EQ(f.host.values.m_nCurTool, 1342);
    EXPECT_FALSE(f.host.stripShown[kStripFaceTrans]);
    f.host.refuseTools = false;
    f.d().OnStretchTool();
    EXPECT_EQ(f.host.values.m_nCurTool, ID_STRETCH_SQUEEZE);
    EXPECT_TRUE(f.host.stripShown[kStripFaceTrans]);

    const DocPicture before = PictureOf(f.d());
    f.host.faceStrength = "1.5";
    struct Case {
        int x, w, h;
    };
    // The warp needs a centre that is not negative and a width and height of at least 2. The first
    // case fails on the centre alone, the others on the size alone.
    for (const Case c : {Case{-1, 10, 10}, Case{20, 1, 10}, Case{20, 10, 1}, Case{20, 0, 0}}) {
        f.host.faceAreaWidth = c.w;
        f.host.faceAreaHeight = c.h;
        EXPECT_FALSE(f.d().ApplyFaceWarp(c.x, 15)) << c.x << " " << c.w << "x" << c.h;
        EXPECT_EQ(PictureOf(f.d()), before);
    }
}

TEST(StretchSqueeze, AnApplyWarpsTheAreaAndIsRecordedOnceAsTheStripsOkDoes) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        TransformFixture f(40, 30);
        f.FillDistinct(0);
        f.Commit();
        const DocPicture before = PictureOf(f.d());
        const int pos = f.d().m_nUndoPos;
        f.host.values.m_nFaceTransMode = mode;
        f.d().OnStretchTool();
        f.host.faceAreaWidth = 12;
        f.host.faceAreaHeight = 10;
        f.host.faceStrength = "2.0";
        // The area is 12 x 10 around (20, 15): 20 - 6 to 20 + 6 gives columns 14 to 26, and 15 - 5
        // to 15 + 5 gives rows 10 to 20.
        ASSERT_TRUE(f.d().ApplyFaceWarp(20, 15));
        const DocPicture warped = PictureOf(f.d());
        EXPECT_NE(warped, before);
        // Only the area changed.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                if (x < 14 || x > 26 || y < 10 || y > 20) {
                    ASSERT_EQ(f.Px(0, x, y), CmdFixture::Id(x, y)) << x << "," << y;
                }
        // The strip's OK.
        f.d().PushUndo("늘리고쭈구리기", kUndoPixels, -1);
        EXPECT_EQ(RecordName(f.d(), pos + 1), "늘리고쭈구리기");
        f.d().OnEditUndo();
        EXPECT_EQ(PictureOf(f.d()), before);
        f.d().OnEditRedo();
        EXPECT_EQ(PictureOf(f.d()), warped);
    }
}

TEST(StretchSqueeze, ATextLayerIsRefusedWithItsMessage) {
    TransformFixture f(40, 30, 2);
    f.MakeText(1, u"가");
    f.d().SelectLayer(1);
    f.d().OnStretchTool();
    const DocPicture before = PictureOf(f.d());
    f.host.faceAreaWidth = 10;
    f.host.faceAreaHeight = 10;
    // Drops anything sent while the tool was opened, so the message found below is the apply's own
    // refusal.
    f.host.messages.clear();
    EXPECT_FALSE(f.d().ApplyFaceWarp(20, 15));
    EXPECT_EQ(f.host.messages, std::vector<std::string>{kTextMsg});
    EXPECT_EQ(PictureOf(f.d()), before);
}

}  // namespace
