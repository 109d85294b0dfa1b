// The debugger from end to end, loaded by the compile commands: the compile
// to the board sends the cold loader, the pilot BIOS and the fixture BIOS to the simulated
// board (a pseudo-terminal or TCP, the link's own threads) and downloads the
// program through the compile session; the debugger's run control then
// starts it, stops at a breakpoint, watches and steps as the board's script
// has it.
#include "gui/shellcore/download_rig.h"

namespace {

using namespace download_rig;

constexpr const char* kSteppedProgram =
    "int counter;\n"        // 1
    "main()\n"              // 2
    "{\n"                   // 3
    "    counter = 41;\n"   // 4: the first statement
    "    counter = 42;\n"   // 5: the breakpoint's line
    "    counter = 43;\n"   // 6: the step's line
    "}\n";

// Over a TCP link or a pseudo-terminal, for a program on either processor.
class DebugAfterDownload : public testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(DebugAfterDownload, StartBreakWatchAndStep) {
    DownloadRig rig(std::get<0>(GetParam()), std::get<1>(GetParam()), kSteppedProgram);
    rig.UseLink();
    FakeEditor& editor = rig.host.AddEditor(rig.file, true);
    FakeTextWindow& registers = rig.host.Open(DebugWindowKind::Registers);
    FakeTextWindow& watchRows = rig.host.Open(DebugWindowKind::Watch);

    // The board's program: it stops at main's first statement, then at the
    // breakpoint, then one statement on, where the watch reads 42 and the
    // program has written "hi".
    ADDR24 first = 0, broken = 0, next = 0;
    rig.beforeStart = [&] {
        first = rig.StatementAt(4), broken = rig.StatementAt(5), next = rig.StatementAt(6);
        simboard::BoardScript script;
        simboard::ScriptOptions options;
        std::string error;
        ASSERT_TRUE(simboard::ParseBoardScript("path " + hex_text::Number(first) + " " + hex_text::Number(broken) +
                                                   " " + hex_text::Number(next) +
                                                   "\n"
                                                   "regs 1 1140 2222 3333 1234 DF00 5555 6666 7777 8888 9999 AAAA\n"
                                                   "watch 2 0 0 2 0 0 0 0 2A 0 0 0\n"
                                                   "stdout 2 hi\\n\n",
                                               script, options, error))
            << error;
        rig.board.SetScript(script);
    };

    // The compile to the board: the loaders and the BIOS, then the program; the run
    // control starts it and the point is main's first statement.
    rig.commands.CmCompileToTarget();
    ASSERT_TRUE(rig.boxes.shown.empty()) << rig.boxes.shown.front().text;
    ASSERT_EQ(rig.programViews.messageWindowShown, 0);
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(rig.environment.State().IsBiosLoaded);
    if (!rig.tcp_) {
        // The cold loader's bytes and the pilot BIOS's image went raw.
        const Bytes raw = rig.board.RawArrivals();
        EXPECT_NE(std::search(raw.begin(), raw.end(), kColdLoader.begin(), kColdLoader.begin() + 3), raw.end());
        EXPECT_NE(std::search(raw.begin(), raw.end(), kPilotBios.begin() + 2, kPilotBios.end()), raw.end());
    }
    EXPECT_EQ(rig.main.Mode(), 1);
    EXPECT_EQ(rig.Arrived(6).size(), 1u);
    // The program's bytes where the download put them: in place over a
    // serial link; over TCP the streamed image arrives in the upper half
    // (the loader copies it into place when it starts the BIOS).
    const uint32_t firstPhysical = rig.compiler.emission.window.Addr24ToPhysical(first);
    const uint32_t landed = (rig.tcp_ ? ProgramDownload::kSecondHalf : 0) + firstPhysical;
    EXPECT_EQ(rig.board.Memory(landed, 3), (Bytes{rig.compiler.image.ByteAt(firstPhysical),
                                                         rig.compiler.image.ByteAt(firstPhysical + 1),
                                                         rig.compiler.image.ByteAt(firstPhysical + 2)}));
    ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
    EXPECT_TRUE(rig.run.ExecutionPoint().shown);
    EXPECT_EQ(rig.run.ExecutionPoint().line, 3);
    // The first start after the download leaves the caret where it was.
    EXPECT_EQ(editor.caretLine, 0);

    // A breakpoint on line 5: the board gets the byte before the statement.
    editor.caretLine = 4;
    editor.caretIndex = 4;
    ASSERT_TRUE(rig.breakpoints.ToggleBreakpointAtCaret(kBreakpointKindRst18, &editor));
    ASSERT_EQ(rig.board.Breakpoints().size(), 1u);
    EXPECT_EQ(rig.board.Breakpoints()[0], broken - 1);

    // Run: it stops there, with the script's registers.
    rig.host.runStates.clear();
    rig.run.RunProgram();
    ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
    EXPECT_EQ(rig.requests.Registers().PC, broken);
    EXPECT_EQ(editor.caretLine, 4);
    std::string rows;
    for (const std::string& row : registers.rows) rows += row + "\n";
    EXPECT_NE(rows.find("HL  1234  HL' AAAA"), std::string::npos) << rows;
    EXPECT_NE(rows.find("BC  2222  BC' 8888"), std::string::npos) << rows;

    // A watch on counter: its code is registered and lies in the board's memory.
    cTextWatch watch(watchRows, rig.watchEnvironment, rig.run, rig.views, rig.lists);
    rig.watchSlot.window = &watch;
    rig.lists.watches.Insert(-1, "counter");
    ASSERT_EQ(rig.Arrived(9).size(), 1u);
    cWatchList::cWatch& counter = *rig.lists.watches.At(0);
    ASSERT_EQ(rig.board.Watches().size(), 1u);
    EXPECT_EQ(rig.board.Watches()[0].first, counter.codeStart);
    EXPECT_EQ(rig.board.Watches()[0].second, counter.codeSize);
    const Bytes code = rig.board.Memory(Addr24Offset(counter.codeStart), counter.codeSize);
    EXPECT_EQ(code.back(), 0xC9);

    // Step: the next line, the watch reads 42, and the output arrives once.
    rig.host.runStates.clear();
    rig.run.StepProgram(3, 0);
    ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
    EXPECT_EQ(rig.requests.Registers().PC, next);
    EXPECT_EQ(editor.caretLine, 5);
    ASSERT_TRUE(rig.Pump([&] {
        for (const std::string& row : watchRows.rows)
            if (text_pattern::Finds(row, "counter.*int.*42 \\(0x002A\\)")) return true;
        return false;
    })) << testing::PrintToString(watchRows.rows);
    ASSERT_TRUE(rig.Pump([&] { return rig.stdio.output == "hi\n"; })) << rig.stdio.output;
    ASSERT_TRUE(rig.Pump([&] { return rig.board.StdoutAcks() == 1; }));
    watch.Close();
    rig.watchSlot.window = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Links, DebugAfterDownload,
                         testing::Combine(testing::Bool(), testing::Values(kCpuTarvex, kCpuZ180)),
                         [](const testing::TestParamInfo<std::tuple<bool, int>>& info) {
                             return std::string(std::get<0>(info.param) ? "Tcp" : "Pty") +
                                    (std::get<1>(info.param) == kCpuZ180 ? "Z180" : "Tarvex");
                         });

}  // namespace
