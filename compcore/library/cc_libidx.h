// Library index files. A scan of a library is cached beside it in two files
// with the library's name and the extensions "MD1" (its modules) and "HX1"
// (its function descriptions). Both hold one library record, little-endian,
// with no header:
//   i32 file time | u16 L, path (L - 1 characters) and NUL | u16 module count
//   then per module: i32 headerStart, i32 headerEnd, i16 headerLine,
//   i32 bodyStart, i32 bodyEnd, i16 bodyLine, u16 name count and per name
//   u16 K, the name (K - 1 characters) and NUL.
// The file ends right after the last module.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>

#include "cc_lib.h"

void WriteLibraryRecord(const MLibEntry& entry, std::ostream& out);

// The index file of the library at path, with the given extension (no dot).
std::string IndexFilePath(const char* libraryPath, const char* extension);

// Writes the entry's index file; failures only mean a scan next time. Always 1.
uint16_t WriteIndexFile(const MLibEntry& entry, const char* extension);

// Fills the entry from its index file when that file is trustworthy: it
// names this library (without regard to case), the library lies under the
// program directory and exists, and it has not changed since the file was
// written (which stores its current time). The record must fill the whole
// file; every count and length is checked against the bytes present and
// every text must end in a NUL within its stated length. A record refused by
// those checks leaves the entry unchanged; the modules of a record read are
// appended to the entry's list, unmarked.
bool ReadIndexFile(MLibEntry& entry, const char* extension, const std::string& programDirectory,
                   LibraryLinks& links);
