#include "cc_romread.h"

#include <sys/types.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kLongestLine = 1024;

enum class LineRead { Line, End, TooLong };

// One line without its LF or CR LF. The listing is read twice for every
// image: whole lines at a time, into a buffer kept from line to line.
LineRead ReadLine(std::FILE* file, std::string& line) {
    struct Buffer {
        char* text = nullptr;
        std::size_t capacity = 0;
        ~Buffer() { std::free(text); }
    };
    thread_local Buffer buffer;
    const ssize_t length = getline(&buffer.text, &buffer.capacity, file);
    line.clear();
    if (length <= 0) return LineRead::End;
    std::size_t size = static_cast<std::size_t>(length);
    if (buffer.text[size - 1] == '\n') --size;
    if (size > kLongestLine) return LineRead::TooLong;
    line.assign(buffer.text, size);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return LineRead::Line;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// White space as the C locale has it.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A header field: blanks, then 1 to maxDigits hexadecimal digits.
bool TakeHexField(std::string_view text, std::size_t& at, std::size_t maxDigits, unsigned& value) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    value = 0;
    std::size_t digits = 0;
    for (; at < text.size() && digits < maxDigits; ++at, ++digits) {
        const int digit = HexDigit(text[at]);
        if (digit < 0) break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return digits > 0;
}

bool TakeText(std::string_view text, std::size_t& at, std::string_view expected) {
    if (text.substr(at, expected.size()) != expected) return false;
    at += expected.size();
    return true;
}

// "pp:aaaa[ n] ->": page, logical address and byte count; `end` is where
// the bytes begin.
bool TakeHeader(std::string_view line, unsigned& page, unsigned& logical, unsigned& count, std::size_t& end) {
    constexpr std::size_t kCountDigits = 8;
    std::size_t at = 0;
    if (!TakeHexField(line, at, 2, page) || !TakeText(line, at, ":") || !TakeHexField(line, at, 4, logical) ||
        !TakeText(line, at, "[") || !TakeHexField(line, at, kCountDigits, count) || !TakeText(line, at, "]"))
        return false;
    while (at < line.size() && IsSpace(line[at])) ++at;
    if (!TakeText(line, at, "->")) return false;
    end = at;
    return true;
}

// Takes the whitespace-separated byte texts of one line (one or two
// hexadecimal digits each) into the record until it holds `count` bytes.
// False for anything else on the line.
bool TakeBytes(std::string_view text, ListingRecord& record, uint16_t& filled) {
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (at == text.size()) return true;
        if (filled == record.count) return false;
        int high = HexDigit(text[at]);
        if (high < 0) return false;
        int value = high;
        ++at;
        if (at < text.size() && HexDigit(text[at]) >= 0) value = value * 16 + HexDigit(text[at++]);
        if (at < text.size() && !IsSpace(text[at])) return false;
        record.bytes[filled++] = static_cast<uint8_t>(value);
        record.sum = static_cast<uint16_t>(record.sum + value);
    }
}

}  // namespace

ListingRead ReadListingRecord(std::FILE* listing, ListingRecord& record) {
    thread_local std::string line;  // kept from record to record: no allocation per line
    LineRead got;
    do {
        got = ReadLine(listing, line);
    } while (got == LineRead::Line && !line.empty() && line.front() == '*');
    if (got == LineRead::End) return ListingRead::End;
    if (got == LineRead::TooLong) return ListingRead::Malformed;

    unsigned page = 0, logical = 0, count = 0;
    std::size_t headerEnd = 0;
    if (!TakeHeader(line, page, logical, count, headerEnd)) return ListingRead::Malformed;
    if (count > kListingRecordMaxBytes) return ListingRead::Malformed;
    record.page = static_cast<uint16_t>(page);
    record.logical = static_cast<uint16_t>(logical);
    record.count = static_cast<uint16_t>(count);
    record.sum = 0;

    uint16_t filled = 0;
    std::string_view rest = std::string_view(line).substr(headerEnd);
    if (!TakeBytes(rest, record, filled)) return ListingRead::Malformed;
    while (filled < record.count) {
        if (ReadLine(listing, line) != LineRead::Line) return ListingRead::Malformed;
        if (!TakeBytes(line, record, filled)) return ListingRead::Malformed;
    }
    return ListingRead::Record;
}
