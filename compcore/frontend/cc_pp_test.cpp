/*
 * Runs preprocessing over source lines held in memory and compares what comes out with expected
 * texts, character positions and message numbers. PreprocessedFrontEnd joins the line reader,
 * macro expander, condition stack and evaluator. Its NextLine calls ReadActiveLine to reach a line
 * of a taken branch, then ProcessDirectives to carry out or expand it, and the result is read at
 * the scan cursor. Messages collect in the diagnostics list of the same front end, so each table
 * case and fuzz round builds a fresh one.
 */
#include "cc_pp.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cc_define.h"
#include "cc_predef.h"
#include "front_end_fixture.h"
#include "number_evaluator.h"
#include "pp_fixture.h"

namespace {

using Lines = std::vector<std::string>;

struct NoCompile : PredefinedMacroSources {
    bool CompilingBios() override { return false; }
    bool IncludeBiosActive() override { return true; }
    bool TargetlessBuildActive() override { return false; }
    int CommandModeWord() override { return 0; }
    int TargetCpuWord() override { return 1; }
    std::string MainSourcePath() override { return "MAIN.C"; }
};

// Knows only the prefixed name, so "#ifdef SERIAL" can succeed only through the second lookup in
// IsDefinedForIfdef. The value must not be 0, because that function takes 0 to mean no such
// symbol.
struct BiosSymbols : BiosSymbolLookup {
    int32_t LookupBiosSymbol(const char* name, int32_t defaultValue) override {
        return std::string(name) == "IOP_SERIAL" ? 1 : defaultValue;
    }
};

// The preprocessor over the real line sources and line reader.
class PreprocessedFrontEnd {
public:
    // Fills in the links that the members' own constructors cannot make. The front end and the
    // pools then hold addresses of members, so an instance must stay where it was built: a copy or
    // a move would leave them pointing into the old object.
    PreprocessedFrontEnd() {
        pools.services.refill = &fe.reader;
        pools.services.errors = &fe.reporter;
        fe.relay.layer = &lines;
        fe.relay.positionMacros = &predefined;
        fe.diagnostics.SetDiagnosticFileName("MAIN.C", 1);
    }

    // Every line the parser gets, as "text | positions" of the text at the
    // scan cursor.
    Lines Preprocess(const Lines& source) {
        fe.sources.MemoryLines = source;
        fe.sources.SelectMemoryLines();
        Lines out;
        while (NextLine()) out.push_back(AtCursor());
        return out;
    }

    // One line for the parser; false at the end of the input.
    bool NextLine() {
        lines.ReadActiveLine();
        // The end of the input alone is not enough to stop, since text may still stand in the
        // line. An empty line before the end still counts as a line.
        if (fe.scan.EndOfInput && !*fe.scan.LineStart) return false;
        lines.ProcessDirectives();
        // ProcessDirectives reads on after a #define and may reach the end by itself. A source
        // whose last line is a #define therefore adds no empty line to the result.
        return !(fe.scan.EndOfInput && !*fe.scan.ScanCursor);
    }

    std::string AtCursor() const {
        ExpandableBuffer<unsigned short> lineMap, columnMap;
        // The maps cover the whole line, while the cursor may stand further in, as after "#undef
        // X". Its distance from PositionBase is the index of the first map entry that belongs to
        // the remaining text.
        const auto base = static_cast<uint16_t>(fe.scan.ScanCursor - fe.scan.PositionBase);
        for (uint16_t i = base; i < fe.scan.ActiveLineMap->Length(); ++i) {
            lineMap.Append((*fe.scan.ActiveLineMap)[i]);
            columnMap.Append((*fe.scan.ActiveColumnMap)[i]);
        }
        return std::string(fe.scan.ScanCursor) + " | " + DescribePositions(lineMap, columnMap);
    }

    static Lines TextsOf(const Lines& described) {
        Lines texts;
        // Cuts at the first " |", so a source text that contains this pair itself would be
        // shortened too.
        for (const std::string& line : described) texts.push_back(line.substr(0, line.find(" |")));
        return texts;
    }

    // The numbers of the listed diagnostics ("E430").
    std::vector<std::string> Numbers() const {
        std::vector<std::string> numbers;
        for (const sError* e = fe.diagnostics.list.head.get(); e; e = e->next.get()) {
            // Takes the digits up to the next colon and puts E or W before them. A message without
            // any digit would make substr throw std::out_of_range.
            const std::size_t digits = e->message.find_first_of("0123456789");
            const std::size_t end = e->message.find(':', digits);
            numbers.push_back((e->kind == kDiagnosticError ? "E" : "W") + e->message.substr(digits, end - digits));
        }
        return numbers;
    }

    // The order of these members matters: they are constructed from top to bottom, and the later
    // ones take references to the earlier ones.
    FrontEnd fe;
    BufferPools pools;
    ReaderScan scan{fe.reader, fe.scan, fe.blocks, fe.diagnostics};
    WrapperReports reports{fe.reporter};
    MacroDefinitions macros{reports};
    MacroExpander expander{macros, scan, pools, reports};
    ConditionalCompilation conditions{reports};
    NumberEvaluator evaluator{fe.scan, fe.reporter};
    BiosSymbols biosSymbols;
    PreprocessorLines lines{scan, macros, expander, conditions, evaluator, biosSymbols, reports};
    NoCompile compile;
    FixedClockForTests clock;
    PredefinedMacros predefined{macros, expander, compile, fe.diagnostics, clock};
};

class PreprocessorTest : public ::testing::Test, public PreprocessedFrontEnd {};

TEST(PreprocessorTable, ConditionalCompilation) {
    struct Case {
        const char* name;
        Lines source;
        Lines active;
        std::vector<std::string> messages = {};
    };
    // The first case shows by its empty message list that #elif was not evaluated: an unknown
    // identifier in an evaluated condition gives E427, as the last case does.
    const Case cases[] = {
        {"only the first taken branch; its #elif is not evaluated",
         {"#if 1", "a", "#elif NOT_A_CONSTANT", "b", "#else", "c", "#endif"},
         {"a"}},
        {"the first true #elif",
         {"#if 0", "a", "#elif 0", "b", "#elif 1", "c", "#else", "d", "#endif"},
         {"c"}},
        {"#if 65536 is false by its low 16 bits", {"#if 65536", "a", "#else", "b", "#endif"}, {"b"}},
        {"nothing inside an inactive branch becomes active",
         {"#if 0", "#if 1", "a", "#elif 1", "b", "#else", "c", "#endif", "d", "#endif", "e"},
         {"e"}},
        {"#ifdef and #ifndef, with a BIOS symbol under the IOP_ prefix",
         {"#define ON", "#ifdef ON", "a", "#endif", "#ifndef ON", "b", "#endif", "#ifdef OFF", "c", "#else", "d",
          "#endif", "#ifdef SERIAL", "e", "#endif"},
         {"a", "d", "e"}},
        {"#define is skipped in an inactive branch and done in an active one",
         {"#if 0", "#define X 1", "#endif", "#ifdef X", "a", "#endif", "#if 1", "#define Y 2", "#endif", "Y"},
         {"2"}},
        {"a misplaced #else or #endif is passed on", {"#else", "#endif x"}, {"#else", "#endif x"}},
        {"lines of an inactive branch are never expanded",
         {"#define F(a) a", "#if 0", "F(", "#endif", "x"},
         {"x"}},
        {"macros in the expression",
         {"#define K77 1", "#define TARGETCPU K77", "#if TARGETCPU", "yes", "#endif"},
         {"yes"}},
        {"an identifier that is no macro is left to the expression compiler",
         {"#if UNKNOWN", "a", "#endif", "b"},
         {"b"},
         {"E427"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreprocessedFrontEnd front;
        EXPECT_EQ(PreprocessedFrontEnd::TextsOf(front.Preprocess(c.source)), c.active);
        // A case that names no messages expects none, so an unexpected diagnostic fails it as
        // well.
        EXPECT_EQ(front.Numbers(), c.messages);
        EXPECT_EQ(front.conditions.CondDepth, 0);
    }
}

TEST_F(PreprocessorTest, NestingLimit) {
    // The counts differ by one on purpose. The last #if is refused with E430 and opens no level,
    // so 2047 #endif lines close everything. If it did open one, an unclosed #if would be reported
    // at the end as well.
    Lines source(2048, "#if 1");
    source.push_back("a");
    source.insert(source.end(), 2047, "#endif");
    EXPECT_EQ(TextsOf(Preprocess(source)), Lines{"a"});
    EXPECT_EQ(Numbers(), std::vector<std::string>{"E430"});
}

TEST_F(PreprocessorTest, AnUnclosedIfIsReportedAtTheEndWithWhereItStands) {
    Lines out = Preprocess({"a", "#if 0", "b", "#if 1", "#endif", "c"});
    EXPECT_EQ(TextsOf(out), Lines{"a"});
    ASSERT_EQ(Numbers(), std::vector<std::string>{"E3110"});
    const sError& report = *fe.diagnostics.list.head;
    EXPECT_NE(report.message.find("MAIN.C at line 2"), std::string::npos) << report.message;
}

TEST_F(PreprocessorTest, ALineReadAheadKeepsItsOwnPositions) {
    Preprocess({"#define F(a) a", "q F", "#if 0"});
    ASSERT_EQ(Numbers(), std::vector<std::string>{"E3110"});
    EXPECT_NE(fe.diagnostics.list.head->message.find("line 3"), std::string::npos);
}

TEST_F(PreprocessorTest, Undef) {
    // Six source lines give five results: #define yields none and goes on to the next line, while
    // #undef returns with the rest of its line as text, which is often empty.
    EXPECT_EQ(TextsOf(Preprocess({"#define X 1", "#undef X", "X", "#undef __LINE__", "#undef", "#undef X y"})),
              (Lines{"", "X", "", "", " y"}));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"E2139", "E490"}));
}

TEST(PreprocessorTable, GoldenLinesThroughTheLineReader) {
    struct Case {
        const char* name;
        Lines source;
        Lines expanded;
        std::vector<std::string> messages = {};
    };
    // Positions are line.column: "2.1-8" is a run of columns and "2.9x11" is one position held by
    // 11 characters. All of "((1) * (2))" thus stands where F was called, and the ';' keeps its
    // own place, 3.13. In the last case columns 7 to 15 vanish, from the closing quote of "a" to
    // the opening quote of "b".
    const Case cases[] = {
        {"arguments across a comment and a line end",
         {"#define F(a, b) ((a) * (b))", "int x = F(1,   /* one */", "          2);"},
         {"int x = ((1) * (2)); | 2.1-8 2.9x11 3.13"}},
        {"__LINE__ follows the source line",
         {"a __LINE__", "", "__LINE__"},
         {"a 1 | 1.1-3", " | ", "3 | 3.1"}},
        {"no '(' on the next line keeps the line for the reader",
         {"#define F(a) [a]", "q F", "x F", "(2)"},
         {"q F | 2.1-3", "x [2] | 3.1-2 3.3x3"}},
        {"a string literal cannot continue on the next line",
         {"a = \"x\"", "\"y\";"},
         {"a = \"x\" | 1.1-7", "; | 2.1"},
         {"E3043"}},
        {"string literals merge", {"s = \"a\"  /**/ \"b\" ;"}, {"s = \"ab\" ; | 1.1-6 1.16-19"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreprocessedFrontEnd front;
        EXPECT_EQ(front.Preprocess(c.source), c.expanded);
        EXPECT_EQ(front.Numbers(), c.messages);
    }
}

// A compile stopped inside an #if expression leaves the scanners reading on
// past line ends, and no macro counted as in use.
TEST_F(PreprocessorTest, AStopInsideAnIfLeavesNoDirectiveStateBehind) {
    struct Stopping : DirectiveExpressionEvaluator {
        int32_t EvaluateConstantExpression() override { THROW_AT(xCCErrOvflo); }
    } stopping;
    // Shares the fixture's scanner, expander and conditions, so whatever the stopped compile
    // leaves behind can be seen in them afterwards.
    PreprocessorLines stopped{scan, macros, expander, conditions, stopping, biosSymbols, reports};
    fe.relay.layer = &stopped;
    fe.sources.MemoryLines = {"#define A B", "#define B A", "#if A", "x"};
    fe.sources.SelectMemoryLines();
    stopped.ReadActiveLine();
    // The #define lines are done and the #if is read after them.
    EXPECT_THROW(stopped.ProcessDirectives(), xCCErrOvflo);
    // The mode is held by a local ScopedSwitch in EvaluateDirectiveExpression, so it must end when
    // the exception unwinds that function.
    EXPECT_EQ(fe.scan.DirectiveExprMode, 0);
    EXPECT_EQ(expander.HighestMacroSlot, 0);
    EXPECT_EQ(expander.ExpansionDepth, 0);
}

// Random lines, escape and zero bytes among them, mixed with the directive
// and macro shapes that lead the expander into its corners: nothing may
// crash, every expanded line keeps one position per character (an empty
// one at most the one position where it stands), and no expansion mark
// reaches the parser.
TEST(PreprocessorFuzz, RandomLinesThroughReaderAndExpander) {
    const char* shapes[] = {"#define F(a,b) a ## b F(a", "#define S(x) #x S", "#define R R R(", "#define O (O)",
                            "#define G() G", "#if 1", "#if 0", "#else", "#elif 1", "#endif", "#ifdef F",
                            "#undef F", "F(", "F(1,", ")", "S(\"", "'", "\"", "0x", "G(", "R(1)", "/*", "*/",
                            "\\", "asm ld a,'"};
    // The fixed seed, with plain remainders instead of library distributions, gives the same
    // sequence on each run, so a failing round number can be reproduced.
    std::mt19937 random(20260514);
    int finished = 0, stopped = 0;
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE(round);
        Lines source;
        const int count = 1 + static_cast<int>(random() % 12);
        // One to four pieces, each either a shape or 0 to 11 raw bytes. Every piece is followed by
        // a blank, so no line is completely empty.
        for (int i = 0; i < count; ++i) {
            std::string line;
            const int parts = static_cast<int>(random() % 4);
            for (int p = 0; p <= parts; ++p) {
                if (random() % 2) {
                    line += shapes[random() % std::size(shapes)];
                } else {
                    const int length = static_cast<int>(random() % 12);
                    for (int k = 0; k < length; ++k) {
                        const unsigned pick = random() % 8;
                        line.push_back(pick == 0 ? '\x1b' : pick == 1 ? '\0' : static_cast<char>(random() % 256));
                    }
                }
                line += ' ';
            }
            source.push_back(line);
        }
        PreprocessedFrontEnd front;
        front.fe.sources.MemoryLines = source;
        front.fe.sources.SelectMemoryLines();
        try {
            // A round has at most 12 source lines, so the limit of 200 only keeps an endless
            // supply of lines from hanging the test. A round that reaches it still counts as
            // finished.
            for (int lines = 0; lines < 200 && front.NextLine(); ++lines) {
                const ExpandableBuffer<char>& text = *front.expander.ExpandedLine;
                const unsigned held = front.expander.ExpandedLineMap->Length();
                ASSERT_TRUE(held == text.Length() || (text.Length() == 0 && held == 1)) << held;
                ASSERT_EQ(front.expander.ExpandedColumnMap->Length(), held);
                for (uint16_t k = 0; k < text.Length(); ++k) ASSERT_NE(text[k], '\x1b');
            }
            ++finished;
        } catch (const xErr&) {
            ++stopped;
            // A compiler limit (a buffer full of an argument that never ends)
            // ends the compilation; that is allowed.
        }
        // Checked after stopped rounds too: an exception in the middle of an expansion must also
        // release the macro slots.
        EXPECT_EQ(front.expander.HighestMacroSlot, 0);
    }
    // Most rounds run to the end of their input.
    EXPECT_GT(finished, 10 * stopped);
}

}  // namespace
