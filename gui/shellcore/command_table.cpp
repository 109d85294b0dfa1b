/*
 * Keeps the list of commands, the menu and toolbar layouts that refer to them by id, and the
 * registry that decides who answers a command. The lists are constant and handed out by reference.
 * At run time other classes register handlers, enablers and checkers by id; StateOf then works out
 * whether a command is enabled and checked, and Execute asks StateOf before it runs anything. Both
 * go through ActiveChildFor, so the active child window takes precedence over the registered
 * handlers in the same way for the state and for the run.
 */
#include "command_table.h"

#include <algorithm>
#include <stdexcept>

namespace vl {
namespace {

using T = CommandTarget;
using A = CommandArea;

// One row per id, and ids must stay unique because FindCommand returns the first match. The method
// name may repeat: the nine recent file rows share one, as do the two BIOS loads and the two help
// rows. The rows with true are exactly the ids in kToolbar, so a change to either needs the other.
// The registry does not read this table, so the target and area columns have no effect on StateOf
// or Execute. The key texts that are not empty all differ, which a new row must respect.
const std::vector<CommandInfo> kTable = {
    // Files and projects.
    {kCmFileNew, "CmFileNew", "&New", "Ctrl+N", true, T::MainWindow, A::Files},
    {kCmFileOpen, "CmFileOpen", "&Open...", "Ctrl+O", true, T::MainWindow, A::Files},
    {kCmFileSave, "CmFileSave", "&Save", "Ctrl+S", true, T::ActiveChild, A::Frames},
    {kCmFileSaveAs, "CmFileSaveAs", "Save &As...", "Ctrl+Shift+S", false, T::ActiveChild, A::Frames},
    {kCmFileClose, "CmFileClose", "&Close", "Ctrl+F4", false, T::ActiveChild, A::Frames},
    {kCmFilePrint, "CmFilePrint", "&Print...", "Ctrl+P", true, T::ActiveChild, A::Printing},
    {kCmFilePrintPreview, "CmFilePrintPreview", "Print Pre&view", "", true, T::ActiveChild, A::Printing},
    {kCmFilePrintSetup, "CmFilePrintSetup", "P&rinter Setup...", "", false, T::ActiveChild, A::Printing},
    {kCmOpenRecentFirst, "CmOpenRecentFile", "Recent file &1", "", false, T::MainWindow, A::Files},
    {kCmOpenRecentFirst + 1, "CmOpenRecentFile", "Recent file &2", "", false, T::MainWindow, A::Files},
    {kCmOpenRecentFirst + 2, "CmOpenRecentFile", "Recent file &3", "", false, T::MainWindow, A::Files},
    {kCmOpenRecentFirst + 3, "CmOpenRecentFile", "Recent file &4", "", false, T::MainWindow, A::Files},
    {kCmOpenRecentFirst + 4, "CmOpenRecentFile", "Recent file &5", "", false, T::MainWindow, A::Files},
    {kCmOpenRecentFirst + 5, "CmOpenRecentFile", "Recent file &6", "", false, T::MainWindow, A::Files},
    {kCmOpenRecentFirst + 6, "CmOpenRecentFile", "Recent file &7", "", false, T::MainWindow, A::Files},
    {kCmOpenRecentFirst + 7, "CmOpenRecentFile", "Recent file &8", "", false, T::MainWindow, A::Files},
    {kCmOpenRecentLast, "CmOpenRecentFile", "Recent file &9", "", false, T::MainWindow, A::Files},
    {kCmProjectNew, "CmProjectNew", "Ne&w Project...", "", false, T::MainWindow, A::Files},
    {kCmProjectOpen, "CmProjectOpen", "Open Pro&ject...", "", false, T::MainWindow, A::Files},
    {kCmProjectClose, "CmProjectClose", "C&lose Project", "", false, T::MainWindow, A::Files},
    {kCmProjectSave, "CmProjectSave", "Save Projec&t", "", false, T::MainWindow, A::Files},
    {kCmProjectSaveAs, "CmProjectSaveAs", "Save Proj&ect As...", "", false, T::MainWindow, A::Files},
    {kCmExit, "CmExit", "E&xit", "Alt+X", false, T::MainWindow, A::MainWindow},
    // Editing.
    {kCmEditUndo, "CmEditUndo", "&Undo", "Ctrl+Z", false, T::ActiveChild, A::Frames},
    {kCmEditRedo, "CmEditRedo", "&Redo", "Ctrl+Y", false, T::ActiveChild, A::Frames},
    {kCmEditCut, "CmEditCut", "Cu&t", "Ctrl+X", true, T::ActiveChild, A::TextWindows},
    {kCmEditCopy, "CmEditCopy", "&Copy", "Ctrl+C", true, T::ActiveChild, A::TextWindows},
    {kCmEditPaste, "CmEditPaste", "&Paste", "Ctrl+V", true, T::ActiveChild, A::TextWindows},
    {kCmEditFind, "CmEditFind", "&Find...", "Ctrl+F", true, T::ActiveChild, A::Frames},
    {kCmEditReplace, "CmEditReplace", "R&eplace...", "Ctrl+H", true, T::ActiveChild, A::TextWindows},
    {kCmEditFindNext, "CmEditFindNext", "Find &Next", "F3", true, T::ActiveChild, A::TextWindows},
    {kCmGotoLine, "CmGotoLine", "&Go to Line...", "Ctrl+G", false, T::ActiveChild, A::TextWindows},
    // Compiling.
    {kCmCompileToTarget, "CmCompileToTarget", "&Compile", "F5", true, T::MainWindow, A::Compile},
    {kCmCompileAlternate, "CmCompileAlternate", "Compile &Alternate", "", false, T::MainWindow, A::Compile},
    {kCmCompileTargetless, "CmCompileTargetless", "Compile to &Board Image", "", false, T::Application, A::Application},
    {kCmTargetlessSetup, "CmTargetlessSetup", "Board &Setup...", "", false, T::Application, A::BoardSetup},
    {kCmLoadBios, "CmLoadBios", "&Load BIOS", "", false, T::MainWindow, A::Compile},
    {kCmLoadBiosAlternate, "CmLoadBios", "R&eload BIOS", "", false, T::MainWindow, A::Compile},
    {kCmToggleIncludeRst, "CmToggleIncludeRst", "Include RST &28", "", false, T::Application, A::Application},
    {kCmToggleIncludeBios, "CmToggleIncludeBios", "Include B&IOS", "", false, T::Application, A::Application},
    // Running and debugging.
    {kCmEditMode, "CmEditMode", "&Edit Mode", "Ctrl+E", true, T::MainWindow, A::Debugger},
    {kCmRun, "CmRun", "&Run", "F9", false, T::MainWindow, A::Debugger},
    {kCmRunChecked, "CmRunChecked", "Run &Checked", "", false, T::MainWindow, A::Debugger},
    {kCmRunNoPolling, "CmRunNoPolling", "Run &without Polling", "Alt+F9", false, T::MainWindow, A::Debugger},
    {kCmStepOver, "CmStepOver", "Step &Over", "F8", false, T::MainWindow, A::Debugger},
    {kCmTraceInto, "CmTraceInto", "&Trace Into", "F7", false, T::MainWindow, A::Debugger},
    {kCmStepOverSource, "CmStepOverSource", "Step Over &Source", "Shift+F8", false, T::MainWindow, A::Debugger},
    {kCmTraceIntoSource, "CmTraceIntoSource", "Trace Into So&urce", "Shift+F7", false, T::MainWindow, A::Debugger},
    {kCmResetProgram, "CmResetProgram", "Reset &Program", "Ctrl+F2", false, T::MainWindow, A::Debugger},
    {kCmStopProgram, "CmStopProgram", "Stop Pro&gram", "Ctrl+Pause", false, T::MainWindow, A::Debugger},
    {kCmToggleInterruptPriority, "CmToggleInterruptPriority", "Toggle &Interrupt Priority", "", false, T::MainWindow, A::Debugger},
    {kCmTogglePolling, "CmTogglePolling", "Toggle Po&lling", "", false, T::MainWindow, A::Debugger},
    {kCmCloseConnection, "CmCloseConnection", "Close Co&nnection", "", false, T::MainWindow, A::Debugger},
    {kCmToggleBreakpoint, "CmToggleBreakpoint", "Toggle &Breakpoint", "F2", false, T::MainWindow, A::Debugger},
    {kCmToggleRst20Breakpoint, "CmToggleRst20Breakpoint", "Toggle RST 2&0 Breakpoint", "Alt+F2", false, T::MainWindow,
     A::Debugger},
    {kCmClearBreakpoints, "CmClearBreakpoints", "Clear &All Breakpoints", "Ctrl+Shift+F2", false, T::MainWindow,
     A::Debugger},
    // Inspecting.
    {kCmAddWatch, "CmAddWatch", "&Add Watch...", "Ctrl+W", false, T::ActiveChild, A::Frames},
    {kCmClearWatches, "CmClearWatches", "&Clear Watches", "", false, T::MainWindow, A::Debugger},
    {kCmUpdateWatches, "CmUpdateWatches", "&Update Watches", "Ctrl+U", false, T::MainWindow, A::Debugger},
    {kCmDisassembleAt, "CmDisassembleAt", "Di&sassemble at Address...", "", false, T::MainWindow, A::Debugger},
    {kCmDisassembleAtCursor, "CmDisassembleAtCursor", "Disassemble at Cu&rsor", "F10", false, T::MainWindow, A::Debugger},
    {kCmDumpMemory, "CmDumpMemory", "&Dump at Address...", "", false, T::MainWindow, A::Debugger},
    {kCmFunctionLookup, "CmFunctionLookup", "&Function Lookup...", "Ctrl+L", false, T::MainWindow, A::HelpWindows},
    // Options.
    {kCmEditorOptions, "CmEditorOptions", "&Editor...", "", false, T::MainWindow, A::HelpWindows},
    {kCmCompilerOptions, "CmCompilerOptions", "&Compiler...", "", false, T::MainWindow, A::HelpWindows},
    {kCmDebuggerOptions, "CmDebuggerOptions", "&Debugger...", "", false, T::MainWindow, A::HelpWindows},
    {kCmMemoryMapOptions, "CmMemoryMapOptions", "&Memory Map...", "", false, T::MainWindow, A::HelpWindows},
    {kCmReserveOptions, "CmReserveOptions", "&Reserve...", "", false, T::MainWindow, A::HelpWindows},
    {kCmCommunicationsOptions, "CmCommunicationsOptions", "Comm&unications...", "", false, T::MainWindow, A::HelpWindows},
    {kCmDisplayOptions, "CmDisplayOptions", "Dis&play...", "", false, T::MainWindow, A::HelpWindows},
    {kCmToggleToolbar, "CmToggleToolbar", "&Toolbar", "", false, T::Application, A::Application},
    {kCmToggleShow32BitRegs, "CmToggleShow32BitRegs", "Show &32-bit Registers", "", false, T::Application, A::Application},
    {kCmToggleVerboseDisassembly, "CmToggleVerboseDisassembly", "&Verbose Disassembly", "", false, T::Application, A::Application},
    {kCmToggleAssumeTarvexCpu, "CmToggleAssumeTarvexCpu", "Assume Tarve&x CPU", "", false, T::Application, A::Application},
    {kCmSaveSettings, "CmSaveSettings", "&Save Settings", "", false, T::MainWindow, A::HelpWindows},
    // Windows.
    {kCmMessageWindow, "CmMessageWindow", "&Message", "", false, T::MainWindow, A::HelpWindows},
    {kCmPreviousMessage, "CmPreviousMessage", "&Previous Message", "Alt+F7", false, T::MainWindow, A::HelpWindows},
    {kCmNextMessage, "CmNextMessage", "&Next Message", "Alt+F8", false, T::MainWindow, A::HelpWindows},
    {kCmWatchWindow, "CmWatchWindow", "&Watches", "", false, T::MainWindow, A::Debugger},
    {kCmStdioWindow, "CmStdioWindow", "&Stdio", "", false, T::MainWindow, A::Debugger},
    {kCmAssemblyWindow, "CmAssemblyWindow", "&Assembly", "", true, T::MainWindow, A::Debugger},
    {kCmRegisterWindow, "CmRegisterWindow", "&Registers", "", true, T::MainWindow, A::Debugger},
    {kCmStackWindow, "CmStackWindow", "Stac&k", "", true, T::MainWindow, A::Debugger},
    {kCmInformation, "CmInformation", "&Information...", "", false, T::MainWindow, A::HelpWindows},
    {kCmCascadeChildren, "CmCascadeChildren", "&Cascade", "", false, T::MainWindow, A::HelpWindows},
    {kCmTileHorizontal, "CmTileHorizontal", "Tile &Horizontally", "", false, T::MainWindow, A::HelpWindows},
    {kCmTileVertical, "CmTileVertical", "Tile &Vertically", "", false, T::MainWindow, A::HelpWindows},
    {kCmArrangeIcons, "CmArrangeIcons", "Arrange Ic&ons", "", false, T::MainWindow, A::HelpWindows},
    {kCmMaximizeChild, "CmMaximizeChild", "Ma&ximize / Restore", "Ctrl+F10", false, T::ActiveChild, A::Frames},
    {kCmChildWindowMenu, "CmChildWindowMenu", "Window Men&u", "Alt+-", false, T::ActiveChild, A::Frames},
    // Help.
    {kCmHelpContents, "CmHelpContents", "&Contents", "", true, T::MainWindow, A::HelpWindows},
    {kCmHelp, "CmHelpContents", "&Help", "F1", false, T::MainWindow, A::HelpWindows},
    {kCmHelpTopic, "CmHelpTopic", "&Topic Search", "", false, T::MainWindow, A::HelpWindows},
    {kCmInstructionHelp, "CmInstructionHelp", "&Instruction Help", "Ctrl+F1", false, T::MainWindow, A::HelpWindows},
    {kCmTechSupport, "CmTechSupport", "Technical &Support", "", false, T::MainWindow, A::HelpWindows},
    {kCmOnlineDocs, "CmOnlineDocs", "&Online Documents", "", false, T::MainWindow, A::HelpWindows},
    {kCmKeywordDocs, "CmKeywordDocs", "&Keywords", "", false, T::MainWindow, A::HelpWindows},
    {kCmOperatorDocs, "CmOperatorDocs", "O&perators", "", false, T::MainWindow, A::HelpWindows},
    {kCmFunctionDocs, "CmFunctionDocs", "&Functions", "", false, T::MainWindow, A::HelpWindows},
    {kCmTipOfTheDay, "CmTipOfTheDay", "Tip of the &Day...", "", false, T::Application, A::TipOfTheDay},
    {kCmHelpAbout, "CmHelpAbout", "&About...", "", false, T::Application, A::Application},
};

// Each id here has a row in kTable, which supplies its text. A 0 separates groups and is no
// command: the lowest CommandId is 10, and FindCommand(0) gives null. The letters marked with &
// differ within each menu, so a new entry needs a letter that its menu does not use yet; in File,
// for example, "Save &As..." has A and "Save Proj&ect As..." has E.
const std::vector<MenuBlueprint> kMenus = {
    {"&File",
     // The recent files (kCmOpenRecentFirst to kCmOpenRecentLast) are appended after a separator when there are any.
     {kCmFileNew, kCmFileOpen, kCmFileSave, kCmFileSaveAs, kCmFileClose, 0, kCmProjectNew, kCmProjectOpen, kCmProjectSave, kCmProjectSaveAs, kCmProjectClose, 0, kCmFilePrint, kCmFilePrintPreview, kCmFilePrintSetup, 0, kCmExit}},
    {"&Edit", {kCmEditUndo, kCmEditRedo, 0, kCmEditCut, kCmEditCopy, kCmEditPaste, 0, kCmEditFind, kCmEditReplace, kCmEditFindNext,
      kCmGotoLine}},
    {"&Compile", {kCmCompileToTarget, kCmCompileAlternate, kCmCompileTargetless, 0, kCmLoadBios, kCmLoadBiosAlternate, 0, kCmToggleIncludeRst, kCmToggleIncludeBios, 0, kCmTargetlessSetup}},
    {"&Run", {kCmRun, kCmRunChecked, kCmRunNoPolling, 0, kCmStepOver, kCmTraceInto, kCmStepOverSource, kCmTraceIntoSource, 0, kCmResetProgram, kCmStopProgram, kCmEditMode, 0, kCmToggleBreakpoint,
      kCmToggleRst20Breakpoint, kCmClearBreakpoints, 0, kCmToggleInterruptPriority, kCmTogglePolling, kCmCloseConnection}},
    {"&Inspect", {kCmAddWatch, kCmClearWatches, kCmUpdateWatches, 0, kCmDisassembleAt, kCmDisassembleAtCursor, kCmDumpMemory, 0, kCmFunctionLookup}},
    {"&Options", {kCmEditorOptions, kCmCompilerOptions, kCmDebuggerOptions, kCmMemoryMapOptions, kCmReserveOptions, kCmCommunicationsOptions, kCmDisplayOptions, 0, kCmToggleToolbar, kCmToggleShow32BitRegs, kCmToggleVerboseDisassembly, kCmToggleAssumeTarvexCpu, 0, kCmSaveSettings}},
    {"&Help", {kCmHelpContents, kCmHelp, kCmHelpTopic, kCmInstructionHelp, 0, kCmOnlineDocs, kCmKeywordDocs, kCmOperatorDocs, kCmFunctionDocs, 0, kCmTechSupport, kCmTipOfTheDay, 0, kCmHelpAbout}},
};

// Kept apart from kMenus and handed out by its own accessor. The marked characters here are all
// letters, so they cannot clash with the digits that WindowListText marks for the listed windows.
const std::vector<int> kWindowMenu = {kCmMessageWindow, kCmPreviousMessage, kCmNextMessage, 0, kCmWatchWindow, kCmStdioWindow, kCmAssemblyWindow, kCmRegisterWindow, kCmStackWindow, 0, kCmInformation, 0, kCmCascadeChildren, kCmTileHorizontal, kCmTileVertical, kCmArrangeIcons, 0, kCmMaximizeChild, kCmChildWindowMenu};

// The order and the grouping are those of the bar, again with 0 between groups. An id added here
// also needs true in its kTable row: the 17 ids below are the same 17 that are marked there.
const std::vector<int> kToolbar = {kCmFileNew, kCmFileOpen, kCmFileSave, 0,  kCmFilePrint, kCmFilePrintPreview, 0,   kCmEditCut,  kCmEditCopy,  kCmEditPaste, 0,  kCmEditFind,
                                   kCmEditReplace,    kCmEditFindNext,    0,     kCmEditMode, kCmCompileToTarget,  0,     kCmAssemblyWindow, kCmRegisterWindow, kCmStackWindow, 0,  kCmHelpContents};

}  // namespace

// The reference stays valid until the program ends. The list is filled during static
// initialisation, so another file's static initialiser must not call this, as the order between
// files is not fixed.
const std::vector<CommandInfo>& CommandTable() { return kTable; }

const CommandInfo* FindCommand(int id) {
    // A linear search through about a hundred rows. The pointer leads into the constant vector, so
    // it stays good and the caller does not own it. An id without a row gives null, which callers
    // must expect: kCmPreviewClose has none, while kCmPreviewPrint finds the row of kCmFilePrint
    // because the two are the same number.
    auto it = std::find_if(kTable.begin(), kTable.end(), [id](const CommandInfo& info) { return info.id == id; });
    return it == kTable.end() ? nullptr : &*it;
}

const std::vector<MenuBlueprint>& MainMenuLayout() { return kMenus; }
const std::vector<int>& WindowMenuItems() { return kWindowMenu; }
const std::vector<int>& ToolbarLayout() { return kToolbar; }

// Builds the text for one window in a numbered list, where `index` counts from 0. Index 0 with the
// caption "a&b.c" gives "&1 a&&b.c", and index 9 with "x.c" gives "10 x.c". Only 1 to 9 get an
// access key, since marking the first digit of 10 would claim the 1 a second time.
std::string WindowListText(int index, const std::string& caption) {
    std::string text = index < 9 ? "&" + std::to_string(index + 1) : std::to_string(index + 1);
    text += ' ';
    for (char c : caption) {
        // In menu text a single & marks the next character as the access key, so one that belongs
        // to the caption is doubled to be shown as itself.
        if (c == '&') text += '&';
        text += c;
    }
    return text;
}

CommandRegistry::CommandRegistry(std::function<ChildCommands*()> activeChild) : activeChild_(std::move(activeChild)) {
    // The member is tested, not the parameter, which has been moved from by now. Refusing an empty
    // function here brings the mistake out at start-up; otherwise the first StateOf or Execute
    // would throw when it called it.
    if (!activeChild_) throw std::invalid_argument("CommandRegistry: no active child lookup");
}

// A second call for the same id replaces the first entry, and so it does for enablers and
// checkers. The three maps are independent and can be filled in any order.
void CommandRegistry::SetHandler(int id, Handler handler) { handlers_[id] = std::move(handler); }
void CommandRegistry::SetEnabler(int id, Rule rule) { enablers_[id] = std::move(rule); }
void CommandRegistry::SetChecker(int id, Rule rule) { checkers_[id] = std::move(rule); }
bool CommandRegistry::HasHandler(int id) const { return handlers_.count(id) != 0; }

// The active child answers first every command it handles (the help and the
// function lookup of a text window are its own); the rest go to the handlers.
ChildCommands* CommandRegistry::ActiveChildFor(int id) const {
    // The child is asked for on each call and not stored, so the answer follows a change of the
    // active window and no pointer to a closed one is kept. Null covers both cases the callers
    // treat alike: no active child, and a child that does not handle this id.
    ChildCommands* child = activeChild_();
    return child && child->HandlesCommand(id) ? child : nullptr;
}

// Works out the state afresh from the rules on each call, so nothing has to be told when a mode or
// a setting changes. The rules may therefore run often and should be quick and free of side
// effects.
CommandState CommandRegistry::StateOf(int id) const {
    CommandState state;
    // Done before the routing below, so a command keeps its check mark whether a child or a
    // handler answers it, and even while it is disabled.
    auto checker = checkers_.find(id);
    if (checker != checkers_.end()) {
        state.checkable = true;
        state.checked = checker->second();
    }
    if (ChildCommands* child = ActiveChildFor(id)) {
        // The child alone decides here. If it handles the command but reports it as disabled, the
        // command stays disabled, even with a registered handler whose enabler would allow it.
        state.enabled = child->CommandEnabled(id);
        return state;
    }
    // Nobody would answer the command, so `enabled` keeps its initial value. Execute relies on
    // that being false, because handlers_.at(id) throws for an id that is not there.
    if (!HasHandler(id)) return state;
    auto rule = enablers_.find(id);
    // A handler without an enabler counts as enabled. With one, its answer is taken as it stands:
    // for kCmClearBreakpoints in debug mode with no breakpoints set, ClearEnabled gives false, and
    // so the command is off.
    state.enabled = rule == enablers_.end() || rule->second();
    return state;
}

bool CommandRegistry::Execute(int id) {
    // The state is checked again at the moment of the call, so a command that was enabled when a
    // menu was last drawn but no longer is does nothing and gives false.
    if (!StateOf(id).enabled) return false;
    if (ChildCommands* child = ActiveChildFor(id)) {
        // The registered handler is not run as well; the child replaces it for this command.
        child->RunCommand(id);
        return true;
    }
    // Copied: the handler may replace itself while it runs.
    Handler handler = handlers_.at(id);
    // Nothing is caught here, so an exception from the handler reaches the caller of Execute, and
    // catching it is up to a guard around that call.
    handler();
    // True means that the command was run, not that it succeeded: a breakpoint toggle that ends in
    // an error box gives true as well.
    return true;
}

}  // namespace vl
