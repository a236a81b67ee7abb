// The painting tools through the document: layer growth of the point mapping, each tool's mouse
// protocol with its pixels and history entry, text-layer refusal, the gradient formulas, the tool
// commands' option groups and the zoom steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "res/command_ids.h"
#include "tests/document/command_fixture.h"

namespace {

// Colour of an untouched pixel in the fixture's picture, written with red in the high byte. Checks
// compare against it to tell painted pixels from unpainted ones, which works because the fixture's
// foreground colour is black.
constexpr std::uint32_t kWhite = 0xFFFFFF;

// A document with a true-colour picture whose layer is opaque, with a black 1-pixel brush.
struct ToolFixture : CmdFixture {
    // The order matters: the brush settings come first, then Commit() makes the picture the
    // committed state, and only then is the undo position taken, so Pushed() lists just what a
    // test adds. host.Clear() drops the messages and calls recorded so far but leaves host.values
    // as they are.
    explicit ToolFixture(int w = 32, int h = 32) : CmdFixture(w, h) {
        FrameValues& f = host.values;
        f.m_clrFore = RGB(0, 0, 0);
        f.m_nBrushWidth = 1;
        f.m_nBrushTip = 0;
        Commit();
        base = d().m_nUndoPos;
        host.Clear();
    }
    int cur() { return d().m_nCurLayer; }
    // Layer pixel under view point (vx, vy) at zoom 1 for a layer at the canvas origin.
    std::uint32_t At(int vx, int vy) {
        // View y runs downwards while layer rows run upwards from the bottom, hence the
        // subtraction from the canvas height (not the layer's own). With a canvas 8 high and the
        // layer at 0, view y 2 is row 5. Subtracting r.x and adding r.y keeps the lookup right
        // after growth: with r.x = -10, view x 0 reads column 10.
        const LayerRecord& r = rec(cur());
        return Px(cur(), vx - r.x, r.y + d().m_Layers.nHeight - 1 - vy);
    }
    int AlphaAt(int vx, int vy) {
        // Same mapping as At(), but reading the opacity plane: 255 is opaque, 0 is clear.
        const LayerRecord& r = rec(cur());
        return Alpha(cur(), vx - r.x, r.y + d().m_Layers.nHeight - 1 - vy);
    }
    // A full stroke: press at the first point, drag through the rest, release at the last.
    void Stroke(int tool, std::vector<PointI> pts) {
        // The points must not be empty, since front() and back() are read. A single point gives a
        // press and a release with no drag step. The calls are expected to return true even where
        // the tool refuses to paint, because true means the event was handled.
        host.values.m_nCurTool = tool;
        EXPECT_TRUE(d().ToolButtonDown(tool, pts.front().x, pts.front().y));
        for (std::size_t i = 1; i < pts.size(); ++i) EXPECT_TRUE(d().ToolDragStep(tool, pts[i].x, pts[i].y));
        EXPECT_TRUE(d().ToolButtonUp(tool, pts.back().x, pts.back().y));
    }
    std::vector<std::string> Pushed() {
        std::vector<std::string> out;
        // Entries up to base belong to the setup. A test that commits more content of its own has
        // to move base forward first, or those entries could be counted as the tool's.
        for (int i = base + 1; i <= d().m_nUndoPos; ++i) out.push_back(RecordName(d(), i));
        return out;
    }
    std::vector<std::uint8_t> LayerBytes() {
        const LayerRecord& r = rec(cur());
        // Colour bytes and opacity plane are joined into one vector, so a single comparison covers
        // both. It is a copy, so it stays usable as a "before" image when the layer is later
        // painted or resized.
        std::vector<std::uint8_t> v = Bytes(r.pBits, r.nBitsSize);
        const std::vector<std::uint8_t> a = Bytes(r.pTrans, r.nPlaneSize);
        v.insert(v.end(), a.begin(), a.end());
        return v;
    }
    // Undo position at the end of the setup; history entries above it come from the test itself.
    int base = 0;
};

using Names = std::vector<std::string>;

// ---- point mapping and layer growth -----------------------------------------------------------------

TEST(ToolPointMapping, GrowsTheLayerAndKeepsPixelsInPlace) {
    // One view point and the layer expected after mapping it. colOff and rowOff say how far the
    // old content moved inside the enlarged buffer: columns shift on growth to the left, rows on
    // growth below row 0.
    struct Case {
        int vx, vy;          // view point
        int w, h, x, y;      // layer afterwards
        int colOff, rowOff;  // where old pixel (0, 0) went
    };
    // The start is a 100 x 100 layer at the origin. Past the left or bottom edge the content
    // shifts by the overshoot alone and the 15 spare columns or rows land on the opposite side:
    // view y 105 is row 99 - 105 = -6, so the height becomes 100 + 6 + 15 = 121 with rowOff 6.
    // View y -3 is row 102, an overshoot of 2, giving 117.
    const Case cases[] = {
        {50, 50, 100, 100, 0, 0, 0, 0},      // inside: nothing happens
        {-10, 50, 125, 100, -10, 0, 10, 0},  // left: the overshoot plus 15, x moves left
        {99, 50, 100, 100, 0, 0, 0, 0},      // last column is inside
        {100, 50, 115, 100, 0, 0, 0, 0},     // the far edge is outside: it grows
        {120, 50, 135, 100, 0, 0, 0, 0},     // right: overshoot 20 plus 15
        {50, 105, 100, 121, 0, 6, 0, 6},     // below row 0: rows move up, y grows
        {50, -3, 100, 117, 0, 0, 0, 0},      // above the top row
        {-5, 104, 120, 120, -5, 5, 5, 5},    // both at once
    };
    for (const Case& c : cases) {
        // A fresh document per case, since growth is permanent and would change the starting size
        // for the next one. The distinct pixel colours make even a shift by one column or row show
        // up.
        ToolFixture f(100, 100);
        f.FillDistinct(0);
        f.Commit();
        PointI p;
        EXPECT_TRUE(f.d().ViewToLayerPoint(p, c.vx, c.vy, 1, 1)) << c.vx << "," << c.vy;
        const LayerRecord& r = f.rec(0);
        EXPECT_EQ(r.nWidth, c.w) << c.vx << "," << c.vy;
        EXPECT_EQ(r.nHeight, c.h) << c.vx << "," << c.vy;
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        // The returned point is in the coordinates of the layer after growth, so callers can index
        // the buffer with it directly.
        EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < r.nWidth && p.y < r.nHeight);
        // Every old pixel kept its place; new pixels are clear.
        bool kept = true;
        for (int y = 0; y < 100 && kept; ++y)
            for (int x = 0; x < 100 && kept; ++x)
                kept = f.Px(0, x + c.colOff, y + c.rowOff) == CmdFixture::Id(x, y) &&
                       f.Alpha(0, x + c.colOff, y + c.rowOff) == 255;
        EXPECT_TRUE(kept) << c.vx << "," << c.vy;
        // Only growth in width is probed for clear pixels. The new column is 0 when the content
        // moved right and the last one otherwise; row rowOff is an old row, so the column alone
        // makes the pixel new.
        if (c.w > 100) {
            const int nx = c.colOff > 0 ? 0 : c.w - 1;
            EXPECT_EQ(f.Alpha(0, nx, c.rowOff), 0);
            EXPECT_EQ(f.Px(0, nx, c.rowOff), 0u);
        }
        // The grown layer is the committed state, and the selection mask follows it.
        EXPECT_EQ(f.d().m_SnapA.rec[0].nWidth, c.w);
        // The selection mask has to match the layer's width and offset, because it is indexed with
        // layer coordinates; a stale width would make lookups land on the wrong pixels.
        EXPECT_EQ(f.d().m_Layers.nSelW, c.w);
        EXPECT_EQ(f.d().m_Layers.nSelX, c.x);
        ExpectChainInvariants(f.d());
    }
}

TEST(ToolPointMapping, TextLayerKeepsItsTextWhenItGrows) {
    ToolFixture f(20, 20);
    f.MakeText(0, u"가나다");
    PointI p;
    EXPECT_TRUE(f.d().ViewToLayerPoint(p, 25, 5, 1, 0));
    // View x 25 overshoots the 20 columns by 5, so the width is 20 + 5 + 15 = 40.
    EXPECT_EQ(f.rec(0).nWidth, 40);
    EXPECT_EQ(f.TextOf(0), u"가나다");
}

TEST(ToolPointMapping, RefusesAGrowthBeyondTheBufferCeiling) {
    ToolFixture f(20, 20);
    PointI p;
    // Both coordinates fit a 32-bit int, but a layer reaching them would need about 4e18 pixels.
    // The mapping has to fail before it touches the layer, which therefore keeps its 20 x 20 size
    // and its chain intact.
    EXPECT_FALSE(f.d().ViewToLayerPoint(p, 2000000000, -2000000000, 1, 1));
    EXPECT_EQ(f.rec(0).nWidth, 20);
    EXPECT_EQ(f.rec(0).nHeight, 20);
    ExpectChainInvariants(f.d());
}

// ---- the painting tools' protocols --------------------------------------------------------------------

TEST(ToolProtocol, BrushAndEraserStrokesAccumulateAndPushOnce) {
    ToolFixture f;
    f.Stroke(ID_TOOL_BRUSH, {{4, 10}, {10, 10}, {10, 20}});
    // Both segments stay: freehand tools commit every step.
    EXPECT_NE(f.At(7, 10), kWhite);
    // Lies on the second segment, as (7, 10) lies on the first. Three mouse positions still make
    // one history entry.
    EXPECT_NE(f.At(10, 15), kWhite);
    EXPECT_EQ(f.At(25, 25), kWhite);
    EXPECT_EQ(f.Pushed(), (Names{"붓그리기"}));
    // The release puts the stored stroke position back to -1, so the next press does not continue
    // from the old end.
    EXPECT_EQ(f.d().m_ToolState[0], -1);

    f.Stroke(ID_TOOL_ERASER, {{20, 4}, {28, 4}});
    // The eraser works on opacity, so the check reads alpha instead of colour. It asks for less
    // than 255, not for fully clear.
    EXPECT_LT(f.AlphaAt(24, 4), 255);
    EXPECT_EQ(f.AlphaAt(24, 20), 255);
    // base was not moved between the strokes, so the brush entry is still listed ahead of the
    // eraser's.
    EXPECT_EQ(f.Pushed(), (Names{"붓그리기", "영역지우기"}));
}

TEST(ToolProtocol, LineIsRedrawnFromTheCommittedStateAtEveryStep) {
    ToolFixture f;
    f.Stroke(ID_TOOL_LINE, {{2, 2}, {28, 2}, {2, 28}, {2, 20}});
    // The intermediate lines leave no trail; only the released one stays.
    EXPECT_EQ(f.At(20, 2), kWhite);
    // This point is on the straight line from (28, 2) to (2, 28), since x + y = 30 on it. It would
    // be painted if successive drag points were joined as the brush does.
    EXPECT_EQ(f.At(10, 20), kWhite);
    EXPECT_NE(f.At(2, 10), kWhite);
    // Lies on the dragged line down to (2, 28) but beyond the released end at (2, 20), so a
    // shortened line must also lose its old tail.
    EXPECT_EQ(f.At(2, 25), kWhite);
    EXPECT_EQ(f.Pushed(), (Names{"선그리기"}));
}

TEST(ToolProtocol, CircleIsCentredOnTheReleasePointThroughThePressPoint) {
    ToolFixture f(48, 48);
    // Press (10, 20) and release (20, 20) give radius 10 about the release point, so the circle
    // crosses (30, 20) and (20, 10). The drag to (14, 20) draws a smaller circle that has to be
    // wiped before the next one.
    f.Stroke(ID_TOOL_CIRCLE, {{10, 20}, {14, 20}, {20, 20}});
    EXPECT_NE(f.At(10, 20), kWhite);  // the press point lies on the circle
    EXPECT_NE(f.At(30, 20), kWhite);
    EXPECT_NE(f.At(20, 10), kWhite);
    EXPECT_EQ(f.At(20, 20), kWhite);  // the centre stays
    // The circle of the drag step (centre 14, radius 4) is gone.
    EXPECT_EQ(f.At(18, 20), kWhite);
    EXPECT_EQ(f.At(14, 16), kWhite);
    EXPECT_EQ(f.Pushed(), (Names{"원 그리기"}));
}

TEST(ToolProtocol, PolylineOfFourClicksPushesThreeEdges) {
    ToolFixture f;
    f.host.values.m_nCurTool = -1;
    f.d().OnPolygonTool();
    // The first click only sets a vertex. The three later ones draw an edge from the previous
    // vertex and push an entry apiece, so edges can be undone one by one.
    for (PointI p : {PointI{2, 2}, PointI{20, 2}, PointI{20, 20}, PointI{2, 20}}) {
        EXPECT_TRUE(f.d().ToolButtonDown(ID_TOOL_POLYLINE, p.x, p.y));
        EXPECT_TRUE(f.d().ToolButtonUp(ID_TOOL_POLYLINE, p.x, p.y));
    }
    EXPECT_EQ(f.Pushed(), (Names{"다각형그리기", "다각형그리기", "다각형그리기"}));
    EXPECT_NE(f.At(10, 2), kWhite);
    EXPECT_NE(f.At(20, 10), kWhite);
    EXPECT_NE(f.At(10, 20), kWhite);
    EXPECT_EQ(f.At(2, 10), kWhite);  // not closed
}

TEST(ToolProtocol, SprayPaintsADiscAndPushes) {
    ToolFixture f(64, 64);
    f.Stroke(ID_TOOL_SPRAY, {{30, 30}});
    EXPECT_NE(f.At(30, 30), kWhite);
    // A point 24 columns from the centre is outside the disc; the 64 x 64 picture keeps it inside
    // the layer, so reading it is valid.
    EXPECT_EQ(f.At(30 + 24, 30), kWhite);
    EXPECT_EQ(f.Pushed(), (Names{"스프레이"}));
}

TEST(ToolProtocol, FillPaintsTheSelectedRegionAndAlwaysPushes) {
    ToolFixture f(16, 16);
    f.host.values.m_clrFore = RGB(255, 0, 0);
    f.host.values.m_nTolerance = 10;
    f.Stroke(ID_TOOL_FILL, {{5, 5}});
    EXPECT_EQ(f.At(5, 5), 0xFF0000u);
    // The white picture is a single region within the tolerance, so a fill started at (5, 5) must
    // reach the far corner too.
    EXPECT_EQ(f.At(15, 0), 0xFF0000u);
    EXPECT_EQ(f.Pushed(), (Names{"채우기"}));

    // An unselected point paints nothing, and the entry is still pushed.
    ToolFixture g(16, 16);
    g.host.values.m_clrFore = RGB(255, 0, 0);
    LayerTable& t = g.d().m_Layers;
    // The mask is addressed in layer rows, so the view y is flipped first: 0 + 16 - 1 - 5 = 10.
    // Column 5 needs no shift because the layer starts at x 0. Clearing this one entry unselects
    // the start point while the rest stays selected.
    const int ly = g.rec(0).y + t.nHeight - 1 - 5;
    t.pSelMask[static_cast<std::size_t>(ly) * t.nSelW + 5] = 0;
    const std::vector<std::uint8_t> before = g.LayerBytes();
    g.Stroke(ID_TOOL_FILL, {{5, 5}});
    // The whole layer is compared: an unselected start point stops the fill entirely, even for the
    // selected pixels around it.
    EXPECT_EQ(g.LayerBytes(), before);
    EXPECT_EQ(g.Pushed(), (Names{"채우기"}));
}

TEST(ToolProtocol, WaterDropKeepsThePressDropAndTheLastOne) {
    // A textured layer, so the drop has something to spread.
    auto run = [](std::vector<PointI> pts) {
        ToolFixture f(64, 64);
        f.FillDistinct(0);
        f.Commit();
        // base is taken again after the extra Commit(), so Pushed() sees only the drop.
        f.base = f.d().m_nUndoPos;
        f.host.values.m_nBrushWidth = 5;
        f.Stroke(ID_TOOL_DROP, pts);
        EXPECT_EQ(f.Pushed(), (Names{"물방울"}));
        return f.LayerBytes();
    };
    const std::vector<std::uint8_t> pressOnly = run({{10, 10}});
    const std::vector<std::uint8_t> direct = run({{10, 10}, {40, 30}, {50, 50}});
    // A detour through another point leaves nothing of the drops painted on the way.
    const std::vector<std::uint8_t> detour = run({{10, 10}, {50, 12}, {20, 50}, {40, 30}, {50, 50}});
    EXPECT_EQ(direct, detour);
    // Guards against an empty success: if drags and releases painted nothing, direct and detour
    // would also be equal.
    EXPECT_NE(direct, pressOnly);
}

TEST(ToolProtocol, ColourPickerTakesTheLayerColour) {
    ToolFixture f(8, 8);
    // View (3, 2) in a picture 8 high is row 8 - 1 - 2 = 5. The pixel value holds red in its high
    // byte, so 0x123456 must arrive as RGB(0x12, 0x34, 0x56) with no channels swapped.
    f.SetPx(0, 3, 8 - 1 - 2, 0x123456);
    f.Stroke(2097, {{3, 2}});
    EXPECT_EQ(f.host.values.m_clrFore, RGB(0x12, 0x34, 0x56));
    EXPECT_TRUE(f.Pushed().empty());
}

TEST(ToolProtocol, TextLayerIsRefusedOncePerPressWithoutHistory) {
    const int tools[] = {ID_TOOL_SPRAY,  ID_TOOL_BRUSH, ID_TOOL_FILL,     ID_TOOL_GRADIENT, ID_TOOL_DROP,
                         ID_TOOL_ERASER, ID_TOOL_LINE,  ID_TOOL_POLYLINE, ID_TOOL_CIRCLE,   2097};
    for (int tool : tools) {
        ToolFixture f(16, 16);
        f.MakeText(0, u"글");
        // With a vertex in place a polyline press would draw an edge, so the refusal is tested
        // where there is something to refuse.
        f.d().m_ToolState[6] = 1;  // a polyline vertex already placed
        f.d().m_ToolState[7] = 1;
        const std::vector<std::uint8_t> before = f.LayerBytes();
        const COLORREF fore = f.host.values.m_clrFore;
        f.host.Clear();
        f.Stroke(tool, {{2, 2}, {8, 8}, {12, 4}});
        // Three points mean one press, two drags and a release, yet exactly one message is
        // expected: the press reports it and the later events stay silent.
        EXPECT_EQ(f.host.messages,
                  (std::vector<std::string>{"현재는 [Text:글] 레이어. \n\r레이어창에서 다른 레이어 선택"}))
            << tool;
        EXPECT_TRUE(f.Pushed().empty()) << tool;
        EXPECT_EQ(f.LayerBytes(), before) << tool;
        // Matters for the colour picker, which would change the foreground colour and leave the
        // pixels alone.
        EXPECT_EQ(f.host.values.m_clrFore, fore);
    }
}

TEST(ToolProtocol, OtherToolsAreNotHandledHere) {
    ToolFixture f;
    // False means the event does not belong to these handlers. A refused text layer differs: there
    // the calls return true.
    EXPECT_FALSE(f.d().ToolButtonDown(4250, 1, 1));
    EXPECT_FALSE(f.d().ToolDragStep(5615, 1, 1));
    EXPECT_FALSE(f.d().ToolButtonUp(1382, 1, 1));
}

// ---- gradient -------------------------------------------------------------------------------------------

TEST(ToolGradient, VerticalAndHorizontalRamps) {
    {
        ToolFixture f(50, 200);
        f.host.values.m_clrFore = RGB(200, 100, 50);
        // The base line sets the direction only; the ramp spans the whole layer. Buffer row 0 is
        // the bottom row, so the bottom is black and the colour rises upwards: row 100 has factor
        // 0.5, giving (100, 50, 25).
        f.Stroke(ID_TOOL_GRADIENT, {{10, 0}, {10, 100}, {10, 199}});
        // y1 < y2 in view points: t = r for buffer row r, over the layer height.
        for (int r : {0, 1, 57, 100, 199}) {
            // f = t / h in floating point, each channel times f truncated (57 / 200 gives red 56).
            const double k = r / 200.0;
            const std::uint32_t want = static_cast<std::uint32_t>(200 * k) << 16 |
                                       static_cast<std::uint32_t>(100 * k) << 8 |
                                       static_cast<std::uint32_t>(50 * k);
            EXPECT_EQ(f.Px(0, 7, r), want) << r;
        }
        EXPECT_EQ(f.Pushed(), (Names{"그라디언트"}));
    }
    {
        ToolFixture f(50, 20);
        f.host.values.m_clrFore = RGB(200, 100, 50);
        // Drawn right to left: the horizontal ramp does not depend on the direction.
        f.Stroke(ID_TOOL_GRADIENT, {{40, 5}, {3, 5}});
        for (int c : {0, 1, 25, 49}) {
            // The full colour sits in column 0 and fades to the right: column 25 has factor 0.5,
            // column 49 has 1 / 50. Checking two rows per column shows that nothing varies
            // vertically.
            const double k = (50.0 - c) / 50.0;
            const std::uint32_t want = static_cast<std::uint32_t>(200 * k) << 16 |
                                       static_cast<std::uint32_t>(100 * k) << 8 |
                                       static_cast<std::uint32_t>(50 * k);
            EXPECT_EQ(f.Px(0, c, 3), want) << c;
            EXPECT_EQ(f.Px(0, c, 17), want) << c;
        }
        EXPECT_EQ(f.Pushed(), (Names{"그라디언트"}));
    }
}

TEST(ToolGradient, AClickWithoutDragIsRefused) {
    ToolFixture f(20, 20);
    const std::vector<std::uint8_t> before = f.LayerBytes();
    // Press and release on one point leave no base line to take a direction from, so the tool
    // shows its message, paints nothing and records nothing.
    f.Stroke(ID_TOOL_GRADIENT, {{5, 5}});
    EXPECT_EQ(f.host.messages, (std::vector<std::string>{"클릭이 아닌 드래깅으로 기준선을 먼저 잡으세요"}));
    EXPECT_EQ(f.LayerBytes(), before);
    EXPECT_TRUE(f.Pushed().empty());
}

TEST(ToolGradient, SlantedBaseLineCoversTheSelectionOpaquely) {
    // A shallow line: its slope must not be taken as an integer.
    for (PointI end : {PointI{29, 3}, PointI{20, 25}}) {
        ToolFixture f(30, 30);
        f.host.values.m_clrFore = RGB(255, 0, 0);
        f.host.values.m_clrBack = RGB(0, 0, 255);
        f.host.values.m_nGradKind = 1;
        f.Stroke(ID_TOOL_GRADIENT, {{1, 1}, end});
        EXPECT_EQ(f.Pushed(), (Names{"그라디언트"}));
        int opaque = 0, coloured = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) {
                opaque += f.Alpha(0, x, y) == 255;
                coloured += f.Px(0, x, y) != kWhite;
            }
        // 30 x 30 = 900, so no pixel may be left out or lose opacity. The colour count has a
        // looser bound of more than 800.
        EXPECT_EQ(opaque, 900);
        EXPECT_GT(coloured, 800);
    }
}

// ---- tool commands --------------------------------------------------------------------------------------

TEST(ToolCommands, OptionGroupsCaptionsAndStatus) {
    // Expected state after a tool command. value1, min1 and max1 are compared only where g1 is
    // true, so in the rows with a disabled first group those numbers have no effect.
    struct Case {
        void (CDornDoc::*command)();
        int id;
        bool g1;
        const char* caption1;
        int value1, min1, max1;
        bool g2;
        const char* caption2;
        const char* status;
    };
    const Case cases[] = {
        {&CDornDoc::OnSprayTool, ID_TOOL_SPRAY, false, "임계치0", 0, 0, 99, false, "임계치1", ""},
        {&CDornDoc::OnBrushTool, ID_TOOL_BRUSH, false, "임계치0", 0, 0, 99, false, "임계치1", ""},
        {&CDornDoc::OnFillTool, ID_TOOL_FILL, true, "포함한계치", 10, 0, 60, true, "경계퍼짐",
         "빈영역채우기"},
        {&CDornDoc::OnDropTool, ID_TOOL_DROP, true, "퍼짐정도", 10, 5, 30, false, "값지정", "물방울 효과"},
        {&CDornDoc::OnEraserTool, ID_TOOL_ERASER, false, "임계치0", 0, 0, 99, false, "임계치1",
         "영역 지우기"},
        {&CDornDoc::OnColorPickTool, 2097, false, "값지정", 0, 0, 99, false, "값지정", "색상추출"},
    };
    for (const Case& c : cases) {
        ToolFixture f;
        // A recognisable value: where the second group is enabled, the command must load
        // m_nToolValue2 from the stored edge spread, which only the fill row checks.
        f.host.values.m_nEdgeSpread = 7;
        (f.d().*c.command)();
        const FrameValues& v = f.host.values;
        EXPECT_EQ(v.m_nCurTool, c.id);
        EXPECT_EQ(v.m_OptionGroup[0].enabled, c.g1) << c.id;
        EXPECT_EQ(v.m_OptionGroup[0].caption, c.caption1) << c.id;
        if (c.g1) {
            EXPECT_EQ(v.m_nTolerance, c.value1);
            EXPECT_EQ(v.m_OptionGroup[0].min, c.min1);
            EXPECT_EQ(v.m_OptionGroup[0].max, c.max1);
        }
        EXPECT_EQ(v.m_OptionGroup[1].enabled, c.g2) << c.id;
        EXPECT_EQ(v.m_OptionGroup[1].caption, c.caption2) << c.id;
        if (c.g2) {
            EXPECT_EQ(v.m_nToolValue2, 7);
        }
        EXPECT_EQ(f.host.statusText, c.status) << c.id;
    }
}

TEST(ToolCommands, RefusedOrRepeatedSwitchDoesNothing) {
    ToolFixture f;
    f.host.refuseTools = true;
    f.host.values.m_nCurTool = ID_TOOL_BRUSH;
    f.d().OnFillTool();
    EXPECT_EQ(f.host.values.m_nCurTool, ID_TOOL_BRUSH);
    // A refused switch must also leave the option groups alone, or the bar would show the fill
    // settings while the brush is current.
    EXPECT_FALSE(f.host.values.m_OptionGroup[0].enabled);
    f.host.refuseTools = false;
    f.d().OnFillTool();
    // The fill command sets the tolerance to 10 when it runs, so a surviving 33 proves that the
    // repeated call returned early. host.Clear() then removes the first switch from the record, so
    // the count covers the repeat alone.
    f.host.values.m_nTolerance = 33;
    f.host.Clear();
    f.d().OnFillTool();  // already current: returns at once
    EXPECT_EQ(f.host.values.m_nTolerance, 33);
    EXPECT_EQ(f.host.Count("SelectTool"), 0);
}

TEST(ToolCommands, GradientToolTogglesItsStrip) {
    ToolFixture f;
    f.host.toolBarRect = RectI{0, 30, 800, 90};
    f.host.values.m_nCurTool = ID_TOOL_BRUSH;
    f.d().OnGradientTool();
    EXPECT_EQ(f.host.values.m_nCurTool, ID_TOOL_GRADIENT);
    EXPECT_EQ(f.host.values.m_nPrevTool, ID_TOOL_BRUSH);
    // The strip opens 10 below the tool bar's height: 90 - 30 + 10 = 70.
    EXPECT_EQ(f.host.values.m_nPopupY, 70);
    EXPECT_TRUE(f.host.stripShown[kStripGradient]);
    f.d().OnGradientTool();
    // Closing the strip leaves no tool current; it does not go back to the brush saved in
    // m_nPrevTool.
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
    EXPECT_FALSE(f.host.stripShown[kStripGradient]);
}

TEST(ToolCommands, GridToggledTwiceComesBack) {
    ToolFixture f;
    f.host.values.m_bGridShown = 0;
    // The sign of the gap carries the on/off state and the magnitude carries the spacing, so
    // toggling flips the sign and the 12 survives while the grid is hidden.
    f.host.values.m_nGridGap = -12;
    f.d().OnToggleGrid();
    EXPECT_EQ(f.host.values.m_nGridGap, 12);
    EXPECT_EQ(f.host.values.m_bGridShown, 1);
    f.d().OnToggleGrid();
    EXPECT_EQ(f.host.values.m_nGridGap, -12);
    f.d().OnToggleGrid();
    EXPECT_EQ(f.host.values.m_nGridGap, 12);
}

// ---- zoom -----------------------------------------------------------------------------------------------

TEST(ToolZoom, StepsUpTo16AndDownTo1Over16) {
    ToolFixture f;
    CDornDoc& d = f.d();
    d.ResetToolState();
    // A stored point pair has to follow the zoom: four doublings take 3 and 5 to 48 and 80. The
    // fifth press stays at 16 and must not scale them again, which would give 96 and 160.
    d.m_ToolState[6] = 3, d.m_ToolState[7] = 5;
    const float in[] = {2, 4, 8, 16, 16};
    for (float z : in) {
        f.host.values.m_nCurTool = ID_VIEW_ZOOM_IN;
        EXPECT_TRUE(d.ToolButtonDown(ID_VIEW_ZOOM_IN, 7, 9));
        EXPECT_EQ(d.m_fZoom, z);
    }
    EXPECT_EQ(d.m_ToolState[6], 48);
    EXPECT_EQ(d.m_ToolState[7], 80);
    EXPECT_EQ(d.m_ToolState[19], 7);
    EXPECT_EQ(d.m_ToolState[9], -1);  // an empty pair stays empty
    CommandUi ui;
    EXPECT_TRUE(d.OnUpdateToolCommand(ID_VIEW_ZOOM_IN, ui));
    EXPECT_FALSE(ui.enabled);

    f.host.values.m_nCurTool = ID_TOOL_BRUSH;
    // Zoom factors are powers of two, which floats hold exactly, so plain equality is enough. The
    // repeated last value is the lower stop.
    const float out[] = {8, 4, 2, 1, 0.5f, 0.25f, 0.125f, 0.0625f, 0.0625f};
    for (float z : out) {
        d.OnZoomOut();
        EXPECT_EQ(d.m_fZoom, z);
        EXPECT_EQ(f.host.values.m_nCurTool, ID_TOOL_BRUSH);
    }
    EXPECT_EQ(d.m_ToolState[19], -1);
    // The command is already disabled at 1/8, although OnZoomOut() itself still steps to 1/16, as
    // the loop above shows.
    d.m_fZoom = 0.125f;
    EXPECT_TRUE(d.OnUpdateToolCommand(ID_VIEW_ZOOM_OUT, ui));
    EXPECT_FALSE(ui.enabled);
    d.m_fZoom = 0.25f;
    // ui still holds false from the previous query, so the update has to set the flag both ways,
    // not just clear it.
    d.OnUpdateToolCommand(ID_VIEW_ZOOM_OUT, ui);
    EXPECT_TRUE(ui.enabled);
    d.m_bNoZoom = 1;
    d.OnUpdateToolCommand(ID_VIEW_ZOOM_OUT, ui);
    EXPECT_FALSE(ui.enabled);
}

TEST(ToolZoom, ZoomInCommandKeepsTheFreeSelectionTool) {
    ToolFixture f;
    f.host.values.m_nCurTool = ID_SELECT_FREE;
    f.d().OnZoomIn();
    // With the free selection tool the zoom is applied at once, without waiting for a click.
    EXPECT_EQ(f.d().m_fZoom, 2.0f);
    EXPECT_EQ(f.host.values.m_nCurTool, ID_SELECT_FREE);

    // Otherwise the zoom tool becomes current and the zoom waits for a click.
    f.host.values.m_nCurTool = ID_TOOL_BRUSH;
    f.d().OnZoomIn();
    EXPECT_EQ(f.d().m_fZoom, 2.0f);
    EXPECT_EQ(f.host.values.m_nCurTool, ID_VIEW_ZOOM_IN);
    // While a free-transform tool is current nothing happens.
    f.host.values.m_nCurTool = ID_FREE_TRANSFORM_SIZE;
    f.d().OnZoomIn();
    EXPECT_EQ(f.host.values.m_nCurTool, ID_FREE_TRANSFORM_SIZE);
}

TEST(ToolZoom, ActualSizeRescalesAPendingDrag) {
    ToolFixture f;
    CDornDoc& d = f.d();
    d.ResetToolState();
    d.m_fZoom = 4.0f;
    d.m_ToolState[9] = 40, d.m_ToolState[10] = 12;
    d.OnZoom100();
    EXPECT_EQ(d.m_fZoom, 1.0f);
    // Pending drag coordinates are divided by the old zoom: 40 / 4 = 10 and 12 / 4 = 3. Left
    // unscaled, the drag would jump when the view returns to 1.
    EXPECT_EQ(d.m_ToolState[9], 10);
    EXPECT_EQ(d.m_ToolState[10], 3);
    EXPECT_EQ(f.host.Count("UpdateAllViews 1025"), 1);
}

TEST(ToolZoom, BrushAtZoom2MapsViewPointsToHalf) {
    ToolFixture f;
    f.d().m_fZoom = 2.0f;
    // The view points halve to (10, 10) and (20, 10). View x 40 exceeds the 32 columns until it is
    // halved, so the unchanged width shows that the zoom is applied before the bounds are tested.
    f.Stroke(ID_TOOL_BRUSH, {{20, 20}, {40, 20}});
    f.d().m_fZoom = 1.0f;
    EXPECT_NE(f.At(15, 10), kWhite);
    EXPECT_EQ(f.At(15, 20), kWhite);
    EXPECT_EQ(f.rec(0).nWidth, 32);  // inside: no growth
}

}  // namespace

namespace {

TEST(ToolMeasureStroke, DrawsOnTheMeasurementLayerAndKeepsItsEnds) {
    ToolFixture f(40, 40);
    // Without a measurement layer nothing is drawn.
    EXPECT_EQ(f.d().StrokeSegment(0, 2, 2, 20, 2, 1), 0.0f);
    const int image = f.cur();
    f.d().AddMeasureLayer();
    const int measure = f.d().FindMeasureLayer();
    ASSERT_TRUE(CDornDoc::IsValidLayerIndex(measure));
    // Makes the picture current again, so the later check on m_nCurLayer proves that the stroke
    // itself switched to the measurement layer.
    f.d().SelectLayer(image);
    const float length = f.d().StrokeSegment(0, 2, 2, 20, 2, 1);
    EXPECT_GT(length, 17.0f);
    EXPECT_EQ(f.d().m_nCurLayer, measure);
    // The ends are kept in layer coordinates: view y 2 in a picture 40 high is row 40 - 1 - 2 =
    // 37. The segment is 18 long, in keeping with the bound of 17 above.
    EXPECT_EQ(f.d().m_ptMeasurePath[0], (PointI{2, 37}));
    EXPECT_EQ(f.d().m_ptMeasurePath[1], (PointI{20, 37}));
    EXPECT_GT(f.Alpha(measure, 10, 37), 0);
}

TEST(ToolMeasureStroke, MeasurementLayerGrowsWithItsCoverPlanes) {
    ToolFixture f(30, 30);
    f.d().AddMeasureLayer();
    const int measure = f.d().FindMeasureLayer();
    ASSERT_TRUE(CDornDoc::IsValidLayerIndex(measure));
    f.d().SelectLayer(measure);
    PointI p;
    ASSERT_TRUE(f.d().ViewToLayerPoint(p, -20, 5, 1, 1));
    // 30 columns, 20 of overshoot and 15 spare make 65. The cover planes must grow along with the
    // pixels, since the stroke below writes across the new columns.
    EXPECT_EQ(f.rec(measure).nWidth, 65);
    // Painting at the far side touches the resized planes only.
    EXPECT_EQ(f.d().StrokeSegment(0, -20, 5, 25, 5), 1.0f);
    ExpectChainInvariants(f.d());
}

}  // namespace

namespace {

TEST(ToolHistory, UndoOfAStrokeThatGrewTheLayerBringsBackTheOldLayer) {
    ToolFixture f(24, 24);
    f.FillDistinct(0);
    f.Commit();
    f.base = f.d().m_nUndoPos;
    const std::vector<std::uint8_t> before = f.LayerBytes();
    f.Stroke(ID_TOOL_BRUSH, {{5, 5}, {-8, 5}});
    // Growth and paint share the single history entry, so one undo has to restore the old width,
    // offset and bytes together, and one redo has to bring back all 47 columns.
    EXPECT_EQ(f.rec(0).nWidth, 24 + 8 + 15);
    EXPECT_EQ(f.rec(0).x, -8);
    EXPECT_EQ(f.Pushed(), (Names{"붓그리기"}));
    f.d().OnEditUndo();
    EXPECT_EQ(f.rec(0).nWidth, 24);
    EXPECT_EQ(f.rec(0).x, 0);
    EXPECT_EQ(f.LayerBytes(), before);
    f.d().OnEditRedo();
    EXPECT_EQ(f.rec(0).nWidth, 47);
}

}  // namespace
