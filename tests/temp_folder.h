// A temporary folder for tests that work with files: made empty under
// $TMPDIR, filled with AddFile, removed with everything in it at the end.
// A test about the current directory can also make a subfolder of it the
// current directory for the folder's lifetime (EnterSubfolder).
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
    // Only for a test about the current directory (the product reads it
    // and takes no folder in its place): the current directory belongs to
    // the whole process, so every other test hands the product full paths.
    // Each case runs on its own, one after the other (or in a process of its
    // own under ctest), and gets the directory it started in back.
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
