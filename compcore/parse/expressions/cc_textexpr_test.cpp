// The text-level expression compiler: sizeof of an expression is the size of
// the value the code compiler makes for it, and reading the operand emits
// nothing.
#include "cc_textexpr.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "compile_harness.h"
#include "textexpr_fixture.h"

namespace {

// The sizes expected below follow from these declarations: a char takes 1 byte, an int or a
// pointer 2, a long or a float 4. struct S is 1 + 2 = 3 bytes with no padding, and arr is 10 * 2 =
// 20.
constexpr const char* kTextGlobals =
    "char a, b; int i, *p; long l, m, gl, *lp; int arr[10]; struct S { char c; int m; } s, *ps; unsigned n;";
constexpr const char* kPrototypes = "struct S mk(void); cofunc int cf(void); unsigned int BIT(void *, int);";

// The globals and prototypes every case of the table sees.
void DeclareTableWorld(TextExprRig& r) {
    // The globals come first because the prototype of mk returns struct S, which they declare.
    r.Declare(kTextGlobals);
    r.Declare(kPrototypes);
    // The cofunction's instance count is set by hand on its symbol, in the flag bits from bit 7
    // upward.
    symbol* cofunction = r.w.symbols.LookupSymbol("cf", false, r.w.symbols.global);
    ASSERT_NE(cofunction, nullptr);
    cofunction->flags |= 1 << 7;  // one instance
    // ASSERT leaves this helper alone, not the test that called it. The declarations must be
    // silent, because the cases count messages exactly.
    ASSERT_TRUE(r.w.Messages().empty()) << r.w.Messages()[0];
}

// One row: the operand as it stands between the parentheses of sizeof, the size it must give, and
// at most one message number.
struct TextSizeCase {
    const char* operand;
    int16_t size;
    int message;  // 0: none expected
};

TEST(TextSizeof, SizeIsThatOfTheValueTheCodeMakes) {
    // The sizes show where a value widens. Two chars added stay a char (1), while "|" and "*" make
    // an int (2). A comparison or a logical operator gives an int whatever its operands are, so "l
    // == m" is 2. The arms of "?:" merge, so 1 and 2L give a long. An operand in error still has a
    // size: "s.q" stays the 3 bytes of the structure.
    const TextSizeCase cases[] = {
        {"a + l", 4, 0},      {"a + b", 1, 0},     {"a == b", 2, 0},    {"l == m", 2, 0},
        {"a && l", 2, 0},     {"!l", 2, 0},        {"l | m", 4, 0},     {"a | b", 2, 0},
        {"a * b", 2, 0},      {"i ? 1 : 2L", 4, 0}, {"(char)i", 1, 0},  {"arr", 20, 0},
        {"arr + 1", 2, 0},    {"1 + lp", 2, 0},    {"p - p", 2, 0},     {"&gl", 2, 0},
        {"*ps", 3, 0},        {"*i", 2, 459},      {"s.m", 2, 0},       {"ps->m", 2, 0},
        {"s.q", 3, 449},      {"mk()", 3, 0},      {"f", 2, 493},       {"\"abc\"", 4, 0},
        {"cf()", 2, 2049},    {"BIT(&i, 3)", 2, 0}, {"sizeof(l)", 2, 0},
    };
    for (const TextSizeCase& c : cases) {
        // A fresh rig for each row keeps the messages and symbols of one operand out of the counts
        // of the next.
        TextExprRig r;
        DeclareTableWorld(r);
        EXPECT_EQ(r.SizeOf(c.operand), c.size) << c.operand;
        // Nothing may be left unread: a level that stopped early could still give the right size.
        EXPECT_EQ(r.feed.Rest(), "") << c.operand;
        const std::vector<std::string> messages = r.w.Messages();
        if (c.message) {
            // The two checks work together: the total excludes extra messages, and the count ties
            // the single one to its number.
            EXPECT_EQ(messages.size(), 1u) << c.operand;
            EXPECT_EQ(r.w.Count(c.message), 1) << c.operand;
        } else {
            // The streamed text is evaluated on failure alone, so messages[0] is not touched when
            // the list is empty.
            EXPECT_TRUE(messages.empty()) << c.operand << ": " << messages[0];
        }
        EXPECT_TRUE(r.NothingEmitted()) << c.operand;
    }
}

// More shapes over the same globals: assignments, commas, casts, prefix and
// postfix operators, indexing, addresses and type names inside the operand.
TEST(TextSizeof, EveryLevelGivesItsValueType) {
    // Rows worth knowing before a level is changed: an assignment has the type of its left side,
    // so "a += l" is 1. A minus on a char stays a char. "&arr" is a 2-byte address, yet "*&arr" is
    // the whole array of 20 bytes. "a < b << 2" shifts first and then compares, giving an int.
    // 70000 does not fit 16 bits and is therefore a long.
    const TextSizeCase cases[] = {
        {"l = a", 4, 0},           {"a += l", 1, 0},          {"s = s", 3, 0},         {"a, l", 4, 0},
        {"-a", 1, 0},              {"~a", 1, 0},              {"+l", 4, 0},            {"-l", 4, 0},
        {"i++", 2, 0},             {"++a", 1, 0},             {"l--", 4, 0},           {"arr[1]", 2, 0},
        {"\"abc\"[1]", 1, 0},      {"&arr", 2, 0},            {"*&arr", 20, 0},        {"(char *)arr", 2, 0},
        {"&mk", 2, 0},             {"i ? p : 0", 2, 0},       {"i ? 0 : lp", 2, 0},    {"i ? arr : arr", 2, 0},
        {"a < b << 2", 2, 0},      {"l >> 1", 4, 0},          {"a << 1", 2, 0},        {"l / a % 3", 4, 0},
        {"a ^ l", 4, 0},           {"a & b", 2, 0},           {"l || 0", 2, 0},        {"0 && a", 2, 0},
        {"(l)", 4, 0},             {"sizeof(struct S) + a", 2, 0}, {"(long)a * b", 4, 0}, {"ps->c", 1, 0},
        {"&s", 2, 0},              {"*&s", 3, 0},             {"(l + a)", 4, 0},       {"sizeof l", 2, 0},
        {"lp - lp", 2, 0},         {"p + l", 2, 0},           {"'x'", 1, 0},           {"3.5", 4, 0},
        {"70000", 4, 0},           {"s.c", 1, 0},             {"(&s)->m", 2, 0},       {"(unsigned char)l", 1, 0},
    };
    // No row here names a message, so the loop demands silence from each of them.
    for (const TextSizeCase& c : cases) {
        TextExprRig r;
        DeclareTableWorld(r);
        EXPECT_EQ(r.SizeOf(c.operand), c.size) << c.operand;
        EXPECT_EQ(r.feed.Rest(), "") << c.operand;
        const std::vector<std::string> messages = r.w.Messages();
        EXPECT_TRUE(messages.empty()) << c.operand << ": " << messages[0];
        EXPECT_TRUE(r.NothingEmitted()) << c.operand;
    }
}

// Unlike TextSizeCase, a row here can expect several messages from one operand, or none.
struct TextMessageCase {
    const char* operand;
    int16_t size;
    std::vector<int> messages;  // each expected once; nothing else
};

// A world with a second structure, function pointers, an indexed cofunction,
// a function in extended memory, a prototype and a typedef.
void DeclareErrorWorld(TextExprRig& r) {
    // The table world must exist first: pf below points to a function returning struct S.
    DeclareTableWorld(r);
    r.Declare("struct T { long x; } t; struct S (*pf)(); int (*pi)(); typedef int word;");
    r.Declare("cofunc int cg(void); int xf(void); int h(int); int f2(int, int); void SET(void *, int);");
    r.Declare("int CofuncMaxInstance();");
    SymbolTables& symbols = r.w.symbols;
    // Three instances against the single one of cf: "cg()" without an index and "cf[1]()" with one
    // are the two opposite errors, 2018 and 2017.
    symbols.LookupSymbol("cg", false, symbols.global)->flags |= 3 << 7;  // three instances
    symbol* xf = symbols.LookupSymbol("xf", false, symbols.global);
    // Kind and address are set directly, so that "&xf" meets a function at an extended address and
    // reports 446.
    xf->kind = kKindStatic;
    xf->address = 0x0001E100;  // above the window start
    // A parameter list is closed by an entry of its own kind, which is no parameter: h takes one
    // int and f2 takes two.
    r.prototypes["h"] = {{0, kTypeInt, 0}, {kParameterListEnd, 0, 0}};
    r.prototypes["f2"] = {{0, kTypeInt, 0}, {0, kTypeInt, 0}, {kParameterListEnd, 0, 0}};
    r.prototypeChecks = true;
    r.missingArgumentWarnings = true;
    ASSERT_TRUE(r.w.Messages().empty()) << r.w.Messages()[0];
}

TEST(TextSizeof, ErrorsAreReportedAndTheOperandStaysPlausible) {
    // Each row pairs an error with the size that survives it. "(l" reports the missing parenthesis
    // and is still a long, 4. In "f2(p, h(1))" the inner call is correct, so the single 710
    // belongs to p: reading h's argument must not disturb the checks of the outer call. In the row
    // with BIT, neither the undeclared zz nor the parentheses inside the string cause a message.
    const TextMessageCase cases[] = {
        {"i(3)", 2, {445}},
        {"i[0]", 2, {447, 459}},
        {"i.m", 2, {449}},
        {"ps.m", 2, {449}},
        {"s->m", 3, {449}},
        {"(void)i", 0, {399}},
        {"(int[2][3])p", 2, {444}},
        {"mk", 0, {2132}},
        {"1 = i", 2, {442}},
        {"s = t", 3, {436, 439}},
        {"pf()", 3, {2050}},
        {"cg()", 2, {2018, 2049}},
        {"cf[1]()", 2, {2017, 2049}},
        {"&xf", 2, {446}},
        {"h(1, 2)", 2, {715}},
        {"h()", 2, {716}},
        {"h(p)", 2, {710}},
        {"h(s)", 2, {709}},
        {"q", 2, {493}},
        {"$", 2, {452}},
        {"(l", 4, {2051}},
        {"word", 2, {520}},
        {"i ? p : lp", 2, {401}},
        {"i ? p : 1", 2, {401}},
        {"f2(p, h(1))", 2, {710}},
        {"f2(1)", 2, {716, 716}},
        {"SET(&i, 1)", 0, {399}},
        {"BIT(zz, \")(\") + l", 4, {}},
        {"CofuncMaxInstance(cg) + a", 2, {}},
        {"CofuncMaxInstance(i)", 2, {2016}},
    };
    for (const TextMessageCase& c : cases) {
        TextExprRig r;
        DeclareErrorWorld(r);
        EXPECT_EQ(r.SizeOf(c.operand), c.size) << c.operand;
        // The total must match as well, or a message that the row does not list would pass unseen.
        EXPECT_EQ(r.w.Messages().size(), c.messages.size()) << c.operand;
        // A number listed twice must be reported twice: "f2(1)" lists 716 two times, so both sides
        // of the comparison are 2.
        for (int number : c.messages)
            EXPECT_EQ(r.w.Count(number), std::count(c.messages.begin(), c.messages.end(), number))
                << c.operand << " " << number;
        EXPECT_TRUE(r.NothingEmitted()) << c.operand;
    }
}

TEST(TextSizeof, CastsAndTypeNamesGiveTheirTypes) {
    // The type name decides the size, and a "*" in front takes one level off: "(struct S *)p" is a
    // 2-byte pointer, "*(struct S *)p" the 3-byte structure, and "*(char (*)[5])p" an array of 5
    // chars.
    const TextSizeCase cases[] = {
        {"(word)l", 2, 0},           {"sizeof(word) + l", 4, 0},   {"(struct S *)p", 2, 0},
        {"*(struct S *)p", 3, 0},    {"*(char (*)[5])p", 5, 0},    {"(long *)p + 1", 2, 0},
        {"*(long *)p", 4, 0},        {"(void *)p", 2, 0},          {"((struct T *)p)->x", 4, 0},
        {"(unsigned)a", 2, 0},       {"(char)(l + 1)", 1, 0},      {"sizeof(char *) * l", 4, 0},
    };
    for (const TextSizeCase& c : cases) {
        TextExprRig r;
        // The larger world is needed for the typedef word and for struct T.
        DeclareErrorWorld(r);
        EXPECT_EQ(r.SizeOf(c.operand), c.size) << c.operand;
        EXPECT_EQ(r.feed.Rest(), "") << c.operand;
        const std::vector<std::string> messages = r.w.Messages();
        EXPECT_TRUE(messages.empty()) << c.operand << ": " << messages[0];
        EXPECT_TRUE(r.NothingEmitted()) << c.operand;
    }
}

// The one trace a sizeof operand may leave: a called undeclared name is
// declared as a function returning int.
TEST(TextSizeof, AnUndeclaredNameCalledIsDeclared) {
    TextExprRig r;
    DeclareTableWorld(r);
    // The sum of the int that g returns and a char is an int, hence 2.
    EXPECT_EQ(r.SizeOf("g(1) + a"), 2);
    EXPECT_TRUE(r.w.Messages().empty());
    const symbol* g = r.w.symbols.LookupSymbol("g", false, r.w.symbols.global);
    // The symbol must exist before its fields are read below.
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, kTypeInt);
    // The return type sits in the type field, and the chain records that the name is a function.
    EXPECT_EQ(OutermostLevel(g->chain), kLevelFunction);
    EXPECT_TRUE(r.NothingEmitted());
}

// Type names inside the operand use the declaration state; the state the
// caller had is back afterwards.
TEST(TextSizeof, TheDeclarationStateIsKept) {
    TextExprRig r;
    DeclareTableWorld(r);
    // A reference to the live record, not a copy: the checks at the end read what the compiler
    // left in it.
    DeclaratorState& d = r.typeNameReader.Declarator();
    // The record is set up as if a "long *" were being declared, with values that neither type
    // name in the operand would leave behind.
    d.chain = kLevelPointer;
    d.baseType = kTypeLong;
    d.size = 2;
    // The cast and the inner sizeof each read a type name. The result is a char plus an unsigned
    // constant, so the size is 2, not the 6 bytes of int[3].
    EXPECT_EQ(r.SizeOf("(char)i + sizeof(int[3])"), 2);
    EXPECT_EQ(d.chain, static_cast<uint32_t>(kLevelPointer));
    EXPECT_EQ(d.baseType, kTypeLong);
    EXPECT_EQ(d.size, 2);
}

// A string literal is read for its length: no pool entry, no label.
TEST(TextSizeof, StringLiteralsAreNotPooled) {
    TextExprRig r;
    DeclareTableWorld(r);
    // The text holds a, comma, b, an escaped quote and c: five characters, as the escape counts
    // once, plus the terminator make 6. The comma inside the literal is no operator.
    EXPECT_EQ(r.SizeOf("\"a,b\\\"c\""), 6);
    EXPECT_EQ(r.SizeOf("\"\""), 1);
    EXPECT_TRUE(r.w.Messages().empty());
    EXPECT_TRUE(r.NothingEmitted());
}

}  // namespace

namespace {

// The statement n = sizeof(operand); in a nodebug function compiles to the
// same bytes as the store of the size itself, with the same diagnostics.
TEST(TextSizeofCompiled, TheStatementIsTheStoreOfTheConstant) {
    const std::string head = std::string(kTextGlobals) + "\nstruct S mk(void); unsigned int BIT(void *, int);\n";
    const TextSizeCase cases[] = {
        {"a + l", 4, 0},  {"a == b", 2, 0}, {"l | m", 4, 0},    {"arr + 1", 2, 0}, {"&gl", 2, 0},
        {"*ps", 3, 0},    {"mk()", 3, 0},   {"\"abc\"", 4, 0},  {"BIT(&i, 3)", 2, 0}, {"f", 2, 493},
        {"sizeof(l)", 2, 0},
    };
    for (const TextSizeCase& c : cases) {
        CompileHarness harness;
        const CompileResult sized =
            harness.Compile(head + "nodebug void t(void) { n = sizeof(" + c.operand + "); }\n");
        CompileHarness reference;
        const CompileResult stored =
            reference.Compile(head + "nodebug void t(void) { n = " + std::to_string(c.size) + "; }\n");
        CompileHarness other;
        // The third program stores a size that is off by one, for "a + l" 5 instead of 4. Its code
        // must differ, which proves that comparing the bytes can tell one constant from another.
        const CompileResult otherStore =
            other.Compile(head + "nodebug void t(void) { n = " + std::to_string(c.size + 1) + "; }\n");
        EXPECT_FALSE(sized.Code("programcode").empty()) << c.operand;
        if (!c.message) {  // a statement with an error keeps no code
            EXPECT_EQ(sized.Code("programcode"), stored.Code("programcode")) << c.operand;
            EXPECT_NE(sized.Code("programcode"), otherStore.Code("programcode")) << c.operand;
        }
        EXPECT_EQ(sized.Code("programdata"), stored.Code("programdata")) << c.operand;
        EXPECT_EQ(sized.entries.size(), stored.entries.size()) << c.operand;
        // For a row without an error the count asked for is that of number 0, which must be 0.
        EXPECT_EQ(sized.Count(c.message), c.message ? 1 : 0) << c.operand << "\n" << sized.Messages();
        // Measured against the plain store, so diagnostics that both programs share cancel out and
        // the row's own message remains.
        EXPECT_EQ(sized.diagnostics.size(), stored.diagnostics.size() + (c.message ? 1 : 0))
            << c.operand << "\n" << sized.Messages();
    }
}

}  // namespace
