/*
 * Runs struct, union and enum specifiers through the declaration compiler and checks what they
 * leave behind: tag sizes, member symbols, enumerator values, messages and the unread rest of the
 * line. Each test feeds source text to a rig, which owns the compiler, its symbol and tag tables
 * and the collected messages. State builds up in the rig within one test, so tags and names from
 * an earlier specifier are still there for the next. Where a later check must see its own messages
 * alone, the list is emptied first.
 */
#include <gtest/gtest.h>

#include <string>

#include "cc_decl.h"
#include "decl_fixture.h"
#include "tag_tables_probe.h"

namespace {

class TagDeclarationTest : public ::testing::Test {
protected:
    // Reads a specifier at the cursor; answers its base type.
    int32_t Specifier(const std::string& text) {
        // ParseBaseType is called directly, so typedef names are not tried here.
        rig.SetLine(text);
        return rig.decl.ParseBaseType();
    }
    // Members are stored under a suffixed name, so the lookup must add the same tag suffix. The
    // local table is searched before the global one.
    const symbol* Member(const char* name, int tag) {
        char suffixed[40];
        std::snprintf(suffixed, sizeof suffixed, "%s", name);
        rig.symbols.AppendNameSuffix(suffixed, tag);
        const symbol* local = rig.symbols.PeekSymbol(rig.symbols.local, suffixed);
        return local ? local : rig.symbols.PeekSymbol(rig.symbols.global, suffixed);
    }
    const symbol* Global(const char* name) { return rig.symbols.PeekSymbol(rig.symbols.global, name); }
    // One single message has to carry both the number and the text.
    bool Mentions(int number, const std::string& text) {
        for (const std::string& m : rig.Messages())
            if (DeclRig::Has(m, number) && m.find(text) != std::string::npos) return true;
        return false;
    }
    DeclRig rig;
};

TEST_F(TagDeclarationTest, StructIsPackedAndUnionOverlaps) {
    const int32_t s = Specifier("struct { char c; long l; } x");
    ASSERT_GE(s, kTypeFirstTag);
    // One byte for the char plus four for the long: no padding before l.
    EXPECT_EQ(rig.tags.GetTagSize(s), 5);
    EXPECT_EQ(Member("c", s)->value, 0);
    EXPECT_EQ(Member("l", s)->value, 1);
    EXPECT_EQ(Member("l", s)->kind, kKindGlobalMember);
    EXPECT_TRUE(rig.tags.IsTagComplete(s));
    EXPECT_EQ(rig.Rest(), " x");

    const int32_t u = Specifier("union { char c; long l; }");
    // The union takes the size of its largest member, the long.
    EXPECT_EQ(rig.tags.GetTagSize(u), 4);
    EXPECT_EQ(Member("c", u)->value, 0);
    EXPECT_EQ(Member("l", u)->value, 0);
    EXPECT_TRUE(rig.Messages().empty());
}

TEST_F(TagDeclarationTest, MembersKeepChainsDimensionsAndSelector) {
    const int32_t s = Specifier("struct r { int *p[3], n; shared char b[2][4]; }");
    // Three 2-byte pointers, one int and 2 * 4 chars make 16 bytes.
    EXPECT_EQ(rig.tags.GetTagSize(s), 6 + 2 + 8);
    const symbol* p = Member("p", s);
    // The low digit is the level nearest the name: 1 for the array, then 2 for the pointer it
    // holds.
    EXPECT_EQ(p->chain, 0x21u);
    EXPECT_EQ(p->Values()[0], 3);
    EXPECT_EQ(Member("n", s)->value, 6);
    const symbol* b = Member("b", s);
    EXPECT_EQ(b->value, 8);
    EXPECT_EQ((b->flags & kSymAccessClassMask) >> 2, kAccessShared);
}

TEST_F(TagDeclarationTest, SelfReferenceNeedsAPointer) {
    // The tag is still incomplete inside its own body, so x is refused and adds nothing to the
    // size.
    const int32_t bad = Specifier("struct n { struct n x; }");
    EXPECT_EQ(rig.Count(kMsgIncompleteMember), 1);
    EXPECT_EQ(rig.tags.GetTagSize(bad), 0);

    rig.diagnostics.list = {};
    const int32_t good = Specifier("struct m { struct m *p; }");
    EXPECT_EQ(rig.tags.GetTagSize(good), 2);
    EXPECT_TRUE(rig.Messages().empty());
}

TEST_F(TagDeclarationTest, RedefinitionAtTopLevelAndNewTagInABody) {
    Specifier("struct s { int a; }");
    // The second body is read to its brace but yields no tag, and the tag count below stays at
    // one.
    EXPECT_EQ(Specifier("struct s { long b; } y"), -1);
    EXPECT_TRUE(Mentions(kMsgRedefinition, "s"));
    EXPECT_EQ(rig.Rest(), " y");
    EXPECT_EQ(TagTablesProbe::GlobalTagCount(rig.tags), 1u);

    rig.diagnostics.list = {};
    // In another scope the same name makes a new tag instead of a redefinition.
    rig.SetFunctionScope(1);
    const int32_t local = Specifier("struct s { long b; }");
    EXPECT_TRUE(rig.Messages().empty());
    EXPECT_EQ(rig.tags.GetTagScope(local), 1);
    EXPECT_EQ(rig.tags.GetTagSize(local), 4);
    EXPECT_EQ(Member("b", local)->kind, kKindLocalMember);
}

TEST_F(TagDeclarationTest, MemberMessages) {
    struct Case {
        const char* text;
        int number;
        const char* argument;
    } cases[] = {
        {"struct t { x; } w", kMsgMemberWithoutType, "x"},
        {"struct { int a; char a; } w", kMsgRedefinition, "a"},
        {"struct { int a[]; } v", kMsgSizeZero, ""},
        {"struct { int a }", kMsgCharacterExpected, ";"},
    };
    for (const Case& c : cases) {
        rig.diagnostics.list = {};
        Specifier(c.text);
        // Exactly one message per case shows that a single mistake does not set off others.
        EXPECT_EQ(rig.Messages().size(), 1u) << c.text;
        EXPECT_TRUE(Mentions(c.number, c.argument)) << c.text;
    }
    // After the bad member, "int y;" is skipped along with the closing brace.
    EXPECT_EQ(Specifier("struct t2 { x; int y; } w"), -1);
    EXPECT_EQ(rig.Rest(), " w");  // the rest of the body is passed
}

TEST_F(TagDeclarationTest, LongMemberNameIsCutBeforeItsSuffix) {
    const std::string name = "abcdefghijklmnopqrstuvwxyz012345";  // 32 characters
    const int32_t s = Specifier("struct { int " + name + "; }");
    // The expected suffix below belongs to the first tag, so the test needs exactly that tag.
    ASSERT_EQ(s, kTypeFirstTag);
    // The stored name keeps the first 28 characters and the last one, "5", then adds the tag
    // suffix.
    const std::string stored = name.substr(0, 28) + name.back() + "_aA";
    EXPECT_NE(Global(stored.c_str()), nullptr);
}

TEST_F(TagDeclarationTest, StructPastTheLargestSizeKeepsTheLastThatFitted) {
    const int32_t s = Specifier("struct { char a[20000]; char b[20000]; }");
    // The two arrays would need 40000 bytes, so the second is refused and the size stays at 20000.
    EXPECT_EQ(rig.Count(kMsgArrayTooLarge), 1);
    EXPECT_EQ(rig.tags.GetTagSize(s), 20000);
}

TEST_F(TagDeclarationTest, Enumerators) {
    EXPECT_EQ(Specifier("enum { A, B = 5, C } x"), kTypeInt);
    EXPECT_EQ(rig.Rest(), " x");
    // Counting starts at 0, B restarts it at 5 and C continues from there.
    int16_t expected[] = {0, 5, 6};
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        const symbol* e = Global(names[i]);
        ASSERT_NE(e, nullptr) << names[i];
        EXPECT_EQ(e->value, expected[i]);
        EXPECT_EQ(e->kind, kKindGlobalEnumConst);
        EXPECT_EQ(e->type, kTypeInt);
        EXPECT_EQ(e->chain, kLevelConst);
    }
    EXPECT_EQ(Specifier("enum e { D }"), kTypeInt);
    // Without a body this refers to the enum e defined on the line above.
    EXPECT_EQ(Specifier("enum e x"), kTypeInt);
    EXPECT_TRUE(rig.Messages().empty());

    rig.SetFunctionScope(1);
    Specifier("enum { L }");
    EXPECT_EQ(rig.symbols.PeekSymbol(rig.symbols.local, "L")->kind, kKindLocalEnumConst);
}

TEST_F(TagDeclarationTest, EnumeratorValuesAreConstantExpressions) {
    Specifier("enum { P = 2 * 3 + 1, Q, R = P << 2 }");
    EXPECT_EQ(Global("P")->value, 7);
    // Q goes on from the computed 7, and R shifts P, already declared, to 28.
    EXPECT_EQ(Global("Q")->value, 8);
    EXPECT_EQ(Global("R")->value, 28);
    EXPECT_TRUE(rig.Messages().empty());
}

TEST_F(TagDeclarationTest, EnumeratorMessages) {
    struct Case {
        const char* text;
        int number;
    } cases[] = {
        {"enum { W = 1L }", kMsgEnumeratorWide},
        {"enum { X = 1.5 }", kMsgEnumeratorNotIntegral},
        {"enum { = 2 }", kMsgEnumeratorName},
        {"enum { Y Z }", kMsgEnumSeparator},
        {"enum { V = 2", kMsgEnumSeparator},
    };
    for (const Case& c : cases) {
        rig.diagnostics.list = {};
        Specifier(c.text);
        // Counts this one number, so other messages would not fail the case.
        EXPECT_EQ(rig.Count(c.number), 1) << c.text;
    }
}

TEST_F(TagDeclarationTest, SourceEndingInsideABodyEndsTheList) {
    rig.SetLine("struct { int a;");
    // The body runs on into a second line, after which the source ends. The missing brace is
    // reported, yet the struct is still completed and returned.
    rig.QueueLine("  char b;");
    EXPECT_GE(rig.decl.ParseBaseType(), kTypeFirstTag);
    EXPECT_TRUE(Mentions(kMsgCharacterExpected, "}"));
}

}  // namespace
