// The busy cursor over the whole application for as long as a scope lasts:
// it goes again whatever way the scope ends (an exception, a cancel).
#pragma once
#include <QApplication>
#include <QCursor>

namespace vl {

class WaitCursorScope {
public:
    explicit WaitCursorScope(Qt::CursorShape shape = Qt::WaitCursor) { QApplication::setOverrideCursor(shape); }
    ~WaitCursorScope() { QApplication::restoreOverrideCursor(); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};

}  // namespace vl
