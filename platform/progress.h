// The progress box as the code below the window layer sees it: a text line
// under the box's own text, and the poll through which long operations keep
// the windows alive and learn that Cancel was pressed. The windowed shell
// shows a real box; the console and tests give their own.
//
// The box itself (ProgressBox) is the one modeless box of the environment:
// showing it sets the environment's busy mark and hiding it clears the mark;
// code that must ask the user something first looks at the mark.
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

class ProgressBox : public ProgressText {
public:
    // Shows the box (with or without a Cancel button) and sets the busy mark.
    virtual void Show(bool withCancel, const std::string& caption, const std::string& text) = 0;
    // Removes the box and clears the busy mark.
    virtual void Hide() = 0;
    // The busy mark: whether the box is shown.
    virtual bool IsShown() const = 0;
};

}  // namespace vl
