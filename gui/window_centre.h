// Where the environment's dialogs and boxes stand: centred over a window,
// and the environment's main frame they are centred over.
#pragma once
#include <QWidget>

// Centres the window over the reference window, keeping its size.
void CenterWindowOver(QWidget* reference, QWidget* window);

namespace vl {

// The environment's main frame among the top-level windows (null when there
// is none).
QWidget* EnvironmentFrame();
// The frame's client (the main window that holds the child windows); null
// without a frame.
QWidget* EnvironmentClient();

}  // namespace vl
