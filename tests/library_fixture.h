// Support for tests of the library indexes: everything the indexes talk to,
// recording what they show, and the test library set (tests/data/libs: a
// Lib.dir and the libraries it lists under lib/, with mixed-case names on
// disk), copied into a temporary folder that serves as program directory.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cc_lib.h"
#include "compcore/support/char_classes.h"
#include "msgbox.h"
#include "progress.h"
#include "resources.h"
#include "temp_folder.h"
#include "test_data.h"
#include "xerr.h"
#include "recording_message_boxes.h"

struct RecordingProgress : vl::ProgressText {
    std::vector<std::string> texts;
    void SetText(const std::string& text) override { texts.push_back(text); }
};

struct FatalReport {
    int line;
    int column;
    std::string text;
};

class RecordingLibraryHost : public LibraryHost {
public:
    bool EditorTextModified(const char* path) override { return modifiedInEditor.count(UpperCased(path)) != 0; }
    bool CompilingBios() override { return compilingBios; }
    bool CompileBiosFirst() override { return compileBiosFirst; }
    std::string LibraryDirectoryFile() override { return directoryFile; }
    // As the compiler's fatal report does, this ends the compilation.
    void ReportFatalErrorAt(int line, int column, const char* text) override {
        fatal.push_back({line, column, text});
        THROW_AT(xCCErrOvflo);
    }

    std::set<std::string> modifiedInEditor;  // upper-cased paths
    bool compilingBios = false;
    bool compileBiosFirst = false;
    std::string directoryFile;
    std::vector<FatalReport> fatal;
};

struct LibraryTestRig {
    RecordingProgress progress;
    vl::RecordingMessageBoxes boxes;
    CompileStatus status{boxes, &progress};
    FrontEndSettings settings;
    Diagnostics diagnostics{settings};
    RecordingLibraryHost host;
    char_classes::Table classes = char_classes::English();
    LibraryLinks links{.status = status, .diagnostics = diagnostics, .host = host, .classes = classes};

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : boxes.shown) texts.push_back(box.text);
        return texts;
    }
    void ForgetShown() {
        progress.texts.clear();
        boxes.shown.clear();
    }
};

// The numbered message formatted with the arguments, as the status shows it.
template <class... Arguments>
std::string MessageText(MessageId number, Arguments... arguments) {
    if constexpr (sizeof...(Arguments) == 0) {
        return ResourceText(number);
    } else {
        return FormatNumbered(number, arguments...);
    }
}

// Copies the test library set into the folder.
inline void CopyLibrarySet(const TempFolder& folder) {
    std::filesystem::copy(TestDataDirectory() / "libs", folder.Path(), std::filesystem::copy_options::recursive);
}

// Sets a file's modification time (seconds).
inline void SetFileTime(const std::string& path, int64_t seconds) {
    struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline int64_t FileTime(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_mtime) : -1;
}
