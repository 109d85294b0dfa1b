/*
 * Compiles short definitions through a rig and checks the bytes written, the messages, the symbols
 * and the recorded start, map, variable, segment and end events. A rig keeps its symbols and code
 * from one Compile call to the next, so later expectations in a test build on earlier ones, such
 * as addresses that continue after the previous function. Several tests set rig switches, counters
 * or symbol flags directly to create a situation that would otherwise take more source text. Root
 * code starts at 0x4000 and, once the xmem region is set up, xmem code starts at 0x10E000.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cc_addrdir.h"
#include "cc_reloc.h"
#include "funcdef_fixture.h"

namespace {

bool Has(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Callers use the result without a check, so the name must already be declared. Tests that change
// flags cast the const away.
const symbol* Global(FuncRig& rig, const char* name) { return rig.symbols.PeekSymbol(rig.symbols.global, name); }

TEST(FunctionDefinition, LocalsMakeTheFrameAndTheImplicitReturnClosesIt) {
    FuncRig tarvex(kCpuTarvex);
    tarvex.Compile("void f(void) { int a, b; }");
    EXPECT_EQ(tarvex.Hex(), "27 FC 27 04 C9");
    EXPECT_TRUE(tarvex.Messages().empty());
    EXPECT_EQ(Global(tarvex, "f")->address, 0x4000u);
    // The order matters as well as the content. The first local gets the higher offset, a at 2 and
    // b at 0, and the end address is one past the last of the five bytes.
    const std::vector<std::string> records = {"start @4000", "map f@4000", "auto f:a 2", "auto f:b 0", "end f@4005"};
    EXPECT_EQ(tarvex.records, records);

    FuncRig z180(kCpuZ180);
    z180.Compile("void f(void) { int a, b; }");
    EXPECT_EQ(z180.Hex(), "F5 F5 F1 F1 C9");
    // After the closing brace the function context must be back at file level, or the next
    // declaration would be taken as part of f.
    EXPECT_EQ(z180.function.scopeLevel, 0);
    EXPECT_STREQ(z180.function.name, "GLOBAL");
}

TEST(FunctionDefinition, RefusedBodiesMakeNoCodeAddressOrMapEntry) {
    FuncRig rig(kCpuTarvex);
    rig.Compile("int f(int) { }");
    EXPECT_EQ(rig.Count(kMsgUnnamedParameterWithBody), 1);
    EXPECT_EQ(rig.Hex(), "");
    EXPECT_EQ(Global(rig, "f")->address, 0u);
    EXPECT_TRUE(rig.records.empty());
    // A refused body must not use up a function number either.
    EXPECT_EQ(rig.state.FunctionCounter, 0);

    // A definition with more parameters than its prototype is refused without code; the prototype
    // test has the opposite case, with fewer, which is reported but still compiled.
    rig.Compile("int g(int a, char *p); int g(int a, char *p, int c) { }");
    EXPECT_EQ(rig.Count(kMsgParameterCountDiffers), 1);
    EXPECT_EQ(rig.Hex(), "");
}

TEST(FunctionDefinition, PrototypeThenDefinition) {
    FuncRig rig(kCpuTarvex);
    rig.Compile("int f(int a, char *p); int f(int a, char *p) { }");
    EXPECT_TRUE(rig.Messages().empty());
    rig.Compile("int g(int a, char *p); int g(int a) { }");
    EXPECT_EQ(rig.Count(kMsgParameterCountDiffers), 1);
    EXPECT_NE(Global(rig, "g")->address, 0u);  // compiled
}

TEST(FunctionDefinition, SecondDefinitionIsReportedOnceAtIt) {
    FuncRig rig(kCpuTarvex);
    // Two queued lines put the second definition on an input line of its own.
    rig.SetLine("void f(void) { }");
    rig.QueueLine("void f(void) { }");
    rig.Run();
    EXPECT_EQ(rig.Count(kMsgRedefinition), 1);
}

TEST(FunctionDefinition, MemoryClassAgreementAndBodyEnd) {
    FuncRig rig(kCpuTarvex);
    rig.XmemRegion();
    rig.Compile("root void f(void); xmem void f(void) { }");
    ASSERT_EQ(rig.Count(kMsgMemoryClassDiffers), 1);
    EXPECT_NE(rig.Messages()[0].find("xmem"), std::string::npos);
    EXPECT_NE(rig.Messages()[0].find(" f"), std::string::npos);

    // After the parameter list comes neither a body nor the end of the declaration.
    rig.Compile("int g(int a) x");
    EXPECT_EQ(rig.Count(kMsgNoBodyOrEnd), 1);
}

TEST(FunctionDefinition, TarvexXmemFunctionIsEnteredThroughItsBouncer) {
    FuncRig rig(kCpuTarvex);
    rig.XmemRegion();
    rig.Compile("xmem void f(void) { int a; }");
    EXPECT_EQ(rig.Hex(), "CF 00 E0 10 C9");
    EXPECT_EQ(Global(rig, "f")->address, 0x4000u);
    // The end of the range is exclusive, so this is six bytes: the frame for one int, its release,
    // and the two-byte far return instead of C9.
    EXPECT_EQ(hex_text::Row(rig.expr.w.Bytes(0x10E000, 0x10E006)), "27 FE 27 02 ED 45");
    ADDR24 found = 0;
    // The symbol holds the stub's address, so the directories have to lead both ways: 0x4000 to
    // 0x10E000 and back.
    EXPECT_TRUE(rig.expr.w.directories.StubToXmem.Find(0x4000, found));
    EXPECT_EQ(found, 0x10E000u);
    EXPECT_TRUE(rig.expr.w.directories.XmemToStub.Find(0x10E000, found));
    EXPECT_EQ(found, 0x4000u);
}

TEST(FunctionDefinition, Z180StubsReferenceTheBouncerRoutineOnce) {
    FuncRig rig(kCpuZ180);
    rig.XmemRegion();
    rig.Compile("xmem void f(void) { } xmem void g(void) { }");
    EXPECT_EQ(rig.Hex(), "F7 10 00 E0 F7 10 01 E0");
    const MVFixupRec* bouncer = rig.expr.w.fixups.FindGlobal("_b_all");
    ASSERT_NE(bouncer, nullptr);
    // Two stubs were written, but only one reference to the routine may wait for the linker.
    EXPECT_EQ(bouncer->pending.size(), 1u);
}

TEST(FunctionDefinition, NoBouncersStubOnlyWhenRootCodeTookTheAddress) {
    FuncRig rig(kCpuTarvex);
    rig.XmemRegion();
    rig.noBouncers = true;
    // The rig and the emission layer hold this switch separately, so the test sets both.
    rig.expr.w.switches.noBouncers = true;
    rig.Compile("xmem void f(void) { }");
    EXPECT_EQ(rig.Hex(), "");
    EXPECT_EQ(Global(rig, "f")->address, 0x10E000u);

    // Root code took g's address before its definition.
    rig.Compile("xmem void g(void);");
    // Setting the flag by hand has the effect of a root reference compiled before the definition.
    const_cast<symbol*>(Global(rig, "g"))->moreFlags |= kSymViaRootStub;
    // Clearing the listing makes index 0 the first line written for g, which is the start of its
    // stub.
    rig.expr.w.lines.clear();
    rig.Compile("xmem void g(void) { }");
    // The two-byte return of f lies at 0x10E000, so g starts at 0x10E002. Since f wrote no stub,
    // g's stub is the first code in root.
    EXPECT_EQ(Global(rig, "g")->address, 0x10E002u);
    EXPECT_EQ(Global(rig, "g")->stubAddress, 0x4000u);
    ASSERT_GE(rig.expr.w.lines.size(), 7u);
    EXPECT_EQ(rig.expr.w.lines[0], "pop de");
    // The target is written in decimal: 1105922 is 0x10E002, the function itself.
    EXPECT_EQ(rig.expr.w.lines[6], "ljp 1105922");
}

TEST(FunctionDefinition, InterruptFunctionStaysInRoot) {
    FuncRig rig(kCpuTarvex);
    rig.XmemRegion();
    rig.Compile("interrupt xmem void isr(void) { }");
    EXPECT_EQ(Global(rig, "isr")->address, 0x4000u);
    // An address without a directory entry maps to itself.
    EXPECT_EQ(rig.expr.w.directories.RemapAddress(0x4000), 0x4000u) << "no stub stands for it";
}

TEST(FunctionDefinition, SegmentsInFrontOfTheBody) {
    FuncRig rig(kCpuTarvex);
    rig.Compile("int g; void f(void) { #GLOBAL_INIT { g = 1; } segchain other { g = 2; } }");
    // Each segment ends with its return; the function's code follows them.
    EXPECT_TRUE(Has(rig.records, "segment _GLOBAL_INIT@4000"));
    // Each segment is a 3-byte load, a 3-byte store and a return, 7 bytes in all: the first at
    // 4000, the second at 4007, and f after both at 400E.
    EXPECT_TRUE(Has(rig.records, "segment other@4007"));
    EXPECT_EQ(Global(rig, "f")->address, 0x400Eu);
    EXPECT_TRUE(rig.Messages().empty());
    // Without a chain name the segment has nothing to join, and this gives one message.
    rig.Compile("void g(void) { segchain { } }");
    EXPECT_EQ(rig.Count(kMsgChainNameExpected), 1);
}

TEST(FunctionDefinition, DeclarationsHandOverToTheRealEntry) {
    FuncRig rig(kCpuTarvex);
    for (const char* text : {"int f(int a);", "void g();", "xmem void h(void);"}) {
        rig.Compile(text);
        EXPECT_TRUE(rig.Messages().empty()) << text;
        EXPECT_TRUE(rig.records.empty()) << text;
    }
    // Declarations write no records, but they must leave what a later definition is checked
    // against: the stored prototype of f and the memory class of h.
    EXPECT_NE(Global(rig, "f")->prototypeOffset, 0u);
    EXPECT_EQ(Global(rig, "h")->memoryClass, kMemoryXmem);
}

TEST(FunctionDefinition, LibraryBodyStorageClassWarning) {
    struct Case {
        const char* text;
        bool setting;
        int warnings;
    } cases[] = {
        {"void f(void) { int a; }", true, 1},
        {"void f(void) { auto int a; }", true, 0},
        {"void f(void) { int a; }", false, 0},
    };
    for (const Case& c : cases) {
        FuncRig rig(kCpuTarvex);
        rig.world.storageClassWarning = c.setting;
        rig.Compile(c.text);
        EXPECT_EQ(rig.Count(kMsgNoStorageClass), c.warnings) << c.text;
    }
}

}  // namespace

namespace {

TEST(FunctionDefinitionMessages, AttributeAndBalanceChecks) {
    {
        // A call compiled before the definition, with the other typed attribute.
        FuncRig rig(kCpuTarvex);
        rig.Compile("int f(int a);");
        const_cast<symbol*>(Global(rig, "f"))->flags |= kSymReferenced | kSymTyped;
        rig.Compile("int f(int a) { }");
        EXPECT_EQ(rig.Count(kMsgTypedDiffers), 1);
    }
    {
        FuncRig rig(kCpuTarvex);
        rig.Compile("cofunc int f(a) int a; { }");
        EXPECT_EQ(rig.Count(kMsgOldStyleCofunction), 1);
    }
    {
        FuncRig rig(kCpuTarvex);
        rig.Compile("interrupt debug void f(int a) { }");
        EXPECT_EQ(rig.Count(kMsgInterruptStackParameters), 1);
        rig.Compile("interrupt nodebug void g(int a) { }");
        EXPECT_EQ(rig.Count(kMsgInterruptStackParameters), 1);
    }
    // A negative balance is reported as an unbalanced save and a positive one as an unbalanced
    // restore. Either way the counter returns to 0, so the next function doesn't inherit the
    // error.
    for (int16_t balance : {-2, 2}) {
        FuncRig rig(kCpuTarvex);
        rig.expr.w.state.InterruptSaveBytes = balance;  // an ipset without ipres, or the reverse
        rig.Compile("void f(void) { }");
        EXPECT_EQ(rig.Count(balance < 0 ? kMsgUnbalancedSave : kMsgUnbalancedRestore), 1);
        EXPECT_EQ(rig.expr.w.state.InterruptSaveBytes, 0);
    }
    {
        FuncRig rig(kCpuTarvex);
        rig.segmentsRefused = true;
        rig.Compile("int x; void f(void) { #GLOBAL_INIT { x = 1; } }");
        EXPECT_EQ(rig.Count(kMsgSegmentWithoutBios), 1);
    }
    {
        FuncRig rig(kCpuTarvex);
        // The declaration and the definition are both compiled in this mode, yet only one message
        // may come of them.
        rig.precompile = true;
        rig.Compile("debug void f(void);");
        rig.Compile("debug void f(void) { }");
        EXPECT_EQ(rig.Count(kMsgDebugAfterPrecompile), 1);
        EXPECT_EQ(Global(rig, "f")->memoryClass, kMemoryXmem);  // an anymem function goes to xmem
    }
}

}  // namespace

namespace {

// A return keyword that only answers its kind: the body's last statement
// returned, so no implicit return follows.
struct BareReturn : StatementHandler {
    int16_t CompileAfterKeyword() override { return kStatementReturned; }
};

TEST(FunctionDefinitionBody, NoImplicitReturnAfterAReturn) {
    FuncRig rig(kCpuTarvex);
    BareReturn keyword;
    rig.statements.ConnectHandler(StatementWord::Return, keyword);
    rig.Compile("void f(void) { int a; return; }");
    EXPECT_EQ(rig.Hex(), "27 FE");  // the prolog only
    rig.Compile("void g(void) { int a; { return; } ; }");
    // The code of f comes first, as the rig's bytes add up. In g the return is inside a block and
    // an empty statement follows it, so the body no longer ends in a return and the epilog 27 02
    // C9 is written.
    EXPECT_EQ(rig.Hex(), "27 FE 27 FE 27 02 C9");
}

}  // namespace
