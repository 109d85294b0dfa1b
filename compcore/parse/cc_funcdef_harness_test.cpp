/*
 * Compiles one small program with two code regions and prints its region bytes, messages and line
 * entries as test failures.
 */
#include <gtest/gtest.h>

#include <string>

#include "compile_harness.h"

namespace {

CompileOptions Tarvex() {
    CompileOptions options;
    options.cpu = kCpuTarvex;
    return options;
}

std::string Repeat(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
}

TEST(FunctionCompile, Dump) {
    CompileHarness harness;
    const std::string text = "#rcodorg r1 0x0 0x4000 0x100 apply\n#rcodorg r2 0x0 0x6000 0x1000 follows r1\nint x;\nroot void f(void) {\n" +
                             Repeat(" x = 1;\n", 24) + "}\n";
    CompileResult r = harness.Compile(text, Tarvex());
    for (const auto& region : r.regions) ADD_FAILURE() << region.name << " " << std::hex << region.start << ": " << r.Code(region.name);
    ADD_FAILURE() << r.Messages();
    for (const auto& l : r.entries) ADD_FAILURE() << std::hex << l.address << " " << std::dec << l.line << ":" << l.column;
}

}  // namespace
