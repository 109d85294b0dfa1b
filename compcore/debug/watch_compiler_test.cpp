// Watch expressions compiled by the real compiler (after the fixture BIOS,
// for the Tarvex, whose BIOS declares the watch code region) and registered
// with the simulated board.
#include "watch_compiler.h"

#include <gtest/gtest.h>

#include "cc_compiler.h"
#include "compile_harness.h"
#include "compiler_probe.h"
#include "compile_session_probe.h"
#include "debug_rig.h"
#include "resources.h"
#include "xerr.h"

namespace {

// The Z180 reaches a function's locals through an IX frame only.
constexpr const char* kWatchedProgram =
    "#useix\n"
    "struct point { int x; int y; } spot;\n"
    "int counter;\n"
    "int f(int a)\n"
    "{\n"
    "    int b;\n"
    "    b = a + 1;\n"
    "    return b;\n"
    "}\n"
    "main()\n"
    "{\n"
    "    int m;\n"
    "    m = 3;\n"
    "    counter = f(m);\n"
    "}\n";

constexpr uint32_t kTarvexWatchRegion = 0x6000;  // the fixture BIOS's "#wcodorg"
constexpr uint32_t kZ180WatchRegion = 0xD000;    // the bottom of the stack segment

struct CompiledWatchRig : DebugRig {
    explicit CompiledWatchRig(int cpu = kCpuTarvex) : cpu(cpu) {
        run.ReadEnabledDebugOptions();
        watchCompiler.ResetWatchCodeCache();
        watches.CompileAll();  // makes the list active: inserted entries compile at once
    }
    const int cpu;
    CompileHarness harness;
    CompileResult program = harness.Compile(kWatchedProgram, CpuOptions(cpu));
    Compiler& compiler = CompileSessionProbe::CompilerOf(harness.Session());
    DriverWatchCompiler watchCompiler{harness.Session().WatchCompile(), requests,
                                      [this] { return CompilerProbe::Input(compiler).mainFile; }, marks.compilingWatch};
    WatchEnvironment environment{requests, stop, watchCompiler, link.boxes};
    cWatchList watches{environment, cWatchList::kWatchKind};

    // The code address of the first statement on the line.
    ADDR24 StatementAt(uint16_t line) const {
        for (const CompiledEntry& entry : program.entries)
            if (entry.line == line) return entry.address;
        ADD_FAILURE() << "no statement on line " << line;
        return 0;
    }
    std::vector<simboard::Frame> Sent(uint8_t subtype) const {
        std::vector<simboard::Frame> frames;
        for (const simboard::Frame& f : link.received)
            if (f.type == 1 && f.subtype == subtype) frames.push_back(f);
        return frames;
    }
};

TEST(CompiledWatch, ALocalOfTheStoppedFunctionCompilesIntoTheWatchRegionAndReachesTheBoard) {
    for (const auto& [cpu, regionStart] : {std::pair{kCpuTarvex, kTarvexWatchRegion}, {kCpuZ180, kZ180WatchRegion}}) {
        SCOPED_TRACE(cpu == kCpuTarvex ? "Tarvex" : "Z180");
        CompiledWatchRig rig(cpu);
        ASSERT_EQ(rig.program.Messages(), "");
        rig.SetPc(rig.StatementAt(7) + 1);
        const auto* globalsBefore = rig.compiler.symbols.global.nextFree;
        const std::size_t linesBefore = rig.compiler.Links().lineTable.LineTableCount();
        const std::vector<ADDR24> startsBefore = rig.compiler.FunctionStartList;
        const ADDR24 rootCodeBefore = rig.compiler.emission.slots.RootCodeCache->CurrentAddress();

        rig.watches.Insert(-1, "b");

        cWatchList::cWatch& watch = *rig.watches.At(0);
        EXPECT_EQ(watch.compiled, 1);
        EXPECT_EQ(watch.scopeResult, 1);  // the compile answered 2: a local variable
        EXPECT_EQ(watch.codeAddress, regionStart);
        ASSERT_GT(watch.codeSize, 1u);
        EXPECT_EQ(watch.scope, rig.watchCompiler.FunctionScopeAt(rig.StatementAt(7)));
        // The code is on the board, at the place registered with (1,9), and
        // ends in a return.
        const std::vector<simboard::Frame> added = rig.Sent(9);
        ASSERT_EQ(added.size(), 1u);
        // ADDR24 as four bytes (logical part, page), then the size.
        const simboard::Bytes expected{static_cast<uint8_t>(regionStart), static_cast<uint8_t>(regionStart >> 8), 0x00,
                                       0x00, static_cast<uint8_t>(watch.codeSize)};
        EXPECT_EQ(added[0].data, expected);
        const simboard::Bytes code = rig.link.board.Memory(regionStart, watch.codeSize);
        EXPECT_EQ(code.back(), 0xC9);
        // The program's compile is as it was.
        EXPECT_EQ(rig.compiler.symbols.global.nextFree, globalsBefore);
        EXPECT_EQ(rig.compiler.Links().lineTable.LineTableCount(), linesBefore);
        EXPECT_EQ(rig.compiler.FunctionStartList, startsBefore);
        EXPECT_EQ(rig.compiler.emission.slots.RootCodeCache->CurrentAddress(), rootCodeBefore);
        EXPECT_EQ(rig.watchCompiler.WatchCodeAddress(), MakeAddr24(0, regionStart + watch.codeSize));
    }
}

// On the Z180 the watch code shares the stack segment: the stack area
// starts above the code in use, and comes back down as code is given back.
TEST(CompiledWatch, TheZ180StackAreaStartsAboveTheWatchCodeInUse) {
    CompiledWatchRig rig(kCpuZ180);
    ASSERT_EQ(rig.program.Messages(), "");
    const uint16_t programStackStart = rig.compiler.mmu.stackStart;
    EXPECT_EQ(rig.compiler.memoryMap.StackAreaStart, programStackStart);
    rig.SetPc(rig.StatementAt(7) + 1);
    rig.watches.Insert(-1, "b");
    rig.watches.Insert(-1, "counter");
    const uint32_t firstEnd = kZ180WatchRegion + rig.watches.At(0)->codeSize;
    const uint32_t secondEnd = firstEnd + rig.watches.At(1)->codeSize;
    EXPECT_EQ(rig.compiler.memoryMap.StackAreaStart, secondEnd + 1);

    rig.watchCompiler.MoveWatchCodeCache(rig.watches.At(1)->codeStart);
    EXPECT_EQ(rig.compiler.memoryMap.StackAreaStart, firstEnd + 1);
    rig.watchCompiler.ResetWatchCodeCache();
    EXPECT_EQ(rig.compiler.memoryMap.StackAreaStart, programStackStart);
    // The stack's own end never moves, nor does the program's parameter
    // block name the debugger's region.
    EXPECT_EQ(rig.compiler.mmu.stackEnd, 0xDFFF);
    EXPECT_EQ(rig.compiler.mmu.watchCodeStart, 0);
}

TEST(CompiledWatch, WithoutRoomBelowTheKeptStackTheZ180RaisesAWatchError) {
    CompiledWatchRig rig(kCpuZ180);
    rig.compiler.Links().config.ustk = 0x1000;  // the whole stack segment kept free
    rig.compiler.emission.Regions().ResetOriginRegions();
    rig.SetPc(rig.StatementAt(7) + 1);
    rig.watchCompiler.ResetWatchCodeCache();  // the window opens all the same
    try {
        rig.watches.Insert(-1, "counter");
        FAIL() << "the watch code was placed";
    } catch (const xWatch& e) {
        EXPECT_EQ(e.MessageNumber(), 7301);
    }
    EXPECT_EQ(rig.watches.Count(), 0);
    EXPECT_TRUE(rig.Sent(9).empty());
}

TEST(CompiledWatch, AGlobalAnswersOneAndTheNextWatchFollowsTheFirst) {
    CompiledWatchRig rig;
    rig.SetPc(rig.StatementAt(7) + 1);
    rig.watches.Insert(-1, "b");
    rig.watches.Insert(-1, "counter");
    cWatchList::cWatch& first = *rig.watches.At(0);
    cWatchList::cWatch& second = *rig.watches.At(1);
    EXPECT_EQ(second.scopeResult, 0);
    EXPECT_EQ(second.codeStart, first.codeStart + first.codeSize);
    EXPECT_EQ(rig.Sent(9).size(), 2u);
}

TEST(CompiledWatch, AnUnknownNameRaisesTheDiagnosticAndAddsNothing) {
    CompiledWatchRig rig;
    rig.SetPc(rig.StatementAt(7) + 1);
    const ADDR24 before = rig.watchCompiler.WatchCodeAddress();
    try {
        rig.watches.Insert(-1, "nosuch");
        FAIL() << "the watch compiled";
    } catch (const xWatch& e) {
        char text[300] = {};
        e.GetText(text, sizeof text);
        EXPECT_NE(std::string(text).find("nosuch"), std::string::npos) << text;
    }
    EXPECT_EQ(rig.watches.Count(), 0);
    EXPECT_TRUE(rig.Sent(9).empty());
    EXPECT_EQ(rig.watchCompiler.WatchCodeAddress(), before);
    // The compiler is out of watch mode again.
    EXPECT_EQ(rig.compiler.frontEnd.diagnostics.WatchExpressionMode, 0);
    EXPECT_EQ(rig.compiler.frontEnd.reporter.WatchCompileMode, 0);
}

TEST(CompiledWatch, OutsideEveryFunctionMainStandsInAndItsLocalIsToldOf) {
    CompiledWatchRig rig;
    rig.SetPc(0xFFF0);
    rig.watches.Insert(-1, "m");
    EXPECT_EQ(rig.watches.At(0)->compiled, 1);
    EXPECT_EQ(rig.watches.At(0)->scope, rig.compiler.programSymbols.FindFunctionStart("main"));
    ASSERT_EQ(rig.link.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.link.boxes.shown[0].text, GetResourceString(kMsgNoFunctionAtPoint));
}

// Before the run's first stop the registers are an ended run's (here a PC
// inside f): main, where the start stops, hosts the watch, and no box says
// that no function holds the execution point.
TEST(CompiledWatch, BeforeTheFirstStopMainHostsTheWatchSilently) {
    CompiledWatchRig rig;
    rig.stop.stopped = false;
    rig.SetPc(rig.StatementAt(7) + 1);
    rig.watches.Insert(-1, "m");
    EXPECT_EQ(rig.watches.At(0)->compiled, 1);
    EXPECT_EQ(rig.watches.At(0)->scopeResult, 1);
    EXPECT_EQ(rig.watches.At(0)->scope, rig.compiler.programSymbols.FindFunctionStart("main"));
    EXPECT_TRUE(rig.link.boxes.shown.empty());
}

TEST(CompiledWatch, AStructTypeIsNamedByItsTag) {
    CompiledWatchRig rig;
    const int type = rig.compiler.tags.FindTag("point");
    ASSERT_GE(type, 16);
    EXPECT_EQ(rig.watchCompiler.TagNameOf(type), "point");
    EXPECT_EQ(rig.watchCompiler.TagNameOf(type + 1), "");
    EXPECT_EQ(rig.watchCompiler.TagNameOf(2), "");

    // The board answers the struct's type code: the row names the tag.
    rig.SetPc(rig.StatementAt(7) + 1);
    rig.watches.Insert(-1, "spot");
    rig.SetResult(0, static_cast<uint8_t>(type), 0, 0);
    EXPECT_NE(rig.watches.FormatLineAt(0, 80).find("struct point"), std::string::npos);
}

TEST(CompiledWatch, WithoutMainNoFunctionCanHostTheExpression) {
    CompileHarness harness;
    harness.Compile("int g;\n", TarvexOptions());
    DebugRig rig;
    bool compiling = false;
    DriverWatchCompiler compiler(harness.Session().WatchCompile(), rig.requests, [] { return std::string(); }, compiling);
    ADDR24 scope = 0;
    bool usedMain = false;
    try {
        compiler.CompileWatchExpression("g", 0x100, scope, usedMain);
        FAIL() << "the watch compiled";
    } catch (const xWatch& e) {
        EXPECT_EQ(e.MessageNumber(), 5064);
    }
}

}  // namespace
