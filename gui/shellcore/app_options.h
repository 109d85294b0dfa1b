// The application's own option commands: the four switches with menu check
// marks (toolbar, 32-bit registers, verbose disassembly, assume Tarvex CPU),
// the two project options "Include RST 28" and "Include BIOS", and the
// enabling rules of these and of the targetless compile. The window side
// (showing the toolbar, refilling the register and assembly windows) is the
// OptionViews it is made with.
#pragma once
#include <functional>

#include "cc_settings.h"
#include "commsettings.h"
#include "envsettings.h"
#include "ide_settings.h"
#include "main_window_core.h"
#include "required_link.h"

class TVLProject;

namespace vl {

struct AppOptionLinks {
    IdeSettings& settings;
    FrontEndSettings& frontEnd;
    ProjectOptions& options;
    CommunicationSettings& communication;
    ShellCompiler& compiler;
    TargetlessBoardConfig& targetless;
    // The current project (the link must be given; it returns null when
    // there is no project).
    std::function<TVLProject*()> project;
};

// What the switches change on the screen. The application passes each on
// to the window when it exists.
class OptionViews {
public:
    virtual ~OptionViews() = default;
    virtual void ShowToolbar(bool visible) = 0;
    // Refills the register window (when open) for the new register width.
    virtual void RefillRegisterWindow() = 0;
    // Refills the assembly window (when open) from its start address.
    virtual void RefillAssemblyWindow() = 0;
};

class ApplicationOptions {
public:
    ApplicationOptions(const AppOptionLinks& links, OptionViews& views) : links_(links), views_(views) {
        RequireLink(links_.project, "ApplicationOptions", "project");
    }

    void SetAssumeTarvexCpu(bool on) { links_.frontEnd.AssumeTarvexCpu = on; }
    void SetToolbarVisible(bool on);
    void SetShow32BitRegs(bool on);
    void SetVerboseDisassembly(bool on);
    bool AssumeTarvexCpu() const { return links_.frontEnd.AssumeTarvexCpu; }
    bool ToolbarVisible() const { return links_.settings.toolBarOn != 0; }
    bool Show32BitRegs() const { return links_.settings.show32BitRegs != 0; }
    bool VerboseDisassembly() const { return links_.settings.verboseDisassembly != 0; }
    bool IncludeRst() const { return links_.options.IncludeRst != 0; }
    bool IncludeBios() const { return links_.options.IncludeBios != 0; }

    // The toggle commands of the Options and Compile menus.
    void ToggleToolbar() { SetToolbarVisible(!ToolbarVisible()); }
    void ToggleShow32BitRegs() { SetShow32BitRegs(!Show32BitRegs()); }
    void ToggleVerboseDisassembly() { SetVerboseDisassembly(!VerboseDisassembly()); }
    void ToggleAssumeTarvexCpu() { SetAssumeTarvexCpu(!AssumeTarvexCpu()); }
    // The BIOS must be built again exactly when the new value differs from
    // the one the last BIOS was built with (always before any BIOS build).
    void ToggleIncludeRst();
    // Sets "Include RST 28" as the toggle does (reload rule, project section);
    // nothing when it already has the value.
    void SetIncludeRst(bool on);
    void ToggleIncludeBios();

    // "Include RST 28" only over the serial link.
    bool IncludeRstEnabled() const { return !links_.communication.GetCommSettings().UseTcp; }
    // The compile to a board image: an editor frame and a board set-up with a board id.
    bool TargetlessCompileEnabled(bool editorFrameExists) const {
        return editorFrameExists && links_.targetless.BoardId != 0;
    }

private:
    AppOptionLinks links_;
    OptionViews& views_;
};

}  // namespace vl
