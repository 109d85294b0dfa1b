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
#include "frames.h"
#include "info_dialog.h"
#include "main_frame.h"
#include "main_window.h"
#include "text_edit.h"
#include "text_message.h"
#include "vlwapp.h"

namespace vl {

namespace {

SourceEditBuffer* BufferOf(FrameEditor* editor) {
    auto* text = dynamic_cast<cTextEdit*>(editor);
    return text ? &text->Seam() : nullptr;
}

class MainWindowViewPort final : public CompileViewPort {
public:
    MainWindowViewPort(vlwApp& app, cMainWindow& main, cMainFrame& frame) : app_(app), main_(main), frame_(frame) {}
    bool HasEditorWindow() override { return main_.EditFrames().Head() != nullptr; }
    FrameEditor* RecentEditor() override {
        cEditFrame* head = main_.EditFrames().Head();
        return head ? head->Editor() : nullptr;
    }
    FrameEditor* FindEditorByFileName(const std::string& path) override {
        cEditFrame* frame = main_.EditFrames().FindByFileName(path);
        return frame ? frame->Editor() : nullptr;
    }
    void FocusEditor(FrameEditor& editor) override {
        if (cEditFrame* frame = FrameOf(&editor)) main_.ActivateFrame(frame, kWindowActivate);
    }
    void SetDebugEditor(FrameEditor* editor) override { main_.EditFrames().debugEditorFrame = FrameOf(editor); }
    void ActiveChildToOrdinaryEditor() override {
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
        cTextMessage* window = Messages();
        if (!window) return;
        window->Refresh();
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
    void EnableCompileButton(bool on) override {
        if (on)
            frame_.Actions().Refresh();
        else if (QAction* action = frame_.Actions().Action(kCmCompileToTarget))
            action->setEnabled(false);
    }
    void SetWaitCursor(bool on) override {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    void SetCurrentFileName(const std::string& path) override { app_.SetCompiledFileName(path); }
    std::optional<std::time_t> FileTime(const std::string& path) override {
        std::error_code failed;
        const auto time = std::filesystem::last_write_time(path, failed);
        if (failed) return std::nullopt;
        return static_cast<std::time_t>(time.time_since_epoch().count());
    }
    WindowHandle Owner() override { return static_cast<QWidget*>(&main_); }

private:
    cTextMessage* Messages() { return dynamic_cast<cTextMessage*>(main_.TextWindow(FamilyWindow::Message)); }
    cEditFrame* FrameOf(FrameEditor* editor) {
        if (!editor) return nullptr;
        for (cEditFrame* frame : main_.EditFrames().InOrder())
            if (frame->Editor() == editor) return frame;
        return nullptr;
    }

    vlwApp& app_;
    cMainWindow& main_;
    cMainFrame& frame_;
};

}  // namespace

struct ShellCompileCommands::Ports {
    SessionCompilerPort compiler;
    LinkTargetPort target;
    MainWindowViewPort views;
};

namespace {

SessionCompilerLinks CompilerLinks(vlwApp& app) {
    return {.session = app.Session(),
            .communication = app.Communication(),
            .project = app.ProjectSwitches(),
            .biosFile = app.Files().BiosFileName,
            .settings = app.Settings(),
            .clearAssemblyCaches = [&app] { app.DebuggerCore()->ClearAssemblyCaches(); },
            .recordBiosBuild = [&app](bool includeRst) { app.CompilerPort().RecordBiosBuild(includeRst); },
            .bufferOf = &BufferOf};
}

LinkPortLinks TargetLinks(vlwApp& app, cMainWindow& main) {
    return {.comm = app.Link(),
            .requests = app.Requests(),
            .communication = app.Communication(),
            .owner = [&main] { return static_cast<QWidget*>(&main); },
            .passPhrase = &main.Core(),
            .coldLoad = app.Pauses().coldLoad};
}

}  // namespace

ShellCompileCommands::ShellCompileCommands(vlwApp& app, cMainWindow& main, cMainFrame& frame, ProgramRunPort& run)
    : app_(app),
      main_(main),
      ports_(new Ports{SessionCompilerPort(CompilerLinks(app)), LinkTargetPort(TargetLinks(app, main)),
                       MainWindowViewPort(app, main, frame)}) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    vlwApp* application = &app;
    commands_ = std::make_unique<CompileCommands>(
        CompileCommandLinks{.compiler = ports_->compiler,
                            .target = ports_->target,
                            .views = ports_->views,
                            .run = run,
                            .main = main.Core(),
                            .communication = app.Communication(),
                            .environment = app.Environment(),
                            .progress = app.Progress(),
                            .boxes = app.Boxes(),
                            .options =
                                [application] {
                                    const ProjectOptions& project = application->ProjectSwitches();
                                    const IdeSettings& settings = application->Settings();
                                    const std::string& biosFile = application->Files().BiosFileName;
                                    CompileCommandOptions options;
                                    options.includeRst = project.IncludeRst != 0;
                                    options.includeBios = project.IncludeBios != 0;
                                    options.inRam = project.InRam != 0;
                                    options.useBiosFile = project.UseBiosFile != 0;
                                    options.biosFile = biosFile;
                                    options.defaultBios = application->Files().DefaultBiosName;
                                    options.coldLoader = application->Files().ColdLoaderFileName;
                                    options.pilotBios = application->Files().PilotBiosFileName;
                                    options.ndm = settings.ndm != 0;
                                    options.tcpDownloadOnly = settings.tcpDownloadOnly != 0;
                                    return options;
                                },
                            .programDirectory = app.ProgramDirectory(),
                            .random = [] { return static_cast<uint16_t>(std::rand()); },
                            .pauses = app.Pauses()});
}

ShellCompileCommands::~ShellCompileCommands() = default;

void ShellCompileCommands::Register(CommandRegistry& registry) {
    CompileCommands& commands = *commands_;
    cMainWindow& main = main_;
    registry.SetHandler(kCmCompileToTarget, [&] { main.Run([&] { commands.CmCompileToTarget(); }); });
    registry.SetEnabler(kCmCompileToTarget, [&commands] { return commands.CanCompileToTarget(); });
    for (int id : {kCmLoadBios, kCmLoadBiosAlternate}) {
        registry.SetHandler(id, [&] { main.Run([&] { commands.CmLoadBios(); }); });
        registry.SetEnabler(id, [&commands] { return commands.CanLoadBios(); });
    }
    vlwApp& app = app_;
    registry.SetHandler(kCmInformation, [&] {
        main.Run([&] {
            const CompileInformation information = app.Session().Information();
            CompileInfoSource source;
            source.mmu = information.mmu;
            source.window = information.window;
            source.boardType = information.boardType;
            cDlgInfo dialog(main.window(), ShellDialogHelp(), source);
            dialog.exec();
        });
    });
    registry.SetHandler(kCmCompileAlternate, [&] { main.Run([&] { commands.CmCompileAlternate(); }); });
    registry.SetEnabler(kCmCompileAlternate, [] { return CompileCommands::CanCompileAlternate(); });
}

}  // namespace vl
