// The text the progress box shows, read from its label as the user sees it.
#pragma once
#include <QLabel>
#include <QString>
#include <string>

#include "message_ids.h"
#include "progress_box.h"
#include "resources.h"

inline QString ShownText(const cDlgMsg& box) {
    const QLabel* label = box.findChild<QLabel*>("text101");
    return label ? label->text() : QString();
}

// The line under the box's own text: what the work under way says it does.
inline std::string StatusLine(const cDlgMsg& box) {
    const std::string text = ShownText(box).toStdString();
    const std::size_t lineBreak = text.rfind('\n');
    return lineBreak == std::string::npos ? text : text.substr(lineBreak + 1);
}

// Whether the status line tells of a compile under way: the compile
// command's "Compiling <file>", or one of the compiler's own lines (the
// compile's kind, the line reached, a library module linked, the flash image
// written), which take its place as the compile goes on.
inline bool ShowsACompile(const cDlgMsg& box) {
    const std::string line = StatusLine(box);
    for (MessageId whole : {kMsgCompilingToTarget, kMsgCompilingToFiles, kMsgWritingFlashImage})
        if (line == GetResourceString(whole)) return true;
    for (MessageId formatted : {kMsgCompiling, kMsgCompilingLine, kMsgLinkingModule}) {
        const std::string text = GetResourceString(formatted);
        const std::string fixed = text.substr(0, text.find('%'));
        if (!fixed.empty() && line.starts_with(fixed)) return true;
    }
    return false;
}
