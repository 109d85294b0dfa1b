// The breakpoints' record of the program over a real compile.
#include "session_program.h"

#include <gtest/gtest.h>

#include "cc_compiler.h"
#include "compile_harness.h"
#include "compile_session_probe.h"

namespace {

TEST(SessionProgram, FunctionStartsInCompileOrderAndTheExitRoutine) {
    CompileHarness harness;
    const CompileResult result = harness.Compile("void g() { }\nmain() { g(); }\n", TarvexOptions());
    ASSERT_EQ(result.Messages(), "");
    Compiler& compiler = CompileSessionProbe::CompilerOf(harness.Session());
    SessionProgram program(harness.Session());
    const std::vector<ADDR24>& starts = program.FunctionStartList();
    const ADDR24 g = compiler.programSymbols.FindFunctionStart("g");
    const ADDR24 main = compiler.programSymbols.FindFunctionStart("main");
    // Counted from the end of the list, so other entries may stand ahead of these: for this source
    // the last two must be g and then main.
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(starts[starts.size() - 2], g);
    EXPECT_EQ(starts.back(), main);
    ASSERT_TRUE(harness.Global("__xexit__"));
    // The symbol's address is cut to its offset, since ProgramExitAddress returns 16 bits without
    // the page.
    EXPECT_EQ(program.ProgramExitAddress(), Addr24Offset(*harness.Global("__xexit__")));
}

}  // namespace
