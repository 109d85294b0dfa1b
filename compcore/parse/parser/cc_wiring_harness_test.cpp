// The compile driver's wiring as a compiled text sees it: function chains
// built from "#makechain", "#funcchain" and segments, the settings file's
// type checks reaching calls and conversions, "#precompile" asking for its
// routines, and "#KILL" reaching the BIOS symbol table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cc_config.h"
#include "cc_er.h"
#include "compile_harness.h"

namespace {

// ---- function chains ----

constexpr const char* kChainProgram =
    "#use Routines.lib\n#makechain empty\n#funcchain mine blink\n#nodebug\nint x;\nvoid mine();\n"
    "root void f(void) { segchain mine { x = 1; } mine(); }\n";

// After the program: the chains in name order, each saving the bank
// register, calling its segments and then its functions, and restoring it.
TEST(CompilerWiring, ChainsAreAssembledAtTheEndOfTheProgram) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(kChainProgram, TarvexOptions());
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const uint32_t start = r.Region("programcode")->start;
    const std::string segment = "21 01 00 22 FD DF C9";
    const std::string f = "CD @16 00 C9";  // the call of the chain, patched when the chain was placed
    const std::string blink = "3E 5A C9";   // its module compiled: #funcchain asked for it
    const std::string empty = "ED 77 F5 F1 ED 67 C9";
    const std::string mine = "ED 77 F5 CD @00 CD @0C F1 ED 67 C9";
    EXPECT_EQ(r.Code("programcode"), AtRegion(segment + " " + f + " " + blink + " " + empty + " " + mine, start));
    EXPECT_EQ(harness.Global("empty"), start + 0x0F);
    EXPECT_EQ(harness.Global("mine"), start + 0x16);
}

// The "_GLOBAL_INIT" chain ends with the costatements' function-block
// table: the call of "funcblk_init" and one entry per costatement.
TEST(CompilerWiring, GlobalInitChainCarriesTheFunctionBlockTable) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "#makechain _GLOBAL_INIT\n#nodebug\nroot void f(void) { costate { yield; } }\n"
        "#asm\nfuncblk_init::\n ret\n#endasm\n",
        TarvexOptions());
    // The stand-in hides the library's routine, and only that is reported.
    EXPECT_EQ(r.diagnostics.size(), 1u) << r.Messages();
    EXPECT_EQ(r.Count(3033), 1) << r.Messages();
    const std::string code = r.Code("programcode");
    const std::string chain = "ED 77 F5 CD " + AtRegion("@23", r.Region("programcode")->start) + " F2 DF 02 00 00 00 F1 ED 67 C9";
    ASSERT_GE(code.size(), chain.size());
    EXPECT_EQ(code.substr(code.size() - chain.size()), chain) << code;
}

// A costatement program that names no chain and defines no routine: the
// library module of "funcblk_entry" declares "_GLOBAL_INIT", and the module
// of "funcblk_init", which only the chain calls, is compiled behind it.
TEST(CompilerWiring, RoutinesOnlyTheChainsCallAreLinkedFromTheLibrary) {
    for (const int cpu : {kCpuTarvex, kCpuZ180}) {
        SCOPED_TRACE(cpu == kCpuTarvex ? "Tarvex" : "Z180");
        CompileHarness harness;
        CompileOptions options;
        options.cpu = cpu;
        const CompileResult r = harness.Compile("#nodebug\nroot void f(void) { costate { yield; } }\n", options);
        EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
        const std::optional<uint32_t> init = harness.Global("funcblk_init");
        ASSERT_TRUE(init.has_value());
        const CompiledRegion* code = r.Region("programcode");
        ASSERT_NE(code, nullptr);
        // The module ends the program code: its body ends in "jp (hl)"
        // past the records.
        EXPECT_LT(*init, code->start + code->bytes.size());
        EXPECT_EQ(code->bytes.back(), 0xE9);
        const std::string table = "CD " + AtRegion("@00", *init) + " ";
        EXPECT_NE(r.Code(code->name).find(table), std::string::npos) << r.Code(code->name);
    }
}

// The same on the Tarvex byte for byte: the chain, its call of the routine
// not yet defined when the call was made (room for a far call: 4 bytes),
// the table of the one function block, and behind it the linked routine.
TEST(CompilerWiring, FunctionBlockTableCallsTheLinkedRoutine) {
    CompileHarness harness;
    const CompileResult r = harness.Compile("#nodebug\nroot void f(void) { costate { yield; } }\n", TarvexOptions());
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const std::string code = r.Code("programcode");
    const uint32_t init = harness.Global("funcblk_init").value_or(0);
    // The routine starts by taking the table's address off the stack (pop hl).
    const std::string chain = "ED 77 F5 CD " + AtRegion("@00", init) + " 00 F2 DF 02 00 00 00 F1 ED 67 C9 E1";
    EXPECT_NE(code.find(chain), std::string::npos) << code;
    EXPECT_EQ(code.substr(code.size() - 2), "E9") << code;
}

// Each compile starts with no chains: the next one places them anew.
TEST(CompilerWiring, ChainsBelongToOneCompile) {
    CompileHarness harness;
    harness.Compile(kChainProgram, TarvexOptions());
    CompileResult r = harness.Compile(kChainProgram, TarvexOptions());
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    r = harness.Compile("#nodebug\nroot void f(void) { }\n", TarvexOptions());
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    EXPECT_EQ(r.Code("programcode"), "C9");
    EXPECT_FALSE(harness.Global("empty").has_value());
}

// ---- the settings file's type checks ----

struct CheckCase {
    int16_t tcprot;
    int16_t tcdmtn;
    int trivial716;
    int serious716;
    int lossWarnings;  // 807
};

// Calls with too few arguments and a narrowing assignment, under each
// setting. One harness keeps its compiler: each compile reads the settings
// as they stand then.
TEST(CompilerWiring, TypeCheckSettingsReachCallsAndConversions) {
    const CheckCase cases[] = {
        {1, 0, 1, 0, 0},
        {1, 1, 1, 1, 1},
        {0, 0, 0, 0, 0},
        {0, 1, 0, 1, 1},
    };
    CompileHarness harness;
    for (const CheckCase& test : cases) {
        CompileOptions options = TarvexOptions();
        options.config = [&test](CompilerSettings& config) {
            config.tcprot = test.tcprot;
            config.tcdmtn = test.tcdmtn;
        };
        const CompileResult r = harness.Compile(
            "#nodebug\nchar c;\nlong l;\nvoid h(int a, int b);\nroot void f(void) { h(1); c = l; }\n"
            "root void h(int a, int b) { }\n",
            options);
        int trivial = 0;
        int serious = 0;
        for (const CompiledDiagnostic& d : r.diagnostics) {
            if (d.number != 716) continue;
            if (d.kind == kDiagnosticTrivialWarning) ++trivial;
            if (d.kind == kDiagnosticSeriousWarning) ++serious;
        }
        const std::string setting = std::to_string(test.tcprot) + "/" + std::to_string(test.tcdmtn);
        EXPECT_EQ(trivial, test.trivial716) << setting << "\n" << r.Messages();
        EXPECT_EQ(serious, test.serious716) << setting << "\n" << r.Messages();
        EXPECT_EQ(r.Count(807), test.lossWarnings) << setting << "\n" << r.Messages();
    }
}

// ---- "#precompile" and "#KILL" in a BIOS compile ----

// A Tarvex BIOS with the fixture BIOS's regions.
CompileResult CompileBios(CompileHarness& harness, const std::string& text) {
    CompileOptions options = TarvexOptions();
    options.bios = true;
    return harness.Compile(
        "#rcodorg rootcode 0x0 0x0000 0x6000 apply\n#xcodorg xmemcode 0x10 0xE000 0x1000 apply\n"
        "#rvarorg rootdata 0x0 0xDFFF 0x1000 apply\n" + text,
        options);
}

// The directive links the bodies needed so far, then requests its routines:
// blink, needed by nothing before, is compiled when the libraries are linked
// at the end. The request holds no patch site, so f's code (where the code
// address stood at the request) stays as it is. Until the top level ends,
// functions not placed in root go to xmem.
TEST(CompilerWiring, PrecompileRequestsItsRoutinesAndPlacesLaterFunctionsInXmem) {
    CompileHarness harness;
    const CompileResult r = CompileBios(harness,
                                        "#use Routines.lib\n#nodebug\nvoid blink();\nvoid before(void) { }\n"
                                        "#precompile blink\nroot void f(void) { }\nvoid after(void) { }\n");
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    // before, f (at the request's address), blink
    EXPECT_EQ(r.Code("rootcode"), "C9 C9 3E 5A C9");
    EXPECT_EQ(harness.Global("blink"), 2u);
    EXPECT_EQ(harness.Global("after"), 0x10E000u);
    EXPECT_EQ(r.Code("xmemcode"), "ED 45");
}

// The request is made where f's code then begins; g is defined after f:
// f's "ld hl, 1" keeps its operand.
TEST(CompilerWiring, PrecompileRequestPatchesNoCode) {
    CompileHarness harness;
    const CompileResult r = CompileBios(
        harness, "#nodebug\nint x;\nvoid g(void);\n#precompile g\nroot void f(void) { x = 1; }\n#asm\ng::\n nop\n#endasm\n");
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    EXPECT_EQ(r.Code("rootcode"), "21 01 00 22 FD DF C9 00");
}

// The BIOS symbol table holds nothing, so killing names changes no lookup.
TEST(CompilerWiring, KilledBiosSymbolsLeaveTheCompileAsItWas) {
    const std::string body = "#nodebug\nroot void f(void) { }\n";
    CompileHarness plainHarness;
    const CompileResult plain = CompileBios(plainHarness, body);
    CompileHarness harness;
    const CompileResult killed =
        CompileBios(harness, "#KILL IOP_BOARD_TYPE, f " + std::string(40, 'k') + "\n" + body);
    EXPECT_EQ(killed.Messages(), plain.Messages());
    EXPECT_EQ(killed.Code("rootcode"), plain.Code("rootcode"));
}

}  // namespace

namespace {

// ---- the assembler's jumps and calls ----

// Without "No Bouncers" an xmem function's name is its root stub. An
// assembly call of it from xmem code goes to the function itself by a long
// call, with the stack made ready as the stub would (Tarvex).
TEST(CompilerWiring, AnAssemblyCallOfAStubFromXmemCodeIsALongCallOfTheFunction) {
    CompileHarness harness;
    CompileOptions options = TarvexOptions();
    options.settings = [](FrontEndSettings& settings) { settings.NoBouncers = false; };
    const CompileResult r =
        harness.Compile("#nodebug\nxmem void xf2() { }\nxmem void xf() {\n#asm\n call xf2\n#endasm\n}\n", options);
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    // xf2 (lret); xf: add sp, -2; lcall xf2; add sp, 2; lret.
    EXPECT_EQ(r.Code("programxmem"), "ED 45 27 FE CF 00 E0 10 27 02 ED 45");
}

}  // namespace
