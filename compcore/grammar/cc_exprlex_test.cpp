/*
 * Checks how C text is cut into tokens, by comparing what LexCText returns with listings written
 * out by hand. Lexed flattens the returned items into one line, and the parameterized suites below
 * feed it pairs of input and expected line, so a new case takes one more LexCase. Two tests stand
 * apart from that scheme: one holds the token names and a few token numbers against the table, the
 * other checks how long a token's text may get.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cc_exprtree.h"

namespace {

// The token table as the lexer's definition lists it, entry by entry.
const char* const kTokenTable[exprtok::kTokenCount] = {
    "Invalid", "Eof",
    "LCURLYBRACE", "RCURLYBRACE", "LSQUAREBRACKET", "RSQUAREBRACKET", "LPARENTHESIS",
    "RPARENTHESIS", "COLON", "SEMICOLON", "COMMA", "QUESTIONMARK",
    "ELLIPSIS", "ASSIGNEQUAL", "TIMESEQUAL", "DIVIDEEQUAL", "MODEQUAL", "PLUSEQUAL",
    "MINUSEQUAL", "SHIFTLEFTEQUAL", "SHIFTRIGHTEQUAL", "BITWISEANDEQUAL", "BITWISEXOREQUAL",
    "BITWISEOREQUAL",
    "OR", "AND", "BITWISEOR", "BITWISEXOR", "AMPERSAND", "EQUAL", "NOTEQUAL", "LESSTHAN",
    "GREATERTHAN", "LESSTHANOREQUALTO", "GREATERTHANOREQUALTO", "SHIFTLEFT", "SHIFTRIGHT",
    "PLUS", "MINUS", "STAR", "DIVIDE", "MOD", "PLUSPLUS", "MINUSMINUS", "ONESCOMPLEMENT", "NOT",
    "DOT", "POINTERTO",
    "PCCTS_AUTO", "BREAK", "CASE", "PCCTS_CHAR", "PCCTS_CONST", "CONTINUE", "PCCTS_DEFAULT", "DO",
    "PCCTS_DOUBLE", "ELSE", "ENUM", "EXTERN", "PCCTS_FLOAT", "FOR", "GOTO", "IF",
    "PCCTS_INT", "PCCTS_LONG", "PCCTS_REGISTER", "RETURN", "PCCTS_SHORT", "SIGNED", "SIZEOF",
    "PCCTS_STATIC", "STRUCT", "SWITCH", "PCCTS_TYPEDEF", "UNION", "UNSIGNED", "PCCTS_VOID",
    "VOLATILE", "WHILE", "WAITFORDONE",
    "OCTALINT", "DECIMALINT", "HEXADECIMALINT", R"(')", R"(")", "FLOATONE", "FLOATTWO",
    "IDENTIFIER",
    R"(/\*)", R"([\t\ ]+)", R"([\0xb\0xc]+)", R"([\n\r])", R"(#pragma ~[\n]*)",
    R"(#[\ \t]* [0-9]+ ~[\n]*\n)", R"([\n\r])", R"(\*/)", R"(\*)", R"(~[\*\n\r]+)",
    "STRING", R"(\n)", R"(\t)", R"(\v)", R"(\b)", R"(\r)", R"(\f)", R"(\a)", R"(\\)", R"(\?)",
    R"(\')", R"(\")", R"(\0[0-7]*)", R"(\[1-9][0-9]*)", R"(\(0x|0X)[0-9a-fA-F]+)", R"([\n\r])",
    R"(~["\n\r\]+)",
    "CHARACTER", R"(\n)", R"(\t)", R"(\v)", R"(\b)", R"(\r)", R"(\f)", R"(\a)", R"(\\)",
    R"(\?)", R"(\')", R"(\")", R"(\0[0-7]*)", R"(\[1-9][0-9]*)", R"(\(0x|0X)[0-9a-fA-F]+)",
    R"([\n\r])", R"(~['\n\r\])",
};

// Names alone do not settle the numbering, because some patterns, such as the one for a line
// break, occur several times in the table. A few constants are therefore compared with literal
// numbers too: counting from Invalid at 0 and Eof at 1, COMMA comes out at 10.
TEST(ExprLexer, TokenTableMatchesTheDefinitionEntryByEntry) {
    for (int type = 0; type < exprtok::kTokenCount; ++type)
        EXPECT_STREQ(TokenName(type), kTokenTable[type]) << "entry " << type;
    // One past the end and -1 must both give an empty string, not a null pointer; EXPECT_STREQ
    // tells the two apart.
    EXPECT_STREQ(TokenName(exprtok::kTokenCount), "");
    EXPECT_STREQ(TokenName(-1), "");
    EXPECT_EQ(exprtok::COMMA, 10);
    EXPECT_EQ(exprtok::EQUAL, 29);
    EXPECT_EQ(exprtok::SIZEOF, 70);
    EXPECT_EQ(exprtok::IDENTIFIER, 88);
    EXPECT_EQ(exprtok::STRING, 99);
    EXPECT_EQ(exprtok::CHARACTER, 116);
}

// A lexed text written as "NAME text@line" items, errors as "error text@line".
std::string Lexed(const std::string& text) {
    // A text that yields no items gives an empty string, which is what the cases for unclosed
    // literals expect.
    std::string out;
    for (const LexedItem& item : LexCText(text.c_str())) {
        if (!out.empty()) out += ' ';
        out += item.isError ? "error" : TokenName(item.type);
        out += ' ';
        // Line breaks are spelled out so that a listing stays on one line. Other characters pass
        // through unchanged, hence the real tab in one of the expected strings.
        for (char c : item.text) {
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else out += c;
        }
        out += '@' + std::to_string(item.line);
    }
    return out;
}

struct LexCase {
    const char* text;
    const char* expected;
};

class ExprLexerCases : public ::testing::TestWithParam<LexCase> {};

TEST_P(ExprLexerCases, ScansAsExpected) {
    EXPECT_EQ(Lexed(GetParam().text), GetParam().expected) << "text: " << GetParam().text;
}

// An integer takes one suffix letter, so "0ul" leaves the l to become an identifier. The scanner
// keeps going while a longer token is still possible: "08" is an error by itself, yet "08.5" is a
// float. In "09;" the semicolon vanishes with the error, which is why nothing follows it.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ExprLexerCases,
    ::testing::Values(
        LexCase{"0ul", "OCTALINT 0u@1 IDENTIFIER l@1"},
        LexCase{"123LU", "DECIMALINT 123L@1 IDENTIFIER U@1"},
        LexCase{"07 0x1fU", "OCTALINT 07@1 HEXADECIMALINT 0x1fU@1"},
        // No backing up: a prefix that would be a token does not count.
        LexCase{"08 x", "error 08@1 IDENTIFIER x@1"},
        LexCase{"09;", "error 09@1"},
        LexCase{"08.5 09e1", "FLOATONE 08.5@1 FLOATTWO 09e1@1"},
        LexCase{"1. .5 1.e5 1e5", "FLOATONE 1.@1 FLOATONE .5@1 FLOATONE 1.e5@1 FLOATTWO 1e5@1"},
        LexCase{"1.5u", "FLOATONE 1.5@1 IDENTIFIER u@1"},
        LexCase{"2.5e-3F", "FLOATONE 2.5e-3F@1"},
        LexCase{"1.5e x", "error 1.5e@1 IDENTIFIER x@1"},
        LexCase{"0xg", "error 0x@1"},
        LexCase{"1e+ y", "error 1e+@1 IDENTIFIER y@1"}));

// The longest operator wins, so four dots make an ellipsis and a dot. Keywords must match in full
// and in case, and "//" is two divisions, not a comment.
INSTANTIATE_TEST_SUITE_P(
    OperatorsAndWords, ExprLexerCases,
    ::testing::Values(
        LexCase{"....", "ELLIPSIS ...@1 DOT .@1"},
        LexCase{".. x", "error ..@1 IDENTIFIER x@1"},
        LexCase{"&&=", "AND &&@1 ASSIGNEQUAL =@1"},
        LexCase{"a->b", "IDENTIFIER a@1 POINTERTO ->@1 IDENTIFIER b@1"},
        LexCase{"<<= >>= <= >=", "SHIFTLEFTEQUAL <<=@1 SHIFTRIGHTEQUAL >>=@1 "
                                 "LESSTHANOREQUALTO <=@1 GREATERTHANOREQUALTO >=@1"},
        LexCase{"a//b", "IDENTIFIER a@1 DIVIDE /@1 DIVIDE /@1 IDENTIFIER b@1"},
        LexCase{"autox auto1 AUTO auto", "IDENTIFIER autox@1 IDENTIFIER auto1@1 IDENTIFIER AUTO@1 "
                                         "PCCTS_AUTO auto@1"},
        LexCase{"waitfordone costate waitfor",
                "WAITFORDONE waitfordone@1 IDENTIFIER costate@1 IDENTIFIER waitfor@1"},
        LexCase{"a $ b", "IDENTIFIER a@1 error $@1 IDENTIFIER b@1"},
        // The error action passes over the character after the bad one.
        LexCase{"a $;b", "IDENTIFIER a@1 error $@1 IDENTIFIER b@1"},
        LexCase{"a\v\fb", "IDENTIFIER a@1 IDENTIFIER b@1"}));

// Numeric escapes without a leading 0 are decimal: "\65" is character 65, A, and "\101" is
// character 101, e, where C would read octal. After the bad escape in "\x41" scanning goes on
// inside the string, so the rest still arrives as a STRING. A literal left open yields no item at
// all, not even an error.
INSTANTIATE_TEST_SUITE_P(
    StringsAndCharacters, ExprLexerCases,
    ::testing::Values(
        LexCase{R"("\65")", R"(STRING "A"@1)"},
        LexCase{R"("\0x41" "\101")", R"(STRING "A"@1 STRING "e"@1)"},
        LexCase{R"("a\tb\\")", "STRING \"a\tb\\\"@1"},
        LexCase{R"("\x41")", R"(error "\@1 STRING 41"@1)"},
        LexCase{R"('\n')", "CHARACTER '\\n'@1"},
        LexCase{"''", "CHARACTER ''@1"},
        LexCase{"'ab'", "error 'ab@1"},
        LexCase{R"('\'' '"')", R"(CHARACTER '''@1 CHARACTER '"'@1)"},
        LexCase{"\"a\nb\" c", "STRING \"a\\nb\"@2 IDENTIFIER c@2"},
        LexCase{"\"open", ""},
        LexCase{"'", ""}));

INSTANTIATE_TEST_SUITE_P(
    LinesAndComments, ExprLexerCases,
    ::testing::Values(
        LexCase{"# 12 \"f\"\nx", "IDENTIFIER x@12"},
        LexCase{"#\t7\nx", "IDENTIFIER x@7"},
        LexCase{"#pragma nodebug\ny", "IDENTIFIER y@3"},
        LexCase{"a\r\nb", "IDENTIFIER a@1 IDENTIFIER b@3"},
        LexCase{"# 12", "error # 12@1"},
        LexCase{"#define x", "error #@1 IDENTIFIER efine@1 IDENTIFIER x@1"},
        LexCase{"a /* a * b */ b", "IDENTIFIER a@1 IDENTIFIER b@1"},
        LexCase{"a /* x\n*/ b", "IDENTIFIER a@1 IDENTIFIER b@2"},
        LexCase{"a /* open", "IDENTIFIER a@1"}));

// The surplus is dropped, not split off into a second token: 2500 letters still give one
// identifier, and the b behind them is scanned normally.
TEST(ExprLexer, TokenTextKeepsAtMost1999Characters) {
    std::string name(2500, 'a');
    std::vector<LexedItem> items = LexCText((name + " b").c_str());
    // An ASSERT, because the lines below index both items.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, exprtok::IDENTIFIER);
    EXPECT_EQ(items[0].text, std::string(1999, 'a'));
    EXPECT_EQ(items[1].text, "b");

    // The opening quote counts towards the limit, which leaves room for 1998 of the 3000
    // characters, and the closing quote is lost with the rest.
    std::string text = "\"" + std::string(3000, 's') + "\" x";
    items = LexCText(text.c_str());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, exprtok::STRING);
    EXPECT_EQ(items[0].text, "\"" + std::string(1998, 's'));
    EXPECT_EQ(items[1].text, "x");
}

}  // namespace
