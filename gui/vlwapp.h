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
#include "edit_lookup.h"
#include "pass_phrase_dialog.h"
#include "progress_box.h"
#include "target_adapters.h"
#include "debug_info_store.h"
#include "targetless_setup.h"
#include "tip_file.h"
#include "main_window_core.h"
#include "documents.h"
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
struct AppParts;

class StartupSteps {
public:
    virtual ~StartupSteps() = default;
    // A file argument that is no project: its editor, opened when needed, comes to the front.
    virtual void OpenFile(const AppParts& parts, const std::string& path);
    // "Startup" of the tips file is set: command 2010.
    virtual void ShowTipOfTheDay(const AppParts& parts);
    virtual void RebuildRecentMenu(const AppParts& parts);
    // The serial link is selected: command 55.
    virtual void LoadBios(const AppParts& parts);
    // A project's open file, with its window state.
    virtual void ReopenFile(const AppParts& parts, const FileWindowRecord& record);
    // A start-up failure other than the board's: the message window shows it.
    virtual void ShowStartupFailure(const AppParts& parts, const std::string& text);
};

// What the application is started with.
struct AppStart {
    // Every wait, time-out and timer of the target link reads it: the
    // program passes the machine's steady clock.
    LinkClock& linkClock;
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

class cDialogControl;
class QtPassPhraseDialog;

namespace vl {

class AppDebugger;
class DebuggerWindows;
class ShellCompileCommands;
class ShellEditors;
class SessionShellCompiler;

// The parts of the running environment. The windows, the debugger, the
// commands and the editors are null until InitMainWindow has made them.
struct AppParts {
    MessageBoxes& boxes;
    IdeSettings& settings;
    QtDispatcher& dispatcher;
    TargetComm& link;
    TargetRequests& requests;
    CompileSession& session;
    SessionShellCompiler& compiler;
    EnvironmentOwner& environment;
    cDialogControl& progress;
    cTCPPassPhraseControl& passPhrase;
    QtPassPhraseDialog& passPhraseDialog;
    DebugInfoFiles& debugInfo;
    ApplicationOptions& options;
    FrontEndSettings& frontEnd;
    ProjectOptions& project;
    TargetlessBoardConfig& targetless;
    StatusPanes& statusPanes;
    Documents& documents;
    CommunicationSettings& communication;
    StdioWindowOptions& stdioOptions;
    StdioSettings& stdioOutput;
    EnvironmentFileSettings& files;
    const std::string& title;
    const std::string& versionText;
    const std::string& libraryDirectoryFile;
    const std::string& compiledFileName;
    int mainWindowMode;
    TVLProject* currentProject;
    cMainFrame* frame;
    cMainWindow* main;
    FunctionHelp* functionHelp;
    AppDebugger* debugger;
    DebuggerWindows* debuggerWindows;
    ShellCompileCommands* compileCommands;
    ShellEditors* editors;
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

    void UpdateMainCaption();
    // MainWindowOwner: the settings with the frame's state and the search state.
    void SaveSettings() override;
    // A project named on the command line becomes the project to open.
    void TakeProjectArgument(const std::string& argument);
    // Asks the event loop to end the session (from a signal's hand-over).
    void PostEndSession() { dispatcher_.PostEndSession(); }
    // The session ended (a signal, the platform) while start-up still ran.
    bool SessionEnded() const { return sessionEnded_; }
    // The main window has closed: the program ends.
    bool MainWindowHasClosed() const { return mainWindowClosed_; }

    // What the application is made of, as the start-up steps and tests
    // reach it.
    vl::AppParts Parts();

private:
    // The compiler's library files.
    class SessionLibraryFiles final : public vl::LibraryFilesPort {
    public:
        explicit SessionLibraryFiles(std::unique_ptr<CompileSession>& session) : session_(session) {}
        bool IsEncryptedFile(const std::string& file) override;

    private:
        std::unique_ptr<CompileSession>& session_;
    };
    // The open project's macros, which the BIOS's compiles define; none
    // before a project is loaded.
    class OpenProjectDefines final : public ProjectDefines {
    public:
        explicit OpenProjectDefines(const std::unique_ptr<TVLProject>& project) : project_(project) {}
        bool ApplyDefines(MacroDefinitions& macros) const override { return !project_ || project_->ApplyDefines(macros); }

    private:
        const std::unique_ptr<TVLProject>& project_;
    };
    // The editors the compiler reads: none until the main window's editors exist.
    class CompilerEditors final : public EditorLinesLookup {
    public:
        explicit CompilerEditors(const std::unique_ptr<EditorLinesFromViews>& views) : views_(views) {}
        EditorLines* GetEditor(const char* fileName, int flags) override {
            return views_ ? views_->GetEditor(fileName, flags) : nullptr;
        }
        bool EditorTextModified(const char* fileName) override {
            return views_ && views_->EditorTextModified(fileName);
        }

    private:
        const std::unique_ptr<EditorLinesFromViews>& views_;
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
    // Help, the project and the library files as the windows are handed them.
    vl::IdePorts Ports();
    FunctionHelp* GetFunctionHelp() const;
    // The help the dialogs and the debugger windows ask.
    vl::DialogHelp& HelpOfDialogs();
    // Where the tips file is read and written.
    vl::TipsFileChoice TipsFile() const;
    void ShowStatusBarReady();
    void PaintFrameNow();
    void OpenFileArgument();
    vl::RecoveryCopies Recovery() const;
    void KeepUnsavedEdits();
    void MainWindowClosed();
    void OfferRecoveredTexts();
    void TellLostTexts(const vl::RecoveryCopies& copies);
    void TellRefusedFiles(const vl::RecoveryCopies& copies);
    bool PlaceRecoveredText(const std::string& originalPath, const std::string& text);
    void StartProjectsGuarded();
    ProjectEnvironment ProjectSettings();
    void CmCompileTargetless();
    void LoadBiosAtStart();

    vl::AppStart start_;
    // The open documents, before every part that shows or reads them.
    vl::Documents documents_;
    // What every text window shares (the tab width, the last search), before
    // the windows.
    TextWindowsState textWindows_;
    vl::SessionMessageBoxes boxes_{start_.boxes};
    std::unique_ptr<vl::StartupSteps> steps_;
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
    OpenProjectDefines projectDefines_{project_};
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
    // Made with the main window, over its editors.
    std::unique_ptr<EditorLinesFromViews> editorLines_;
    CompilerEditors compilerEditors_{editorLines_};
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
    SessionLibraryFiles libraryFiles_{session_};
    // What the debugger shows in the windows: made before them, written by
    // the debugger made after them.
    DebugMarks debugMarks_;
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
    bool mainWindowClosed_ = false;
    // The user answered for every modified editor as the session ended.
    bool editsSettled_ = false;
    // The recovery copies this session wrote (replaced when it writes again).
    std::vector<vl::RecoveredText> keptThisSession_;
};

namespace vl {
// The application object while one exists (null otherwise).
vlwApp* CurrentApplication();
}  // namespace vl
