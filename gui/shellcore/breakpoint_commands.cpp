/*
 * Registers the three breakpoint commands and carries them out. The registry asks an enabler first
 * and then calls the handler; a toggle takes the active editor from the host, passes it to the
 * breakpoint port and starts the poll timer. An xErr from a toggle goes to RecoverFromFailure,
 * which tries to return to edit mode, while a failed clear only shows its box.
 */
#include "breakpoint_commands.h"

#include "command_ids.h"
#include "message_ids.h"
#include "resources.h"
#include "xerr.h"

namespace vl {
namespace {

constexpr const char* kErrorCaption = "error";

}  // namespace

BreakpointCommands::BreakpointCommands(BreakpointPort& breakpoints, BreakpointCommandHost& host,
                                       MessageBoxes& boxes, CommandRegistry& registry)
    : breakpoints_(breakpoints), host_(host), boxes_(boxes) {
    // The lambdas hold a bare `this`, so the registry must not run them once this object is gone.
    registry.SetHandler(kCmToggleBreakpoint, [this] { CmToggleBreakpoint(); });
    registry.SetHandler(kCmToggleRst20Breakpoint, [this] { CmToggleRst20Breakpoint(); });
    registry.SetHandler(kCmClearBreakpoints, [this] { CmClearBreakpoints(); });
    registry.SetEnabler(kCmToggleBreakpoint, [this] { return ToggleEnabled(); });
    registry.SetEnabler(kCmToggleRst20Breakpoint, [this] { return ToggleEnabled(); });
    registry.SetEnabler(kCmClearBreakpoints, [this] { return ClearEnabled(); });
}

// In debug mode only. A toggle acts at the caret of the active source
// editor; clearing them all needs no caret, so it works from any window.
bool BreakpointCommands::ToggleEnabled() { return host_.Mode() != 0 && host_.ActiveEditor() != nullptr; }

bool BreakpointCommands::ClearEnabled() { return host_.Mode() != 0 && breakpoints_.BreakpointCount() > 0; }

void BreakpointCommands::CmToggleBreakpoint() {
    BreakpointEditor* editor = host_.ActiveEditor();
    if (!editor) return;
    if (!breakpoints_.BreakpointsEnabled()) {
        boxes_.Show({nullptr, NumberedText(kMsgBreakpointsNotEnabled), kErrorCaption, BoxKind::Plain, BoxButtons::Ok});
        return;
    }
    // Tested before the timer is touched, so an ignored nested toggle leaves stopping and starting
    // it to the outer call.
    if (busy_) return;
    busy_ = true;
    try {
        host_.StopPollTimer();
        if (!breakpoints_.ToggleBreakpoint(kBreakpointKindRst18, *editor))
            boxes_.Show({nullptr, kBreakpointListFullText, kErrorCaption, BoxKind::Plain, BoxButtons::Ok});
        // Runs for a full list too, since that is a false return and not an exception; an xErr
        // skips it.
        host_.StartPollTimer();
    } catch (xErr& error) {
        RecoverFromFailure(error, error_site::kToggleBreakpointFailure);
    }
    busy_ = false;
}

void BreakpointCommands::CmToggleRst20Breakpoint() {
    BreakpointEditor* editor = host_.ActiveEditor();
    if (!editor) return;
    try {
        breakpoints_.ToggleBreakpoint(kBreakpointKindRst20, *editor);
        host_.StartPollTimer();
    } catch (xErr& error) {
        RecoverFromFailure(error, error_site::kToggleRst20BreakpointFailure);
    }
}

void BreakpointCommands::CmClearBreakpoints() {
    try {
        breakpoints_.RemoveAllBreakpoints();
    } catch (xErr& error) {
        error.ShowError(boxes_);
    }
}

// As the main window's command guard: the board is reloaded next time and
// the environment goes back to edit mode.
void BreakpointCommands::RecoverFromFailure(xErr& error, const ErrorSite& site) {
    busy_ = false;
    host_.ForceBiosReload();
    host_.HideProgressBox();
    error.ShowError(boxes_, host_.MainWindowHandle());
    // In edit mode there is no debug mode to leave, so one box is all the user sees.
    if (host_.Mode() == 0) return;
    try {
        host_.SetDebugMode(0);
    } catch (xErr& nested) {
        nested.ShowError(boxes_, host_.MainWindowHandle());
        // The nested failure has had its own box by now; this one adds an internal error for the
        // command named by `site`, which makes three in all.
        AtSite<xInternal>(site).ShowError(boxes_, host_.MainWindowHandle());
    }
}

}  // namespace vl
