// The view's tool dispatch without a widget: scripted mouse and key sequences through a fake host, each
// tool's history entries, outline-timer discipline and cursors; and the layer-drag state machine.
#include "shell/view_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/command_ids.h"
#include "tests/document/command_fixture.h"

namespace {

// The view's side: client points are view points, and everything asked is recorded.
struct FakeSide : ViewToolSide {
    // The identity mapping lets a script's points be read directly as view coordinates.
    PointI ToCanvas(PointI client) override { return client; }
    void ClearSelection() override { ++clears; }
    void ClosePolygonSelection(int x, int y) override { closed.push_back(PointI{x, y}); }
    void ResumeOutline() override { ++resumes; }
    void SetCursor(int id) override { cursor = id; }
    void Invalidate(bool) override { ++invalidates; }
    void TakeFocus() override { ++focus; }
    // The cursor starts at -99 so that a test can tell a SetCursor call from none at all.
    int clears = 0, resumes = 0, invalidates = 0, focus = 0, cursor = -99;
    std::vector<PointI> closed;
};

// Each fixture owns a 32 x 32 document, a fake host, a recording side and the dispatcher under
// test. The constructor sets a black brush one pixel wide and commits before it notes the history
// position, so that set-up records stay out of Pushed().
struct DispatchFixture : CmdFixture {
    DispatchFixture() : CmdFixture(32, 32) {
        host.values.m_clrFore = RGB(0, 0, 0);
        host.values.m_nBrushWidth = 1;
        Commit();
        base = d().m_nUndoPos;
        // Calls made during set-up are dropped, so the timer helpers see the tool's own calls.
        host.Clear();
    }
    // Runs a script: D press, M move with the left button, H move without buttons, U release.
    void Run(int tool, const std::string& script, const std::vector<PointI>& pts) {
        host.values.m_nCurTool = tool;
        // Each letter takes the point at the same index, so pts needs at least as many entries as
        // the script has letters. Tool state lives on in the dispatcher between runs: "DM"
        // followed by a separate "U" is one continuous drag.
        for (std::size_t i = 0; i < script.size(); ++i) {
            const PointI p = pts[i];
            switch (script[i]) {
                case 'D':
                    tools.OnLButtonDown(kMouseLeft, p);
                    break;
                case 'M':
                    tools.OnMouseMove(kMouseLeft, p);
                    break;
                case 'H':
                    tools.OnMouseMove(0, p);
                    break;
                case 'U':
                    tools.OnLButtonUp(0, p);
                    break;
            }
        }
    }
    std::vector<std::string> Pushed() {
        std::vector<std::string> out;
        // Records from base + 1 up to the current undo position are those the script added. When
        // the position is still at base the list is empty.
        for (int i = base + 1; i <= d().m_nUndoPos; ++i) out.push_back(RecordName(d(), i));
        return out;
    }
    // The outline timer calls, in order.
    std::vector<std::string> TimerCalls() {
        std::vector<std::string> out;
        for (const std::string& c : host.calls)
            if (c.find("OutlineTimer") != std::string::npos) out.push_back(c);
        return out;
    }
    bool TimerRunning() {
        const auto t = TimerCalls();
        // The last call decides, and rfind at position 0 is a prefix test: Stop followed by
        // "StartOutlineTimer 400" counts as running, while no call at all counts as stopped.
        return !t.empty() && t.back().rfind("Start", 0) == 0;
    }
    // Layer pixel under view point (x, y) (zoom 1, layer at the canvas origin).
    std::uint32_t At(int x, int y) { return Px(d().m_nCurLayer, x, d().m_Layers.nHeight - 1 - y); }
    // Copies the layer's bytes, restores the committed snapshot over the layer and compares. This
    // overwrites the live layer, so any pixels that were not committed are gone afterwards.
    bool SnapshotMatchesLayer() {
        const int cur = d().m_nCurLayer;
        const LayerRecord& r = rec(cur);
        const std::vector<std::uint8_t> now = Bytes(r.pBits, r.nBitsSize);
        d().RestoreCommittedSnapshot(false, cur);
        return Bytes(rec(cur).pBits, rec(cur).nBitsSize) == now;
    }
    FakeSide side;
    // Declared after side because it is constructed with a reference to it; both exist before the
    // constructor body runs.
    ViewToolDispatch tools{doc.get(), side};
    int base = 0;
};

using Names = std::vector<std::string>;
// Counts the used slots over the whole record table, whatever their order in the layer list.
int Layers(const CDornDoc& d) {
    int n = 0;
    for (int i = 0; i < kMaxLayers; ++i) n += d.m_Layers.rec[i].bUsed ? 1 : 0;
    return n;
}
constexpr std::uint32_t kBlack = 0, kWhite = 0xFFFFFF;

}  // namespace

TEST(ViewToolDispatch, EachToolsScriptGivesItsHistoryAndTimerState) {
    struct Case {
        int tool;
        std::string script;
        std::vector<PointI> pts;
        Names pushed;
        bool timerRunning;
    };
    // An empty name list means that the tool must leave the history alone, as zooming and the
    // magic wand do. The last column is the timer state after the release: the brush ends with the
    // outline timer started, and the wand does so because it makes a selection.
    const Case cases[] = {
        {ID_TOOL_BRUSH, "DMMU", {{5, 5}, {10, 5}, {10, 10}, {10, 10}}, {"붓그리기"}, true},
        {ID_TOOL_SPRAY, "DMU", {{5, 5}, {8, 5}, {8, 5}}, {"스프레이"}, false},
        {ID_TOOL_FILL, "DU", {{5, 5}, {5, 5}}, {"채우기"}, false},
        {ID_TOOL_DROP, "DMU", {{5, 5}, {9, 9}, {9, 9}}, {"물방울"}, false},
        {ID_TOOL_ERASER, "DMU", {{5, 5}, {9, 5}, {9, 5}}, {"영역지우기"}, false},
        {ID_TOOL_LINE, "DMU", {{2, 2}, {8, 2}, {8, 8}}, {"선그리기"}, false},
        {ID_TOOL_POLYLINE, "DUDU", {{2, 2}, {2, 2}, {9, 2}, {9, 2}}, {"다각형그리기"}, false},
        {ID_TOOL_CIRCLE, "DMU", {{16, 16}, {18, 16}, {20, 16}}, {"원 그리기"}, false},
        {ID_TOOL_MOVE, "DMU", {{5, 5}, {8, 6}, {8, 6}}, {"전체영상 위치이동"}, false},
        {ID_VIEW_ZOOM_IN, "DU", {{5, 5}, {5, 5}}, {}, false},
        {ID_SELECT_MAGIC_WAND, "DU", {{5, 5}, {5, 5}}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // A fresh document per case keeps history and timer calls of one tool from reaching the
        // next.
        DispatchFixture f;
        f.Run(c.tool, c.script, c.pts);
        EXPECT_EQ(f.Pushed(), c.pushed);
        EXPECT_EQ(f.TimerRunning(), c.timerRunning);
        EXPECT_GT(f.side.invalidates, 0);
    }
}

TEST(ViewToolDispatch, BrushDragDrawsEachSegmentAndCommitsIt) {
    DispatchFixture f;
    f.Run(ID_TOOL_BRUSH, "DMM", {{5, 5}, {10, 5}, {10, 10}});
    // Both segments are on the layer and in the committed snapshot before the release.
    EXPECT_EQ(f.At(7, 5), kBlack);
    // (7, 5) lies on the first segment and (10, 8) on the second, while (7, 8) is off both and
    // must stay white.
    EXPECT_EQ(f.At(10, 8), kBlack);
    EXPECT_EQ(f.At(7, 8), kWhite);
    // There has been no release yet, so a match shows that the moves themselves commit.
    EXPECT_TRUE(f.SnapshotMatchesLayer());
    EXPECT_EQ(f.side.cursor, kCursorCross);
    // The timer: stopped, then started again after the press's dot.
    EXPECT_EQ(f.TimerCalls(), (Names{"StopOutlineTimer", "StartOutlineTimer 400"}));
    // Releasing in a second run ends the same drag, and both segments together make a single
    // history entry.
    f.Run(ID_TOOL_BRUSH, "U", {{10, 10}});
    EXPECT_EQ(f.Pushed(), Names{"붓그리기"});
}

TEST(ViewToolDispatch, LineShowsOnlyItsLatestPreviewAndTheFinalLine) {
    DispatchFixture f;
    f.Run(ID_TOOL_LINE, "DM", {{2, 2}, {8, 2}});
    EXPECT_EQ(f.At(6, 2), kBlack);
    // The release comes at a new point with no move before it, so the final line must run from (2,
    // 2) to the release point (2, 8), not to the last preview's end.
    f.Run(ID_TOOL_LINE, "U", {{2, 8}});
    EXPECT_EQ(f.At(6, 2), kWhite);  // the preview went
    EXPECT_EQ(f.At(2, 6), kBlack);
}

TEST(ViewToolDispatch, RepeatAtTheSameClientPointMakesNoCall) {
    DispatchFixture f;
    f.Run(ID_TOOL_BRUSH, "DM", {{5, 5}, {10, 5}});
    // Copies taken after the first move to (10, 5) are compared after the identical second one,
    // covering host calls, repaints and the first 20 tool state values.
    const auto calls = f.host.calls;
    const int invalidates = f.side.invalidates;
    const auto state = std::vector<std::int32_t>(f.d().m_ToolState, f.d().m_ToolState + 20);
    f.Run(ID_TOOL_BRUSH, "M", {{10, 5}});
    EXPECT_EQ(f.host.calls, calls);
    EXPECT_EQ(f.side.invalidates, invalidates);
    EXPECT_EQ(std::vector<std::int32_t>(f.d().m_ToolState, f.d().m_ToolState + 20), state);
    EXPECT_EQ(f.tools.LastMove(), (PointI{10, 5}));
}

TEST(ViewToolDispatch, DrawingWithASelectionStopsAndRestartsTheOutline) {
    DispatchFixture f;
    f.Run(ID_SELECT_RECT, "DMU", {{1, 1}, {20, 20}, {20, 20}});
    ASSERT_EQ(f.d().m_bSelection, 1);
    // Making the selection may call the timer too, so its calls are dropped before the line is
    // drawn.
    f.host.Clear();
    f.Run(ID_TOOL_LINE, "DMU", {{2, 2}, {8, 2}, {8, 8}});
    // The drag step and the release each draw inside the guard.
    const Names t = f.TimerCalls();
    // Two guarded draws give at least two stop and start pairs, hence four calls.
    ASSERT_GE(t.size(), 4u);
    EXPECT_EQ(t.front(), "StopOutlineTimer");
    EXPECT_EQ(t.back(), "StartOutlineTimer 400");
    // Pushed() still counts from the fixture's base, so this also shows that selecting the
    // rectangle added no history entry.
    EXPECT_EQ(f.Pushed(), Names{"선그리기"});
}

TEST(ViewToolDispatch, CursorPerTool) {
    struct Case {
        int tool;
        int cursor;
    };
    const Case cases[] = {
        {ID_TOOL_ERASER, IDC_CURSOR_ERASER},
        {ID_LAYER_ROTATE_FREE, IDC_CURSOR_ROTATE},
        {ID_VIEW_ZOOM_IN, IDC_CURSOR_ZOOM},
        {ID_TOOL_MOVE, IDC_CURSOR_MOVE},
        {ID_TOOL_COLOR_PICKER, IDC_CURSOR_PICKER},
        {ID_MEASURE_PATTERN, IDC_CURSOR_PICKER},
        {ID_TOOL_TEXT, IDC_CURSOR_TEXT},
        {ID_FREE_TRANSFORM_SIZE, IDC_CURSOR_SIZE},
        {ID_TOOL_DROP, IDC_CURSOR_GRAB},
        {ID_FREE_TRANSFORM_DISTORT, IDC_CURSOR_GRAB},
        {ID_FREE_TRANSFORM_PERSPECTIVE, IDC_CURSOR_GRAB},
        {ID_TOOL_BRUSH, kCursorTool},
        {ID_SELECT_RECT, kCursorTool},
        {ID_PATH_ADD_ANCHOR, kCursorTool},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        DispatchFixture f;
        // A single move without buttons is enough to set the cursor; no press is needed.
        f.Run(c.tool, "H", {{4, 4}});
        EXPECT_EQ(f.side.cursor, c.cursor);
    }
}

TEST(ViewToolDispatch, AnchorToolsFarFromEveryAnchorEndTheMove) {
    DispatchFixture f;
    // Anchors far off the small picture: view (150, -119) is layer (150, 150) at zoom 1.
    f.d().m_ptPath[0] = PointI{150, 150};
    // Layer rows count upwards from the bottom of a picture 32 high, so view y -119 becomes 32 - 1
    // + 119 = 150. This second anchor is ten pixels to the right of the first.
    f.d().m_ptPath[1] = PointI{160, 150};
    f.d().m_nPathPoints = 2;
    // One pixel beside the first anchor counts as near, so the grab cursor appears and this point
    // becomes the last move.
    f.Run(ID_PATH_MOVE_ANCHOR, "H", {{151, -119}});
    EXPECT_EQ(f.side.cursor, IDC_CURSOR_GRAB);
    // Back to the unset value, so that a cursor call during the next run would show.
    f.side.cursor = -99;
    const int invalidates = f.side.invalidates;
    f.Run(ID_PATH_MOVE_ANCHOR, "DM", {{3, 3}, {4, 4}});
    // No cursor, no drag step, no anchor moved: the move ended at the cursor step.
    EXPECT_EQ(f.side.cursor, -99);
    EXPECT_EQ(f.d().m_ptPath[0], (PointI{150, 150}));
    EXPECT_EQ(f.d().m_ptPath[1], (PointI{160, 150}));
    // The point of the abandoned move is not recorded; the last move is still the earlier hover.
    EXPECT_EQ(f.tools.LastMove(), (PointI{151, -119}));
    EXPECT_EQ(f.side.invalidates, invalidates + 1);  // the press only
}

TEST(ViewToolDispatch, MoveResumesASuspendedOutlineAndAMoveWithoutButtonsEndsADragOut) {
    DispatchFixture f;
    f.d().m_bSelSuspended = 1;
    f.host.values.m_bDragOut = 1;
    f.Run(ID_TOOL_BRUSH, "H", {{3, 3}});
    EXPECT_EQ(f.side.resumes, 1);
    // The test sets just the suspended flag, so the selection flag is turned on by the move
    // itself.
    EXPECT_EQ(f.d().m_bSelection, 1);
    EXPECT_EQ(f.host.values.m_bDragOut, 0);
    f.Run(ID_TOOL_BRUSH, "H", {{4, 3}});
    // The second hover is at a different point, so it is not skipped as a repeat; the count stays
    // at 1 because the outline is no longer suspended.
    EXPECT_EQ(f.side.resumes, 1);
}

TEST(ViewToolDispatch, ArrowKeysMoveTheLayerOnePixelAndCommit) {
    DispatchFixture f;
    f.host.values.m_nCurTool = ID_TOOL_MOVE;
    const int cur = f.d().m_nCurLayer;
    struct Case {
        int key, dx, dy;
    };
    // Layer positions grow to the right and downwards, so the up key lowers y by one.
    const Case cases[] = {{kKeyLeft, -1, 0}, {kKeyUp, 0, -1}, {kKeyRight, 1, 0}, {kKeyDown, 0, 1}};
    for (const Case& c : cases) {
        // Read anew for each key, since the moves add up. After all four the layer is back where
        // it began, so a check at the end alone would prove nothing.
        const int x = f.rec(cur).x, y = f.rec(cur).y;
        f.tools.OnKeyDown(c.key, false);
        EXPECT_EQ(f.rec(cur).x, x + c.dx);
        EXPECT_EQ(f.rec(cur).y, y + c.dy);
        // The committed snapshot must hold the new position after every key press, not just the
        // live record.
        EXPECT_EQ(f.d().m_SnapA.rec[cur].x, f.rec(cur).x);
        EXPECT_EQ(f.d().m_SnapA.rec[cur].y, f.rec(cur).y);
    }
    // Shift is held exactly while it is down.
    f.tools.OnKeyDown(0, true);
    // The key code passed was 0, so the flag follows the separate shift argument.
    EXPECT_EQ(f.d().m_bShift, 1);
    f.tools.OnKeyUp(0, false);
    EXPECT_EQ(f.d().m_bShift, 0);
}

TEST(ViewToolDispatch, AltEndsARectangleDragAndAClickClearsIt) {
    DispatchFixture f;
    f.Run(ID_SELECT_RECT, "DM", {{2, 2}, {12, 12}});
    // Before the release the rectangle is still being dragged and is not yet a selection.
    EXPECT_EQ(f.d().m_bSelection, 0);
    // Alt completes the drag in place of a button release.
    f.tools.OnKeyDown(kKeyAlt, false);
    EXPECT_EQ(f.d().m_bSelection, 1);
    f.host.Clear();
    // A press and release at one point, with no move between, clears the selection instead of
    // starting a new one.
    f.Run(ID_SELECT_RECT, "DU", {{5, 5}, {5, 5}});
    EXPECT_GE(f.host.Count("ClearViewSelection"), 1);
}

TEST(ViewToolDispatch, DoubleClickRules) {
    struct Case {
        int tool;
        bool selection, shift;
        int clears;
        std::size_t closes;
    };
    // A double click clears an existing selection for the rectangle, free and polygon tools. The
    // wand is the reverse: it clears when there is no selection, unless shift is held. The polygon
    // tool without a selection closes its outline instead, and the brush does neither.
    const Case cases[] = {
        {ID_SELECT_RECT, true, false, 1, 0},        {ID_SELECT_FREE, true, false, 1, 0},
        {ID_SELECT_POLYGON, true, false, 1, 0},     {ID_SELECT_MAGIC_WAND, true, false, 0, 0},
        {ID_SELECT_MAGIC_WAND, false, false, 1, 0}, {ID_SELECT_MAGIC_WAND, false, true, 0, 0},
        {ID_SELECT_POLYGON, false, false, 0, 1},    {ID_TOOL_BRUSH, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        DispatchFixture f;
        f.host.values.m_nCurTool = c.tool;
        f.d().m_bSelection = c.selection ? 1 : 0;
        f.d().m_bShift = c.shift ? 1 : 0;
        f.tools.OnLButtonDblClk(kMouseLeft, PointI{4, 4});
        EXPECT_EQ(f.side.clears, c.clears);
        EXPECT_EQ(f.side.closed.size(), c.closes);
    }
}

TEST(ViewToolDispatch, NodeEditorsWithoutAChosenItemSayWhatToDo) {
    DispatchFixture f;
    // With -1 no item is chosen, and the press alone must yield exactly one message.
    f.d().m_nSelItem = -1;
    f.Run(3419, "D", {{4, 4}});
    EXPECT_EQ(f.host.messages, std::vector<std::string>{"[선택/수정] 버튼으로 대상을 정하고 실행하십시요"});
}

TEST(ViewToolDispatch, DragOutMovesTheLayerBackAndCopiesItAside) {
    DispatchFixture f;
    const int cur = f.d().m_nCurLayer;
    const int x = f.rec(cur).x, y = f.rec(cur).y;
    // There is no release, so the move drag is still open when DragOut is called.
    f.Run(ID_TOOL_MOVE, "DMM", {{5, 5}, {9, 7}, {12, 10}});
    EXPECT_NE(f.rec(cur).x, x);
    ClipboardBitmap transfer;
    // DragOut undoes the offset of the drag and fills the transfer bitmap, so the source layer
    // ends at its starting position while the copy travels on.
    EXPECT_TRUE(f.tools.DragOut(transfer));
    EXPECT_EQ(f.rec(cur).x, x);
    EXPECT_EQ(f.rec(cur).y, y);
    EXPECT_FALSE(transfer.dib.empty());
    EXPECT_EQ(f.host.values.m_bDragOut, 1);
    EXPECT_TRUE(f.tools.DragOutPending());
    // A release clears both flags.
    f.tools.EndDraggedOut();
    EXPECT_EQ(f.host.values.m_bDragOut, 0);
    EXPECT_FALSE(f.tools.DragOutPending());
    EXPECT_FALSE(f.tools.MoveDragging());

    // Dropped into another document it becomes a new layer there and its move drag starts.
    DispatchFixture g;
    const int before = Layers(g.d());
    g.host.values.m_nCurTool = ID_TOOL_MOVE;
    // Each fixture has a host of its own, so the drag-out flag that the first one raised has to be
    // set here by hand.
    g.host.values.m_bDragOut = 1;
    EXPECT_TRUE(g.tools.DropIn(transfer, PointI{6, 6}));
    EXPECT_EQ(Layers(g.d()), before + 1);
    EXPECT_EQ(g.host.values.m_bDragOut, 0);
    // The drop itself opens the move drag, without a button press in this view, and takes the
    // focus so that the user can go on placing the layer.
    EXPECT_TRUE(g.tools.MoveDragging());
    EXPECT_EQ(g.side.focus, 1);
}

TEST(LayerDragTracker, LeavesHoversDropsAndEnds) {
    LayerDragTracker t;
    // The addresses of two ints stand for two views. Move takes the view where the drag began,
    // whether the pointer is still inside it, and the view now under the pointer, or null for
    // none.
    int a = 0, b = 0;
    using Step = LayerDragTracker::Step;
    EXPECT_EQ(t.Move(&a, false, nullptr), Step::kNone);  // no drag began
    t.Begin(&a);
    EXPECT_TRUE(t.Active(&a));
    EXPECT_EQ(t.Move(&a, true, nullptr), Step::kNone);
    EXPECT_EQ(t.Move(&b, false, nullptr), Step::kNone);  // another view's moves are not this drag
    EXPECT_EQ(t.Move(&a, false, nullptr), Step::kLeft);
    EXPECT_TRUE(t.Out(&a));
    EXPECT_EQ(t.HoverElapsed(), nullptr);  // over no view
    // Returning over the source view is no drop target, so the hover is disarmed just as over
    // empty space.
    EXPECT_EQ(t.Move(&a, false, &a), Step::kDisarm);
    EXPECT_EQ(t.Move(&a, false, &b), Step::kArm);
    EXPECT_EQ(t.Move(&a, false, nullptr), Step::kDisarm);
    EXPECT_EQ(t.HoverElapsed(), nullptr);
    // Leaving cancelled the earlier hover, so coming back over b has to arm it again.
    EXPECT_EQ(t.Move(&a, false, &b), Step::kArm);
    // When the hover time runs out, b is handed back and becomes the target; from then on moves
    // over it are forwarded rather than armed.
    EXPECT_EQ(t.HoverElapsed(), &b);
    EXPECT_EQ(t.Target(), &b);
    EXPECT_EQ(t.HoverElapsed(), nullptr);  // once
    EXPECT_EQ(t.Move(&a, false, &b), Step::kForward);
    t.hasTransfer = true;
    // End has to clear the transfer flag and the target as well, or the next drag would begin with
    // leftovers.
    t.End();
    EXPECT_FALSE(t.Active(&a));
    EXPECT_FALSE(t.hasTransfer);
    EXPECT_EQ(t.Target(), nullptr);
    // Leaving straight onto another view arms the hover at once.
    t.Begin(&a);
    // The step reported is kLeft, not kArm, yet the hover is already armed, so the caller must
    // start its hover wait on this step too.
    EXPECT_EQ(t.Move(&a, false, &b), Step::kLeft);
    EXPECT_EQ(t.HoverElapsed(), &b);
}
