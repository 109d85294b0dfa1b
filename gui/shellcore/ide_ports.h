// What the windows of the environment ask of the parts below them: help,
// the project, the library files. The application builds the real ones
// before the windows and hands each window the ones it needs, by reference,
// in its constructor.
#pragma once
#include <cstdint>
#include <string>

namespace vl {

// The help pages of the environment.
class HelpPort {
public:
    virtual ~HelpPort() = default;
    virtual void ShowHelp(uint32_t context) = 0;
};

// The project the environment works on.
class ProjectPort {
public:
    virtual ~ProjectPort() = default;
    // Writes the current project (nothing when there is none); xErr on failure.
    virtual void SaveProject() = 0;
};

// The library files of the compiler.
class LibraryFilesPort {
public:
    virtual ~LibraryFilesPort() = default;
    // Encrypted library files are never shown to the user.
    virtual bool IsEncryptedFile(const std::string& file) = 0;
};

struct IdePorts {
    HelpPort& help;
    ProjectPort& project;
    LibraryFilesPort& libraries;
};

}  // namespace vl
