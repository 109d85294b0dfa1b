// Cofunction definitions and the slice statement through the compile
// harness: instance data and table, prolog, sections and epilog on both
// processors, and the slice forms with their messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compile_harness.h"
#include "hex_text.h"

namespace {

using hex_text::Bytes;
using hex_text::Word;

// An unknown name fails the expectation but still yields 0, so the test runs on with 00 00 in its
// byte patterns instead of reading an empty optional.
uint32_t Global(const CompileHarness& harness, const char* name) {
    const auto address = harness.Global(name);
    EXPECT_TRUE(address.has_value()) << name;
    return address.value_or(0);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The table opens the code region: a count byte of 3, the words 2 and 4 for the parameter and
// local bytes, then one address word per instance. The addresses step by 25, giving block + 4, +
// 29 and + 54. That makes 5 + 6 = 11 bytes, so the entry point is checked at table + 11.
TEST(Cofunction, InstanceDataTableAndProlog) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile("#nodebug\nroot cofunc void f[3](int x) { int a, b; }\n", CpuOptions(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const uint32_t block = harness.RootVariableAddress();
    const uint32_t table = r.Region("programcode")->start;
    const std::string code = r.Code("programcode");
    // Three instances of 4 + 2 + 19 bytes, the first past its locals.
    const std::string tableBytes =
        hex_text::Row({3, 2, 0, 4, 0}) + " " + Word(block + 4) + " " + Word(block + 29) + " " + Word(block + 54);
    EXPECT_EQ(code.substr(0, tableBytes.size()), tableBytes);
    const uint32_t entry = table + 11;
    EXPECT_EQ(harness.Global("f"), entry);
    // In order: push ix, add -3 to SP, push a zero word because there is no everytime section,
    // push the table's address, call the prolog routine. The closing C3 is the opcode of a jump
    // whose target is not checked here.
    const std::string prolog =
        "DD E5 27 FD 11 00 00 D5 11 " + Word(table) + " D5 CD " + Word(Global(harness, "cofprolog_")) + " C3";
    // The code text has two digits and a space per byte, so the + 1 steps over the space between
    // table and prolog.
    EXPECT_EQ(code.substr(tableBytes.size() + 1, prolog.size()), prolog);
}

TEST(Cofunction, ReservesEveryInstance) {
    CompileHarness harness;
    CompileResult r = harness.Compile("#nodebug\nint before;\n", CpuOptions(kCpuTarvex));
    const uint32_t top = harness.RootVariableAddress();
    r = harness.Compile("#nodebug\nint before;\nroot cofunc void f[3](int x) { int a, b; }\n", CpuOptions(kCpuTarvex));
    // Root variables are handed out downward, so the drop between the two compiles is what the
    // cofunction reserved: 3 * 25 = 75 bytes. The variable "before" stands in both texts and
    // cancels out.
    EXPECT_EQ(top - harness.RootVariableAddress(), 75u);
}

// What follows push ix (DD E5) shows how much stack the prolog reserves. 27 FD adds -3 to SP, 27
// FE adds -2, three 3B bytes are dec sp on the Z180, and a bare 11 means that nothing is reserved
// before the everytime address is loaded.
TEST(Cofunction, FrameReservationByPlacement) {
    struct Case {
        int cpu;
        const char* placement;
        bool noBouncers;
        const char* prolog;  // up to the everytime address's load
    } cases[] = {
        {kCpuTarvex, "root", false, "DD E5 27 FD 11"}, {kCpuTarvex, "xmem", true, "DD E5 27 FE 11"},
        {kCpuTarvex, "xmem", false, "DD E5 11"},       {kCpuZ180, "root", false, "DD E5 3B 3B 3B 11"},
        {kCpuZ180, "xmem", true, "DD E5 11"},  // "No Bouncers" reads off on the Z180
    };
    for (const Case& c : cases) {
        CompileHarness harness;
        const std::string text = std::string("#nodebug\n") + c.placement + " cofunc void f[1](void) { }\n";
        const CompileResult r = harness.Compile(text, CpuOptions(c.cpu, c.noBouncers));
        EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
        const bool xmem = std::string(c.placement) == "xmem";
        const std::string code = xmem ? r.Code("programxmem") : r.Code("programcode");
        // The table: count 1, no parameters, no locals, one instance.
        EXPECT_EQ(code.substr(21, std::string(c.prolog).size()), c.prolog) << c.cpu << c.placement << c.noBouncers;
    }
}

TEST(Cofunction, SingleInstanceEpilog) {
    CompileHarness harness;
    const CompileResult r = harness.Compile("#nodebug\nroot cofunc void f[1](void) { }\n", CpuOptions(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    // The instance has no locals and no parameters, so its data lies just 6 bytes into the block.
    // The indexed test below needs 8 because of its int parameter.
    const uint32_t data = harness.RootVariableAddress() + 6;
    const uint32_t table = r.Region("programcode")->start;
    const uint32_t entry = table + 7;
    const uint32_t prologEnd = entry + 2 + 2 + 4 + 4 + 3 + 3;  // push ix, add sp, ld de/push twice, call, jp
    const std::string load = "21 " + Word(data);
    // The epilog gives back 7 bytes of stack: 3 reserved by the prolog and 4 for the two words it
    // pushed.
    const std::string epilog =
        "D9 3E 18 " + load + " CB C6 CB CE " + load + " CD " + Word(Global(harness, "cofepilog_")) + " 27 07 DD E1 C9";
    const std::string code = r.Code("programcode");
    // The 10 bytes skipped are exx (1), ld a (2), ld hl (3) and two set instructions (4). With an
    // empty body the prolog's jump stands directly in front of them, so a jump to this label
    // passes over the loading of A and the setting of the two bits.
    const std::string jump = "C3 " + Word(prologEnd + 10);  // jp cofr: to the label after the state bits
    EXPECT_TRUE(Contains(code, jump + " " + epilog)) << code;
}

TEST(Cofunction, XmemEpilogReleasesItsFrame) {
    for (bool noBouncers : {false, true}) {
        CompileHarness harness;
        const CompileResult r =
            harness.Compile("#nodebug\nxmem cofunc void f[1](void) { }\n", CpuOptions(kCpuTarvex, noBouncers));
        EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
        const std::string code = r.Code("programxmem");
        // The two pushed words always cost 4 bytes. With no bouncers the prolog reserved 2 more,
        // hence 6 against 4. ED 45 is the far return that code in xmem ends with, where root code
        // has C9.
        const std::string tail = std::string(noBouncers ? "27 06" : "27 04") + " DD E1 ED 45";
        EXPECT_TRUE(Contains(code, tail)) << code;
    }
}

TEST(Cofunction, Z180EpilogSteps) {
    CompileHarness harness;
    const CompileResult r = harness.Compile("#nodebug\nroot cofunc void f[1](void) { }\n", CpuOptions(kCpuZ180));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::string code = r.Code("programcode");
    // The Z180 frame is undone one byte at a time: seven inc sp for three dec sp and two pushed
    // words.
    const std::string tail = Bytes("33", 7) + " DD E1 C9";
    EXPECT_TRUE(Contains(code, tail)) << code;
    // The Z180 has no add sp with a constant, and the same opcode byte 27 means daa there, so not
    // one listing line may show it.
    for (const CompiledLine& line : r.lines) EXPECT_FALSE(Contains(line.text, "add sp")) << line.text;
}

TEST(Cofunction, EverytimeAndAbandonSections) {
    CompileHarness harness;
    CompileResult r = harness.Compile(
        "#nodebug\nint x;\nroot cofunc void f[1](void) { everytime { x = 1; } abandon { x = 2; } x = 3; }\n",
        CpuOptions(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const uint32_t start = r.Region("programcode")->start;
    const std::string code = r.Code("programcode");
    // Each section is ld hl with the value, ld (DFFD) from HL, and ret, 7 bytes in all. Both stand
    // at the start of the region, ahead of the table and the prolog, so the region's start is also
    // the everytime section's address.
    const std::string sections = "21 01 00 22 FD DF C9 21 02 00 22 FD DF C9";
    EXPECT_EQ(code.substr(0, sections.size()), sections);
    // The prolog hands the everytime section's address over in DE.
    const std::string everytime = "11 " + Word(start) + " D5";
    EXPECT_TRUE(Contains(code, "DD E5 27 FD " + everytime)) << code;

    r = harness.Compile(
        "#nodebug\nroot cofunc void f[1](void) { everytime { } everytime { } abandon { } abandon { } }\n",
        CpuOptions(kCpuTarvex));
    // A cofunction takes one section of each sort, so the second everytime and the second abandon
    // each bring a message of their own.
    EXPECT_EQ(r.Count(2032), 1) << r.Messages();
    EXPECT_EQ(r.Count(2033), 1) << r.Messages();

    r = harness.Compile("#nodebug\nint x;\nroot cofunc void f[1](void) { everytime x = 1; }\n", CpuOptions(kCpuTarvex));
    // The section needs a braced body; a single statement after the word is refused.
    EXPECT_EQ(r.Count(2031), 1) << r.Messages();

    // The everytime section runs before the body's task exists: no giving up there.
    r = harness.Compile("#nodebug\nroot cofunc void f[1](void) { everytime { yield; } abandon { yield; } }\n",
                        CpuOptions(kCpuTarvex));
    // The text has two yields but the count is 1: the one in the abandon section does not get this
    // message.
    EXPECT_EQ(r.Count(2043), 1) << r.Messages();

    // In an ordinary function the words are not sections.
    r = harness.Compile("#nodebug\nroot void g(void) { everytime { } }\n", CpuOptions(kCpuTarvex));
    EXPECT_EQ(r.Count(2031) + r.Count(2032), 0);
}

TEST(Cofunction, WithoutFuncBlkTheBodyStillCompiles) {
    // A BIOS compile has no default.h: no FuncBlk.
    CompileHarness harness;
    CompileOptions options = CpuOptions(kCpuTarvex);
    options.bios = true;
    const CompileResult r = harness.Compile(
        "#rcodorg rootcode 0x0 0x0000 0x6000 apply\n#rvarorg rootdata 0x0 0xDFFF 0x1000 apply\n"
        "#xcodorg xmemcode 0x10 0xE000 0x1000 apply\n"
        "#nodebug\nroot cofunc void f[1](void) { }\n",
        options);
    // The missing typedef is reported exactly once, and the prolog is emitted all the same.
    EXPECT_EQ(r.Count(480), 1) << r.Messages();
    EXPECT_TRUE(Contains(r.Code("rootcode"), "DD E5 27 FD 11 00 00 D5 11"));
}

// An indexed cofunction reaches the running instance's data block through IX.
TEST(Cofunction, IndexedInstancesReachTheirBlockThroughIx) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile("#nodebug\nroot cofunc void f[3](int x) { int a, b; }\n", CpuOptions(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    // The offset word 08 00 is the 2 bytes of parameter x plus 6. BC is pushed around the
    // addition, so only HL ends up changed for the caller. The same sequence must appear twice,
    // before the state bits are set and again before the epilog call.
    const std::string access = "C5 DD E5 E1 01 08 00 09 C1";
    EXPECT_TRUE(Contains(r.Code("programcode"), "D9 3E 18 " + access + " CB C6 CB CE " + access))
        << r.Code("programcode");
}

TEST(Cofunction, SingleUserEntryAndSegments) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile("#nodebug\nint x;\nroot scofunc void f(void) { abandon { x = 2; } }\n", CpuOptions(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const uint32_t block = harness.RootVariableAddress();
    const uint32_t data = block + 6;
    // There is no everytime section here, so the abandon section is the first thing in the region.
    const uint32_t abandon = r.Region("programcode")->start;
    const std::string load = "21 " + Word(data);
    const std::string code = r.Code("programcode");
    EXPECT_TRUE(Contains(code, "CD " + Word(Global(harness, "scofprolog_")))) << code;
    // Behind the epilog's ret comes a segment that pushes the block, the abandon section, a zero
    // word and the data address, then makes a far call. Four pushed words are 8 bytes, which 27 08
    // takes off again before the return.
    const std::string loophead = "CD " + Word(Global(harness, "scofepilog_")) + " 27 07 DD E1 C9 21 " + Word(block) +
                                 " E5 21 " + Word(abandon) + " E5 21 00 00 E5 " + load + " E5 CF " +
                                 Word(Global(harness, "__scofabandon")) + " 00 27 08 C9";
    // The last segment steps HL back by one and stores FF in the byte just before the data
    // address.
    EXPECT_TRUE(Contains(code, loophead + " " + load + " 2B 36 FF C9")) << code;

    const CostateState& costate = harness.Parser().costate;
    // The entry can still be read after the table was emitted, because emptying it only lowers the
    // write index and leaves the slots as they were. Slot 1 is the first one in use, so a write
    // index of 1 means an empty table.
    EXPECT_EQ(costate.Table.entries[1].dataAddress, data);
    EXPECT_EQ(costate.Table.entries[1].kind, 3);
    // The library's start-up chain for single-user cofunctions brings in the
    // initialisation chain, which has emitted the table and emptied it.
    EXPECT_EQ(costate.Table.write, 1);
    EXPECT_EQ(costate.CurrentContext, nullptr);  // the body's context is gone after it
}

TEST(Cofunction, XmemSingleUserSegmentsEndWithAFarReturn) {
    CompileHarness harness;
    const CompileResult r = harness.Compile("#nodebug\nxmem scofunc void f(void) { }\n", CpuOptions(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::string code = r.Code("programxmem");
    EXPECT_TRUE(Contains(code, "27 04 DD E1 ED 45 21")) << code;  // the epilog, then "_loophead"
    EXPECT_TRUE(Contains(code, "27 08 ED 45")) << code;
    EXPECT_TRUE(Contains(code, "2B 36 FF ED 45")) << code;  // "_loopinit"
}

// The address just past the bytes in the region (they must be there).
uint32_t After(const CompiledRegion& region, const std::string& code, const std::string& bytes) {
    // Each byte takes three characters except the last, which has no space behind it, so adding 1
    // before the division makes it come out even. In "AA BB CC" the bytes "BB" are found at 3, and
    // (3 + 2 + 1) / 3 = 2 gives the address of CC.
    const std::size_t at = code.find(bytes);
    EXPECT_NE(at, std::string::npos) << bytes;
    return region.start + static_cast<uint32_t>((at + bytes.size() + 1) / 3);
}

// Both chains reach an xmem single-user cofunction's segments with a far call.
TEST(Cofunction, ChainsCallTheXmemSegmentsFar) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "#makechain _loophead\n#makechain _loopinit\n#nodebug\nxmem scofunc void f(void) { }\n", CpuOptions(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const CompiledRegion& xmem = *r.Region("programxmem");
    const std::string code = r.Code("programxmem");
    // The first segment starts right behind the epilog's far return, and the second behind the far
    // return that closes the first. Their addresses are worked out from the code instead of being
    // fixed numbers.
    const uint32_t loophead = After(xmem, code, "27 04 DD E1 ED 45");
    const uint32_t loopinit = After(xmem, code, "27 08 ED 45");
    const std::string chains = r.Code("programcode");
    // CF is the far call. It carries the 16-bit address, low byte first, and then the bank byte,
    // here 10.
    EXPECT_TRUE(Contains(chains, "CF " + Word(loophead) + " 10")) << chains;
    EXPECT_TRUE(Contains(chains, "CF " + Word(loopinit) + " 10")) << chains;
}

TEST(Cofunction, PlainCofunctionHasNoSegmentsAndNoEntry) {
    CompileHarness harness;
    const CompileResult r = harness.Compile("#nodebug\nroot cofunc void f[1](void) { }\n", CpuOptions(kCpuTarvex));
    EXPECT_FALSE(Contains(r.Code("programcode"), "2B 36 FF"));
    // A write index of 1 shows that a plain cofunction leaves nothing waiting in the
    // initialisation table.
    EXPECT_EQ(harness.Parser().costate.Table.write, 1);
}

TEST(Cofunction, Z180SingleUserSegmentReleasesEightBytes) {
    CompileHarness harness;
    const CompileResult r = harness.Compile("#nodebug\nroot scofunc void f(void) { }\n", CpuOptions(kCpuZ180));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::string code = r.Code("programcode");
    // Four words are pushed for this call as on the other processor, but they come off with eight
    // inc sp, and the call is the near CD because the Z180 has no lcall.
    EXPECT_TRUE(Contains(code, "CD " + Word(Global(harness, "__scofabandon")) + " " + Bytes("33", 8) + " C9")) << code;
    for (const CompiledLine& line : r.lines) {
        EXPECT_FALSE(Contains(line.text, "add sp")) << line.text;
        EXPECT_FALSE(Contains(line.text, "lcall")) << line.text;
    }
}

// ---- slice ----

std::string SliceFunction(const std::string& statement) {
    // The closing assignment gives every slice a following statement, so the code after it is
    // compiled as well. The statement comes first in the body, which lets a case bring its own
    // declarations.
    return "#nodebug\nstatic char buf[64];\nint x;\nroot void f(void) { " + statement + " x = 1; }\n";
}

TEST(Slice, OwnBufferOrStaticBuffer) {
    CompileHarness harness;
    CompileResult r = harness.Compile(SliceFunction("int t; slice(128, 10) { x = 2; }"), CpuOptions(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    // The buffer is reserved among the root variables, below x (they fill
    // downward); its data block lies 6 bytes on.
    const CostateState& costate = harness.Parser().costate;
    // The buffer has no name to look up, so its address is taken back from the data address in the
    // slice's table entry.
    const uint32_t buffer = costate.Table.entries[1].dataAddress - 6;
    EXPECT_LE(buffer + 128, Global(harness, "x"));
    std::string code = r.Code("programcode");
    // The arguments are pushed in the order buffer, size, time: 128 is 80 00 and 10 is 0A 00.
    const std::string head =
        "21 " + Word(buffer) + " E5 21 80 00 E5 21 0A 00 E5 CD " + Word(Global(harness, "__slice_entry"));
    EXPECT_TRUE(Contains(code, head)) << code;
    EXPECT_EQ(costate.Table.entries[1].kind, 3);

    r = harness.Compile(SliceFunction("slice(buf, 64, 10) { x = 2; }"), CpuOptions(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const uint32_t buf = Global(harness, "buf");
    code = r.Code("programcode");
    EXPECT_TRUE(Contains(code, "21 " + Word(buf) + " E5 21 40 00 E5 21 0A 00 E5 CD")) << code;
    // With a buffer of the program's own, the data block again lies 6 bytes into it and nothing
    // separate is looked for.
    EXPECT_EQ(harness.Parser().costate.Table.entries[1].dataAddress, buf + 6);
}

TEST(Slice, TimeSliceIsAnIntExpression) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "#nodebug\nchar c;\nint x;\nroot void f(void) { slice(32, c) { x = 2; } x = 3; }\n", CpuOptions(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    // No stack warning after the statement: the offset is back where it was.
    EXPECT_EQ(r.Count(660), 0);
}

TEST(Slice, Messages) {
    // Each case breaks one part of the head: the opening parenthesis, a comma in either form, the
    // closing parenthesis, and a size given by a variable in either form. Other messages may
    // follow, so only the expected one is counted.
    struct Case {
        const char* statement;
        int message;
    } cases[] = {
        {"slice 128, 10) { }", 2038}, {"slice(128 10) { }", 2040}, {"slice(buf 64, 10) { }", 2040},
        {"slice(128, 10 { }", 2006},  {"slice(x, 10) { }", 2041},  {"slice(buf, x, 10) { }", 2041},
    };
    for (const Case& c : cases) {
        CompileHarness harness;
        const CompileResult r = harness.Compile(SliceFunction(c.statement), CpuOptions(kCpuTarvex));
        EXPECT_EQ(r.Count(c.message), 1) << c.statement << "\n" << r.Messages();
    }
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "#nodebug\nint x;\nroot void f(void) { char buf[64]; slice(buf, 64, 10) { } x = 1; }\n", CpuOptions(kCpuTarvex));
    // The buffer has to be static; an automatic array is refused.
    EXPECT_EQ(r.Count(2039), 1) << r.Messages();

    // The body runs on the slice's own stack: the function's locals are out of reach.
    const CompileResult body = harness.Compile(
        "#nodebug\nint x;\nroot void f(void) { int t; slice(128, t) { t = 1; } t = 2; }\n", CpuOptions(kCpuTarvex));
    // The local t is used three times and reported once: in the time expression and after the
    // slice it is still within reach.
    EXPECT_EQ(body.Count(2019), 1) << body.Messages();
}

}  // namespace
