#include "msgbox.h"

#include <cstdio>

namespace vl {
namespace {
MessageBoxes* installedBoxes = nullptr;
}

namespace {
int UnansweredChoice(const MessageBoxRequest& request) {
    switch (request.buttons) {
    case BoxButtons::YesNo: return kAnswerNo;
    case BoxButtons::OkCancel:
    case BoxButtons::YesNoCancel: return kAnswerCancel;
    case BoxButtons::Ok: break;
    }
    return kAnswerOk;
}
}  // namespace

int ConsoleMessageBoxes::Show(const MessageBoxRequest& request) {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    return UnansweredChoice(request);
}

int RecordingMessageBoxes::Show(const MessageBoxRequest& request) {
    shown.push_back(request);
    if (nextAnswer_ < answers.size()) return answers[nextAnswer_++];
    return UnansweredChoice(request);
}

bool AskYesNoQuestion(const std::string& text, const std::string& caption, BoxKind kind) {
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.kind = kind;
    request.buttons = BoxButtons::YesNo;
    return CurrentMessageBoxes().Show(request) == kAnswerYes;
}

MessageBoxes& CurrentMessageBoxes() {
    static ConsoleMessageBoxes console;
    return installedBoxes ? *installedBoxes : console;
}

void InstallMessageBoxes(MessageBoxes* boxes) { installedBoxes = boxes; }

ScopedMessageBoxes::ScopedMessageBoxes(MessageBoxes& boxes) : previous_(installedBoxes) {
    installedBoxes = &boxes;
}

ScopedMessageBoxes::~ScopedMessageBoxes() { installedBoxes = previous_; }

}  // namespace vl

void ShowOkMessageBox(const char* text, const char* caption) {
    vl::MessageBoxRequest request;
    request.text = text ? text : "";
    request.caption = caption ? caption : "";
    vl::CurrentMessageBoxes().Show(request);
}
