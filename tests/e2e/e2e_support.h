// Support for the end-to-end tests: a private copy of the install tree per
// test, running vlwcc in it, and independent readers of what it writes
// (Intel HEX checksums, objcopy's view of a HEX file, the listing's records
// and trailer, the CRC-16 of an image).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "temp_folder.h"

// A copy of the program directory beside the tools (Lib.dir, bios/, lib/),
// a settings folder and a working folder, all inside one temporary folder.
class InstallCopy {
public:
    InstallCopy();
    const std::string& ProgramDirectory() const { return program_; }  // with a trailing '/'
    const std::string& ConfigDirectory() const { return config_; }
    const std::string& WorkDirectory() const { return work_; }
    // Writes a file into the working folder; its full path.
    std::string AddWorkFile(const std::string& name, const std::string& text);
    // The root of the copy, as it appears in file names the tools write.
    const std::string& Root() const { return folder_.Path(); }

private:
    TempFolder folder_;
    std::string program_, config_, work_;
};

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs vlwcc from the working folder with VLW_PROGRAM_DIR and XDG_CONFIG_HOME
// pointing into the copy.
ToolRun RunVlwcc(const InstallCopy& install, const std::vector<std::string>& arguments);

// The lines of standard error that are diagnostics (not vlwcc's own boxes).
std::vector<std::string> DiagnosticLines(const std::string& err);

// Problems found in an Intel HEX file: a line that is not a record, a wrong
// checksum, a missing end record. Empty when the file is sound.
std::vector<std::string> HexProblems(const std::string& path);

// The image objcopy makes from a HEX file; empty when objcopy fails.
std::string ObjcopyHexToBinary(const std::string& hexPath, const std::string& outPath);

struct ListedRecord {
    uint32_t physical = 0;  // (page * 4096 + logical) & 0xFFFFF
    uint16_t page = 0, logical = 0;
    std::vector<uint8_t> bytes;
};

struct ListingScan {
    std::vector<ListedRecord> records;
    bool malformed = false;                    // a record did not re-scan
    std::map<std::string, uint32_t> trailer;  // "*0000roms" lines: name -> value
};

// Reads the listing back record by record with the compiler's own reader.
ListingScan ScanListingFile(const std::string& path);

// CRC-16/XMODEM (polynomial 0x1021, from 0), written here from its definition.
uint16_t Crc16(uint16_t crc, uint8_t byte);
// The CRC-16 of `count` bytes of a file's text from `from`.
uint16_t CrcOf(const std::string& bytes, std::size_t from, std::size_t count);

// Little-endian numbers in a file's text.
uint16_t Little16(const std::string& bytes, std::size_t at);
uint32_t Little32(const std::string& bytes, std::size_t at);

struct PackageSegment {
    uint32_t start = 0, length = 0;
};

// The records of a download package (".DLP"), read after its 128-byte
// header; the header's CRC, each record's CRC and zero words, and its bytes
// against the flat image (zero-padded: it starts at physical 0) are checked
// with gtest's EXPECTs, as is the file ending after the last record.
std::vector<PackageSegment> ReadPackage(const std::string& package, const std::string& image);
