// Message boxes shown with Qt, over the active window, and the rule every
// box of the application keeps for the keys it takes.
#pragma once
#include <QMessageBox>
#include <QObject>
#include <memory>

#include "held_keys.h"
#include "msgbox.h"

namespace vl {

// The box a request shows, ready to run (or to look at).
std::unique_ptr<QMessageBox> MakeMessageBox(const MessageBoxRequest& request);

// While it exists, a key reaches only the window it was pressed in: the
// repeats and the release of a held key, in every form the window system
// sends them, never reach another window. So every box of the application
// (a message box, a dialog, any modal window) takes only keys pressed while
// it is up: one press never answers two boxes, a held key does not run
// through a chain of boxes unread, and what is left of it after the boxes
// does not go on into the window below.
class KeysStayWithTheirBox final : public QObject {
public:
    KeysStayWithTheirBox();

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    HeldKeys held_;
};

// The program's boxes. The application's boxes keep to KeysStayWithTheirBox
// for as long as these exist (the program makes them first and keeps them
// to the end).
class QtMessageBoxes final : public MessageBoxes {
public:
    int Show(const MessageBoxRequest& request) override;

private:
    KeysStayWithTheirBox keys_;
};

}  // namespace vl
