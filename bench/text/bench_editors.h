// The parts the text benchmarks make editors and message windows with:
// quiet dialogs and reports, plain looks, and Replace All of "needle" by
// "thread" without prompting.
#pragma once
#include <list>
#include <optional>
#include <string>

#include "absent_parts.h"
#include "gui/text/text_window_doubles.h"
#include "text_edit.h"
#include "text_message.h"
#include "recording_message_boxes.h"

namespace bench_text {

// Replace All without prompting, "needle" by "thread".
struct ReplaceEverything final : ReplaceDialog {
    // Stands in for the user's answer: it fills in the search state, asks for all matches and
    // returns true, so the replace command goes ahead without a window. The two unnamed flags are
    // ignored.
    bool RunReplace(TextWindowsState& state, bool, bool& replaceAll) override {
        state.FindText = "needle";
        state.ReplaceText = "thread";
        state.NoPromptReplace = 1;
        state.SelectionOnly = 0;
        replaceAll = true;
        return true;
    }
};

// An empty optional means no name was given, so nothing here waits for a user.
class NoFileDialogs final : public FileDialogs {
public:
    std::optional<std::string> AskSaveName(const FileDialogRecord&, const std::string&) override { return {}; }
    std::optional<std::string> AskOpenName(const FileDialogRecord&) override { return {}; }
};

class NoReports final : public EditReports {
public:
    void ShiftDiagnostics(const std::string&, int32_t, int32_t, int32_t) override {}
    void InsertModeChanged(bool) override {}
};

class PlainLooks final : public EditorLooks {
public:
    // The section number is ignored: each section gets the same font height, with everything else
    // at its default.
    TextLook SectionLook(int) const override {
        TextLook look;
        look.font.height = -14;
        return look;
    }
    EditorMarkColours MarkColours() const override { return {}; }
};

// Order matters here: the buffer list, the views and the services are built from references to
// members declared above them. A benchmark declares its Shared before the editors that use it, so
// that it is destroyed after them.
struct Shared {
    uAlloc alloc;
    NoBufferNotices notices;
    NullDebugInfoStore debugInfo;
    vl::RecordingMessageBoxes boxes;
    cBufferList buffers{alloc, notices, debugInfo, boxes};
    NoFileDialogs fileDialogs;
    NoExecutableLock lock;
    NoReports reports;
    EditorOptions options;
    cEditViews views{buffers, boxes, fileDialogs, lock, reports, options};
    TextWindowsState state;
    PlainLooks looks;
    SilentBeeper beeper;
    BeepingFunctionLookup lookup{beeper};
    NoDialogs dialogs;
    ReplaceEverything replace;
    NoEditorsHost host;
    // An empty list, passed to the services in place of real breakpoints.
    const std::list<bp> noBreakpoints{};
    // The named fields must keep the order in which their struct declares them, as C++ requires of
    // designated initializers.
    EditorServices services{{.views = views,
                              .shared = state,
                              .looks = looks,
                              .beeper = beeper,
                              .lookup = lookup,
                              .dialogs = dialogs,
                              .replace = replace},
                             noBreakpoints,
                             vl::NoIdePorts().help};
};

}  // namespace bench_text
