// The program's commands through its menus and keys: accelerators, enable rules, undo and redo, the
// window commands, and the active document while another window has the focus.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSet>
#include <QTest>

#include "document/dorndoc.h"
#include "res/command_ids.h"
#include "res/commands_not_built.h"
#include "res/menus.h"
#include "shell/childfrm.h"
#include "shell/doc_features.h"
#include "shell/doc_template.h"
#include "shell/dornview.h"
#include "shell/menu_builder.h"
#include "tests/ui/app_fixture.h"

namespace {

// Drives the running application through its command ids, menus and keys and checks what becomes
// enabled, which document is active and what changes in it. Each test starts the application
// through the fixture, opens pictures with the New command, and reads a menu item only after
// refreshing its menu, since enabled states are worked out on update. Closed documents and windows
// are deleted later, so FlushDeletes runs before the outcome is read. The clipboard and the
// frame's panel pointers outlast a single step, so tests that change them put them back.
class ShellCommands : public AppFixture {
  protected:
    // A failed Start() ends SetUp with a fatal failure, and the test body is then skipped. The
    // frame is made active because shortcuts are matched only in the active window.
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(Start());
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
    }
    // Finds the new document by comparing the count before and after and taking the last in the
    // list. If the count did not grow by exactly one the result is null, so callers assert on it
    // before use.
    CDornDoc* NewPicture() {
        const std::size_t before = app->DocTemplate()->Documents().size();
        EXPECT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        const auto docs = app->DocTemplate()->Documents();
        return docs.size() == before + 1 ? docs.back() : nullptr;
    }
    // The action's parent is the menu it belongs to, and updating that menu works out its enabled
    // state now, as opening it would. An id found in no menu reads as disabled.
    bool MenuEnabled(int id) {
        QAction* a = Frame().Menus()->FindMenuAction(id);
        if (!a) return false;
        Frame().Menus()->UpdateMenu(qobject_cast<QMenu*>(a->parent()));
        return a->isEnabled();
    }
};

}  // namespace

TEST_F(ShellCommands, EveryAcceleratorKeySendsItsCommand) {
    std::vector<int> sent;
    // Recording handlers on the application (with no document open nothing comes before it).
    for (const AccelRow& row : AcceleratorRows())
        app->Commands().On(row.id, [&sent, id = row.id] { sent.push_back(id); });
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int id;
    };
    // Copy and cut each have two keys, so the table is keyed by key and modifiers, and an id may
    // appear twice.
    const Key keys[] = {
        {Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, ID_LAYER_EFFECT_REMOVE},
        {Qt::Key_C, Qt::ControlModifier, ID_EDIT_COPY},
        {Qt::Key_Insert, Qt::ControlModifier, ID_EDIT_COPY},
        {Qt::Key_Delete, Qt::NoModifier, ID_EDIT_CUT},
        {Qt::Key_X, Qt::ControlModifier, ID_EDIT_CUT},
        {Qt::Key_V, Qt::ControlModifier, ID_EDIT_PASTE},
        {Qt::Key_Y, Qt::ControlModifier, ID_EDIT_REDO},
        {Qt::Key_Z, Qt::ControlModifier, ID_EDIT_UNDO},
        {Qt::Key_N, Qt::ControlModifier, ID_FILE_NEW},
        {Qt::Key_O, Qt::ControlModifier, ID_FILE_OPEN},
        {Qt::Key_P, Qt::ControlModifier, ID_FILE_PRINT},
        {Qt::Key_S, Qt::ControlModifier, ID_FILE_SAVE},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, ID_FILE_SAVE_AS},
        {Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, ID_LAYER_EFFECT},
        {Qt::Key_D, Qt::ControlModifier, ID_SELECT_CLEAR},
        {Qt::Key_1, Qt::ControlModifier, ID_VIEW_ZOOM_ACTUAL},
        {Qt::Key_Equal, Qt::ControlModifier, ID_VIEW_ZOOM_IN},
        {Qt::Key_Minus, Qt::ControlModifier, ID_VIEW_ZOOM_OUT},
    };
    // Paste is enabled only with a picture on the clipboard.
    QGuiApplication::clipboard()->setImage(QImage(2, 2, QImage::Format_RGB32));
    for (const Key& k : keys) {
        // Cleared for each key so that the whole list can be compared: a key that sends its
        // command twice, or sends a second one, fails too.
        sent.clear();
        QTest::keyClick(&Frame(), k.key, k.mods);
        // A command not built yet is disabled, so its key sends nothing.
        const std::vector<int> expected =
            IsCommandNotBuiltYet(k.id) ? std::vector<int>{} : std::vector<int>{k.id};
        EXPECT_EQ(sent, expected) << "key " << k.key << " mods " << k.mods.toInt();
    }
    // The clipboard belongs to the whole process, so the picture is removed before another test
    // looks at Paste.
    QGuiApplication::clipboard()->clear();
}

TEST_F(ShellCommands, NewPictureOpensAWindowShowingIt) {
    // The name is set before the command runs, as the new window takes its title from it.
    Frame().Values().m_strNewName = u"그림";
    CDornDoc* doc = NewPicture();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(app->DocTemplate()->FramesOf(doc).size(), 1);
    CChildFrame* child = app->DocTemplate()->FramesOf(doc).front();
    EXPECT_EQ(child->windowTitle(), QString::fromUtf8("그림"));
    EXPECT_EQ(Frame().GetActiveDoc(), doc);
    EXPECT_EQ(doc->m_Layers.nWidth, 640);
    // The view shows the white picture.
    child->resize(800, 600);
    const QImage shot = child->GetActiveView()->viewport()->grab().toImage();
    // 400 * 300 is 120000 of the window's 800 * 600 = 480000 pixels, which leaves room for scroll
    // bars and for the area around the picture.
    int white = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) white += (shot.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(white, 400 * 300);
}

TEST_F(ShellCommands, ItemsWithoutHandlerAreDisabledAndLiveOnesEnabled) {
    // No document: the application's commands only.
    for (int id :
         {ID_FILE_NEW, ID_FILE_OPEN, ID_APP_ABOUT, ID_APP_EXIT, ID_WINDOW_CLOSE_ALL, ID_HELP_WEBSITE})
        EXPECT_TRUE(MenuEnabled(id)) << id;
    for (int id :
         {ID_FILTER_BLUR, ID_FILTER_EMPHASIZE, ID_FILE_CLOSE, ID_EDIT_COPY, ID_WINDOW_NEW, ID_FILE_MRU_FILE1})
        EXPECT_FALSE(MenuEnabled(id)) << id;
    // With a document, its close command and the new-window command come alive.
    ASSERT_NE(NewPicture(), nullptr);
    EXPECT_TRUE(MenuEnabled(ID_FILE_CLOSE));
    EXPECT_TRUE(MenuEnabled(ID_WINDOW_NEW));
    EXPECT_TRUE(MenuEnabled(ID_LAYER_ADD));
    EXPECT_TRUE(MenuEnabled(ID_FILE_SAVE_AS));
    EXPECT_TRUE(MenuEnabled(ID_FILTER_BLUR));
    // A command whose handler is not built yet stays disabled.
    for (int id : CommandsNotBuiltYet()) {
        // MenuEnabled gives false for an id without a menu item, so the check is limited to
        // commands that really are in a menu.
        if (Frame().Menus()->FindMenuAction(id)) {
            EXPECT_FALSE(MenuEnabled(id)) << id;
        }
    }
}

TEST_F(ShellCommands, PasteNeedsAPictureOnTheClipboardInBothMenus) {
    // A paste handler stands in for the document's.
    app->Commands().On(ID_EDIT_PASTE, [] {});
    QMenu* context = Frame().ViewContextMenu();
    // Emitting aboutToShow by hand refreshes the context menu without opening it. A menu that
    // lacks Paste returns true, which makes the empty-clipboard check fail instead of passing by
    // accident.
    auto contextPaste = [&] {
        emit context->aboutToShow();
        for (QAction* a : context->actions())
            if (MenuBuilder::CommandId(a) == ID_EDIT_PASTE) return a->isEnabled();
        return true;
    };
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(MenuEnabled(ID_EDIT_PASTE));
    EXPECT_FALSE(contextPaste());
    QGuiApplication::clipboard()->setImage(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_TRUE(MenuEnabled(ID_EDIT_PASTE));
    EXPECT_TRUE(contextPaste());
    QGuiApplication::clipboard()->clear();
}

namespace {

// Walks one history step through push, undo and redo and checks both items after each move. The
// history must be empty on entry, since a second step would keep Undo enabled after the one undo
// here. The enabled callback has to refresh the menu itself, because the states are read straight
// after each command.
template <class D>
void CheckUndoRedoFollowHistory(CMainFrame& frame, D* doc, const std::function<bool(int)>& enabled) {
    {
        EXPECT_FALSE(enabled(ID_EDIT_UNDO));
        EXPECT_FALSE(enabled(ID_EDIT_REDO));
        doc->PushUndo("시험", 0, -1);
        EXPECT_TRUE(enabled(ID_EDIT_UNDO));
        EXPECT_FALSE(enabled(ID_EDIT_REDO));
        EXPECT_TRUE(frame.SendCommand(ID_EDIT_UNDO));
        EXPECT_FALSE(enabled(ID_EDIT_UNDO));
        EXPECT_TRUE(enabled(ID_EDIT_REDO));
        EXPECT_TRUE(frame.SendCommand(ID_EDIT_REDO));
        EXPECT_TRUE(enabled(ID_EDIT_UNDO));
        EXPECT_FALSE(enabled(ID_EDIT_REDO));
    }
}

}  // namespace

TEST_F(ShellCommands, UndoAndRedoEnableWithTheHistory) {
    CDornDoc* doc = NewPicture();
    ASSERT_NE(doc, nullptr);
    // MenuEnabled belongs to the fixture, so the free function reaches it through this lambda.
    CheckUndoRedoFollowHistory(Frame(), doc, [this](int id) { return MenuEnabled(id); });
}

TEST_F(ShellCommands, ActiveDocumentStaysWhileAnotherWindowHasTheFocus) {
    CDornDoc* first = NewPicture();
    CDornDoc* second = NewPicture();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Frame().GetActiveDoc(), second);
    // A panel (a window of its own) takes the focus.
    QWidget panel;
    panel.show();
    panel.activateWindow();
    QApplication::setActiveWindow(&panel);
    EXPECT_EQ(Frame().GetActiveDoc(), second);
    // Choosing the first document's window from the window menu makes it the active one.
    Frame().ActivateChild(app->DocTemplate()->FramesOf(first).front());
    EXPECT_EQ(Frame().GetActiveDoc(), first);
    // Closing it leaves the other active.
    app->DocTemplate()->CloseDocument(first);
    // The document and its windows go through deferred deletion; first must not be used from here
    // on.
    FlushDeletes();
    EXPECT_EQ(Frame().GetActiveDoc(), second);
    // With the last document gone, the panels tied to a document are hidden.
    QWidget layers, path, other;
    Frame().m_pLayerPanel = &layers;
    Frame().m_pDlgAnchorLine = &path;
    Frame().m_pQuickEdit = &other;
    // The widgets are shown first, since isVisible() is false for one never shown and the checks
    // below would prove nothing. The quick edit window is there as the opposite case: it stays up
    // without a document.
    for (QWidget* w : {&layers, &path, &other}) w->show();
    app->DocTemplate()->CloseDocument(second);
    FlushDeletes();
    EXPECT_EQ(Frame().GetActiveDoc(), nullptr);
    EXPECT_FALSE(layers.isVisible());
    EXPECT_FALSE(path.isVisible());
    EXPECT_TRUE(other.isVisible());
    // The three widgets are locals and die at the end of this test, while the frame lives on until
    // teardown, so its pointers are cleared first.
    Frame().m_pLayerPanel = Frame().m_pDlgAnchorLine = Frame().m_pQuickEdit = nullptr;
}

TEST_F(ShellCommands, WindowCommandsAndTheWindowList) {
    CDornDoc* doc = NewPicture();
    ASSERT_NE(doc, nullptr);
    // The second window shows the same document, so the frame count grows while the active
    // document stays.
    EXPECT_TRUE(Frame().SendCommand(ID_WINDOW_NEW));
    EXPECT_EQ(app->DocTemplate()->FramesOf(doc).size(), 2);
    EXPECT_EQ(Frame().GetActiveDoc(), doc);
    EXPECT_TRUE(Frame().SendCommand(ID_WINDOW_CASCADE));
    EXPECT_TRUE(Frame().SendCommand(ID_WINDOW_TILE_HORZ));
    QMenu* window = Frame().Menus()->FindPopup(QString::fromUtf8("윈도우(W)"));
    ASSERT_NE(window, nullptr);
    // The window list is filled in when the menu is about to show. Its entries are told from the
    // fixed commands by the leading ampersand.
    emit window->aboutToShow();
    int listed = 0;
    for (QAction* a : window->actions())
        if (a->text().startsWith(QLatin1Char('&'))) ++listed;
    EXPECT_EQ(listed, 2);
    // Closing one of two windows keeps the document without a question; close all asks about the
    // modified document first (No closes it).
    doc->m_bDocModified = 1;
    app->DocTemplate()->FramesOf(doc).front()->close();
    FlushDeletes();
    EXPECT_TRUE(app->DocTemplate()->Contains(doc));
    EXPECT_TRUE(ui.boxes.empty());
    // The answer has to be in place before the command is sent. One box in the end shows that
    // closing the first window asked nothing and closing all asked once.
    ui.answers = {kIdNo};
    EXPECT_TRUE(Frame().SendCommand(ID_WINDOW_CLOSE_ALL));
    FlushDeletes();
    EXPECT_TRUE(app->DocTemplate()->Documents().empty());
    EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(ShellCommands, FileMenuScreenshot) {
    QMenu* file = Frame().Menus()->FindPopup(QString::fromUtf8("파일(F)"));
    ASSERT_NE(file, nullptr);
    // popup() returns at once, unlike exec(), so the menu can be grabbed and hidden again without
    // an event loop of its own.
    file->popup(QPoint(0, 0));
    const QImage shot = file->grab().toImage();
    file->hide();
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts"));
    shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts/file_menu.png"));
    // Fourteen items and five separators, each item row with text drawn on it.
    ASSERT_FALSE(shot.isNull());
    // Fourteen items at 14 pixels each make 196, a lower bound that holds for small fonts too.
    EXPECT_GT(shot.height(), 14 * 14);
    EXPECT_GT(shot.width(), 60);
    QSet<QRgb> colours;
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb c = shot.pixel(x, y);
            colours.insert(c);
            if (qGray(c) < 96) ++dark;
        }
    EXPECT_GT(colours.size(), 8);
    EXPECT_GT(dark, 300);  // the captions' strokes
}

TEST_F(ShellCommands, BrushStrokeWithTheMousePaintsAndRecordsOneStep) {
    CDornDoc* doc = NewPicture();
    ASSERT_NE(doc, nullptr);
    CChildFrame* child = app->DocTemplate()->FramesOf(doc).front();
    child->resize(800, 600);
    CDornView* view = child->GetActiveView();
    ASSERT_NE(view, nullptr);
    // The colour is pure red at 200, so painted pixels stand apart from the white picture by their
    // low blue.
    Frame().Values().m_clrFore = RGB(200, 0, 0);
    ASSERT_TRUE(Frame().SendCommand(ID_TOOL_BRUSH));
    ASSERT_EQ(doc->Frame().m_nCurTool, ID_TOOL_BRUSH);
    const int layer = doc->m_nCurLayer;
    const LayerRecord& r = doc->m_Layers.rec[layer];
    // A copy of the bytes, since the stroke may write into the same buffer and a kept pointer
    // would then compare equal to itself.
    const std::vector<std::uint8_t> before(r.pBits, r.pBits + r.nBitsSize);
    const int stepsBefore = doc->m_nUndoPos;
    // A horizontal stroke across the middle of the view.
    QWidget* port = view->viewport();
    const QPoint from(port->width() / 2 - 60, port->height() / 2),
        to(port->width() / 2 + 60, port->height() / 2);
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, from);
    // Six moves of 20 pixels cover the 120 from start to end, the last one landing on the release
    // point. A move has no button of its own; the left button is passed as held, which is what
    // marks it as a drag.
    for (int i = 1; i <= 6; ++i) {
        QMouseEvent move(QEvent::MouseMove, QPointF(from + (to - from) * i / 6), QPointF(), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
    }
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, to);
    // The record is read again through the current layer, so the check still holds if the stroke
    // replaced the buffer.
    const LayerRecord& after = doc->m_Layers.rec[doc->m_nCurLayer];
    int red = 0;
    // Pixels are stored blue, green, red, so i is blue and i + 2 is red; white fails on its blue
    // of 255. Stepping by 3 across the whole buffer works because a row of 640 * 3 = 1920 bytes is
    // a multiple of 4 and needs no padding.
    for (int i = 0; i + 2 < after.nBitsSize; i += 3) red += after.pBits[i + 2] > 150 && after.pBits[i] < 100;
    EXPECT_GT(red, 100);
    EXPECT_NE(std::vector<std::uint8_t>(after.pBits, after.pBits + after.nBitsSize), before);
    // Press, six moves and release together make a single undo step.
    EXPECT_EQ(doc->m_nUndoPos, stepsBefore + 1);
}
