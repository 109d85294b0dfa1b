#include "cc_modsrc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "diskpath.h"
#include "fileaccess.h"

// ---- the shared deciphering reader ----

namespace {

LibraryTextStamp StampOf(const std::string& path) {
    struct stat status {};
    LibraryTextStamp stamp;
    if (stat(path.c_str(), &status) != 0) return stamp;
    stamp.found = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.seconds = status.st_mtim.tv_sec;
    stamp.nanoseconds = status.st_mtim.tv_nsec;
    stamp.size = status.st_size;
    return stamp;
}

// The file as found on disk, its name in any case.
LibraryTextStamp StampOfFileOnDisk(const std::string& path) {
    auto onDisk = vl::FindOnDisk(path);
    return onDisk ? StampOf(*onDisk) : LibraryTextStamp{};
}

std::shared_ptr<const std::string> ReadLibraryText(const std::string& path) {
    std::optional<std::string> text = vl::ReadWholeFile(path);
    return text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
}

// An input stream over bytes held in memory, which it shares. Seeking past
// the end is allowed and reads as the end, as it does on a file stream.
class KeptTextStream final : public std::istream {
public:
    explicit KeptTextStream(std::shared_ptr<const std::string> text) : std::istream(nullptr), buffer_(std::move(text)) {
        rdbuf(&buffer_);
    }

private:
    class Buffer final : public std::streambuf {
    public:
        explicit Buffer(std::shared_ptr<const std::string> text) : text_(std::move(text)) {
            char* start = const_cast<char*>(text_->data());
            setg(start, start, start + text_->size());
        }

    protected:
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override {
            off_type base = 0;
            if (direction == std::ios_base::cur) base = gptr() - eback();
            if (direction == std::ios_base::end) base = egptr() - eback();
            return seekpos(pos_type(base + offset), which);
        }
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
            const off_type at = position;
            if (at < 0 || !(which & std::ios_base::in)) return pos_type(off_type(-1));
            setg(eback(), eback() + std::min<off_type>(at, egptr() - eback()), egptr());
            return position;
        }

    private:
        std::shared_ptr<const std::string> text_;
    };

    Buffer buffer_;
};

}  // namespace

bool LibraryTextStamp::SameTimeAndSize(const LibraryTextStamp& other) const {
    return found == other.found && seconds == other.seconds && nanoseconds == other.nanoseconds && size == other.size;
}

TMVEncrypt& TMVE::ReaderFor(const std::string& path) {
    if (!reader_ || path_ != path) {
        reader_.reset();
        reader_ = std::make_unique<TMVEncrypt>(path.c_str(), settings_.LibraryKey);
        path_ = path;
        fileStamp_ = StampOfFileOnDisk(path);
    }
    return *reader_;
}

void TMVE::DropIfReplaced(const std::string& path, const LibraryTextStamp& now) {
    if (reader_ && path_ == path && !now.SameTimeAndSize(fileStamp_)) reader_.reset();
}

std::unique_ptr<std::istream> TMVE::OpenLibraryText(const std::string& path, LibraryTextStamp& found) {
    found = StampOf(path);
    if (!found.found) return nullptr;
    KeptText& kept = texts_[path];
    if (!kept.text || !(kept.stamp == found)) {
        kept.text = ReadLibraryText(path);
        kept.stamp = found;
        if (!kept.text) return nullptr;
    }
    return std::make_unique<KeptTextStream>(kept.text);
}

// ---- one span of one module ----

void ModThread::Open(MModEntry* next) {
    CloseLineSource();
    module = next;
    ModThread::Rewind();
}

void ModThread::Rewind() {
    if (!module) return;
    CloseLineSource();
    // Diagnostics, the map and the debugger name the file as it is on disk.
    const std::string& diskPath = module->library->diskPath;
    LibraryTextStamp found;
    stream = context_.readers.OpenLibraryText(diskPath, found);
    lineCounter = FirstLine();
    column = 0;
    if (!stream) return;
    context_.lineSources.SetCurrentSourceFile(diskPath, 0);
    // The file exists under this very name, so a search in any case finds it.
    context_.readers.DropIfReplaced(diskPath, found);
    position_ = StartOffset();
    stream->seekg(position_);
    if (!*stream) {
        stream.reset();
        return;
    }
    context_.services.LineTableBeginSource(diskPath, lineCounter, column, context_.services.CurrentCodeAddress());
}

void ModThread::Reposition(MModEntry* saved, int32_t offset) {
    module = saved;
    stream.reset();
    if (!module || offset < 0) return;
    LibraryTextStamp found;
    stream = context_.readers.OpenLibraryText(module->library->diskPath, found);
    position_ = offset;
    if (!stream) return;
    stream->seekg(position_);
    if (!*stream) stream.reset();
}

bool ModThread::HasMoreLines() { return module && stream; }

int16_t ModThread::GetLine(char* buffer, int size) {
    if (!module || !stream) return 0;
    std::string line;
    const bool read = ReadWholeLine(line);
    ++lineCounter;
    // The line that crosses the span's end belongs to what follows the span.
    if (!read || position_ > EndOffset()) {
        stream.reset();
        return 0;
    }
    DeliverLine(line, buffer, size);
    return 1;
}

// Reads the next line whole, its line end included, and moves the position
// past it. False at the end of the file.
bool ModThread::ReadWholeLine(std::string& line) {
    TMVEncrypt& reader = context_.readers.ReaderFor(module->library->diskPath);
    if (reader.IsEncrypted()) return ReadDecipheredLine(reader, line);
    if (!std::getline(*stream, line)) return false;
    if (!stream->eof()) line.push_back('\n');
    position_ += static_cast<int32_t>(line.size());
    return true;
}

bool ModThread::ReadDecipheredLine(TMVEncrypt& reader, std::string& line) {
    reader.SetPosition(position_);
    const bool read = reader.ReadWholeLine(line);
    position_ = static_cast<int32_t>(reader.Position());
    return read;
}

// Copies the line's text up to its first line end. A text that does not fit
// is reported and cut, never split over two lines.
void ModThread::DeliverLine(const std::string& line, char* buffer, int size) {
    std::size_t length = std::min(line.find_first_of("\r\n"), line.size());
    const std::size_t room = static_cast<std::size_t>(size - 1);
    if (length > room) {
        context_.lineSources.ReportLongLine(static_cast<uint16_t>(LastLineRead() + 1));
        length = room;
    }
    std::memcpy(buffer, line.data(), length);
    buffer[length] = '\0';
    context_.lineSources.BlankNulBytes(buffer, length);
}

int32_t ModHdrThread::StartOffset() const { return module->headerStart; }
int32_t ModHdrThread::EndOffset() const { return module->headerEnd; }
int16_t ModHdrThread::FirstLine() const { return module->headerLine; }

int32_t ModBodyThread::StartOffset() const { return module->bodyStart; }
int32_t ModBodyThread::EndOffset() const { return module->bodyEnd; }
int16_t ModBodyThread::FirstLine() const { return module->bodyLine; }

// ---- every module of one library ----

void OneLbThread::SetLibrary(MLibEntry* next) {
    library = next;
    Rewind();
}

void OneLbThread::Rewind() {
    cursor_ = library ? library->modules.Head() : nullptr;
    Open(cursor_ ? cursor_->element : nullptr);
}

bool OneLbThread::HasMoreLines() { return library && ModThread::HasMoreLines(); }

int16_t OneLbThread::GetLine(char* buffer, int size) {
    int16_t result = 1;
    while (!ModThread::GetLine(buffer, size)) {
        result = 2;
        while (!ModThread::HasMoreLines() && cursor_) {
            cursor_ = cursor_->next;
            Open(cursor_ ? cursor_->element : nullptr);
        }
        if (!cursor_) {
            CloseLineSource();
            return 0;
        }
    }
    return result;
}

// ---- the bodies that unresolved names need ----

void LbRegLnkThread::Rewind() {
    if (index) Open(NextNeededModule());
}

bool LbRegLnkThread::HasMoreLines() { return index && ModThread::HasMoreLines(); }

int16_t LbRegLnkThread::GetLine(char* buffer, int size) {
    int16_t result = 1;
    while (!ModThread::GetLine(buffer, size)) {
        result = 2;
        CloseLineSource();
        MModEntry* next = NextNeededModule();
        if (!next) return 0;
        Open(next);
    }
    return result;
}

// ---- the library side of the line sources ----

std::unique_ptr<LibraryHeaderThread> LibraryModuleSources::NewHeaderSource(LineSources& owner) {
    return std::make_unique<OneLbHdrThread>(ContextFor(owner));
}

std::unique_ptr<LibraryLinkThread> LibraryModuleSources::NewLinkSource(LineSources& owner) {
    return std::make_unique<LbRegLnkThread>(ContextFor(owner), pendingNames_, diagnostics_, reporter_, status_);
}
