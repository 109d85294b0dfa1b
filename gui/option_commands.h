// The main window's option commands (editor, compiler, debugger, memory map,
// reserve, communications and display options) and the application's tip of
// the day, with the checks after the debugger and communications dialogs,
// and the host the option dialogs reach the shell through.
#pragma once
#include <QDialog>
#include <functional>

#include "cc_go.h"
#include "cc_settings.h"
#include "command_table.h"
#include "commsettings.h"
#include "envsettings.h"
#include "ide_settings.h"
#include "main_window_core.h"
#include "option_host.h"
#include "projects.h"
#include "target_comm.h"
#include "tip_file.h"

class cMainWindow;

namespace vl {

class ApplicationOptions;
class DialogHelp;

// The option dialogs' host over the main window and the application.
class ShellOptionHost final : public OptionDialogsHost {
public:
    ShellOptionHost(cMainWindow& mainWindow, ApplicationOptions& options, DialogHelp& help,
                    std::string programDirectory, std::function<void(const std::string&)> setLibraryDirectoryFile);
    void ShowHelp(QWidget* owner, uint32_t context) override;
    uint16_t GetTabSize() const override;
    void SetTabSize(uint16_t size) override;
    void NotifyDisplayChange() override;
    void CheckIncludeRst() override;
    void SetLibraryDirectoryFile(const std::string& path) override;
    std::string ProgramDirectory() const override { return programDirectory_; }

private:
    cMainWindow& mainWindow_;
    ApplicationOptions& options_;
    DialogHelp& help_;
    std::string programDirectory_;
    std::function<void(const std::string&)> setLibraryDirectoryFile_;
};

struct OptionCommandLinks {
    cMainWindow& mainWindow;
    OptionDialogsHost& host;
    OptionChoosers& choosers;
    IdeSettings& settings;
    std::function<TVLProject*()> project;  // null while no project is loaded
    CompilerEntry& compiler;
    ProjectOptions& options;
    EnvironmentFileSettings& files;
    FrontEndSettings& frontEnd;
    StdioSettings& stdio;
    CommunicationSettings& communication;
    ShellCompiler& shellCompiler;
    TargetComm& link;
    MessageBoxes& boxes;
    TipsFileChoice tipsFile;
    // After the editor or compiler options were accepted: what copied them
    // reads them again (required, checked at construction).
    std::function<void()> settingsChanged;
    uint16_t discoveryPort = 4242;
};

// Runs an option dialog modally: its own loop in the program. A test derives
// and answers the dialog instead.
class OptionDialogRunner {
public:
    virtual ~OptionDialogRunner() = default;
    virtual int Run(QDialog& dialog);
    // The program's.
    static OptionDialogRunner& Program();
};

class OptionCommands {
public:
    OptionCommands(OptionCommandLinks links, OptionDialogRunner& dialogs);

    // Handlers of 90-92, 94-97 and 2010 with their enabling rules.
    void Register(CommandRegistry& registry);

    void CmEditorOptions();
    void CmCompilerOptions();
    void CmDebuggerOptions();
    void CmMemoryMapOptions();
    void CmReserveOptions();
    void CmCommunicationsOptions();
    void CmDisplayOptions();
    void CmTipOfTheDay();

private:
    int RunDialog(QDialog& dialog) { return dialogs_.Run(dialog); }
    QWidget* Parent() const;
    void SettingsChanged() { links_.settingsChanged(); }

    OptionCommandLinks links_;
    OptionDialogRunner& dialogs_;
};

}  // namespace vl
