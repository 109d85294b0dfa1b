// Run control and stop handling over a memory link to the simulated board.
#include "run_control.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "cc_crypt.h"
#include "debug_rig.h"
#include "enciphered_library.h"
#include "temp_folder.h"
#include "recording_message_boxes.h"
#include "run_control_probe.h"

namespace {

using simboard::Bytes;
using simboard::Frame;

TEST(RunControl, StepBytesAndTheStepCommands) {
    struct Case {
        const char* name;
        std::optional<StepCommand> command;  // none: StepProgram with mode and variant
        int mode, variant;
        bool assembly;
        uint8_t options;
        uint8_t sent;
    };
    // The expected byte follows from mode and variant as (mode - 1) * 4 + variant + 1: mode 3 with
    // variant 1 gives 0x0A, mode 2 with variant 0 gives 0x05. Rows with a command leave mode and
    // variant at 0, and they are not used.
    const Case cases[] = {
        {"statement over", std::nullopt, 3, 0, false, 7, 0x09},
        {"instruction into", std::nullopt, 2, 1, false, 7, 0x06},
        {"instruction over", std::nullopt, 2, 0, false, 7, 0x05},
        {"statement into", std::nullopt, 3, 1, false, 7, 0x0A},
        {"step over with the assembly window, stepping disabled", StepCommand::Over, 0, 0, true, 5, 0x05},
        {"trace into with the assembly window, stepping disabled", StepCommand::TraceInto, 0, 0, true, 5, 0x0A},
        {"trace into with the assembly window, stepping enabled", StepCommand::TraceInto, 0, 0, true, 7, 0x06},
        {"step over without the assembly window", StepCommand::Over, 0, 0, false, 7, 0x09},
        {"step over source", StepCommand::OverSource, 0, 0, true, 7, 0x09},
        {"trace into source", StepCommand::TraceIntoSource, 0, 0, true, 7, 0x0A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case keeps the list of run states short, so its front is the state
        // set by this step.
        DebugRig rig;
        rig.link.board.SetDebugOptions(c.options, 8, 10);
        // StepByCommand consults the options kept in the marks, so the board's setting has no
        // effect until it is read here.
        rig.run.ReadEnabledDebugOptions();
        if (c.assembly) rig.host.Open(DebugWindowKind::Assembly);
        if (!c.command)
            rig.run.StepProgram(c.mode, c.variant);
        else
            rig.run.StepByCommand(*c.command);
        EXPECT_EQ(rig.link.board.LastStep(), c.sent);
        EXPECT_EQ(rig.host.runStates.front(), RunControl::kRunRunning);
        // The stop is handled only while the link is pumped; the check above therefore sees the
        // running state first.
        EXPECT_TRUE(rig.Pump([&] { return rig.host.runStates.back() == RunControl::kRunStopped; }));
    }
}

TEST(RunControl, StartSendsTheFlagThenStartsWithShortPatience) {
    DebugRig rig;
    // These differ from the start's own 1 and 500, so both the change and the restoring show up
    // below.
    rig.link.comm.SetLinkRetryCount(4);
    rig.link.comm.SetLinkTimeout(2000);
    int retriesDuring = -1, timeoutDuring = -1;
    // The script runs while the start request is in progress, the only time the short settings can
    // be observed.
    rig.link.script = [&](const Frame& frame) {
        if (frame.type == 1 && frame.subtype == 6) {
            retriesDuring = rig.link.comm.GetLinkRetryCount();
            timeoutDuring = rig.link.comm.GetLinkTimeout();
        }
        return rig.link.board.Handle(frame);
    };
    EXPECT_TRUE(rig.run.StartProgram());
    // Guards the n - 2 below, which would wrap around with fewer than two frames.
    ASSERT_GE(rig.link.received.size(), 2u);
    const size_t n = rig.link.received.size();
    // 0x08 is bit 3, matching kStartSendFlag. The flag must come directly before the start, and
    // the start must be the last frame.
    EXPECT_EQ(rig.link.received[n - 2], (Frame{1, 16, {0x08}}));
    EXPECT_EQ(rig.link.received[n - 1], (Frame{1, 6, {}}));
    EXPECT_EQ(retriesDuring, 1);
    EXPECT_EQ(timeoutDuring, 500);
    EXPECT_EQ(rig.link.comm.GetLinkRetryCount(), 4);
    EXPECT_EQ(rig.link.comm.GetLinkTimeout(), 2000);
    EXPECT_EQ(rig.stdio.resets, 1);
    EXPECT_FALSE(rig.run.Starting());
}

TEST(RunControl, AFailedStartClearsTheStartingFlag) {
    DebugRig rig;
    rig.link.board.OverrideReply(1, 6, std::nullopt, -1);
    bool startingDuring = false;
    rig.link.script = [&](const Frame& frame) {
        // Sampled from inside the request, since the flag is false again by the time StartProgram
        // has been left.
        if (frame.subtype == 6) startingDuring = rig.run.Starting();
        return rig.link.board.Handle(frame);
    };
    // The start ends in an error here, so it is the scope's destructor that clears the flag, not a
    // normal return.
    EXPECT_NE(rig.link.ErrorOf([&] { rig.run.StartProgram(); }), 0);
    EXPECT_TRUE(startingDuring);
    EXPECT_FALSE(rig.run.Starting());
}

TEST(RunControl, AStopShowsTheExecutionPointAndARunGivesTheBreakpointBack) {
    DebugRig rig;
    rig.AddStatements();
    FakeEditor& editor = rig.host.AddEditor("a.c", false);
    rig.run.ReadEnabledDebugOptions();
    uint16_t line = 0, column = 0;
    MVString file;
    ASSERT_TRUE(rig.breakpoints.SetBreakpoint(0x4010, kBreakpointKindRst18, line, column, file));
    EXPECT_EQ(editor.ranges[std::make_pair(7, 2)], "breakpoint");

    rig.SetPc(0x4010);
    rig.run.HandleTargetStop(0x05);
    EXPECT_EQ(editor.caretLine, 7);
    EXPECT_EQ(editor.caretIndex, 2);
    // The numbers after "execution" are the end of the highlight, counted from 0: one character on
    // from (7, 2) is 7:3.
    EXPECT_EQ(editor.ranges[std::make_pair(7, 2)], "execution 7:3");
    EXPECT_TRUE(rig.run.ExecutionPoint().shown);
    EXPECT_STREQ(rig.run.ExecutionPoint().file.Text(), "a.c");
    EXPECT_EQ(rig.host.raised, std::vector<std::string>{"a.c"});
    EXPECT_EQ(rig.host.priority, 0x05);
    EXPECT_EQ(rig.host.runStates.back(), RunControl::kRunStopped);

    rig.run.RunProgram();
    // The run removes the execution range and UncolourExecutionPoint marks the breakpoint again in
    // its place.
    EXPECT_EQ(editor.ranges[std::make_pair(7, 2)], "breakpoint");
    EXPECT_FALSE(rig.run.ExecutionPoint().shown);
    EXPECT_EQ(rig.host.runStates.back(), RunControl::kRunRunning);

    // The next stop moves the point; the caret stays when the host keeps it.
    rig.host.keepCaret = true;
    rig.SetPc(0x4020);
    rig.run.HandleTargetStop(0);
    EXPECT_EQ(editor.ranges[std::make_pair(8, 4)], "execution 8:5");
    EXPECT_EQ(editor.caretLine, 7);
}

TEST(RunControl, AStopInAnEncryptedFileKeepsTheOldPoint) {
    DebugRig rig;
    TempFolder folder;
    const std::string plain = folder.AddFile("lib.c", "int f() { return 1; }\n");
    WriteEncipheredCopy(plain, "key", "lib", "header");
    const std::string locked = folder.Path() + "lib.lib";
    // If the copy were not recognised as encrypted, the second stop would take the ordinary path
    // and the test would prove nothing.
    ASSERT_TRUE(isEncryptedFile(locked.c_str()));
    rig.AddStatements();
    // Gives the encrypted file a statement at 0x5000, so the stop there gets past the line lookup
    // and reaches the encryption check.
    rig.lines.LineTableBeginSource(locked.c_str(), 1, 1, 0x5000);
    rig.lines.LineTableAddStatement(locked.c_str(), 3, 1, 0x5000);
    rig.lines.LineTableEndSource(4, 1, 0x5010);
    rig.lines.LineTableSnapshot();
    rig.host.AddEditor("a.c", true);

    rig.SetPc(0x4010);
    rig.run.HandleTargetStop(0);
    rig.SetPc(0x5000);
    rig.run.HandleTargetStop(0);
    // One box after two stops: the first, in the plain file, must not have shown any.
    ASSERT_EQ(rig.link.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.link.boxes.shown[0].text, "This file is encrypted");
    EXPECT_EQ(rig.link.boxes.shown[0].caption, locked);
    EXPECT_STREQ(rig.run.ExecutionPoint().file.Text(), "a.c");
    EXPECT_EQ(rig.run.ExecutionPoint().line, 7);
}

TEST(RunControl, AStopWithoutAStatementStillRefillsTheWindows) {
    DebugRig rig;
    // The watch refill depends on the option as well as on the open window, so the options are
    // read first.
    rig.run.ReadEnabledDebugOptions();
    rig.AddStatements();
    FakeTextWindow& registers = rig.host.Open(DebugWindowKind::Registers);
    FakeTextWindow& assembly = rig.host.Open(DebugWindowKind::Assembly);
    rig.host.Open(DebugWindowKind::Watch);
    rig.link.board.SetMemory(0x6000, {0xC9});
    // The context starts with the byte that is disassembled as "ret", which the first assembly row
    // is checked for. It is stored before the stop, as HandleTargetStop needs.
    const uint8_t context[] = {0xC9, 0x00};
    rig.run.StoreStopContext(context, 2);
    // No statement covers 0x6000, so ShowExecutionPoint returns early, after the registers are
    // filled but before a point is set.
    rig.SetPc(0x6000);
    rig.run.HandleTargetStop(0);
    EXPECT_FALSE(rig.run.ExecutionPoint().shown);
    EXPECT_EQ(registers.rows.size(), 9u);
    EXPECT_EQ(registers.rows[1], "PC@6000");
    ASSERT_FALSE(assembly.rows.empty());
    EXPECT_NE(assembly.rows[0].find("ret"), std::string::npos);
    EXPECT_EQ(rig.watches.refills, std::vector<ADDR24>{0x6000});
}

TEST(RunControl, InterruptPriorityPaneAndStopContext) {
    DebugRig rig;
    struct Case {
        uint16_t value, shown;
    };
    for (const Case& c : {Case{0x05, 0x04}, Case{0x04, 0x07}, Case{0x03, 0x00}, Case{0x00, 0x03}}) {
        rig.run.ToggleInterruptPriorityPane(c.value);
        EXPECT_EQ(rig.host.priority, c.shown) << c.value;
    }
    // The overload without an argument starts from the value the host shows, so 5 has to turn into
    // 4 as in the first case.
    rig.host.priority = 0x05;
    rig.run.ToggleInterruptPriorityPane();
    EXPECT_EQ(rig.host.priority, 0x04);

    // 300 bytes exceed the 260 that are kept; the count is private and is read through the probe.
    Bytes long_(300, 0xAB);
    rig.run.StoreStopContext(long_.data(), 300);
    EXPECT_EQ(RunControlProbe::StopContextCount(rig.run), 260u);
}

TEST(RunControl, StandardOutputAndInput) {
    DebugRig rig;
    rig.link.Send(Frame{1, 21, {'h', 'i', '\n'}});
    ASSERT_TRUE(rig.Pump([&] { return rig.stdio.output == "hi\n"; }));
    ASSERT_TRUE(rig.Pump([&] { return rig.link.board.StdoutAcks() == 1; }));

    // The character is in place before the board asks, because a read that yields nothing would
    // send no reply.
    rig.stdio.input = "y";
    rig.link.Send(Frame{1, 14, {}});
    ASSERT_TRUE(rig.Pump([&] { return rig.stdio.input.empty(); }));
    EXPECT_EQ(rig.link.received.back(), (Frame{1, 14, {'y'}}));
    EXPECT_FALSE(rig.run.IsReadingStdioInput());
}

TEST(RunControl, DisassembleAtTheCaretAndDumpToAStream) {
    DebugRig rig;
    rig.AddStatements();
    FakeEditor& editor = rig.host.AddEditor("a.c", true);
    rig.host.active = &editor;
    editor.caretLine = 7;
    editor.caretIndex = 4;  // inside the statement at (8,3)
    rig.link.board.SetMemory(0x4010, {0xC9});
    EXPECT_EQ(rig.run.DisassembleAtCaret(), 1);
    FakeTextWindow* assembly = rig.host.Get(DebugWindowKind::Assembly);
    ASSERT_NE(assembly, nullptr);
    EXPECT_EQ(rig.views.RowAddress(0), 0x4010u);
    EXPECT_EQ(editor.caretIndex, 2);

    rig.link.board.SetMemory(0x4000, {0x41});
    std::ostringstream out;
    // 0x4005 is rounded down to 0x4000. Ten rows need two reads, and the last row starts at 0x4000
    // + 9 * 16 = 0x4090.
    rig.run.DumpAt(0x4005, 10, &out);
    std::vector<std::string> rows;
    std::istringstream in(out.str());
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].substr(0, 8), "4000 41 ");
    EXPECT_EQ(rows[9].substr(0, 5), "4090 ");
}

}  // namespace
