// cBufFile: the buffer of one source file, and the list of open buffers.
//
// A cBufFile is a cBufLine loaded from a text file (CR LF or LF line ends;
// a lone CR also ends a line, a NUL reads as a blank; at most 512 characters
// a line, the rest of a longer line goes on the next one with a warning; at
// most 10000 lines), with the file's path, the untitled flag and the file's
// debug information (its ".DBG" companion, through a DebugInfoStore).
// Several views may share one buffer; FindOpenBuffer finds it again by path.
//
// Paths are the names on disk: an existing file is found without regard to
// case and kept under its own name; a new file gets the name as given.
// Saving writes the lines with the file's own line end between them (the
// first one read, LF when there was none) to a temporary file beside the
// target and renames it over, so a failed save leaves the old file whole.
#pragma once
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "bufline.h"
#include "message_ids.h"

// The debug information of one source file (watch lists); its real form
// belongs to the debugger. A store makes, reads, writes and copies it.
class DebugInfo {
public:
    virtual ~DebugInfo() = default;
};

class DebugInfoStore {
public:
    virtual ~DebugInfoStore() = default;
    virtual std::unique_ptr<DebugInfo> Create() = 0;
    virtual void Load(const std::string& sourcePath, DebugInfo& info) = 0;
    virtual void Save(const std::string& sourcePath, const DebugInfo& info) = 0;
    virtual void Assign(DebugInfo& target, const DebugInfo& source) = 0;
};

// Keeps nothing: for tools and tests without a debugger.
class NullDebugInfoStore final : public DebugInfoStore {
public:
    std::unique_ptr<DebugInfo> Create() override { return std::make_unique<DebugInfo>(); }
    void Load(const std::string&, DebugInfo&) override {}
    void Save(const std::string&, const DebugInfo&) override {}
    void Assign(DebugInfo&, const DebugInfo&) override {}
};

// The wait cursor while a file loads or saves (the shell shows Qt's).
class WaitCursor {
public:
    virtual ~WaitCursor() = default;
    virtual void Show() = 0;
    virtual void Restore() = 0;
};

// The disk as buffers use it; tests replace single operations to inject
// failures.
class SourceDisk {
public:
    virtual ~SourceDisk() = default;
    // A descriptor open for reading, or -1 (also for anything but a regular
    // file: a FIFO or a device would hold the editor for good).
    virtual int OpenForReading(const std::string& path);
    // As read(2).
    virtual long Read(int descriptor, char* buffer, std::size_t size);
    // Whether a file can be made at the path: made exclusively, then removed.
    virtual bool ProbeCreate(const std::string& path);
    // Free bytes for an ordinary user on the file system of the directory; 0 when unknown.
    virtual uint64_t FreeSpace(const std::string& directory);
    // Replaces the file's content whole (a temporary file renamed over it).
    virtual bool Replace(const std::string& path, std::string_view content);
};

// Why the last SaveToFile failed.
enum class SaveFailure { None, NoSpace, CannotCreate, WriteFailed, Incomplete, Damaged };
// The number of the text that tells the reason (kNoMessage for None).
MessageId SaveFailureMessage(SaveFailure failure);

// The path a buffer of the given file has: the name on disk of an existing
// file, else the name for a new one; absolute, with '/' separators.
std::string ResolveSourcePath(std::string_view path);

class cBufFile;

// The open buffers of the program, newest first, and the collaborators every
// buffer needs. All given objects must outlive the list and its buffers.
class cBufferList {
public:
    // disk and waitCursor may be null: the real disk, no cursor. The buffers'
    // boxes (a file's long lines, a damaged page file) show in `boxes`.
    cBufferList(uAlloc& alloc, BufferNotices& notices, DebugInfoStore& debugInfo, vl::MessageBoxes& boxes,
                SourceDisk* disk = nullptr, WaitCursor* waitCursor = nullptr);
    cBufferList(const cBufferList&) = delete;
    cBufferList& operator=(const cBufferList&) = delete;

    // The titled buffer of the file the path names; null for a null path or
    // when none is open.
    cBufFile* FindOpenBuffer(const char* path) const;
    // The name untitled buffers get ("Untitled" until set; the shell sets text 20).
    void SetUntitledFileName(std::string name) { untitledName_ = std::move(name); }
    const std::string& UntitledFileName() const { return untitledName_; }
    cBufFile* Head() const { return head_; }

private:
    friend class cBufFile;
    void Link(cBufFile* buffer);
    void Unlink(cBufFile* buffer);

    uAlloc& alloc_;
    BufferNotices& notices_;
    DebugInfoStore& debugInfo_;
    vl::MessageBoxes& boxes_;
    SourceDisk ownDisk_;
    SourceDisk& disk_;
    WaitCursor* waitCursor_;
    std::string untitledName_ = "Untitled";
    cBufFile* head_ = nullptr;
};

class cBufFile : public cBufLine {
public:
    // An untitled buffer (one empty line), or the file at the path: loaded
    // when it exists; a missing file that could be created gives one empty
    // line and leaves no file. Throws xFileOpen 5023 with the path when the
    // file exists but cannot be read, or can be neither read nor created.
    cBufFile(cBufferList& list, const char* path, bool untitled);
    // A new buffer with the source's path, flags, lines and debug information.
    cBufFile(cBufFile& source);
    ~cBufFile() override;

    const std::string& GetPath() const { return path_; }
    bool IsUntitled() const { return untitled_; }
    DebugInfo& GetDebugInfo() { return *debugInfo_; }
    cBufFile* Next() const { return next_; }

    // Writes every line to the path. With adopt, success makes the path the
    // buffer's own, clears untitled and the modified flag (and the undo
    // history). False when the disk has too little room, the file cannot be
    // made or written, or (over its own file) the buffer is incomplete or
    // damaged; LastSaveFailure says which. The old file then stays as it was.
    bool SaveToFile(const char* path, bool adopt);
    SaveFailure LastSaveFailure() const { return lastSaveFailure_; }
    // Each line and a '\n'; answers the number of lines written.
    int WriteToStream(std::ostream& out);

private:
    friend class cBufferList;
    class Replay;
    class Cursor;

    // The lines of a load longer than a record: how many, the first (from 1).
    struct LongLines {
        int count = 0;
        int first = 0;
        void Count(int line) {
            if (count++ == 0) first = line;
        }
    };
    void Load();
    void WarnOfLongLines(const LongLines& lines);
    bool Fail(SaveFailure failure);

    cBufferList& list_;
    std::string path_;
    bool untitled_;
    bool incomplete_ = false;  // more lines than a buffer holds: not saved over its own file
    std::string lineEnd_ = "\n";
    SaveFailure lastSaveFailure_ = SaveFailure::None;
    std::unique_ptr<DebugInfo> debugInfo_;
    cBufFile* next_ = nullptr;
    cBufFile* previous_ = nullptr;
};
