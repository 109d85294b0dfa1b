/*
 * Turns a bare command-line word into the path of a project file, or into nothing when no such
 * file can be opened.
 */
#include "project_argument.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <filesystem>

namespace vl {

std::optional<std::string> ProjectArgumentPath(const std::string& argument, const std::string& currentDirectory) {
    if (argument.empty()) return std::nullopt;
    std::filesystem::path path(argument);
    // With current directory "/home/u", "demo" becomes "/home/u/demo" and then "/home/u/demo.vlp",
    // while "sub/demo" keeps its folder and ignores currentDirectory.
    if (!path.has_parent_path()) path = std::filesystem::path(currentDirectory) / path;
    if (!path.has_extension()) path += ".vlp";
    if (strcasecmp(path.extension().string().c_str(), ".vlp") != 0) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    // A directory can be opened for reading too, so the open alone does not prove a file.
    if (!std::filesystem::is_regular_file(path)) return std::nullopt;
    return path.string();
}

void TakeProjectArgument(const std::string& argument, const std::string& currentDirectory,
                         std::string& projectPath) {
    // When nothing qualifies, projectPath keeps its earlier value.
    if (std::optional<std::string> project = ProjectArgumentPath(argument, currentDirectory)) projectPath = *project;
}

}  // namespace vl
