// The main window's file, project, help, document and window commands, with
// their enabling rules, registered on the main frame's commands. Each runs
// under the main window's command guard. The project commands exist when
// the project parts are given (the application's; tests bring their own).
#pragma once
#include <memory>
#include <optional>

#include "main_frame.h"
#include "project_commands.h"
#include "textedit_core.h"

namespace vl {

class IdeSettings;
class ShellHelp;

// The project as the commands see it (the posted reload, the window
// closing and the box are the commands' own).
struct ProjectParts {
    ProjectModuleState& module;
    ProjectEnvironment environment;
    std::unique_ptr<TVLProject>& current;
    EnvironmentFileSettings& files;
    // After a project was loaded, besides the recent-file menu and the checks.
    std::function<void()> updateCaption;
    // After a project was loaded: what copied settings the project sets
    // (required, checked at construction).
    std::function<void()> settingsChanged;
};

class ShellCommands {
public:
    // `dialogs` asks for files (the Qt dialogs in the program); `project`
    // is optional.
    ShellCommands(cMainFrame& frame, FileDialogs& dialogs, ShellHelp& help,
                  std::optional<ProjectParts> project = std::nullopt);
    ~ShellCommands();

    // Closes every child: an edit frame is asked (its save prompt), any
    // other one goes at once. False, with the rest left open, at the first
    // edit frame that stays.
    bool CloseAllWindows();

private:
    void RegisterFileCommands();
    void RegisterProjectCommands();
    void RegisterHelpCommands();
    void RegisterWindowCommands();
    void Guarded(int id, std::function<void()> action, std::function<bool()> enabled = {});
    void CmFileOpen();
    void CmMessageWindow();
    void StepMessage(bool next);
    void Tile(bool horizontal);
    void ArrangeIcons();
    void PostReload();
    MessageBoxes& Boxes();

    cMainFrame& frame_;
    cMainWindow& main_;
    FileDialogs& dialogs_;
    ShellHelp& help_;
    std::unique_ptr<ProjectCommands> projects_;
};

}  // namespace vl
