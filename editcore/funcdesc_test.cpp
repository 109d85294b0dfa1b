/*
 * Checks what FuncDescription makes of help blocks, looking only at its public results. One table
 * of declarations goes through a single loop that compares return type, name, parameters and
 * variadic mark. The other tests pin the free-text sections, keyword spellings, length limits and
 * text that stops in mid-declaration. A rule shared by several of them is that a SYNTAX section
 * which cannot be read must not cost the sections after it.
 */
#include "funcdesc.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace funcdesc_test {

using Params = std::vector<std::pair<std::string, std::string>>;
using Text = std::optional<std::string>;
// Means that the section was not read at all, which the comparisons keep apart from a section read
// as empty text.
const Text kMissing = std::nullopt;

struct DeclarationCase {
    const char* label;
    std::string text;
    Text returnType;
    Text name;
    Params parameters;
    Text syntax;
    bool variadic;
};

// Puts a DESCRIPTION after the declaration, so that a case built here also shows that reading goes
// on past SYNTAX.
std::string Block(const std::string& name, const std::string& syntax) {
    return name + "        <Test.lib>\n\nSYNTAX:   " + syntax + "\n\nDESCRIPTION: Does it.\n";
}

TEST(FuncDescription, DeclarationsOfTheSyntaxSection) {
    // Some results are less obvious. A missing return type reads as int, so foo(void) gives int
    // and no parameters. The closing "..." counts as a parameter with an empty name. In an unnamed
    // "unsigned int" the last word is taken as the name, giving type "unsigned" and name "int". A
    // declaration that breaks off loses return type, name and syntax, but the parameters read
    // before the break, here int x, stay.
    const DeclarationCase cases[] = {
        {"plain", Block("foo", "int foo(int x, char *p);"), "int", "foo", {{"int", "x"}, {"char *", "p"}},
         "int foo(int x, char *p);", false},
        {"void list", Block("foo", "foo(void);"), "int", "foo", {}, "foo(void);", false},
        {"empty list", Block("foo", "foo();"), "int", "foo", {}, "foo();", false},
        {"variadic", Block("bar", "void bar(void *buf, ...);"), "void", "bar", {{"void *", "buf"}, {"...", ""}},
         "void bar(void *buf, ...);", true},
        {"struct and unnamed", Block("mk", "long mk(struct tm *t, unsigned int);"), "long", "mk",
         {{"struct tm *", "t"}, {"unsigned", "int"}}, "long mk(struct tm *t, unsigned int);", false},
        {"function pointer", Block("qsort", "int qsort(void *b, int (*cmp)(void *, void *));"), "int", "qsort",
         {{"void *", "b"}, {"int (*)()", "cmp"}}, "int qsort(void *b, int (*cmp)(void *, void *));", false},
        {"pointer result, array", Block("gets", "char *gets(char buf[80]);"), "char *", "gets", {{"char [80]", "buf"}},
         "char *gets(char buf[80]);", false},
        {"line break inside", Block("putc", "int putc(int c,\n              FILE *stream);"), "int", "putc",
         {{"int", "c"}, {"FILE *", "stream"}}, "int putc(int c,\n              FILE *stream);", false},
        {"broken off by a section", "foo\nSYNTAX: int foo(int x,\nDESCRIPTION: Does it.\n", kMissing, kMissing,
         {{"int", "x"}}, kMissing, false},
        {"missing closing parenthesis", "foo\nSYNTAX: int foo(int x;\nDESCRIPTION: Does it.\n", kMissing, kMissing, {{"int", "x"}}, kMissing,
         false},
        {"no syntax", "foo\nDESCRIPTION: Does it.\n", kMissing, kMissing, {}, kMissing, false},
    };
    for (const DeclarationCase& c : cases) {
        SCOPED_TRACE(c.label);
        const FuncDescription description(c.text);
        EXPECT_EQ(description.returnType, c.returnType);
        EXPECT_EQ(description.name, c.name);
        EXPECT_EQ(description.syntax, c.syntax);
        EXPECT_EQ(description.variadic != 0, c.variadic);
        // Has to stop the test on a mismatch, because the loop below uses the description's count
        // to index the expected parameters.
        ASSERT_EQ(description.ParameterCount(), static_cast<int>(c.parameters.size()));
        for (int i = 0; i < description.ParameterCount(); ++i) {
            EXPECT_EQ(description.GetParameter(i).Type(), c.parameters[i].first) << i;
            EXPECT_EQ(description.GetParameter(i).Name(), c.parameters[i].second) << i;
        }
        EXPECT_EQ(description.description, std::optional<std::string>("Does it.")) << "the next section still counts";
    }
}

// The block starts with foo but declares bar. The list then yields no parameters, and the last
// identifier, x instead of bar, ends up as the name.
TEST(FuncDescription, ANameOtherThanTheBlocksTakesTheListAsADeclarator) {
    const FuncDescription description(Block("foo", "int bar(int x);"));
    EXPECT_EQ(description.ParameterCount(), 0);
    EXPECT_EQ(description.name, std::optional<std::string>("x"));
    EXPECT_EQ(description.description, std::optional<std::string>("Does it."));
}

// PARAMETERn counts from 1, so PARAMETER1 belongs to index 0. Numbers 0 and 3 match nothing in a
// list of two and must not add a parameter. White space around a section's text is dropped, while
// blank lines and indentation inside it stay.
TEST(FuncDescription, SectionsAndParameterDescriptions) {
    const FuncDescription description(
        "putc  <StdIo.lib>\n"
        "SYNTAX: int putc(int c, FILE *stream);\n"
        "KEY WORDS: output\n"
        "DESCRIPTION:   Writes one character.\n\n  Waits while the buffer is full.  \n\n"
        "PARAMETER1: the character\n"
        "PARAMETER2:\n  the stream\n"
        "PARAMETER3: nobody's\n"
        "PARAMETER0: nobody's\n"
        "RETURN\n  VALUE: the character written\n");
    EXPECT_EQ(description.description, std::optional<std::string>("Writes one character.\n\n  Waits while the buffer is full."));
    EXPECT_EQ(description.keyWords, std::optional<std::string>("output"));
    EXPECT_EQ(description.returnValue, std::optional<std::string>("the character written"));
    ASSERT_EQ(description.ParameterCount(), 2);
    EXPECT_EQ(description.GetParameter(0).Description(), "the character");
    EXPECT_EQ(description.GetParameter(1).Description(), "the stream");
}

// Between RETURN and VALUE there may be blanks, a line break or nothing, but the letters must be
// upper case and the colon must follow at once.
TEST(FuncDescription, KeywordSpellings) {
    struct Case {
        const char* text;
        bool isReturnValue;
    };
    const Case cases[] = {
        {"f\nRETURN VALUE: yes", true},   {"f\nRETURN  VALUE: yes", true}, {"f\nRETURN\nVALUE: yes", true},
        {"f\nRETURNVALUE: yes", true},    {"f\nReturn Value: yes", false}, {"f\nRETURN VALUE : yes", false},
    };
    for (const Case& c : cases) {
        const FuncDescription description(c.text);
        EXPECT_EQ(description.returnValue.has_value(), c.isReturnValue) << c.text;
        if (c.isReturnValue) {
            EXPECT_EQ(*description.returnValue, "yes");
        }
    }
    EXPECT_FALSE(FuncDescription("f\nSYNTAX : int f(int a);").syntax.has_value());
    EXPECT_FALSE(FuncDescription("f\nsyntax: int f(int a);").syntax.has_value());
}

// The inputs exceed the limits on purpose: 40 characters of name are cut to 32, and 3000 of
// description to 2048.
TEST(FuncDescription, ParametersAreCutToTheirLimits) {
    const std::string longName(40, 'n');
    const FuncDescription description("f\nSYNTAX: int f(int " + longName + ");\nPARAMETER1: " +
                                      std::string(3000, 'd'));
    ASSERT_EQ(description.ParameterCount(), 1);
    EXPECT_EQ(description.GetParameter(0).Name(), std::string(32, 'n'));
    EXPECT_EQ(description.GetParameter(0).Description().size(), 2048u);
    EXPECT_EQ(description.GetParameter(1).Name(), "") << "past the end: an empty parameter";
    EXPECT_EQ(FuncDescription("f").FindParameter(0), nullptr);

    // Assigns the parameter to itself through a reference; its name must survive that.
    Parameter copy = description.GetParameter(0);
    Parameter& same = copy;
    copy = same;
    EXPECT_EQ(copy.Name(), std::string(32, 'n'));
}

// The main check is that each constructor returns at all, since these texts end inside a
// declaration, right after the keyword, or before any name. None has a DESCRIPTION section, so
// that text must be missing.
TEST(FuncDescription, EndlessDeclarationsEnd) {
    for (const char* text : {"f\nSYNTAX: int f(int)(int)(int)[", "f\nSYNTAX: int f(int)(int)(int (*g)(int",
                             "f\nSYNTAX:", "", "   "}) {
        const FuncDescription description(text);
        EXPECT_FALSE(description.description.has_value()) << text;
    }
}

}  // namespace funcdesc_test
