#include "command_table.h"

#include <algorithm>

namespace vl {
namespace {

using T = CommandTarget;
using A = CommandArea;

const std::vector<CommandInfo> kTable = {
    // Files and projects.
    {24331, "CmFileNew", "&New", "Ctrl+N", true, T::MainWindow, A::Files},
    {24332, "CmFileOpen", "&Open...", "Ctrl+O", true, T::MainWindow, A::Files},
    {24333, "CmFileSave", "&Save", "Ctrl+S", true, T::ActiveChild, A::Frames},
    {24334, "CmFileSaveAs", "Save &As...", "", false, T::ActiveChild, A::Frames},
    {26, "CmFileClose", "&Close", "Ctrl+F4", false, T::ActiveChild, A::Frames},
    {24337, "CmFilePrint", "&Print...", "Ctrl+P", true, T::ActiveChild, A::Printing},
    {24340, "CmFilePrintPreview", "Print Pre&view", "", true, T::ActiveChild, A::Printing},
    {24338, "CmFilePrintSetup", "P&rinter Setup...", "", false, T::ActiveChild, A::Printing},
    {10, "CmOpenRecentFile", "Recent file &1", "", false, T::MainWindow, A::Files},
    {11, "CmOpenRecentFile", "Recent file &2", "", false, T::MainWindow, A::Files},
    {12, "CmOpenRecentFile", "Recent file &3", "", false, T::MainWindow, A::Files},
    {13, "CmOpenRecentFile", "Recent file &4", "", false, T::MainWindow, A::Files},
    {14, "CmOpenRecentFile", "Recent file &5", "", false, T::MainWindow, A::Files},
    {15, "CmOpenRecentFile", "Recent file &6", "", false, T::MainWindow, A::Files},
    {16, "CmOpenRecentFile", "Recent file &7", "", false, T::MainWindow, A::Files},
    {17, "CmOpenRecentFile", "Recent file &8", "", false, T::MainWindow, A::Files},
    {18, "CmOpenRecentFile", "Recent file &9", "", false, T::MainWindow, A::Files},
    {200, "CmProjectNew", "New Pro&ject...", "", false, T::MainWindow, A::Files},
    {201, "CmProjectOpen", "Open Pro&ject...", "", false, T::MainWindow, A::Files},
    {202, "CmProjectClose", "Close Pro&ject", "", false, T::MainWindow, A::Files},
    {204, "CmProjectSave", "Save Pro&ject", "", false, T::MainWindow, A::Files},
    {205, "CmProjectSaveAs", "Save Project As...", "", false, T::MainWindow, A::Files},
    {24310, "CmExit", "E&xit", "Alt+X", false, T::MainWindow, A::MainWindow},
    // Editing.
    {34, "CmEditUndo", "&Undo", "Ctrl+Z", false, T::ActiveChild, A::Frames},
    {35, "CmEditRedo", "&Redo", "Ctrl+Y", false, T::ActiveChild, A::Frames},
    {31, "CmEditCut", "Cu&t", "Ctrl+X", true, T::ActiveChild, A::TextWindows},
    {32, "CmEditCopy", "&Copy", "Ctrl+C", true, T::ActiveChild, A::TextWindows},
    {33, "CmEditPaste", "&Paste", "Ctrl+V", true, T::ActiveChild, A::TextWindows},
    {40, "CmEditFind", "&Find...", "Ctrl+F", true, T::ActiveChild, A::Frames},
    {41, "CmEditReplace", "R&eplace...", "Ctrl+R", true, T::ActiveChild, A::TextWindows},
    {42, "CmEditFindNext", "Find &Next", "F3", true, T::ActiveChild, A::TextWindows},
    // Compiling.
    {1250, "CmCompileToTarget", "&Compile", "F5", true, T::MainWindow, A::Compile},
    {51, "CmCompileAlternate", "Compile &Alternate", "", false, T::MainWindow, A::Compile},
    {57, "CmCompileTargetless", "Compile to &Board Image", "", false, T::Application, A::Application},
    {59, "CmTargetlessSetup", "Board &Setup...", "", false, T::Application, A::BoardSetup},
    {55, "CmLoadBios", "Load &BIOS", "", false, T::MainWindow, A::Compile},
    {70, "CmLoadBios", "Reload BIOS", "", false, T::MainWindow, A::Compile},
    {56, "CmToggleIncludeRst", "Include RST &28", "", false, T::Application, A::Application},
    {58, "CmToggleIncludeBios", "Include B&IOS", "", false, T::Application, A::Application},
    // Running and debugging.
    {30, "CmEditMode", "&Edit Mode", "Ctrl+E", true, T::MainWindow, A::Debugger},
    {61, "CmRun", "&Run", "F9", false, T::MainWindow, A::Debugger},
    {74, "CmRunChecked", "Run &Checked", "", false, T::MainWindow, A::Debugger},
    {62, "CmRunNoPolling", "Run &without Polling", "Alt+F9", false, T::MainWindow, A::Debugger},
    {65, "CmStepOver", "Step &Over", "F8", false, T::MainWindow, A::Debugger},
    {66, "CmTraceInto", "&Trace Into", "F7", false, T::MainWindow, A::Debugger},
    {76, "CmStepOverSource", "Step Over &Source", "Shift+F8", false, T::MainWindow, A::Debugger},
    {77, "CmTraceIntoSource", "Trace Into So&urce", "Shift+F7", false, T::MainWindow, A::Debugger},
    {60, "CmResetProgram", "Reset &Program", "Ctrl+F2", false, T::MainWindow, A::Debugger},
    {63, "CmStopProgram", "Sto&p Program", "Ctrl+Pause", false, T::MainWindow, A::Debugger},
    {69, "CmToggleInterruptPriority", "Toggle &Interrupt Priority", "", false, T::MainWindow, A::Debugger},
    {71, "CmTogglePolling", "Toggle Po&lling", "", false, T::MainWindow, A::Debugger},
    {73, "CmCloseConnection", "Close &Connection", "", false, T::MainWindow, A::Debugger},
    // Inspecting.
    {80, "CmAddWatch", "&Add Watch...", "Ctrl+W", false, T::ActiveChild, A::Frames},
    {81, "CmClearWatches", "&Clear Watches", "", false, T::MainWindow, A::Debugger},
    {83, "CmUpdateWatches", "&Update Watches", "Ctrl+U", false, T::MainWindow, A::Debugger},
    {84, "CmDisassembleAt", "Disassemble &at Address...", "", false, T::MainWindow, A::Debugger},
    {85, "CmDisassembleAtCursor", "Disassemble at Cu&rsor", "F10", false, T::MainWindow, A::Debugger},
    {86, "CmDumpMemory", "&Dump at Address...", "", false, T::MainWindow, A::Debugger},
    {46, "CmFunctionLookup", "&Function Lookup...", "Ctrl+H", false, T::MainWindow, A::HelpWindows},
    // Options.
    {90, "CmEditorOptions", "&Editor...", "", false, T::MainWindow, A::HelpWindows},
    {91, "CmCompilerOptions", "&Compiler...", "", false, T::MainWindow, A::HelpWindows},
    {92, "CmDebuggerOptions", "&Debugger...", "", false, T::MainWindow, A::HelpWindows},
    {94, "CmMemoryMapOptions", "&Memory Map...", "", false, T::MainWindow, A::HelpWindows},
    {95, "CmReserveOptions", "&Reserve...", "", false, T::MainWindow, A::HelpWindows},
    {96, "CmCommunicationsOptions", "Co&mmunications...", "", false, T::MainWindow, A::HelpWindows},
    {97, "CmDisplayOptions", "Dis&play...", "", false, T::MainWindow, A::HelpWindows},
    {124, "CmToggleToolbar", "&Toolbar", "", false, T::Application, A::Application},
    {145, "CmToggleShow32BitRegs", "Show &32-bit Registers", "", false, T::Application, A::Application},
    {146, "CmToggleVerboseDisassembly", "&Verbose Disassembly", "", false, T::Application, A::Application},
    {147, "CmToggleAssumeTarvexCpu", "Assume Tar&vex CPU", "", false, T::Application, A::Application},
    {98, "CmSaveSettings", "&Save Settings", "", false, T::MainWindow, A::HelpWindows},
    // Windows.
    {103, "CmMessageWindow", "&Message", "", false, T::MainWindow, A::HelpWindows},
    {44, "CmPreviousMessage", "&Previous Message", "Alt+F7", false, T::MainWindow, A::HelpWindows},
    {45, "CmNextMessage", "&Next Message", "Alt+F8", false, T::MainWindow, A::HelpWindows},
    {104, "CmWatchWindow", "&Watches", "", false, T::MainWindow, A::Debugger},
    {105, "CmStdioWindow", "&Stdio", "", false, T::MainWindow, A::Debugger},
    {106, "CmAssemblyWindow", "&Assembly", "", true, T::MainWindow, A::Debugger},
    {107, "CmRegisterWindow", "&Registers", "", true, T::MainWindow, A::Debugger},
    {108, "CmStackWindow", "Stac&k", "", true, T::MainWindow, A::Debugger},
    {109, "CmInformation", "&Information...", "", false, T::MainWindow, A::HelpWindows},
    {24361, "CmCascadeChildren", "&Cascade", "", false, T::MainWindow, A::HelpWindows},
    {99, "CmTileHorizontal", "Tile &Horizontally", "", false, T::MainWindow, A::HelpWindows},
    {100, "CmTileVertical", "Tile &Vertically", "", false, T::MainWindow, A::HelpWindows},
    {102, "CmArrangeIcons", "Arrange &Icons", "", false, T::MainWindow, A::HelpWindows},
    // Help.
    {120, "CmHelpContents", "&Contents", "", true, T::MainWindow, A::HelpWindows},
    {123, "CmHelpContents", "&Help", "F1", false, T::MainWindow, A::HelpWindows},
    {121, "CmHelpTopic", "&Topic Search", "", false, T::MainWindow, A::HelpWindows},
    {47, "CmInstructionHelp", "&Instruction Help", "Ctrl+F1", false, T::MainWindow, A::HelpWindows},
    {122, "CmTechSupport", "Technical &Support", "", false, T::MainWindow, A::HelpWindows},
    {195, "CmOnlineDocs", "&Online Documents", "", false, T::MainWindow, A::HelpWindows},
    {196, "CmKeywordDocs", "&Keywords", "", false, T::MainWindow, A::HelpWindows},
    {197, "CmOperatorDocs", "O&perators", "", false, T::MainWindow, A::HelpWindows},
    {198, "CmFunctionDocs", "&Functions", "", false, T::MainWindow, A::HelpWindows},
    {2010, "CmTipOfTheDay", "Tip of the &Day...", "", false, T::Application, A::TipOfTheDay},
    {2009, "CmHelpAbout", "&About...", "", false, T::Application, A::Application},
};

const std::vector<MenuBlueprint> kMenus = {
    {"&File",
     // The recent files (10 to 18) are appended after a separator when there are any.
     {24331, 24332, 24333, 24334, 26, 0, 200, 201, 204, 205, 202, 0, 24337, 24340, 24338, 0, 24310}},
    {"&Edit", {34, 35, 0, 31, 32, 33, 0, 40, 41, 42}},
    {"&Compile", {1250, 51, 57, 0, 55, 70, 0, 56, 58, 0, 59}},
    {"&Run", {61, 74, 62, 0, 65, 66, 76, 77, 0, 60, 63, 30, 0, 69, 71, 73}},
    {"&Inspect", {80, 81, 83, 0, 84, 85, 86, 0, 46}},
    {"&Options", {90, 91, 92, 94, 95, 96, 97, 0, 124, 145, 146, 147, 0, 98}},
    {"&Help", {120, 123, 121, 47, 0, 195, 196, 197, 198, 0, 122, 2010, 0, 2009}},
};

const std::vector<int> kWindowMenu = {103, 44, 45, 0, 104, 105, 106, 107, 108, 0, 109, 0, 24361, 99, 100, 102};

const std::vector<int> kToolbar = {24331, 24332, 24333, 0,  24337, 24340, 0,   31,  32,  33, 0,  40,
                                   41,    42,    0,     30, 1250,  0,     106, 107, 108, 0,  120};

}  // namespace

const std::vector<CommandInfo>& CommandTable() { return kTable; }

const CommandInfo* FindCommand(int id) {
    auto it = std::find_if(kTable.begin(), kTable.end(), [id](const CommandInfo& info) { return info.id == id; });
    return it == kTable.end() ? nullptr : &*it;
}

const std::vector<MenuBlueprint>& MainMenuLayout() { return kMenus; }
const std::vector<int>& WindowMenuItems() { return kWindowMenu; }
const std::vector<int>& ToolbarLayout() { return kToolbar; }

CommandRegistry::CommandRegistry(std::function<ChildCommands*()> activeChild) : activeChild_(std::move(activeChild)) {}

void CommandRegistry::SetHandler(int id, Handler handler) { handlers_[id] = std::move(handler); }
void CommandRegistry::SetEnabler(int id, Rule rule) { enablers_[id] = std::move(rule); }
void CommandRegistry::SetChecker(int id, Rule rule) { checkers_[id] = std::move(rule); }
bool CommandRegistry::HasHandler(int id) const { return handlers_.count(id) != 0; }

ChildCommands* CommandRegistry::ActiveChildFor(int id) const {
    const CommandInfo* info = FindCommand(id);
    if (!info || info->target != CommandTarget::ActiveChild || !activeChild_) return nullptr;
    ChildCommands* child = activeChild_();
    return child && child->HandlesCommand(id) ? child : nullptr;
}

CommandState CommandRegistry::StateOf(int id) const {
    CommandState state;
    auto checker = checkers_.find(id);
    if (checker != checkers_.end()) {
        state.checkable = true;
        state.checked = checker->second();
    }
    if (ChildCommands* child = ActiveChildFor(id)) {
        state.enabled = child->CommandEnabled(id);
        return state;
    }
    if (!HasHandler(id)) return state;
    auto rule = enablers_.find(id);
    state.enabled = rule == enablers_.end() || rule->second();
    return state;
}

bool CommandRegistry::Execute(int id) {
    if (!StateOf(id).enabled) return false;
    if (ChildCommands* child = ActiveChildFor(id)) {
        child->RunCommand(id);
        return true;
    }
    // Copied: the handler may replace itself while it runs.
    Handler handler = handlers_.at(id);
    handler();
    return true;
}

}  // namespace vl
