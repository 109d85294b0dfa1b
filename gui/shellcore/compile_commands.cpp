#include "compile_commands.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "appglobals.h"
#include "diskpath.h"
#include "envsettings.h"
#include "resources.h"
#include "xerr.h"

namespace vl {

namespace {

constexpr uint8_t kStartBiosFlash = 2;
constexpr uint8_t kStartBiosRam = 1;

// The wait cursor for as long as a scope lasts, whatever way it ends.
class WaitCursor {
public:
    explicit WaitCursor(CompileViewPort& views) : views_(views) { views_.SetWaitCursor(true); }
    ~WaitCursor() { views_.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    CompileViewPort& views_;
};

// A file named by a setting below the program directory; the setting may
// use either separator. Found on disk as it is named, else kept as made.
std::string ProgramFile(const std::string& directory, std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::string path = name.starts_with('/') ? name : directory + name;
    return FindOnDisk(path).value_or(path);
}

}  // namespace

CompileCommands::CompileCommands(const CompileCommandLinks& links)
    : compiler_(links.compiler),
      target_(links.target),
      views_(links.views),
      run_(links.run),
      main_(links.main),
      communication_(links.communication),
      environment_(links.environment),
      progress_(links.progress),
      boxes_(links.boxes),
      options_(links.options),
      programDirectory_(links.programDirectory),
      random_(links.random),
      pauses_(links.pauses) {}

bool CompileCommands::Tcp() const { return communication_.GetCommSettings().UseTcp != 0; }

const LoaderBaudRates& CompileCommands::Rates() const { return communication_.GetLoaderBaudRates(); }

void CompileCommands::SetBaudRate(int32_t baud) {
    CommSettings settings = communication_.GetCommSettings();
    settings.CurrentBaudRate = baud;
    communication_.SetCommSettings(settings);
}

void CompileCommands::SetBiosLoaded(bool loaded) { environment_.SetBiosLoaded(loaded); }

void CompileCommands::SetDebugMode(int mode) { main_.SetDebugMode(mode); }

void CompileCommands::ShowBox(MessageId number) {
    boxes_.Show(MessageBoxRequest{views_.Owner(), GetResourceString(number),
                                  GetResourceString(kMsgCompilerCaption), BoxKind::Plain, BoxButtons::Ok});
}

std::string CompileCommands::BuildBiosSourcePath() const {
    const CompileCommandOptions options = options_();
    std::string path = options.useBiosFile && !options.biosFile.empty()
                           ? options.biosFile
                           : programDirectory_ + "bios/" + options.defaultBios;
    std::replace(path.begin(), path.end(), '\\', '/');
    return FindOnDisk(path).value_or(path);
}

FrameEditor* CompileCommands::FindBiosEditFrame() {
    if (main_.biosSourcePath.empty()) return nullptr;
    return views_.FindEditorByFileName(main_.biosSourcePath);
}

int32_t CompileCommands::CompileState() const { return environment_.State().CompileState; }

bool CompileCommands::CanCompileToTarget() { return views_.HasEditorWindow() && !TargetCompileBusy; }

// ---- the compile to the board ----

void CompileCommands::CmCompileToTarget() {
    TargetCompileBusy = true;
    views_.EnableCompileButton(false);
    struct Done {
        CompileCommands& self;
        // Cleared first: the button's rule reads it when it is enabled again.
        ~Done() {
            self.TargetCompileBusy = false;
            self.views_.EnableCompileButton(true);
        }
    } done{*this};

    const CompileCommandOptions options = options_();
    main_.biosSourcePath = BuildBiosSourcePath();
    bool biosChanged = false;
    if (const std::optional<std::time_t> time = views_.FileTime(main_.biosSourcePath)) {
        biosChanged = time != BiosSourceTime;
        BiosSourceTime = time;
    }
    if (views_.MessageWindowExists()) {
        views_.ClearMessageWindow();
        views_.HideMessageWindow();
    }
    BiosLoadNote = false;
    TakeIncludeRst(options);

    // Failures outside the nested guards (the change checks, the loaders)
    // end here: the guard handles them and nothing is compiled.
    main_.Run([&] {
        if (NeedsBiosLoad(options, biosChanged)) {
            FrameEditor* recent = views_.RecentEditor();
            main_.Run([this] { LoadBios(); });
            if (recent) views_.FocusEditor(*recent);
            if (!compiler_.IsBiosReloadNeeded()) RunProgramCompile();
            return;
        }
        if (PilotDownloadMode) {
            TargetStageScope loading(TargetStage::BiosLoad);
            PrepareBiosLoad();
            LoadColdLoader();
            LoadPilotBios();
        }
        RunProgramCompile();
    });
}

// Whether the BIOS goes first: the reasons in their order; the board's tag
// is read only on a serial link, on the port of the last BIOS build, when
// nothing else asks for a load.
bool CompileCommands::NeedsBiosLoad(const CompileCommandOptions&, bool biosChanged) {
    const int32_t port = communication_.GetCommSettings().Port;
    uint16_t boardTag = static_cast<uint16_t>(DebugTag - 1);
    // Each check is asked once: the settings check answers a change only
    // the first time it sees it.
    const bool asked = compiler_.IsBiosReloadNeeded() || biosChanged || compiler_.HaveLibrariesChanged() ||
                       compiler_.HaveBiosBuildSettingsChanged();
    if (!asked && port == BiosPort && Serial()) target_.GetTargetDebugTag(boardTag);

    FrameEditor* biosEditor = FindBiosEditFrame();
    return asked || (biosEditor && biosEditor->IsModified()) || port != BiosPort || boardTag != DebugTag;
}

void CompileCommands::RunProgramCompile() {
    main_.Run([this] { CompileAndLoad(kCompileModeTarget); });
}

// ---- the compile ----

int CompileCommands::CompileAndLoad(uint16_t mode) {
    const CompileCommandOptions options = options_();
    const bool bios = environment_.State().CompilingBios;
    if (CompileState() != 1) environment_.SetCompileState(0);
    FrameEditor* recent = views_.RecentEditor();

    // The compile's stage holds until its result is known (a cancel ends it
    // on the way out).
    std::optional<TargetStageScope> stage{std::in_place, bios ? TargetStage::BiosCompile : TargetStage::ProgramCompile};
    if (!PilotDownloadMode && Serial()) compiler_.ClearFlashBlockMap();
    if (!bios) {
        environment_.SetCompileBiosFirst(true);
        main_.StopPollTimer();
        if (Serial() && !environment_.State().TargetlessBuildActive && !PilotDownloadMode) {
            target_.ResetTarget();
            target_.Sleep(pauses_.resetSettleMs);
        }
    } else {
        main_.StopPollTimer();
    }
    if (main_.CurrentMode() != 0) SetDebugMode(0);

    if (!environment_.State().TargetlessBuildActive && !PilotDownloadMode) {
        if (bios) {
            SetBaudRate(Rates().PilotBios);
        } else {
            SetBaudRate(Rates().Bios);
            target_.Open(kLinkPacket);
        }
    }
    if (recent && !bios) {
        currentFile_ = recent->GetFileName();
        views_.SetCurrentFileName(currentFile_);
        views_.SetDebugEditor(recent);
        run_.SetExecutionFile(currentFile_);
        views_.FocusEditor(*recent);
    } else if (bios) {
        views_.SetDebugEditor(FindBiosEditFrame());
    }
    ShowCompileProgress();
    progress_.SetText(FormatNumbered(kMsgCompiling, currentFile_));
    compiler_.ClearDebugCaches();

    uint16_t result = 0;
    bool errorLeftNoDiagnostics = false;
    try {
        result = compiler_.CompileMainProgram(
            {.path = currentFile_,
             .bios = bios,
             .mode = mode,
             .biosSourcePath = main_.biosSourcePath,
             .biosEditor = FindBiosEditFrame(),
             .programEditor = bios ? nullptr : views_.FindEditorByFileName(currentFile_)});
    } catch (xUserCancel&) {
        return CompileCancelled(bios);
    } catch (xErr& error) {
        // Cancel pressed while a board request waited stops that request
        // with the link's error; it ends as the cancel itself, quietly.
        if (CancelledByUser()) return CompileCancelled(bios);
        errorLeftNoDiagnostics = compiler_.DiagnosticCount() == 0;
        compiler_.CloseOutputFile();
        progress_.Hide();
        if (!main_.Guard().PendingClose) error.ShowError(boxes_, views_.Owner());
        compiler_.ForceBiosReload();
        if ((bios && !environment_.State().CompileBiosFirst) || Tcp()) compiler_.SetBiosReloadNeeded(true);
        result = 2;
    } catch (...) {
        progress_.Hide();
        result = 2;
    }
    stage.reset();

    environment_.SetIncludeBios(true);
    environment_.SetCompileBiosFirst(false);
    progress_.Hide();
    if (result & 2) return CompileFailed(bios, errorLeftNoDiagnostics);
    return CompileSucceeded(mode, result, bios, options);
}

int CompileCommands::CompileCancelled(bool bios) {
    compiler_.CloseOutputFile();
    progress_.Hide();
    if (bios && !environment_.State().CompileBiosFirst) compiler_.SetBiosReloadNeeded(true);
    views_.ActiveChildToOrdinaryEditor();
    environment_.SetTargetlessBuild(false);
    return 0;
}

// The box's Cancel was pressed: its next poll says so.
bool CompileCommands::CancelledByUser() {
    try {
        progress_.Poll();
    } catch (xUserCancel&) {
        return true;
    }
    return false;
}

int CompileCommands::CompileFailed(bool bios, bool errorLeftNoDiagnostics) {
    if (bios) compiler_.SetBiosReloadNeeded(true);
    if (!errorLeftNoDiagnostics && (compiler_.DiagnosticCount() != 0 || compiler_.WarningCount() != 0))
        views_.ShowMessageWindow(false);
    environment_.SetTargetlessBuild(false);
    if (Tcp()) {
        compiler_.SetBiosReloadNeeded(true);
        target_.Close();
    }
    return 0;
}

int CompileCommands::CompileSucceeded(uint16_t mode, uint16_t result, bool bios,
                                      const CompileCommandOptions& options) {
    const bool targetless = environment_.State().TargetlessBuildActive;
    if (CompileState() == 1 && !bios && !targetless) {
        if (mode == kCompileModeTarget) {
            progress_.Hide();
            ShowBox(options.inRam ? kMsgLoadedIntoRam : kMsgLoadedIntoFlash);
            environment_.SetCompileState(2);
        }
    } else if ((mode != kCompileModeTarget || targetless) && options.inRam && !bios) {
        ShowBox(kMsgCompiledForRam);
    }

    const bool debugThis = CompileState() == 0 && mode == kCompileModeTarget && !bios && !targetless;
    const bool downloadOnly = Tcp() && options.tcpDownloadOnly;
    if (debugThis) {
        run_.ReadEnabledDebugOptions();
        if (downloadOnly) {
            target_.ResetTargetViaLoader();
            target_.Close();
            compiler_.SetBiosReloadNeeded(true);
        } else {
            SetDebugMode(1);
        }
    }

    if (result & 1)
        views_.ShowMessageWindow(true);
    else if (views_.MessageWindowExists())
        views_.ResetMessageEditors();

    if (debugThis) {
        if (downloadOnly) {
            boxes_.Show(MessageBoxRequest{views_.Owner(), "Program Successfully loaded and running on target",
                                          "Success", BoxKind::Plain, BoxButtons::Ok});
            return 1;
        }
        struct CaretKept {
            ProgramRunPort& run;
            explicit CaretKept(ProgramRunPort& port) : run(port) { run.KeepCaret(true); }
            ~CaretKept() { run.KeepCaret(false); }
        } caretKept{run_};
        if (!run_.StartProgram()) {
            SetDebugMode(0);
            return 1;
        }
        run_.ClearTargetBreakpoints();
        main_.StartPollTimer();
        run_.ShowExecutionPoint(false);
    }
    environment_.SetTargetlessBuild(false);
    return 1;
}

void CompileCommands::ShowCompileProgress() {
    const CompileCommandOptions options = options_();
    if (progress_.IsShown()) progress_.Hide();
    const bool targetless = environment_.State().TargetlessBuildActive;
    const MessageId caption = targetless ? (options.inRam ? kMsgCompilingToFilesRam : kMsgCompilingToFilesFlash)
                                         : (options.inRam ? kMsgCompilingToBoardRam : kMsgCompilingToBoardFlash);
    std::string text;
    if (targetless) {
        const EnvironmentState::TargetlessBoard& described = environment_.State().targetless;
        char board[320];
        std::snprintf(board, sizeof board, "Board: 0x%04x - %s", static_cast<unsigned>(described.boardId),
                      described.name.c_str());
        text = board;
    }
    progress_.Show(true, GetResourceString(caption), text);
}

// ---- the BIOS load ----

void CompileCommands::LoadBios() {
    const bool biosFirst = environment_.State().CompileBiosFirst;
    // The compile ends the targetless build; the load still is one.
    const bool targetless = environment_.State().TargetlessBuildActive;
    uint16_t loaded = 0;
    {
        TargetStageScope loading(TargetStage::BiosLoad);
        PrepareBiosLoad();
        loaded = CompileBios();
    }
    if (loaded == 0 && !targetless) {
        environment_.SetCompilingBios(false);
        return;
    }
    if (loaded != 0) {
        // Without a board there is no link to write the tag to.
        if (Serial() && !targetless) {
            DebugTag = random_();
            if (!PilotDownloadMode) target_.SetTargetDebugTag(DebugTag);
        }
        if (biosFirst) environment_.SetCompileBiosFirst(true);
        if (!environment_.State().CompileBiosFirst && BiosLoadNote && !options_().ndm) {
            if (!progress_.IsShown()) progress_.Show(false, "", "");
            progress_.SetText(GetResourceString(kMsgBiosLoaded));
            target_.WaitMilliseconds(pauses_.biosNoteMs);
            progress_.Hide();
        }
    }
    environment_.SetCompilingBios(false);
}

// Runs in the BIOS load's stage, which the caller holds.
void CompileCommands::PrepareBiosLoad() {
    const CompileCommandOptions options = options_();
    target_.Close();
    if (progress_.IsShown()) progress_.Hide();
    progress_.Show(true, "", "");
    if (Tcp()) target_.SetLinkRetryCount(0);
    if (views_.MessageWindowExists()) views_.HideMessageWindow();
    compiler_.SaveBiosBuildSettings();
    compiler_.RecordBiosBuild(options.includeRst);
    environment_.SetCompileBiosFirst(false);
    SetBiosLoaded(false);
    if (main_.CurrentMode() != 0) SetDebugMode(0);
    if (FrameEditor* recent = views_.RecentEditor()) views_.FocusEditor(*recent);
    if (environment_.State().TargetlessBuildActive) return;
    SetBaudRate(Rates().PilotBios);
    progress_.Hide();
    progress_.Show(true, "", "");
    progress_.SetText("Opening connection");
    target_.Open(kLinkRaw);
}

bool CompileCommands::LoadColdLoader() {
    if (environment_.State().TargetlessBuildActive) return true;
    progress_.Show(true, "", "");
    progress_.SetText(GetResourceString(kMsgSendingColdLoader));
    progress_.Poll();
    const bool sent = target_.SendColdLoader(ProgramFile(programDirectory_, options_().coldLoader),
                                             static_cast<uint32_t>(Rates().ColdLoader));
    progress_.Poll();
    progress_.Hide();
    return sent;
}

void CompileCommands::LoadPilotBios() {
    TargetStageScope sending(TargetStage::PilotBios);
    if (!environment_.State().TargetlessBuildActive) {
        progress_.Show(true, "", "");
        progress_.SetText("Sending Pilot Bios");
        progress_.Poll();
        target_.SendPilotBios(ProgramFile(programDirectory_, options_().pilotBios),
                              static_cast<uint32_t>(Rates().PilotBios));
        progress_.Poll();
        target_.Open(kLinkPacket);
        SetBaudRate(Rates().PilotBios);
        if (target_.SetTargetBaudRate(static_cast<uint32_t>(Rates().Bios))) {
            SetBaudRate(Rates().Bios);
            target_.Open(kLinkPacket);
        }
    }
    SetBiosLoaded(false);
}

uint16_t CompileCommands::CompileBios() {
    environment_.SetCompilingBios(true);
    bool coldLoaderSent = false;
    {
        WaitCursor busy(views_);
        coldLoaderSent = LoadColdLoader();
    }
    environment_.SetCompilingBios(coldLoaderSent);
    if (!coldLoaderSent) {
        progress_.Hide();
        ShowBox(kMsgColdLoaderNoDsr);
        progress_.Hide();
        compiler_.SetBiosReloadNeeded(true);
        environment_.SetCompilingBios(false);
        return 0;
    }
    main_.biosSourcePath = BuildBiosSourcePath();
    WaitCursor busy(views_);
    uint16_t result = 0;
    try {
        LoadPilotBios();
        compiler_.BeginBiosCode();
        compiler_.InitProgramSymbols();
        if (const std::optional<std::time_t> time = views_.FileTime(main_.biosSourcePath)) BiosSourceTime = time;
        currentFile_ = main_.biosSourcePath;
        views_.SetCurrentFileName(currentFile_);
        result = static_cast<uint16_t>(CompileAndLoad(kCompileModeTarget));
        BiosPort = communication_.GetCommSettings().Port;
    } catch (...) {
        environment_.SetCompilingBios(false);
        compiler_.SetBiosReloadNeeded(true);
        throw;
    }
    if (progress_.IsShown()) progress_.Hide();
    environment_.SetCompilingBios(false);
    return result;
}

void CompileCommands::ReconnectAtBiosBaudRate() {
    target_.WaitMilliseconds(pauses_.biosStartMs);
    if (!environment_.State().TargetlessBuildActive) {
        target_.StartTargetBios(environment_.State().MemoryMode == 0 ? kStartBiosFlash : kStartBiosRam);
        SetBaudRate(Rates().Bios);
        if (Tcp()) target_.SetBaudRateViaLoader(static_cast<uint32_t>(Rates().Bios));
        if (PilotDownloadMode) {
            target_.Open(kLinkPacket);
            target_.SetTargetDebugTag(DebugTag);
        }
        if (Tcp()) target_.SetBaudRateViaLoader(static_cast<uint32_t>(Rates().Bios));
        target_.Open(kLinkPacket);
    }
    compiler_.ResetProgramSymbols();
}

// ---- the other commands ----

// A compile the user starts follows the option as it stands: without debug
// code while it is off, with it again once it is on (a compile state left
// at 1 by an earlier compile would keep the debug code out).
void CompileCommands::TakeIncludeRst(const CompileCommandOptions& options) {
    environment_.SetCompileState(options.includeRst ? 0 : 1);
}

void CompileCommands::CmLoadBios() {
    TakeIncludeRst(options_());
    BiosLoadNote = true;
    main_.Run([this] { LoadBios(); });
    SetBaudRate(Rates().Bios);
}

void CompileCommands::CmCompileTargetless() {
    const CompileCommandOptions options = options_();
    TakeIncludeRst(options);
    BiosLoadNote = false;
    environment_.SetTargetlessBuild(true);
    main_.Run([this] { LoadBios(); });
    environment_.SetTargetlessBuild(true);
    environment_.SetIncludeBios(options.includeBios);
    CompileAndLoad(kCompileModeTarget);
    environment_.SetIncludeBios(true);
    environment_.SetTargetlessBuild(false);
}

void CompileCommands::CmCompileAlternate() {
    const CompileCommandOptions options = options_();
    TakeIncludeRst(options);
    environment_.SetIncludeBios(options.includeBios);
    CompileAndLoad(kCompileModeFiles);
    environment_.SetIncludeBios(true);
}

}  // namespace vl
