/*
 * Builds the application out of its parts, runs start-up and takes everything down again in a
 * fixed order. The constructor makes the link, the settings and the compile session; InitInstance
 * then loads the settings, has InitMainWindow create the windows, commands and debugger, and
 * starts the project. Parts() bundles this state for the StartupSteps methods, which carry out
 * single start-up actions. A session that ends goes through EndSession, which saves the work and
 * closes the link without asking the user. Many members point at one another, so the order of
 * building and of resetting them is part of the design.
 */
#include "vlwapp.h"
#include "window_centre.h"

#include "error_sites.h"
#include "option_commands.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <new>

#include "cc_status.h"
#include "debugger_setup.h"
#include "dialog_opt.h"
#include "debugger_windows.h"
#include "exe_lock.h"
#include "extra_letters.h"
#include "frames.h"
#include "function_help.h"
#include "print_command.h"
#include "main_frame.h"
#include "main_window.h"
#include "profile.h"
#include "resources.h"
#include "help.h"
#include "shell_commands.h"
#include "shell_editors.h"
#include "stat_bar.h"
#include "project_argument.h"
#include "xerr.h"

namespace vl {
namespace {

// Not an owner: the constructor sets it as its last step, so CurrentApplication() does not give
// out a half-built object through it. It is null before that and again once the destructor has
// run.
vlwApp* currentApplication = nullptr;

// The link's switches as the settings see them.
class TargetCommSettings final : public LinkSettingsPort {
public:
    // Keeps a reference, so the TargetComm has to outlive this adapter. The constructor of vlwApp
    // makes targetComm_ first for that reason.
    explicit TargetCommSettings(TargetComm& comm) : comm_(comm) {}
    void SetPacketLogging(bool on) override { comm_.SetPacketLogging(on); }
    bool PacketLogging() const override { return comm_.PacketLogging(); }
    void SetPilotBiosAddress(uint32_t address) override { comm_.SetPilotBiosAddress(address); }
    uint32_t GetPilotBiosAddress() const override { return comm_.GetPilotBiosAddress(); }

private:
    TargetComm& comm_;
};

// Both comparisons are strict, so an empty or inverted rectangle is refused. With all four values
// at 0 the test is 0 < 0 and fails, and InitMainWindow then leaves the frame's own geometry alone.
// Left 100, right 900, top 50, bottom 650 passes.
bool UsableRectangle(const IdeSettings& settings) {
    return settings.left < settings.right && settings.top < settings.bottom;
}

}  // namespace

vlwApp* CurrentApplication() { return currentApplication; }

}  // namespace vl

// Makes the parts that need no window. The callbacks given away here capture this and look members
// up when they are called, because the project, the main window and the compile commands come much
// later. No stored settings are loaded yet; InitInstance does that.
vlwApp::vlwApp(vl::AppStart start, std::unique_ptr<vl::StartupSteps> steps)
    : start_(std::move(start)),
      steps_(std::move(steps)),
      dispatcher_(start_.linkClock),
      progress_({.cancelRequest =
                     [this] {
                         // progress_ is built before the body creates targetComm_, so a cancel
                         // that comes before the link exists has to be ignored.
                         if (targetComm_) targetComm_->CancelTargetRequest();
                     },
                 .targetless = [this] { return environmentState_.State().TargetlessBuildActive; },
                 .closeWaiting = [this] { return mainWindow_ && mainWindow_->Core().Guard().PendingClose; }}),
      passDialog_(start_.passPhraseWatcher ? *start_.passPhraseWatcher : PassPhraseDialogWatcher::None()),
      linkContext_(dispatcher_, start_.linkClock) {
    // An empty settings file name selects the store's default place, any other name that file.
    // settings_ is handed *store_ below, so the store has to exist first.
    store_ = start_.settingsFile.empty() ? std::make_unique<vl::RegistryStore>()
                                         : std::make_unique<vl::RegistryStore>(start_.settingsFile);
    // A factory passed in with the start data stays the caller's and has to live as long as the
    // link needs it. Without one a default factory is made and kept in ownFactory_, since the link
    // is handed a reference rather than the factory itself.
    LinkFactory* factory = start_.linkFactory;
    if (!factory) {
        ownFactory_ = std::make_unique<DefaultLinkFactory>();
        factory = ownFactory_.get();
    }
    // The link comes before the request, settings and board objects, as they are built on
    // *targetComm_. Moving any of them above this line would dereference a null pointer.
    targetComm_ = std::make_unique<TargetComm>(linkContext_, *factory, boxes_, progress_,
                                               &statusPanes_);
    targetRequests_ = std::make_unique<TargetRequests>(*targetComm_);
    linkSettings_ = std::make_unique<vl::TargetCommSettings>(*targetComm_);
    settings_ = std::make_unique<vl::IdeSettings>(
        vl::SettingsTargets{
            .store = *store_, .frontEnd = frontEnd_, .files = files_, .stdio = stdioOptions_, .link = *linkSettings_},
        vl::SettingsContext{start_.programDirectory, start_.currentDirectory, start_.versionKey, start_.screenDpi});
    // The reconnect goes through the compile commands, which InitMainWindow creates and the
    // destructor resets while the link is still there. Outside that span the request does nothing.
    linkTarget_ = std::make_unique<LinkTarget>(*targetRequests_, *targetComm_, [this] {
        if (compileCommands_) compileCommands_->Commands().ReconnectAtBiosBaudRate();
    });
    boardInfo_ = std::make_unique<LinkBoardInfo>(*targetRequests_);
    // The session takes its board source from boardInfo_ and its link from linkTarget_, so both
    // have to be made before it.
    session_ = std::make_unique<CompileSession>(CompileSessionLinks{.settings = frontEnd_,
                                                                    .config = compilerSettings_,
                                                                    .environment = environmentState_,
                                                                    .boxes = boxes_,
                                                                    .board = boardInfo_->Source(),
                                                                    .progress = progress_,
                                                                    .link = linkTarget_->Link(),
                                                                    .programDirectory = start_.programDirectory,
                                                                    .letters = vl::ExtraLetterClasses(),
                                                                    .editors = &compilerEditors_});
    shellCompiler_ = std::make_unique<vl::SessionShellCompiler>(*session_, compiler_, boxes_);
    // The project is passed as a function, not a pointer: project_ is still empty here and is
    // filled by StartProjectsGuarded, so a pointer taken now would stay null.
    appOptions_ =
        std::make_unique<vl::ApplicationOptions>(vl::AppOptionLinks{.settings = *settings_,
                                                                    .frontEnd = frontEnd_,
                                                                    .options = options_,
                                                                    .communication = communication_,
                                                                    .compiler = *shellCompiler_,
                                                                    .targetless = targetless_,
                                                                    .project = [this] { return project_.get(); }},
                                                 static_cast<vl::OptionViews&>(*this));
    // Set once the settings, session and link exist, because EndSession uses them without checking
    // for null. It does check the project, window and editors, which may still be missing when the
    // session ends early.
    dispatcher_.SetSessionEndHandler([this] { EndSession(); });
    vl::currentApplication = this;
}

// Function help with what it is made with: the program's text windows' state,
// the lookup window's font and colours from the settings, the application's boxes.
struct vlwApp::FunctionHelpParts {
    // Builds the look afresh from the settings at each call, so a font or colour changed in the
    // settings shows up the next time EditorLook() is asked.
    class SettingsLook final : public TextLookSource {
    public:
        explicit SettingsLook(vl::IdeSettings& settings) : settings_(settings) {}
        TextLook EditorLook() const override {
            const vl::WindowLook& stored = settings_.Look(vl::WindowKind::LibraryLookup);
            auto color = [](const vl::ColorSetting& setting) {
                return TextColorSetting{setting.useDefault != 0, static_cast<COLORREF>(setting.color)};
            };
            // An empty stored face name becomes "System". A colour with a nonzero useDefault keeps
            // its stored value beside the flag, so the receiver can tell a default from a chosen
            // colour.
            TextLook look;
            look.font.faceName = stored.font.faceName.empty() ? std::string("System") : stored.font.faceName;
            look.font.height = stored.font.height;
            look.font.weight = stored.font.weight;
            look.foreground = color(stored.foreground);
            look.background = color(stored.background);
            look.selectionForeground = color(stored.selectionForeground);
            look.selectionBackground = color(stored.selectionBackground);
            return look;
        }

    private:
        vl::IdeSettings& settings_;
    };
    // The callbacks hold the application by reference and read session_ when called. Printing asks
    // for the environment frame at that moment too, and does nothing if it is not a cMainFrame.
    FunctionHelpParts(vlwApp& app, vl::IdeSettings& settings, FunctionHelpModals& modals)
        : look(settings),
          help(FunctionHelpServices{
              .descriptions = [&app] { return app.session_->LibraryDescriptions(); },
              .libraryKey = [&app] { return app.session_->LibraryKey(); },
              .shared = app.textWindows_,
              .look = look,
              .beeper = beeper,
              .boxes = app.boxes_,
              .browserSelection = browserSelection,
              .showHelp = [&app](uint32_t context) { app.ShowHelp(context); },
              .print =
                  [](cTextDisplay& pane, const QString& title) {
                      if (auto* frame = qobject_cast<cMainFrame*>(vl::EnvironmentFrame()))
                          frame->PrintCommands().Print(pane, title);
                  }},
               modals) {}

    // The order of these members matters. C++ initialises them as declared, and help is given
    // look, beeper and browserSelection; placed above them, it would be built from objects that do
    // not exist yet. Destruction runs the other way, so help goes first.
    SettingsLook look;
    QtBeeper beeper;
    // The library browser's selection (128 characters).
    std::string browserSelection = std::string(128, '\0');
    FunctionHelp help;
};

// The bundle is a snapshot. The entries made by dereferencing need a finished constructor, while
// the pointers for the project, frame, main window, debugger and commands are null until those
// exist. Ask for new Parts() at each step rather than keeping one: the pointers in an old bundle
// do not follow when project_ is filled or the windows go.
vl::AppParts vlwApp::Parts() {
    return {.boxes = boxes_,
            .settings = *settings_,
            .dispatcher = dispatcher_,
            .link = *targetComm_,
            .requests = *targetRequests_,
            .session = *session_,
            .compiler = *shellCompiler_,
            .environment = environmentState_,
            .progress = progress_,
            .passPhrase = passControl_,
            .passPhraseDialog = passDialog_,
            .debugInfo = debugInfoStore_,
            .options = *appOptions_,
            .frontEnd = frontEnd_,
            .project = options_,
            .targetless = targetless_,
            .statusPanes = statusPanes_,
            .documents = documents_,
            .communication = communication_,
            .stdioOptions = stdioOptions_,
            .stdioOutput = stdio_,
            .files = files_,
            .title = title_,
            .versionText = versionText_,
            .libraryDirectoryFile = libraryDirectoryFile_,
            .compiledFileName = compiledFileName_,
            .mainWindowMode = mainWindowMode_,
            .currentProject = project_.get(),
            .frame = frame_,
            .main = mainWindow_,
            .functionHelp = GetFunctionHelp(),
            .debugger = appDebugger_.get(),
            .debuggerWindows = debuggerWindows_.get(),
            .compileCommands = compileCommands_.get(),
            .editors = editors_.get()};
}

// The vl:: is needed: inside the class the bare name finds this member, which takes one argument,
// and the call would not compile. The path involved, files_.ProjectPath, is the one
// StartProjectsGuarded later hands to StartProjects.
void vlwApp::TakeProjectArgument(const std::string& argument) {
    vl::TakeProjectArgument(argument, start_.currentDirectory, files_.ProjectPath);
}

// Null before InitMainWindow has made the function help and again once the destructor has reset
// it, so callers have to check.
FunctionHelp* vlwApp::GetFunctionHelp() const { return functionHelp_ ? &functionHelp_->help : nullptr; }

// TermInstance runs here unless it was called before, so the link is closed and the executable
// lock released while all parts still exist. The rest is taken down from the users to the things
// used.
vlwApp::~vlwApp() {
    if (!terminated_) TermInstance();
    // The function dialog is closed at exit, before the windows go.
    functionHelp_.reset();
    // The child windows go while the debugger, the commands and the editors'
    // parts they point at still exist.
    if (mainWindow_) DeleteFrames(*mainWindow_);
    // appDebugger_ goes after the compile commands, the board events, the debugger windows and the
    // program run, because all four were built on it or on parts of it. Resetting it earlier would
    // leave them with dangling references.
    compileCommands_.reset();
    boardEvents_.reset();
    debuggerWindows_.reset();
    debuggerProgramRun_.reset();
    appDebugger_.reset();
    commands_.reset();
    windowFactories_.Set(vl::FamilyWindow::Message, {});
    // The frame was given the main window when it was built, so the main window gets no delete of
    // its own here. Both pointers are set to null because callbacks such as closeWaiting, and
    // methods such as ShowToolbar, test them before use.
    delete frame_;
    frame_ = nullptr;
    mainWindow_ = nullptr;
    // Cleared only if it still names this object, so destroying an older application does not wipe
    // out the entry of one constructed after it.
    if (vl::currentApplication == this) vl::currentApplication = nullptr;
}

// Without a replacement in the start data this dereferences help_, which InitMainWindow makes near
// its beginning. Calling it before then would dereference null.
vl::DialogHelp& vlwApp::HelpOfDialogs() { return start_.dialogHelp ? *start_.dialogHelp : *help_; }

// Each object here takes references to those made before it: function help, editors, main window,
// frame, debugger, compile commands, shell commands, debugger windows. A new part belongs after
// everything it dereferences. It is meant to run once, after InitInstance has set title_ and
// versionText_.
void vlwApp::InitMainWindow() {
    // Appends to the title, so a second call would add the version twice. The version text brings
    // its own leading space.
    title_ += versionText_;
    textWindows_.SetTabSize(settings_->tabs);
    help_ = std::make_unique<vl::ShellHelp>(boxes_, vl::HelpFilesOf(*settings_));
    functionHelp_ = std::make_unique<FunctionHelpParts>(
        *this, *settings_, start_.functionHelpModals ? *start_.functionHelpModals : FunctionHelpModals::Program());
    // The editors use the function help for lookups, so functionHelp_ has to be there already.
    editors_ = std::make_unique<vl::ShellEditors>(
        vl::ShellEditorLinks{.settings = *settings_,
                             .shared = textWindows_,
                             .frontEnd = frontEnd_,
                             .debugInfo = debugInfoStore_,
                             .diagnostics = session_->CompileDiagnostics().list,
                             .compiledFile = compiledFileName_,
                             .programPath = start_.programPath,
                             .functionLookup = functionHelp_->help,
                             .boxes = boxes_,
                             .help = *help_,
                             .dialogs = start_.editorDialogs});
    // Ports() hands out this application and libraryFiles_ as interfaces, so the window calls back
    // into an object that is still starting up. The methods behind those calls therefore test
    // members that InitMainWindow fills in later.
    mainWindow_ = new cMainWindow(static_cast<vl::MainWindowOwner&>(*this),
                                  vl::MainWindowServices{.documents = documents_,
                                                         .comm = *targetComm_,
                                                         .requests = *targetRequests_,
                                                         .communication = communication_,
                                                         .compiler = *shellCompiler_,
                                                         .progress = progress_,
                                                         .boxes = boxes_,
                                                         .passPhrase = passControl_,
                                                         .windows = windowFactories_,
                                                         .statusPanes = statusPanes_,
                                                         .debugMarks = debugMarks_,
                                                         .ports = Ports(),
                                                         .settings = settings_.get(),
                                                         .editors = &editors_->Parts(),
                                                         .recentFiles = &recentFiles_});
    // The first callback opens or activates the editor for a path. The second yields null when the
    // window found is not a cTextEdit, so its result has to be checked before use.
    editorLines_ = std::make_unique<EditorLinesFromViews>(
        editors_->Parts().views,
        [this](const std::string& path) { mainWindow_->GetEditor(path.c_str(), vl::kWindowActivate); },
        [this] { return dynamic_cast<cTextEdit*>(mainWindow_->GetEditor(nullptr, 0)); });
    // Queued, so ShowModified runs on a later turn of the event loop and not inside the code that
    // emitted the signal. The insert mode below has no such delay when sender and receiver share a
    // thread.
    QObject::connect(editors_.get(), &vl::ShellEditors::ModifiedShown, mainWindow_, &cMainWindow::ShowModified,
                     Qt::QueuedConnection);
    QObject::connect(editors_.get(), &vl::ShellEditors::InsertModeShown, mainWindow_, &cMainWindow::ShowInsertMode);
    editors_->RegisterMessageWindow(*mainWindow_, windowFactories_);
    // The frame gets a plain pointer to these links, so a member holds them instead of a local
    // that would be gone when this method returns.
    frameLinks_.reset(
        new vl::FrameCommandLinks{.options = *appOptions_,
                                  .title = title_,
                                  .versionText = versionText_,
                                  .documents = documents_});
    frame_ = new cMainFrame(QString::fromStdString(settings_->distribution), mainWindow_, frameLinks_.get(), nullptr,
                            nullptr, &functionHelp_->help);
    QObject::connect(frame_, &cMainFrame::Closed, frame_, [this] { MainWindowClosed(); });
    // The debugger over the main window it drives; the windows only read its
    // marks.
    appDebugger_ = std::make_unique<vl::AppDebugger>(vl::AppDebuggerLinks{.documents = documents_,
                                                                          .main = *mainWindow_,
                                                                          .commands = frame_->Commands(),
                                                                          .marks = debugMarks_,
                                                                          .session = *session_,
                                                                          .requests = *targetRequests_,
                                                                          .comm = *targetComm_,
                                                                          .boxes = boxes_});
    // Board events are delivered to the debugger's run object, so this has to follow appDebugger_,
    // and the destructor resets the two in the opposite order.
    boardEvents_ = std::make_unique<BoardEvents>(*targetComm_, *targetRequests_, appDebugger_->Run());
    debuggerProgramRun_ = std::make_unique<vl::DebuggerProgramRun>(
        appDebugger_->Run(), appDebugger_->BreakpointTable(), appDebugger_->Host().keepCaret);
    // Needs the frame, the debugger views and the program run from above, and help_ through
    // HelpOfDialogs(). The last lines of this call dereference them without a check.
    compileCommands_ = std::make_unique<vl::ShellCompileCommands>(
        vl::ShellCompileLinks{.documents = documents_,
                              .session = *session_,
                              .compiler = *shellCompiler_,
                              .communication = communication_,
                              .project = options_,
                              .projectDefines = projectDefines_,
                              .files = files_,
                              .settings = *settings_,
                              .environment = environmentState_,
                              .comm = *targetComm_,
                              .requests = *targetRequests_,
                              .debugViews = appDebugger_->Views(),
                              .progress = progress_,
                              .boxes = boxes_,
                              .help = HelpOfDialogs(),
                              .programDirectory = start_.programDirectory,
                              .pauses = start_.pauses,
                              .compiledFileName = compiledFileName_},
        *mainWindow_, *frame_, *debuggerProgramRun_);
    // The callbacks let a project command refresh the caption and the editors without knowing this
    // class. Both read their members when called, not now.
    commands_ =
        std::make_unique<vl::ShellCommands>(*frame_, editors_->Dialogs(), *help_,
                                            vl::ProjectParts{.module = projectModule_,
                                                             .environment = ProjectSettings(),
                                                             .current = project_,
                                                             .files = files_,
                                                             .updateCaption = [this] { UpdateMainCaption(); },
                                                             .settingsChanged = [this] { editors_->ApplySettings(); }});
    // Dereferences compileCommands_, so it cannot move above its creation. The debugger windows
    // register their commands after this, which is why the actions are refreshed once more below.
    RegisterApplicationCommands();
    debuggerWindows_ = std::make_unique<vl::DebuggerWindows>(vl::DebuggerWindowLinks{
        .debugger = *appDebugger_,
        .main = *mainWindow_,
        .documents = documents_,
        .comm = *targetComm_,
        .compiler = *shellCompiler_,
        .help = HelpOfDialogs(),
        .windows = windowFactories_,
        .shared = textWindows_,
        .lookup = functionHelp_->help,
        .settings = settings_.get(),
        .stdioOptions = &stdioOptions_,
        .stdioOutput = &stdio_,
        .options = *appOptions_,
        .compile = compileCommands_->Commands(),
        .flashSizeBytes = [this] { return session_->FlashSizeBytes(); }});
    debuggerWindows_->RegisterCommands(frame_->Commands());
    frame_->Actions().Refresh();
    // The settings store edges while Qt wants a width and height: left 100 and right 900 give 900
    // - 100 = 800. An unusable rectangle is skipped, as it would ask for a zero or negative size.
    if (vl::UsableRectangle(*settings_))
        frame_->setGeometry(settings_->left, settings_->top, settings_->right - settings_->left,
                            settings_->bottom - settings_->top);
}

// Returns true or throws; there is no path that returns false. The settings come first because the
// windows, the project and the caption are made from them, and the frame is shown before the slow
// project start.
bool vlwApp::InitInstance() {
    targetless_ = TargetlessBoardConfig{};
    settings_->LoadSettings();
    // Keeps at most 127 characters of the product name. InitMainWindow appends the version
    // afterwards, so the finished title can be longer.
    title_ = std::string(GetResourceString(kMsgProductName)).substr(0, 127);
    // Minor and revision are printed without a dot between them: major 5, minor 2, revision 1 and
    // suffix "b" give " 5.21b". snprintf cuts the text at 31 characters and ends it with a
    // terminator, so the buffer cannot overflow.
    char version[32];
    std::snprintf(version, sizeof version, " %d.%d%d%s", GetVersionMajor(), GetVersionMinor(), GetVersionRevision(),
                  GetVersionSuffix());
    versionText_ = version;
    // Taken before any window is made and given back by TermInstance, which the destructor calls
    // if nobody else has.
    vl::AcquireExecutableLock(vl::ExecutableLockSlot(), start_.programPath);

    InitMainWindow();
    if (settings_->zoomed)
        frame_->showMaximized();
    else
        frame_->show();
    PaintFrameNow();
    settings_->ReportFileProblems(boxes_);

    mainWindowMode_ = 0;
    compiledFileName_.clear();
    // A problem with the tips file brings up a warning and start-up goes on. The profile is still
    // asked, with 0 as its default, so a missing Startup entry means no tip is shown.
    const std::string tips = vl::TipsFileToRead(TipsFile());
    if (const std::optional<std::string> problem = vl::TipsFileProblem(TipsFile()))
        boxes_.Show({nullptr, *problem, GetResourceString(kMsgProductName), vl::BoxKind::Warning, vl::BoxButtons::Ok});
    if (vl::GetPrivateProfileInt("TipOfTheDay", "Startup", 0, tips) != 0) {
        steps_->ShowTipOfTheDay(Parts());
    }

    // Errors of the xErr and xTCErr kinds are reported inside this call, so the file argument, the
    // status bar and the recovered texts get their turn even when the project could not be
    // started.
    StartProjectsGuarded();
    OpenFileArgument();
    ShowStatusBarReady();
    OfferRecoveredTexts();
    // The steps above can show boxes and run events, so the program may have been told to end
    // meanwhile. Throwing here keeps the caller from going on with an application that is already
    // closing.
    if (ending_ || mainWindow_->Core().Ending()) throw AtSite<xUserCancel>(error_site::kStartupEnded);
    UpdateMainCaption();
    // What start-up left for the window system (activations after the
    // progress box) is handled before the caller goes on.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
}

// A file named on the command line opens once the project is loaded (the
// settings always name a project here, so waiting for an empty project path
// would never open it), beside the project's own files; when the project
// has reopened it already, that editor comes to the front. A project file
// named there was made the project instead. A missing file is reported by
// the opening, and start-up goes on.
void vlwApp::OpenFileArgument() {
    // The empty test also protects path.front() below, which is undefined on an empty string.
    if (start_.fileArgument.empty() || vl::ProjectArgumentPath(start_.fileArgument, start_.currentDirectory)) return;
    std::string path = start_.fileArgument;
    // A relative name is joined by plain concatenation, so the current directory has to end in a
    // slash: "/work/" and "a.c" give "/work/a.c", but "/work" would give "/worka.c".
    if (path.front() != '/') path = start_.currentDirectory + path;
    steps_->OpenFile(Parts(), path);
}

// The frame is drawn before the slow steps of start-up (the BIOS load waits
// on a board that may not answer): the window system maps it and it paints
// now, rather than standing empty until the event loop runs. No user input
// is taken meanwhile.
void vlwApp::PaintFrameNow() {
    // Polls about every 5 ms for at most about a second, then goes on, so a window that is never
    // exposed cannot hold up start-up. A frame without a native window skips the wait altogether.
    constexpr int kExposeWaitMs = 1000;
    constexpr int kPauseMs = 5;
    QElapsedTimer waited;
    waited.start();
    QWindow* window = frame_->windowHandle();
    while (window && !window->isExposed() && waited.elapsed() < kExposeWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Tested again because the events just handled may have exposed the window; that saves a
        // needless pause.
        if (!window->isExposed()) QThread::msleep(kPauseMs);
    }
    frame_->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Without a status bar the whole method is skipped, the run state of the main window included.
// Called after the project start, so the connection text shows the communication settings as they
// then stand.
void vlwApp::ShowStatusBarReady() {
    if (!frame_->StatBar()) return;
    statusPanes_.SetReady(true);
    mainWindow_->SetRunState(0);
    statusPanes_.ShowInsertMode(true);
    targetComm_->ShowConnectionText(communication_.GetCommSettings());
}

vl::TipsFileChoice vlwApp::TipsFile() const {
    return vl::ChooseTipsFile(start_.programDirectory, start_.configurationDirectory);
}

// Registers the handlers that need the finished frame and compile commands. The option commands
// hold references to optionHost_ and optionChoosers_, so these are members and are made first.
void vlwApp::RegisterApplicationCommands() {
    compileCommands_->Register(frame_->Commands());
    frame_->Commands().SetHandler(vl::kCmCompileTargetless, [this] { mainWindow_->Run([this] { CmCompileTargetless(); }); });
    frame_->Actions().Refresh();  // the option checks from the settings
    // The path callback is how a library directory chosen in the options reaches
    // libraryDirectoryFile_, replacing the one picked at start-up.
    optionHost_ = std::make_unique<vl::ShellOptionHost>(
        *mainWindow_, *appOptions_, HelpOfDialogs(), start_.programDirectory,
        [this](const std::string& path) { libraryDirectoryFile_ = path; });
    optionChoosers_ = std::make_unique<vl::QtOptionChoosers>();
    optionCommands_ = std::make_unique<vl::OptionCommands>(
        vl::OptionCommandLinks{.mainWindow = *mainWindow_,
                               .host = *optionHost_,
                               .choosers = *optionChoosers_,
                               .settings = *settings_,
                               .project = [this] { return project_.get(); },
                               .compiler = compiler_,
                               .options = options_,
                               .files = files_,
                               .frontEnd = frontEnd_,
                               .stdio = stdio_,
                               .communication = communication_,
                               .shellCompiler = *shellCompiler_,
                               .link = *targetComm_,
                               .boxes = boxes_,
                               .tipsFile = TipsFile(),
                               .settingsChanged = [this] { editors_->ApplySettings(); }},
        vl::OptionDialogRunner::Program());
    optionCommands_->Register(frame_->Commands());
    // What follows this return is skipped when showTC is empty. A command that does not depend on
    // that library has to be registered above it.
    if (!start_.showTC) return;  // command 59 stays disabled without the library
    frame_->Commands().SetHandler(vl::kCmTargetlessSetup, [this] {
        mainWindow_->Run([this] {
            vl::CmTargetlessSetup(start_.showTC, static_cast<QWidget*>(mainWindow_), targetless_, project_.get());
        });
    });
    frame_->Actions().Refresh();
}

// Command 57: the program compiled for the board of the targetless set-up.
void vlwApp::CmCompileTargetless() {
    // The set-up's values are copied at each run, so a board changed since the last compile is
    // used. The environment has to get the board before the compile command below starts.
    EnvironmentState::TargetlessBoard board;
    board.boardId = targetless_.BoardId;
    board.cpuId = targetless_.CpuId;
    board.crystalHz = targetless_.CrystalHz;
    board.ramKBytes = targetless_.RamKBytes;
    board.flashKBytes = targetless_.FlashKBytes;
    // The name fills all 256 bytes when the set-up wrote no terminator.
    board.name.assign(targetless_.BoardName, strnlen(targetless_.BoardName, sizeof targetless_.BoardName));
    environmentState_.SetTargetlessBoard(std::move(board));
    compileCommands_->Commands().CmCompileTargetless();
}

// The try blocks are nested because an exception thrown in a handler is not caught by the other
// handlers of the same try. The inner one turns std::bad_alloc into xNoMem, and the outer ones can
// then report it like other errors. Every handler outside hides the progress box before anything
// else.
void vlwApp::StartProjectsGuarded() {
    try {
        try {
            progress_.Show(false, "", "");
            projectModule_ = ProjectModuleState{};
            const std::string folder =
                ChooseProjectDirectory(start_.programDirectory, vl::DataDirectory());
            // project_ stays as it was if StartProjects throws, since the assignment is then not
            // reached. Code that runs after this method therefore has to allow for an empty
            // project_.
            project_ = StartProjects(projectModule_, ProjectSettings(), folder, files_.ProjectPath,
                                     settings_->factoryProject, settings_->defaultProject);
            // The compiler starts after the project: the settings file's
            // values replace the compiler options the project pushed.
            compiler_.ReadSettingsFile(
                {start_.programDirectory, start_.currentDirectory, start_.configurationDirectory}, boxes_);
            // The user's own library file counts only when it is both switched on and named.
            // Switched on with an empty name falls back to the program directory joined with the
            // default, so the path is not left empty.
            libraryDirectoryFile_ = options_.UseLibFile && !files_.LibraryDirectoryFileName.empty()
                                        ? files_.LibraryDirectoryFileName
                                        : start_.programDirectory + frontEnd_.DefaultLibDir;
            // The environment is prepared only if the library path exists, as || stops at the
            // first true operand. A missing path and a nonzero result lead to the same error, and
            // the throw skips the recent menu, the refreshes and the BIOS load below.
            if (!std::filesystem::exists(libraryDirectoryFile_) || session_->PrepareCompilerEnvironment() != 0)
                throw AtSite<xFileOpen>(error_site::kNoLibraryDirectory, kMsgNoLibraryDirectory,
                                        libraryDirectoryFile_.c_str());
            steps_->RebuildRecentMenu(Parts());
            if (frame_) frame_->Actions().Refresh();  // the project's option checks
            if (editors_) editors_->ApplySettings();     // the project's message limits
            // A TCP connection skips the BIOS load. The progress box is still up during the load
            // and is hidden after it.
            if (!communication_.GetCommSettings().UseTcp) LoadBiosAtStart();
            progress_.Hide();
        } catch (const std::bad_alloc&) {
            throw AtSite<xNoMem>(error_site::kStartupOutOfMemory);
        }
    } catch (xTCErr& error) {
        // xTCErr is tried before xErr, so an error that fits both is shown in a box rather than
        // written to the message window.
        progress_.Hide();
        error.ShowError(boxes_, frame_);
    } catch (xErr& error) {
        progress_.Hide();
        steps_->ShowStartupFailure(Parts(), error.Text());
    } catch (...) {
        // Other exceptions are not handled here, but the progress box must not stay on the screen
        // while they travel up to the caller.
        progress_.Hide();
        throw;
    }
}

// On a serial link start-up puts the BIOS into the board as command 55
// does; the command's guard reports its own failures.
void vlwApp::LoadBiosAtStart() { steps_->LoadBios(Parts()); }

// Gives an empty list before the main window exists or after it has gone, so callers can loop over
// the result without a check.
std::vector<EditorFrameInfo> vlwApp::EditorFrames() {
    return mainWindow_ ? mainWindow_->EditorFrames() : std::vector<EditorFrameInfo>{};
}

void vlwApp::ReopenFile(const FileWindowRecord& record) { steps_->ReopenFile(Parts(), record); }

namespace vl {

// Needs a main window in the bundle; there is no null check. The lambda holds path by reference,
// so Run has to call it before this method returns.
void StartupSteps::OpenFile(const AppParts& parts, const std::string& path) {
    cMainWindow& main = *parts.main;
    main.Run([&main, &path] { main.GetEditor(path.c_str(), kWindowActivate); });
}

void StartupSteps::ShowTipOfTheDay(const AppParts& parts) { parts.frame->Commands().Execute(kCmTipOfTheDay); }

void StartupSteps::RebuildRecentMenu(const AppParts& parts) {
    if (cMainWindow* main = parts.main) main->RebuildRecentFilesMenu();
}

// Without compile commands nothing is loaded. With them the main window is taken for granted,
// because InitMainWindow creates it first.
void StartupSteps::LoadBios(const AppParts& parts) {
    ShellCompileCommands* commands = parts.compileCommands;
    if (commands) parts.main->Run([commands] { commands->Commands().CmLoadBios(); });
}

void StartupSteps::ReopenFile(const AppParts& parts, const FileWindowRecord& record) {
    if (cMainWindow* main = parts.main) main->ReopenFile(record);
}

// The text goes into the message window, which is created if needed and brought to the front. If
// there is no main window, or the window returned is not a cTextMessage, the text is dropped
// without an error.
void StartupSteps::ShowStartupFailure(const AppParts& parts, const std::string& text) {
    cMainWindow* main = parts.main;
    if (!main) return;
    if (auto* window = qobject_cast<cTextMessage*>(main->ShowMessageWindow(kWindowCreate | kWindowActivate)))
        window->AppendLine(text.c_str());
}

}  // namespace vl

void vlwApp::ShowToolbar(bool visible) {
    if (frame_) frame_->ShowToolbar(visible);
}

// debuggerWindows_ is the last part InitMainWindow makes and is gone during the later steps of the
// destructor, so a refill asked for outside that span is ignored.
void vlwApp::RefillRegisterWindow() {
    if (debuggerWindows_) debuggerWindows_->RefillRegisterWindow();
}

void vlwApp::RefillAssemblyWindow() {
    if (debuggerWindows_) debuggerWindows_->RefillAssemblyWindow();
}

// This object serves as both the help and the project port; the library question goes to a small
// separate object that asks the session.
vl::IdePorts vlwApp::Ports() {
    return {.help = *this,
            .project = *this,
            .libraries = libraryFiles_};
}

void vlwApp::ShowHelp(uint32_t context) { help_->ShowHelp(mainWindow_, context); }

// Exit saves the project before the editors close; a project that cannot be
// written is told, and closing goes on.
void vlwApp::SaveProject() {
    // An xErr is shown and swallowed so that closing can continue; exceptions of other types still
    // reach the caller. Without a project there is nothing to save.
    if (!project_) return;
    try {
        project_->Save();
    } catch (xErr& error) {
        error.ShowError(boxes_, frame_);
    }
}

bool vlwApp::SessionLibraryFiles::IsEncryptedFile(const std::string& file) {
    return session_->IsEncryptedLibraryFile(file);
}

ProjectEnvironment vlwApp::ProjectSettings() {
    return ProjectEnvironment{.communication = communication_,
                              .compiler = compiler_,
                              .frontEnd = frontEnd_,
                              .files = files_,
                              .stdio = stdio_,
                              .targetless = targetless_,
                              .recentFiles = recentFiles_,
                              .options = options_,
                              .windows = *this,
                              .progress = progress_,
                              .boxes = boxes_};
}

// A project "demo" gives the caption "demo - " followed by the distribution name. The default
// project, or none, gives the distribution name alone, though the status pane still receives the
// base name of the project path.
void vlwApp::UpdateMainCaption() {
    if (!frame_) return;
    const std::string name = GetPathBaseName(files_.ProjectPath);
    const bool isDefault = !project_ || project_->IsDefaultProject();
    const std::string caption = isDefault ? settings_->distribution : name + " - " + settings_->distribution;
    statusPanes_.ShowProjectName(name);
    frame_->setWindowTitle(QString::fromStdString(caption));
}

// Without a frame the state stays empty, and the settings can tell that apart from a frame at
// position 0, 0. The search state is stored before the settings are written, so that it is saved
// with them.
void vlwApp::SaveSettings() {
    std::optional<vl::FrameState> state;
    if (frame_) {
        // Right and bottom are computed because QRect::right() is left + width - 1 for historical
        // reasons in Qt. With left 100 and width 800 this stores 900, where right() would give 899
        // and lose a pixel.
        const QRect rect = frame_->frameGeometry();
        state = vl::FrameState{frame_->isMaximized(), frame_->isMinimized(),
                               {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()}};
    }
    if (editors_) editors_->StoreSearchState();
    settings_->SaveSettings(state);
}

// The boxes are switched over first, because the steps after it can fail and would otherwise wait
// for an answer. Unsaved edits are kept before the project and settings are saved, and the link is
// closed last.
void vlwApp::EndSession() {
    sessionEnded_ = true;
    // Nothing may ask the user now: boxes answer on standard error. Edits
    // nobody answered for are kept as recovery copies.
    boxes_.EndSession();
    if (!editsSettled_) KeepUnsavedEdits();
    // The error is dropped here, unlike in SaveProject, so that a project that cannot be written
    // does not keep the settings from being saved or the link from being closed.
    if (project_) {
        try {
            project_->Save();
        } catch (xErr&) {
        }
    }
    // With a main window the saving is left to it; the direct call covers a session that ends
    // before the window exists or after it has gone.
    if (mainWindow_)
        mainWindow_->SaveAllSettings();
    else
        SaveSettings();
    try {
        targetComm_->CloseTargetConnection();
    } catch (xErr&) {
    }
    // Qt's exit also marks the thread as quitting, and every event loop
    // started after that (a modal dialog's) returns at once; so it is asked
    // for only when a loop is running to end.
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

// The program ends once its main window has closed, wherever the close was
// taken: in the event loop's own turn, inside the loop of a box, or while
// start-up still runs (there is then no loop to end: the caller runs none).
void vlwApp::MainWindowClosed() {
    // Set before the loop is looked at, so the close is on record even when no event loop is
    // running and exit() is not called.
    mainWindowClosed_ = true;
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void vlwApp::TermInstance() {
    // Set first, so the destructor does not run this a second time even if something below throws.
    terminated_ = true;
    // A link that fails to close with an xErr must not keep the executable lock held, so the error
    // is dropped and the release below still runs.
    try {
        targetComm_->CloseTargetConnection();
    } catch (xErr&) {
    }
    vl::ReleaseExecutableLock(vl::ExecutableLockSlot());
}
