// Every command of the menus, context menus and accelerator table reaches a handler, or is on the one
// list of commands not built yet, which show disabled and never run; and the commands bound here work.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <set>

#include "document/dorndoc.h"
#include "res/command_ids.h"
#include "res/commands_not_built.h"
#include "res/menus.h"
#include "shell/doc_template.h"
#include "shell/menu_builder.h"
#include "shell/tool_bar.h"
#include "tests/ui/app_fixture.h"

namespace {

// Gathers every command id from the menu, context menu, accelerator and tool bar tables and asks
// the frame's router whether each one leads somewhere. The fixture starts the program and makes
// one new document before each test, so menu states are read with a picture open. The later tests
// send real commands through the frame and read the effect in the document's layers and undo
// position.
class CommandReach : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // frame and doc without checking them again.
        ASSERT_TRUE(Start());
        Frame().Values().m_strNewName = u"그림";
        ASSERT_TRUE(Frame().SendCommand(ID_FILE_NEW));
        // With exactly one document, front() is valid and is the one just made.
        ASSERT_EQ(app->DocTemplate()->Documents().size(), 1u);
        doc = app->DocTemplate()->Documents().front();
    }
    // Gives false both for an id without a menu action and for a disabled one. A caller expecting
    // false must first check that the action exists.
    bool MenuEnabled(int id) {
        QAction* a = Frame().Menus()->FindMenuAction(id);
        if (!a) return false;
        // No menu is opened here, so its actions are refreshed by hand before the state is read.
        Frame().Menus()->UpdateMenu(qobject_cast<QMenu*>(a->parent()));
        return a->isEnabled();
    }
    CDornDoc* doc = nullptr;
};

// Every command id of the menu, context-menu and accelerator tables, with where it comes from.
std::vector<std::pair<int, std::string>> TableCommands() {
    // An id may stand in several tables. Each occurrence is kept with its source, so a failure
    // tells which table holds it.
    std::vector<std::pair<int, std::string>> ids;
    const auto addMenu = [&ids](std::span<const MenuRow> rows, const char* table) {
        for (const MenuRow& r : rows)
            if (r.kind == MenuRowKind::Item) ids.emplace_back(r.id, std::string(table) + " " + r.text);
    };
    addMenu(MainMenuRows(), "menu");
    addMenu(ViewContextMenuRows(), "view context menu");
    addMenu(LayerContextMenuRows(), "layer context menu");
    for (const AccelRow& a : AcceleratorRows()) ids.emplace_back(a.id, std::string("key ") + a.keys);
    return ids;
}

// The tool bar's buttons of the running frame, by command id.
std::vector<std::pair<int, std::string>> ToolBarCommands(CMainFrame& frame) {
    std::vector<std::pair<int, std::string>> ids;
    // Without a tool bar the list stays empty, which the caller reports as a failure.
    if (frame.ToolBar())
        for (int id : frame.ToolBar()->ButtonIds()) ids.emplace_back(id, "tool bar button");
    return ids;
}

}  // namespace

TEST_F(CommandReach, EveryTableCommandReachesAHandlerOrIsListedAsNotBuilt) {
    auto all = TableCommands();
    const auto bar = ToolBarCommands(Frame());
    // An empty list would add nothing to the loop below and pass unnoticed.
    EXPECT_FALSE(bar.empty());
    all.insert(all.end(), bar.begin(), bar.end());
    for (const auto& [id, where] : all) {
        SCOPED_TRACE(where);
        if (!FindCommand(id)) {
            ADD_FAILURE() << id << " is not in the command table";
            // The checks below read FindCommand(id)->name, which needs a table entry.
            continue;
        }
        if (IsCommandNotBuiltYet(id)) {
            // Listed: disabled in every state, and sending it runs nothing.
            EXPECT_FALSE(Frame().Router().Query(id).enabled()) << FindCommand(id)->name;
            EXPECT_FALSE(Frame().SendCommand(id)) << FindCommand(id)->name;
        } else {
            // The handler is looked up and not run, so no command with a dialog or a lasting
            // effect starts here.
            EXPECT_NE(Frame().Router().FindTarget(id), nullptr)
                << FindCommand(id)->name
                << " has no handler and is not on the list of commands not built yet";
        }
    }
}

TEST_F(CommandReach, TheNotBuiltListHoldsOnlyTableCommandsOnce) {
    std::set<int> seen;
    for (int id : CommandsNotBuiltYet()) {
        EXPECT_NE(FindCommand(id), nullptr) << id;
        // insert gives false in second when the id is already in the set, which exposes a
        // duplicate.
        EXPECT_TRUE(seen.insert(id).second) << id << " twice";
    }
}

TEST_F(CommandReach, CommandsWhoseDialogIsMissingShowDisabledInTheMenus) {
    for (int id : CommandsNotBuiltYet()) {
        // Ids without a menu action are skipped, because MenuEnabled would give false for them too
        // and prove nothing.
        if (Frame().Menus()->FindMenuAction(id)) {
            EXPECT_FALSE(MenuEnabled(id)) << FindCommand(id)->name;
        }
    }
    // The opposite case: these must be enabled with a document open, so menus that disable
    // everything can't pass.
    for (int id : {ID_ADJUST_BRIGHTNESS_CONTRAST, ID_ADJUST_RGB, ID_ADJUST_LEVELS, ID_INSERT_PHOTO_FRAME,
                   ID_LAYER_EFFECT, ID_CHANNEL_VIEW_RGB, ID_INSERT_CALENDAR})
        EXPECT_TRUE(MenuEnabled(id)) << FindCommand(id)->name;
}

TEST_F(CommandReach, TurnsEightBitsAndDuplicateRunFromTheirMenuItems) {
    const int w = doc->m_Layers.nWidth, h = doc->m_Layers.nHeight;
    // A quarter turn of a square picture would leave both sizes unchanged and the swap below could
    // not be seen.
    ASSERT_NE(w, h);
    for (int id : {ID_CANVAS_ROTATE_90CW, ID_CANVAS_ROTATE_90CCW, ID_CANVAS_ROTATE_180, ID_LAYER_ROTATE_90CW,
                   ID_LAYER_ROTATE_90CCW, ID_LAYER_ROTATE_180, ID_IMAGE_TO_8BIT, ID_WINDOW_DUPLICATE})
        EXPECT_TRUE(MenuEnabled(id)) << FindCommand(id)->name;
    const int pos = doc->m_nUndoPos;
    ASSERT_TRUE(Frame().SendCommand(ID_CANVAS_ROTATE_90CW));
    EXPECT_EQ(doc->m_Layers.nWidth, h);
    EXPECT_EQ(doc->m_Layers.nHeight, w);
    // Each turn records one undo step of its own. The three canvas turns therefore end at pos + 3,
    // with the last one leaving the size as it was.
    EXPECT_EQ(doc->m_nUndoPos, pos + 1);
    ASSERT_TRUE(Frame().SendCommand(ID_CANVAS_ROTATE_90CCW));
    EXPECT_EQ(doc->m_Layers.nWidth, w);
    ASSERT_TRUE(Frame().SendCommand(ID_CANVAS_ROTATE_180));
    EXPECT_EQ(doc->m_Layers.nWidth, w);
    EXPECT_EQ(doc->m_nUndoPos, pos + 3);
    for (int id : {ID_LAYER_ROTATE_90CW, ID_LAYER_ROTATE_90CCW, ID_LAYER_ROTATE_180}) {
        // Read anew in each round, so every layer turn is checked for exactly one step.
        const int before = doc->m_nUndoPos;
        ASSERT_TRUE(Frame().SendCommand(id));
        EXPECT_EQ(doc->m_nUndoPos, before + 1) << FindCommand(id)->name;
    }
    ASSERT_TRUE(Frame().SendCommand(ID_IMAGE_TO_8BIT));
    EXPECT_EQ(doc->m_Layers.nBpp, 8);
    // The window copy: a second document of the same size, shown in its own window.
    ASSERT_TRUE(Frame().SendCommand(ID_WINDOW_DUPLICATE));
    const auto docs = app->DocTemplate()->Documents();
    // Checked before back() is read, which is expected to be the copy and not the first document.
    ASSERT_EQ(docs.size(), 2u);
    CDornDoc* copy = docs.back();
    EXPECT_EQ(copy->m_Layers.nWidth, doc->m_Layers.nWidth);
    EXPECT_EQ(copy->m_Layers.nHeight, doc->m_Layers.nHeight);
    EXPECT_EQ(app->DocTemplate()->FramesOf(copy).size(), 1);
    EXPECT_EQ(Frame().GetActiveDoc(), copy);
}
