// How the command-line drivers check the files they are given before the
// real entry points read them: a directory, a device or a pipe is refused
// by name, and so is a file larger than the driver's bound; a write is only
// reported done once the file is closed.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "regular_file.h"

namespace tool {

// No board image is larger than the 1 MB of physical memory both
// processors address, flash and RAM together.
inline constexpr std::uintmax_t kLargestImage = 0x100000;
// Nor is a listing of one larger than 22 MB: a byte in a record of its own
// takes 21 characters (the 16 of the record's head, its two digits and a
// blank, the line end), and the trailer's few lines fit in what is left.
inline constexpr std::uintmax_t kLargestListing = 22 * kLargestImage;

// Empty when the path names a regular file of at most maxBytes that can be
// opened for reading; otherwise what is wrong with it. Nothing is read, and
// nothing waits on a FIFO or a device.
inline std::string InputFileProblem(const std::string& path, std::uintmax_t maxBytes = vl::kAnyFileSize) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return "is a directory";
    switch (const vl::FileState state = vl::CheckRegularFile(path, maxBytes)) {
    case vl::FileState::Read:
        return {};
    case vl::FileState::Missing:
        return "no such file";
    default:
        return vl::FileStateText(state, maxBytes);
    }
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
// taken as input. `beyond`, when given, says why a file larger than
// maxBytes is refused ("no board image is").
inline bool RefuseInput(const char* tool, const std::string& path, std::uintmax_t maxBytes = vl::kAnyFileSize,
                        const char* beyond = nullptr) {
    const std::string problem = InputFileProblem(path, maxBytes);
    if (problem.empty()) return false;
    const bool large = beyond && problem == vl::FileStateText(vl::FileState::TooLarge, maxBytes);
    std::fprintf(stderr, "%s: %s: %s%s%s%s\n", tool, path.c_str(), problem.c_str(), large ? " (" : "",
                 large ? beyond : "", large ? ")" : "");
    return true;
}

}  // namespace tool
