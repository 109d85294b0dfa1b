// Do-nothing stand-ins for the parts a bare test configuration lacks: no
// help, no project, no encrypted library files, no pass-phrase prompt.
#pragma once
#include <optional>
#include <string>

#include "ide_ports.h"
#include "main_window_core.h"

namespace vl {

inline IdePorts NoIdePorts() {
    struct NoHelp final : HelpPort {
        void ShowHelp(uint32_t) override {}
    };
    struct NoProject final : ProjectPort {
        void SaveProject() override {}
    };
    struct NoLibraryFiles final : LibraryFilesPort {
        bool IsEncryptedFile(const std::string&) override { return false; }
    };
    static NoHelp help;
    static NoProject project;
    static NoLibraryFiles libraries;
    return {help, project, libraries};
}

// Every request is cancelled.
inline PassPhrasePrompt& NoPassPhrasePrompt() {
    struct NoPrompt final : PassPhrasePrompt {
        std::optional<std::string> Prompt(WindowHandle) override { return std::nullopt; }
        void Release() override {}
    };
    static NoPrompt none;
    return none;
}

}  // namespace vl
