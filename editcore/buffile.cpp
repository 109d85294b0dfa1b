/*
 * Loads source files into line buffers, writes them back and keeps the list of open buffers. A
 * load resolves the path, reads records of at most 512 characters through LineReader and stores
 * each as one line; a save joins the lines with the remembered line end and replaces the target in
 * one step. Opening, reading, free space and replacing go through SourceDisk, which a caller may
 * supply. A buffer joins the list as the last step of its construction and leaves it in its
 * destructor, so the list must outlive its buffers.
 */
#include "buffile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "diskpath.h"
#include "error_sites.h"
#include "fileaccess.h"
#include "message_ids.h"
#include "msgbox.h"
#include "regular_file.h"
#include "resources.h"
#include "xerr.h"

namespace {

std::string DirectoryOf(const std::string& path) {
    // The slash is kept, so "/x.c" gives "/" and not an empty string. A bare name gives the
    // current directory.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

// Whether the file can be replaced, or made when it does not exist.
bool CanWrite(const std::string& path) {
    struct stat info;
    // Any failure of stat, not only a missing file, leads on to the check of the directory.
    if (stat(path.c_str(), &info) == 0) return S_ISREG(info.st_mode) && vl::HasReadWriteAccess(path);
    return vl::CanCreateIn(DirectoryOf(path));
}

// Reads a source file record by record: at most 512 characters up to a line
// end (LF, CR LF, or a lone CR), which is consumed.
class LineReader {
public:
    // The descriptor is only borrowed; whoever opened it closes it.
    LineReader(SourceDisk& disk, int descriptor) : disk_(disk), descriptor_(descriptor) {}

    struct Record {
        std::string text;
        bool lineEnd = false;  // a line end ended it
        bool atEnd = false;    // the file ended it
    };

    // With neither flag set, the record was cut at 512 characters and its line goes on in the next
    // one. The text "a\n" gives "a" with lineEnd and then an empty record with atEnd, which is how
    // a final line end survives as an empty last line.
    Record Next() {
        Record record;
        int c;
        while (record.text.size() < cTextBuf::kMaxLineLength) {
            c = Get();
            if (c < 0) {
                // A failed read also arrives here as an end, so the caller has to ask Failed
                // before using the record.
                record.atEnd = true;
                return record;
            }
            if (c == '\n' || c == '\r') {
                EndLine(c);
                record.lineEnd = true;
                return record;
            }
            // The text is later passed on as a C string, which a zero byte would cut short.
            record.text += c == '\0' ? ' ' : static_cast<char>(c);
        }
        // Full: a line end or the end of the file right here still ends the line.
        c = Peek();
        if (c < 0) {
            record.atEnd = true;
        } else if (c == '\n' || c == '\r') {
            EndLine(Get());
            record.lineEnd = true;
        }
        return record;
    }

    bool Failed() const { return failed_; }
    // The first line end read: "\r\n" or "\n"; empty when none was.
    const std::string& FirstLineEnd() const { return firstLineEnd_; }

private:
    // Takes the line end whose first character is already consumed. A lone CR ends a line but is
    // not remembered, so "a\rb\r\n" leaves "\r\n" as the first line end.
    void EndLine(int c) {
        if (c == '\r' && Peek() == '\n') {
            Get();
            if (firstLineEnd_.empty()) firstLineEnd_ = "\r\n";
        } else if (c == '\n' && firstLineEnd_.empty()) {
            firstLineEnd_ = "\n";
        }
    }
    int Peek() {
        if (next_ == end_ && !Fill()) return -1;
        // The cast keeps byte 0xFF at 255, apart from the -1 that means the end.
        return static_cast<unsigned char>(buffer_[next_]);
    }
    int Get() {
        const int c = Peek();
        if (c >= 0) ++next_;
        return c;
    }
    bool Fill() {
        // After an end or an error the descriptor is not read again, so the outcome stays fixed.
        if (ended_) return false;
        long got;
        // A read interrupted by a signal is tried again; other errors end the file.
        do got = disk_.Read(descriptor_, buffer_, sizeof buffer_);
        while (got < 0 && errno == EINTR);
        if (got <= 0) {
            ended_ = true;
            // Zero bytes is a plain end, a negative count a failure.
            failed_ = got < 0;
            return false;
        }
        next_ = 0;
        end_ = static_cast<std::size_t>(got);
        return true;
    }

    SourceDisk& disk_;
    int descriptor_;
    char buffer_[65536];
    std::size_t next_ = 0, end_ = 0;
    bool ended_ = false, failed_ = false;
    std::string firstLineEnd_;
};

}  // namespace

// ---- the disk ----

int SourceDisk::OpenForReading(const std::string& path) {
    vl::FileState state = vl::FileState::Missing;
    return vl::OpenRegularFile(path, vl::kAnyFileSize, state);
}

long SourceDisk::Read(int descriptor, char* buffer, std::size_t size) { return read(descriptor, buffer, size); }

bool SourceDisk::ProbeCreate(const std::string& path) {
    // O_EXCL makes the call fail on an existing file, so the unlink below removes only what was
    // created here.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return false;
    close(descriptor);
    unlink(path.c_str());
    return true;
}

uint64_t SourceDisk::FreeSpace(const std::string& directory) {
    struct statvfs info;
    // An unknown amount counts as none, which makes SaveToFile refuse with NoSpace.
    if (statvfs(directory.c_str(), &info) != 0) return 0;
    // Widened before multiplying, so a large disk can't overflow a narrower type. The count is of
    // blocks open to ordinary users.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

bool SourceDisk::Replace(const std::string& path, std::string_view content) {
    return vl::ReplaceFileAtomically(path, content);
}

MessageId SaveFailureMessage(SaveFailure failure) {
    switch (failure) {
    case SaveFailure::None: return kNoMessage;
    case SaveFailure::NoSpace: return kMsgSaveNoSpace;
    case SaveFailure::CannotCreate: return kMsgSaveCannotCreate;
    case SaveFailure::WriteFailed: return kMsgSaveWriteFailed;
    case SaveFailure::Incomplete: return kMsgSaveIncomplete;
    case SaveFailure::Damaged: return kMsgSaveDamaged;
    }
    // Reached only by a value outside the enumeration.
    return kNoMessage;
}

std::string ResolveSourcePath(std::string_view path) {
    const auto found = vl::FindOnDisk(path);
    std::filesystem::path resolved = found ? *found : vl::PathForWriting(path);
    if (resolved.is_relative()) resolved = std::filesystem::path(vl::CurrentDirectory()) / resolved;
    // Absolute and normalised, so that two spellings compare equal as strings: "/a/b/../c.c"
    // becomes "/a/c.c". The step works on the text alone and doesn't follow symbolic links.
    return resolved.lexically_normal().string();
}

// ---- the list ----

cBufferList::cBufferList(uAlloc& alloc, BufferNotices& notices, DebugInfoStore& debugInfo, vl::MessageBoxes& boxes,
                         SourceDisk* disk, WaitCursor* waitCursor)
    : alloc_(alloc), notices_(notices), debugInfo_(debugInfo), boxes_(boxes), disk_(disk ? *disk : ownDisk_),
      waitCursor_(waitCursor) {}

cBufFile* cBufferList::FindOpenBuffer(const char* path) const {
    if (!path) return nullptr;
    // Buffers store their path in resolved form, so the request must be resolved before comparing.
    // Untitled buffers are skipped, and of several with the same path the one linked last is
    // found, because new ones go to the head.
    const std::string wanted = ResolveSourcePath(path);
    for (cBufFile* buffer = head_; buffer; buffer = buffer->next_)
        if (!buffer->IsUntitled() && buffer->GetPath() == wanted) return buffer;
    return nullptr;
}

void cBufferList::Link(cBufFile* buffer) {
    buffer->next_ = head_;
    buffer->previous_ = nullptr;
    if (head_) head_->previous_ = buffer;
    head_ = buffer;
}

void cBufferList::Unlink(cBufFile* buffer) {
    // The test of head_ leaves the list alone when the buffer isn't in it.
    if (buffer->previous_) buffer->previous_->next_ = buffer->next_;
    else if (head_ == buffer) head_ = buffer->next_;
    if (buffer->next_) buffer->next_->previous_ = buffer->previous_;
    buffer->next_ = buffer->previous_ = nullptr;
}

// ---- the buffer ----

// Sets replaying for a load or a copy.
class cBufFile::Replay {
public:
    // The destructor switches replaying off even when a load throws. It sets false rather than the
    // former value, so these objects must not be nested on one buffer.
    explicit Replay(cBufFile& buffer) : buffer_(buffer) { buffer_.SetReplaying(true); }
    ~Replay() { buffer_.SetReplaying(false); }

private:
    cBufFile& buffer_;
};

// Shows the wait cursor while it lives.
class cBufFile::Cursor {
public:
    explicit Cursor(WaitCursor* cursor) : cursor_(cursor) {
        if (cursor_) cursor_->Show();
    }
    ~Cursor() {
        if (cursor_) cursor_->Restore();
    }

private:
    WaitCursor* cursor_;
};

// A null path makes the buffer untitled whatever the flag says. Untitled buffers get a name from
// the list but read neither text nor debug information from disk.
cBufFile::cBufFile(cBufferList& list, const char* path, bool untitled)
    : cBufLine(list.alloc_, list.notices_, list.boxes_, 256), list_(list), untitled_(untitled || !path),
      debugInfo_(list.debugInfo_.Create()) {
    {
        Replay replay(*this);
        if (untitled_) {
            path_ = list.UntitledFileName();
        } else {
            path_ = ResolveSourcePath(path);
            Load();
            list.debugInfo_.Load(path_, *debugInfo_);
        }
    }
    // Linked last, so a load that throws leaves no pointer to a half-built buffer in the list.
    list.Link(this);
}

// Copies the text from the source buffer rather than from disk, so unsaved edits come along, as do
// the path, line end and incomplete mark.
cBufFile::cBufFile(cBufFile& source)
    : cBufLine(source.list_.alloc_, source.list_.notices_, source.list_.boxes_, source.LinesUsed()), list_(source.list_),
      path_(source.path_), untitled_(source.untitled_), incomplete_(source.incomplete_),
      lineEnd_(source.lineEnd_), debugInfo_(source.list_.debugInfo_.Create()) {
    {
        Replay replay(*this);
        Cursor cursor(list_.waitCursor_);
        OpenLines(1, source.LinesUsed() - 1);
        for (int i = 0; i < source.LinesUsed(); ++i) {
            const char* text = source.LockLine(i);
            SetLine(i, text ? text : "", false);
            source.UnlockLine(i, false);
        }
        list_.debugInfo_.Assign(*debugInfo_, *source.debugInfo_);
    }
    list_.Link(this);
}

cBufFile::~cBufFile() {
    if (!untitled_) {
        // An exception leaving a destructor would end the program, so it is stopped here.
        try {
            list_.debugInfo_.Save(path_, *debugInfo_);
        } catch (...) {
            // Losing the watch lists must not take the program down.
        }
    }
    list_.Unlink(this);
}

void cBufFile::Load() {
    struct stat info;
    // Looked up before opening, because a failed open alone doesn't tell a missing file from an
    // unreadable one.
    const bool exists = stat(path_.c_str(), &info) == 0;
    const int descriptor = list_.disk_.OpenForReading(path_);
    if (descriptor < 0) {
        // Only a missing file may be probed: an existing one stays untouched.
        if (exists || !list_.disk_.ProbeCreate(path_))
            throw AtSite<xFileOpen>(error_site::kBufferFileLoad, kMsgCannotOpen, path_.c_str());
        // A missing file that could be created is no error: the buffer keeps its starting line and
        // nothing remains on disk.
        return;
    }

    Cursor cursor(list_.waitCursor_);
    LineReader reader(list_.disk_, descriptor);
    // The starting line goes first, so that record i becomes line i.
    RemoveLines(0, 1);
    bool continuing = false;  // the record goes on a line already counted
    LongLines longLines;
    for (int i = 0;; ++i) {
        // Room is made before reading. When it runs out, the rest of the file is left unread and
        // the incomplete mark later keeps SaveToFile from overwriting that file with the part held
        // here.
        if (!OpenLines(i, 1)) {
            ShowOkMessageBox(list_.boxes_, NumberedText(kMsgTextTooManyLines).c_str(), "");
            incomplete_ = true;
            break;
        }
        const LineReader::Record record = reader.Next();
        if (reader.Failed()) break;
        // A line of 1300 characters fills records of 512, 512 and 276. The first is cut and
        // counted, the second is cut but continuing, and the third has the line end.
        const bool cut = !record.lineEnd && !record.atEnd;
        // One count per line of the file, however many records it fills.
        if (cut && !continuing) longLines.Count(i + 1);
        continuing = cut;
        SetLine(i, record.text.c_str(), false);
        if (record.atEnd) break;
    }
    WarnOfLongLines(longLines);
    // Closed before the throw below, so a failed read doesn't leak the descriptor.
    close(descriptor);
    if (reader.Failed()) throw AtSite<xFileOpen>(error_site::kBufferFileLoad, kMsgCannotOpen, path_.c_str());
    // A file with no line end, or with lone CRs only, keeps the buffer's default.
    if (!reader.FirstLineEnd().empty()) lineEnd_ = reader.FirstLineEnd();
}

// A file of many long lines (a binary file, a generated table) gets one
// warning with their count rather than one box per line.
void cBufFile::WarnOfLongLines(const LongLines& lines) {
    if (lines.count == 0) return;
    const std::string warning =
        lines.count == 1 ? FormatNumbered(kMsgLongLine, lines.first, cTextBuf::kMaxLineLength)
                         : FormatNumbered(kMsgLongLines, lines.count, cTextBuf::kMaxLineLength, lines.first);
    list_.boxes_.Show({nullptr, warning, NumberedText(kMsgLongLineCaption), vl::BoxKind::Warning, vl::BoxButtons::Ok});
}

bool cBufFile::Fail(SaveFailure failure) {
    lastSaveFailure_ = failure;
    return false;
}

// Writes the whole text to the path, or returns false with the reason in lastSaveFailure_. Without
// adopt it only exports: the path, the untitled state and the modified mark stay as they were.
bool cBufFile::SaveToFile(const char* path, bool adopt) {
    lastSaveFailure_ = SaveFailure::None;
    if (!path) return Fail(SaveFailure::CannotCreate);
    const std::string target = ResolveSourcePath(path);
    // The refusals below protect the file the buffer was loaded from. An incomplete or damaged
    // text may still be saved under another name.
    const bool ownFile = !untitled_ && target == path_;
    if (ownFile && incomplete_) return Fail(SaveFailure::Incomplete);
    if (ownFile && IsDamaged()) return Fail(SaveFailure::Damaged);

    std::string content;
    uint64_t needed = 0;
    for (int i = 0; i < LinesUsed(); ++i) {
        const char* text = LockLine(i);
        const std::string_view line = text ? text : "";
        // Line ends go between lines, never after the last. A file that ended with one has an
        // empty last line, which brings it back.
        if (i > 0) content += lineEnd_;
        content += line;
        // Two characters are allowed per line whatever the line end: three lines of 10 need 36,
        // while joined with CR LF they take 34. Free space equal to the need is still refused.
        needed += line.size() + 2;
        UnlockLine(i, false);
    }
    if (!CanWrite(target)) return Fail(SaveFailure::CannotCreate);
    if (list_.disk_.FreeSpace(DirectoryOf(target)) <= needed) return Fail(SaveFailure::NoSpace);
    {
        Cursor cursor(list_.waitCursor_);
        if (!list_.disk_.Replace(target, content)) return Fail(SaveFailure::WriteFailed);
    }
    // Changed only after the file was replaced, so a failed save leaves the buffer modified and
    // under its old name.
    if (adopt) {
        path_ = target;
        untitled_ = false;
        // The file now holds exactly this text, so later saves to it lose nothing.
        incomplete_ = false;
        ClearModified();
    }
    return true;
}

int cBufFile::WriteToStream(std::ostream& out) {
    // Ends each line with LF, the last one included, whatever line end the buffer remembers. Lines
    // that can't be locked are left out, so the count may be below LinesUsed.
    int written = 0;
    for (int i = 0; i < LinesUsed(); ++i) {
        const char* text = LockLine(i);
        if (!text) continue;
        out << text << '\n';
        UnlockLine(i, false);
        ++written;
    }
    return written;
}
