#include "ide_ports.h"

namespace vl {
namespace {

class NoDebugger final : public BreakpointPort, public ExecutionPointPort {
public:
    bool BreakpointsEnabled() override { return false; }
    bool ToggleBreakpoint(uint8_t, BreakpointEditor&) override { return false; }
    int BreakpointCount() override { return 0; }
    void RemoveAllBreakpoints() override {}
    std::vector<bp> Breakpoints() override { return {}; }
    void DiscardBreakpoints() override {}
    ExecutionPointView ExecutionPoint() override { return {}; }
    void RemoveExecutionHighlights() override {}
    bool WatchExpressionsEnabled() override { return false; }
    bool CompilingWatch() override { return false; }
    void ClearAssemblyCaches() override {}
};

class NoHelp final : public HelpPort {
public:
    void ShowHelp(uint32_t) override {}
};

class NoProject final : public ProjectPort {
public:
    void SaveProject() override {}
};

class NoLibraryFiles final : public LibraryFilesPort {
public:
    bool IsEncryptedFile(const std::string&) override { return false; }
};

}  // namespace

IdePorts NoIdePorts() {
    // They keep no state, so one set serves every configuration that lacks them.
    static NoDebugger debugger;
    static NoHelp help;
    static NoProject project;
    static NoLibraryFiles libraries;
    return {debugger, debugger, help, project, libraries};
}

}  // namespace vl
