// Cofunction definitions and the slice statement through the compile
// harness: instance data and table, prolog, sections and epilog on both
// processors, and the slice forms with their messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compile_harness.h"

namespace {

CompileOptions Options(int cpu, bool noBouncers = false) {
    CompileOptions options;
    options.cpu = cpu;
    // The lambda captures noBouncers by value, because the options are returned and the setting is
    // applied only after this function has ended.
    options.settings = [noBouncers](FrontEndSettings& s) { s.NoBouncers = noBouncers; };
    return options;
}

// The run-time routines a cofunction calls, as labels that return.
const std::string kRoutines =
    "#asm\n"
    "cofprolog_::\n ret\n"
    "scofprolog_::\n ret\n"
    "cofepilog_::\n ret\n"
    "scofepilog_::\n ret\n"
    "__scofabandon::\n ret\n"
    "__slice_entry::\n ret\n"
    "__slice_exit::\n ret\n"
    "_b_all::\n ret\n"
    "#endasm\n";

// Formats bytes the way the harness prints code: two capital digits each, one space between them
// and none at the ends, so {3, 2} gives "03 02". A byte and its space take three characters, which
// the substr offsets below count on.
std::string Hex(std::initializer_list<uint32_t> bytes) {
    std::string text;
    for (uint32_t b : bytes) {
        // Two digits and the terminator; the mask below keeps a wider value from needing more.
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", b & 0xFF);
        if (!text.empty()) text += ' ';
        text += pair;
    }
    return text;
}

// A 16-bit address, low byte first.
std::string Word(uint32_t address) { return Hex({address & 0xFF, (address >> 8) & 0xFF}); }

// The separator goes in front of each copy except the first, so the result joins other byte texts
// without a doubled space.
std::string Repeat(const std::string& byte, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (text.empty() ? "" : " ") + byte;
    return text;
}

// EXPECT rather than ASSERT, because ASSERT leaves without a value and this function must return
// one. A missing label fails the test but gives 0, so the caller's comparison still runs.
uint32_t Global(const CompileHarness& harness, const char* name) {
    const auto address = harness.Global(name);
    EXPECT_TRUE(address.has_value()) << name;
    return address.value_or(0);
}

// The search is on text, yet a pattern of whole bytes can only match at a byte boundary, since the
// code text puts a space after every two digits.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Cofunction, InstanceDataTableAndProlog) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "#nodebug\nroot cofunc void f[3](int x) { int a, b; }\n" + kRoutines, Options(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const uint32_t block = harness.RootVariableAddress();
    // The table opens the region here, because f has no everytime or abandon section to stand
    // before it.
    const uint32_t table = r.Region("programcode")->start;
    const std::string code = r.Code("programcode");
    // Three instances of 4 + 2 + 19 bytes, the first past its locals.
    const std::string tableBytes =
        Hex({3, 2, 0, 4, 0}) + " " + Word(block + 4) + " " + Word(block + 29) + " " + Word(block + 54);
    EXPECT_EQ(code.substr(0, tableBytes.size()), tableBytes);
    // The table takes 11 bytes: one for the count, two each for the parameter and local sizes, and
    // three two-byte instance addresses.
    const uint32_t entry = table + 11;
    EXPECT_EQ(harness.Global("f"), entry);
    const std::string prolog =
        "DD E5 27 FD 11 00 00 D5 11 " + Word(table) + " D5 CD " + Word(Global(harness, "cofprolog_")) + " C3";
    // The + 1 steps over the space behind the table's text. The first value loaded into DE is 0
    // because there is no everytime section, and the pattern stops at the jump's opcode, before
    // its target.
    EXPECT_EQ(code.substr(tableBytes.size() + 1, prolog.size()), prolog);
}

TEST(Cofunction, ReservesEveryInstance) {
    CompileHarness harness;
    CompileResult r = harness.Compile("#nodebug\nint before;\n" + kRoutines, Options(kCpuTarvex));
    const uint32_t top = harness.RootVariableAddress();
    r = harness.Compile("#nodebug\nint before;\nroot cofunc void f[3](int x) { int a, b; }\n" + kRoutines,
                        Options(kCpuTarvex));
    // Both texts declare "before", so the difference is the cofunction's data alone: 3 instances
    // of 25 bytes. Each new variable lowers the address, hence the earlier one is subtracted from.
    EXPECT_EQ(top - harness.RootVariableAddress(), 75u);
}

// 27 FD adds -3 to SP and 27 FE adds -2, while the Z180 gets three 3B (dec sp) for the same 3
// bytes. A prolog that goes from DD E5 straight to 11 reserves nothing.
TEST(Cofunction, FrameReservationByPlacement) {
    struct Case {
        int cpu;
        const char* placement;
        bool noBouncers;
        const char* prolog;  // up to the everytime address's load
    } cases[] = {
        {kCpuTarvex, "root", false, "DD E5 27 FD 11"},
        {kCpuTarvex, "xmem", true, "DD E5 27 FE 11"},
        {kCpuTarvex, "xmem", false, "DD E5 11"},
        {kCpuZ180, "root", false, "DD E5 3B 3B 3B 11"},
        {kCpuZ180, "xmem", true, "DD E5 11"},  // "No Bouncers" reads off on the Z180
    };
    for (const Case& c : cases) {
        CompileHarness harness;
        const std::string text = std::string("#nodebug\n") + c.placement + " cofunc void f[1](void) { }\n" + kRoutines;
        const CompileResult r = harness.Compile(text, Options(c.cpu, c.noBouncers));
        EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
        const bool xmem = std::string(c.placement) == "xmem";
        // Table and code share the region of the function's placement, so in either one the entry
        // starts at character 21: 7 table bytes of three characters each.
        const std::string code = xmem ? r.Code("programxmem") : r.Code("programcode");
        // The table: count 1, no parameters, no locals, one instance.
        EXPECT_EQ(code.substr(21, std::string(c.prolog).size()), c.prolog) << c.cpu << c.placement << c.noBouncers;
    }
}

TEST(Cofunction, SingleInstanceEpilog) {
    CompileHarness harness;
    const CompileResult r =
        harness.Compile("#nodebug\nroot cofunc void f[1](void) { }\n" + kRoutines, Options(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    // With no parameters and no locals the instance starts at the block itself, and the byte whose
    // state bits the epilog sets lies 6 further on.
    const uint32_t data = harness.RootVariableAddress() + 6;
    const uint32_t table = r.Region("programcode")->start;
    const uint32_t entry = table + 7;
    const uint32_t prologEnd = entry + 2 + 2 + 4 + 4 + 3 + 3;  // push ix, add sp, ld de/push twice, call, jp
    const std::string load = "21 " + Word(data);
    // CB C6 and CB CE set bits 0 and 1 of the byte at HL. HL is loaded a second time because the
    // jump checked below lands behind the first load. 27 07 then takes back the 3 reserved bytes
    // and the two words the prolog pushed.
    const std::string epilog = "D9 3E 18 " + load + " CB C6 CB CE " + load + " CD " +
                               Word(Global(harness, "cofepilog_")) + " 27 07 DD E1 C9";
    const std::string code = r.Code("programcode");
    // The ten bytes passed over are exx (1), ld a (2), ld hl (3) and the two bit sets (2 each).
    // The body is empty, so the prolog's own jump stands directly before the epilog.
    const std::string jump = "C3 " + Word(prologEnd + 10);  // jp cofr: to the label after the state bits
    EXPECT_TRUE(Contains(code, jump + " " + epilog)) << code;
}

TEST(Cofunction, XmemEpilogReleasesItsFrame) {
    for (bool noBouncers : {false, true}) {
        CompileHarness harness;
        const CompileResult r =
            harness.Compile("#nodebug\nxmem cofunc void f[1](void) { }\n" + kRoutines, Options(kCpuTarvex, noBouncers));
        EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
        const std::string code = r.Code("programxmem");
        // The amount mirrors the prolog: 4 for the two pushed words, plus the 2 bytes reserved
        // only without bouncers. The return is ED 45, where the root forms end in C9.
        const std::string tail = std::string(noBouncers ? "27 06" : "27 04") + " DD E1 ED 45";
        EXPECT_TRUE(Contains(code, tail)) << code;
    }
}

TEST(Cofunction, Z180EpilogSteps) {
    CompileHarness harness;
    const CompileResult r = harness.Compile("#nodebug\nroot cofunc void f[1](void) { }\n" + kRoutines, Options(kCpuZ180));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::string code = r.Code("programcode");
    // Seven inc sp release what 27 07 does on the other processor: 3 reserved bytes and two pushed
    // words.
    const std::string tail = Repeat("33", 7) + " DD E1 C9";
    EXPECT_TRUE(Contains(code, tail)) << code;
    for (const CompiledLine& line : r.lines) EXPECT_FALSE(Contains(line.text, "add sp")) << line.text;
}

TEST(Cofunction, EverytimeAndAbandonSections) {
    CompileHarness harness;
    CompileResult r = harness.Compile(
        "#nodebug\nint x;\nroot cofunc void f[1](void) { everytime { x = 1; } abandon { x = 2; } x = 3; }\n" +
            kRoutines,
        Options(kCpuTarvex));
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const uint32_t start = r.Region("programcode")->start;
    const std::string code = r.Code("programcode");
    // Each section is a load of HL, a store to x at DFFD and a ret, 7 bytes in all. The everytime
    // section comes first, so its address is the region's start.
    const std::string sections = "21 01 00 22 FD DF C9 21 02 00 22 FD DF C9";
    EXPECT_EQ(code.substr(0, sections.size()), sections);
    // The prolog hands the everytime section's address over in DE.
    const std::string everytime = "11 " + Word(start) + " D5";
    EXPECT_TRUE(Contains(code, "DD E5 27 FD " + everytime)) << code;

    r = harness.Compile(
        "#nodebug\nroot cofunc void f[1](void) { everytime { } everytime { } abandon { } abandon { } }\n" + kRoutines,
        Options(kCpuTarvex));
    EXPECT_EQ(r.Count(2032), 1) << r.Messages();
    EXPECT_EQ(r.Count(2033), 1) << r.Messages();

    r = harness.Compile("#nodebug\nint x;\nroot cofunc void f[1](void) { everytime x = 1; }\n" + kRoutines,
                        Options(kCpuTarvex));
    // A section word needs a braced body; a bare statement after it draws 2031.
    EXPECT_EQ(r.Count(2031), 1) << r.Messages();

    // In an ordinary function the words are not sections.
    r = harness.Compile("#nodebug\nroot void g(void) { everytime { } }\n", Options(kCpuTarvex));
    // Only the section messages are counted; whatever else this text draws is not checked.
    EXPECT_EQ(r.Count(2031) + r.Count(2032), 0);
}

TEST(Cofunction, WithoutFuncBlkTheBodyStillCompiles) {
    // A BIOS compile has no default.h: no FuncBlk.
    CompileHarness harness;
    CompileOptions options = Options(kCpuTarvex);
    options.bios = true;
    // The text lays out its regions with its own org lines, so the code is looked up as "rootcode"
    // and not as "programcode".
    const CompileResult r = harness.Compile(
        "#rcodorg rootcode 0x0 0x0000 0x6000 apply\n#rvarorg rootdata 0x0 0xDFFF 0x1000 apply\n"
        "#xcodorg xmemcode 0x10 0xE000 0x1000 apply\n"
        "#nodebug\nroot cofunc void f[1](void) { }\n" + kRoutines,
        options);
    EXPECT_EQ(r.Count(480), 1) << r.Messages();
    // The message does not stop code generation: the prolog still reserves 3 bytes, passes 0 for
    // the absent everytime section and goes on to load the table's address.
    EXPECT_TRUE(Contains(r.Code("rootcode"), "DD E5 27 FD 11 00 00 D5 11"));
}

}  // namespace
