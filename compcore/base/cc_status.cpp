/*
 * Formats a status line into a fixed local buffer and hands it to a message box or the progress
 * text, returning before any formatting when neither would show it.
 */
#include "cc_status.h"

#include <cstdarg>
#include <cstdio>

#include "msgbox.h"
#include "resources.h"

void CompileStatus::ShowCompileStatus(uint8_t boxFlag, const char* format, ...) {
    if (CompileStatusSuppressed || (!boxFlag && !progress_)) return;  // nothing would show the text
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    // The size bounds the write, terminating null included.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (boxFlag) {
        char caption[256];
        LoadResourceString(kMsgCompilerCaption, caption, sizeof caption);
        ShowOkMessageBox(boxes_, text, caption);
    } else if (progress_) {
        progress_->SetText(text);
    }
}
