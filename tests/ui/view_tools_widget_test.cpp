// The tools in a real document window: mouse and key events sent to the view, the tool commands through
// the router, the cursors, the outline timer, painting only while events come, and a layer dragged from
// one document window into another.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <cstring>

#include "document/dorndoc.h"
#include "platform/core/clipboard.h"
#include "res/command_ids.h"
#include "shell/childfrm.h"
#include "shell/doc_template.h"
#include "shell/dornview.h"
#include "shell/frame_helpers.h"
#include "tests/document/doc_fixture.h"
#include "tests/ui/app_fixture.h"

namespace {

// Every test here runs on a started application with one fresh document window. OpenDocument
// points doc, child, view and port at the window it has just opened, and the helpers below read
// those four members at the time of the call. A derived fixture can therefore aim them at another
// window by reassigning the members. Mouse events go to port, the viewport, while key events go to
// the view itself.
class ToolView : public AppFixture {
  protected:
    // A failed ASSERT leaves only the function it stands in, but gtest skips the test body after a
    // fatal failure in SetUp, so no test runs with a null view.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        OpenDocument(800, 600);
    }
    void TearDown() override {
        // The hook is reached through a static call and outlives the test. A lambda left in it
        // would keep references to locals of a finished test body.
        CDornDoc::TextHooks().runTextDialog = nullptr;
        AppFixture::TearDown();
    }
    void OpenDocument(int w, int h) {
        ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        // The last document in the template's list is taken as the one the command has just made,
        // and the first of its frames as its window.
        doc = app->DocTemplate()->Documents().back();
        child = app->DocTemplate()->FramesOf(doc).front();
        child->resize(w, h);
        view = child->GetActiveView();
        ASSERT_NE(view, nullptr);
        port = view->viewport();
    }
    // Delivers the move synchronously, so its effects can be checked on the next line. The buttons
    // argument is the held state; the event's own button is NoButton because no button causes a
    // move. The point may lie outside the target, which is how a drag leaves a window.
    void Move(QWidget* target, QPoint at, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::NoButton,
                         buttons, mods);
        QApplication::sendEvent(target, &move);
    }
    void Drag(QPoint from, QPoint to, int steps = 4) {
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
        // Multiplying before dividing makes the last step land exactly on the end point. For a
        // drag from x -40 to 20 in 4 steps, the offsets are 15, 30, 45 and 60, giving -25, -10, 5
        // and 20.
        for (int i = 1; i <= steps; ++i) Move(port, from + (to - from) * i / steps, Qt::LeftButton);
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, to);
    }
    // Measured from the viewport's present size, so the same offsets mean another client point
    // after a resize.
    QPoint Mid(int dx, int dy) const { return QPoint(port->width() / 2 + dx, port->height() / 2 + dy); }
    // The view point of a client point.
    PointI ViewPoint(QPoint client) {
        // ClientToCanvas converts in place, hence the local copy.
        PointI p{client.x(), client.y()};
        view->ClientToCanvas(p);
        return p;
    }
    // The index is read at the call, so a test sees whichever layer is current then.
    LayerRecord& Cur() { return doc->m_Layers.rec[doc->m_nCurLayer]; }
    // Fills the current layer's bytes with a pattern (any depth) and commits it.
    void Pattern(CDornDoc* d, int salt = 0) {
        LayerRecord& r = d->m_Layers.rec[d->m_nCurLayer];
        // Neighbouring bytes differ: with salt 0 they start 0, 9, 18, 27. A salt of 5 makes the
        // first two 1 and 10, so two patterns can be told apart.
        for (std::int64_t i = 0; i < r.nBitsSize; ++i)
            r.pBits[i] = static_cast<std::uint8_t>((i * 37 + salt) >> 2);
        // Runs from 255 down to 159 and starts again at 255 on every 97th byte.
        for (std::int64_t i = 0; i < r.nPlaneSize; ++i)
            r.pTrans[i] = static_cast<std::uint8_t>(255 - (i % 97));
        d->StoreCommittedSnapshot(d->m_nCurLayer);
    }
    int Selected() {
        const LayerTable& t = doc->m_Layers;
        int n = 0;
        // Only mask bytes equal to 1 count; any other value adds nothing.
        for (int i = 0; i < t.nSelW * t.nSelH; ++i) n += t.pSelMask[i] == 1;
        return n;
    }
    CDornDoc* doc = nullptr;
    CChildFrame* child = nullptr;
    CDornView* view = nullptr;
    QWidget* port = nullptr;
};

// Looks at every slot instead of stopping at the first free one, so gaps between used layers do
// not matter.
int Layers(const CDornDoc& d) {
    int n = 0;
    for (int i = 0; i < kMaxLayers; ++i) n += d.m_Layers.rec[i].bUsed ? 1 : 0;
    return n;
}

}  // namespace

TEST_F(ToolView, ToolCommandsMakeTheirToolsCurrent) {
    // The command id is itself the value stored as the current tool, so one number serves for both
    // the command and the check.
    for (int id : {ID_TOOL_TEXT, ID_TOOL_MOVE, ID_TOOL_COLOR_PICKER}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(Frame().SendCommand(id));
        EXPECT_EQ(doc->Frame().m_nCurTool, id);
    }
}

TEST_F(ToolView, CursorFollowsTheTool) {
    struct Case {
        int tool;
        int id;
        Qt::CursorShape shape;  // Qt::BitmapCursor for a drawn one
    };
    const Case cases[] = {
        {ID_TOOL_MOVE, 2050, Qt::SizeAllCursor},
        {ID_TOOL_TEXT, 1404, Qt::BitmapCursor},
        {ID_TOOL_DROP, 2049, Qt::BitmapCursor},
        {ID_TOOL_ERASER, 4153, Qt::BitmapCursor},
        {ID_VIEW_ZOOM_IN, 4012, Qt::BitmapCursor},
        {ID_TOOL_COLOR_PICKER, 3353, Qt::BitmapCursor},
        {ID_FREE_TRANSFORM_SIZE, 4600, Qt::SizeFDiagCursor},
    };
    // Shifts each move one pixel to the right, so no two moves of the test arrive at the same
    // point.
    int step = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // The tool is set directly, without its command, so the cursor checked below is the one in
        // place after the mouse move.
        doc->Frame().m_nCurTool = c.tool;
        Move(port, Mid(step++, 0), Qt::NoButton);
        EXPECT_EQ(view->CursorId(), c.id);
        EXPECT_EQ(port->cursor().shape(), c.shape);
    }
    // Any other tool shows the main frame's tool cursor: the cursor kind of the settings.
    doc->Frame().m_nCursorType = 4;
    doc->Frame().m_nCurTool = ID_TOOL_FILL;
    Move(port, Mid(step++, 0), Qt::NoButton);
    // The fill tool has no cursor id of its own, so the id is 0 and the shape comes from the
    // cursor kind, where 4 gives the I-beam.
    EXPECT_EQ(view->CursorId(), 0);
    EXPECT_EQ(port->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(ToolView, ArrowsMoveTheLayerOnePixelAndCommit) {
    ASSERT_TRUE(Frame().SendCommand(ID_TOOL_MOVE));
    const int cur = doc->m_nCurLayer;
    const int x = Cur().x, y = Cur().y;
    // A Qt scroll area scrolls on arrow keys by default, so the bar's value shows whether the key
    // reached that handling as well as the tool.
    const int scroll = view->verticalScrollBar()->value();
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(Cur().x, x + 2);
    EXPECT_EQ(Cur().y, y + 1);
    // The committed snapshot must already hold the new position after the key clicks, with no
    // further action to commit it.
    EXPECT_EQ(doc->m_SnapA.rec[cur].x, x + 2);
    EXPECT_EQ(doc->m_SnapA.rec[cur].y, y + 1);
    EXPECT_EQ(view->verticalScrollBar()->value(), scroll);  // the arrows did not scroll
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(Cur().x, x + 1);
    EXPECT_EQ(Cur().y, y);
}

TEST_F(ToolView, ShiftKeepsTheMagicWandSelectionOnADoubleClick) {
    ASSERT_TRUE(Frame().SendCommand(ID_SELECT_MAGIC_WAND));
    // The document's Shift flag follows key events sent to the view. The modifier on the mouse
    // events below is passed separately, so both are given.
    QTest::keyPress(view, Qt::Key_Shift);
    EXPECT_EQ(doc->m_bShift, 1);
    QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, Mid(0, 0));
    ASSERT_EQ(doc->m_bSelection, 1);
    doc->m_bSelection = 0;  // the double click finds no outline shown
    QTest::mouseDClick(port, Qt::LeftButton, Qt::ShiftModifier, Mid(0, 0));
    EXPECT_GT(Selected(), 0);
    QTest::keyRelease(view, Qt::Key_Shift);
    EXPECT_EQ(doc->m_bShift, 0);
    // Without Shift the same double click clears it.
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, Mid(0, 0));
    doc->m_bSelection = 0;
    QTest::mouseDClick(port, Qt::LeftButton, Qt::NoModifier, Mid(0, 0));
    // A cleared selection is a mask full of ones, not an empty one: every pixel is selected, so
    // the count equals the mask's width times its height.
    EXPECT_EQ(Selected(), doc->m_Layers.nSelW * doc->m_Layers.nSelH);
}

TEST_F(ToolView, AltEndsARectangleDrag) {
    ASSERT_TRUE(Frame().SendCommand(ID_SELECT_RECT));
    // Sent step by step because Drag would release the button, and here Alt has to end the drag
    // while it is still held. The last move reaches Mid(0, 2).
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, Mid(-40, -30));
    for (int i = 1; i <= 4; ++i) Move(port, Mid(-40 + 10 * i, -30 + 8 * i), Qt::LeftButton);
    EXPECT_EQ(doc->m_bSelection, 0);
    QTest::keyClick(view, Qt::Key_Alt);
    EXPECT_EQ(doc->m_bSelection, 1);
    EXPECT_GT(Selected(), 0);
    EXPECT_TRUE(view->OutlineTimerActive());
}

TEST_F(ToolView, AClickWithoutMovementClearsTheSelectionZoomedAndScrolled) {
    doc->m_fZoom = 4.0f;
    // The zoom was written straight into the document, so the view must be told before its scroll
    // range fits the larger picture. The smaller window then leaves room to scroll, and only after
    // that can a scroll position be set.
    view->OnUpdate(kHintGeometry);
    child->resize(400, 300);
    view->SetScrollPosition(700, 500);
    ASSERT_GT(view->horizontalScrollBar()->value(), 0);
    ASSERT_TRUE(Frame().SendCommand(ID_SELECT_RECT));
    Drag(Mid(-40, -30), Mid(20, 20));
    ASSERT_EQ(doc->m_bSelection, 1);
    // A client point differs from its view point here; the click still counts as a click.
    const QPoint at = Mid(5, 5);
    // Makes sure the two coordinate systems really differ at this point. If they agreed, a press
    // compared with a release in the wrong system would go unnoticed.
    ASSERT_NE(ViewPoint(at).x, at.x());
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(doc->m_bSelection, 0);
    EXPECT_EQ(Selected(), doc->m_Layers.nSelW * doc->m_Layers.nSelH);
}

TEST_F(ToolView, WaterDropKeepsThePressAndTheLatestSegmentOnly) {
    ASSERT_TRUE(Frame().SendCommand(ID_TOOL_DROP));
    doc->Frame().m_nBrushWidth = 3;
    // On a plain picture a drop could leave the bytes as they were; the pattern makes its effect
    // visible.
    Pattern(doc);
    const std::vector<std::uint8_t> before(Cur().pBits, Cur().pBits + Cur().nBitsSize);
    // The three points lie 200 to 360 pixels apart, so with a brush width of 3 a drop at one does
    // not reach the 5 by 5 pixels compared at another.
    const QPoint a = Mid(-150, -100), b = Mid(150, -100), c = Mid(150, 100);
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, a);
    Move(port, b, Qt::LeftButton);
    Move(port, c, Qt::LeftButton);
    // Whether the layer's pixels around a client point changed (zoom 1, layer at the canvas origin).
    auto changed = [&](QPoint client) {
        const PointI v = ViewPoint(client);
        const LayerRecord& r = Cur();
        // The integer division drops the row's padding: a row of 101 pixels padded to 304 bytes
        // still gives 3.
        const std::int64_t bpp = r.nRowSize / r.nWidth;
        for (int dy = -2; dy <= 2; ++dy) {
            // Rows are stored bottom up, so with a height of 100 view row 10 is stored row 89, and
            // dy covers 87 to 91. Each comparison takes five pixels starting two to the left.
            // Nothing is clamped, so the point must lie at least two pixels inside the layer.
            const std::int64_t at = (doc->m_Layers.nHeight - 1 - v.y + dy) * r.nRowSize + (v.x - 2) * bpp;
            if (std::memcmp(r.pBits + at, before.data() + at, static_cast<std::size_t>(5 * bpp)) != 0)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(changed(a));   // the press's drop stays
    EXPECT_FALSE(changed(b));  // the earlier drag step's drop was taken back
    EXPECT_TRUE(changed(c));   // the latest one is there
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, c);
    EXPECT_EQ(RecordName(*doc, doc->m_nUndoPos), "물방울");
}

TEST_F(ToolView, TextToolClickOpensTheTextDialog) {
    int asked = 0;
    // Stands in for the dialog, so the click returns at once instead of waiting for input. It
    // counts the calls and answers false.
    CDornDoc::TextHooks().runTextDialog = [&](CDornDoc&, CDornDoc::TextDialogRequest&) {
        ++asked;
        return false;
    };
    ASSERT_TRUE(Frame().SendCommand(ID_TOOL_TEXT));
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, Mid(0, 0));
    EXPECT_EQ(asked, 1);
}

TEST_F(ToolView, AnchorMoveFarFromEveryAnchorDoesNothing) {
    doc->m_ptPath[0] = {5, 5};
    doc->m_ptPath[1] = {40, 5};
    doc->m_nPathPoints = 2;
    doc->Frame().m_nCurTool = ID_PATH_MOVE_ANCHOR;
    const QPoint far = Mid(200, -200);
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, far);
    // A small shift after the press: had the press picked up an anchor, its coordinates would
    // change here.
    Move(port, far + QPoint(3, 3), Qt::LeftButton);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, far + QPoint(3, 3));
    EXPECT_EQ(doc->m_ptPath[0], (PointI{5, 5}));
    EXPECT_EQ(doc->m_ptPath[1], (PointI{40, 5}));
}

TEST_F(ToolView, AMoveRestartsARestingOutlineAndPaintsStopWithTheEvents) {
    ASSERT_TRUE(Frame().SendCommand(ID_SELECT_RECT));
    Drag(Mid(-40, -30), Mid(0, 0));
    ASSERT_TRUE(view->OutlineTimerActive());
    // Ticks the timer by hand until the outline comes to rest and stops it. The limit of 8 keeps
    // the loop finite if it never stops.
    for (int i = 0; i < 8 && view->OutlineTimerActive(); ++i) view->OnOutlineTimer();
    ASSERT_FALSE(view->OutlineTimerActive());
    ASSERT_EQ(doc->m_bSelSuspended, 1);
    Move(port, Mid(10, 10), Qt::NoButton);
    EXPECT_TRUE(view->OutlineTimerActive());
    EXPECT_EQ(doc->m_bSelection, 1);

    // Each handled event asks for one paint; once they stop nothing paints.
    QCoreApplication::processEvents();
    // Read after pending events are handled, so paints left over from earlier steps are not
    // credited to the next move.
    const int painted = view->PaintCount();
    Move(port, Mid(11, 10), Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_GT(view->PaintCount(), painted);
    const int settled = view->PaintCount();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(view->PaintCount(), settled);
}

// ---- two windows ----------------------------------------------------------------------------------------

class TwoViews : public ToolView {
  protected:
    void SetUp() override {
        ToolView::SetUp();
        // The in-memory clipboard replaces the current one for the whole test; the old pointer is
        // kept for TearDown.
        old = SetClipboard(&clipboard);
        // Must come before the second OpenDocument, which overwrites all of these members.
        a = doc, viewA = view, childA = child;
        OpenDocument(300, 300);
        b = doc, viewB = view, childB = child;
        childA->resize(300, 300);
        childA->move(0, 0);
        // A is 300 wide at x 0 and B begins at 330, so the windows do not overlap and a point over
        // B is outside A.
        childB->move(330, 0);
        Frame().MdiArea()->setActiveSubWindow(childA);
        // Aims the inherited helpers back at A, where each drag starts.
        doc = a, view = viewA, port = viewA->viewport(), child = childA;
        ClipboardBitmap keep;
        // Four marker bytes, compared later to show that a drag between windows leaves the
        // clipboard's content alone.
        keep.dib = {1, 2, 3, 4};
        clipboard.PutBitmap(keep);
    }
    void TearDown() override {
        // The replacement is a member of this fixture and dies with it, so the old clipboard has
        // to be back before then.
        SetClipboard(old);
        ToolView::TearDown();
    }
    // Presses in A, drags within it, then to the middle of B's picture with the button held.
    void DragIntoB() {
        ASSERT_TRUE(Frame().SendCommand(ID_TOOL_MOVE));
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, Mid(0, 0));
        // Two moves inside A come first, so the layer is already being dragged when the pointer
        // leaves the window.
        Move(port, Mid(10, 5), Qt::LeftButton);
        Move(port, Mid(20, 10), Qt::LeftButton);
        const QPoint overB = viewB->viewport()->mapToGlobal(QPoint(viewB->viewport()->width() / 2, 40));
        // The press was in A, so A goes on receiving the moves. The point over B is mapped through
        // global coordinates into A's, where it falls outside the viewport.
        Move(port, port->mapFromGlobal(overB), Qt::LeftButton);
        release = port->mapFromGlobal(overB);
    }
    bool ClipboardKept() {
        ClipboardBitmap now;
        // Also false when the clipboard holds no bitmap at all.
        return clipboard.GetBitmap(now) && now.dib == std::vector<std::uint8_t>{1, 2, 3, 4};
    }
    MemoryClipboard clipboard;
    Clipboard* old = nullptr;
    CDornDoc *a = nullptr, *b = nullptr;
    CDornView *viewA = nullptr, *viewB = nullptr;
    CChildFrame *childA = nullptr, *childB = nullptr;
    // The last drag point in A's client coordinates, kept so that tests can go on from there or
    // release the button there.
    QPoint release;
};

TEST_F(TwoViews, ALayerDraggedIntoAnotherWindowBecomesItsLayer) {
    Pattern(a, 5);
    // A reference to the live record, so later checks on it see any change, while the position and
    // bytes below are copies from before the drag.
    const LayerRecord& src = a->m_Layers.rec[a->m_nCurLayer];
    const int x = src.x, y = src.y;
    const std::vector<std::uint8_t> bits(src.pBits, src.pBits + src.nBitsSize);
    const std::vector<std::uint8_t> alpha(src.pTrans, src.pTrans + src.nPlaneSize);
    const int layersB = Layers(*b);

    DragIntoB();
    // Out of A: A's layer is back in place and the hover over B is armed.
    EXPECT_EQ(src.x, x);
    EXPECT_EQ(src.y, y);
    EXPECT_EQ(Frame().Values().m_bDragOut, 1);
    EXPECT_TRUE(viewA->DragHoverArmed());
    // Fires the hover by hand instead of waiting. This one call adds the layer to B, activates B,
    // clears the drag-out flag and starts a move drag in B's tools.
    viewA->OnDragHoverTimer();
    EXPECT_EQ(Layers(*b), layersB + 1);
    const LayerRecord& got = b->m_Layers.rec[b->m_nCurLayer];
    // The sizes are asserted first because std::equal reads as many bytes from the new layer as
    // the copies hold; a shorter buffer would be read past its end.
    ASSERT_EQ(got.nBitsSize, src.nBitsSize);
    ASSERT_EQ(got.nPlaneSize, src.nPlaneSize);
    EXPECT_TRUE(std::equal(bits.begin(), bits.end(), got.pBits));
    EXPECT_TRUE(std::equal(alpha.begin(), alpha.end(), got.pTrans));
    EXPECT_EQ(Frame().Values().m_bDragOut, 0);
    EXPECT_TRUE(viewB->Tools().MoveDragging());
    EXPECT_EQ(Frame().GetActiveDoc(), b);

    // The rest of the drag moves the new layer in B, and the release ends it there.
    const int gx = got.x;
    // Still sent to A's viewport, although the layer that moves now belongs to B.
    Move(port, release + QPoint(6, 0), Qt::LeftButton);
    EXPECT_NE(got.x, gx);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, release + QPoint(6, 0));
    EXPECT_FALSE(viewB->Tools().MoveDragging());
    EXPECT_FALSE(viewA->Tools().MoveDragging());
    EXPECT_EQ(RecordName(*b, b->m_nUndoPos), "전체영상 위치이동");
    EXPECT_EQ(src.x, x);
    EXPECT_TRUE(ClipboardKept());
}

TEST_F(TwoViews, AMeasurementLayerReachesNothing) {
    ASSERT_TRUE(a->ActivateMeasureLayer());
    const int layersB = Layers(*b);
    // Message boxes are recorded in this list, so a longer list after the hover means a message
    // was shown.
    const std::size_t boxes = ui.boxes.size();
    DragIntoB();
    viewA->OnDragHoverTimer();
    EXPECT_EQ(Layers(*b), layersB);
    EXPECT_GT(ui.boxes.size(), boxes);  // the copy was refused with its message
    EXPECT_TRUE(ClipboardKept());
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, release);
}

TEST_F(TwoViews, AMoveWithoutButtonsClearsTheDragState) {
    DragIntoB();
    ASSERT_EQ(Frame().Values().m_bDragOut, 1);
    // A move with no button held means the drag has ended without its release being seen, so the
    // whole drag state is dropped.
    Move(port, Mid(0, 0), Qt::NoButton);
    EXPECT_EQ(Frame().Values().m_bDragOut, 0);
    EXPECT_EQ(Frame().LayerDrag().Source(), nullptr);
    // A hover tick arriving after that must not start a drag in B.
    viewA->OnDragHoverTimer();
    EXPECT_FALSE(viewB->Tools().MoveDragging());
}

TEST_F(TwoViews, TheDraggedOutLayerReturnsExactlyWhenZoomedAndScrolled) {
    a->m_fZoom = 2.0f;
    viewA->OnUpdate(kHintGeometry);
    childA->resize(300, 300);
    viewA->SetScrollPosition(150, 120);
    const LayerRecord& src = a->m_Layers.rec[a->m_nCurLayer];
    const int x = src.x, y = src.y;
    ASSERT_TRUE(Frame().SendCommand(ID_TOOL_MOVE));
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, Mid(0, 0));
    Move(port, Mid(15, 7), Qt::LeftButton);
    // At zoom 2, moves of 15 and 31 client pixels are 7.5 and 15.5 picture pixels. Undoing rounded
    // steps could miss the start by a pixel, so the exact return is worth checking.
    Move(port, Mid(31, 18), Qt::LeftButton);
    // Without this, a layer that never moved would pass the checks for its return.
    ASSERT_NE(src.x, x);
    const QPoint overB = viewB->viewport()->mapToGlobal(QPoint(viewB->viewport()->width() / 2, 40));
    Move(port, port->mapFromGlobal(overB), Qt::LeftButton);
    EXPECT_EQ(src.x, x);
    EXPECT_EQ(src.y, y);
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, port->mapFromGlobal(overB));
    EXPECT_EQ(src.x, x);
    // The release over B must not commit a moved position either, so the snapshot is checked along
    // with the live record.
    EXPECT_EQ(a->m_SnapA.rec[a->m_nCurLayer].x, x);
}
