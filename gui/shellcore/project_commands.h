// The project commands without their windows: the file dialogs of new,
// open and save-as (each with the folder it remembers), saving, switching
// to another project (after the windows are closed, the switch itself runs
// later, as a posted step), and that switch: a project that cannot be
// loaded is reported and the previous one stays current, file included.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "main_window_core.h"
#include "message_ids.h"
#include "projects.h"
#include "textedit_core.h"

namespace vl {

// What the commands need around them; every hook must be given.
struct ProjectCommandLinks {
    ProjectModuleState& module;
    ProjectEnvironment environment;
    std::unique_ptr<TVLProject>& current;
    EnvironmentFileSettings& files;  // ProjectPath is the "Project" setting
    ShellCompiler& compiler;
    FileDialogs& dialogs;
    // Closes every child window; false when an editor refused.
    std::function<bool()> closeAllWindows;
    // Runs the switch later (the posted reload).
    std::function<void()> postReload;
    // After a project was loaded: the recent-file menu, the caption, the
    // option checks.
    std::function<void()> projectLoaded;
    std::function<void()> updateCaption;
    // Reports a failure at once (a box without owner).
    std::function<void(xErr& error)> report;
};

// The record the three project dialogs start from: string 23 with the
// default project's extension, that extension as the default suffix.
FileDialogRecord ProjectDialogRecord(const std::string& defaultProjectFile, const std::string& folder,
                                     const std::string& title, bool mustExist);

class ProjectCommands {
public:
    // Throws std::invalid_argument when a link is missing.
    explicit ProjectCommands(const ProjectCommandLinks& links);

    void CmProjectNew();
    void CmProjectOpen();
    void CmProjectClose();
    void CmProjectSave();
    void CmProjectSaveAs();
    // The posted step: loads the project of the "Project" setting.
    void ReloadProject();

    bool CanOpen(int mode) const { return mode == 0; }
    bool CanClose(int mode) const { return mode == 0 && links_.current && !links_.current->IsDefaultProject(); }
    bool CanSave() const { return links_.current && !links_.current->IsFactoryProject(); }

private:
    enum class Dialog { New, Open, SaveAs };
    std::optional<std::string> AskProjectFile(Dialog dialog);
    // Saves the current project and closes the windows; false when cancelled.
    bool SaveAndCloseAll();
    void SwitchTo(const std::string& file);

    ProjectCommandLinks links_;
};

}  // namespace vl
