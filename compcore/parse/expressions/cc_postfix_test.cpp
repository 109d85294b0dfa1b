// The postfix level over the real code generation: indexing and its range
// checks, members, function designators, indexed cofunctions and the
// built-in functions.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "cc_call.h"
#include "cc_expr.h"
#include "expr_fixture.h"

namespace {

// Compiles short expression texts through an ExprRig and checks the returned object, the messages
// counted by number, and the code written, seen either as hex bytes or as text lines. The helpers
// put structures, arrays and cofunctions straight into the rig's tag and symbol tables, so every
// symbol a text uses must be declared before Compile. A rig keeps its messages, lines and counters
// from one Compile to the next; tests that compile twice in one rig rely on that order, and
// table-driven tests build a fresh rig for each case.
struct Member {
    const char* name;
    int32_t type;
    uint32_t chain;
    int16_t offset;
};

// A structure tag of the size with its members, as a declaration leaves them.
int DeclareStruct(ExprRig& r, const char* tag, int size, std::initializer_list<Member> members) {
    // The tag comes first because its type number becomes the suffix of each member name, which
    // keeps equal member names of different structures apart.
    const int type = r.w.tags.DefineTag(kTagStruct, tag);
    r.w.tags.SetTagSize(type, size);
    for (const Member& m : members) {
        // The suffix is appended in this buffer, so a member name and its suffix together must fit
        // in kNameBufferSize.
        char name[kNameBufferSize];
        std::strcpy(name, m.name);
        r.w.symbols.AppendNameSuffix(name, type);
        // No dimension table is passed, even for array members, so an index into such a member has
        // no declared bound.
        r.w.symbols.DeclareSymbol(name, m.chain, static_cast<int16_t>(m.type), m.offset, kKindGlobalMember, nullptr,
                                  0);
    }
    return type;
}

// Dimensions are given outermost first. The table is static so that the pointer handed to
// DeclareSymbol outlives this call; the eight slots are used in turn and the ninth call overwrites
// the first. No rig here declares more than two arrays, so their slots stay intact while it is in
// use. A slot holds at most four dimensions.
symbol* DeclareArray(ExprRig& r, const char* name, int32_t type, std::initializer_list<int16_t> dimensions,
                     uint32_t address = 0x8100) {
    static int16_t storage[8][4];
    static int next = 0;
    int16_t* dims = storage[next++ % 8];
    uint32_t chain = 0;
    int k = 0;
    for (int16_t d : dimensions) {
        dims[k] = d;
        // Each level takes four bits with the outermost lowest: {3, 4} gives kLevelArray |
        // kLevelArray << 4, matching dims[0] = 3 and dims[1] = 4.
        chain |= static_cast<uint32_t>(kLevelArray) << (4 * k);
        ++k;
    }
    symbol* s = r.w.symbols.DeclareSymbol(name, chain, static_cast<int16_t>(type), 0, kKindStatic, dims, k);
    s->address = address;
    return s;
}

// A cofunction of n instances, placed.
symbol* DeclareCofunction(ExprRig& r, const char* name, int instances) {
    symbol* f = r.Global(name, kTypeInt, kLevelFunction, 0x5000);
    // The instance count sits in the flags from bit 7 upwards: 2 instances set 0x100 and 5 set
    // 0x280. The lower flags that Global set are kept.
    f->flags = static_cast<uint16_t>(f->flags | (instances << 7));
    return f;
}

// Matches whole lines only and gives -1 when there is none; from lets a caller look for a line
// that must come after an earlier match.
int LineIndex(const std::vector<std::string>& lines, const std::string& wanted, std::size_t from = 0) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i] == wanted) return static_cast<int>(i);
    return -1;
}

// The net movement of SP over the lines that code generation wrote (Tarvex
// forms): pushes, pops, "add sp" and the "ld hl, n / add hl, sp / ld sp, hl"
// sequence.
int NetStackMovement(const std::vector<std::string>& lines) {
    int net = 0;
    // Holds the last number loaded into HL, since "ld sp, hl" moves SP by it once SP has been
    // added: "ld hl, 4 / add hl, sp / ld sp, hl" counts as +4. Lines are counted once in listing
    // order and jumps are not followed.
    int hl = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("push ", 0) == 0) net -= 2;
        else if (line.rfind("pop ", 0) == 0) net += 2;
        else if (line.rfind("add sp, ", 0) == 0) net += std::stoi(line.substr(8));
        else if (line == "inc sp") net += 1;
        else if (line == "dec sp") net -= 1;
        else if (line.rfind("ld hl, ", 0) == 0 && std::isdigit(static_cast<unsigned char>(line[7])))
            hl = std::stoi(line.substr(7));
        else if (line.rfind("ld hl, -", 0) == 0) hl = std::stoi(line.substr(7));
        else if (line == "ld sp, hl") net += hl;
    }
    return net;
}

// ---- indexing ----

TEST(Indexing, ConstantIndexesAreCheckedAgainstTheKnownDimension) {
    struct Case {
        const char* text;
        int errors448;
    };
    // The last valid index and the one after it are paired: "abc" has 4 bytes with its terminator,
    // so 3 passes and 4 is reported. m[1][4] would be element 8 of 12 in memory, yet it is
    // reported because each dimension is checked on its own. A negative index gives no message.
    for (const Case& c : {Case{"\"abc\"[3]", 0}, Case{"\"abc\"[4]", 1}, Case{"a[9]", 0}, Case{"a[10]", 1},
                          Case{"a[-1]", 0}, Case{"m[2][3]", 0}, Case{"m[1][4]", 1}}) {
        ExprRig r;
        DeclareArray(r, "a", kTypeInt, {10});
        DeclareArray(r, "m", kTypeInt, {3, 4}, 0x8200);
        object v = r.Compile(c.text);
        EXPECT_EQ(r.w.Count(448), c.errors448) << c.text;
        // The total equals the 448 count, so no other message may appear beside it.
        EXPECT_EQ(r.w.Messages().size(), static_cast<std::size_t>(c.errors448)) << c.text;
        EXPECT_TRUE(v.lvalue) << c.text;
        // The value 1 is expected for the reported cases too, a[10] among them; indexing a pointer
        // gives 0 instead.
        EXPECT_EQ(v.reservedWord, 1) << c.text;  // in bounds of a known array
        EXPECT_EQ(r.feed.Rest(), "") << c.text;
    }
}

TEST(Indexing, AConstantIndexAddsToTheStaticAddressWithoutCode) {
    ExprRig r;
    DeclareArray(r, "a", kTypeInt, {10});
    DeclareArray(r, "m", kTypeInt, {3, 4}, 0x8200);
    object v = r.Compile("a[3]");
    EXPECT_EQ(v.location, kLocStatic);
    // The value is the byte offset from the symbol, without its address 0x8100: 3 ints of 2 bytes
    // make 6.
    EXPECT_EQ(v.value, 6);
    EXPECT_EQ(v.typeChain, 0u);
    object row = r.Compile("m[2][1]");
    // A row of m is 4 ints or 8 bytes, so two rows and one int give 18.
    EXPECT_EQ(row.value, 2 * 8 + 2);
    EXPECT_EQ(row.type, kTypeInt);
    EXPECT_EQ(r.w.CodeHex(), "");
}

TEST(Indexing, SomethingElseIsNotIndexable) {
    ExprRig r;
    r.Global("i", kTypeInt);
    r.Compile("i[1]");
    // Fatal on failure, because the next line reads the first message.
    ASSERT_EQ(r.w.Count(447), 1);
    EXPECT_NE(r.w.Messages()[0].find("'i' of type 'int'"), std::string::npos) << r.w.Messages()[0];
}

TEST(Indexing, APointerIsLoadedAndTheElementIsAReference) {
    ExprRig r(kCpuTarvex);
    r.Global("p", kTypeInt, kLevelPointer, 0x8000);
    object v = r.Compile("p[2]");
    EXPECT_EQ(v.location, kLocPrimary);
    EXPECT_TRUE(v.lvalue);
    EXPECT_EQ(v.typeChain, 0u);
    EXPECT_EQ(v.reservedWord, 0);  // no known dimension
    EXPECT_TRUE(r.w.Messages().empty());
    // The address 0x8000 appears low byte first.
    EXPECT_NE(r.w.CodeHex().find("2A 00 80"), std::string::npos) << r.w.CodeHex();  // ld hl, (p)
}

TEST(Indexing, TheRunTimeCheckNeedsDebugCodeAndIndexChecks) {
    const uint8_t both = kCodeDebug | kCodeIndexCheck;
    for (uint8_t attributes : {both, static_cast<uint8_t>(kCodeDebug), static_cast<uint8_t>(kCodeIndexCheck)}) {
        ExprRig r;
        r.parseState.FunctionAttributes.first = attributes;
        r.Global("i", kTypeInt, 0, 0x8000);
        DeclareArray(r, "a", kTypeInt, {10});
        r.Compile("a[i]");
        const std::string code = r.w.CodeHex();
        // 21 F6 FF loads HL with -10, the negated dimension, and 19 adds the index from DE. Index
        // 9 gives 0xFFFF without carry, while 10 wraps to 0 with carry, so the conditional call is
        // taken just for indexes outside 0 to 9; a negative index, being large when unsigned,
        // carries as well. With one attribute missing, the load of -10 must not appear at all.
        if (attributes == both)
            EXPECT_EQ(code.rfind("ED 5B 00 80 21 F6 FF 19 EB DC", 0), 0u) << code;  // ld de,(i); ... call c
        else
            EXPECT_EQ(code.find("21 F6 FF"), std::string::npos) << code;
    }
    // A constant index is settled while compiling, so no code is expected even with both
    // attributes on.
    ExprRig constant;
    constant.parseState.FunctionAttributes.first = both;
    DeclareArray(constant, "a", kTypeInt, {10});
    constant.Compile("a[4]");
    EXPECT_EQ(constant.w.CodeHex(), "");
}

TEST(Indexing, TheTarvexJumpsOverTheBoundCall) {
    ExprRig r(kCpuTarvex);
    r.parseState.FunctionAttributes.first = kCodeDebug | kCodeIndexCheck;
    r.Global("c", kTypeChar, 0, 0x8000);
    DeclareArray(r, "a", kTypeInt, {10});
    r.Compile("a[c]");
    const auto& lines = r.w.lines;
    const int exchange = LineIndex(lines, "ex de, hl");  // a char goes through HL into DE
    ASSERT_GE(exchange, 0);
    // Searching on from the exchange makes sure that the addition found is the one after the index
    // reached DE.
    const int add = LineIndex(lines, "add hl, de", static_cast<std::size_t>(exchange));
    ASSERT_GE(add, 0);
    EXPECT_EQ(lines[static_cast<std::size_t>(add) + 1], "ex de, hl");
    ASSERT_EQ(lines[static_cast<std::size_t>(add) + 2].rfind("jr nc, ", 0), 0u);
    // The text after "jr nc, " is the label that an index within bounds jumps to, past the call.
    const std::string label = lines[static_cast<std::size_t>(add) + 2].substr(7);
    EXPECT_EQ(lines[static_cast<std::size_t>(add) + 3], label + ":");  // the call is emitted as bytes
    EXPECT_NE(r.w.CodeHex().find("CD"), std::string::npos);
}

// ---- indexed cofunctions ----

TEST(IndexedCofunctions, TheIndexCodeLiesBetweenTheNumberedLabels) {
    ExprRig r;
    DeclareCofunction(r, "g", 2);
    r.Global("k", kTypeInt, 0, 0x8000);
    r.Compile("g[k]");
    const auto& lines = r.w.lines;
    // The load of k is emitted as bytes and is missing from these lines, so it is looked for in
    // the hex code below. Normal flow takes the first jp over the index code; entering at the _1
    // label runs it and leaves through the jp to the _2 label.
    ASSERT_EQ(lines.size(), 4u) << lines.size();
    ASSERT_EQ(lines[0].rfind("jp ", 0), 0u);
    const std::string skip = lines[0].substr(3);
    EXPECT_EQ(lines[1], "cofif_0001_1:");
    EXPECT_EQ(lines[2], "jp cofif_0001_2");
    EXPECT_EQ(lines[3], skip + ":");
    EXPECT_NE(r.w.CodeHex().find("2A 00 80"), std::string::npos);  // k into HL
    EXPECT_TRUE(r.w.Messages().empty());

    // Clearing the lines lets the index 1 below refer to the second expression alone. The call
    // number goes on counting within the rig, which gives its labels 0002.
    r.w.lines.clear();
    r.Compile("g[k]");
    EXPECT_EQ(LineIndex(r.w.lines, "cofif_0002_1:"), 1);
    EXPECT_EQ(r.cofunctionCalls.IndexedCallNumber, 2);
}

TEST(IndexedCofunctions, IndexMustMatchTheInstanceCount) {
    ExprRig r;
    DeclareCofunction(r, "f", 1);
    DeclareCofunction(r, "g", 2);
    // An index on a single instance gives 2017, and no index on two instances gives 2018. The last
    // compile, a single instance without an index, must leave the total at two.
    r.Compile("f[0]");
    EXPECT_EQ(r.w.Count(2017), 1);
    r.Compile("g");
    EXPECT_EQ(r.w.Count(2018), 1);
    r.Compile("f");
    EXPECT_EQ(r.w.Messages().size(), 2u);
}

// ---- function designators ----

TEST(FunctionDesignators, BecomeOneObjectArrays) {
    ExprRig r;
    symbol* f = r.Global("f", kTypeInt, kLevelFunction, 0x5000);
    object v = r.Compile("f");
    // The array level is outermost, in the low four bits, with the function level beneath it; the
    // dimension of 1 goes with that array.
    EXPECT_EQ(v.typeChain, static_cast<uint32_t>(kLevelFunction << 4 | kLevelArray));
    ASSERT_NE(v.dimensions, nullptr);
    EXPECT_EQ(v.dimensions[0], 1);
    EXPECT_EQ(f->moreFlags & kSymViaRootStub, 0);
    EXPECT_TRUE(r.w.Messages().empty());
}

TEST(FunctionDesignators, AnXmemFunctionNeedsItsRootStub) {
    ExprRig r(kCpuTarvex);
    symbol* f = r.Global("farf", kTypeInt, kLevelFunction, 0x0E000);
    // The address is replaced by one with 0x30 in the upper 16 bits and 0xE010 in the lower, which
    // is what makes the function need a stub.
    f->address = (0x30u << 16) | 0xE010u;
    r.Compile("farf");
    ASSERT_EQ(r.w.Count(446), 1);
    EXPECT_NE(r.w.Messages()[0].find("farf"), std::string::npos);

    ExprRig bouncers(kCpuTarvex);
    // With this switch the same function is accepted: instead of message 446 the symbol gets
    // kSymViaRootStub.
    bouncers.w.switches.noBouncers = true;
    symbol* g = bouncers.Global("farf", kTypeInt, kLevelFunction, (0x30u << 16) | 0xE010u);
    bouncers.Compile("farf");
    EXPECT_NE(g->moreFlags & kSymViaRootStub, 0);
    EXPECT_TRUE(bouncers.w.Messages().empty());
}

// ---- members ----

TEST(Members, AStaticStructureAddsTheOffsetWithoutCode) {
    ExprRig r;
    const int s = DeclareStruct(r, "S", 6, {{"a", kTypeInt, 0, 0}, {"m", kTypeLong, 0, 2}});
    r.Global("s", s, 0, 0x8000);
    object v = r.Compile("s.m");
    EXPECT_EQ(v.location, kLocStatic);
    EXPECT_EQ(v.value, 2);
    EXPECT_EQ(v.type, kTypeLong);
    EXPECT_TRUE(v.lvalue);
    EXPECT_EQ(r.w.CodeHex(), "");
    EXPECT_TRUE(r.w.Messages().empty());
}

TEST(Members, ThroughAPointerTheOffsetIsAddedAtRunTime) {
    ExprRig r(kCpuTarvex);
    const int s = DeclareStruct(r, "S", 6, {{"a", kTypeChar, 0, 0}, {"m", kTypeInt, 0, 3}});
    r.Global("p", s, kLevelPointer, 0x8000);
    object v = r.Compile("p->m");
    EXPECT_EQ(v.location, kLocPrimary);
    EXPECT_TRUE(v.lvalue);
    EXPECT_TRUE(v.assignable);
    EXPECT_EQ(v.type, kTypeInt);
    const std::string code = r.w.CodeHex();
    EXPECT_EQ(code.rfind("2A 00 80", 0), 0u) << code;  // ld hl, (p)
    // Checks just that more code follows the load of p, without fixing which instructions add the
    // offset 3.
    EXPECT_GT(code.size(), std::string("2A 00 80").size()) << code;
    EXPECT_TRUE(r.w.Messages().empty());
}

TEST(Members, BadAccessesAre449) {
    // In order: a dot on an int, an unknown member, an arrow on an int, and an arrow on a
    // structure that is not a pointer.
    for (const char* text : {"x.m", "s.nosuch", "i->m", "s->m"}) {
        ExprRig r;
        const int s = DeclareStruct(r, "S", 2, {{"m", kTypeInt, 0, 0}});
        r.Global("s", s, 0, 0x8000);
        r.Global("x", kTypeInt, 0, 0x8002);
        r.Global("i", kTypeInt, 0, 0x8004);
        r.Compile(text);
        EXPECT_EQ(r.w.Count(449), 1) << text;
        // The whole text is consumed despite the error, so nothing is left over to cause further
        // messages.
        EXPECT_EQ(r.feed.Rest(), "") << text;
    }
}

struct StackedMemberCase {
    const char* member;
    int32_t type;
    int16_t offset;
};

TEST(Members, AMemberOfAStructureResultIsPoppedAndTheRestRemoved) {
    for (const StackedMemberCase& c : {StackedMemberCase{"m", kTypeInt, 2}, StackedMemberCase{"c", kTypeChar, 1},
                                       StackedMemberCase{"z", kTypeChar, 5}, StackedMemberCase{"l", kTypeLong, 0}}) {
        ExprRig r(kCpuTarvex);
        // The members overlap like those of a union, which does no harm as each case reads one of
        // them. They cover the start, the middle and the last byte of the 6 on the stack.
        const int s = DeclareStruct(r, "S", 6,
                                    {{"l", kTypeLong, 0, 0}, {"c", kTypeChar, 0, 1}, {"m", kTypeInt, 0, 2},
                                     {"z", kTypeChar, 0, 5}});
        r.Global("f", s, kLevelFunction, 0x5000);
        object v = r.Compile(std::string("f().") + c.member);
        EXPECT_EQ(v.location, kLocPrimary) << c.member;
        EXPECT_EQ(v.type, c.type) << c.member;
        // The structure is gone from the stack by now, so the result is a plain value that cannot
        // be assigned to.
        EXPECT_FALSE(v.lvalue) << c.member;
        // The compiler's own stack count and the movement read from the emitted lines are checked
        // separately, since one could be balanced while the other is not.
        EXPECT_EQ(r.w.state.RunningStackOffset, 0) << c.member;
        EXPECT_EQ(NetStackMovement(r.w.lines), 0) << c.member;
        EXPECT_TRUE(r.w.Messages().empty()) << c.member;
    }
}

// An element of an array member is read while the structure is still on the
// stack, then the structure goes; the array itself has no value to take.
TEST(Members, AnArrayMemberOfAStructureResultGivesItsElementsOnly) {
    const struct {
        const char* text;
        int message;
    } cases[] = {{"f().v[3]", 0}, {"f().v[i]", 0}, {"f().v", 6920}, {"f().p[1]", 6920}};
    for (const auto& c : cases) {
        ExprRig r(kCpuTarvex);
        const int point = DeclareStruct(r, "P", 4, {{"x", kTypeInt, 0, 0}, {"y", kTypeInt, 0, 2}});
        // v fills bytes 2 to 11 with 5 ints and p bytes 12 to 19 with 2 points. f().p[1] is still
        // refused, because the element is itself a structure.
        const int s = DeclareStruct(r, "S", 20, {{"n", kTypeInt, 0, 0}, {"v", kTypeInt, kLevelArray, 2},
                                                 {"p", point, kLevelArray, 12}});
        r.Global("f", s, kLevelFunction, 0x5000);
        r.Global("i", kTypeInt, 0, 0x8004);
        const object v = r.Compile(c.text);
        // Checked before the error cases leave the loop: the structure must be removed from the
        // stack even when 6920 is reported.
        EXPECT_EQ(r.w.state.RunningStackOffset, 0) << c.text;
        EXPECT_EQ(NetStackMovement(r.w.lines), 0) << c.text;
        if (c.message) {
            EXPECT_EQ(r.w.Count(c.message), 1) << c.text;
            continue;
        }
        EXPECT_EQ(v.location, kLocPrimary) << c.text;
        EXPECT_EQ(v.type, kTypeInt) << c.text;
        EXPECT_FALSE(v.lvalue) << c.text;
        EXPECT_TRUE(r.w.Messages().empty()) << c.text;
    }
}

// ---- dereference and sizes ----

TEST(Dereference, OnlyArraysAndPointers) {
    ExprRig r;
    // A plain int has no level to remove, so this is reported as 459.
    object i = MakeObject::FromTypeAndLocation(kTypeInt, 0, kLocStatic, true);
    r.compiler.DereferenceOperand(i);
    EXPECT_EQ(r.w.Count(459), 1);

    object pointer = MakeObject::FromTypeAndLocation(kTypeInt, kLevelPointer, kLocPrimary, false);
    r.compiler.DereferenceOperand(pointer);
    EXPECT_EQ(pointer.typeChain, 0u);
    // Dereferencing a pointer value gives an lvalue, although the pointer itself was not one.
    EXPECT_TRUE(pointer.lvalue);

    static const int16_t dims[] = {3, 4};
    object rows = MakeObject::FromTypeAndLocation(kTypeInt, kLevelArray | kLevelArray << 4, kLocStatic, false);
    rows.dimensions = dims;
    r.compiler.DereferenceOperand(rows);
    EXPECT_EQ(rows.typeChain, static_cast<uint32_t>(kLevelArray));
    // Removing the outer level also moves the dimension pointer on by one, so that it still
    // matches the remaining chain: the row has dimension 4. What is left is an array, hence no
    // lvalue.
    EXPECT_EQ(rows.dimensions, dims + 1);
    EXPECT_FALSE(rows.lvalue);
}

TEST(SizeOfOperand, WalksTheLevelsBelowTheTop) {
    ExprRig r;
    static const int16_t dims[] = {3, 4};
    object matrix = MakeObject::FromTypeAndLocation(kTypeInt, kLevelArray | kLevelArray << 4, kLocStatic, false);
    matrix.dimensions = dims;
    EXPECT_EQ(r.compiler.SizeOfOperand(matrix), 8);  // one row of 4 ints

    object pointerToPointer = MakeObject::FromTypeAndLocation(kTypeLong, kLevelPointer | kLevelPointer << 4, 1, true);
    // Dropping the top level leaves a pointer of 2 bytes; for the pointer to long below it leaves
    // the long itself, 4 bytes. A scalar has no level to drop and gives 0.
    EXPECT_EQ(r.compiler.SizeOfOperand(pointerToPointer), 2);
    object pointerToLong = MakeObject::FromTypeAndLocation(kTypeLong, kLevelPointer, 1, true);
    EXPECT_EQ(r.compiler.SizeOfOperand(pointerToLong), 4);
    object scalar = MakeObject::FromTypeAndLocation(kTypeLong, 0, 1, true);
    EXPECT_EQ(r.compiler.SizeOfOperand(scalar), 0);

    // The array below the pointer needs a dimension for its size, and none is set here, so 450 is
    // reported.
    object missing = MakeObject::FromTypeAndLocation(kTypeInt, kLevelPointer | kLevelArray << 4, 1, true);
    r.compiler.SizeOfOperand(missing);
    EXPECT_EQ(r.w.Count(450), 1);
}

TEST(IncDecOperator, IsConsumedWhole) {
    ExprRig r;
    r.Load({" ++x"});
    // A leading blank is skipped and both characters are consumed, though the result is a string
    // of one.
    EXPECT_STREQ(r.compiler.ScanIncDecOperator(), "+");
    EXPECT_EQ(r.feed.Rest(), "x");
    r.Load({"--"});
    EXPECT_STREQ(r.compiler.ScanIncDecOperator(), "-");
    r.Load({"+-"});
    // Two different signs are not this operator, and the text stays in place for whatever parses
    // it next.
    EXPECT_EQ(r.compiler.ScanIncDecOperator(), nullptr);
    EXPECT_EQ(r.feed.Rest(), "+-");
}

// ---- built-in functions ----

int MatchBuiltin(ExprRig& r) {
    const char* name = nullptr;
    // Gives the number of the built-in function, or 0 when the text is to be treated as an
    // ordinary name; the name output is not needed here.
    return r.compiler.MatchBuiltinFunction(name);
}

TEST(Builtins, ANameIsBuiltInOnlyWhileItsFunctionIsDeclaredAndUnplaced) {
    {
        ExprRig r;
        r.Load({"BIT(x, 1)"});
        EXPECT_EQ(MatchBuiltin(r), 0);
        EXPECT_EQ(r.feed.Rest(), "BIT(x, 1)");
    }
    {
        ExprRig r;
        r.Global("BIT", kTypeInt, kLevelFunction, 0);
        r.Load({"BIT(x, 1)"});
        EXPECT_EQ(MatchBuiltin(r), 4);
        EXPECT_EQ(r.feed.Rest(), "(x, 1)");
        // The match takes the whole identifier, so BITS does not count as BIT followed by S.
        r.Load({"BITS"});
        EXPECT_EQ(MatchBuiltin(r), 0);
    }
    {
        ExprRig r;
        r.Global("BIT", kTypeInt, kLevelFunction, 0x5000);  // placed: an ordinary function
        r.Load({"BIT"});
        EXPECT_EQ(MatchBuiltin(r), 0);
    }
    // The processor decides as well: the same declaration matches as 17 on the Tarvex and not at
    // all on the Z180.
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        ExprRig r(cpu);
        r.Global("ipset", kTypeInt, kLevelFunction, 0);
        r.Load({"ipset(1)"});
        EXPECT_EQ(MatchBuiltin(r), cpu == kCpuTarvex ? 17 : 0);
    }
}

TEST(Builtins, BitIsCheckedThenCompiledInlineFromTheSameText) {
    auto compile = [](const std::vector<std::string>& lines, std::string& code, int& sites) {
        ExprRig r(kCpuTarvex);
        r.Global("BIT", kTypeInt, kLevelFunction, 0);
        // Address 0 leaves q unplaced, so each use of it in the code is recorded as a pending
        // fixup that can be counted.
        r.Global("q", kTypeChar, 0, 0);
        r.Load(lines);
        object v{};
        r.compiler.CompileExpression(v, 1);
        EXPECT_EQ(v.type, kTypeUnsigned);
        EXPECT_EQ(v.location, kLocPrimary);
        EXPECT_TRUE(r.w.Messages().empty());
        EXPECT_EQ(r.w.Count(668), 0);
        EXPECT_EQ(r.feed.Rest(), "");
        EXPECT_TRUE(r.w.frontEnd.blocks.blockStack.empty());
        const MVFixupRec* local = r.w.fixups.FindLocal("q");
        const MVFixupRec* global = r.w.fixups.FindGlobal("q");
        // The arguments are read twice, once for the check and once for the code. A single fixup
        // site shows that the first reading left none behind; the local and the global record are
        // added up, as either may hold it.
        sites = static_cast<int>((local ? local->pending.size() : 0) + (global ? global->pending.size() : 0));
        code = r.w.CodeHex();
        EXPECT_NE(std::find(r.w.lines.begin(), r.w.lines.end(), "bit 3, (hl)"), r.w.lines.end());
    };
    std::string oneLine, split;
    int oneLineSites = 0, splitSites = 0;
    compile({"BIT(q + 1, 3)"}, oneLine, oneLineSites);
    // The list runs over a line end, so going back to its start must also work across lines, and
    // the code must equal that of the single line.
    compile({"BIT(q + 1,", "   3)"}, split, splitSites);
    EXPECT_EQ(oneLineSites, 1);
    EXPECT_EQ(splitSites, 1);
    EXPECT_EQ(split, oneLine);
}

TEST(Builtins, SetAndResAreVoid) {
    for (const char* text : {"SET(p, 1)", "RES(p, 9)"}) {
        ExprRig r(kCpuTarvex);
        // The first three characters of the text are the name of the function to declare.
        r.Global(std::string(text, 3).c_str(), kTypeInt, kLevelFunction, 0);
        r.Global("p", kTypeChar, kLevelPointer, 0x8000);
        object v = r.Compile(text);
        EXPECT_EQ(v.type, kTypeVoid) << text;
        EXPECT_TRUE(r.w.Messages().empty()) << text;
    }
}

TEST(Builtins, TheArgumentCheckUsesTheLowerCaseFunction) {
    ExprRig r(kCpuTarvex);
    r.prototypeChecks = true;
    r.Global("BIT", kTypeInt, kLevelFunction, 0);
    r.Global("bit", kTypeInt, kLevelFunction, 0);
    // The prototype is stored under "bit" alone and has two parameters before the end mark, so the
    // third argument of BIT(p, 1, 2) gives 715.
    r.prototypes["bit"] = {{0, kTypeVoid, kLevelPointer}, {0, kTypeInt, 0}, {kParameterListEnd, 0, 0}};
    r.Global("p", kTypeChar, kLevelPointer, 0x8000);
    r.Compile("BIT(p, 1, 2)");
    EXPECT_EQ(r.w.Count(715), 1);
}

TEST(Builtins, CofuncMaxInstanceGivesTheInstanceCount) {
    ExprRig r;
    r.Global("CofuncMaxInstance", kTypeInt, kLevelFunction, 0);
    DeclareCofunction(r, "f", 5);
    r.Global("x", kTypeInt, 0, 0x8000);
    object v = r.Compile("CofuncMaxInstance( f )");
    EXPECT_EQ(v.location, kLocConstant);
    // The 5 comes from the flags of f and is known while compiling, hence a constant.
    EXPECT_EQ(v.value, 5);
    EXPECT_EQ(v.type, kTypeInt);
    // One argument is a name that is no cofunction, the other no name at all. Both give 2016 and a
    // result in the primary location instead of a constant.
    for (const char* text : {"CofuncMaxInstance(x)", "CofuncMaxInstance(+)"}) {
        ExprRig bad;
        bad.Global("CofuncMaxInstance", kTypeInt, kLevelFunction, 0);
        bad.Global("x", kTypeInt, 0, 0x8000);
        object w = bad.Compile(text);
        EXPECT_EQ(bad.w.Count(2016), 1) << text;
        EXPECT_EQ(w.location, kLocPrimary) << text;
    }
}

TEST(Builtins, IpsetAndIpres) {
    ExprRig r(kCpuTarvex);
    r.Global("ipset", kTypeInt, kLevelFunction, 0);
    r.Global("ipres", kTypeInt, kLevelFunction, 0);
    object set = r.Compile("ipset(2)");
    // The result is void although the declaration above says int.
    EXPECT_EQ(set.type, kTypeVoid);
    object res = r.Compile("ipres( )");
    EXPECT_EQ(res.type, kTypeVoid);
    // The lines of both calls add up in the rig: ipset saves ip before setting it, and ipres only
    // restores it, so the two belong in pairs.
    EXPECT_EQ(r.w.lines, (std::vector<std::string>{"push ip", "ipset 2", "pop ip"}));
    EXPECT_TRUE(r.w.Messages().empty());
}

TEST(Builtins, WithoutItsArgumentListTheNameIsTheFunction) {
    ExprRig r;
    symbol* bit = r.Global("BIT", kTypeInt, kLevelFunction, 0);
    object v = r.Compile("BIT");
    EXPECT_EQ(v.sym, bit);
    // Without a parenthesis the name goes the way of other function designators and gets the array
    // level on top, even though BIT is unplaced.
    EXPECT_EQ(OutermostLevel(v.typeChain), static_cast<uint32_t>(kLevelArray));
}

}  // namespace
