/*
 * Feeds short lines of C source to the declaration parser and checks the type code, level chain,
 * dimensions, byte size, remaining text and messages that come back. TypeName runs the two steps
 * of a whole type name, and its callers then read the result from the rig's declarator state.
 * Other tests call ParseBaseType or ParseDeclaratorLevels directly, the latter with a record of
 * their own. The rig is a fixture member, so every test starts with fresh symbols and tags, while
 * messages add up within a test unless it clears them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cc_decl.h"
#include "decl_fixture.h"

namespace {

class TypeNameTest : public ::testing::Test {
protected:
    // Parses a type name; answers its base type.
    int32_t TypeName(const std::string& text) {
        rig.SetLine(text);
        // The specifier has to be parsed first: the declarator needs its base type and adds its
        // own levels to those of a typedef found here.
        const int32_t base = rig.decl.ParseTypeSpecifier();
        rig.decl.ParseAbstractDeclarator(base);
        return base;
    }
    // Copies just the dimensionCount entries in use, outermost first.
    std::vector<int16_t> Dimensions() {
        const DeclaratorState& d = rig.Declarator();
        return {d.dimensions, d.dimensions + d.dimensionCount};
    }
    bool Mentions(int number, const std::string& text) {
        for (const std::string& m : rig.Messages())
            if (DeclRig::Has(m, number) && m.find(text) != std::string::npos) return true;
        return false;
    }
    DeclRig rig;
};

// Several spellings fold into one code: unsigned char gives kTypeChar, short gives kTypeInt,
// double gives kTypeFloat. "integer" only begins like a keyword, so it must give 0 and leave the
// cursor where it was.
TEST_F(TypeNameTest, BaseTypeKeywords) {
    struct Case {
        const char* text;
        int32_t type;
        const char* rest;
    } cases[] = {
        // After a word that may take an optional one, the blanks are passed.
        {"char x", kTypeChar, " x"},        {"unsigned char x", kTypeChar, " x"},
        {"short int x", kTypeInt, " x"},    {"short x", kTypeInt, "x"},
        {"int x", kTypeInt, " x"},          {"unsigned x", kTypeUnsigned, "x"},
        {"unsigned short x", kTypeUnsigned, "x"}, {"unsigned int x", kTypeUnsigned, " x"},
        {"long int x", kTypeLong, " x"},    {"unsigned long x", kTypeUnsignedLong, "x"},
        {"float x", kTypeFloat, " x"},      {"double x", kTypeFloat, " x"},
        {"void x", kTypeVoid, " x"},        {"integer x", 0, "integer x"},
    };
    for (const Case& c : cases) {
        rig.SetLine(c.text);
        EXPECT_EQ(rig.decl.ParseBaseType(), c.type) << c.text;
        EXPECT_EQ(rig.Rest(), c.rest) << c.text;
    }
    EXPECT_TRUE(rig.Messages().empty());
}

// The chain takes 4 bits per level, the outermost in the lowest bits: 1 is an array, 2 a pointer,
// 3 a function, 6 a const pointer. "int *[10]" is 0x21, an array of pointers with 10 * 2 = 20
// bytes. "int (*)[10]" is 0x12, a pointer of 2 bytes, and the dimension of its target is recorded
// all the same.
TEST_F(TypeNameTest, ChainsDimensionsAndSizes) {
    struct Case {
        const char* text;
        uint32_t chain;
        std::vector<int16_t> dimensions;
        int16_t size;
    } cases[] = {
        {"int", 0, {}, 2},
        {"long", 0, {}, 4},
        {"char *", 0x2, {}, 2},
        {"int [3][4]", 0x11, {3, 4}, 24},
        {"int *[10]", 0x21, {10}, 20},
        {"int (*)[10]", 0x12, {10}, 2},
        {"int (*)()", 0x32, {}, 2},
        {"int (*)(int a, char *b)", 0x32, {}, 2},
        {"char *const *", 0x62, {}, 2},  // a pointer to a const pointer
        {"long [3][4]", 0x11, {3, 4}, 48},
        {"char []", 0x1, {0}, 0},
    };
    for (const Case& c : cases) {
        TypeName(c.text);
        const DeclaratorState& d = rig.Declarator();
        EXPECT_EQ(d.chain, c.chain) << c.text;
        EXPECT_EQ(Dimensions(), c.dimensions) << c.text;
        EXPECT_EQ(d.size, c.size) << c.text;
        EXPECT_EQ(rig.Rest(), "") << c.text;
    }
    EXPECT_TRUE(rig.Messages().empty());
}

// The base type of a struct is its tag's index. The odd size of 7 shows that elements lie without
// padding: 2 * 7 = 14.
TEST_F(TypeNameTest, StructSizeComesFromTheTag) {
    const int tag = rig.tags.DefineTag(kTagStruct, "s");
    rig.tags.SetTagSize(tag, 7);
    rig.tags.MarkTagComplete(tag);
    EXPECT_EQ(TypeName("struct s [2]"), tag);
    EXPECT_EQ(rig.Declarator().size, 14);
}

// The levels written after the name come outermost and those of the typedef follow. "ip [2]" is an
// array of pointers, 2 * 2 = 4 bytes; "buf [2]" puts its 2 before the typedef's 8, 16 bytes in
// all.
TEST_F(TypeNameTest, TypedefNameGivesItsTypeAndLevels) {
    rig.Typedef("ip", kTypeInt, kLevelPointer);
    rig.Typedef("buf", kTypeChar, kLevelArray, kKindTypedef, {8});
    EXPECT_EQ(TypeName("ip [2]"), kTypeInt);
    EXPECT_EQ(rig.Declarator().chain, 0x21u);
    EXPECT_EQ(rig.Declarator().size, 4);
    EXPECT_NE(rig.Declarator().typedefSymbol, nullptr);

    EXPECT_EQ(TypeName("buf [2]"), kTypeChar);
    EXPECT_EQ(rig.Declarator().chain, 0x11u);
    EXPECT_EQ(Dimensions(), (std::vector<int16_t>{2, 8}));
    EXPECT_EQ(rig.Declarator().size, 16);
}

TEST_F(TypeNameTest, LocalTypedefIsFoundFirstAndOtherNamesStay) {
    rig.Typedef("T", kTypeLong, 0);
    rig.Typedef("T", kTypeChar, 0, kKindLocalTypedef);
    EXPECT_EQ(TypeName("T"), kTypeChar);
    EXPECT_EQ(rig.Declarator().size, 1);

    rig.symbols.DeclareSymbol("v", 0, kTypeInt, 0, kKindStatic, nullptr, 0);
    rig.SetLine("v = 1");
    const int16_t column = rig.scan.ScanColumn;
    // A name that is no typedef gives 0 and moves neither cursor nor column, so the text can still
    // be parsed as something else. The typedef found for "T" just before must not linger in
    // typedefSymbol.
    EXPECT_EQ(rig.decl.ParseTypeSpecifier(), 0);
    EXPECT_EQ(rig.Rest(), "v = 1");
    EXPECT_EQ(rig.scan.ScanColumn, column);
    EXPECT_EQ(rig.Declarator().typedefSymbol, nullptr);
}

// The size stops at the last product that fits in 32767. "char [200][200]" stays at 200 because
// 40000 is too large, "long [20000]" at its element count because 80000 is, and "int [16384]"
// misses by one byte. A missing closer still counts what was read: "int [3" gives 3 * 2 = 6.
TEST_F(TypeNameTest, LimitsAndMissingClosers) {
    struct Case {
        const char* text;
        int number;
        const char* argument;
        int16_t size;
    } cases[] = {
        {"int ********", kMsgLevelsTooDeep, "", 2},
        {"int [1][1][1][1][1][1][1][1]", kMsgTooManyDimensions, "7", 2},
        {"int (*", kMsgCloseParenExpected, "", 2},
        {"int [3", kMsgCloseBracketExpected, "", 6},
        {"char [40000]", kMsgDimensionTooLarge, "32767", 32767},
        {"char [200][200]", kMsgArrayTooLarge, "32767", 200},
        // The byte size is checked too, not only the element count.
        {"long [20000]", kMsgArrayTooLarge, "32767", 20000},
        {"int [16384]", kMsgArrayTooLarge, "32767", 16384},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that Count sees only the messages of this line.
        rig.diagnostics.list = {};
        TypeName(c.text);
        EXPECT_EQ(rig.Count(c.number), 1) << c.text;
        EXPECT_TRUE(Mentions(c.number, c.argument)) << c.text;
        EXPECT_EQ(rig.Declarator().size, c.size) << c.text;
    }
}

// With the count unset beforehand, the 4 goes into the attributes and leaves no array level or
// dimension in the record. The cursor then stands behind the open parenthesis, ready for the
// parameters.
TEST_F(TypeNameTest, CofunctionTakesTheFirstDimensionAsItsInstanceCount) {
    DeclarationAttributes& attributes = rig.state.DeclaredAttributes;
    SetCofunctionInstanceCount(attributes, kInstanceCountUnset);
    rig.SetLine("f[4](int x)");
    DeclaratorRecord record;
    rig.decl.ParseDeclaratorLevels(record, true);
    EXPECT_EQ(std::string(record.name), "f");
    EXPECT_EQ(CofunctionInstanceCount(attributes), 4);
    EXPECT_EQ(record.chain, kLevelFunction);
    EXPECT_EQ(record.dimensionCount, 0);
    EXPECT_TRUE(record.parameterListOpen);
    EXPECT_EQ(rig.Rest(), "int x)");

    // Without a dimension the count becomes 1, and an empty parameter list is closed at once.
    SetCofunctionInstanceCount(attributes, kInstanceCountUnset);
    rig.SetLine("f()");
    record = {};
    rig.decl.ParseDeclaratorLevels(record, true);
    EXPECT_EQ(CofunctionInstanceCount(attributes), 1);
    EXPECT_FALSE(record.parameterListOpen);

    // A count of 0 instead of unset makes the same form an error, and the count is left alone.
    SetCofunctionInstanceCount(attributes, 0);
    rig.SetLine("g[2](void)");
    record = {};
    rig.decl.ParseDeclaratorLevels(record, true);
    EXPECT_EQ(rig.Count(kMsgDimensionsBeforeParameters), 1);
    EXPECT_EQ(CofunctionInstanceCount(attributes), 0);
}

TEST_F(TypeNameTest, NamedLevelsTakeTheNameInsideParentheses) {
    rig.SetLine("(*fp)(int a) x");
    DeclaratorRecord record;
    rig.decl.ParseDeclaratorLevels(record, true);
    EXPECT_EQ(std::string(record.name), "fp");
    EXPECT_EQ(record.chain, 0x32u);
    // A pointer's parameter list is refused once and passed over.
    EXPECT_FALSE(record.parameterListOpen);
    EXPECT_EQ(rig.Count(kMsgParameterListNotTaken), 1);
    EXPECT_STREQ(rig.scan.ScanCursor, " x");
}

// Most errors here still give a usable type: a wrong keyword keeps the tag it names, and an
// unknown enum is an int. Only the unknown struct gives -1, having no tag to stand for it.
TEST_F(TypeNameTest, TagReferences) {
    rig.SetLine("struct s x");
    EXPECT_EQ(rig.decl.ParseBaseType(), -1);
    EXPECT_TRUE(Mentions(kMsgTagNotDefined, "s"));

    const int u = rig.tags.DefineTag(kTagUnion, "u");
    rig.SetLine("struct u x");
    EXPECT_EQ(rig.decl.ParseBaseType(), u);
    EXPECT_TRUE(Mentions(kMsgWrongTagKeyword, "u is a union tag, used here as struct"));
    rig.SetLine("union u x");
    EXPECT_EQ(rig.decl.ParseBaseType(), u);
    // Still 1: the right keyword adds no second message.
    EXPECT_EQ(rig.Count(kMsgWrongTagKeyword), 1);

    rig.SetLine("enum e x");
    EXPECT_EQ(rig.decl.ParseBaseType(), kTypeInt);
    EXPECT_TRUE(Mentions(kMsgEnumNotDefined, "e"));
    rig.SetLine("enum u x");
    EXPECT_EQ(rig.decl.ParseBaseType(), kTypeInt);
    EXPECT_TRUE(Mentions(kMsgWrongTagKeyword, "u is a union tag, used here as enum"));
    rig.tags.DefineTag(kTagEnum, "e");
    rig.SetLine("enum e x");
    EXPECT_EQ(rig.decl.ParseBaseType(), kTypeInt);
    EXPECT_EQ(rig.Count(kMsgEnumNotDefined), 1);
    EXPECT_EQ(rig.Rest(), "x");
}

}  // namespace
