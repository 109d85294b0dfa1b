// Reading the listing file back, one record at a time. A record is a header
// "pp:llll[ccc] -> " (page, logical address and byte count in hexadecimal)
// followed by its bytes as two-digit hexadecimal numbers, sixteen to a line;
// lines beginning with "*" (the trailer) are skipped. Lines may end with LF
// or CR LF.
#pragma once
#include <cstdint>
#include <cstdio>

inline constexpr uint16_t kListingRecordMaxBytes = 512;

struct ListingRecord {
    uint16_t page = 0;
    uint16_t logical = 0;
    uint16_t count = 0;
    uint8_t bytes[kListingRecordMaxBytes] = {};
    uint16_t sum = 0;  // the 16-bit sum of the bytes
};

enum class ListingRead : int {
    Record = 0,
    End = -1,        // no further record
    Malformed = -2,  // a header that does not parse, more than 512 bytes, or a cut record
};

// Reads the next record into `record`. A record whose bytes run out before
// its count (at the file's end, at a trailer line or at the next header) is
// malformed, never the end of the listing: a listing cut short by a failed
// write must not pass for a shorter program.
ListingRead ReadListingRecord(std::FILE* listing, ListingRecord& record);
