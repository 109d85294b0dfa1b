/*
 * Turns the dialog's texts into numbers and numbers back into texts. The readers take a text whole
 * or return nothing. ParseFrequency tries ReadFloat and, after one replaced character, tries it
 * again; InsertSortedValue relies on it to decide both whether a text is a number and which
 * spelling goes into the list. FormatBoardId passes ReadInteger's result on to FormatHexId. No
 * state is kept between calls, and the one argument changed is the list given to
 * InsertSortedValue.
 */
#include "conversions.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vl::boardsetup {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

}  // namespace

std::optional<int32_t> ReadInteger(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::string_view rest = text.substr(at);
    bool hex = false;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        hex = true;
        rest.remove_prefix(1);
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hex = true;
        rest.remove_prefix(2);
    }
    if (rest.empty()) return std::nullopt;
    // A minus sign allows one more in decimal, so "-2147483648" reads while "2147483648" does not.
    // Hex may use all 32 bits under either sign.
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t value = 0;
    for (char c : rest) {
        int digit = hex ? HexValue(c) : (IsDigit(c) ? c - '0' : -1);
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Testing after each digit keeps the value at 32 bits before the next multiplication, so
        // the 64-bit sum cannot overflow however long the text is.
        if (value > limit) return std::nullopt;
    }
    uint32_t bits = static_cast<uint32_t>(value);
    // Unsigned negation wraps instead of overflowing: "-$10" gives 0xFFFFFFF0, which is -16, and
    // the lowest 32-bit number maps to itself.
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

std::optional<double> ReadFloat(std::string_view text, char decimalSeparator) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    // The number is respelled for std::from_chars, which expects "." and accepts no leading plus
    // sign.
    std::string plain;
    std::size_t at = begin;
    if (at < end && (text[at] == '+' || text[at] == '-')) {
        if (text[at] == '-') plain += '-';
        ++at;
    }
    int digits = 0;
    bool separatorSeen = false;
    for (; at < end; ++at) {
        char c = text[at];
        if (IsDigit(c)) {
            plain += c;
            ++digits;
        } else if (c == decimalSeparator && !separatorSeen) {
            plain += '.';
            separatorSeen = true;
        } else {
            break;
        }
    }
    if (digits == 0) return std::nullopt;
    if (at < end && (text[at] == 'e' || text[at] == 'E')) {
        plain += 'e';
        ++at;
        if (at < end && (text[at] == '+' || text[at] == '-')) plain += text[at++];
        int exponentDigits = 0;
        for (; at < end && IsDigit(text[at]); ++at, ++exponentDigits) plain += text[at];
        if (exponentDigits == 0) return std::nullopt;
    }
    if (at != end) return std::nullopt;
    double value = 0;
    auto [last, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // An exponent beyond a double's range, as in "1e999", is reported here as an error.
    if (error != std::errc() || last != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

Frequency ParseFrequency(std::string_view text, char decimalSeparator) {
    Frequency result;
    result.text = text;
    result.mhz = ReadFloat(text, decimalSeparator);
    if (result.mhz) return result;
    // One character at most is replaced. "11.05.92" under "," becomes "11,05.92" and still does
    // not read, but the changed text and position 3 are returned all the same.
    for (std::size_t i = 0; i < result.text.size(); ++i) {
        if (IsDigit(result.text[i])) continue;
        result.text[i] = decimalSeparator;
        result.repairedAt = static_cast<int>(i) + 1;
        result.mhz = ReadFloat(result.text, decimalSeparator);
        break;
    }
    return result;
}

std::string FormatHexId(int width, uint32_t value) {
    // The width is a minimum: 0x12345 at width 2 is still written in full.
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*x", width, value);
    return text;
}

std::string FormatBoardId(std::string_view text, int width) {
    auto value = ReadInteger(text);
    return value ? FormatHexId(width, static_cast<uint32_t>(*value)) : std::string();
}

std::string FormatMhz(double mhz, char decimalSeparator) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", mhz);
    std::string formatted = text;
    for (char& c : formatted)
        if (c == '.') c = decimalSeparator;
    return formatted;
}

std::string CrystalSpeedErrorText(char decimalSeparator) {
    std::string text = "Enter crystal speed in MHz, 29.4912 etc.";
    text[std::string_view(text).find("29.") + 2] = decimalSeparator;
    return text;
}

InsertResult InsertSortedValue(std::vector<std::string>& items, std::string_view text,
                               char decimalSeparator) {
    // The raw text is compared before it is parsed, so an item already listed is found even when
    // it is not a number.
    for (const std::string& item : items)
        if (item == text) return InsertResult::AlreadyListed;
    Frequency value = ParseFrequency(text, decimalSeparator);
    if (!value.mhz) return InsertResult::NotANumber;
    // A repaired text may match where the raw one did not: "29,4912" under "." is looked up again
    // as "29.4912".
    for (const std::string& item : items)
        if (item == value.text) return InsertResult::AlreadyListed;
    auto position = items.begin();
    // Items that do not read as numbers are passed over, and an equal value in another spelling
    // goes behind the existing one: "128.0" lands after "128".
    for (; position != items.end(); ++position) {
        auto itemValue = ReadFloat(*position, decimalSeparator);
        if (itemValue && *itemValue > *value.mhz) break;
    }
    items.insert(position, value.text);
    return InsertResult::Inserted;
}

}  // namespace vl::boardsetup
