// The compile commands' ports over the real parts, without windows: the
// compile session (CompileCompilerPort), the board link (CompileTargetPort)
// and the debugger's run control (ProgramRunPort). The shell joins the
// commands through these, and so do tests that run the commands against the
// simulated board.
#pragma once
#include <functional>
#include <string>

#include "breakpoints.h"
#include "envsettings.h"
#include "ide_settings.h"
#include "compile_commands.h"
#include "compile_session.h"
#include "loader_transfers.h"
#include "run_control.h"
#include "target_comm.h"
#include "target_requests.h"

namespace vl {

struct SessionCompilerLinks {
    CompileSession& session;
    CommunicationSettings& communication;  // TCP or serial decides the download
    const ProjectOptions& project;
    const std::string& biosFile;  // the project's "BIOS File"
    const IdeSettings& settings;  // "Zero Pad Bin File" for the images
    // The open project: its macros, which a BIOS's compile defines.
    const ProjectDefines& projectDefines;
    // The links below are required (checked at construction).
    // Empties the assembly window's caches.
    std::function<void()> clearAssemblyCaches;
    // Keeps the "Include RST 28" value of a BIOS build.
    std::function<void(bool includeRst)> recordBiosBuild;
    // An editor's text as the compile reads it (null: the file on disk).
    std::function<SourceEditBuffer*(FrameEditor*)> bufferOf;
};

class SessionCompilerPort final : public CompileCompilerPort {
public:
    explicit SessionCompilerPort(SessionCompilerLinks links);
    bool IsBiosReloadNeeded() const override;
    void SetBiosReloadNeeded(bool needed) override;
    void ForceBiosReload() override;
    bool HaveLibrariesChanged() override;
    bool HaveBiosBuildSettingsChanged() override;
    void SaveBiosBuildSettings() override;
    void ClearFlashBlockMap() override;
    // The session's BIOS compile starts its code and symbols itself.
    void BeginBiosCode() override {}
    void InitProgramSymbols() override {}
    void ResetProgramSymbols() override;
    void ClearDebugCaches() override;
    uint16_t CompileMainProgram(const ShellCompileRequest& request) override;
    int DiagnosticCount() const override;
    int WarningCount() const override;
    void CloseOutputFile() override;
    void RecordBiosBuild(bool includeRst) override;

private:
    // The project's options a BIOS build depends on, as they stand now.
    BiosProjectOptions BiosOptions() const;
    // The editor's text as the compile reads it (null: the file on disk).
    SourceEditBuffer* BufferOf(FrameEditor* editor) const { return editor ? links_.bufferOf(editor) : nullptr; }
    SessionCompilerLinks links_;
};

struct LinkPortLinks {
    TargetComm& comm;
    TargetRequests& requests;
    CommunicationSettings& communication;
    // The owner of the link's boxes (the main window); required.
    std::function<WindowHandle()> owner;
    // Answers the network loader's login (the main window's provider).
    PassPhraseProvider* passPhrase = nullptr;
    ColdLoadPauses coldLoad;
};

class LinkTargetPort final : public CompileTargetPort {
public:
    explicit LinkTargetPort(LinkPortLinks links);
    void Open(int linkMode) override;
    void Close() override { links_.comm.CloseTargetConnection(); }
    void SetLinkRetryCount(int count) override { links_.comm.SetLinkRetryCount(count); }
    void ResetTarget() override { links_.requests.ResetTarget(); }
    void GetTargetDebugTag(uint16_t& tag) override;
    void SetTargetDebugTag(uint16_t tag) override { links_.requests.SetTargetDebugTag(tag); }
    void StartTargetBios(uint8_t mode) override { links_.requests.StartTargetBios(mode); }
    bool SetTargetBaudRate(uint32_t baud) override { return links_.requests.SetTargetBaudRate(baud); }
    void SetBaudRateViaLoader(uint32_t baud) override { links_.requests.SetBaudRateViaLoader(baud); }
    void ResetTargetViaLoader() override { links_.requests.ResetTargetViaLoader(); }
    bool SendColdLoader(const std::string& path, uint32_t baud) override { return loaders_.SendColdLoader(path, baud); }
    void SendPilotBios(const std::string& path, uint32_t baud) override { loaders_.SendPilotBios(path, baud); }
    void WaitMilliseconds(int milliseconds) override { links_.comm.WaitMilliseconds(milliseconds); }
    void Sleep(int milliseconds) override;

private:
    LinkPortLinks links_;
    LoaderTransfers loaders_;
};

// The running program as the debugger's run control starts and shows it.
class DebuggerProgramRun final : public ProgramRunPort {
public:
    // `keepCaret`: the debugger host's flag that the execution point reads.
    DebuggerProgramRun(RunControl& run, BreakpointList& breakpoints, bool& keepCaret)
        : run_(run), breakpoints_(breakpoints), keepCaret_(keepCaret) {}
    void SetExecutionFile(const std::string& path) override { run_.SetExecutionFile(path); }
    void ReadEnabledDebugOptions() override { run_.ReadEnabledDebugOptions(); }
    bool StartProgram() override { return run_.StartProgram(); }
    void ClearTargetBreakpoints() override { breakpoints_.ClearTargetBreakpoints(); }
    void ShowExecutionPoint(bool quiet) override { run_.ShowExecutionPoint(quiet); }
    void KeepCaret(bool on) override { keepCaret_ = on; }

private:
    RunControl& run_;
    BreakpointList& breakpoints_;
    bool& keepCaret_;
};

}  // namespace vl
