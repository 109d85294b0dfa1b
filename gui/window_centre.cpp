/*
 * Centres one widget over another, and looks up the main frame, and through it the client, by
 * object name among Qt's top-level widgets.
 */
#include "window_centre.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>

void CenterWindowOver(QWidget* reference, QWidget* window) {
    if (!reference || !window) return;
    // The frame's size, decorations included, since move() places a window by the corner of its
    // frame.
    const QSize size = window->frameGeometry().size();
    int x = 0, y = 0;
    if (reference->isMaximized()) {
        const QRect screen = reference->screen() ? reference->screen()->geometry() : QRect(0, 0, 640, 480);
        x = (screen.width() - size.width()) / 2;
        y = (screen.height() - size.height()) / 2;
    } else {
        const QRect outer = reference->frameGeometry();
        // A window 300 wide over a reference 800 wide gets 250; a wider window gets a negative
        // offset.
        x = (outer.width() - size.width()) / 2;
        y = (outer.height() - size.height()) / 2;
        // A window inside the MDI client keeps the client's origin.
        if (window->isWindow()) x += outer.left(), y += outer.top();
    }
    window->move(x, y);
}

namespace vl {

QWidget* EnvironmentFrame() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "cMainFrame") return window;
    return nullptr;
}

QWidget* EnvironmentClient() {
    auto* frame = qobject_cast<QMainWindow*>(EnvironmentFrame());
    return frame ? frame->centralWidget() : nullptr;
}

}  // namespace vl
