// Support for tests of the library indexes: library services that record
// what the indexes show, and a temporary program directory that holds a copy
// of the test library set (tests/data/libs: a Lib.dir and the libraries it
// lists under lib/, with mixed-case names on disk).
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "cc_lib.h"
#include "xerr.h"

struct ShownStatus {
    uint8_t boxFlag;
    std::string text;
};

struct FatalScanReport {
    std::string path;
    int line;
    std::string text;
};

class RecordingLibraryServices : public LibraryServices {
public:
    void ShowCompileStatus(uint8_t boxFlag, const char* text) override { shown.push_back({boxFlag, text}); }
    bool EditorTextModified(const char* path) override { return modifiedInEditor.count(UpperCased(path)) != 0; }
    bool CompilingBios() override { return compilingBios; }
    bool CompileBiosFirst() override { return compileBiosFirst; }
    std::string LibraryDirectoryFile() override { return directoryFile; }
    // As the compiler's fatal report does, this ends the compilation.
    void ReportFatalScanError(const char* path, int line, const char* text) override {
        fatal.push_back({path, line, text});
        THROW_AT(xCCErrOvflo);
    }

    // How often exactly this text was shown.
    int CountShown(const std::string& text) const {
        int count = 0;
        for (const ShownStatus& status : shown) count += status.text == text;
        return count;
    }

    std::vector<ShownStatus> shown;
    std::vector<FatalScanReport> fatal;
    std::set<std::string> modifiedInEditor;  // upper-cased paths
    bool compilingBios = false;
    bool compileBiosFirst = false;
    std::string directoryFile;
};

inline std::filesystem::path TestDataDirectory() {
    const char* data = std::getenv("VLW_TEST_DATA");
    return data && *data ? data : "tests/data";
}

// A fresh directory under $TMPDIR, removed with everything in it at the end.
class TempProgramDirectory {
public:
    // With the flag, the test library set is copied into it.
    explicit TempProgramDirectory(bool withLibrarySet = true) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vlwlibXXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        if (withLibrarySet)
            std::filesystem::copy(TestDataDirectory() / "libs", root_, std::filesystem::copy_options::recursive);
    }
    ~TempProgramDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempProgramDirectory(const TempProgramDirectory&) = delete;
    TempProgramDirectory& operator=(const TempProgramDirectory&) = delete;

    // The directory with a trailing '/', as the program directory is given.
    std::string Path() const { return root_.string() + "/"; }
    std::string operator/(const std::string& relative) const { return (root_ / relative).string(); }

    void Write(const std::string& relative, const std::string& text) const {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary | std::ios::trunc) << text;
    }

private:
    std::filesystem::path root_;
};

// Sets a file's modification time (seconds).
inline void SetFileTime(const std::string& path, int64_t seconds) {
    struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline int64_t FileTime(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_mtime) : -1;
}
