/*
 * Walks flat row tables with a stack of open popups, so nesting comes from the order of the rows,
 * and tags each action it makes with its command id. A triggered action sends that id to the
 * router. State travels the other way: a popup about to show queries the router for its tagged
 * actions. The popup and action lists filled while building serve the refreshes and lookups, and
 * entries leave them when their menu is destroyed.
 */
#include "shell/menu_builder.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <algorithm>
#include <map>
#include <vector>

#include "shell/command_router.h"

namespace {
constexpr const char* kIdProperty = "quillCommandId";
// Holds the table title as written, because the visible caption gains '&' marks and would no
// longer compare equal in FindPopup.
constexpr const char* kTitleProperty = "quillPopupTitle";
}  // namespace

// The doubling of '&' has to come before the mnemonic marker goes in, or the marker would be
// doubled too and show as a plain '&'.
QString MenuCaption(const char* text) {
    QString in = QString::fromUtf8(text);
    in.replace(QLatin1Char('&'), QLatin1String("&&"));
    // The original marks the mnemonic letter inside the parentheses, e.g. "파일(F)".
    for (qsizetype i = 0; i + 2 < in.size(); ++i) {
        // Only a single ASCII letter between parentheses counts: "파일(F)" becomes "파일(&F)", while
        // "(10)" and "(1)" stay as they are.
        if (in[i] == QLatin1Char('(') && in[i + 2] == QLatin1Char(')') && in[i + 1].unicode() < 0x80 &&
            in[i + 1].isLetter()) {
            in.insert(i + 1, QLatin1Char('&'));
            break;
        }
    }
    return in;
}

QString MenuActionText(const MenuRow& row) {
    QString text = MenuCaption(row.text);
    // QMenu shows the text after the tab in its shortcut column. This binds no key; the working
    // shortcuts come from BuildAccelerators.
    if (row.shortcut && *row.shortcut) text += QLatin1Char('\t') + QString::fromUtf8(row.shortcut);
    return text;
}

MenuBuilder::MenuBuilder(CommandRouter& router, QObject* parent) : QObject(parent), m_router(router) {}

// Gives 0 for null and for actions without the property, such as separators and submenu entries,
// so 0 cannot serve as a real command id.
int MenuBuilder::CommandId(const QAction* action) {
    if (!action) return 0;
    const QVariant v = action->property(kIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

QAction* MenuBuilder::MakeItem(QMenu* menu, const MenuRow& row) {
    QAction* action = menu->addAction(MenuActionText(row));
    action->setProperty(kIdProperty, row.id);
    // The lambda outlives this call, so it captures a copy of the id and not the row.
    const int id = row.id;
    connect(action, &QAction::triggered, this, [this, id] { m_router.Execute(id); });
    m_menuActions.push_back(action);
    return action;
}

void MenuBuilder::Attach(QMenu* menu) {
    m_popups.push_back(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
    // Without this clean-up, UpdateAll and the lookups would follow dangling pointers after a menu
    // is deleted.
    connect(menu, &QObject::destroyed, this, [this, menu] {
        m_popups.removeAll(menu);
        // Actions die with their menu.
        m_menuActions.erase(std::remove_if(m_menuActions.begin(), m_menuActions.end(),
                                           [menu](QAction* a) { return a->parent() == menu; }),
                            m_menuActions.end());
    });
}

// The back of the stack is the innermost open popup. Popup A, Popup B, Item, EndPopup, Item puts
// the first item in B and the second in A. Items and separators outside a popup are dropped, and a
// surplus EndPopup is ignored.
void MenuBuilder::BuildMenuBar(QMenuBar* bar, std::span<const MenuRow> rows) {
    std::vector<QMenu*> stack;
    for (const MenuRow& row : rows) {
        switch (row.kind) {
            case MenuRowKind::Popup: {
                QMenu* menu = stack.empty() ? bar->addMenu(MenuCaption(row.text))
                                            : stack.back()->addMenu(MenuCaption(row.text));
                menu->setProperty(kTitleProperty, QString::fromUtf8(row.text));
                Attach(menu);
                stack.push_back(menu);
                break;
            }
            case MenuRowKind::EndPopup:
                if (!stack.empty()) stack.pop_back();
                break;
            case MenuRowKind::Separator:
                if (!stack.empty()) stack.back()->addSeparator();
                break;
            case MenuRowKind::Item:
                if (!stack.empty()) MakeItem(stack.back(), row);
                break;
        }
    }
}

QMenu* MenuBuilder::BuildContextMenu(std::span<const MenuRow> rows, QWidget* parent) {
    QMenu* root = nullptr;
    std::vector<QMenu*> stack;
    for (const MenuRow& row : rows) {
        switch (row.kind) {
            case MenuRowKind::Popup: {
                QMenu* menu = stack.empty() ? new QMenu(MenuCaption(row.text), parent)
                                            : stack.back()->addMenu(MenuCaption(row.text));
                menu->setProperty(kTitleProperty, QString::fromUtf8(row.text));
                Attach(menu);
                if (!root) root = menu;
                stack.push_back(menu);
                break;
            }
            case MenuRowKind::EndPopup:
                if (!stack.empty()) stack.pop_back();
                // An EndPopup ahead of any popup also ends here, with null. If the closing row is
                // missing, the loop runs out and root is returned below.
                if (stack.empty()) return root;  // only the first popup is the context menu
                break;
            case MenuRowKind::Separator:
                if (!stack.empty()) stack.back()->addSeparator();
                break;
            case MenuRowKind::Item:
                if (!stack.empty()) MakeItem(stack.back(), row);
                break;
        }
    }
    return root;
}

QList<QAction*> MenuBuilder::BuildAccelerators(QWidget* window, std::span<const AccelRow> rows) {
    // Keys of one command share one action, so no key sequence is ambiguous.
    std::map<int, QList<QKeySequence>> keysById;
    // The map sorts by id, so this list keeps the order of first appearance: rows for 20, 10, 20
    // give two actions, 20 then 10, the first with both keys.
    std::vector<int> order;
    for (const AccelRow& row : rows) {
        if (!keysById.count(row.id)) order.push_back(row.id);
        keysById[row.id].push_back(
            QKeySequence::fromString(QString::fromLatin1(row.keys), QKeySequence::PortableText));
    }
    QList<QAction*> actions;
    for (int id : order) {
        auto* action = new QAction(window);
        action->setProperty(kIdProperty, id);
        action->setShortcuts(keysById[id]);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, id] { m_router.Execute(id); });
        window->addAction(action);
        // These actions are returned but not put in m_menuActions, so UpdateAll and FindMenuAction
        // do not reach them.
        actions.push_back(action);
    }
    return actions;
}

void MenuBuilder::UpdateMenu(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        const int id = CommandId(action);
        if (id == 0) continue;
        const CmdUI ui = m_router.Query(id);
        action->setEnabled(ui.enabled());
        // Checkable must be set before checked, since Qt ignores setChecked on an action that is
        // not checkable. Setting the check emits toggled, not triggered, so a refresh runs no
        // command.
        action->setCheckable(ui.checkable());
        if (ui.checkable()) action->setChecked(ui.checked());
    }
}

void MenuBuilder::UpdateAll() {
    // Submenus are covered as well, because each popup is registered through Attach when it is
    // built.
    for (QMenu* menu : m_popups) UpdateMenu(menu);
}

QMenu* MenuBuilder::FindPopup(const QString& title) const {
    for (QMenu* menu : m_popups)
        if (menu->property(kTitleProperty).toString() == title) return menu;
    return nullptr;
}

// When several menus hold the same command, the action built first is returned.
QAction* MenuBuilder::FindMenuAction(int id) const {
    for (QAction* a : m_menuActions)
        if (CommandId(a) == id) return a;
    return nullptr;
}
