// Numbers, character constants and string literals read at the cursor.
#include "cc_literal.h"

#include <gtest/gtest.h>

#include <cstring>

#include "expr_fixture.h"

namespace {

struct LiteralRig : ExprRig {
    LiteralReader& reader = literals;
};

// Expected floats are compared as bit patterns, because that is how the operand stores them.
uint32_t Bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// One input with the operand, the unread rest and the single message it must produce.
struct NumberCase {
    const char* text;
    int32_t type;
    uint32_t value;
    const char* rest;  // what the cursor is left at
    int error;         // 0: none
};

TEST(ParseNumber, TypesValuesAndWhereTheCursorStops) {
    // The integer rows sit on both sides of the type limits: 0x7FFF is int, 0x8000 unsigned and
    // 32768 long. The octal error rows show that the bad digit stays unread, so 09.5 gives 0 and
    // leaves 9.5. The long row ending in .0 is about 1.2e39, above the limit of 3e38, although it
    // has no exponent.
    const NumberCase cases[] = {
        {"0x7FFF", kTypeInt, 0x7FFF, "", 0},
        {"0x8000", kTypeUnsigned, 0x8000, "", 0},
        {"32767", kTypeInt, 32767, "", 0},
        {"32768", kTypeLong, 32768, "", 0},
        {"65535", kTypeLong, 65535, "", 0},
        {"0177777", kTypeUnsigned, 0xFFFF, "", 0},
        {"10L", kTypeLong, 10, "", 0},
        {"0xFFFFFFFF", kTypeUnsignedLong, 0xFFFFFFFF, "", 0},
        {"3000000000", kTypeUnsignedLong, 3000000000u, "", 0},
        {"10UL", kTypeUnsignedLong, 10, "", 0},
        {"10lu", kTypeUnsignedLong, 10, "", 0},
        {"0x80000000L", kTypeUnsignedLong, 0x80000000, "", 0},
        {"70000U", kTypeUnsignedLong, 70000, "", 0},
        {"7U", kTypeUnsigned, 7, "", 0},
        {"3F", kTypeFloat, Bits(3.0f), "", 0},
        {"012", kTypeInt, 10, "", 0},
        {"0", kTypeInt, 0, "", 0},
        {"019", kTypeInt, 1, "9", kMsgBadOctalDigit},
        {"09.5", kTypeInt, 0, "9.5", kMsgBadOctalDigit},
        {"12+x", kTypeInt, 12, "+x", 0},
        {"0x1fz", kTypeInt, 0x1F, "z", 0},
        {"1e3", kTypeFloat, Bits(1000.0f), "", 0},
        {".5", kTypeFloat, Bits(0.5f), "", 0},
        {"0.25)", kTypeFloat, Bits(0.25f), ")", 0},
        {"2.5E-3", kTypeFloat, Bits(2.5e-3f), "", 0},
        {"2.5e+2f", kTypeFloat, Bits(250.0f), "f", 0},
        {"1e39", kTypeFloat, 0, "", kMsgFloatTooLarge},
        {"1e400", kTypeFloat, 0, "", kMsgFloatTooLarge},
        {"1234567890123456789012345678901234567890.0", kTypeFloat, 0, "",
         kMsgFloatTooLarge},
        {"0.1234567890123456789012345678901234567890", kTypeFloat, Bits(0.12345678901234568f), "", 0},
    };
    for (const NumberCase& c : cases) {
        // A new rig for each case keeps the messages of one case out of the next one's count.
        LiteralRig r;
        r.Load({c.text});
        object operand;
        ASSERT_TRUE(r.reader.ParseNumber(operand)) << c.text;
        EXPECT_EQ(operand.location, kLocConstant) << c.text;
        EXPECT_EQ(operand.type, c.type) << c.text;
        // A float that is too large must leave the constant 0 as well as report the error.
        if (c.error != kMsgFloatTooLarge) EXPECT_EQ(static_cast<uint32_t>(operand.value), c.value) << c.text;
        else EXPECT_EQ(operand.value, 0) << c.text;
        EXPECT_EQ(r.feed.Rest(), c.rest) << c.text;
        EXPECT_EQ(r.w.Messages().size(), c.error ? 1u : 0u) << c.text;
        if (c.error) {
            EXPECT_EQ(r.w.Count(c.error), 1) << c.text;
        }
    }
}

// The last digit is worth 1e-39, far below the precision of a double, so the result is exactly
// 3.0. The point is that a long text is neither cut nor refused.
TEST(ParseNumber, LongDigitStringsAreConvertedWhole) {
    LiteralRig r;
    r.Load({"3.000000000000000000000000000000000000001"});  // 40 digits
    object operand;
    ASSERT_TRUE(r.reader.ParseNumber(operand));
    EXPECT_EQ(static_cast<uint32_t>(operand.value), Bits(3.0f));
    EXPECT_TRUE(r.w.Messages().empty());
}

TEST(ParseNumber, NoNumberLeavesTheCursor) {
    LiteralRig r;
    r.Load({"x1"});
    object operand;
    EXPECT_FALSE(r.reader.ParseNumber(operand));
    // ParseConstant goes on to try a character constant, and that attempt must not consume
    // anything either.
    EXPECT_FALSE(r.reader.ParseConstant(operand));
    EXPECT_EQ(r.feed.Rest(), "x1");
}

struct CharCase {
    const char* text;
    uint8_t value;
    int error;
};

TEST(ParseCharConstant, EscapesAndTheirErrors) {
    // '\18' is reported but still gives 8, and '\777' is cut to its low eight bits. In 'ab' the
    // value is the a; the b stands where the closing quote is expected, which is message 2051.
    // '\X7' shows that one hexadecimal digit is enough.
    const CharCase cases[] = {
        {"'a'", 'a', 0},        {"'\\n'", 10, 0},      {"'\\a'", 7, 0},       {"'\\t'", 9, 0},
        {"'\\v'", 11, 0},       {"'\\101'", 65, 0},    {"'\\0'", 0, 0},       {"'\\x41'", 65, 0},
        {"'\\xff'", 255, 0},    {"'\\X7'", 7, 0},      {"'\\B101'", 5, 0},    {"'\\q'", 'q', 0},
        {"'\\''", '\'', 0},     {"'\\\\'", '\\', 0},   {"'\\?'", '?', 0},     {"'\\x'", 0, kMsgHexDigitExpected},
        {"'\\B0'", 0, 0}, {"'\\18'", 8, kMsgBadOctalDigit}, {"'\\777'", 0xFF, 0},
        {"'ab'", 'a', 2051},
    };
    for (const CharCase& c : cases) {
        LiteralRig r;
        r.Load({c.text});
        object operand;
        ASSERT_TRUE(r.reader.ParseConstant(operand)) << c.text;
        EXPECT_EQ(operand.type, kTypeChar) << c.text;
        EXPECT_EQ(operand.location, kLocConstant) << c.text;
        EXPECT_EQ(operand.value, c.value) << c.text;
        EXPECT_EQ(r.w.Messages().size(), c.error ? 1u : 0u) << c.text;
        if (c.error) {
            EXPECT_EQ(r.w.Count(c.error), 1) << c.text;
        }
        // The flag must be down again after the error cases too, or it would still be set for the
        // text that follows.
        EXPECT_EQ(r.w.frontEnd.blocks.InLiteral, 0) << c.text;
    }
}

// The B is consumed but the 2 is not, so one mistake gives two messages: the missing binary digit,
// then the missing closing quote.
TEST(ParseCharConstant, ABinaryEscapeWithoutDigitsLeavesTheDigit) {
    LiteralRig r;
    r.Load({"'\\B2'"});
    object operand;
    ASSERT_TRUE(r.reader.ParseCharConstant(operand));
    EXPECT_EQ(operand.value, 0);
    EXPECT_EQ(r.w.Count(kMsgNoBinaryDigit), 1);
    EXPECT_EQ(r.w.Count(2051), 1);  // the 2 is still there
}

TEST(ParseCharConstant, BracketsInsideAreNotTracked) {
    LiteralRig r;
    r.Load({"'('"});
    object operand;
    ASSERT_TRUE(r.reader.ParseCharConstant(operand));
    EXPECT_EQ(operand.value, '(');
    // The in-literal flag is up while the bracket is consumed, so no block is opened for it.
    EXPECT_TRUE(r.w.frontEnd.blocks.blockStack.empty());
}

TEST(ReadStringBody, StopsAtTheTerminatorABlankOrTheLineEnd) {
    LiteralRig r;
    char buffer[16];
    r.Load({"ab\\tc\" rest"});
    char* end = r.reader.ReadStringBody(buffer, sizeof buffer, '"');
    EXPECT_STREQ(buffer, "ab\tc");
    // Four decoded bytes and the NUL are stored, so the answer is the fifth position. The escape
    // counts as one byte.
    EXPECT_EQ(end, buffer + 5);
    EXPECT_EQ(r.feed.Rest(), " rest");

    r.Load({"name.lib next"});
    // Terminator 0 reads up to a blank, and the blank stays unread, unlike the quote in the read
    // before.
    r.reader.ReadStringBody(buffer, sizeof buffer, 0);
    EXPECT_STREQ(buffer, "name.lib");
    EXPECT_EQ(r.feed.Rest(), " next");

    r.Load({"open"});
    r.reader.ReadStringBody(buffer, sizeof buffer, '"');
    EXPECT_STREQ(buffer, "open");
    // A body that meets the end of the line before its terminator is closed without a message.
    EXPECT_TRUE(r.w.Messages().empty());
    EXPECT_EQ(r.w.frontEnd.blocks.InLiteral, 0);
}

TEST(ReadStringBody, ABodyTooLongIsCutWithOneWarningAndReadToItsEnd) {
    LiteralRig r;
    char buffer[5];
    // Filled with another byte first, so that the closing NUL can only come from the reader.
    std::memset(buffer, 'Z', sizeof buffer);
    r.Load({"abcdef\\x41gh\";"});
    char* end = r.reader.ReadStringBody(buffer, sizeof buffer, '"');
    // Size 5 leaves room for four bytes and the NUL. The escape lies behind the cut, yet it is
    // still consumed, and the cursor stops after the quote.
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(end, buffer + 4);  // at the NUL
    EXPECT_EQ(r.feed.Rest(), ";");
    EXPECT_EQ(r.w.Count(kMsgStringTooLong), 1);
    // Five characters do not fit, but only the first of them gives the warning.
    EXPECT_EQ(r.w.Messages().size(), 1u);
}

TEST(ParseStringConstant, MakesACharArrayNamedByAPoolLabel) {
    LiteralRig r;
    r.Load({"  \"a\\0b(\" + 1"});
    object operand;
    // The bytes are a, NUL, b and the bracket, with the closing NUL as the fifth.
    EXPECT_EQ(r.reader.ParseStringConstant(operand), 5);
    // The explicit length is needed, since a string built from the bare literal would end at the
    // inner NUL.
    EXPECT_EQ(r.reader.StringText(), std::string("a\0b(", 4));
    EXPECT_EQ(operand.location, kLocStaticLocal);
    EXPECT_EQ(operand.type, kTypeChar);
    EXPECT_EQ(operand.typeChain, static_cast<uint32_t>(kLevelArray));
    EXPECT_TRUE(operand.IsStringLiteral());
    EXPECT_FALSE(operand.assignable);
    EXPECT_STREQ(operand.name, "___STRING__MV00000000");
    EXPECT_EQ(r.w.stubs.LiteralCount(), 1u);
    EXPECT_EQ(r.feed.Rest(), " + 1");
    EXPECT_TRUE(r.w.frontEnd.blocks.blockStack.empty());

    r.Load({"x"});
    // No quote starts here, so the answer is 0, a value no literal can give.
    EXPECT_EQ(r.reader.ParseStringConstant(operand), 0);
}

TEST(ParseStringConstant, EqualTextsShareALabelOnlyWithSharingOn) {
    for (bool share : {true, false}) {
        LiteralRig r;
        r.reader.SetLiteralSharing(share);
        object first, second, other;
        r.Load({"\"abc\" \"abc\" \"abd\""});
        r.reader.ParseStringConstant(first);
        r.reader.ParseStringConstant(second);
        r.reader.ParseStringConstant(other);
        // Compares the label texts, not the pointers: equal exactly when sharing is on.
        EXPECT_EQ(std::string(first.name) == second.name, share);
        EXPECT_STRNE(first.name, other.name);
        // Three literals with two different texts make two pool entries when shared and three when
        // not.
        EXPECT_EQ(r.w.stubs.LiteralCount(), share ? 2u : 3u);
    }
}

TEST(ParseStringConstant, ALongLineGrowsTheBufferAndAWatchLiteralGetsNoLabel) {
    LiteralRig r;
    // Long enough to pass both the starting size of 256 and the limit of 512 above which the
    // buffer is given back. The kept text must survive that.
    const std::string body(1000, 'q');
    r.Load({"\"" + body + "\""});
    object operand;
    EXPECT_EQ(r.reader.ParseStringConstant(operand), 1001);
    EXPECT_EQ(r.reader.StringText(), body);
    EXPECT_TRUE(r.w.Messages().empty());

    r.parseState.WatchModeWord = kWatchModeFrame;  // a watch compile reads the function's text
    r.Load({"\"w\""});
    EXPECT_EQ(r.reader.ParseStringConstant(operand), 2);
    EXPECT_STREQ(operand.name, "");
    // Still the one entry of the long literal: in this phase the length is answered, but nothing
    // is pooled.
    EXPECT_EQ(r.w.stubs.LiteralCount(), 1u);
}

TEST(CharacterHelpers, HexDigitsAndUpperCase) {
    EXPECT_TRUE(IsHexDigit('a'));
    EXPECT_TRUE(IsHexDigit('F'));
    EXPECT_FALSE(IsHexDigit('g'));
    EXPECT_EQ(HexDigitValue('b'), 11);
    EXPECT_EQ(HexDigitValue('9'), 9);
    EXPECT_EQ(ToUpperAscii('q'), 'Q');
    EXPECT_EQ(ToUpperAscii('Q'), 'Q');
    // A byte outside ASCII must come back unchanged, also where char is signed and the byte is
    // negative.
    EXPECT_EQ(ToUpperAscii('\xE9'), '\xE9');
}

}  // namespace
