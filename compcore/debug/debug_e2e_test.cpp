// The debugger from end to end: a program compiled after the fixture BIOS
// goes into the simulated board's memory over a real link (a pseudo-terminal
// or TCP, with the link's own threads), and is started, stopped at a
// breakpoint, watched and stepped as the board's script has it.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "board_rig.h"
#include "compile_harness.h"
#include "debug_fakes.h"
#include "modem_lines.h"
#include "run_control.h"
#include "status_text.h"
#include "target_adapters.h"
#include "target_comm.h"
#include "text_watch.h"
#include "view_texts.h"
#include "watch_compiler.h"

namespace {

using simboard::Bytes;
using simboard::Frame;

constexpr const char* kSteppedProgram =
    "int counter;\n"        // 1
    "main()\n"              // 2
    "{\n"                   // 3
    "    counter = 41;\n"   // 4: the first statement
    "    counter = 42;\n"   // 5: the breakpoint's line
    "    counter = 43;\n"   // 6: the step's line
    "}\n";

struct EndToEndRig {
    EndToEndRig(bool tcp, int cpu) : tcp_(tcp), cpu_(cpu) {}
    const bool tcp_;
    const int cpu_;

    // ---- the board, served over the link ----
    PtyPair pty;
    simboard::SimBoard board;
    simboard::BoardServer server{board, !tcp_};
    LoopRig<> loop;
    FakeModemLines modemLines;
    DefaultLinkFactory factory{&modemLines};
    vl::RecordingMessageBoxes boxes;
    vl::PlainProgressBox progress;
    RecordingStatusPane pane;
    TargetComm comm{loop.context, factory, boxes, progress, &pane};

    // ---- the compile ----
    CompileHarness harness;
    CompileResult program = harness.Compile(kSteppedProgram, CpuOptions(cpu_));
    Compiler& compiler = harness.TheCompiler();
    LineTable lineTable{compiler.emission.window};

    // ---- the debugger, with fakes of the windows ----
    Disassembler disassembler;
    FakeHost host;
    FakeStdio stdio;
    CompileStatus status;
    SessionProgram compiled{compiler};
    WatchWindowSlot watchSlot;
    TargetRequests requests{comm, run};
    LinkTarget target{requests, comm, nullptr};
    TargetBreakpoints boardBreakpoints{requests};
    DebugViews views{requests, lineTable, disassembler, host};
    HostBreakpointWindow breakpointWindow{host, run};
    BreakpointList breakpoints{lineTable, breakpointWindow, run, boardBreakpoints, compiled, status};
    RunControl run{requests, comm, host, views, lineTable, breakpoints, watchSlot, boxes};
    DriverWatchCompiler watchCompiler{compiler, requests, [this] { return std::string(run.ExecutionPoint().file.Text()); }};
    WatchEnvironment environment{requests, watchCompiler, boxes};
    WatchLists lists{environment};

    std::string file;  // the program's source as the line table names it

    void Connect() {
        CommSettings settings = LinkSettings(PtyPair::kPort);
        if (tcp_) {
            uint16_t port = 0;
            board.SetNetworkLoader("", 0, Bytes(16, 0));
            server.ServeTcp(Listen(port));
            settings.UseTcp = 1;
            settings.TcpPort = port;
        } else {
            server.ServePty(pty.Release());
        }
        comm.OpenTargetConnection(nullptr, settings, kModePackets);
        requests.RegisterTargetHandlers();
        host.stdio = &stdio;
    }
    ~EndToEndRig() { comm.CloseTargetConnection(); }

    // The compiled regions written to the board through the compile's link.
    void Download() {
        for (const CompiledRegion& region : program.regions) {
            if (region.bytes.empty()) continue;
            const ADDR24 start = compiler.emission.Regions().LowEnd(*FindRegion(region.name));
            for (size_t at = 0; at < region.bytes.size(); at += 128) {
                const auto count = static_cast<uint16_t>(std::min<size_t>(128, region.bytes.size() - at));
                target.WriteTargetMemory(compiler.emission.window.Addr24Add(start, static_cast<int32_t>(at)), count,
                                         region.bytes.data() + at);
            }
        }
    }
    const OriginDirective* FindRegion(const std::string& name) {
        for (const auto& region : compiler.emission.Regions().List())
            if (region->name == name) return region.get();
        return nullptr;
    }
    // The statements the compile recorded, as the debugger's line table.
    void LoadLineTable() {
        lineTable.LineTableReset();
        file = program.entries.front().file;
        // The source begins where the program's code does, as in the compile.
        lineTable.LineTableBeginSource(file.c_str(), 1, 1, FindRegion("programcode")->start);
        for (const CompiledEntry& entry : program.entries)
            lineTable.LineTableAddStatement(entry.file.c_str(), entry.line, entry.column, entry.address);
        lineTable.LineTableEndSource(8, 1, compiler.emission.slots.RootCodeCache->CurrentAddress());
        lineTable.LineTableSnapshot();
    }
    ADDR24 StatementAt(uint16_t line) const {
        for (const CompiledEntry& entry : program.entries)
            if (entry.line == line) return entry.address;
        ADD_FAILURE() << "no statement on line " << line;
        return 0;
    }
    bool Pump(const std::function<bool()>& done) { return PumpUntil(loop.dispatcher, done); }
    bool Stopped() { return !host.runStates.empty() && host.runStates.back() == RunControl::kRunStopped; }
    std::vector<Frame> Arrived(uint8_t subtype) const {
        std::vector<Frame> frames;
        for (const Frame& f : board.Arrivals())
            if (f.type == 1 && f.subtype == subtype) frames.push_back(f);
        return frames;
    }
};

std::string Hex(ADDR24 address) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", address);
    return text;
}

// Over a TCP link or a pseudo-terminal, for a program on either processor.
class DebugEndToEnd : public testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(DebugEndToEnd, StartBreakWatchAndStep) {
    EndToEndRig rig(std::get<0>(GetParam()), std::get<1>(GetParam()));
    ASSERT_EQ(rig.program.Messages(), "");
    ASSERT_FALSE(rig.program.entries.empty());
    rig.LoadLineTable();
    const ADDR24 first = rig.StatementAt(4), broken = rig.StatementAt(5), next = rig.StatementAt(6);

    // The board's program: it stops at main's first statement, then at the
    // breakpoint, then one statement on, where the watch reads 42 and the
    // program has written "hi".
    simboard::BoardScript script;
    simboard::ScriptOptions options;
    std::string error;
    ASSERT_TRUE(simboard::ParseBoardScript("path " + Hex(first) + " " + Hex(broken) + " " + Hex(next) +
                                               "\n"
                                               "regs 1 1140 2222 3333 1234 DF00 5555 6666 7777 8888 9999 AAAA\n"
                                               "watch 2 0 0 2 0 0 0 0 2A 0 0 0\n"
                                               "stdout 2 hi\\n\n",
                                           script, options, error))
        << error;
    rig.board.SetScript(script);
    rig.Connect();
    rig.Download();
    const uint32_t firstPhysical = rig.compiler.emission.window.Addr24ToPhysical(first);
    EXPECT_EQ(rig.board.Memory(firstPhysical, 1)[0], rig.compiler.image.ByteAt(firstPhysical));

    FakeEditor& editor = rig.host.AddEditor(rig.file, true);
    FakeTextWindow& registers = rig.host.Open(DebugWindowKind::Registers);
    FakeTextWindow& watchRows = rig.host.Open(DebugWindowKind::Watch);
    rig.run.ReadEnabledDebugOptions();

    // Start: the point is main's first statement.
    ASSERT_TRUE(rig.run.StartProgram());
    ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
    EXPECT_TRUE(rig.run.ExecutionPoint().shown);
    EXPECT_EQ(editor.caretLine, 3);

    // A breakpoint on line 5: the board gets the byte before the statement.
    editor.caretLine = 4;
    editor.caretIndex = 4;
    ASSERT_TRUE(rig.breakpoints.ToggleRst18BreakpointAtCaret(&editor));
    ASSERT_EQ(rig.board.Breakpoints().size(), 1u);
    EXPECT_EQ(rig.board.Breakpoints()[0], broken - 1);

    // Run: it stops there, with the script's registers.
    rig.host.runStates.clear();
    rig.run.RunProgram();
    ASSERT_TRUE(rig.Pump([&] { return rig.Stopped(); }));
    EXPECT_EQ(rig.requests.Registers().PC, broken);
    EXPECT_EQ(editor.caretLine, 4);
    const std::string rows = [&] {
        std::string all;
        for (const std::string& row : registers.rows) all += row + "\n";
        return all;
    }();
    EXPECT_NE(rows.find("HL  1234  HL' AAAA"), std::string::npos) << rows;
    EXPECT_NE(rows.find("BC  2222  BC' 8888"), std::string::npos) << rows;

    // A watch on counter: its code is registered and lies in the board's memory.
    cTextWatch watch(watchRows, rig.environment, rig.run, rig.views, rig.lists);
    rig.watchSlot.window = &watch;
    rig.lists.watches.Insert(-1, "counter");
    const std::vector<Frame> added = rig.Arrived(9);
    ASSERT_EQ(added.size(), 1u);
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
            if (std::regex_search(row, std::regex("counter.*int.*42 \\(0x002A\\)"))) return true;
        return false;
    })) << testing::PrintToString(watchRows.rows);
    ASSERT_TRUE(rig.Pump([&] { return rig.stdio.output == "hi\n"; })) << rig.stdio.output;
    ASSERT_TRUE(rig.Pump([&] { return rig.board.StdoutAcks() == 1; }));
    watch.Close();
    rig.watchSlot.window = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Links, DebugEndToEnd, testing::Combine(testing::Bool(), testing::Values(kCpuTarvex, kCpuZ180)),
                         [](const testing::TestParamInfo<std::tuple<bool, int>>& info) {
                             return std::string(std::get<0>(info.param) ? "Tcp" : "Pty") +
                                    (std::get<1>(info.param) == kCpuZ180 ? "Z180" : "Tarvex");
                         });

}  // namespace
