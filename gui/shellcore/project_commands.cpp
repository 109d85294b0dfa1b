/*
 * Runs the shell's project commands: it asks for a file name, saves the current project and
 * replaces it with another one. Open and close share one route: the current project is saved, the
 * windows are closed, the new path goes into ProjectPath and a reload is posted. ReloadProject
 * later reads that path, so ProjectPath carries the request from one half of the switch to the
 * other. The old project object stays in place until the new one has loaded.
 */
#include "project_commands.h"

#include <cstdio>

#include "error_sites.h"
#include "required_link.h"
#include "resources.h"
#include "xerr.h"

namespace vl {

namespace {


}  // namespace

FileDialogRecord ProjectDialogRecord(const std::string& defaultProjectFile, const std::string& folder,
                                     const std::string& title, bool mustExist) {
    const std::string extension = GetPathExtension(defaultProjectFile);
    FileDialogRecord record = InitFileDialog(FormatNumbered(kMsgProjectFilter, extension, extension), folder);
    record.filterIndex = 1;
    // The extension comes with its dot, so ".vlp" becomes "vlp". substr(1) throws on an empty
    // string, hence the test.
    record.defaultSuffix = extension.empty() ? std::string() : extension.substr(1);
    record.title = title;
    record.mustExist = mustExist;
    record.overwritePrompt = true;
    return record;
}

std::optional<std::string> ProjectCommands::AskProjectFile(Dialog dialog) {
    ProjectModuleState& module = links_.module;
    // Points at the setting itself, because the folder of an accepted name is written back through
    // it below; a cancelled dialog leaves it as it was.
    std::string* folder = dialog == Dialog::New    ? &module.CreateAsFolder
                          : dialog == Dialog::Open ? &module.SelectProjectFolder
                                                   : &module.SaveAsFolder;
    const char* title = dialog == Dialog::New ? "Create as..." : dialog == Dialog::Open ? "Select a Project" : "Save as...";
    const FileDialogRecord record =
        ProjectDialogRecord(module.DefaultProjectPath, *folder, title, dialog == Dialog::Open);
    // New goes through the open dialog too, with mustExist off so that an unused name is accepted.
    std::optional<std::string> chosen =
        dialog == Dialog::SaveAs ? links_.dialogs.AskSaveName(record, {}) : links_.dialogs.AskOpenName(record);
    if (!chosen || chosen->empty()) return std::nullopt;
    // A name typed without extension gets the projects' one.
    if (dialog != Dialog::Open && GetPathExtension(*chosen).empty() && !record.defaultSuffix.empty())
        *chosen += "." + record.defaultSuffix;
    *folder = GetPathDirectory(*chosen);
    return chosen;
}

// The stored links still refer to the caller's objects, which must outlive this one.
ProjectCommands::ProjectCommands(const ProjectCommandLinks& links) : links_(links) {
    constexpr const char* kOwner = "ProjectCommands";
    RequireLink(links_.closeAllWindows, kOwner, "closeAllWindows");
    RequireLink(links_.postReload, kOwner, "postReload");
    RequireLink(links_.projectLoaded, kOwner, "projectLoaded");
    RequireLink(links_.updateCaption, kOwner, "updateCaption");
    RequireLink(links_.report, kOwner, "report");
}

void ProjectCommands::CmProjectNew() {
    if (std::optional<std::string> file = AskProjectFile(Dialog::New)) links_.current->SaveAs(*file);
}

void ProjectCommands::CmProjectSaveAs() {
    std::optional<std::string> file = AskProjectFile(Dialog::SaveAs);
    if (!file) return;
    links_.current->SaveAs(*file);
    links_.files.ProjectPath = *file;
    links_.updateCaption();
}

void ProjectCommands::CmProjectSave() { links_.current->Save(); }

void ProjectCommands::CmProjectOpen() {
    if (std::optional<std::string> file = AskProjectFile(Dialog::Open)) SwitchTo(*file);
}

void ProjectCommands::CmProjectClose() {
    SwitchTo(links_.module.DefaultProjectPath);
}

bool ProjectCommands::SaveAndCloseAll() {
    // Saving comes first, so the project is written even when a window then refuses to close.
    links_.current->Save();
    return links_.closeAllWindows();
}

void ProjectCommands::SwitchTo(const std::string& file) {
    if (!SaveAndCloseAll()) return;
    // Set only once the windows are closed, and before the post, since ReloadProject takes its
    // path from here.
    links_.files.ProjectPath = file;
    links_.postReload();
}

void ProjectCommands::ReloadProject() {
    const std::string kept = links_.current ? links_.current->FileName : links_.files.ProjectPath;
    auto loaded = std::make_unique<TVLProject>(links_.files.ProjectPath, links_.module, links_.environment);
    if (loaded->Load()) {
        links_.current = std::move(loaded);
        links_.projectLoaded();
    } else {
        // The project that could not be read is never made current: every
        // save would write its defaults over that file.
        // A file that holds no project was told by the load itself.
        const vl::FileState state = loaded->LoadState();
        const bool told = state == vl::FileState::NotRegular || state == vl::FileState::TooLarge;
        loaded.reset();
        links_.module.CurrentProjectFile = kept;
        // Built while ProjectPath still names the failed file; the next step puts the old path
        // back.
        xFileOpen failure = AtSite<xFileOpen>(error_site::kProjectReloadFailure, kMsgFileUnreadable,
                                              links_.files.ProjectPath.c_str());
        links_.files.ProjectPath = kept;
        if (!told) links_.report(failure);
    }
    links_.compiler.SetBiosReloadNeeded(true);
}

}  // namespace vl
