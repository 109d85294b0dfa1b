// Escapes and other texts the expression parser's own lexer cannot take,
// through whole compiles: only the expression compiler reports on the source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_harness.h"

namespace {

struct StatementCase {
    const char* statements;    // the body of a function
    std::vector<int> numbers;  // the messages, in order
};

TEST(EscapeCompile, OnlyTheExpressionCompilerReports) {
    const StatementCase cases[] = {
        {"c = '\\x41';", {}},
        {"c = '\\xff'; c = '\\q'; c = '\\B101'; c = '\\101';", {}},
        {"show(\"\\x1b[2J\");", {}},
        {"code('\\xff');", {}},
        {"switch (c) { case '\\x1b': c = 1; }", {}},
        {"c = 019;", {454, 2051}},  // the statement finds "9" where its ";" should be
        {"c = '\\x';", {2021}},
        {"c = '\\B';", {2022}},
    };
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        for (const StatementCase& c : cases) {
            CompileHarness harness;
            CompileOptions options;
            options.cpu = cpu;
            const CompileResult r = harness.Compile(
                std::string("#nodebug\n#useix\nchar c;\nint show(char *s) { return 0; }\nint code(char v) { return v; }\n"
                            "root void f(void) {\n") + c.statements + "\n}\n",
                options);
            std::vector<int> numbers;
            for (const CompiledDiagnostic& d : r.diagnostics) numbers.push_back(d.number);
            EXPECT_EQ(numbers, c.numbers) << c.statements << "\n" << r.Messages();
        }
    }
}

TEST(EscapeCompile, CharacterValuesReachTheCode) {
    CompileHarness harness;
    const CompileResult r = harness.Compile("#nodebug\nchar c;\nroot void f(void) { c = '\\xff'; c = '\\B101'; }\n",
                                            TarvexOptions());
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::string code = r.Code("programcode");
    EXPECT_NE(code.find("3E FF"), std::string::npos) << code;  // ld a, 0xFF
    EXPECT_NE(code.find("3E 05"), std::string::npos) << code;  // ld a, 5
}

}  // namespace
