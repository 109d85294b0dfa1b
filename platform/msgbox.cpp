#include "msgbox.h"

#include <cstdio>

namespace vl {
namespace {
MessageBoxes* installedBoxes = nullptr;
}

int ConsoleMessageBoxes::Show(const MessageBoxRequest& request) {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    return 1;
}

int RecordingMessageBoxes::Show(const MessageBoxRequest& request) {
    shown.push_back(request);
    return 1;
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
