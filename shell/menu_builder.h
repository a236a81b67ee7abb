// Turns the menu and accelerator tables into QMenus and QActions bound to the command router, and
// refreshes their enable and check states from it.
#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <span>

#include "res/menus.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class CommandRouter;

// The caption with a mnemonic marker before the letter of a "(X)" group; other '&' are doubled.
QString MenuCaption(const char* text);
// Caption and shortcut text as one action text ("caption\tshortcut").
QString MenuActionText(const MenuRow& row);

class MenuBuilder : public QObject {
    Q_OBJECT
  public:
    explicit MenuBuilder(CommandRouter& router, QObject* parent = nullptr);

    // Fills the menu bar from rows whose top level are popups.
    void BuildMenuBar(QMenuBar* bar, std::span<const MenuRow> rows);
    // A context menu: the first popup of the rows.
    QMenu* BuildContextMenu(std::span<const MenuRow> rows, QWidget* parent);
    // One action per command with all its keys, added to the window (window-wide shortcuts). The action
    // runs its command through the router, which asks the update rules first.
    QList<QAction*> BuildAccelerators(QWidget* window, std::span<const AccelRow> rows);

    // Asks the router for the state of every action of this menu (not of its submenus).
    void UpdateMenu(QMenu* menu);
    // Every menu action built here.
    void UpdateAll();

    static int CommandId(const QAction* action);
    QList<QAction*> MenuActions() const { return m_menuActions; }
    QList<QMenu*> Popups() const { return m_popups; }
    // The popup whose table title is `title`, or null.
    QMenu* FindPopup(const QString& title) const;
    QAction* FindMenuAction(int id) const;

  private:
    QAction* MakeItem(QMenu* menu, const MenuRow& row);
    void Attach(QMenu* menu);
    CommandRouter& m_router;
    QList<QAction*> m_menuActions;
    QList<QMenu*> m_popups;
};
