/*
 * Answers message boxes where no window may exist, and wraps the common questions. Requests pass
 * through SessionMessageBoxes to the given boxes or the console, which prints them and takes its
 * answer from UnansweredChoice.
 */
#include "msgbox.h"

#include <cstdio>

namespace vl {

int UnansweredChoice(const MessageBoxRequest& request) {
    switch (request.buttons) {
    case BoxButtons::YesNo: return kAnswerNo;
    case BoxButtons::OkCancel:
    case BoxButtons::YesNoCancel: return kAnswerCancel;
    case BoxButtons::Ok: break;
    }
    return kAnswerOk;
}

int ConsoleMessageBoxes::Show(const MessageBoxRequest& request) {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    return UnansweredChoice(request);
}

int SessionMessageBoxes::Show(const MessageBoxRequest& request) {
    return given_ && !ended_ ? given_->Show(request) : console_.Show(request);
}

bool AskYesNoQuestion(MessageBoxes& boxes, const std::string& text, const std::string& caption, BoxKind kind) {
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.kind = kind;
    request.buttons = BoxButtons::YesNo;
    // Any answer but Yes counts as no, so an unanswered question gives false.
    return boxes.Show(request) == kAnswerYes;
}

}  // namespace vl

void ShowOkMessageBox(vl::MessageBoxes& boxes, const char* text, const char* caption) {
    vl::MessageBoxRequest request;
    // A std::string must not be built from a null pointer, so null becomes empty text.
    request.text = text ? text : "";
    request.caption = caption ? caption : "";
    boxes.Show(request);
}
