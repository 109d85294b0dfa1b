// Type compatibility of a store and the type texts of its messages.
#include "cc_assigntypes.h"

#include <gtest/gtest.h>

#include "expr_fixture.h"

namespace {

// Levels for building chains by hand: the outermost stands unshifted and each inner one four bits
// higher, so P | F << 4 is a pointer to a function and F | P << 4 a function returning a pointer.
constexpr uint32_t P = kLevelPointer;
constexpr uint32_t A = kLevelArray;
constexpr uint32_t F = kLevelFunction;

// An operand of which only type and chain matter here. Its pointer arguments are null, so a tag
// type has no name to print.
object Typed(int32_t type, uint32_t chain) {
    object o;
    o.Init(kLocStatic, type, chain, nullptr, 0, nullptr, true, false);
    return o;
}

// One store, compared with pointer checks on and off. Each type stands next to its chain here,
// whereas CompareAssignmentTypes takes both types first and then both chains.
struct CompareCase {
    const char* what;
    int32_t leftType;
    uint32_t leftChain;
    int32_t rightType;
    uint32_t rightChain;
    int withChecks;
    int withoutChecks;
};

// Turning the checks off changes a result only where both sides have a pointer or array as
// outermost level: int* from char*, int* from int**, and int(*)() from int*. A pointer set from a
// plain int stays a mismatch either way, and its code depends on the base types: int* from int
// differs in the chain, char* from int in the base type.
TEST(CompareAssignmentTypes, PointerChecksOnAndOff) {
    const CompareCase cases[] = {
        {"int* <- char*", kTypeInt, P, kTypeChar, P, kTypesPointerInteger, kTypesCompatible},
        {"int* <- int**", kTypeInt, P, kTypeInt, P | P << 4, kTypesChainMismatch, kTypesCompatible},
        {"int* <- 0", kTypeInt, P, kTypeInt, 0, kTypesChainMismatch, kTypesChainMismatch},
        {"char* <- 0", kTypeChar, P, kTypeInt, 0, kTypesPointerInteger, kTypesPointerInteger},
        {"int <- int*", kTypeInt, 0, kTypeInt, P, kTypesChainMismatch, kTypesChainMismatch},
        {"void* <- char*", kTypeVoid, P, kTypeChar, P, kTypesCompatible, kTypesCompatible},
        {"int* <- int[]", kTypeInt, P, kTypeInt, A, kTypesCompatible, kTypesCompatible},
        {"int <- void", kTypeInt, 0, kTypeVoid, 0, kTypesVoidValue, kTypesVoidValue},
        {"long <- char", kTypeLong, 0, kTypeChar, 0, kTypesCompatible, kTypesCompatible},
        {"const char <- int", kTypeChar, kLevelConst, kTypeInt, 0, kTypesCompatible, kTypesCompatible},
        {"long <- const int", kTypeLong, 0, kTypeInt, kLevelConst, kTypesCompatible, kTypesCompatible},
        {"const char* <- int", kTypeChar, P | kLevelConst << 4, kTypeInt, 0, kTypesPointerInteger,
         kTypesPointerInteger},
        {"int <- const void", kTypeInt, 0, kTypeVoid, kLevelConst, kTypesVoidValue, kTypesVoidValue},
        {"struct 16 <- struct 17", 16, 0, 17, 0, kTypesStructMismatch, kTypesStructMismatch},
        {"struct <- int", 16, 0, kTypeInt, 0, kTypesStructMismatch, kTypesStructMismatch},
        {"int(*)() <- int*", kTypeInt, P | F << 4, kTypeInt, P, kTypesChainMismatch, kTypesCompatible},
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(CompareAssignmentTypes(c.leftType, c.rightType, c.leftChain, c.rightChain, true), c.withChecks)
            << c.what;
        EXPECT_EQ(CompareAssignmentTypes(c.leftType, c.rightType, c.leftChain, c.rightChain, false), c.withoutChecks)
            << c.what;
    }
}

// The texts follow C's reading order, though the chain is stored from the outermost level inwards.
TEST(FormatTypeText, DeclaratorsInCOrder) {
    EXPECT_EQ(FormatTypeText(Typed(kTypeInt, P)), "int*");
    EXPECT_EQ(FormatTypeText(Typed(kTypeChar, A | P << 4)), "char*[]");
    // The pointer comes first in the chain, so its star is put in parentheses before the
    // function's own pair is added.
    EXPECT_EQ(FormatTypeText(Typed(kTypeInt, P | F << 4)), "int(*)()");
    EXPECT_EQ(FormatTypeText(Typed(kTypeInt, F | P << 4)), "int*()");
    // Const on the level after the pointer belongs to char; on the pointer level itself, as in the
    // next case, it follows the star and leaves a trailing blank.
    EXPECT_EQ(FormatTypeText(Typed(kTypeChar, P | kLevelConst << 4)), "const char*");
    EXPECT_EQ(FormatTypeText(Typed(kTypeChar, P | kLevelConst)), "char* const ");
    EXPECT_EQ(FormatTypeText(Typed(kTypeUnsignedLong, 0)), "unsigned long");
    // Type 20 lies in the tag range and has no symbol, so only the keyword is printed.
    EXPECT_EQ(FormatTypeText(Typed(20, 0)), "struct");
}

// Four results are reported but three messages expected, since a compatible pair is silent. The
// first two name both operands, and the void case is counted by its message number.
TEST(ReportTypeMismatch, NamesBothTypes) {
    ExprRig r;
    ReportTypeMismatch(r.w.reporter, kTypesPointerInteger, Typed(kTypeInt, P), Typed(kTypeChar, P));
    ReportTypeMismatch(r.w.reporter, kTypesChainMismatch, Typed(kTypeInt, P), Typed(kTypeInt, P | P << 4));
    ReportTypeMismatch(r.w.reporter, kTypesVoidValue, Typed(kTypeInt, 0), Typed(kTypeVoid, 0));
    ReportTypeMismatch(r.w.reporter, kTypesCompatible, Typed(kTypeInt, 0), Typed(kTypeInt, 0));
    const std::vector<std::string> messages = r.w.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find("519:"), std::string::npos);
    EXPECT_NE(messages[0].find("'int*'"), std::string::npos);
    EXPECT_NE(messages[0].find("'char*'"), std::string::npos);
    // The right operand's second pointer level shows that the whole chain is spelled out.
    EXPECT_NE(messages[1].find("'int**'"), std::string::npos);
    EXPECT_EQ(r.w.Count(kMsgVoidAssigned), 1);
}

}  // namespace
