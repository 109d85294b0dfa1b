#include "cc_modsrc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "diskpath.h"

// ---- the shared deciphering reader ----

namespace {

// What tells one version of a file from the next: its time and size.
std::string FileStamp(const std::string& path) {
    struct stat status {};
    auto onDisk = vl::FindOnDisk(path);
    if (!onDisk || stat(onDisk->c_str(), &status) != 0) return {};
    return std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) + "/" +
           std::to_string(status.st_size);
}

}  // namespace

TMVEncrypt& TMVE::ReaderFor(const std::string& path) {
    if (!reader_ || path_ != path) {
        reader_.reset();
        reader_ = std::make_unique<TMVEncrypt>(path.c_str(), settings_.LibraryKey);
        path_ = path;
        fileStamp_ = FileStamp(path);
    }
    return *reader_;
}

void TMVE::DropIfReplaced(const std::string& path) {
    if (reader_ && path_ == path && FileStamp(path) != fileStamp_) reader_.reset();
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
    stream = std::make_unique<std::ifstream>(diskPath, std::ios::binary);
    lineCounter = FirstLine();
    column = 0;
    if (!stream || !static_cast<std::ifstream&>(*stream).is_open()) {
        stream.reset();
        return;
    }
    context_.lineSources.SetCurrentSourceFile(diskPath, 0);
    context_.readers.DropIfReplaced(diskPath);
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
    stream = std::make_unique<std::ifstream>(module->library->diskPath, std::ios::binary);
    position_ = offset;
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
