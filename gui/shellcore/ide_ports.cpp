#include "ide_ports.h"

namespace vl {
namespace {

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
    static NoHelp help;
    static NoProject project;
    static NoLibraryFiles libraries;
    return {help, project, libraries};
}

}  // namespace vl
