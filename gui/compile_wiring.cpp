#include "compile_wiring.h"

#include <QApplication>
#include <QCursor>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include "appglobals.h"
#include "cc_lib.h"
#include "command_actions.h"
#include "command_table.h"
#include "diskpath.h"
#include "frames.h"
#include "info_dialog.h"
#include "loader_transfers.h"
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

class SessionCompilePort final : public CompileCompilerPort {
public:
    SessionCompilePort(vlwApp& app) : app_(app) {}
    CompileSession& Session() { return app_.Session(); }
    bool IsBiosReloadNeeded() const override { return app_.Session().Entry().IsBiosReloadNeeded(); }
    void SetBiosReloadNeeded(bool needed) override { Session().Entry().SetBiosReloadNeeded(needed); }
    void ForceBiosReload() override { Session().Entry().ForceBiosReload(); }
    bool HaveLibrariesChanged() override { return Session().Entry().HaveLibrariesChanged() != 0; }
    bool HaveBiosBuildSettingsChanged() override { return Session().Entry().HaveBiosBuildSettingsChanged() != 0; }
    void SaveBiosBuildSettings() override { Session().Entry().SaveBiosBuildSettings(); }
    void ClearFlashBlockMap() override { Session().Driver().flashBlocks.ClearFlashBlockMap(); }
    // The BIOS compile starts its code and symbols itself.
    void BeginBiosCode() override {}
    void InitProgramSymbols() override {}
    void ResetProgramSymbols() override { Session().ProgramSymbols().ResetProgramSymbols(); }
    void ClearDebugCaches() override {
        Session().TheCompiler().FunctionStartList.clear();
        if (auto* main = app_.MainWindow(); main && main->Hooks().clearAssemblyCaches) main->Hooks().clearAssemblyCaches();
    }
    uint16_t CompileMainProgram(const std::string& path, bool bios, uint16_t mode) override {
        Session().Driver().useTcp = app_.Communication().GetCommSettings().UseTcp != 0;
        const ProjectOptions& project = app_.ProjectSwitches();
        CompileEntryPoints& entry = Session().Entry();
        entry.project.inRam = static_cast<uint16_t>(project.InRam);
        entry.project.useBiosFile = project.UseBiosFile;
        entry.project.biosFile = app_.Files().BiosFileName;
        if (bios) {
            entry.biosSourcePath = path;
            return Session().CompileBios(mode);
        }
        return Session().CompileProgram(path, mode);
    }
    int DiagnosticCount() const override { return app_.Session().CompileDiagnostics().list.entryCount; }
    int WarningCount() const override { return app_.Session().CompileDiagnostics().list.warningCount; }
    void CloseOutputFile() override { Session().Driver().CloseOpenListing(); }
    void SetBiosSource(const std::string& path, FrameEditor* editor) override {
        Session().Entry().biosSourcePath = path;
        Session().Entry().biosEditBuffer = BufferOf(editor);
    }
    void RecordBiosBuild(bool includeRst) override { app_.CompilerPort().RecordBiosBuild(includeRst); }

private:
    vlwApp& app_;
};

class LinkTargetPort final : public CompileTargetPort {
public:
    LinkTargetPort(vlwApp& app, cMainWindow& main) : app_(app), main_(main), loaders_(app.Link()) {}
    void Open(int linkMode) override {
        app_.Link().OpenTargetConnection(static_cast<QWidget*>(&main_), app_.Communication().GetCommSettings(),
                                         linkMode, &main_.Core());
        app_.Requests().RegisterTargetHandlers();
        app_.Link().InstallLinkHooks();
    }
    void Close() override { app_.Link().CloseTargetConnection(); }
    void SetLinkRetryCount(int count) override { app_.Link().SetLinkRetryCount(count); }
    void ResetTarget() override { app_.Requests().ResetTarget(); }
    void GetTargetDebugTag(uint16_t& tag) override {
        if (app_.Link().IsTargetConnectionOpen()) app_.Requests().GetTargetDebugTag(tag);
    }
    void SetTargetDebugTag(uint16_t tag) override { app_.Requests().SetTargetDebugTag(tag); }
    void StartTargetBios(uint8_t mode) override { app_.Requests().StartTargetBios(mode); }
    bool SetTargetBaudRate(uint32_t baud) override { return app_.Requests().SetTargetBaudRate(baud); }
    void SetBaudRateViaLoader(uint32_t baud) override { app_.Requests().SetBaudRateViaLoader(baud); }
    void ResetTargetViaLoader() override { app_.Requests().ResetTargetViaLoader(); }
    bool SendColdLoader(const std::string& path, uint32_t baud) override { return loaders_.SendColdLoader(path, baud); }
    void SendPilotBios(const std::string& path, uint32_t baud) override { loaders_.SendPilotBios(path, baud); }
    void WaitMilliseconds(int milliseconds) override { app_.Link().WaitMilliseconds(milliseconds); }
    void Sleep(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

private:
    vlwApp& app_;
    cMainWindow& main_;
    LoaderTransfers loaders_;
};

class MainWindowViewPort final : public CompileViewPort {
public:
    MainWindowViewPort(cMainWindow& main, cMainFrame& frame) : main_(main), frame_(frame) {}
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
        main_.ShowMessageWindow(kWindowCreate | kWindowActivate | kWindowRestoreActive);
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
    void SetCurrentFileName(const std::string&) override {}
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

    cMainWindow& main_;
    cMainFrame& frame_;
};

}  // namespace

struct ShellCompileCommands::Ports {
    SessionCompilePort compiler;
    LinkTargetPort target;
    MainWindowViewPort views;
};

ShellCompileCommands::ShellCompileCommands(vlwApp& app, cMainWindow& main, cMainFrame& frame, ProgramRunPort& run)
    : app_(app), main_(main), ports_(new Ports{SessionCompilePort(app), LinkTargetPort(app, main), MainWindowViewPort(main, frame)}) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    vlwApp* application = &app;
    commands_ = std::make_unique<CompileCommands>(CompileCommandLinks{
        ports_->compiler, ports_->target, ports_->views, run, main.Core(), app.Communication(), app.Environment(),
        app.Progress(), CurrentMessageBoxes(),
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
            if (!biosFile.empty()) options.defaultBios = FileNameOf(biosFile);
            options.coldLoader = application->Files().ColdLoaderFileName;
            options.pilotBios = application->Files().PilotBiosFileName;
            options.ndm = settings.ndm != 0;
            options.tcpDownloadOnly = settings.tcpDownloadOnly != 0;
            return options;
        },
        Globals().programDirectory.empty() ? FindProgramDirectory() : Globals().programDirectory,
        [] { return static_cast<uint16_t>(std::rand()); }});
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
            Compiler& compiler = app.Session().TheCompiler();
            CompileInfoSource source;
            source.mmu = compiler.mmu;
            source.window = compiler.emission.window;
            source.boardType = compiler.parseState.board.productId;
            cDlgInfo dialog(main.window(), ShellDialogHelp(), source);
            dialog.exec();
        });
    });
    registry.SetHandler(kCmCompileAlternate, [&] { main.Run([&] { commands.CmCompileAlternate(); }); });
    registry.SetEnabler(kCmCompileAlternate, [] { return CompileCommands::CanCompileAlternate(); });
}

}  // namespace vl
