/*
 * Connects command ids to the actions behind them. The constructor first builds the project
 * commands, if project parts were given, then registers the handlers by group and finally
 * refreshes the actions. A triggered command goes from the frame's command table through the main
 * window's Run to a small method here or to the project, help or window object. Handlers look up
 * the main window's state when they run, so windows and settings may come and go between commands.
 */
#include "shell_commands.h"

#include <QMetaObject>
#include <QPointer>

#include "help.h"
#include "ide_settings.h"
#include "required_link.h"
#include "text_message.h"
#include "window_arrange.h"
#include "xerr.h"

namespace vl {

namespace {

// Ties a command to the settings key that holds its document's address and to the text passed
// along as the default.
struct DocumentCommand {
    int id;
    const char* setting;
    const char* defaultText;
};
constexpr DocumentCommand kDocumentCommands[] = {
    {kCmTechSupport, "TechSupportURL", "help/support.html"},
    {kCmOnlineDocs, "DefaultURL", ""},
    {kCmKeywordDocs, "DefaultKeywordURL", ""},
    {kCmOperatorDocs, "DefaultOperatorURL", ""},
    {kCmFunctionDocs, "DefaultFunctionURL", ""},
};

}  // namespace

ShellCommands::ShellCommands(cMainFrame& frame, FileDialogs& dialogs, ShellHelp& help,
                             std::optional<ProjectParts> project)
    : frame_(frame), main_(*frame.Client()), dialogs_(dialogs), help_(help) {
    if (project) {
        // Checked before the closures below copy them: calling an empty std::function throws, and
        // that would surface only after a project had been loaded.
        RequireLink(project->settingsChanged, "ShellCommands", "settingsChanged");
        RequireLink(project->updateCaption, "ShellCommands", "updateCaption");
        // The closures copy the caption and settings functions because the project parameter ends
        // with this constructor. The module, current project and file settings remain references,
        // so their owners must outlive this object.
        ProjectCommandLinks links{.module = project->module,
                                  .environment = project->environment,
                                  .current = project->current,
                                  .files = project->files,
                                  .compiler = main_.Compiler(),
                                  .dialogs = dialogs_,
                                  .closeAllWindows = [this] { return CloseAllWindows(); },
                                  .postReload = [this] { PostReload(); },
                                  .projectLoaded =
                                      [this, caption = project->updateCaption, changed = project->settingsChanged] {
                                          main_.RebuildRecentFilesMenu();
                                          caption();
                                          changed();
                                          // Last, so that the enabling rules are evaluated against
                                          // the loaded project and the settings it brought.
                                          frame_.Actions().Refresh();
                                      },
                                  .updateCaption = project->updateCaption,
                                  .report = [this](xErr& error) { error.ShowError(Boxes(), nullptr); }};
        projects_ = std::make_unique<ProjectCommands>(links);
    }
    // Registration follows the creation of projects_, since RegisterProjectCommands registers
    // nothing while that is null.
    RegisterFileCommands();
    RegisterProjectCommands();
    RegisterHelpCommands();
    RegisterWindowCommands();
    frame_.Actions().Refresh();
}

ShellCommands::~ShellCommands() = default;

// Wraps the action so that it runs inside main_.Run, the one path by which this class registers
// handlers. The enabling rule is stored unwrapped, and without one no enabler is set for the id.
void ShellCommands::Guarded(int id, std::function<void()> action, std::function<bool()> enabled) {
    frame_.Commands().SetHandler(id, [this, action = std::move(action)] { main_.Run(action); });
    if (enabled) frame_.Commands().SetEnabler(id, std::move(enabled));
}

// ---------------------------------------------------------------- files

void ShellCommands::RegisterFileCommands() {
    Guarded(kCmFileNew, [this] { main_.OpenFile(nullptr); });
    Guarded(kCmFileOpen, [this] { CmFileOpen(); });
    for (int id = kCmOpenRecentFirst; id <= kCmOpenRecentLast; ++id) {
        Guarded(id, [this, id] {
            if (!main_.RecentFiles()) return;
            // The id's distance from the first one is the list index: kCmOpenRecentFirst gives 0
            // and the id two above it gives 2. The path is read when the command runs, so the
            // handlers need no new registration when the list changes.
            const std::string path = main_.RecentFiles()->GetRecentFilePath(id - kCmOpenRecentFirst);
            if (!path.empty()) main_.OpenFile(path.c_str());
        });
    }
}

// Asks for a file with the editor views' lock let go, then opens the choice. The lock is held
// again on each way out after the dialog, as it was on entry.
void ShellCommands::CmFileOpen() {
    cEditViews* views = main_.EditorViews();
    if (!views) return;
    FileDialogRecord& record = views->DialogRecord();
    record.filterIndex = 3;
    record.mustExist = true;
    views->Lock().Release();
    std::optional<std::string> chosen;
    try {
        chosen = dialogs_.AskOpenName(record);
    } catch (...) {
        // An exception from the dialog must not leave the lock released, because the code that
        // catches it expects the state from before the call.
        views->Lock().Retake();
        throw;
    }
    views->Lock().Retake();
    if (!chosen || chosen->empty()) return;
    // record refers to the views' own record, so the folder is remembered there after this call; a
    // cancelled dialog returns above and leaves it as it was.
    record.initialFolder = GetPathDirectory(*chosen);
    main_.OpenFile(chosen->c_str());
}

// ---------------------------------------------------------------- projects

void ShellCommands::RegisterProjectCommands() {
    if (!projects_) return;
    // The handlers capture the object behind projects_, which is set only in the constructor and
    // not replaced later.
    ProjectCommands& projects = *projects_;
    Guarded(kCmProjectNew, [&projects] { projects.CmProjectNew(); });
    Guarded(kCmProjectOpen, [&projects] { projects.CmProjectOpen(); },
            [this, &projects] { return projects.CanOpen(main_.Mode()); });
    Guarded(kCmProjectClose, [&projects] { projects.CmProjectClose(); },
            [this, &projects] { return projects.CanClose(main_.Mode()); });
    Guarded(kCmProjectSave, [&projects] { projects.CmProjectSave(); }, [&projects] { return projects.CanSave(); });
    Guarded(kCmProjectSaveAs, [&projects] { projects.CmProjectSaveAs(); });
}

// Puts the reload off until control is back in the event loop, so it does not run in the middle of
// the command that asked for it. It then enters main_.Run on its own, like any other command.
void ShellCommands::PostReload() {
    QPointer<cMainWindow> main = &main_;
    QMetaObject::invokeMethod(
        &main_,
        [this, main] {
            // The main window may be gone by the time the queued call is due, hence the guarded
            // pointer.
            if (main && projects_) main_.Run([this] { projects_->ReloadProject(); });
        },
        Qt::QueuedConnection);
}

bool ShellCommands::CloseAllWindows() {
    QList<QPointer<QMdiSubWindow>> children;
    // Qt lists the children from the earliest activated to the latest, and prepending reverses
    // that: activated A, B, C, they are closed C, B, A.
    for (QMdiSubWindow* child : main_.subWindowList(QMdiArea::ActivationHistoryOrder)) children.prepend(child);
    for (const QPointer<QMdiSubWindow>& child : children) {
        // Closing one child can destroy another, for instance while a save prompt runs its own
        // event loop. The guarded pointers turn null then and the entry is skipped.
        if (!child) continue;
        if (dynamic_cast<cEditFrame*>(child.data())) {
            // close() returns false when the frame refuses, as after a cancelled save prompt;
            // children handled earlier stay closed.
            if (!child->close()) return false;
        } else {
            // Deleted directly, so the child is out of the area before the next one is handled and
            // gets no close event to refuse.
            delete child.data();
        }
    }
    return true;
}

// ---------------------------------------------------------------- help and documents

MessageBoxes& ShellCommands::Boxes() { return main_.Core().Boxes(); }

void ShellCommands::RegisterHelpCommands() {
    for (int id : {kCmHelpContents, kCmHelp}) Guarded(id, [this] { help_.ShowHelp(&main_, kHelpContents); });
    Guarded(kCmHelpTopic, [this] { help_.ShowHelp(&main_, kHelpTopicSearch); });
    Guarded(kCmInstructionHelp, [this] { help_.ShowInstructionHelp(&main_); });
    for (const DocumentCommand& command : kDocumentCommands) {
        Guarded(command.id, [this, command] {
            // The settings are fetched on each run; without them the command does nothing.
            if (IdeSettings* settings = main_.Settings())
                OpenDocumentUrl(Boxes(), *settings, command.setting, command.defaultText);
        });
    }
    Guarded(kCmSaveSettings, [this] { main_.SaveAllSettings(); });
}

// ---------------------------------------------------------------- windows

void ShellCommands::RegisterWindowCommands() {
    Guarded(kCmMessageWindow, [this] { CmMessageWindow(); });
    // The step commands are enabled only while the message window exists, since StepMessage does
    // not create one.
    auto messageWindowExists = [this] { return main_.Frame(FamilyWindow::Message) != nullptr; };
    Guarded(kCmNextMessage, [this] { StepMessage(true); }, messageWindowExists);
    Guarded(kCmPreviousMessage, [this] { StepMessage(false); }, messageWindowExists);
    auto hasChild = [this] { return !main_.subWindowList().isEmpty(); };
    Guarded(kCmCascadeChildren, [this] { main_.cascadeSubWindows(); }, hasChild);
    Guarded(kCmTileHorizontal, [this] { Tile(true); }, hasChild);
    Guarded(kCmTileVertical, [this] { Tile(false); }, hasChild);
    Guarded(kCmArrangeIcons, [this] { ArrangeIcons(); }, hasChild);
}

void ShellCommands::CmMessageWindow() {
    main_.ShowMessageWindow(kWindowCreate | kWindowActivate);
    if (QWidget* window = main_.TextWindow(FamilyWindow::Message)) window->setFocus();
}

void ShellCommands::StepMessage(bool next) {
    // The cast gives null both when there is no message window and when the window is of another
    // type; either way the step is dropped.
    auto* window = dynamic_cast<cTextMessage*>(main_.TextWindow(FamilyWindow::Message));
    if (!window) return;
    if (next)
        window->NextMessage();
    else
        window->PreviousMessage();
}

// Shares the visible area among the children that are neither hidden nor minimized, in creation
// order, so repeating the command keeps each window's place. Rectangle i belongs to frame i.
void ShellCommands::Tile(bool horizontal) {
    QList<QMdiSubWindow*> frames;
    for (QMdiSubWindow* child : main_.subWindowList(QMdiArea::CreationOrder))
        if (child->isVisible() && !child->isMinimized()) frames.append(child);
    // The viewport's size leaves out the scroll bars, unlike the size of the area widget itself.
    const QSize area = main_.viewport()->size();
    const std::vector<FrameRect> rects = TileRects(static_cast<int>(frames.size()), area.width(), area.height(), horizontal);
    for (int i = 0; i < frames.size(); ++i) {
        // A maximized frame is returned to its normal state first, so that the rectangle applies
        // to an ordinary window.
        if (frames[i]->isMaximized()) frames[i]->showNormal();
        const FrameRect& r = rects[static_cast<std::size_t>(i)];
        frames[i]->setGeometry(r.x, r.y, r.width, r.height);
    }
}

void ShellCommands::ArrangeIcons() {
    QList<QMdiSubWindow*> icons;
    for (QMdiSubWindow* child : main_.subWindowList(QMdiArea::CreationOrder))
        if (child->isVisible() && child->isMinimized()) icons.append(child);
    // front() below needs at least one element, and hasChild only promises some child, not a
    // minimized one.
    if (icons.isEmpty()) return;
    // The first icon's size stands for the whole row.
    const QSize icon = icons.front()->size();
    const QSize area = main_.viewport()->size();
    const std::vector<FrameRect> rects =
        IconRowRects(static_cast<int>(icons.size()), icon.width(), icon.height(), area.width(), area.height());
    // Only the position is used, so each icon keeps its own size.
    for (int i = 0; i < icons.size(); ++i) icons[i]->move(rects[static_cast<std::size_t>(i)].x, rects[static_cast<std::size_t>(i)].y);
}

}  // namespace vl
