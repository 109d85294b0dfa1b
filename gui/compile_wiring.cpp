/*
 * Joins the compile commands to the running application. Small adapters turn the compile session,
 * the board link and the main window into the ports that CompileCommands works through.
 * ShellCompileCommands builds these ports from one set of links, hands them to the commands and
 * then registers menu handlers that run the commands through the main window. The links are
 * references, so the objects behind them must outlive the commands. Project and settings options
 * are read again whenever the commands ask for them, not kept from construction.
 */
#include "compile_wiring.h"

#include <QApplication>
#include <QCursor>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "appglobals.h"
#include "command_actions.h"
#include "command_table.h"
#include "diskpath.h"
#include "documents.h"
#include "frames.h"
#include "info_dialog.h"
#include "main_frame.h"
#include "main_window.h"
#include "text_edit.h"
#include "text_message.h"
#include "cc_go.h"
#include "dialog_opt.h"
#include "resources.h"

namespace vl {

namespace {

// Gives null for a null editor and for one that is not a cTextEdit. Otherwise the result points
// into the editor itself, so it must not be used after the editor is gone.
SourceEditBuffer* BufferOf(FrameEditor* editor) {
    auto* text = dynamic_cast<cTextEdit*>(editor);
    return text ? &text->Seam() : nullptr;
}

// Keeps no editor or frame pointers between calls: each lookup goes back to the documents or the
// main window, so windows may open and close between two calls.
class MainWindowViewPort final : public CompileViewPort {
public:
    MainWindowViewPort(std::string& compiledFileName, Documents& documents, cMainWindow& main, cMainFrame& frame)
        : compiledFileName_(compiledFileName), documents_(documents), main_(main), frame_(frame) {}
    bool HasEditorWindow() override { return documents_.AnyEditFrame(); }
    FrameEditor* RecentEditor() override {
        // The head of the frame list counts as the recent editor; an empty list gives null.
        cEditFrame* head = documents_.EditFrames().Head();
        return head ? head->Editor() : nullptr;
    }
    FrameEditor* FindEditorByFileName(const std::string& path) override {
        cEditFrame* frame = documents_.FindByFileName(path);
        return frame ? frame->Editor() : nullptr;
    }
    void FocusEditor(FrameEditor& editor) override {
        // An editor that no listed frame holds is ignored.
        if (cEditFrame* frame = FrameOf(&editor)) main_.ActivateFrame(frame, kWindowActivate);
    }
    // A null editor, or one without a frame, is passed on as a null frame.
    void SetDebugEditor(FrameEditor* editor) override { documents_.SetDebugEditorFrame(FrameOf(editor)); }
    void ActiveChildToOrdinaryEditor() override {
        // The active child may be another kind of window, or there may be none; the cast then
        // gives null and nothing changes.
        auto* frame = dynamic_cast<cEditFrame*>(main_.activeSubWindow());
        if (!frame || !frame->Editor()) return;
        frame->Editor()->SetKind(0);
        main_.ActivateFrame(frame, kWindowActivate);
    }
    bool MessageWindowExists() override { return main_.Frame(FamilyWindow::Message) != nullptr; }
    void ClearMessageWindow() override {
        if (auto* window = Messages()) window->Clear();
    }
    void HideMessageWindow() override {
        if (QMdiSubWindow* frame = main_.Frame(FamilyWindow::Message)) frame->hide();
    }
    void ShowMessageWindow(bool executionPoint) override {
        // A maximized editor stays so: the message window comes over it.
        main_.ShowMessageWindow(kWindowCreate | kWindowActivate);
        // Looked up only after the call above, which may have just created the window.
        cTextMessage* window = Messages();
        if (!window) return;
        window->Refresh();
        // Only ever sets the flag: a call with false leaves an earlier true in place.
        if (executionPoint) window->executionPointFlag = true;
        if (QMdiSubWindow* frame = main_.Frame(FamilyWindow::Message)) {
            frame->showNormal();
            window->Refresh();
            main_.ActivateFrame(frame, kWindowActivate);
        }
    }
    void ResetMessageEditors() override {
        if (auto* window = Messages()) window->ForgetEditors();
    }
    // Off disables the one action directly. On does not force it enabled but refreshes the actions
    // as a whole.
    void EnableCompileButton(bool on) override {
        if (on)
            frame_.Actions().Refresh();
        else if (QAction* action = frame_.Actions().Action(kCmCompileToTarget))
            action->setEnabled(false);
    }
    // Qt stacks override cursors, so each on pushes one and each off pops one: two calls with on
    // need two with off before the normal cursor returns. An off with an empty stack does nothing.
    void SetWaitCursor(bool on) override {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    void SetCurrentFileName(const std::string& path) override { compiledFileName_ = path; }
    std::optional<std::time_t> FileTime(const std::string& path) override {
        // With an error code the call reports a missing or unreadable file without throwing, and
        // the caller gets an empty result.
        std::error_code failed;
        const auto time = std::filesystem::last_write_time(path, failed);
        if (failed) return std::nullopt;
        return static_cast<std::time_t>(time.time_since_epoch().count());
    }
    WindowHandle Owner() override { return static_cast<QWidget*>(&main_); }

private:
    cTextMessage* Messages() { return dynamic_cast<cTextMessage*>(main_.TextWindow(FamilyWindow::Message)); }
    cEditFrame* FrameOf(FrameEditor* editor) {
        // A frame's Editor() can be null, so without this test a null editor would match such a
        // frame.
        if (!editor) return nullptr;
        for (cEditFrame* frame : documents_.EditFrames().InOrder())
            if (frame->Editor() == editor) return frame;
        return nullptr;
    }

    // The caller's own string, not a copy: SetCurrentFileName writes through it, so its owner sees
    // the new name.
    std::string& compiledFileName_;
    Documents& documents_;
    cMainWindow& main_;
    cMainFrame& frame_;
};

}  // namespace

// Defined here so that the header needs only the name. The commands are handed these members, so
// the ports must live as long as the commands do.
struct ShellCompileCommands::Ports {
    SessionCompilerPort compiler;
    LinkTargetPort target;
    MainWindowViewPort views;
};

namespace {

// The callbacks bind to the debug views and the compiler themselves, not to the links parameter,
// so they stay usable after this function returns. The recorded BIOS build is what
// LastBiosIncludeRst later reports.
SessionCompilerLinks CompilerLinks(const ShellCompileLinks& links) {
    return {.session = links.session,
            .communication = links.communication,
            .project = links.project,
            .biosFile = links.files.BiosFileName,
            .settings = links.settings,
            .projectDefines = links.projectDefines,
            .clearAssemblyCaches = [&views = links.debugViews] { views.ResetCodeCache(); },
            .recordBiosBuild = [&compiler = links.compiler](bool includeRst) { compiler.RecordBiosBuild(includeRst); },
            .bufferOf = &BufferOf};
}

LinkPortLinks TargetLinks(const ShellCompileLinks& links, cMainWindow& main) {
    return {.comm = links.comm,
            .requests = links.requests,
            .communication = links.communication,
            .owner = [&main] { return static_cast<QWidget*>(&main); },
            .passPhrase = &main.Core(),
            .coldLoad = links.pauses.coldLoad};
}

// The options a compile takes from the project, the files and the settings, as they stand now.
CompileCommandOptions OptionsNow(const ShellCompileLinks& links) {
    const ProjectOptions& project = links.project;
    const IdeSettings& settings = links.settings;
    CompileCommandOptions options;
    // The flags are numbers in the project and settings; any nonzero value counts as on.
    options.includeRst = project.IncludeRst != 0;
    options.includeBios = project.IncludeBios != 0;
    options.inRam = project.InRam != 0;
    options.useBiosFile = project.UseBiosFile != 0;
    options.biosFile = links.files.BiosFileName;
    options.defaultBios = links.files.DefaultBiosName;
    options.coldLoader = links.files.ColdLoaderFileName;
    options.pilotBios = links.files.PilotBiosFileName;
    options.ndm = settings.ndm != 0;
    options.tcpDownloadOnly = settings.tcpDownloadOnly != 0;
    return options;
}

}  // namespace

void SessionShellCompiler::ForceBiosReload() { session_.ForceBiosReload(); }
void SessionShellCompiler::SetBiosReloadNeeded(bool needed) { session_.SetBiosReloadNeeded(needed); }
bool SessionShellCompiler::IsBiosReloadNeeded() const { return session_.IsBiosReloadNeeded(); }
void SessionShellCompiler::CloseRomListing() { session_.CloseOpenListing(); }
void SessionShellCompiler::SaveCompilerConfig() {
    // Success is silent. On failure the box is the only sign, since the method returns nothing to
    // its caller.
    if (entry_.SaveCompilerConfig()) return;
    boxes_.Show({nullptr, FormatNumbered(kMsgCompilerSettingsNotSaved, entry_.CompilerConfigPath),
                 GetResourceString(kMsgErrorCaption), BoxKind::Error, BoxButtons::Ok});
}

// The ports are built from links_, and commands_ from the ports, so the members' declaration order
// in the header matters. It also destroys commands_ before the ports it was given.
ShellCompileCommands::ShellCompileCommands(const ShellCompileLinks& links, cMainWindow& main, cMainFrame& frame,
                                           ProgramRunPort& run)
    : links_(links),
      main_(main),
      ports_(new Ports{SessionCompilerPort(CompilerLinks(links_)), LinkTargetPort(TargetLinks(links_, main)),
                       MainWindowViewPort(links_.compiledFileName, links_.documents, main, frame)}) {
    // Seeds the process-wide generator behind the random callback below. The time counts in
    // seconds, so two starts within one second get the same sequence.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The options callback holds this object's address; the class cannot be copied or moved, so
    // that address stays good. The random callback keeps the low 16 bits of rand(): 70000 would
    // become 4464.
    commands_ = std::make_unique<CompileCommands>(
        CompileCommandLinks{.compiler = ports_->compiler,
                            .target = ports_->target,
                            .views = ports_->views,
                            .run = run,
                            .main = main.Core(),
                            .communication = links_.communication,
                            .environment = links_.environment,
                            .progress = links_.progress,
                            .boxes = links_.boxes,
                            .options = [this] { return OptionsNow(links_); },
                            .programDirectory = links_.programDirectory,
                            .random = [] { return static_cast<uint16_t>(std::rand()); },
                            .pauses = links_.pauses});
}

// Must stay in this file, where Ports is a complete type; the unique_ptr cannot delete it from the
// header alone.
ShellCompileCommands::~ShellCompileCommands() = default;

void ShellCompileCommands::Register(CommandRegistry& registry) {
    // The handlers capture these references, which lead to the objects themselves and not to this
    // function's locals. They therefore work after Register returns, but only while this object
    // and the main window exist.
    CompileCommands& commands = *commands_;
    cMainWindow& main = main_;
    registry.SetHandler(kCmCompileToTarget, [&] { main.Run([&] { commands.CmCompileToTarget(); }); });
    registry.SetEnabler(kCmCompileToTarget, [&commands] { return commands.CanCompileToTarget(); });
    // Both ids run the same command. The handlers do not use id, which matters because a captured
    // reference to it would dangle after the loop.
    for (int id : {kCmLoadBios, kCmLoadBiosAlternate}) {
        registry.SetHandler(id, [&] { main.Run([&] { commands.CmLoadBios(); }); });
        registry.SetEnabler(id, [&commands] { return commands.CanLoadBios(); });
    }
    ShellCompileLinks& links = links_;
    // The session is asked at each opening, so the dialog shows the values of that moment. The
    // dialog is modal, so the local source outlives its use.
    registry.SetHandler(kCmInformation, [&] {
        main.Run([&] {
            const CompileInformation information = links.session.Information();
            CompileInfoSource source;
            source.mmu = information.mmu;
            source.window = information.window;
            source.boardType = information.boardType;
            cDlgInfo dialog(main.window(), links.help, source);
            dialog.exec();
        });
    });
    registry.SetHandler(kCmCompileAlternate, [&] { main.Run([&] { commands.CmCompileAlternate(); }); });
    // The check is static and needs no commands object, so nothing is captured.
    registry.SetEnabler(kCmCompileAlternate, [] { return CompileCommands::CanCompileAlternate(); });
}

}  // namespace vl
