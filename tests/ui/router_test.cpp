// Command routing: who runs a command, who decides its state, and what a command without a handler shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <memory>

#include "shell/command_router.h"
#include "shell/menu_builder.h"

namespace {

struct Target : CommandTarget {
    std::vector<int> ran;
    void Handle(int id) {
        Commands().On(id, [this, id] { ran.push_back(id); });
    }
};

struct Chain {
    Target view, doc, frame, app;
    CommandRouter router;
    bool hasView = true;
    int refreshes = 0;
    Chain() {
        router.SetChain([this] {
            return std::vector<CommandTarget*>{hasView ? &view : nullptr, hasView ? &doc : nullptr, &frame,
                                               &app};
        });
        router.SetAfterCommand([this] { ++refreshes; });
    }
};

}  // namespace

TEST(CommandRouter, FirstTargetInTheChainRunsTheCommand) {
    Chain c;
    c.doc.Handle(10);
    c.app.Handle(10);
    c.app.Handle(11);
    EXPECT_TRUE(c.router.Execute(10));
    EXPECT_TRUE(c.router.Execute(11));
    EXPECT_EQ(c.doc.ran, std::vector<int>{10});
    EXPECT_EQ(c.app.ran, std::vector<int>{11});
    EXPECT_EQ(c.refreshes, 2);
    // Without a view the document drops out of the chain: the application takes it.
    c.hasView = false;
    EXPECT_TRUE(c.router.Execute(10));
    EXPECT_EQ(c.app.ran, (std::vector<int>{11, 10}));
}

TEST(CommandRouter, StatesComeFromTheFirstUpdateRuleOrFromHavingAHandler) {
    Chain c;
    // No handler anywhere: disabled, and not run.
    EXPECT_FALSE(c.router.Query(20).enabled());
    EXPECT_FALSE(c.router.Execute(20));
    EXPECT_EQ(c.refreshes, 0);
    // A handler without a rule: enabled.
    c.app.Handle(21);
    EXPECT_TRUE(c.router.Query(21).enabled());
    // An earlier rule disables it, and then it does not run.
    c.view.Commands().OnUpdate(21, [](CmdUI& ui) { ui.Enable(false); });
    EXPECT_FALSE(c.router.Query(21).enabled());
    EXPECT_FALSE(c.router.Execute(21));
    EXPECT_TRUE(c.app.ran.empty());
    // A rule that passes on lets the next one decide.
    c.view.Commands().OnUpdate(21, [](CmdUI& ui) { ui.ContinueRouting(); });
    c.frame.Commands().OnUpdate(21, [](CmdUI& ui) { ui.SetCheck(1); });
    const CmdUI ui = c.router.Query(21);
    EXPECT_TRUE(ui.enabled());
    EXPECT_TRUE(ui.checkable());
    EXPECT_TRUE(ui.checked());
    // A rule alone enables a control nothing handles (tool-bar controls).
    c.frame.Commands().OnUpdate(22, [](CmdUI& ui) { ui.Enable(true); });
    EXPECT_TRUE(c.router.Query(22).enabled());
    // Ranges.
    c.app.Commands().OnRange(100, 108, [&](int id) { c.app.ran.push_back(id); });
    EXPECT_TRUE(c.router.Execute(104));
    EXPECT_FALSE(c.router.Query(109).enabled());
    EXPECT_EQ(c.app.ran.back(), 104);
}

TEST(CommandRouter, NestedCommandsRefreshOnceAndAHandlerMayDestroyItsTarget) {
    Chain c;
    c.app.Commands().On(30, [&] { c.router.Execute(31); });
    c.app.Handle(31);
    c.router.Execute(30);
    EXPECT_EQ(c.refreshes, 1);
    EXPECT_EQ(c.app.ran, std::vector<int>{31});

    // A document closed by its own command: its map goes away while the handler runs.
    auto doc = std::make_unique<Target>();
    CommandRouter router;
    router.SetChain([&] { return std::vector<CommandTarget*>{doc.get()}; });
    int captured = 7;
    doc->Commands().On(40, [&doc, captured] {
        doc.reset();
        EXPECT_EQ(captured, 7);
    });
    EXPECT_TRUE(router.Execute(40));
    EXPECT_EQ(doc, nullptr);
}

TEST(CommandRouter, MenuActionsTakeTheirStatesWhenTheMenuOpens) {
    Chain c;
    c.app.Handle(57600);
    MenuBuilder builder(c.router);
    const MenuRow rows[] = {{MenuRowKind::Popup, "파일(F)"},
                            {MenuRowKind::Item, "새파일(N)", "Ctrl+N", 57600, CommandOwner::App},
                            {MenuRowKind::Item, "강조", "", 1455, CommandOwner::Doc},
                            {MenuRowKind::EndPopup}};
    QWidget parent;
    QMenu* menu = builder.BuildContextMenu(rows, &parent);
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    EXPECT_TRUE(builder.FindMenuAction(57600)->isEnabled());
    EXPECT_FALSE(builder.FindMenuAction(1455)->isEnabled());
    // A handler arrives: the next opening shows it live, and triggering runs it.
    c.doc.Handle(1455);
    emit menu->aboutToShow();
    EXPECT_TRUE(builder.FindMenuAction(1455)->isEnabled());
    builder.FindMenuAction(1455)->trigger();
    EXPECT_EQ(c.doc.ran, std::vector<int>{1455});
}
