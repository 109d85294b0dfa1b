// The debugger from end to end against a board that runs the program: the
// compile commands load the fixture BIOS and a program of the execution
// tests into the simulated board over a pseudo-terminal or TCP, for the
// Tarvex or the Z180, and the board runs it on that processor's model. Every stop, watch value,
// register, memory byte and line of output comes from the program's run.
#include <sstream>

#include "gui/shellcore/download_rig.h"
#include "board_execution.h"

namespace {

using namespace download_rig;

std::string ReadSource(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line (from 1) of the first line holding the text.
int LineOf(const std::string& source, const std::string& text) {
    const size_t at = source.find(text);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no line holds " << text;
        return 0;
    }
    return static_cast<int>(std::count(source.begin(), source.begin() + static_cast<long>(at), '\n')) + 1;
}

// The byte at the address in a dump's rows ("ce20 01 02 ...").
std::optional<int> DumpedByte(const std::string& rows, uint16_t address) {
    std::istringstream in(rows);
    for (std::string row; std::getline(in, row);) {
        std::istringstream fields(row);
        std::string start;
        fields >> start;
        if (std::stoul(start, nullptr, 16) != (address & 0xFFF0u)) continue;
        std::string byte;
        for (unsigned i = 0; i <= (address & 15u); ++i) fields >> byte;
        return static_cast<int>(std::stoul(byte, nullptr, 16));
    }
    return std::nullopt;
}

// Over a TCP link or a pseudo-terminal, for a program on either processor;
// the board, as vlwsim --run, is a Tarvex until a Z180 download comes.
class ExecutingBoard : public testing::TestWithParam<std::tuple<bool, int>> {
protected:
    static bool Tcp() { return std::get<0>(GetParam()); }
    static int Cpu() { return std::get<1>(GetParam()); }

    const std::string source = ReadSource(std::string(VLW_SOURCE_DIR) + "/tests/exec/programs/debug_loop.c");
    DownloadRig rig{Tcp(), Cpu(), source, simboard::BoardKind::Tarvex};

    // The statement address of a line, from the compile's line table.
    ADDR24 StatementOn(const std::string& text) {
        const int line = LineOf(source, text);
        const size_t at = source.find(text);
        const size_t column = at - (source.rfind('\n', at) + 1) + 1;
        const ADDR24 address = rig.lineTable.LookupCodeAddress(rig.file.c_str(), static_cast<uint16_t>(line),
                                                               static_cast<uint16_t>(column));
        if (address == 0) ADD_FAILURE() << "no statement at " << text;
        return address;
    }
    void RunToStop() {
        rig.host.runStates.clear();
        rig.run.RunProgram();
        ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
    }
    void StepToStop(int variant) {
        rig.host.runStates.clear();
        rig.run.StepProgram(RunControl::kStepStatement, variant);
        ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
    }
    bool WatchShows(FakeTextWindow& rows, const std::string& pattern) {
        return rig.Pump([&] {
            return !rows.rows.empty() && text_pattern::Finds(rows.rows.back(), pattern);
        });
    }
};

TEST_P(ExecutingBoard, BreakWatchStepAndRunToTheEnd) {
    rig.UseLink();
    FakeEditor& editor = rig.host.AddEditor(rig.file, true);
    FakeTextWindow& registers = rig.host.Open(DebugWindowKind::Registers);
    FakeTextWindow& watchRows = rig.host.Open(DebugWindowKind::Watch);

    // The compile to the board loads the BIOS and the program; the start stops at
    // main's first statement.
    rig.commands.CmCompileToTarget();
    ASSERT_TRUE(rig.boxes.shown.empty()) << rig.boxes.shown.front().text;
    ASSERT_EQ(rig.programViews.messageWindowShown, 0);
    ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
    EXPECT_EQ(rig.requests.Registers().PC, StatementOn("for (i = 0"));
    EXPECT_EQ(rig.run.ExecutionPoint().line, LineOf(source, "for (i = 0") - 1);
    EXPECT_EQ(editor.caretLine, 0);  // the first start after a download keeps the caret

    // A breakpoint on the call in the loop, from the editor's caret.
    const ADDR24 call = StatementOn("total = add(");
    editor.caretLine = LineOf(source, "total = add(") - 1;
    editor.caretIndex = 2;
    ASSERT_TRUE(rig.breakpoints.ToggleBreakpointAtCaret(kBreakpointKindRst18, &editor));
    ASSERT_EQ(rig.board.Breakpoints(), std::vector<uint32_t>{call - 1});

    // A watch on the loop counter.
    cTextWatch watch(watchRows, rig.watchEnvironment, rig.run, rig.views, rig.lists);
    rig.watchSlot.window = &watch;
    rig.lists.watches.Insert(-1, "i");
    ASSERT_EQ(rig.board.Watches().size(), 1u);

    // Run: the stop is at the breakpoint's line, and i is 0; again: 1.
    RunToStop();
    EXPECT_EQ(rig.requests.Registers().PC, call);
    EXPECT_EQ(editor.caretLine, LineOf(source, "total = add(") - 1);
    EXPECT_TRUE(WatchShows(watchRows, "^i .*int .* 0 \\(0x0000\\)")) << testing::PrintToString(watchRows.rows);
    RunToStop();
    EXPECT_EQ(rig.requests.Registers().PC, call);
    EXPECT_TRUE(WatchShows(watchRows, "^i .*int .* 1 \\(0x0001\\)")) << testing::PrintToString(watchRows.rows);
    // The register window shows the statement's address as PC.
    char pc[16];
    std::snprintf(pc, sizeof pc, "PC  %04X", Addr24Offset(call));
    EXPECT_TRUE(std::any_of(registers.rows.begin(), registers.rows.end(),
                            [&](const std::string& row) { return row.find(pc) != std::string::npos; }))
        << testing::PrintToString(registers.rows);

    // Step over the call: the next line. Run to the breakpoint again and
    // step into the call: the callee's first line.
    StepToStop(0);
    EXPECT_EQ(rig.requests.Registers().PC, StatementOn("counter++"));
    EXPECT_EQ(editor.caretLine, LineOf(source, "counter++") - 1);
    RunToStop();
    EXPECT_TRUE(WatchShows(watchRows, "^i .*int .* 2 \\(0x0002\\)")) << testing::PrintToString(watchRows.rows);
    StepToStop(1);
    EXPECT_EQ(rig.requests.Registers().PC, StatementOn("sum = a + b"));
    EXPECT_EQ(editor.caretLine, LineOf(source, "sum = a + b") - 1);

    // A dump of total shows what the program has added: 0 + 1.
    symbol* total = rig.compiler.routines.LookupGlobalSymbol("total");
    ASSERT_NE(total, nullptr);
    std::ostringstream dump;
    rig.run.DumpAt(Addr24Offset(total->address), 1, &dump);
    EXPECT_EQ(DumpedByte(dump.str(), Addr24Offset(total->address)), 1) << dump.str();

    watch.Close();
    rig.watchSlot.window = nullptr;

    // Without the breakpoint the program runs to its end: its line reaches
    // the standard-output window, and the board stops it in the exit
    // routine, which the debugger reports before it starts the program again.
    rig.breakpoints.RemoveAllBreakpoints();
    rig.host.runStates.clear();
    rig.run.RunProgram();
    ASSERT_TRUE(rig.Pump([&] { return rig.stdio.output == "loop done\n"; })) << rig.stdio.output;
    ASSERT_TRUE(rig.Pump([&] { return !rig.boxes.shown.empty(); }));
    EXPECT_NE(rig.boxes.shown.front().text.find("code 0"), std::string::npos) << rig.boxes.shown.front().text;
    ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
    EXPECT_EQ(rig.requests.Registers().PC, StatementOn("for (i = 0"));
    const simboard::ExecutionLog log = rig.board.ExecutionResults();
    EXPECT_EQ(log.exits, 1);
    EXPECT_TRUE(log.failedLines.empty());
    EXPECT_EQ(log.records, std::vector<uint16_t>{3});
    EXPECT_EQ(rig.board.RunningProcessor(), Cpu() == kCpuZ180 ? simboard::Processor::Z180 : simboard::Processor::Tarvex);
    // The first start and the start after the end (a start the link sends
    // again when the board's report comes late starts the program again).
    EXPECT_GE(rig.Arrived(6).size(), 2u);
}

// What is typed in the standard-output window reaches the program's
// getchar, which waits on the board until it comes.
TEST_P(ExecutingBoard, TypedInputReachesTheProgram) {
    DownloadRig echo{Tcp(), Cpu(),
                     "#useix\n"
                     "main()\n"
                     "{\n"
                     "    int c;\n"
                     "    puts(\"type\");\n"
                     "    c = getchar();\n"
                     "    putchar(c + 1);\n"
                     "    putchar('\\n');\n"
                     "}\n",
                     simboard::BoardKind::Tarvex};
    echo.UseLink();
    echo.host.AddEditor(echo.file, true);
    echo.commands.CmCompileToTarget();
    ASSERT_TRUE(echo.boxes.shown.empty()) << echo.boxes.shown.front().text;
    ASSERT_TRUE(echo.Pump([&] { return echo.Stopped(); }));
    echo.host.runStates.clear();
    echo.run.RunProgram();
    ASSERT_TRUE(echo.Pump([&] { return echo.stdio.output == "type\n"; })) << echo.stdio.output;
    // The board asks again until a character is there.
    echo.stdio.input = "a";
    ASSERT_TRUE(echo.Pump([&] { return echo.stdio.output == "type\nb\n"; })) << echo.stdio.output;
    EXPECT_TRUE(echo.stdio.input.empty());
}

// A bound check that fails ends the program through the exit routine with
// its run-time error code; the debugger names the code and the statement.
TEST_P(ExecutingBoard, ATrapIsReportedWithItsStatement) {
    DownloadRig trap{Tcp(), Cpu(),
                     "int reached;\n"
                     "main()\n"
                     "{\n"
                     "    reached = 1;\n"
                     "#asm\n"
                     "    call bound_e\n"
                     "#endasm\n"
                     "    reached = 2;\n"
                     "}\n",
                     simboard::BoardKind::Tarvex};
    trap.UseLink();
    trap.host.AddEditor(trap.file, true);
    trap.commands.CmCompileToTarget();
    ASSERT_TRUE(trap.boxes.shown.empty()) << trap.boxes.shown.front().text;
    ASSERT_TRUE(trap.Pump([&] { return trap.Stopped(); }));
    trap.host.runStates.clear();
    trap.run.RunProgram();
    ASSERT_TRUE(trap.Pump([&] { return !trap.boxes.shown.empty(); }));
    EXPECT_TRUE(text_pattern::Finds(trap.boxes.shown.front().text, "228.* program\\.c, line 4")) << trap.boxes.shown.front().text;
    EXPECT_EQ(trap.board.ExecutionResults().traps, std::vector<int>{1});
}

// A watch is compiled in the class of locals its function was compiled
// under, not in the one the program's compile ended with: a local declared
// without a class is static in a function compiled under "#class static"
// (the watch reads its fixed place) and auto in one compiled under "#class
// auto" (the watch reads the frame), whichever class is current when the
// watch compiles. The program ends with each class in turn; the values are
// what the program put there.
class WatchStorageClass : public testing::TestWithParam<std::tuple<int, std::string>> {
protected:
    static int Cpu() { return std::get<0>(GetParam()); }
    const std::string source = "#useix\n"
                               "int counter;\n"
                               "#class static\n"
                               "int kept(int a)\n"
                               "{\n"
                               "    int b;\n"
                               "    b = a + 0x1111;\n"
                               "    return b;\n"
                               "}\n"
                               "#class auto\n"
                               "int framed(int a)\n"
                               "{\n"
                               "    int c;\n"
                               "    c = a + 0x2222;\n"
                               "    return c;\n"
                               "}\n"
                               "main()\n"
                               "{\n"
                               "    counter = kept(0x0101);\n"
                               "    counter = framed(0x0202);\n"
                               "}\n" +
                               std::get<1>(GetParam()) + "\n";
    DownloadRig rig{true, Cpu(), source, simboard::BoardKind::Tarvex};
};

TEST_P(WatchStorageClass, FollowsTheClassItsFunctionWasCompiledUnder) {
    rig.UseLink();
    FakeEditor& editor = rig.host.AddEditor(rig.file, true);
    rig.commands.CmCompileToTarget();
    ASSERT_TRUE(rig.boxes.shown.empty()) << rig.boxes.shown.front().text;
    ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
    // The window opens once the program runs with watches enabled.
    FakeTextWindow& watchRows = rig.host.Open(DebugWindowKind::Watch);
    cTextWatch watch(watchRows, rig.watchEnvironment, rig.run, rig.views, rig.lists);
    rig.watchSlot.window = &watch;

    struct Stop {
        const char* statement;  // where the program stops
        const char* watched;    // the local watched there
        const char* row;        // the watch's row: its value
    };
    const Stop stops[] = {{"return b;", "b", "^b .*int .* 4626 \\(0x1212\\)"},
                          {"return c;", "c", "^c .*int .* 9252 \\(0x2424\\)"}};
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.watched);
        editor.caretLine = LineOf(source, stop.statement) - 1;
        editor.caretIndex = 4;
        ASSERT_TRUE(rig.breakpoints.ToggleBreakpointAtCaret(kBreakpointKindRst18, &editor));
        rig.host.runStates.clear();
        rig.run.RunProgram();
        ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
        // Added while stopped there, the watch is compiled in that
        // function's scope; the window's update has the board run it now.
        rig.lists.watches.Insert(-1, stop.watched);
        watch.RequestUpdate();
        EXPECT_TRUE(rig.Pump([&] {
            return std::any_of(watchRows.rows.begin(), watchRows.rows.end(),
                               [&](const std::string& row) { return text_pattern::Finds(row, stop.row); });
        })) << testing::PrintToString(watchRows.rows);
    }
    watch.Close();
    rig.watchSlot.window = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Processors, WatchStorageClass,
                         testing::Combine(testing::Values(kCpuTarvex, kCpuZ180),
                                          testing::Values("#class auto", "#class static")),
                         [](const testing::TestParamInfo<std::tuple<int, std::string>>& info) {
                             return std::string(std::get<0>(info.param) == kCpuZ180 ? "Z180" : "Tarvex") +
                                    (std::get<1>(info.param) == "#class auto" ? "EndingAuto" : "EndingStatic");
                         });

INSTANTIATE_TEST_SUITE_P(Links, ExecutingBoard, testing::Combine(testing::Bool(), testing::Values(kCpuTarvex, kCpuZ180)),
                         [](const testing::TestParamInfo<std::tuple<bool, int>>& info) {
                             return std::string(std::get<0>(info.param) ? "Tcp" : "Pty") +
                                    (std::get<1>(info.param) == kCpuZ180 ? "Z180" : "Tarvex");
                         });

}  // namespace
