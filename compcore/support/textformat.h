// Number formatting for the output files written a record at a time (the
// listing, the breakpoint file). They give the same text as the printf forms
// named below, without the cost of parsing a format for every record.
#pragma once
#include <cstdint>

namespace textformat {

// Into a buffer with room for the text: each answers the position after the
// last character written.

// "%u"; at most 10 characters.
inline char* PutDecimal(char* out, uint32_t value) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

// "%x" at least `width` wide, padded on the left with `pad` (' ' for "%Nx",
// '0' for "%0Nx"); lower-case digits; at most the larger of `width` and 8
// characters.
inline char* PutHex(char* out, uint32_t value, int width, char pad) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char digits[8];
    int count = 0;
    do {
        digits[count++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int i = count; i < width; ++i) *out++ = pad;
    while (count > 0) *out++ = digits[--count];
    return out;
}

}  // namespace textformat
