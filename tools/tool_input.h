// How the command-line drivers check the files they are given before the
// real entry points read them: a directory, a device or a pipe is refused
// by name, and a write is only reported done once the file is closed.
#pragma once
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace tool {

// Empty when the path names a regular file that can be opened for reading;
// otherwise what is wrong with it.
inline std::string InputFileProblem(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "is a directory";
    if (!std::filesystem::is_regular_file(status)) return "is not a regular file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot be read";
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

// Writes the bytes whole; false when a write or the close fails.
inline bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

}  // namespace tool
