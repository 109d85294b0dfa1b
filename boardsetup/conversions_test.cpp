/*
 * Pins down the text conversions with tables of inputs and expected results, one group for each
 * kind of text. Refusals are listed beside accepted forms, so a reader that grows more lenient
 * fails here. Each table row prints its input on failure.
 */
#include "conversions.h"

#include <gtest/gtest.h>

namespace {

using namespace vl::boardsetup;

TEST(ReadInteger, Forms) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // The pairs at the limits matter most: 2147483647 and -2147483648 read while 2147483648 does
    // not, and 0xFFFFFFFF reads as -1 while one hex digit more is refused. A trailing blank is
    // refused although a leading one is skipped.
    const Case cases[] = {
        {"0x0101", 257}, {"$ff", 255},       {" 12", 12},       {"X1f", 31},         {"0XfF", 255},
        {"-5", -5},      {"+7", 7},          {"-$10", -16},     {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},          {"0xFFFFFFFF", -1},
        {"128k", std::nullopt},              {"", std::nullopt}, {"12 ", std::nullopt},
        {"99999999999", std::nullopt},       {"2147483648", std::nullopt},
        {"0x100000000", std::nullopt},       {"0x", std::nullopt}, {"-", std::nullopt},
        {"1 2", std::nullopt},               {"12.5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(ReadFloat, UsesOnlyTheGivenSeparator) {
    EXPECT_EQ(ReadFloat("29.4912", '.'), 29.4912);
    EXPECT_EQ(ReadFloat(" 29,4912 ", ','), 29.4912);
    EXPECT_EQ(ReadFloat("-1.5e2", '.'), -150.0);
    EXPECT_EQ(ReadFloat("7", ','), 7.0);
    // "29,4912" fails here because ReadFloat does not repair; that is left to ParseFrequency.
    for (const char* bad : {"29,4912", "", ".", "1.2.3", "1e", "abc", "1 2"})
        EXPECT_FALSE(ReadFloat(bad, '.')) << bad;
}

TEST(ParseFrequency, RepairsTheFirstNonDigitOnce) {
    struct Case {
        const char* text;
        char separator;
        std::optional<double> mhz;
        const char* after;
        int position;
    };
    // "11.05.92" under "." has its first dot replaced by the same dot, so the text looks untouched
    // while the position is still 3. The empty text has nothing to replace and reports 0.
    const Case cases[] = {
        {"29.4912", '.', 29.4912, "29.4912", 0},
        {"29,4912", '.', 29.4912, "29.4912", 3},
        {"29,4912", ',', 29.4912, "29,4912", 0},
        {"11.0592", ',', 11.0592, "11,0592", 3},
        {"11.05.92", '.', std::nullopt, "11.05.92", 3},
        {"11.05.92", ',', std::nullopt, "11,05.92", 3},
        {"abc", '.', std::nullopt, ".bc", 1},
        {"", '.', std::nullopt, "", 0},
    };
    for (const Case& c : cases) {
        Frequency f = ParseFrequency(c.text, c.separator);
        EXPECT_EQ(f.mhz, c.mhz) << c.text << " under " << c.separator;
        EXPECT_EQ(f.text, c.after) << c.text;
        EXPECT_EQ(f.repairedAt, c.position) << c.text;
    }
}

TEST(BoardIdTexts, HexPaddedLowerCase) {
    EXPECT_EQ(FormatHexId(4, 0xff05), "0xff05");
    EXPECT_EQ(FormatHexId(4, 0x101), "0x0101");
    EXPECT_EQ(FormatHexId(2, 0x12345), "0x12345");
    EXPECT_EQ(FormatBoardId("0x0B00"), "0x0b00");
    EXPECT_EQ(FormatBoardId("257"), "0x0101");
    EXPECT_EQ(FormatBoardId("abc"), "");
    EXPECT_EQ(FormatMhz(22.1184, ','), "22,1184");
    EXPECT_EQ(CrystalSpeedErrorText(','), "Enter crystal speed in MHz, 29,4912 etc.");
}

TEST(InsertSortedValue, KeepsTheListAscending) {
    using List = std::vector<std::string>;
    // The order is numeric: sorted as text, "128" would come before "32".
    const List sizes = {"32", "128", "256", "512"};
    struct Case {
        const char* text;
        InsertResult result;
        List after;
    };
    // "1x2y" is repaired to "1.2y", which still does not read, so the list must stay as it was.
    const Case cases[] = {
        {"20", InsertResult::Inserted, {"20", "32", "128", "256", "512"}},
        {"1024", InsertResult::Inserted, {"32", "128", "256", "512", "1024"}},
        {"200", InsertResult::Inserted, {"32", "128", "200", "256", "512"}},
        {"128", InsertResult::AlreadyListed, sizes},
        {"1x2y", InsertResult::NotANumber, sizes},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one insertion from showing up in the next.
        List items = sizes;
        EXPECT_EQ(InsertSortedValue(items, c.text, '.'), c.result) << c.text;
        EXPECT_EQ(items, c.after) << c.text;
    }
    // The text is written with a dot but must be stored with the list's comma.
    List crystals = {"7,3728", "29,4912"};
    EXPECT_EQ(InsertSortedValue(crystals, "11.0592", ','), InsertResult::Inserted);
    EXPECT_EQ(crystals, (List{"7,3728", "11,0592", "29,4912"}));
}

}  // namespace
