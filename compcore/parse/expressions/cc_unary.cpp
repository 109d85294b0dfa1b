// The unary level of the expression compiler: sizeof, casts, the prefix
// operators and the increments in both forms. Type names come from the
// declaration compiler, which writes one shared declarator record; every
// pass through this level puts that record back as it found it, so a type
// name inside an array dimension leaves the declarator being read intact.
#include <cstring>

#include "cc_codegen.h"
#include "cc_unary.h"  // negation, complement and not of a loaded value
#include "cc_expr.h"
#include "cc_literal.h"
#include "cc_nesting.h"
#include "cc_parseutil.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_textexpr.h"  // the reports of sizeof
#include "scoped_switch.h"

namespace {

using namespace exprtok;

// A cast type may have one dimension, as in (int[3])p, which CompileCast turns into a pointer. A
// second dimension is reported.
constexpr int kMaxCastDimensions = 1;
constexpr int kLimitInCastMessage = 7;

// Tells whether a tree node belongs to this level. CompileUnaryExpression steps down from such a
// node to its child; another node is passed on unchanged for the postfix level.
bool IsUnaryNode(int type) {
    switch (type) {
        case SIZEOF:
        case PLUSPLUS:
        case MINUSMINUS:
        case ONESCOMPLEMENT:
        case NOT:
        case MINUS:
        case STAR:
        case AMPERSAND:
        case WAITFORDONE:
        case Eof:
            return true;
        default:
            return false;
    }
}

// The declarator level matters: the value of a "void *" is an ordinary pointer and does not count
// as void.
bool IsVoidValue(const object& operand) { return operand.type == kTypeVoid && !operand.HasDeclaratorLevel(); }

// Type numbers from kTypeFirstTag upward are structures. A pointer to a structure or an array of
// them has a level and is excluded.
bool IsStructureValue(const object& operand) {
    return operand.type >= kTypeFirstTag && !operand.HasDeclaratorLevel();
}

// An array level over a function level: what a function name becomes
// when it is used without a call.
bool IsFunctionDesignator(const object& operand) {
    return OutermostLevel(operand.typeChain) == kLevelArray && SecondLevel(operand.typeChain) == kLevelFunction;
}

}  // namespace

// ---- small services of this level ----

void ExpressionCompiler::ExpectCharacter(char expected) {
    // When the character is missing it is reported and nothing is consumed here, so reading goes
    // on at the character that was found instead.
    SkipBlanks();
    if (Peek() == static_cast<unsigned char>(expected))
        Consume();
    else
        links_.util.ReportExpectedCharacter(expected);
}

// ---- the unary level ----

void ExpressionCompiler::CompileUnaryExpression(object& operand, AST* node) {
    // Prefix operators, casts and sizeof without parentheses come back to this method, so a run
    // such as - - - a deepens the call stack with each operator. The room is checked before any
    // other work.
    CheckNestingRoom(links_.reporter);
    if (IsUnaryNode(NodeType(node))) {
        SetNodeFlag(node, 0);
        node = NodeDown(node);
    }
    // The guard must span the call of CompileUnaryOperator: CompileCast still reads the record
    // that ParseParenthesisedTypeName has written. It is released on every return path.
    DeclaratorGuard declarator(links_.typeNameReader);
    SkipBlanks();
    if (links_.util.MatchKeyword("waitfordone")) {
        // The last argument tells the two waiting forms apart: 0 here, 1 for waitforfirstdone.
        links_.waits.CompileWaitfordone(operand, 0);
        return;
    }
    if (links_.util.MatchKeyword("waitforfirstdone")) {
        links_.waits.CompileWaitfordone(operand, 1);
        return;
    }
    if (links_.util.MatchKeyword("sizeof")) {
        CompileSizeof(operand, node);
        return;
    }
    // Tried before the single-character operators, or "--a" would be read as two negations.
    if (const char* operatorText = ScanIncDecOperator()) {
        CompileUnaryExpression(operand, node);
        CompileIncrement(operand, operatorText, true);
        return;
    }
    // After a prefix operator or a cast no increment is looked for here, because the inner call
    // has taken it. In "-a++" the inner call compiles a and its "++", and the minus then applies
    // to that result.
    if (CompileUnaryOperator(operand, node)) return;
    if (const char* operatorText = ScanIncDecOperator()) CompileIncrement(operand, operatorText, false);
}

// The operator at the cursor and its operand. False when the operand went
// through the postfix level, after which a postfix increment may follow.
bool ExpressionCompiler::CompileUnaryOperator(object& operand, AST* node) {
    const unsigned char c = Peek();
    switch (c) {
        case '-':
        case '+':
        case '~':
        case '!':
            Consume();
            // The operand is compiled before the operator is applied, so in "-~a" the complement
            // comes first.
            CompileUnaryExpression(operand, node);
            CheckNotVoid(operand);
            ApplyPrefixOperator(static_cast<char>(c), operand);
            return true;
        case '*':
            Consume();
            CompileDereference(operand, node);
            return true;
        case '&':
            // The "&" is still unread: CompileAddressOf takes a flag from the record before it
            // consumes the character.
            CompileAddressOf(operand, node);
            return true;
        case '(': {
            // The parenthesis is consumed before it is known whether a type name follows. If none
            // does, the postfix level is told that it has been read. So "(a)++" goes through
            // postfix and returns false, which lets the "++" be taken, while "(char)a" is finished
            // here.
            Consume();
            const int32_t castType = ParseParenthesisedTypeName();
            if (castType == 0) {
                CompilePostfixExpression(operand, true, node);
                return false;
            }
            CompileCast(operand, castType, node);
            return true;
        }
        default:
            CompilePostfixExpression(operand, false, node);
            return false;
    }
}

// ---- sizeof ----

void ExpressionCompiler::CompileSizeof(object& operand, AST* node) {
    SkipBlanks();
    uint16_t size = 0;
    // Without a parenthesis the operand is one unary expression: "sizeof a + b" measures a, and b
    // is added to the size later.
    if (Peek() != '(') {
        // The operand is compiled for its type alone: its code is taken back.
        object measured{};
        {
            CodeTrial trial(links_.trial);
            CompileUnaryExpression(measured, node);
            trial.Drop();
        }
        size = SizeOfSizeofOperand(measured);
    } else {
        Consume();
        // A type name is tried first. Base type 0 means that the text is an expression, which goes
        // to the text-level compiler.
        const int32_t baseType = links_.typeNameReader.ParseTypeNameBase();
        if (baseType != 0) {
            // The abstract declarator answers the size of the complete type, for int[3] 3 * 2 = 6.
            size = static_cast<uint16_t>(links_.typeNameReader.ParseAbstractDeclarator(baseType));
            ExpectCharacter(')');
        } else {
            // The code address is compared before and after the operand, to catch code emitted
            // while it was read.
            const ADDR24 before = CodeAddress();
            object measured{};
            CompileSizeofText(measured);
            if (CodeAddress() != before) links_.reporter.ReportError("%s", kCodeEmittedDuringSizeof);
            ExpectCharacter(')');
            size = SizeOfSizeofOperand(measured);
        }
    }
    SkipBlanks();
    // The result is an unsigned constant, so the operators around it can fold it without code.
    MakeObject::SetConstant(operand, kTypeUnsigned, size);
}

// Compiles a unary expression from a text outside the source being read: the scanner is pointed at
// the text, the code is dropped, and the cursor and column are put back. Both consumed and value
// are written in every case, but value counts only when the answer is true, that is, when the
// result is a constant.
bool ExpressionCompiler::CompileAssemblerSizeof(const char* text, std::size_t& consumed, int32_t& value) {
    ScanState& scan = links_.scan;
    char* const savedCursor = scan.ScanCursor;
    const int16_t savedColumn = scan.ScanColumn;
    scan.MoveCursor(const_cast<char*>(text));
    object result{};
    {
        // The operand ends with the assembly line: the scanners read no further.
        ScopedSwitch lineOnly(
            [&scan, saved = scan.DirectiveExprMode](bool on) { scan.DirectiveExprMode = on ? int16_t{1} : saved; });
        // An operand can produce code before its type is known, and none of it may reach the
        // assembly block.
        CodeTrial trial(links_.trial);
        CompileUnaryExpression(result, nullptr);
        trial.Drop();
    }
    // The length must be taken before the cursor moves back to the source.
    consumed = static_cast<std::size_t>(scan.ScanCursor - text);
    scan.MoveCursor(savedCursor);
    scan.ScanColumn = savedColumn;
    value = result.value;
    return result.location == kLocConstant;
}

// The parenthesised expression of sizeof, read without code by the
// text-level compiler.
void ExpressionCompiler::CompileSizeofText(object& operand) { links_.sizeofOperands.CompileSizeofOperand(operand); }

// The size of the object an operand of sizeof describes. The operand was read
// without code, so a structure value is on no stack to be removed.
uint16_t ExpressionCompiler::SizeOfSizeofOperand(const object& operand) {
    // A void value goes to CheckNotVoid and returns at once, so the report of an unknown size
    // below is not added to it.
    if (IsVoidValue(operand)) {
        CheckNotVoid(operand);
        return 0;
    }
    int size = 0;
    // A function has no size, but a pointer to one does. The test of the outermost level keeps
    // such pointers out of this case.
    const bool functionValue =
        links_.mover.Queries().IsFunctionOperand(operand) && OutermostLevel(operand.typeChain) != kLevelPointer;
    if (!functionValue && operand.type != kTypeLabel) {
        // SizeOfOperand measures what a pointer points at, so a pointer level is pushed on a copy
        // of the operand. For arr of ten ints that gives the full 20 bytes instead of the size of
        // an address.
        object pointer = operand;
        pointer.typeChain = PushLevel(operand.typeChain, kLevelPointer);
        size = SizeOfOperand(pointer);
    }
    // Size 0 marks failure: a function, a label or an object without a known size. The message
    // names the object if it has a name; string literals get the general text.
    if (size == 0) {
        if (const char* name = links_.mover.Queries().OperandName(operand); name && !operand.IsStringLiteral())
            ReportCodeError(links_.reporter, kMsgSizeUnknown, name);
        else
            links_.reporter.ReportError("%s", kSizeCannotBeDetermined);
    }
    return static_cast<uint16_t>(size);
}

// ---- type names ----

// After "(": a type name up to its ")" answers its base type; anything else
// answers 0 and leaves the cursor where it was.
int32_t ExpressionCompiler::ParseParenthesisedTypeName() {
    TypeNameReader& names = links_.typeNameReader;
    const int32_t baseType = names.ParseTypeNameBase();
    if (baseType == 0) return 0;
    // The size it answers is not needed here. What counts is the declarator record it fills, from
    // which CompileCast takes the chain and the dimensions.
    names.ParseAbstractDeclarator(baseType);
    ExpectCharacter(')');
    return baseType;
}

// Expects the cast's type in the declarator record, with the cursor after the ")". The operand is
// compiled and converted first, and the levels of the cast are put on it last.
void ExpressionCompiler::CompileCast(object& operand, int32_t baseType, AST* node) {
    const DeclaratorState& declarator = links_.typeNameReader.Declarator();
    if (declarator.dimensionCount > kMaxCastDimensions)
        ReportCodeError(links_.reporter, kMsgTooManyDimensions, kLimitInCastMessage);
    // Copied before the operand is compiled, because a type name inside the operand writes to the
    // same record.
    uint32_t castChain = declarator.chain;
    // A cast to an array type acts as a cast to a pointer: the outermost level is exchanged and
    // the inner ones stay.
    if (OutermostLevel(castChain) == kLevelArray) castChain = (castChain & ~kLevelKindMask) | kLevelPointer;
    const bool castHasLevel = OutermostLevel(castChain) != kLevelNone;
    if (!castHasLevel) castChain = 0;  // a const base alone is no level

    CompileUnaryExpression(operand, node);
    CheckNotVoid(operand);
    links_.operators.converter.ConvertOperand(operand, baseType, castHasLevel, 2);
    if (baseType == kTypeVoid) {
        operand.type = kTypeVoid;
        if (!castHasLevel) operand.typeChain = 0;
    }
    // An array operand keeps an array level on top when cast to a pointer, as in (char *)arr. Its
    // value is its address, and a pointer level would make it look like a variable that holds one.
    // The levels below come from the cast.
    if (OutermostLevel(castChain) == kLevelPointer && OutermostLevel(operand.typeChain) == kLevelArray) {
        operand.typeChain = (castChain & ~kLevelKindMask) | kLevelArray;
        return;
    }
    // Loaded while the chain still marks it as a function, since the next line overwrites that
    // chain. Casts to a pointer have returned above, so this serves casts such as (int)mk.
    if (IsFunctionDesignator(operand)) links_.mover.LoadPrimary(operand);
    operand.typeChain = castChain;
}

// ---- "*" and "&" ----

void ExpressionCompiler::CompileDereference(object& operand, AST* node) {
    CompileUnaryExpression(operand, node);
    CheckNotVoid(operand);
    // An lvalue is a variable holding the pointer, so the pointer is fetched first. A result that
    // is already an address, as from "&", is used as it is.
    if (operand.lvalue) links_.mover.LoadPrimary(operand);
    DereferenceOperand(operand);
    // Lets "*p" stand left of an assignment or under "++", where CompileIncrement tests this flag.
    operand.assignable = true;
}

void ExpressionCompiler::CompileAddressOf(object& operand, AST* node) {
    // Read before the operand is compiled, which overwrites the record. The incoming flag is
    // stored in the result at the end.
    const uint8_t wasReference = operand.lvalue ? 1 : 0;
    Consume();
    CompileUnaryExpression(operand, node);
    CheckNotVoid(operand);
    const uint32_t top = OutermostLevel(operand.typeChain);
    // Structures, arrays and functions pass without the check; other operands must satisfy
    // CheckAddressable.
    const bool addressable = IsStructureValue(operand) || top == kLevelArray || top == kLevelFunction;
    if (!addressable && !CheckAddressable(operand)) ReportCodeError(links_.reporter, kMsgNotAddressable);
    const uint8_t at = operand.location;
    // A function name already carries the array level that marks an address, so "&mk" and "mk" end
    // up with the same chain.
    if (operand.sym && at != kLocFrame && at != 5 && at != kLocStack && at != kLocPrimary) {
        // A statically placed object's address is a constant: no code.
        if (!IsFunctionDesignator(operand)) operand.typeChain = PushLevel(operand.typeChain, kLevelArray);
    } else {
        // Here the address is known only at run time, so code computes it and the result is an
        // ordinary pointer value.
        links_.mover.LoadAddressIntoHl(operand);
        operand.typeChain = PushLevel(operand.typeChain, kLevelPointer);
    }
    operand.lvalueAtCreation = wasReference;
    // An address is a value, not a place in memory. With the flag off, "*&a" dereferences it
    // without loading a first.
    operand.lvalue = false;
}

// ---- the prefix arithmetic operators ----

void ExpressionCompiler::FoldPrefixOperator(char operatorCharacter, object& operand) const {
    switch (operatorCharacter) {
        case '!':
            // The result is an int even for a long constant: !0 gives 1 and !5 gives 0.
            MakeObject::SetConstant(operand, kTypeInt, IsConstantZero(operand) ? 1 : 0);
            break;
        case '-':
            // The value field holds the bits of a float, so minus flips the top one: 0x3F800000,
            // which is 1.0, becomes 0xBF800000. Integers are negated in unsigned arithmetic, where
            // the lowest value wraps to itself instead of overflowing.
            if (operand.type == kTypeFloat && !operand.HasDeclaratorLevel())
                operand.value = static_cast<int32_t>(static_cast<uint32_t>(operand.value) ^ 0x80000000u);
            else
                operand.value = static_cast<int32_t>(0u - static_cast<uint32_t>(operand.value));
            break;
        case '~':
            operand.value = ~operand.value;
            break;
        default:  // "+" changes nothing
            break;
    }
}

// Constants are folded without code. Other operands are loaded and take one of two paths: longs
// and floats in four bytes, the rest, pointers included, in two.
void ExpressionCompiler::ApplyPrefixOperator(char operatorCharacter, object& operand) {
    if (operand.location == kLocConstant) {
        FoldPrefixOperator(operatorCharacter, operand);
        return;
    }
    // Returns before the load, so a plus leaves the operand where it is and costs no code.
    if (operatorCharacter == '+') return;
    OperandMover& mover = links_.mover;
    TypeConverter& converter = links_.operators.converter;
    UnaryOperatorCode code(mover.Links());
    mover.LoadPrimary(operand);
    const bool pointer = operand.HasDeclaratorLevel();
    OperandLedger& ledger = mover.Ledger();
    if (!pointer && IsFourByteArithmetic(operand)) {
        const bool isFloat = operand.type == kTypeFloat;
        // The order matters: a pending value in a register that the operator will overwrite is
        // saved first, then the operand is consumed, the code emitted, the registers marked as
        // changed and the result recorded.
        mover.SpillPendingPrimaryFrom(code.RegistersWritten(operatorCharacter, true), operand);
        ledger.Consume(operand);
        switch (operatorCharacter) {
            case '-':
                isFloat ? code.EmitNegateFloat() : code.EmitNegateLong();
                break;
            case '!':
                isFloat ? code.EmitLogicalNotFloat() : code.EmitLogicalNotLong();
                operand.type = kTypeInt;
                break;
            default:
                if (isFloat)
                    ReportIncompatibleOperands(links_.reporter);
                else
                    code.EmitComplementLong();
                break;
        }
        ledger.Scratch(code.RegistersWritten(operatorCharacter, true));
        ledger.Produced(operand, "a unary operator's result");
        return;
    }
    const bool isChar = !pointer && operand.type == kTypeChar;
    // A char is widened for the two-byte code and narrowed again at the end, so -a remains a char.
    if (isChar) converter.ConvertOperand(operand, kTypeInt, false, 3);
    mover.SpillPendingPrimaryFrom(code.RegistersWritten(operatorCharacter, false), operand);
    ledger.Consume(operand);
    switch (operatorCharacter) {
        case '-':
            code.EmitNegateInt();
            break;
        case '!':
            code.EmitLogicalNotInt();
            operand.type = kTypeInt;
            // The "!" of a pointer is a plain int, so its levels are dropped along with its type.
            operand.typeChain = 0;
            break;
        default:
            code.EmitComplementInt();
            break;
    }
    ledger.Scratch(code.RegistersWritten(operatorCharacter, false));
    ledger.Produced(operand, "a unary operator's result");
    // Leaves before the narrowing below: the "!" of a char is an int.
    if (operatorCharacter == '!') {
        mover.Emitters().MarkTruthValue();
        return;
    }
    if (isChar) converter.ConvertOperand(operand, kTypeChar, false, 3);
}

// ---- "++" and "--" ----

void ExpressionCompiler::CompileIncrement(object& operand, const char* operatorText, bool prefix) {
    OperandMover& mover = links_.mover;
    // Both errors are reported and the increment is still compiled, so that reading can continue.
    if (!operand.assignable) ReportCodeError(links_.reporter, kMsgNotAssignable);
    if (!CheckAddressable(operand)) ReportCodeError(links_.reporter, kMsgNotAddressable);
    // An operand that cannot be stored to directly needs its address twice, to read and to write.
    // The address is computed once and pushed, which also keeps side effects in the operand from
    // running again.
    if (!IsDirectlyStorable(operand) && operand.location != kLocStack) {
        mover.LoadAddressIntoHl(operand);
        mover.SetPendingPrimary(operand, true);
        mover.SpillPendingPrimary();
    }
    // The destination keeps the pushed address; the operand reads through
    // the copy of it that HL still holds.
    object destination = operand;
    if (operand.location == kLocStack) operand.location = kLocPrimary;

    // A single char has its own byte arithmetic. Everything else, longs and pointers included,
    // goes through ApplyIntConstant.
    const bool isChar = operand.type == kTypeChar && !operand.HasDeclaratorLevel();
    if (isChar)
        ApplyCharConstant(operatorText, operand, 1);
    else
        ApplyIntConstant(operatorText, operand, 1);

    // The copy was made before the arithmetic, so it must learn where the new value now is before
    // it is stored.
    destination.charInA = operand.charInA;
    destination.noLoad = operand.noLoad;
    mover.StorePrimary(destination);
    destination.skipStore = false;
    operand.skipStore = false;

    // Nobody uses the value, so the old one is not rebuilt for a postfix form.
    if (state_.DiscardedIncrement) {
        operand.location = kLocPrimary;
        operand.lvalue = false;
    } else if (!operand.noLoad) {
        // A postfix form yields the old value by undoing the step in the register after the store:
        // with i at 5, 6 is computed and stored, then 1 is subtracted and the expression gives 5.
        // The variable keeps 6.
        if (!prefix) {
            const char* opposite = operatorText[0] == '+' ? "-" : "+";
            if (isChar)
                ApplyCharConstant(opposite, operand, 1);
            else
                ApplyIntConstant(opposite, operand, 1);
            operand.assignmentFollows = 1;
        }
    } else if (prefix) {
        mover.LoadPrimary(operand);
    }
    // The request holds for one increment and must not reach the next.
    state_.DiscardedIncrement = 0;
    // The result is a value in a register, so the "*" in "*p++" uses it directly and does not load
    // p again.
    operand.lvalue = false;
}
