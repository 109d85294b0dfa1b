// Costatement code where the state is set by hand: cofunction bodies (the
// write position parked at entry 0), slices, indexed cofunctions, a full
// table and the initialisation table, over the real code generation and
// emission (Tarvex).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cc_costate.h"
#include "hex_text.h"
#include "cc_decl.h"
#include "cc_tag.h"
#include "expr_fixture.h"

namespace {

using hex_text::Byte;
using hex_text::Word;

// A resume record without (4 bytes) or with (5) the wait flag, stored
// directly into the block at `block`, resuming at `resume`.
std::string DirectStore(uint32_t block, uint32_t resume, bool flag) {
    // With page 0 the check byte is the xor of the address's two bytes: resuming at 0x4321 gives
    // 0x21 ^ 0x43 = 0x62. The address goes to block + 1, page and check together to block + 3, and
    // the flag to block + 5. The store takes 12 bytes of code, 17 with the flag, and the tests'
    // resume offsets are built on these lengths.
    const uint32_t low = resume & 0xFF;
    const uint32_t high = (resume >> 8) & 0xFF;
    std::string code = "21 " + Word(resume) + " 22 " + Word(block + 1) + " 21 00 " + Byte(low ^ high) + " 22 " +
                       Word(block + 3);
    if (flag) code += " 3E 01 32 " + Word(block + 5);
    return code;
}

constexpr uint32_t kNamedBlock = 0xC200;

// Serves as the statement compiler's emission, expression and source services itself. Retry and
// room check are stubbed, so each statement is compiled exactly once and code offsets can be
// counted from the start address.
class CostateRig : public ::testing::Test,
                   private StatementEmission,
                   private ExpressionStatements,
                   private StatementSources {
protected:
    CostateRig() {
        costate.ConnectTo(statements);
        r.Global("c", kTypeInt, 0, 0x8000);
    }

    // A FuncBlk structure of 13 bytes, as the library declares it, and a
    // block of that type at kNamedBlock.
    void DeclareFuncBlk() {
        // The size must be set on the tag before the tests compile a costatement, which looks up
        // "FuncBlk" as a structure typedef.
        const int tag = r.w.tags.DefineTag(kTagStruct, "");
        r.w.tags.SetTagSize(tag, 13);
        r.Declare("FuncBlk", tag, 0, kKindTypedef);
        r.Global("blk", tag, 0, kNamedBlock);
    }

    // Compiles the statements of the text; answers their code.
    std::string Compile(const std::string& text) {
        r.Load({text});
        // Taken after loading and before the first statement, so the answer holds just the code of
        // this text; earlier calls' code stays in front of it.
        const uint32_t start = r.w.Here();
        while (r.w.scan.ScanCursor && *r.w.scan.ScanCursor) statements.CompileStatement();
        return hex_text::Row(r.w.CodeSince(start));
    }

    std::string Code(const std::function<void()>& emit) {
        const uint32_t start = r.w.Here();
        emit();
        return hex_text::Row(r.w.CodeSince(start));
    }

    void EnterCofunction(int instances) {
        // One instance stands for a single-user cofunction, more than one for an indexed one,
        // whose data block is found at run time.
        SetCofunctionInstanceCount(r.parseState.FunctionAttributes, instances);
        r.function.stackParamBytes = 2;
    }

    CostateState& State() { return r.parseState.costate; }
    uint32_t Here() { return r.w.Here(); }

    // The rig comes first because the members below bind references to its parts; `costate` in
    // turn needs `statements` and `code`. Members are built in declaration order, so keep it.
    ExprRig r{kCpuTarvex};
    StatementCompiler statements{{.scan = r.w.scan, .util = r.util, .parse = r.parseState, .function = r.function,
                                  .emission = *this, .expressions = *this, .sources = *this}};
    CostateCodeEmission code{r.w.emission, r.w.emissionServices, r.w.fixups, r.w.mover, r.compiler};
    CostatementCompiler costate{{.scan = r.w.scan, .cursor = r.feed, .util = r.util, .reporter = r.w.reporter,
                                 .parse = r.parseState, .function = r.function, .symbols = r.w.symbols,
                                 .tags = r.w.tags, .statements = statements, .emission = code}};

private:
    int16_t CompileWithRetry(const std::function<int16_t()>& compile) override { return compile(); }
    void CheckRoom() override {}
    void EmitNop() override {}
    uint32_t CurrentCodeAddress() override { return r.w.Here(); }
    void CompileExpressionStatement() override { r.compiler.CompileExpressionStatement(); }
    void ReportUnclosedBlocks() override {}
};

constexpr uint32_t kBlock = 0xC100;

TEST_F(CostateRig, CofunctionBodyLeavesThroughItsReturnLabel) {
    EnterCofunction(1);
    State().ParkForCofunctionBody(5, kBlock);
    uint32_t start = Here();
    // yield: the record points behind "xor a; jp cofr0005"
    EXPECT_EQ(Compile("yield;"), DirectStore(kBlock, start + 16, false) + " AF C3 00 00");
    EXPECT_EQ(Compile("abort;"), "3E 10 C3 00 00");
    // Read again because the statements above have moved the code address and the record holds
    // absolute addresses.
    start = Here();
    // Resuming at 17, right behind the flagged store, tests the condition again on each entry. The
    // test and its jump take 7 bytes, "xor a" and the leaving jump 4, so a true condition goes on
    // at 17 + 7 + 4 = 28.
    EXPECT_EQ(Compile("waitfor(c);"), DirectStore(kBlock, start + 17, true) + " 2A 00 80 CC C2 " +
                                          Word(start + 28) + " AF C3 00 00");
    EXPECT_NE(r.w.fixups.FindLocal("cofr0005"), nullptr);
    EXPECT_EQ(r.w.Count(kMsgNoCostatement), 0) << r.w.Messages().size();
}

TEST_F(CostateRig, CostatementInACofunctionBodyTakesTheRealTableAndParksItAgain) {
    DeclareFuncBlk();
    EnterCofunction(1);
    // Must precede the parking, which sets the write position to 0 and keeps the real one aside
    // for the costatement to use.
    State().Table.write = 4;
    State().ParkForCofunctionBody(5, kBlock);
    ASSERT_EQ(State().Table.write, 0);
    const uint32_t start = Here();
    const std::string code = Compile("costate blk { yield; }");
    // Inside the costatement yield jumps to its fbb label, without "xor a".
    const uint32_t block = kNamedBlock;
    // Entry code of 9 bytes, a store of 12 and a jump of 3 put the resume point at 24; the exit
    // code of 8 bytes puts the fbb label at 32.
    const std::string yield = DirectStore(block, start + 24, false) + " C3 " + Word(start + 32);
    EXPECT_NE(code.find(yield), std::string::npos) << code << "\n" << yield;
    EXPECT_EQ(State().Table.entries[4].dataAddress, block);
    EXPECT_EQ(State().Table.write, 0);
    EXPECT_EQ(State().Table.parked, 5);
    EXPECT_EQ(State().CurrentContext, &State().CofunctionContext);
    State().RestoreAfterCofunctionBody();
    EXPECT_EQ(State().Table.write, 4);
    EXPECT_EQ(State().CurrentContext, nullptr);
}

TEST_F(CostateRig, SliceCallsItsRoutines) {
    DeclareFuncBlk();
    const uint32_t block = 0xB006;
    const std::string load = "21 " + Word(block);
    // Only the body is loaded, since the compiler is called directly, as if the slice head had
    // already been read.
    r.Load({"{ yield; waitfor(c); }"});
    const uint32_t start = Here();
    costate.CompileCostatement(1, block);
    const std::string all = hex_text::Row(r.w.CodeSince(start));
    // __slice_entry; jp fbb; yield; waitfor's store, test, call; fba
    const uint32_t resume = start + 6 + 6 + 17;
    const std::string expected = "CD 00 00 C3 " + Word(start + 50) + " " + load + " CD 00 00 " +
                                 DirectStore(block, resume, true) + " 2A 00 80 CC C2 " + Word(start + 42) + " " +
                                 load + " CD 00 00 " + load + " 06 02 CD 00 00";
    EXPECT_EQ(all, expected);
    EXPECT_EQ(State().Table.entries[1].dataAddress, block);
    EXPECT_EQ(State().Table.entries[1].kind, kFuncblkOn);
    EXPECT_EQ(State().SliceFlag, 0);
    EXPECT_EQ(r.w.Count(kMsgNoCostatement), 0);
}

TEST_F(CostateRig, EverytimeSectionRefusesWaits) {
    r.function.inEverytime = true;
    EXPECT_EQ(Compile("yield;"), "");
    EXPECT_EQ(r.w.Count(kMsgInsideEverytime), 1);
    // The same yield also has no current context, so both messages are reported.
    EXPECT_EQ(r.w.Count(kMsgNoCostatement), 1);
}

TEST_F(CostateRig, IndexedCofunctionReachesTheRunningInstance) {
    DeclareFuncBlk();
    EnterCofunction(3);
    // The block's address is worked out from IX, here plus 8, with BC saved around the addition so
    // that its value survives.
    EXPECT_EQ(Code([&] { costate.LoadCostateDataAddress(); }), "C5 DD E5 E1 01 08 00 09 C1");
    // Stores go through HL from there.
    const uint8_t bytes[2] = {0x12, 0x34};
    // HL is raised once to reach offset 1 and once between the two bytes, but not after the last.
    EXPECT_EQ(Code([&] { costate.StoreCostateData(1, 2, bytes); }), "C5 DD E5 E1 01 08 00 09 C1 23 36 12 23 36 34");
    Compile("costate blk { }");
    EXPECT_EQ(r.w.Count(kMsgCostateInIndexedCofunction), 1);
}

TEST_F(CostateRig, DataAccessWithoutAContext) {
    EXPECT_EQ(Code([&] { EXPECT_FALSE(costate.LoadCostateDataAddress()); }), "");
    EXPECT_EQ(r.w.Count(kMsgNoCostateData), 1);
    // Reaching the data and storing a resume record report different messages, though the cause is
    // the same missing context.
    EXPECT_FALSE(costate.StoreResumeAddress("waitfordone", 0x1234, 0, false));
    EXPECT_EQ(r.w.Count(kMsgNoCostatement), 1);
}

TEST_F(CostateRig, FullTableIsNeverOverrun) {
    DeclareFuncBlk();
    // One free entry is left: the first costatement takes it, the second finds the table full and
    // leaves the write position alone.
    State().Table.write = FuncblkTable::kEntries - 1;
    Compile("costate blk { }");
    EXPECT_EQ(r.w.Count(kMsgFuncblkTableFull), 0);
    EXPECT_EQ(State().Table.write, FuncblkTable::kEntries);
    const std::string code = Compile("costate blk { }");
    EXPECT_EQ(r.w.Count(kMsgFuncblkTableFull), 1);
    EXPECT_EQ(State().Table.write, FuncblkTable::kEntries);
    EXPECT_NE(code, "");  // compiled without an entry
}

TEST_F(CostateRig, InitTableListsTheLastEntryFirst) {
    // A write position of 1 means an empty table, as entry 0 is never listed; not even the call is
    // emitted then.
    EXPECT_EQ(Code([&] { costate.EmitFuncblkInitTable(); }), "");
    State().Table.entries[1] = {0xDFEE, kFuncblkOn};
    State().Table.entries[2] = {0xDFE1, kFuncblkOff};
    State().Table.entries[3] = {0, kFuncblkOff};  // named by a pointer
    State().Table.entries[4] = {0xDFD4, kFuncblkInitOn};
    State().Table.write = 5;
    // Entries 4, 2 and 1 follow the call, low address byte first. Entry 3 is skipped for its zero
    // address, which would look like the closing record. On and init_on are both written as 02,
    // off as 03.
    EXPECT_EQ(Code([&] { costate.EmitFuncblkInitTable(); }), "CD 00 00 D4 DF 02 E1 DF 03 EE DF 02 00 00 00");
    // Emitting empties the table, so a second call would not list the same blocks again.
    EXPECT_EQ(State().Table.write, 1);
}

}  // namespace

namespace {

// A block named by an extern: each address operand of a direct store is a
// reference of its own, its offset the addend, patched when the name is placed.
TEST_F(CostateRig, StoresIntoAnExternBlockArePatchedEach) {
    DeclareFuncBlk();
    symbol* external = r.Global("ext", r.w.symbols.LookupSymbol("blk", false, r.w.symbols.global)->type, 0, 0);
    // The rest depends on this kind: only an unplaced name leaves patch sites in the store.
    ASSERT_EQ(external->kind, kKindExtern);
    CostateContext context{7, 0, external};
    State().CurrentContext = &context;
    const uint32_t start = Here();
    EXPECT_EQ(Code([&] { costate.StoreResumeAddress("yield", 0x4321, 0, true); }),
              "21 21 43 22 00 00 21 00 62 22 00 00 3E 01 32 00 00");
    r.w.fixups.DefineSymbol("ext", 0xC300, kFixGlobal);
    // Placing the name at 0xC300 fills the three zero operands with 0xC301, 0xC303 and 0xC305,
    // each keeping its own addend.
    EXPECT_EQ(hex_text::Row(r.w.CodeSince(start)), "21 21 43 22 01 C3 21 00 62 22 03 C3 3E 01 32 05 C3");
}

}  // namespace
