// The text-level expression compiler: sizeof of an expression is the size of
// the value the code compiler makes for it, and reading the operand emits
// nothing.
#include "cc_textexpr.h"

#include <gtest/gtest.h>

#include "textexpr_fixture.h"

namespace {

constexpr const char* kGlobals =
    "char a, b; int i, *p; long l, m, gl, *lp; int arr[10]; struct S { char c; int m; } s, *ps; unsigned n;";
constexpr const char* kPrototypes = "struct S mk(void); cofunc int cf(void); unsigned int BIT(void *, int);";

// The globals and prototypes every case of the table sees.
void DeclareTableWorld(TextExprRig& r) {
    r.Declare(kGlobals);
    r.Declare(kPrototypes);
    symbol* cofunction = r.w.symbols.LookupSymbol("cf", false, r.w.symbols.global);
    ASSERT_NE(cofunction, nullptr);
    cofunction->flags |= 1 << 7;  // one instance
    ASSERT_TRUE(r.w.Messages().empty()) << r.w.Messages()[0];
}

struct SizeCase {
    const char* operand;
    int16_t size;
    int message;  // 0: none expected
};

TEST(TextSizeof, SizeIsThatOfTheValueTheCodeMakes) {
    const SizeCase cases[] = {
        {"a + l", 4, 0},      {"a + b", 1, 0},     {"a == b", 2, 0},    {"l == m", 2, 0},
        {"a && l", 2, 0},     {"!l", 2, 0},        {"l | m", 4, 0},     {"a | b", 2, 0},
        {"a * b", 2, 0},      {"i ? 1 : 2L", 4, 0}, {"(char)i", 1, 0},  {"arr", 20, 0},
        {"arr + 1", 2, 0},    {"1 + lp", 2, 0},    {"p - p", 2, 0},     {"&gl", 2, 0},
        {"*ps", 3, 0},        {"*i", 2, 459},      {"s.m", 2, 0},       {"ps->m", 2, 0},
        {"s.q", 3, 449},      {"mk()", 3, 0},      {"f", 2, 493},       {"\"abc\"", 4, 0},
        {"cf()", 2, 2049},    {"BIT(&i, 3)", 2, 0}, {"sizeof(l)", 2, 0},
    };
    for (const SizeCase& c : cases) {
        TextExprRig r;
        DeclareTableWorld(r);
        EXPECT_EQ(r.SizeOf(c.operand), c.size) << c.operand;
        EXPECT_EQ(r.feed.Rest(), "") << c.operand;
        const std::vector<std::string> messages = r.w.Messages();
        if (c.message) {
            EXPECT_EQ(messages.size(), 1u) << c.operand;
            EXPECT_EQ(r.w.Count(c.message), 1) << c.operand;
        } else {
            EXPECT_TRUE(messages.empty()) << c.operand << ": " << messages[0];
        }
        EXPECT_TRUE(r.NothingEmitted()) << c.operand;
    }
}

}  // namespace
