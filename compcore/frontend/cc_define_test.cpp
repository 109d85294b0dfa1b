/*
 * Checks #define from the source line to the stored macro, and one invocation from the stored
 * macro to its expansion. Most tests send complete lines through the fixture's expander, then look
 * at the macro table and at the recorded message numbers. Macros and reports accumulate within a
 * test, so the tables use different macro names and the error table clears the reports before each
 * case.
 */
#include "cc_define.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pp_fixture.h"

namespace {

class DefineTest : public ::testing::Test, public PreprocessorFixture {
protected:
    // Nothing is put between the keyword and the argument, so each case brings its own blank or
    // tab, and an empty string tests a bare #define.
    void Define(const std::string& line) { ExpandProgram({"#define" + line}); }
    std::string Body(const char* name) {
        const char* text = macros.GetMacroText(name);
        // A macro with an empty body and a missing macro must give different results, hence the
        // replacement text for null.
        return text ? text : "<undefined>";
    }
};

std::string Mark(int n) { return ParameterMark(n); }

TEST_F(DefineTest, StoredBodies) {
    struct Case {
        const char* line;
        const char* name;
        std::string body;
        int parameters;
        // Kept apart from the parameter count because NONE() has no parameters and is still
        // function-like.
        bool functionLike;
    } cases[] = {
        {" ADD(a,b) a+b", "ADD", Mark(0) + "+" + Mark(1), 2, true},
        {" ADD2( a , b )  a + b ", "ADD2", Mark(0) + " + " + Mark(1), 2, true},
        {" OBJ (a) a", "OBJ", "(a) a", 0, false},
        {" NONE() body(x)", "NONE", "body(x)", 0, true},
        {" HEX(x) 0x10+x", "HEX", "0x10+" + Mark(0), 1, true},
        {" LONG(L) 12L", "LONG", "12" + Mark(0), 1, true},
        {" QUOTED(a) \"a\\\"a\" 'a' a", "QUOTED", "\"a\\\"a\" 'a' " + Mark(0), 1, true},
        {" LONGNAME(abcdefghijabcdefghijabcdefghijab) abcdefghijabcdefghijabcdefghijabXYZ", "LONGNAME",
         Mark(0), 1, true},
        {" EMPTY", "EMPTY", "", 0, false},
        {"\tTAB\t1", "TAB", "1", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Define(c.line);
        // The reports are not cleared between cases, so a message from one case also fails the
        // cases after it.
        EXPECT_TRUE(reports.texts.empty());
        EXPECT_EQ(Body(c.name), c.body);
        const macroinfo* macro = macros.LookupMacro(c.name);
        ASSERT_NE(macro, nullptr);
        EXPECT_EQ(macro->parameterCount, c.parameters);
        EXPECT_EQ(macro->functionLike, c.functionLike);
    }
}

TEST_F(DefineTest, Errors) {
    std::string many = " MANY(";
    // Builds p0 to p32, which is 33 names and one more than kMaxMacroParameters.
    for (int i = 0; i < 33; ++i) many += (i ? ",p" : "p") + std::to_string(i);
    many += ") x";
    struct Case {
        std::string line;
        const char* name;
        std::vector<std::string> messages;
        // Only the E534 cases leave a macro behind, because the parser goes on after a bad
        // parameter.
        bool defined;
    } cases[] = {
        {"", "", {"E490"}, false},
        {" 12", "", {"E490"}, false},
        {" __FILE__ x", "__FILE__", {"E490"}, false},
        {" __LINE__ 5", "__LINE__", {"E490"}, false},
        {many, "MANY", {"E533"}, false},
        {" TWICE(a,b,a) a", "TWICE", {"E491"}, false},
        {" OPEN(a b", "OPEN", {"E758"}, false},
        {" OPEN2(a", "OPEN2", {"E758"}, false},
        {" GAP(a,) a", "GAP", {"E534"}, true},
        {" NUMBER(1) x", "NUMBER", {"E534"}, true},
        {" AFTER(a)x a", "AFTER", {"E2108"}, false},
        {" MINUS-1", "MINUS", {"E2108"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        reports.texts.clear();
        Define(c.line);
        EXPECT_EQ(reports.Numbers(), c.messages);
        // The cases without a usable name have nothing to look up, and names of position macros
        // are left out too; __FILE__ is checked once after the loop.
        if (*c.name && !IsPositionMacroName(c.name)) {
            EXPECT_EQ(macros.LookupMacro(c.name) != nullptr, c.defined);
        }
    }
    EXPECT_EQ(macros.LookupMacro("__FILE__"), nullptr);
}

// After a bad parameter the list goes on at the next ',' or ')', where a
// double-byte character is passed over whole: its second byte may be a ','.
TEST_F(DefineTest, ABadParameterIsPassedOverByWholeCharacters) {
    // With 0x81 as a lead byte, the ',' behind it belongs to the character, and skipping runs on
    // to the ')'. Were that ',' taken as a separator, b would become a second parameter and the
    // count would be 2.
    reader.MarkLeadByte(0x81);
    Define(" F(a, 1\x81, b) a");
    EXPECT_EQ(reports.Numbers(), std::vector<std::string>{"E534"});
    const macroinfo* macro = macros.LookupMacro("F");
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->parameterCount, 1);
}

TEST_F(DefineTest, NamedCharacterInMessages) {
    Define(" AFTER(a)x a");
    ASSERT_EQ(reports.texts.size(), 1u);
    EXPECT_NE(reports.texts[0].find("'x'"), std::string::npos);
    reports.texts.clear();
    Define(" __DATE__ 1");
    EXPECT_NE(reports.texts[0].find("__DATE__"), std::string::npos);
}

TEST_F(DefineTest, ADifferentRedefinitionKeepsTheFirst) {
    // Repeating X with the same text is silent, and only the change to 2 gives W537. F(a) and F(b)
    // both store the mark of parameter 0, so they do not differ either.
    ExpandProgram({"#define X 1", "#define X 1", "#define X 2", "#define F(a) a", "#define F(b) b"});
    EXPECT_EQ(reports.Numbers(), (std::vector<std::string>{"W537"}));
    EXPECT_EQ(Body("X"), "1");
    // The same text with another parameter name is the same stored body.
    EXPECT_EQ(Body("F"), Mark(0));
}

// The replacement of one invocation, framed by the begin and end marks of
// the macro's slot.
TEST_F(DefineTest, InvocationIsFramedByTheMarksOfItsSlot) {
    Define(" ADD(a,b) a+b");
    reader.SetLines({"(x,y) rest"});
    reader.ReadLogicalLine();
    ExpandableBuffer<char>& line = reader.LogicalLine();
    line.ReadChar();  // the '('
    // ExpandMacroCall is called directly here, so the test raises and lowers the depth around it
    // itself.
    ++expander.ExpansionDepth;
    expander.ExpandMacroCall(line, *macros.LookupMacro("ADD"));
    --expander.ExpansionDepth;
    const std::string result(expander.ExpansionResult->Data(), expander.ExpansionResult->Length());
    // The frame is for slot 1: the begin mark ends in 0xff, which is -1 as a signed byte, and the
    // end mark ends in 1.
    EXPECT_EQ(result, std::string("\x1b\x1a\x1d\xff") + "x+y" + "\x1b\x1a\x1d\x01");
    EXPECT_EQ(expander.ActiveMacroSlots[1], macros.LookupMacro("ADD"));
    EXPECT_EQ(line.ReadChar(), ' ');  // the reader stands after the argument list
    expander.ResetMacroExpansion();
}

}  // namespace
