/*
 * Checks the argument reader on its own and then the dialog logic built on it. Lines stands in for
 * a text window, ReadCall runs the reader on a single string, and Site supplies the name's range
 * that FillArguments expects. Message boxes are recorded instead of shown, so the tests can count
 * them. The probe gives access to the private argument list, which shows slots that the finished
 * call text would leave out.
 */
#include "funcins_core.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "funcins_core_probe.h"
#include "resources.h"
#include "textpos.h"
#include "recording_message_boxes.h"

namespace funcins_core_test {

class Lines final : public CallTextLines {
public:
    explicit Lines(const std::string& text) {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines_.push_back(line);
        // getline yields no line after a final LF, so it is added here: "a\n" becomes "a" and "".
        // Empty text likewise has one empty line.
        if (text.empty() || text.back() == '\n') lines_.emplace_back();
    }
    int LineCount() override { return static_cast<int>(lines_.size()); }
    // at() throws on a line outside the text, so a reader that runs too far fails the test.
    std::string Line(int line) override { return lines_.at(line); }

private:
    std::vector<std::string> lines_;
};

// The arguments read after the name that starts the first line.
CallArguments ReadCall(const std::string& text, int parameters = 2, bool variadic = false) {
    Lines lines(text);
    // The name ends at the first of these characters. As it stands on the first line, the offset
    // in the text is also its column.
    const std::size_t nameEnd = text.find_first_of("( \n;");
    return XtractFuncCallArgs(lines, PackPosition(0, static_cast<int>(nameEnd)), parameters, variadic);
}

TEST(CallArguments, ReadingTheCallAfterTheName) {
    struct Case {
        const char* text;
        std::vector<std::string> arguments;
        bool closed;
    };
    // The expected arguments keep blanks, comments and line ends as written. In "f(a // x, y)\n,
    // c)" the comment hides a comma and a parenthesis up to the line end, so the first argument is
    // "a // x, y)\n". An escaped quote does not end its string or literal. No case has more than
    // two arguments, so tooMany must stay false throughout.
    const Case cases[] = {
        {"putc(c, fp);", {"c", " fp"}, true},
        {"f(g(a, b), c)", {"g(a, b)", " c"}, true},
        {"f(\"a, b)\", c)", {"\"a, b)\"", " c"}, true},
        {"f(\"a\\\", (b\", c)", {"\"a\\\", (b\"", " c"}, true},
        {"f(',', c)", {"','", " c"}, true},
        {"f('\\'', c)", {"'\\''", " c"}, true},
        {"f(a // x, y)\n, c)", {"a // x, y)\n", " c"}, true},
        {"f(a /* x, ) */, c)", {"a /* x, ) */", " c"}, true},
        {"f()", {}, true},
        {"f(  )", {}, true},
        {"f \n  (a)", {"a"}, true},
        {"f(a, b", {"a", ""}, false},
        {"f(a", {}, false},
        {"f;", {}, false},
        {"f", {}, false},
    };
    for (const Case& c : cases) {
        const CallArguments call = ReadCall(c.text);
        EXPECT_EQ(call.arguments, c.arguments) << c.text;
        EXPECT_EQ(call.closed, c.closed) << c.text;
        EXPECT_FALSE(call.tooMany) << c.text;
    }
}

TEST(CallArguments, CallEndIsJustAfterTheClosingParenthesis) {
    Lines lines("f(a,\n  b) + 1;");
    const CallArguments read = XtractFuncCallArgs(lines, PackPosition(0, 1), 2, false);
    EXPECT_EQ(read.callEnd, PackPosition(1, 4));
    EXPECT_EQ(read.arguments, (std::vector<std::string>{"a", "\n  b"}));
}

// Exactly as many arguments as parameters is still fine; the third one is too many, unless the
// list is variadic.
TEST(CallArguments, TooManyArgumentsOnlyForAFixedList) {
    EXPECT_TRUE(ReadCall("f(a, b, c)", 2, false).tooMany);
    EXPECT_FALSE(ReadCall("f(a, b, c)", 2, true).tooMany);
    EXPECT_FALSE(ReadCall("f(a, b)", 2, false).tooMany);
}

// The comma comes after 1500 characters, well past the limit, and must still separate the two
// arguments.
TEST(CallArguments, ArgumentsAreKeptTo1024Characters) {
    const CallArguments call = ReadCall("f(" + std::string(1500, 'a') + ", b)");
    ASSERT_EQ(call.arguments.size(), 2u);
    EXPECT_EQ(call.arguments[0], std::string(1024, 'a'));
}

const char kPutc[] = "putc\nSYNTAX: int putc(int c, FILE *stream);\n";
// The "..." counts as a second parameter, so this function starts with two argument slots.
const char kPrintf[] = "printf\nSYNTAX: int printf(char *format, ...);\n";

struct Site {
    explicit Site(const std::string& text) : lines(text) {}
    std::optional<CallSite> At(int start, int end) { return CallSite{lines, PackPosition(0, start), PackPosition(0, end)}; }
    Lines lines;
};

// One core is refilled for each site, which also shows that FillArguments keeps nothing from the
// round before. The texts cover a complete call, a name alone, a call with too few arguments, no
// site and a call with too many.
TEST(FunctionCall, ArgumentsFromTheCallOrTheParameterNames) {
    vl::RecordingMessageBoxes boxes;
    FunctionCallCore core("putc in /LIB/STDIO.LIB", kPutc);
    EXPECT_EQ(core.Name(), "putc");

    Site existing("putc(c, fp);");
    core.FillArguments(PackPosition(0, 2), existing.At(0, 4), boxes);
    EXPECT_EQ(FunctionCallCoreProbe::Arguments(core), (std::vector<std::string>{"c", " fp"}));
    EXPECT_EQ(core.CallStart(), PackPosition(0, 0));
    // "putc(c, fp)" is 11 characters long, so the range takes in the whole call but not the
    // semicolon.
    EXPECT_EQ(core.CallEnd(), PackPosition(0, 11));
    EXPECT_EQ(core.BuildCallText(), "putc(c, fp)");

    Site bare("putc;");
    core.FillArguments(PackPosition(0, 2), bare.At(0, 4), boxes);
    EXPECT_EQ(FunctionCallCoreProbe::Arguments(core), (std::vector<std::string>{"c", "stream"}));
    EXPECT_EQ(core.CallEnd(), PackPosition(0, 4));
    EXPECT_EQ(core.BuildCallText(), "putc(c,stream)");

    Site partial("putc(x)");
    core.FillArguments(0, partial.At(0, 4), boxes);
    EXPECT_EQ(FunctionCallCoreProbe::Arguments(core), (std::vector<std::string>{"x", "stream"}));

    core.FillArguments(PackPosition(3, 7), std::nullopt, boxes);
    EXPECT_EQ(core.CallStart(), PackPosition(3, 7));
    EXPECT_EQ(core.CallEnd(), PackPosition(3, 7));
    // None of the four fills so far had surplus arguments; only the next one may bring up a box.
    EXPECT_TRUE(boxes.shown.empty());

    Site three("putc(a, b, c);");
    core.FillArguments(0, three.At(0, 4), boxes);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, GetResourceString(kMsgCallSurplusArguments));
    EXPECT_EQ(boxes.shown[0].caption, GetResourceString(kMsgWarningCaption));
    EXPECT_EQ(core.BuildCallText(), "putc(a, b, c)") << "the extra arguments stay";
}

// The steps store "a" and then an empty text for b. The third slot still holds the name c, but the
// call text stops at the gap and gives "f(a)".
TEST(FunctionCall, AnEmptyMiddleArgumentEndsTheCall) {
    vl::RecordingMessageBoxes boxes;
    FunctionCallCore core("f", "f\nSYNTAX: int f(int a, int b, int c);\n");
    core.FillArguments(0, std::nullopt, boxes);
    EXPECT_TRUE(core.DeltaPos(-1, "a"));
    EXPECT_TRUE(core.DeltaPos(-1, ""));
    EXPECT_EQ(core.Position(), 3);
    EXPECT_EQ(core.BuildCallText(), "f(a)");
    // FillArguments has not run here, so there are no arguments and only the parentheses follow
    // the name.
    EXPECT_EQ(FunctionCallCore("g", "g\nSYNTAX: int g(void);\n").BuildCallText(), "g()");
}

TEST(FunctionCall, SteppingThroughAFixedList) {
    vl::RecordingMessageBoxes boxes;
    FunctionCallCore core("putc", kPutc);
    core.FillArguments(0, std::nullopt, boxes);
    EXPECT_EQ(core.ScrollMaximum(), 2);
    EXPECT_EQ(core.NumberText(), "1");
    EXPECT_FALSE(core.DeltaPos(1, "c")) << "no previous parameter";
    EXPECT_TRUE(core.DeltaPos(-1, "ch"));
    EXPECT_EQ(core.Position(), 2);
    EXPECT_EQ(core.CurrentArgument(), "stream");
    EXPECT_EQ(core.CurrentParameter().Type(), "FILE *");
    // A refused step stores nothing; "fp" gets into the list only with the step back below.
    EXPECT_FALSE(core.DeltaPos(-1, "fp")) << "no parameter after the last";
    EXPECT_TRUE(core.DeltaPos(1, "fp"));
    EXPECT_EQ(core.CurrentArgument(), "ch");
    EXPECT_EQ(core.BuildCallText(), "putc(ch,fp)");

    FunctionCallCore none("g", "g\nSYNTAX: int g(void);\n");
    none.FillArguments(0, std::nullopt, boxes);
    EXPECT_EQ(none.NumberText(), "  ");
    EXPECT_FALSE(none.DeltaPos(-1, ""));
}

// The list grows and shrinks with the steps. From "format" and "", the first step only moves to
// the existing second slot. Leaving that slot with "n" appends a third, and stepping back from the
// empty third removes it, so "n" is last again.
TEST(FunctionCall, SteppingPastTheLastParameterOfAVariadicFunction) {
    vl::RecordingMessageBoxes boxes;
    FunctionCallCore core("printf", kPrintf);
    core.FillArguments(0, std::nullopt, boxes);
    // Two declared parameters, "..." among them, plus the 50 extra positions.
    EXPECT_EQ(core.ScrollMaximum(), 52);
    ASSERT_EQ(FunctionCallCoreProbe::Arguments(core), (std::vector<std::string>{"format", ""}));
    EXPECT_TRUE(core.DeltaPos(-1, "\"%d\""));
    EXPECT_FALSE(core.DeltaPos(-1, "")) << "an empty last argument adds nothing";
    EXPECT_EQ(FunctionCallCoreProbe::Arguments(core).size(), 2u);
    EXPECT_TRUE(core.DeltaPos(-1, "n"));
    EXPECT_EQ(FunctionCallCoreProbe::Arguments(core).size(), 3u);
    EXPECT_EQ(core.Position(), 3);
    EXPECT_EQ(core.CurrentParameter().Type(), "") << "beyond the declared parameters";
    EXPECT_TRUE(core.DeltaPos(1, "")) << "back from an empty extra argument removes it";
    EXPECT_EQ(FunctionCallCoreProbe::Arguments(core), (std::vector<std::string>{"\"%d\"", "n"}));
    EXPECT_EQ(core.Position(), 2);
    EXPECT_EQ(core.BuildCallText(), "printf(\"%d\",n)");
}

// Stores without stepping, so the position stays at 1 and the cut text can be read back at once.
TEST(FunctionCall, StoredArgumentsAreCutTo1024) {
    vl::RecordingMessageBoxes boxes;
    FunctionCallCore core("putc", kPutc);
    core.FillArguments(0, std::nullopt, boxes);
    core.StoreArgument(std::string(2000, 'x'));
    EXPECT_EQ(core.CurrentArgument().size(), 1024u);
}

}  // namespace funcins_core_test
