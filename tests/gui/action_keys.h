// Commands of the assembled application reached as a user reaches them:
// through the command's action (its menu item or toolbar button) or its key
// pressed in the focused window.
#pragma once
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QTest>
#include <gtest/gtest.h>

#include "main_frame.h"

// Triggers the action of the command; it must be enabled, as for a user.
inline void TriggerEnabledAction(cMainFrame& frame, int id) {
    QAction* action = frame.Actions().Action(id);
    ASSERT_NE(action, nullptr) << id;
    frame.Actions().Refresh();
    ASSERT_TRUE(action->isEnabled()) << id;
    action->trigger();
}

// Presses the command's first key in the window, with the frame active.
inline void PressKeyOfAction(cMainFrame& frame, QWidget& window, int id) {
    QAction* action = frame.Actions().Action(id);
    ASSERT_NE(action, nullptr) << id;
    const QKeySequence keys = action->shortcut();
    ASSERT_FALSE(keys.isEmpty()) << id;
    frame.Actions().Refresh();
    QApplication::setActiveWindow(&frame);
    window.setFocus();
    QTest::keyClick(&window, keys[0].key(), keys[0].keyboardModifiers());
}
