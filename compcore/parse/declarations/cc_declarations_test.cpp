/*
 * Checks the declaration compiler by feeding it short pieces of source text and inspecting what it
 * leaves behind: symbols, messages, emitted constant bytes, debug records and hand-overs to the
 * function definition. A test loads text through Start, usually by way of TopLevel or Local, runs
 * one parse, and then reads the rig. Messages and declared attributes are cleared on each load,
 * while symbols stay, so later declarations in a test can use names from earlier ones. Many tests
 * are tables of cases run in a loop, where the source text is printed on failure to show which row
 * broke.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cc_decl.h"
#include "cc_expr.h"
#include "decl_fixture.h"

namespace {

// GoogleTest builds a new fixture, and with it a new rig, for each test, so symbols, settings and
// storage addresses never pass from one test to the next. Within one test they do.
class DeclarationTest : public ::testing::Test {
protected:
    // One top-level declaration (the lines after the first are read on demand).
    bool TopLevel(const std::string& text, std::vector<std::string> more = {}) {
        Start(text, more);
        return rig.decl.CompileDeclarations(true);
    }
    // The local declarations at the head of a body of "f".
    bool Local(const std::string& text, std::vector<std::string> more = {}) {
        Start(text, more);
        // The name shows up in the records of static locals, which LocalStorageClasses expects as
        // "f:s".
        std::snprintf(rig.function.name, sizeof rig.function.name, "f");
        rig.SetFunctionScope(1);
        rig.function.readingLocals = true;
        return rig.decl.CompileDeclarations(false);
    }
    // Loads the text without parsing it, so tests of a single parser method can call it directly.
    // Anything it does not reset, such as hand-overs, local symbols or the variadic flag, must be
    // cleared by the test that depends on it.
    void Start(const std::string& text, const std::vector<std::string>& more) {
        rig.diagnostics.list = {};
        rig.SetLine(text);
        for (const std::string& line : more) rig.QueueLine(line);
        rig.state.DeclaredAttributes = {};
    }
    // Gives null for a name that was not declared, which some tests use to prove that a
    // declaration was dropped.
    const symbol* Global(const char* name) { return rig.symbols.PeekSymbol(rig.symbols.global, name); }
    const symbol* LocalSymbol(const char* name) { return rig.symbols.PeekSymbol(rig.symbols.local, name); }
    // Number and text must occur in the same message; two messages that each match one half do not
    // count.
    bool Mentions(int number, const std::string& text) {
        for (const std::string& m : rig.Messages())
            if (DeclRig::Has(m, number) && m.find(text) != std::string::npos) return true;
        return false;
    }
    DeclRig rig;
};

TEST_F(DeclarationTest, TypesChainsAndSizes) {
    struct Case {
        const char* text;
        const char* name;
        int32_t type;
        // Four bits per level, with the outermost level in the lowest digit: 1 is an array, 2 a
        // pointer, 3 a function. So 0x21 is an array of pointers and 0x12 a pointer to an array.
        uint32_t chain;
        std::vector<int16_t> dimensions;
        // Bytes of the whole object: ten pointers of 2 bytes make 20, a pointer to an array is
        // only 2, and long [3][4] is 3 * 4 * 4 = 48.
        int16_t size;
    } cases[] = {
        {"char c1;", "c1", kTypeChar, 0, {}, 1},
        {"unsigned char c2;", "c2", kTypeChar, 0, {}, 1},
        {"int *a1[10];", "a1", kTypeInt, 0x21, {10}, 20},
        {"int (*p1)[10];", "p1", kTypeInt, 0x12, {10}, 2},
        {"long x1[3][4];", "x1", kTypeLong, 0x11, {3, 4}, 48},
        {"extern int (*fp)();", "fp", kTypeInt, 0x32, {}, 2},
        {"char b0[(3 + 1) * 2];", "b0", kTypeChar, 0x1, {8}, 8},
        {"int w0[0x10 >> 2][10 / 5];", "w0", kTypeInt, 0x11, {4, 2}, 16},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(TopLevel(c.text)) << c.text;
        const symbol* s = Global(c.name);
        // Stops the whole test, because the lines below dereference the symbol.
        ASSERT_NE(s, nullptr) << c.text;
        EXPECT_EQ(s->type, c.type) << c.text;
        EXPECT_EQ(s->chain, c.chain) << c.text;
        EXPECT_EQ(std::vector<int16_t>(s->Values(), s->Values() + s->valueCount), c.dimensions) << c.text;
        // The size belongs to the declarator parsed last, so it has to be read before the next
        // declaration is compiled.
        EXPECT_EQ(rig.Declarator().size, c.size) << c.text;
        EXPECT_TRUE(rig.Messages().empty()) << c.text;
    }
}

// The levels of a typedef lie inside those of the declarator that uses it. With ip as a pointer,
// a2[2] becomes an array of pointers, 2 * 2 = 4 bytes. With buf as char[8], b2[2] gets its own
// dimension first and then the typedef's, {2, 8}, which makes 16 bytes.
TEST_F(DeclarationTest, TypedefNamesInDeclarations) {
    TopLevel("typedef int *ip;");
    EXPECT_EQ(Global("ip")->kind, kKindTypedef);
    TopLevel("ip a2[2];");
    EXPECT_EQ(Global("a2")->chain, 0x21u);
    EXPECT_EQ(rig.Declarator().size, 4);
    TopLevel("typedef char buf[8];");
    TopLevel("buf b2[2];");
    const symbol* b = Global("b2");
    EXPECT_EQ(b->chain, 0x11u);
    EXPECT_EQ(std::vector<int16_t>(b->Values(), b->Values() + b->valueCount), (std::vector<int16_t>{2, 8}));
    EXPECT_EQ(rig.Declarator().size, 16);
}

TEST_F(DeclarationTest, TopLevelMessages) {
    struct Case {
        const char* text;
        // Expected exactly once for its row; other messages may accompany it, since only this
        // number is counted.
        int number;
    } cases[] = {
        {"const int x3;", kMsgConstWithoutValue},
        {"char *const q3;", kMsgConstWithoutValue},
        {"int y3 = 1;", kMsgInitialisedStatic},
        {"auto int a3;", kMsgAutoAtTopLevel},
        {"register int r3;", kMsgRegisterAtTopLevel},
        {"void v3;", kMsgVoidObject},
        {"int e3[];", kMsgSizeZero},
        {"const int const c3 = 1;", kMsgConstTwice},
        {"static shared int z3;", kMsgSelectorMisplaced},
        {"char a4[40000];", kMsgDimensionTooLarge},
        {"char a5[200][200];", kMsgArrayTooLarge},
        {"long a6[20000];", kMsgArrayTooLarge},
        {"int ********p4;", kMsgLevelsTooDeep},
        {"int (*p5;", kMsgCloseParenExpected},
        {"int a7[3;", kMsgCloseBracketExpected},
        {"struct { char a[20000]; char b[20000]; } g4;", kMsgArrayTooLarge},
        {"int n5 7;", kMsgInitialiserExpected},
    };
    // The oversize rows separate two checks. 40000 is too large as a single dimension, while 200 *
    // 200 passes for each dimension and fails only as a product. The struct row reaches 40000 by
    // adding two members that are acceptable alone.
    for (const Case& c : cases) {
        TopLevel(c.text);
        EXPECT_EQ(rig.Count(c.number), 1) << c.text;
    }
    // One initialiser can break two rules at once, and each is reported separately.
    TopLevel("char *s4 = 0;");
    EXPECT_EQ(rig.Count(kMsgInitialisedStatic), 1);
    EXPECT_EQ(rig.Count(kMsgInitialisedPointer), 1);
    // Here const belongs to the characters and not to the pointer, so no value is demanded. In
    // "char *const q3" above the pointer itself is const, and the value is missed.
    TopLevel("const char *p6;");
    EXPECT_TRUE(rig.Messages().empty());
}

TEST_F(DeclarationTest, APointerToAFunctionWithAParameterListGivesOneErrorAtTheList) {
    const char* const texts[] = {"int (*fp1)(int);", "int (*fp2)(int, char *), n2;", "char (*fp3[2])(long (*)(int));"};
    for (const char* text : texts) {
        TopLevel(text);
        // Exactly one message in total shows that the parser skips the list and recovers. The
        // second text proves it further, as n2 after the comma is still declared.
        EXPECT_EQ(rig.Messages().size(), 1u) << text;
        EXPECT_EQ(rig.Count(kMsgParameterListNotTaken), 1) << text;
    }
    const symbol* fp = Global("fp2");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fp->chain & 0xFFu, 0x32u);  // pointer (outermost), then function
    EXPECT_NE(Global("n2"), nullptr);
    TopLevel("int (*fp4)();");
    EXPECT_TRUE(rig.Messages().empty());
}

// n0 is a variable, so its use as a dimension is rejected; the dimension then has no usable value,
// and the size check reports as well.
TEST_F(DeclarationTest, DimensionThatIsNoConstant) {
    TopLevel("int n0;");
    TopLevel("char v0[n0];");
    EXPECT_EQ(rig.Count(kMsgConstantExpected), 1);
    EXPECT_EQ(rig.Count(kMsgSizeZero), 1);
}

TEST_F(DeclarationTest, EightDimensionsKeepSeven) {
    // All dimensions are 1 so that the object stays one byte and no size limit interferes with the
    // limit on their number.
    TopLevel("char m[1][1][1][1][1][1][1][1];");
    EXPECT_TRUE(Mentions(kMsgTooManyDimensions, "7"));
    EXPECT_EQ(Global("m")->valueCount, 7);
}

TEST_F(DeclarationTest, StaticObjectsAndTheirStorage) {
    // Root variables are placed downwards from this address: the two bytes of w end just below
    // 0xC000, at 0xBFFE.
    rig.world.rootVariables = 0xC000;
    EXPECT_TRUE(TopLevel("int w;"));
    EXPECT_EQ(Global("w")->address, 0xBFFEu);
    EXPECT_TRUE(rig.Constants().empty());
    EXPECT_EQ(rig.world.records, (std::vector<std::string>{"w"}));

    // Must be read before k is compiled, as it is the place where the bytes of k will start. They
    // are emitted low byte first, so 1 becomes 01 00.
    const uint32_t constants = rig.world.ConstantsAddress();
    TopLevel("const int k = 1;");
    EXPECT_EQ(rig.Constants(), (std::vector<uint8_t>{0x01, 0x00}));
    EXPECT_EQ(Global("k")->address, constants);
    EXPECT_TRUE(rig.Messages().empty());

    // A static object is recorded with a prefix, unlike the plain "w" above.
    TopLevel("static int h;");
    EXPECT_EQ(rig.world.records.back(), "GLOBAL:h");
}

TEST_F(DeclarationTest, DeclarationWithoutTypeMustBeAFunction) {
    EXPECT_FALSE(TopLevel("x = 5;"));
    EXPECT_EQ(rig.Count(kMsgNoTypeNoFunction), 1);
}

// Each local lies below the previous one: two bytes for a give -2, two for b give -4, one for c
// gives -5, and localBytes holds the total of 5. Parsing stops in front of the first statement and
// leaves it unread.
TEST_F(DeclarationTest, LocalAutosCountDownTheFrame) {
    EXPECT_TRUE(Local("int a, b; char c; x = 1;"));
    EXPECT_EQ(LocalSymbol("a")->value, -2);
    EXPECT_EQ(LocalSymbol("b")->value, -4);
    EXPECT_EQ(LocalSymbol("c")->value, -5);
    EXPECT_EQ(rig.function.localBytes, 5);
    EXPECT_EQ(rig.Rest(), "x = 1;");
    EXPECT_TRUE(rig.Messages().empty());
}

TEST_F(DeclarationTest, InitialisedAutoDropsTheLine) {
    Local("int a = 3; int b;", {"x = 1;"});
    EXPECT_EQ(rig.Count(kMsgAutoInitialised), 1);
    // b shares the line with the rejected initialiser and is lost with it; reading resumes at the
    // queued line.
    EXPECT_EQ(LocalSymbol("b"), nullptr);
    EXPECT_EQ(rig.Rest(), "x = 1;");
    EXPECT_EQ(rig.Messages().size(), 1u);
}

TEST_F(DeclarationTest, WatchLocalsTakeTheFramePointerOfTheirFunction) {
    for (const bool functionUsesIx : {false, true}) {
        rig.state.DefaultAttributes.second = kCodeUseIx;
        rig.state.FunctionAttributes.second = functionUsesIx ? kCodeUseIx : 0;
        // In watch mode the flag must follow the function's attributes even though the default has
        // it set. With the mode off, the default decides and the function's setting has no effect.
        rig.state.WatchModeWord = 1;
        Local("int a;");
        EXPECT_EQ((rig.state.DeclaredAttributes.second & kCodeUseIx) != 0, functionUsesIx);
        rig.state.WatchModeWord = 0;
        Local("int b;");
        EXPECT_NE(rig.state.DeclaredAttributes.second & kCodeUseIx, 0);
    }
}

TEST_F(DeclarationTest, LocalStorageClasses) {
    Local("register int r;");
    EXPECT_EQ(rig.function.registerBytes, 2);
    Local("register long l;");
    // A long needs 4 bytes, and the message has to name that size.
    EXPECT_TRUE(Mentions(kMsgRegisterSize, "4"));

    Local("static int s;");
    EXPECT_EQ(LocalSymbol("s")->kind, kKindLocalStatic);
    EXPECT_NE(LocalSymbol("s")->address, kNoPlacement);
    EXPECT_EQ(rig.world.records.back(), "f:s");

    // With this default, a local without a storage class becomes static.
    rig.state.StorageClassStack[0] = kStorageStatic;
    Local("int t;");
    EXPECT_EQ(LocalSymbol("t")->kind, kKindLocalStatic);
    rig.state.StorageClassStack[0] = kStorageAuto;

    // An instance count of 1 in the function's attributes overrides the static default, so u stays
    // on the frame.
    SetCofunctionInstanceCount(rig.state.FunctionAttributes, 1);
    rig.state.StorageClassStack[0] = kStorageStatic;
    Local("int u;");
    EXPECT_EQ(LocalSymbol("u")->kind, kKindAuto);

    Local("typedef int T; T v;");
    EXPECT_EQ(LocalSymbol("T")->kind, kKindLocalTypedef);
    EXPECT_EQ(LocalSymbol("v")->type, kTypeInt);
}

TEST_F(DeclarationTest, HandOverToTheFunctionDefinition) {
    struct Case {
        const char* text;
        // 1 for empty parentheses, 2 when something stands between them, even if it is only void.
        int form;
        int32_t base;
        uint16_t memoryClass;
    } cases[] = {
        {"int f(int a);", 2, kTypeInt, kMemoryAnymem},
        {"void g();", 1, kTypeVoid, kMemoryAnymem},
        {"xmem void h(void);", 2, kTypeVoid, kMemoryXmem},
    };
    for (const Case& c : cases) {
        // The list grows with each hand-over and is not cleared by Start, so the count of one
        // below depends on this.
        rig.world.handOvers.clear();
        EXPECT_TRUE(TopLevel(c.text)) << c.text;
        ASSERT_EQ(rig.world.handOvers.size(), 1u) << c.text;
        const DeclarationWorld::HandOver& h = rig.world.handOvers[0];
        EXPECT_EQ(h.form, c.form) << c.text;
        EXPECT_EQ(h.baseType, c.base) << c.text;
        EXPECT_EQ(h.storageClass, kKindStatic) << c.text;
        EXPECT_EQ(h.memoryClass, c.memoryClass) << c.text;
        EXPECT_TRUE(rig.Messages().empty()) << c.text;
    }
}

TEST_F(DeclarationTest, CofunctionsAndInterruptKinds) {
    // For a cofunction the bracketed number before the parameters is the instance count, and 1 is
    // assumed without it. For an ordinary function the same brackets are an error, as the g case
    // shows.
    TopLevel("cofunc int f[4](int x);");
    EXPECT_EQ(CofunctionInstanceCount(rig.state.DeclaredAttributes), 4);
    EXPECT_TRUE(rig.state.DeclaredAttributes.second & kCodeUseIx);
    TopLevel("cofunc int f(int x);");
    EXPECT_EQ(CofunctionInstanceCount(rig.state.DeclaredAttributes), 1);
    TopLevel("int g[2](void);");
    EXPECT_EQ(rig.Count(kMsgDimensionsBeforeParameters), 1);

    struct Case {
        const char* text;
        bool z180;
        int kind;
    } cases[] = {
        {"interrupt reti void a();", true, 1},
        {"interrupt void b();", true, 2},
        {"interrupt retn void c();", true, 3},
        {"interrupt retn void c();", false, 2},
    };
    // The same retn text gives kind 3 with z180 set and kind 2 without it, so the result depends
    // on the target as well as the keyword.
    for (const Case& c : cases) {
        rig.world.z180 = c.z180;
        TopLevel(c.text);
        EXPECT_EQ(rig.state.DeclaredAttributes.second & kCodeInterruptKind, c.kind) << c.text;
    }
}

TEST_F(DeclarationTest, PrototypeParameterLists) {
    struct Case {
        const char* text;
        // An empty list gives -1, which keeps it apart from a list of untyped names, which gives
        // 0.
        int16_t result;
        int warning;
    } cases[] = {
        {")", -1, 0},
        {"a, b)", 0, 0},
        {"int a, char b)", 3, 0},
        {"int a, ...)", 1, 0},
        {"a, int b)", 0, kMsgTypedAfterUntyped},
        {"int a, b)", 2, kMsgUntypedAfterTyped},
        {"const int a)", 2, kMsgConstNotAllowed},
        {"int a b)", 2, kMsgTextExpected},
    };
    for (const Case& c : cases) {
        // The parser is entered just behind the opening parenthesis, so the texts begin with the
        // first parameter.
        Start(c.text, {});
        // The rows reuse the names a and b, so the previous row's parameters have to go first.
        rig.symbols.ClearLocalSymbols();
        rig.function.variadic = false;
        EXPECT_EQ(rig.decl.ParsePrototypeParameters(), c.result) << c.text;
        if (c.warning) {
            EXPECT_EQ(rig.Count(c.warning), 1) << c.text;
        } else {
            EXPECT_TRUE(rig.Messages().empty()) << c.text;
        }
    }
    // Looks at the messages of the last row, so "int a b)" must stay at the end of the table.
    EXPECT_TRUE(Mentions(kMsgTextExpected, "','"));
    Start("int a, ...)", {});
    rig.decl.ParsePrototypeParameters();
    EXPECT_TRUE(rig.function.variadic);
    Start("int q, char *r)", {});
    rig.symbols.ClearLocalSymbols();
    rig.decl.ParsePrototypeParameters();
    EXPECT_EQ(LocalSymbol("r")->chain, kLevelPointer);
    EXPECT_EQ(LocalSymbol("q")->kind, kKindAuto);
}

TEST_F(DeclarationTest, OldStyleParameterDeclarations) {
    // Stands for the names already read from the parentheses of an old-style definition: both
    // start as int, at frame offsets 4 and 6.
    auto listed = [this] {
        rig.symbols.ClearLocalSymbols();
        rig.symbols.DeclareSymbol("a", 0, kTypeInt, 4, kKindAuto, nullptr, 0);
        rig.symbols.DeclareSymbol("b", 0, kTypeInt, 6, kKindAuto, nullptr, 0);
    };
    listed();
    Start("int a; char b; {", {});
    EXPECT_EQ(rig.decl.ParseParameterDeclarations(), 1);
    // The declaration changes the type of the listed symbol, while the opening brace is left for
    // the caller.
    EXPECT_EQ(LocalSymbol("b")->type, kTypeChar);
    EXPECT_EQ(rig.Rest(), "{");
    EXPECT_TRUE(rig.Messages().empty());

    listed();
    Start("char c; {", {});
    rig.decl.ParseParameterDeclarations();
    EXPECT_TRUE(Mentions(kMsgParameterNotListed, "c"));

    // With no declarations at all the result is 0, and one message covers the whole list.
    Start("{", {});
    EXPECT_EQ(rig.decl.ParseParameterDeclarations(), 0);
    EXPECT_EQ(rig.Count(kMsgParameterWithoutType), 1);
}

TEST_F(DeclarationTest, TagDeclarationsInDeclarations) {
    EXPECT_TRUE(TopLevel("struct s x;"));
    EXPECT_TRUE(Mentions(kMsgTagNotDefined, "s"));
    // The parse as a whole still succeeds, but an object of an undefined tag is not declared.
    EXPECT_EQ(Global("x"), nullptr);

    TopLevel("struct s { int a; };");
    EXPECT_TRUE(rig.Messages().empty());
    TopLevel("union s u;");
    EXPECT_TRUE(Mentions(kMsgWrongTagKeyword, "s is a struct tag, used here as union"));

    TopLevel("enum e { D };");
    TopLevel("enum e ev;");
    EXPECT_EQ(Global("ev")->type, kTypeInt);
}

// The texts break off with no further line queued, so each list parser has to notice the end and
// return instead of waiting for its closing character.
TEST_F(DeclarationTest, ListsEndAtTheEndOfTheSource) {
    struct Case {
        const char* text;
        int number;
    } cases[] = {
        {"struct { int a;", kMsgCharacterExpected},
        {"enum { A1,", kMsgEnumSeparator},
        {"int k(int a,", kMsgCharacterExpected},
    };
    for (const Case& c : cases) {
        TopLevel(c.text);
        // At least one, because the same message may be repeated while the open constructs are
        // unwound.
        EXPECT_GE(rig.Count(c.number), 1) << c.text;
    }
}

}  // namespace
