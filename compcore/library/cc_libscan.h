// Library module scanning. A library source is divided into modules by
// marker comments at the start of a line (compared without regard to case):
//   /*** BeginHeader name1, name2 */   opens a module and lists its names;
//   /*** EndHeader */                  ends the header, the body follows up
//                                      to the next BeginHeader or the end;
//   /* START FUNCTION DESCRIPTION      opens a help text; its first non-empty
//                                      line starts with the function's name.
// One pass over the file records where each header, body and description
// lies (byte offsets and 0-based line numbers) and which names they carry.
#pragma once
#include <cstdint>
#include <istream>
#include <string>

#include "cc_crypt.h"
#include "cc_lib.h"

// A source of library lines: the plain file, or the reader of an encrypted
// library, chosen once per scan.
class LibraryLineReader {
public:
    virtual ~LibraryLineReader() = default;
    // The next line whole, its line end included; false at the end of the file.
    virtual bool ReadLine(std::string& line) = 0;
    // The offset in the stored file just after the last line read.
    virtual int32_t Position() const = 0;
};

// Lines of a byte stream, split after each line feed.
class StreamLineReader final : public LibraryLineReader {
public:
    explicit StreamLineReader(std::istream& in) : in_(in) {}
    bool ReadLine(std::string& line) override;
    int32_t Position() const override { return position_; }

private:
    std::istream& in_;
    int32_t position_ = 0;
};

// Lines of an encrypted library, deciphered.
class DecipheredLineReader final : public LibraryLineReader {
public:
    explicit DecipheredLineReader(TMVEncrypt& reader) : reader_(reader) {}
    bool ReadLine(std::string& line) override { return reader_.ReadWholeLine(line); }
    int32_t Position() const override { return static_cast<int32_t>(reader_.Position()); }

private:
    TMVEncrypt& reader_;
};

inline constexpr int kHeaderNameLength = 32;
inline constexpr int kDescriptionNameLength = 51;

// Fills both (empty) entries from the library file. A file that cannot be
// opened is reported (message 728) and contributes nothing. Marker nesting
// errors are reported as fatal and end the scan with xCCErrOvflo.
void ScanLibrary(const char* path, MLibEntry& moduleEntry, MLibEntry& descriptionEntry,
                 LibraryLinks& links);

// The scan itself over lines from any reader; path names the library in diagnostics.
void ScanLibraryLines(LibraryLineReader& reader, const char* path, MLibEntry& moduleEntry,
                      MLibEntry& descriptionEntry, LibraryLinks& links);
