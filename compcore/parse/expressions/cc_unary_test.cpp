// The unary level over the real code generation: sizeof, casts, "*" and
// "&", the prefix operators and the increments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cc_assigntypes.h"
#include "cc_expr.h"
#include "cc_stab.h"
#include "compile_harness.h"
#include "expr_fixture.h"

namespace {

// A global array with its dimensions, placed at the address.
symbol* GlobalArray(ExprRig& r, const char* name, int32_t type, uint32_t chain, std::vector<int16_t> dimensions,
                    uint32_t address = 0x8100) {
    // The default address 0x8100 lies above the scalars that the tests place from 0x8000 up, so an
    // array declared beside them overlaps none.
    symbol* s = r.w.symbols.DeclareSymbol(name, chain, static_cast<int16_t>(type), 0, kKindStatic, dimensions.data(),
                                          static_cast<int>(dimensions.size()));
    s->address = address;
    return s;
}

// Ends each line with a newline, the last one too, so one search covers all the emitted lines and
// a failure prints them readably.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

struct SizeCase {
    const char* text;
    int32_t size;
};

TEST(Sizeof, TypeNamesAndObjectsGiveUnsignedConstantsWithoutCode) {
    // The sizes follow from char 1, int 2, long 4 and pointer 2. "int [3][4]" is 3 * 4 * 2 = 24,
    // "abc" counts its terminating zero, and struct s is 2 + 3 + 2 = 7 with no padding. In "sizeof
    // x[1]" the index binds before sizeof, which gives one element, not the array's 20.
    const SizeCase cases[] = {
        {"sizeof(int)", 2},        {"sizeof(long)", 4},         {"sizeof (char *)", 2},
        {"sizeof(int [3][4])", 24}, {"sizeof x", 20},             {"sizeof \"abc\"", 4},
        {"sizeof(unsigned long)", 4}, {"sizeof(x)", 20},          {"sizeof *x", 2}, {"sizeof x[1]", 2},
        {"sizeof(i + 1L)", 4},     {"sizeof i", 2},             {"sizeof(struct s)", 7},
        {"sizeof(T)", 6},          {"sizeof(T *)", 2},          {"sizeof(int (*)[5])", 2},
    };
    for (const SizeCase& c : cases) {
        // A new rig for each case keeps messages and code of one operand out of the checks on the
        // next.
        ExprRig r;
        GlobalArray(r, "x", kTypeInt, kLevelArray, {10});
        r.Global("i", kTypeInt, 0, 0x8000);
        r.w.symbols.DeclareSymbol("T", kLevelArray, kTypeInt, 0, kKindTypedef, std::vector<int16_t>{3}.data(), 1);
        r.Load({"struct s { int a; char b[3]; int c; };"});
        r.decl.CompileDeclarations(true);
        // Measured after the struct declaration has been compiled, so the later comparison covers
        // the sizeof expression alone.
        const std::size_t declarationCode = r.w.Code().size();
        const object v = r.Compile(c.text);
        EXPECT_EQ(v.location, kLocConstant) << c.text;
        EXPECT_EQ(v.type, kTypeUnsigned) << c.text;
        EXPECT_EQ(v.value, c.size) << c.text;
        EXPECT_EQ(r.w.Code().size(), declarationCode) << c.text;
        // The streamed front() is evaluated only when the expectation fails, and then the list has
        // at least one message; on an empty list it would be undefined.
        EXPECT_TRUE(r.w.Messages().empty()) << c.text << ": " << r.w.Messages().front();
        EXPECT_EQ(r.feed.Rest(), "") << c.text;
    }
}

// Each operand would normally store, call or compute something. Sizeof needs only its type, so
// whatever compiling it produced must be gone afterwards.
TEST(Sizeof, AnOperandWithSideEffectsEmitsNothing) {
    for (const char* text : {"sizeof x++", "sizeof(x = 3)", "sizeof(f(1))", "sizeof -x"}) {
        ExprRig r;
        r.Global("x", kTypeInt, 0, 0x8000);
        r.Global("f", kTypeLong, kLevelFunction, 0x5000);
        const object v = r.Compile(text);
        EXPECT_EQ(r.w.CodeHex(), "") << text;
        EXPECT_EQ(v.location, kLocConstant) << text;
        // The tracked depth has to come back along with the code: distances to words on the stack
        // are computed from it, and a leftover push would shift them.
        EXPECT_EQ(r.w.state.RunningStackOffset, 0) << text;
    }
}

TEST(Sizeof, SizesThatCannotBeDetermined) {
    {
        ExprRig r;
        r.Global("f", kTypeInt, kLevelFunction, 0x5000);
        const object v = r.Compile("sizeof f");
        EXPECT_EQ(r.w.Count(2132), 1);
        EXPECT_NE(r.w.Messages().front().find("f"), std::string::npos) << r.w.Messages().front();
        EXPECT_EQ(v.value, 0);
    }
    {
        ExprRig r;
        r.Compile("sizeof(struct nosuch)");
        EXPECT_EQ(r.w.Count(418), 1);
    }
    {
        ExprRig r;
        r.Global("v", kTypeInt, 0, 0x8000);
        // The void operand gets its own message, and the general 2132 must not follow it as a
        // second report of the same mistake.
        r.Compile("sizeof((void)v)");
        EXPECT_EQ(r.w.Count(kMsgVoidOperand), 1);
        EXPECT_EQ(r.w.Count(2132), 0);
    }
    {
        ExprRig r;
        r.Compile("sizeof(1 + 2)");
        EXPECT_TRUE(r.w.Messages().empty());  // a constant has its type's size
        // Shares the rig with the valid expression above, whose check for no messages therefore
        // has to come first.
        r.Compile("sizeof(int");
        EXPECT_EQ(r.w.Count(2051), 1);
    }
}

TEST(Sizeof, ATypeNameInsideADeclaratorLeavesTheDeclaratorAlone) {
    ExprRig r;
    DeclaratorState& declarator = r.declarationState.declarator;
    // Sets the declarator state by hand as it might stand halfway through a declaration. Reading
    // "char [5][2]" needs the same kind of state, and a parse that wrote in place would leave two
    // dimensions, the first of them 5.
    declarator.chain = kLevelPointer;
    declarator.dimensionCount = 1;
    declarator.dimensions[0] = 9;
    std::strcpy(declarator.name, "kept");
    // 5 * 2 * 1 = 10 bytes, doubled to 20, which also shows that the expression goes on after the
    // type name's closing parenthesis.
    EXPECT_EQ(r.Constant("sizeof(char [5][2]) * 2"), 20);
    EXPECT_EQ(declarator.chain, static_cast<uint32_t>(kLevelPointer));
    EXPECT_EQ(declarator.dimensionCount, 1);
    EXPECT_EQ(declarator.dimensions[0], 9);
    EXPECT_STREQ(declarator.name, "kept");
}

TEST(Sizeof, TheAssemblerGetsTheValueAndHowFarItWasRead) {
    ExprRig r;
    r.Global("x", kTypeLong, 0, 0x8000);
    // The feed holds the assembler line while sizeof is read from a separate string; the line must
    // still be there, unread, when the call returns.
    r.Load({"ld hl, 0"});
    const std::string text = "sizeof(x) + 1";
    std::size_t consumed = 0;
    int32_t value = 0;
    EXPECT_TRUE(r.compiler.CompileAssemblerSizeof(text.c_str(), consumed, value));
    EXPECT_EQ(value, 4);
    // The count takes in the blank after the parenthesis: "sizeof(x) " is 10 characters, so the
    // rest starts at the plus sign.
    EXPECT_EQ(text.substr(consumed), "+ 1");
    EXPECT_EQ(r.feed.Rest(), "ld hl, 0");
    EXPECT_EQ(r.w.CodeHex(), "");

    const std::string notSizeof = "x";
    EXPECT_FALSE(r.compiler.CompileAssemblerSizeof(notSizeof.c_str(), consumed, value));
    EXPECT_EQ(r.w.CodeHex(), "");
}

// The first "ld h, 0" clears the byte next to c that the word load fetched, the second cuts the
// result back to a char: for c = 1 the negation gives 0xFFFF and HL ends as 0x00FF.
TEST(Unary, ACharIsWidenedNegatedAndNarrowed) {
    ExprRig r;
    r.Global("c", kTypeChar, 0, 0x8000);
    const object v = r.Compile("-c");
    EXPECT_EQ(v.type, kTypeChar);
    EXPECT_EQ(v.location, kLocPrimary);
    // ld hl, (c); ld h, 0; call c_neg; ld h, 0
    EXPECT_EQ(r.w.CodeHex(), "2A 00 80 26 00 CD 00 00 26 00");
    EXPECT_TRUE(r.w.Messages().empty());
}

TEST(Unary, DereferenceNeedsAPointer) {
    ExprRig r;
    r.Global("i", kTypeInt, 0, 0x8000);
    r.Global("p", kTypeInt, kLevelPointer, 0x8002);
    r.Compile("*i");
    EXPECT_EQ(r.w.Count(459), 1);
    const object v = r.Compile("*p");
    // Messages add up within a rig, so a count still at 1 means that "*p" reported nothing new.
    EXPECT_EQ(r.w.Count(459), 1);
    EXPECT_EQ(v.type, kTypeInt);
    EXPECT_EQ(v.typeChain, 0u);
    EXPECT_TRUE(v.lvalue);
    EXPECT_TRUE(v.assignable);
}

TEST(Unary, AddressOfAStaticIsAConstantAndOfAnAutoIsLoaded) {
    ExprRig r;
    r.Global("x", kTypeInt, 0, 0x8000);
    r.Declare("y", kTypeInt, 0, kKindAuto, 4);
    object v = r.Compile("&x");
    EXPECT_EQ(r.w.CodeHex(), "");
    EXPECT_NE(v.location, kLocPrimary);
    // The address of a static has an array level outermost, while that of an auto below has a
    // pointer level; code that inspects the chain meets both forms.
    EXPECT_EQ(OutermostLevel(v.typeChain), kLevelArray);
    EXPECT_FALSE(v.lvalue);
    v = r.Compile("&y");
    // No code existed after "&x", so anything found here was emitted for "&y", whose address
    // depends on the stack pointer at run time.
    EXPECT_NE(r.w.CodeHex(), "");
    EXPECT_EQ(v.location, kLocPrimary);
    EXPECT_EQ(v.typeChain, static_cast<uint32_t>(kLevelPointer));
    EXPECT_FALSE(v.lvalue);
    EXPECT_TRUE(r.w.Messages().empty());
    r.Compile("&5");
    EXPECT_EQ(r.w.Count(kMsgNotAddressable), 1);
}

TEST(Unary, AddressAndDereferenceCancel) {
    ExprRig r;
    r.Global("x", kTypeInt, 0, 0x8000);
    r.Global("y", kTypeInt, 0, 0x8002);
    r.Load({"y = *&x;"});
    r.compiler.CompileExpressionStatement();
    EXPECT_TRUE(r.w.Messages().empty());
    // The same six bytes as for "y = x": neither an address load nor an indirect read is left
    // over.
    EXPECT_EQ(r.w.CodeHex(), "2A 00 80 22 02 80");  // ld hl, (x); ld (y), hl
}

TEST(Casts, TypesChainsAndDimensions) {
    ExprRig r;
    r.Global("p", kTypeChar, kLevelPointer, 0x8000);
    r.Global("l", kTypeLong, 0, 0x8002);
    GlobalArray(r, "a", kTypeInt, kLevelArray, {4});
    object v = r.Compile("(int *)p");
    EXPECT_EQ(v.type, kTypeInt);
    EXPECT_EQ(v.typeChain, static_cast<uint32_t>(kLevelPointer));
    v = r.Compile("(char)l");
    EXPECT_EQ(v.type, kTypeChar);
    EXPECT_EQ(v.typeChain, 0u);
    v = r.Compile("(void)l");
    EXPECT_EQ(v.type, kTypeVoid);
    EXPECT_EQ(v.typeChain, 0u);
    v = r.Compile("(long *)a");  // an array keeps its array level under the new type
    EXPECT_EQ(v.type, kTypeLong);
    EXPECT_EQ(OutermostLevel(v.typeChain), kLevelArray);
    // One dimension is dropped in favour of the pointer level. With two, as in the "(int [2][2])p"
    // below, the cast is refused.
    v = r.Compile("(int [2])p");  // an array type casts to a pointer
    EXPECT_EQ(v.typeChain, static_cast<uint32_t>(kLevelPointer));
    // With a 16-bit int, -1 becomes 65535 and the comparison is unsigned; a signed one would give
    // 0.
    EXPECT_EQ(r.Constant("(unsigned)-1 > 0"), 1);
    EXPECT_TRUE(r.w.Messages().empty());
    r.Compile("(int [2][2])p");
    EXPECT_EQ(r.w.Count(kMsgTooManyDimensions), 1);
    r.Compile("(int p");
    EXPECT_EQ(r.w.Count(2051), 1);
}

TEST(Casts, AParenthesisedExpressionIsNoCast) {
    ExprRig r;
    r.Global("x", kTypeInt, 0, 0x8000);
    EXPECT_EQ(r.Constant("(2 + 3) * 4"), 20);
    // If "(x)" were taken for a cast, the "++" would be left without an operand.
    const object v = r.Compile("(x)++");
    EXPECT_EQ(v.location, kLocPrimary);
    EXPECT_TRUE(r.w.Messages().empty());
}

TEST(Increments, ADiscardedPostIncrementEndsWithTheStore) {
    ExprRig r;
    r.Global("i", kTypeInt, 0, 0x8000);
    r.Load({"i++)"});
    r.compiler.CompileDiscardedExpression(0);
    // The mark must be cleared once the expression is done, or a later increment whose value is
    // used could be treated as discarded.
    EXPECT_EQ(r.state.DiscardedIncrement, 0);
    EXPECT_EQ(r.w.CodeHex(), "2A 00 80 23 22 00 80");  // ld hl, (i); inc hl; ld (i), hl
    EXPECT_TRUE(r.w.Messages().empty());
}

// The old value is recovered from HL rather than saved: with x = 5, 6 is stored in x, "dec hl"
// brings back 5, and y gets 5.
TEST(Increments, AUsedPostIncrementGivesBackTheOldValue) {
    ExprRig r;
    r.Global("x", kTypeInt, 0, 0x8000);
    r.Global("y", kTypeInt, 0, 0x8002);
    r.Load({"y = x++;"});
    r.compiler.CompileExpressionStatement();
    EXPECT_TRUE(r.w.Messages().empty());
    // ld hl, (x); inc hl; ld (x), hl; dec hl; ld (y), hl
    EXPECT_EQ(r.w.CodeHex(), "2A 00 80 23 22 00 80 2B 22 02 80");
}

// HL already holds the result, so it is stored twice with no correction between: x = 5 leaves 4 in
// both variables.
TEST(Increments, APreDecrementKeepsTheNewValue) {
    ExprRig r;
    r.Global("x", kTypeInt, 0, 0x8000);
    r.Global("y", kTypeInt, 0, 0x8002);
    r.Load({"y = --x;"});
    r.compiler.CompileExpressionStatement();
    EXPECT_TRUE(r.w.Messages().empty());
    EXPECT_EQ(r.w.CodeHex(), "2A 00 80 2B 22 00 80 22 02 80");
}

TEST(Increments, APointerStepsByItsElement) {
    ExprRig r;
    r.Global("p", kTypeInt, kLevelPointer, 0x8000);
    r.Load({"p++)"});
    r.compiler.CompileDiscardedExpression(0);
    EXPECT_TRUE(r.w.Messages().empty());
    // An int takes 2 bytes, hence two "inc hl" (23 23): a pointer at 0x9000 moves to 0x9002.
    EXPECT_EQ(r.w.CodeHex(), "2A 00 80 23 23 22 00 80");
}

TEST(Increments, ThroughAPointerTheAddressIsKeptOnTheStack) {
    ExprRig r;
    r.Global("p", kTypeInt, kLevelPointer, 0x8000);
    r.Load({"(*p)++)"});
    r.compiler.CompileDiscardedExpression(0);
    EXPECT_TRUE(r.w.Messages().empty()) << r.w.Messages().front();
    // Whatever was pushed to hold the address has to be popped again by the end of the statement.
    EXPECT_EQ(r.w.state.RunningStackOffset, 0);
    const std::string lines = Joined(r.w.lines);
    EXPECT_NE(lines.find("push hl"), std::string::npos) << lines;
}

TEST(Increments, WhatCannotBeIncremented) {
    ExprRig r;
    symbol* c = r.Global("c", kTypeInt, 0, 0x8000);
    // Clears just this flag in the declared symbol. The variable still has an address, so its
    // message differs from that for "++5", which has none.
    c->flags &= static_cast<uint16_t>(~kSymAssignable);
    r.Compile("c++");
    EXPECT_EQ(r.w.Count(kMsgNotAssignable), 1);
    r.Compile("++5");
    EXPECT_EQ(r.w.Count(kMsgNotAddressable), 1);
}

TEST(Waits, TheCofunctionCompilerTakesBothForms) {
    ExprRig r;
    object v = r.Compile("waitfordone");
    v = r.Compile("waitforfirstdone");
    // The recorded values tell the two forms apart: 0 waits for all the calls, 1 ends the block at
    // the first one to finish.
    EXPECT_EQ(r.waits.calls, (std::vector<int>{0, 1}));
    EXPECT_EQ(v.type, kTypeInt);
}

}  // namespace

namespace {

TEST(UnaryInAssignments, CastsAddressesAndCompoundStoresThroughPointers) {
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        ExprRig r(cpu);
        r.Global("x", kTypeInt, 0, 0x8000);
        r.Global("y", kTypeInt, 0, 0x8002);
        r.Global("q", kTypeInt, kLevelPointer, 0x8004);
        r.Compile("x = (void)y", 0);
        EXPECT_EQ(r.w.Count(kMsgVoidAssigned), 1) << cpu;

        // The rig above now holds an error message, so the checks for no messages need rigs of
        // their own.
        ExprRig a(cpu);
        a.Global("x", kTypeInt, 0, 0x8000);
        a.Global("q", kTypeInt, kLevelPointer, 0x8004);
        a.Compile("q = &x", 0);
        EXPECT_TRUE(a.w.Messages().empty()) << cpu;
        EXPECT_EQ(a.w.CodeHex(), "21 00 80 22 04 80") << cpu;  // ld hl, x; ld (q), hl

        ExprRig p(cpu);
        p.Global("q", kTypeInt, kLevelPointer, 0x8004);
        p.Load({"*q += 2;"});
        p.compiler.CompileExpressionStatement();
        EXPECT_TRUE(p.w.Messages().empty()) << cpu;
        const std::string code = p.w.CodeHex();
        // The pointer is loaded first and once only. A compound assignment reads and writes
        // through one address, and evaluating the left side twice would repeat its side effects.
        EXPECT_EQ(code.find("2A 04 80"), 0u) << cpu << ": " << code;  // ld hl, (q) once
        EXPECT_EQ(code.find("2A 04 80", 1), std::string::npos) << cpu << ": " << code;
        EXPECT_EQ(p.w.state.RunningStackOffset, 0) << cpu;
    }
}

}  // namespace

namespace {

TEST(SizeofInDeclarations, ADimensionTakesTheSizesOfTypeNames) {
    CompileHarness harness;
    harness.Compile("");
    // Compiling an empty source first gives the address that applies when no variable has been
    // declared, as the base for the comparison.
    const uint32_t before = harness.RootVariableAddress();
    const CompileResult r = harness.Compile("char buffer[sizeof(long) * 3 + sizeof(FuncBlk)];\n");
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    // Root variables are placed downwards, so the address falls by the array's size: 4 * 3 = 12
    // for the longs plus 13 for FuncBlk.
    EXPECT_EQ(harness.RootVariableAddress(), before - 25);
}

}  // namespace
