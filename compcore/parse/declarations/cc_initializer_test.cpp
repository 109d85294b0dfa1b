/*
 * Compiles short declarations and checks the bytes they leave, the dimensions and addresses their
 * symbols get, and how often a numbered message is reported. The InitRig tests feed source lines
 * to one rig, where constants start at kOrigin and variables without a value are placed downwards
 * from 0xC000. The InitializerProgramTest cases send similar declarations through CompileHarness,
 * so they take the start address from the resulting region and build the expected pointer bytes
 * from it.
 */
#include <gtest/gtest.h>

#include "compile_harness.h"
#include "init_fixture.h"

namespace {

// Constants are laid down upwards from here: a 6-byte array declared first puts the next constant
// at kOrigin + 6.
constexpr ADDR24 kOrigin = 0x4000;

// Joins two bytes, low byte first: 34 12 reads as 0x1234. The result has 16 bits, so callers mask
// a longer address before comparing.
uint16_t WordAt(InitRig& r, ADDR24 address) {
    return static_cast<uint16_t>(r.w.ByteAt(address) | r.w.ByteAt(address + 1) << 8);
}

// The expected bytes are compared as text, so they need upper-case hex pairs with single spaces
// between them.
struct BytesCase {
    const char* text;
    const char* bytes;
};

class InitializerBytesTest : public ::testing::TestWithParam<BytesCase> {};

TEST_P(InitializerBytesTest, EmitsTheLayoutLowByteFirst) {
    InitRig r;
    r.CompileText({GetParam().text});
    EXPECT_EQ(r.w.CodeHex(), GetParam().bytes) << GetParam().text;
    // Counts are added, so a zero sum means none of the three errors was reported.
    EXPECT_EQ(r.w.Count(492) + r.w.Count(424) + r.w.Count(2100), 0) << r.MessageText();
}

// An int takes 2 bytes, a long 4, and members follow each other without padding: { 1 } for a char
// and an int gives 01, then 00 00. A union is filled through its first member and zeroed up to its
// largest, so 5 gives 05 00 00 00. A flat list runs on from row to row, while an inner brace
// closes its row early and zeroes the rest of it.
INSTANTIATE_TEST_SUITE_P(
    Layouts, InitializerBytesTest,
    ::testing::Values(
        BytesCase{"const int a[5] = {1, 2};", "01 00 02 00 00 00 00 00 00 00"},
        BytesCase{"const int a[] = {1, 2, 3};", "01 00 02 00 03 00"},
        BytesCase{"const int a[3] = {1, 2,};", "01 00 02 00 00 00"},
        BytesCase{"const long l = 5, m[2] = {-1};", "05 00 00 00 FF FF FF FF 00 00 00 00"},
        BytesCase{"const char s[] = \"abc\";", "61 62 63 00"},
        BytesCase{"const char s[8] = \"abc\";", "61 62 63 00 00 00 00 00"},
        BytesCase{"const char s[2][3] = {\"ab\", \"c\"};", "61 62 00 63 00 00"},
        BytesCase{"const struct { char c; int i; } x = { 1 };", "01 00 00"},
        BytesCase{"const struct { int a[2]; char c; } x = { {1}, 2 };", "01 00 00 00 02"},
        BytesCase{"const union { char c; long l; } u = { 5 };", "05 00 00 00"},
        BytesCase{"const int a[2][2] = {{1}, {3, 4}};", "01 00 00 00 03 00 04 00"},
        BytesCase{"const int a[2][2] = {1, 2, 3};", "01 00 02 00 03 00 00 00"}));

TEST(InitializerTest, OpenDimensionsTakeTheCountOfValues) {
    InitRig r;
    r.CompileText({"const int a[] = {1, 2, 3};", "const char s[] = \"abc\";", "const char e[] = \"\";"});
    // The dimension left open is written back into the symbol: three ints give 3, and "abc" gives
    // 4 because its terminating zero counts.
    EXPECT_EQ(r.Symbol("a")->Values()[0], 3);
    EXPECT_EQ(r.Symbol("s")->Values()[0], 4);
    EXPECT_EQ(r.Symbol("e")->Values()[0], 1);
    EXPECT_EQ(r.w.Count(415), 0);
    EXPECT_EQ(r.w.Count(566), 0);
    EXPECT_EQ(r.Symbol("s")->address, kOrigin + 6);
}

// "abc" needs four bytes with its zero. Being over by just that zero costs a message, 566, but the
// three characters are still emitted.
TEST(InitializerTest, StringAsLongAsTheArrayLosesItsZero) {
    InitRig r;
    r.CompileText({"const char s[3] = \"abc\";"});
    EXPECT_EQ(r.w.CodeHex(), "61 62 63");
    EXPECT_EQ(r.w.Count(566), 1);
}

// Here even the characters do not fit, so error 424 is reported instead of 566.
TEST(InitializerTest, StringLongerThanTheArrayIsAnError) {
    InitRig r;
    r.CompileText({"const char s[2] = \"abc\";"});
    EXPECT_EQ(r.w.Count(424), 1);
}

// Once both elements have values the list has to close, so the comma before 3 draws the message
// that names the brace.
TEST(InitializerTest, TooManyValuesWantTheClosingBrace) {
    InitRig r;
    r.CompileText({"const int a[2] = {1, 2, 3};"});
    EXPECT_EQ(r.w.Count(492), 1) << r.MessageText();
    EXPECT_NE(r.MessageText().find("'}'"), std::string::npos);
}

// Room is taken downwards from 0xC000: w needs 2 bytes and lands at 0xBFFE, v needs 4 more and
// lands at 0xBFFA.
TEST(InitializerTest, ObjectWithoutInitialiserTakesRootVariableRoom) {
    InitRig r;
    r.CompileText({"int w;", "long v;"});
    EXPECT_EQ(r.w.CodeHex(), "");
    EXPECT_EQ(r.Symbol("w")->address, 0xC000u - 2);
    EXPECT_EQ(r.Symbol("v")->address, 0xC000u - 6);
}

TEST(InitializerTest, WrongTextAfterTheDeclarator) {
    InitRig r;
    r.CompileText({"int a 5;"});
    EXPECT_EQ(r.w.Count(2100), 1);
}

TEST(InitializerTest, ValuesThatAreNoConstants) {
    struct Case {
        const char* text;
        int message;
    } cases[] = {
        {"const int y = x;", 546},       // read from memory at run time
        {"const float f = t;", 623},     // an address into a float
        {"const int i = t;", 437},       // checked as an assignment
        {"int *const p = 1.5;", 519},
    };
    // A new rig for each case keeps one case's messages out of the next one's count.
    for (const Case& c : cases) {
        InitRig r;
        r.CompileText({"int x; int t[2];", c.text});
        EXPECT_EQ(r.w.Count(c.message), 1) << c.text << "\n" << r.MessageText();
    }
}

// When p is emitted, x has no address yet, so the word has to be filled in later. The definition
// takes 4 bytes below 0xC000, so p ends up holding 0xBFFC.
TEST(InitializerTest, AddressOfALaterDefinitionIsPatched) {
    InitRig r;
    r.CompileText({"extern int x[];", "int *const p = x;", "int x[2];"});
    const uint32_t x = r.Symbol("x")->address;
    EXPECT_EQ(x, 0xC000u - 4);
    EXPECT_EQ(WordAt(r, kOrigin), x & 0xFFFF);
    EXPECT_EQ(r.w.Count(702) + r.w.Count(784), 0) << r.MessageText();
}

// The address 0xBFFC has its top bit set, so a sign extension would show up as FFFF in the upper
// word.
TEST(InitializerTest, AddressZeroExtendedToALong) {
    InitRig r;
    r.CompileText({"int t[2];", "const long l = t;"});
    EXPECT_EQ(WordAt(r, kOrigin), (0xC000u - 4) & 0xFFFF);
    EXPECT_EQ(WordAt(r, kOrigin + 2), 0);
}

// ---- string literals shared with arrays ----

TEST(InitializerTest, ArrayTakesOverTheLabelOfItsOwnLiteral) {
    InitRig r;
    r.CompileText({"const char s[4] = \"abc\";"});
    // No second copy is placed when the item's literals are flushed.
    EXPECT_EQ(r.w.CodeHex(), "61 62 63 00");
    // The pool entry has to go when the array takes the literal over; an entry left waiting would
    // be placed after the item as a second copy.
    EXPECT_EQ(r.w.stubs.LiteralCount(), 0u);
}

// s has no room for the zero, so its three bytes cannot serve as the string p points at. The
// terminated copy must follow at 0x4005 whether or not literals are shared.
TEST(InitializerTest, PointerToAPooledLiteralKeepsItsOwnTerminatedCopy) {
    for (bool sharing : {true, false}) {
        InitRig r;
        r.literals.SetLiteralSharing(sharing);
        r.CompileText({"const char *const p = \"abc\", s[3] = \"abc\";"});
        // p (2 bytes), s (3 bytes), then the pooled copy p points at.
        const ADDR24 copy = kOrigin + 5;
        EXPECT_EQ(WordAt(r, kOrigin), copy) << sharing;
        EXPECT_EQ(hex_text::Row(r.w.Bytes(kOrigin + 2, r.w.Here())), "61 62 63 61 62 63 00") << sharing;
    }
}

// Two pointers take 4 bytes. One shared copy of "abc" adds 4 and ends at kOrigin + 8; two copies
// add 8 and end at kOrigin + 12.
TEST(InitializerTest, EqualLiteralsShareOneCopyOnlyWithSharingOn) {
    InitRig on;
    on.CompileText({"const char *const p = \"abc\", *const q = \"abc\";"});
    EXPECT_EQ(WordAt(on, kOrigin), WordAt(on, kOrigin + 2));
    EXPECT_EQ(on.w.Here(), kOrigin + 8);

    InitRig off;
    off.literals.SetLiteralSharing(false);
    off.CompileText({"const char *const p = \"abc\", *const q = \"abc\";"});
    EXPECT_NE(WordAt(off, kOrigin), WordAt(off, kOrigin + 2));
    EXPECT_EQ(off.w.Here(), kOrigin + 12);
}

// The list is still open at the end of the first line, so the count for the open dimension has to
// carry over to the next.
TEST(InitializerTest, ValuesGoOnOnTheNextLine) {
    InitRig r;
    r.CompileText({"const int a[] = {1,", " 2};"});
    EXPECT_EQ(r.w.CodeHex(), "01 00 02 00") << r.MessageText();
    EXPECT_EQ(r.Symbol("a")->Values()[0], 2);
}

// ---- through the whole compiler ----

TEST(InitializerProgramTest, DataDeclarationsOnBothProcessors) {
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        CompileHarness harness;
        CompileOptions options;
        options.cpu = cpu;
        const CompileResult r = harness.Compile(
            "const int a[] = {1, 2};\n"
            "const char *const p = \"ab\", s[3] = \"ab\";\n"
            "const struct { char c; int i; } x = { 3 };\n"
            "int w;\n",
            options);
        // Both processors must give the same bytes; the pointer differs only as far as the
        // region's start does.
        EXPECT_TRUE(r.diagnostics.empty()) << cpu << "\n" << r.Messages();
        const uint32_t start = r.Region("programcode")->start;
        // a; p; s; the copy of "ab" that p points at, placed after its item; x.
        const uint32_t copy = start + 4 + 2 + 3;
        char pointer[8];
        // The pointer's bytes depend on where the region starts, so they are formatted here, low
        // byte first.
        std::snprintf(pointer, sizeof pointer, "%02X %02X", copy & 0xFF, copy >> 8 & 0xFF);
        EXPECT_EQ(r.Code("programcode"), "01 00 02 00 " + std::string(pointer) + " 61 62 00 61 62 00 03 00 00") << cpu;
        EXPECT_EQ(harness.Global("a"), start);
        EXPECT_EQ(harness.Global("w"), harness.RootVariableAddress());
    }
}

TEST(InitializerProgramTest, PointersToLiteralsAndStringMembers) {
    CompileHarness harness;
    const CompileResult r = harness.Compile(
        "const char *const names[] = {\"a\", \"bc\"};\n"
        "const struct { char tag[4]; int n; } rec = {\"xy\", 7};\n"
        "const union { long l; char c; } u = {0x1020304L};\n");
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const uint32_t start = r.Region("programcode")->start;
    // names (two words), then its literals after the item; rec; u.
    const uint32_t a = start + 4;
    // "a" occupies 61 00, so "bc" starts two bytes after it.
    const uint32_t bc = a + 2;
    char words[16];
    std::snprintf(words, sizeof words, "%02X %02X %02X %02X", a & 0xFF, a >> 8 & 0xFF, bc & 0xFF, bc >> 8 & 0xFF);
    // After the literals come rec, with tag padded to 78 79 00 00 and n as 07 00, and then u with
    // its low byte first.
    EXPECT_EQ(r.Code("programcode"),
              std::string(words) + " 61 00 62 63 00 78 79 00 00 07 00 04 03 02 01");
}

TEST(InitializerProgramTest, AddressOfALaterDefinitionIsPatched) {
    CompileHarness harness;
    const CompileResult r = harness.Compile("extern int x[];\nint *const p = x;\nint x[2];\n");
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const CompiledRegion* code = r.Region("programcode");
    // Both checks must stop the test on failure, because the comparison below indexes the two
    // bytes and dereferences the symbol's address. Two bytes also show that x itself took no room
    // among the constants.
    ASSERT_EQ(code->bytes.size(), 2u);
    ASSERT_TRUE(harness.Global("x"));
    EXPECT_EQ(code->bytes[0] | code->bytes[1] << 8, static_cast<int>(*harness.Global("x") & 0xFFFF));
}

// A call gets a message of its own, 662, where reading a variable gets 546.
TEST(InitializerProgramTest, ValueOfACallIsComputedAtRunTime) {
    CompileHarness harness;
    const CompileResult r = harness.Compile("int f();\nconst int y = f();\n");
    EXPECT_EQ(r.Count(662), 1) << r.Messages();
}

}  // namespace
