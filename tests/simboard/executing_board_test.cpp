// The executing board runs what was written into its memory on the model of
// the processor it was compiled for, the Z180 or the Tarvex: programs
// compiled by vlwcc (the execution tests' harness) are written in place with
// the memory messages, started, stopped at their statements and stepped
// through the debug kernel's messages; and every program of the execution
// tests ends on the board as it ends under the harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "exec_harness.h"
#include "simboard.h"
#include "board_execution.h"

namespace {

using simboard::Bytes;
using simboard::Frame;
using simboard::Processor;

constexpr uint8_t kStopReport = 5;
constexpr uint8_t kStartReport = 6;
constexpr uint8_t kStepStatementOver = 0x09;
constexpr uint8_t kStepStatementInto = 0x0A;
constexpr uint8_t kStepInstructionInto = 0x06;

constexpr const char* kLoopProgram =
    "#useix\n"                          // 1
    "int counter;\n"                    // 2
    "int total;\n"                      // 3
    "int add(int a, int b)\n"           // 4
    "{\n"                               // 5
    "    int s;\n"                      // 6
    "    s = a + b;\n"                  // 7: the callee's first statement
    "    return s;\n"                   // 8
    "}\n"                               // 9
    "main()\n"                          // 10
    "{\n"                               // 11
    "    int i;\n"                      // 12
    "    for (i = 0; i < 3; i++) {\n"   // 13: main's first statement
    "        total = add(total, i);\n"  // 14: in the loop
    "        counter++;\n"              // 15
    "    }\n"                           // 16
    "}\n";                              // 17

struct Registers {
    uint16_t sp = 0, hl = 0, altHl = 0, ix = 0, pc = 0;
    uint8_t page = 0;
    uint8_t status = 0;
};

Registers ReadRegisters(const Bytes& r) {
    const auto word = [&r](size_t at) { return static_cast<uint16_t>(r[at] | r[at + 1] << 8); };
    return {word(0), word(18), word(10), word(20), word(25), r[2], r[24]};
}

uint32_t PhysicalOf(uint8_t page, uint16_t address) {
    return address < simboard::BoardExecution::kWindowStart ? address : (address + page * 4096u) & 0xFFFFF;
}

Bytes Head(uint8_t mode, uint32_t address, size_t count) {
    Bytes head = {mode, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
    for (int b = 0; b < 4; ++b) head.push_back(static_cast<uint8_t>(address >> 8 * b));
    return head;
}

ExecCpu CpuOf(Processor processor) { return processor == Processor::Z180 ? ExecCpu::Z180 : ExecCpu::Tarvex; }

simboard::BoardKind KindOf(Processor processor) {
    return processor == Processor::Z180 ? simboard::BoardKind::Z180 : simboard::BoardKind::Tarvex;
}

std::string NameOf(Processor processor) { return processor == Processor::Z180 ? "Z180" : "Tarvex"; }

// A board and the harness that compiles for it; the board begins as the
// processor given.
class BoardRig {
protected:
    BoardRig(Processor compiledFor, Processor boardBegins) : harness(CpuOf(compiledFor)), board(KindOf(boardBegins)) {}

    ExecHarness harness;
    simboard::SimBoard board;
    CompiledProgram program;
    std::vector<Frame> sent;  // every frame the board sent while it ran

    void Compile(const std::string& name, const std::string& text) {
        program = harness.CompileText(name, text);
        ASSERT_TRUE(program.compiled) << program.diagnostics;
    }
    // The BIOS's and the program's bytes in place, as the loaders write them.
    void Load(const CompiledProgram& compiled) {
        for (const RomRecord& record : compiled.records)
            for (size_t at = 0; at < record.bytes.size(); at += 128) {
                const size_t count = std::min<size_t>(128, record.bytes.size() - at);
                Bytes data = Head(0, PhysicalOf(record.page, static_cast<uint16_t>(record.address + at)), count);
                data.insert(data.end(), record.bytes.begin() + static_cast<long>(at),
                            record.bytes.begin() + static_cast<long>(at + count));
                ASSERT_EQ(board.Handle(Frame{0, 3, data}), std::vector<Frame>{Frame({0, 3, {}})});
            }
    }
    std::vector<Frame> Ask(uint8_t subtype, const Bytes& data = {}) { return board.Handle(Frame{1, subtype, data}); }
    // Runs the board's program until it reports, acknowledging its texts.
    // The register message sent with the report.
    Registers Until(uint8_t report) {
        for (int turn = 0; turn < 20000; ++turn)
            for (const Frame& frame : board.Advance()) {
                sent.push_back(frame);
                if (frame.type == 1 && frame.subtype == 21) board.Handle(Frame{1, 149, {}});
                if (frame.type == 1 && frame.subtype == report) return LastRegisters();
            }
        ADD_FAILURE() << "the board did not report";
        return {};
    }
    Registers LastRegisters() const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->type == 1 && it->subtype == 17) return ReadRegisters(it->data);
        return {};
    }
    // The start runs in the board's turns; its report ends it.
    Registers Start() {
        EXPECT_TRUE(Ask(6).empty());
        return Until(kStartReport);
    }
    // Mode 2 for the ordinary kind, 18 for the second kind; 4 clears.
    void SetBreakpoint(uint32_t statement, uint8_t mode = 2) {
        const uint32_t at = statement - 1;
        ASSERT_EQ(Ask(2, {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at >> 16), 0, mode,
                          0, 0})
                      .size(),
                  1u);
    }
    Registers RunToStop() {
        EXPECT_EQ(Ask(7), std::vector<Frame>{Frame({1, 7, {}})});
        return Until(kStopReport);
    }
    Registers Step(uint8_t bits) {
        EXPECT_EQ(Ask(1, {bits}), std::vector<Frame>{Frame({1, 1, {}})});
        return Until(kStopReport);
    }
    uint16_t ReadWord(uint16_t logical) {
        const std::vector<Frame> reply = board.Handle(Frame{0, 2, Head(3, logical, 2)});
        return static_cast<uint16_t>(reply.at(0).data.at(6) | reply.at(0).data.at(7) << 8);
    }
    uint32_t StatementOn(int line) {
        const std::optional<StatementAddress> statement = program.StatementOn(line);
        if (!statement) ADD_FAILURE() << "no statement on line " << line;
        return statement ? statement->address : 0;
    }
    uint16_t Variable(const std::string& name) {
        const std::optional<uint16_t> address = program.Variable(name);
        if (!address) ADD_FAILURE() << "no variable " << name;
        return address.value_or(0);
    }
    std::string Output() const {
        std::string text;
        for (const Frame& frame : sent)
            if (frame.type == 1 && frame.subtype == 21) text.append(frame.data.begin(), frame.data.end());
        return text;
    }
};

class ExecutingBoard : public testing::TestWithParam<Processor>, protected BoardRig {
protected:
    ExecutingBoard() : BoardRig(GetParam(), GetParam()) {}
};

TEST_P(ExecutingBoard, StartStopsAtMainsFirstStatement) {
    Compile("loop.c", kLoopProgram);
    Load(program);
    const Registers at = Start();
    EXPECT_EQ(at.pc, StatementOn(13));
    EXPECT_EQ(at.page, 0);
}

TEST_P(ExecutingBoard, StartWithoutAProgramIsRefused) {
    EXPECT_EQ(Ask(6), std::vector<Frame>{Frame({1, kStartReport | 0x40, {}})});
}

TEST_P(ExecutingBoard, ABreakpointInALoopStopsThereAtEveryTurn) {
    Compile("loop.c", kLoopProgram);
    Load(program);
    Start();
    SetBreakpoint(StatementOn(14));
    for (int turn = 0; turn < 3; ++turn) {
        const Registers at = RunToStop();
        ASSERT_EQ(at.pc, StatementOn(14)) << "turn " << turn;
        // i lies below the frame pointer.
        EXPECT_EQ(ReadWord(static_cast<uint16_t>(at.ix - 2)), turn);
    }
    EXPECT_EQ(ReadWord(Variable("total")), 0 + 1);  // add(0, 0) and add(0, 1) have run
}

TEST_P(ExecutingBoard, BothKindsOfBreakpointStopAndAClearedOneNoLonger) {
    Compile("loop.c", kLoopProgram);
    Load(program);
    Start();
    SetBreakpoint(StatementOn(15), 18);
    EXPECT_EQ(RunToStop().pc, StatementOn(15));
    SetBreakpoint(StatementOn(15), 4);
    SetBreakpoint(StatementOn(7), 2);
    EXPECT_EQ(RunToStop().pc, StatementOn(7));
    SetBreakpoint(StatementOn(7), 4);
    EXPECT_EQ(RunToStop().pc, *program.Symbol("__xexit__"));
}

TEST_P(ExecutingBoard, StepsOverAndIntoACall) {
    Compile("loop.c", kLoopProgram);
    Load(program);
    Start();
    SetBreakpoint(StatementOn(14));
    const Registers broken = RunToStop();
    const Registers over = Step(kStepStatementOver);
    EXPECT_EQ(over.pc, StatementOn(15));
    EXPECT_EQ(over.sp, broken.sp);
    RunToStop();
    const Registers into = Step(kStepStatementInto);
    EXPECT_EQ(into.pc, StatementOn(7));
    EXPECT_LT(into.sp, broken.sp);
    // One instruction on: still inside the callee's first statement.
    const Registers instruction = Step(kStepInstructionInto);
    EXPECT_GT(instruction.pc, into.pc);
    EXPECT_LT(instruction.pc, StatementOn(8));
}

TEST_P(ExecutingBoard, TheExitRoutineEndsTheRun) {
    Compile("loop.c", kLoopProgram);
    Load(program);
    Start();
    const Registers end = RunToStop();
    EXPECT_EQ(end.pc, *program.Symbol("__xexit__"));
    EXPECT_EQ(end.hl & 0xFF, 0);
    EXPECT_FALSE(board.Running());
    EXPECT_EQ(ReadWord(Variable("counter")), 3);
    EXPECT_EQ(board.ExecutionResults().exits, 1);
}

TEST_P(ExecutingBoard, ATrapEndsTheRunAsARunTimeError) {
    Compile("trap.c",
            "int before;\n"
            "main()\n"
            "{\n"
            "    before = 1;\n"
            "#asm\n"
            "    call bound_e\n"
            "after_bound::\n"
            "#endasm\n"
            "}\n");
    Load(program);
    Start();
    const Registers end = RunToStop();
    EXPECT_EQ(end.pc, *program.Symbol("__xexit__"));
    EXPECT_EQ(end.hl, 228);  // 227 + the bound check's trap, page 0
    // The call of a routine not yet placed keeps, under No Bouncers (the
    // Tarvex's default), a byte for the page of a long call: the return
    // address is that byte.
    const uint16_t spare = GetParam() == Processor::Tarvex ? 1 : 0;
    EXPECT_EQ(end.altHl, *program.Symbol("after_bound") - spare);
    EXPECT_EQ(board.ExecutionResults().traps, std::vector<int>{kTrapBound});
}

TEST_P(ExecutingBoard, AStopRequestStopsAtTheNextStatement) {
    Compile("forever.c",
            "int counter;\n"
            "main()\n"
            "{\n"
            "    for (;;) {\n"
            "        counter++;\n"
            "    }\n"
            "}\n");
    Load(program);
    Start();
    EXPECT_EQ(Ask(7).size(), 1u);
    for (int turn = 0; turn < 5; ++turn) board.Advance();
    EXPECT_TRUE(board.Running());
    const std::vector<Frame> reply = Ask(8);
    ASSERT_EQ(reply.size(), 1u);  // the stop itself comes once the program meets a statement
    const Registers at = Until(kStopReport);
    EXPECT_TRUE(at.pc == StatementOn(4) || at.pc == StatementOn(5)) << std::hex << at.pc;
    EXPECT_GT(ReadWord(Variable("counter")), 0);
}

TEST_P(ExecutingBoard, StandardOutputAndInputGoThroughTheLink) {
    Compile("echo.c",
            "#useix\n"
            "main()\n"
            "{\n"
            "    int c;\n"
            "    puts(\"type\");\n"
            "    c = getchar();\n"
            "    putchar(c + 1);\n"
            "}\n");
    Load(program);
    Start();
    EXPECT_EQ(Ask(7).size(), 1u);
    // The board asks for a character and waits for it.
    bool asked = false;
    for (int turn = 0; turn < 2000 && !asked; ++turn)
        for (const Frame& frame : board.Advance()) {
            sent.push_back(frame);
            if (frame.type == 1 && frame.subtype == 21) board.Handle(Frame{1, 149, {}});
            asked = asked || (frame.type == 1 && frame.subtype == 14);
        }
    ASSERT_TRUE(asked);
    EXPECT_EQ(Output(), "type\n");
    EXPECT_FALSE(board.Busy());
    EXPECT_TRUE(Ask(14, {'a'}).empty());
    const Registers end = Until(kStopReport);
    EXPECT_EQ(end.pc, *program.Symbol("__xexit__"));
    EXPECT_EQ(Output(), "type\nb");
}

TEST_P(ExecutingBoard, AStopInXmemCodeReportsItsPageAndTheOpenPriority) {
    Compile("far.c",
            "#useix\n"                  // 1
            "int total;\n"              // 2
            "xmem int twice(int v)\n"   // 3
            "{\n"                       // 4
            "    total = v * 2;\n"      // 5: in the window
            "    return total;\n"       // 6
            "}\n"                       // 7
            "main()\n"                  // 8
            "{\n"                       // 9
            "    twice(21);\n"          // 10
            "}\n");
    Load(program);
    const Registers first = Start();
    EXPECT_EQ(first.status & 3, 0) << "the program runs at priority 0";
    const uint32_t far = StatementOn(5);
    ASSERT_GE(static_cast<uint16_t>(far), simboard::BoardExecution::kWindowStart);
    SetBreakpoint(far);
    const Registers at = RunToStop();
    EXPECT_EQ(at.pc, static_cast<uint16_t>(far));
    EXPECT_EQ(at.page, far >> 16);
    EXPECT_EQ(RunToStop().pc, *program.Symbol("__xexit__"));
    EXPECT_EQ(ReadWord(Variable("total")), 42);
}

// A board takes the processor of what was downloaded, whichever it began as.
class OtherProcessorsBoard : public testing::TestWithParam<Processor>, protected BoardRig {
protected:
    static Processor Other(Processor processor) {
        return processor == Processor::Z180 ? Processor::Tarvex : Processor::Z180;
    }
    OtherProcessorsBoard() : BoardRig(GetParam(), Other(GetParam())) {}
};

TEST_P(OtherProcessorsBoard, RunsTheDownloadOnItsProcessor) {
    Compile("loop.c", kLoopProgram);
    Load(program);
    EXPECT_EQ(Start().pc, StatementOn(13));
    EXPECT_EQ(board.RunningProcessor(), GetParam());
    SetBreakpoint(StatementOn(7));
    EXPECT_EQ(RunToStop().pc, StatementOn(7));
    SetBreakpoint(StatementOn(7), 4);
    EXPECT_EQ(RunToStop().pc, *program.Symbol("__xexit__"));
    // Read through the processor's own mapping (the data segment on the Tarvex).
    EXPECT_EQ(ReadWord(Variable("counter")), 3);
}

// Starting the BIOS (as after its download) does the BIOS's reset work and
// nothing of the program, however many turns pass before the debugger's
// start: the processor is the BIOS's, and what is written to a logical
// address of the stack area meanwhile (where the debugger puts watch code)
// lies where the started program finds it.
TEST_P(OtherProcessorsBoard, TheBiosStartMapsMemoryAsTheProgramAndRunsNothing) {
    Compile("loop.c", kLoopProgram);
    Load(program);
    EXPECT_TRUE(board.Handle(Frame{0, 5, {1}}).empty());
    EXPECT_EQ(board.RunningProcessor(), GetParam());
    for (int turn = 0; turn < 1000; ++turn) ASSERT_TRUE(board.Advance().empty()) << "turn " << turn;
    EXPECT_FALSE(board.Busy());
    // Deep in the stack area, out of the start's reach.
    const uint16_t deep = static_cast<uint16_t>(Start().sp - 0x200);

    EXPECT_TRUE(board.Handle(Frame{0, 5, {1}}).empty());
    Bytes write = Head(3, deep, 2);
    write.insert(write.end(), {0x34, 0x12});
    ASSERT_EQ(board.Handle(Frame{0, 3, write}), std::vector<Frame>{Frame({0, 3, {}})});

    EXPECT_EQ(Start().pc, StatementOn(13));
    EXPECT_EQ(ReadWord(deep), 0x1234);
    EXPECT_EQ(board.ExecutionResults().exits, 0);
}

INSTANTIATE_TEST_SUITE_P(Processors, OtherProcessorsBoard, testing::Values(Processor::Z180, Processor::Tarvex),
                         [](const testing::TestParamInfo<Processor>& info) { return NameOf(info.param); });

INSTANTIATE_TEST_SUITE_P(Processors, ExecutingBoard, testing::Values(Processor::Z180, Processor::Tarvex),
                         [](const testing::TestParamInfo<Processor>& info) { return NameOf(info.param); });

// ---- the execution tests' programs, on the board and under the harness ----

std::vector<std::string> Programs() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ExecProgramPath("")))
        if (entry.path().extension() == ".c") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class BoardAndHarness : public testing::TestWithParam<std::tuple<Processor, std::string>>, protected BoardRig {
protected:
    BoardAndHarness() : BoardRig(std::get<0>(GetParam()), std::get<0>(GetParam())) {}
};

// The programs the Tarvex cannot run, each with the reason.
std::optional<std::string> NotOnTheTarvex(const std::string& program) {
    if (program == "interrupts.c") return "it tests the Z180's interrupt returns (an interrupt retn function)";
    if (program == "io_bits.c") return "its #asm reads ports with the Z180's in0 and in (c)";
    return std::nullopt;
}

TEST_P(BoardAndHarness, EndTheSameWay) {
    if (std::get<0>(GetParam()) == Processor::Tarvex)
        if (const std::optional<std::string> reason = NotOnTheTarvex(std::get<1>(GetParam()))) GTEST_SKIP() << *reason;
    program = harness.Compile(ExecProgramPath(std::get<1>(GetParam())));
    ASSERT_TRUE(program.compiled) << program.diagnostics;
    const ExecRun run = harness.Run(program);
    ASSERT_EQ(run.end, ExecRun::End::Exit) << run.Describe();
    Load(program);
    Start();
    const Registers end = RunToStop();
    EXPECT_EQ(end.pc, *program.Symbol("__xexit__"));
    const simboard::ExecutionLog log = board.ExecutionResults();
    EXPECT_EQ(log.exits, 1);
    EXPECT_EQ(log.failedLines, run.failedLines);
    EXPECT_EQ(log.records, run.records);
    EXPECT_TRUE(log.traps.empty());
}

std::string TestName(const testing::TestParamInfo<std::tuple<Processor, std::string>>& info) {
    const std::string& file = std::get<1>(info.param);
    std::string name = file.substr(0, file.size() - 2);
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return NameOf(std::get<0>(info.param)) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(Programs, BoardAndHarness,
                         testing::Combine(testing::Values(Processor::Z180, Processor::Tarvex), testing::ValuesIn(Programs())),
                         TestName);

}  // namespace
