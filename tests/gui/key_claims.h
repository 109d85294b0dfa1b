// Who claims which key in a window: the shortcuts of its actions and
// shortcut objects, the Alt+letter of each mnemonic of its menu bar and its
// controls (buttons, labels with a buddy, group boxes, tabs), and, menu by
// menu, the letters of the items. A key or letter claimed twice is a clash:
// Qt then runs neither (or only one), where the user expects one command.
#pragma once
#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTabBar>
#include <QWidget>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace key_claims {

using ClaimMap = std::map<std::string, std::set<std::string>>;

inline std::string Named(const QObject& object, const QString& text) {
    return (object.objectName().isEmpty() ? std::string(object.metaObject()->className()) : object.objectName().toStdString()) +
           " \"" + text.toStdString() + "\"";
}

inline std::string KeyText(const QKeySequence& key) { return key.toString(QKeySequence::PortableText).toStdString(); }

inline void ClaimMnemonic(ClaimMap& claims, const QObject& owner, const QString& text) {
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (!key.isEmpty()) claims[KeyText(key)].insert(Named(owner, text));
}

// The claims that clash, as "key: claimant, claimant" lines.
inline std::vector<std::string> Clashes(const ClaimMap& claims, const std::string& where) {
    std::vector<std::string> clashes;
    for (const auto& [key, claimants] : claims) {
        if (claimants.size() < 2) continue;
        std::string line = where + ": " + key + " by";
        for (const std::string& claimant : claimants) line += " " + claimant + ";";
        clashes.push_back(line);
    }
    return clashes;
}

// Every clash in the window: its keys and mnemonics, then each menu's letters.
inline std::vector<std::string> ClashesIn(QWidget& window) {
    const std::string where = window.objectName().isEmpty() ? window.metaObject()->className() : window.objectName().toStdString();
    ClaimMap keys;
    std::set<const QAction*> actions;
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* widget : widgets)
        for (QAction* action : widget->actions()) actions.insert(action);
    for (QAction* action : window.findChildren<QAction*>()) actions.insert(action);
    for (const QAction* action : actions)
        for (const QKeySequence& key : action->shortcuts()) keys[KeyText(key)].insert(Named(*action, action->text()));
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>())
        for (const QKeySequence& key : shortcut->keys()) keys[KeyText(key)].insert(Named(*shortcut, QString()));
    for (QWidget* widget : widgets) {
        if (widget->isHidden() && widget != &window) continue;
        if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            for (const QAction* action : bar->actions())
                if (action->isVisible()) ClaimMnemonic(keys, *bar, action->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            ClaimMnemonic(keys, *button, button->text());
        } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy()) {
            ClaimMnemonic(keys, *label, label->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            ClaimMnemonic(keys, *group, group->title());
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) ClaimMnemonic(keys, *tabs, tabs->tabText(i));
        }
    }
    std::vector<std::string> clashes = Clashes(keys, where);
    for (QMenu* menu : window.findChildren<QMenu*>()) {
        ClaimMap letters;
        for (const QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator()) ClaimMnemonic(letters, *action, action->text());
        const std::string name = where + " menu \"" + menu->title().toStdString() + "\"";
        for (const std::string& clash : Clashes(letters, name)) clashes.push_back(clash);
    }
    return clashes;
}

}  // namespace key_claims
