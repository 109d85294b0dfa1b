// The compile commands joined to the running environment: the compile
// session and its driver, the board link, the main window's editors and
// message window, the progress box. Registers commands 1250, 55, 70, 51 and
// 109 (the compile information dialog)
// and runs the application's targetless compile (57).
#pragma once
#include <memory>

#include "compile_commands.h"
#include "compile_ports.h"

class vlwApp;
class cMainWindow;
class cMainFrame;

namespace vl {

class CommandRegistry;

class ShellCompileCommands {
public:
    ShellCompileCommands(vlwApp& app, cMainWindow& main, cMainFrame& frame, ProgramRunPort& run);
    ~ShellCompileCommands();

    CompileCommands& Commands() { return *commands_; }
    void Register(CommandRegistry& registry);

private:
    struct Ports;
    vlwApp& app_;
    cMainWindow& main_;
    std::unique_ptr<Ports> ports_;
    std::unique_ptr<CompileCommands> commands_;
};

}  // namespace vl
