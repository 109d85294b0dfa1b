/*
 * Runs the option dialogs from menu commands and acts on what they changed. Register ties command
 * ids to member functions through the main window's Run; each function builds its dialog on the
 * stack from the shared links and shows it through the OptionDialogRunner. Accepted editor and
 * compiler options are announced through settingsChanged, while debugger and communications
 * options are compared before and after to decide on a BIOS reload. ShellOptionHost carries
 * requests the other way, from the dialogs to the main window, the application options and the
 * library directory callback.
 */
#include "option_commands.h"

#include <QCoreApplication>
#include <QEvent>

#include "app_options.h"
#include "comm_dialogs.h"
#include "dialog_opt.h"
#include "display_dialogs.h"
#include "main_window.h"
#include "option_dialogs.h"
#include "required_link.h"

namespace vl {

// ---- host ----

ShellOptionHost::ShellOptionHost(cMainWindow& mainWindow, ApplicationOptions& options, DialogHelp& help,
                                 std::string programDirectory,
                                 std::function<void(const std::string&)> setLibraryDirectoryFile)
    : mainWindow_(mainWindow), options_(options), help_(help), programDirectory_(std::move(programDirectory)),
      setLibraryDirectoryFile_(std::move(setLibraryDirectoryFile)) {
    // The member is checked, not the parameter, which has been moved from by now.
    RequireLink(setLibraryDirectoryFile_, "ShellOptionHost", "setLibraryDirectoryFile");
}

void ShellOptionHost::ShowHelp(QWidget* owner, uint32_t context) { help_.ShowHelp(owner, context); }

uint16_t ShellOptionHost::GetTabSize() const {
    uint16_t size = 0;
    mainWindow_.GetTabSize(size);
    return size;
}

void ShellOptionHost::SetTabSize(uint16_t size) { mainWindow_.SetTabSize(size); }

void ShellOptionHost::NotifyDisplayChange() {
    // The main window passes the change on to the function dialog and to
    // every child window, which apply their settings again.
    QEvent change(QEvent::PaletteChange);
    // sendEvent delivers the event before it returns, so the event can live on the stack; a posted
    // one would have to come from the heap.
    QCoreApplication::sendEvent(&mainWindow_, &change);
}

void ShellOptionHost::CheckIncludeRst() {
    // The option is set before the signal goes out, so that whatever refreshes on it reads the new
    // state.
    options_.SetIncludeRst(true);
    Q_EMIT mainWindow_.CommandStateChanged();
}

void ShellOptionHost::SetLibraryDirectoryFile(const std::string& path) {
    setLibraryDirectoryFile_(path);
}

// ---- commands ----

int OptionDialogRunner::Run(QDialog& dialog) { return dialog.exec(); }

OptionDialogRunner& OptionDialogRunner::Program() {
    static OptionDialogRunner program;
    return program;
}

OptionCommands::OptionCommands(OptionCommandLinks links, OptionDialogRunner& dialogs)
    : links_(std::move(links)), dialogs_(dialogs) {
    RequireLink(links_.settingsChanged, "OptionCommands", "settingsChanged");
}

QWidget* OptionCommands::Parent() const { return &links_.mainWindow; }

void OptionCommands::Register(CommandRegistry& registry) {
    struct Entry {
        int id;
        void (OptionCommands::*run)();
        // Set for the commands whose dialogs are built on the loaded project; the others stay
        // available without one.
        bool needsProject;
    };
    const Entry entries[] = {
        {kCmEditorOptions, &OptionCommands::CmEditorOptions, false},    {kCmCompilerOptions, &OptionCommands::CmCompilerOptions, true},
        {kCmDebuggerOptions, &OptionCommands::CmDebuggerOptions, true},   {kCmMemoryMapOptions, &OptionCommands::CmMemoryMapOptions, false},
        {kCmReserveOptions, &OptionCommands::CmReserveOptions, false},   {kCmCommunicationsOptions, &OptionCommands::CmCommunicationsOptions, true},
        {kCmDisplayOptions, &OptionCommands::CmDisplayOptions, false},   {kCmTipOfTheDay, &OptionCommands::CmTipOfTheDay, false},
    };
    for (const Entry& entry : entries) {
        auto run = entry.run;
        // The member pointer is copied into the handler, because the table is gone once Register
        // returns. The handler also keeps this, so the OptionCommands object must outlive its use
        // by the registry.
        registry.SetHandler(entry.id, [this, run] { links_.mainWindow.Run([this, run] { (this->*run)(); }); });
        if (entry.needsProject)
            registry.SetEnabler(entry.id, [this] { return links_.project && links_.project() != nullptr; });
    }
}

void OptionCommands::CmEditorOptions() {
    cDlgEdOpt dialog(Parent(), links_.host, links_.settings);
    if (RunDialog(dialog) == QDialog::Accepted) SettingsChanged();
}

void OptionCommands::CmCompilerOptions() {
    TVLProject* project = links_.project();
    if (!project) return;
    cDlgCCOpt dialog(Parent(), links_.host, links_.choosers,
                     {.compiler = links_.compiler,
                      .project = *project,
                      .options = links_.options,
                      .files = links_.files,
                      .frontEnd = links_.frontEnd,
                      .settings = links_.settings,
                      .boxes = links_.boxes});
    if (RunDialog(dialog) == QDialog::Accepted) SettingsChanged();
}

namespace {

// The options whose change calls for a BIOS reload, copied by value so that they can be compared
// after the dialog has written to the live ProjectOptions.
struct DebuggerChoice {
    uint8_t breakpoints, singleStep, watches;
    uint16_t maxBreakpoints, maxWatches;
    bool operator==(const DebuggerChoice&) const = default;
};

DebuggerChoice DebuggerChoiceOf(const ProjectOptions& o) {
    return {o.EnableBreakpoints, o.EnableAsmSingleStep, o.EnableWatchExpressions, o.MaxBreakpoints,
            o.MaxWatchExpressions};
}

}  // namespace

void OptionCommands::CmDebuggerOptions() {
    TVLProject* project = links_.project();
    if (!project) return;
    const DebuggerChoice before = DebuggerChoiceOf(links_.options);
    {
        cDlgDbgOpt dialog(Parent(), links_.host,
                          {.project = *project, .options = links_.options, .stdio = links_.stdio});
        // The result is not needed: a cancelled dialog leaves the options as they were, and the
        // comparison below then finds no difference.
        RunDialog(dialog);
    }
    // The BIOS is compiled with these options.
    if (!(DebuggerChoiceOf(links_.options) == before)) links_.shellCompiler.SetBiosReloadNeeded(true);
}

void OptionCommands::CmMemoryMapOptions() {
    cDlgRootMap dialog(Parent(), links_.host, links_.compiler);
    RunDialog(dialog);
}

void OptionCommands::CmReserveOptions() {
    cDlgRsvOpt dialog(Parent(), links_.host, links_.compiler);
    RunDialog(dialog);
}

void OptionCommands::CmCommunicationsOptions() {
    TVLProject* project = links_.project();
    if (!project) return;
    // Copied before the dialog runs, since the dialog works on the same communication settings.
    const int32_t tcpBefore = links_.communication.GetCommSettings().UseTcp;
    {
        cDlgTargetOpt dialog(Parent(), links_.host,
                             {.communication = links_.communication,
                              .project = *project,
                              .compiler = links_.shellCompiler,
                              .settings = links_.settings,
                              .link = links_.link,
                              .mainWindow = &links_.mainWindow,
                              .boxes = links_.boxes,
                              .discovery = DiscoveryRunner::Program(),
                              .discoveryPort = links_.discoveryPort});
        RunDialog(dialog);
    }
    const CommSettings& after = links_.communication.GetCommSettings();
    if (after.UseTcp != tcpBefore) links_.shellCompiler.SetBiosReloadNeeded(true);
    // Shown whenever TCP is in use afterwards, even if the dialog was cancelled or changed
    // nothing.
    if (after.UseTcp) links_.link.ShowConnectionText(after);
}

void OptionCommands::CmDisplayOptions() {
    cDlgDispOpt dialog(Parent(), links_.host, links_.choosers, links_.settings);
    RunDialog(dialog);
}

void OptionCommands::CmTipOfTheDay() {
    TTipOfTheDayDialog dialog(Parent(), links_.tipsFile);
    RunDialog(dialog);
}

}  // namespace vl
