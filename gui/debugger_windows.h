// The debugger windows in the main window's window family and the debugger
// commands of the main window. The factories make each window in its output
// frame with its settings section's look; the commands run under the main
// window's command guard, with the polling timer stopped around board
// requests.
#pragma once
#include <functional>
#include <memory>

#include "app_options.h"
#include "command_table.h"
#include "debug_windows.h"
#include "debugger_setup.h"
#include "dump_window.h"
#include "ide_settings.h"
#include "main_window.h"
#include "message_ids.h"
#include "stdio_terminal.h"
#include "text_stdio.h"
#include "watch_window.h"

class CompositionProbe;

namespace vl {

class CompileCommands;
class DialogHelp;

// A window's font and colours from its settings section (the built-in look
// without settings).
class SettingsTextLook final : public TextLookSource {
public:
    SettingsTextLook(IdeSettings* settings, WindowKind kind) : settings_(settings), kind_(kind) {}
    TextLook EditorLook() const override;

private:
    IdeSettings* settings_;
    WindowKind kind_;
};

// What the debugger windows take from the rest of the shell.
struct DebuggerWindowLinks {
    AppDebugger& debugger;
    cMainWindow& main;
    // The edit frames and the debug editor's.
    Documents& documents;
    TargetComm& comm;
    ShellCompiler& compiler;
    // The windows' and their dialogs' help.
    DialogHelp& help;
    // Where the debugger windows' factories go (removed again with these windows).
    FamilyWindowFactories& windows;
    // What every text window of the program shares (the tab width).
    TextWindowsState& shared;
    // The function lookup of the program's text windows (Function Lookup, 46).
    FunctionLookup& lookup;
    IdeSettings* settings = nullptr;           // looks and histories (optional)
    StdioWindowOptions* stdioOptions = nullptr;  // the standard-output window's options (optional)
    StdioSettings* stdioOutput = nullptr;        // the project's "Output File" values (optional)
    // "Assume Tarvex CPU" (the assembly window's width) and "Include RST 28".
    const ApplicationOptions& options;
    // The compile-to-target command and its state (0: ready to run; 2:
    // loaded without a compile).
    CompileCommands& compile;
    // The compiled program's flash size in bytes (the dump dialog's whole-flash save).
    std::function<uint32_t()> flashSizeBytes;
    // The dump dialog's save-file dialog.
    std::function<std::string(QWidget* owner, const std::string& directory)> browseDumpFile = BrowseDumpFileWithQt;
};

class DebuggerWindows {
public:
    explicit DebuggerWindows(DebuggerWindowLinks links);
    // The factories go with it.
    ~DebuggerWindows();
    DebuggerWindows(const DebuggerWindows&) = delete;
    DebuggerWindows& operator=(const DebuggerWindows&) = delete;

    void RegisterCommands(CommandRegistry& registry);

    // The 32-bit register or the verbose disassembly toggle changed the
    // register width or the disassembly's detail: the window is filled again
    // when it is open.
    void RefillRegisterWindow();
    void RefillAssemblyWindow();

    // ---- the commands ----
    void CmEditMode();
    void CmRun();
    void CmRunChecked();
    void CmRunNoPolling();
    void CmStep(StepCommand command);
    void CmResetProgram();
    void CmStopProgram();
    void CmToggleInterruptPriority();
    void CmTogglePolling();
    void CmCloseConnection();
    void CmStdioWindow();
    void CmWatchWindow();
    void CmClearWatches();
    void CmUpdateWatches();
    void CmAssemblyWindow();
    void CmRegisterWindow();
    void CmStackWindow();
    void CmDisassembleAt();
    void CmDisassembleAtCursor();
    void CmDumpMemory();

private:
    friend class ::CompositionProbe;

    void CmEditModeStep();
    // The run command's steps: the compile-to-target command first in edit mode.
    void RunAfterEdit();
    void RegisterFactories();
    DebugWindowParts Parts(const SettingsTextLook& look);
    bool EditorExists();
    bool BoardCommandsEnabled();
    int Mode() { return links_.main.Mode(); }
    // Runs the step under the guard with the polling timer stopped.
    void WithTimerStopped(const std::function<void()>& step);
    // Runs a window's refill under the guard; a running polling timer is
    // stopped meanwhile and started again after it.
    void RefillWithPollPaused(const std::function<void()>& refill);
    void RaiseAndFocus(FamilyWindow window);
    // Closes a family window's frame (its close step runs).
    void CloseWindow(FamilyWindow window);

    DebuggerWindowLinks links_;
    DebugWindowServices services_;
    TextWindowsState& shared_;
    QtBeeper beeper_;
    SettingsTextLook registerLook_;
    SettingsTextLook stackLook_;
    SettingsTextLook assemblyLook_;
    SettingsTextLook watchLook_;
    SettingsTextLook dumpLook_;
    DasmHistory dasm_;
    DumpDialogMemory dump_;
    StdioWindowOptions ownStdioOptions_;
    StdioSettings ownStdioOutput_;
    std::unique_ptr<StdioChannel> stdio_;
};

}  // namespace vl
