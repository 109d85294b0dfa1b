// Who claims which key in a window: the shortcuts of its actions and
// shortcut objects, the Alt+letter of each mnemonic of its menu bar and its
// controls (buttons, labels with a buddy, group boxes, tabs), and, menu by
// menu, the letters of the items. A key or letter claimed twice is a clash:
// Qt then runs neither (or only one), where the user expects one command.
// Beside the clashes: the controls that no Alt+letter reaches although a user
// looks for one there.
#pragma once
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>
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

inline bool HasMnemonic(const QString& text) { return !QKeySequence::mnemonic(text).isEmpty(); }

// The buttons that Enter and Escape press.
inline bool ClosesTheDialog(const QAbstractButton& button) {
    const QString text = QString(button.text()).remove(QLatin1Char('&'));
    return text == "OK" || text == "Ok" || text == "Cancel" || text == "Close";
}

// A control the user types into or picks from (not the edit part of a combo
// box or spin box, which the box stands for).
inline bool IsInputField(const QWidget& widget) {
    for (const QWidget* parent = widget.parentWidget(); parent; parent = parent->parentWidget())
        if (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent) ||
            qobject_cast<const QAbstractItemView*>(parent))
            return false;
    if (auto* edit = qobject_cast<const QLineEdit*>(&widget)) return !edit->isReadOnly();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(&widget)) return !edit->isReadOnly();
    if (auto* edit = qobject_cast<const QTextEdit*>(&widget)) return !edit->isReadOnly();
    return qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget) ||
           qobject_cast<const QAbstractItemView*>(&widget);
}

// The first control of a group box in the focus chain takes the focus when
// the group's letter is pressed.
inline bool ReachedByItsGroup(QWidget& control) {
    QWidget* parent = control.parentWidget();
    while (parent && !qobject_cast<QGroupBox*>(parent)) parent = parent->parentWidget();
    auto* group = qobject_cast<QGroupBox*>(parent);
    if (!group || !HasMnemonic(group->title())) return false;
    for (QWidget* next = group->nextInFocusChain(); next != group; next = next->nextInFocusChain())
        if (group->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus)) return next == &control;
    return false;
}

// The field's box that switches it on, just before it in the focus chain.
inline bool FollowsANamedSwitch(QWidget& field) {
    QWidget* before = field.previousInFocusChain();
    auto* box = qobject_cast<QAbstractButton*>(before);
    return box && (qobject_cast<QCheckBox*>(box) || qobject_cast<QRadioButton*>(box)) && HasMnemonic(box->text());
}

// Every control of the window (shown or kept for another view) that no
// Alt+letter reaches: a button with a text (but OK, Cancel and Close, and
// the control its group's letter reaches), a label naming a field, and an
// input field that no label with a mnemonic names (but the window's only
// field, where the focus starts, and the field of a named check box or radio
// button just before it). A form's "placeholder" stands in for a pane made
// at run time.
inline std::vector<std::string> UnnamedIn(QWidget& window) {
    const std::string where = window.objectName().isEmpty() ? window.metaObject()->className() : window.objectName().toStdString();
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    std::set<const QWidget*> named;
    std::vector<QWidget*> fields;
    std::vector<std::string> unnamed;
    for (QWidget* widget : widgets) {
        if (widget->objectName().startsWith("placeholder")) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            if (!button->text().isEmpty() && !HasMnemonic(button->text()) && !ClosesTheDialog(*button) &&
                !ReachedByItsGroup(*button))
                unnamed.push_back(where + ": " + Named(*button, button->text()));
        } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy()) {
            if (HasMnemonic(label->text())) named.insert(label->buddy());
            else unnamed.push_back(where + ": " + Named(*label, label->text()));
        } else if (IsInputField(*widget)) {
            fields.push_back(widget);
        }
    }
    if (fields.size() < 2) return unnamed;
    for (QWidget* field : fields)
        if (!named.count(field) && !FollowsANamedSwitch(*field)) unnamed.push_back(where + ": field " + Named(*field, QString()));
    return unnamed;
}

// Every item of the window's menus that has no letter.
inline std::vector<std::string> UnnamedMenuItemsIn(QWidget& window) {
    std::vector<std::string> unnamed;
    for (QMenu* menu : window.findChildren<QMenu*>())
        for (const QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator() && !HasMnemonic(action->text()))
                unnamed.push_back("menu \"" + menu->title().toStdString() + "\": " + Named(*action, action->text()));
    return unnamed;
}

}  // namespace key_claims
