/*
 * Keeps one QAction for each table command and shares it between shortcuts and menus, so a key and
 * its menu item both end in Trigger. Trigger passes the id to the registry and then calls Refresh,
 * which copies the registry's state for each id back into its action. The id map filled by the
 * constructor links the two directions.
 */
#include "command_actions.h"

#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "icon_lookup.h"

namespace vl {

CommandActions::CommandActions(CommandRegistry& registry, QWidget* owner) : QObject(owner), registry_(registry) {
    for (const CommandInfo& info : CommandTable()) {
        auto* action = new QAction(QString::fromUtf8(info.text), owner);
        action->setData(info.id);
        action->setIcon(CommandIcon(info.id));
        action->setObjectName(QString::fromUtf8(info.name));
        if (*info.shortcut) action->setShortcut(QKeySequence(QString::fromUtf8(info.shortcut)));
        // Disabled until the first Refresh, so a shortcut pressed before then does nothing.
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, [this, id = info.id] { Trigger(id); });
        // Attaches the action to the window itself, so its shortcut works without a menu holding
        // it.
        owner->addAction(action);
        actions_[info.id] = action;
    }
}

QAction* CommandActions::Action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

QMenu* CommandActions::BuildMenu(QMenuBar& bar, const QString& title, const std::vector<int>& items) {
    QMenu* menu = bar.addMenu(title);
    for (int id : items) {
        if (id == 0)
            menu->addSeparator();
        else
            menu->addAction(Action(id));
    }
    connect(menu, &QMenu::aboutToShow, this, &CommandActions::Refresh);
    return menu;
}

void CommandActions::BuildMenus(QMenuBar& bar, const QString& windowMenuTitle) {
    const std::vector<MenuBlueprint>& layout = MainMenuLayout();
    mainMenus_.clear();
    // Runs one step past the layout so that a window menu position equal to layout.size() is still
    // reached. The window menu stays out of mainMenus_, which keeps MainMenu's index equal to the
    // layout index.
    for (size_t i = 0; i <= layout.size(); ++i) {
        if (static_cast<int>(i) == kWindowMenuPosition) windowMenu_ = BuildMenu(bar, windowMenuTitle, WindowMenuItems());
        if (i < layout.size()) mainMenus_.push_back(BuildMenu(bar, QString::fromUtf8(layout[i].title), layout[i].items));
    }
}

QMenu* CommandActions::MainMenu(int index) const {
    return index >= 0 && index < static_cast<int>(mainMenus_.size()) ? mainMenus_[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}

void CommandActions::Refresh() {
    for (auto& [id, action] : actions_) {
        const CommandState state = registry_.StateOf(id);
        action->setCheckable(state.checkable);
        if (state.checkable) action->setChecked(state.checked);
        action->setEnabled(state.enabled);
    }
}

void CommandActions::Trigger(int id) {
    registry_.Execute(id);
    Refresh();
}

}  // namespace vl
