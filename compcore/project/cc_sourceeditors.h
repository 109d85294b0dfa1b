// The open editors as the compile finds them, and the files on disk in
// their place. A watch-expression compile reads the source of the function
// the program stopped in through them.
#pragma once
#include <string>
#include <vector>

#include "cc_in.h"

// The open editors as the compile finds them: the editor showing the file
// (null file: the program being debugged, else the last active editor);
// flag 2 opens and activates one when none shows it.
class EditorLinesLookup {
public:
    virtual ~EditorLinesLookup() = default;
    virtual EditorLines* GetEditor(const char* fileName, int flags) = 0;
    // An open editor shows the file, and its text has changed since it was
    // loaded or saved. Opens nothing.
    virtual bool EditorTextModified(const char* fileName) = 0;
};

// The files themselves as editors, for a compile without editor windows. A
// nameless lookup reads `executionFile`. A file is read once and kept until
// Forget (each watch compile starts by forgetting, so an edited file is read
// again); a file that cannot be read gives no editor.
class DiskSourceEditors final : public EditorLinesLookup {
public:
    EditorLines* GetEditor(const char* fileName, int flags) override;
    // A file is never modified against itself.
    bool EditorTextModified(const char*) override { return false; }
    void Forget() { loadedPath_.clear(), lines_.lines.clear(); }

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
