/*
 * Drives BreakpointCommands through a real CommandRegistry, with one fake standing in for both the
 * breakpoint port and the main window. The fake appends a word to a shared event string for each
 * action, so a single string comparison checks which calls were made and in what order. The tests
 * cover the enabling rules, the normal toggle and clear, a toggle nested in another, and recovery
 * after a failed toggle.
 */
#include "breakpoint_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "command_ids.h"
#include "message_ids.h"
#include "resources.h"
#include "xerr.h"
#include "recording_message_boxes.h"

namespace vl {
namespace {

// The commands only pass the editor on to the port, so fixed answers are enough; the tests compare
// its address and never its caret.
class CaretOnlyEditor final : public BreakpointEditor {
public:
    bool HasWindow() override { return true; }
    void GetCaret(int& line, int& index) override { line = index = 0; }
    std::string GetFileName() override { return "bp.c"; }
    void ColourBreakpointCharacter(int, int) override {}
    void RemoveRangeAt(int, int) override {}
};

// The debugger's breakpoints and the main window together; every call leaves
// a word in `events`.
class RecordingBreakpointDebugger final : public BreakpointPort, public BreakpointCommandHost {
public:
    // BreakpointPort
    bool BreakpointsEnabled() override { return enabled; }
    bool ToggleBreakpoint(uint8_t kind, BreakpointEditor& editor) override {
        char word[16];
        std::snprintf(word, sizeof word, "toggle(%x) ", kind);
        // The kind is logged in hex, so kBreakpointKindRst18 appears as "df" and
        // kBreakpointKindRst20 as "e7" in the expected strings.
        events += word;
        toggledIn = &editor;
        // The order matters: the word is logged first, then the hook runs, then the failure or the
        // full list is reported. A toggle that fails or is refused therefore shows in `events` but
        // leaves `count` alone.
        if (whileToggling) whileToggling();
        if (failToggle) throw xInternal("toggle", 1);
        if (full) return false;
        ++count;
        return true;
    }
    int BreakpointCount() override { return count; }
    void RemoveAllBreakpoints() override {
        events += "clear ";
        count = 0;
    }
    // BreakpointCommandHost
    BreakpointEditor* ActiveEditor() override { return active; }
    int Mode() override { return mode; }
    void StopPollTimer() override { events += "stop "; }
    void StartPollTimer() override { events += "start "; }
    void SetDebugMode(int newMode) override {
        events += "mode(" + std::to_string(newMode) + ") ";
        // Thrown after logging and before the assignment, so a failed change is visible in
        // `events` while `mode` keeps its old value.
        if (failModeChange) throw xInternal("mode", 2);
        mode = newMode;
    }
    void ForceBiosReload() override { events += "reload "; }
    void HideProgressBox() override { events += "hide "; }
    WindowHandle MainWindowHandle() override { return nullptr; }

    CaretOnlyEditor editor;
    BreakpointEditor* active = &editor;
    BreakpointEditor* toggledIn = nullptr;
    int mode = 1;
    bool enabled = true, full = false, failToggle = false, failModeChange = false;
    int count = 0;
    std::string events;
    std::function<void()> whileToggling;
};

// Members are built in the order they are declared, so `commands` has to stay last: its
// constructor takes references to the other three and registers its handlers at once.
struct BreakpointCommandsRig {
    RecordingBreakpointDebugger debugger;
    RecordingMessageBoxes boxes;
    // The lookup must be a real function, as the registry refuses an empty one. It returns null,
    // so no child window takes a command and each goes to the registered handlers.
    CommandRegistry registry{[] { return static_cast<ChildCommands*>(nullptr); }};
    BreakpointCommands commands{debugger, debugger, boxes, registry};

    bool Enabled(int id) const { return registry.StateOf(id).enabled; }
    std::string Run(int id) {
        // Cleared first, so the result covers this command alone. An empty result can mean a
        // disabled command as well as a handler that made no logged call.
        debugger.events.clear();
        registry.Execute(id);
        return debugger.events;
    }
};

TEST(BreakpointCommands, AreForDebugModeAndTheTogglesForASourceEditor) {
    BreakpointCommandsRig rig;
    rig.debugger.mode = 0;
    EXPECT_FALSE(rig.Enabled(kCmToggleBreakpoint)) << "edit mode";
    EXPECT_FALSE(rig.Enabled(kCmToggleRst20Breakpoint)) << "edit mode";
    rig.debugger.mode = 1;
    EXPECT_TRUE(rig.Enabled(kCmToggleBreakpoint));
    EXPECT_TRUE(rig.Enabled(kCmToggleRst20Breakpoint));
    EXPECT_FALSE(rig.Enabled(kCmClearBreakpoints)) << "no breakpoints yet";
    rig.debugger.count = 1;
    EXPECT_TRUE(rig.Enabled(kCmClearBreakpoints));

    // Mode is still 1 and `count` is 1, so only the missing editor can disable the toggles here.
    rig.debugger.active = nullptr;
    for (int id : {kCmToggleBreakpoint, kCmToggleRst20Breakpoint})
        EXPECT_FALSE(rig.Enabled(id)) << "no source editor is active: " << id;
    EXPECT_TRUE(rig.Enabled(kCmClearBreakpoints)) << "clearing them all needs no caret";
    rig.debugger.mode = 0;
    EXPECT_FALSE(rig.Enabled(kCmClearBreakpoints)) << "edit mode";
}

TEST(BreakpointCommands, ToggleAndClearOnTheActiveEditorWithThePollTimerStopped) {
    BreakpointCommandsRig rig;
    rig.debugger.enabled = false;
    // The enabler does not look at BreakpointsEnabled, so the handler does run; it shows its box
    // and returns before touching the timer.
    EXPECT_EQ(rig.Run(kCmToggleBreakpoint), "");
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_NE(rig.boxes.shown[0].text.find(GetResourceString(kMsgBreakpointsNotEnabled)), std::string::npos);
    EXPECT_EQ(rig.boxes.shown[0].caption, "error");

    rig.debugger.enabled = true;
    EXPECT_EQ(rig.Run(kCmToggleBreakpoint), "stop toggle(df) start ");
    EXPECT_EQ(rig.debugger.toggledIn, &rig.debugger.editor);
    // The accepted toggle raised `count` from 0 to 1, which is what the clear command's enabler
    // looks at.
    EXPECT_TRUE(rig.Enabled(kCmClearBreakpoints));

    rig.debugger.full = true;
    // The timer starts again even though the toggle was refused, and the refusal adds the second
    // box.
    EXPECT_EQ(rig.Run(kCmToggleBreakpoint), "stop toggle(df) start ");
    ASSERT_EQ(rig.boxes.shown.size(), 2u);
    EXPECT_EQ(rig.boxes.shown[1].text, kBreakpointListFullText);

    EXPECT_EQ(rig.Run(kCmToggleRst20Breakpoint), "toggle(e7) start ");
    EXPECT_EQ(rig.Run(kCmClearBreakpoints), "clear ");
    EXPECT_FALSE(rig.Enabled(kCmClearBreakpoints));
}

// A toggle that waits on the board may see events that ask for another; that
// one does nothing.
TEST(BreakpointCommands, AToggleWhileOneWaitsOnTheBoardIsIgnored) {
    BreakpointCommandsRig rig;
    int nested = 0;
    rig.debugger.whileToggling = [&] {
        // The inner command passes its enabler, because mode and editor are unchanged, and is
        // stopped by `busy_` alone. The counter keeps a broken flag from recursing without end.
        if (nested++ == 0) rig.registry.Execute(kCmToggleBreakpoint);
    };
    EXPECT_EQ(rig.Run(kCmToggleBreakpoint), "stop toggle(df) start ");
    // The hook runs once per call to the port, so 1 shows that the inner command never reached it.
    EXPECT_EQ(nested, 1);
}

TEST(BreakpointCommands, AFailedToggleGoesBackToEditModeAndReloadsTheBios) {
    BreakpointCommandsRig rig;
    rig.debugger.failToggle = true;
    // There is no "start" here: the exception skips it, and the recovery steps follow in their own
    // order.
    EXPECT_EQ(rig.Run(kCmToggleBreakpoint), "stop toggle(df) reload hide mode(0) ");
    EXPECT_EQ(rig.debugger.mode, 0);
    EXPECT_EQ(rig.boxes.shown.size(), 1u) << "the failure is shown";

    // The failed toggle is over: the next one runs.
    rig.debugger.mode = 1;
    // Recovery left the mode at 0, where the command is disabled, hence the 1 set above. The full
    // stop and start sequence then shows that `busy_` was cleared.
    rig.debugger.failToggle = false;
    EXPECT_EQ(rig.Run(kCmToggleBreakpoint), "stop toggle(df) start ");

    rig.debugger.failToggle = true;
    // The previous toggle succeeded, so the mode is still 1 and recovery gets as far as
    // SetDebugMode, which now throws as well.
    rig.debugger.failModeChange = true;
    rig.boxes.shown.clear();
    EXPECT_EQ(rig.Run(kCmToggleRst20Breakpoint), "toggle(e7) reload hide mode(0) ");
    ASSERT_EQ(rig.boxes.shown.size(), 3u) << "the failure, the nested one, then the internal error";
    EXPECT_NE(rig.boxes.shown[2].text.find("1227"), std::string::npos) << rig.boxes.shown[2].text;
}

}  // namespace
}  // namespace vl
