// The application object: owns the environment's shared records (settings,
// communication settings, the link), the main frame, and the steps of
// start-up (InitInstance, InitMainWindow) and exit (TermInstance).
#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "cc_config.h"
#include "cc_go.h"
#include "cc_settings.h"
#include "commsettings.h"
#include "compile_commands.h"
#include "envsettings.h"
#include "ide_settings.h"
#include "link_context.h"
#include "linkclock.h"
#include "msgbox.h"
#include "progress.h"
#include "projects.h"
#include "recovery.h"
#include "qt_dispatcher.h"
#include "registry.h"
#include "status_panes.h"
#include "stdio_options.h"
#include "app_options.h"
#include "compile_session.h"
#include "compile_wiring.h"
#include "pass_phrase_dialog.h"
#include "progress_box.h"
#include "target_adapters.h"
#include "debug_info_store.h"
#include "targetless_setup.h"
#include "tip_file.h"
#include "main_window_core.h"
#include "main_window.h"
#include "debugger_setup.h"
#include "ide_ports.h"
#include "target_comm.h"
#include "board_events.h"
#include "target_requests.h"

class cMainFrame;
class cMainWindow;
class FunctionHelp;
class FunctionHelpModals;

namespace vl {

class AppDebugger;
class DebuggerWindows;
class OptionCommands;
class ShellOptionHost;
class ShellHelp;
class DialogHelp;
class QtOptionChoosers;

struct FrameCommandLinks;
class ShellCommands;
class ShellEditors;

class EditorDialogs;

}  // namespace vl

class vlwApp;

namespace vl {

// The steps of start-up that reach the windows, the dialogs and the board.
// Each does what the program does; a test derives and replaces a step it
// must (no board to load, a dialog it cannot answer).
class StartupSteps {
public:
    virtual ~StartupSteps() = default;
    // A file argument that is no project: its editor, opened when needed, comes to the front.
    virtual void OpenFile(vlwApp& app, const std::string& path);
    // "Startup" of the tips file is set: command 2010.
    virtual void ShowTipOfTheDay(vlwApp& app);
    virtual void RebuildRecentMenu(vlwApp& app);
    // The serial link is selected: command 55.
    virtual void LoadBios(vlwApp& app);
    // A project's open file, with its window state.
    virtual void ReopenFile(vlwApp& app, const FileWindowRecord& record);
    // A start-up failure other than the board's: the message window shows it.
    virtual void ShowStartupFailure(vlwApp& app, const std::string& text);
};

// What the application is started with.
struct AppStart {
    std::string fileArgument;      // empty: none
    std::string versionKey;        // "7.21P"
    std::string programDirectory;  // with a trailing '/'
    std::string currentDirectory;  // with a trailing '/'
    std::string configurationDirectory;
    std::string programPath;       // the file the executable lock holds
    std::string settingsFile;      // empty: the default settings file
    LinkFactory* linkFactory = nullptr;  // null: the real serial and TCP links
    ShowTCFunction showTC = nullptr;     // null: the board-setup library is missing
    int screenDpi = 96;
    MessageBoxes* boxes = nullptr;       // null: boxes answer on standard error
    EditorDialogs* editorDialogs = nullptr;  // null: Qt's file, find, replace and go-to dialogs
    PassPhraseDialogWatcher* passPhraseWatcher = nullptr;  // null: nothing watches the pass-phrase dialog
    FunctionHelpModals* functionHelpModals = nullptr;      // null: the browser runs its own loop
    DialogHelp* dialogHelp = nullptr;  // null: the dialogs' and windows' help opens the help pages
    CompilePauses pauses;  // those a real board needs
};

}  // namespace vl

class vlwApp : private ProjectWindowHost,
               private vl::MainWindowOwner,
               private vl::HelpPort,
               private vl::ProjectPort,
               private vl::OptionViews {
public:
    vlwApp(vl::AppStart start, std::unique_ptr<vl::StartupSteps> steps = std::make_unique<vl::StartupSteps>());
    ~vlwApp() override;

    // Start-up: settings, lock, main frame, projects. False when start-up
    // cannot go on (the reason was shown).
    bool InitInstance();
    void InitMainWindow();
    // Exit: link closed, lock released.
    void TermInstance();
    // The end of a session (quit, SIGTERM, SIGHUP): settings saved, link
    // closed, the loop left; nothing asks the user.
    void EndSession();
    // The session manager's request to save before the session ends; false
    // asks it to cancel the end (the user refused to close an editor).
    bool CommitData(bool interactionAllowed);

    cMainFrame* GetMainFrame() const { return frame_; }
    // The function dialogs and the library browser (after InitMainWindow).
    FunctionHelp* GetFunctionHelp() const;
    cMainWindow* MainWindow() const { return mainWindow_; }
    void UpdateMainCaption();
    // MainWindowOwner: the settings with the frame's state and the search state.
    void SaveSettings() override;

    // The boxes every part of the application shows its messages in.
    vl::MessageBoxes& Boxes() { return boxes_; }
    vl::IdeSettings& Settings() { return *settings_; }
    vl::QtDispatcher& Dispatcher() { return dispatcher_; }
    TargetComm& Link() { return *targetComm_; }
    TargetRequests& Requests() { return *targetRequests_; }
    // Where the debugger installs its run control for the compile commands.
    vl::ShellCompileCommands* CompileCommands() const { return compileCommands_.get(); }
    EnvironmentOwner& Environment() { return environmentState_; }
    cDialogControl& Progress() { return progress_; }
    vl::cTCPPassPhraseControl& PassPhrase() { return passControl_; }
    QtPassPhraseDialog& PassPhraseDialog() { return passDialog_; }
    // The real debugger (run control, breakpoints, views), installed as the
    // link's debugger once the main window exists; null before that.
    vl::AppDebugger* DebuggerCore() const { return appDebugger_.get(); }
    // The debugger windows and commands; null before the main window exists.
    vl::DebuggerWindows* DebuggerWindowSet() const { return debuggerWindows_.get(); }
    vl::SessionShellCompiler& CompilerPort() { return *shellCompiler_; }
    CompileSession& Session() { return *session_; }
    // The ".DBG" store the editors' buffers use.
    vl::DebugInfoFiles& DebugInfoStore() { return debugInfoStore_; }
    vl::ApplicationOptions& Options() { return *appOptions_; }
    FrontEndSettings& FrontEnd() { return frontEnd_; }
    vl::ShellEditors& Editors() { return *editors_; }
    ProjectOptions& ProjectSwitches() { return options_; }
    TargetlessBoardConfig& Targetless() { return targetless_; }
    const std::string& VersionText() const { return versionText_; }
    // The status bar's texts, which the link writes its status texts to.
    vl::StatusPanes& StatusPanes() { return statusPanes_; }
    CommunicationSettings& Communication() { return communication_; }
    vl::StdioWindowOptions& StdioOptions() { return stdioOptions_; }
    StdioSettings& StdioOutput() { return stdio_; }
    EnvironmentFileSettings& Files() { return files_; }
    TVLProject* Project() const { return project_.get(); }
    const std::string& Title() const { return title_; }
    // The folder of the program's own files (BIOS, libraries, loaders).
    const std::string& ProgramDirectory() const { return start_.programDirectory; }
    const vl::CompilePauses& Pauses() const { return start_.pauses; }
    const std::string& LibraryDirectoryFile() const { return libraryDirectoryFile_; }
    const std::string& CompiledFileName() const { return compiledFileName_; }
    // The compile commands name the file they compile.
    void SetCompiledFileName(const std::string& path) { compiledFileName_ = path; }
    // The session ended (a signal, the platform) while start-up still ran.
    bool SessionEnded() const { return sessionEnded_; }
    int MainWindowMode() const { return mainWindowMode_; }
    void SetEnding() { ending_ = true; }

    // The debugger, help, the project and the library files as the windows
    // are handed them (after InitMainWindow has made the debugger).
    vl::IdePorts Ports();

private:
    // The compiler's library files.
    class SessionLibraryFiles final : public vl::LibraryFilesPort {
    public:
        explicit SessionLibraryFiles(std::unique_ptr<CompileSession>& session) : session_(session) {}
        bool IsEncryptedFile(const std::string& file) override;

    private:
        std::unique_ptr<CompileSession>& session_;
    };
    // MainWindowOwner
    std::string Caption() override { return title_; }
    // HelpPort, ProjectPort
    void ShowHelp(uint32_t context) override;
    void SaveProject() override;
    // OptionViews: to the frame and the debugger windows once they exist.
    void ShowToolbar(bool visible) override;
    void RefillRegisterWindow() override;
    void RefillAssemblyWindow() override;
    std::vector<EditorFrameInfo> EditorFrames() override;
    void ReopenFile(const FileWindowRecord& record) override;
    void RegisterApplicationCommands();
    // The help the dialogs and the debugger windows ask.
    vl::DialogHelp& HelpOfDialogs();
    // Where the tips file is read and written.
    vl::TipsFileChoice TipsFile() const;
    void ShowStatusBarReady();
    void PaintFrameNow();
    void OpenFileArgument();
    vl::RecoveryCopies Recovery() const;
    void KeepUnsavedEdits();
    void OfferRecoveredTexts();
    void TellLostTexts(const vl::RecoveryCopies& copies);
    bool PlaceRecoveredText(const std::string& originalPath, const std::string& text);
    void StartProjectsGuarded();
    ProjectEnvironment ProjectSettings();
    void CmCompileTargetless();
    void LoadBiosAtStart();

    vl::AppStart start_;
    vl::SessionMessageBoxes boxes_{start_.boxes};
    std::unique_ptr<vl::StartupSteps> steps_;
    vl::SteadyLinkClock clock_;
    vl::QtDispatcher dispatcher_;
    std::unique_ptr<vl::RegistryStore> store_;
    FrontEndSettings frontEnd_;
    EnvironmentFileSettings files_;
    vl::StdioWindowOptions stdioOptions_;
    StdioSettings stdio_;
    CommunicationSettings communication_;
    TargetlessBoardConfig targetless_{};
    RecentFileList recentFiles_;
    ProjectOptions options_;
    CompilerSettings compilerSettings_{};
    CompilerEntry compiler_{compilerSettings_};
    ProjectModuleState projectModule_;
    std::unique_ptr<TVLProject> project_;
    cDialogControl progress_;
    QtPassPhraseDialog passDialog_;
    vl::cTCPPassPhraseControl passControl_{passDialog_};
    LinkContext linkContext_;
    std::unique_ptr<LinkFactory> ownFactory_;
    vl::StatusPanes statusPanes_;
    std::unique_ptr<TargetComm> targetComm_;
    std::unique_ptr<TargetRequests> targetRequests_;
    EnvironmentOwner environmentState_{communication_, options_};
    std::unique_ptr<LinkTarget> linkTarget_;
    std::unique_ptr<LinkBoardInfo> boardInfo_;
    std::unique_ptr<CompileSession> session_;
    std::unique_ptr<vl::ShellCompileCommands> compileCommands_;
    std::unique_ptr<vl::SessionShellCompiler> shellCompiler_;
    vl::DebugInfoFiles debugInfoStore_;
    std::unique_ptr<vl::ApplicationOptions> appOptions_;
    std::unique_ptr<vl::FrameCommandLinks> frameLinks_;
    std::unique_ptr<vl::LinkSettingsPort> linkSettings_;
    std::unique_ptr<vl::IdeSettings> settings_;
    std::unique_ptr<vl::ShellHelp> help_;
    vl::FamilyWindowFactories windowFactories_;
    std::unique_ptr<vl::ShellEditors> editors_;
    std::unique_ptr<vl::ShellCommands> commands_;
    struct FunctionHelpParts;
    std::unique_ptr<FunctionHelpParts> functionHelp_;
    std::unique_ptr<vl::ShellOptionHost> optionHost_;
    std::unique_ptr<vl::QtOptionChoosers> optionChoosers_;
    std::unique_ptr<vl::OptionCommands> optionCommands_;
    cMainFrame* frame_ = nullptr;
    cMainWindow* mainWindow_ = nullptr;
    vl::MainWindowSlot mainWindowSlot_;
    SessionLibraryFiles libraryFiles_{session_};
    std::unique_ptr<vl::AppDebugger> appDebugger_;
    // The board's own messages, to the debugger.
    std::unique_ptr<BoardEvents> boardEvents_;
    std::unique_ptr<vl::DebuggerProgramRun> debuggerProgramRun_;
    std::unique_ptr<vl::DebuggerWindows> debuggerWindows_;
    std::string title_;
    std::string versionText_;
    std::string libraryDirectoryFile_;
    std::string compiledFileName_;
    int mainWindowMode_ = -1;
    bool ending_ = false;
    bool terminated_ = false;
    bool sessionEnded_ = false;
    // The user answered for every modified editor as the session ended.
    bool editsSettled_ = false;
    // The recovery copies this session wrote (replaced when it writes again).
    std::vector<vl::RecoveredText> keptThisSession_;
};

namespace vl {
// The application object while one exists (null otherwise).
vlwApp* CurrentApplication();
// The main frame of the current application (null when none).
cMainFrame* GetMainFrame();
}  // namespace vl

// Centres the window over the reference window, keeping its size.
void CenterWindowOver(QWidget* reference, QWidget* window);
// Shows the current project in the caption of the main frame.
void UpdateMainCaption();
