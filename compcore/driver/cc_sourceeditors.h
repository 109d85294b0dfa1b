// Where a watch-expression compile reads the source of the function the
// program stopped in: the editor windows when the environment has them, else
// the files on disk. The editor window sets its own lookup on the compiler;
// until it does, DiskSourceEditors reads the execution point's file.
#pragma once
#include <string>
#include <vector>

#include "cc_in.h"

class SourceEditors {
public:
    virtual ~SourceEditors() = default;
    // The editor showing the file; no name: the program being debugged.
    // Flag 2 opens the file when no editor shows it. Null when there is none.
    virtual EditorLines* GetEditor(const char* fileName, int flags) = 0;
    // The source file of the execution point.
    virtual std::string ExecutionFile() = 0;
};

// The files themselves as editors. A file is read once and kept until
// Forget (each watch compile starts by forgetting, so an edited file is read
// again); a file that cannot be read gives no editor.
class DiskSourceEditors final : public SourceEditors {
public:
    EditorLines* GetEditor(const char* fileName, int flags) override;
    std::string ExecutionFile() override { return executionFile; }
    void Forget() { loadedPath_.clear(), lines_.lines.clear(); }

    // The file a nameless lookup reads.
    std::string executionFile;

private:
    class FileLines final : public EditorLines {
    public:
        int LineCount() override { return static_cast<int>(lines.size()); }
        const char* LockLine(int line) override;
        void UnlockLine(int) override {}
        std::string GetFileName() override { return path; }

        std::string path;
        std::vector<std::string> lines;
    };

    std::string loadedPath_;
    bool loaded_ = false;
    FileLines lines_;
};
