// The commands as QActions: one action per command of the table (its id as
// the action's data), the main menu with the window menu at its place, and
// the enabler pass that sets every action's enabled and checked state from
// the registry. The pass runs when a menu is about to show and after each
// command; the shell also runs it after link events and when the active
// child or a modified flag changes.
#pragma once
#include <QAction>
#include <QObject>
#include <map>

#include "command_table.h"

class QMenuBar;
class QMenu;

namespace vl {

class CommandActions : public QObject {
    Q_OBJECT
public:
    // The actions belong to `owner` (so their shortcuts work in its window).
    CommandActions(CommandRegistry& registry, QWidget* owner);

    QAction* Action(int id) const;
    // Fills the menu bar: the main menu with the window menu (titled
    // `windowMenuTitle`) at its position.
    void BuildMenus(QMenuBar& bar, const QString& windowMenuTitle);
    QMenu* WindowMenu() const { return windowMenu_; }
    // A pop-up of the main menu by its place in the layout (0 is File); null
    // before the menus are built.
    QMenu* MainMenu(int index) const;

    // Sets every action's enabled and checked state.
    void Refresh();
    // Runs a command as its action would.
    void Trigger(int id);

private:
    QMenu* BuildMenu(QMenuBar& bar, const QString& title, const std::vector<int>& items);

    CommandRegistry& registry_;
    std::map<int, QAction*> actions_;
    QMenu* windowMenu_ = nullptr;
    std::vector<QMenu*> mainMenus_;
};

}  // namespace vl
