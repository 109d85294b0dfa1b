// A temporary folder for tests that work with files: made empty under
// $TMPDIR, filled with AddFile, removed with everything in it at the end.
// It can also be made the current directory for the test's lifetime.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vlw-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        root_ = pattern + "/";
    }
    ~TempFolder() {
        if (!savedDirectory_.empty()) std::filesystem::current_path(savedDirectory_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path with a trailing '/'.
    const std::string& Path() const { return root_; }

    // Writes a file (and its directories) at a path relative to the folder.
    std::string AddFile(const std::string& relativePath, const std::string& content = "") {
        std::filesystem::path full = root_ + relativePath;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full.string();
    }

    // Makes a subfolder the current directory until the folder goes away.
    std::string EnterSubfolder(const std::string& relativePath) {
        std::filesystem::path full = root_ + relativePath;
        std::filesystem::create_directories(full);
        if (savedDirectory_.empty()) savedDirectory_ = std::filesystem::current_path();
        std::filesystem::current_path(full);
        return full.string() + "/";
    }

private:
    std::string root_;
    std::filesystem::path savedDirectory_;
};

// The whole content of a file.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a file whole, making its folders first.
inline void WriteWholeFile(const std::string& path, const std::string& content) {
    const std::filesystem::path full(path);
    if (full.has_parent_path()) std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << content;
}
