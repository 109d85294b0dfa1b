// Message boxes. Code that must tell the user something modal goes through
// this interface: the console answers on standard error, tests record the
// boxes, and the windowed shell shows real ones.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace vl {

// An owner window, opaque to everything below the window layer.
using WindowHandle = void*;

enum class BoxKind { Plain, Error, Warning, Information, Question };
enum class BoxButtons { Ok, YesNo, OkCancel, YesNoCancel };

// The answers a box gives: the button the user chose.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

struct MessageBoxRequest {
    WindowHandle owner = nullptr;  // null: the active window
    std::string text;
    std::string caption;
    BoxKind kind = BoxKind::Plain;
    BoxButtons buttons = BoxButtons::Ok;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows the box modally; answers the button chosen (1 for OK).
    virtual int Show(const MessageBoxRequest& request) = 0;
};

// The answer of a box nobody answers: No to a Yes/No question, Cancel where
// there is a Cancel button, else OK.
int UnansweredChoice(const MessageBoxRequest& request);

// Writes "caption: text" to standard error. Nobody can answer there, so a
// Yes/No question is answered No, and an OK/Cancel or Yes/No/Cancel one Cancel.
class ConsoleMessageBoxes final : public MessageBoxes {
public:
    int Show(const MessageBoxRequest& request) override;
};

// The application's boxes: those it was given (the console when none) until
// the session ends; after that nobody is there to answer, and every box goes
// to the console.
class SessionMessageBoxes final : public MessageBoxes {
public:
    explicit SessionMessageBoxes(MessageBoxes* given) : given_(given) {}
    int Show(const MessageBoxRequest& request) override;
    void EndSession() { ended_ = true; }

private:
    MessageBoxes* given_;
    ConsoleMessageBoxes console_;
    bool ended_ = false;
};

// Shows a Yes/No question over the active window; true when the answer is Yes.
bool AskYesNoQuestion(MessageBoxes& boxes, const std::string& text, const std::string& caption, BoxKind kind);

}  // namespace vl

// Shows a box with just an OK button, owned by the active window.
void ShowOkMessageBox(vl::MessageBoxes& boxes, const char* text, const char* caption);
