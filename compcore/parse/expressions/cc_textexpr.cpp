/*
 * Parses a C expression from the source text to learn its type, its dimensions and, where it stays
 * constant, its value, describing operands in object records as if code had been made for them.
 * Control runs down one method per precedence level, from the comma through assignment,
 * conditional, logical and bitwise, comparison, shift and arithmetic operators to unary, postfix
 * and primary, which starts again at the top for parentheses. A level fills the record it is
 * handed, and the level above turns it into its own result. A typeChain holds four bits per level
 * with the outermost lowest, and dimensions points at the size of the outermost array. Arrays of
 * sizes made here live in dimensions_ until the next outermost entry.
 */
#include "cc_textexpr.h"

#include <algorithm>

#include "cc_assigntypes.h"
#include "cc_block.h"
#include "cc_codegen.h"
#include "cc_decl.h"
#include "cc_expr.h"
#include "cc_literal.h"
#include "cc_nesting.h"
#include "cc_parseutil.h"
#include "cc_scan.h"
#include "cc_stab.h"

namespace {

constexpr int kTooManyCastDimensions = 7;

// char is raised to int by every operator but "+" and "-".
int32_t WidenedLarger(int32_t left, int32_t right) {
    // Types are merged by their codes: the numerically larger one wins, and char is left over only
    // when neither side is larger, as for two chars, which give int.
    const int32_t larger = std::max(left, right);
    return larger == kTypeChar ? kTypeInt : larger;
}

// Changes only the kind of the outermost level. For an array of arrays this gives a pointer to an
// array, the inner levels staying in place.
uint32_t ReplaceTopLevel(uint32_t chain, uint32_t level) { return (chain & ~kLevelKindMask) | level; }

}  // namespace

// ---- the cursor and small services ----

unsigned char TextExpressionCompiler::Peek(std::size_t ahead) const { return links_.cursor.Peek(ahead); }
void TextExpressionCompiler::Consume() { links_.cursor.Consume(); }
void TextExpressionCompiler::SkipBlanks() { links_.cursor.SkipBlanks(); }

void TextExpressionCompiler::ExpectCharacter(char expected) {
    // Only a match is consumed here; a missing character is reported without taking whatever
    // stands in its place.
    SkipBlanks();
    if (Peek() == static_cast<unsigned char>(expected))
        Consume();
    else
        links_.util.ReportExpectedCharacter(expected);
}

void TextExpressionCompiler::CheckNotVoid(const object& operand) { links_.expressions.CheckNotVoid(operand); }

const char* TextExpressionCompiler::NameOf(const object& operand) const {
    return links_.queries.OperandName(operand);
}

const int16_t* TextExpressionCompiler::StoreDimensions(const int16_t* dimensions, int count) {
    // The sizes are copied because callers pass memory that soon changes or ends, such as the
    // declarator state or a local variable. The pointer returned is good until dimensions_ is
    // cleared.
    dimensions_.emplace_back(dimensions, dimensions + count);
    return dimensions_.back().data();
}

// A value the code would leave in the primary register.
void TextExpressionCompiler::MakeValue(object& operand, int32_t type, uint32_t chain) {
    // sym, dimensions and value are left as they were. Pointer arithmetic relies on the dimensions
    // staying, while CompileCall has to clear sym and dimensions itself.
    operand.type = type;
    operand.typeChain = chain;
    operand.location = kLocPrimary;
    operand.lvalue = false;
    operand.assignable = false;
    operand.cofunctionField = 0;
}

// A function named without "(": a function level, or the array level the
// postfix level puts over it.
bool TextExpressionCompiler::IsFunctionDesignator(const object& operand) {
    // The pair of array over function cannot be a declared array, since C has no arrays of
    // functions; it comes from MakeFunctionDesignator.
    const uint32_t top = OutermostLevel(operand.typeChain);
    return top == kLevelFunction || (top == kLevelArray && SecondLevel(operand.typeChain) == kLevelFunction);
}

// ---- entry and sizeof ----

void TextExpressionCompiler::CompileTextExpression(object& operand, int mode) {
    // Only the outermost entry may clear the store. Index expressions, parentheses and sizeof come
    // back through here while outer records still point at sizes in it.
    if (depth_ == 0) dimensions_.clear();
    // A guard object lowers the depth on every way out, an exception included; a depth left above
    // 0 would keep dimensions_ from being cleared again.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(depth_);

    links_.emission.ForgetConditionFlags();
    for (;;) {
        // The operands of a comma expression go into the same record one after the other, so the
        // last one gives the result: "a, b" has the type of b.
        CompileAssignmentLevel(operand, mode);
        SkipBlanks();
        if (Peek() != ',') return;
        Consume();
    }
}

// ---- assignment and conditional ----

void TextExpressionCompiler::CompileAssignmentLevel(object& operand, int mode) {
    // The room is checked in the levels that call themselves: here for a = b = c, in the
    // conditional level for nested "?:" and in the unary level for prefix operators, casts and
    // parentheses.
    CheckNestingRoom(links_.reporter);
    (void)mode;  // the levels below treat both modes alike
    CompileConditionalLevel(operand);
    char operatorText[3];
    // The text is empty for a plain "=" and begins with the operator for a compound one, which is
    // how CompileAssignmentRight tells them apart.
    if (!links_.expressions.ScanAssignmentOperator(operatorText)) return;
    CompileAssignmentRight(operand, operatorText);
}

void TextExpressionCompiler::CompileAssignmentRight(object& left, const char* operatorText) {
    object right{};
    if (operatorText[0]) {
        // A compound assignment is checked as left = left op operand: the operator is applied to a
        // copy of the destination. For int *p, "p += 2" makes right a pointer to int, which then
        // matches p, and left itself stays untouched for the checks below.
        right = left;
        object operand{};
        CompileAssignmentLevel(operand, 1);
        if (operatorText[0] == '+' || operatorText[0] == '-')
            ApplyAdditive(operatorText[0], right, operand);
        else
            ApplyArithmetic(operatorText[0], right, operand);
    } else {
        CompileAssignmentLevel(right, 1);
    }
    MessageReporter& reporter = links_.reporter;
    // A function level in second place means that the right side is a function's address. Its
    // symbol is still in the record, and shows whether the address is that of a cofunction.
    if (SecondLevel(right.typeChain) == kLevelFunction && right.sym &&
        (right.cofunctionField != 0 || (right.sym->flags & kSymSingleUser)))
        ReportCodeError(reporter, kMsgCofunctionAddress);
    ReportTypeMismatch(reporter,
                       CompareAssignmentTypes(left.type, right.type, left.typeChain, right.typeChain,
                                              links_.context.PointerTypeChecks()),
                       left, right);
    // Two structures are compared by size. This branch has to return, since MakeValue clears
    // assignable and the test below would then report a good assignment.
    if (IsStructValue(left) && IsStructValue(right)) {
        if (links_.queries.OperandValueSize(left) != links_.queries.OperandValueSize(right))
            ReportCodeError(reporter, kMsgStructSizesDiffer);
        else
            MakeValue(left, left.type, 0);
        return;
    }
    if (!(left.assignable || left.ioi || left.ioe)) ReportCodeError(reporter, kMsgNotAssignable);
    // An assignment's value has the type of its destination.
}

void TextExpressionCompiler::CompileConditionalLevel(object& operand) {
    CheckNestingRoom(links_.reporter);
    // The condition's record is only a placeholder: the merged arms overwrite it. The third
    // operand recurses into this level, so a ? b : c ? d : e groups as a ? b : (c ? d : e).
    CompileTableLevel(operand, 0);
    SkipBlanks();
    if (Peek() != '?') return;
    Consume();
    object second{};
    CompileConditionalLevel(second);
    ExpectCharacter(':');
    object third{};
    CompileConditionalLevel(third);
    MergeConditionalArms(operand, second, third);
}

// Each arm is loaded, so an array arm is its address: a pointer to its element.
void TextExpressionCompiler::MergeConditionalArms(object& result, const object& second, const object& third) {
    // A constant 0 may stand beside a pointer arm as the null pointer. So c ? 0 : p takes its type
    // from p and c ? p : 0 keeps that of p, while c ? 1 : p is reported.
    const bool secondZero = OperandQueries::ConstantEquals(second, 0.0);
    const bool thirdZero = OperandQueries::ConstantEquals(third, 0.0);
    const object* taken = &second;
    int32_t merged = second.type;
    if (third.typeChain != 0) {
        if (second.typeChain != third.typeChain || second.type != third.type) {
            if (secondZero) {
                taken = &third;
                merged = third.type;
            } else {
                ReportIncompatibleOperands(links_.reporter);
            }
        }
    } else if (second.typeChain != 0) {
        if (!thirdZero) ReportIncompatibleOperands(links_.reporter);
    } else {
        // Neither arm has a level here, so both are plain values and the larger type code is the
        // common type.
        merged = std::max(second.type, third.type);
    }
    result = *taken;
    MakeValue(result, merged, taken->typeChain);
    if (OutermostLevel(result.typeChain) == kLevelArray) {
        // This must be asked before the array level is replaced, since it looks for exactly that
        // level.
        const bool designator = IsFunctionDesignator(result);
        result.typeChain = ReplaceTopLevel(result.typeChain, kLevelPointer);
        // The outermost size goes with the array level: for int a[2][3] the arm becomes a pointer
        // to an array of 3, and dimensions moves from the 2 to the 3. A designator has no further
        // size to move to.
        if (!designator && result.dimensions) ++result.dimensions;
    }
}

// ---- "||", "&&", "|", "^", "&" ----

bool TextExpressionCompiler::AtTableOperator(int depth) { return links_.expressions.AtTableOperator(depth); }

// Depth 0 is "||" and depth 1 "&&", and the bitwise operators follow, a greater depth binding
// tighter. The loop takes the operators of one depth from left to right, with operands from the
// next depth down.
void TextExpressionCompiler::CompileTableLevel(object& operand, int depth) {
    if (depth == kEqualityDepth) {
        CompileEqualityLevel(operand);
        return;
    }
    CompileTableLevel(operand, depth + 1);
    while (AtTableOperator(depth)) {
        object right{};
        CompileTableLevel(right, depth + 1);
        if (depth < 2)
            ApplyLogicalOperator(operand, right, depth == 0);
        else
            MakeValue(operand, WidenedLarger(operand.type, right.type), 0);
    }
}

// A constant operand is reduced to 0 or 1; a constant left operand that
// decides the result is the result.
void TextExpressionCompiler::ApplyLogicalOperator(object& left, object& right, bool isOr) {
    auto reduce = [](object& constant) {
        MakeObject::SetConstant(constant, kTypeInt, OperandQueries::ConstantEquals(constant, 0.0) ? 0 : 1);
    };
    const bool leftConstant = left.location == kLocConstant;
    const bool rightConstant = right.location == kLocConstant;
    if (leftConstant) reduce(left);
    if (rightConstant) reduce(right);
    // By now the constant is 0 or 1, so 5 || x ends here as 1 and 0 && x as 0. The right operand
    // has still been parsed and checked.
    if (leftConstant && left.value == (isOr ? 1 : 0)) return;
    if (leftConstant && rightConstant) {
        MakeObject::SetConstant(left, kTypeInt, isOr ? (left.value | right.value) : (left.value & right.value));
        return;
    }
    // The result depends on a value known only at run time. MakeValue moves the location away from
    // kLocConstant, so a constant right operand, as in x || 1, does not make the whole constant.
    left = right;
    MakeValue(left, kTypeInt, 0);
}

// ---- equality, relational, shift, additive, multiplicative ----

const char* TextExpressionCompiler::MatchComparison(bool relational) {
    ParseUtilities& util = links_.util;
    SkipBlanks();
    if (!relational) return util.MatchKeyword("==") ? "==" : util.MatchKeyword("!=") ? "!=" : nullptr;
    const unsigned char c = Peek();
    // A doubled character is "<<" or ">>" and belongs to the shift level, so it is no comparison
    // here.
    if ((c != '<' && c != '>') || Peek(1) == c) return nullptr;
    // The longer spellings are tried first, or "<=" would be taken as "<" with a stray "=" behind
    // it.
    for (const char* candidate : {"<=", ">=", "<", ">"})
        if (util.MatchKeyword(candidate)) return candidate;
    return nullptr;
}

// A comparison leaves the int 0 or 1; its right operand is checked and dropped.
void TextExpressionCompiler::CompileEqualityLevel(object& operand) {
    CompileRelationalLevel(operand);
    while (MatchComparison(false)) {
        object right{};
        CompileRelationalLevel(right);
        MakeValue(operand, kTypeInt, 0);
    }
}

void TextExpressionCompiler::CompileRelationalLevel(object& operand) {
    CompileShiftLevel(operand);
    // Comparisons group from the left: in a < b < c the operand is already the int result of a < b
    // when c is read.
    while (MatchComparison(true)) {
        object right{};
        CompileShiftLevel(right);
        MakeValue(operand, kTypeInt, 0);
    }
}

void TextExpressionCompiler::CompileShiftLevel(object& operand) {
    CompileArithmeticLevel(operand, "<>", &TextExpressionCompiler::CompileAdditiveLevel, true);
}

void TextExpressionCompiler::CompileAdditiveLevel(object& operand) {
    CompileArithmeticLevel(operand, "+-", &TextExpressionCompiler::CompileMultiplicativeLevel, false);
}

void TextExpressionCompiler::CompileMultiplicativeLevel(object& operand) {
    CompileArithmeticLevel(operand, "*/%", &TextExpressionCompiler::CompileUnaryLevel, false);
}

// The operators are single characters, or doubled ones for the shifts; a
// compound assignment before the first operator ends the level.
void TextExpressionCompiler::CompileArithmeticLevel(object& operand, const char* operators, Level next,
                                                    bool twoCharacters) {
    ExpressionCompiler& expressions = links_.expressions;
    (this->*next)(operand);
    SkipBlanks();
    if (!expressions.AtSingleOperator(operators, true)) return;
    // The right operand comes from the next tighter level and is merged into operand at once, so a
    // - b - c groups as (a - b) - c.
    for (;;) {
        SkipBlanks();
        if (!expressions.AtSingleOperator(operators, false)) return;
        const char operatorCharacter = static_cast<char>(Peek());
        if (twoCharacters) {
            const char text[3] = {operatorCharacter, operatorCharacter, 0};
            // A single "<" or ">" does not match the doubled text and is left for the relational
            // level.
            if (!links_.util.MatchKeyword(text)) return;
        } else {
            Consume();
        }
        object right{};
        (this->*next)(right);
        if (operatorCharacter == '+' || operatorCharacter == '-')
            ApplyAdditive(operatorCharacter, operand, right);
        else
            ApplyArithmetic(operatorCharacter, operand, right);
    }
}

// The operator is not looked at, as the result type is the same for each one that comes here.
// Nothing is folded: 2 * 3 becomes an int in the primary register, not the constant 6.
void TextExpressionCompiler::ApplyArithmetic(char, object& left, const object& right) {
    MakeValue(left, WidenedLarger(left.type, right.type), 0);
}

// Pointer arithmetic steps over elements: an array or pointer operand, on
// either side of "+", gives a pointer to its element; two pointers differ by
// an int. Otherwise the larger type code, char staying char.
void TextExpressionCompiler::ApplyAdditive(char operatorCharacter, object& left, const object& right) {
    const bool leftPointer = IsPointerLike(left);
    const bool rightPointer = IsPointerLike(right);
    // The difference of two pointers is tested first, because the next branch would make a pointer
    // of it.
    if (leftPointer && rightPointer && operatorCharacter == '-') {
        MakeValue(left, kTypeInt, 0);
        return;
    }
    if (leftPointer || (rightPointer && operatorCharacter == '+')) {
        // For 1 + p the right record replaces the left, bringing the pointer's type, levels and
        // dimensions along.
        if (!leftPointer) left = right;
        // Only a real array gives up its outermost size: int a[2][3] in a + 1 becomes a pointer to
        // an array of 3. A pointer's dimensions already describe what it points to. The test must
        // come before MakeValue changes the chain.
        const bool array = OutermostLevel(left.typeChain) == kLevelArray && !IsFunctionDesignator(left);
        MakeValue(left, left.type, ReplaceTopLevel(left.typeChain, kLevelPointer));
        if (array && left.dimensions) ++left.dimensions;
        return;
    }
    // WidenedLarger is not used here, so char + char stays char.
    MakeValue(left, std::max(left.type, right.type), 0);
}

// ---- unary ----

void TextExpressionCompiler::CompileUnaryLevel(object& operand) {
    CheckNestingRoom(links_.reporter);
    // A cast or sizeof in this operand reads its type into the declarator state that typeNames
    // shares with other readers, so the guard is in place before any of the operand is read.
    DeclaratorGuard guard(links_.typeNames);
    CompileUnaryOperand(operand);
}

// The caller is not told whether "++" or "--" stood there, since both have the same effect on the
// type. Nothing but blanks is passed when the answer is false.
bool TextExpressionCompiler::ScanIncDecOperator() {
    SkipBlanks();
    const unsigned char c = Peek();
    if ((c != '+' && c != '-') || Peek(1) != c) return false;
    Consume();
    Consume();
    return true;
}

void TextExpressionCompiler::CompileUnaryOperand(object& operand) {
    ParseUtilities& util = links_.util;
    SkipBlanks();
    if (util.MatchKeyword("waitfordone") || util.MatchKeyword("waitforfirstdone")) return;
    if (util.MatchKeyword("sizeof")) {
        CompileSizeof(operand);
        return;
    }
    // This has to come before the switch, which would read "++x" as two unary plus signs.
    if (ScanIncDecOperator()) {
        CompileUnaryLevel(operand);
        CompileIncrement(operand);
        return;
    }
    const unsigned char c = Peek();
    switch (c) {
        case '!':
        case '+':
        case '-':
        case '~':
            Consume();
            CompileUnaryLevel(operand);
            CheckNotVoid(operand);
            ApplyPrefixOperator(static_cast<char>(c), operand);
            return;
        case '&':
            Consume();
            CompileAddressOf(operand);
            return;
        case '*':
            Consume();
            CompileUnaryLevel(operand);
            Dereference(operand);
            return;
        case '(': {
            Consume();
            object castType{};
            int dimensionCount = 0;
            // A type name after the "(" makes it a cast. Otherwise the "(" is already consumed,
            // and the flag passed on tells CompilePrimary not to look for it again.
            if (ReadTypeName(castType, dimensionCount)) {
                ExpectCharacter(')');
                CompileCast(operand, castType, dimensionCount);
                return;
            }
            CompilePostfixLevel(operand, true);
            break;
        }
        default:
            CompilePostfixLevel(operand, false);
            break;
    }
    // Only operands from the postfix level get here. The prefix cases return earlier because their
    // inner unary level has already taken a following "++", as in -x++.
    if (ScanIncDecOperator()) CompileIncrement(operand);
}

void TextExpressionCompiler::CompileSizeof(object& operand) {
    SkipBlanks();
    int16_t size = 0;
    if (Peek() == '(') {
        Consume();
        object typed{};
        int dimensionCount = 0;
        if (ReadTypeName(typed, dimensionCount)) {
            size = links_.typeNames.Declarator().size;
        } else {
            // sizeof only measures its operand, so the code address must be the same afterwards; a
            // change is reported.
            const ADDR24 before = links_.emission.CodeAddress();
            object inner{};
            CompileTextExpression(inner, 0);
            if (links_.emission.CodeAddress() != before) links_.reporter.ReportError("%s", kCodeEmittedDuringSizeof);
            size = static_cast<int16_t>(links_.expressions.SizeOfSizeofOperand(inner));
        }
        ExpectCharacter(')');
    } else {
        object inner{};
        // Without parentheses the operand is a unary expression: sizeof a + 1 is (sizeof a) + 1.
        CompileUnaryLevel(inner);
        size = static_cast<int16_t>(links_.expressions.SizeOfSizeofOperand(inner));
    }
    // The way back through uint16_t recovers sizes above 32767: 40000 is held as -25536 in size
    // and comes out as 40000 again.
    MakeObject::SetConstant(operand, kTypeUnsigned, static_cast<uint16_t>(size));
}

// A base type or typedef name and its abstract declarator: the record of that
// type, the size left in the declarator state. False, nothing read, when no
// type name stands at the cursor.
bool TextExpressionCompiler::ReadTypeName(object& typed, int& dimensionCount) {
    TypeNameReader& names = links_.typeNames;
    SkipBlanks();
    int32_t base = names.ParseTypeNameBase();
    if (base == 0) return false;
    if (base < 0) base = kTypeInt;  // a struct, union or enum specifier failed (reported)
    names.ParseAbstractDeclarator(base);
    const DeclaratorState& d = names.Declarator();
    typed = object{};
    typed.type = base;
    typed.typeChain = d.chain;
    // The sizes are copied because d refers to the shared declarator state, which the next type
    // name overwrites.
    if (d.dimensionCount > 0) typed.dimensions = StoreDimensions(d.dimensions, d.dimensionCount);
    dimensionCount = d.dimensionCount;
    return true;
}

// A cast to an array type yields a pointer: its top array level becomes a
// pointer level, since a cast's value is an address.
void TextExpressionCompiler::CompileCast(object& operand, const object& castType, int dimensionCount) {
    if (dimensionCount > 1) ReportCodeError(links_.reporter, kMsgTooManyDimensions, kTooManyCastDimensions);
    uint32_t chain = castType.typeChain;
    const int16_t* dimensions = castType.dimensions;
    if (OutermostLevel(chain) == kLevelArray) {
        chain = ReplaceTopLevel(chain, kLevelPointer);
        // The pointer now stands for the outermost array level, so its size is skipped, as in
        // MergeConditionalArms.
        if (dimensions) ++dimensions;
    }
    CompileUnaryLevel(operand);
    CheckNotVoid(operand);
    // A constant cast to a type without levels stays a constant, so (char)5 can still be folded by
    // a later prefix operator. With a pointer level, as in (int *)0, it becomes a value in the
    // primary register.
    const bool constant = operand.location == kLocConstant && OutermostLevel(chain) == kLevelNone;
    if (castType.type == kTypeVoid && OutermostLevel(chain) == kLevelNone) chain = 0;
    if (!constant) MakeValue(operand, castType.type, chain);
    // These are set here as well because a constant skips MakeValue, and its type must change all
    // the same.
    operand.type = castType.type;
    operand.typeChain = chain;
    operand.dimensions = dimensions;
}

void TextExpressionCompiler::ApplyPrefixOperator(char operatorCharacter, object& operand) {
    // Constants must not reach MakeValue, which would move them to kLocPrimary and hide them from
    // ApplyLogicalOperator.
    if (operand.location == kLocConstant) {
        links_.expressions.FoldPrefixOperator(operatorCharacter, operand);
        return;
    }
    switch (operatorCharacter) {
        case '!':
            MakeValue(operand, kTypeInt, 0);
            break;
        case '-':
        case '~':
            MakeValue(operand, operand.type, operand.typeChain);
            break;
        default:  // "+" changes nothing
            break;
    }
}

// Every address is a 2-byte pointer; a function designator's address is a
// pointer to the function.
void TextExpressionCompiler::CompileAddressOf(object& operand) {
    CompileUnaryLevel(operand);
    CheckNotVoid(operand);
    const uint32_t top = OutermostLevel(operand.typeChain);
    const bool exempt = IsStructValue(operand) || top == kLevelArray || top == kLevelFunction;
    if (!exempt && !links_.expressions.CheckAddressable(operand))
        ReportCodeError(links_.reporter, kMsgNotAddressable);
    // For a designator the array level is turned into the pointer, so &f is a pointer to a
    // function and not a pointer to an array. Other operands get one more level: &a for int a[3]
    // is a pointer to an array of 3.
    const uint32_t chain = IsFunctionDesignator(operand) && top == kLevelArray
                               ? ReplaceTopLevel(operand.typeChain, kLevelPointer)
                               : PushLevel(operand.typeChain, kLevelPointer);
    MakeValue(operand, operand.type, chain);
}

void TextExpressionCompiler::CompileIncrement(object& operand) {
    if (!(operand.assignable || operand.ioi || operand.ioe)) ReportCodeError(links_.reporter, kMsgNotAssignable);
    if (!links_.expressions.CheckAddressable(operand)) ReportCodeError(links_.reporter, kMsgNotAddressable);
    // The result is a value and no longer assignable, so for a plain variable x the outer operator
    // in ++x++ is reported.
    MakeValue(operand, operand.type, operand.typeChain);
}

// One level off: the pointed-to object or the element, which may be assigned.
void TextExpressionCompiler::Dereference(object& operand) {
    const uint32_t top = OutermostLevel(operand.typeChain);
    if (top != kLevelArray && top != kLevelPointer) ReportCodeError(links_.reporter, kMsgNotAPointer);
    // For int a[2][3], a[1] moves dimensions from the 2 to the 3. Taking off a pointer level moves
    // nothing, since its dimensions already begin at the object pointed to.
    if (top == kLevelArray && operand.dimensions) ++operand.dimensions;
    operand.typeChain >>= 4;
    // A constant here was the address; the object found there is not a constant.
    if (operand.location == kLocConstant) operand.location = kLocPrimary;
    operand.lvalue = true;
    operand.assignable = true;
}

// ---- postfix ----

void TextExpressionCompiler::CompilePostfixLevel(object& operand, bool parenthesisRead) {
    CompilePrimary(operand, parenthesisRead);
    for (;;) {
        SkipBlanks();
        // CompilePrimary only notes a built-in, and its text is handled here. CompileBuiltin
        // clears the code, without which this loop would not end.
        if (operand.builtinCode) {
            CompileBuiltin(operand);
            continue;
        }
        if (OutermostLevel(operand.typeChain) == kLevelFunction && operand.cofunctionField != 0) {
            // The field serves as the number of instances: with 1 an index is reported, with any
            // other number a missing index is. The index is parsed and its record dropped, and the
            // "(" of the call is looked for behind it.
            const int instances = operand.cofunctionField;
            if (Peek() == '[') {
                Consume();
                if (instances == 1) ReportCodeError(links_.reporter, kMsgSingleInstanceIndexed);
                object index{};
                CompileTextExpression(index, 0);
                ExpectCharacter(']');
                SkipBlanks();
            } else if (instances != 1) {
                ReportCodeError(links_.reporter, kMsgIndexedWithoutIndex);
            }
        }
        const unsigned char c = Peek();
        // The call is tested before the function level below; in the other order a called function
        // would become a designator.
        if (c == '(') {
            Consume();
            CompileCall(operand);
            continue;
        }
        if (OutermostLevel(operand.typeChain) == kLevelFunction) {
            MakeFunctionDesignator(operand);
            return;
        }
        if (c == '[') {
            Consume();
            CompileIndex(operand);
            continue;
        }
        if (c == '.') {
            Consume();
            CompileMember(operand, false);
            continue;
        }
        // Both characters are looked at before either is consumed, so a "-" that begins a
        // subtraction or "--" is left for the levels above.
        if (c == '-' && Peek(1) == '>') {
            Consume();
            Consume();
            CompileMember(operand, true);
            continue;
        }
        return;
    }
}

// The function's address, as a one-element array over the function.
void TextExpressionCompiler::MakeFunctionDesignator(object& operand) {
    // Only the low 16 bits of the address are compared with the start of the window, and the test
    // is left out when NoBouncers is set.
    if (operand.sym && !links_.switches.NoBouncers() &&
        (operand.sym->address & 0xFFFF) >= links_.emission.XmemWindowStart())
        ReportCodeError(links_.reporter, kMsgFunctionInXmem, operand.sym->name);
    static constexpr int16_t kOneElement[] = {1};
    // This makes the array over function that IsFunctionDesignator looks for, with one element as
    // its size.
    operand.typeChain = PushLevel(operand.typeChain, kLevelArray);
    operand.dimensions = StoreDimensions(kOneElement, 1);
}

void TextExpressionCompiler::CompileIndex(object& operand) {
    if (!IsPointerLike(operand)) {
        const char* name = NameOf(operand);
        ReportCodeError(links_.reporter, kMsgNotIndexable, name ? name : "unknown", FormatTypeText(operand).c_str());
    }
    object index{};
    // The index may be any expression, commas included, and its type is not looked at. The operand
    // is dereferenced afterwards, so the record after the "]" describes the element.
    CompileTextExpression(index, 0);
    Dereference(operand);
    ExpectCharacter(']');
}

void TextExpressionCompiler::CompileMember(object& operand, bool throughPointer) {
    MessageReporter& reporter = links_.reporter;
    const uint32_t top = OutermostLevel(operand.typeChain);
    // "->" accepts an array as well as a pointer, since an array's value is the address of its
    // first element; "." needs the structure itself.
    const bool suits = throughPointer ? top == kLevelArray || top == kLevelPointer : IsStructValue(operand);
    if (!suits) {
        ReportCodeError(reporter, kMsgBadMember);
        // The member name is passed over, so that parsing does not stumble on it after the error.
        links_.util.SkipIdentifier();
        return;
    }
    char name[kNameBufferSize];
    if (!ReadIdentifier(links_.cursor, name, true)) {
        ReportCodeError(reporter, kMsgBadMember);
        links_.util.SkipIdentifier();
        return;
    }
    SymbolTables& symbols = links_.symbols;
    // The key for the lookup is made from the member's name and the structure's type, so this must
    // be done before operand.type is replaced by the member's. Local symbols are searched before
    // global ones.
    symbols.AppendNameSuffix(name, operand.type);
    symbol* member = symbols.LookupSymbol(name, true, symbols.local);
    if (!member) member = symbols.LookupSymbol(name, true, symbols.global);
    if (!member) {
        ReportCodeError(reporter, kMsgBadMember);
        return;
    }
    if (throughPointer) operand.location = kLocPrimary;
    operand.type = member->type;
    operand.typeChain = member->chain;
    // Null is set for a member without sizes; otherwise the sizes of the structure operand would
    // be taken for the member's.
    operand.dimensions = member->valueCount ? member->Values() : nullptr;
    operand.lvalue = true;
    operand.assignable = true;
}

// A built-in named by the primary: CofuncMaxInstance gives the instance
// count; with its "(" BIT gives an unsigned int and SET, RES, ipset and ipres
// give void, their arguments passed over as text. Without "(" the name is the
// declared function's.
void TextExpressionCompiler::CompileBuiltin(object& operand) {
    ExpressionCompiler& expressions = links_.expressions;
    const int code = static_cast<int>(operand.builtinCode);
    const char* name = operand.name;
    // Both fields are cleared before any return, since the postfix loop calls this method again
    // for as long as a code is set.
    operand.builtinCode = 0;
    operand.name = nullptr;
    SkipBlanks();
    if (code == kBuiltinCofuncMaxInstance) {
        expressions.CompileCofuncMaxInstance(operand);
        return;
    }
    if (Peek() != '(') {
        if (name) expressions.CompileName(operand, name);
        return;
    }
    Consume();
    // The temporary lives only for this statement: it reads the list, tracks the ")" and puts the
    // cursor back behind it, so the arguments are never parsed as expressions.
    ReverseFunctionArguments(expressions.Reversal()).PassOver();
    operand = MakeObject::FromTypeAndLocation(code == kBuiltinBit ? kTypeUnsigned : kTypeVoid, 0, kLocPrimary, false);
}

// A call is checked as the code compiler checks it; its value is the return
// type in the primary register (a structure too: nothing is pushed here).
void TextExpressionCompiler::CompileCall(object& operand) {
    MessageReporter& reporter = links_.reporter;
    const bool throughPointer =
        OutermostLevel(operand.typeChain) == kLevelPointer && SecondLevel(operand.typeChain) == kLevelFunction;
    if (throughPointer) operand.typeChain >>= 4;
    if (OutermostLevel(operand.typeChain) != kLevelFunction) {
        ReportCodeError(reporter, kMsgNotAFunction);
        // The list is passed over even though nothing can be called, so parsing goes on behind its
        // ")" with an int as the result.
        ReverseFunctionArguments(links_.expressions.Reversal()).PassOver();
        MakeValue(operand, kTypeInt, 0);
        operand.dimensions = nullptr;
        return;
    }
    CallState& state = links_.calls.state;
    // Reading the argument list overwrites the shared count, so it is put back for a call that
    // encloses this one.
    const uint16_t savedCount = state.ArgumentCount;
    if (IsCofunctionCall(operand)) links_.calls.cofunctionSteps.CheckCallPlace(operand);
    // Taking off the function level leaves the return type: a function returning a pointer to int
    // leaves one pointer level over int.
    const uint32_t returned = operand.typeChain >> 4;
    const bool structResult = operand.type >= kTypeFirstTag && returned == 0;
    if (throughPointer) {
        if (structResult) ReportCodeError(reporter, kMsgCallStructResultThroughPointer);
    } else if (operand.location != kLocStatic && operand.location != kLocStaticLocal &&
               operand.location != kLocExtern) {
        ReportCodeError(reporter, kMsgCallNotPlaced);
    }
    std::vector<ParameterEntry> parameters;
    if (operand.sym) parameters = links_.calls.prototypes.ParameterList(*operand.sym);
    CheckArguments(parameters);
    state.ArgumentCount = savedCount;
    MakeValue(operand, operand.type, returned);
    operand.dimensions = nullptr;
    operand.sym = nullptr;  // the value is the function's result, no longer the function
}

// The arguments from the reversed text, each at the assignment level against
// its parameter; the count checks before and after them.
void TextExpressionCompiler::CheckArguments(const std::vector<ParameterEntry>& parameters) {
    MessageReporter& reporter = links_.reporter;
    ExpressionCompiler& expressions = links_.expressions;
    // While this object lives the scanner reads the reversed text; leaving the method puts it back
    // behind the source's ")".
    ReverseFunctionArguments reversal(expressions.Reversal());
    if (!reversal.Made()) return;
    // Copied at once, because a call inside an argument stores its own count in the shared state.
    const int count = links_.calls.state.ArgumentCount;
    // An entry with such a marker ends the list and is not a parameter, so parameterCount is the
    // number of entries before it.
    const auto listEnd = std::find_if(parameters.begin(), parameters.end(), [](const ParameterEntry& entry) {
        return entry.marker >= kParameterListVariadic;
    });
    const int parameterCount = static_cast<int>(listEnd - parameters.begin());
    const bool variadic = listEnd != parameters.end() && listEnd->marker == kParameterListVariadic;
    const bool checks = links_.calls.environment.PrototypeChecks();
    bool useList = !parameters.empty();
    if (useList && count > parameterCount && !variadic) {
        if (checks) ReportCodeSeriousWarning(reporter, kMsgCallSurplusArguments);
        // With too many arguments none is compared with the parameters, whether or not the warning
        // is switched on.
        useList = false;
    } else if (useList && count < parameterCount && checks) {
        ReportCodeTrivialWarning(reporter, kMsgCallMissingArguments);
    }
    int compiled = 0;
    for (;;) {
        SkipBlanks();
        const unsigned char c = Peek();
        if (c == ')' || c == 0 || c == ';') break;
        ++compiled;
        object argument{};
        CompileAssignmentLevel(argument, 1);
        // For f(a,b,c) the text is "c,b,a)" and count is 3: c is compiled first and gets 3 - 1 =
        // 2, and a comes last with 3 - 3 = 0. The extra arguments of a variadic call fall outside
        // the parameters and are not compared.
        const int position = count - compiled;  // its place in the source, from 0
        if (useList && checks && position >= 0 && position < parameterCount)
            expressions.CheckArgumentType(parameters[static_cast<std::size_t>(position)], argument, position + 1);
        SkipBlanks();
        if (Peek() == ',') {
            Consume();
            continue;
        }
        // This is reached after an argument with no "," behind it, when compiled is final. An
        // empty list leaves the loop earlier and does not come here.
        if (useList && compiled < parameterCount && links_.calls.environment.MissingArgumentWarnings())
            ReportCodeSeriousWarning(reporter, kMsgCallMissingArguments);
        break;
    }
    SkipBlanks();
    if (Peek() == ')')
        Consume();
    else
        ReportCodeError(reporter, kMsgTextExpected, ")");
}

// ---- primary ----

void TextExpressionCompiler::CompilePrimary(object& operand, bool parenthesisRead) {
    SkipBlanks();
    if (parenthesisRead || Peek() == '(') {
        if (!parenthesisRead) Consume();
        CompileTextExpression(operand, 1);
        ExpectCharacter(')');
        return;
    }
    char name[kNameBufferSize];
    // The built-in names are tried before ReadIdentifier, which would read them as ordinary names.
    if (const char* builtin = nullptr; const int code = links_.expressions.MatchBuiltinFunction(builtin)) {
        operand = object{};  // the postfix level takes the built-in's call
        operand.builtinCode = static_cast<uint32_t>(code);
        operand.name = builtin;
    } else if (ReadIdentifier(links_.cursor, name, true)) {
        links_.expressions.CompileName(operand, name);
    } else if (!links_.literals.ParseConstant(operand)) {
        SkipBlanks();
        if (Peek() == '"') {
            CompileStringLiteral(operand);
        } else {
            ReportCodeError(links_.reporter, kMsgBadExpression);
            // A constant int 0 stands in for the missing operand, so the levels above have a
            // complete record to work on.
            MakeObject::SetConstant(operand, kTypeInt, 0);
            links_.util.SkipIdentifier();
        }
    }
    links_.blocks.InLiteral = 0;
}

// The literal's record carries its length as its one dimension.
void TextExpressionCompiler::CompileStringLiteral(object& operand) {
    const int16_t length = static_cast<int16_t>(links_.literals.MeasureStringConstant(operand));
    // StoreDimensions copies the length, so the record does not point at this local variable after
    // the return.
    operand.dimensions = StoreDimensions(&length, 1);
}
