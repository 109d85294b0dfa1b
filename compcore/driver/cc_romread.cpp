#include "cc_romread.h"

#include <cctype>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kLongestLine = 1024;

enum class LineRead { Line, End, TooLong };

// One line without its LF or CR LF.
LineRead ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    int c = std::fgetc(file);
    if (c == EOF) return LineRead::End;
    bool tooLong = false;
    for (; c != EOF && c != '\n'; c = std::fgetc(file)) {
        if (line.size() < kLongestLine)
            line += static_cast<char>(c);
        else
            tooLong = true;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return tooLong ? LineRead::TooLong : LineRead::Line;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Takes the whitespace-separated byte texts of one line (one or two
// hexadecimal digits each) into the record until it holds `count` bytes.
// False for anything else on the line.
bool TakeBytes(std::string_view text, ListingRecord& record, uint16_t& filled) {
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (at == text.size()) return true;
        if (filled == record.count) return false;
        int high = HexDigit(text[at]);
        if (high < 0) return false;
        int value = high;
        ++at;
        if (at < text.size() && HexDigit(text[at]) >= 0) value = value * 16 + HexDigit(text[at++]);
        if (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) return false;
        record.bytes[filled++] = static_cast<uint8_t>(value);
        record.sum = static_cast<uint16_t>(record.sum + value);
    }
}

}  // namespace

ListingRead ReadListingRecord(std::FILE* listing, ListingRecord& record) {
    std::string line;
    LineRead got;
    do {
        got = ReadLine(listing, line);
    } while (got == LineRead::Line && !line.empty() && line.front() == '*');
    if (got == LineRead::End) return ListingRead::End;
    if (got == LineRead::TooLong) return ListingRead::Malformed;

    unsigned short page = 0, logical = 0, count = 0;
    int headerEnd = 0;
    if (std::sscanf(line.c_str(), "%2hx:%4hx[%hx] ->%n", &page, &logical, &count, &headerEnd) != 3 ||
        headerEnd == 0)
        return ListingRead::Malformed;
    if (count > kListingRecordMaxBytes) return ListingRead::Malformed;
    record.page = page;
    record.logical = logical;
    record.count = count;
    record.sum = 0;

    uint16_t filled = 0;
    std::string_view rest = std::string_view(line).substr(static_cast<std::size_t>(headerEnd));
    if (!TakeBytes(rest, record, filled)) return ListingRead::Malformed;
    while (filled < record.count) {
        if (ReadLine(listing, line) != LineRead::Line) return ListingRead::Malformed;
        if (!TakeBytes(line, record, filled)) return ListingRead::Malformed;
    }
    return ListingRead::Record;
}
