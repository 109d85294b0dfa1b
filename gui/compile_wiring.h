// The compile commands joined to the running environment: the compile
// session and its driver, the board link, the main window's editors and
// message window, the progress box. Registers commands 1250, 55, 70, 51 and
// 109 (the compile information dialog)
// and runs the application's targetless compile (57).
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "compile_commands.h"
#include "compile_ports.h"
#include "compile_session.h"
#include "main_window_core.h"
#include "view_texts.h"

class cMainWindow;
class cMainFrame;
class CompilerEntry;

namespace vl {

class CommandRegistry;
class Documents;
class DialogHelp;

// The compiler as the main window and the application's commands see it:
// the compile session's reload flag, listing and settings file, and the
// "Include RST 28" value of the last BIOS build.
class SessionShellCompiler final : public ShellCompiler {
public:
    SessionShellCompiler(CompileSession& session, CompilerEntry& entry, MessageBoxes& boxes)
        : session_(session), entry_(entry), boxes_(boxes) {}
    void ForceBiosReload() override;
    void SetBiosReloadNeeded(bool needed) override;
    bool IsBiosReloadNeeded() const override;
    void CloseRomListing() override;
    // A settings file that cannot be written is told in a box naming it.
    void SaveCompilerConfig() override;
    std::optional<bool> LastBiosIncludeRst() const override { return lastBiosIncludeRst_; }
    int32_t TargetCpuWord() const override { return session_.TargetCpuWord(); }
    // The BIOS compile records the value it was built with.
    void RecordBiosBuild(bool includeRst) { lastBiosIncludeRst_ = includeRst; }

private:
    CompileSession& session_;
    CompilerEntry& entry_;
    MessageBoxes& boxes_;
    std::optional<bool> lastBiosIncludeRst_;
};

// What the compile commands are joined to.
struct ShellCompileLinks {
    // The editors the commands compile, save and mark.
    Documents& documents;
    CompileSession& session;
    SessionShellCompiler& compiler;
    CommunicationSettings& communication;
    const ProjectOptions& project;
    // The open project's macros, for the BIOS's compiles.
    const ProjectDefines& projectDefines;
    const EnvironmentFileSettings& files;
    const IdeSettings& settings;
    EnvironmentOwner& environment;
    TargetComm& comm;
    TargetRequests& requests;
    // The debugger's assembly caches go with a new compile.
    DebugViews& debugViews;
    ProgressBox& progress;
    MessageBoxes& boxes;
    DialogHelp& help;
    const std::string& programDirectory;
    const CompilePauses& pauses;
    // Where the commands name the file they compile.
    std::string& compiledFileName;
};

class ShellCompileCommands {
public:
    ShellCompileCommands(const ShellCompileLinks& links, cMainWindow& main, cMainFrame& frame, ProgramRunPort& run);
    ~ShellCompileCommands();

    CompileCommands& Commands() { return *commands_; }
    void Register(CommandRegistry& registry);

private:
    struct Ports;
    ShellCompileLinks links_;
    cMainWindow& main_;
    std::unique_ptr<Ports> ports_;
    std::unique_ptr<CompileCommands> commands_;
};

}  // namespace vl
