// Waiting in the widget tests for what the program does: Qt's event loop runs
// until the awaited condition holds. The bound only ends a case that fails;
// it lies far beyond what a loaded machine or a sanitizer build needs.
#pragma once
#include <QTest>

inline constexpr int kEventBoundMs = 60000;

// Runs the event loop until the condition holds; false when it never does.
template <class Condition>
bool LoopUntil(Condition condition) {
    return QTest::qWaitFor(condition, kEventBoundMs);
}
