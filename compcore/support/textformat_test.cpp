/*
 * Compares the decimal and hexadecimal formatters with snprintf over values around which the digit
 * count changes, and over widths narrower and wider than the number.
 */
#include "textformat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The formatters must give exactly what printf gives: the files they write
// are compared byte for byte with earlier compiles.
TEST(TextFormat, DecimalMatchesPrintf) {
    for (uint32_t value : {0u, 7u, 9u, 10u, 99u, 100u, 65535u, 1000000u, 4294967295u}) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "x%u", value);
        char put[16] = "x";
        // PutDecimal writes no zero byte, so the string is built from the start and the returned
        // end; starting at put + 1 also shows that the x before it stays.
        EXPECT_EQ(std::string(put, textformat::PutDecimal(put + 1, value)), expected) << value;
    }
}

TEST(TextFormat, HexMatchesPrintfWidthsAndPads) {
    struct Case {
        int width;
        char pad;
        const char* format;
    };
    const Case cases[] = {{0, ' ', "%x"}, {2, ' ', "%2x"}, {4, ' ', "%4x"},
                          {2, '0', "%02x"}, {3, ' ', "%3x"}, {4, '0', "%04x"}};
    for (const Case& c : cases) {
        // At width 4, 0xA is padded to four places, while 0x12345 keeps its five digits uncut.
        for (uint32_t value : {0u, 0xAu, 0xFu, 0x10u, 0xFFu, 0x190u, 0xE000u, 0xFFFFu, 0x12345u, 0xFFFFFFFFu}) {
            char expected[16];
            std::snprintf(expected, sizeof expected, c.format, value);
            char put[16];
            EXPECT_EQ(std::string(put, textformat::PutHex(put, value, c.width, c.pad)), expected)
                << c.format << " " << value;
        }
    }
}

}  // namespace
