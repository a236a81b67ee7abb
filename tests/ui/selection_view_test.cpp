// The selection in a document window: the selection commands through the menus' router, a rectangle
// dragged with the mouse in the view, lifting it with the move tool, and the focus rules of the outline.
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QMouseEvent>
#include <QTest>

#include "document/dorndoc.h"
#include "res/command_ids.h"
#include "shell/childfrm.h"
#include "shell/doc_template.h"
#include "shell/dornview.h"
#include "tests/ui/app_fixture.h"

namespace {

class SelectionView : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        const std::size_t before = app->DocTemplate()->Documents().size();
        ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        const auto docs = app->DocTemplate()->Documents();
        ASSERT_EQ(docs.size(), before + 1);
        doc = docs.back();
        CChildFrame* child = app->DocTemplate()->FramesOf(doc).front();
        child->resize(800, 600);
        view = child->GetActiveView();
        ASSERT_NE(view, nullptr);
        port = view->viewport();
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 4; ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(from + (to - from) * i / 4), QPointF(), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &move);
        }
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, to);
    }
    // A point at (dx, dy) from the middle of the view, which shows the picture.
    QPoint Mid(int dx, int dy) const { return QPoint(port->width() / 2 + dx, port->height() / 2 + dy); }
    int Count(int value) {
        const LayerTable& t = doc->m_Layers;
        int n = 0;
        for (int i = 0; i < t.nSelW * t.nSelH; ++i) n += t.pSelMask[i] == value;
        return n;
    }
    CDornDoc* doc = nullptr;
    CDornView* view = nullptr;
    QWidget* port = nullptr;
};

}  // namespace

TEST_F(SelectionView, DraggedRectangleSelectsAndDeselectEndsIt) {
    ASSERT_TRUE(Frame().SendCommand(ID_SELECT_RECT));
    EXPECT_EQ(doc->Frame().m_nCurTool, ID_SELECT_RECT);
    EXPECT_EQ(doc->Frame().m_nSelMode, 0);
    Drag(Mid(-40, -30), Mid(0, 0));
    EXPECT_EQ(doc->m_bSelection, 1);
    const int selected = Count(1);
    EXPECT_GT(selected, 0);
    EXPECT_LT(selected, doc->m_Layers.nSelW * doc->m_Layers.nSelH);

    // A menu opening keeps the selection; another window taking the focus suspends it.
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(view, &popup);
    EXPECT_EQ(doc->m_bSelection, 1);
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(view, &away);
    EXPECT_EQ(doc->m_bSelection, 0);
    EXPECT_EQ(doc->m_bSelSuspended, 1);
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(view, &back);
    EXPECT_EQ(doc->m_bSelection, 1);

    ASSERT_TRUE(Frame().SendCommand(ID_SELECT_CLEAR));
    EXPECT_EQ(doc->m_bSelection, 0);
    EXPECT_EQ(doc->Frame().m_nCurTool, -1);
    EXPECT_EQ(Count(1), doc->m_Layers.nSelW * doc->m_Layers.nSelH);
}

TEST_F(SelectionView, MoveToolLiftsTheSelectionIntoAFloatingLayer) {
    ASSERT_TRUE(Frame().SendCommand(ID_SELECT_RECT));
    Drag(Mid(-40, -30), Mid(0, 0));
    ASSERT_EQ(doc->m_bSelection, 1);
    const int source = doc->m_nCurLayer;
    ASSERT_TRUE(Frame().SendCommand(ID_TOOL_MOVE));
    EXPECT_EQ(doc->Frame().m_nCurTool, ID_TOOL_MOVE);
    Drag(Mid(-20, -20), Mid(-10, -15));
    const int floating = doc->FindFloatingLayer();
    ASSERT_NE(floating, -1);
    EXPECT_EQ(doc->m_Layers.rec[floating].nLink, source);
    EXPECT_EQ(doc->m_bSelection, 1);
    EXPECT_NE(doc->m_Layers.rec[floating].x, doc->m_Layers.rec[source].x);

    // Deselecting asks the view to merge it back, which its next paint does.
    ASSERT_TRUE(Frame().SendCommand(ID_SELECT_CLEAR));
    port->grab();
    EXPECT_EQ(doc->FindFloatingLayer(), -1);
    EXPECT_EQ(doc->m_nCurLayer, source);
    EXPECT_EQ(doc->m_bSelMoved, 0);
}
