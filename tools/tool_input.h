// How the command-line drivers check the files they are given before the
// real entry points read them: a directory, a device or a pipe is refused
// by name, and a write is only reported done once the file is closed.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace tool {

// Empty when the path names a regular file that can be opened for reading;
// otherwise what is wrong with it. Asked of the system directly: a tool that
// is started once per file spends less on it than on setting up a stream.
inline std::string InputFileProblem(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return "no such file";
    if (S_ISDIR(status.st_mode)) return "is a directory";
    if (!S_ISREG(status.st_mode)) return "is not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot be read";
    ::close(fd);
    return {};
}

// A file whose first bytes hold a NUL byte is no text file.
inline bool LooksLikeText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char bytes[4096];
    in.read(bytes, sizeof bytes);
    const std::streamsize count = in.gcount();
    for (std::streamsize i = 0; i < count; ++i)
        if (bytes[i] == '\0') return false;
    return true;
}

// Prints "tool: path: problem" and answers true when the file cannot be
// taken as input.
inline bool RefuseInput(const char* tool, const std::string& path) {
    const std::string problem = InputFileProblem(path);
    if (problem.empty()) return false;
    std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), problem.c_str());
    return true;
}


}  // namespace tool
