// The commands that bring the program in the editor onto the board: compile
// to the board (1250), load the BIOS alone (55, 70), the targetless compile
// (the application's 57, no board needed) and the compile to files (51). They
// decide whether the BIOS must be compiled and loaded before the program,
// send the loader chain in its order (the cold loader first, the program
// last), bring the link up at the rate each stage needs and compile; when
// the compile ends they list its diagnostics and, if it went well, switch to
// debugging and start the program.
//
// Everything around them comes in through four ports, so the decisions run
// here without windows, compiler or board: the compiler (CompileCompilerPort),
// the board link (CompileTargetPort), the windows (CompileViewPort) and the
// running program (ProgramRunPort).
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "frame_editor.h"
#include "loader_transfers.h"
#include "main_window_core.h"
#include "msgbox.h"
#include "progress.h"

class EnvironmentOwner;

namespace vl {

// Link modes of an open.
inline constexpr int kLinkRaw = 0;
inline constexpr int kLinkPacket = 1;

// Compile modes.
inline constexpr uint16_t kCompileModeTarget = 0;
inline constexpr uint16_t kCompileModeFiles = 1;

// One compile the commands start: the file (the BIOS when `bios`) and its
// mode, the BIOS source compiled first, and the editors that show the two
// (null: the file on disk). A modified editor buffer is compiled in place of
// its file.
struct ShellCompileRequest {
    std::string path;
    bool bios = false;
    uint16_t mode = kCompileModeTarget;
    std::string biosSourcePath{};
    FrameEditor* biosEditor = nullptr;
    FrameEditor* programEditor = nullptr;
};

// What the compile commands ask of the compiler and its driver.
class CompileCompilerPort {
public:
    virtual ~CompileCompilerPort() = default;
    virtual bool IsBiosReloadNeeded() const = 0;
    virtual void SetBiosReloadNeeded(bool needed) = 0;
    virtual void ForceBiosReload() = 0;
    virtual bool HaveLibrariesChanged() = 0;
    virtual bool HaveBiosBuildSettingsChanged() = 0;
    virtual void SaveBiosBuildSettings() = 0;
    virtual void ClearFlashBlockMap() = 0;
    // The BIOS's code begins (its symbols are the ones kept for programs).
    virtual void BeginBiosCode() = 0;
    virtual void InitProgramSymbols() = 0;
    virtual void ResetProgramSymbols() = 0;
    // Empties what the debugger kept of the last compile: the assembly
    // window's line table and code cache, and the function start list.
    virtual void ClearDebugCaches() = 0;
    // Compiles the request's file: bit 0 set when diagnostics were left,
    // bit 1 when the compile failed.
    virtual uint16_t CompileMainProgram(const ShellCompileRequest& request) = 0;
    // The diagnostics list's entries and warnings.
    virtual int DiagnosticCount() const = 0;
    virtual int WarningCount() const = 0;
    // Closes an output file the compile left open.
    virtual void CloseOutputFile() = 0;
    // The "Include RST 28" value of this BIOS build.
    virtual void RecordBiosBuild(bool includeRst) = 0;
};

// What the compile commands ask of the board link.
class CompileTargetPort {
public:
    virtual ~CompileTargetPort() = default;
    // Opens the link with the current settings (raw or packet mode), with
    // the main window and its pass-phrase provider, then registers the
    // handlers and installs the link hooks.
    virtual void Open(int linkMode) = 0;
    virtual void Close() = 0;
    virtual void SetLinkRetryCount(int count) = 0;
    virtual void ResetTarget() = 0;
    virtual void GetTargetDebugTag(uint16_t& tag) = 0;
    virtual void SetTargetDebugTag(uint16_t tag) = 0;
    virtual void StartTargetBios(uint8_t mode) = 0;
    virtual bool SetTargetBaudRate(uint32_t baud) = 0;
    virtual void SetBaudRateViaLoader(uint32_t baud) = 0;
    virtual void ResetTargetViaLoader() = 0;
    virtual bool SendColdLoader(const std::string& path, uint32_t baud) = 0;
    virtual void SendPilotBios(const std::string& path, uint32_t baud) = 0;
    // Waits, polling the progress box.
    virtual void WaitMilliseconds(int milliseconds) = 0;
    // Blocks the thread; nothing runs meanwhile.
    virtual void Sleep(int milliseconds) = 0;
};

// What the compile commands ask of the windows.
class CompileViewPort {
public:
    virtual ~CompileViewPort() = default;
    virtual bool HasEditorWindow() = 0;
    // The most recently activated editor frame's editor, or null.
    virtual FrameEditor* RecentEditor() = 0;
    // The editor whose file is the path (the frames' comparison), or null.
    virtual FrameEditor* FindEditorByFileName(const std::string& path) = 0;
    // Gives the editor's frame the focus and brings it to the top.
    virtual void FocusEditor(FrameEditor& editor) = 0;
    virtual void SetDebugEditor(FrameEditor* editor) = 0;
    // The active child's editor becomes an ordinary one, focused, on top.
    virtual void ActiveChildToOrdinaryEditor() = 0;
    virtual bool MessageWindowExists() = 0;
    virtual void ClearMessageWindow() = 0;
    virtual void HideMessageWindow() = 0;
    // Shows the message window (created when missing), refreshed, focused;
    // with `executionPoint` its execution-point flag is set.
    virtual void ShowMessageWindow(bool executionPoint) = 0;
    // The message window's current and previous editor become null.
    virtual void ResetMessageEditors() = 0;
    virtual void EnableCompileButton(bool on) = 0;
    virtual void SetWaitCursor(bool on) = 0;
    virtual void SetCurrentFileName(const std::string& path) = 0;
    // The modification time of the file, or nothing when it cannot be looked at.
    virtual std::optional<std::time_t> FileTime(const std::string& path) = 0;
    // The owner of the boxes (the main window).
    virtual WindowHandle Owner() = 0;
};

// The running program, as the debugger core provides it.
class ProgramRunPort {
public:
    virtual ~ProgramRunPort() = default;
    virtual void SetExecutionFile(const std::string& path) = 0;
    virtual void ReadEnabledDebugOptions() = 0;
    virtual bool StartProgram() = 0;
    virtual void ClearTargetBreakpoints() = 0;
    virtual void ShowExecutionPoint(bool quiet) = 0;
    // While on, showing the execution point leaves the editor's caret
    // where the user put it (the first start after a download).
    virtual void KeepCaret(bool on) = 0;
};

// The options the commands read when they run: the project's and the IDE
// settings'.
struct CompileCommandOptions {
    bool includeRst = true;
    bool includeBios = true;
    bool inRam = false;
    bool useBiosFile = false;
    std::string biosFile;
    std::string defaultBios = "TarvexBios.c";
    std::string coldLoader = "bios/coldload.bin";
    std::string pilotBios = "bios/pilot.bin";
    bool ndm = false;
    bool tcpDownloadOnly = false;
};

// The fixed pauses of a load, in milliseconds: the board settling after its
// reset and after its BIOS starts, the time the note on the BIOS load stays,
// and those of the cold load. A real board needs them; tests with the
// simulated board shorten them.
struct CompilePauses {
    int resetSettleMs = 400;
    int biosStartMs = 55;
    int biosNoteMs = 1500;
    ColdLoadPauses coldLoad;
};

struct CompileCommandLinks {
    CompileCompilerPort& compiler;
    CompileTargetPort& target;
    CompileViewPort& views;
    ProgramRunPort& run;
    MainWindowCore& main;
    CommunicationSettings& communication;
    EnvironmentOwner& environment;
    ProgressBox& progress;
    MessageBoxes& boxes;
    std::function<CompileCommandOptions()> options;
    std::string programDirectory;  // with a trailing '/'
    // The pseudo-random source of the debug tag (the C library's rand).
    std::function<uint16_t()> random;
    CompilePauses pauses;
};

class CompileCommands {
public:
    explicit CompileCommands(const CompileCommandLinks& links);

    // ---- commands ----
    void CmCompileToTarget();
    void CmLoadBios();
    void CmCompileTargetless();
    void CmCompileAlternate();
    // Enabling rules.
    bool CanCompileToTarget();
    bool CanLoadBios() const { return !Tcp(); }
    static bool CanCompileAlternate() { return false; }

    // ---- steps ----
    int CompileAndLoad(uint16_t mode);
    void LoadBios();
    void PrepareBiosLoad();
    bool LoadColdLoader();
    void LoadPilotBios();
    uint16_t CompileBios();
    // Runs once the compile driver has sent the BIOS.
    void ReconnectAtBiosBaudRate();
    void ShowCompileProgress();
    FrameEditor* FindBiosEditFrame();
    // The BIOS source: the "BIOS File" when "Use BIOS File" names one, else
    // the program directory's bios/ and "DefaultBIOS" (found on disk as it is).
    std::string BuildBiosSourcePath() const;

    void SetBiosLoaded(bool loaded);

    // ---- state ----
    bool TargetCompileBusy = false;
    // The environment's compile state (what the compiler reads as its
    // command mode): 0 compile, load and debug; 1 without debug code; 2
    // loaded by such a compile.
    int32_t CompileState() const;
    bool BiosLoadNote = false;
    uint16_t DebugTag = 0;
    std::optional<std::time_t> BiosSourceTime;
    int32_t BiosPort = 0;
    // The loaders are sent before every program (no BIOS is kept).
    bool PilotDownloadMode = false;

private:
    bool Tcp() const;
    bool Serial() const { return !Tcp(); }
    void SetBaudRate(int32_t baud);
    const LoaderBaudRates& Rates() const;
    void TakeIncludeRst(const CompileCommandOptions& options);
    bool NeedsBiosLoad(const CompileCommandOptions& options, bool biosChanged);
    void RunProgramCompile();
    void ShowBox(MessageId number);
    void SetDebugMode(int mode);
    int CompileCancelled(bool bios);
    bool CancelledByUser();
    int CompileFailed(bool bios, bool diagnosticsWereEmpty);
    int CompileSucceeded(uint16_t mode, uint16_t result, bool bios, const CompileCommandOptions& options);

    CompileCompilerPort& compiler_;
    CompileTargetPort& target_;
    CompileViewPort& views_;
    ProgramRunPort& run_;
    MainWindowCore& main_;
    CommunicationSettings& communication_;
    EnvironmentOwner& environment_;
    ProgressBox& progress_;
    MessageBoxes& boxes_;
    std::function<CompileCommandOptions()> options_;
    std::string programDirectory_;
    std::function<uint16_t()> random_;
    CompilePauses pauses_;
    // The file the program compile compiles (the current file name).
    std::string currentFile_;
};

}  // namespace vl
