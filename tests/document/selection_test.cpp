// The selection through the tool protocol: rectangle, free hand, polygon, magic wand and colour range
// as mouse sequences, inverting, re-basing the mask, painting within the selection, cut, lifting into a
// floating layer, and moving a layer with its history.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/filter_params.h"
#include "res/command_ids.h"
#include "tests/document/command_fixture.h"

namespace {

// OnColorRangeSelect must leave this number as the current tool, and the test then presses with
// it.
constexpr int kToolColorRangePick = 3344;
constexpr const char* kMsgTooManyLayers = "레이어수 과다... 기존 레이어의 병합 혹은 제거하신 후에 다시 시도.";

// A document whose view clears the selection as the real one does, with an opaque picture of distinct
// pixels committed as the first steps.
struct SelFixture : CmdFixture {
    // The callback holds this, so a fixture must stay where it was built. Committing the pixels
    // gives undo a base to return to, and host.Clear() comes last so that the calls and messages a
    // test counts are its own.
    explicit SelFixture(int w = 30, int h = 30, int layers = 1) : CmdFixture(w, h, layers) {
        host.onClearViewSelection = [this] { d().ClearSelectionState(); };
        for (int s : Chain(d())) FillDistinct(s, s);
        d().PushUndo("Opening....", kUndoPixels, -1);
        Commit();
        host.Clear();
    }
    const LayerTable& t() { return d().m_Layers; }
    int cur() { return d().m_nCurLayer; }
    // Mask cell under view point (vx, vy) of a layer at the canvas origin.
    int MaskAt(int vx, int vy) {
        // View y counts from the top and mask rows from the bottom: in a height of 30, vy 10 is
        // row 19. No offset is taken into account, so the mask must lie at the canvas origin with
        // the canvas's height.
        const int row = t().nHeight - 1 - vy;
        return t().pSelMask[row * t().nSelW + vx];
    }
    int AlphaAt(int vx, int vy) { return Alpha(cur(), vx, t().nHeight - 1 - vy); }
    int CountMask(int value) {
        int n = 0;
        for (int i = 0; i < t().nSelW * t().nSelH; ++i) n += t().pSelMask[i] == value;
        return n;
    }
    void Press(int tool, int x, int y) {
        host.values.m_nCurTool = tool;
        EXPECT_TRUE(d().ToolButtonDown(tool, x, y));
    }
    void Drag(int tool, std::vector<PointI> pts) {
        for (const PointI& p : pts) EXPECT_TRUE(d().ToolDragStep(tool, p.x, p.y));
    }
    void Release(int tool, int x, int y) { EXPECT_TRUE(d().ToolButtonUp(tool, x, y)); }
    // The view's closing of a polygon at a double click.
    void ClosePolygon(int x, int y) {
        // Elements 9 and 10 hold the first corner, so the line drawn here is the closing edge from
        // the clicked point back to the start. Element 14 set to 1 is the request to fill, handed
        // to StepOutlineAnimation; until that runs the mask has just the edges drawn over its old
        // cells.
        const int lx = d().m_ToolState[9], ly = d().m_ToolState[10];
        ASSERT_NE(lx, -1);
        d().DrawLineIntoMask(x, y, lx, ly);
        d().m_ToolState[14] = 1;
        d().m_bSelection = 1;
    }
    // The left half of the current layer selected.
    void SelectLeftHalf() {
        // Rebasing first gives the mask the size and place of the current layer, so the halves are
        // the layer's own: for width 24, columns 0 to 11 get 1 and 12 to 23 get 0.
        d().RebaseSelectionMask();
        LayerTable& m = d().m_Layers;
        for (int y = 0; y < m.nSelH; ++y)
            for (int x = 0; x < m.nSelW; ++x) m.pSelMask[y * m.nSelW + x] = x < m.nSelW / 2 ? 1 : 0;
        d().m_bSelection = 1;
    }
};

// Holds copies of the bytes, so later work on the layer leaves it alone. Position is not part of
// it; a test that cares compares it separately.
struct LayerState {
    std::vector<std::uint8_t> bits, trans, shadow;
    bool operator==(const LayerState&) const = default;
};
LayerState StateOf(const LayerRecord& r) {
    return {Bytes(r.pBits, r.nBitsSize), Bytes(r.pTrans, r.nPlaneSize), Bytes(r.pShadow, r.nPlaneSize)};
}

}  // namespace

// ---- the tools as mouse sequences ------------------------------------------------------------------------

TEST(SelectionTools, RectangleSelectsItsInclusiveCornersAndAClickClearsIt) {
    // The drag runs from x 10 back to 5, so the corners have to be put in order. Both ends count:
    // 6 columns by 11 rows are selected.
    SelFixture f;
    f.Press(ID_SELECT_RECT, 10, 10);
    f.Drag(ID_SELECT_RECT, {{7, 15}, {5, 20}});
    f.Release(ID_SELECT_RECT, 5, 20);
    EXPECT_EQ(f.d().m_bSelection, 1);
    EXPECT_EQ(f.d().m_bRectSel, 1);
    EXPECT_EQ(f.host.statusText, "영역지정");
    EXPECT_GE(f.host.Count("StartOutlineTimer"), 1);
    for (int vy = 0; vy < 30; ++vy)
        for (int vx = 0; vx < 30; ++vx)
            ASSERT_EQ(f.MaskAt(vx, vy), vx >= 5 && vx <= 10 && vy >= 10 && vy <= 20 ? 1 : 0)
                << vx << "," << vy;
    // The layer's pixels are untouched by selecting.
    EXPECT_EQ(f.Px(0, 3, 3), CmdFixture::Id(3, 3));

    // A press and release at one point drops the selection, and the mask goes back to ones
    // everywhere, which stands for no restriction.
    f.Press(ID_SELECT_RECT, 3, 3);
    f.Release(ID_SELECT_RECT, 3, 3);
    EXPECT_EQ(f.d().m_bSelection, 0);
    EXPECT_EQ(f.CountMask(1), 30 * 30);
}

// The same on a mask of a million cells and more, which a whole-mask fill replaces by a fresh block of
// the value: the rectangle's cells alone are set, a click gives ones everywhere again, inverting zeros.
TEST(SelectionTools, RectangleOnALargeMaskSelectsItsCellsOnly) {
    SelFixture f(1100, 1000);
    const int cells = 1100 * 1000;
    ASSERT_EQ(f.CountMask(1), cells);
    f.Press(ID_SELECT_RECT, 1000, 10);
    f.Drag(ID_SELECT_RECT, {{500, 400}, {3, 900}});
    f.Release(ID_SELECT_RECT, 3, 900);
    EXPECT_EQ(f.d().m_bSelection, 1);
    // Columns 3 to 1000 and rows 10 to 900, ends included: 998 by 891 is 889218 cells. The probes
    // below sit on two corners and one cell past each side.
    EXPECT_EQ(f.CountMask(1), 998 * 891);
    EXPECT_EQ(f.MaskAt(3, 10), 1);
    EXPECT_EQ(f.MaskAt(1000, 900), 1);
    EXPECT_EQ(f.MaskAt(2, 10), 0);
    EXPECT_EQ(f.MaskAt(1001, 900), 0);
    EXPECT_EQ(f.MaskAt(500, 9), 0);
    EXPECT_EQ(f.MaskAt(500, 901), 0);
    f.Press(ID_SELECT_RECT, 3, 3);
    f.Release(ID_SELECT_RECT, 3, 3);
    EXPECT_EQ(f.d().m_bSelection, 0);
    EXPECT_EQ(f.CountMask(1), cells);
    f.d().OnInvertSelection();
    EXPECT_EQ(f.CountMask(0), cells);
}

TEST(SelectionTools, FreeHandOutlineIsFilledByTheFirstAnimationStep) {
    // Outline cells are 2 and, once filled, cells inside are 1 and cells outside 0. The release
    // draws the edge from (5,25) back to the start; the fill waits for the animation step.
    SelFixture f;
    f.Press(ID_SELECT_FREE, 5, 5);
    f.Drag(ID_SELECT_FREE, {{25, 5}, {25, 25}, {5, 25}});
    f.Release(ID_SELECT_FREE, 5, 25);
    EXPECT_EQ(f.d().m_bSelection, 1);
    EXPECT_EQ(f.d().m_ToolState[14], 1);
    // Before the animation only the outline is drawn over the unrestricted mask.
    EXPECT_EQ(f.MaskAt(15, 15), 1);
    EXPECT_EQ(f.MaskAt(2, 2), 1);
    EXPECT_EQ(f.MaskAt(5, 15), 2);
    f.d().StepOutlineAnimation(1, f.d().m_ToolState[14]);
    EXPECT_EQ(f.d().m_bRectSel, 1);
    EXPECT_EQ(f.MaskAt(15, 15), 1);
    EXPECT_EQ(f.MaskAt(2, 2), 0);
    EXPECT_EQ(f.MaskAt(28, 15), 0);
    EXPECT_EQ(f.MaskAt(25, 10), 2);
    // A second step fills nothing more.
    const std::vector<std::uint8_t> once = Bytes(f.t().pSelMask, 900);
    // Passes 1 again instead of reading m_ToolState[14], so the fill is asked for a second time on
    // a mask already filled.
    f.d().StepOutlineAnimation(1, 1);
    EXPECT_EQ(Bytes(f.t().pSelMask, 900), once);

    // A click with the free-hand tool drops the selection.
    f.Press(ID_SELECT_FREE, 12, 12);
    f.Release(ID_SELECT_FREE, 12, 12);
    EXPECT_EQ(f.d().m_bSelection, 0);
    EXPECT_EQ(f.CountMask(1), 900);
}

TEST(SelectionTools, PolygonClicksDrawEdgesAndTheCloseFillsIt) {
    SelFixture f;
    for (PointI p : {PointI{5, 5}, PointI{25, 5}, PointI{25, 25}, PointI{5, 25}})
        f.Press(ID_SELECT_POLYGON, p.x, p.y);
    // Element 13 counts the edges, three for four corners. Element 9 is the x of the first corner;
    // the last corner has x 5 too, and it is the closing edge checked below that tells them apart.
    EXPECT_EQ(f.d().m_ToolState[13], 3);
    EXPECT_EQ(f.d().m_ToolState[9], 5);
    EXPECT_EQ(f.MaskAt(15, 5), 2);
    EXPECT_NE(f.MaskAt(5, 15), 2);  // the closing edge is not drawn yet
    f.ClosePolygon(5, 25);
    EXPECT_EQ(f.MaskAt(5, 15), 2);
    f.d().StepOutlineAnimation(1, 1);
    EXPECT_EQ(f.MaskAt(15, 15), 1);
    EXPECT_EQ(f.MaskAt(27, 27), 0);
    // The next click starts a new polygon.
    f.Press(ID_SELECT_POLYGON, 2, 2);
    EXPECT_EQ(f.d().m_bSelection, 0);
    EXPECT_EQ(f.d().m_ToolState[9], 2);
    EXPECT_EQ(f.d().m_ToolState[13], 0);
}

TEST(SelectionTools, MagicWandReplacesAndWithShiftAdds) {
    SelFixture f(20, 10);
    // Left half red, right half blue; the wand's tolerance keeps them apart.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) f.SetPx(0, x, y, x < 10 ? 0xFF0000 : 0x0000FF);
    // SetPx changes the layer without going through a tool, so the committed state is brought up
    // to date before the wand is used.
    f.d().StoreCommittedSnapshot(0);
    // Pure red and pure blue differ by 255 in two channels, far more than 25, so a click takes
    // just its own half of 100 cells.
    f.host.values.m_nTolerance = 25;
    f.Press(ID_SELECT_MAGIC_WAND, 2, 2);
    EXPECT_EQ(f.d().m_bSelection, 1);
    EXPECT_EQ(f.d().m_bRectSel, 1);
    EXPECT_EQ(f.d().m_ToolState[14], 1);
    EXPECT_EQ(f.CountMask(1), 100);
    EXPECT_EQ(f.MaskAt(3, 3), 1);
    EXPECT_EQ(f.MaskAt(15, 3), 0);

    // Without Shift a new click replaces the selection.
    f.Press(ID_SELECT_MAGIC_WAND, 15, 2);
    EXPECT_EQ(f.CountMask(1), 100);
    EXPECT_EQ(f.MaskAt(3, 3), 0);
    EXPECT_EQ(f.MaskAt(15, 3), 1);

    // With Shift it adds.
    f.d().m_bShift = 1;
    f.Press(ID_SELECT_MAGIC_WAND, 2, 2);
    EXPECT_EQ(f.CountMask(1), 200);
}

TEST(SelectionTools, ColourRangeCountsItsCellsWithoutTheLocale) {
    SelFixture f(100, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) f.SetPx(0, x, y, x < 50 && y < 50 ? 0x123456 : 0xFFFFFF);
    f.d().StoreCommittedSnapshot(0);
    // With tolerance 0 only exact matches count, so a pick in the block finds 50 by 50 of the
    // 10000 cells.
    f.host.colorRangeTolerance = 0;
    f.d().OnColorRangeSelect();
    EXPECT_EQ(f.host.values.m_nCurTool, kToolColorRangePick);
    EXPECT_EQ(f.host.Count("ShowColorRangeStrip"), 1);
    // The command empties the mask, so the first pick starts from no cells instead of from ones
    // everywhere.
    EXPECT_EQ(f.CountMask(1), 0);

    // A locale with a decimal comma must not change the label.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    // The old name was copied into a string because a later setlocale call may overwrite the text
    // it returned. On a machine without the German locale this call changes nothing and the checks
    // below still hold.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    f.Press(kToolColorRangePick, 10, 90);  // a view point in the block's rows (bottom rows 0..49)
    // Put back before the checks, as the locale belongs to the whole process and later tests would
    // inherit it.
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_EQ(f.host.colorRangeCountText, "픽셀수 2500   (25.00)%           ");
    EXPECT_EQ(f.host.values.m_clrRangePick, RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(f.CountMask(1), 2500);
    EXPECT_EQ(f.d().m_bSelection, 1);
    EXPECT_EQ(f.d().m_bRectSel, 1);

    // In add mode a second pick keeps the first.
    f.host.colorRangeAddMode = 1;
    f.Press(kToolColorRangePick, 90, 10);
    EXPECT_EQ(f.CountMask(1), 10000);
    // The label counts the 7500 white cells of this pick alone, while the mask holds both picks.
    EXPECT_EQ(f.host.colorRangeCountText, "픽셀수 7500   (75.00)%           ");
}

TEST(SelectionTools, PixelCountShareIsARealNumber) {
    // One of three must give 33.33, which needs real division, and a total of 0 must give 0.00
    // although there is nothing to divide by.
    EXPECT_EQ(CDornDoc::PixelCountText(1, 3), "픽셀수 1   (33.33)%           ");
    EXPECT_EQ(CDornDoc::PixelCountText(0, 0), "픽셀수 0   (0.00)%           ");
}

TEST(SelectionTools, ARubberBandOnATextLayerIsRefusedOncePerPress) {
    SelFixture f;
    f.MakeText(f.cur(), u"글");
    f.Press(ID_SELECT_RECT, 2, 2);
    f.Drag(ID_SELECT_RECT, {{5, 5}, {8, 8}, {9, 9}});
    f.Release(ID_SELECT_RECT, 9, 9);
    // The further drag steps and the release add no message to the first one, and the mask stays
    // all ones.
    EXPECT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.CountMask(1), 900);
}

TEST(SelectionTools, InvertingTurnsOutlineCellsIntoZero) {
    SelFixture f(4, 1);
    // The same pointer is read again after the command, which relies on a mask this small being
    // inverted in place. Only 0 turns into 1; taking 1 minus the value would turn 2 into 255.
    std::uint8_t* m = f.d().m_Layers.pSelMask;
    const std::uint8_t in[4] = {0, 1, 2, 5};
    std::memcpy(m, in, 4);
    f.d().OnInvertSelection();
    EXPECT_EQ(Bytes(m, 4), (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

TEST(SelectionTools, CommandsRefuseTextLayersAndSetTheirOptions) {
    SelFixture f;
    f.d().OnSelectMagicWand();
    EXPECT_EQ(f.host.values.m_nCurTool, ID_SELECT_MAGIC_WAND);
    EXPECT_EQ(f.host.values.m_nSelMode, 2);
    EXPECT_EQ(f.host.values.m_OptionGroup[0].caption, "포함한계치");
    EXPECT_EQ(f.host.values.m_nTolerance, 25);
    EXPECT_EQ(f.host.values.m_OptionGroup[1].caption, "경계퍼짐");
    EXPECT_EQ(f.host.statusText, "인접한 유사영역 탐색지정");
    // The same command again does nothing.
    f.host.Clear();
    f.d().OnSelectMagicWand();
    EXPECT_EQ(f.host.Count("SelectTool"), 0);

    f.d().OnSelectRect();
    EXPECT_EQ(f.host.values.m_nPrevTool, ID_SELECT_MAGIC_WAND);
    EXPECT_EQ(f.host.values.m_nSelMode, 0);
    EXPECT_EQ(f.host.statusText, "사각선택");
    EXPECT_EQ(f.host.values.m_OptionGroup[0].max, 30);

    f.MakeText(f.cur(), u"글");
    f.host.Clear();
    f.d().OnSelectPolygon();
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], "현재는 [Text:글] 레이어. \n\r레이어창에서 다른 레이어 선택");
    // The refusal must come before the tool is switched, so the rectangle tool stays.
    EXPECT_EQ(f.host.values.m_nCurTool, ID_SELECT_RECT);
}

// ---- re-basing -------------------------------------------------------------------------------------------

TEST(SelectionMask, RebaseKeepsEveryCellAtItsCanvasPlace) {
    // The position is the layer's offset on the canvas. y counts downwards but rows count from the
    // bottom, so row r lies at canvas row r - y while column c lies at c + x.
    struct Geometry {
        int w, h, x, y;
    };
    struct Case {
        const char* what;
        Geometry from, to;
    };
    const Case cases[] = {
        {"moved", {20, 16, 0, 0}, {20, 16, 3, -2}},
        {"grown", {20, 16, 0, 0}, {30, 24, -5, 4}},
        {"shrunk", {30, 24, -5, 4}, {20, 16, 0, 0}},
        {"partly off the canvas", {20, 16, -8, 6}, {20, 16, -3, -5}},
        {"wholly past the canvas", {20, 16, 0, 0}, {20, 16, 45, -40}},
        {"both past the canvas", {20, 16, 25, -3}, {20, 16, 30, 2}},
        {"both left of and above it", {20, 16, -30, 25}, {24, 18, -26, 22}},
        {"same rectangle", {20, 16, -4, 3}, {20, 16, -4, 3}},
    };
    // Cells the old mask did not cover become 0 while a selection exists and 1 when there is none,
    // so both settings are run for each geometry.
    for (const bool selection : {true, false}) {
        for (const Case& c : cases) {
            SelFixture f(20, 16);
            CDornDoc& d = f.d();
            LayerTable& t = d.m_Layers;
            LayerRecord& L = f.rec(0);
            // The test changes the record's size without touching the buffers behind it, so the
            // true values are kept and go back before the fixture is destroyed.
            const LayerRecord kept = L;
            // Each old cell holds a value that names its canvas place (never 0 or 1).
            auto valueAt = [](long cx, long cy) {
                // The remainder of a negative number is negative in C++, so 200 is added and the
                // remainder taken again: cx -5 and cy 0 give -35, then 165, and the cell holds
                // 167.
                return static_cast<std::uint8_t>(2 + ((cx * 7 + cy * 13) % 200 + 200) % 200);
            };
            // The table owns its mask, so the old block is freed before one of the case's size
            // takes its place. Size and offset must be set along with it, since the cells are
            // located by them.
            FreeLayerBuffer(t.pSelMask);
            const Geometry& a = c.from;
            t.pSelMask = AllocLayerBufferFilled(static_cast<std::size_t>(a.w * a.h), 0);
            t.nSelW = a.w, t.nSelH = a.h, t.nSelX = a.x, t.nSelY = a.y;
            for (int r = 0; r < a.h; ++r)
                for (int col = 0; col < a.w; ++col) t.pSelMask[r * a.w + col] = valueAt(col + a.x, r - a.y);
            const std::uint8_t* before = t.pSelMask;
            const Geometry& b = c.to;
            L.nWidth = b.w, L.nHeight = b.h, L.x = b.x, L.y = b.y;
            d.m_bSelection = selection ? 1 : 0;
            d.RebaseSelectionMask();
            ASSERT_EQ(t.nSelW, b.w) << c.what;
            ASSERT_EQ(t.nSelH, b.h) << c.what;
            EXPECT_EQ(t.nSelX, b.x) << c.what;
            EXPECT_EQ(t.nSelY, b.y) << c.what;
            // With nothing to move, the block itself must be kept, not replaced by an equal one.
            if (std::string(c.what) == "same rectangle") {
                EXPECT_EQ(t.pSelMask, before);
            }
            for (int r = 0; r < b.h; ++r)
                for (int col = 0; col < b.w; ++col) {
                    // Goes from the new cell to the canvas and from there to the old mask. In the
                    // "moved" case cell (0,0) is at canvas (3,2) and comes from old cell (3,2),
                    // while column 17 is at canvas column 20, past the old width of 20, and counts
                    // as uncovered.
                    const long cx = col + b.x, cy = r - b.y;
                    const long oc = cx - a.x, orow = cy + a.y;
                    const bool inOld = oc >= 0 && oc < a.w && orow >= 0 && orow < a.h;
                    const int want = inOld ? valueAt(cx, cy) : (selection ? 0 : 1);
                    ASSERT_EQ(t.pSelMask[r * b.w + col], want) << c.what << " at " << col << "," << r;
                }
            L = kept;
        }
    }
}

TEST(SelectionMask, RebaseNeedsAnActiveWindow) {
    SelFixture f(20, 16);
    f.rec(0).x = 4;
    // With no active window the call leaves the mask's offset alone, so nSelX stays 0 although the
    // layer is at 4.
    f.host.active = false;
    f.d().RebaseSelectionMask();
    EXPECT_EQ(f.t().nSelX, 0);
    f.rec(0).x = 0;
}

// ---- painting within the selection ---------------------------------------------------------------------

TEST(SelectionPainting, EveryFilterKeepsToTheSelection) {
    // Runs over the command table itself, so a filter added there is tested without a change here.
    for (const CDornDoc::FilterCommand& c : CDornDoc::FilterCommands()) {
        SelFixture f(24, 16);
        f.SelectLeftHalf();
        const LayerState before = StateOf(f.rec(0));
        const FilterParams v = DefaultFilterParams(FindFilterParamSet(c.name));
        ASSERT_TRUE(c.run(f.d(), v.p1, v.p2, v.p3)) << c.name;
        const LayerRecord& r = f.rec(0);
        const LayerState after = StateOf(r);
        // Outside the selection colour, transparency and shadow must stay as they were; inside,
        // one changed pixel is enough. The second check keeps a filter that does nothing from
        // passing.
        bool changedInside = false;
        for (int y = 0; y < r.nHeight; ++y)
            for (int x = 0; x < r.nWidth; ++x) {
                // Colour rows are nRowSize bytes apart with three bytes per pixel; the
                // transparency and shadow planes have one byte per pixel and rows of nWidth.
                const std::size_t px =
                    static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
                const std::size_t pl = static_cast<std::size_t>(y) * r.nWidth + x;
                const bool same = std::memcmp(&after.bits[px], &before.bits[px], 3) == 0 &&
                                  after.trans[pl] == before.trans[pl] &&
                                  after.shadow[pl] == before.shadow[pl];
                if (x >= r.nWidth / 2)
                    ASSERT_TRUE(same) << c.name << " outside the selection at " << x << "," << y;
                else
                    changedInside = changedInside || !same;
            }
        EXPECT_TRUE(changedInside) << c.name;
    }
}

TEST(SelectionPainting, ASelectionSuspendedByADialogStillLimitsTheFilter) {
    SelFixture f(24, 16);
    f.SelectLeftHalf();
    // The view lost the focus to the filter dialog.
    f.d().m_bSelection = 0;
    // The mask is still there with m_bSelection at 0, and m_bSelSuspended is what tells the filter
    // to honour it.
    f.d().m_bSelSuspended = 1;
    const LayerState before = StateOf(f.rec(0));
    ASSERT_TRUE(f.d().ApplyBlur(3));
    const LayerState after = StateOf(f.rec(0));
    const LayerRecord& r = f.rec(0);
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = r.nWidth / 2; x < r.nWidth; ++x) {
            const std::size_t px = static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
            ASSERT_EQ(std::memcmp(&after.bits[px], &before.bits[px], 3), 0) << x << "," << y;
        }
    EXPECT_NE(after.bits, before.bits);
}

TEST(SelectionPainting, StrokesAcrossTheEdgeLeaveTheOtherHalf) {
    struct Case {
        int tool;
        std::vector<PointI> path;
    };
    const Case cases[] = {
        {ID_TOOL_BRUSH, {{4, 8}, {20, 9}, {36, 10}}},
        {ID_TOOL_BRUSH, {{4, 8}, {30, 9}, {52, 10}}},  // the last point grows the layer
        {ID_TOOL_LINE, {{4, 4}, {36, 12}}},
        {ID_TOOL_ERASER, {{4, 8}, {36, 8}}},
        {ID_TOOL_CIRCLE, {{20, 8}, {30, 8}}},
        {ID_TOOL_SPRAY, {{18, 8}, {22, 8}}},
        {ID_TOOL_GRADIENT, {{2, 8}, {38, 8}}},
        {ID_TOOL_FILL, {{5, 5}}},
    };
    for (const Case& c : cases) {
        SelFixture f(40, 16);
        f.host.values.m_nBrushWidth = 3;
        f.host.values.m_clrFore = RGB(1, 2, 3);
        f.SelectLeftHalf();
        const LayerState before = StateOf(f.rec(0));
        // The old size and row length are needed to find a pixel in the copy: a stroke past the
        // edge makes the layer wider, and the same x and y then have another offset.
        const int w0 = f.rec(0).nWidth, h0 = f.rec(0).nHeight, row0 = f.rec(0).nRowSize;
        f.Press(c.tool, c.path.front().x, c.path.front().y);
        // The fill case has a single point, so its drag list is empty and it gets just the press
        // and the release.
        f.Drag(c.tool, std::vector<PointI>(c.path.begin() + 1, c.path.end()));
        f.Release(c.tool, c.path.back().x, c.path.back().y);
        const LayerRecord& r = f.rec(0);
        // If growth moved the origin, column x of the layer would no longer be column x of the
        // copy, and the comparison below would mean nothing.
        ASSERT_EQ(r.x, 0) << c.tool;
        const bool grown = r.nWidth != w0;
        if (c.path.back().x > 40) {
            EXPECT_TRUE(grown);
        }
        bool changedInside = false;
        for (int y = 0; y < h0; ++y)
            for (int x = 0; x < r.nWidth; ++x) {
                const std::uint8_t* p =
                    r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * static_cast<std::size_t>(x);
                const std::size_t pl = static_cast<std::size_t>(y) * r.nWidth + x;
                if (x >= w0) {
                    // Cells the layer gained lie outside the selection: nothing is painted there.
                    ASSERT_EQ(r.pTrans[pl], 0) << c.tool << " grown part at " << x << "," << y;
                    continue;
                }
                const std::size_t opx = static_cast<std::size_t>(y) * row0 + 3 * static_cast<std::size_t>(x);
                const std::size_t opl = static_cast<std::size_t>(y) * w0 + x;
                const bool same = std::memcmp(p, &before.bits[opx], 3) == 0 &&
                                  r.pTrans[pl] == before.trans[opl] && r.pShadow[pl] == before.shadow[opl];
                if (x >= w0 / 2)
                    ASSERT_TRUE(same) << c.tool << " outside the selection at " << x << "," << y;
                else
                    changedInside = changedInside || !same;
            }
        EXPECT_TRUE(changedInside) << c.tool;
    }
}

// ---- cut and lift
// ------------------------------------------------------------------------------------------

namespace {

// Puts an in-memory clipboard in place of the current one and hands the former back on
// destruction, so that the pointer set here does not outlive the object it points to.
struct ClipFixture : SelFixture {
    MemoryClipboard clipboard;
    Clipboard* previous = nullptr;
    explicit ClipFixture(int w = 30, int h = 30, int layers = 1) : SelFixture(w, h, layers) {
        previous = SetClipboard(&clipboard);
    }
    ~ClipFixture() { SetClipboard(previous); }
    void SelectRect(int x1, int y1, int x2, int y2) {
        Press(ID_SELECT_RECT, x1, y1);
        Drag(ID_SELECT_RECT, {{x2, y2}});
        Release(ID_SELECT_RECT, x2, y2);
        ASSERT_EQ(d().m_bSelection, 1);
    }
};

}  // namespace

TEST(SelectionCut, CutEmptiesTheSelectedCellsAndUndoBringsThemBack) {
    ClipFixture f;
    f.SelectRect(5, 5, 14, 9);
    const LayerState before = StateOf(f.rec(0));
    f.d().OnEditCut();
    ASSERT_TRUE(f.clipboard.held);
    EXPECT_FALSE(f.clipboard.content.dib.empty());
    EXPECT_EQ(f.clipboard.content.maskWidth, 10);
    EXPECT_EQ(f.clipboard.content.maskHeight, 5);
    // The copy is the selected rectangle, its alpha the selected cells' own.
    const std::vector<std::uint8_t>& dib = f.clipboard.content.dib;
    ASSERT_GE(dib.size(), 12u);
    // Width and height stand at offsets 4 and 8 of a Windows bitmap header, low byte first, hence
    // the check for 12 bytes. Two bytes of each are enough for 10 and 5.
    EXPECT_EQ(dib[4] | dib[5] << 8, 10);
    EXPECT_EQ(dib[8] | dib[9] << 8, 5);
    EXPECT_EQ(f.clipboard.content.mask, std::vector<std::uint8_t>(50, 255));
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "자르기");
    for (int vy = 0; vy < 30; ++vy)
        for (int vx = 0; vx < 30; ++vx) {
            const bool in = vx >= 5 && vx <= 14 && vy >= 5 && vy <= 9;
            // Checks both ways: selected cells must be clear and the others must not be.
            ASSERT_EQ(f.AlphaAt(vx, vy) == 0, in) << vx << "," << vy;
        }
    f.d().OnEditUndo();
    EXPECT_EQ(StateOf(f.rec(0)), before);
}

TEST(SelectionLift, LiftLeavesTheClipboardAndMakesALinkedFloatingLayer) {
    ClipFixture f;
    // These four bytes are no real bitmap; they stand for the user's own content, so any use of
    // the clipboard by the lift would show.
    f.clipboard.content.dib = {1, 2, 3, 4};
    f.clipboard.held = true;
    const ClipboardBitmap users = f.clipboard.content;
    f.SelectRect(5, 5, 14, 9);
    const LayerState source = StateOf(f.rec(0));
    const int pushes = f.d().m_nUndoPos;

    f.Press(ID_TOOL_MOVE, 10, 10);
    f.Drag(ID_TOOL_MOVE, {{12, 13}});
    // The first step lifts and moves nothing.
    const int fl = f.d().FindFloatingLayer();
    ASSERT_NE(fl, -1);
    EXPECT_EQ(f.cur(), fl);
    EXPECT_EQ(f.rec(fl).nKind, kLayerFloating);
    // The link names the source slot, 0, and the chain puts the new layer directly after it.
    EXPECT_EQ(f.rec(fl).nLink, 0);
    EXPECT_EQ(f.rec(0).nNext, fl);
    EXPECT_EQ(f.rec(fl).x, 0);
    EXPECT_EQ(f.rec(fl).y, 0);
    EXPECT_EQ(f.clipboard.content.dib, users.dib);
    EXPECT_TRUE(f.clipboard.content.mask.empty());
    EXPECT_EQ(f.d().m_bSelMoved, 1);
    // The selection flag is off while the piece is dragged and on again after the release;
    // m_bSelMoved marks that a piece has been lifted.
    EXPECT_EQ(f.d().m_bSelection, 0);
    // The floating layer holds exactly the selected pixels; the source lost them.
    const LayerRecord& fr = f.rec(fl);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const int vy = 29 - y;
            const bool in = x >= 5 && x <= 14 && vy >= 5 && vy <= 9;
            const std::size_t px =
                static_cast<std::size_t>(y) * fr.nRowSize + 3 * static_cast<std::size_t>(x);
            const std::size_t pl = static_cast<std::size_t>(y) * 30 + x;
            ASSERT_EQ(fr.pTrans[pl], in ? 255 : 0) << x << "," << y;
            if (in) {
                ASSERT_EQ(std::memcmp(fr.pBits + px, &source.bits[px], 3), 0) << x << "," << y;
                ASSERT_EQ(f.rec(0).pTrans[pl], 0);
            } else {
                ASSERT_EQ(f.rec(0).pTrans[pl], source.trans[pl]);
            }
        }

    // Later steps move the floating layer; the release records nothing (the merge will).
    f.Drag(ID_TOOL_MOVE, {{15, 13}});
    // The step is measured from the last drag point, 15 - 12, not from the press at x 10.
    EXPECT_EQ(f.rec(fl).x, 3);
    f.Release(ID_TOOL_MOVE, 15, 13);
    EXPECT_EQ(f.d().m_bSelection, 1);
    EXPECT_EQ(f.d().m_nUndoPos, pushes);

    // Deselecting merges it back into its source.
    f.d().OnDeselect();
    // OnDeselect sets the tool to -1; the test then carries out the merge itself through the post
    // operation, and only after that are the floating layer and m_bSelMoved checked.
    EXPECT_EQ(f.host.values.m_nCurTool, -1);
    ASSERT_TRUE(f.d().CarryOutPostOperation(kPostMerge));
    EXPECT_EQ(f.d().FindFloatingLayer(), -1);
    EXPECT_EQ(Chain(f.d()), (std::vector<int>{0}));
    EXPECT_EQ(f.d().m_bSelMoved, 0);
    const LayerRecord& m = f.rec(0);
    // A lifted pixel now sits three columns to the right.
    const int y = 29 - 7;
    // View row 7 is row 22 of the layer. Column 5, the left edge of the lifted piece, is expected
    // at 5 + 3 = 8, and column 5 itself is clear, since the piece now covers 8 to 17.
    const std::size_t px = static_cast<std::size_t>(y) * m.nRowSize + 3 * static_cast<std::size_t>(8);
    const std::size_t opx = static_cast<std::size_t>(y) * m.nRowSize + 3 * static_cast<std::size_t>(5);
    EXPECT_EQ(std::memcmp(m.pBits + px, &source.bits[opx], 3), 0);
    EXPECT_EQ(m.pTrans[y * 30 + 5], 0);
    ExpectChainInvariants(f.d());
}

TEST(SelectionLift, WithFortyLayersNothingIsCut) {
    ClipFixture f(12, 10);
    while (f.d().CountLayers() < kMaxLayers) ASSERT_TRUE(f.d().AddLayer(f.d().LastLayer()));
    f.d().SelectLayer(0);
    f.SelectRect(2, 2, 6, 6);
    const LayerState before = StateOf(f.rec(0));
    f.host.Clear();
    f.Press(ID_TOOL_MOVE, 4, 4);
    // None of the three steps finds room for a floating layer. The attempt has to stop before the
    // cut, say so once, and not move the whole layer instead.
    f.Drag(ID_TOOL_MOVE, {{6, 6}, {7, 7}, {8, 8}});
    f.Release(ID_TOOL_MOVE, 8, 8);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0], kMsgTooManyLayers);
    EXPECT_EQ(StateOf(f.rec(0)), before);
    EXPECT_EQ(f.d().m_bSelection, 1);
    EXPECT_EQ(f.d().m_bSelMoved, 0);
    EXPECT_EQ(f.d().FindFloatingLayer(), -1);
    EXPECT_EQ(f.rec(0).x, 0);
    EXPECT_EQ(Chain(f.d()).size(), static_cast<std::size_t>(kMaxLayers));
}

// ---- moving a layer
// ----------------------------------------------------------------------------------------

TEST(MoveLayer, AMoveBeyondTheLayersOwnSizeIsIgnored) {
    SelFixture f(500, 500);
    // The limit applies to the resulting position, not to the step: with a size of 500, x may run
    // from -500 to 500. From 500 a step of -1000 is therefore allowed and ends at -500, while
    // -1001 is refused.
    EXPECT_FALSE(f.d().MoveLayerBy(501, 0, 1));
    EXPECT_EQ(f.rec(0).x, 0);
    EXPECT_TRUE(f.d().MoveLayerBy(500, 0, 1));
    EXPECT_EQ(f.rec(0).x, 500);
    EXPECT_EQ(f.t().nSelX, 500);
    EXPECT_FALSE(f.d().MoveLayerBy(-1001, 0, 1));
    EXPECT_TRUE(f.d().MoveLayerBy(-1000, 0, 1));
    EXPECT_EQ(f.rec(0).x, -500);
    EXPECT_FALSE(f.d().MoveLayerBy(0, 501, 1));
    EXPECT_TRUE(f.d().MoveLayerBy(0, -500, 1));
    EXPECT_EQ(f.rec(0).y, -500);
}

TEST(MoveLayer, UndoOfAMouseMoveGoesBackToWhereTheDragBegan) {
    SelFixture f(30, 30, 2);
    const int top = f.cur();
    f.Press(ID_TOOL_MOVE, 10, 10);
    f.Drag(ID_TOOL_MOVE, {{12, 11}, {15, 12}});
    f.Release(ID_TOOL_MOVE, 15, 12);
    EXPECT_EQ(f.rec(top).x, 5);
    EXPECT_EQ(f.rec(top).y, 2);
    EXPECT_EQ(RecordName(f.d(), f.d().m_nUndoPos), "전체영상 위치이동");
    // Two drag steps and the release make one record, so a single undo goes back from (5,2) to
    // (0,0).
    f.d().OnEditUndo();
    EXPECT_EQ(f.rec(top).x, 0);
    EXPECT_EQ(f.rec(top).y, 0);
    f.d().OnEditRedo();
    EXPECT_EQ(f.rec(top).x, 5);
    EXPECT_EQ(f.rec(top).y, 2);
    EXPECT_EQ(f.rec(0).x, 0);
}

TEST(MoveLayer, AnArrowMoveSurvivesTheUndoOfALaterStep) {
    SelFixture f(30, 30);
    f.d().m_bDocModified = 0;
    f.d().SetModifiedFlag(false);
    // What the view does for an arrow key with the move tool.
    ASSERT_TRUE(f.d().MoveLayerBy(1, 0, 1));
    // Puts the moved position into the state that the next step is undone to. The brush stroke
    // below adds one record, and undoing it has to give back x 1, not 0.
    f.d().StoreCommittedSnapshot(0);
    EXPECT_EQ(f.d().m_bDocModified, 1);
    const int steps = f.d().m_nUndoPos;
    EXPECT_EQ(f.d().m_nUndoPos, steps);
    f.host.values.m_nBrushWidth = 1;
    f.Press(ID_TOOL_BRUSH, 5, 5);
    f.Drag(ID_TOOL_BRUSH, {{9, 5}});
    f.Release(ID_TOOL_BRUSH, 9, 5);
    ASSERT_EQ(f.d().m_nUndoPos, steps + 1);
    f.d().OnEditUndo();
    EXPECT_EQ(f.rec(0).x, 1);
}

TEST(SelectionMask, ColourPickMatchesThePerPixelRule) {
    SelFixture f(37, 23);
    LayerRecord& r = f.rec(0);
    std::uint32_t seed = 12345;
    // Gives the upper 16 bits of a linear generator with a fixed seed, so each run sees the same
    // picture. In the pixels green and blue vary from 0x40 to 0x7F and red is 0x40.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int y = 0; y < r.nHeight; ++y)
        for (int x = 0; x < r.nWidth; ++x) {
            f.SetPx(0, x, y, (next() & 0x3F3F3F) | 0x404040);
            f.SetAlpha(0, x, y, next() % 4 == 0 ? 0 : 200);
        }
    // The arguments run blue, green, red: the loop below compares red with 0x70 and blue with
    // 0x60.
    const QuadColor pick = MakeQuad(0x60, 0x50, 0x70);
    // Red is 48 away from the pick in every pixel, so 0 and 20 select nothing and 60 leaves 12 for
    // green and blue together. The largest distance is 48 + 47 + 32 = 127, so 200 takes every
    // pixel that is not fully clear.
    for (int tolerance : {0, 20, 60, 200}) {
        std::memset(f.d().m_Layers.pSelMask, 0, static_cast<std::size_t>(r.nPlaneSize));
        const int n = f.d().m_pImage->SelectByColor(pick, tolerance, f.d().m_Layers, 0);
        int want = 0;
        for (int y = 0; y < r.nHeight; ++y)
            for (int x = 0; x < r.nWidth; ++x) {
                const std::uint32_t c = f.Px(0, x, y);
                const int d = std::abs(static_cast<int>(c >> 16) - 0x70) +
                              std::abs(static_cast<int>((c >> 8) & 0xFF) - 0x50) +
                              std::abs(static_cast<int>(c & 0xFF) - 0x60);
                // A fully clear pixel is left out however close its colour is.
                const bool in = f.Alpha(0, x, y) != 0 && d <= tolerance;
                want += in;
                ASSERT_EQ(f.d().m_Layers.pSelMask[y * r.nWidth + x], in ? 1 : 0)
                    << tolerance << " " << x << "," << y;
            }
        EXPECT_EQ(n, want) << tolerance;
    }
}

TEST(SelectionCut, AClosedPathCutsForThePathToolsOnly) {
    struct Case {
        int tool;
        bool closed;
        bool cuts;
    };
    const Case cases[] = {
        {ID_PATH_MAKE, true, true},        {ID_PATH_MOVE_ANCHOR, true, true}, {ID_PATH_MAKE, false, false},
        {ID_PATH_ADD_ANCHOR, true, false}, {ID_TOOL_BRUSH, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        SelFixture f;
        f.SelectLeftHalf();
        f.d().m_bSelection = 0;  // no selection shown: only the path can ask for the cut
        f.d().m_bPathClosed = c.closed ? 1 : 0;
        f.host.values.m_nCurTool = c.tool;
        const LayerState before = StateOf(f.rec(0));
        // The call has to decide for itself whether to cut: in the rows that do, the path is
        // closed and the tool is ID_PATH_MAKE or ID_PATH_MOVE_ANCHOR. The cut follows the mask,
        // which selects columns 0 to 14, so x 2 is emptied and x 27 is not.
        f.d().FeatherSelectionEdge();
        EXPECT_EQ(f.AlphaAt(2, 15) == 0, c.cuts);
        EXPECT_EQ(f.AlphaAt(27, 15), 255);
        if (!c.cuts) {
            EXPECT_EQ(StateOf(f.rec(0)), before);
        }
    }
}
