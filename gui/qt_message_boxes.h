// Message boxes shown with Qt, over the active window, and the rule every
// box of the application keeps for the keys it takes.
#pragma once
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>

#include "msgbox.h"

namespace vl {

// The box a request shows, ready to run (or to look at).
std::unique_ptr<QMessageBox> MakeMessageBox(const MessageBoxRequest& request);

// While it exists, every box of the application (a message box, a dialog,
// any modal window) takes only keys pressed while it is up: the autorepeat
// and the release of a key whose press went to another window (the box
// before, which that press answered, or the window below) do not reach it.
// So one press never answers two boxes, and a held key does not run through
// a chain of boxes unread.
class KeysStayWithTheirBox final : public QObject {
public:
    KeysStayWithTheirBox();

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    // The window each key last went down in.
    std::map<int, QPointer<QWidget>> pressedIn_;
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
