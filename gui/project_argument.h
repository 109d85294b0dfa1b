// The project a command-line argument names.
#pragma once
#include <optional>
#include <string>

namespace vl {

// Makes a project file named on the command line the current project path:
// a missing folder is the current directory's, a missing extension ".vlp";
// only an existing, readable ".vlp" file counts.
void TakeProjectArgument(const std::string& argument, const std::string& currentDirectory,
                         std::string& projectPath);
// The project file a command-line argument names by the rule above, if any.
std::optional<std::string> ProjectArgumentPath(const std::string& argument, const std::string& currentDirectory);

}  // namespace vl
