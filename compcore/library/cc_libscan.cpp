/*
 * Splits a library into modules and descriptions in one pass over its lines. ScanLibrary picks the
 * plain or the deciphering reader, stamps both entries and starts the scan, whose loop looks for a
 * marker at the start of each line it reads. An open module waits in current_ until the next
 * header or the end of the input shows where its body ends. The current line, its number and the
 * reader's position advance together, also when a helper reads on inside a comment, and the
 * recorded spans are taken from them.
 */
#include "cc_libscan.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "cc_report.h"
#include "diskpath.h"
#include "resources.h"
#include "xerr.h"

// getline drops the line feed, and eof is set only when the last line had none, so the feed is put
// back exactly where one was read. The size then equals the bytes consumed: "a\nb" gives positions
// 2 and 3.
bool StreamLineReader::ReadLine(std::string& line) {
    line.clear();
    if (!std::getline(in_, line, '\n')) return false;
    if (!in_.eof()) line += '\n';
    position_ += static_cast<int32_t>(line.size());
    return true;
}

namespace {

constexpr const char kBeginHeader[] = "/*** beginheader";
constexpr const char kEndHeader[] = "/*** endheader";
constexpr const char kDescriptionMarker[] = "/* START FUNCTION DESCRIPTION";

bool StartsWithMarker(const std::string& line, const char* marker) {
    return strncasecmp(line.c_str(), marker, std::strlen(marker)) == 0;
}

// Names in markers: identifier characters and '.'.
constexpr uint32_t kNameChar = kIdentifierChar | kClassDot;

// An empty line of either kind of file: it begins with its line end.
bool IsEmptyLine(const std::string& line) { return line.empty() || line[0] == '\r' || line[0] == '\n'; }

class LibraryScan {
public:
    LibraryScan(LibraryLineReader& reader, const char* path, LibraryLinks& links)
        : reader_(reader), path_(path), links_(links) {}

    void Run(MLibEntry& moduleEntry, MLibEntry& descriptionEntry);

private:
    // Reads the line of 0-based number lineCounter_.
    bool ReadLine() {
        if (!reader_.ReadLine(line_)) return false;
        if (lineCounter_ >= kLastCountableLine) TooManyLines();
        return true;
    }
    // Reads a continuation line inside a comment or name list, counting it.
    bool ReadNextLine() {
        ++lineCounter_;
        if (ReadLine()) return true;
        // No line was read, so the number goes back to that of the last real line, which is the
        // one to record or report.
        --lineCounter_;
        return false;
    }
    // Holds only while line_ is the whole line last read, line end included, because the offset is
    // found by stepping back over its bytes.
    int32_t LineStart() const { return reader_.Position() - static_cast<int32_t>(line_.size()); }
    // Past the end it gives a zero, which matches no separator, so callers may look one character
    // ahead without a check.
    char CharAt(std::size_t i) const { return i < line_.size() ? line_[i] : '\0'; }
    std::size_t SkipBlanks(std::size_t i) const {
        while (CharAt(i) == ' ' || CharAt(i) == '\t') ++i;
        return i;
    }
    // Callers keep i inside the line. The cast keeps bytes from 0x80 up from becoming negative
    // indexes.
    uint32_t ClassAt(std::size_t i) const { return links_.classes[static_cast<unsigned char>(line_[i])]; }
    // A double-byte character is stepped over whole.
    std::size_t CharWidth(std::size_t i) const {
        return (ClassAt(i) & kClassLeadByte) && i + 1 < line_.size() ? 2 : 1;
    }
    std::size_t NameEnd(std::size_t i) const {
        while (i < line_.size() && (ClassAt(i) & kNameChar)) i += CharWidth(i);
        return i;
    }

    void BeginModule(MLibEntry& moduleEntry);
    void EndHeader();
    void FinishModule(MLibEntry& moduleEntry, int32_t bodyEnd);
    void ScanHeaderNames(MModEntry& module);
    MModEntry* ScanDescription(MLibEntry& descriptionEntry);
    void SkipToCommentEnd(std::size_t cursor);
    [[noreturn]] void NestingError(MessageId number, int lineIndex);
    [[noreturn]] void TooManyLines();
    [[noreturn]] void StopAt(int line, const char* text);

    LibraryLineReader& reader_;
    const char* path_;
    LibraryLinks& links_;
    std::string line_;
    int lineCounter_ = 0;
    // 0-based line on which the last header marker's comment ended, where a header left open is
    // reported.
    int lastMarkerLine_ = 0;
    bool inHeader_ = false;
    std::unique_ptr<MModEntry> current_;
};

void LibraryScan::Run(MLibEntry& moduleEntry, MLibEntry& descriptionEntry) {
    while (ReadLine()) {
        // A description leaves current_ alone, so one that stands in a module's body lies within
        // that body's span too.
        if (StartsWithMarker(line_, kDescriptionMarker)) {
            descriptionEntry.modules.Put(ScanDescription(descriptionEntry));
        } else if (StartsWithMarker(line_, kBeginHeader)) {
            if (inHeader_) NestingError(kMsgBeginHeaderInHeader, lineCounter_);
            BeginModule(moduleEntry);
        } else if (StartsWithMarker(line_, kEndHeader)) {
            if (!inHeader_) NestingError(kMsgEndHeaderWithoutHeader, lineCounter_);
            EndHeader();
        }
        ++lineCounter_;
    }
    if (!current_) return;
    if (inHeader_) NestingError(kMsgEndOfFileInHeader, lastMarkerLine_);
    FinishModule(moduleEntry, reader_.Position());
}

void LibraryScan::BeginModule(MLibEntry& moduleEntry) {
    // Must come before the names are read: a list that goes on over further lines would move
    // LineStart() off the marker line.
    if (current_) FinishModule(moduleEntry, LineStart());
    current_ = std::make_unique<MModEntry>(&moduleEntry);
    ScanHeaderNames(*current_);
    current_->headerStart = reader_.Position();
    current_->headerLine = static_cast<int16_t>(lineCounter_);
    inHeader_ = true;
    lastMarkerLine_ = lineCounter_;
}

void LibraryScan::EndHeader() {
    // The marker line itself opens the body. Its start is taken before SkipToCommentEnd, which may
    // read on to other lines.
    current_->headerEnd = current_->bodyStart = LineStart();
    current_->bodyLine = static_cast<int16_t>(lineCounter_);
    inHeader_ = false;
    SkipToCommentEnd(0);
    lastMarkerLine_ = lineCounter_;
}

void LibraryScan::FinishModule(MLibEntry& moduleEntry, int32_t bodyEnd) {
    current_->bodyEnd = bodyEnd;
    moduleEntry.modules.Put(current_.release());
}

// Names separated by commas, blanks and tabs, up to the comment's end; on
// anything else the rest of the line is ignored and the list goes on with
// the next line.
void LibraryScan::ScanHeaderNames(MModEntry& module) {
    std::size_t i = std::strlen(kBeginHeader);
    for (;;) {
        i = SkipBlanks(i);
        std::size_t end = NameEnd(i);
        if (end > i) {
            // Only the stored name is cut; the cursor goes to the full end, so the tail of a
            // 40-character name does not become a second name.
            std::size_t length = std::min<std::size_t>(end - i, kHeaderNameLength);
            module.names.Put(new MVString(std::string_view(line_).substr(i, length)));
            i = end;
        }
        i = SkipBlanks(i);
        if (CharAt(i) == ',') {
            ++i;
        } else if (CharAt(i) == '*' && CharAt(i + 1) == '/') {
            return;
        } else if (CharAt(i) == '*') {
            // A lone star separates names like a blank: "x * y" gives x and y.
            ++i;
        } else {
            // At the end of the file the header stays open, and Run reports it once its own read
            // fails.
            if (!ReadNextLine()) return;
            i = 0;
        }
    }
}

// The text runs from the line after the marker through the line that closes
// the comment; the name starts the first non-empty line.
MModEntry* LibraryScan::ScanDescription(MLibEntry& descriptionEntry) {
    int32_t textStart = reader_.Position();
    bool haveLine = false;
    while (!haveLine && ReadNextLine()) haveLine = !IsEmptyLine(line_);
    // Without a non-empty line the entry is still made, with an empty name.
    if (!haveLine) line_.clear();
    std::size_t nameEnd = std::min<std::size_t>(NameEnd(0), kDescriptionNameLength);
    // Held by a unique_ptr because SkipToCommentEnd may throw when the lines run out of numbers.
    auto entry = std::make_unique<MModEntry>(&descriptionEntry);
    entry->names.Put(new MVString(std::string_view(line_).substr(0, nameEnd)));
    SkipToCommentEnd(nameEnd);
    entry->bodyStart = textStart;
    entry->bodyEnd = reader_.Position();
    return entry.release();
}

// Stops with line_ on the line that closes the comment, so Position() is then the end of that
// whole line. The end of the file closes the comment as well.
void LibraryScan::SkipToCommentEnd(std::size_t cursor) {
    for (;;) {
        for (; cursor < line_.size(); cursor += CharWidth(cursor))
            if (line_[cursor] == '*' && CharAt(cursor + 1) == '/') return;
        if (!ReadNextLine()) return;
        cursor = 0;
    }
}

void LibraryScan::NestingError(MessageId number, int lineIndex) { StopAt(lineIndex + 1, ResourceText(number).c_str()); }

// The module records and the line table keep 16-bit line numbers: a library
// longer than they count stops the compilation as a long program file does,
// at the last line they can count.
void LibraryScan::TooManyLines() {
    StopAt(kLastCountableLine,
           FormatNumbered(kMsgTooManySourceLines, kLastCountableLine + 1, kLastCountableLine).c_str());
}

void LibraryScan::StopAt(int line, const char* text) {
    current_.reset();
    // The report itself takes only a line and a column, so the file name has to be set first.
    links_.diagnostics.SetDiagnosticFileName(path_, 0);
    links_.host.ReportFatalErrorAt(line, 0, text);
    THROW_AT(xCCErrOvflo);  // also when the report was silent after an earlier fatal stop
}

}  // namespace

void ScanLibraryLines(LibraryLineReader& reader, const char* path, MLibEntry& moduleEntry,
                      MLibEntry& descriptionEntry, LibraryLinks& links) {
    LibraryScan(reader, path, links).Run(moduleEntry, descriptionEntry);
}

void ScanLibrary(const char* path, MLibEntry& moduleEntry, MLibEntry& descriptionEntry,
                 LibraryLinks& links) {
    TMVEncrypt encrypted(path, links.libraryKey);
    std::ifstream file;
    if (!encrypted.IsEncrypted()) {
        // Opened in binary so that the bytes counted are the bytes stored, carriage returns
        // included.
        if (auto onDisk = vl::FindOnDisk(path)) file.open(*onDisk, std::ios::binary);
        if (!file.is_open()) {
            links.status.ShowCompileStatus(1, "%s", FormatNumbered(kMsgCannotOpenLibrary, path).c_str());
            return;
        }
    }
    int32_t time = 0;
    ReadFileTime(path, time);
    moduleEntry.fileTime = descriptionEntry.fileTime = time;
    moduleEntry.stamp = descriptionEntry.stamp = ReadLibraryFileStamp(vl::FindOnDisk(path).value_or(path));
    StreamLineReader plainLines(file);
    DecipheredLineReader decipheredLines(encrypted);
    // Only the chosen reader is ever asked for lines, so the other may stand on an unopened file.
    // The cast gives both arms their common base type.
    LibraryLineReader& reader = encrypted.IsEncrypted() ? static_cast<LibraryLineReader&>(decipheredLines) : plainLines;
    ScanLibraryLines(reader, path, moduleEntry, descriptionEntry, links);
}
