/*
 * Runs short programs through the macro expander and compares the expanded text, the source
 * position of each resulting character and the numbers of the messages reported. Most behaviour is
 * held in one table of programs that a single loop works through; the other tests build long lines
 * for the limits, or look at slots, counts and depth directly. ExpandProgram gives each result as
 * text, then " | ", then positions, and for that reason the limit tests cut the string at " |"
 * before comparing. Several tests also check that a finished line leaves nothing behind that could
 * affect the next one.
 */
#include "cc_expand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pp_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// GoogleTest makes a new object for each TEST_F, so macros, slots and collected messages start
// fresh in every test. Only the rows of GoldenLines share one object and have to be separated by
// hand.
class ExpandTest : public ::testing::Test, public PreprocessorFixture {};

// Each case: the source lines and, for every line that is not a #define, the
// expanded text and the source position of each of its characters (line k of
// the case is source line k; see DescribePositions), and the messages.
struct GoldenCase {
    const char* name;
    Lines source;
    // The positions are runs of line.column: "2.1-5 2.6x3 2.7-8" for "x = (A);" means five
    // characters from columns 1 to 5, three characters (1+2) all at column 6, where A stood, and
    // the last two at columns 7 and 8.
    Lines expanded;
    // A row that leaves this out demands that nothing is reported, because the list is compared in
    // full.
    std::vector<std::string> messages = {};
};

TEST_F(ExpandTest, GoldenLines) {
    const GoldenCase cases[] = {
        {"object-like: the replacement stands at the name",
         {"#define A 1+2", "x = (A);"},
         {"x = (1+2); | 2.1-5 2.6x3 2.7-8"}},
        {"nested: everything a rescan produced stands at the first name",
         {"#define A B+1", "#define B 2", "A;"},
         {"2+1; | 3.1x3 3.2"}},
        {"mutual recursion stops at the first repetition",
         {"#define A B", "#define B A", "A B"},
         {"A B | 3.1-3"}},
        {"self reference stays plain",
         {"#define X X+1", "#define f(x) f(x+1)", "X f(2)"},
         {"X+1 f(2+1) | 3.1x3 3.2 3.3x6"}},
        {"function-like with arguments; text after keeps its columns",
         {"#define F(a,b) a+b", "F(x,y) z"},
         {"x+y z | 2.1x3 2.7-8"}},
        {"a name directly before '(' is function-like, a blank makes it object-like",
         {"#define F (a)", "F(1)"},
         {"(a)(1) | 2.1x3 2.2-4"}},
        {"arguments collected across the line end",
         {"#define F(a,b) [a|b]", "q F(1,", "2) r"},
         {"q [1|2] r | 2.1-2 2.3x5 3.3-4"}},
        {"the '(' found on the next line",
         {"#define F(a) [a]", "q F", "(1) r"},
         {"q [1] r | 2.1-2 2.3x3 3.4-5"}},
        {"no '(' on the next line: the name stays and the line is kept",
         {"#define F(a) [a]", "q F", "x F"},
         {"q F | 2.1-3", "x F | 3.1-3"}},
        {"inside an argument the list is not read from the next line",
         {"#define G(a) <a>", "#define F(a) [a]", "G(F)", "(1)"},
         {"<F> | 3.1x3", "(1) | 4.1-3"}},
        {"an argument string ending in an escaped backslash is closed by its quote",
         {"#define F(a,b) b", "F(\"x\\\\\", y)"},
         {"y | 2.1"}},
        {"stringizing doubles backslashes in constants and escapes quotes",
         {"#define S(a) #a", "S(x \"y\\n\" 'q')"},
         {"\"x \\\"y\\\\n\\\" 'q'\" | 2.1x16"}},
        {"a paste inserts raw arguments and drops the blanks around it",
         {"#define N 5", "#define P(a,b) a ## b", "#define T(a) a ## _t", "P(N,1) T(int) P(x, y)"},
         {"N1 int_t xy | 4.1x2 4.7 4.8x5 4.14 4.15x2"}},
        {"a plain parameter is expanded before it is inserted",
         {"#define N 5", "#define E(a) (a)", "E(N)"},
         {"(5) | 3.1x3"}},
        {"empty parentheses: one empty argument, or none for an empty list",
         {"#define G(a) [a]", "#define H() h", "G() H()"},
         {"[] h | 3.1x2 3.4-5"}},
        {"wrong number of arguments drops the invocation",
         {"#define F2(a,b) a", "F2(1) ;"},
         {" ; | 2.6-7"},
         {"E536"}},
        {"self reference inside arguments of calls in bodies",
         {"#define x x", "#define F_21(p0, p1, p2) ((p2) & x & (p1) ^ (p0))",
          "#define F_22(p0, p1) (x * F_21(p0, p1, p0) | x | x)", "#define F_24(p0, p1) (x * x | x - F_22(p1, p0))",
          "#define F_26(p0, p1) x", "#define F_27(p0) (x | x ^ F_26(p0, p0))",
          "#define F_31(p0, p1, p2) (K_13 + x ^ (p1) - x)",
          "x x = F_27(F_21(F_24(K_19, K_16), F_26(10, 40), F_31(4, K_17, K_12)));"},
         {"x x = (x | x ^ x); | 8.1-6 8.7x11 8.70"}},
        {"an argument ending in the mark of slot 9 (a tab) keeps it whole",
         {"#define A1 1", "#define A2 2", "#define A3 3", "#define A4 4", "#define A5 5", "#define A6 6",
          "#define A7 7", "#define E e", "#define F(a, b) [a|b]", "#define G(a) F(a, 2)",
          "A1 A2 A3 A4 A5 A6 A7 G(E) F(3, 4);"},
         {"1 2 3 4 5 6 7 [e|2] [3|4]; | 11.1 11.3-4 11.6-7 11.9-10 11.12-13 11.15-16 11.18-19 11.21 11.22x5 11.26 "
          "11.27x5 11.34"}},
        {"an argument list read past the end of an expansion leaves its macro free",
         {"#define C(a) a )", "#define O(a) C ( a", "O(O(C())) C(2)"},
         {" ) 2 ) | 3.1x2 3.10 3.11x3"}},
        {"the end of an expansion between a name and its '(' survives in an argument",
         {"#define G F", "#define F(a) [a]", "#define H(a) a", "H(G(1)) G(2)"},
         {"[1] [2] | 4.1x3 4.8 4.9x3"}},
        {"an argument of nothing but an expansion is empty",
         {"#define F() 1", "#define E F(", "E) E )"},
         {"1 1 | 3.1 3.3-4"}},
        {"an escaped quote does not end a stringized constant",
         {"#define S(a) #a", "#define T(a) S(a)", "S(\"\\\"\\\\\" \"'\" x\\y); T(T(S()))"},
         {R"("\"\\\"\\\\\" \"'\" x\y"; "\"\\\"\\\"\"")" " | 3.1x24 3.18-19 3.20x14"}},
        {"adjacent string literals merge; an escaped backslash still closes one",
         {"x = \"ab\"  \"cd\", \"a\\\\\" \"b\";"},
         {"x = \"abcd\", \"a\\\\b\"; | 1.1-7 1.12-20 1.24-26"}},
        {"literals merge across a replacement",
         {"#define S \"s\"", "S \"t\""},
         {"\"st\" | 2.1x2 2.4-5"}},
        {"a line starting with a string after a line ending with one",
         {"a = \"x\"", "\"y\";"},
         {"a = \"x\" | 1.1-7", "; | 2.1"},
         {"E3043"}},
        {"after 0 the next character is passed over, 0x runs whole",
         {"#define F 6", "#define L 9", "#define U 8", "0x1F 0UL 0LU"},
         {"0x1F 0U9 0L8 | 4.1-12"}},
        {"no expansion inside constants",
         {"#define q 1", "'q' \"q\" q"},
         {"'q' \"q\" 1 | 2.1-9"}},
        {"a line calling no macro comes through whole, each character at its place",
         {"#define F 1", "0F 0xF 'F' \"F\\\"F\" F_ _F FF"},
         {"0F 0xF 'F' \"F\\\"F\" F_ _F FF | 2.1-26"}},
        {"a macro after numbers, escaped quotes and constants is still found",
         {"#define F 1", "0 F '\\'' F \"\\\\\" F x\\\"F"},
         {"0 1 '\\'' 1 \"\\\\\" 1 x\\\"1 | 2.1-22"}},
        {"unterminated constant in C",
         {"c = 'a"},
         {"c = 'a | 1.1-6"},
         {"E492"}},
        {"unterminated constant in an asm statement",
         {"asm ld a,'x"},
         {"asm ld a,'x | 1.1-11"}},
    };
    for (const GoldenCase& c : cases) {
        // Puts the row's name into a failure message; as the checks below are EXPECT and not
        // ASSERT, the remaining rows still run after a failure.
        SCOPED_TRACE(c.name);
        // Without this, the E536 of one row would still be in the list compared for the rows after
        // it.
        reports.texts.clear();
        // Many rows define F or A anew with another body or parameter list, so definitions must
        // not carry over from row to row.
        macros.ClearMacroTable();
        // The flag outlives a line: in the E3043 row the second line loses its leading literal
        // because the first ended with a quote. Left set, it could do the same to the first line
        // of the next row.
        expander.LastLineEndsInString = false;
        EXPECT_EQ(ExpandProgram(c.source), c.expanded);
        EXPECT_EQ(reports.Numbers(), c.messages);
    }
}

TEST_F(ExpandTest, ArgumentCountLimits) {
    std::string call = "F(";
    // Counts from 0 to 32, which makes 33 arguments, one more than kMaxMacroArguments. The surplus
    // gives E535; the arguments still do not match the single parameter of F, so E536 follows and
    // the call vanishes, leaving " z".
    for (int i = 0; i < 33; ++i) call += (i ? "," : "") + std::to_string(i);
    call += ") z";
    Lines out = ExpandProgram({"#define F(a) a", call});
    EXPECT_EQ(reports.Numbers(), (std::vector<std::string>{"E535", "E536"}));
    EXPECT_EQ(out[0].substr(0, out[0].find(" |")), " z");
}

TEST_F(ExpandTest, ThirtyOneArgumentsLeftAfterTooMany) {
    std::string params, call = "F(";
    // The std::string around "p" is needed, since two plain character pointers cannot be added.
    // The names run from p0 to p30.
    for (int i = 0; i < 31; ++i) params += (i ? "," : "") + std::string("p") + std::to_string(i);
    for (int i = 0; i < 33; ++i) call += (i ? "," : "") + std::to_string(i);
    Lines out = ExpandProgram({"#define F(" + params + ") p0+p30", call + ")"});
    // After the surplus, 31 arguments remain, which is just what F takes here. The call therefore
    // goes through without E536, and p0 and p30 show that the first and the last of them arrive as
    // 0 and 30.
    EXPECT_EQ(reports.Numbers(), std::vector<std::string>{"E535"});
    EXPECT_EQ(out[0].substr(0, out[0].find(" |")), "0+30");
}

TEST_F(ExpandTest, OneHundredTwentyEighthMacroOfALineIsDropped) {
    Lines source;
    std::string line;
    for (int i = 1; i <= 128; ++i) {
        source.push_back("#define M" + std::to_string(i) + " m");
        line += "M" + std::to_string(i) + " ";
    }
    // M1 comes a second time after the slots have run out. It still expands, so a macro already
    // met in the line needs no further slot.
    source.push_back(line + "M1");
    Lines out = ExpandProgram(source);
    EXPECT_EQ(reports.Numbers(), std::vector<std::string>{"E539"});
    std::string expected;
    // M1 to M127 each give "m" and a blank. M128 disappears but the blank after it stays, hence
    // the second blank in front of the final "m".
    for (int i = 1; i <= 127; ++i) expected += "m ";
    EXPECT_EQ(out[0].substr(0, out[0].find(" |")), expected + " m");
    // The slots are free again for the next line.
    EXPECT_EQ(expander.HighestMacroSlot, 0);
}

TEST_F(ExpandTest, DirectiveExpressionIsExpandedAfterTheKeyword) {
    // Only the definitions matter here. As "if" is itself a macro, expansion starting too early
    // would also change the directive's own keyword.
    ExpandProgram({"#define if X", "#define A 1"});
    reader.SetLines({"#if if A"});
    reader.ReadLogicalLine();
    reader.SetScanLine(const_cast<char*>(reader.LogicalLine().Data()));
    // Moves the scan cursor past "#if", and ExpandMacros starts from there. The checks below mean
    // nothing without it, so a failure ends the test.
    ASSERT_TRUE(reader.MatchKeyword("#if"));
    expander.ExpandMacros(reader.LogicalLine());
    EXPECT_EQ(ExpandedText(), "X 1");
    // In "#if if A" the second "if" begins at column 5, the blank is column 7 and A is column 8,
    // so X stands at 5 and " 1" at 7 and 8.
    EXPECT_EQ(DescribePositions(*expander.ExpandedLineMap, *expander.ExpandedColumnMap), "1.5 1.7-8");
    EXPECT_EQ(reader.ScanCursor(), expander.ExpandedLine->Data());
    // The cursor is at the first character of the expanded text, yet the column reported is that
    // of the second "if" in the source.
    EXPECT_EQ(reader.CurrentColumn(), 5);
}

// The line mixes mutual recursion, self reference and a call inside its own argument. A count left
// above zero would keep that macro unexpanded in later lines.
TEST_F(ExpandTest, EveryInUseCountIsBackToZeroAfterALine) {
    ExpandProgram({"#define A B", "#define B A", "#define F(x) x F(x)", "A F(F(A))"});
    for (const char* name : {"A", "B", "F"}) EXPECT_EQ(macros.LookupMacro(name)->inUse, 0) << name;
    EXPECT_EQ(expander.ExpansionDepth, 0);
}

TEST_F(ExpandTest, DeeplyNestedArgumentsStopExpandingAtTheLimit) {
    std::string line;
    // Opens 3000 calls, far beyond kMaxExpansionDepth at 200. The limit must be reported once, not
    // once per level, and the depth must still return to 0.
    for (int i = 0; i < 3000; ++i) line += "I(";
    line += "x" + std::string(3000, ')');
    Lines out = ExpandProgram({"#define I(a) a", line});
    EXPECT_EQ(reports.Numbers(), std::vector<std::string>{"E3111"});
    EXPECT_EQ(expander.ExpansionDepth, 0);
}

TEST_F(ExpandTest, MarksNamingNoFilledSlotChangeNothing) {
    macros.DefineMacro("M", "1");
    macroinfo& m = *macros.LookupMacro("M");
    // Fills slot 3 by hand, with no expansion running, so slots 1 and 2 stay empty although they
    // lie below HighestMacroSlot.
    expander.ActiveMacroSlots[3] = &m;
    expander.HighestMacroSlot = 3;
    // Covers slot 0, an empty slot below the highest, slots above it and a negative number.
    for (int slot : {0, 2, 4, 127, 128, -5, 1000}) expander.AdjustInUse(slot, 1);
    EXPECT_EQ(m.inUse, 0);
    // The filled slot does count, which shows that the zero above came from the slot numbers and
    // not from a call without effect.
    expander.AdjustInUse(3, 1);
    EXPECT_EQ(m.inUse, 1);
    expander.ResetMacroExpansion();
    EXPECT_EQ(m.inUse, 0);
    EXPECT_EQ(expander.ActiveMacroSlots[3], nullptr);
}

TEST_F(ExpandTest, ExpansionMarksNeverReachTheExpandedLine) {
    // A gives (B), B gives [A], and the inner A is busy and stays, so the result is ([A]). #x
    // takes the argument unexpanded and gives "A". The last A expands again, so the call before it
    // has released it.
    Lines out = ExpandProgram({"#define A (B)", "#define B [A]", "#define F(x) #x x", "F(A) A"});
    for (char c : ExpandedText()) EXPECT_NE(c, 27);
    EXPECT_EQ(ExpandedText(), "\"A\" ([A]) ([A])");
}

}  // namespace
