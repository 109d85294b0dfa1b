// Recovery copies: when the session ends without a chance to ask (the
// session manager forbids it, SIGTERM, SIGHUP), the text of every modified
// buffer is written to a copy in a folder of the user's own, never over the
// user's file. The next start lists the copies and offers each one.
//
// A copy is "<file name>.recovered" (a number before ".recovered" when that
// name is taken) beside "<copy>.origin", which holds the path of the file the
// text belongs to; an untitled buffer's origin is empty. The two are one
// pair: when the text cannot be written (a full disk), its origin note is
// renamed "<copy>.lost" (a rename needs no room), so that the next start can
// tell which text was lost; no origin stays without its text. Only regular
// files are read, a note only up to the length of a path.
#pragma once
#include <optional>
#include <string>
#include <vector>

class cBufferList;
class cBufFile;

namespace vl {

struct RecoveredText {
    std::string copyPath;      // the kept text (or the note of a lost one)
    std::string originalPath;  // empty: the buffer had no file
};

class RecoveryCopies {
public:
    // `folder` ends with '/' (made when the first copy is written).
    explicit RecoveryCopies(std::string folder) : folder_(std::move(folder)) {}

    struct Kept {
        int written = 0;
        std::vector<std::string> lost;  // the origins of the texts not kept
    };
    // Writes a copy of every modified buffer.
    Kept KeepModified(cBufferList& buffers);
    // Writes the copy of one text; false when it could not be written.
    bool Keep(const std::string& originalPath, const std::string& text);
    // The copies a previous session left, oldest name first.
    std::vector<RecoveredText> Pending() const;
    std::optional<std::string> Text(const RecoveredText& copy) const;
    // Removes the copy and its origin note.
    void Discard(const RecoveredText& copy) const;
    // The notes of the texts a previous session could not keep (copyPath is
    // the note); Discard removes one once it has been told.
    std::vector<RecoveredText> Lost() const;
    // Removes what an interrupted write left: an origin note without its
    // text, and temporary files.
    void RemoveOrphans() const;
    // Names of copies and notes in the folder that hold no regular file (a
    // FIFO, a device, a link to one), or a note longer than a path: they are
    // never read, offered or removed, and `problem` says what is wrong.
    struct Refused {
        std::string path;
        std::string problem;
    };
    std::vector<Refused> RefusedFiles() const;

    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
};

// A buffer's text as the editor shows it: its lines joined by '\n'.
std::string BufferText(cBufFile& buffer);

}  // namespace vl
