// Costatements, waitfor, yield and abort through the compile harness (Tarvex,
// root nodebug functions): the code with its data-block addresses and labels,
// the function-block table, and the messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "compile_harness.h"
#include "repeat_text.h"
#include "cc_costate.h"
#include "hex_text.h"

namespace {

using hex_text::Byte;
using hex_text::Word;

// Expands a layout: "@NN" is the 16-bit address NN (hex) bytes past the
// region's start, "{name}" the 16-bit word of a named value, "{name+N}" that
// value plus N (decimal), "[name]" its low byte.
std::string Expand(const std::string& layout, uint32_t start, const std::map<std::string, uint32_t>& values) {
    std::string out;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const char c = layout[i];
        if (c == '@') {
            out += Word(start + static_cast<uint32_t>(std::stoul(layout.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else if (c == '{' || c == '[') {
            const std::size_t end = layout.find(c == '{' ? '}' : ']', i);
            std::string name = layout.substr(i + 1, end - i - 1);
            uint32_t add = 0;
            if (const std::size_t plus = name.find('+'); plus != std::string::npos) {
                add = static_cast<uint32_t>(std::stoul(name.substr(plus + 1)));
                name = name.substr(0, plus);
            }
            const uint32_t value = values.at(name) + add;
            out += c == '{' ? Word(value) : Byte(value);
            i = end;
        } else {
            out += c;
        }
    }
    return out;
}

struct Compiled {
    CompileResult result;
    std::map<std::string, uint32_t> values;
    uint32_t start = 0;

    // The function's code: the library routines linked after it are left out.
    std::string Code() const {
        const std::string all = result.Code("programcode");
        return end > start ? all.substr(0, 3 * (end - start) - 1) : all;
    }
    uint32_t end = 0;  // where the first routine linked after the function lies
    std::string Expected(const std::string& layout) const { return Expand(layout, start, values); }
};

// x and c take DFFD and DFFB; a block reserved afterwards lies below them.
Compiled CompileProgram(CompileHarness& harness, const std::string& declarations, const std::string& body) {
    Compiled out;
    out.result = harness.Compile("#nodebug\nint x, c;\n" + declarations + "root void f(void) { " + body + " }\n",
                                 TarvexOptions());
    if (const CompiledRegion* region = out.result.Region("programcode")) out.start = region->start;
    for (const char* routine : {"funcblk_entry", "funcblk_exit", "funcblk_init", "__slice_entry", "__slice_exit",
                                "__slice_yield", "__slice_waitfor", "__slice_abort"})
        if (auto address = harness.Global(routine)) {
            out.values[routine] = *address;
            if (*address > out.start && (out.end == 0 || *address < out.end)) out.end = *address;
        }
    out.values["D"] = harness.RootVariableAddress();
    return out;
}

const FuncblkEntry& Entry(const CompileHarness& harness, int index) {
    return harness.Parser().costate.Table.entries[static_cast<std::size_t>(index)];
}

constexpr const char* kEntry = "CD {funcblk_entry} 00";
constexpr const char* kExit = "CD {funcblk_exit} 00";

// The function-block table the initialisation chain holds behind its call
// of funcblk_init, up to its closing zero word and byte; empty without the call.
std::string InitTable(const Compiled& c) {
    const std::string all = c.result.Code("programcode");
    const std::string call = c.Expected("CD {funcblk_init} 00 ");
    const std::size_t at = all.find(call);
    if (at == std::string::npos) return {};
    const std::size_t from = at + call.size();
    const std::size_t end = all.find("00 00 00", from);
    return end == std::string::npos ? all.substr(from) : all.substr(from, end + 8 - from);
}

TEST(Costatements, UnnamedReservesABlockAndStartsOn) {
    CompileHarness harness;
    const Compiled c = CompileProgram(harness, "", "costate { x = 1; }");
    ASSERT_TRUE(c.result.diagnostics.empty()) << c.result.Messages();
    const std::string layout = std::string("21 {D} ") + kEntry + " CA @19 21 01 00 22 FD DF 21 {D} 06 02 " + kExit + " C9";
    EXPECT_EQ(c.Code(), c.Expected(layout));
    EXPECT_EQ(c.values.at("D"), 0xDFFBu - 13);
    EXPECT_EQ(Entry(harness, 1).dataAddress, c.values.at("D"));
    EXPECT_EQ(Entry(harness, 1).kind, kFuncblkOn);
}

struct NamedCase {
    const char* declarations;
    const char* statement;
    const char* layout;
    int8_t kind;
    bool tableAddress;  // the entry holds the block's address (not a pointer's 0)
};

TEST(Costatements, NamedBlocks) {
    const NamedCase cases[] = {
        // An undeclared name becomes a global FuncBlk; without a state keyword the costatement starts off.
        {"", "costate cs { }", "21 {D} CD {funcblk_entry} 00 CA @13 21 {D} 06 03 CD {funcblk_exit} 00 C9", kFuncblkOff,
         true},
        {"", "funcblk cs init_on { }", "21 {D} CD {funcblk_entry} 00 CA @13 21 {D} 06 03 CD {funcblk_exit} 00 C9",
         kFuncblkInitOn, true},
        {"", "costate cs always_on { }", "21 {D} CD {funcblk_entry} 00 CA @13 21 {D} 06 02 CD {funcblk_exit} 00 C9",
         kFuncblkOn, true},
        // A declared block is used where it lies.
        {"FuncBlk blk;\n", "costate blk { }", "21 {D} CD {funcblk_entry} 00 CA @13 21 {D} 06 03 CD {funcblk_exit} 00 C9",
         kFuncblkOff, true},
        // A pointer is loaded at run time; its entry has no static block.
        {"FuncBlk *pcb;\n", "costate pcb { }",
         "2A {D} CD {funcblk_entry} 00 CA @13 2A {D} 06 03 CD {funcblk_exit} 00 C9", kFuncblkOff, false},
    };
    for (const NamedCase& test : cases) {
        CompileHarness harness;
        const Compiled c = CompileProgram(harness, test.declarations, test.statement);
        EXPECT_TRUE(c.result.diagnostics.empty()) << test.statement << "\n" << c.result.Messages();
        EXPECT_EQ(c.Code(), c.Expected(test.layout)) << test.statement;
        EXPECT_EQ(Entry(harness, 1).kind, test.kind) << test.statement;
        EXPECT_EQ(Entry(harness, 1).dataAddress, test.tableAddress ? c.values.at("D") : 0u) << test.statement;
        // The chain wrote the one entry, with its start state, and emptied the table.
        const std::string state = test.kind == kFuncblkOff ? " 03" : " 02";
        EXPECT_EQ(InitTable(c), test.tableAddress ? c.Expected("{D}" + state + " 00 00 00") : "00 00 00")
            << test.statement;
        EXPECT_EQ(harness.Parser().costate.Table.write, 1) << test.statement;
    }
}

TEST(Costatements, UndeclaredNameBecomesAGlobalBlock) {
    CompileHarness harness;
    const Compiled c = CompileProgram(harness, "", "costate cs { } cs.state = 1;");
    ASSERT_TRUE(c.result.diagnostics.empty()) << c.result.Messages();
    ASSERT_TRUE(harness.Global("cs"));
    EXPECT_EQ(*harness.Global("cs"), c.values.at("D"));
}

struct CostateMessageCase {
    const char* declarations;
    const char* body;
    int message;
};

TEST(Costatements, RefusedStatementsEmitNothingAndTakeNoEntry) {
    const CostateMessageCase cases[] = {
        {"int notblock;\n", "costate notblock { }", kMsgNotFuncBlkType},
        {"FuncBlk blocks[2];\n", "costate blocks { }", kMsgFuncBlkArray},
        {"FuncBlk **pp;\n", "costate pp { }", kMsgNotFuncBlkOrPointer},
    };
    for (const CostateMessageCase& test : cases) {
        CompileHarness harness;
        const Compiled c = CompileProgram(harness, test.declarations, test.body);
        EXPECT_EQ(c.result.Count(test.message), 1) << test.body << "\n" << c.result.Messages();
        EXPECT_EQ(harness.Parser().costate.CurrentContext, nullptr) << test.body;
        EXPECT_EQ(harness.Parser().costate.NestingDepth, 0) << test.body;
    }
}

TEST(Costatements, StateKeywordMessages) {
    CompileHarness harness;
    Compiled c = CompileProgram(harness, "", "costate always_on { }");
    EXPECT_EQ(c.result.Count(kMsgStateKeywordAsName), 1) << c.result.Messages();
    c = CompileProgram(harness, "", "costate cs other { }");
    EXPECT_EQ(c.result.Count(kMsgStateKeywordTwice), 1) << c.result.Messages();
    EXPECT_EQ(Entry(harness, 1).kind, kFuncblkOn);  // unchanged by the stray word
}

TEST(Costatements, NestedCostatementsRestoreTheOuterContext) {
    CompileHarness harness;
    const Compiled c = CompileProgram(harness, "", "costate { costate { } yield; }");
    ASSERT_TRUE(c.result.diagnostics.empty()) << c.result.Messages();
    // The yield after the inner costatement leaves through the outer one's fbb.
    const std::string code = c.Code();
    const std::string outerAfter = Word(c.start + static_cast<uint32_t>(code.size() + 1) / 3 - 1);
    EXPECT_NE(code.find("C3 " + outerAfter + " 21"), std::string::npos) << code;
    // Both blocks reach the table, the inner one's (reserved last) first.
    EXPECT_EQ(InitTable(c), c.Expected("{D} 02 {D+13} 02 00 00 00"));
    EXPECT_EQ(harness.Parser().costate.CurrentContext, nullptr);
}

// ---- waitfor, yield and abort ----

TEST(Costatements, WaitforStoresItsResumeAddressAndLeaves) {
    CompileHarness harness;
    Compiled c = CompileProgram(harness, "", "costate { waitfor(c); }");
    ASSERT_TRUE(c.result.diagnostics.empty()) << c.result.Messages();
    const uint32_t r = c.start + 0x1B;
    c.values["check"] = (r & 0xFF) ^ ((r >> 8) & 0xFF);
    const std::string layout = std::string("21 {D} ") + kEntry +
                               " CA @2F 21 @1B 22 {D+1} 21 00 [check] 22 {D+3} 3E 01 32 {D+5}"
                               " 2A FB DF CC C2 @26 AF C3 @2F 21 {D} 06 02 " + kExit + " C9";
    EXPECT_EQ(c.Code(), c.Expected(layout));
}

TEST(Costatements, YieldResumesBehindItsJump) {
    CompileHarness harness;
    Compiled c = CompileProgram(harness, "", "costate { yield; }");
    ASSERT_TRUE(c.result.diagnostics.empty()) << c.result.Messages();
    const uint32_t r = c.start + 0x19;
    c.values["check"] = (r & 0xFF) ^ ((r >> 8) & 0xFF);
    const std::string layout = std::string("21 {D} ") + kEntry +
                               " CA @22 21 @19 22 {D+1} 21 00 [check] 22 {D+3} C3 @22 21 {D} 06 02 " + kExit + " C9";
    EXPECT_EQ(c.Code(), c.Expected(layout));
}

TEST(Costatements, AbortJumpsToTheExitCall) {
    CompileHarness harness;
    const Compiled c = CompileProgram(harness, "", "costate { abort; }");
    ASSERT_TRUE(c.result.diagnostics.empty()) << c.result.Messages();
    const std::string layout = std::string("21 {D} ") + kEntry + " CA @16 C3 @0D 21 {D} 06 02 " + kExit + " C9";
    EXPECT_EQ(c.Code(), c.Expected(layout));
}

TEST(Costatements, PointerNamedBlockIsReachedThroughHl) {
    CompileHarness harness;
    const Compiled c = CompileProgram(harness, "FuncBlk *pcb;\n", "costate pcb { yield; }");
    ASSERT_TRUE(c.result.diagnostics.empty()) << c.result.Messages();
    // ld hl, (pcb); inc hl; then each byte through (hl)
    EXPECT_NE(c.Code().find(c.Expected("2A {D} 23 36")), std::string::npos) << c.Code();
}

TEST(Costatements, OutsideEveryCostatementNothingIsCompiled) {
    CompileHarness harness;
    const Compiled c = CompileProgram(harness, "", "waitfor(c); yield; abort;");
    EXPECT_EQ(c.result.Count(kMsgNoCostatement), 3) << c.result.Messages();
    EXPECT_NE(c.result.Messages().find("waitfor"), std::string::npos);
    EXPECT_NE(c.result.Messages().find("yield"), std::string::npos);
    EXPECT_NE(c.result.Messages().find("abort"), std::string::npos);
    EXPECT_EQ(c.Code(), "C9");
}

}  // namespace

namespace {

// A BIOS compile reads no library header: FuncBlk is what the text makes it.
TEST(Costatements, FuncBlkMustBeAStructureTypedef) {
    CompileOptions options;
    options.bios = true;
    for (const char* declarations : {"", "typedef int FuncBlk;\n", "int FuncBlk;\n"}) {
        const std::string without = CompileHarness()
                                        .Compile(std::string("#nodebug\n") + declarations + "root void f(void) { }\n", options)
                                        .Code("rootcode");
        CompileHarness harness;
        const CompileResult r =
            harness.Compile(std::string("#nodebug\n") + declarations + "root void f(void) { costate { } }\n", options);
        EXPECT_EQ(r.Count(kMsgNoFuncBlkTypedef), 1) << declarations << "\n" << r.Messages();
        if (*declarations) {
            EXPECT_EQ(r.Code("rootcode"), without) << declarations;
        }
        EXPECT_EQ(harness.Parser().costate.Table.write, 1) << declarations;
    }
}

}  // namespace

namespace {

// Every load of a pointer declared extern and placed after the function is a
// patch site of its own: the measuring pass of a resume store leaves none.
TEST(Costatements, ExternPointerLoadsAreAllPatched) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "#nodebug\nint c;\nextern FuncBlk *pcb;\nroot void f(void) { costate pcb { yield; waitfor(c); } }\n"
        "FuncBlk *pcb;\n",
        TarvexOptions());
    ASSERT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::string pcb = "2A " + Word(*harness.Global("pcb"));
    const std::string code = r.Code("programcode");
    int loads = 0;
    for (std::size_t at = code.find(pcb); at != std::string::npos; at = code.find(pcb, at + 1)) ++loads;
    EXPECT_EQ(code.find("2A 00 00"), std::string::npos) << code;
    // entry, yield's store, waitfor's store, exit
    EXPECT_EQ(loads, 4) << code;
}

TEST(Costatements, WaitforInADebugFunctionMarksStatementAndCondition) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile("int c;\nroot void f(void) {\n costate {\n  waitfor(c);\n }\n}\n", TarvexOptions());
    // Only the debug frame routines, which the fixture may lack, go unresolved.
    EXPECT_EQ(r.diagnostics.size(), static_cast<std::size_t>(r.Count(785))) << r.Messages();
    int onWaitfor = 0;
    for (const CompiledEntry& entry : r.entries)
        if (entry.line == 4) ++onWaitfor;
    EXPECT_EQ(onWaitfor, 2);
}

}  // namespace

namespace {

// The costatement's entry code crosses the region's margin, so the room
// check before its body finds the costatement's own saved state: the whole
// costatement is compiled again in the follow-on region, with one table
// entry, and no costatement context survives it.
TEST(Costatements, CompiledAgainWholeInTheFollowOnRegion) {
    for (int stores : {20, 21}) {
        const std::string text =
            "#rcodorg r1 0x0 0x4000 0x100 apply\n#rcodorg r2 0x0 0x6000 0x1000 follows r1\n"
            "#nodebug\nint x, c;\nroot void f(void) {\n" +
            Repeat(" x = 1;\n", stores) + " costate { x = 2; x = 3; }\n waitfor(c);\n}\n";
        CompileHarness harness;
        const CompileResult r = harness.Compile(text, TarvexOptions());
        EXPECT_EQ(r.Count(kMsgNoCostatement), 1) << stores << "\n" << r.Messages();
        EXPECT_EQ(harness.Parser().costate.Table.write, 2) << stores;
        EXPECT_EQ(harness.Parser().costate.CurrentContext, nullptr) << stores;
        const std::string first = r.Code("r1");
        const std::string second = r.Code("r2");
        EXPECT_EQ(first.substr(first.size() - 8), "C3 00 60") << stores;
        EXPECT_EQ(first.find("21 EE DF"), std::string::npos) << stores << "\n" << first;
        const std::string costatement = "21 EE DF CD 00 00 00 CA " + Word(0x601F) +
                                        " 21 02 00 22 FD DF 21 03 00 22 FD DF 21 EE DF 06 02";
        EXPECT_NE(second.find(costatement), std::string::npos) << stores << "\n" << second;
    }
}

}  // namespace

namespace {

// An extern FuncBlk gets its block from the costatement that names it; the
// uses compiled before are patched to it.
TEST(Costatements, ExternBlockIsPlacedByItsCostatement) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "#nodebug\nextern FuncBlk cs;\nroot void g(void) { cs.state = 1; }\nroot void f(void) { costate cs { } }\n",
        TarvexOptions());
    ASSERT_TRUE(r.diagnostics.empty()) << r.Messages();
    const uint32_t block = harness.RootVariableAddress();
    ASSERT_TRUE(harness.Global("cs"));
    EXPECT_EQ(*harness.Global("cs"), block);
    // g: ld a, 1; ld (cs), a
    EXPECT_EQ(r.Code("programcode").substr(0, 17), "3E 01 32 " + Word(block) + " C9") << r.Code("programcode");
}

TEST(Costatements, LocalBlocks) {
    CompileHarness harness;
    CompileResult r = harness.Compile(
        "#nodebug\nroot void f(void) { static FuncBlk mine; costate mine { } }\n", TarvexOptions());
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    r = harness.Compile("#nodebug\nroot void f(void) { FuncBlk mine; costate mine { } }\n", TarvexOptions());
    EXPECT_EQ(r.Count(kMsgAutoFuncBlk), 1) << r.Messages();
}

}  // namespace
