// The progress box as the code below the window layer sees it: a text line
// under the box's own text, and the poll through which long operations keep
// the windows alive and learn that Cancel was pressed. The windowed shell
// shows a real box; the console and tests give their own.
#pragma once
#include <string>

namespace vl {

class ProgressText {
public:
    virtual ~ProgressText() = default;
    // Without a box shown nothing is displayed.
    virtual void SetText(const std::string& text) = 0;
    // Lets at most one pending window message run, then raises xUserCancel
    // when the box's Cancel button was pressed. Without a box (the default)
    // there is nothing to run and nothing to cancel.
    virtual void Poll() {}
};

}  // namespace vl
