/*
 * Source lines held in memory run through the line reader, and the tests compare the logical
 * lines, position maps, reported messages and cursor that come out. Most reader tests set the mode
 * or character classes first, then Feed the lines and take results through ReadOne or ReadAll;
 * some drive the reading layer or the scanning primitives directly. One front end lives for a
 * whole test, so its scan state and message list carry over from one Feed to the next. The last
 * two tests exercise a scan state alone, with no input behind it.
 */
#include "cc_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "front_end_fixture.h"

namespace {

using Lines = std::vector<std::string>;
using Map = std::vector<int>;

// Identifiers and single punctuation characters, as the assembler tokenizes them.
class AsmTokens : public AsmTokenizer {
public:
    void StartTokens(const char* text) override { cursor_ = text; }
    // Leaves the token's text in token_ for LookupRegisterToken. At the end of the text token_ is
    // empty, so the lookup then gives -1.
    int NextAsmToken() override {
        while (*cursor_ == ' ') ++cursor_;
        token_.clear();
        if (!*cursor_) return 128;
        // The cast matters: a plain char may be negative, and std::isalnum is undefined for
        // negative values other than EOF.
        if (std::isalnum(static_cast<unsigned char>(*cursor_))) {
            while (std::isalnum(static_cast<unsigned char>(*cursor_))) token_ += *cursor_++;
            return 129;
        }
        // Punctuation is its own code, so an apostrophe gives 39, the value of
        // kAsmApostropheToken.
        token_ = *cursor_;
        return static_cast<unsigned char>(*cursor_++);
    }
    // Judges the token read last, so NextAsmToken must come first. Punctuation such as ")" is not
    // in the set and gives -1.
    int LookupRegisterToken() override {
        static const std::set<std::string> registers{"a", "b", "c", "af", "bc", "de", "hl"};
        return registers.count(token_) ? 1 : -1;
    }

private:
    const char* cursor_ = "";
    std::string token_;
};

// A copy of one logical line, so it stays valid when the reader builds the next line in the same
// buffers.
struct LogicalLineView {
    std::string text;
    Map lines;
    Map columns;
};

class LineReaderTest : public ::testing::Test {
protected:

    void Feed(const Lines& lines) {
        fe.sources.MemoryLines = lines;
        fe.sources.SelectMemoryLines();
    }

    LogicalLineView ReadOne() {
        fe.reader.ReadLogicalLine();
        // The text is copied up to its terminating zero but the maps by their own lengths, so a
        // map with an entry too many or too few shows up in a comparison.
        LogicalLineView view{fe.reader.LogicalLine.Data(), {}, {}};
        for (uint16_t i = 0; i < fe.reader.LineMap.Length(); ++i) view.lines.push_back(fe.reader.LineMap[i]);
        for (uint16_t i = 0; i < fe.reader.ColumnMap.Length(); ++i) view.columns.push_back(fe.reader.ColumnMap[i]);
        return view;
    }

    // The logical lines of the whole input.
    Lines ReadAll() {
        Lines out;
        while (!fe.scan.EndOfInput) {
            std::string text = ReadOne().text;
            // The read that meets the end may still carry text, which is kept. An empty result at
            // the end is no source line and is dropped, while an empty line before the end stays.
            if (!fe.scan.EndOfInput || !text.empty()) out.push_back(text);
        }
        return out;
    }

    AsmTokens tokens;
    // Declared after tokens because it takes their address: members are destroyed in reverse
    // order, so the tokenizer outlives the front end that uses it.
    FrontEnd fe{&tokens};
};

TEST_F(LineReaderTest, LogicalLinesKeepTheColumnOfEveryCharacter) {
    struct Case {
        const char* name;
        Lines source;
        std::string text;
        Map columns;
    } cases[] = {
        {"line comment", {"a  =  b; // c"}, "a = b;  ", {1, 2, 4, 5, 7, 8, 9, 11}},
        {"block comment between blanks", {"a /* x */ b"}, "a  b", {1, 2, 4, 11}},
        {"leading blanks", {"   \tx"}, "x", {5}},
        {"escaped quote", {R"("a\"b" // c)"}, R"("a\"b"  )", {1, 2, 3, 4, 5, 6, 7, 9}},
        {"string ending in an escaped backslash", {R"("a\\" // c)"}, R"("a\\"  )", {1, 2, 3, 4, 5, 6, 8}},
        {"blanks inside a string stay", {"\"a  b\""}, "\"a  b\"", {1, 2, 3, 4, 5, 6}},
        {"slash before a character constant", {"y/'a'; // c"}, "y/'a';  ", {1, 2, 3, 4, 5, 6, 7, 9}},
        {"division", {"a / b"}, "a / b", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed(c.source);
        LogicalLineView view = ReadOne();
        EXPECT_EQ(view.text, c.text);
        EXPECT_EQ(view.columns, c.columns);
    }
    // The message list spans the whole loop, so one check after it covers the eight cases.
    EXPECT_TRUE(fe.Listed().empty());
}

TEST_F(LineReaderTest, CommentAcrossLinesGivesOneLogicalLineAndBalances) {
    Feed({"a /* one", "two", "three", "end */ b", "next"});
    LogicalLineView view = ReadOne();
    EXPECT_EQ(view.text, "a  b");
    EXPECT_EQ(view.lines, (Map{1, 1, 1, 4}));
    EXPECT_EQ(view.columns, (Map{1, 2, 4, 8}));
    EXPECT_EQ(ReadOne().text, "next");
    EXPECT_TRUE(fe.blocks.blockStack.empty());
}

TEST_F(LineReaderTest, ContinuationJoinsLinesInsideAndOutsideStrings) {
    Feed({"int \\", "x = \"ab\\", "cd\";"});
    LogicalLineView view = ReadOne();
    EXPECT_EQ(view.text, "int x = \"abcd\";");
    EXPECT_EQ(view.lines, (Map{1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3}));
}

// Inside the open string "//" is plain text, and the string does not run on into the next line.
TEST_F(LineReaderTest, UnterminatedStringEndsWithItsSourceLine) {
    Feed({"s = \"abc // not a comment", "next"});
    EXPECT_EQ(ReadAll(), (Lines{"s = \"abc // not a comment", "next"}));
}

// A ';' comment adds no blank of its own, so "ld a,b ; load" keeps just the one before it. In
// assembly mode a line starting with the word c and a statement is read as C, where ';' is
// ordinary text; in C mode the quote of af' starts a constant that runs to the end of the line.
TEST_F(LineReaderTest, AssemblyTextTreatsSemicolonsAndRegisterQuotes) {
    struct Case {
        int16_t mode;
        const char* source;
        const char* text;
    } cases[] = {
        {kSourceAsm, "ld a,b ; load", "ld a,b "},
        {kSourceAsm, "ex af,af' ; swap", "ex af,af' "},
        {kSourceAsm, "c x = ';' ; y;", "c x = ';' ; y;"},
        {kSourceAsm, "c", "c"},
        {kSourceAsm, "ld a,';' ; load", "ld a,';' "},
        {kSourceC, "asm ex af,af' ; x = 'a';", "asm ex af,af' ; x = 'a';"},
        {kSourceC, "x = af'; y", "x = af'; y"},
        {kSourceC, "x = ';' ; y", "x = ';' ; y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        fe.scan.SourceMode = c.mode;
        Feed({c.source});
        EXPECT_EQ(ReadOne().text, c.text);
    }
    EXPECT_TRUE(fe.Listed().empty());
}

// x is no register, so its quote opens a constant and the ';' after it is kept as text. In the
// second line the quote follows ")", not a name. The two lines together leave a single message,
// number 665.
TEST_F(LineReaderTest, QuoteAfterANameThatIsNoRegisterStartsAConstant) {
    fe.scan.SourceMode = kSourceAsm;
    Feed({"ld a,x' ; y"});
    EXPECT_EQ(ReadOne().text, "ld a,x' ; y");
    Feed({"ld a,(hl)' ; y"});
    ReadOne();
    EXPECT_EQ(fe.Listed().size(), 1u);
    EXPECT_NE(fe.Listed()[0].find("665:"), std::string::npos);
}

TEST_F(LineReaderTest, LoneSlashAtTheEndOfALineDoesNotSwallowTheNextLine) {
    Feed({"a = b /", "c;"});
    EXPECT_EQ(ReadAll(), (Lines{"a = b /", "c;"}));
}

// With 0x81 as a lead byte, the one ending the first line has no partner there and must not take
// the line end as its second byte. The second line holds a complete pair.
TEST_F(LineReaderTest, LeadByteAtTheEndOfALineDoesNotSwallowTheNextLine) {
    fe.scan.InitCharClasses({[](unsigned char b) { return b == 0x81; }, nullptr});
    Feed({"a\x81", "b \x81\x41"});
    EXPECT_EQ(ReadAll(), (Lines{"a\x81", "b \x81\x41"}));
}

// Byte 0x1b becomes a blank and is reported with its line and column, also inside a string, as
// 2:14 shows. The one inside the comment goes unreported, since the comment's text is dropped.
// Bytes 0x1a, 0x1d and 0x81 pass through.
TEST_F(LineReaderTest, EscapeBytesAreReportedAndNeverForgeExpansionMarks) {
    Feed({"a\x1b\x1a\x1d\x81 b", "/* \x1b */ s = \"\x1b\";"});
    EXPECT_EQ(ReadAll(), (Lines{"a \x1a\x1d\x81 b", " s = \" \";"}));
    Lines listed = fe.Listed();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].rfind("1:2 ", 0), 0u);
    EXPECT_NE(listed[0].find("2141:"), std::string::npos);
    EXPECT_EQ(listed[1].rfind("2:14 ", 0), 0u);
}

// The flag makes one read hand back the line already in the buffer. That read also uses the flag
// up, so the one after it moves on to "second".
TEST_F(LineReaderTest, PreparedLineIsKeptOnce) {
    Feed({"first", "second"});
    ReadOne();
    fe.reader.LogicalLine.linePrepared = true;
    EXPECT_EQ(ReadOne().text, "first");
    EXPECT_EQ(ReadOne().text, "second");
}

// Meeting the end of the input must not count as a further line, hence exactly two updates.
TEST_F(LineReaderTest, EachNewSourceLineCountsAndUpdatesLineMacro) {
    struct Macros : PositionMacros {
        std::vector<int> lines;
        void UpdatePositionMacros(int lineOnly, int line, int) override {
            if (lineOnly) lines.push_back(line);
        }
    } macros;
    fe.relay.positionMacros = &macros;
    Feed({"a", "b"});
    ReadAll();
    EXPECT_EQ(macros.lines, (std::vector<int>{1, 2}));
}

// Before a line is read the position is 1:1. The leading blanks are dropped, so the cursor starts
// on a, column 3. Ten characters further on lies beyond the two-character text, and the last map
// entry, column 4, is used.
TEST_F(LineReaderTest, CurrentPositionFollowsTheMaps) {
    EXPECT_EQ(fe.scan.CurrentLine(), 1);
    EXPECT_EQ(fe.scan.CurrentColumn(), 1);
    Feed({"  ab"});
    fe.layer.ReadActiveLine();
    EXPECT_EQ(fe.scan.CurrentColumn(), 3);
    fe.scan.ScanCursor += 10;
    EXPECT_EQ(fe.scan.CurrentColumn(), 4);
    EXPECT_EQ(fe.scan.CurrentLine(), 1);
}

// A failed match leaves the cursor where it was, so another word can be tried at the same place. A
// successful one moves past the word and counts its six characters in ScanColumn.
TEST_F(LineReaderTest, MatchWordNeedsTheWholeWord) {
    Feed({"#useix #use x"});
    fe.layer.ReadActiveLine();
    char* start = fe.scan.ScanCursor;
    EXPECT_EQ(fe.scan.MatchWord("#use"), 0);
    EXPECT_EQ(fe.scan.ScanCursor, start);
    EXPECT_EQ(fe.scan.MatchWord("#useix"), 1);
    EXPECT_EQ(fe.scan.ScanColumn, 6);
    fe.reader.SkipBlanks();
    EXPECT_EQ(fe.scan.MatchWord("#use"), 1);
}

// Past the "1" the line is used up. In directive mode SkipBlanks stays on the terminating zero
// instead of pulling in "2".
TEST_F(LineReaderTest, DirectiveExpressionsStopAtTheEndOfTheLine) {
    Feed({"1", "2"});
    fe.layer.ReadActiveLine();
    fe.scan.DirectiveExprMode = 1;
    fe.scan.ConsumeChar();
    fe.reader.SkipBlanks();
    EXPECT_EQ(*fe.scan.ScanCursor, 0);
}

// The text ends up in the caller's buffer and the scan cursor points there, not into the reader's
// LogicalLine. Both buffers are marked as refilled.
TEST_F(LineReaderTest, RefillContinuesAReaderWithTheNextLogicalLine) {
    Feed({"x /* c */ y"});
    ExpandableBuffer<char> reader;
    reader.refillAllowed = true;
    fe.reader.RefillReader(reader);
    EXPECT_STREQ(reader.Data(), "x  y");
    EXPECT_TRUE(reader.refilled);
    EXPECT_TRUE(fe.reader.LogicalLine.refilled);
    EXPECT_EQ(fe.scan.ScanCursor, reader.Data());
}

TEST(ScanStateTest, CharacterClassesFollowTheirRules) {
    ScanState scan;
    struct Case {
        unsigned char byte;
        uint32_t cls;
    } cases[] = {{'A', kClassLetter}, {'z', kClassLetter}, {'7', kClassDigit},  {' ', kClassBlank},
                 {'\t', kClassBlank}, {'\f', kClassBlank}, {'\n', kClassLineEnd}, {'\r', kClassLineEnd},
                 {'_', kClassUnderscore}, {'.', kClassDot}, {'$', 0}, {0, 0}, {27, 0}, {127, 0},
                 {1, kClassLetter}, {11, kClassLetter}, {0xE9, kClassLetter}, {0x80, kClassLetter}};
    for (const Case& c : cases) EXPECT_EQ(scan.CharClassTable[c.byte], c.cls) << int(c.byte);
    // A caller's predicate can add letters: '$' had class 0 under the default rules above.
    scan.InitCharClasses({nullptr, [](unsigned char b) { return b == '$'; }});
    EXPECT_EQ(scan.CharClassTable[static_cast<unsigned char>('$')], kClassLetter);
}

// Before lead bytes are declared, trailing blanks and tabs are simply cut. Afterwards
// "\x81\x81\x81 \t" splits into two pairs, the second being 0x81 with the blank, so just the tab
// is cut.
TEST(ScanStateTest, TrailingBlanksAndSkippingBlanks) {
    ScanState scan;
    auto trimmed = [&scan](const char* text) {
        return std::string(text, scan.LengthWithoutTrailingBlanks(text, std::strlen(text)));
    };
    EXPECT_EQ(trimmed("ab \t "), "ab");
    EXPECT_EQ(trimmed("   "), "");
    scan.InitCharClasses({[](unsigned char b) { return b == 0x81; }, nullptr});
    EXPECT_EQ(trimmed("a\x81 "), "a\x81 ");
    // A lead byte pairs with the byte after it, blank or not; the pairs are
    // counted from the start of the text.
    const std::pair<const char*, const char*> leadBytes[] = {
        {"\x81  ", "\x81 "}, {"a \x81", "a \x81"}, {"a\x81\x81 ", "a\x81\x81"},
        {"\x81x  ", "\x81x"}, {"\x81\x81\x81 \t", "\x81\x81\x81 "}, {" \x81", " \x81"}};
    for (const auto& [text, kept] : leadBytes) EXPECT_EQ(trimmed(text), kept) << text;
    const char* text = "  name, next)";
    scan.SkipBlankChars(text);
    EXPECT_EQ(*text, 'n');
}

}  // namespace
