// Message boxes. Code that must tell the user something modal goes through
// this interface: the console answers on standard error, tests record the
// boxes, and the windowed shell shows real ones.
#pragma once
#include <string>
#include <vector>

namespace vl {

// An owner window, opaque to everything below the window layer.
using WindowHandle = void*;

enum class BoxKind { Plain, Error, Warning, Information, Question };

struct MessageBoxRequest {
    WindowHandle owner = nullptr;  // null: the active window
    std::string text;
    std::string caption;
    BoxKind kind = BoxKind::Plain;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally; answers the button chosen (1 for OK).
    virtual int Show(const MessageBoxRequest& request) = 0;
};

// Writes "caption: text" to standard error.
class ConsoleMessageBoxes final : public MessageBoxes {
public:
    int Show(const MessageBoxRequest& request) override;
};

// Keeps every box it is asked to show; for tests.
class RecordingMessageBoxes final : public MessageBoxes {
public:
    int Show(const MessageBoxRequest& request) override;
    std::vector<MessageBoxRequest> shown;
};

// The boxes in use (the console until another is installed).
MessageBoxes& CurrentMessageBoxes();
// Installs an implementation (nullptr goes back to the console). The caller keeps it alive.
void InstallMessageBoxes(MessageBoxes* boxes);

// Installs `boxes` for the lifetime of the guard; for tests.
class ScopedMessageBoxes {
public:
    explicit ScopedMessageBoxes(MessageBoxes& boxes);
    ~ScopedMessageBoxes();
    ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
    ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;
private:
    MessageBoxes* previous_;
};

}  // namespace vl

// A message box with an OK button over the active window.
void ShowOkMessageBox(const char* text, const char* caption);
