// Files replaced whole: the new content goes to a temporary beside the file
// and takes the file's place only once every byte of it is written, so that
// a run that cannot finish (a full disk, a removed folder) leaves the file as
// it was and nothing beside it. Several files can be put in place together:
// either every one of them gets its new content, or none does.
//
// What the user made of a name is kept. Through a symbolic link the file it
// points to is replaced (the temporary lies in that file's folder) and the
// link stays a link; a file with other hard links is rewritten in place, so
// that every name keeps showing it; the file keeps its permissions. A file
// that may not be written, or is no regular file, is refused, and so is a
// folder that takes no new files; the permission bits decide even for the
// superuser, as for the environment's other files (fileaccess.h).
//
// A temporary is named after its file (".NAME.XXXXXX", hidden) and shortened
// to the folder's longest name, so that wherever the file's name fits its
// temporary fits too; it is reached through its folder, never by a longer
// path than the file's own.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// Whether the new content is forced to the disk before it takes the file's
// place (the environment's settings and the user's texts are; the compile's
// outputs, rewritten by every compile, are not).
enum class Sync { kNone, kToDisk };

class PendingOutputFile {
public:
    PendingOutputFile() = default;
    ~PendingOutputFile();
    PendingOutputFile(const PendingOutputFile&) = delete;
    PendingOutputFile& operator=(const PendingOutputFile&) = delete;

    // Begins the file at `path` (an existing file of that name in any case
    // keeps its own name): a temporary open for reading and writing in
    // binary. False, with Problem() saying why, when the file may not be
    // replaced or no temporary can be made.
    bool Open(std::string_view path);
    std::FILE* get() const { return file_; }
    // Puts this file in place (CommitTogether of one file). False, with the
    // old file whole and the temporary gone, when anything failed.
    bool Commit(Sync sync = Sync::kNone);
    // Closes and removes the temporary: the file stays as it was. Nothing
    // when no temporary is open.
    void Discard();
    // A write to get() failed with the system's `error` (errno): the first
    // one noted is the reason a later commit gives.
    void NoteWriteError(int error) {
        if (writeError_ == 0) writeError_ = error;
    }

    // The file's name as the user gave it (a link stays the link's name).
    const std::string& FinalPath() const { return shown_; }
    // Why the last Open or commit failed, as a short text ("the file is
    // read-only", "No space left on device"); empty when none did.
    const std::string& Problem() const { return problem_; }
    // The system's error (errno) behind that problem; 0 when it was none
    // of the system's (a read-only file, a folder given as a file).
    int SystemError() const { return systemError_; }

private:
    friend bool CommitTogether(std::span<PendingOutputFile* const> files, Sync sync);

    enum class Way { kRename, kInPlace };
    enum class Placed { kNo, kExchanged, kCreated, kRenamedOver, kWrittenInPlace };

    bool Fail(std::string reason);
    bool FailWithError(int error);
    bool CheckExisting();
    bool MakeTemporary();
    bool Prepare(Sync sync);
    bool PutInPlace(Sync sync);
    bool RenameOver();
    bool WriteInPlace(Sync sync);
    bool RestoreInPlace();
    void TakeBack();
    void Finish();

    std::FILE* file_ = nullptr;
    int folder_ = -1;        // the folder of the file the name finally names
    std::string shown_;      // the name as given, found on disk
    std::string name_;       // the file's name in folder_
    std::string temporary_;  // the temporary's name in folder_; empty when none
    std::string problem_;
    int systemError_ = 0;
    Way way_ = Way::kRename;
    Placed placed_ = Placed::kNo;
    bool existed_ = false;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    int writeError_ = 0;
    int inPlace_ = -1;         // the file rewritten in place
    std::string oldContent_;   // what it held before
};

// Puts every file in place, or none: on failure each file holds what it held
// before, every temporary is gone and false is answered; the file that
// failed says why through its Problem(). Each file is discarded afterwards.
bool CommitTogether(std::span<PendingOutputFile* const> files, Sync sync = Sync::kNone);

// The files of one piece of work, begun one by one and put in place together.
class PendingFileSet {
public:
    // The file begun at `path`; null when it cannot be begun (Failure() says why).
    PendingOutputFile* Begin(std::string_view path);
    // A file to delete once the set's files are in place.
    void RemoveOnCommit(std::string path) { removals_.push_back(std::move(path)); }
    // Puts all in place, or none; the set is empty afterwards.
    bool Commit(Sync sync = Sync::kNone);
    // Drops every file begun: the files stay as they were.
    void Discard() {
        files_.clear();
        removals_.clear();
    }
    // A write to the file failed with the system's `error` (errno; none
    // when 0): the set names it as the file to blame.
    void NoteWriteError(PendingOutputFile& file, int error);
    // The file that could not be begun, written or put in place, and why.
    const std::string& FailedPath() const { return failedPath_; }
    const std::string& Failure() const { return failure_; }

private:
    void NoteFailure(const PendingOutputFile& file);

    std::vector<std::unique_ptr<PendingOutputFile>> files_;
    std::vector<std::string> removals_;
    std::string failedPath_;
    std::string failure_;
};

}  // namespace vl
